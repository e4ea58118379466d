#include "settingsstore.h"

#include "core/apperror.h"
#include "core/notices.h"

#include <QFileInfo>
#include <QSettings>

namespace talvent
{

namespace
{

void reportKeyError(const QString &key)
{
    notices().message(QStringLiteral("Error opening/creating key : ") + key);
}

// Opens the key for one access; on Windows this is HKEY_CURRENT_USER\<key> itself.
bool openKey(QSettings &store, const QString &key, bool forWriting)
{
    if (store.status() != QSettings::NoError) {
        reportKeyError(key);
        return false;
    }
    if (forWriting && !store.isWritable()) {
        reportKeyError(key);
        return false;
    }
#ifndef Q_OS_WIN
    // A store file that exists but cannot be read is a key that cannot be opened.
    const QFileInfo file(store.fileName());
    if (file.exists() && !file.isReadable()) {
        reportKeyError(key);
        return false;
    }
#endif
    return true;
}

} // namespace

void ReadSetting(const QString &key, const QString &valueName, QString &text)
{
#ifdef Q_OS_WIN
    QSettings store(QStringLiteral("HKEY_CURRENT_USER\\") + key, QSettings::NativeFormat);
#else
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, key);
#endif
    if (!openKey(store, key, false))
        return;
    if (!store.contains(valueName))
        return;
    const QVariant value = store.value(valueName);
    if (value.typeId() != QMetaType::QString)
        throw AppError(QStringLiteral("Invalid data type for '%1'").arg(valueName));
    text = value.toString();
}

void WriteSetting(const QString &key, const QString &valueName, const QString &text)
{
#ifdef Q_OS_WIN
    QSettings store(QStringLiteral("HKEY_CURRENT_USER\\") + key, QSettings::NativeFormat);
#else
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, key);
#endif
    if (!openKey(store, key, true))
        return;
    // Writing rewrites the whole store file with two disk flushes; an equal value needs neither.
    if (store.contains(valueName)) {
        const QVariant stored = store.value(valueName);
        if (stored.typeId() == QMetaType::QString && stored.toString() == text)
            return;
    }
    store.setValue(valueName, text);
    store.sync();
    if (store.status() != QSettings::NoError)
        reportKeyError(key);
}

void WriteFirstRunDefaultsIfNeeded()
{
    QString marker;
    ReadSetting(SettingsKey, QStringLiteral("First time1"), marker);
    if (marker == QLatin1String("First time ok"))
        return;
    static const char *const defaults[][2] = {
        {"First time1", "First time ok"},
        {"Luminosity slider 1", "0"},
        {"Luminosity slider 2", "0"},
        {"Date time checked 1", "no"},
        {"Date time checked", "no"},
        {"Seconds 1", "10"},
        {"Seconds 2", "10"},
        {"Dravik IP", "0.0.0.0"},
        {"Dravik IP1", "0.0.0.0"},
    };
    for (const auto &entry : defaults)
        WriteSetting(SettingsKey, QString::fromLatin1(entry[0]), QString::fromLatin1(entry[1]));
}

} // namespace talvent
