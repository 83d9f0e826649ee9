#pragma once

#include "frameworks/qt/tool/MonotonicClock.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <functional>

class QThread;
class QUdpSocket;

// The time service that network devices set their clocks from. Answers every
// request datagram on a UDP port of the computer's IPv4 addresses with the
// computer's local time.
//
// Request: at least 32 bytes; bytes 24..31 hold the device's send time.
// Reply, 32 bytes, four little-endian doubles of seconds since 1970-01-01
// 00:00 local time: server time, the device's send time copied unchanged,
// then the server time twice more (receive and transmit time).
//
// The socket is served on a thread of the server's own: a device's clock
// client gives up within about a second, which a busy GUI thread outlasts.
class VXNtpServer : public QObject
{
    Q_OBJECT
public:
    // Where the server reads the time. The offset from UTC is taken for every
    // request, so a change to or from daylight-saving time is followed.
    struct TimeSource
    {
        // Milliseconds since 1970-01-01 00:00 UTC; empty: the computer's clock.
        std::function<qint64()> utcMsNow;
        // Zone whose offset turns UTC into local time; invalid: the system's.
        QTimeZone zone;
    };

    explicit VXNtpServer(QObject *parent = nullptr);
    explicit VXNtpServer(TimeSource source, QObject *parent = nullptr);
    ~VXNtpServer() override;

    // The bound port; 0 when binding failed.
    quint16 localPort() const { return localPort_; }

public slots:
    // On the server's thread, where the socket lives.
    void onDataRecv();

private:
    qint64 utcMsNow() const;
    qint32 offsetAt(qint64 utcMs) const;
    // Stores the offset for utcMs, logging it when it differs from the last one.
    void updateOffset(qint64 utcMs);

    // Owned; left to the process's end, with the socket, when it does not
    // end in time.
    QThread *thread_ = nullptr;
    // Lives on thread_; owned here, deleted once the thread has ended.
    QUdpSocket *socket_ = nullptr;
    quint16 localPort_ = 0;
    qint32 utcOffsetSec_ = 0;
    TimeSource source_;
    // When each peer last exchanged with this server, in ms of the clock
    // started at the first exchange.
    VXElapsedTimer exchangeClock_;
    QHash<QString, qint64> lastExchange_;
};
