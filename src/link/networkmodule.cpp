// The network library of the clock socket, loaded when the first connection is attempted.

#include "tcpchannel.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace talvent
{

namespace
{

LookedUpAddress choose(const QList<QHostAddress> &addresses, quint16 port)
{
    LookedUpAddress result;
    if (addresses.isEmpty())
        return result;
    QHostAddress chosen = addresses.first();
    for (const QHostAddress &a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            chosen = a;
            break;
        }
    }
    result.found = true;
    // The unspecified address names no host to connect to.
    result.refused = port == 0 || chosen.isMulticast() || chosen.isBroadcast() ||
                     chosen == QHostAddress(QHostAddress::AnyIPv4) ||
                     chosen == QHostAddress(QHostAddress::AnyIPv6);
    result.address = chosen.toString();
    return result;
}

void lookUp(const QString &host, quint16 port, QObject *context,
            std::function<void(const LookedUpAddress &)> done)
{
    // QHostAddress parses the text as a literal address; a host name leaves it null and goes to
    // the real lookup below.
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        // A dotted address needs no lookup (and no reverse lookup), but still answers later.
        QTimer::singleShot(0, context, [done = std::move(done), chosen = choose({literal}, port)] {
            done(chosen);
        });
        return;
    }
    QHostInfo::lookupHost(host, context, [done = std::move(done), port](const QHostInfo &info) {
        // A failed lookup gives a default LookedUpAddress, with found false and no address.
        done(info.error() == QHostInfo::NoError ? choose(info.addresses(), port)
                                                : LookedUpAddress{});
    });
}

// Wraps one QTcpSocket behind the TcpChannel interface, forwarding each of its signals to the
// matching callback member only while that member is set.
class QtTcpChannel : public QObject, public TcpChannel
{
public:
    QtTcpChannel(QObject *parent, qint64 readBufferSize)
        : QObject(parent), m_socket(new QTcpSocket(this))
    {
        // Qt's read buffer limit: once readBufferSize bytes sit unread, the socket stops reading
        // from the network until some are taken.
        m_socket->setReadBufferSize(readBufferSize);
        connect(m_socket, &QTcpSocket::connected, this, [this] {
            if (onConnected)
                onConnected();
        });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (onError)
                onError(int(e));
        });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            if (onClosedByPeer)
                onClosedByPeer();
        });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] {
            if (onReadyRead)
                onReadyRead();
        });
    }

    void connectTo(const QString &address, quint16 port) override
    {
        m_socket->connectToHost(QHostAddress(address), port);
    }
    qint64 write(const QByteArray &bytes) override { return m_socket->write(bytes); }
    QByteArray read(qsizetype maxBytes) override { return m_socket->read(maxBytes); }
    // Discards every byte now buffered without copying it out.
    void skipAvailable() override { m_socket->skip(m_socket->bytesAvailable()); }
    qint64 bytesToWrite() const override { return m_socket->bytesToWrite(); }
    bool isConnected() const override
    {
        return m_socket->state() == QAbstractSocket::ConnectedState;
    }
    QString errorString() const override { return m_socket->errorString(); }
    qintptr descriptor() const override { return m_socket->socketDescriptor(); }

    // Clears the callbacks and cuts the socket's signals first, so nothing reaches the owner after
    // release. A graceful release of a connected socket lets Qt flush pending writes before
    // closing. A 5-second timer aborts and deletes the channel anyway when the close never
    // completes.
    void release(bool graceful) override
    {
        onConnected = nullptr;
        onReadyRead = nullptr;
        onClosedByPeer = nullptr;
        onError = nullptr;
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        if (graceful && isConnected()) {
            // Commands sent just before closing (the reset) still reach the clock.
            connect(m_socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
            QTimer::singleShot(5000, this, [this] {
                m_socket->abort();
                deleteLater();
            });
            m_socket->disconnectFromHost();
            // If the socket is already unconnected right after the call, deletion is requested
            // here directly rather than left to the signal or the timer.
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                deleteLater();
            return;
        }
        m_socket->abort();
        deleteLater();
    }

private:
    QTcpSocket *m_socket;
};

TcpChannel *createChannel(QObject *parent, qint64 readBufferSize)
{
    return new QtTcpChannel(parent, readBufferSize);
}

// The entry table the loader reads through talvent_network_api; its two entries are this file's
// lookup and channel factory.
const NetworkApi api{&lookUp, &createChannel};

} // namespace

} // namespace talvent

// The C-linkage export the loader finds by name; it returns the address of the static table, which
// lives as long as the library stays loaded.
extern "C" Q_DECL_EXPORT const talvent::NetworkApi *talvent_network_api()
{
    return &talvent::api;
}
