#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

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

// Writes several values of the key in this order as WriteSetting would, each checked and
// reported on its own, but with one write of the store for all of them.
void WriteSettings(const QString &key, const QList<std::pair<QString, QString>> &values);

// Reads several values with one open of the key and without a box: a key that cannot be opened
// or a value that is not a string is left out. For values the program does well without.
QMap<QString, QString> ReadSettingsQuietly(const QString &key, const QStringList &valueNames);

// The first-run defaults, written in this order when "First time1" is not "First time ok".
void WriteFirstRunDefaultsIfNeeded();

} // namespace talvent
