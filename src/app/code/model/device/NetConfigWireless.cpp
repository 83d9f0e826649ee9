// Putting a network camera on Wi-Fi: whether the switch needs a pass phrase
// from the user, and the switch itself, at once over a usable link, by a
// scan of the computer's network or with the credentials sent over USB.
// Pass phrases reach no log: only whether one is set and its length.

#include "NetConfigManage.h"

#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/device/WirelessNetworkInfo.h"
#include "app/code/model/device/netDevice/NetworkManage.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"

#include <QDebug>

namespace {

// Only a device whose getState() equals this value counts as having a link that the switch can
// use; isLinkUsable compares it for equality.
constexpr int kStateVerified = 6;

// noquote() makes QString values print without surrounding quotes, so SSIDs and keys appear in the
// log as they are.
QDebug info()
{
    return qInfo().noquote();
}

VideoDeviceManage *registry()
{
    return VideoDeviceManage::getInstance();
}

// Passes connectedWithWirelessResult a third argument of true and a fifth of false on every call.
// Each failure path in this file passes index 0, and only success paths pass a real device index.
void reportResult(bool isConnected, const QString &deviceKey, quint32 index, ConnWifiResultType type)
{
    registry()->connectedWithWirelessResult(isConnected, deviceKey, true, index, false, type);
}

} // namespace

// Needs a net device in the kStateVerified state. Such a link counts as usable when the computer
// is not on Wi-Fi, or when it is and the camera shares its SSID. For example, a verified camera
// with a computer on Wi-Fi "A" and the camera on "B" gives false, while the same camera with a
// wired computer gives true.
bool NetConfigManage::isLinkUsable(const std::shared_ptr<VXNetDevice> &net, bool isSameNet) const
{
    if (!net || net->getState() != kStateVerified)
        return false;
    return !NetworkManage::getInstance()->isComputerUseWifi() || isSameNet;
}

// Stores the network list first and the in-configuration flag second, both under the same device
// key.
void NetConfigManage::storeConfiguringNetInfo(const QString &deviceKey, const ConfiguringNetInfo &info, bool inConfig)
{
    registry()->updateDeviceConfiguringNetInfo(deviceKey, info);
    registry()->updateDeviceIsInConfigWireless(deviceKey, inConfig);
}

// Returns false when the device or its connected Wi-Fi record is missing. With no getWifiName
// hook, the computer's SSID is an empty string, so the result is true only if the camera's stored
// SSID is also empty.
bool NetConfigManage::generateIsSameNetAsComputer(const QString &deviceKey) const
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        info() << "generateIsSameNetAsComputer,not find videoDevice.deviceKey:" << deviceKey;
        return false;
    }
    const std::optional<WirelessNetworkInfo> wifi = device->getConnWifiInfo();
    if (!wifi) {
        info() << "generateIsSameNetAsComputer,not find deviceWifiInfo:";
        return false;
    }
    const auto &getWifiName = deviceControlHooks().getWifiName;
    const QString computerSsid = getWifiName ? getWifiName() : QString();
    const bool isSame = wifi->getSsid() == computerSsid;
    info() << "generateIsSameNetAsComputer. deviceWifiSsid:" << wifi->getSsid() << "| computerWifiSsid:"
           << computerSsid << "| isSame:" << isSame;
    return isSame;
}

void NetConfigManage::refreshIsSameNetAsComputer(const QString &deviceKey)
{
    info() << "[调用追踪] NetConfigManage::refreshIsSameNetAsComputer() -> generateIsSameNetAsComputer, deviceKey:"
           << deviceKey;
    // Writes the freshly computed comparison into the registry for this device.
    registry()->updateDeviceIsSameNetAsComputer(deviceKey, generateIsSameNetAsComputer(deviceKey));
}

