/*
 * Runs the network-device list on a 100 ms tick on the manager's thread. Each tick gives every
 * listed device the time, runs an expiry pass at most every 10 s, and sends a scan's next
 * discovery sweep. Each sweep opens one UDP socket and one encrypted lib_ulink per source address
 * under a shared key, and releases them 10 s later. Answers read from a socket go through the link
 * and ReplySink to onDiscoveryAnswer. That method checks the sender and then adds or updates the
 * device. mutex_ guards the device list and the config, and every signal leaves through addTask.
 */
#include "NetDeviceManager.h"

#include "NetDeviceResp.h"
#include "NetReplySink.h"
#include "NetUvcAsyncCtrl.h"
#include "VXNetDevice.h"
#include "net_cmd_class/VXNetCmdComm.h"
#include "state/NetDeviceHelper.h"
#include "state/NetDeviceState.h"

#include <QDebug>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "lib_ulink_send_cmd.h"

namespace {

constexpr int kTickMs = 100;
// The expiry pass runs at most once per 10 s, not on every tick.
constexpr quint64 kExpirePassSpacingMs = 10000;
constexpr unsigned int kMinExpireSeconds = 30;
constexpr unsigned int kMaxExpireSeconds = 300;
// With 100 ms ticks, the strict comparison in checkScanDevice puts sweeps about 600 ms apart, so
// 10 sweeps span roughly 5.4 s.
constexpr quint16 kSweepsPerScan = 10;
constexpr quint64 kSweepSpacingMs = 500;
constexpr quint64 kDiscoveryLinkLifeMs = 10000;
// Network indexes carry the high bit, which sets them apart from indexes that lack it;
// isNetDeviceIndex tests only this bit.
constexpr unsigned int kIndexFlag = 0x80000000u;
constexpr int kConnectingState = 1;
constexpr int kVerifiedState = 6;
constexpr int kStatusSuccess = 32;
constexpr int kRistPushAttempts = 2;

// Yields one source per accepted address, so an interface with two discovery addresses gives two
// sources and two sockets per sweep.
QList<NetDiscoverySource> usableSources()
{
    QList<NetDiscoverySource> sources;
    for (const QNetworkInterface &networkInterface : NetDeviceHelper::getUsableInterfaces()) {
        for (const QNetworkAddressEntry &entry : networkInterface.addressEntries()) {
            if (NetDeviceHelper::isDiscoveryAddress(entry.ip()))
                sources.append({networkInterface, entry.ip()});
        }
    }
    return sources;
}

} // namespace

NetDiscoveryConfig NetDiscoveryConfig::systemDefault()
{
    NetDiscoveryConfig config;
    config.sources = &usableSources;
    config.isLocalNetOk = &NetDeviceHelper::isLocalNetOk;
    config.group = QHostAddress(QStringLiteral("224.0.0.251"));
    config.port = 2022;
    return config;
}

// Hands the replies of every link to their devices, and discovery answers to
// the manager.
class NetDeviceManager::ReplySink : public NetReplySink
{
public:
    explicit ReplySink(NetDeviceManager *manager)
        : m_manager(manager)
    {
    }

    // Link replies are routed by index through VXNetDevice's static dispatchers. Only discovery
    // answers come back to the manager, and they pass its sender check first.
    void dispatchCmdResp(unsigned int index, NetDeviceResp cmd, const QByteArray &json) override
    {
        VXNetDevice::dispatchCmdResp(index, int(cmd), json);
    }
    void dispatchHeartbeatResp(unsigned int index) override { VXNetDevice::dispatchHeartbeatResp(index); }
    void dispatchVerifyResp(unsigned int index, bool ok) override { VXNetDevice::dispatchVerifyResp(index, ok); }
    void onNetDeviceArrived(unsigned int index, const NetDeviceDiscoveryInfo &device) override
    {
        m_manager->onDiscoveryAnswer(index, device);
    }

private:
    NetDeviceManager *m_manager;
};

