/*
 * Stores, recalls and deletes camera presets. Each change takes a copy of the device record from
 * the registry, edits it and hands the whole preset list back through storePresets. Storing a
 * motor preset records the zoom at once, then asks for a screenshot and the motor angles. The
 * screenshot returns through onScreenshotSaved into updatePresetImgConfig, and the angles return
 * one axis at a time through updateMotorPosOfPresetPos. Any reply that carries no preset key uses
 * pendingPresetKeys_, which captureScreenshot sets under the device's own key.
 */
#include "app/code/model/device/PresetPosManage.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/PositionScreenshots.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/tool/utils/TimeStrUtils.h"
#include "frameworks/qt/tool/TwoPhaseInit.h"

#include <QDebug>
#include <QFileInfo>

#include <cmath>
#include <memory>
#include <optional>

namespace {

// These are the axis numbers given to sendSetMotorPos and accepted by updateMotorPosOfPresetPos;
// that method ignores any other number.
constexpr MotorType kYawMotor = 1;
constexpr MotorType kPitchMotor = 2;
constexpr MotorType kRollMotor = 3;

QDebug info()
{
    return qInfo().noquote();
}

VideoDeviceManage *registry()
{
    return VideoDeviceManage::getInstance();
}

bool hasCapability(DeviceType type, DeviceCapability capability)
{
    return DeviceCapabilityConfig::getInstance().hasCapability(type, capability);
}

// Every change ends here: the registry stores the whole list and saves it.
void storePresets(const VideoDeviceInfo &device)
{
    // The registry hands out copies of its records, so edits to device take effect only once this
    // call passes the list back.
    registry()->updateDevicePresetPosConfig(device.getDeviceKey(), device.getPresetPosConfig());
}

// Appends a default preset under the key when the device has none; whether
// it had one. The caller then sets its own fields on either.
bool ensurePreset(VideoDeviceInfo &device, const QString &presetPosKey)
{
    // When the key is already there this returns true and changes nothing, so calling it twice for
    // one key never appends a duplicate.
    if (device.getPresetPosByKey(presetPosKey))
        return true;
    PresetPosConfig preset;
    preset.presetPosKey = presetPosKey;
    device.addPresetPos(preset);
    return false;
}

} // namespace

// The function-local static is built once; twoPhaseInit runs initialize, which connects the
// screenshot signal.
PresetPosManage *PresetPosManage::getInstance()
{
    static PresetPosManage instance;
    return twoPhaseInit(instance, [] { instance.initialize(); });
}

// The folder and the screenshot connection stay as they are.
void PresetPosManage::resetForTests()
{
    pendingPresetKeys_.clear();
}

PresetPosManage::PresetPosManage()
    : folder_(position_screenshots::folderIn(QString::fromLatin1(kFolderName)))
{
}

void PresetPosManage::initialize()
{
    // The AV layer writes screenshots on the media side's threads.
    connect(AvDeviceManager::getInstance(), &AvDeviceManager::sigScreenshotSaved, this,
            &PresetPosManage::onScreenshotSaved, Qt::QueuedConnection);
}

bool PresetPosManage::isVirtualPresetDevice(DeviceType type)
{
    // A type with both capabilities counts as a motor device, not a virtual one.
    return hasCapability(type, CAP_VIRTUAL_PRESET_POS) && !hasCapability(type, CAP_PRESET_POS);
}

QString PresetPosManage::screenshotFileName(const QString &deviceKey, const QString &presetPosKey)
{
    // For device key "A" and preset key "K", the text passed to safeFileName is "presetPos_A_K".
    // onScreenshotSaved relies on the "presetPos_" part to pick out these shots.
    return position_screenshots::safeFileName(QStringLiteral("presetPos_") + deviceKey + QLatin1Char('_')
                                              + presetPosKey);
}

bool PresetPosManage::canAddPresetPos(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    // A missing device refuses. The test is size <= 7, so a device holding 7 presets may still
    // take an eighth, and one holding 8 may not.
    return device && device->getPresetPosConfig().size() <= kHighestPresetIndex;
}

// The limit is checked on the device that gets the preset: an empty key is
// the controlled device on both sides.
void PresetPosManage::addPresetPos(const QString &deviceKey)
{
    if (!canAddPresetPos(deviceKey))
        return;
    // The new preset's key is the current timestamp text from TimeStrUtils.
    updatePresetPos(deviceKey, TimeStrUtils::getInstance()->currentTimestamp());
}

