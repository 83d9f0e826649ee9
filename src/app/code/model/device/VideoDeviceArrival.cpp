// The registry's handling of the device managers' announcements: cameras
// plugged in or pulled out over USB, unsupported cameras, network cameras
// found or lost, records replaced, connection states changed and UVC
// parameters loaded or changed.

#include "VideoDeviceManage.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/usbDevice/UsbHelperManage.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/tool/VXStageTimer.h"

#include <QDebug>

namespace {

// The threshold in milliseconds that the USB handlers give their VXStageTimer.
constexpr qint64 kUsbEventThresholdMs = 200;
// During Wi-Fi set-up, a network device in this state is treated as connected; any other state is
// asked to connect manually.
constexpr int kNetDeviceStateVerified = 6;
// A device of this type skips the HID lookup in onUsbDeviceAdded and goes straight to the update
// check.
constexpr DeviceType kCheckWithoutHidType = static_cast<DeviceType>(0x0105);

// Quoting and automatic spaces are off, so each message's separators are exactly the ones written
// into it.
QDebug info()
{
    return qInfo().noquote().nospace();
}

bool isUpgradeMode()
{
    // An unset hook counts as not upgrading.
    const auto &query = deviceRegistryHooks().isUpgradeMode;
    return query && query();
}

void checkIsNeedUpdated(const QString &deviceKey)
{
    // Nothing happens when the hook is unset.
    if (const auto &check = deviceRegistryHooks().checkIsNeedUpdatedByDeviceKey)
        check(deviceKey);
}

struct ExcludedCamera
{
    ushort pid;
    const char *name;
};

// Searched linearly by pid; several pids share one name.
const ExcludedCamera kExcludedCameras[] = {
    {0x002D, "Z863"},        {0x0034, "Z864"},        {0x003C, "Z858"},        {0x0072, "Z858"},
    {0x004A, "Z886"},        {0x004E, "Z847"},        {0x0074, "Z847"},        {0x00C4, "Z847"},
    {0x006A, "Z886 Pro"},    {0x006D, "Z915"},        {0x006E, "W310"},        {0x00AD, "W310"},
    {0x00D2, "W310"},        {0x0075, "Z842"},        {0x00BA, "Z842"},        {0x00DA, "Z842"},
    {0x007C, "Z915 2K"},     {0x008B, "Z915 2K"},     {0x00A3, "Z915 2K"},     {0x00D3, "Z915 2K"},
    {0x008C, "Z875 Pro"},    {0x00B3, "Z875 Pro"},    {0x00DF, "Z875 Pro"},    {0x1912, "Z875 Pro"},
    {0x0093, "Z915 4K"},     {0x00B6, "Z915 4K"},     {0x009B, "W520"},        {0x00A4, "Z27T 2K"},
    {0x00A5, "Z27T 4K"},     {0x00A6, "Z27T"},        {0x00A7, "Z915 AF"},     {0x00AF, "Kelo 4K"},
    {0x00B4, "Z842 4K"},     {0x00B7, "Z875 Pro 4K"}, {0x00DC, "Z875 Pro 4K"}, {0x00CF, "Kelo"},
    {0x00FE, "Z27T AF"},     {0x0103, "Z731"},        {0x0104, "Z731 2K"},     {0x0112, "Z731 4K"},
};

QString excludedCameraName(ushort pid)
{
    for (const ExcludedCamera &camera : kExcludedCameras) {
        if (camera.pid == pid)
            return QString::fromLatin1(camera.name);
    }
    // A pid missing from the table is shown as four padded hex digits; QString::arg with base 16
    // writes lowercase, so 0x1A gives "PID_0x001a".
    return QStringLiteral("PID_0x%1").arg(pid, 4, 16, QLatin1Char('0'));
}

} // namespace

// --- USB ------------------------------------------------------------------

