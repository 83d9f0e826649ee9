/*
 * Connects to the network-device manager's link, reply and scan-end signals and turns them into
 * registry updates for the network cameras. A link failure on a Wi-Fi record either starts a
 * reconnect, within a per-key budget, or starts a scan when no discovered camera exists, and then
 * marks the record offline; a verified link resets the budget and reports success. A user
 * disconnect puts the key in disconnectingDevices_ with a guard timer, and it ends on the first of
 * a link failure, the guard's timeout or a cancel. Each scan end schedules a delayed check that
 * completes or fails the Wi-Fi set-up of records still configuring. The query sequences send
 * requests only while the camera's link is connected or verified.
 */
#include "NetConfigManage.h"

#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/ModelDefaultConfig.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"
#include "frameworks/qt/device/net_device/net_cmd_class/VXNetCmdHelper.h"
#include "frameworks/qt/tool/TwoPhaseInit.h"

#include <QDebug>
#include <QTimer>

namespace {

// Link states of a network camera.
constexpr int kStateInit = 0;
constexpr int kStateConnected = 3;
constexpr int kStateConnectTimeout = 4;
constexpr int kStateVerified = 6;
constexpr int kStateVerifyFail = 7;
constexpr int kStateVerifyTimeout = 8;

QDebug info()
{
    return qInfo().noquote();
}

// Init counts as a failure too, so a link that falls back to its first state ends a pending
// disconnect and uses up retry budget.
bool isFailure(int state)
{
    return state == kStateInit || state == kStateConnectTimeout || state == kStateVerifyFail
           || state == kStateVerifyTimeout;
}

// A link that is coming up or up.
bool isComingUp(int state)
{
    // Read from the camera's current state, not from the signal, so that a failure that is already
    // out of date can be ignored.
    return state == 1 || state == kStateConnected || state == 5 || state == kStateVerified;
}

bool isConnectedOrVerified(int state)
{
    return state == kStateConnected || state == kStateVerified;
}

bool isInWifiConfiguration(const VideoDeviceInfo &device)
{
    // Both the set-up flag and the configuring state must hold; a record that only has the flag
    // set does not count.
    return device.getIsInConfigWireless() && device.getConfiguringNetInfo().configNetSta == 1;
}

VideoDeviceManage *registry()
{
    return VideoDeviceManage::getInstance();
}

NetDeviceManager *netManager()
{
    return NetDeviceManager::getInstance();
}

void logScannedDevices(const char *sizeLabel, const char *productLabel)
{
    // The list is copied once and then logged, so its size and the names come from the same
    // snapshot.
    const QList<std::shared_ptr<VXNetDevice>> devices = netManager()->getNetDevices();
    info() << sizeLabel << devices.size();
    for (const std::shared_ptr<VXNetDevice> &device : devices)
        info() << productLabel << device->deviceName;
}

} // namespace

// --- life cycle ------------------------------------------------------------

NetConfigManage *NetConfigManage::getInstance()
{
    static NetConfigManage instance;
    // The signal connections are made in initialize, which is passed to twoPhaseInit, rather than
    // in the constructor.
    return twoPhaseInit(instance, [] { instance.initialize(); });
}

NetConfigManage::NetConfigManage()
    : scanEndChecks_(new QObject(this))
{
    // The metatype is registered so that QList<SupportVideoParam> can travel through queued signal
    // connections.
    qRegisterMetaType<QList<SupportVideoParam>>("QList<SupportVideoParam>");
}

NetConfigManage::~NetConfigManage()
{
    dropDisconnects();
}

void NetConfigManage::dropDisconnects()
{
    // Timers are stopped and deleted at once, not through deleteLater, and neither
    // sigFinishDisconnecting nor a registry update is sent for the keys that are dropped.
    for (QTimer *timer : std::as_const(disconnectTimers_)) {
        timer->stop();
        delete timer;
    }
    disconnectTimers_.clear();
    disconnectingDevices_.clear();
}

void NetConfigManage::resetForTests()
{
    // Deleting the context object disconnects every singleShot functor that was aimed at it, so
    // the checks from an earlier test's scans never run.
    delete scanEndChecks_;
    scanEndChecks_ = new QObject(this);
    dropDisconnects();
    connRetryCounts_.clear();
    disconnectGuardMs_ = kDisconnectGuardMs;
    scanEndDelayMs_ = kScanEndDelayMs;
}