void PresetPosManage::addVirtualPresetPos(const QString &deviceKey)
{
    if (!canAddPresetPos(deviceKey))
        return;
    updateVirtualPresetPos(deviceKey, TimeStrUtils::getInstance()->currentTimestamp());
}

void PresetPosManage::captureScreenshot(unsigned cameraIndex, const QString &deviceKey, const QString &presetPosKey)
{
    AvDeviceManager::getInstance()->captureScreenshot(cameraIndex, folder_, screenshotFileName(deviceKey, presetPosKey),
                                                      QString());
    // The key is recorded after the request. The finished shot arrives through a queued
    // connection, so onScreenshotSaved runs only after the current call has returned. A later
    // store on the same device replaces this key.
    pendingPresetKeys_.insert(deviceKey, presetPosKey);
}

void PresetPosManage::updatePresetPos(const QString &deviceKey, const QString &presetPosKey)
{
    // An unknown device key does nothing: no screenshot and no preset.
    std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // The device's own key is used, not the caller's possibly empty one, so pending keys and later
    // replies match the record.
    const QString ownKey = device->getDeviceKey();
    captureScreenshot(uint(device->getDeviceIndex()), ownKey, presetPosKey);

    // The zoom comes at once from the record's UVC values; only the angles wait for the device.
    const int zoom = device->getUvcParamValue(FilterParamKey::Zoom);
    const bool existed = ensurePreset(*device, presetPosKey);
    device->updatePresetPosZoomByKey(presetPosKey, zoom);
    info() << (existed ? "updatePresetPos,updatePresetPosZoomByKey.presetPosKey:"
                       : "updatePresetPos,addPresetPos.presetPosKey:")
           << presetPosKey << " | zoomVal:" << zoom;
    // The preset is saved with its zoom only. The angles are filled in later, one axis per reply.
    storePresets(*device);
    // Each axis answers on its own; the answers fill the preset's angles.
    DeviceControlManage::getInstance()->sendGetMotorPos(ownKey, presetPosKey);
}

void PresetPosManage::updateVirtualPresetPos(const QString &deviceKey, const QString &presetPosKey)
{
    std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const QString ownKey = device->getDeviceKey();
    // The screenshot is requested before the AV record is checked. With no AV record, the shot and
    // the pending key still arrive, and updatePresetImgConfig then creates the preset with only
    // its thumbnail and zoom.
    captureScreenshot(uint(device->getDeviceIndex()), ownKey, presetPosKey);

    const std::shared_ptr<AvDeviceInfo> avInfo = AvDeviceManager::getInstance()->getAvDeviceInfoByDeviceKey(ownKey);
    if (!avInfo) {
        qWarning().noquote() << "[PresetPosManage] updateVirtualPresetPos: avInfo is null for deviceKey:" << ownKey;
        return;
    }
    // These are the values that restore the framing: soft zoom, crop rectangle, capture format and
    // UVC zoom.
    const float softZoom = avInfo->getSoftZoom();
    const float ptzX = avInfo->getPtzX();
    const float ptzY = avInfo->getPtzY();
    const float ptzW = avInfo->getPtzW();
    const float ptzH = avInfo->getPtzH();
    const int width = avInfo->getResolution().width();
    const int height = avInfo->getResolution().height();
    const float fps = avInfo->getFps();
    const int hardwareZoom = device->getUvcParamValue(FilterParamKey::Zoom);

    // Every value is known at this point, so only the thumbnail is still outstanding; no motor
    // query is sent.
    const bool existed = ensurePreset(*device, presetPosKey);
    device->updateVirtualPresetPosByKey(presetPosKey, softZoom, ptzX, ptzY, ptzW, ptzH, width, height, fps,
                                        hardwareZoom);
    info() << (existed ? "[PresetPosManage] updateVirtualPresetPos:" : "[PresetPosManage] addVirtualPresetPos:")
           << presetPosKey << "softZoom:" << softZoom << "ptz:" << ptzX << ptzY << ptzW << ptzH
           << "resolution:" << width << "x" << height << "fps:" << fps << "hardwareZoom:" << hardwareZoom;
    storePresets(*device);
}

