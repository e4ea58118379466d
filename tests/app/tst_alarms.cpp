// A station's alarms in the window: limits set through the "Alarms" dialog and kept in the
// settings, live readings that cross and clear them, what the page and the tab show meanwhile,
// the notifications, the events kept in the store and listed in the History window.

#include "../support/testsupport.h"
#include "app/alarmsdialog.h"
#include "app/clock.h"
#include "app/clockstation.h"
#include "app/stationalarms.h"
#include "history/historywindow.h"
#include "measurements/alarmsettings.h"
#include "store/logstore.h"
#include "ui_clock.h"
#include "widgets/messageline.h"
#include "widgets/vrmeter.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>

using namespace talvent;

namespace
{

// One row of alarm_events, in the column order of the query below.
struct StoredEvent {
    int station;
    QString quantity, kind, event;
    double value, limit;
};

// The alarm events as the store file holds them, read through a connection of the test's own.
QList<StoredEvent> storedEvents(const QString &path)
{
    QList<StoredEvent> events;
    {
        // A connection of its own named "check", so the program's connection is left alone. The
        // inner block destroys db and q before removeDatabase runs.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        // A store that cannot be opened gives an empty list, so the count checks fail instead of
        // crashing.
        if (db.open()) {
            QSqlQuery q(db);
            // Ordered by time, then by insertion, so a crossing and its clearing come back in
            // order even within one millisecond.
            q.exec(QStringLiteral("SELECT station, quantity, limit_kind, event, value, "
                                  "limit_value FROM alarm_events ORDER BY at_ms, rowid"));
            while (q.next())
                events.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString(), q.value(4).toDouble(),
                               q.value(5).toDouble()});
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return events;
}

QColor textColour(const QLineEdit *field)
{
    // The Active Text colour is where a field shows its alarm.
    return field->palette().color(QPalette::Active, QPalette::Text);
}

} // namespace

class TestAlarms : public QObject
{
    Q_OBJECT
private:
    // Settings and store live in temporary directories for the whole run.
    QTemporaryDir m_config;
    QTemporaryDir m_data;
    // Records every message box the window raises; cleanup fails the test if any was shown.
    std::unique_ptr<test::RecordingNotices> m_boxes;
    std::unique_ptr<TForm10> m_form;
    std::unique_ptr<test::LoopbackClock> m_peer;
    QStringList m_told;

    QString storePath() const { return m_data.filePath(QStringLiteral("talvent.db")); }
    ClockStation *one() const { return m_form->station(1); }

    // Builds a new window on the test's store and sends both stations' notifications into m_told,
    // so they can be counted without a desktop.
    void open()
    {
        m_form = std::make_unique<TForm10>();
        m_form->keepLogs(storePath());
        for (int i = 1; i <= 2; ++i)
            m_form->alarms(i)->notify = [this](const QString &, const QString &text) {
                m_told << text;
            };
    }

    // Points station 1 at a fresh LoopbackClock and connects it through VrShadowButton1, waiting
    // up to 5 seconds.
    bool goLive()
    {
        m_peer = std::make_unique<test::LoopbackClock>();
        one()->socket()->setPort(m_peer->port());
        m_form->ui()->VrShadowButton1->click();
        return QTest::qWaitFor([this] { return one()->isConnected(); }, 5000);
    }