NetDeviceManager *NetDeviceManager::getInstance()
{
    // A function-local static, built on the first call and shared by the static send callback.
    static NetDeviceManager instance;
    return &instance;
}

NetDeviceManager::NetDeviceManager()
    : LineTaskObjet(nullptr)
    , config_(NetDiscoveryConfig::systemDefault())
{
    // uvcParamRecvSig reaches receivers on other threads.
    qRegisterMetaType<UvcKind>("UvcKind");
    qRegisterMetaType<UVCParameter>("UVCParameter");
    qRegisterMetaType<UvcParamSource>("UvcParamSource");
    // Registered at construction so link replies reach devices as soon as any link exists.
    setNetReplySink(std::make_shared<ReplySink>(this));
}

NetDeviceManager::~NetDeviceManager()
{
    // The sink is unhooked first so no reply reaches this manager while its members are torn down.
    // The cleared socket pointers are only forgotten; the sockets themselves are children of this
    // object and are deleted with it.
    setNetReplySink(nullptr);
    inScanning_.store(false);
    for (lib_ulink *instance : std::as_const(scanInstances_))
        (void)lib_ulink_destroy(instance);
    scanInstances_.clear();
    scanSockets_.clear();
    QMutexLocker locker(&mutex_);
    netDevices_.clear();
}

void NetDeviceManager::initialize(unsigned short ntpPort)
{
    ntpPort_ = ntpPort;
    qInfo() << "ntpPort_:" << ntpPort;
    // The timer is made inside a task so that it belongs to, and fires on, the manager's thread.
    addTask([this] { createSeedTimer(); });
}

void NetDeviceManager::createSeedTimer()
{
    // Calling initialize twice still leaves a single tick.
    if (seedTimer_ != nullptr)
        return;
    seedTimer_ = new QTimer(this);
    seedTimer_->setInterval(kTickMs);
    connect(seedTimer_, &QTimer::timeout, this, &NetDeviceManager::onSeedTimerOut);
    seedTimer_->start();
}

void NetDeviceManager::setDiscoveryConfig(NetDiscoveryConfig config)
{
    QMutexLocker locker(&mutex_);
    config_ = std::move(config);
}

NetDiscoveryConfig NetDeviceManager::discoveryConfig()
{
    QMutexLocker locker(&mutex_);
    return config_;
}

// ---- the tick

void NetDeviceManager::onSeedTimerOut()
{
    quint64 now = currentMsSinceEpoch();
    {
        QMutexLocker locker(&mutex_);
        // A copy is walked because the recursive mutex lets device callbacks on this thread relock
        // and change netDevices_ mid-loop.
        const QList<std::shared_ptr<VXNetDevice>> devices = netDevices_;
        for (const std::shared_ptr<VXNetDevice> &device : devices)
            device->onTimerSupply(now);
    }

    // The clock is read again because supplying every device may take time.
    now = currentMsSinceEpoch();
    // Since lastExpireCheckMs_ starts at 0, the first tick runs a pass. After that a pass runs
    // only once more than 10 000 ms have passed.
    if (lastExpireCheckMs_ < now - kExpirePassSpacingMs) {
        lastExpireCheckMs_ = now;
        clearExpiredDevice();
    }
    checkScanDevice(now);
    releaseDiscoveryLinks(now);
}

// ---- scans

int NetDeviceManager::beginScanNetDevice()
{
    // discoveryConfig() copies the config under the lock, so the check itself runs unlocked.
    if (!discoveryConfig().isLocalNetOk()) {
        qInfo() << "NetDeviceHelper::isLocalNetOk false";
        return -1;
    }
    QMutexLocker locker(&mutex_);
    qInfo() << "to beginScanNetDevice";
    if (inScanning_.load()) {
        qInfo() << "NetDeviceHelper inScanning_";
        return -2;
    }
    // Unconnected devices go at the start of a scan, so only devices that answer again reappear;
    // connected ones stay listed.
    clearNetDevice();
    // A zero here tells the next tick that the scan has just begun. That tick emits the begin
    // signal and sweeps at once.
    lastSweepMs_.store(0);
    scanSweepsLeft_.store(kSweepsPerScan);
    inScanning_.store(true);
    return 0;
}

