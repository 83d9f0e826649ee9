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

constexpr int kDatagramSize = 32;
// How long the destructor waits for the server's thread to end.
constexpr int kThreadEndMs = 2000;
constexpr int kDeviceTimeOffset = 24;

void putDouble(QByteArray &buffer, int offset, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian(bits, buffer.data() + offset);
}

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
    const double diffMs = (serverTime - deviceTime) * 1000.0;
    if (!std::isfinite(diffMs) || std::fabs(diffMs) >= 9.0e18)
        return QStringLiteral("invalid");
    return QString::number(static_cast<qint64>(diffMs));
}

} // namespace

VXNtpServer::VXNtpServer(QObject *parent)
    : VXNtpServer(TimeSource{}, parent)
{
}

VXNtpServer::VXNtpServer(TimeSource source, QObject *parent)
    : QObject(parent)
    , source_(std::move(source))
{
    socket_ = new QUdpSocket;
    localPort_ = 0;
    utcOffsetSec_ = 0;

    if (!socket_->bind(QHostAddress::AnyIPv4, 0)) {
        qCritical() << "Bind err.";
        return;
    }

    utcOffsetSec_ = offsetAt(utcMsNow());
    qInfo() << "utcOffsetSec_:" << utcOffsetSec_;
    localPort_ = socket_->localPort();
    qInfo() << "localPort_:" << localPort_;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("VXNtpServer"));
    connect(thread_, &QThread::started, thread_, [] { installThreadSignalStack(); }, Qt::DirectConnection);
    socket_->moveToThread(thread_);
    connect(socket_, &QUdpSocket::readyRead, socket_, [this] { onDataRecv(); }, Qt::DirectConnection);
    thread_->start();
}

VXNtpServer::~VXNtpServer()
{
    if (thread_) {
        thread_->quit();
        if (!thread_->wait(QDeadlineTimer(kThreadEndMs))) {
            qCritical() << "VXNtpServer: its thread did not end in" << kThreadEndMs << "ms, left behind";
            return;
        }
        delete thread_;
        thread_ = nullptr;
    }
    delete socket_;
    socket_ = nullptr;
}

qint64 VXNtpServer::utcMsNow() const
{
    return source_.utcMsNow ? source_.utcMsNow() : QDateTime::currentMSecsSinceEpoch();
}

qint32 VXNtpServer::offsetAt(qint64 utcMs) const
{
    if (source_.zone.isValid())
        return source_.zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc();
}

void VXNtpServer::updateOffset(qint64 utcMs)
{
    const qint32 offset = offsetAt(utcMs);
    if (offset == utcOffsetSec_)
        return;
    utcOffsetSec_ = offset;
    qInfo() << "utcOffsetSec_:" << utcOffsetSec_;
}

void VXNtpServer::onDataRecv()
{
    if (!socket_)
        return;

    while (socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        if (!datagram.isValid())
            break;
        const QByteArray request = datagram.data();
        // The reply echoes bytes 24..31, which a shorter datagram lacks.
        if (request.size() < kDatagramSize) {
            qDebug() << "[NTP-SYNC] short request dropped from" << datagram.senderAddress().toString()
                     << "size" << request.size();
            continue;
        }

        const qint64 utcMs = utcMsNow();
        updateOffset(utcMs);
        const double serverTime = utcMs / 1000.0 + utcOffsetSec_;
        const double deviceTime = takeDouble(request, kDeviceTimeOffset);

        QByteArray reply(kDatagramSize, '\0');
        putDouble(reply, 0, serverTime);
        std::memcpy(reply.data() + 8, request.constData() + kDeviceTimeOffset, 8);
        putDouble(reply, 16, serverTime);
        putDouble(reply, 24, serverTime);
        socket_->writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort()));

        const QString peer = datagram.senderAddress().toString();
        if (!exchangeClock_.isValid())
            exchangeClock_.start();
        const qint64 now = exchangeClock_.elapsed();
        const qint64 previous = lastExchange_.value(peer, -1);
        lastExchange_.insert(peer, now);
        const qint64 sinceLastMs = previous < 0 ? -1 : now - previous;
        qInfo().noquote() << QStringLiteral("[NTP-SYNC] exchange with %1 | sinceLastMs=%2 | deviceClockDiffMs=%3")
                                 .arg(peer)
                                 .arg(sinceLastMs)
                                 .arg(clockDiffText(serverTime, deviceTime));
    }
}