// Checks, without asking the user, whether the camera can be switched. It ends in one of three
// cases: the current link is already usable, a known SSID with a stored or unneeded pass phrase
// exists, or validation fails. On the first return the result holds only the values it had when
// constructed.
WirelessConnectValidationResult NetConfigManage::canConnectWirelessWithoutPwd(const QString &deviceKey)
{
    info() << "canConnectWirelessWithoutPwd.validate deviceKey:" << deviceKey;
    WirelessConnectValidationResult result;
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        info() << "canConnectWirelessWithoutPwd.not find videoDevice";
        return result;
    }
    const bool isSame = generateIsSameNetAsComputer(deviceKey);
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    info() << "[调用追踪] NetConfigManage::canConnectWirelessWithoutPwd() 使用缓存的isSameNetAsComputer, deviceKey:"
           << deviceKey << ", isSame:" << isSame;
    // When the link is already usable, only the device index is filled in besides the flags; ssid
    // and psk stay as constructed.
    if (isLinkUsable(net, isSame)) {
        info() << "canConnectWirelessWithoutPwd.Tcp is already connected, can switch directly";
        result.canConnect = true;
        result.isTcpConnected = true;
        result.deviceIndex = int(net->index);
        result.resultType = ConnWifiResultType::Success;
        return result;
    }

    // The computer's Wi-Fi when it is on one, else the camera's own.
    const NetworkManage *host = NetworkManage::getInstance();
    QString ssid;
    bool fallbackEncrypted = true;
    if (host->isComputerUseWifi()) {
        ssid = host->hostWifiName();
        fallbackEncrypted = host->isComputerWifiEncrypt();
    } else if (const std::optional<WirelessNetworkInfo> wifi = device->getConnWifiInfo()) {
        ssid = wifi->getSsid();
        fallbackEncrypted = wifi->getIsEncrypted();
    } else {
        info() << "canConnectWirelessWithoutPwd.no connWifiInfo, net not configured";
        result.resultType = ConnWifiResultType::EmptySsid;
        return result;
    }

    NetInfo entry;
    // A stored entry for the SSID counts only when it is marked saved. An unsaved entry is treated
    // as absent, so its pass phrase and encryption flag are ignored.
    const bool isNetConfigured = device->getConfiguringNetInfo().findNetInfo(ssid, entry) && entry.isSaved;
    const QString psk = isNetConfigured ? entry.psk : QString();
    const bool isEncrypted = isNetConfigured ? entry.isEncrypted : fallbackEncrypted;
    // Sharing the computer's network also counts as saved, even with no stored entry. In that case
    // psk is empty and encryption comes from the fallback.
    const bool isSaved = isNetConfigured || isSame;
    info() << "canConnectWirelessWithoutPwd.isNetConfiged:" << isNetConfigured << "| isEncrypted:" << isEncrypted
           << "| ssid:" << ssid << "| isSameNetAsComputer:" << isSame << "| isFinnallyNetConfiged:" << isSaved;
    qDebug().noquote() << "canConnectWirelessWithoutPwd.psk:" << pskForLog(psk);
    // Both a network that is neither saved nor shared and an empty SSID are reported as EmptySsid.
    if (!isSaved || ssid.isEmpty()) {
        info() << "canConnectWirelessWithoutPwd.validation failed";
        result.resultType = ConnWifiResultType::EmptySsid;
        return result;
    }
    info() << "canConnectWirelessWithoutPwd.validation passed, can start connecting";
    result.canConnect = true;
    result.resultType = ConnWifiResultType::Success;
    result.ssid = ssid;
    result.psk = psk;
    result.isSaved = true;
    result.isTcpConnected = false;
    // A network stored as open but with a pass phrase still needs it.
    result.isEncrypted = isEncrypted || !psk.isEmpty();
    return result;
}

// Turns the validation into an action. A failure is reported with index 0, and a usable link is
// reported as success with its index. Otherwise connectedWithWireless is called with isSaved set
// to true, because a passing validation always sets it.
bool NetConfigManage::connectedWirelessWithoutPwd(const QString &deviceKey)
{
    info() << "connectedWirelessWithoutPwd.to connectedNetwork,updateDevice is inConfigWireless,deviceKey:"
           << deviceKey;
    const WirelessConnectValidationResult r = canConnectWirelessWithoutPwd(deviceKey);
    if (!r.canConnect) {
        info() << "connectedWirelessWithoutPwd.validation failed, resultType:" << int(r.resultType);
        reportResult(false, deviceKey, 0, r.resultType);
        return false;
    }
    if (r.isTcpConnected) {
        info() << "connectedWirelessWithoutPwd.Tcp is already connected, return success directly";
        reportResult(true, deviceKey, quint32(r.deviceIndex), ConnWifiResultType::Success);
        return true;
    }
    info() << "connectedWirelessWithoutPwd.start connecting with params:"
           << "ssid:" << r.ssid << "| isEncrypted:" << r.isEncrypted << "| isSaved:" << r.isSaved;
    qDebug().noquote() << "connectedWirelessWithoutPwd.password:" << pskForLog(r.psk);
    // The SSID stands in for the BSSID.
    return connectedWithWireless(deviceKey, r.ssid, r.ssid, r.psk, r.isEncrypted, r.isSaved);
}

