/*
 * Loads the serial port library's table of entry points by its exported name, either from a given
 * file or once for the whole program.
 */
#include "serialdevice.h"

#include "core/apperror.h"
#include "core/modules.h"

namespace talvent
{

const SerialApi *loadSerialApi(const QString &fileName, QString *failure)
{
    return loadModule<SerialApi>(fileName, "talvent_serial_api", failure);
}

const SerialApi &serialApi()
{
    // Both are static, so the load is tried on the first call only; after a failure, every later
    // call throws again with the same reason.
    static QString failure;
    static const SerialApi *const api =
        loadSerialApi(moduleFile(QStringLiteral(TALVENT_SERIAL_MODULE)), &failure);
    if (!api)
        throw AppError(QStringLiteral("Cannot load the serial port library: %1").arg(failure));
    return *api;
}

} // namespace talvent
