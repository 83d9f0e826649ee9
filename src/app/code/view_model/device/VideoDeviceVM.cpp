/*
 * Presents the registry's cameras to QML as card records and handles the user's actions on them:
 * reordering, choosing the controlled camera, disconnecting, removing and switching a camera
 * between USB and Wi-Fi. Registry signals are turned into count and list change signals, and the
 * controlled key is kept in step with the registry in both directions. A reconnect of a camera
 * with no known network device first scans the network. It then waits for the first scan end, with
 * a single-shot guard timer deciding when the camera is not yet verified. The four refresh members
 * hold that one pending wait, and resetRefresh clears all of them together.
 */
#include "VideoDeviceVM.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/NetConfigManage.h"
#include "app/code/model/device/netDevice/NetworkManage.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QDebug>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// A network device's state once its link is up and its identity checked.
constexpr int kVerifiedState = 6;

const QLatin1String kOfflineBadge("qrc:res2/data/image/icon/device_page/offline/line.svg");

// Only the Connected state counts as online; every other state puts the camera in the offline tail
// of the list and gives it the offline badge.
bool isOnline(const VideoDeviceInfo &device)
{
    return device.getConnectedSta() == ConnectedSta::Connected;
}

// A null pointer counts as unverified, so a lookup result can be passed straight in.
bool isVerified(const std::shared_ptr<VXNetDevice> &net)
{
    return net && net->getState() == kVerifiedState;
}

} // namespace

VideoDeviceVM::VideoDeviceVM(QObject *parent)
    : QObject(parent)
    , registry_(VideoDeviceManage::getInstance())
    , refreshGuardTimer_(new QTimer(this))
{
    // Single-shot, so the guard fires once for each wait that scanThenConnect starts.
    refreshGuardTimer_->setSingleShot(true);

    // Signals that can change how many cameras are listed go through onDeviceListSizeChanged,
    // which emits both the count and the list signal.
    connect(registry_, &VideoDeviceManage::sigVideoDevicesSorted, this, &VideoDeviceVM::onDeviceListSizeChanged);
    connect(registry_, &VideoDeviceManage::deviceUpdated, this, &VideoDeviceVM::onDeviceListSizeChanged);
    connect(registry_, &VideoDeviceManage::deviceAdded, this, &VideoDeviceVM::onDeviceListSizeChanged);
    connect(registry_, &VideoDeviceManage::deviceRemoved, this, &VideoDeviceVM::onDeviceListSizeChanged);
    connect(registry_, &VideoDeviceManage::sigDeviceConnectedTypeChanged, this,
            &VideoDeviceVM::onDeviceListSizeChanged);
    // A status or name change only redraws the list and does not emit the count signal.
    connect(registry_, &VideoDeviceManage::sigDeviceConnectedStaChanged, this, &VideoDeviceVM::deviceListChanged);
    connect(registry_, &VideoDeviceManage::sigCustomDeviceNameChanged, this, &VideoDeviceVM::deviceListChanged);
    connect(registry_, &VideoDeviceManage::controlledDeviceChanged, this, &VideoDeviceVM::onControlledDeviceChanged);
    connect(registry_, &VideoDeviceManage::sigIsNeedUpdateFirewareChanged, this,
            &VideoDeviceVM::onIsNeedUpdateFirewareChanged);
    connect(registry_, &VideoDeviceManage::sigUsbDeviceAdded, this, &VideoDeviceVM::onUsbDeviceAdded);
    // Forwards each count change to the global hub, carrying the count as it is at the moment of
    // the signal.
    connect(this, &VideoDeviceVM::deviceCountChanged, this,
            [this] { emit VXGlobalSignalSlot::getInstance()->deviceCountChanged(deviceCount()); });
    connect(refreshGuardTimer_, &QTimer::timeout, this, &VideoDeviceVM::onRefreshGuardTimeout);

    // Only the forwarding lambda is connected at this point, so these emits publish the initial
    // count to the global hub.
    emit deviceCountChanged();
    emit deviceListChanged();
    // Picks up a camera the registry already controls, using the default empty old device.
    onControlledDeviceChanged(registry_->getControlledDevice());
}

VideoDeviceVM::~VideoDeviceVM()
{
    // Drops a scan-end connection still pending from a reconnect wait.
    QObject::disconnect(refreshScanConnection_);
}

