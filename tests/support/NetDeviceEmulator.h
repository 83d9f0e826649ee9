#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace tavro::test {

// One network device on loopback, on a thread of its own: it answers
// discovery probes sent to 224.0.0.251 on `lo`, accepts the device link on
// port 2023 of a loopback address of its own (127.a.b.c), decodes every
// request it receives and answers as told.
class NetDeviceEmulator
{
public:
    // A request as the device decoded it. json is compact and keeps the
    // sender's key order; empty when the request had no payload.
    struct Request
    {
        int module = 0;
        int group = 0;
        int id = 0;
        int dataType = -1;
        bool isResponse = false;
        QByteArray json;
    };

    // What the device answers to one command.
    struct Answer
    {
        QByteArray json;   // the reply's payload; empty: no payload
        int delayMs = 0;   // real time before the reply leaves
        int dropFirst = 0; // this many requests go unanswered first
    };

    // A reply the device sends unasked.
    struct Reply
    {
        int module = 0;
        int group = 0;
        int id = 0;
        QByteArray json;
    };

    enum class VerifyAnswer { Accept, Refuse, Silent };

    // What the device says about itself in its discovery answer.
    struct DiscoveryValues
    {
        QString deviceName = QStringLiteral("Emulated Camera");
        QString deviceModel = QStringLiteral("VX-EMU");
        QString deviceId; // set by start() from the address unless given
        QString srcIp;    // empty: the device's own address
        int batteryLevel = 80;
        int chargeStatus = 1;
        int uvcIsUsing = 0;
        int recordIsUsing = 0;
        int rtmpStreamPushIsUsing = 0;
        int ristStreamPushIsUsing = 0;
        int rtspStreamPushIsUsing = 0;
        int networkCmdTransferIsConnected = 0;
        QString wifiSsid = QStringLiteral("emulated-net");
        int wifiRssi = -40;
        int isApModeOpen = 0;
    };

    NetDeviceEmulator();
    ~NetDeviceEmulator();

    NetDeviceEmulator(const NetDeviceEmulator &) = delete;
    NetDeviceEmulator &operator=(const NetDeviceEmulator &) = delete;

    // Takes a free loopback address, listens there on port 2023 and joins
    // the discovery group on `lo` at discoveryPort.
    bool start(quint16 discoveryPort);
    // The same on a loopback address of the caller's choosing, such as the
    // one an earlier device had: false when it cannot be taken.
    bool start(quint16 discoveryPort, const QHostAddress &address);
    QString address() const;

    void setDiscoveryValues(const DiscoveryValues &values);
    DiscoveryValues discoveryValues() const;
    // Whether discovery probes are answered at all (default yes).
    void setDiscoveryAnswered(bool answered);

    // The identity check: status 32, 64, or no answer (default 32).
    void setVerifyAnswer(VerifyAnswer answer);
    // Heartbeats are answered unless told otherwise.
    void setHeartbeatAnswered(bool answered);
    // When set, the device answers ntp_time_sync_start_set as a real one
    // would: it sends one 32-byte time request to the loopback address and
    // port the request names, and answers status 32 once a reply came, 64
    // when none came within a second or the address is not loopback. Off:
    // the request goes unanswered (default).
    void setTimeServerQueried(bool queried);
    // The next `count` time-sync requests go unanswered and ask nothing of
    // the server, as from a camera whose clock client missed them.
    void ignoreTimeSyncRequests(int count);
    // The answer to a command (module/group/id), replacing any built-in one.
    void script(int module, int group, int id, const Answer &answer);

    // A refusing device closes its port: connection attempts fail at once.
    void setRefuseConnections(bool refuse);
    // Closes every open link from the device's side.
    void closeLink();
    // Sends replies unasked on the open link, all in one write; returns once
    // they have been handed to the system.
    void sendReplies(const QList<Reply> &replies);

    QList<Request> requests() const;
    int requestCount(int module, int group, int id) const;
    void clearRequests();
    // Senders of the discovery probes received, in order.
    QList<QHostAddress> probeSenders() const;
    // Milliseconds since the first discovery probe was received, and since
    // the first link was accepted; -1 until it happened.
    qint64 msSinceFirstProbe() const;
    qint64 msSinceFirstLink() const;
    int connectionCount() const;
    int openConnectionCount() const;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavro::test
