#include "core/apperror.h"
#include "homeautomation.h"

namespace talvent
{

// Stands in until the home-automation library's loader is built with the program.
const HomeAutomationApi &homeAutomationApi()
{
    throw AppError(QStringLiteral("Cannot load the home automation library: not built"));
}

} // namespace talvent
