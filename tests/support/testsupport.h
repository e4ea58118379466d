#pragma once

// Helpers shared by the window-level tests: boxes answered without a person, a stepped clock,
// a loopback clock peer and the settings file of a temporary XDG_CONFIG_HOME.

#include "core/notices.h"
#include "core/timesource.h"
#include "settings/settingnames.h"

#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace talvent::test
{

// Records every box instead of showing it; a box "closes" when the call returns.
class RecordingNotices final : public NoticeSink
{
public:
    RecordingNotices() { setNoticeSink(this); }
    ~RecordingNotices() override { setNoticeSink(nullptr); }

    void message(const QString &text) override
    {
        messages << text;
        if (onBox)
            onBox(text);
    }
    void information(const QString &caption, const QString &text) override
    {
        informations << caption + QStringLiteral(": ") + text;
        if (onBox)
            onBox(text);
    }
    void error(const QString &title, const QString &text) override
    {
        errors << text;
        errorTitles << title;
        if (onBox)
            onBox(text);
    }
    // Answers with the next queued answer, Discard when none is queued.
    Answer ask(const QString &caption, const QString &text, const QList<Answer> &buttons) override
    {
        questions << caption + QStringLiteral(": ") + text;
        questionButtons << buttons;
        const Answer answer = answers.isEmpty() ? Answer::Discard : answers.takeFirst();
        if (onBox)
            onBox(text);
        return answer;
    }
    void clear()
    {
        questions.clear();
        questionButtons.clear();
        messages.clear();
        informations.clear();
        errors.clear();
        errorTitles.clear();
    }

    QStringList messages;
    QStringList informations;
    QStringList errors;
    QStringList errorTitles;
    QStringList questions;
    QList<QList<Answer>> questionButtons;
    QList<Answer> answers;
    // Runs while a box is "open", as a modal box's nested event loop would.
    std::function<void(const QString &)> onBox;
};

// A time source the test steps by hand.
class SteppedClock final : public TimeSource
{
public:
    explicit SteppedClock(const QDateTime &start) : m_now(start) { setTimeSource(this); }
    ~SteppedClock() override { setTimeSource(nullptr); }
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};

// A clock on a loopback address: accepts one connection at a time and keeps what it receives.
class LoopbackClock : public QObject
{
public:
    explicit LoopbackClock(const QString &address = QStringLiteral("127.0.0.1"))
    {
        m_server.listen(QHostAddress(address), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_peer = s;
                QObject::connect(s, &QTcpSocket::readyRead, this,
                                 [this, s] { received += s->readAll(); });
            }
        });
    }
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return m_server.serverAddress().toString(); }
    QTcpSocket *peer() const { return m_peer; }
    bool hasPeer() const { return m_peer && m_peer->state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes)
    {
        if (m_peer) {
            m_peer->write(bytes);
            m_peer->flush();
        }
    }
    void closePeer()
    {
        if (m_peer)
            m_peer->disconnectFromHost();
    }
    void stop() { m_server.close(); }
    // What the program's socket sent so far, known to be all of it once a marker sent behind it
    // has come too; then forgotten, so the next call sees only what follows.
    template <typename Socket> QByteArray arrivedFrom(Socket *socket)
    {
        socket->sendText("#");
        if (!QTest::qWaitFor([this] { return received.endsWith('#'); }, 5000))
            return QByteArray("(marker never arrived) ") + received;
        QByteArray bytes = received;
        bytes.chop(1);
        received.clear();
        return bytes;
    }

    QByteArray received;

private:
    QTcpServer m_server;
    QTcpSocket *m_peer = nullptr;
};

// The settings file of the test's XDG_CONFIG_HOME, read and written as the program's store.
inline QSettings programSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Dravik"));
}

// A store as a user who has run the program before leaves it: the first-run marker, both
// intervals at 10, the sliders and addresses given.
inline void seedSettings(const QString &ip1 = QStringLiteral("127.0.0.1"),
                         const QString &ip2 = QStringLiteral("127.0.0.2"),
                         const QString &slider1 = QStringLiteral("50"),
                         const QString &slider2 = QStringLiteral("49"))
{
    namespace names = settingnames;
    QSettings s = programSettings();
    s.clear();
    s.setValue(names::firstRun(), names::firstRunDone());
    s.setValue(names::slider(1), slider1);
    s.setValue(names::slider(2), slider2);
    s.setValue(names::seconds(1), QStringLiteral("10"));
    s.setValue(names::seconds(2), QStringLiteral("10"));
    s.setValue(names::ipAddress(1), ip1);
    s.setValue(names::ipAddress(2), ip2);
    s.sync();
}

// Points XDG_CONFIG_HOME at a fresh folder; call before anything touches settings.
inline QString useTemporaryConfig(QTemporaryDir &dir)
{
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    return dir.path();
}

} // namespace talvent::test
