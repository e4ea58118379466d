#include "settingsstore.h"

#include "core/apperror.h"
#include "core/notices.h"
#include "settingnames.h"

#include <QDir>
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
    // A store file with lines QSettings cannot read gives a format error: such a key cannot be
    // read, but writing replaces the file all the same.
    const bool unusable = forWriting ? store.status() == QSettings::AccessError
                                     : store.status() != QSettings::NoError;
    if (unusable) {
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
    // Opening creates a missing key: a read fails as a write would when its folder cannot be
    // made.
    if (!forWriting && !file.exists() && !QDir().mkpath(file.absolutePath())) {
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
    if (store->status() == QSettings::AccessError)
        reportKeyError(key);
}

void WriteSettings(const QString &key, const QList<std::pair<QString, QString>> &values)
{
    const std::unique_ptr<QSettings> store = keyStore(key);
    int staged = 0;
    for (const auto &[name, text] : values)
        if (stage(*store, key, name, text))
            ++staged;
    if (staged == 0)
        return;
    store->sync();
    if (store->status() == QSettings::AccessError)
        for (int i = 0; i < staged; ++i)
            reportKeyError(key);
}

QMap<QString, QString> ReadSettingsQuietly(const QString &key, const QStringList &valueNames)
{
    QMap<QString, QString> values;
    const std::unique_ptr<QSettings> store = keyStore(key);
    if (store->status() != QSettings::NoError)
        return values;
    for (const QString &name : valueNames) {
        const QVariant value = store->value(name);
        if (value.typeId() == QMetaType::QString)
            values.insert(name, value.toString());
    }
    return values;
}

void WriteFirstRunDefaultsIfNeeded()
{
    namespace names = settingnames;
    QString marker;
    ReadSetting(SettingsKey, names::firstRun(), marker);
    if (marker == names::firstRunDone())
        return;
    WriteSettings(SettingsKey, {{names::firstRun(), names::firstRunDone()},
                                {names::slider(1), QStringLiteral("0")},
                                {names::slider(2), QStringLiteral("0")},
                                {names::dateTimeChecked(1), QStringLiteral("no")},
                                {names::dateTimeChecked(2), QStringLiteral("no")},
                                {names::seconds(1), QStringLiteral("10")},
                                {names::seconds(2), QStringLiteral("10")},
                                {names::ipAddress(1), QStringLiteral("0.0.0.0")},
                                {names::ipAddress(2), QStringLiteral("0.0.0.0")}});
}

} // namespace talvent