void VideoDeviceManage::onUsbDeviceAdded(ushort vid, ushort pid, QString sn, uint index, QString product,
                                         ushort realProductId)
{
    VXStageTimer timer("VideoDeviceManage::onUsbDeviceAdded", kUsbEventThresholdMs);
    const DeviceRegistryHooks &hooks = deviceRegistryHooks();

    // The upgrade page takes any arrival outside an upgrade as the end of a
    // failed one, whether or not the device is then registered.
    const bool upgrading = isUpgradeMode();
    qInfo() << "onUsbDeviceAdded isUpgradeMode" << upgrading;
    if (!upgrading && hooks.failedUpgradeStaDuaringUpgrade)
        hooks.failedUpgradeStaDuaringUpgrade();
    timer.stage("sigFailedUpgradeStaDuaringUpgrade");

    // The key is built from the same four values as in onUsbDeviceRemoved, so both handlers reach
    // the same record.
    const QString deviceKey = generateDeviceKey(vid, pid, sn, realProductId);
    const std::shared_ptr<VXUsbDevice> usb = getUsbDeviceByDeviceKey(deviceKey);
    timer.stage("getUsbDeviceByDeviceKey");
    // If the USB manager has no device under this key, the arrival ends before the record or any
    // signal is touched.
    if (!usb) {
        info() << "not getUsbDeviceByDeviceKey，deviceKey：" << deviceKey;
        return;
    }

    // The insertion flag is set before the record is rebuilt, so it changes even if the steps
    // below keep the connection as it was.
    updateDeviceIsUsbInserted(deviceKey, true);
    timer.stage("updateDeviceIsUsbInserted");

    const DeviceType type = UsbHelperManage::getInstance()->generateDeviceType(deviceKey);
    timer.stage("generateDeviceType");
    info() << "onUsbDeviceAdded generateDeviceType:" << int(type);
    // Whether the camera is wireless decides both the connection its record gets and the extra
    // queries sent after registration.
    const bool wireless = isWirelessDevice(type);

    VideoDeviceInfo device;
    if (const std::optional<VideoDeviceInfo> known = getVideoDeviceByKey(deviceKey)) {
        device = *known;
        // A known record keeps its other state; only the product information is refreshed, and its
        // connection changes only in the branches below.
        setProductInfoFromUsbDevice(device);
        const ConnectedType connectedType = device.getConnectedType();
        const ConnectedSta connectedSta = device.getConnectedSta();
        if (!wireless) {
            // A wired camera always switches to USB with the new capture index.
            updateDeviceStatus(device, quint16(index), ConnectedType::USB_CONNECTED);
        } else if (connectedType != ConnectedType::NOT_CONNECTED && connectedSta != ConnectedSta::Connected) {
            // A wireless camera whose network link is down is taken over by USB.
            updateDeviceStatus(device, quint16(index), ConnectedType::USB_CONNECTED);
        } else if (connectedType == ConnectedType::USB_CONNECTED) {
            // A wireless camera that is already on USB keeps its connection type and only gets the
            // new index.
            updateDeviceStatus(device, quint16(index));
        }
        // A wireless camera in use over the network, or not set up yet,
        // keeps its connection and capture index.
    } else {
        // A new wired camera starts as USB-connected. A new wireless one gets nullopt, which
        // buildUsbDeviceInfo turns into NOT_CONNECTED.
        device = buildUsbDeviceInfo(deviceKey, pid, sn, index, product,
                                    wireless ? std::nullopt : std::optional(ConnectedType::USB_CONNECTED));
    }
    timer.stage("buildDeviceInfo");

    // The record is handed to the registry before any signal below, so listeners of those signals
    // get a record that has already been added.
    addVideoDevice(device);
    timer.stage("addVideoDevice");

    if (hooks.getFirmwareConfigFromServers)
        hooks.getFirmwareConfigFromServers(device.getDeviceType(), true);
    timer.stage("getFirmwareConfigFromServers");

    // Only wireless cameras are announced separately and queried for battery, charging and usage;
    // each query is sent only if its hook is set.
    if (wireless) {
        emit wirelessDeviceAdded(device);
        timer.stage("emit wirelessDeviceAdded");
        if (hooks.sendGetBatteryLevel)
            hooks.sendGetBatteryLevel(deviceKey);
        timer.stage("sendGetBatteryLevel");
        if (hooks.sendGetChargeStatus)
            hooks.sendGetChargeStatus(deviceKey);
        timer.stage("sendGetChargeStatus");
        if (hooks.sendGetDeviceFuncUsageSta)
            hooks.sendGetDeviceFuncUsageSta(deviceKey);
        timer.stage("sendGetDeviceFuncUsageSta");
        // The SSID-history stage is timed only when sendGetSsidHistoryOnWifi reports that it sent
        // the query.
        if (sendGetSsidHistoryOnWifi(
                deviceKey, "[调用追踪] VideoDeviceManage::onUsbDeviceAdded() [无线设备插入] -> sendGetSsidHistory, deviceKey:"))
            timer.stage("sendGetSsidHistory");
    }

    // The connection state and type are the ones just set, or the ones kept for a wireless camera
    // that was left alone.
    emit sigUsbDeviceAdded(deviceKey, device.getConnectedSta(), device.getConnectedType(), wireless);
    timer.stage("emit sigUsbDeviceAdded");

    // Devices of this type never reach the HID check below, so that path never marks them as
    // needing a firmware update.
    if (device.getDeviceType() == kCheckWithoutHidType) {
        checkIsNeedUpdated(deviceKey);
        timer.stage("checkIsNeedUpdatedByDeviceKey(Z915UltraWH)");
        return;
    }

    const std::shared_ptr<UsbHidCtrl> hidCtrl = UsbDeviceManager::getInstance()->getUsbHidCtrl(*usb);
    timer.stage("getUsbHidCtrl");
    // A missing HID controller marks the record as needing a firmware update.
    if (!hidCtrl) {
        // Without its HID side the camera can only be mended by an upgrade.
        bool changed = false;
        // changed flips only on the transition, so repeated arrivals without HID emit the signal
        // once, not every time.
        editDevice(deviceKey, [&changed](VideoDeviceInfo &d) {
            if (!d.getIsNeedUpdateFireware()) {
                d.setIsNeedUpdateFireware(true);
                changed = true;
            }
        });
        if (changed)
            emit sigIsNeedUpdateFirewareChanged(deviceKey, true);
    }
    // Runs for every device that reached the HID check, whether or not a controller was found.
    checkIsNeedUpdated(deviceKey);
    timer.stage("checkIsNeedUpdatedByDeviceKey");
}

