/*
 * Loads the network library's entry table once per process and hands it out; a failed load is
 * remembered and rethrown as AppError on every later call.
 */
#include "tcpchannel.h"

#include "core/apperror.h"
#include "core/modules.h"

namespace talvent
{

const NetworkApi *loadNetworkApi(const QString &fileName, QString *failure)
{
    return loadModule<NetworkApi>(fileName, "talvent_network_api", failure);
}

const NetworkApi &networkApi()
{
    static QString failure;
    static const NetworkApi *const api =
        loadNetworkApi(moduleFile(QStringLiteral(TALVENT_NETWORK_MODULE)), &failure);
    if (!api)
        throw AppError(QStringLiteral("Cannot load the network library: %1").arg(failure));
    return *api;
}

} // namespace talvent
