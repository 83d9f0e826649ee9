/*
 * Presents the wireless cameras known to the device registry as a list model for QML and carries
 * the Wi-Fi set-up state around them. The list is filled from the registry at construction and
 * then follows its added and removed signals; per-device signals edit the matching entry in place.
 * QML requests go on to the registry or the network configuration manager. The connect and
 * disconnect states are entered on request and left when the managers report back.
 * getDeviceGroupData builds a separate list from the USB devices, each looked up in the registry.
 */
#include "WirelessDeviceModel.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/NetConfigManage.h"
#include "app/code/model/device/netDevice/NetworkManage.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QDebug>
#include <QVariantMap>

namespace {

QDebug info()
{
    return qInfo().noquote().nospace() << "[WirelessDeviceModel] ";
}

NetConfigManage *netConfig()
{
    return NetConfigManage::getInstance();
}

} // namespace

// The registry pointer is taken once here and used for the model's whole lifetime.
WirelessDeviceModel::WirelessDeviceModel(QObject *parent)
    : QAbstractListModel(parent)
    , registry_(VideoDeviceManage::getInstance())
{
    connect(registry_, &VideoDeviceManage::wirelessDeviceAdded, this, &WirelessDeviceModel::onWirelessDeviceAdded);

    // Non-wireless devices are skipped. The count and list signals emitted in this loop reach no
    // receiver, since nothing can connect to them before the constructor returns.
    for (const VideoDeviceInfo &device : registry_->getConnectedVideoDevices()) {
        if (!VideoDeviceManage::isWirelessDevice(device.getDeviceType()))
            continue;
        devices_.append(device);
        emit deviceCountChanged();
        emit deviceListChanged();
    }

    connect(registry_, &VideoDeviceManage::wirelessDeviceRemoved, this,
            &WirelessDeviceModel::onWirelessDeviceRemoved);
    connect(registry_, &VideoDeviceManage::sigConnectedWifiResult, this,
            &WirelessDeviceModel::onConnectedWifiResult);
    connect(registry_, &VideoDeviceManage::sigDeviceIsSameNetAsComputerChanged, this,
            &WirelessDeviceModel::onDeviceIsSameNetAsComputerChanged);
    connect(registry_, &VideoDeviceManage::sigDeviceConfiguringNetInfoChanged, this,
            &WirelessDeviceModel::onDeviceConfiguringNetInfoChanged);
    connect(registry_, &VideoDeviceManage::sigDeviceConfiguringNetInfoReseted, this,
            &WirelessDeviceModel::onDeviceConfiguringNetInfoReseted);
    connect(registry_, &VideoDeviceManage::sigDeviceBatteryLevelChanged, this,
            &WirelessDeviceModel::onDeviceBatteryLevelChanged);
    connect(registry_, &VideoDeviceManage::sigDeviceIsChargingChanged, this,
            &WirelessDeviceModel::onDeviceIsChargingChanged);
    connect(registry_, &VideoDeviceManage::sigDeviceIsUsedChanged, this, &WirelessDeviceModel::onDeviceIsUsedChanged);
    // Emitted on a pool thread; queued to this one.
    connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::wifiNameReady, this,
            &WirelessDeviceModel::onComputerWifiChanged);
    connect(netConfig(), &NetConfigManage::sigStartDisconnecting, this, &WirelessDeviceModel::onStartDisconnecting);
    connect(netConfig(), &NetConfigManage::sigFinishDisconnecting, this,
            &WirelessDeviceModel::onFinishDisconnecting);
}

// --- the list -----------------------------------------------------------------

int WirelessDeviceModel::rowCount(const QModelIndex &) const
{
    return int(devices_.size());
}

QVariant WirelessDeviceModel::data(const QModelIndex &index, int role) const
{
    // Rows outside the list and unknown roles give an invalid QVariant, which QML reads as
    // undefined.
    if (!index.isValid() || index.row() < 0 || index.row() >= devices_.size())
        return {};
    const VideoDeviceInfo &device = devices_.at(index.row());
    switch (role) {
    case KeyRole:
        return device.getDeviceKey();
    case TypeRole:
        return uint(device.getDeviceType());
    case NameRole:
        return device.getDeviceName();
    case VersionRole:
        return device.getDeviceVersion();
    case ImgUrlRole:
        return device.getDeviceImgUrl();
    case BatteryLevelRole:
        return device.getBatteryLevel();
    case IsSavedRole:
        return device.getIsSaved();
    default:
        return {};
    }
}

