/*
 * Implements one discovered network device: its discovery snapshot, a TCP socket paired with a
 * link instance that frames outgoing commands and parses incoming bytes, and a state object that
 * drives connection, verification and heartbeats. Socket signals and link replies become tasks
 * posted with addTask, which call whichever state is current when they run. Commands that need a
 * verified link go through postWhenVerified. Replies come in through the static dispatch
 * functions, which look the device up by index in NetDeviceManager. From there they go to RIST and
 * time-sync bookkeeping, to callbacks, and to threads blocked in waitCmdResp. deviceMutex guards
 * the state pointer; respMutex guards the reply maps.
 */
#include "VXNetDevice.h"

#include "NetDeviceManager.h"
#include "NetDeviceResp.h"
#include "state/NetDeviceDto.h"
#include "state/NetDeviceHelper.h"
#include "state/NetDeviceState.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "lib_ulink_send_cmd.h"

namespace {

// What the program tells a device about itself when it verifies a link. The
// devices know these values; they stay as they are.
constexpr char kAppVersion[] = "0.0.1";
constexpr char kAppOperatingSystem[] = "Windows";

// The state id that postWhenVerified, switchState and the RIST address getters treat as verified.
constexpr int kVerifiedState = 6;
// Reply code of a RIST push start that counts as success; any other code leaves the stored stream
// id and URL as they were.
constexpr int kStatusSuccess = 32;

// Copies at most N-1 characters and always terminates: an 8-byte field holds 7 characters and a
// zero, and a longer text is cut.
template <size_t N>
void copyText(char (&field)[N], const char *text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

// Steady clock, so intervals measured from markNtpSyncAsked do not jump with wall-clock changes.
// Its zero point is arbitrary, so only differences mean anything.
qint64 steadyMsNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The private constructor starts in the init state, which is handed this device; fromDiscovery is
// the way to build one.
VXNetDevice::VXNetDevice()
    : LineTaskObjet(nullptr)
    , state(std::make_shared<NetDeviceStateInit>(this))
{
}

// The link goes first; releaseLink disconnects the socket's signals before the callbacks and state
// are cleared. The state is reset under deviceMutex, like every other access to it.
VXNetDevice::~VXNetDevice()
{
    releaseLink();
    cmdRespCb = nullptr;
    connStaChgCb = nullptr;
    ntpSyncedCb = nullptr;
    {
        std::lock_guard<std::mutex> lock(respMutex);
        respMap.clear();
        respWaiting.clear();
    }
    QMutexLocker locker(&deviceMutex);
    state.reset();
}

std::shared_ptr<VXNetDevice> VXNetDevice::fromDiscovery(const NetDeviceDiscoveryInfo &info)
{
    // A task of the device's own queue, or a thread other than the device's,
    // may hold the last reference: deleting there would pull the object out
    // from under its running task or its socket.
    std::shared_ptr<VXNetDevice> device(new VXNetDevice, [](VXNetDevice *gone) {
        if (QCoreApplication::instance() != nullptr)
            gone->deleteLater();
        else
            delete gone;
    });
    // Id, name and model are set only here; updateFromDiscovery leaves them alone. The port is the
    // fixed kNetDeviceTcpPort, not a value from info.
    device->deviceId = info.deviceId;
    device->deviceName = info.deviceName;
    device->deviceModel = info.deviceModel;
    device->srcIp = info.srcIp;
    device->tcpPort = kNetDeviceTcpPort;
    device->batteryLevel = info.batteryLevel;
    device->chargeStatus = info.chargeStatus;
    device->uvcIsUsing = info.uvcIsUsing;
    device->recordIsUsing = info.recordIsUsing;
    device->rtmpStreamPushIsUsing = info.rtmpStreamPushIsUsing;
    device->ristStreamPushIsUsing = info.ristStreamPushIsUsing;
    device->rtspStreamPushIsUsing = info.rtspStreamPushIsUsing;
    device->networkCmdTransferIsConnected = info.networkCmdTransferIsConnected;
    // The copy is bounded by the 64-byte array. A shorter SSID stays terminated by the array's
    // zero fill.
    std::memcpy(device->wifiSsid, info.wifiSsid.constData(),
                std::min(sizeof device->wifiSsid, size_t(info.wifiSsid.size())));
    device->wifiRssi = info.wifiRssi;
    device->isApModeOpen = info.isApModeOpen;
    // First sighting. Later times come from the caller of updateFromDiscovery.
    device->lastSeenMs = currentMsSinceEpoch();
    return device;
}

void VXNetDevice::updateFromDiscovery(const std::shared_ptr<VXNetDevice> &newer, quint64 nowMs)
{
    lastSeenMs = nowMs;
    srcIp = newer->srcIp;
    tcpPort = newer->tcpPort;
    batteryLevel = newer->batteryLevel;
    chargeStatus = newer->chargeStatus;
    uvcIsUsing = newer->uvcIsUsing;
    recordIsUsing = newer->recordIsUsing;
    rtmpStreamPushIsUsing = newer->rtmpStreamPushIsUsing;
    ristStreamPushIsUsing = newer->ristStreamPushIsUsing;
    rtspStreamPushIsUsing = newer->rtspStreamPushIsUsing;
    networkCmdTransferIsConnected = newer->networkCmdTransferIsConnected;
    // Copies the whole array, so newer's zero-filled tail also wipes any longer SSID held before.
    std::memcpy(wifiSsid, newer->wifiSsid, sizeof wifiSsid);
    wifiRssi = newer->wifiRssi;
    isApModeOpen = newer->isApModeOpen;
}

void VXNetDevice::setCmdRespCb(CmdRespCb cb)
{
    cmdRespCb = std::move(cb);
}

void VXNetDevice::setConnStaChgCb(ConnStaChgCb cb)
{
    connStaChgCb = std::move(cb);
}

void VXNetDevice::setNtpSyncedCb(NtpSyncedCb cb)
{
    ntpSyncedCb = std::move(cb);
}

// ---- operations that post a task

std::shared_ptr<NetDeviceState> VXNetDevice::currentState()
{
    // Returns a copy taken under the lock, so the caller keeps that state alive even if
    // switchState replaces it meanwhile.
    QMutexLocker locker(&deviceMutex);
    return state;
}

void VXNetDevice::postToState(std::function<void(NetDeviceState &)> event)
{
    // Nothing runs now. The state is looked up only when the task runs, so each posted event sees
    // whatever state the previous one left.
    addTask([this, event = std::move(event)] {
        // A switch from another thread may replace the state meanwhile; the
        // copy keeps this one alive until its operation is done.
        if (const std::shared_ptr<NetDeviceState> current = currentState())
            event(*current);
    });
}

void VXNetDevice::postWhenVerified(std::function<void(lib_ulink *link)> send)
{
    addTask([this, send = std::move(send)] {
        // Checked when the task runs, not when it is posted: a heartbeat posted while verified is
        // dropped if the state changed in between.
        if (getState() == kVerifiedState)
            send(ulinkIns);
        else
            qDebug() << "heartbeat not verified";
    });
}

void VXNetDevice::connectManually()
{
    postToState([](NetDeviceState &s) { s.connectManually(); });
}

void VXNetDevice::disconnectManually()
{
    postToState([](NetDeviceState &s) { s.disconnectManually(); });
}

void VXNetDevice::onHeartbeatResp()
{
    postToState([](NetDeviceState &s) { s.onHeartbeatResp(); });
}

void VXNetDevice::onVerifyResp(bool ok)
{
    postToState([ok](NetDeviceState &s) { s.onVerifyResp(ok); });
}

void VXNetDevice::onConnected()
{
    qDebug() << "onConnected:" << deviceId;
    // The flag is set before the task is posted, so readers see the socket as connected before the
    // state has handled the event.
    tcpConnected.exchange(true);
    postToState([](NetDeviceState &s) { s.onConnected(); });
}

void VXNetDevice::onDisconnected()
{
    qDebug() << "onDisconnected:" << deviceId;
    tcpConnected.exchange(false);
    postToState([](NetDeviceState &s) { s.onDisconnected(); });
}

void VXNetDevice::verify()
{
    addTask([this] {
        // Zero-initialised, so unused fields and string tails are zero. Unlike heartbeat, this is
        // sent without a state check.
        lib_ulink_identity_verify_info identity{};
        copyText(identity.app_version, kAppVersion);
        copyText(identity.app_operating_system, kAppOperatingSystem);
        (void)lib_ulink_send_identity_verify_set_cmd(ulinkIns, LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED,
                                                     NetDeviceHelper::defaultHeadInfo(), &identity);
    });
}

void VXNetDevice::heartbeat()
{
    postWhenVerified([](lib_ulink *link) {
        (void)lib_ulink_send_heart_beat_get_cmd(link, LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED,
                                                NetDeviceHelper::defaultHeadInfo());
    });
}

void VXNetDevice::disconnectTruly()
{
    postWhenVerified([](lib_ulink *link) {
        qInfo() << "disconnectTruly";
        (void)lib_ulink_send_disconnect_set_cmd(link, LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED,
                                                NetDeviceHelper::defaultHeadInfo());
    });
}

void VXNetDevice::closeConn()
{
    // The link argument is unused; only the verified check matters. Closing a connected socket
    // emits disconnected, which reaches onDisconnected.
    postWhenVerified([this](lib_ulink *) {
        qInfo() << "closeConn";
        if (tcpSocket != nullptr)
            tcpSocket->close();
    });
}

// ---- the link

void VXNetDevice::releaseLink()
{
    // The socket goes without its signals: nothing else would say that the
    // link is down, and a device marked connected never expires.
    tcpConnected.exchange(false);
    if (ulinkIns != nullptr) {
        (void)lib_ulink_destroy(ulinkIns);
        ulinkIns = nullptr;
    }
    if (tcpSocket != nullptr) {
        tcpSocket->disconnect();
        // Deleted directly only on the socket's own thread; otherwise deleteLater is queued to
        // that thread's event loop.
        if (tcpSocket->thread() == QThread::currentThread())
            delete tcpSocket;
        else
            QMetaObject::invokeMethod(tcpSocket, &QObject::deleteLater, Qt::QueuedConnection);
        // Cleared at once, so writeFrame and onReadyRead see no socket even while a queued
        // deletion is still pending.
        tcpSocket = nullptr;
    }
}

void VXNetDevice::connectTruly()
{
    releaseLink();

    // The socket has no parent and belongs to the calling thread. The debug line shows whether
    // that matches the device's thread, which decides whether the slots run directly or queued.
    tcpSocket = new QTcpSocket;
    qDebug() << "this thread:" << thread() << ", tcpSocket thread:" << tcpSocket->thread();
    connect(tcpSocket, &QTcpSocket::connected, this, &VXNetDevice::onConnected);
    connect(tcpSocket, &QTcpSocket::disconnected, this, &VXNetDevice::onDisconnected);
    connect(tcpSocket, &QTcpSocket::readyRead, this, &VXNetDevice::onReadyRead);
    // Connecting is asynchronous and the link is created right after. writeFrame drops any frame
    // written before the socket reaches ConnectedState.
    tcpSocket->connectToHost(srcIp, tcpPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);

    lib_ulink_init_info info{};
    // The link reports this index back, and the dispatch functions find this device by it.
    info.user_index = int32_t(index);
    info.reserved = 0;
    info.send_cb = &VXNetDevice::sendPacketCb;
    info.log_cb = &ulinkLogCb;
    std::memcpy(info.aes_key, lib_ulink_default_aes_key, sizeof info.aes_key);
    info.encrypt_enable = 1;
    info.encrypt_mode = LIB_ULINK_ENCRYPT_MODE_AES_128_CBC;
    info.recv_cb = nullptr;
    lib_ulink *created = lib_ulink_create(&info);
    if (created == nullptr)
        qCritical() << "ulink 创建失败";
    (void)lib_ulink_enable(created);
    ulinkIns = created;
}

void VXNetDevice::dropLink()
{
    if (tcpSocket != nullptr) {
        tcpSocket->disconnect();
        // abort drops the connection at once and discards unsent data. Signals were disconnected
        // first, so no onDisconnected runs, and tcpConnected is cleared by hand. The socket object
        // and link instance remain until releaseLink.
        tcpSocket->abort();
    }
    tcpConnected.exchange(false);
}

void VXNetDevice::writeFrame(const unsigned char *frame, unsigned short length)
{
    // Frames written while connecting or after a disconnect are dropped, and the result of write
    // is not checked.
    if (tcpSocket != nullptr && tcpSocket->state() == QAbstractSocket::ConnectedState)
        (void)tcpSocket->write(reinterpret_cast<const char *>(frame), length);
}

void VXNetDevice::onReadyRead()
{
    if (tcpSocket == nullptr)
        return;
    // Everything buffered goes to the link in one call; frame boundaries are left to the link.
    const QByteArray bytes = tcpSocket->readAll();
    if (!bytes.isEmpty())
        NetDeviceHelper::receiveAll(ulinkIns, bytes);
}

// ---- state

void VXNetDevice::switchState(std::shared_ptr<NetDeviceState> next)
{
    QMutexLocker locker(&deviceMutex);
    // 0 stands for no state, both in the log and in the callback.
    const int from = state ? state->stateId() : 0;
    state = std::move(next);
    // onEnter may switch again; the copy keeps the entered state alive
    // through its own call.
    if (const std::shared_ptr<NetDeviceState> entered = state)
        entered->onEnter();
    const int to = state ? state->stateId() : 0;
    qDebug().nospace() << "State from:" << from << ", to:" << to;
    // Leaving the verified state clears the flag, so a reconnected device reports unsynced until a
    // new success. exchange logs only when the flag was set.
    if (to != kVerifiedState && ntpSynced.exchange(false)) {
        qInfo().nospace().noquote() << "ntpSynced reset by state change, deviceName:" << deviceName
                                    << ", index:" << index << ", sta:" << to;
    }
    // The callback runs while deviceMutex is held. The mutex is recursive, so the callback may
    // call getState on this thread, while other threads block until it returns.
    if (connStaChgCb) {
        qInfo().noquote() << "switchState,deviceInfo:" << deviceId << deviceName << deviceModel;
        connStaChgCb(deviceName, index, from, to);
    }
}

int VXNetDevice::getState()
{
    QMutexLocker locker(&deviceMutex);
    return state ? state->stateId() : 0;
}

bool VXNetDevice::isNtpSynced() const
{
    return ntpSynced.load();
}

void VXNetDevice::markNtpSyncAsked()
{
    ntpSyncAskedMs_ = steadyMsNow();
}

qint64 VXNetDevice::msSinceNtpSyncAsked() const
{
    const qint64 asked = ntpSyncAskedMs_.load();
    // For example, asked at 10000 and now 12500 gives 2500; before any request it gives -1.
    return asked < 0 ? -1 : steadyMsNow() - asked;
}

void VXNetDevice::onTimerSupply(quint64 nowMs)
{
    // Same keep-alive copy as postToState, but this runs directly on the caller's thread rather
    // than as a task.
    if (const std::shared_ptr<NetDeviceState> current = currentState())
        current->onTimerSupply(nowMs);
}

// ---- RIST addresses

QString VXNetDevice::getRistPushUrl()
{
    if (getState() != kVerifiedState) {
        qDebug() << "heartbeat not verified";
        return QString();
    }
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(localAddress), 0))
        return QString();
    const quint16 port = probe.localPort();
    ristPort = port;
    probe.close();
    return QStringLiteral("rist://%1:%2").arg(localAddress).arg(port);
}