void NetDeviceManager::endScanNetDevice()
{
    qInfo() << "to endScanNetDevice";
    // Only the flag is cleared. The next tick sees sweeps left and announces the end with autoFlag
    // false.
    inScanning_.store(false);
}

void NetDeviceManager::checkScanDevice(quint64 now)
{
    if (!inScanning_.load()) {
        // After a scan that ran its course the count is already 0, so no second end signal is
        // sent.
        if (scanSweepsLeft_.load() != 0) {
            // Stopped early.
            addTask([this] {
                qInfo() << "deviceScanEndSig deviceScanTid_:" << deviceScanTid_;
                emit deviceScanEndSig(deviceScanTid_, false);
            });
            scanSweepsLeft_.store(0);
        }
        return;
    }
    if (scanSweepsLeft_.load() == 0)
        return;

    if (lastSweepMs_.load() == 0) {
        addTask([this, now] {
            // The scan's first tick time is used as its id; both end signals read it from their
            // own tasks.
            deviceScanTid_ = now;
            qInfo() << "deviceScanBeginSig deviceScanTid_:" << deviceScanTid_;
            emit deviceScanBeginSig(deviceScanTid_);
        });
    }
    // The first sweep always passes, since lastSweepMs_ is 0. After that, a sweep at t=1000 is
    // followed by the next on the first tick later than 1500.
    if (lastSweepMs_.load() < now - kSweepSpacingMs) {
        scanSweepsLeft_.fetch_sub(1);
        lastSweepMs_.store(now);
        scanNetDevice();
    }
    // inScanning_ is cleared inside the task, so beginScanNetDevice keeps returning -2 until that
    // task has run.
    if (scanSweepsLeft_.load() == 0) {
        addTask([this] {
            inScanning_.store(false);
            qInfo() << "deviceScanEndSig deviceScanTid_:" << deviceScanTid_;
            emit deviceScanEndSig(deviceScanTid_, true);
        });
    }
}