// These are the names QML delegates bind to; the same keys appear, with more, in the maps built by
// getDeviceGroupData.
QHash<int, QByteArray> WirelessDeviceModel::roleNames() const
{
    return {
        {KeyRole, "key"},
        {TypeRole, "type"},
        {NameRole, "name"},
        {VersionRole, "version"},
        {ImgUrlRole, "imgUrl"},
        {BatteryLevelRole, "batteryLevel"},
        {IsSavedRole, "isSaved"},
    };
}

int WirelessDeviceModel::deviceCount() const
{
    const int count = int(devices_.size());
    qDebug().noquote().nospace() << "[WirelessDeviceModel] deviceCount:" << count;
    return count;
}

void WirelessDeviceModel::appendDevice(const VideoDeviceInfo &device)
{
    // Rows are announced so that a view of them stays in step with the
    // list, as removals are.
    const int row = int(devices_.size());
    beginInsertRows(QModelIndex(), row, row);
    devices_.append(device);
    endInsertRows();
    emit deviceCountChanged();
    emit deviceListChanged();
}

void WirelessDeviceModel::onWirelessDeviceAdded(VideoDeviceInfo device)
{
    appendDevice(device);
}

void WirelessDeviceModel::onWirelessDeviceRemoved(QString deviceKey)
{
    removeDevice(deviceKey);
}

void WirelessDeviceModel::removeDevice(QString key)
{
    // Only the first entry with the key is removed; an unknown key changes nothing and emits
    // nothing.
    for (int row = 0; row < devices_.size(); ++row) {
        if (devices_.at(row).getDeviceKey() != key)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        devices_.removeAt(row);
        endRemoveRows();
        emit deviceCountChanged();
        emit deviceListChanged();
        return;
    }
}

// An unknown key gives an invalid QVariant; a known one gives the listed device wrapped by value.
QVariant WirelessDeviceModel::getDevice(QString key)
{
    for (const VideoDeviceInfo &device : std::as_const(devices_)) {
        if (device.getDeviceKey() == key)
            return QVariant::fromValue(device);
    }
    return {};
}

void WirelessDeviceModel::clearAllDevices()
{
    // A model reset tells views to drop every row at once instead of one removal each.
    beginResetModel();
    devices_.clear();
    endResetModel();
    emit deviceCountChanged();
    emit deviceListChanged();
}

void WirelessDeviceModel::loadFromManage()
{
    // The registry's wireless list replaces the whole list in one reset, since the old and new
    // rows need not line up.
    const QList<VideoDeviceInfo> connected = registry_->getWirelessDeviceList();
    beginResetModel();
    devices_ = connected;
    endResetModel();
    // The count and the group follow the list like on every other change.
    emit deviceCountChanged();
    emit deviceListChanged();
}

// Edits the first listed device with the key; an unknown key does nothing. Views learn of an edit
// only through deviceListChanged, since no dataChanged is emitted.
void WirelessDeviceModel::editListed(const QString &deviceKey, const std::function<void(VideoDeviceInfo &)> &edit)
{
    for (VideoDeviceInfo &device : devices_) {
        if (device.getDeviceKey() != deviceKey)
            continue;
        edit(device);
        emit deviceListChanged();
        return;
    }
}

void WirelessDeviceModel::onDeviceBatteryLevelChanged(QString deviceKey, uchar val)
{
    editListed(deviceKey, [val](VideoDeviceInfo &device) { device.setBatteryLevel(val); });
}

void WirelessDeviceModel::onDeviceIsChargingChanged(QString deviceKey, bool isCharging)
{
    editListed(deviceKey, [isCharging](VideoDeviceInfo &device) { device.setIsCharging(isCharging); });
}

void WirelessDeviceModel::onDeviceIsUsedChanged(QString deviceKey, bool isUsed)
{
    editListed(deviceKey, [isUsed](VideoDeviceInfo &device) { device.setIsUsed(isUsed); });
}

