// Home automation in the window: the dialog and its settings, the keyring or the password kept
// for the run, when the library is loaded, and what the stations give a link and take from it.
// The link here is a recording one; the broker side is tested with the library itself.

#include "../support/windowcase.h"
#include "app/clockstation.h"
#include "app/homeautomationdialog.h"
#include "app/homeautomationlink.h"
#include "app/stationalarms.h"
#include "core/apperror.h"
#include "history/historywindow.h"
#include "measurements/alarmsettings.h"
#include "ui_clock.h"
#include "widgets/messageline.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using namespace talvent;

namespace
{

// Shared between the recording link, the keyring functions and the tests. init resets all of them.
class RecordingLink;
// The most recently created link. Its destructor clears this, so cleanup can prove the window
// deleted its link.
RecordingLink *g_link = nullptr;
// Counts createLink calls, so a test can prove no link was made.
int g_created = 0;
// The keyring: the password it holds, or the error it answers with when it is missing.
QString g_keyring;
// When set, both the keyring read and the keyring write fail with this text.
QString g_keyringError;

// One publish call, as the recording link stores it.
struct Published {
    int clock;
    PublishedState state;
};

// Stands in for the link returned by the library. It records each call in a list for the tests to
// read, and reports zero for every counter. Tests call onProblem, onBrightness and onTimeSync on
// it, which it inherits, to act as the broker would.
class RecordingLink final : public MqttLink
{
public:
    ~RecordingLink() override
    {
        if (g_link == this)
            g_link = nullptr;
    }
    // Appends every apply, so applied.size() counts how often the window applied settings.
    void apply(const HomeAutomationSettings &settings, const QString &password) override
    {
        applied.append({settings, password});
    }
    // Keeps only the latest address per clock. online, by contrast, keeps every change in order.
    void setClockAddress(int clock, const QString &address) override { addresses[clock] = address; }
    void setClockOnline(int clock, bool on) override { online.append({clock, on}); }
    void publishSample(int clock, const PublishedState &state) override
    {
        samples.append({clock, state});
    }
    void publishLive(int clock, const PublishedState &state) override
    {
        live.append({clock, state});
    }
    void publishAlarm(int clock, const QByteArray &json) override { alarms.append({clock, json}); }
    qint64 queued(int) const override { return 0; }
    qint64 dropped(int) const override { return 0; }
    qint64 ignoredControl(int) const override { return 0; }

    QList<std::pair<HomeAutomationSettings, QString>> applied;
    QMap<int, QString> addresses;
    QList<std::pair<int, bool>> online;
    QList<Published> samples;
    QList<Published> live;
    QList<std::pair<int, QByteArray>> alarms;
};

// The factory in g_api. Each call replaces g_link.
MqttLink *createLink(QObject *)
{
    ++g_created;
    g_link = new RecordingLink;
    return g_link;
}

// Both keyring calls answer later, as a real keyring does.
void readPassword(QObject *context,
                  std::function<void(const QString &password, const QString &error)> done)
{
    // A zero timer answers only once control returns to the event loop, and Qt drops it if context
    // is destroyed first. With an error set, the password comes back empty.
    QTimer::singleShot(0, context, [done] {
        done(g_keyringError.isEmpty() ? g_keyring : QString(), g_keyringError);
    });
}

void writePassword(QObject *context, const QString &password,
                   std::function<void(const QString &error)> done)
{
    // Stores the password only when there is no error, so g_keyring stays empty while the keyring
    // refuses.
    QTimer::singleShot(0, context, [password, done] {
        if (g_keyringError.isEmpty())
            g_keyring = password;
        done(g_keyringError);
    });
}

// What the api source hands the window instead of the loaded library.
const HomeAutomationApi g_api{createLink, {readPassword, writePassword}};

// A missing child stops the whole run with its name, rather than leaving a test to dereference
// null.
template <typename T> T *field(QWidget *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no field %s", name);
    return found;
}

} // namespace