int VideoDeviceVM::deviceCount() const
{
    // Counts every camera the registry lists, online or offline, because displayOrder shows both.
    return int(registry_->getConnectedVideoDevices().size());
}

// --- the list

QList<VideoDeviceInfo> VideoDeviceVM::displayOrder()
{
    // Online cameras come first and offline ones keep the registry's order at the end; only the
    // online part is sorted.
    QList<VideoDeviceInfo> online;
    QList<VideoDeviceInfo> offline;
    for (const VideoDeviceInfo &device : registry_->getConnectedVideoDevices())
        (isOnline(device) ? online : offline).append(device);
    // Cameras the user has not placed keep the registry's order after the
    // placed ones.
    const auto rank = [this](const VideoDeviceInfo &device) {
        const qsizetype position = runtimeOrder_.indexOf(device.getDeviceKey());
        // With runtimeOrder_ = [B, A], a camera C that is not in it gets rank 2, so the online
        // list [A, C, B] sorts stably to [B, A, C].
        return position < 0 ? runtimeOrder_.size() : position;
    };
    std::stable_sort(online.begin(), online.end(),
                     [&](const VideoDeviceInfo &a, const VideoDeviceInfo &b) { return rank(a) < rank(b); });
    return online + offline;
}

QJsonObject VideoDeviceVM::cardRecord(const VideoDeviceInfo &device)
{
    // An offline card always shows a 16 px offline icon. An online card shows a 10 px badge
    // without an icon, and only when a firmware update is needed.
    const bool offline = !isOnline(device);
    QJsonObject badge;
    if (offline) {
        badge = {{"isShow", true}, {"badgeIcon", kOfflineBadge}, {"width", 16}, {"height", 16}};
    } else {
        badge = {{"isShow", device.getIsNeedUpdateFireware()}, {"width", 10}, {"height", 10}};
    }
    return {
        {"buttonKey", device.getDeviceKey()},
        {"bgImageSource", device.getDeviceImgUrl()},
        {"bottomTagText", VideoDeviceManage::getInstance()->getDeviceDisplayName(device.getDeviceKey())},
        {"topRightTagText", QString()},
        {"isOffline", offline},
        {"isShowEnabled", offline},
        {"badgeConfig", badge},
    };
}

QList<QJsonObject> VideoDeviceVM::getDeviceGroupData()
{
    QList<QJsonObject> cards;
    for (const VideoDeviceInfo &device : displayOrder())
        cards.append(cardRecord(device));
    return cards;
}

void VideoDeviceVM::moveDeviceBefore(const QString &movingKey, const QString &referenceKey)
{
    // An empty key, or a move before itself, changes nothing.
    if (movingKey.isEmpty() || movingKey == referenceKey)
        return;
    qInfo().noquote() << "movingKey:" << movingKey << " | referenceKey:" << referenceKey;
    // The new order is built from online cameras only, so offline cameras are never placed.
    QStringList order;
    for (const VideoDeviceInfo &device : displayOrder()) {
        if (isOnline(device))
            order.append(device.getDeviceKey());
    }
    if (!order.contains(movingKey)) {
        qWarning().noquote() << "[VideoDeviceVM] moveDeviceBefore: movingKey not online, ignore:" << movingKey;
        return;
    }
    order.removeAll(movingKey);
    // An empty reference, or one that is not online, sends the camera to the end. For example,
    // moving C before A in [A, B, C] removes C to give [A, B], finds A at 0, and yields [C, A, B].
    qsizetype position = referenceKey.isEmpty() ? -1 : order.indexOf(referenceKey);
    if (position < 0)
        position = order.size();
    order.insert(position, movingKey);
    // The local copy drives displayOrder, and the registry receives the same order.
    runtimeOrder_ = order;
    registry_->setDeviceOrder(order);
    qInfo().noquote() << "[VideoDeviceVM] moveDeviceBefore:" << movingKey << "-> before"
                      << (referenceKey.isEmpty() ? QStringLiteral("<end>") : referenceKey) << "| order:"
                      << order.join(QLatin1Char(','));
    emit deviceListChanged();
}

void VideoDeviceVM::onDeviceListSizeChanged()
{
    emit deviceCountChanged();
    emit deviceListChanged();
}

