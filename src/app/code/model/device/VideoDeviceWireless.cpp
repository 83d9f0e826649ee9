// The camera's side of a wireless camera's Wi-Fi set-up: its network scan
// and the credentials sent over HID, its answer, the outcome recorded in
// the registry, and the switch back to USB.

#include "VideoDeviceManage.h"

#include "app/code/model/device/DeviceRegistryHooks.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

// The polls a queued request would be given; nothing waits for these.
constexpr std::uint8_t kHidPollCount = 50;
// Replies shorter than this are dropped in receiveDataSync, which also guarantees headIs the four
// header bytes it reads.
constexpr int kMinReplyLength = 8;

// Info-level stream without quotes or automatic spaces, which is why the log texts below carry
// their own commas and colons.
QDebug info()
{
    return qInfo().noquote().nospace();
}

// Compares the first four bytes (report id, module, sub, id) with a command head; the caller must
// ensure at least four bytes exist, which the kMinReplyLength check does.
bool headIs(const QByteArray &data, const VXHidCmdV2Head &head)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(data.constData());
    return p[0] == head.reportId && p[1] == head.module && p[2] == head.sub && p[3] == head.id;
}

} // namespace

// Builds a key from each attached USB device and returns the HID control of the first whose key
// matches, or an empty pointer when none does, which callers read as not attached over USB.
std::shared_ptr<UsbHidCtrl> VideoDeviceManage::getUsbHidCtrlByDeviceKey(const QString &deviceKey)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    for (const VXUsbDevice &device : usb->getVxUsbDevices()) {
        if (generateDeviceKey(device.vendorId, device.productId, QString::fromStdString(device.serialNumber),
                              device.realProductId)
            == deviceKey)
            return usb->getUsbHidCtrl(device);
    }
    return {};
}

// Builds the key from the same inputs as getUsbHidCtrlByDeviceKey so the two compare equal; with
// no matching attached device the real product id falls back to 0.
QString VideoDeviceManage::generateSenderDeviceKey(quint16 vid, quint16 pid, const QString &sn)
{
    quint16 realProductId = 0;
    for (const VXUsbDevice &device : UsbDeviceManager::getInstance()->getVxUsbDevices()) {
        if (device.vendorId == vid && device.productId == pid && QString::fromStdString(device.serialNumber) == sn) {
            realProductId = device.realProductId;
            break;
        }
    }
    return generateDeviceKey(vid, pid, sn, realProductId);
}

// Reads exactly six bytes, e.g. 00 11 22 33 44 55 gives "00:11:22:33:44:55"; the caller must
// supply all six.
QString VideoDeviceManage::formatBssid(const std::uint8_t *bssid)
{
    return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", bssid[0], bssid[1], bssid[2], bssid[3], bssid[4],
                             bssid[5]);
}

// --- requests -------------------------------------------------------------------

void VideoDeviceManage::scanWifiList(const QString &deviceKey)
{
    const std::shared_ptr<UsbHidCtrl> ctrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!ctrl)
        return;
    info() << "VXHidCmdHelper::hidCmdSendGetWifiList.deviceKey:" << deviceKey;
    // Nothing comes back from this call: each network found arrives later as its own reply, which
    // receiveDataSync routes to handleWifiListEntry.
    VXHidCmdHelper::hidCmdSendGetWifiList(ctrl.get(), false, nullptr, kHidPollCount);
}

