/*
 * Wraps the TCP connection to one clock in a state machine of Idle, Lookup, Connecting and
 * Connected, and reports connects, disconnects, reads and errors through optional callbacks.
 * setActive starts a host lookup through networkApi; its answer creates a TcpChannel and connects
 * it under a single-shot timeout. Each asynchronous callback goes through runHandler, and a lookup
 * carries an attempt number so an answer to an older attempt is ignored. Failures become
 * Windows-style codes and texts: an onError callback may set the code to zero to swallow a
 * failure, otherwise an AppError is thrown and its text kept in m_lastErrorText.
 */
#include "clocksocket.h"

#include "core/apperror.h"
#include "core/handler.h"
#include "keepalive.h"
#include "tcpchannel.h"

#include <QAbstractSocket>

#include <algorithm>
#include <utility>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace talvent
{

namespace
{

// Windows socket codes, kept because the user sees them in the error texts.
constexpr int AddressNotValid = 10049;
constexpr int NetworkUnreachable = 10051;
constexpr int ConnectionAborted = 10053;
constexpr int ConnectionReset = 10054;
constexpr int TimedOut = 10060;
constexpr int Refused = 10061;
constexpr int HostUnreachable = 10065;
constexpr int HostNotFound = 11001;
constexpr int NoAddress = 1110;

// Only these two codes have their own text; any other gives "Unknown error".
QString systemMessage(int code)
{
    switch (code) {
    case AddressNotValid:
        return QStringLiteral("The requested address is not valid in its context");
    case HostNotFound:
        return QStringLiteral("No such host is known");
    default:
        return QStringLiteral("Unknown error");
    }
}

QString asyncErrorText(int code)
{
    return QStringLiteral("Asynchronous socket error %1").arg(code);
}

QString socketErrorText(int code, const QString &api)
{
    // E.g. code 11001 on "ASync Lookup" gives "Windows socket error: No such host is known
    // (11001), on API 'ASync Lookup'".
    return QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
        .arg(systemMessage(code))
        .arg(code)
        .arg(api);
}

// The code a failed connection attempt reports.
int attemptCode(QAbstractSocket::SocketError error, const QString &errorString)
{
    // A network error is told apart only by its error string, matched without regard to case;
    // anything unmatched counts as host unreachable.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return Refused;
    case QAbstractSocket::SocketTimeoutError:
        return TimedOut;
    case QAbstractSocket::NetworkError:
        if (errorString.contains(QStringLiteral("Network unreachable"), Qt::CaseInsensitive))
            return NetworkUnreachable;
        if (errorString.contains(QStringLiteral("timed out"), Qt::CaseInsensitive))
            return TimedOut;
        return HostUnreachable;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10047;
    default:
        return HostUnreachable;
    }
}

[[noreturn]] void raise(QString &lastErrorText, const QString &text)
{
    // The text is stored before the throw, so it is still available after the exception has been
    // handled.
    lastErrorText = text;
    throw AppError(text);
}

} // namespace

QString ClockSocket::errorText(ErrorKind kind, int code)
{
    // A missing address is checked first and has the same text whatever the kind.
    if (code == NoAddress)
        return QStringLiteral("No address specified");
    if (kind == ErrorKind::Lookup)
        return socketErrorText(code, QStringLiteral("ASync Lookup"));
    // Only an address the system refuses outright fails on the connect call itself.
    if (kind == ErrorKind::Connect && code == AddressNotValid)
        return socketErrorText(code, QStringLiteral("connect"));
    // Any other connect failure and every general or disconnect error give "Asynchronous socket
    // error N".
    return asyncErrorText(code);
}

ClockSocket::ClockSocket(QObject *parent) : QObject(parent)
{
    m_connectTimer.setSingleShot(true);
    // attemptTimedOut does nothing unless the attempt is still connecting, so a timeout that fires
    // late is harmless.
    connect(&m_connectTimer, &QTimer::timeout, this,
            [this] { runHandler([this] { attemptTimedOut(); }); });
}

ClockSocket::~ClockSocket()
{
    // No notification and no command leaves a socket that is being destroyed.
    onConnect = nullptr;
    onDisconnect = nullptr;
    onRead = nullptr;
    onError = nullptr;
    releaseSocket(false);
}