// Checks the live link again before anything else, so a link that became usable meanwhile is
// reported as success without touching the network list.
bool NetConfigManage::connectedWithWireless(const QString &deviceKey, QString ssid, QString bssid, QString psk,
                                            bool isEncrypted, bool isSaved)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        info() << "connectedWithWireless.not find videoDevice";
        reportResult(false, deviceKey, 0, ConnWifiResultType::NotRegistered);
        return false;
    }
    const bool isSame = generateIsSameNetAsComputer(deviceKey);
    const std::shared_ptr<VXNetDevice> net = getNetDeviceByDeviceKey(deviceKey);
    info() << "[调用追踪] NetConfigManage::connectedWithWireless() 使用缓存的isSameNetAsComputer, deviceKey:"
           << deviceKey << ", ssid:" << ssid << ", isSame:" << isSame;
    if (isLinkUsable(net, isSame)) {
        reportResult(true, deviceKey, net->index, ConnWifiResultType::Success);
        return true;
    }
    if (ssid.isEmpty()) {
        qWarning().noquote() << "connectedWithWireless ssid.isEmpty";
        reportResult(false, deviceKey, 0, ConnWifiResultType::EmptySsid);
        return false;
    }

    // This is a copy. It updates the registry only through storeConfiguringNetInfo, either in the
    // scan path or in sendCredentials.
    ConfiguringNetInfo netInfo = device->getConfiguringNetInfo();
    netInfo.configuringSsid = ssid;
    netInfo.setNetInfoConfig(ssid, isSaved, isEncrypted, psk);
    info() << "setNetInfoConfig, ssid:" << ssid << " | isSaved:" << isSaved << " | isEncrypted:" << isEncrypted;
    qDebug().noquote() << "setNetInfoConfig, psk:" << pskForLog(psk);

    // The scan path applies when the network is saved and either the camera shares the computer's
    // Wi-Fi or the computer is not on Wi-Fi at all.
    if (isSaved && (isSame || !NetworkManage::getInstance()->isComputerUseWifi())) {
        // The camera should already be on the computer's network: find it.
        switch (registry()->scanNetDevice()) {
        // A return of -1 is treated as the computer having no local network and is reported as
        // NoLocalNetwork.
        case -1:
            info() << "connectedNetwork to scanNetDevice error.Host None Net";
            reportResult(false, deviceKey, 0, ConnWifiResultType::NoLocalNetwork);
            return false;
        case -2:
            // The scan that runs serves as well.
            info() << "connectedNetwork to scanNetDevice error.IsScanning";
            break;
        // In the scan path no result is reported here; the method returns true with the device
        // marked as in configuration.
        default:
            info() << "connectedNetwork to scanNetDevice started";
            break;
        }
        storeConfiguringNetInfo(deviceKey, netInfo, true);
        return true;
    }
    // Reached when the network is saved, the computer is on Wi-Fi, and the camera is not on the
    // same Wi-Fi.
    if (isSaved) {
        // The computer is on another Wi-Fi: the camera is told to join it.
        return sendCredentials(deviceKey, netInfo, ssid, ssid, psk, isEncrypted);
    }
    info() << "to connectedNetwork,updateDevice is inConfigWireless,deviceKey:" << deviceKey
           << ",not isSaved,ssid:" << ssid << " | isEncrypted" << isEncrypted;
    qDebug().noquote() << "to connectedNetwork,psk:" << pskForLog(psk);
    // An unsaved network is sent with the bssid as the caller gave it.
    return sendCredentials(deviceKey, netInfo, ssid, bssid, psk, isEncrypted);
}

// The failure text and the reason are filled by sendSetConnWifi. The reason starts as NotSent, so
// a failure that does not set it is reported as NotSent.
bool NetConfigManage::sendCredentials(const QString &deviceKey, const ConfiguringNetInfo &netInfo, const QString &ssid,
                                      const QString &bssid, const QString &psk, bool isEncrypted)
{
    QString failure;
    ConnWifiResultType reason = ConnWifiResultType::NotSent;
    const bool sent = registry()->sendSetConnWifi(deviceKey, ssid, bssid, psk, isEncrypted, &failure, &reason);
    // The in-configuration flag follows the send result, so a device whose settings were not sent
    // is not left marked as configuring.
    storeConfiguringNetInfo(deviceKey, netInfo, sent);
    if (!sent) {
        // No answer will come: the set-up has failed now, and says why.
        qWarning().noquote() << "connectedWithWireless: the Wi-Fi settings could not be sent, deviceKey:" << deviceKey
                             << "|" << failure;
        reportResult(false, deviceKey, 0, reason);
    }
    return sent;
}