// True means only that the request was handed to the HID link; the camera's verdict arrives later
// as a CMD_SET_CONN_WIFI_VAL reply handled by handleConnWifiResult. On false, failure and reason,
// where non-null, say why.
bool VideoDeviceManage::sendSetConnWifi(const QString &deviceKey, QString ssid, QString /*unused*/, QString psk,
                                        bool isEncrypted, QString *failure, ConnWifiResultType *reason)
{
    info() << "to sendSetConnWifi";
    const auto fail = [failure, reason](ConnWifiResultType type, const QString &why) {
        if (failure)
            *failure = why;
        if (reason)
            *reason = type;
        return false;
    };
    const std::shared_ptr<UsbHidCtrl> ctrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!ctrl)
        return fail(ConnWifiResultType::NotOnUsb, QStringLiteral("the camera is not attached over USB"));
    // The limits below count UTF-8 bytes, not characters: "Café" counts as 5.
    const QByteArray ssidBytes = ssid.toUtf8();
    const QByteArray pskBytes = psk.toUtf8();
    // The lengths travel as single bytes: a longer name or pass phrase would
    // reach the camera cut.
    if (ssidBytes.isEmpty() || ssidBytes.size() > qsizetype(VXHidCmdHelper::kMaxSsidLen)
        || pskBytes.size() > qsizetype(VXHidCmdHelper::kMaxPskLen)) {
        qWarning().nospace() << "sendSetConnWifi refused, ssid byte length " << ssidBytes.size() << " (1.."
                             << VXHidCmdHelper::kMaxSsidLen << "), passphrase byte length " << pskBytes.size()
                             << " (0.." << VXHidCmdHelper::kMaxPskLen << ")";
        return fail(ConnWifiResultType::CredentialsTooLong,
                    QStringLiteral("the network name must take 1 to %1 bytes and the pass phrase at most %2")
                        .arg(VXHidCmdHelper::kMaxSsidLen)
                        .arg(VXHidCmdHelper::kMaxPskLen));
    }
    // The narrowing keeps the value because the checks above bound both lengths.
    const auto ssidLen = std::uint8_t(ssidBytes.size());
    const auto pskLen = std::uint8_t(pskBytes.size());
    info() << "VXHidCmdHelper::hidCmdSendSetConnWifi,ssid:" << ssid << ",ssidLen:" << int(ssidLen)
           << ",pskLen:" << int(pskLen) << ",isEncrypted:" << isEncrypted;
    // The pass phrase itself reaches no log.
    qDebug().nospace() << "VXHidCmdHelper::hidCmdSendSetConnWifi,pskByteLen:" << int(pskLen);
    const std::uint8_t anyBssid[6] = {};
    // Only -1 counts as not sent; any other return is treated as queued.
    if (VXHidCmdHelper::hidCmdSendSetConnWifi(ctrl.get(), anyBssid, ssidLen, pskLen, ssidBytes.constData(),
                                              pskBytes.constData(), false, nullptr, kHidPollCount)
        == -1)
        return fail(ConnWifiResultType::NotSent, QStringLiteral("the camera's HID link did not take the request"));
    return true;
}

// --- the camera's answers -----------------------------------------------------------

void VideoDeviceManage::receiveDataSync(ushort vid, ushort pid, QString sn, QByteArray data, size_t length)
{
    // Never read past what arrived, whatever the length says.
    const size_t usable = std::min<size_t>({length, size_t(data.size()), 0xFFFF});
    // A reported length of 64 with 40 bytes received gives usable 40; the 0xFFFF cap keeps the
    // std::uint16_t sizes handed to the parsers from wrapping.
    if (data.isEmpty() || usable < kMinReplyLength)
        return;
    // After truncation data.size() is the length every handler below works from.
    data.truncate(qsizetype(usable));
    const QString deviceKey = generateSenderDeviceKey(vid, pid, sn);
    // A reply whose head matches neither command is ignored.
    if (headIs(data, VXHidCmdHelper::CMD_GET_WIFI_LIST_VAL))
        handleWifiListEntry(data);
    else if (headIs(data, VXHidCmdHelper::CMD_SET_CONN_WIFI_VAL))
        handleConnWifiResult(deviceKey, data);
}

// Offsets into the parsed entry: byte 2 is the raw strength, byte 3 non-zero for an encrypted
// network, bytes 7 to 12 the BSSID, byte 13 the SSID's byte length and the SSID from byte 14. A
// non-zero parse result drops the reply.
void VideoDeviceManage::handleWifiListEntry(const QByteArray &data)
{
    std::uint8_t entry[VXHidCmdHelper::kWifiListEntrySize] = {};
    if (VXHidCmdHelper::hidCmdParseGetWifiList(reinterpret_cast<const std::uint8_t *>(data.constData()),
                                               std::uint16_t(data.size()), entry)
        != 0)
        return;
    const int strength = entry[2];
    const bool isEncrypted = entry[3] != 0;
    const QString bssid = formatBssid(entry + 7);
    const std::uint8_t ssidLen = entry[13];
    const QString ssid = QString::fromUtf8(reinterpret_cast<const char *>(entry + 14), ssidLen);
    qDebug().noquote().nospace() << "VXHidCmdHelper::hidCmdParseGetWifiList.bssid:" << bssid << "| ssid:" << ssid
                                 << "| bdm:" << strength << "| ssidLen:" << int(ssidLen);

    WirelessNetworkInfo network;
    network.setSsid(ssid);
    network.setIsEncrypted(isEncrypted);
    network.setBssid(bssid);
    network.setSsidLen(ssidLen);
    network.setSignalStrength(strength);
    // Each reply yields one networkAdded emission; no list of networks is kept here.
    emit networkAdded(network);
}