class TestHomeAutomation : public test::WindowCase
{
    Q_OBJECT
private:
    // The XDG data home for the whole run.
    QTemporaryDir m_data;
    std::unique_ptr<TForm10> m_form;
    std::unique_ptr<test::LoopbackClock> m_peer1;
    std::unique_ptr<test::LoopbackClock> m_peer2;
    // Counts calls to the api source, which are the times the window tried to load the library.
    int m_loads = 0;
    // When true, the api source throws, as a failed library load would.
    bool m_libraryMissing = false;

    void open()
    {
        // makeWindow comes from WindowCase. Each station's port is then pointed at its loopback
        // clock.
        m_form = makeWindow(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"));
        m_form->station(1)->socket()->setPort(m_peer1->port());
        m_form->station(2)->socket()->setPort(m_peer2->port());
        // Each call counts as one load. The AppError thrown carries the text the pages are
        // expected to show.
        m_form->publishing()->setApiSource([this]() -> const HomeAutomationApi * {
            ++m_loads;
            if (m_libraryMissing)
                throw AppError(QStringLiteral("Cannot load the home automation library: gone"));
            return &g_api;
        });
    }
    // Publishing as stored when the window first shows.
    static void storePublishing(bool enabled)
    {
        // Written before the window shows, and synced so the window reads it on first show.
        QSettings s = test::programSettings();
        s.setValue(QStringLiteral("MQTT enabled"), enabled ? "yes" : "no");
        s.setValue(QStringLiteral("MQTT host"), QStringLiteral("broker.lan"));
        s.sync();
    }
    void showAndStart()
    {
        m_form->show();
        // started() turns true only after showing, so QTRY polls for it.
        QTRY_VERIFY(m_form->publishing()->started());
    }
    // The window shown with publishing on, its link applied with the keyring's password.
    void startLive()
    {
        g_keyring = QStringLiteral("from-keyring");
        storePublishing(true);
        showAndStart();
        QVERIFY(g_link);
        // The apply waits for the keyring's delayed answer, so QTRY polls for it.
        QTRY_COMPARE(g_link->applied.size(), 1);
    }
    HomeAutomationDialog *openDialog()
    {
        // Returns null when the click opened no dialog.
        m_form->HomeAutomationClick();
        HomeAutomationDialog *dialog = m_form->publishing()->dialog();
        // One pass of the event loop delivers the keyring's zero-timer answer before the test
        // reads the dialog.
        if (dialog)
            QCoreApplication::processEvents(); // the keyring's answer
        return dialog;
    }
    void fill(HomeAutomationDialog *d, const HomeAutomationSettings &s, const QString &password)
    {
        field<QCheckBox>(d, "MqttEnabled")->setChecked(s.enabled);
        field<QLineEdit>(d, "MqttHost")->setText(s.host);
        field<QLineEdit>(d, "MqttPort")->setText(QString::number(s.port));
        field<QCheckBox>(d, "MqttTls")->setChecked(s.tls);
        field<QLineEdit>(d, "MqttCaFile")->setText(s.caFile);
        field<QLineEdit>(d, "MqttUser")->setText(s.user);
        QLineEdit *pass = field<QLineEdit>(d, "MqttPassword");
        pass->clear();
        QTest::keyClicks(pass, password);
        field<QLineEdit>(d, "MqttBaseTopic")->setText(s.baseTopic);
        field<QCheckBox>(d, "MqttControl")->setChecked(s.control);
    }
    static void pressOk(HomeAutomationDialog *d)
    {
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    }
    void connectStation(int index)
    {
        // Clicking connects the station. The clock must then have received at least 26 bytes.
        // Clearing them means arrived() later shows only what follows.
        QPushButton *button = m_form->station(index)->controls().connectButton;
        test::LoopbackClock &peer = index == 1 ? *m_peer1 : *m_peer2;
        button->click();
        QTRY_VERIFY(m_form->station(index)->isConnected());
        QTRY_VERIFY(peer.received.size() >= 26);
        peer.received.clear();
    }
    // What the clock received so far (see LoopbackClock::arrivedFrom).
    QByteArray arrived(int index)
    {
        test::LoopbackClock &peer = index == 1 ? *m_peer1 : *m_peer2;
        return peer.arrivedFrom(m_form->station(index)->socket());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set for the whole process, so the windows keep their data under m_data.
        useOwnSettings();
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    }
    void init()
    {
        // Each test gets fresh globals, fresh loopback clocks and a new window.
        beginCase();
        g_created = 0;
        g_keyring.clear();
        g_keyringError.clear();
        m_loads = 0;
        m_libraryMissing = false;
        m_peer1 = std::make_unique<test::LoopbackClock>(QStringLiteral("127.0.0.1"));
        m_peer2 = std::make_unique<test::LoopbackClock>(QStringLiteral("127.0.0.2"));
        open();
    }
    void cleanup()
    {
        // The window goes first: destroying it must destroy its link, which clears g_link.
        m_form.reset();
        QVERIFY(!g_link);
        m_peer1.reset();
        m_peer2.reset();
        // No test may pop up a message box; problems belong in the dialog or on the pages.
        QVERIFY2(boxesShown().isEmpty(), qPrintable(boxesShown()));
        endCase();
    }

    // Off by default: the dialog shows the defaults, OK stores them and creates no link.
    void defaultsStoredWithoutALink()
    {
        HomeAutomationDialog *d = openDialog();
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("Home automation"));
        QCOMPARE(field<QCheckBox>(d, "MqttEnabled")->text(),
                 QStringLiteral("Publish to an MQTT broker"));
        QCOMPARE(field<QCheckBox>(d, "MqttControl")->text(),
                 QStringLiteral("Allow control from home automation"));
        // The dialog starts from default settings, which show port 1883 and base topic "talvent".
        QCOMPARE(d->settings(), HomeAutomationSettings());
        QCOMPARE(field<QLineEdit>(d, "MqttPort")->text(), QStringLiteral("1883"));
        QCOMPARE(field<QLineEdit>(d, "MqttBaseTopic")->text(), QStringLiteral("talvent"));
        QVERIFY(!d->noKeyringShown());
        pressOk(d);
        QTRY_VERIFY(!m_form->publishing()->dialog());
        QSettings s = test::programSettings();
        QCOMPARE(s.value(QStringLiteral("MQTT enabled")).toString(), QStringLiteral("no"));
        QCOMPARE(s.value(QStringLiteral("MQTT port")).toString(), QStringLiteral("1883"));
        QCOMPARE(s.value(QStringLiteral("MQTT control")).toString(), QStringLiteral("no"));
        // With publishing off, OK stores "no" and never calls createLink.
        QCOMPARE(g_created, 0);
    }