VideoDeviceInfo VideoDeviceManage::buildUsbDeviceInfo(const QString &deviceKey, quint16 pid, const QString &sn,
                                                      uint index, const QString &product,
                                                      std::optional<ConnectedType> connectedType)
{
    VideoDeviceInfo device;
    // The type is worked out again from the key instead of being taken from the caller.
    const DeviceType type = UsbHelperManage::getInstance()->generateDeviceType(deviceKey);
    device.setDeviceSn(sn);
    device.setDeviceKey(deviceKey);
    device.setDeviceIndex(int(index));
    device.setProductId(pid);
    device.setDeviceType(type);
    // Wireless cameras are named by their USB product string, the others by their type's product
    // name.
    device.setDeviceName(isWirelessDevice(type) ? product : VideoDeviceInfo::productNameForType(type));
    device.setDeviceImgUrl(QStringLiteral("qrc") + VideoDeviceInfo::deviceImageForType(type));
    device.setProductName(product);
    // Without a connection type the record starts as NOT_CONNECTED.
    device.setConnectedType(connectedType.value_or(ConnectedType::NOT_CONNECTED));
    updateDeviceStatus(device, quint16(index));
    return device;
}

void VideoDeviceManage::onUsbDeviceRemoved(ushort vid, ushort pid, QString sn, uint /*index*/, ushort realProductId,
                                           bool isSigWirelessRemoved)
{
    VXStageTimer timer("VideoDeviceManage::onUsbDeviceRemoved", kUsbEventThresholdMs);
    info() << "onUsbDeviceRemoved,vid:" << vid << " | pid:" << pid << " | sn:" << sn;
    // Upgrade mode is only logged here; the removal goes on the same way.
    if (isUpgradeMode())
        qInfo() << "onUsbDeviceRemoved isUpgradeMode";

    const QString deviceKey = generateDeviceKey(vid, pid, sn, realProductId);
    const std::optional<VideoDeviceInfo> device = getVideoDeviceByKey(deviceKey);
    // A key with no record is ignored; nothing is emitted.
    if (!device)
        return;

    updateDeviceIsUsbInserted(deviceKey, false);
    timer.stage("updateDeviceIsUsbInserted");
    // wirelessDeviceRemoved goes out only when the caller asks for it and the type is wireless.
    if (isSigWirelessRemoved && isWirelessDevice(device->getDeviceType())) {
        emit wirelessDeviceRemoved(deviceKey);
        timer.stage("emit wirelessDeviceRemoved");
    }
    // Only a USB-connected record drops to Init, so pulling the cable of a camera used over the
    // network leaves its connection state as it was.
    if (device->getConnectedType() == ConnectedType::USB_CONNECTED) {
        updateDeviceConnectedSta(deviceKey, ConnectedSta::Init);
        timer.stage("updateDeviceConnectedSta");
    }
}

