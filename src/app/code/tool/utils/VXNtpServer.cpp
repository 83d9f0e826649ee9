/*
 * Runs a small UDP time service. The constructor binds an IPv4 socket on a system-chosen port,
 * moves it to a thread of its own and wires readyRead directly to Service::answerPending, which
 * answers each queued datagram with the local time as little-endian doubles. Everything a request
 * needs lives in the shared Service, so the handler keeps it alive even when the destructor stops
 * waiting and leaves the thread behind. The destructor quits the thread, waits up to the deadline,
 * and only after the thread has ended deletes it and the socket.
 */
#include "VXNtpServer.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/tool/MonotonicClock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QHash>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// Both the smallest accepted request and the reply's size; the device's send time is the request's
// last 8 bytes.
constexpr int kDatagramSize = 32;
constexpr int kDeviceTimeOffset = 24;

// The double's bit pattern is copied through memcpy, not through a cast, then written
// little-endian; offset + 8 must lie inside the buffer.
void putDouble(QByteArray &buffer, int offset, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian(bits, buffer.data() + offset);
}

// Mirrors putDouble: reads 8 little-endian bytes and reinterprets them as a double, so any bit
// pattern, NaN included, can come out.
double takeDouble(const QByteArray &buffer, int offset)
{
    const quint64 bits = qFromLittleEndian<quint64>(buffer.constData() + offset);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The device's time comes off the network: a NaN or an absurd value must not
// reach an integer conversion.
QString clockDiffText(double serverTime, double deviceTime)
{
    // A server 10.5 s ahead of the device gives 10500. The bound of 9e18 stays below the largest
    // qint64, so the cast that follows is always defined.
    const double diffMs = (serverTime - deviceTime) * 1000.0;
    if (!std::isfinite(diffMs) || std::fabs(diffMs) >= 9.0e18)
        return QStringLiteral("invalid");
    return QString::number(static_cast<qint64>(diffMs));
}

} // namespace

// An empty TimeSource means the computer's clock and the system's zone.
VXNtpServer::VXNtpServer(QObject *parent)
    : VXNtpServer(TimeSource{}, parent)
{
}

VXNtpServer::VXNtpServer(TimeSource source, QObject *parent)
    : QObject(parent)
    , service_(std::make_shared<Service>())
{
    service_->source = std::move(source);
    // Created without a parent because Qt cannot move an object that has one to another thread;
    // the destructor deletes it itself.
    service_->socket = new QUdpSocket;
    localPort_ = 0;

    // On failure there is no thread and localPort_ stays 0; the destructor then deletes only the
    // socket.
    if (!service_->socket->bind(QHostAddress::AnyIPv4, 0)) {
        qCritical() << "Bind err.";
        return;
    }

    // The first offset is stored before the thread starts, so the first request logs it again only
    // if it has changed.
    service_->utcOffsetSec = service_->offsetAt(service_->utcMsNow());
    qInfo() << "utcOffsetSec_:" << service_->utcOffsetSec;
    localPort_ = service_->socket->localPort();
    qInfo() << "localPort_:" << localPort_;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("VXNtpServer"));
    // A direct connection runs the lambda on the new thread itself, since started is emitted from
    // there.
    connect(thread_, &QThread::started, thread_, [] { installThreadSignalStack(); }, Qt::DirectConnection);
    // Moved before its readyRead handler is connected, so that with Qt::DirectConnection the
    // handler runs on the server's thread, where the socket then lives.
    service_->socket->moveToThread(thread_);
    // The handler holds the service, never the server.
    connect(service_->socket, &QUdpSocket::readyRead, service_->socket,
            [service = service_] { service->answerPending(); }, Qt::DirectConnection);
    thread_->start();
}

VXNtpServer::~VXNtpServer()
{
    if (thread_) {
        thread_->quit();
        // On timeout the thread and socket are left undeleted, since deleting a QThread that is
        // still running is fatal in Qt.
        if (!thread_->wait(QDeadlineTimer(threadEndDeadline_.count()))) {
            qCritical() << "VXNtpServer: its thread did not end in" << threadEndDeadline_.count()
                        << "ms, left behind";
            return;
        }
        delete thread_;
        thread_ = nullptr;
    }
    // Reached only after the thread has finished, so nothing on that thread can use the socket
    // while it is deleted.
    delete service_->socket;
    service_->socket = nullptr;
}

qint64 VXNtpServer::Service::utcMsNow() const
{
    // An injected clock wins; without one, the computer's UTC milliseconds.
    return source.utcMsNow ? source.utcMsNow() : QDateTime::currentMSecsSinceEpoch();
}

qint32 VXNtpServer::Service::offsetAt(qint64 utcMs) const
{
    // The offset is taken at the given instant in either zone, so a daylight-saving change between
    // two requests is seen.
    if (source.zone.isValid())
        return source.zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc();
}

void VXNtpServer::Service::updateOffset(qint64 utcMs)
{
    const qint32 offset = offsetAt(utcMs);
    // Logs only on a change, so a steady offset is not logged for every request.
    if (offset == utcOffsetSec)
        return;
    utcOffsetSec = offset;
    qInfo() << "utcOffsetSec_:" << utcOffsetSec;
}

void VXNtpServer::Service::answerPending()
{
    if (!socket)
        return;

    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        // An invalid datagram ends this round of reading.
        if (!datagram.isValid())
            break;
        const QByteArray request = datagram.data();
        // The reply echoes bytes 24..31, which a shorter datagram lacks.
        if (request.size() < kDatagramSize) {
            qDebug() << "[NTP-SYNC] short request dropped from" << datagram.senderAddress().toString()
                     << "size" << request.size();
            continue;
        }

        // One clock reading serves both the offset and the server time, so they refer to the same
        // instant: utcMs 1000 with an offset of 3600 gives a serverTime of 3601.0.
        const qint64 utcMs = utcMsNow();
        updateOffset(utcMs);
        const double serverTime = utcMs / 1000.0 + utcOffsetSec;
        const double deviceTime = takeDouble(request, kDeviceTimeOffset);

        QByteArray reply(kDatagramSize, '\0');
        putDouble(reply, 0, serverTime);
        // Raw bytes are copied, so the device's value comes back bit for bit even when it is no
        // valid double.
        std::memcpy(reply.data() + 8, request.constData() + kDeviceTimeOffset, 8);
        putDouble(reply, 16, serverTime);
        putDouble(reply, 24, serverTime);
        // The reply goes to the address and port the request came from.
        socket->writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort()));

        const QString peer = datagram.senderAddress().toString();
        // The clock starts at the first exchange. Peers are keyed by address text alone, so a
        // device that changes its port stays one entry, and the table gains one entry per distinct
        // address.
        if (!exchangeClock.isValid())
            exchangeClock.start();
        const qint64 now = exchangeClock.elapsed();
        const qint64 previous = lastExchange.value(peer, -1);
        lastExchange.insert(peer, now);
        // -1 marks a peer's first exchange.
        const qint64 sinceLastMs = previous < 0 ? -1 : now - previous;
        qInfo().noquote() << QStringLiteral("[NTP-SYNC] exchange with %1 | sinceLastMs=%2 | deviceClockDiffMs=%3")
                                 .arg(peer)
                                 .arg(sinceLastMs)
                                 .arg(clockDiffText(serverTime, deviceTime));
    }
}