    // Answers the station's "Alarms" dialog with the limits given, through its meter's menu.
    void setLimitsThroughDialog(int station, const AlarmLimits &limits)
    {
        StationAlarms *alarms = m_form->alarms(station);
        // The dialog is not shown. The lambda fills its fields by object name and returns true,
        // which stands for accepting it.
        alarms->runDialog = [limits](QDialog *dialog) {
            auto *d = qobject_cast<AlarmsDialog *>(dialog);
            // Any other dialog is refused.
            if (!d)
                return false;
            d->findChild<QCheckBox *>(QStringLiteral("TemperatureHighOn"))
                ->setChecked(limits.temperatureHigh.on);
            d->findChild<QDoubleSpinBox *>(QStringLiteral("TemperatureHigh"))
                ->setValue(limits.temperatureHigh.value);
            d->findChild<QCheckBox *>(QStringLiteral("TemperatureLowOn"))
                ->setChecked(limits.temperatureLow.on);
            d->findChild<QDoubleSpinBox *>(QStringLiteral("TemperatureLow"))
                ->setValue(limits.temperatureLow.value);
            d->findChild<QCheckBox *>(QStringLiteral("HumidityHighOn"))
                ->setChecked(limits.humidityHigh.on);
            // The humidity fields take whole numbers, so the limit's value is cut to an int.
            d->findChild<QSpinBox *>(QStringLiteral("HumidityHigh"))
                ->setValue(int(limits.humidityHigh.value));
            d->findChild<QCheckBox *>(QStringLiteral("HumidityLowOn"))
                ->setChecked(limits.humidityLow.on);
            d->findChild<QSpinBox *>(QStringLiteral("HumidityLow"))
                ->setValue(int(limits.humidityLow.value));
            return true;
        };
        // Station 1's meter is VrMeter1 and station 2's is VrMeter3.
        VrMeter *meter = station == 1 ? m_form->ui()->VrMeter1 : m_form->ui()->VrMeter3;
        // The meter must carry exactly one "Alarms..." action, so the dialog is reached as a user
        // would reach it.
        QCOMPARE(meter->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(meter->actions().size(), 1);
        QCOMPARE(meter->actions().constFirst()->text(), QStringLiteral("Alarms..."));
        meter->actions().constFirst()->trigger();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(m_data.isValid());
        // Set up before any window is built, so every window reads the temporary settings.
        test::useTemporaryConfig(m_config);
    }
    void init()
    {
        // Each test starts with no store file and with seeded settings.
        QFile::remove(storePath());
        test::seedSettings();
        m_boxes = std::make_unique<test::RecordingNotices>();
        m_told.clear();
        open();
    }
    void cleanup()
    {
        // Boxes are checked after the window is destroyed, so a box shown during teardown also
        // fails the test.
        m_form.reset();
        m_peer.reset();
        // The texts of all boxes are joined with | to form the failure message.
        QVERIFY2(m_boxes->messages.isEmpty() && m_boxes->informations.isEmpty() &&
                     m_boxes->errors.isEmpty(),
                 qPrintable(m_boxes->messages.join(u'|') + m_boxes->informations.join(u'|') +
                            m_boxes->errors.join(u'|')));
        m_boxes.reset();
    }

    void allOffByDefault()
    {
        for (int i = 1; i <= 2; ++i) {
            const AlarmLimits limits = m_form->alarms(i)->watch()->limits();
            QVERIFY(!limits.temperatureHigh.on && !limits.temperatureLow.on &&
                    !limits.humidityHigh.on && !limits.humidityLow.on);
        }
        QVERIFY(goLive());
        // Even extreme readings raise nothing while every limit is off.
        one()->applyText(QStringLiteral("49.9 99"));
        QVERIFY(!m_form->alarms(1)->watch()->anyCrossed());
        QVERIFY(m_told.isEmpty());
    }

    // The dialog writes what it shows to the settings, and a new window reads it back.
    void dialogRoundTrip()
    {
        AlarmLimits limits;
        limits.temperatureHigh = {true, 28.5};
        limits.temperatureLow = {false, 16.0};
        limits.humidityHigh = {false, 75};
        limits.humidityLow = {true, 25};
        setLimitsThroughDialog(2, limits);
        QSettings s = test::programSettings();
        // The settings hold text: the decimal with a comma, and switches as yes or no.
        QCOMPARE(s.value(QStringLiteral("Alarm 2 temperature high")).toString(),
                 QStringLiteral("28,5"));
        QCOMPARE(s.value(QStringLiteral("Alarm 2 temperature high on")).toString(),
                 QStringLiteral("yes"));
        QCOMPARE(s.value(QStringLiteral("Alarm 2 humidity low")).toString(), QStringLiteral("25"));
        QCOMPARE(s.value(QStringLiteral("Alarm 2 humidity high on")).toString(),
                 QStringLiteral("no"));
        QCOMPARE(m_form->alarms(2)->watch()->limits(), limits);
        // Station 1's limits stay untouched.
        QVERIFY(!m_form->alarms(1)->watch()->limits().temperatureHigh.on);

        // A new window reads the limits back from the settings alone.
        m_form.reset();
        open();
        QCOMPARE(m_form->alarms(2)->watch()->limits(), limits);
        // The dialog opens on what is stored; cancelled, it changes nothing.
        AlarmLimits shown;
        QString title, name;
        m_form->alarms(2)->runDialog = [&](QDialog *dialog) {
            auto *d = qobject_cast<AlarmsDialog *>(dialog);
            shown = d->limits();
            title = d->windowTitle();
            name = d->objectName();
            // A box is ticked and then the dialog is cancelled, to show that cancelling keeps
            // nothing.
            d->findChild<QCheckBox *>(QStringLiteral("HumidityHighOn"))->setChecked(true);
            return false;
        };
        m_form->alarms(2)->meterAction()->trigger();
        QCOMPARE(shown, limits);
        QCOMPARE(title, QStringLiteral("Alarms"));
        QCOMPARE(name, QStringLiteral("AlarmsDialog"));
        QCOMPARE(readAlarmLimits(2), limits);
    }

    // A reading sequence that stays above the limit for many readings: one red field, one mark,
    // one notification, one crossing in the store; then one clearing, and all taken away.
    void crossingAndClearing()
    {
        AlarmLimits limits;
        limits.temperatureHigh = {true, 30.0};
        setLimitsThroughDialog(1, limits);
        QVERIFY(goLive());
        QLineEdit *t = m_form->ui()->Edit5;
        QLineEdit *h = m_form->ui()->Edit6;
        const QColor normal = textColour(t);
        QTabWidget *tabs = m_form->ui()->PageControl1;

        // A reading equal to the limit does not cross it.
        one()->applyText(QStringLiteral("30.0 48"));
        QVERIFY(!m_form->alarms(1)->watch()->anyCrossed());
        // The readings alternate between 29.6 and 31.5 and end on 31.5. Falling to 29.6 does not
        // clear the crossing, while the later 29.5 does.
        for (int i = 0; i < 20; ++i)
            one()->applyText(i % 2 ? QStringLiteral("31.5 48") : QStringLiteral("29.6 48"));
        QVERIFY(m_form->alarms(1)->watch()->isCrossed(AlarmQuantity::Temperature));
        QCOMPARE(textColour(t), QColor(255, 0, 0));
        // Only the temperature field turns red; the humidity field keeps Edit12's colour.
        QCOMPARE(textColour(h), textColour(m_form->ui()->Edit12));
        // The crossing shows as an icon on the station's tab, and the tab's text stays as it was.
        QVERIFY(!tabs->tabIcon(0).isNull());
        QVERIFY(tabs->tabIcon(1).isNull());
        QCOMPARE(tabs->tabText(0), QStringLiteral("Clock 1"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Clock 2"));
        QCOMPARE(m_told.size(), 1);
        // The notification gives the limit with a comma decimal and its unit.
        QVERIFY2(m_told.constFirst().contains(QStringLiteral("temperature above 30,0 °C")),
                 qPrintable(m_told.constFirst()));
        auto events = storedEvents(storePath());
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).station, 1);
        QCOMPARE(events.at(0).quantity, QStringLiteral("temperature"));
        QCOMPARE(events.at(0).kind, QStringLiteral("high"));
        QCOMPARE(events.at(0).event, QStringLiteral("crossed"));
        // The stored value is the first reading above the limit: 31.5, at i = 1.
        QCOMPARE(events.at(0).value, 31.5);
        QCOMPARE(events.at(0).limit, 30.0);

        // A closed link takes the marks away but not the crossing: the same crossing found
        // again after a reconnect is neither told nor kept a second time.
        m_form->ui()->VrShadowButton1->click();
        QVERIFY(!one()->isConnected());
        QCOMPARE(textColour(t), normal);
        QVERIFY(tabs->tabIcon(0).isNull());
        QVERIFY(m_form->alarms(1)->watch()->isCrossed(AlarmQuantity::Temperature));
        m_form->ui()->VrShadowButton1->click();
        QTRY_VERIFY(one()->isConnected());
        // The crossing is still there after reconnecting. The marks come back, but there is no
        // second notification and no second stored event.
        one()->applyText(QStringLiteral("31.0 48"));
        QCOMPARE(textColour(t), QColor(255, 0, 0));
        QVERIFY(!tabs->tabIcon(0).isNull());
        QCOMPARE(m_told.size(), 1);
        QCOMPARE(storedEvents(storePath()).size(), 1);

        // 29.5 clears the crossing: one "cleared" event is stored, and no notification is sent for
        // it.
        one()->applyText(QStringLiteral("29.5 48"));
        QVERIFY(!m_form->alarms(1)->watch()->anyCrossed());
        QCOMPARE(textColour(t), normal);
        QVERIFY(tabs->tabIcon(0).isNull());
        QCOMPARE(m_told.size(), 1);
        events = storedEvents(storePath());
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(1).event, QStringLiteral("cleared"));
        QCOMPARE(events.at(1).value, 29.5);

        // A reading refused by the checks, or one that is not live, is not watched.
        one()->applyText(QStringLiteral("3x.5 48"));
        m_form->ui()->VrShadowButton1->click();
        QVERIFY(!one()->isConnected());
        one()->applyText(QStringLiteral("35.0 48"));
        QVERIFY(!m_form->alarms(1)->watch()->anyCrossed());
        QCOMPARE(storedEvents(storePath()).size(), 2);
        QCOMPARE(m_told.size(), 1);
    }

