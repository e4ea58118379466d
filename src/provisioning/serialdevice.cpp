#include "serialdevice.h"

#include "core/apperror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace talvent
{

const SerialApi *loadSerialApi(const QString &fileName, QString *failure)
{
    // Kept loaded for the program's lifetime once found.
    QLibrary library(fileName);
    if (!library.load()) {
        if (failure)
            *failure = library.errorString();
        return nullptr;
    }
    using Entry = const SerialApi *(*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve("talvent_serial_api"));
    const SerialApi *api = entry ? entry() : nullptr;
    if (!api && failure)
        *failure = QStringLiteral("%1 has no serial port entry point").arg(fileName);
    return api;
}

const SerialApi &serialApi()
{
    static QString failure;
    static const SerialApi *const api = [] {
        // Beside the program first, then where the build put it.
        const QString name = QFileInfo(QStringLiteral(TALVENT_SERIAL_MODULE)).fileName();
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        if (QFileInfo::exists(beside))
            return loadSerialApi(beside, &failure);
        return loadSerialApi(QStringLiteral(TALVENT_SERIAL_MODULE), &failure);
    }();
    if (!api)
        throw AppError(QStringLiteral("Cannot load the serial port library: %1").arg(failure));
    return *api;
}

} // namespace talvent
