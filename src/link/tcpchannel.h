#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace talvent
{

// The network side of a clock socket: one TCP connection. Its implementation lives in a
// library of its own that is loaded on the first connection attempt, not at start-up: Qt's
// network library and the ten libraries it brings cost every start a few milliseconds.
class TcpChannel
{
public:
    virtual ~TcpChannel() = default;

    virtual void connectTo(const QString &address, quint16 port) = 0;
    virtual qint64 write(const QByteArray &bytes) = 0;
    virtual QByteArray read(qsizetype maxBytes) = 0;
    virtual void skipAvailable() = 0;
    virtual qint64 bytesToWrite() const = 0;
    virtual bool isConnected() const = 0;
    virtual QString errorString() const = 0;
    virtual qintptr descriptor() const = 0;
    // Ends the connection and deletes the channel later (never within one of its own
    // notifications); graceful lets text already sent reach the peer first.
    virtual void release(bool graceful) = 0;

    std::function<void()> onConnected;
    std::function<void()> onReadyRead;
    std::function<void()> onClosedByPeer;
    // A QAbstractSocket::SocketError value.
    std::function<void(int error)> onError;
};

// A host name or address looked up to the one address a connection is made to.
struct LookedUpAddress {
    bool found = false;
    // Multicast, broadcast, the unspecified address or port 0: a connect call refuses it
    // outright.
    bool refused = false;
    QString address;
};

struct NetworkApi {
    // Resolves host (a dotted address without asking anyone) and calls done once, later, from
    // the event loop, unless context is gone by then.
    void (*lookUp)(const QString &host, quint16 port, QObject *context,
                   std::function<void(const LookedUpAddress &)> done);
    // A new unconnected channel owned by parent that holds at most readBufferSize unread bytes.
    TcpChannel *(*createChannel)(QObject *parent, qint64 readBufferSize);
};

// The network library's entry points, loaded on first use; throws AppError naming the reason
// when it cannot be loaded.
const NetworkApi &networkApi();

// Loads the network library from the given file: the entry points, or null with the reason.
const NetworkApi *loadNetworkApi(const QString &fileName, QString *failure);

} // namespace talvent
