#pragma once

#include "frameworks/qt/device/LineTaskObjet.h"

#include "NetDeviceDiscoveryInfo.h"

#include "frameworks/qt/device/usb_device/UvcKind.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QNetworkInterface>
#include <QRecursiveMutex>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

#include "lib_ulink.h"

class QTimer;
class QUdpSocket;
class UvcAsyncCtrl;
class VXNetDevice;
struct ResImageParamDto;

// One local address a discovery probe leaves from, with its interface.
struct NetDiscoverySource
{
    QNetworkInterface networkInterface;
    QHostAddress address;
};

// Where discovery probes leave from and go to, and whether a scan may start.
struct NetDiscoveryConfig
{
    // Asked anew for every sweep.
    std::function<QList<NetDiscoverySource>()> sources;
    std::function<bool()> isLocalNetOk;
    QHostAddress group;
    quint16 port = 0;

    // Every IPv4 address of the usable interfaces, to 224.0.0.251 port 2022.
    static NetDiscoveryConfig systemDefault();
};

// The process-wide owner of the network devices: finds them with multicast
// discovery, lists them under network indexes, drives their connection
// states with a 100 ms tick, drops the ones gone quiet, and carries the
// frames of the discovery probes and of the device links. Every signal is
// emitted from a task on the manager's own thread.
class NetDeviceManager : public LineTaskObjet
{
    Q_OBJECT
public:
    static NetDeviceManager *getInstance();
    ~NetDeviceManager() override;

    // Start-up: keeps the time server's port and starts the tick on the
    // manager's thread. Scans are started by their callers.
    void initialize(unsigned short ntpPort);

    // 0 when a scan started, -1 without a usable network, -2 when a scan is
    // already running. Any thread.
    int beginScanNetDevice();
    // Stops a running scan; the next tick announces its end.
    void endScanNetDevice();
    // Drops every listed device whose link is not connected.
    void clearNetDevice();
    // No scan, no discovery socket, no tick and no listed device, each
    // removal announced, the default expiry and device indexes counted from
    // the first again: for tests that share one process. On the manager's
    // thread.
    void resetForTests();

    std::shared_ptr<VXNetDevice> getNetDevice(unsigned int index);
    QList<std::shared_ptr<VXNetDevice>> getNetDevices();
    static bool isNetDeviceIndex(unsigned int index);

    // Devices unseen for longer than this (30 to 300 s) may be dropped.
    bool setExpireSeconds(unsigned int seconds);
    unsigned int getExpireSeconds() const;

    // A device that answered a probe of the discovery socket scanIndex.
    void onNetDeviceArrived(int scanIndex, std::shared_ptr<VXNetDevice> device);

    // Send callback of the device links: 0 when a listed device has the
    // link's index, -1 otherwise.
    int sendTcpPacket(lib_ulink_init_info info, const unsigned char *data, unsigned short len);
    // Send callback of the discovery links.
    static int sendMulticastPacket(lib_ulink_init_info info, const unsigned char *data, unsigned short len);

    // Replaces where probes go from and to; the next sweep uses it.
    void setDiscoveryConfig(NetDiscoveryConfig config);

    // Asks a verified, time-synchronised device to push its stream to this
    // computer over RIST and waits up to timeoutMs for its answer, asking
    // twice. 0 accepted; -1 no such device; -2 not verified; -3 no answer
    // (also at once when called on the manager's own thread, where the
    // answer would be read); -4 unreadable answer; -5 refused; -6 not yet
    // time-synchronised. Blocks the calling thread.
    int startRistPush(unsigned int index, unsigned int fps, unsigned int width, unsigned int height,
                      unsigned int videoBitrate, unsigned int timeoutMs);
    // Queues the stop of the device's current push: 0, or -1 for no such
    // device, -2 when not verified. Does not wait.
    int stopRistPush(unsigned int index);
    // Has the device synchronise its clock with the time server, at the
    // address facing the device; nothing for an unknown index.
    void setNtpInfo(unsigned int index);
    // Sends a new identity request to a device that is not verified and
    // restarts its verification: -1 for no such device, else 0.
    int retryVerify(unsigned int index);

    // UVC controls of a network camera over its link.
    std::shared_ptr<UvcAsyncCtrl> createNetUvcAsyncCtrl(std::shared_ptr<VXNetDevice> device);

    // The UVC reading an image-parameter reply stands for; kind None for a
    // parameter UVC has no control for.
    static void toUvcParam(const ResImageParamDto &reply, UvcKind &kind, UVCParameter &param);

signals:
    void deviceScanBeginSig(qulonglong tid);
    void deviceScanEndSig(qulonglong tid, bool autoFlag);
    // deviceId carries the device's name, as the listeners expect.
    void deviceAddedSig(QString deviceModel, QString deviceId, uint index);
    void deviceRemovedSig(QString deviceModel, QString deviceId, uint index);
    void deviceInfoChgSig(uint index);
    void connStaChgSig(QString deviceName, uint index, int from, int to);
    // The first successful time sync since the device was verified.
    void ntpSyncedSig(QString deviceName, uint index);
    // Every reply of a device but the image-parameter readings; cmd is its
    // NetDeviceResp id.
    void cmdRespRecvSig(uint index, int cmd, QByteArray json);
    // The image-parameter readings, as UVC values; source is always 0.
    void uvcParamRecvSig(uint index, UvcKind kind, UVCParameter param, UvcParamSource source);

public slots:
    void onUdpReadyRead();
    void createSeedTimer();
    void onSeedTimerOut();
    void scanNetDevice();

private:
    class ReplySink;

    NetDeviceManager();

    void checkScanDevice(quint64 now);
    void clearExpiredDevice();
    // Drops the listed devices that match, announcing each.
    void removeDevicesIf(const std::function<bool(VXNetDevice &)> &drop);
    // Discovery sockets and links made more than 10 s ago go.
    void releaseDiscoveryLinks(quint64 now);
    NetDiscoveryConfig discoveryConfig();
    // A decoded discovery answer read from a datagram of sender.
    void onDiscoveryAnswer(unsigned int scanIndex, const NetDeviceDiscoveryInfo &info);
    // Gives a newly listed device its state, time-sync and reply callbacks.
    void installDeviceCallbacks(const std::shared_ptr<VXNetDevice> &device);
    void onDeviceCmdResp(unsigned int index, int cmd, const QByteArray &json);

    QRecursiveMutex mutex_;
    QTimer *seedTimer_ = nullptr;
    QList<std::shared_ptr<VXNetDevice>> netDevices_;
    int deviceCounter_ = 1;
    unsigned int scanIndex_ = 1;
    QMap<unsigned int, QUdpSocket *> scanSockets_;
    QMap<unsigned int, lib_ulink *> scanInstances_;
    QMap<unsigned int, quint64> scanReleaseAtMs_;
    std::atomic<bool> inScanning_{false};
    std::atomic<quint16> scanSweepsLeft_{0};
    std::atomic<quint64> lastSweepMs_{0};
    quint64 deviceScanTid_ = 0;
    quint64 lastExpireCheckMs_ = 0;
    static constexpr quint32 kDefaultExpireMs = 300000;
    std::atomic<quint32> expireMs_{kDefaultExpireMs};
    quint16 ntpPort_ = 0;
    NetDiscoveryConfig config_;
    // The sender of the datagram being read, while it is read.
    QHostAddress discoverySender_;
};