// Result 0 means the camera accepted the network; any other value is cast straight to
// ConnWifiResultType, so the camera's code is reported as the reason.
void VideoDeviceManage::handleConnWifiResult(const QString &deviceKey, const QByteArray &data)
{
    std::uint8_t result = 0;
    if (VXHidCmdHelper::hidCmdParseSetConnWifi(reinterpret_cast<const std::uint8_t *>(data.constData()),
                                               std::uint16_t(data.size()), result)
        != 0)
        return;
    info() << "CMD_SET_CONN_WIFI_VAL connType:" << int(result);
    const DeviceRegistryHooks &hooks = deviceRegistryHooks();

    // On success nothing is emitted here: station info is requested over USB and a network search
    // begins. Only if the search cannot start (-1) is a not-connected result sent, still carrying
    // Success.
    if (result == 0) {
        if (hooks.controlSendGetStaNetInfo)
            hooks.controlSendGetStaNetInfo(deviceKey, ConnectedType::USB_CONNECTED);
        // Success is recorded once the search finds the camera on the
        // network.
        if (NetDeviceManager::getInstance()->beginScanNetDevice() == -1)
            connectedWithWirelessResult(false, deviceKey, true, 0, false, ConnWifiResultType::Success);
        return;
    }

    info() << "CMD_SET_CONN_WIFI_VAL failed:" << int(result);
    connectedWithWirelessResult(false, deviceKey, true, 0, false, static_cast<ConnWifiResultType>(result));
    // After a failure the camera's saved SSIDs are requested only while the computer itself is on
    // Wi-Fi.
    sendGetSsidHistoryOnWifi(deviceKey,
                             "[调用追踪] VideoDeviceManage::CMD_SET_CONN_WIFI_VAL ERROR -> sendGetSsidHistory, deviceKey:");
}

// Returns false without asking when the hook is missing or the computer is not on Wi-Fi, and true
// otherwise even if the sendGetSsidHistory hook is absent; the host name is empty when its hook is
// unset.
bool VideoDeviceManage::sendGetSsidHistoryOnWifi(const QString &deviceKey, const char *trace)
{
    const DeviceRegistryHooks &hooks = deviceRegistryHooks();
    if (!hooks.isComputerUseWifi || !hooks.isComputerUseWifi())
        return false;
    const QString hostWifiName = hooks.hostWifiName ? hooks.hostWifiName() : QString();
    info() << trace << deviceKey << ", hostWifiName:" << hostWifiName;
    if (hooks.sendGetSsidHistory)
        hooks.sendGetSsidHistory(deviceKey, hostWifiName);
    return true;
}

// --- outcomes ---------------------------------------------------------------------

