// The firmware checks of the HID configuration manager: the watch over
// unanswered version queries, and whether each device needs an update and
// what the newest version is. The comparison itself belongs to the firmware
// upgrade, reached through the device-control hooks.

#include "HidConfigManage.h"

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/VideoDeviceManage.h"

#include <QDebug>

namespace {

QDebug info()
{
    return qInfo().noquote();
}

// With no hook installed, no upgrade is needed.
bool isNeedUpgrade(DeviceType type, const VXDeviceLocalInfo &localInfo)
{
    const auto &hook = deviceControlHooks().isNeedUpgrade;
    return hook && hook(type, localInfo);
}

// With no hook installed, the version is empty, and checkNewestFirmware then stores that empty
// text as it is.
QString remoteVersion(DeviceType type)
{
    const auto &hook = deviceControlHooks().getRemoteVersion;
    return hook ? hook(type) : QString();
}

QMap<QString, QString> remoteReleaseNotes(DeviceType type)
{
    const auto &hook = deviceControlHooks().getRemoteInfo;
    return hook ? hook(type) : QMap<QString, QString>();
}

} // namespace

// Key of the version-query watch. For chip 2 it is the device key followed by "#2", so each chip
// of each device has its own entry.
QString HidConfigManage::versionQueryKey(const QString &deviceKey, LibDeviceType_e chip)
{
    return QStringLiteral("%1#%2").arg(deviceKey).arg(chip);
}

// Runs when a watch timer fires. The map holds the attempt number last sent, so a timer from an
// older send finds a newer number and stops.
void HidConfigManage::checkFirmwareVerTimeout(const QString &deviceKey, LibDeviceType_e chip, int attempt)
{
    const QString key = versionQueryKey(deviceKey, chip);
    const auto entry = pendingVerQueries_.constFind(key);
    // Answered, or a newer attempt is in flight.
    if (entry == pendingVerQueries_.constEnd() || *entry != attempt)
        return;
    // Attempts 0 and 1 resend with the next number. A chip that never answers is therefore asked
    // three times, each wait versionWatchMs_ long, before its entry is dropped.
    if (attempt < 2) {
        info() << "[HidConfigManage] firmware version query timeout, retry" << "deviceKey:" << key << "order:" << chip
               << "attempt:" << attempt;
        sendGetFirmwareVerByType(deviceKey, chip, attempt + 1);
        return;
    }
    pendingVerQueries_.remove(key);
    qWarning().noquote() << "[HidConfigManage] firmware version query timeout after retries" << "deviceKey:" << key
                         << "order:" << chip;
}

// Types without upgrade support never get a flag. With the update-root setting on, the flag is
// always true and the hook is not asked. Otherwise the hook decides from the stored version, major
// version and serial.
void HidConfigManage::checkIsNeedUpdated(const QString &deviceKey, const DeviceType &type, FirmwareConfig config,
                                         const QString &sn)
{
    if (!SupportDeviceConfig::isSupportUpgradeDevice(type)) {
        info() << "checkIsNeedUpdated skip, deviceType:" << int(type) << "upgrade check disabled";
        return;
    }
    const bool always = AppConfig::getInstance()->isUpdateRoot();
    info() << " isAllowUpdateAlways:" << always;
    bool needUpgrade = true;
    if (!always) {
        VXDeviceLocalInfo localInfo;
        localInfo.version = config.getFirmwareVersion();
        localInfo.displayVersion = config.getMajorVer();
        localInfo.sn = sn;
        needUpgrade = isNeedUpgrade(type, localInfo);
        info() << "deviceKey:" << deviceKey << " | type:" << int(type) << " | localInfo.sn:" << localInfo.sn
               << " | localInfo.version:" << localInfo.version << " | majorVer" << config.getMajorVer()
               << " | localInfo.displayVersion:" << localInfo.displayVersion << " | isNeedUpgrade:" << needUpgrade;
    }
    // The flag is stored only while the device is on the USB list. Otherwise the result is only
    // logged.
    if (getUsbDeviceByDeviceKey(deviceKey)) {
        VideoDeviceManage::getInstance()->updateDeviceIsNeedUpdateFireware(deviceKey, needUpgrade);
        return;
    }
    qWarning().noquote() << "[checkIsNeedUpdated] usb list miss, upgrade flag NOT applied" << "| deviceKey:"
                         << deviceKey << "| needUpgrade:" << needUpgrade
                         << "(re-checked when the device joins the USB list)";
}

// A key with no record, or a record with no firmware config, is left alone.
void HidConfigManage::checkIsNeedUpdated(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const std::optional<FirmwareConfig> config = device->getFirmwareConfig();
    if (!config)
        return;
    checkIsNeedUpdated(device->getDeviceKey(), device->getDeviceType(), *config, device->getDeviceSn());
}

// config is a copy. The newest remote version goes into its newest-version slot, and that copy
// replaces the record's firmware config.
void HidConfigManage::checkNewestFirmware(const QString &deviceKey, const DeviceType &type, FirmwareConfig config)
{
    const QString newest = remoteVersion(type);
    info() << "newest Firmware Version:" << newest;
    config.setVersion(FirmwareConfig::kNewestVersionIndex, newest);
    VideoDeviceManage::getInstance()->updateDeviceFirmwareConfig(deviceKey, config);
}

// Every registered device is re-checked against fresh server data. A device without a firmware
// config is checked and stored with a default one.
void HidConfigManage::onJsonInfoUpdated()
{
    for (const VideoDeviceInfo &device : VideoDeviceManage::getInstance()->getVideoDeviceList()) {
        const FirmwareConfig config = device.getFirmwareConfig().value_or(FirmwareConfig());
        checkIsNeedUpdated(device.getDeviceKey(), device.getDeviceType(), config, device.getDeviceSn());
        checkNewestFirmware(device.getDeviceKey(), device.getDeviceType(), config);
    }
}

void HidConfigManage::onRemoteInfoUpdated(DeviceType type)
{
    // Release notes are fetched once for the type and stored only when non-empty, so an empty
    // answer keeps the older notes.
    const QMap<QString, QString> notes = remoteReleaseNotes(type);
    for (const VideoDeviceInfo &device : VideoDeviceManage::getInstance()->getVideoDeviceList()) {
        if (device.getDeviceType() != type)
            continue;
        const FirmwareConfig config = device.getFirmwareConfig().value_or(FirmwareConfig());
        checkIsNeedUpdated(device.getDeviceKey(), device.getDeviceType(), config, device.getDeviceSn());
        checkNewestFirmware(device.getDeviceKey(), device.getDeviceType(), config);
        if (!notes.isEmpty())
            VideoDeviceManage::getInstance()->setDeviceReleaseNotes(device.getDeviceKey(), notes);
    }
}
