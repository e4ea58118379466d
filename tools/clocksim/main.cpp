// A simulated desk clock: listens like the real one, sends readings and prints in words every
// command it receives.
//
//   clocksim [--address 127.0.0.1] [--port 2000] [--interval-ms 1000] [--text "23.5 48"]...
//            [--hello] [--malformed] [--flood] [--close-after <s>] [--refuse]
//            [--restart-after-ms <ms> [--down-ms <ms>]]
//            [--silent-after-ms <ms>] [--vanish-after-ms <ms>] [--ramp FROM,TO,STEP]
//
// --ramp sends temperatures from FROM to TO and back by STEP, over and over (humidity
// stays at 48), so an alarm limit between them is crossed and cleared on every pass.
//
// --refuse binds the address and port without listening, so connections to it are refused
// (as by a clock that is switched on but not serving) while the port stays taken; the
// program then runs until it is stopped. --restart-after-ms goes away once, as a clock that is
// switched off and on: it stops listening and closes its connections, and listens on the
// same address and port again --down-ms later. Commands go to stdout, one line each; the
// simulator's own notes go to stderr.

#include "link/clockcommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace
{

// Holds every setting after parsing; main keeps one instance for the whole run, and each Session
// reads it through a const reference, so later changes reach every connection. The defaults here
// matter only where parseOptions leaves a field unset.
struct Options {
    QHostAddress address;
    quint16 port = 2000;
    int intervalMs = 1000;
    QStringList texts;
    bool hello = false;
    bool malformed = false;
    bool flood = false;
    int closeAfterS = 0;
    bool refuse = false;
    int restartAfterMs = 0;
    int downMs = 2000;
    // A clock whose sensor side hangs: connected, answering commands, sending nothing.
    int silentAfterMs = 0;
    // A clock that is gone without closing: neither sends nor reads, the connection left open.
    int vanishAfterMs = 0;
    // Tenths of a degree; step 0 when no ramp is asked for.
    int rampFrom = 0;
    int rampTo = 0;
    int rampStep = 0;
};

// Each note opens its own stream on stderr and ends it with endl, so notes are flushed one line at
// a time and never mixed into the command lines on stdout.
void note(const QString &text)
{
    QTextStream(stderr) << "clocksim: " << text << Qt::endl;
}

void printCommand(const QString &text)
{
    QTextStream out(stdout);
    out << text << Qt::endl; // flushed at once so a reader sees each command as it comes
}

// A slowly wandering temperature and humidity, written the way the clock writes them.
class Weather
{
public:
    // Takes a random step, then writes the pair. bounded(-3, 4) moves the temperature by -3 to +3
    // tenths, clamped to 10.0..49.9 degrees, and humidity moves by -1 to +1, clamped to 10..99.
    // Both whole parts are zero-padded to two digits, so 235 tenths and 48 give "23.5 48", and 100
    // tenths gives "10.0".
    QByteArray next()
    {
        auto *random = QRandomGenerator::global();
        m_tenths = qBound(100, m_tenths + random->bounded(-3, 4), 499);
        m_humidity = qBound(10, m_humidity + random->bounded(-1, 2), 99);
        return QStringLiteral("%1.%2 %3")
            .arg(m_tenths / 10, 2, 10, QChar(u'0'))
            .arg(m_tenths % 10)
            .arg(m_humidity, 2, 10, QChar(u'0'))
            .toLatin1();
    }

private:
    int m_tenths = 235;
    int m_humidity = 48;
};

// Temperatures up and down between two values, written the way the clock writes them.
class Ramp
{
public:
    // Returns the current value and only then moves, so FROM is the first text sent. The -1 start
    // marks "not yet begun", because a parsed ramp value is never negative. A step that would pass
    // an end turns the direction and steps back, so each end is sent once per turn: 25,32,0.5
    // gives 31.5, 32.0, 31.5 rather than 32.0 twice. With FROM above TO, the first step passes the
    // top and the ramp goes down first. A step wider than the whole range is clamped, so the value
    // alternates between the two ends.
    QByteArray next(const Options &options)
    {
        if (m_tenths < 0)
            m_tenths = options.rampFrom;
        const int tenths = m_tenths;
        const int low = std::min(options.rampFrom, options.rampTo);
        const int high = std::max(options.rampFrom, options.rampTo);
        int following = m_tenths + m_direction * options.rampStep;
        if (following > high || following < low) {
            m_direction = -m_direction;
            following = qBound(low, m_tenths + m_direction * options.rampStep, high);
        }
        m_tenths = following;
        // Single-digit degrees are padded, so 5 degrees is written "05.0 48". Humidity is fixed
        // text.
        return QStringLiteral("%1.%2 48")
            .arg(tenths / 10, 2, 10, QChar(u'0'))
            .arg(tenths % 10)
            .toLatin1();
    }

private:
    int m_tenths = -1;
    int m_direction = 1;
};

// One connected program.
class Session : public QObject
{
public:
    // The session is a child of its socket, and the socket deletes itself on disconnect, so
    // nothing else has to free the session. Single-shot timers use the session as context, so they
    // are dropped if the connection goes first. Close, silence and vanish are counted from when
    // the connection is accepted.
    Session(QTcpSocket *socket, const Options &options)
        : QObject(socket), m_socket(socket), m_options(options)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Session::readCommands);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (options.flood) {
            // Top the connection up whenever it takes text, so the sender never spins.
            connect(socket, &QTcpSocket::bytesWritten, this, &Session::topUp);
            // The first top-up has to be made here, because bytesWritten fires only after
            // something has been written.
            topUp();
        } else {
            connect(&m_timer, &QTimer::timeout, this, &Session::sendReading);
            m_timer.start(options.intervalMs);
        }
        if (options.closeAfterS > 0) {
            QTimer::singleShot(options.closeAfterS * 1000, this, [this] {
                note(QStringLiteral("closing the connection"));
                m_socket->disconnectFromHost();
            });
        }
        if (options.silentAfterMs > 0) {
            QTimer::singleShot(options.silentAfterMs, this, [this] {
                note(QStringLiteral("going silent"));
                stopSending();
            });
        }
        if (options.vanishAfterMs > 0) {
            QTimer::singleShot(options.vanishAfterMs, this, [this] {
                note(QStringLiteral("vanishing"));
                stopSending();
                // Commands pile up unread, as at a clock that lost its power.
                disconnect(m_socket, &QTcpSocket::readyRead, this, &Session::readCommands);
            });
        }
    }