void VideoDeviceVM::onIsNeedUpdateFirewareChanged(QString, bool)
{
    emit deviceListChanged();
}

// --- the controlled camera

void VideoDeviceVM::changeControlledDeviceKey(const QString &key)
{
    // Choosing the camera already shown does nothing and emits nothing.
    if (key == controlledDeviceKey_)
        return;
    qDebug().noquote() << "key:" << key;
    // The view switches at once; when the registry's confirmation arrives,
    // onControlledDeviceChanged finds the same key and emits nothing more.
    controlledDeviceKey_ = key;
    emit deviceKeyChanged();
    // The registry confirms later with controlledDeviceChanged; a key it
    // does not know stays the view's alone.
    if (const std::optional<VideoDeviceInfo> device = registry_->getVideoDeviceByKey(key))
        registry_->setControlledDevice({key, quint32(device->getDeviceIndex())});
}

void VideoDeviceVM::onControlledDeviceChanged(DeviceKeyIndexPair controlledDevice, DeviceKeyIndexPair)
{
    const std::optional<VideoDeviceInfo> device = registry_->getVideoDeviceByKey(controlledDevice.first);
    // Unknown keys and echoes of the view's own choice are ignored.
    if (!device || device->getDeviceKey() == controlledDeviceKey_)
        return;
    controlledDeviceKey_ = device->getDeviceKey();
    emit deviceKeyChanged();
}

// --- connection actions

void VideoDeviceVM::disconnectDevice(const VideoDeviceInfo &device)
{
    // A USB camera is removed by its index. A Wi-Fi camera is first marked USER_DISCONNECTED and
    // then loses its network link. Any other type is left alone.
    switch (device.getConnectedType()) {
    case ConnectedType::USB_CONNECTED:
        UsbDeviceManager::getInstance()->removeDeviceByIndex(std::uint32_t(device.getDeviceIndex()));
        break;
    case ConnectedType::WIFI_CONNECTED:
        registry_->updateDeviceConnectedType(device.getDeviceKey(), ConnectedType::USER_DISCONNECTED, 0, true);
        NetConfigManage::getInstance()->disconnectNetDev(device.getProductName(), device.getDeviceSn(),
                                                         device.getDeviceKey());
        break;
    default:
        break;
    }
}

void VideoDeviceVM::disConnect(const QString &deviceKey)
{
    if (const std::optional<VideoDeviceInfo> device = registry_->getVideoDeviceByKey(deviceKey))
        disconnectDevice(*device);
}

void VideoDeviceVM::removeDevice(const QString &key)
{
    // An empty key is resolved once, so that the lookup, the disconnect and
    // the type reset all act on the same camera even while a selection is
    // still on its way to the registry.
    QString deviceKey = key;
    // Falls back to the view's own selection first and then to the registry's controlled key.
    if (deviceKey.isEmpty())
        deviceKey = controlledDeviceKey_.isEmpty() ? registry_->getControlledDeviceKey() : controlledDeviceKey_;
    qInfo().noquote() << "removeDevice,deviceKey:" << deviceKey;
    if (deviceKey.isEmpty())
        return;
    if (const std::optional<VideoDeviceInfo> device = registry_->getVideoDeviceByKey(deviceKey))
        disconnectDevice(*device);
    qInfo().noquote() << "removeDevice,updateDeviceConnectedType to Init,deviceKey:" << deviceKey;
    // Runs even when the lookup found no camera, so the key's type is reset in every case that
    // passes the empty check.
    registry_->updateDeviceConnectedType(deviceKey, ConnectedType::NOT_CONNECTED, 0, true);

    // Control moves to the first listed camera only when the removed camera was the controlled
    // one; an empty list leaves no camera controlled.
    if (registry_->getControlledDeviceKey() != deviceKey)
        return;
    const QList<VideoDeviceInfo> listed = registry_->getConnectedVideoDevices();
    if (listed.isEmpty()) {
        registry_->setControlledDevice({QString(), 0});
    } else {
        const VideoDeviceInfo &first = listed.constFirst();
        registry_->setControlledDevice({first.getDeviceKey(), quint32(first.getDeviceIndex())});
    }
}

bool VideoDeviceVM::sureSwitchToUsb(const QString &deviceKey)
{
    return registry_->sureSwitchToUsb(deviceKey);
}

