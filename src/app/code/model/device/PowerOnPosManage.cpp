/*
 * Keeps each camera's power-on position together with its thumbnail. setPowerOnPos tells the
 * device to use its current position and asks the AV layer for a screenshot. The device key then
 * waits in waiting_ until a matching saved signal arrives, which stores the path and emits
 * sigPowerOnPosChanged. Clearing sends the Cleared mode, removes the thumbnail file from folder_
 * and empties the stored path. A successful factory reset or a reported Cleared mode triggers the
 * local clearing. folder_ is set in initialize, which runs as the second phase of getInstance.
 */
#include "app/code/model/device/PowerOnPosManage.h"

#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/PositionScreenshots.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/tool/TwoPhaseInit.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"

#include <QDebug>

#include <optional>

namespace {

QDebug info()
{
    return qInfo().noquote();
}

VideoDeviceManage *registry()
{
    return VideoDeviceManage::getInstance();
}

} // namespace

PowerOnPosManage *PowerOnPosManage::getInstance()
{
    static PowerOnPosManage instance;
    // initialize is handed to twoPhaseInit rather than called from the constructor; it connects
    // the signals and sets folder_.
    return twoPhaseInit(instance, [] { instance.initialize(); });
}

void PowerOnPosManage::initialize()
{
    info() << "[PowerOnPosManage] initialize: connecting signals";
    // The AV layer writes screenshots on the media side's threads.
    connect(AvDeviceManager::getInstance(), &AvDeviceManager::sigScreenshotSaved, this,
            &PowerOnPosManage::onScreenshotSaved, Qt::QueuedConnection);
    DeviceControlManage *control = DeviceControlManage::getInstance();
    connect(control, &DeviceControlManage::sigResetFactoryResult, this, &PowerOnPosManage::onResetFactoryResult);
    connect(control, &DeviceControlManage::sigPowerOnDefaultPosModeChanged, this,
            &PowerOnPosManage::onPowerOnDefaultPosModeChanged);
    folder_ = position_screenshots::folderIn(QString::fromLatin1(kFolderName));
    info() << "[PowerOnPosManage] initialize: done";
}

// For example, device key "ab:cd" becomes "powerOnPos_ab_cd". The prefix survives safeFileName,
// and onScreenshotSaved looks for it to recognise these files.
QString PowerOnPosManage::screenshotFileName(const QString &deviceKey)
{
    return position_screenshots::safeFileName(QStringLiteral("powerOnPos_") + deviceKey);
}

// The checks run in order: a device must exist and have CAP_PRESET_POS. Any device that is not a
// wireless type connected over Wi-Fi is then supported. For the rest, the forced configuration
// wins; otherwise an empty version gives false, and a compareDottedVersion result of 0 or more
// against kMinVersion gives true.
bool PowerOnPosManage::supportsPowerOnPos(const QString &deviceKey) const
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        info() << "[PowerOnPosManage] supportsPowerOnPos: device not found, deviceKey:" << deviceKey;
        return false;
    }
    const DeviceType type = device->getDeviceType();
    const ConnectedType connectedType = device->getConnectedType();
    const std::optional<FirmwareConfig> firmware = device->getFirmwareConfig();
    const QString version = firmware ? firmware->getMajorVer() : QString();
    info() << "[PowerOnPosManage] supportsPowerOnPos: deviceKey:" << deviceKey << "| deviceType:" << int(type)
           << "| connectedType:" << int(connectedType) << "| version:" << version;

    if (!DeviceCapabilityConfig::getInstance().hasCapability(type, CAP_PRESET_POS)) {
        info() << "[PowerOnPosManage] supportsPowerOnPos: no CAP_PRESET_POS capability";
        return false;
    }
    const bool wirelessType = VideoDeviceManage::isWirelessDevice(type);
    const bool overNetwork = connectedType == ConnectedType::WIFI_CONNECTED;
    info() << "[PowerOnPosManage] supportsPowerOnPos: isG9403:" << wirelessType << "| isWireless:" << overNetwork;
    if (!overNetwork || !wirelessType) {
        info() << "[PowerOnPosManage] supportsPowerOnPos: other device, return true";
        return true;
    }
    if (AppConfig::getInstance()->isForceOpenPowerOnPos()) {
        info() << "[PowerOnPosManage] supportsPowerOnPos: isForceOpenPowerOnPos=true, skip version check";
        return true;
    }
    if (version.isEmpty()) {
        info() << "[PowerOnPosManage] supportsPowerOnPos: version is empty, return false";
        return false;
    }
    const QString minVersion = QString::fromLatin1(kMinVersion);
    const int result = compareDottedVersion(version, minVersion);
    info() << "[PowerOnPosManage] supportsPowerOnPos: version compare result:" << result
           << "| minVersion:" << minVersion << "| supported:" << (result >= 0);
    return result >= 0;
}