    void humidityMarksItsOwnField()
    {
        AlarmLimits limits;
        limits.humidityLow = {true, 30};
        setLimitsThroughDialog(1, limits);
        QVERIFY(goLive());
        const QColor normal = textColour(m_form->ui()->Edit6);
        // 29 is below the low limit of 30, so Edit6 turns red while Edit5 does not.
        one()->applyText(QStringLiteral("22.0 29"));
        QCOMPARE(textColour(m_form->ui()->Edit6), QColor(255, 0, 0));
        QCOMPARE(textColour(m_form->ui()->Edit5), textColour(m_form->ui()->Edit11));
        // 31 is above the limit but still not enough to clear; 32 clears it.
        one()->applyText(QStringLiteral("22.0 31"));
        QCOMPARE(textColour(m_form->ui()->Edit6), QColor(255, 0, 0));
        one()->applyText(QStringLiteral("22.0 32"));
        QCOMPARE(textColour(m_form->ui()->Edit6), normal);
        QCOMPARE(m_told.size(), 1);
        const auto events = storedEvents(storePath());
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).quantity, QStringLiteral("humidity"));
        QCOMPARE(events.at(0).kind, QStringLiteral("low"));
        // The crossing stores the reading that crossed, 29.
        QCOMPARE(events.at(0).value, 29.0);
        QCOMPARE(events.at(1).event, QStringLiteral("cleared"));
    }

    // The History window lists the events of its range and opens the dialog of its station.
    void historyListsEvents()
    {
        AlarmLimits limits;
        limits.temperatureHigh = {true, 30.0};
        setLimitsThroughDialog(1, limits);
        QVERIFY(goLive());
        // 32.4 crosses the limit and 25.0 clears it, which gives two events and so two rows.
        one()->applyText(QStringLiteral("32.4 48"));
        one()->applyText(QStringLiteral("25.0 48"));
        m_form->HistoryClick();
        HistoryWindow *window = m_form->historyWindow(1);
        QVERIFY(window);
        QTableWidget *table = window->alarmTable();
        QCOMPARE(table->objectName(), QStringLiteral("HistoryAlarms"));
        // QTRY_COMPARE polls until the table holds both rows.
        QTRY_COMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("temperature above 30,0 °C"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("32,4 °C"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("temperature back below 30,0 °C"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("25,0 °C"));

        // A new event while the window is open is listed too.
        one()->applyText(QStringLiteral("30.5 48"));
        QTRY_COMPARE(table->rowCount(), 3);
        // A screenshot is saved only when TALVENT_ARTIFACTS names a directory.
        if (const QString out = qEnvironmentVariable("TALVENT_ARTIFACTS"); !out.isEmpty())
            QVERIFY(window->grab().save(out + QStringLiteral("/talvent-history-alarms.png")));

        // A range without events says so.
        QSignalSpy drawn(window, &HistoryWindow::viewShown);
        // A day in 2020 with no events leaves one row that says so.
        window->showRange(QDateTime(QDate(2020, 1, 1), QTime(0, 0)).toMSecsSinceEpoch(),
                          QDateTime(QDate(2020, 1, 2), QTime(0, 0)).toMSecsSinceEpoch());
        QTRY_COMPARE(table->rowCount(), 1);
        QVERIFY(table->item(0, 1)->text().contains(QStringLiteral("no alarms")));

        int opened = 0;
        m_form->alarms(1)->runDialog = [&](QDialog *dialog) {
            // Adds up the station numbers, so a total of 1 means one opening, for station 1.
            opened += qobject_cast<AlarmsDialog *>(dialog)->station();
            return false;
        };
        auto *action = window->findChild<QAction *>(QStringLiteral("Alarms"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Alarms..."));
        action->trigger();
        QCOMPARE(opened, 1);
    }

    // Without a desktop notification area the station's own page says it, never a box.
    void fallsBackToThePage()
    {
        // This test runs only where the desktop has no notification area.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has a notification area");
        // The window is rebuilt without open(), so notify is not redirected and the window's own
        // fallback is used.
        m_form.reset();
        m_form = std::make_unique<TForm10>();
        m_form->keepLogs(storePath());
        AlarmLimits limits;
        limits.temperatureLow = {true, 18.0};
        setLimitsThroughDialog(1, limits);
        QVERIFY(goLive());
        // 17.9 is below the low limit of 18.0.
        one()->applyText(QStringLiteral("17.9 48"));
        QVERIFY(m_form->messageLine(1)->message().contains(QStringLiteral("temperature below")));
    }
};

QTEST_MAIN(TestAlarms)
#include "tst_alarms.moc"