    // Every field to the settings and back, the password to the keyring and never the file,
    // the CA file through its file dialog; the link applied with what OK confirmed.
    void allFieldsRoundTrip()
    {
        QTemporaryDir certs;
        // An empty file is enough; the dialog only needs the CA path to exist.
        const QString ca = certs.filePath(QStringLiteral("ca.pem"));
        QFile file(ca);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        HomeAutomationDialog *d = openDialog();
        QVERIFY(d);
        // Enabled, host, port, TLS, CA file, user, base topic, control. The CA file stays empty
        // here and is filled in through the browse button.
        const HomeAutomationSettings wanted{true,
                                            QStringLiteral("broker.lan"),
                                            8883,
                                            true,
                                            QString(),
                                            QStringLiteral("ha user"),
                                            QStringLiteral("home/talvent"),
                                            true};
        const QString password = QStringLiteral("pw-only-in-the-keyring");
        fill(d, wanted, password);
        // Replaces running the modal file dialog: it selects the CA file and reports the dialog as
        // accepted, so nothing blocks.
        d->runDialog = [ca](QDialog *dialog) {
            qobject_cast<QFileDialog *>(dialog)->selectFile(ca);
            return true;
        };
        field<QPushButton>(d, "MqttCaBrowse")->click();
        QCOMPARE(field<QLineEdit>(d, "MqttCaFile")->text(), ca);
        pressOk(d);
        QVERIFY(d->errorText().isEmpty());

        QSettings s = test::programSettings();
        const QList<std::pair<const char *, QString>> stored{
            {"MQTT enabled", QStringLiteral("yes")},
            {"MQTT host", QStringLiteral("broker.lan")},
            {"MQTT port", QStringLiteral("8883")},
            {"MQTT TLS", QStringLiteral("yes")},
            {"MQTT CA file", ca},
            {"MQTT user", QStringLiteral("ha user")},
            {"MQTT base topic", QStringLiteral("home/talvent")},
            {"MQTT control", QStringLiteral("yes")}};
        for (const auto &[name, value] : stored)
            QCOMPARE(s.value(QLatin1String(name)).toString(), value);
        QFile settingsFile(s.fileName());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        // Checks the raw bytes of the settings file, so no key can hold the password.
        QVERIFY(!settingsFile.readAll().contains(password.toUtf8()));
        // The keyring write answers later, hence QTRY.
        QTRY_COMPARE(g_keyring, password);

        HomeAutomationSettings expected = wanted;
        expected.caFile = ca;
        QCOMPARE(g_created, 1);
        QCOMPARE(g_link->applied.size(), 1);
        QCOMPARE(g_link->applied.at(0).first, expected);
        QCOMPARE(g_link->applied.at(0).second, password);

        // A new window reads it all back; its password comes from the keyring.
        m_form.reset();
        // A plain window reads the stored settings. It needs the api source again, because the
        // source belongs to the window.
        m_form = std::make_unique<TForm10>();
        m_form->publishing()->setApiSource([] { return &g_api; });
        d = openDialog();
        QCOMPARE(d->settings(), expected);
        QTRY_COMPARE(d->password(), password);
        // Closes without storing or applying.
        d->reject();
    }