QString VXNetDevice::getRistPlayUrl()
{
    if (getState() != kVerifiedState) {
        qDebug() << "heartbeat not verified";
        return QString();
    }
    // Reuses the port stored by getRistPushUrl instead of binding again, so this address pairs
    // with the last push address.
    return QStringLiteral("rist://@%1:%2").arg(localAddress).arg(ristPort.load());
}

// ---- replies

void VXNetDevice::onCmdResp(int cmd, QByteArray json)
{
    // The bookkeeping runs before the callback, so a callback that reads ristStreamId or ntpSynced
    // sees the updated values.
    switch (NetDeviceResp(cmd)) {
    case NetDeviceResp::SetRistPushStart:
        onCmdRespSetRistPushStart(json);
        break;
    case NetDeviceResp::SetRistPushStop:
        onCmdRespSetRistPushStop();
        break;
    case NetDeviceResp::SetNtpTimeSyncStart:
        onCmdRespSetNtpTimeSync(json);
        break;
    default:
        break;
    }

    // Every reply kind reaches the callback, including the three handled above.
    if (cmdRespCb)
        cmdRespCb(index, cmd, json);

    std::lock_guard<std::mutex> lock(respMutex);
    // A reply is kept only while a waiter is armed for its cmd, and it replaces any unread earlier
    // one. Otherwise it is dropped here.
    if (respWaiting.value(cmd, false)) {
        respMap.insert(cmd, json);
        respCond.notify_all();
    }
}