void VideoDeviceVM::reportWifiFailure(const QString &deviceKey, ConnWifiResultType type)
{
    // Every failure goes through this one call, with success false and index 0.
    registry_->connectedWithWirelessResult(false, deviceKey, true, 0, false, type);
}

void VideoDeviceVM::toggleConnectedType(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry_->getVideoDeviceByKey(deviceKey);
    // An unknown key is reported to the user as NotRegistered rather than ignored.
    if (!device) {
        reportWifiFailure(deviceKey, ConnWifiResultType::NotRegistered);
        return;
    }
    switch (device->getConnectedType()) {
    case ConnectedType::USB_CONNECTED:
        qInfo() << "ToggleConnectedType To Wireless";
        toggleToWireless(deviceKey, ConnectedType::USB_CONNECTED);
        break;
    case ConnectedType::WIFI_CONNECTED:
        qInfo() << "ToggleConnectedType To USB";
        // When the registry refuses the switch, the view is asked to show the USB-not-connected
        // dialog instead.
        if (registry_->sureSwitchToUsb(deviceKey)) {
            // The camera is a USB camera now: only its network link goes,
            // without the disconnect state of a user's disconnect.
            NetConfigManage::getInstance()->disconnectNetDev(device->getProductName(), device->getDeviceSn(),
                                                             QString());
        } else {
            emit sigShowUsbNotConnectedDlg(deviceKey);
        }
        break;
    default:
        break;
    }
}

void VideoDeviceVM::toggleToWireless(const QString &deviceKey, ConnectedType)
{
    if (!registry_->getVideoDeviceByKey(deviceKey)) {
        qWarning().noquote() << "toggleToWireless: videoDevice not found, deviceKey:" << deviceKey;
        return;
    }
    NetConfigManage *net = NetConfigManage::getInstance();
    const std::shared_ptr<VXNetDevice> netDevice = net->getNetDeviceByDeviceKey(deviceKey);
    // The fast path needs a verified network device, plus either a computer that is not on Wi-Fi
    // or a camera on the same network. It reports success immediately with the device's index.
    if (isVerified(netDevice)) {
        const bool sameNet = net->generateIsSameNetAsComputer(deviceKey);
        const bool computerOnWifi = NetworkManage::getInstance()->isComputerUseWifi();
        if (!computerOnWifi || sameNet) {
            qInfo() << "ToggleToWireless To Wireless.Tcp is connecting";
            registry_->connectedWithWirelessResult(true, deviceKey, true, netDevice->index, false,
                                                   ConnWifiResultType::Success);
            return;
        }
    }
    // Reached when the device is unverified, or when the computer is on Wi-Fi on another network;
    // the password-less check then decides.
    const WirelessConnectValidationResult validation = net->canConnectWirelessWithoutPwd(deviceKey);
    if (validation.canConnect) {
        qInfo() << "ToggleToWireless To Wireless.Tcp is not connected.to connectedWirelessWithoutPwd.";
        net->connectedWirelessWithoutPwd(deviceKey);
    } else {
        qInfo() << "ToggleToWireless.validation failed, cannot start connecting";
        reportWifiFailure(deviceKey, validation.resultType);
    }
}

void VideoDeviceVM::refreshConnect(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry_->getVideoDeviceByKey(deviceKey);
    if (!device) {
        reportWifiFailure(deviceKey, ConnWifiResultType::NotRegistered);
        return;
    }
    // A camera with a known network device is switched directly; any other camera needs a scan
    // first.
    if (NetConfigManage::getInstance()->getNetDeviceByDeviceKey(deviceKey))
        toggleToWireless(deviceKey, device->getConnectedType());
    else
        scanThenConnect(deviceKey, device->getConnectedType());
}

bool VideoDeviceVM::findDeviceIsNetConfiged(const QString &deviceKey)
{
    return registry_->isDeviceNetConfigured(deviceKey);
}

bool VideoDeviceVM::findIsComputerUseWifi()
{
    return NetworkManage::getInstance()->isComputerUseWifi();
}

// --- reconnect after a scan

void VideoDeviceVM::resetRefresh()
{
    QObject::disconnect(refreshScanConnection_);
    refreshScanConnection_ = {};
    refreshGuardTimer_->stop();
    refreshDeviceKey_.clear();
    refreshConnectedType_ = ConnectedType::NOT_CONNECTED;
}