void NetDeviceManager::scanNetDevice()
{
    const NetDiscoveryConfig config = discoveryConfig();
    const quint64 now = currentMsSinceEpoch();
    for (const NetDiscoverySource &source : config.sources()) {
        // Each socket is bound to its source address on an ephemeral port; a source that fails to
        // bind is skipped. TTL 1 keeps the probes on the local link.
        auto *socket = new QUdpSocket(this);
        if (!socket->bind(source.address, 0)) {
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
        socket->setMulticastInterface(source.networkInterface);
        connect(socket, &QUdpSocket::readyRead, this, &NetDeviceManager::onUdpReadyRead);

        const unsigned int key = scanIndex_;
        // The socket must be stored before the probe is sent, because sendMulticastPacket finds it
        // through the link's user_index.
        scanSockets_.insert(key, socket);

        lib_ulink_init_info info{};
        info.user_index = int32_t(key);
        info.send_cb = &NetDeviceManager::sendMulticastPacket;
        // Probes are encrypted with AES-128-CBC under the library's default key.
        std::memcpy(info.aes_key, lib_ulink_default_aes_key, sizeof info.aes_key);
        info.encrypt_enable = 1;
        info.encrypt_mode = LIB_ULINK_ENCRYPT_MODE_AES_128_CBC;
        lib_ulink *instance = lib_ulink_create(&info);
        if (instance == nullptr)
            qCritical() << "ulink 创建失败";
        (void)lib_ulink_enable(instance);
        scanInstances_.insert(key, instance);
        // Discovery socket and link are released together 10 s after this sweep, and answers later
        // than that are not read.
        scanReleaseAtMs_.insert(key, now + kDiscoveryLinkLifeMs);

        (void)lib_ulink_send_device_discovery_get_cmd(instance, LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED,
                                                      NetDeviceHelper::defaultHeadInfo());

        // 0 names no socket.
        if (++scanIndex_ == 0)
            scanIndex_ = 1;
    }
}

// Erasing through the returned iterator keeps the walk valid. deleteLater is used because a
// readyRead of that socket may still be running. resetForTests passes the maximum time to release
// every entry.
void NetDeviceManager::releaseDiscoveryLinks(quint64 now)
{
    for (auto it = scanReleaseAtMs_.begin(); it != scanReleaseAtMs_.end();) {
        if (now < it.value()) {
            ++it;
            continue;
        }
        if (QUdpSocket *socket = scanSockets_.take(it.key()))
            socket->deleteLater();
        if (lib_ulink *instance = scanInstances_.take(it.key()))
            (void)lib_ulink_destroy(instance);
        it = scanReleaseAtMs_.erase(it);
    }
}

// This callback is static because the library calls a plain function. It finds the manager through
// the singleton and the socket through user_index. It returns -1 once the socket is released, and
// 0 once a socket is found, whatever writeDatagram did.
int NetDeviceManager::sendMulticastPacket(lib_ulink_init_info info, const unsigned char *data, unsigned short len)
{
    NetDeviceManager *manager = getInstance();
    QUdpSocket *socket = manager->scanSockets_.value(unsigned(info.user_index));
    if (socket == nullptr)
        return -1;
    qDebug().nospace() << "localAddress:" << socket->localAddress().toString() << ", localPort:" << socket->localPort();
    const NetDiscoveryConfig config = manager->discoveryConfig();
    (void)socket->writeDatagram(reinterpret_cast<const char *>(data), len, config.group, config.port);
    return 0;
}

void NetDeviceManager::onUdpReadyRead()
{
    auto *socket = qobject_cast<QUdpSocket *>(sender());
    unsigned int key = 0;
    // Key 0 is never handed out, so 0 here means the socket is no longer listed, for instance
    // after release, while a queued readyRead still arrives.
    for (auto it = scanSockets_.cbegin(); it != scanSockets_.cend(); ++it) {
        if (it.value() == socket) {
            key = it.key();
            break;
        }
    }
    if (key == 0) {
        qDebug() << "Socket is deleted.";
        return;
    }
    lib_ulink *instance = scanInstances_.value(key);
    if (instance == nullptr) {
        qDebug() << "UlinkIns is null.";
        return;
    }
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        // Answers decoded within receiveAll see this sender. Clearing it afterwards means an
        // answer arriving any other way has no IPv4 sender and is dropped.
        discoverySender_ = datagram.senderAddress();
        NetDeviceHelper::receiveAll(instance, datagram.data());
        discoverySender_.clear();
    }
}

void NetDeviceManager::onDiscoveryAnswer(unsigned int scanIndex, const NetDeviceDiscoveryInfo &info)
{
    // A device names its own address, and the program will connect there:
    // an answer naming any other host than the one that sent it is not
    // believed.
    bool senderIsIpv4 = false;
    const quint32 sender = discoverySender_.toIPv4Address(&senderIsIpv4);
    const QHostAddress named(info.srcIp);
    if (!senderIsIpv4 || named.protocol() != QAbstractSocket::IPv4Protocol || named.toIPv4Address() != sender) {
        qWarning().noquote() << "discovery answer dropped: src_ip" << info.srcIp << "is not its sender"
                             << discoverySender_.toString();
        return;
    }
    onNetDeviceArrived(int(scanIndex), VXNetDevice::fromDiscovery(info));
}

// ---- the device list