void VideoDeviceManage::connectedWithWirelessResult(bool isConnected, const QString &deviceKey, bool notify,
                                                    quint32 deviceIndex, bool scanOnFailure,
                                                    const ConnWifiResultType &type)
{
    // With notify false the call does nothing at all, on success as on failure.
    if (!notify)
        return;
    const DeviceRegistryHooks &hooks = deviceRegistryHooks();
    ConnWifiResultType failure = type;

    // Success for a registered device marks its record saved and Wi-Fi connected at deviceIndex,
    // re-adds it, appends it to m_wirelessDevices, emits success and asks for its station info
    // over the network.
    if (isConnected) {
        std::optional<VideoDeviceInfo> device = getVideoDeviceByKey(deviceKey);
        if (device) {
            device->setDeviceIndex(int(deviceIndex));
            device->setIsSaved(true);
            device->setConnectedType(ConnectedType::WIFI_CONNECTED);
            device->setConnectedSta(ConnectedSta::Connected);
            device->setIsInConfigWireless(false);
            addVideoDevice(*device);
            {
                // The write lock guards m_wirelessDevices only; addVideoDevice above runs outside
                // it.
                QWriteLocker lock(&m_wirelessLock);
                m_wirelessDevices.append(*device);
            }
            emit sigConnectedWifiResult(deviceKey, true, type);
            if (hooks.netSendGetStaNetInfo)
                hooks.netSendGetStaNetInfo(deviceKey);
            return;
        }
        // Registering an empty record would make a device out of nothing;
        // the set-up page still needs an answer.
        qWarning().noquote() << "connectedWithWirelessResult, success for a device not registered:" << deviceKey;
        // The unregistered success becomes a failure that is reported at once, never handed to a
        // scan.
        failure = ConnWifiResultType::NotRegistered;
        scanOnFailure = false;
    }

    info() << "connectedWithWirelessResult,ConnWifiResultType:" << int(failure);
    // A failure with scanOnFailure starts a device scan and emits no signal at this point.
    if (scanOnFailure) {
        scanNetDevice();
        return;
    }
    info() << "connectedWithWirelessResult error!to getHostNetwork ";
    if (hooks.pollHostNetwork)
        hooks.pollHostNetwork();
    info() << "connectedWithWirelessResult error!to update localData";
    // The in-configuration flag is cleared before the failure signal, so listeners find the record
    // already out of set-up.
    updateDeviceIsInConfigWireless(deviceKey, false);
    emit sigConnectedWifiResult(deviceKey, false, failure);
}

// Each attached USB device with this key is refreshed if its record is known or built anew
// otherwise, then added; the success signal is emitted whether or not any device matched.
void VideoDeviceManage::connectedWithUsb(const QString &deviceKey)
{
    for (const VXUsbDevice &usb : UsbDeviceManager::getInstance()->getVxUsbDevices()) {
        qDebug() << "connectedWithUsb";
        const QString sn = QString::fromStdString(usb.serialNumber);
        if (generateDeviceKey(usb.vendorId, usb.productId, sn, usb.realProductId) != deviceKey)
            continue;
        VideoDeviceInfo device;
        if (const std::optional<VideoDeviceInfo> known = getVideoDeviceByKey(deviceKey)) {
            device = *known;
            updateDeviceStatus(device, quint16(usb.index), ConnectedType::USB_CONNECTED);
        } else {
            device = buildUsbDeviceInfo(deviceKey, usb.productId, sn, usb.index, QString::fromStdString(usb.product),
                                        ConnectedType::USB_CONNECTED);
        }
        addVideoDevice(device);
    }
    emit sigConnectedWifiResult(deviceKey, true, ConnWifiResultType::NoParticularReason);
}

// False when no attached USB device carries the key; otherwise the record is switched to USB with
// that device's index. No signal is emitted here.
bool VideoDeviceManage::sureSwitchToUsb(const QString &deviceKey)
{
    info() << "sureSwitchToUsb,deviceKey:" << deviceKey;
    const std::shared_ptr<VXUsbDevice> usb = getUsbDeviceByDeviceKey(deviceKey);
    if (!usb)
        return false;
    updateDeviceConnectedType(deviceKey, ConnectedType::USB_CONNECTED, usb->index);
    return true;
}

WirelessNetworkInfo VideoDeviceManage::getWirelessNetworkInfoByConnType(const StaInfo &staInfo) const
{
    // Clamps the reported length to the ssid array's size, so a claimed length beyond the buffer
    // reads only the buffer.
    const std::uint8_t ssidLen = std::min<std::uint8_t>(staInfo.ssidLen, sizeof staInfo.ssid);
    const QString ssid = QString::fromUtf8(reinterpret_cast<const char *>(staInfo.ssid), ssidLen);
    info() << "wirelessConfigToSSIDString:" << ssid;
    // The MAC comes from staInfo; bssid and the encryption flag stay at their defaults.
    WirelessNetworkInfo network;
    network.setMacAddress(formatBssid(staInfo.mac));
    network.setSsid(ssid);
    network.setSsidLen(ssidLen);
    // The first byte after the state is the signal strength.
    network.setSignalStrength(staInfo.reserved[0]);
    network.setIsConnected(true);
    return network;
}
