#pragma once

#include "frameworks/qt/device/LineTaskObjet.h"

#include "NetDeviceDiscoveryInfo.h"

#include <QByteArray>
#include <QMap>
#include <QRecursiveMutex>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "lib_ulink.h"

class NetDeviceState;
class QTcpSocket;

// One network device that answered a discovery probe: what it said about
// itself, its TCP link with the link instance that frames and parses the
// traffic, its connection state, and the replies it hands to callbacks and
// to threads waiting for them.
//
// Always held by std::shared_ptr, made by fromDiscovery. The object belongs
// to the thread that made it; its tasks, socket slots and replies run there.
class VXNetDevice : public LineTaskObjet
{
    Q_OBJECT
public:
    using CmdRespCb = std::function<void(unsigned int index, int cmd, QByteArray json)>;
    using ConnStaChgCb = std::function<void(QString deviceName, unsigned int index, int from, int to)>;
    using NtpSyncedCb = std::function<void(QString deviceName, unsigned int index)>;

    ~VXNetDevice() override;

    // A new device in state 0 from a discovery answer. The last reference may
    // go on any thread, or inside one of the device's own tasks: the object
    // is then deleted later on its own thread (at once when no application
    // object exists).
    static std::shared_ptr<VXNetDevice> fromDiscovery(const NetDeviceDiscoveryInfo &info);
    // The device answered again: takes the newer address, port, status and
    // Wi-Fi values and nowMs as last seen; name, model, id, index, link and
    // state stay.
    void updateFromDiscovery(const std::shared_ptr<VXNetDevice> &newer, quint64 nowMs);

    void setCmdRespCb(CmdRespCb cb);
    void setConnStaChgCb(ConnStaChgCb cb);
    void setNtpSyncedCb(NtpSyncedCb cb);

    // Each posts a task and returns at once; the task acts on the state that
    // is current when it runs.
    void connectManually();
    void disconnectManually();
    void onHeartbeatResp();
    void onVerifyResp(bool ok);
    // Posts a task that hands send the link instance when the device is
    // verified as the task runs, and otherwise logs "heartbeat not verified"
    // and drops it. The only place outside the device where its link is
    // used: on its own thread, while verified.
    void postWhenVerified(std::function<void(lib_ulink *link)> send);
    // Sends the identity request, in any state.
    void verify();
    // Sends a heartbeat while the device is verified.
    void heartbeat();

    // Opens a new link, releasing the earlier one first.
    void connectTruly();
    // Makes next the current state; any thread.
    void switchState(std::shared_ptr<NetDeviceState> next);
    // The current state's id; any thread.
    int getState();
    bool isNtpSynced() const;
    // The program asked the device to sync its clock, now; and the
    // milliseconds since it last did, -1 before the first time. A camera
    // whose clock client gave up is asked again, but not twice at once.
    void markNtpSyncAsked();
    qint64 msSinceNtpSyncAsked() const;
    // One tick of the manager's timer, straight to the current state.
    void onTimerSupply(quint64 nowMs);

    // The address the device is to push its RIST stream to, on a free UDP
    // port of localAddress; empty unless verified or when no port is free.
    QString getRistPushUrl();
    // The listening form of the last push address (port 0 before the first).
    QString getRistPlayUrl();

    // One command reply of the device, on the thread that read it.
    void onCmdResp(int cmd, QByteArray json);
    // Registers a waiter for the reply with response id cmd, dropping any
    // earlier reply kept for it. A caller that arms before it posts its
    // request cannot miss a fast reply.
    void armCmdResp(int cmd);
    // Blocks up to timeoutMs for the reply with response id cmd; empty when
    // none came. Without a preceding armCmdResp, only a reply that arrives
    // during the wait counts. Never call it on the device's own thread: the
    // reply is read there.
    QByteArray waitCmdResp(int cmd, unsigned int timeoutMs);

    // Entry points of the link library's replies, by the link's user index.
    static void dispatchCmdResp(unsigned int index, int cmd, QByteArray json);
    static void dispatchHeartbeatResp(unsigned int index);
    static void dispatchVerifyResp(unsigned int index, bool ok);
    // Send callback of the device links.
    static int sendPacketCb(lib_ulink_init_info info, const unsigned char *frame, unsigned short length);

    // The current link, for a look from outside; null before the first
    // connection attempt.
    const QTcpSocket *linkSocket() const { return tcpSocket; }
    const lib_ulink *linkInstance() const { return ulinkIns; }

public slots:
    void onConnected();
    void onDisconnected();
    void onReadyRead();

public:
    unsigned int index = 0;
    QString deviceId;
    QString deviceName;
    QString deviceModel;
    QString srcIp;
    quint16 tcpPort = 0;
    // The local discovery socket that heard the device: the program's
    // address facing it.
    QString localAddress;
    quint16 localPort = 0;
    // Written on the device's thread, read on the media side's.
    std::atomic<quint16> ristPort{0};
    std::atomic<int> ristStreamId{-1};
    QString ristPushUrl;
    int batteryLevel = 0;
    int chargeStatus = 0;
    int uvcIsUsing = 0;
    int recordIsUsing = 0;
    int rtmpStreamPushIsUsing = 0;
    int ristStreamPushIsUsing = 0;
    int rtspStreamPushIsUsing = 0;
    int networkCmdTransferIsConnected = 0;
    char wifiSsid[64] = {};
    int wifiRssi = 0;
    int isApModeOpen = 0;
    quint64 lastSeenMs = 0;
    std::atomic<bool> tcpConnected{false};
    std::atomic<bool> ntpSynced{false};

private:
    // Steady milliseconds of the last time-sync request; -1 before the first.
    std::atomic<qint64> ntpSyncAskedMs_{-1};

    friend class NetDeviceState;
    friend class NetDeviceManager;

    VXNetDevice();

    std::shared_ptr<NetDeviceState> currentState();
    // Posts a task that calls an operation of the state current when it runs.
    void postToState(std::function<void(NetDeviceState &)> event);

    // Open to the states and the manager.
    void disconnectTruly();
    void closeConn();
    // After a refused verification or a connection attempt past its limit:
    // no more data or signals from the link, which is torn down.
    void dropLink();
    // Writes one frame of the link while the socket is connected.
    void writeFrame(const unsigned char *frame, unsigned short length);

    void releaseLink();
    void onCmdRespSetRistPushStart(const QByteArray &json);
    void onCmdRespSetRistPushStop();
    void onCmdRespSetNtpTimeSync(const QByteArray &json);

    QRecursiveMutex deviceMutex;
    std::shared_ptr<NetDeviceState> state;
    QTcpSocket *tcpSocket = nullptr;
    lib_ulink *ulinkIns = nullptr;
    std::mutex respMutex;
    std::condition_variable respCond;
    QMap<int, bool> respWaiting;
    QMap<int, QByteArray> respMap;
    CmdRespCb cmdRespCb;
    ConnStaChgCb connStaChgCb;
    NtpSyncedCb ntpSyncedCb;
};

// Log callback of the link instances.
void ulinkLogCb(lib_ulink_log_level_e level, const char *text);
