#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace talvent
{

class TcpChannel;
struct LookedUpAddress;

// A station's non-blocking TCP client to its clock: host, active flag, send and receive text,
// and connect / disconnect / read / error notifications carrying the texts the user sees.
class ClockSocket : public QObject
{
    Q_OBJECT
public:
    enum class ErrorKind { Lookup, Connect, Send, Receive, Disconnect, General };

    // Texts the socket may hold while the peer has not taken them; more is dropped.
    static constexpr qint64 MaxPendingBytes = 64 * 1024;

    explicit ClockSocket(QObject *parent = nullptr);
    ~ClockSocket() override;

    QString host() const { return m_host; }
    // Throws AppError while active when the new host differs (ignoring case) from the current.
    void setHost(const QString &host);
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }

    // True from the connect notification to the disconnect notification.
    bool active() const { return m_active; }
    // true: starts the lookup and connection attempt and returns at once;
    // false while connected: closes and raises onDisconnect before returning.
    void setActive(bool active);

    // Hands the bytes to the connection; 0 when not connected or when the peer lags too far.
    qint64 sendText(const QByteArray &bytes);
    // Takes everything available now and returns at most its first `keep` bytes.
    QByteArray receiveText(qsizetype keep = 256);
    // Bytes handed to sendText that the connection has not yet passed on.
    qint64 bytesPending() const;

    // The text of the last error this socket raised itself.
    QString lastErrorText() const { return m_lastErrorText; }
    // The text of the error the socket raises after an error notification of this kind whose
    // code the handler left nonzero; for a handler that shows it elsewhere and clears the code.
    static QString errorText(ErrorKind kind, int code);

    std::function<void()> onConnect;
    std::function<void()> onDisconnect;
    std::function<void()> onRead;
    // The handler may set code to 0 to keep the socket from raising its own error.
    std::function<void(ErrorKind kind, int &code)> onError;

private:
    enum class Phase { Idle, Lookup, Connecting, Connected };

    void hostLookedUp(quint64 attempt, const LookedUpAddress &address);
    void socketConnected();
    void socketError(int socketError);
    void attemptTimedOut();
    void socketReadyRead();

    void failAttempt(ErrorKind kind, int code, const QString &text);
    void connectionFailed(ErrorKind kind, int code);
    void closeConnection();
    void releaseSocket(bool graceful);
    void raiseDisconnect();
    bool peerReset() const;

    QString m_host;
    quint16 m_port = 2000;
    int m_connectTimeoutMs = 20000;
    bool m_active = false;
    Phase m_phase = Phase::Idle;
    quint64 m_attempt = 0;
    TcpChannel *m_socket = nullptr;
    int m_shadowFd = -1; // keeps the connection's state readable after the socket has closed
    QTimer m_connectTimer;
    QString m_lastErrorText;
};

} // namespace talvent
