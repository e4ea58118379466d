#pragma once

// A real MQTT broker for the tests: mosquitto on 127.0.0.1 with its own config on a free port,
// and mosquitto_sub as a separate process that records what the broker hands out.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace talvent::test
{

inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs a program to its end; its output, or empty when it failed.
inline QByteArray runTool(const QString &program, const QStringList &arguments,
                          const QString &workingDir = {})
{
    QProcess process;
    process.setWorkingDirectory(workingDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(QLatin1Char(' '))
                             << "failed:" << process.readAll();
        return {};
    }
    const QByteArray out = process.readAll();
    return out.isEmpty() ? QByteArray("ok") : out;
}

class MosquittoBroker
{
public:
    struct Options {
        // With a user, anonymous clients are refused.
        QString user;
        QString password;
        // With a certificate, the listener speaks TLS only.
        QString caFile;
        QString certFile;
        QString keyFile;
    };

    explicit MosquittoBroker(Options options = {})
        : m_options(std::move(options)), m_port(freeLoopbackPort())
    {
        openToBroker(m_dir.path());
    }

    // mosquitto started as root goes on as the user "mosquitto": its files must be readable.
    static void openToBroker(const QString &path)
    {
        const QFileInfo info(path);
        QFile::Permissions permissions =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (info.isDir())
            permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QFile::setPermissions(path, permissions);
        if (info.isDir())
            for (const QFileInfo &entry : QDir(path).entryInfoList(QDir::Files))
                openToBroker(entry.filePath());
    }
    ~MosquittoBroker() { stop(); }
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    quint16 port() const { return m_port; }
    QString dir() const { return m_dir.path(); }
    QStringList portArguments() const
    {
        return {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                QString::number(m_port)};
    }

    // Starts on the same port every time; true once the port accepts connections.
    bool start()
    {
        if (!writeConfig())
            return false;
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("/usr/sbin/mosquitto"),
                        {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))});
        if (!m_process.waitForStarted(5000))
            return false;
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(200)) {
                probe.abort();
                return true;
            }
            // Refused at once until mosquitto listens: poll the port, not the clock.
            m_process.waitForFinished(20);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    bool writeConfig()
    {
        QStringList lines{QStringLiteral("listener %1 127.0.0.1").arg(m_port),
                          QStringLiteral("persistence false"), QStringLiteral("log_dest none")};
        if (m_options.user.isEmpty()) {
            lines << QStringLiteral("allow_anonymous true");
        } else {
            const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
            if (!QFile::exists(passwords) &&
                runTool(QStringLiteral("mosquitto_passwd"),
                        {QStringLiteral("-b"), QStringLiteral("-c"), passwords, m_options.user,
                         m_options.password})
                    .isEmpty())
                return false;
            openToBroker(passwords);
            lines << QStringLiteral("allow_anonymous false")
                  << QStringLiteral("password_file %1").arg(passwords);
        }
        if (!m_options.certFile.isEmpty())
            lines << QStringLiteral("cafile %1").arg(m_options.caFile)
                  << QStringLiteral("certfile %1").arg(m_options.certFile)
                  << QStringLiteral("keyfile %1").arg(m_options.keyFile);
        QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        config.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        return true;
    }

    Options m_options;
    QTemporaryDir m_dir;
    quint16 m_port;
    QProcess m_process;
};

// mosquitto_sub on the broker: every message it gets, with the retained flag the broker gave it
// (set only for what the broker kept from before the subscription).
class MqttWatcher
{
public:
    struct Message {
        bool retained = false;
        QString topic;
        QByteArray payload;
    };

    // extra: what else mosquitto_sub and mosquitto_pub need, e.g. a user or a CA file.
    MqttWatcher(const MosquittoBroker &broker, const QStringList &topics,
                const QStringList &extra = {})
        : m_connection(broker.portArguments() + extra)
    {
        QStringList arguments = m_connection;
        for (const QString &topic : topics + QStringList{ProbeTopic})
            arguments << QStringLiteral("-t") << topic;
        arguments << QStringLiteral("-F") << QStringLiteral("MSG %r %t %p");
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.start(QStringLiteral("mosquitto_sub"), arguments);
    }
    ~MqttWatcher()
    {
        QObject::disconnect(&m_process, nullptr, nullptr, nullptr);
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // True once the subscription stands: a probe published meanwhile came back. (mosquitto_sub
    // flushes what it prints for each message only.)
    bool waitSubscribed(int ms = 10000)
    {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QStringList arguments = m_connection;
            arguments << QStringLiteral("-t") << ProbeTopic << QStringLiteral("-m")
                      << QStringLiteral("probe");
            runTool(QStringLiteral("mosquitto_pub"), arguments);
            if (waitFor([this] { return !on(ProbeTopic).isEmpty(); }, 200))
                return true;
        }
        return false;
    }
    const QList<Message> &messages() const { return m_messages; }
    QList<Message> on(const QString &topic) const
    {
        QList<Message> found;
        for (const Message &m : m_messages)
            if (m.topic == topic)
                found << m;
        return found;
    }
    bool waitFor(const std::function<bool()> &condition, int ms = 10000)
    {
        return QTest::qWaitFor(condition, ms);
    }
    // Waits for the first message on topic; the message, or an empty one.
    Message waitForTopic(const QString &topic, int ms = 10000)
    {
        waitFor([&] { return !on(topic).isEmpty(); }, ms);
        const QList<Message> found = on(topic);
        return found.isEmpty() ? Message() : found.first();
    }
    // Waits for a message on topic with this payload; the message, or an empty one.
    Message waitForPayload(const QString &topic, const QByteArray &payload, int ms = 10000)
    {
        Message found;
        waitFor(
            [&] {
                for (const Message &m : m_messages)
                    if (m.topic == topic && m.payload == payload) {
                        found = m;
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (!line.startsWith("MSG "))
                continue;
            const QByteArray rest = line.mid(6);
            const qsizetype space = rest.indexOf(' ');
            m_messages << Message{line.at(4) == '1', QString::fromUtf8(rest.left(space)),
                                  space < 0 ? QByteArray() : rest.mid(space + 1)};
        }
    }

    static inline const QString ProbeTopic = QStringLiteral("talvent-test/probe");
    QStringList m_connection;
    QProcess m_process;
    QByteArray m_buffer;
    QList<Message> m_messages;
};

// Publishes one message with mosquitto_pub; true when it went out.
inline bool mqttPublish(const MosquittoBroker &broker, const QString &topic,
                        const QByteArray &payload, bool retain = false)
{
    QStringList arguments = broker.portArguments();
    arguments << QStringLiteral("-q") << QStringLiteral("1") << QStringLiteral("-t") << topic;
    if (payload.isEmpty())
        arguments << QStringLiteral("-n");
    else
        arguments << QStringLiteral("-m") << QString::fromUtf8(payload);
    if (retain)
        arguments << QStringLiteral("-r");
    return !runTool(QStringLiteral("mosquitto_pub"), arguments).isEmpty();
}

} // namespace talvent::test
