/*
 * Finds and loads optional module libraries: moduleFile picks the path, and loadModuleEntry loads
 * that file and calls its entry function for a table of functions.
 */
#include "modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace talvent
{

const void *loadModuleEntry(const QString &fileName, const char *entry, QString *failure)
{
    QLibrary library(fileName);
    if (!library.load()) {
        if (failure)
            *failure = library.errorString();
        return nullptr;
    }
    using Entry = const void *(*)();
    // A missing symbol and an entry that returns null give the same failure text.
    const auto function = reinterpret_cast<Entry>(library.resolve(entry));
    const void *api = function ? function() : nullptr;
    if (!api && failure)
        *failure =
            QStringLiteral("%1 has no entry point %2").arg(fileName, QString::fromLatin1(entry));
    return api;
}

QString moduleFile(const QString &buildPath)
{
    // Only the file name of the build path is kept for the first two places.
    const QString name = QFileInfo(buildPath).fileName();
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString beside = programDir.filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    // Installed, the modules sit in a folder of their own under the library folder.
    const QString installed = QDir::cleanPath(
        programDir.filePath(QStringLiteral(TALVENT_MODULE_DIR_FROM_BIN "/") + name));
    // The build path is returned even when no file exists there.
    return QFileInfo::exists(installed) ? installed : buildPath;
}

} // namespace talvent