private:
    // Each call advances m_sent, whatever kind of text it returns. The kind is chosen in a fixed
    // order: --text values, then --hello, then --malformed, then --ramp, then the random weather.
    // Two --text values therefore alternate, "a", "b", "a" and so on, and --text outranks every
    // other option that chooses what is sent.
    QByteArray nextText()
    {
        static const QList<QByteArray> malformed = {"9.8 45", "23.5", "2x.5 4y", "23.5 4"};
        const qsizetype n = m_sent++;
        if (!m_options.texts.isEmpty())
            return m_options.texts.at(n % m_options.texts.size()).toLatin1();
        if (m_options.hello)
            return "*HELLO";
        if (m_options.malformed)
            return malformed.at(n % malformed.size());
        if (m_options.rampStep > 0)
            return m_ramp.next(m_options);
        return m_weather.next();
    }

    // Stopping the timer alone would not quiet a flooding session, because bytesWritten drives
    // topUp. m_quiet is the flag that both sending paths check.
    void stopSending()
    {
        m_quiet = true;
        m_timer.stop();
    }

    // The state check skips writes once disconnectFromHost has begun closing the connection, for
    // instance after a reset command or --close-after.
    void sendReading()
    {
        if (!m_quiet && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->write(nextText());
    }

    // Keeps up to 64 KiB queued. Each bytesWritten signal fills it back up, so writing goes on at
    // the connection's pace without a busy loop. Once it is quiet or closing, the loop stops and
    // no further bytesWritten will restart it.
    void topUp()
    {
        while (!m_quiet && m_socket->state() == QAbstractSocket::ConnectedState &&
               m_socket->bytesToWrite() < 64 * 1024) {
            const QByteArray text = nextText();
            if (text.isEmpty())
                return; // an empty text would never fill the connection
            m_socket->write(text);
        }
    }

    // Commands end with '|'. The bytes after the last '|' stay in m_pending until a later read
    // completes them, so a command split across two packets prints once and whole. When one read
    // holds several commands, each is printed first, and only then is a reset acted on.
    void readCommands()
    {
        m_pending += m_socket->readAll();
        bool reset = false;
        qsizetype end;
        while ((end = m_pending.indexOf('|')) >= 0) {
            const QByteArray command = m_pending.left(end + 1);
            m_pending.remove(0, end + 1);
            printCommand(talvent::describeCommand(command));
            // "8|" counts only as a whole command. Once seen, the flag stays set for the rest of
            // the batch.
            reset = reset || command == "8|";
        }
        // Anything left here has no '|', because the loop above removed every complete command. An
        // unterminated run past 4096 bytes is printed once and thrown away, so the buffer cannot
        // grow without bound.
        if (m_pending.size() > 4096) { // no command is this long: drop the noise
            printCommand(talvent::describeCommand(m_pending));
            m_pending.clear();
        }
        if (reset) {
            note(QStringLiteral("module reset: closing the connection"));
            m_timer.stop();
            // Stopping the timer and closing the socket stops both sending paths, since each
            // checks the connected state.
            m_socket->disconnectFromHost();
        }
    }

    // Not owned: the socket is this session's parent.
    QTcpSocket *m_socket;
    const Options &m_options;
    QTimer m_timer;
    // Bytes received after the last complete command.
    QByteArray m_pending;
    Weather m_weather;
    Ramp m_ramp;
    // Counts texts produced, and picks the next entry from a cycled list.
    qsizetype m_sent = 0;
    // Set for good by --silent-after-ms or --vanish-after-ms. Nothing clears it.
    bool m_quiet = false;
};