void NetDeviceManager::onNetDeviceArrived(int scanIndex, std::shared_ptr<VXNetDevice> device)
{
    if (!device)
        return;
    QMutexLocker locker(&mutex_);
    qInfo().noquote() << "onNetDeviceArrived:" << device->deviceModel << device->deviceId << device->deviceName;
    const quint64 now = currentMsSinceEpoch();

    // Devices are matched by deviceId. A repeat answer updates the listed device and keeps its
    // index instead of adding a second entry.
    for (const std::shared_ptr<VXNetDevice> &listed : std::as_const(netDevices_)) {
        if (listed->deviceId != device->deviceId)
            continue;
        listed->updateFromDiscovery(device, now);
        const unsigned int index = listed->index;
        // listed is captured so the device outlives its removal until the task runs.
        addTask([this, listed, index] {
            qInfo() << "deviceInfoChgSig index:" << index;
            emit deviceInfoChgSig(index);
        });
        return;
    }

    const auto inUse = [this](unsigned int index) {
        return std::any_of(netDevices_.cbegin(), netDevices_.cend(),
                           [index](const std::shared_ptr<VXNetDevice> &listed) { return listed->index == index; });
    };
    unsigned int index = 0;
    // Indexes are the counter with the high bit set, and taken ones are skipped. With
    // deviceCounter_ at 1 the index is 0x80000001 and the counter moves to 2.
    do {
        const auto counter = unsigned(deviceCounter_);
        deviceCounter_ = int(counter + 1u);
        index = counter | kIndexFlag;
    } while (inUse(index));

    device->index = index;
    device->lastSeenMs = now;
    // This is the address and port of the discovery socket the answer came to, the local side
    // facing the device. They stay as they were when that key has no socket.
    if (const QUdpSocket *socket = scanSockets_.value(unsigned(scanIndex))) {
        device->localAddress = socket->localAddress().toString();
        device->localPort = socket->localPort();
    }
    // Callbacks are installed before the device is listed, so no state change of a listed device
    // goes unreported.
    installDeviceCallbacks(device);
    netDevices_.append(device);

    // Model and name are captured at listing time, so later updates do not change this signal.
    addTask([this, device, model = device->deviceModel, name = device->deviceName, index] {
        qInfo().noquote() << "deviceAddedSig deviceName:" << name;
        emit deviceAddedSig(model, name, index);
    });
}

void NetDeviceManager::installDeviceCallbacks(const std::shared_ptr<VXNetDevice> &device)
{
    // The callbacks run where the device reports (its tasks and socket, or a
    // caller of switchState on any thread); the signals always leave from a
    // task of the manager, after the device's own change.
    device->setConnStaChgCb([this](QString deviceName, unsigned int index, int from, int to) {
        addTask([this, deviceName, index, from, to] {
            qInfo().nospace().noquote() << "connStaChgSig deviceName and index:" << deviceName << " " << index
                                        << ", from:" << from << ", to:" << to;
            emit connStaChgSig(deviceName, index, from, to);
        });
    });
    device->setNtpSyncedCb([this](QString deviceName, unsigned int index) {
        addTask([this, deviceName, index] {
            qInfo().nospace().noquote() << "ntpSyncedSig deviceName and index:" << deviceName << " " << index;
            emit ntpSyncedSig(deviceName, index);
        });
    });
    device->setCmdRespCb(
        [this](unsigned int index, int cmd, QByteArray json) { onDeviceCmdResp(index, cmd, json); });
}

void NetDeviceManager::onDeviceCmdResp(unsigned int index, int cmd, const QByteArray &json)
{
    qDebug().nospace() << "cmdRespRecvSig index:" << index << ", cmd:" << cmd;
    // Only image-parameter replies are parsed. A parse failure drops the reply with no signal at
    // all; every other reply passes through raw.
    if (cmd != int(NetDeviceResp::GetImageParam)) {
        addTask([this, index, cmd, json] { emit cmdRespRecvSig(index, cmd, json); });
        return;
    }
    ResImageParamDto reply;
    if (NetDeviceHelper::jsonByteArrayToObj(json, reply) != 0) {
        qCritical() << "jsonByteArrayToObj err";
        return;
    }
    addTask([this, index, reply] {
        UvcKind kind = UvcKind::None;
        UVCParameter param;
        toUvcParam(reply, kind, param);
        qDebug().nospace() << "uvcParamRecvSig index:" << index << ", kind:" << int(kind);
        emit uvcParamRecvSig(index, kind, param, UvcParamSource(0));
    });
}