void PowerOnPosManage::setPowerOnPos(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        qWarning().noquote() << "[PowerOnPosManage] setPowerOnPos: device not found:" << deviceKey;
        return;
    }
    const QString ownKey = device->getDeviceKey();
    info() << "[PowerOnPosManage] setPowerOnPos:" << ownKey;
    DeviceControlManage::getInstance()->sendSetMotorPowerOnDefaultPosMode(ownKey, DefaultPosMode::Current);
    // The stored path changes only when the thumbnail arrives.
    captureScreenshot(ownKey);
}

void PowerOnPosManage::captureScreenshot(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const QString ownKey = device->getDeviceKey();
    // The key is added before the capture request, so the queued saved signal finds it waiting.
    waiting_.insert(ownKey);
    AvDeviceManager::getInstance()->captureScreenshot(uint(device->getDeviceIndex()), folder_,
                                                      screenshotFileName(ownKey), QString());
    info() << "[PowerOnPosManage] captureScreenshot triggered for:" << ownKey;
}

void PowerOnPosManage::onScreenshotSaved(unsigned cameraIndex, bool success, const QString &filePath)
{
    // The same signal carries the preset thumbnails. A failed shot leaves
    // the device waiting for its next one.
    if (!success || !filePath.contains(QLatin1String("powerOnPos_")))
        return;
    // The camera index from the signal is mapped back to a device. A shot for a device that is not
    // waiting, such as an unrequested shot, is ignored here.
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByIndex(int(cameraIndex));
    if (!device)
        return;
    const QString ownKey = device->getDeviceKey();
    if (!waiting_.remove(ownKey))
        return;
    info() << "[PowerOnPosManage] onScreenshotSaved:" << ownKey << "filePath:" << filePath;
    registry()->updateDevicePowerOnPosScreenshotPath(ownKey, filePath);
    emit sigPowerOnPosChanged(ownKey);
}

void PowerOnPosManage::clearPowerOnPos(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        qWarning().noquote() << "[PowerOnPosManage] clearPowerOnPos: device not found:" << deviceKey;
        return;
    }
    info() << "[PowerOnPosManage] clearPowerOnPos:" << device->getDeviceKey();
    DeviceControlManage::getInstance()->sendSetMotorPowerOnDefaultPosMode(device->getDeviceKey(),
                                                                          DefaultPosMode::Cleared);
    clearPowerOnPosLocal(deviceKey);
}

void PowerOnPosManage::clearPowerOnPosLocal(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        qWarning().noquote() << "[PowerOnPosManage] clearPowerOnPosLocal: device not found:" << deviceKey;
        return;
    }
    const QString ownKey = device->getDeviceKey();
    info() << "[PowerOnPosManage] clearPowerOnPosLocal:" << ownKey;
    // The removal result is ignored; the stored path is emptied and the signal is emitted even
    // when no file was found or the path lay outside folder_.
    position_screenshots::removeInFolder(folder_, device->getPowerOnPosScreenshotPath(), "[PowerOnPosManage]",
                                         "[PowerOnPosManage] Removed screenshot:");
    registry()->updateDevicePowerOnPosScreenshotPath(ownKey, QString());
    emit sigPowerOnPosChanged(ownKey);
}

QString PowerOnPosManage::getPowerOnPosScreenshotPath(const QString &deviceKey) const
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    return device ? device->getPowerOnPosScreenshotPath() : QString();
}

bool PowerOnPosManage::hasPowerOnPos(const QString &deviceKey) const
{
    return !getPowerOnPosScreenshotPath(deviceKey).isEmpty();
}

void PowerOnPosManage::onResetFactoryResult(const QString &deviceKey, bool isSuccess, bool isRestart)
{
    info() << "[PowerOnPosManage] onResetFactoryResult: deviceKey=" << deviceKey << "isSuccess=" << isSuccess
           << "isRestart=" << isRestart;
    // The reset already dropped the position on the device.
    if (isSuccess)
        clearPowerOnPosLocal(deviceKey);
}

// Acts only on Cleared, and only when a path is stored. So a Cleared change arriving after
// clearPowerOnPos has already emptied the path clears nothing and emits no further signal.
void PowerOnPosManage::onPowerOnDefaultPosModeChanged(const QString &deviceKey, DefaultPosMode mode)
{
    if (mode != DefaultPosMode::Cleared)
        return;
    if (hasPowerOnPos(deviceKey))
        clearPowerOnPosLocal(deviceKey);
}