    void validation_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        // 1 to 65535 are the valid port numbers; 0, 65536 and non-digits are refused.
        const QString port = QStringLiteral("The port must be a number from 1 to 65535.");
        const QString wildcard = QStringLiteral("The base topic may not contain \"#\" or \"+\".");
        const QString slash = QStringLiteral("The base topic may not start or end with \"/\".");
        QTest::newRow("port 0") << "MqttPort"
                                << "0" << port;
        QTest::newRow("port 65536") << "MqttPort"
                                    << "65536" << port;
        QTest::newRow("port not a number") << "MqttPort"
                                           << "18x3" << port;
        QTest::newRow("no host") << "MqttHost"
                                 << " "
                                 << "The broker host is needed to publish.";
        QTest::newRow("topic #") << "MqttBaseTopic"
                                 << "home/#" << wildcard;
        QTest::newRow("topic +") << "MqttBaseTopic"
                                 << "home/+/x" << wildcard;
        QTest::newRow("topic starts /") << "MqttBaseTopic"
                                        << "/talvent" << slash;
        QTest::newRow("topic ends /") << "MqttBaseTopic"
                                      << "talvent/" << slash;
        QTest::newRow("no topic") << "MqttBaseTopic"
                                  << ""
                                  << "The base topic is needed.";
        QTest::newRow("CA file missing") << "MqttCaFile"
                                         << "/nonexistent/ca.pem"
                                         << "The CA file \"/nonexistent/ca.pem\" does not exist.";
        // TLS switched on with the CA file empty.
        QTest::newRow("TLS without a CA file") << "MqttCaFile"
                                               << ""
                                               << "TLS needs a CA file.";
    }
    // A wrong field keeps the dialog open with the reason in it: no box, nothing stored.
    void validation()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, value);
        QFETCH(QString, error);
        HomeAutomationDialog *d = openDialog();
        QVERIFY(d);
        field<QCheckBox>(d, "MqttEnabled")->setChecked(true);
        field<QLineEdit>(d, "MqttHost")->setText(QStringLiteral("broker.lan"));
        // The CA file is only checked with TLS on.
        if (fieldName == QLatin1String("MqttCaFile"))
            field<QCheckBox>(d, "MqttTls")->setChecked(true);
        field<QLineEdit>(d, qPrintable(fieldName))->setText(value);
        pressOk(d);
        QVERIFY(d->isVisible());
        QCOMPARE(d->errorText(), error);
        QVERIFY(field<QLabel>(d, "MqttError")->isVisibleTo(d));
        // A refused OK writes nothing, not even the enabled flag.
        QVERIFY(!test::programSettings().contains(QStringLiteral("MQTT enabled")));
        QCOMPARE(g_created, 0);
        // Put right, the same dialog stores and closes.
        field<QLineEdit>(d, qPrintable(fieldName))
            ->setText(fieldName == QLatin1String("MqttPort")   ? QStringLiteral("1883")
                      : fieldName == QLatin1String("MqttHost") ? QStringLiteral("broker.lan")
                                                               : QStringLiteral("talvent"));
        if (fieldName == QLatin1String("MqttCaFile"))
            field<QCheckBox>(d, "MqttTls")->setChecked(false);
        pressOk(d);
        QCOMPARE(d->errorText(), QString());
        QCOMPARE(test::programSettings().value(QStringLiteral("MQTT enabled")).toString(),
                 QStringLiteral("yes"));
    }

    void openedFromTheHistoryMenu()
    {
        // Gives the window a store, so the history window can open.
        m_form->keepLogs(m_data.filePath(QStringLiteral("talvent.db")));
        m_form->HistoryClick();
        HistoryWindow *history = m_form->historyWindow(1);
        QVERIFY(history);
        auto *action = history->findChild<QAction *>(QStringLiteral("HomeAutomation"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Home automation..."));
        QVERIFY(
            history->findChild<QMenu *>(QStringLiteral("HistoryMenu"))->actions().contains(action));
        action->trigger();
        QVERIFY(m_form->publishing()->dialog());
        QVERIFY(m_form->publishing()->dialog()->isVisible());
    }

    // Only the toolbar's free space offers the menu; a button keeps its own click.
    void openedFromTheToolbarsFreeSpace()
    {
        m_form->show();
        QWidget *panel = m_form->ui()->ToolbarPanel;
        // Sends the context menu event straight to the widget, with no real mouse.
        const auto rightClick = [](QWidget *widget, QPoint pos) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
            QCoreApplication::sendEvent(widget, &event);
        };
        QToolButton *button = m_form->ui()->New;
        rightClick(button, button->rect().center());
        QVERIFY(!m_form->toolbarMenu() || !m_form->toolbarMenu()->isVisible());

        QPoint free;
        // Walks left from the right edge along the middle row until it finds a point with no child
        // widget there. The test fails if the panel has none.
        for (int x = panel->width() - 1; x > 0 && free.isNull(); --x)
            if (!panel->childAt(x, panel->height() / 2))
                free = QPoint(x, panel->height() / 2);
        QVERIFY(!free.isNull());
        rightClick(panel, free);
        QMenu *menu = m_form->toolbarMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        auto *action = menu->findChild<QAction *>(QStringLiteral("HomeAutomation"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Home automation..."));
        action->trigger();
        // The menu is hidden by hand before the dialog is checked.
        menu->hide();
        QVERIFY(m_form->publishing()->dialog());
        QVERIFY(m_form->publishing()->dialog()->isVisible());
    }

    void keyringUnavailable_data()
    {
        QTest::addColumn<bool>("libraryMissing");
        QTest::newRow("keyring refuses") << false;
        QTest::newRow("library not loadable") << true;
    }
    // The dialog says so, and the password typed is kept for the run: the next apply and the
    // next dialog have it, the keyring and the settings file never.
    void keyringUnavailable()
    {
        QFETCH(bool, libraryMissing);
        m_libraryMissing = libraryMissing;
        // Makes both keyring calls fail.
        g_keyringError = QStringLiteral("The Secret Service is not running");
        const QString noKeyring =
            QStringLiteral("No keyring is available: the password is kept until Talvent closes.");
        HomeAutomationDialog *d = openDialog();
        QTRY_VERIFY(d->noKeyringShown());
        QCOMPARE(field<QLabel>(d, "MqttKeyring")->text(), noKeyring);
        QVERIFY(field<QLabel>(d, "MqttKeyring")->isVisibleTo(d));
        HomeAutomationSettings s;
        // In the row where the library is missing, publishing stays off, so no link is expected.
        // In the keyring row, publishing is on and the link must get the typed password.
        s.enabled = !libraryMissing;
        s.user = QStringLiteral("ha");
        fill(d, s, QStringLiteral("kept-in-memory"));
        pressOk(d);
        QTRY_VERIFY(!m_form->publishing()->dialog());
        // Kept in memory only: the keyring and the settings file stay without it.
        QCOMPARE(m_form->publishing()->keptPassword(), QStringLiteral("kept-in-memory"));
        QVERIFY(g_keyring.isEmpty());
        QFile settingsFile(test::programSettings().fileName());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        QVERIFY(!settingsFile.readAll().contains("kept-in-memory"));

        d = openDialog();
        QTRY_VERIFY(d->noKeyringShown());
        QCOMPARE(d->password(), QStringLiteral("kept-in-memory"));
        // No link was ever made, so the test ends here.
        if (libraryMissing) {
            QCOMPARE(g_created, 0);
            d->reject();
            return;
        }
        // The first OK applied once, with the password kept in memory. A second OK with another
        // host must apply again with that same password.
        QCOMPARE(g_link->applied.size(), 1);
        QCOMPARE(g_link->applied.at(0).second, QStringLiteral("kept-in-memory"));
        field<QLineEdit>(d, "MqttHost")->setText(QStringLiteral("other.lan"));
        pressOk(d);
        QCOMPARE(g_link->applied.size(), 2);
        QCOMPARE(g_link->applied.at(1).first.host, QStringLiteral("other.lan"));
        QCOMPARE(g_link->applied.at(1).second, QStringLiteral("kept-in-memory"));
    }

    // Switched on without the library, the pages say why; nothing else happens.
    void libraryMissingSaidOnThePages()
    {
        // Publishing is stored as on, but every load throws.
        m_libraryMissing = true;
        storePublishing(true);
        showAndStart();
        for (int i = 1; i <= 2; ++i)
            QVERIFY2(m_form->messageLine(i)->message().contains(
                         QStringLiteral("Cannot load the home automation library: gone")),
                     qPrintable(m_form->messageLine(i)->message()));
        // The pages carry the load error, and no link is created.
        QCOMPARE(g_created, 0);
    }

    // Off at start, nothing of the library is loaded, not even after the first frame.
    void offLoadsNothing()
    {
        storePublishing(false);
        showAndStart();
        QCOMPARE(m_loads, 0);
        QVERIFY(!m_form->publishing()->link());
    }

    // On at start: the link comes only after the first frame, then follows the stations.
    void onFollowsTheStations()
    {
        storePublishing(true);
        // Nothing loads while the window is still hidden.
        QCoreApplication::processEvents();
        QCOMPARE(m_loads, 0);
        g_keyring = QStringLiteral("from-keyring");
        showAndStart();
        // Showing loads the library once, and the link follows.
        QCOMPARE(m_loads, 1);
        QVERIFY(g_link);
        QTRY_COMPARE(g_link->applied.size(), 1);
        QVERIFY(g_link->applied.at(0).first.enabled);
        QCOMPARE(g_link->applied.at(0).first.host, QStringLiteral("broker.lan"));
        QCOMPARE(g_link->applied.at(0).second, QStringLiteral("from-keyring"));
        QCOMPARE(g_link->addresses.value(1), QStringLiteral("127.0.0.1"));
        QCOMPARE(g_link->addresses.value(2), QStringLiteral("127.0.0.2"));
        // Both clocks start as offline, clock 1 then clock 2.
        QCOMPARE(g_link->online, (QList<std::pair<int, bool>>{{1, false}, {2, false}}));

        connectStation(1);
        QCOMPARE(g_link->online.constLast(), std::make_pair(1, true));

        ClockStation *one = m_form->station(1);
        // m_clock is WindowCase's clock; the published times must equal its now.
        const QDateTime now = m_clock->now();
        // A reading is published live at once. minuteSample then publishes it as that minute's
        // sample.
        one->applyText(QStringLiteral("23.4 45"));
        QCOMPARE(g_link->live.size(), 1);
        QCOMPARE(g_link->live.at(0).clock, 1);
        QCOMPARE(g_link->live.at(0).state.temperature, 23.4);
        QCOMPARE(g_link->live.at(0).state.humidity, 45);
        QCOMPARE(g_link->live.at(0).state.time, now);
        one->minuteSample(now);
        QCOMPARE(g_link->samples.size(), 1);
        QCOMPARE(g_link->samples.at(0).clock, 1);
        QCOMPARE(g_link->samples.at(0).state.temperature, 23.4);
        QCOMPARE(g_link->samples.at(0).state.humidity, 45);
        QCOMPARE(g_link->samples.at(0).state.time, now);

        // A high temperature limit of 20.0 for clock 1. The next reading, 23.5, crosses it and
        // publishes one alarm.
        AlarmLimits limits;
        limits.temperatureHigh = {true, 20.0};
        writeAlarmLimits(1, limits);
        m_form->alarms(1)->reloadLimits();
        one->applyText(QStringLiteral("23.5 45"));
        QCOMPARE(g_link->alarms.size(), 1);
        QCOMPARE(g_link->alarms.at(0).first, 1);
        const QByteArray json = g_link->alarms.at(0).second;
        QVERIFY2(json.startsWith("{\"quantity\":\"temperature\",\"kind\":\"high\",\"crossed\":true,"
                                 "\"value\":23.5,\"limit\":20.0,\"time\":\""),
                 json.constData());

        // Clicking connect again disconnects, which the link sees as offline.
        m_form->station(1)->controls().connectButton->click();
        QCOMPARE(g_link->online.constLast(), std::make_pair(1, false));
        // A new address saved on the page goes to the link.
        m_form->ui()->LabeledEdit8->setText(QStringLiteral("127.0.0.3"));
        m_form->ui()->VrShadowButton7->click();
        QCOMPARE(g_link->addresses.value(2), QStringLiteral("127.0.0.3"));
        // The address change publishes nothing: there is still one sample, and two live readings
        // (23.4 and 23.5).
        QVERIFY(g_link->samples.size() == 1 && g_link->live.size() == 2);
    }

    // The broker's problems go to both pages, never to a box; an empty one takes nothing away.
    void problemsOnBothPages()
    {
        startLive();
        const QString problem =
            QStringLiteral("Home automation: the broker broker.lan refused the user name");
        // Called as the link reports a broker problem. Both pages must end with the text.
        g_link->onProblem(problem);
        for (int i = 1; i <= 2; ++i)
            QVERIFY2(m_form->messageLine(i)->message().endsWith(problem),
                     qPrintable(m_form->messageLine(i)->message()));
        // An empty problem leaves the last message in place.
        g_link->onProblem(QString());
        for (int i = 1; i <= 2; ++i)
            QVERIFY(m_form->messageLine(i)->message().endsWith(problem));
    }

    // Brightness and time from the broker act as the slider and the "Time set" button do.
    void brightnessAndTimeAsTheControlsDo()
    {
        startLive();
        connectStation(1);
        connectStation(2);
        // Brightness from the broker moves slider 1, sends to clock 1 and is stored under
        // "Luminosity slider 1", just as moving the slider does.
        g_link->onBrightness(1, 51);
        QCOMPARE(m_form->ui()->VrSlider1->position(), 51);
        QCOMPARE(arrived(1), QByteArray("699********|"));
        QCOMPARE(test::programSettings().value(QStringLiteral("Luminosity slider 1")).toString(),
                 QStringLiteral("51"));
        g_link->onBrightness(2, 49);
        QCOMPARE(arrived(2), QByteArray("5**********|"));
        // Time sync for clock 1 sends only to clock 1; clock 2 receives nothing.
        g_link->onTimeSync(1);
        QCOMPARE(arrived(1), QByteArray("714:05:09|714:05:09|"));
        QCOMPARE(arrived(2), QByteArray());
    }

    // Switched off on a live link: the link is told, so it takes its configs off the broker.
    void switchedOffTellsTheLink()
    {
        startLive();
        HomeAutomationDialog *d = openDialog();
        QTRY_COMPARE(d->password(), QStringLiteral("from-keyring"));
        field<QCheckBox>(d, "MqttEnabled")->setChecked(false);
        pressOk(d);
        // Switching off applies a second time, with enabled false and the keyring's password. No
        // new link is created.
        QCOMPARE(g_link->applied.size(), 2);
        QVERIFY(!g_link->applied.at(1).first.enabled);
        QCOMPARE(g_link->applied.at(1).second, QStringLiteral("from-keyring"));
        QCOMPARE(g_created, 1);
    }
};

// QTEST_MAIN rather than the GUI-less form, because the window needs a full GUI application.
QTEST_MAIN(TestHomeAutomation)
#include "tst_homeautomation.moc"
