#pragma once

#include <QString>

namespace talvent
{

// The key that holds the program's own settings.
inline const QString SettingsKey = QStringLiteral("Dravik");

// Reads a string value of the key; a missing value leaves text as the caller passed it.
// A key that cannot be opened shows "Error opening/creating key : <key>" and leaves text alone;
// a value that is not a string fails with "Invalid data type for '<name>'".
void ReadSetting(const QString &key, const QString &valueName, QString &text);
// Writes a string value of the key, replacing any value of that name; a key that cannot be
// opened or written shows "Error opening/creating key : <key>" and stores nothing.
void WriteSetting(const QString &key, const QString &valueName, const QString &text);

// The first-run defaults, written in this order when "First time1" is not "First time ok".
void WriteFirstRunDefaultsIfNeeded();

} // namespace talvent