void NetConfigManage::initialize()
{
    NetDeviceManager *net = netManager();
    // Queued connections run the slots later from the event loop, so the camera's state may have
    // moved on by the time a slot reads it.
    connect(net, &NetDeviceManager::connStaChgSig, this, &NetConfigManage::onConnStaChanged, Qt::QueuedConnection);
    connect(net, &NetDeviceManager::cmdRespRecvSig, this, &NetConfigManage::onRespRecv, Qt::QueuedConnection);
    connect(net, &NetDeviceManager::deviceScanEndSig, this, &NetConfigManage::onDeviceScanEnd,
            Qt::QueuedConnection);
}

void NetConfigManage::installRegistryHooks()
{
    DeviceRegistryHooks &hooks = deviceRegistryHooks();
    // The hooks capture nothing and look up the singleton on every call.
    hooks.getNetDeviceByProductName = [](const QString &productName, const QString &serial) {
        return getInstance()->findNetDevice(productName, serial);
    };
    hooks.generateConnStaByProductName = [](const QString &productName) {
        return getInstance()->generateConnStaByProductName(productName);
    };
    hooks.updateConnStaByProductName = [](const QString &productName) {
        getInstance()->updateConnStaByProductName(productName);
    };
    hooks.finishDisconnect = [](const QString &deviceKey) { getInstance()->finishDisconnect(deviceKey); };
    hooks.netSendGetStaNetInfo = [](const QString &deviceKey) { getInstance()->sendGetStaNetInfo(deviceKey); };
    hooks.refreshIsSameNetAsComputer = [](const QString &deviceKey) {
        getInstance()->refreshIsSameNetAsComputer(deviceKey);
    };
}

// --- lookups ---------------------------------------------------------------

std::shared_ptr<VXNetDevice> NetConfigManage::getNetDeviceByDeviceKey(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return nullptr;
    return findNetDevice(device->getProductName(), device->getDeviceSn());
}

std::shared_ptr<VXNetDevice> NetConfigManage::findNetDevice(const QString &productName,
                                                            const QString &deviceSn) const
{
    for (const std::shared_ptr<VXNetDevice> &device : netManager()->getNetDevices()) {
        // Every serial number ends with the empty text: a camera without a
        // name would take any record's settings.
        if (device->deviceName.isEmpty())
            continue;
        // The first camera in list order wins, either by an exact product-name match or by a name
        // at the end of the serial number, so a serial "X1234" matches a camera named "1234".
        if (device->deviceName == productName || deviceSn.endsWith(device->deviceName))
            return device;
    }
    return nullptr;
}

std::shared_ptr<VXNetDevice> NetConfigManage::netDeviceByRecordIndex(const QString &deviceKey, bool log) const
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return nullptr;
    if (log)
        info() << "VXNetCmdHelper::getStaNetInfo.deviceKey:" << deviceKey;
    // This looks the camera up by the record's stored index, with no matching by name, so a stale
    // index finds whatever camera now holds that slot.
    return netManager()->getNetDevice(unsigned(device->getDeviceIndex()));
}

// --- sequences -------------------------------------------------------------

void NetConfigManage::initDeviceConfig(int index)
{
    const std::shared_ptr<VXNetDevice> net = netManager()->getNetDevice(unsigned(index));
    if (!net || !isConnectedOrVerified(net->getState()))
        return;
    // Identity comes first; renaming is turned off before the alias is asked for, and
    // queryDeviceStatus checks the link again itself.
    VXNetCmdHelper::getBasicInfo(net);
    if (const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByIndex(index)) {
        // Renaming stays off until the camera has told its alias.
        registry()->updateDeviceSupportRename(device->getDeviceKey(), false);
        sendGetDeviceAlias(device->getDeviceKey());
    }
    VXNetCmdHelper::getFuncSta(net);
    VXNetCmdHelper::getStaNetInfo(net);
    VXNetCmdHelper::getVersionInfo(net);
    VXNetCmdHelper::getDeviceVersion(net);
    queryDeviceStatus(index);
}