void VideoDeviceManage::onExcludedUsbDeviceAdded(ushort /*vid*/, ushort pid, QString /*sn*/)
{
    // A pid that is not in the table still gets a displayable name.
    const QString name = excludedCameraName(pid);
    info() << "Show Not Support Device Notice for excluded device, pid:" << pid << ", name:" << name;
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    bus->setDeviceName(name);
    // The name is stored on the bus before the signal, so handlers that read it from the bus see
    // this device's name.
    emit bus->sigShowNotSupportDeviceNotice(name);
}

// --- network ----------------------------------------------------------------

void VideoDeviceManage::onNetDeviceAdded(QString deviceModel, QString deviceId, uint index)
{
    info() << "onNetDeviceAdded.deviceModel && index:" << deviceModel << "| deviceName :" << deviceId
           << "| index :" << index;
    // Network devices are matched to records by product name, which is the device id here.
    const std::optional<VideoDeviceInfo> device = getVideoDeviceByProductName(deviceId);
    if (!device) {
        info() << "onNetDeviceAdded.not find videoDevice";
        return;
    }
    info() << "onNetDeviceAdded. find videoDevice";
    const QString deviceKey = device->getDeviceKey();
    const ConnectedType connectedType = device->getConnectedType();

    // When configNetSta is 1, the arrival belongs to an ongoing Wi-Fi set-up. It returns without
    // touching isSaved or the index.
    if (device->getConfiguringNetInfo().configNetSta == 1) {
        const std::shared_ptr<VXNetDevice> net = NetDeviceManager::getInstance()->getNetDevice(index);
        if (!net) {
            // Gone again before this turn: a later arrival or result ends
            // the set-up.
            qWarning().noquote().nospace() << "onNetDeviceAdded.inConfigWireless.no network device, deviceKey:"
                                           << deviceKey << " | index:" << index;
            return;
        }
        // A device that is already in this state completes the set-up at once; any other is asked
        // to connect and reports back later.
        if (net->getState() == kNetDeviceStateVerified) {
            info() << "onNetDeviceAdded.isInConfigWireless.Tcp connected";
            connectedWithWirelessResult(true, deviceKey, true, index, false, ConnWifiResultType::NoParticularReason);
        } else {
            info() << "onNetDeviceAdded.inConfigWireless.to connectManually";
            net->connectManually();
        }
        return;
    }

    info() << "onNetDeviceAdded.not inConfigWireless.";
    // The record is marked saved before the connection check, so records that are not on Wi-Fi
    // also become saved.
    updateDeviceIsSavedByProductName(deviceId, true);
    // Only a record that is Wi-Fi-connected takes the new network index and refreshes its
    // connection state.
    if (connectedType != ConnectedType::WIFI_CONNECTED) {
        info() << "onNetDeviceAdded.not WIFI_CONNECTED.";
        return;
    }
    info() << "onNetDeviceAdded, find videoDevice,to update index and isSaved.Current DeviceKey:" << deviceKey
           << " | videoDevice index:" << device->getDeviceIndex() << " | videoDevice NetDevice index:" << index;
    updateDeviceIndexByProductName(deviceId, index);
    info() << "onNetDeviceAdded, find videoDevice,deviceIndex updated";
    // Nothing happens when the hook is unset.
    if (const auto &update = deviceRegistryHooks().updateConnStaByProductName)
        update(deviceId);
}

