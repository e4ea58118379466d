/*
 * Maps a station's four alarm limits to and from text settings under one key, each limit stored as
 * a value named by alarmSettingName plus a matching " on" flag. Reading accepts either decimal
 * mark, and writing produces forms that reading parses back.
 */
#include "alarmsettings.h"

#include "settings/settingsstore.h"

#include <cmath>

namespace talvent
{

QString alarmSettingName(int station, AlarmQuantity quantity, AlarmKind kind)
{
    return QStringLiteral("Alarm %1 %2 %3")
        .arg(station)
        .arg(alarmQuantityName(quantity), alarmKindName(kind));
}

bool parseAlarmValue(const QString &text, double &value)
{
    // Only the comma is changed into a point, so "29,5" and " 29.5 " both become 29.5. On any
    // failure the caller's value is left as it was.
    QString plain = text.trimmed();
    plain.replace(u',', u'.');
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

AlarmLimits readAlarmLimits(int station)
{
    QStringList names;
    // Eight names, one value and one flag for each quantity and kind, are fetched in a single
    // read.
    for (AlarmQuantity q : {AlarmQuantity::Temperature, AlarmQuantity::Humidity})
        for (AlarmKind k : {AlarmKind::High, AlarmKind::Low})
            names << alarmSettingName(station, q, k)
                  << alarmSettingName(station, q, k) + QStringLiteral(" on");
    // Limits are no reason for a box at every start: an unreadable key leaves them off.
    const QMap<QString, QString> stored = ReadSettingsQuietly(SettingsKey, names);
    AlarmLimits limits;
    for (AlarmQuantity q : {AlarmQuantity::Temperature, AlarmQuantity::Humidity})
        for (AlarmKind k : {AlarmKind::High, AlarmKind::Low}) {
            const QString name = alarmSettingName(station, q, k);
            double number = 0;
            // A limit whose value is missing or not a number keeps its default from AlarmLimits
            // and stays off.
            if (!parseAlarmValue(stored.value(name), number))
                continue;
            AlarmLimit &limit = limits.at(q, k);
            // Humidity is held in whole percent, so a stored 69,6 is read as 70.
            limit.value = q == AlarmQuantity::Humidity ? double(std::lround(number)) : number;
            // Only "yes", in any case and with surrounding spaces, switches a limit on. Anything
            // else, including a missing flag, leaves it off.
            limit.on = stored.value(name + QStringLiteral(" on"))
                           .trimmed()
                           .compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
        }
    return limits;
}

void writeAlarmLimits(int station, const AlarmLimits &limits)
{
    QList<std::pair<QString, QString>> values;
    for (AlarmQuantity q : {AlarmQuantity::Temperature, AlarmQuantity::Humidity})
        for (AlarmKind k : {AlarmKind::High, AlarmKind::Low}) {
            const AlarmLimit &limit = limits.at(q, k);
            const QString name = alarmSettingName(station, q, k);
            // A temperature of 29.96 is written as "30,0" and a humidity of 69.6 as "70", both
            // texts that parseAlarmValue reads back.
            values.append({name, q == AlarmQuantity::Temperature
                                     ? QString::number(limit.value, 'f', 1).replace(u'.', u',')
                                     : QString::number(std::lround(limit.value))});
            values.append({name + QStringLiteral(" on"),
                           limit.on ? QStringLiteral("yes") : QStringLiteral("no")});
        }
    WriteSettings(SettingsKey, values);
}

} // namespace talvent
