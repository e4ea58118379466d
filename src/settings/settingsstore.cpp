#include "settingsstore.h"

#include "core/apperror.h"
#include "core/notices.h"

#include <QFileInfo>
#include <QSettings>
#include <memory>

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

std::unique_ptr<QSettings> keyStore(const QString &key)
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\") + key,
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, key);
#endif
}

// Opens the key for writing and sets the value, unless it already holds that text: a write
// rewrites the whole store file with two disk flushes. False when there is nothing to write.
bool stage(QSettings &store, const QString &key, const QString &valueName, const QString &text)
{
    if (!openKey(store, key, true))
        return false;
    if (store.contains(valueName)) {
        const QVariant stored = store.value(valueName);
        if (stored.typeId() == QMetaType::QString && stored.toString() == text)
            return false;
    }
    store.setValue(valueName, text);
    return true;
}

} // namespace

void ReadSetting(const QString &key, const QString &valueName, QString &text)
{
    const std::unique_ptr<QSettings> store = keyStore(key);
    if (!openKey(*store, key, false))
        return;
    if (!store->contains(valueName))
        return;
    const QVariant value = store->value(valueName);
    if (value.typeId() != QMetaType::QString)
        throw AppError(QStringLiteral("Invalid data type for '%1'").arg(valueName));
    text = value.toString();
}

void WriteSetting(const QString &key, const QString &valueName, const QString &text)
{
    const std::unique_ptr<QSettings> store = keyStore(key);
    if (!stage(*store, key, valueName, text))
        return;
    store->sync();
    if (store->status() != QSettings::NoError)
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
    // One write of the store for all nine (each write rewrites and flushes the whole file); every
    // value is still an access of its own, reported on its own when it fails.
    const std::unique_ptr<QSettings> store = keyStore(SettingsKey);
    int staged = 0;
    for (const auto &entry : defaults)
        if (stage(*store, SettingsKey, QString::fromLatin1(entry[0]),
                  QString::fromLatin1(entry[1])))
            ++staged;
    if (staged == 0)
        return;
    store->sync();
    if (store->status() != QSettings::NoError)
        for (int i = 0; i < staged; ++i)
            reportKeyError(SettingsKey);
}

} // namespace talvent