void NetConfigManage::queryDeviceStatus(int index)
{
    using namespace VXNetCmdHelper;
    std::shared_ptr<VXNetDevice> net = netManager()->getNetDevice(unsigned(index));
    if (!net || !isConnectedOrVerified(net->getState()))
        return;
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByIndex(index);
    getDeviceMode(net);
    if (device) {
        const DeviceType type = device->getDeviceType();
        // The meter mode is asked for only when the model has meter modes, and the power-on
        // position mode only with the preset capability.
        if (ModelDefaultConfig::getInstance().hasMeterModes(type))
            getImageMeterMode(net);
        if (DeviceCapabilityConfig::getInstance().hasCapability(type, CAP_PRESET_POS))
            sendGetMotorPowerOnDefaultPosMode(device->getDeviceKey());
    }
    getAutoShutdownTime(net);
    getPrivacyModeTriggerTime(net);
    getGestureRecognition(net, kPalmGesture);
    getImageFlipSwitch(net);
    getImageHdrSwitch(net);
    getAudioMode(net);
    // The camera is looked up again and its link checked again before the microphone and gain
    // requests.
    net = netManager()->getNetDevice(unsigned(index));
    if (net && isConnectedOrVerified(net->getState())) {
        getMicrophoneInUse(net);
        getAudioGain(net, kMicGainType);
    }
    getAgcEnableSta(net);
    getSdcardInfo(net, kSdCardId);
    getSdcardRecordParam(net);
    getSdcardRecordStatus(net);
    getSdcardRecordMaxDuration(net);
    getSdcardRecordSupportParam(net);
    getBatteryLevel(net);
    getChargeStatus(net);
    getUsbInsertStatus(net);
    getUsbAutoPowerOnEnable(net);
    getLedLightBrightness(net, int(LedIndicatorType::Status));
    getLedLightBrightness(net, int(LedIndicatorType::Battery));
    getKeyShortFunc(net, kPowerKey);
    // The clock sync goes through the manager by index, not through the camera object.
    netManager()->setNtpInfo(unsigned(index));
}

// --- link states ---------------------------------------------------------------

void NetConfigManage::onConnStaChanged(QString deviceName, uint index, int from, int to)
{
    info() << "onConnStaChanged.deviceName：" << deviceName << "| from:" << from << "| to:" << to
           << "| VerifiedId is:" << kStateVerified << "| deviceIndex:" << index;
    // The signal's device name is matched against the records' product names; a camera without a
    // record is only logged.
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByProductName(deviceName);
    if (!device) {
        info() << "onConnStaChanged.Not Find Device";
        return;
    }
    const QString deviceKey = device->getDeviceKey();
    const ConnectedType connectedType = device->getConnectedType();
    info() << "onConnStaChanged.isInConfigWireless ：" << device->getIsInConfigWireless()
           << "| configNetSta:" << int(device->getConfiguringNetInfo().configNetSta);
    info() << "onConnStaChanged.connectedType:" << int(connectedType)
           << "| currentConnectedSta：" << int(device->getConnectedSta());
    const bool inConfig = isInWifiConfiguration(*device);
    const bool failed = isFailure(to);

    // While the user's disconnect is pending, only the link's end counts.
    if (disconnectingDevices_.contains(deviceKey)) {
        if (failed) {
            info() << "[NetConfigManage] TCP disconnect confirmed for user-disconnecting device:" << deviceKey;
            finishDisconnect(deviceKey);
        }
        return;
    }
    // Only records on Wi-Fi, or records in the middle of Wi-Fi set-up, react to link changes.
    if (connectedType != ConnectedType::WIFI_CONNECTED && !inConfig) {
        info() << "onConnStaChanged.Not WIFI_CONNECTED.And Not InConfigWireless";
        return;
    }

    if (failed) {
        const std::shared_ptr<VXNetDevice> net = netManager()->getNetDevice(index);
        // With a budget of 3, counts 0, 1 and 2 each allow one more reconnect; at the fourth
        // failure in a row the count is 3 and the code goes straight on to the offline handling
        // below.
        const bool budgetLeft = connRetryCounts_.value(deviceKey) < kConnRetryBudget;
        if (net) {
            const int state = net->getState();
            if (isComingUp(state)) {
                info() << "[NetConfigManage] stale disconnect signal ignored, device sta:" << state;
                return;
            }
            // A reconnect does not return: the failure handling further down still runs and marks
            // the record Init until the link is verified.
            if (budgetLeft) {
                registry()->updateDeviceIsSavedByDeviceKey(deviceKey, true);
                ++connRetryCounts_[deviceKey];
                info() << "retry connectManually";
                net->connectManually();
            }
        } else if (budgetLeft) {
            registry()->updateDeviceIsSavedByDeviceKey(deviceKey, false);
            registry()->scanNetDevice();
            return;
        }
    }

    if (to == kStateVerified) {
        info() << "onConnStaChanged Connect Verified.notify connectedWithWireless succeed. update all about "
                  "wireless online.";
        // A verified link clears the retry budget before success is reported.
        connRetryCounts_.remove(deviceKey);
        registry()->connectedWithWirelessResult(true, deviceKey, true, index, false,
                                                ConnWifiResultType::NoParticularReason);
        // The record is read again after the result is reported, and the camera is looked up by
        // its current name and serial.
        if (const std::optional<VideoDeviceInfo> now = registry()->getVideoDeviceByKey(deviceKey)) {
            if (const std::shared_ptr<VXNetDevice> net = findNetDevice(now->getProductName(), now->getDeviceSn()))
                VXNetCmdHelper::getRistPushSupportParam(net);
        }
        return;
    }

    if (failed) {
        info() << "onConnStaChanged Connect Failed.";
        if (inConfig) {
            info() << "onConnStaChanged Connect Failed.isInConfigWirelessFlag notify connectedWithWireless failed. "
                      "update all about wireless offline.";
            // A failed set-up reports index 0, since no camera link is usable.
            registry()->connectedWithWirelessResult(false, deviceKey, true, 0, false,
                                                    ConnWifiResultType::NoParticularReason);
        }
        if (connectedType == ConnectedType::WIFI_CONNECTED) {
            info() << "onConnStaChanged Connect Failed.updateDeviceConnectedSta Init";
            registry()->updateDeviceConnectedSta(deviceKey, ConnectedSta::Init);
        }
    }
}

