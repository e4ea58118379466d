#include "tcpchannel.h"

#include "core/apperror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace talvent
{

const NetworkApi *loadNetworkApi(const QString &fileName, QString *failure)
{
    // Kept loaded for the program's lifetime once found.
    QLibrary library(fileName);
    if (!library.load()) {
        if (failure)
            *failure = library.errorString();
        return nullptr;
    }
    using Entry = const NetworkApi *(*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve("talvent_network_api"));
    const NetworkApi *api = entry ? entry() : nullptr;
    if (!api && failure)
        *failure = QStringLiteral("%1 has no network entry point").arg(fileName);
    return api;
}

const NetworkApi &networkApi()
{
    static QString failure;
    static const NetworkApi *const api = [] {
        // Beside the program first, then where the build put it.
        const QString name = QFileInfo(QStringLiteral(TALVENT_NETWORK_MODULE)).fileName();
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        if (QFileInfo::exists(beside))
            return loadNetworkApi(beside, &failure);
        return loadNetworkApi(QStringLiteral(TALVENT_NETWORK_MODULE), &failure);
    }();
    if (!api)
        throw AppError(QStringLiteral("Cannot load the network library: %1").arg(failure));
    return *api;
}

} // namespace talvent