void VXNetDevice::onCmdRespSetRistPushStart(const QByteArray &json)
{
    ResStartStreamPushDto reply;
    if (NetDeviceHelper::jsonByteArrayToObj(json, reply) != 0) {
        qCritical() << "jsonByteArrayToObj err";
        return;
    }
    if (reply.code == kStatusSuccess) {
        // Only on success; a failed or unparsable reply keeps the previous stream id and URL.
        ristStreamId = reply.streamId;
        ristPushUrl = reply.pushUrl;
    }
}

void VXNetDevice::onCmdRespSetRistPushStop()
{
    // Back to the initial -1 and an empty URL, whatever the stop reply says.
    ristStreamId = -1;
    ristPushUrl = QString();
}

void VXNetDevice::onCmdRespSetNtpTimeSync(const QByteArray &json)
{
    ResStatusDto reply;
    if (NetDeviceHelper::jsonByteArrayToObj(json, reply) != 0) {
        qCritical().nospace() << "onCmdRespSetNtpTimeSync jsonByteArrayToObj err, index:" << index;
        return;
    }
    // A failed sync leaves ntpSynced as it was, so an earlier success is not undone.
    if (!reply.status) {
        qWarning().nospace().noquote() << "ntp sync failed(ignored), deviceName:" << deviceName << ", index:" << index
                                       << ", ntpSynced stays:" << ntpSynced.load();
        return;
    }
    // exchange fires the callback only on the first success since the flag was last cleared, for
    // example by switchState on leaving the verified state.
    if (!ntpSynced.exchange(true)) {
        qInfo().nospace().noquote() << "ntp sync succeeded(first), deviceName:" << deviceName << ", index:" << index;
        if (ntpSyncedCb)
            ntpSyncedCb(deviceName, index);
    }
}

