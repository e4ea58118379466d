/*
 * Edits one station's four alarm limits, a high and a low for temperature and for humidity, each
 * with an on/off check box and a value field. The constructor builds one grid line per limit, in
 * the same quantity-then-kind order that limits() and setLimits() walk, and row() maps each pair
 * to its slot in m_rows. Temperature rows get a decimal spin box and humidity rows an integer one.
 * Only one of the two pointers is set in a row, and the other methods choose by which one is set.
 */
#include "alarmsdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QVBoxLayout>

namespace talvent
{

namespace
{

// "TemperatureHigh", "HumidityLow": the name of a limit's field; its check box adds "On".
QString fieldName(AlarmQuantity quantity, AlarmKind kind)
{
    // The result serves as an object name: "HumidityLow" for the field and "HumidityLowOn" for its
    // check box.
    return (quantity == AlarmQuantity::Temperature ? QStringLiteral("Temperature")
                                                   : QStringLiteral("Humidity")) +
           (kind == AlarmKind::High ? QStringLiteral("High") : QStringLiteral("Low"));
}

} // namespace

AlarmsDialog::AlarmsDialog(int station, const AlarmLimits &limits, QWidget *parent)
    : QDialog(parent), m_station(station)
{
    setObjectName(QStringLiteral("AlarmsDialog"));
    setWindowTitle(tr("Alarms"));
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(tr("Clock %1: a limit turns the reading red and is told once when a "
                               "reading goes beyond it; it clears 0,5 °C or 2 % back inside.")
                                .arg(station),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *grid = new QGridLayout;
    int line = 0;
    for (AlarmQuantity q : {AlarmQuantity::Temperature, AlarmQuantity::Humidity})
        for (AlarmKind k : {AlarmKind::High, AlarmKind::Low}) {
            Row &r = row(q, k);
            const QString what =
                (q == AlarmQuantity::Temperature ? tr("Temperature") : tr("Humidity")) +
                (k == AlarmKind::High ? tr(" above") : tr(" below"));
            r.on = new QCheckBox(what, this);
            r.on->setObjectName(fieldName(q, k) + QStringLiteral("On"));
            grid->addWidget(r.on, line, 0);
            QWidget *field = nullptr;
            if (q == AlarmQuantity::Temperature) {
                r.temperature = new QDoubleSpinBox(this);
                // The comma the program writes temperatures with, whatever the user's locale.
                r.temperature->setLocale(QLocale(QLocale::German));
                // Temperature takes one decimal in steps of 0.5 within -50,0 to 99,9 °C, while
                // humidity below takes whole percent from 0 to 100.
                r.temperature->setDecimals(1);
                r.temperature->setSingleStep(0.5);
                r.temperature->setRange(-50.0, 99.9);
                r.temperature->setSuffix(QStringLiteral(" °C"));
                field = r.temperature;
            } else {
                r.humidity = new QSpinBox(this);
                r.humidity->setRange(0, 100);
                r.humidity->setSuffix(QStringLiteral(" %"));
                field = r.humidity;
            }
            field->setObjectName(fieldName(q, k));
            grid->addWidget(field, line, 1);
            ++line;
        }
    layout->addLayout(grid);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // This call comes last because setLimits dereferences every row's check box and field, and the
    // loop above creates them.
    setLimits(limits);
}

AlarmsDialog::Row &AlarmsDialog::row(AlarmQuantity quantity, AlarmKind kind)
{
    // There are four rows, one per quantity and kind. The index stays inside m_rows only while
    // both enums convert to 0 and 1.
    return m_rows[int(quantity) * 2 + int(kind)];
}

const AlarmsDialog::Row &AlarmsDialog::row(AlarmQuantity quantity, AlarmKind kind) const
{
    return m_rows[int(quantity) * 2 + int(kind)];
}

AlarmLimits AlarmsDialog::limits() const
{
    AlarmLimits limits;
    for (AlarmQuantity q : {AlarmQuantity::Temperature, AlarmQuantity::Humidity})
        for (AlarmKind k : {AlarmKind::High, AlarmKind::Low}) {
            const Row &r = row(q, k);
            AlarmLimit &limit = limits.at(q, k);
            limit.on = r.on->isChecked();
            // Humidity is read as an int and stored as a double, so humidity limits always come
            // back whole.
            limit.value = r.temperature ? r.temperature->value() : double(r.humidity->value());
        }
    return limits;
}

void AlarmsDialog::setLimits(const AlarmLimits &limits)
{
    for (AlarmQuantity q : {AlarmQuantity::Temperature, AlarmQuantity::Humidity})
        for (AlarmKind k : {AlarmKind::High, AlarmKind::Low}) {
            Row &r = row(q, k);
            const AlarmLimit &limit = limits.at(q, k);
            r.on->setChecked(limit.on);
            if (r.temperature)
                r.temperature->setValue(limit.value);
            else
                r.humidity->setValue(int(limit.value));
        }
}

} // namespace talvent