// reply.kind indexes the table, so 6 gives a white-balance mode reading with result 1 and flags
// set to curVal, and 7 gives the white-balance value. A kind of -1 or 13 gives None, though min,
// max, val and def are still copied.
void NetDeviceManager::toUvcParam(const ResImageParamDto &reply, UvcKind &kind, UVCParameter &param)
{
    // By image-parameter kind 0 to 12. The two mode readings (white balance
    // and exposure) carry the mode, 1 automatic or 2 manual, where a UVC
    // reading carries it.
    struct Row
    {
        UvcKind kind;
        bool isMode;
    };
    static constexpr Row kRows[] = {
        {UvcKind::None, false},
        {UvcKind::Brightness, false},
        {UvcKind::Contrast, false},
        {UvcKind::Hue, false},
        {UvcKind::Saturation, false},
        {UvcKind::Sharpness, false},
        {UvcKind::WhiteBalance, true},
        {UvcKind::WhiteBalance, false},
        {UvcKind::BacklightCompensation, false},
        {UvcKind::Gain, false},
        {UvcKind::PowerLineFrequency, false},
        {UvcKind::Exposure, true},
        {UvcKind::Exposure, false},
    };
    const bool known = reply.kind >= 0 && reply.kind < int(std::size(kRows));
    const Row row = known ? kRows[reply.kind] : Row{UvcKind::None, false};
    kind = row.kind;
    param = UVCParameter{};
    param.min = reply.minVal;
    param.max = reply.maxVal;
    param.val = reply.curVal;
    param.def = reply.defVal;
    if (row.isMode) {
        param.result = 1;
        param.flags = reply.curVal;
    }
}

// Matches are collected first and removed afterwards, so netDevices_ is never changed while it is
// walked. drop runs under the lock.
void NetDeviceManager::removeDevicesIf(const std::function<bool(VXNetDevice &)> &drop)
{
    QMutexLocker locker(&mutex_);
    QList<std::shared_ptr<VXNetDevice>> gone;
    for (const std::shared_ptr<VXNetDevice> &device : std::as_const(netDevices_)) {
        if (drop(*device))
            gone.append(device);
    }
    for (const std::shared_ptr<VXNetDevice> &device : std::as_const(gone)) {
        netDevices_.removeOne(device);
        addTask([this, device, model = device->deviceModel, name = device->deviceName, index = device->index] {
            qInfo().noquote() << "deviceRemovedSig deviceName:" << name;
            emit deviceRemovedSig(model, name, index);
        });
    }
}

void NetDeviceManager::clearExpiredDevice()
{
    // Signed 64-bit arithmetic keeps now - expireMs from wrapping. With expireMs 300 000, a device
    // last seen 400 000 ms ago is dropped, unless its link is connected or it is in the connecting
    // state.
    const auto now = qint64(currentMsSinceEpoch());
    const auto expireMs = qint64(expireMs_.load());
    removeDevicesIf([now, expireMs](VXNetDevice &device) {
        return !device.tcpConnected.load() && device.getState() != kConnectingState &&
               qint64(device.lastSeenMs) < now - expireMs;
    });
}

void NetDeviceManager::clearNetDevice()
{
    removeDevicesIf([](VXNetDevice &device) { return !device.tcpConnected.load(); });
}