void WirelessDeviceModel::onDeviceConfiguringNetInfoChanged(QString deviceKey, ConfiguringNetInfo netInfo)
{
    // netInfo is captured by reference; the edit runs before this slot returns, so the reference
    // is still alive.
    editListed(deviceKey, [&netInfo](VideoDeviceInfo &device) { device.setConfiguringNetInfo(netInfo); });
}

void WirelessDeviceModel::onDeviceIsSameNetAsComputerChanged(const QString &deviceKey, bool isSame)
{
    editListed(deviceKey, [isSame](VideoDeviceInfo &device) { device.setIsSameNetAsComputer(isSame); });
}

// Clears the network entries of every listed device, then emits once for the whole list, even when
// it is empty.
void WirelessDeviceModel::onDeviceConfiguringNetInfoReseted()
{
    for (VideoDeviceInfo &device : devices_) {
        ConfiguringNetInfo netInfo = device.getConfiguringNetInfo();
        netInfo.clearNetInfo();
        device.setConfiguringNetInfo(netInfo);
    }
    emit deviceListChanged();
}

// --- the group of USB-attached wireless cameras ------------------------------------

QVariantList WirelessDeviceModel::getDeviceGroupData()
{
    // Read once for the whole group, not per device.
    const QString hostWifiName = NetworkManage::getInstance()->hostWifiName();
    QVariantList group;
    // The group follows the order of the USB devices, not the list model, and holds only those the
    // registry knows as wireless.
    for (const VXUsbDevice &usb : UsbDeviceManager::getInstance()->getVxUsbDevices()) {
        const QString key = VideoDeviceManage::generateDeviceKey(
            usb.vendorId, usb.productId, QString::fromStdString(usb.serialNumber), usb.realProductId);
        const std::optional<VideoDeviceInfo> device = registry_->getVideoDeviceByKey(key);
        // A device the registry does not know (yet) hides none after it.
        if (!device || !VideoDeviceManage::isWirelessDevice(device->getDeviceType()))
            continue;
        NetInfo entry;
        // Configured means the computer's current Wi-Fi is among the device's entries and is
        // saved; with no host Wi-Fi name the lookup is skipped and the answer is false.
        const bool isConfigured = !hostWifiName.isEmpty()
                                  && device->getConfiguringNetInfo().findNetInfo(hostWifiName, entry) && entry.isSaved;
        group.append(QVariantMap{
            {QStringLiteral("key"), device->getDeviceKey()},
            {QStringLiteral("type"), uint(device->getDeviceType())},
            {QStringLiteral("name"), device->getDeviceName()},
            {QStringLiteral("version"), device->getDeviceVersion()},
            {QStringLiteral("imgUrl"), device->getDeviceImgUrl()},
            {QStringLiteral("batteryLevel"), device->getBatteryLevel()},
            {QStringLiteral("batteryReported"), device->getBatteryReported()},
            {QStringLiteral("isCharging"), device->getIsCharging()},
            {QStringLiteral("isSaved"), device->getIsSaved()},
            {QStringLiteral("isSameNetAsComputer"), device->getIsSameNetAsComputer()},
            {QStringLiteral("productName"), device->getProductName()},
            {QStringLiteral("computerWiFiIsConfigured"), isConfigured},
        });
    }
    return group;
}

// --- requests ------------------------------------------------------------------

void WirelessDeviceModel::scanWifi(QString key)
{
    registry_->scanWifiList(key);
}

void WirelessDeviceModel::connectedNetwork(QString key, QString ssid, QString bssid, QString psk, bool isEncrypted,
                                           bool isSaved)
{
    // The pass phrase is left out of the log.
    info() << "connectedNetwork.deviceKey:" << key << " | ssid:" << ssid << " | isEncrypted:" << isEncrypted
           << " | isSaved:" << isSaved;
    // Entered before the manager runs: it may report the outcome at once,
    // and that report ends the state. Every outcome arrives as a result.
    enterConnecting(key);
    // The arguments are handed on unchanged; the outcome comes back through the registry's result
    // signal to onConnectedWifiResult.
    netConfig()->connectedWithWireless(key, ssid, bssid, psk, isEncrypted, isSaved);
}

void WirelessDeviceModel::connectedWithUsb(QString key)
{
    registry_->connectedWithUsb(key);
}

void WirelessDeviceModel::scanNetDevice()
{
    registry_->scanNetDevice();
}