void VideoDeviceManage::onNetDeviceRemoved(QString /*deviceModel*/, QString deviceId, uint index)
{
    info() << "onNetDeviceRemoved.deviceName:" << deviceId << "| index:" << index;
    const std::optional<VideoDeviceInfo> device = getVideoDeviceByProductName(deviceId);
    if (!device) {
        info() << "onNetDeviceRemoved.not find videoDevice:" << deviceId;
        return;
    }
    const QString deviceKey = device->getDeviceKey();
    info() << "onNetDeviceRemoved.find videoDevice:" << deviceKey;
    // isSaved is cleared whatever the connection type.
    updateDeviceIsSavedByProductName(deviceId, false);
    // A Wi-Fi record drops to Init, a record the user disconnected finishes its disconnect, and
    // any other record keeps its state.
    switch (device->getConnectedType()) {
    case ConnectedType::WIFI_CONNECTED:
        info() << "onNetDeviceRemoved.find videoDevice.WIFI_CONNECTED to updateDeviceConnectedSta(Init):" << deviceKey;
        updateDeviceConnectedSta(deviceKey, ConnectedSta::Init);
        break;
    case ConnectedType::USER_DISCONNECTED:
        info() << "onNetDeviceRemoved.find videoDevice.USER_DISCONNECTED, call finishDisconnect:" << deviceKey;
        if (const auto &finish = deviceRegistryHooks().finishDisconnect)
            finish(deviceKey);
        break;
    default:
        break;
    }
}

// --- the registry's own changes ---------------------------------------------------

void VideoDeviceManage::onDeviceUpdated(QString deviceKey, VideoDeviceInfo newDevice, VideoDeviceInfo oldDevice)
{
    const uint index = uint(newDevice.getDeviceIndex());
    const ConnectedType type = newDevice.getConnectedType();
    const ConnectedSta sta = newDevice.getConnectedSta();
    // The shared fields are appended to the line the caller started; the line is printed once the
    // last copy of that QDebug is destroyed.
    const auto connectionTail = [&](QDebug line) {
        line << deviceKey << "| newConnectedType:" << int(type) << "| newConnectedSta:" << int(sta)
             << "| newDeviceIndex:" << index;
    };

    // Index, connection type, connection state and the three flags are each compared on their own;
    // each emits only when it changed, in that order.
    if (newDevice.getDeviceIndex() == oldDevice.getDeviceIndex()) {
        info() << "onDeviceUpdated. DeviceIndex not changed,deviceKey:" << deviceKey << "| newDeviceIndex:" << index;
    } else {
        info() << "EMIT sigDeviceIndexUpdated,deviceKey:" << deviceKey << "| newDeviceIndex:" << index;
        emit sigDeviceIndexUpdated(deviceKey, index);
    }

    if (type == oldDevice.getConnectedType()) {
        connectionTail(info() << "onDeviceUpdated. ConnectedType not changed,deviceKey:");
    } else {
        connectionTail(info() << "EMIT sigDeviceConnectedTypeChanged,deviceKey:");
        // Both connection signals carry the new type, state and index together, so a listener
        // needs no extra lookup.
        emit sigDeviceConnectedTypeChanged(deviceKey, type, sta, index);
    }

    if (sta == oldDevice.getConnectedSta()) {
        connectionTail(info() << "onDeviceUpdated. DeviceConnectedSta not changed,deviceKey:");
    } else {
        connectionTail(info() << "EMIT sigDeviceConnectedStaChanged,deviceKey:");
        emit sigDeviceConnectedStaChanged(deviceKey, sta, type, index);
    }

    // The three boolean fields share one comparison, which emits through a member-function pointer
    // to the matching signal.
    const auto compareFlag = [&](bool newValue, bool oldValue, const char *field,
                                 void (VideoDeviceManage::*signal)(QString, bool)) {
        if (newValue == oldValue) {
            info() << "onDeviceUpdated. Device" << field << " not changed,deviceKey:" << deviceKey << "| new" << field
                   << ":" << newValue;
            return;
        }
        info() << "EMIT sigDevice" << field << "Changed,deviceKey:" << deviceKey << "| new" << field << ":"
               << newValue;
        emit(this->*signal)(deviceKey, newValue);
    };
    compareFlag(newDevice.getIsUsbInserted(), oldDevice.getIsUsbInserted(), "IsUsbInserted",
                &VideoDeviceManage::sigDeviceIsUsbInsertedChanged);
    compareFlag(newDevice.getIsSaved(), oldDevice.getIsSaved(), "IsSaved",
                &VideoDeviceManage::sigDeviceIsSavedChanged);
    compareFlag(newDevice.getIsUsed(), oldDevice.getIsUsed(), "IsUsed",
                &VideoDeviceManage::sigDeviceIsUsedChanged);

    info() << "saveWiressDeviceListToJson triggered by onDeviceUpdated, deviceKey:" << deviceKey;
    // The list is saved on every update, even when nothing compared here changed.
    saveWiressDeviceListToJson(m_savedListPath);
}

