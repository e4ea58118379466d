/*
 * Loads the home-automation module by file name and hands out its API table. The first call to
 * homeAutomationApi does the load, and every call throws AppError while that load failed.
 */
#include "homeautomation.h"

#include "core/apperror.h"
#include "core/modules.h"

namespace talvent
{

const HomeAutomationApi *loadHomeAutomationApi(const QString &fileName, QString *failure)
{
    return loadModule<HomeAutomationApi>(fileName, "talvent_homeautomation_api", failure);
}

const HomeAutomationApi &homeAutomationApi()
{
    static QString failure;
    // Initialised once, even across threads, so a failed load is never retried: every later call
    // throws with the same failure text.
    static const HomeAutomationApi *const api =
        loadHomeAutomationApi(moduleFile(QStringLiteral(TALVENT_HOMEAUTOMATION_MODULE)), &failure);
    if (!api)
        throw AppError(QStringLiteral("Cannot load the home automation library: %1").arg(failure));
    return *api;
}

} // namespace talvent