void ClockSocket::setHost(const QString &host)
{
    // While connected, setting the same host in different case is accepted as no change; a
    // different host throws.
    if (m_active) {
        if (host.compare(m_host, Qt::CaseInsensitive) != 0)
            throw AppError(QStringLiteral("Can't change value while socket is active"));
        return;
    }
    m_host = host;
}

void ClockSocket::setActive(bool active)
{
    if (!active) {
        if (m_active)
            closeConnection();
        return;
    }
    // A second request during a lookup, a connect or an open connection is ignored.
    if (m_active || m_phase != Phase::Idle)
        return;
    if (m_host.isEmpty()) {
        // The callback may set the code to zero to stop the exception.
        int code = NoAddress;
        if (onError)
            onError(ErrorKind::Connect, code);
        if (code != 0)
            raise(m_lastErrorText, QStringLiteral("No address specified"));
        return;
    }
    const NetworkApi &network = networkApi();
    releaseSocket(false);
    m_phase = Phase::Lookup;
    // The number captured here lets hostLookedUp drop the answer to any attempt but the latest.
    const quint64 attempt = ++m_attempt;
    network.lookUp(m_host, m_port, this, [this, attempt](const LookedUpAddress &address) {
        runHandler([&] { hostLookedUp(attempt, address); });
    });
}

qint64 ClockSocket::sendText(const QByteArray &bytes)
{
    if (m_phase != Phase::Connected || !m_socket)
        return 0;
    // A clock that stops reading must not make the program hold ever more text: a text that
    // would take what is held past the cap is dropped whole.
    if (m_socket->bytesToWrite() + bytes.size() > MaxPendingBytes)
        return 0;
    // A negative result from write is reported as 0 bytes sent.
    return std::max<qint64>(0, m_socket->write(bytes));
}

QByteArray ClockSocket::receiveText(qsizetype keep)
{
    if (m_phase != Phase::Connected || !m_socket)
        return QByteArray();
    // A negative keep is treated as zero; whatever lies past the kept bytes is skipped.
    QByteArray kept = m_socket->read(std::max<qsizetype>(0, keep));
    m_socket->skipAvailable();
    return kept;
}

