#pragma once

#include "measurements/alarmwatch.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;

namespace talvent
{

// A station's high and low limits for temperature and humidity, each on or off.
class AlarmsDialog : public QDialog
{
    Q_OBJECT
public:
    AlarmsDialog(int station, const AlarmLimits &limits, QWidget *parent = nullptr);

    int station() const { return m_station; }
    AlarmLimits limits() const;
    void setLimits(const AlarmLimits &limits);

private:
    struct Row {
        QCheckBox *on = nullptr;
        QDoubleSpinBox *temperature = nullptr;
        QSpinBox *humidity = nullptr;
    };
    Row &row(AlarmQuantity quantity, AlarmKind kind);
    const Row &row(AlarmQuantity quantity, AlarmKind kind) const;

    int m_station;
    Row m_rows[4];
};

} // namespace talvent
