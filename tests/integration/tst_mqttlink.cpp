// The home-automation library against a real mosquitto broker: what Home Assistant finds there,
// how the link rides out a broker that goes away, its limits, credentials, TLS and commands.

#include "../support/mosquittobroker.h"
#include "integration/homeautomation.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace talvent;
using namespace talvent::test;

namespace
{

// A TCP relay between the link and the broker that the test can pause and cut: cutting makes
// the connection end without goodbye, as a pulled cable does, and a paused relay accepts the
// link's retries but forwards nothing until resumed.
class Relay : public QObject
{
public:
    explicit Relay(quint16 brokerPort) : m_brokerPort(brokerPort)
    {
        // Port 0 lets the system pick a free port, which port() reports; the tests point the link
        // here instead of at the broker, so every byte between them passes through this object.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the loop takes
            // them until none is left.
            while (QTcpSocket *down = m_server.nextPendingConnection()) {
                // The upstream side starts as null; pump() skips such a pair, so whatever the link
                // sends waits in the downstream socket's buffer until linkUp() gives it a
                // connected partner.
                m_pairs << Pair{down, nullptr};
                connect(down, &QTcpSocket::readyRead, this, [this] { pump(); });
                // When the link hangs up, its pair is removed and the upstream socket is closed
                // too, so the broker sees that end as well.
                connect(down, &QTcpSocket::disconnected, this, [this, down] { cutLater(down); });
                if (!m_paused)
                    linkUp(m_pairs.last());
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    // Only new connections are held back: pairs that already have an upstream socket keep
    // forwarding, so the tests follow this with cutAll() or a broker stop.
    void pause() { m_paused = true; }
    // Cuts the link off for good and waits until it knows: the relay runs on the test's thread,
    // so a link destroyed while connected through it would wait out its goodbye.
    template <typename Case> void release(Case &c)
    {
        // The latest report must first be an empty one, meaning the link is fine. Otherwise an old
        // problem would satisfy the wait below before the link had noticed this cut.
        QTRY_COMPARE_WITH_TIMEOUT(c.problem(), QString(), 10000);
        pause();
        cutAll();
        QTRY_VERIFY_WITH_TIMEOUT(!c.problem().isEmpty(), 10000);
        // The relay stays paused, so the link's retries are accepted but never reach the broker.
        // This way the link is not connected when it is destroyed.
        c.link.reset();
    }
    void resume()
    {
        // Connects upstream every pair accepted while paused; each one's connected signal then
        // runs pump() to pass on what the link sent meanwhile.
        m_paused = false;
        for (Pair &pair : m_pairs)
            if (!pair.up)
                linkUp(pair);
    }
    // Ends every connection at once, both ways.
    void cutAll()
    {
        // The list is copied and cleared first: abort() makes the sockets report a disconnect, and
        // the queued cut() calls that follow then find no pair and do nothing.
        const QList<Pair> pairs = m_pairs;
        m_pairs.clear();
        for (const Pair &pair : pairs) {
            pair.down->abort();
            pair.down->deleteLater();
            if (pair.up) {
                pair.up->abort();
                pair.up->deleteLater();
            }
        }
    }

private:
    struct Pair {
        QTcpSocket *down;
        QTcpSocket *up;
    };

    // Opens the broker side of one pair. If the broker drops or refuses it, for example after
    // broker.stop(), the link's side is cut, so the link sees what a direct connection would have
    // shown.
    void linkUp(Pair &pair)
    {
        auto *up = new QTcpSocket(this);
        pair.up = up;
        QTcpSocket *down = pair.down;
        // Flushes what the link wrote before the broker side was up.
        connect(up, &QTcpSocket::connected, this, [this] { pump(); });
        connect(up, &QTcpSocket::readyRead, this, [this] { pump(); });
        connect(up, &QTcpSocket::disconnected, this, [this, down] { cutLater(down); });
        connect(up, &QTcpSocket::errorOccurred, this, [this, down] { cutLater(down); });
        up->connectToHost(QHostAddress::LocalHost, m_brokerPort);
    }
    // A signal does not say which pair has data, so every pair with a connected upstream is
    // drained both ways. A pair still connecting keeps its data buffered for a later call.
    void pump()
    {
        for (const Pair &pair : std::as_const(m_pairs)) {
            if (!pair.up || pair.up->state() != QAbstractSocket::ConnectedState)
                continue;
            if (pair.down->bytesAvailable())
                pair.up->write(pair.down->readAll());
            if (pair.up->bytesAvailable())
                pair.down->write(pair.up->readAll());
        }
    }
    // Not from within the socket's own signal: closing it there frees what it still uses.
    void cutLater(QTcpSocket *down)
    {
        // The queued call keeps only the pointer. cut() looks for it in m_pairs, so a socket that
        // cutAll() or an earlier cut already removed is ignored.
        QMetaObject::invokeMethod(
            this, [this, down] { cut(down); }, Qt::QueuedConnection);
    }
    // Removes the first pair whose downstream socket is this one and closes both of its sockets;
    // if no pair matches, nothing happens.
    void cut(QTcpSocket *down)
    {
        for (qsizetype i = 0; i < m_pairs.size(); ++i)
            if (m_pairs.at(i).down == down) {
                const Pair pair = m_pairs.takeAt(i);
                pair.down->abort();
                pair.down->deleteLater();
                if (pair.up) {
                    pair.up->abort();
                    pair.up->deleteLater();
                }
                return;
            }
    }

    quint16 m_brokerPort;
    QTcpServer m_server;
    // One entry for each connection the link opened, in the order accepted; the downstream socket
    // is never null.
    QList<Pair> m_pairs;
    // Read only when a connection arrives, in the newConnection handler; pump() does not look at
    // it.
    bool m_paused = false;
};

// A link with what its callbacks said.
struct LinkCase {
    // Every callback is recorded in the fields below, and the tests read them in place of the
    // link's state.
    explicit LinkCase(QObject *context)
    {
        link.reset(homeAutomationApi().createLink(context));
        link->onProblem = [this](const QString &text) { problems << text; };
        link->onBrightness = [this](int clock, int value) {
            brightness << qMakePair(clock, value);
        };
        link->onTimeSync = [this](int clock) { syncs << clock; };
    }
    // An empty result means nothing was reported yet or the link's last report was empty; the
    // tests read the second case as the link being fine again.
    QString problem() const { return problems.isEmpty() ? QString() : problems.last(); }

    QStringList problems;
    QList<QPair<int, int>> brightness;
    QList<int> syncs;
    // Last, so that it goes first.
    std::unique_ptr<MqttLink> link;
};

// Plain TCP to the local host with no user, TLS or control; single tests switch those on.
HomeAutomationSettings settingsFor(quint16 port)
{
    HomeAutomationSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    return settings;
}

// Readings count seconds from a fixed start of 08:00 at +01:00. For example, reading(11) is
// 08:00:11+01:00 with 21.5 degrees and 40 percent.
PublishedState reading(int second, double temperature = 21.5, int humidity = 40)
{
    // QTimeZone(3600) is a fixed offset of one hour east of UTC; the test of the state payload
    // expects that offset kept in the time it sends.
    const QDateTime start(QDate(2026, 12, 13), QTime(8, 0), QTimeZone(3600));
    return {temperature, humidity, start.addSecs(second)};
}

QJsonObject json(const QByteArray &payload)
{
    // A payload that is not a JSON object gives an empty object, so a later value() lookup yields
    // zero or an empty string and the comparison fails instead of crashing.
    return QJsonDocument::fromJson(payload).object();
}

const QString Status = QStringLiteral("talvent/status");

// Waits until the broker has the status payload from the link. The link says "online" after
// everything else it keeps at the broker, so a watcher that starts afterwards finds it all kept.
bool brokerHasStatus(const MosquittoBroker &broker, const QByteArray &payload,
                     const QStringList &extra = {})
{
    // extra carries the options a guarded broker demands of a client, such as a user and password
    // or a CA file.
    MqttWatcher watcher(broker, {Status}, extra);
    // An empty topic means the payload never came before the watcher gave up.
    return !watcher.waitForPayload(Status, payload).topic.isEmpty();
}

// For example, config(2, "sensor", "humidity") gives
// "homeassistant/sensor/talvent_clock2_humidity/config".
QString config(int clock, const char *component, const char *object)
{
    return QStringLiteral("homeassistant/%1/talvent_clock%2_%3/config")
        .arg(QLatin1String(component))
        .arg(clock)
        .arg(QLatin1String(object));
}

// Makes a CA and a server certificate for 127.0.0.1 signed by it with openssl.
bool makeCertificates(const QString &dir, const QString &name, bool withServer)
{
    // For the name "right" the files are right-ca.key and right-ca.crt in dir; the broker's
    // certificate refers to them by those names.
    const QString ca = name + QStringLiteral("-ca");
    // A P-256 EC key; -nodes leaves it unencrypted, so the broker can load it without a
    // passphrase.
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"),
                            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                            QStringLiteral("-nodes")};
    // An empty result from runTool counts as failure.
    if (runTool(QStringLiteral("openssl"),
                QStringList{QStringLiteral("req"), QStringLiteral("-x509")}
                    << ecKey
                    << QStringList{QStringLiteral("-keyout"), ca + QStringLiteral(".key"),
                                   QStringLiteral("-out"), ca + QStringLiteral(".crt"),
                                   QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=Test CA ") + name},
                dir)
            .isEmpty())
        return false;
    // A CA alone is enough for a case that must reject the broker's certificate.
    if (!withServer)
        return true;
    QFile extensions(QDir(dir).filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=IP:127.0.0.1\n");
    extensions.close();
    // Two steps: a request with a new server key, then signing it with the CA and the extension
    // file. The && skips the signing if the request failed, and -CAcreateserial lets openssl make
    // the serial file the first signing needs.
    return !runTool(QStringLiteral("openssl"),
                    QStringList{QStringLiteral("req")}
                        << ecKey
                        << QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                       QStringLiteral("-out"), QStringLiteral("server.csr"),
                                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                    dir)
                .isEmpty() &&
           !runTool(QStringLiteral("openssl"),
                    {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     QStringLiteral("server.csr"), QStringLiteral("-CA"),
                     ca + QStringLiteral(".crt"), QStringLiteral("-CAkey"),
                     ca + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"),
                     QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                    dir)
                .isEmpty();
}

// Points the link at the broker through the relay; true once the broker has heard it say
// "online".
bool bringOnline(LinkCase &c, const MosquittoBroker &broker, const Relay &relay)
{
    // No password: the broker in these tests takes anyone.
    c.link->apply(settingsFor(relay.port()), {});
    // The watcher starts after apply(); it can still see "online" because the broker keeps the
    // status, as brokerHasStatus relies on.
    MqttWatcher watcher(broker, {Status});
    return !watcher.waitForPayload(Status, "online").topic.isEmpty();
}

} // namespace

class TestMqttLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // No session bus: the keyring is missing, as on most test machines, and says so fast.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvent-test-bus");
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // A failed load must name its reason and must leave the API in use with a working createLink.
    void loaderNamesWhyItCannotLoad()
    {
        QString failure;
        QVERIFY(!loadHomeAutomationApi(QStringLiteral("/nonexistent/libnothing.so"), &failure));
        QVERIFY(!failure.isEmpty());
        QVERIFY(homeAutomationApi().createLink);
    }

    void discoveryStatesAndLiveLimit()
    {
        MosquittoBroker broker;
        QVERIFY(broker.start());
        LinkCase c(this);
        // Only clock 1 gets an address, yet the loop below expects configs for clocks 1 and 2; the
        // address must show up in clock 1's config.
        c.link->setClockAddress(1, QStringLiteral("192.168.1.20"));
        c.link->apply(settingsFor(broker.port()), {});
        QVERIFY(brokerHasStatus(broker, "online"));
        // A watcher that comes later gets what Home Assistant needs, kept by the broker.
        MqttWatcher watcher(broker, {QStringLiteral("#")});
        QVERIFY(watcher.waitSubscribed());
        QVERIFY(watcher.waitForPayload(Status, "online").retained);
        for (int clock : {1, 2}) {
            for (const char *object : {"temperature", "humidity"}) {
                const MqttWatcher::Message m =
                    watcher.waitForTopic(config(clock, "sensor", object));
                QVERIFY(m.retained);
                const QJsonObject body = json(m.payload);
                QCOMPARE(body.value(QStringLiteral("state_topic")).toString(),
                         QStringLiteral("talvent/clock%1/state").arg(clock));
                QCOMPARE(body.value(QStringLiteral("device_class")).toString(),
                         QLatin1String(object));
            }
            QVERIFY(watcher
                        .waitForPayload(QStringLiteral("talvent/clock%1/availability").arg(clock),
                                        "offline")
                        .retained);
        }
        // waitForTopic above has already seen this topic, so first() has a message to read.
        const QJsonObject first =
            json(watcher.on(config(1, "sensor", "temperature")).first().payload);
        QVERIFY(QJsonDocument(first).toJson().contains("192.168.1.20"));
        // Without control, no number and no button.
        QVERIFY(watcher.on(config(1, "number", "brightness")).isEmpty());
        QVERIFY(watcher.on(config(1, "button", "time")).isEmpty());

        c.link->setClockOnline(2, true);
        // A kept message comes to a new subscriber marked retained. This one comes live, unmarked,
        // because the watcher is already subscribed.
        QVERIFY(!watcher.waitForPayload(QStringLiteral("talvent/clock2/availability"), "online")
                     .retained);

        // 23.46 must arrive as 23.5, rounded to one decimal, and the time keeps its +01:00 offset.
        c.link->publishSample(1, reading(0, 23.46, 48));
        const MqttWatcher::Message state =
            watcher.waitForTopic(QStringLiteral("talvent/clock1/state"));
        QVERIFY(!state.retained);
        const QJsonObject sample = json(state.payload);
        QCOMPARE(sample.value(QStringLiteral("temperature")).toDouble(), 23.5);
        QCOMPARE(sample.value(QStringLiteral("humidity")).toInt(), 48);
        QCOMPARE(sample.value(QStringLiteral("time")).toString(), u"2026-12-13T08:00:00+01:00");

        // Live readings: the second within 10 s is left out; the one 10 s on goes.
        c.link->publishLive(2, reading(1, 20.0));
        // Seconds 1, 5 and 11: the gap from the sent reading at second 1 is 4 s, so second 5 is
        // dropped; second 11 is 10 s on and goes.
        c.link->publishLive(2, reading(5, 20.1));
        c.link->publishLive(2, reading(11, 20.2));
        // The alarm goes out after the live readings, so once it has arrived the state messages
        // sent before it are in as well.
        c.link->publishAlarm(2, R"({"alarm":"temperature high"})");
        const QString alarm = QStringLiteral("talvent/clock2/alarm");
        QCOMPARE(watcher.waitForTopic(alarm).payload, R"({"alarm":"temperature high"})");
        const QList<MqttWatcher::Message> lives =
            watcher.on(QStringLiteral("talvent/clock2/state"));
        QCOMPARE(lives.size(), 2);
        QCOMPARE(json(lives.at(0).payload).value(QStringLiteral("temperature")).toDouble(), 20.0);
        QCOMPARE(json(lives.at(1).payload).value(QStringLiteral("temperature")).toDouble(), 20.2);
        QVERIFY(c.problems.isEmpty());
    }

    void availabilityFollowsTheClockAndTheWillMarksACutConnection()
    {
        MosquittoBroker broker;
        QVERIFY(broker.start());
        Relay relay(broker.port());
        // Subscribed before the link starts, so the watcher records every status and availability
        // change in order.
        MqttWatcher watcher(broker, {QStringLiteral("talvent/#")});
        QVERIFY(watcher.waitSubscribed());
        LinkCase c(this);
        c.link->apply(settingsFor(relay.port()), {});
        QVERIFY(!watcher.waitForPayload(Status, "online").topic.isEmpty());
        // Online and then offline straight away: the two last availability payloads must be in
        // that order, so the later one wins.
        c.link->setClockOnline(1, true);
        c.link->setClockOnline(1, false);
        const QString availability = QStringLiteral("talvent/clock1/availability");
        QVERIFY(watcher.waitFor([&] {
            QByteArrayList seen;
            for (const auto &m : watcher.on(availability))
                seen << m.payload;
            return seen.size() >= 2 && seen.at(seen.size() - 2) == "online" &&
                   seen.last() == "offline";
        }));

        // Counted first, so the will and the new "online" can be told from the "online" already
        // seen.
        const qsizetype before = watcher.on(Status).size();
        // The relay is not paused, so the link's retry goes straight through to the broker.
        relay.cutAll();
        // The broker speaks the link's last will, then the link is back by itself.
        QVERIFY(watcher.waitFor([&] { return watcher.on(Status).size() >= before + 2; }));
        QCOMPARE(watcher.on(Status).at(before).payload, "offline");
        QCOMPARE(watcher.on(Status).at(before + 1).payload, "online");
        relay.release(c);
    }

    void samplesWaitWhileTheBrokerIsAwayAndGoInOrder()
    {
        MosquittoBroker broker;
        QVERIFY(broker.start());
        Relay relay(broker.port());
        LinkCase c(this);
        QVERIFY(bringOnline(c, broker, relay));

        // Paused first, so the link's retries are accepted but reach no broker while it is down;
        // the problem names the relay's port because that is where the link connects.
        relay.pause();
        broker.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!c.problem().isEmpty(), 10000);
        QVERIFY2(
            c.problem().startsWith(
                QStringLiteral("Home automation: the broker at 127.0.0.1:%1 cannot be reached: ")
                    .arg(relay.port())),
            qPrintable(c.problem()));
        // Five samples a minute apart, 20 to 24 degrees, for clock 1, plus an alarm for clock 2.
        // queued() counts each clock on its own.
        for (int i = 0; i < 5; ++i)
            c.link->publishSample(1, reading(60 * i, 20 + i));
        c.link->publishAlarm(2, R"({"alarm":1})");
        QCOMPARE(c.link->queued(1), 5);
        QCOMPARE(c.link->queued(2), 1);

        // The watcher subscribes before resume(), so it receives the queued messages live as they
        // are sent.
        QVERIFY(broker.start());
        MqttWatcher watcher(broker, {QStringLiteral("talvent/#")});
        QVERIFY(watcher.waitSubscribed());
        relay.resume();
        const QString states = QStringLiteral("talvent/clock1/state");
        // All five must arrive, in the order they were queued, 20.0 to 24.0.
        QVERIFY(watcher.waitFor([&] { return watcher.on(states).size() == 5; }));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(json(watcher.on(states).at(i).payload)
                         .value(QStringLiteral("temperature"))
                         .toDouble(),
                     20.0 + i);
        QCOMPARE(watcher.waitForTopic(QStringLiteral("talvent/clock2/alarm")).payload,
                 R"({"alarm":1})");
        // The restarted broker kept nothing: the link said it all again.
        QVERIFY(!watcher.waitForPayload(Status, "online").topic.isEmpty());
        // The link reports an empty problem once it is back, and its queue is empty with nothing
        // dropped.
        QTRY_COMPARE(c.problem(), QString());
        QCOMPARE(c.link->queued(1), 0);
        QCOMPARE(c.link->dropped(1), 0);
        relay.release(c);
    }

    void aFullQueueDropsTheOldest()
    {
        MosquittoBroker broker;
        QVERIFY(broker.start());
        Relay relay(broker.port());
        LinkCase c(this);
        QVERIFY(bringOnline(c, broker, relay));
        // Pausing before the cut holds the link's reconnects at the relay, so everything below has
        // to be queued.
        relay.pause();
        relay.cutAll();
        QTRY_VERIFY_WITH_TIMEOUT(!c.problem().isEmpty(), 10000);
        // Seconds 1 to 1005 for one clock: the queue keeps 1000, so the five oldest, seconds 1 to
        // 5, are dropped and counted for clock 1 only.
        for (int i = 1; i <= 1005; ++i)
            c.link->publishSample(1, reading(i));
        QCOMPARE(c.link->queued(1), 1000);
        QCOMPARE(c.link->dropped(1), 5);
        QCOMPARE(c.link->dropped(2), 0);

        MqttWatcher watcher(broker, {QStringLiteral("talvent/clock1/state")});
        QVERIFY(watcher.waitSubscribed());
        relay.resume();
        const QString states = QStringLiteral("talvent/clock1/state");
        QVERIFY(watcher.waitFor([&] { return watcher.on(states).size() == 1000; }));
        // Each payload's time is turned back into seconds after reading(0), so the first kept
        // message must be 6 and the last 1005, with no gaps.
        const auto second = [&](int i) {
            const QDateTime t = QDateTime::fromString(
                json(watcher.on(states).at(i).payload).value(QStringLiteral("time")).toString(),
                Qt::ISODate);
            return reading(0).time.secsTo(t);
        };
        QCOMPARE(second(0), 6);
        QCOMPARE(second(999), 1005);
        for (int i = 1; i < 1000; ++i)
            QCOMPARE(second(i), second(i - 1) + 1);
        QCOMPARE(c.link->queued(1), 0);
        relay.release(c);
    }

    void userNameAndPassword()
    {
        // The broker takes only the user "home" with this password; the empty fields are the TLS
        // files the TLS test fills.
        MosquittoBroker broker(
            {QStringLiteral("home"), QStringLiteral("right secret"), {}, {}, {}});
        QVERIFY(broker.start());
        LinkCase c(this);
        HomeAutomationSettings settings = settingsFor(broker.port());
        settings.user = QStringLiteral("home");
        c.link->apply(settings, QStringLiteral("wrong"));
        // A refused login must be reported with this exact text, naming the address the link used.
        QTRY_COMPARE_WITH_TIMEOUT(
            c.problem(),
            QStringLiteral(
                "Home automation: the broker at 127.0.0.1:%1 refused the user name or password")
                .arg(broker.port()),
            10000);

        // A second apply() with the right password replaces the first. The watcher must log in
        // too, or the broker would turn it away.
        c.link->apply(settings, QStringLiteral("right secret"));
        QVERIFY(brokerHasStatus(broker, "online",
                                {QStringLiteral("-u"), QStringLiteral("home"), QStringLiteral("-P"),
                                 QStringLiteral("right secret")}));
        QTRY_COMPARE(c.problem(), QString());
    }

    void tlsWithTheBrokersCa()
    {
        QTemporaryDir dir;
        QVERIFY(makeCertificates(dir.path(), QStringLiteral("right"), true));
        QVERIFY(makeCertificates(dir.path(), QStringLiteral("other"), false));
        MosquittoBroker::openToBroker(dir.path());
        const QString rightCa = dir.filePath(QStringLiteral("right-ca.crt"));
        // The broker uses the "right" CA and the server certificate it signed; the "other" CA
        // never signed it.
        MosquittoBroker broker({{},
                                {},
                                rightCa,
                                dir.filePath(QStringLiteral("server.crt")),
                                dir.filePath(QStringLiteral("server.key"))});
        QVERIFY(broker.start());

        LinkCase wrong(this);
        HomeAutomationSettings settings = settingsFor(broker.port());
        settings.tls = true;
        // A CA that did not sign the broker's certificate must make the TLS handshake fail,
        // reported with the text checked below.
        settings.caFile = dir.filePath(QStringLiteral("other-ca.crt"));
        wrong.link->apply(settings, {});
        QTRY_VERIFY_WITH_TIMEOUT(!wrong.problem().isEmpty(), 10000);
        QVERIFY2(wrong.problem().startsWith(
                     QStringLiteral("Home automation: the secure connection to the broker at "
                                    "127.0.0.1:%1 failed: ")
                         .arg(broker.port())),
                 qPrintable(wrong.problem()));

        LinkCase right(this);
        settings.caFile = rightCa;
        right.link->apply(settings, {});
        QVERIFY(brokerHasStatus(broker, "online", {QStringLiteral("--cafile"), rightCa}));
        // This link was never told of a problem, not even an empty one.
        QVERIFY2(right.problems.isEmpty(), qPrintable(right.problems.join(u'\n')));
    }

    void commandsFromTheBroker()
    {
        MosquittoBroker broker;
        QVERIFY(broker.start());
        LinkCase c(this);
        HomeAutomationSettings settings = settingsFor(broker.port());
        settings.control = true;
        // A command someone left retained is not acted on at connect.
        QVERIFY(mqttPublish(broker, QStringLiteral("talvent/clock1/set/brightness"), "80", true));
        c.link->apply(settings, {});
        QVERIFY(brokerHasStatus(broker, "online"));
        {
            MqttWatcher watcher(broker, {QStringLiteral("homeassistant/#")});
            for (int clock : {1, 2}) {
                const auto number = watcher.waitForTopic(config(clock, "number", "brightness"));
                QVERIFY(number.retained);
                QCOMPARE(json(number.payload).value(QStringLiteral("command_topic")).toString(),
                         QStringLiteral("talvent/clock%1/set/brightness").arg(clock));
                const auto button = watcher.waitForTopic(config(clock, "button", "time"));
                QVERIFY(button.retained);
                QCOMPARE(json(button.payload).value(QStringLiteral("command_topic")).toString(),
                         QStringLiteral("talvent/clock%1/set/time").arg(clock));
            }
        }
        QTRY_COMPARE(c.link->ignoredControl(1), 1);
        // An empty retained payload makes the broker forget the kept command, so later subscribers
        // do not get it.
        QVERIFY(mqttPublish(broker, QStringLiteral("talvent/clock1/set/brightness"), {}, true));

        // Each of these three values must be refused and counted by ignoredControl(2); only 75
        // reaches onBrightness.
        for (const QByteArray &bad : {QByteArray("48"), QByteArray("100"), QByteArray("abc")})
            QVERIFY(mqttPublish(broker, QStringLiteral("talvent/clock2/set/brightness"), bad));
        QVERIFY(mqttPublish(broker, QStringLiteral("talvent/clock2/set/brightness"), "75"));
        QVERIFY(mqttPublish(broker, QStringLiteral("talvent/clock1/set/time"), "sync"));
        QTRY_COMPARE(c.brightness, (QList<QPair<int, int>>{{2, 75}}));
        QTRY_COMPARE(c.syncs, QList<int>{1});
        QCOMPARE(c.link->ignoredControl(2), 3);

        // Control off: the number and button go from Home Assistant, the topics are not heard.
        settings.control = false;
        c.link->apply(settings, {});
        MqttWatcher watcher(broker, {QStringLiteral("talvent/#")});
        QVERIFY(watcher.waitSubscribed());
        // Said after the configs went, on the same connection: the broker has both.
        c.link->setClockOnline(2, true);
        QVERIFY(!watcher.waitForPayload(QStringLiteral("talvent/clock2/availability"), "online")
                     .topic.isEmpty());
        QVERIFY(mqttPublish(broker, QStringLiteral("talvent/clock2/set/brightness"), "60"));
        QVERIFY(mqttPublish(broker, QStringLiteral("talvent/clock2/set/time"), "sync"));
        // The watcher got both commands, so the broker has passed them on to subscribers.
        QVERIFY(!watcher.waitForTopic(QStringLiteral("talvent/clock2/set/time")).topic.isEmpty());
        // With control off, the four sensor configs (two clocks times two) should be all that is
        // left under homeassistant/, so waiting for four shows the kept messages have arrived.
        MqttWatcher configs(broker, {QStringLiteral("homeassistant/#")});
        QVERIFY(configs.waitSubscribed());
        QVERIFY(configs.waitFor([&] { return configs.messages().size() >= 4; }));
        QVERIFY(configs.on(config(1, "number", "brightness")).isEmpty());
        QVERIFY(configs.on(config(2, "button", "time")).isEmpty());
        // Still the one brightness and one sync from before: the commands sent with control off
        // were not acted on.
        QCOMPARE(c.brightness.size(), 1);
        QCOMPARE(c.syncs.size(), 1);
    }

    void switchingOffRemovesTheConfigs()
    {
        MosquittoBroker broker;
        QVERIFY(broker.start());
        LinkCase c(this);
        HomeAutomationSettings settings = settingsFor(broker.port());
        settings.control = true;
        c.link->apply(settings, {});
        {
            MqttWatcher watcher(broker, {QStringLiteral("#")});
            // With control on, each clock has two sensor configs, a number, a button and an
            // availability, five in all; two clocks make 10, and the status makes 11.
            QVERIFY(watcher.waitFor([&] { return watcher.messages().size() >= 11; }));
        }
        settings.enabled = false;
        // Disabling must make the link say "offline" and take back its configs at the broker.
        c.link->apply(settings, {});
        QVERIFY(brokerHasStatus(broker, "offline"));
        // A newcomer finds no config left.
        MqttWatcher configs(broker, {QStringLiteral("homeassistant/#"), Status});
        // This watcher only checks messages after the kept status has arrived, so any leftover
        // config would already be in messages().
        QVERIFY(configs.waitForPayload(Status, "offline").retained);
        for (const auto &m : configs.messages())
            QVERIFY2(!m.topic.startsWith(QStringLiteral("homeassistant/")), qPrintable(m.topic));
        // Off, nothing is kept for later.
        c.link->publishSample(1, reading(0));
        QCOMPARE(c.link->queued(1), 0);
    }

    void destroyingNeverHangs()
    {
        MosquittoBroker broker;
        QVERIFY(broker.start());
        // Started just before each LinkCase scope closes, so it times only the destruction.
        QElapsedTimer timer;
        MqttWatcher status(broker, {Status});
        QVERIFY(status.waitSubscribed());
        {
            // Messages in flight at destruction.
            LinkCase c(this);
            c.link->apply(settingsFor(broker.port()), {});
            QVERIFY(!status.waitForPayload(Status, "online").topic.isEmpty());
            for (int i = 0; i < 500; ++i)
                c.link->publishSample(1 + i % 2, reading(i));
            timer.start();
        }
        QVERIFY(timer.elapsed() < 3000);
        // Gone with a goodbye, not by the broker's will: the status says so all the same.
        QVERIFY(!status.waitForPayload(Status, "offline").topic.isEmpty());
        // With the broker stopped, the next link can only keep retrying.
        broker.stop();
        {
            // Retrying a broker that is away.
            LinkCase c(this);
            c.link->apply(settingsFor(broker.port()), {});
            QTRY_VERIFY_WITH_TIMEOUT(!c.problem().isEmpty(), 10000);
            c.link->publishSample(1, reading(0));
            timer.start();
        }
        QVERIFY(timer.elapsed() < 3000);
        // A callback of a destroyed link still waiting would run here, on freed memory.
        QCoreApplication::sendPostedEvents();
    }

    void keyringMissingIsSaidNotWaitedFor()
    {
        const HomeAutomationApi &api = homeAutomationApi();
        QString readError;
        bool read = false;
        // The result comes through a callback, so the test waits for the flag instead of reading
        // it at once.
        api.passwords.read(this, [&](const QString &password, const QString &error) {
            QVERIFY(password.isEmpty());
            readError = error;
            read = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(read, 10000);
        QVERIFY2(readError.startsWith(QStringLiteral("Home automation: the password cannot be "
                                                     "read from the system's keyring: ")),
                 qPrintable(readError));

        QString writeError;
        bool written = false;
        api.passwords.write(this, QStringLiteral("secret"), [&](const QString &error) {
            writeError = error;
            written = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(written, 10000);
        QVERIFY2(writeError.startsWith(QStringLiteral("Home automation: the password cannot be "
                                                      "kept in the system's keyring: ")),
                 qPrintable(writeError));
    }
};

// A QCoreApplication without a GUI; the event loop is still needed for the sockets, timers and
// queued calls above.
QTEST_GUILESS_MAIN(TestMqttLink)
#include "tst_mqttlink.moc"