void PresetPosManage::applyPresetPos(const QString &deviceKey, const QString &presetPosKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const QString ownKey = device->getDeviceKey();
    const bool hasRollAxis = hasCapability(device->getDeviceType(), CAP_ROLL_AXIS);
    DeviceControlManage *control = DeviceControlManage::getInstance();
    // Every preset with a matching key is applied, not only the first. When none matches, nothing
    // is sent.
    for (const PresetPosConfig &preset : device->getPresetPosConfig()) {
        if (preset.presetPosKey != presetPosKey)
            continue;
        control->sendSetMotorPos(ownKey, kYawMotor, preset.yawPos);
        control->sendSetMotorPos(ownKey, kPitchMotor, preset.pitchPos);
        // Roll is sent only when the type has a roll axis and the preset holds a roll angle.
        if (hasRollAxis && preset.rollPos)
            control->sendSetMotorPos(ownKey, kRollMotor, *preset.rollPos);
        UvcFilterManage::getInstance()->changeUvcParam(ownKey, FilterParamKey::Zoom, preset.zoomValue, false);
    }
}

void PresetPosManage::applyVirtualPresetPos(const QString &deviceKey, const QString &presetPosKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // A missing device, preset or AV record returns before anything is changed.
    const std::optional<PresetPosConfig> found = device->getPresetPosByKey(presetPosKey);
    if (!found)
        return;
    const PresetPosConfig &preset = *found;
    const QString ownKey = device->getDeviceKey();
    const std::shared_ptr<AvDeviceInfo> avInfo = AvDeviceManager::getInstance()->getAvDeviceInfoByDeviceKey(ownKey);
    if (!avInfo) {
        qWarning().noquote() << "[PresetPosManage] applyVirtualPresetPos: avInfo is null";
        return;
    }
    info() << "[PresetPosManage] applyVirtualPresetPos:" << presetPosKey << "isVirtual:" << preset.isVirtualPreset
           << "softZoom:" << preset.softZoom << "ptz:" << preset.ptzX << preset.ptzY << preset.ptzW << preset.ptzH
           << "resolution:" << preset.resolutionWidth << "x" << preset.resolutionHeight << "fps:" << preset.fps
           << "hardwareZoom:" << preset.hardwareZoom;

    // The format is switched only for a virtual preset that stored a positive width and height.
    // For example, a stored 1920x1080 at 29.97 against a live 1920x1080 at 30 differs by 0.03 fps,
    // which is within the 0.1 tolerance, so no switch is signalled.
    if (preset.isVirtualPreset && preset.resolutionWidth > 0 && preset.resolutionHeight > 0) {
        const QSize current = avInfo->getResolution();
        const float currentFps = avInfo->getFps();
        const bool sameFormat = current.width() == preset.resolutionWidth
                                && current.height() == preset.resolutionHeight
                                && std::fabs(currentFps - preset.fps) <= 0.1f;
        if (!sameFormat) {
            info() << "[PresetPosManage] Switching resolution/fps from" << current.width() << "x" << current.height()
                   << "@" << currentFps << "to" << preset.resolutionWidth << "x" << preset.resolutionHeight << "@"
                   << preset.fps;
            // The preview of the output pages reopens the camera in that format.
            emit VXGlobalSignalSlot::getInstance()->sigPresetResolutionFpsChanged(
                avInfo->getCameraIndex(), preset.resolutionWidth, preset.resolutionHeight, preset.fps);
        }
    }
    // Hardware zoom is restored only for virtual presets, but the soft zoom and rectangle below
    // are set for any preset found.
    if (preset.isVirtualPreset) {
        info() << "[PresetPosManage] Restoring hardwareZoom:" << preset.hardwareZoom;
        UvcFilterManage::getInstance()->changeUvcParam(ownKey, FilterParamKey::Zoom, preset.hardwareZoom, false);
    }
    // The soft zoom first: its change recomputes the rectangle, which the
    // preset's own values then replace.
    avInfo->setSoftZoom(preset.softZoom);
    avInfo->setPtzX(preset.ptzX);
    avInfo->setPtzY(preset.ptzY);
    avInfo->setPtzW(preset.ptzW);
    avInfo->setPtzH(preset.ptzH);
}

void PresetPosManage::deletePresetPos(const QString &deviceKey, const QString &presetPosKey)
{
    std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // The thumbnail is removed while the record still holds its path.
    if (const std::optional<PresetPosConfig> preset = device->getPresetPosByKey(presetPosKey))
        position_screenshots::removeInFolder(folder_, preset->icon, "[PresetPosManage]",
                                             "[PresetPosManage] Removed screenshot:");
    // Removal and saving run even when no preset had the key, which rewrites the unchanged list.
    device->removePresetPos(presetPosKey);
    storePresets(*device);
}

