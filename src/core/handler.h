#pragma once

#include "apperror.h"
#include "notices.h"

#include <exception>
#include <new>
#include <utility>

namespace talvent
{

// Runs one event handler: an error ends it at the failing step and shows the error box;
// the steps already done stay done and the program goes on with the next event.
template <typename F> bool runHandler(F &&handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const AppError &e) {
        showError(e.message());
    } catch (const std::bad_alloc &) {
        showError(QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace talvent