// Returns false after a note on the first bad value, and main then exits with status 2.
// QCommandLineParser::process itself handles --help and unknown options and ends the program.
// Options with a default value (address, port, interval, down) always yield a value. The others
// are read only when given.
bool parseOptions(const QCoreApplication &app, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated desk clock."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Address to listen on."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                  QStringLiteral("port"), QStringLiteral("2000"));
    const QCommandLineOption interval(QStringLiteral("interval-ms"),
                                      QStringLiteral("Milliseconds between readings."),
                                      QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption text(QStringLiteral("text"),
                                  QStringLiteral("Send this text as the reading (repeatable, "
                                                 "cycled)."),
                                  QStringLiteral("reading"));
    const QCommandLineOption refuse(
        QStringLiteral("refuse"),
        QStringLiteral("Hold the port without listening, so connections are refused."));
    const QCommandLineOption closeAfter(
        QStringLiteral("close-after"),
        QStringLiteral("Close each connection this many seconds after accepting it."),
        QStringLiteral("s"));
    const QCommandLineOption malformed(QStringLiteral("malformed"),
                                       QStringLiteral("Send malformed readings such as 9.8 45."));
    const QCommandLineOption hello(QStringLiteral("hello"),
                                   QStringLiteral("Send *HEL texts instead of readings."));
    const QCommandLineOption flood(QStringLiteral("flood"),
                                   QStringLiteral("Send readings as fast as possible."));
    parser.addOptions({address, port, interval, text, refuse, closeAfter, malformed, hello, flood});
    const QCommandLineOption restartAfter(
        QStringLiteral("restart-after-ms"),
        QStringLiteral("Go away this many milliseconds after listening starts: stop listening, "
                       "close every connection, and listen again after --down-ms (once)."),
        QStringLiteral("ms"));
    parser.addOption(restartAfter);
    const QCommandLineOption down(
        QStringLiteral("down-ms"),
        QStringLiteral("Milliseconds away for --restart-after-ms, connections refused meanwhile."),
        QStringLiteral("ms"), QStringLiteral("2000"));
    parser.addOption(down);
    const QCommandLineOption silentAfter(
        QStringLiteral("silent-after-ms"),
        QStringLiteral("Stop sending readings this many milliseconds after accepting a "
                       "connection; commands are still read and the connection stays open."),
        QStringLiteral("ms"));
    parser.addOption(silentAfter);
    const QCommandLineOption vanishAfter(
        QStringLiteral("vanish-after-ms"),
        QStringLiteral("Stop sending and reading this many milliseconds after accepting a "
                       "connection, without closing it; the system still acknowledges what "
                       "arrives, so a dead link needs its packets dropped as well."),
        QStringLiteral("ms"));
    parser.addOption(vanishAfter);
    const QCommandLineOption ramp(
        QStringLiteral("ramp"),
        QStringLiteral("Send temperatures from FROM to TO and back by STEP, over and over, "
                       "e.g. 25,32,0.5 (0 to 99.9, one decimal); humidity stays at 48."),
        QStringLiteral("FROM,TO,STEP"));
    parser.addOption(ramp);
    parser.process(app);

    bool ok = options.address.setAddress(parser.value(address));
    if (!ok) {
        note(QStringLiteral("not an address: ") + parser.value(address));
        return false;
    }
    // toUInt rejects a sign and text, and the bound rejects anything that does not fit a 16-bit
    // port.
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue > 65535) {
        note(QStringLiteral("not a port: ") + parser.value(port));
        return false;
    }
    options.port = static_cast<quint16>(portValue);
    options.intervalMs = parser.value(interval).toInt(&ok);
    if (!ok || options.intervalMs < 1) {
        note(QStringLiteral("not an interval: ") + parser.value(interval));
        return false;
    }
    if (parser.isSet(closeAfter)) {
        options.closeAfterS = parser.value(closeAfter).toInt(&ok);
        if (!ok || options.closeAfterS < 1) {
            note(QStringLiteral("not a number of seconds: ") + parser.value(closeAfter));
            return false;
        }
    }
    if (parser.isSet(restartAfter)) {
        options.restartAfterMs = parser.value(restartAfter).toInt(&ok);
        if (!ok || options.restartAfterMs < 1) {
            note(QStringLiteral("not a number of milliseconds: ") + parser.value(restartAfter));
            return false;
        }
    }
    // Zero is allowed here, meaning the server listens again straight after closing.
    options.downMs = parser.value(down).toInt(&ok);
    if (!ok || options.downMs < 0) {
        note(QStringLiteral("not a number of milliseconds: ") + parser.value(down));
        return false;
    }
    // The two options share the same check. Each pair ties an option to the field it fills.
    for (const auto &[option, value] : {std::pair{&silentAfter, &options.silentAfterMs},
                                        {&vanishAfter, &options.vanishAfterMs}}) {
        if (!parser.isSet(*option))
            continue;
        *value = parser.value(*option).toInt(&ok);
        if (!ok || *value < 1) {
            note(QStringLiteral("not a number of milliseconds: ") + parser.value(*option));
            return false;
        }
    }
    // Values are turned into tenths rounded to the nearest one, so "25,32,0.5" becomes 250, 320
    // and 5. A step below 0.05 rounds to 0 and is rejected, because a zero step would mean "no
    // ramp" to nextText.
    if (parser.isSet(ramp)) {
        const QStringList parts = parser.value(ramp).split(u',');
        int tenths[3] = {};
        ok = parts.size() == 3;
        for (int i = 0; ok && i < 3; ++i) {
            const double value = parts.at(i).trimmed().toDouble(&ok);
            ok = ok && value >= 0 && value < 100;
            tenths[i] = int(value * 10 + 0.5);
        }
        if (!ok || tenths[2] < 1) {
            note(QStringLiteral("not a ramp (FROM,TO,STEP): ") + parser.value(ramp));
            return false;
        }
        options.rampFrom = tenths[0];
        options.rampTo = tenths[1];
        options.rampStep = tenths[2];
    }
    options.texts = parser.values(text);
    options.refuse = parser.isSet(refuse);
    options.malformed = parser.isSet(malformed);
    options.hello = parser.isSet(hello);
    options.flood = parser.isSet(flood);
    return true;
}

} // namespace