void PresetPosManage::updateMotorPosOfPresetPos(const QString &deviceKey, const QString &presetPosKey,
                                                MotorType motorType, float position)
{
    std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // An empty preset key means the preset stored last on this device. The lookup uses the
    // record's own key, so an empty device key still matches.
    const QString realPresetPosKey =
        presetPosKey.isEmpty() ? pendingPresetKeys_.value(device->getDeviceKey()) : presetPosKey;
    if (realPresetPosKey.isEmpty()) {
        qWarning().noquote() << "updateMotorPosOfPresetPos: presetPosKey is empty for deviceKey:" << deviceKey;
        return;
    }

    // Unknown motor numbers return before ensurePreset, so they never create an empty preset.
    if (motorType != kYawMotor && motorType != kPitchMotor && motorType != kRollMotor)
        return;
    // A reply for a key that has no preset yet creates it, holding only this angle.
    const bool existed = ensurePreset(*device, realPresetPosKey);
    QString axis;
    if (motorType == kYawMotor) {
        device->updatePresetPosYawByKey(realPresetPosKey, position);
        axis = QStringLiteral("Yaw");
    } else if (motorType == kPitchMotor) {
        device->updatePresetPosPitchByKey(realPresetPosKey, position);
        axis = QStringLiteral("Pitch");
    } else {
        device->updatePresetPosRollByKey(realPresetPosKey, position);
        axis = QStringLiteral("Roll");
    }
    if (existed)
        info() << QStringLiteral("updateMotorPosOfPresetPos,updatePresetPos%1ByKey.realPresetPosKey:").arg(axis)
               << realPresetPosKey << QStringLiteral(" | %1Pos:").arg(axis) << position;
    else
        info() << "updateMotorPosOfPresetPos,addPresetPos.realPresetPosKey:" << realPresetPosKey
               << QStringLiteral(" | %1Pos:").arg(axis) << position;
    storePresets(*device);
}

void PresetPosManage::onScreenshotSaved(unsigned cameraIndex, bool success, const QString &filePath)
{
    info() << "onScreenshotSaved,cameraIndex:" << cameraIndex << " | success:" << success << " | filePath:" << filePath;
    // The same signal carries the power-on thumbnails and others.
    if (!success || !filePath.contains(QLatin1String("presetPos_")))
        return;
    // The empty key makes updatePresetImgConfig use the pending key of the device at this camera
    // index.
    updatePresetImgConfig(cameraIndex, QString(), filePath);
}

void PresetPosManage::updatePresetImgConfig(unsigned cameraIndex, const QString &presetPosKey,
                                            const QString &filePath)
{
    // The device is found by camera index, the same index that captureScreenshot received from
    // getDeviceIndex.
    std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByIndex(int(cameraIndex));
    if (!device)
        return;
    const QString ownKey = device->getDeviceKey();
    const QString key = presetPosKey.isEmpty() ? pendingPresetKeys_.value(ownKey) : presetPosKey;
    if (key.isEmpty()) {
        qWarning().noquote() << "updatePresetImgConfig: presetPosKey is empty for deviceKey:" << ownKey;
        return;
    }
    // The preset is read before its icon changes, so the previous thumbnail path is still known.
    const std::optional<PresetPosConfig> preset = device->getPresetPosByKey(key);
    // A new shot under the same name overwrote the old one in place.
    if (preset && preset->icon != filePath && QFileInfo(preset->icon) != QFileInfo(filePath))
        position_screenshots::removeInFolder(folder_, preset->icon, "[PresetPosManage]",
                                             "[PresetPosManage] Removed old screenshot:");
    ensurePreset(*device, key);
    device->updatePresetPosIconByKey(key, filePath);
    // Only a preset created here gets the current zoom; an existing one keeps the zoom stored with
    // it.
    if (preset) {
        info() << "updatePresetImgConfig,updatePresetPosIconByKey.presetPosKey:" << key << " | filePath:" << filePath;
    } else {
        const int zoom = device->getUvcParamValue(FilterParamKey::Zoom);
        device->updatePresetPosZoomByKey(key, zoom);
        info() << "updatePresetImgConfig,addPresetPos.presetPosKey:" << key << " | filePath:" << filePath
               << " | zoomVal:" << zoom;
    }
    storePresets(*device);
}
