#pragma once

#include "frameworks/qt/tool/MonotonicClock.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <memory>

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
    // How long the destructor waits for the server's thread (2 s unless set).
    void setThreadEndDeadline(std::chrono::milliseconds deadline) { threadEndDeadline_ = deadline; }

private:
    // What answering a request uses. Shared with the socket's handler: a
    // thread left behind by the destructor may still be in a request, and
    // finds all of it there after the server has gone.
    struct Service
    {
        qint64 utcMsNow() const;
        qint32 offsetAt(qint64 utcMs) const;
        // Stores the offset for utcMs, logging it when it differs from the
        // last one.
        void updateOffset(qint64 utcMs);
        void answerPending();

        // Lives on the server's thread; deleted with it, or left to the
        // process's end with it.
        QUdpSocket *socket = nullptr;
        qint32 utcOffsetSec = 0;
        TimeSource source;
        // When each peer last exchanged with this server, in ms of the clock
        // started at the first exchange.
        VXElapsedTimer exchangeClock;
        QHash<QString, qint64> lastExchange;
    };

    // Owned; left to the process's end, with the socket, when it does not
    // end in time.
    QThread *thread_ = nullptr;
    std::shared_ptr<Service> service_;
    quint16 localPort_ = 0;
    std::chrono::milliseconds threadEndDeadline_{2000};
};