qint64 ClockSocket::bytesPending() const
{
    // Works in any phase and gives 0 when there is no channel.
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void ClockSocket::hostLookedUp(quint64 attempt, const LookedUpAddress &address)
{
    if (attempt != m_attempt || m_phase != Phase::Lookup)
        return;
    if (!address.found) {
        // The phase goes back to Idle before onError runs, so the callback can call
        // setActive(true) and start a new attempt.
        m_phase = Phase::Idle;
        failAttempt(ErrorKind::Lookup, HostNotFound, QStringLiteral("ASync Lookup"));
        return;
    }
    if (address.refused) {
        m_phase = Phase::Idle;
        failAttempt(ErrorKind::Connect, AddressNotValid, QStringLiteral("connect"));
        return;
    }
    // Each channel callback is routed through runHandler, and a close by the peer is reported as a
    // remote-host-closed error.
    m_socket = networkApi().createChannel(this, MaxPendingBytes);
    m_socket->onConnected = [this] { runHandler([this] { socketConnected(); }); };
    m_socket->onError = [this](int e) { runHandler([this, e] { socketError(e); }); };
    m_socket->onClosedByPeer = [this] {
        runHandler([this] { socketError(QAbstractSocket::RemoteHostClosedError); });
    };
    m_socket->onReadyRead = [this] { runHandler([this] { socketReadyRead(); }); };
    m_phase = Phase::Connecting;
    // The timer is started before connectTo, so an attempt that never completes always ends in
    // attemptTimedOut.
    m_connectTimer.start(m_connectTimeoutMs);
    m_socket->connectTo(address.address, m_port);
}

void ClockSocket::socketConnected()
{
    if (m_phase != Phase::Connecting || !m_socket)
        return;
    m_connectTimer.stop();
    m_phase = Phase::Connected;
    // m_active turns true only here, so setHost refuses a new host only on an open connection.
    m_active = true;
#ifdef Q_OS_LINUX
    // A close-on-exec duplicate of the channel's descriptor, which peerReset queries and
    // releaseSocket closes.
    m_shadowFd = ::fcntl(static_cast<int>(m_socket->descriptor()), F_DUPFD_CLOEXEC, 0);
#endif
    // A clock that vanishes without closing is then noticed as a failed connection.
    enableKeepAlive(m_socket->descriptor());
    if (onConnect)
        onConnect();
}

void ClockSocket::socketError(int socketError)
{
    const auto error = static_cast<QAbstractSocket::SocketError>(socketError);
    if (m_phase == Phase::Connecting) {
        // The error string is read before releaseSocket drops the channel.
        const int code = attemptCode(error, m_socket ? m_socket->errorString() : QString());
        releaseSocket(false);
        m_phase = Phase::Idle;
        failAttempt(ErrorKind::Connect, code, QString());
    } else if (m_phase == Phase::Connected) {
        // Any error other than the peer's close counts as a general failure with
        // ConnectionAborted; errors in other phases are ignored.
        if (error != QAbstractSocket::RemoteHostClosedError)
            connectionFailed(ErrorKind::General, ConnectionAborted);
        else if (peerReset())
            connectionFailed(ErrorKind::Disconnect, ConnectionReset);
        else {
            // The clock closing its end is the end of the connection, not a failure.
            releaseSocket(false);
            m_phase = Phase::Idle;
            m_active = false;
            raiseDisconnect();
        }
    }
}

void ClockSocket::attemptTimedOut()
{
    if (m_phase != Phase::Connecting)
        return;
    releaseSocket(false);
    m_phase = Phase::Idle;
    failAttempt(ErrorKind::Connect, TimedOut, QString());
}

void ClockSocket::socketReadyRead()
{
    // Data arriving outside the connected phase is not reported.
    if (m_phase == Phase::Connected && onRead)
        onRead();
}

void ClockSocket::failAttempt(ErrorKind kind, int code, const QString &api)
{
    // A copy that onError may change; zero swallows the failure.
    int c = code;
    if (onError)
        onError(kind, c);
    if (c != 0)
        raise(m_lastErrorText, api.isEmpty() ? asyncErrorText(c) : socketErrorText(c, api));
}

void ClockSocket::connectionFailed(ErrorKind kind, int code)
{
    releaseSocket(false);
    m_phase = Phase::Idle;
    // The guard in finish keeps a second disconnect from going out when onError has already closed
    // the connection or started a later attempt.
    const quint64 attempt = m_attempt;
    // The flag stays true until the disconnect notification, which follows the error's.
    const auto finish = [this, attempt] {
        if (m_active && m_attempt == attempt) {
            m_active = false;
            raiseDisconnect();
        }
    };
    int c = code;
    // If onError throws, the disconnect still goes out before the exception passes on.
    try {
        if (onError)
            onError(kind, c);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // The exception comes only after the disconnect notification, unless onError cleared the code.
    if (c != 0)
        raise(m_lastErrorText, asyncErrorText(c));
}

void ClockSocket::closeConnection()
{
    // Only a close asked for by the caller is graceful.
    releaseSocket(true);
    m_phase = Phase::Idle;
    m_active = false;
    raiseDisconnect();
}

void ClockSocket::releaseSocket(bool graceful)
{
    m_connectTimer.stop();
#ifdef Q_OS_LINUX
    if (m_shadowFd >= 0)
        ::close(std::exchange(m_shadowFd, -1));
#endif
    // The member is cleared before release, so anything that runs during release sees no channel.
    if (TcpChannel *socket = std::exchange(m_socket, nullptr))
        socket->release(graceful);
}

void ClockSocket::raiseDisconnect()
{
    if (onDisconnect)
        onDisconnect();
}

bool ClockSocket::peerReset() const
{
#ifdef Q_OS_LINUX
    // After a reset the connection is closed at once; after the peer's orderly close it
    // waits for ours.
    tcp_info info{};
    socklen_t length = sizeof info;
    return m_shadowFd >= 0 &&
           ::getsockopt(m_shadowFd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
           info.tcpi_state == TCP_CLOSE;
#else
    // Without the TCP state, every close by the peer is treated as orderly.
    return false;
#endif
}

} // namespace talvent