void NetDeviceManager::resetForTests()
{
    QMutexLocker locker(&mutex_);
    inScanning_.store(false);
    scanSweepsLeft_.store(0);
    lastSweepMs_.store(0);
    // The maximum time releases every discovery socket and link. Removed devices still queue their
    // deviceRemovedSig tasks.
    releaseDiscoveryLinks(std::numeric_limits<quint64>::max());
    removeDevicesIf([](VXNetDevice &) { return true; });
    deviceScanTid_ = 0;
    lastExpireCheckMs_ = 0;
    expireMs_.store(kDefaultExpireMs);
    // Restarting the counter at 1 makes the next device index 0x80000001 again.
    deviceCounter_ = 1;
    // A tick left running by a start-up would move the next test's devices
    // on by real time, between the steps that test drives.
    delete seedTimer_;
    seedTimer_ = nullptr;
}

// Returns an empty pointer when no listed device has the index.
std::shared_ptr<VXNetDevice> NetDeviceManager::getNetDevice(unsigned int index)
{
    QMutexLocker locker(&mutex_);
    for (const std::shared_ptr<VXNetDevice> &device : std::as_const(netDevices_)) {
        if (device->index == index)
            return device;
    }
    return {};
}

QList<std::shared_ptr<VXNetDevice>> NetDeviceManager::getNetDevices()
{
    QMutexLocker locker(&mutex_);
    return netDevices_;
}

bool NetDeviceManager::isNetDeviceIndex(unsigned int index)
{
    // Tests the flag only, so an index with the high bit set passes whether or not any device is
    // listed under it.
    return (index & kIndexFlag) != 0;
}

bool NetDeviceManager::setExpireSeconds(unsigned int seconds)
{
    // 29 or 301 is refused and the expiry is left as it was. The largest value, 300 000 ms, fits
    // in 32 bits.
    if (seconds < kMinExpireSeconds || seconds > kMaxExpireSeconds)
        return false;
    expireMs_.store(seconds * 1000u);
    return true;
}

unsigned int NetDeviceManager::getExpireSeconds() const
{
    // Values are only ever stored in whole seconds, so this division is exact.
    return expireMs_.load() / 1000u;
}

int NetDeviceManager::sendTcpPacket(lib_ulink_init_info info, const unsigned char *data, unsigned short len)
{
    // A device link's user_index is the device's network index.
    const std::shared_ptr<VXNetDevice> device = getNetDevice(unsigned(info.user_index));
    if (!device)
        return -1;
    device->writeFrame(data, len);
    return 0;
}

// ---- operations on one device

