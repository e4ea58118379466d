// The home-automation library: the link to the MQTT broker through libmosquitto, and the
// password in the system's keyring through QtKeychain. Loaded on first use.

#include "homeautomation.h"
#include "mqtttexts.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTimer>

#include <mosquitto.h>
#include <qt6keychain/keychain.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace talvent
{

namespace
{

constexpr int ClockCount = 2;
constexpr std::size_t QueueLimit = 1000;
constexpr int KeepaliveSeconds = 60;
constexpr unsigned FirstRetrySeconds = 1;
constexpr unsigned LastRetrySeconds = 60;
// At most this long for the last messages to leave when the link is destroyed.
constexpr auto GoodbyeTime = std::chrono::milliseconds(1500);
// Retained state and configs at least once; readings at most once, as the next one replaces
// them a minute later and our own queue covers the broker being away; alarm events at least
// once, as they are rare and each one matters.
constexpr int RetainedQos = 1;
constexpr int StateQos = 0;
constexpr int AlarmQos = 1;

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

bool validClock(int clock)
{
    return clock >= 1 && clock <= ClockCount;
}

// The errors after which libmosquitto's own thread stops retrying and ends.
bool endsLoop(int rc)
{
    switch (rc) {
    case MOSQ_ERR_NOMEM:
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_NOT_FOUND:
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_NOT_SUPPORTED:
    case MOSQ_ERR_AUTH:
    case MOSQ_ERR_ACL_DENIED:
    case MOSQ_ERR_UNKNOWN:
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_PROXY:
        return true;
    default:
        return false;
    }
}

// libmosquitto's reason for rc, read at once: MOSQ_ERR_ERRNO's text comes from errno.
QString reason(int rc)
{
    if (rc == MOSQ_ERR_EAI)
        return QStringLiteral("the host name is not known");
    QString text = QString::fromLocal8Bit(mosquitto_strerror(rc)).trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

struct Outgoing {
    bool alarm = false;
    QByteArray payload;
};

struct ClockState {
    QString address;
    bool online = false;
    std::deque<Outgoing> queue;
    qint64 dropped = 0;
    QDateTime lastLive;
    std::atomic<qint64> ignored{0};
};

class MosquittoLink;

// One connection to a broker. A link replaces its session when the broker's address or the
// credentials change; the old one says goodbye and ends on its own thread meanwhile.
struct Session {
    MosquittoLink *link = nullptr;
    mosquitto *mosq = nullptr;
    HomeAutomationSettings settings;
    QString where; // host:port, for the messages
    bool looping = false;
    // Connected when retired: its thread ends by itself once the goodbye is out.
    bool leavesByItself = false;
    // The message id of the goodbye, guarded by the link's mutex.
    int goodbyeMid = -1;
    // Set on the loop thread, read anywhere.
    std::atomic<bool> connected{false};
    std::atomic<bool> retiring{false};
    std::atomic<bool> ended{false};
    std::mutex endMutex;
    std::condition_variable endChanged;
    // The last error libmosquitto logged, for TLS failures whose reason is only in its log.
    std::mutex logMutex;
    QString lastLogError;
    // On the creating thread: the next restart of an ended loop thread, and whether one waits.
    int restartDelay = FirstRetrySeconds;
    bool restartPending = false;

    ~Session()
    {
        if (mosq)
            mosquitto_destroy(mosq);
    }
    void markEnded()
    {
        {
            std::lock_guard lock(endMutex);
            ended = true;
        }
        endChanged.notify_all();
    }
    bool waitEnded(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(endMutex);
        return endChanged.wait_until(lock, deadline, [this] { return ended.load(); });
    }
    // Ends libmosquitto's thread: waits for it when it is on its way out, else cancels it
    // (it may be sleeping before a retry, or trying to connect).
    void stopLoop(bool wait)
    {
        if (!looping)
            return;
        mosquitto_loop_stop(mosq, !wait);
        looping = false;
    }
    // The session's thread is done, or cancelling it cannot hurt.
    bool stoppable() const { return !leavesByItself || ended; }
};

class MosquittoLink final : public MqttLink
{
public:
    explicit MosquittoLink(QObject *context)
    {
        initLibrary();
        if (context && context->thread() != m_home.thread())
            m_home.moveToThread(context->thread());
    }

    ~MosquittoLink() override
    {
        if (m_session)
            retire(std::move(m_session), false);
        const auto deadline = std::chrono::steady_clock::now() + GoodbyeTime;
        for (auto &session : m_retiring)
            session->stopLoop(session->leavesByItself && session->waitEnded(deadline));
        m_retiring.clear();
        // m_home goes last, with any callbacks still waiting for it.
    }

    void apply(const HomeAutomationSettings &wanted, const QString &password) override
    {
        reapEnded();
        HomeAutomationSettings settings = wanted;
        settings.baseTopic = normalBaseTopic(settings.baseTopic);
        if (m_session && settings.enabled && sameConnection(m_session->settings, settings) &&
            password == m_password) {
            setControl(settings.control);
            return;
        }
        if (m_session)
            retire(std::move(m_session), !settings.enabled);
        {
            std::lock_guard lock(m_mutex);
            m_settings = settings;
            if (!settings.enabled)
                for (ClockState &clock : m_clocks)
                    clock.queue.clear();
        }
        m_password = password;
        if (!settings.enabled) {
            report({});
            return;
        }
        if (!validBaseTopic(settings.baseTopic)) {
            report(QStringLiteral("Home automation: the base topic \"%1\" cannot be used: it "
                                  "must not be empty nor contain + or #")
                       .arg(settings.baseTopic));
            return;
        }
        start(settings, password);
    }

    void setClockAddress(int clock, const QString &address) override
    {
        if (!validClock(clock))
            return;
        std::lock_guard lock(m_mutex);
        ClockState &state = m_clocks[clock - 1];
        if (state.address == address)
            return;
        state.address = address;
        if (Session *session = liveSession())
            publishConfigs(session, clock);
    }

    void setClockOnline(int clock, bool online) override
    {
        if (!validClock(clock))
            return;
        std::lock_guard lock(m_mutex);
        m_clocks[clock - 1].online = online;
        if (Session *session = liveSession())
            publishAvailability(session, clock);
    }

    void publishSample(int clock, const PublishedState &state) override
    {
        enqueue(clock, {false, stateJson(state)});
    }

    void publishLive(int clock, const PublishedState &state) override
    {
        if (!validClock(clock))
            return;
        {
            std::lock_guard lock(m_mutex);
            if (!m_settings.enabled)
                return;
            QDateTime &last = m_clocks[clock - 1].lastLive;
            if (!liveIsDue(last, state.time))
                return;
            last = state.time;
        }
        enqueue(clock, {false, stateJson(state)});
    }

    void publishAlarm(int clock, const QByteArray &json) override { enqueue(clock, {true, json}); }

    qint64 queued(int clock) const override
    {
        if (!validClock(clock))
            return 0;
        std::lock_guard lock(m_mutex);
        return qint64(m_clocks[clock - 1].queue.size());
    }
    qint64 dropped(int clock) const override
    {
        if (!validClock(clock))
            return 0;
        std::lock_guard lock(m_mutex);
        return m_clocks[clock - 1].dropped;
    }
    qint64 ignoredControl(int clock) const override
    {
        return validClock(clock) ? m_clocks[clock - 1].ignored.load() : 0;
    }

private:
    static bool sameConnection(const HomeAutomationSettings &a, const HomeAutomationSettings &b)
    {
        return a.host == b.host && a.port == b.port && a.tls == b.tls && a.caFile == b.caFile &&
               a.user == b.user && a.baseTopic == b.baseTopic;
    }

    // --- on the creating thread ---

    void start(const HomeAutomationSettings &settings, const QString &password)
    {
        auto session = std::make_unique<Session>();
        session->link = this;
        session->settings = settings;
        session->where = QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
        session->mosq = mosquitto_new(nullptr, true, session.get());
        if (!session->mosq) {
            report(QStringLiteral("Home automation: cannot start the MQTT client: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        mosquitto *mosq = session->mosq;
        mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_connect_callback_set(mosq, &MosquittoLink::onConnect);
        mosquitto_disconnect_callback_set(mosq, &MosquittoLink::onDisconnect);
        mosquitto_message_callback_set(mosq, &MosquittoLink::onMessage);
        mosquitto_publish_callback_set(mosq, &MosquittoLink::onPublish);
        mosquitto_log_callback_set(mosq, &MosquittoLink::onLog);
        mosquitto_reconnect_delay_set(mosq, FirstRetrySeconds, LastRetrySeconds, true);
        const QByteArray status = statusTopic(settings.baseTopic).toUtf8();
        mosquitto_will_set(mosq, status.constData(), 7, "offline", RetainedQos, true);
        if (!settings.user.isEmpty()) {
            const QByteArray user = settings.user.toUtf8();
            const QByteArray secret = password.toUtf8();
            mosquitto_username_pw_set(mosq, user.constData(),
                                      password.isEmpty() ? nullptr : secret.constData());
        }
        if (settings.tls) {
            int rc = MOSQ_ERR_SUCCESS;
            if (settings.caFile.isEmpty()) {
                rc = mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            } else {
                if (!QFileInfo(settings.caFile).isReadable()) {
                    report(QStringLiteral("Home automation: the CA file %1 cannot be read")
                               .arg(settings.caFile));
                    return;
                }
                const QByteArray ca = QFile::encodeName(settings.caFile);
                rc = mosquitto_tls_set(mosq, ca.constData(), nullptr, nullptr, nullptr, nullptr);
            }
            if (rc != MOSQ_ERR_SUCCESS) {
                report(QStringLiteral("Home automation: cannot set up the secure connection "
                                      "with the CA file %1: %2")
                           .arg(settings.caFile, reason(rc)));
                return;
            }
        }
        m_session = std::move(session);
        connectAndLoop(m_session.get());
    }

    void connectAndLoop(Session *session)
    {
        const QByteArray host = session->settings.host.toUtf8();
        const int rc = mosquitto_connect_async(session->mosq, host.constData(),
                                               session->settings.port, KeepaliveSeconds);
        // A first attempt that fails is retried by the loop thread like any later one.
        if (rc != MOSQ_ERR_SUCCESS)
            report(failure(*session, rc));
        session->looping = mosquitto_loop_start(session->mosq) == MOSQ_ERR_SUCCESS;
        if (!session->looping)
            report(QStringLiteral("Home automation: cannot start the MQTT client's thread"));
    }

    // Says goodbye on the session's connection and lets it end on its own.
    // Says goodbye on the session's connection and lets it end on its own: it disconnects once
    // the broker has confirmed the goodbye (onPublish). Disconnecting at once would lose what
    // libmosquitto has not written yet.
    void retire(std::unique_ptr<Session> session, bool removeConfigs)
    {
        {
            std::lock_guard lock(m_mutex);
            session->retiring = true;
            if (session->connected && session->looping) {
                if (removeConfigs)
                    for (int clock = 1; clock <= ClockCount; ++clock)
                        for (Entity entity : AllEntities)
                            publishRetained(session.get(), discoveryTopic(clock, entity), {});
                session->leavesByItself =
                    publishRetained(session.get(), statusTopic(session->settings.baseTopic),
                                    "offline", &session->goodbyeMid) == MOSQ_ERR_SUCCESS;
            }
        }
        if (!session->leavesByItself)
            mosquitto_disconnect(session->mosq);
        m_retiring.push_back(std::move(session));
        reapEnded();
    }

    void reapEnded()
    {
        auto done = std::stable_partition(m_retiring.begin(), m_retiring.end(),
                                          [](const auto &s) { return !s->stoppable(); });
        for (auto it = done; it != m_retiring.end(); ++it)
            (*it)->stopLoop((*it)->leavesByItself);
        m_retiring.erase(done, m_retiring.end());
    }

    void setControl(bool control)
    {
        std::lock_guard lock(m_mutex);
        if (m_settings.control == control)
            return;
        m_settings.control = control;
        if (Session *session = liveSession()) {
            for (int clock = 1; clock <= ClockCount; ++clock)
                publishConfigs(session, clock);
            subscribeControl(session, control);
        }
    }

    void enqueue(int clock, Outgoing message)
    {
        if (!validClock(clock))
            return;
        std::lock_guard lock(m_mutex);
        if (!m_settings.enabled)
            return;
        ClockState &state = m_clocks[clock - 1];
        state.queue.push_back(std::move(message));
        while (state.queue.size() > QueueLimit) {
            state.queue.pop_front();
            ++state.dropped;
        }
        if (Session *session = liveSession())
            flush(session);
    }

    // Runs fn on the creating thread, unless the link is gone by then.
    template <typename Fn> void post(Fn fn)
    {
        QMetaObject::invokeMethod(&m_home, std::move(fn), Qt::QueuedConnection);
    }

    // On the creating thread: tells the caller when the problem changes.
    void report(const QString &problem)
    {
        if (problem == m_problem)
            return;
        m_problem = problem;
        if (onProblem)
            onProblem(problem);
    }

    // What failed and why, read at once: some reasons live in errno or libmosquitto's log.
    static QString failure(Session &session, int rc)
    {
        if (rc == MOSQ_ERR_TLS) {
            std::lock_guard lock(session.logMutex);
            return QStringLiteral(
                       "Home automation: the secure connection to the broker at %1 failed: %2")
                .arg(session.where,
                     session.lastLogError.isEmpty() ? reason(rc) : session.lastLogError);
        }
        return QStringLiteral("Home automation: the broker at %1 cannot be reached: %2")
            .arg(session.where, reason(rc));
    }

    // libmosquitto's thread ended after an error it does not retry (TLS, lookup): start it
    // again later, backing off like its own retries.
    void restartLater(Session *session)
    {
        if (m_session.get() != session || session->restartPending)
            return;
        session->restartPending = true;
        const int delay = session->restartDelay;
        session->restartDelay = std::min<int>(delay * 2, LastRetrySeconds);
        QTimer::singleShot(std::chrono::seconds(delay), &m_home, [this, session] {
            if (m_session.get() != session)
                return;
            session->restartPending = false;
            // The thread has ended or is only retrying what fails the same way.
            session->stopLoop(false);
            connectAndLoop(session);
        });
    }

    // --- with m_mutex held, on any thread ---

    Session *liveSession() const
    {
        Session *session = m_session.get();
        return session && session->connected && !session->retiring ? session : nullptr;
    }

    static int publishRetained(Session *session, const QString &topic, const QByteArray &payload,
                               int *mid = nullptr)
    {
        const QByteArray name = topic.toUtf8();
        return mosquitto_publish(session->mosq, mid, name.constData(), int(payload.size()),
                                 payload.constData(), RetainedQos, true);
    }

    void publishConfigs(Session *session, int clock)
    {
        const QString &base = m_settings.baseTopic;
        for (Entity entity : AllEntities) {
            const bool wanted = !isControlEntity(entity) || m_settings.control;
            publishRetained(session, discoveryTopic(clock, entity),
                            wanted
                                ? discoveryConfig(base, clock, entity, m_clocks[clock - 1].address)
                                : QByteArray());
        }
    }

    void publishAvailability(Session *session, int clock)
    {
        publishRetained(session,
                        clockTopic(m_settings.baseTopic, clock, QStringLiteral("availability")),
                        m_clocks[clock - 1].online ? "online" : "offline");
    }

    void subscribeControl(Session *session, bool on)
    {
        for (int clock = 1; clock <= ClockCount; ++clock)
            for (const char *leaf : {"set/brightness", "set/time"}) {
                const QByteArray topic =
                    clockTopic(m_settings.baseTopic, clock, QLatin1String(leaf)).toUtf8();
                if (on)
                    mosquitto_subscribe(session->mosq, nullptr, topic.constData(), 1);
                else
                    mosquitto_unsubscribe(session->mosq, nullptr, topic.constData());
            }
    }

    // Hands the queued messages to libmosquitto, oldest first, while it takes them.
    void flush(Session *session)
    {
        for (int clock = 1; clock <= ClockCount; ++clock) {
            ClockState &state = m_clocks[clock - 1];
            const QByteArray stateTopic =
                clockTopic(m_settings.baseTopic, clock, QStringLiteral("state")).toUtf8();
            const QByteArray alarmTopic =
                clockTopic(m_settings.baseTopic, clock, QStringLiteral("alarm")).toUtf8();
            while (!state.queue.empty()) {
                const Outgoing &message = state.queue.front();
                const int rc = mosquitto_publish(
                    session->mosq, nullptr, (message.alarm ? alarmTopic : stateTopic).constData(),
                    int(message.payload.size()), message.payload.constData(),
                    message.alarm ? AlarmQos : StateQos, false);
                if (rc == MOSQ_ERR_NO_CONN)
                    return; // the connection just went; the rest waits for the next one
                if (rc != MOSQ_ERR_SUCCESS)
                    ++state.dropped;
                state.queue.pop_front();
            }
        }
    }

    // --- libmosquitto's callbacks, on its thread ---

    static void onConnect(mosquitto *, void *data, int rc)
    {
        auto *session = static_cast<Session *>(data);
        MosquittoLink *link = session->link;
        if (rc != 0) {
            const QString where = session->where;
            const QString text =
                rc == 4 || rc == 5
                    ? QStringLiteral(
                          "Home automation: the broker at %1 refused the user name or password")
                          .arg(where)
                    : QStringLiteral("Home automation: the broker at %1 refused the connection: "
                                     "%2")
                          .arg(where, QString::fromLocal8Bit(mosquitto_connack_string(rc)));
            link->post([link, session, text] {
                if (link->m_session.get() == session)
                    link->report(text);
            });
            return;
        }
        {
            std::lock_guard lock(link->m_mutex);
            if (session->retiring)
                return;
            session->connected = true;
            // The broker keeps nothing of ours from before (clean session, maybe restarted):
            // the retained state and the subscriptions are made again on every connect.
            for (int clock = 1; clock <= ClockCount; ++clock) {
                link->publishConfigs(session, clock);
                link->publishAvailability(session, clock);
            }
            // Last: whoever sees the program online finds its configs there already.
            publishRetained(session, statusTopic(link->m_settings.baseTopic), "online");
            if (link->m_settings.control)
                link->subscribeControl(session, true);
            link->flush(session);
        }
        link->post([link, session] {
            if (link->m_session.get() != session)
                return;
            session->restartDelay = FirstRetrySeconds;
            link->report({});
        });
    }

    // Called with libmosquitto's own locks held: touches only the session's flags.
    static void onDisconnect(mosquitto *, void *data, int rc)
    {
        auto *session = static_cast<Session *>(data);
        session->connected = false;
        if (session->retiring) {
            session->markEnded();
            return;
        }
        // A refused connection was told in onConnect.
        if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_CONN_REFUSED)
            return;
        const QString text = failure(*session, rc);
        MosquittoLink *link = session->link;
        const bool restart = endsLoop(rc);
        link->post([link, session, text, restart] {
            if (link->m_session.get() != session)
                return;
            link->report(text);
            if (restart)
                link->restartLater(session);
        });
    }

    // The broker has the goodbye, and everything before it: now the session may disconnect.
    static void onPublish(mosquitto *mosq, void *data, int mid)
    {
        auto *session = static_cast<Session *>(data);
        {
            std::lock_guard lock(session->link->m_mutex);
            if (!session->retiring || mid != session->goodbyeMid)
                return;
        }
        mosquitto_disconnect(mosq);
    }

    static void onMessage(mosquitto *, void *data, const mosquitto_message *message)
    {
        auto *session = static_cast<Session *>(data);
        MosquittoLink *link = session->link;
        const QString topic = QString::fromUtf8(message->topic);
        const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
        ControlTopic command;
        {
            std::lock_guard lock(link->m_mutex);
            if (session->retiring)
                return;
            command = controlTopic(link->m_settings.baseTopic, topic);
            if (command.kind == ControlKind::None)
                return;
            // A retained command would act again on every connect; it is left alone.
            if (!link->m_settings.control || message->retain)
                command.kind = ControlKind::None;
        }
        const int clock = command.clock;
        const std::optional<int> brightness = brightnessFromPayload(payload);
        if (command.kind == ControlKind::TimeSync) {
            link->post([link, clock] {
                if (link->onTimeSync)
                    link->onTimeSync(clock);
            });
        } else if (command.kind == ControlKind::Brightness && brightness) {
            link->post([link, clock, value = *brightness] {
                if (link->onBrightness)
                    link->onBrightness(clock, value);
            });
        } else {
            ++link->m_clocks[clock - 1].ignored;
        }
    }

    static void onLog(mosquitto *, void *data, int level, const char *text)
    {
        if (level != MOSQ_LOG_ERR || !text)
            return;
        auto *session = static_cast<Session *>(data);
        // OpenSSL's errors end in their reason: "...:tls_process_server_certificate:certificate
        // verify failed".
        QString line = QString::fromLocal8Bit(text).trimmed();
        const bool tls = line.startsWith(QLatin1String("OpenSSL Error"));
        line = line.mid(line.lastIndexOf(QLatin1Char(':')) + 1).trimmed();
        {
            std::lock_guard lock(session->logMutex);
            session->lastLogError = line;
        }
        // A failed TLS handshake ends libmosquitto's thread without telling anyone else.
        if (tls && !session->connected && !session->retiring) {
            MosquittoLink *link = session->link;
            const QString problem = failure(*session, MOSQ_ERR_TLS);
            link->post([link, session, problem] {
                if (link->m_session.get() != session)
                    return;
                link->report(problem);
                link->restartLater(session);
            });
        }
    }

    // The creating thread's home for the callbacks; destroyed last, taking with it any callback
    // still waiting to run.
    QObject m_home;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    HomeAutomationSettings m_settings;
    std::array<ClockState, ClockCount> m_clocks;
    // On the creating thread only.
    QString m_password;
    QString m_problem;
    std::unique_ptr<Session> m_session;
    std::vector<std::unique_ptr<Session>> m_retiring;
};

// --- the keyring ---

const QString KeyringService = QStringLiteral("Talvent");
const QString KeyringKey = QStringLiteral("MQTT password");

void readPassword(QObject *context,
                  std::function<void(const QString &password, const QString &error)> done)
{
    auto *job = new QKeychain::ReadPasswordJob(KeyringService);
    job->setKey(KeyringKey);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [done = std::move(done)](QKeychain::Job *finished) {
                         auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
                         if (read->error() == QKeychain::NoError)
                             done(read->textData(), {});
                         else if (read->error() == QKeychain::EntryNotFound)
                             done({}, {}); // none kept yet
                         else
                             done({}, QStringLiteral("Home automation: the password cannot be "
                                                     "read from the system's keyring: %1")
                                          .arg(read->errorString()));
                     });
    job->start();
}

void writePassword(QObject *context, const QString &password,
                   std::function<void(const QString &error)> done)
{
    QKeychain::Job *job = nullptr;
    if (password.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(KeyringService);
    } else {
        auto *write = new QKeychain::WritePasswordJob(KeyringService);
        write->setTextData(password);
        job = write;
    }
    job->setKey(KeyringKey);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    const bool deleting = password.isEmpty();
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [done = std::move(done), deleting](QKeychain::Job *finished) {
                         if (finished->error() == QKeychain::NoError ||
                             (deleting && finished->error() == QKeychain::EntryNotFound))
                             done({});
                         else
                             done(QStringLiteral("Home automation: the password cannot be kept "
                                                 "in the system's keyring: %1")
                                      .arg(finished->errorString()));
                     });
    job->start();
}

MqttLink *createLink(QObject *context)
{
    return new MosquittoLink(context);
}

const HomeAutomationApi api{&createLink, {&readPassword, &writePassword}};

} // namespace

} // namespace talvent

extern "C" Q_DECL_EXPORT const talvent::HomeAutomationApi *talvent_homeautomation_api()
{
    return &talvent::api;
}