void VXNetDevice::armCmdResp(int cmd)
{
    std::lock_guard<std::mutex> lock(respMutex);
    // Removing any kept reply keeps a stale answer from an earlier request from being returned.
    respWaiting.insert(cmd, true);
    respMap.remove(cmd);
}

QByteArray VXNetDevice::waitCmdResp(int cmd, unsigned int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(respMutex);
    // If already armed, a reply that arrived since arming is still in respMap and is returned at
    // once.
    if (!respWaiting.value(cmd, false)) {
        respWaiting.insert(cmd, true);
        respMap.remove(cmd);
    }
    const Clock::time_point now = Clock::now();
    const Clock::duration wait = std::chrono::milliseconds(timeoutMs);
    // The deadline is clamped so that now + wait cannot overflow the clock's range.
    const Clock::time_point deadline = wait > Clock::time_point::max() - now ? Clock::time_point::max() : now + wait;
    // The predicate is checked first and after every wakeup, so a reply already present returns at
    // once and spurious wakeups are ignored.
    respCond.wait_until(lock, deadline, [&] { return respMap.contains(cmd); });
    // Disarmed either way, so later replies for cmd are no longer kept. take returns an empty
    // QByteArray on timeout.
    respWaiting.insert(cmd, false);
    return respMap.take(cmd);
}