void WirelessDeviceModel::checkConnStaByProductName(QString productName)
{
    netConfig()->updateConnStaByProductName(productName);
}

void WirelessDeviceModel::connectedNetworkWithoutPwd(QString deviceKey)
{
    info() << "connectedNetworkWithoutPwd.deviceKey:" << deviceKey;
    // A failed check changes no state, so no busy state is shown.
    if (!netConfig()->canConnectWirelessWithoutPwd(deviceKey).canConnect) {
        info() << "connectedNetworkWithoutPwd.validation failed, cannot start connecting";
        return;
    }
    enterConnecting(deviceKey);
    // When the manager reports that it did not start, the busy state entered just before is left
    // again at once.
    if (!netConfig()->connectedWirelessWithoutPwd(deviceKey))
        leaveConnecting();
}

bool WirelessDeviceModel::generateIsSameNetAsComputer(QString deviceKey)
{
    return netConfig()->generateIsSameNetAsComputer(deviceKey);
}

void WirelessDeviceModel::updateDeviceIsSameNetAsComputer(QString deviceKey, bool isSaved)
{
    registry_->updateDeviceIsSameNetAsComputer(deviceKey, isSaved);
}

void WirelessDeviceModel::refreshIsSameNetAsComputer(QString deviceKey)
{
    netConfig()->refreshIsSameNetAsComputer(deviceKey);
}

void WirelessDeviceModel::cancelConnectWireless(QString deviceKey)
{
    info() << "cancelConnectWireless called for deviceKey:" << deviceKey;
    // The busy state is left at once, without waiting for the manager; a later result leaves it
    // again, which the setters turn into a no-op.
    leaveConnecting();
    // The registry is told the device is no longer in wireless set-up.
    registry_->updateDeviceIsInConfigWireless(deviceKey, false);
}

void WirelessDeviceModel::cancelDisconnect(QString deviceKey)
{
    netConfig()->cancelDisconnect(deviceKey);
}

void WirelessDeviceModel::toShowConfigWifiDlg(QString deviceKey, QString deviceName, QString deviceImgUrl)
{
    // Lets QML open the set-up dialog through the same signal that the EmptySsid result uses.
    emit sigShowConfigWifiDlg(deviceKey, deviceName, deviceImgUrl);
}

// --- answers -------------------------------------------------------------------

void WirelessDeviceModel::onConnectedWifiResult(const QString &deviceKey, bool isConnected,
                                                const ConnWifiResultType &type)
{
    // Whatever camera the result is for: only one set-up shows at a time.
    leaveConnecting();
    // NotRegistered ends silently; EmptySsid reopens the set-up dialog with the device's name and
    // image, or empty strings once the registry no longer has it; ReconnectFailed shows the USB
    // tip. Every other type, success included, is reported below.
    switch (type) {
    case ConnWifiResultType::NotRegistered:
        return;
    case ConnWifiResultType::EmptySsid: {
        const std::optional<VideoDeviceInfo> device = registry_->getVideoDeviceByKey(deviceKey);
        emit sigShowConfigWifiDlg(deviceKey, device ? device->getDeviceName() : QString(),
                                  device ? device->getDeviceImgUrl() : QString());
        return;
    }
    case ConnWifiResultType::ReconnectFailed:
        info() << "onConnectedWifiResult.wireless reconnect failed, show usb tip toast. deviceKey:" << deviceKey;
        emit sigShowWirelessReconnectFailedToast();
        return;
    default:
        break;
    }

    const QString hostWifiName = NetworkManage::getInstance()->hostWifiName();
    // A reason only on failure; types other than the four named in failureReason give an empty
    // one.
    const QString reason = isConnected ? QString() : failureReason(type);
    const std::optional<VideoDeviceInfo> device = registry_->getVideoDeviceByKey(deviceKey);
    if (!device) {
        // Without a device record, the host Wi-Fi name is reported as the SSID, with no pass
        // phrase and the network taken as encrypted.
        emit sigConnectedResult(deviceKey, isConnected, hostWifiName, QString(), true, reason);
        return;
    }
    const ConfiguringNetInfo netInfo = device->getConfiguringNetInfo();
    // The SSID being configured wins; without one the computer's current Wi-Fi is used. Example:
    // an empty configuringSsid with host Wi-Fi "Office" reports "Office".
    const QString ssid = netInfo.configuringSsid.isEmpty() ? hostWifiName : netInfo.configuringSsid;
    // Not stored: no pass phrase, and the network taken as encrypted.
    NetInfo entry;
    netInfo.findNetInfo(ssid, entry);
    emit sigConnectedResult(deviceKey, isConnected, ssid, entry.psk, entry.isEncrypted, reason);
}