void VideoDeviceManage::onDeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType connectedType,
                                                    uint deviceIndex)
{
    // Only reaching Connected sets up the device's controls and then asks for every UVC parameter.
    // The hook runs first, and each answer arrives later as a signal.
    if (sta == ConnectedSta::Connected) {
        info() << "onConnStaChanged to initUvcConfig and initCtrlConfig!deviceIndex:" << deviceIndex
               << "| connectedType:" << int(connectedType);
        if (const auto &initDeviceCtrl = deviceRegistryHooks().initDeviceCtrl)
            initDeviceCtrl(deviceKey, connectedType, deviceIndex);
        UvcFilterManage::getInstance()->loadUvcParamsByUsbAsyncCtrl(deviceKey, connectedType, deviceIndex);
    }
    const bool upgrading = isUpgradeMode();
    qInfo() << "onDeviceConnectedStaChanged isUpgradeMode" << upgrading;
    // An upgrade restarts its device several times; the list keeps still
    // meanwhile.
    if (!upgrading)
        sortDevicesByConnectionSta();
}

// --- UVC parameters and presets ---------------------------------------------------

void VideoDeviceManage::onAllTypeFiltersLoaded(QMap<DeviceType, QList<Filter>> /*allTypeDefaultFilters*/) {}

void VideoDeviceManage::onUvcParamsLoaded(QString deviceKey, QHash<FilterParamKey, FilterParam> uvcParamsMap)
{
    // The record is updated first so that matchCurrentFilter below reads the new parameters.
    updateDeviceUvcParams(deviceKey, uvcParamsMap);
    UvcFilterManage *filters = UvcFilterManage::getInstance();
    for (auto it = uvcParamsMap.cbegin(); it != uvcParamsMap.cend(); ++it) {
        const FilterParam &param = it.value();
        info() << "deviceKey:" << deviceKey << "key:" << int(it.key()) << "val:" << param.getVal()
               << "min:" << param.getMin() << "max:" << param.getMax() << "isAuto:" << param.getIsAuto();
        // Every loaded parameter is also announced one by one, as if each had changed.
        emit filters->sigUvcParamChanged(deviceKey, it.key(), param);
    }
    matchCurrentFilter(deviceKey);
}

void VideoDeviceManage::onUvcParamChanged(QString deviceKey, FilterParamKey filterParamKey, FilterParam filterParam)
{
    const std::optional<VideoDeviceInfo> device = getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // The stored map is copied, the one key replaced, and the whole map written back.
    QHash<FilterParamKey, FilterParam> params = device->getUvcParams();
    params.insert(filterParamKey, filterParam);
    updateDeviceUvcParams(deviceKey, params);

    // With no preset chosen yet, the camera is matched again. With Custom chosen, the Custom
    // preset follows the new value. A named preset is left as it is.
    switch (device->getCurrentFilter()) {
    case FilterKey::Invalid:
        matchCurrentFilter(deviceKey);
        break;
    case FilterKey::Custom: {
        // A manual change becomes part of the camera's own preset.
        QList<Filter> presets = device->getFilters();
        // Every preset of the record with the Custom key takes the new value and auto mode.
        UvcFilterManage::getInstance()->updateFilterParam(presets, FilterKey::Custom, filterParamKey, filterParam);
        editDevice(deviceKey, [&presets](VideoDeviceInfo &d) { d.setFilters(presets); });
        break;
    }
    default:
        break;
    }
}

void VideoDeviceManage::matchCurrentFilter(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    UvcFilterManage *filters = UvcFilterManage::getInstance();
    const std::optional<Filter> match = filters->findMatchingFilter(device->getFilters(), device->getUvcParams());
    // Parameters that satisfy no preset make Custom the current one. For example, a camera whose
    // brightness differs from every preset's is set to Custom.
    const FilterKey current = match ? match->key : FilterKey::Custom;
    editDevice(deviceKey, [current](VideoDeviceInfo &d) { d.setCurrentFilter(current); });
    // Emitted even when the current preset did not change.
    emit filters->sigCurrentFilterChanged(deviceKey, current);
}