// ---- entry points of the link library

void VXNetDevice::dispatchCmdResp(unsigned int index, int cmd, QByteArray json)
{
    // A reply whose index matches no device is dropped.
    if (const std::shared_ptr<VXNetDevice> device = NetDeviceManager::getInstance()->getNetDevice(index))
        device->onCmdResp(cmd, std::move(json));
}

void VXNetDevice::dispatchHeartbeatResp(unsigned int index)
{
    if (const std::shared_ptr<VXNetDevice> device = NetDeviceManager::getInstance()->getNetDevice(index))
        device->onHeartbeatResp();
}

void VXNetDevice::dispatchVerifyResp(unsigned int index, bool ok)
{
    if (const std::shared_ptr<VXNetDevice> device = NetDeviceManager::getInstance()->getNetDevice(index))
        device->onVerifyResp(ok);
}

int VXNetDevice::sendPacketCb(lib_ulink_init_info info, const unsigned char *frame, unsigned short length)
{
    // The manager handles every link's frames; info is passed by value, so the link's user index
    // travels with the frame.
    return NetDeviceManager::getInstance()->sendTcpPacket(info, frame, length);
}

void ulinkLogCb(lib_ulink_log_level_e level, const char *text)
{
    const QString line = QStringLiteral("ulinkLogCb:") + QString::fromUtf8(text).trimmed();
    const int severity = int(level);
    // Relies on the enum order, with more severe levels having lower values: at or below ERR logs
    // critical, WARNING logs a warning, up to INFO logs info, and anything else logs debug.
    if (severity <= LIB_ULINK_LOG_ERR)
        qCritical().noquote() << line;
    else if (severity == LIB_ULINK_LOG_WARNING)
        qWarning().noquote() << line;
    else if (severity <= LIB_ULINK_LOG_INFO)
        qInfo().noquote() << line;
    else
        qDebug().noquote() << line;
}
