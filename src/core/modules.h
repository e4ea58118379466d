#pragma once

#include <QString>

namespace talvent
{

// The program's optional parts (network, serial port, home automation) are libraries of their
// own, loaded on first use so that start-up does not pay for them.

// Loads the library in fileName and calls its entry point, a C function without arguments that
// returns a pointer to the library's table of functions. Null, with the reason in failure, when
// the library cannot be loaded or has no such entry point. A loaded library stays loaded.
const void *loadModuleEntry(const QString &fileName, const char *entry, QString *failure);

// Where to load the module that the build wrote to buildPath from: beside the program first,
// then the installed module folder (found from the program's folder, so a moved installation
// works), then the build's own place.
QString moduleFile(const QString &buildPath);

template <typename Api>
const Api *loadModule(const QString &fileName, const char *entry, QString *failure)
{
    return static_cast<const Api *>(loadModuleEntry(fileName, entry, failure));
}

} // namespace talvent