void NetConfigManage::onDeviceScanEnd(qulonglong tid, bool autoFlag)
{
    info() << "onDeviceScanEnd.tid:" << tid << "| autoFlag:" << autoFlag;
    logScannedDevices("onDeviceScanEnd,scanned devicesList size:", "onDeviceScanEnd,scanned device product:");
    // Each scan end schedules its own check, so two scans close together give two checks.
    QTimer::singleShot(scanEndDelayMs_, scanEndChecks_, [this] { checkScannedConfigDevices(); });
}

void NetConfigManage::checkScannedConfigDevices()
{
    logScannedDevices("QTimer onDeviceScanEnd,scanned devicesList size:",
                      "QTimer onDeviceScanEnd,scanned device product:");
    for (const VideoDeviceInfo &device : registry()->getInConfigWirelessVideoDevices()) {
        info() << "onDeviceScanEnd InConfigWirelessDevices.productName:" << device.getProductName()
               << "| deviceSn:" << device.getDeviceSn();
        // A camera found makes the registry add it again; a record in set-up that no scan found is
        // marked unsaved and reported as a failed connection.
        if (const std::shared_ptr<VXNetDevice> net = findNetDevice(device.getProductName(), device.getDeviceSn())) {
            info() << "onDeviceScanEnd find netDevice";
            registry()->onNetDeviceAdded(net->deviceModel, net->deviceName, net->index);
        } else {
            info() << "onDeviceScanEnd not find netDevice";
            registry()->updateDeviceIsSavedByDeviceKey(device.getDeviceKey(), false);
            registry()->connectedWithWirelessResult(false, device.getDeviceKey(), true, 0, false,
                                                    ConnWifiResultType::NoParticularReason);
        }
    }
}

// --- the user's disconnect ---------------------------------------------------

void NetConfigManage::disconnectNetDev(const QString &productName, const QString &deviceSn, const QString &deviceKey)
{
    if (const std::shared_ptr<VXNetDevice> net = findNetDevice(productName, deviceSn)) {
        info() << "disConnect.netDevice->disconnectManually();";
        net->disconnectManually();
    }
    // The disconnecting state starts even when no camera was found; in that case only the guard or
    // a cancel can end it.
    if (!deviceKey.isEmpty())
        startDisconnecting(deviceKey);
}

void NetConfigManage::startDisconnecting(const QString &deviceKey)
{
    if (deviceKey.isEmpty())
        return;
    // The earlier guard is stopped first, so a repeated start gives one timer with the full
    // interval; the signal is sent on every start.
    stopDisconnectTimer(deviceKey);
    disconnectingDevices_.insert(deviceKey);
    emit sigStartDisconnecting(deviceKey);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(disconnectGuardMs_);
    // The key is captured by value, so the timeout still finishes the right key after the map
    // entry has gone.
    connect(timer, &QTimer::timeout, this, [this, deviceKey] {
        info() << "[NetConfigManage] disconnect timeout, force finish for:" << deviceKey;
        finishDisconnect(deviceKey);
    });
    disconnectTimers_.insert(deviceKey, timer);
    timer->start();
}