QString WirelessDeviceModel::failureReason(ConnWifiResultType type)
{
    switch (type) {
    case ConnWifiResultType::NoLocalNetwork:
        return QStringLiteral("noLocalNetwork");
    case ConnWifiResultType::NotOnUsb:
        return QStringLiteral("notOnUsb");
    case ConnWifiResultType::CredentialsTooLong:
        return QStringLiteral("tooLong");
    case ConnWifiResultType::NotSent:
        return QStringLiteral("notSent");
    default:
        return QString();
    }
}

void WirelessDeviceModel::onStartDisconnecting(const QString &deviceKey)
{
    // A new start replaces whatever key was being disconnected.
    setCurrentDisconnectingDeviceKey(deviceKey);
    setIsWirelessDisconnDlgLoading(true);
}

void WirelessDeviceModel::onFinishDisconnecting(const QString &deviceKey)
{
    // A finish for another device is ignored, so it cannot close the dialog of the disconnect now
    // shown.
    if (deviceKey != currentDisconnectingDeviceKey_)
        return;
    setIsWirelessDisconnDlgLoading(false);
    setCurrentDisconnectingDeviceKey(QString());
}

void WirelessDeviceModel::onComputerWifiChanged(QString wifiName)
{
    // The same name again does nothing, so no refresh or history request is sent twice.
    if (wifiName == hostWifiName_)
        return;
    setHostWifiName(wifiName);
    // Copies: the refresh comes back through the registry and edits the list.
    const QList<VideoDeviceInfo> listed = devices_;
    for (const VideoDeviceInfo &device : listed) {
        const QString key = device.getDeviceKey();
        // For each listed camera: recompute whether it shares the computer's network, then ask for
        // its SSID history under the new name.
        netConfig()->refreshIsSameNetAsComputer(key);
        info() << "onComputerWifiChanged.to sendGetSsidHistory, deviceKey:" << key << " | wifiName:" << wifiName;
        HidConfigManage::getInstance()->sendGetSsidHistory(key, wifiName);
    }
}

// --- states ---------------------------------------------------------------------

void WirelessDeviceModel::enterConnecting(const QString &deviceKey)
{
    // Loading is set before the key, and leaveConnecting clears both; because the setters emit
    // only on change, entering twice or leaving while idle sends no signal.
    setIsWirelessConnDlgLoading(true);
    setCurrentConnectingDeviceKey(deviceKey);
}

void WirelessDeviceModel::leaveConnecting()
{
    setIsWirelessConnDlgLoading(false);
    setCurrentConnectingDeviceKey(QString());
}

// Each setter below emits its change signal only when the value really differs.
void WirelessDeviceModel::setHostWifiName(const QString &value)
{
    if (hostWifiName_ == value)
        return;
    hostWifiName_ = value;
    emit hostWifiNameChanged(value);
}

void WirelessDeviceModel::setIsWirelessConnDlgLoading(bool value)
{
    if (isWirelessConnDlgLoading_ == value)
        return;
    isWirelessConnDlgLoading_ = value;
    emit isWirelessConnDlgLoadingChanged(value);
}

void WirelessDeviceModel::setCurrentConnectingDeviceKey(const QString &value)
{
    if (currentConnectingDeviceKey_ == value)
        return;
    currentConnectingDeviceKey_ = value;
    emit currentConnectingDeviceKeyChanged(value);
}

void WirelessDeviceModel::setIsWirelessDisconnDlgLoading(bool value)
{
    if (isWirelessDisconnDlgLoading_ == value)
        return;
    isWirelessDisconnDlgLoading_ = value;
    emit isWirelessDisconnDlgLoadingChanged(value);
}

void WirelessDeviceModel::setCurrentDisconnectingDeviceKey(const QString &value)
{
    if (currentDisconnectingDeviceKey_ == value)
        return;
    currentDisconnectingDeviceKey_ = value;
    emit currentDisconnectingDeviceKeyChanged(value);
}