void VideoDeviceVM::scanThenConnect(const QString &deviceKey, ConnectedType connectedType)
{
    // A repeated click for the key already waiting is ignored. A different key cancels the earlier
    // wait through resetRefresh.
    if (!refreshDeviceKey_.isEmpty() && refreshDeviceKey_ == deviceKey) {
        qInfo().noquote() << "scanThenConnect.already waiting, ignore duplicated click. deviceKey:" << deviceKey;
        return;
    }
    resetRefresh();
    const int scanResult = registry_->scanNetDevice();
    // The log treats -1 as the host having no network, so no wait is started.
    if (scanResult == -1) {
        qInfo().noquote() << "scanThenConnect.host has no net, deviceKey:" << deviceKey;
        reportWifiFailure(deviceKey, ConnWifiResultType::NoLocalNetwork);
        return;
    }
    qInfo().noquote() << "scanThenConnect.waiting for scan end, deviceKey:" << deviceKey
                      << "| scanResult:" << scanResult;
    refreshDeviceKey_ = deviceKey;
    refreshConnectedType_ = connectedType;
    // The queued connection delivers the scan end from the event loop. The guard timer starts only
    // after the key and type are stored, because both handlers read them.
    refreshScanConnection_ = connect(NetDeviceManager::getInstance(), &NetDeviceManager::deviceScanEndSig, this,
                                     &VideoDeviceVM::onRefreshScanEnd, Qt::QueuedConnection);
    refreshGuardTimer_->start(refreshGuardMs_);
}

void VideoDeviceVM::onRefreshScanEnd(qulonglong, bool)
{
    // A scan end that arrives after a reset or a timeout finds no key and is ignored.
    if (refreshDeviceKey_.isEmpty())
        return;
    const QString key = refreshDeviceKey_;
    const ConnectedType type = refreshConnectedType_;
    // Only the first scan end counts; the guard decides after it.
    QObject::disconnect(refreshScanConnection_);
    refreshScanConnection_ = {};
    const std::shared_ptr<VXNetDevice> netDevice = NetConfigManage::getInstance()->getNetDeviceByDeviceKey(key);
    if (!netDevice) {
        qInfo().noquote() << "onRefreshScanEnd.device still not found after scan, deviceKey:" << key;
        resetRefresh();
        reportWifiFailure(key, ConnWifiResultType::ReconnectFailed);
    } else if (isVerified(netDevice)) {
        qInfo().noquote() << "onRefreshScanEnd.device found and verified, to toggleToWireless. deviceKey:" << key;
        resetRefresh();
        toggleToWireless(key, type);
    } else {
        qInfo().noquote() << "onRefreshScanEnd.device found but tcp not verified yet, waiting. deviceKey:" << key
                          << "| state:" << netDevice->getState();
    }
}

void VideoDeviceVM::onRefreshGuardTimeout()
{
    // The key is copied because resetRefresh clears it.
    const QString key = refreshDeviceKey_;
    resetRefresh();
    if (key.isEmpty())
        return;
    const std::optional<VideoDeviceInfo> device = registry_->getVideoDeviceByKey(key);
    // A camera that came online during the wait gets no failure report.
    if (device && isOnline(*device)) {
        qInfo().noquote() << "onRefreshGuardTimeout.already connected, nothing to do. deviceKey:" << key;
        return;
    }
    qInfo().noquote() << "onRefreshGuardTimeout.refresh timed out, deviceKey:" << key;
    reportWifiFailure(key, ConnWifiResultType::ReconnectFailed);
}

// --- USB arrival

void VideoDeviceVM::onUsbDeviceAdded(QString deviceKey, ConnectedSta sta, ConnectedType connectedType,
                                     bool isWirelessDev)
{
    // A camera reported as Wi-Fi and connected gets the USB-connected dialog. A wireless-capable
    // camera arriving unconnected gets the wireless tips dialog, and both can fire for one
    // arrival.
    if (connectedType == ConnectedType::WIFI_CONNECTED && sta == ConnectedSta::Connected)
        emit sigShowUsbConnectedDlg(deviceKey);
    if (isWirelessDev && connectedType == ConnectedType::NOT_CONNECTED)
        emit sigShowWirelessConnectTipsDlg(deviceKey);
}