void NetConfigManage::finishDisconnect(const QString &deviceKey)
{
    // A link failure and the guard can both arrive; only the first one stops the timer, clears the
    // budget, signals and marks the record Init.
    if (!disconnectingDevices_.contains(deviceKey))
        return;
    stopDisconnectTimer(deviceKey);
    disconnectingDevices_.remove(deviceKey);
    connRetryCounts_.remove(deviceKey);
    emit sigFinishDisconnecting(deviceKey);
    registry()->updateDeviceConnectedSta(deviceKey, ConnectedSta::Init);
}

void NetConfigManage::cancelDisconnect(const QString &deviceKey)
{
    // A cancel ends the disconnect just as its completion does, with the same signal and the
    // record set to Init.
    finishDisconnect(deviceKey);
}

void NetConfigManage::stopDisconnectTimer(const QString &deviceKey)
{
    QTimer *timer = disconnectTimers_.take(deviceKey);
    if (!timer)
        return;
    timer->stop();
    // deleteLater is used because this can run from inside the timer's own timeout handler, where
    // deleting it at once would destroy the sender in the middle of its signal.
    timer->deleteLater();
}

// --- connection state by product name -------------------------------------------

std::optional<ConnectedSta> NetConfigManage::generateConnStaByProductName(const QString &productName) const
{
    // Although the method is const, it can start a scan or a connect as side effects.
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByProductName(productName);
    if (!device)
        return std::nullopt;
    const std::shared_ptr<VXNetDevice> net = findNetDevice(productName, device->getDeviceSn());
    if (!net) {
        registry()->scanNetDevice();
        return std::nullopt;
    }
    // Only the verified state counts as Connected; a connected but unverified link is asked to
    // connect again and reported as Init.
    if (net->getState() == kStateVerified)
        return ConnectedSta::Connected;
    info() << "updateConnStaByProductName Tcp Not Connected! To Connect Tcp";
    net->connectManually();
    return ConnectedSta::Init;
}

void NetConfigManage::updateConnStaByProductName(const QString &productName)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByProductName(productName);
    if (!device)
        return;
    const QString deviceKey = device->getDeviceKey();
    const std::shared_ptr<VXNetDevice> net = findNetDevice(productName, device->getDeviceSn());
    if (!net) {
        info() << "updateConnStaByProductName.not find netDevice";
        registry()->updateDeviceIsSavedByDeviceKey(deviceKey, false);
        registry()->scanNetDevice();
        return;
    }
    // The record takes the camera's current index and is marked saved before its state is
    // compared; the comparison uses the state read before this write.
    VideoDeviceInfo updated = *device;
    updated.setDeviceIndex(int(net->index));
    updated.setIsSaved(true);
    registry()->updateVideoDeviceByKey(deviceKey, updated);

    const bool recordConnected = device->getConnectedSta() == ConnectedSta::Connected;
    const bool linkVerified = net->getState() == kStateVerified;
    // For an unverified link the code reconnects, and sets Init only if the record said Connected;
    // for a verified link it sets Connected only if the record did not already say so, and makes
    // no change otherwise.
    if (!linkVerified) {
        info() << "updateConnStaByProductName Tcp Not Connected! To Connect Tcp";
        net->connectManually();
        if (recordConnected)
            registry()->updateDeviceConnectedSta(deviceKey, ConnectedSta::Init);
    } else if (!recordConnected) {
        info() << "updateConnStaByProductName Tcp Connected! To updateDeviceConnectedSta";
        registry()->updateDeviceConnectedSta(deviceKey, ConnectedSta::Connected);
    }
}

void NetConfigManage::onResetFactoryResult(const QString &deviceKey, bool isSuccess, bool isRestart)
{
    // Only a successful reset without a restart, for a non-empty key on Wi-Fi, re-queries;
    // queryDeviceStatus then checks the link again itself.
    if (!isSuccess || isRestart || deviceKey.isEmpty())
        return;
    if (registry()->getConnectedType(deviceKey) != ConnectedType::WIFI_CONNECTED)
        return;
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    info() << "[NetConfigManage] onResetFactoryResult: refresh net config, device:" << deviceKey;
    queryDeviceStatus(device->getDeviceIndex());
}