// Exits with 2 on bad options, 1 when the port cannot be taken or taken back, and otherwise runs
// until stopped.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("clocksim"));
    Options options;
    if (!parseOptions(app, options))
        return 2;
    const QString where = QStringLiteral("%1:%2").arg(options.address.toString()).arg(options.port);

    // A socket that is bound but not listening makes the system refuse incoming connections.
    // DontShareAddress keeps another process from binding the same port meanwhile. The holder
    // lives until exec returns.
    if (options.refuse) {
        QTcpSocket holder;
        if (!holder.bind(options.address, options.port, QAbstractSocket::DontShareAddress)) {
            note(QStringLiteral("cannot bind %1: %2").arg(where, holder.errorString()));
            return 1;
        }
        note(QStringLiteral("refusing connections on ") + where);
        return app.exec();
    }

    QTcpServer server;
    if (!server.listen(options.address, options.port)) {
        note(QStringLiteral("cannot listen on %1: %2").arg(where, server.errorString()));
        return 1;
    }
    // Every waiting connection is taken on each signal, since one signal can stand for several.
    // The bare new is freed through the socket's ownership of the session.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            note(QStringLiteral("connection from ") + socket->peerAddress().toString());
            new Session(socket, options);
        }
    });
    note(QStringLiteral("listening on ") + where);
    if (options.restartAfterMs > 0) {
        // The lambdas capture main's locals by reference, which stay alive while exec runs.
        // Accepted sockets are children of the server, so findChildren finds every open
        // connection. Closing one deletes the socket and its session. This happens only once,
        // because nothing schedules another restart.
        QTimer::singleShot(options.restartAfterMs, &server, [&] {
            note(QStringLiteral("going away for %1 ms").arg(options.downMs));
            server.close();
            for (QTcpSocket *socket : server.findChildren<QTcpSocket *>())
                socket->disconnectFromHost();
            QTimer::singleShot(options.downMs, &server, [&] {
                // Listening can fail if another program took the port during the gap. The
                // simulator then exits with 1 rather than staying up without a port.
                if (!server.listen(options.address, options.port)) {
                    note(QStringLiteral("cannot listen again on %1: %2")
                             .arg(where, server.errorString()));
                    QCoreApplication::exit(1);
                    return;
                }
                note(QStringLiteral("listening again on ") + where);
            });
        });
    }
    return app.exec();
}