int NetDeviceManager::startRistPush(unsigned int index, unsigned int fps, unsigned int width, unsigned int height,
                                    unsigned int videoBitrate, unsigned int timeoutMs)
{
    std::shared_ptr<VXNetDevice> device;
    {
        QMutexLocker locker(&mutex_);
        // The shared pointer keeps the device alive after the lock is released, even if it is
        // dropped from the list meanwhile.
        device = getNetDevice(index);
        if (!device) {
            qCritical() << "NetDevice is null.";
            return -1;
        }
        if (device->getState() != kVerifiedState) {
            qCritical() << "NetDevice not verified.";
            return -2;
        }
        if (!device->isNtpSynced()) {
            qCritical() << "NetDevice ntp not synced.";
            return -6;
        }
    }
    // The answer is read on the manager's thread: waiting there would hold
    // it back until the wait ran out, with the user interface frozen.
    if (QThread::currentThread() == thread() || QThread::currentThread() == device->thread()) {
        qCritical() << "startRistPush called on the NetDeviceManager thread, not waiting";
        qCritical() << "startRistPush NetDevice not ack.";
        return -3;
    }

    qInfo().nospace() << "startRistPush fps=" << fps << ", width=" << width << ", height=" << height
                      << ", videoBitrate=" << videoBitrate;
    qInfo() << "startRistPush begin";

    ReqStartStreamPushDto request;
    request.lensId = 0;
    request.ristUrl = device->getRistPushUrl();
    request.videoFormat = 0;
    request.videoBitrate = int(videoBitrate);
    request.videoWidth = int(width);
    request.videoHeight = int(height);
    request.videoFps = int(fps);
    request.audioFormat = 0;
    request.audioBitrate = 128;
    request.audioChannel = 2;
    request.audioSampleRate = 48000;
    qDebug().noquote() << "startRistPush ristUrl_:" << request.ristUrl;

    const int respId = int(NetDeviceResp::SetRistPushStart);
    QByteArray answer;
    // An empty answer means the wait ran out. Two attempts with a timeoutMs of 3000 may block for
    // up to about 6000 ms.
    for (int attempt = 1; attempt <= kRistPushAttempts; ++attempt) {
        // Armed before the request leaves, so that a fast answer is kept.
        device->armCmdResp(respId);
        VXNetCmdHelper::setRistPushStart(device, request);
        answer = device->waitCmdResp(respId, timeoutMs);
        if (!answer.isEmpty()) {
            if (attempt > 1)
                qInfo() << "startRistPush acked on attempt" << attempt;
            break;
        }
        qWarning() << "startRistPush NetDevice not ack, attempt" << attempt << "of" << kRistPushAttempts
                   << ", timeout(ms):" << timeoutMs;
    }
    if (answer.isEmpty()) {
        qCritical() << "startRistPush NetDevice not ack.";
        return -3;
    }
    ResStartStreamPushDto reply;
    if (NetDeviceHelper::jsonByteArrayToObj(answer, reply) != 0) {
        qCritical() << "startRistPush parse err";
        return -4;
    }
    // Any code other than the success value counts as a refusal, even when the reply parsed.
    if (reply.code != kStatusSuccess) {
        qCritical() << "startRistPush NetDevice ack err";
        return -5;
    }
    qInfo() << "startRistPush ok";
    return 0;
}

int NetDeviceManager::stopRistPush(unsigned int index)
{
    std::shared_ptr<VXNetDevice> device;
    {
        QMutexLocker locker(&mutex_);
        device = getNetDevice(index);
        if (!device)
            return -1;
        if (device->getState() != kVerifiedState) {
            qCritical() << "NetDevice not verified.";
            return -2;
        }
    }
    qInfo() << "stop rist push" << index;
    // The stop names the stream id the device holds now.
    VXNetCmdHelper::setRistPushStop(device, device->ristStreamId.load());
    return 0;
}

void NetDeviceManager::setNtpInfo(unsigned int index)
{
    const std::shared_ptr<VXNetDevice> device = getNetDevice(index);
    if (!device)
        return;
    qInfo() << "setNtpTimeSyncStart";
    // The device is marked before the request is sent. The request names the local address
    // recorded when the device was listed, and the port given to initialize.
    device->markNtpSyncAsked();
    VXNetCmdHelper::setNtpTimeSyncStart(device, device->localAddress, ntpPort_);
}

int NetDeviceManager::retryVerify(unsigned int index)
{
    // The lock is held throughout; it is recursive, so getNetDevice can take it again.
    QMutexLocker locker(&mutex_);
    const std::shared_ptr<VXNetDevice> device = getNetDevice(index);
    if (!device) {
        qCritical() << "retryVerify: device not found, index:" << index;
        return -1;
    }
    const int state = device->getState();
    if (state == kVerifiedState) {
        qInfo() << "retryVerify: already verified, index:" << index;
        return 0;
    }
    qInfo().nospace() << "retryVerify: state=" << state << ", index:" << index << ", triggering re-verify";
    // The identity request is sent first, then the device is put into the verifying state.
    device->verify();
    device->switchState(std::make_shared<NetDeviceStateVerifying>(device.get()));
    return 0;
}

std::shared_ptr<UvcAsyncCtrl> NetDeviceManager::createNetUvcAsyncCtrl(std::shared_ptr<VXNetDevice> device)
{
    return std::make_shared<NetUvcAsyncCtrl>(std::move(device));
}
