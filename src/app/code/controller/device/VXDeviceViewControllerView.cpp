// The picture geometry of the device view controller: digital zoom and the
// zoom window, rotation, flips, the output resolution option and the
// vertical screen, and the pan-tilt motors of PTZ cameras over HID.
//
// Everything here runs on the GUI thread; the motor commands are sent
// without waiting for the camera's answer.

#include "VXDeviceViewController.h"

#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/VXModelManager.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"

#include <QDebug>
#include <QtGlobal>

#include <algorithm>

namespace {

// Passed as the timeout to every motor command sent below.
constexpr std::uint8_t kMotorTimeout = 50;
// Motor ids that updateRelativePos and onResetPos choose between: horizontal directions move the
// pan motor and vertical ones the tilt motor.
constexpr MotorType kPanMotor = 1;
constexpr MotorType kTiltMotor = 2;
// One window step is this share of the input frame, divided by the zoom.
constexpr double kWindowStep = 0.05;
// Rotation steps run from 0 to this value and wrap around in both directions.
constexpr int kLastRotation = 3;
// Used when an option id is not listed.
constexpr int kUnlistedOptionIndex = 2;

} // namespace

// --- where the controlled device's geometry lives

std::optional<QString> VXDeviceViewController::controlledGeometryKey()
{
    // -1 means the controlled device is not in devicesMap_. The devices map lock is taken only
    // after this look-up.
    const int mapKey = getDevicesMapKey(controlledDeviceIndex_.load());
    if (mapKey == -1)
        return std::nullopt;
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    // If the entry disappears between the look-up and the lock, value() returns a default config
    // and the key is empty.
    return devicesMap_.value(static_cast<quint32>(mapKey)).deviceKey;
}

std::optional<VXDeviceViewConfig> VXDeviceViewController::controlledGeometry()
{
    const std::optional<QString> key = controlledGeometryKey();
    if (!key)
        return std::nullopt;
    // In a scene, the scene's saved config is used; a missing scene or device gives a default
    // config.
    if (isSceneActive()) {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        const auto scene = scenesMap_.constFind(activeSceneOrder_);
        return scene == scenesMap_.cend() ? VXDeviceViewConfig() : scene->devicesMap.value(*key);
    }
    // Outside a scene, only scale, rotation and the two flips are taken from the model manager;
    // every other field stays default.
    const VXModelManager *model = VXModelManager::getInstance();
    VXDeviceViewConfig config;
    config.setScalingFactor(model->getScalingFactor(*key));
    config.setRotationType(model->getRotationType(*key));
    config.setHorizontalFlip(model->getHorizontalFlip(*key));
    config.setVerticalFlip(model->getVerticalFlip(*key));
    return config;
}

bool VXDeviceViewController::storeGeometry(const std::function<void(VXDeviceViewConfig &)> &inScene,
                                           const std::function<void(const QString &)> &inModel)
{
    const std::optional<QString> key = controlledGeometryKey();
    if (!key)
        return false;
    // operator[] creates the scene and the device entry when they are absent, so a store always
    // has somewhere to go.
    if (isSceneActive()) {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        inScene(scenesMap_[activeSceneOrder_].devicesMap[*key]);
    } else {
        // The model manager saves its own settings.
        inModel(*key);
    }
    // False only when there is no controlled device; callers then skip saving.
    return true;
}

// --- digital zoom

double VXDeviceViewController::getScalingFactor()
{
    const std::optional<VXDeviceViewConfig> geometry = controlledGeometry();
    // 1.0 when no device is controlled.
    return geometry ? geometry->getScalingFactor() : 1.0;
}

void VXDeviceViewController::setScalingFactor(double newScale, bool save, bool, quint32 deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    // Read before the store, so the signal carries both the old and the new factor.
    const double oldScale = getScalingFactor();
    // The media controller and the views are told even when there is no controlled device to store
    // the factor for. The stored geometry always belongs to the controlled device, whatever
    // deviceIndex was passed.
    VXMediaController::getInstance()->onScalingFactorChanged(newScale, index);
    emit sigScalingFactorChanged(newScale, oldScale, index);
    const bool stored = storeGeometry([newScale](VXDeviceViewConfig &config) { config.setScalingFactor(newScale); },
                                      [newScale](const QString &key) {
                                          VXModelManager::getInstance()->updateScalingFactor(key, newScale);
                                      });
    if (stored && save)
        saveVideoConfig();
}

void VXDeviceViewController::onAdjustSoftwareScale(HotKeyUpdateUVCParamType type, double step)
{
    const double current = getScalingFactor();
    const double low = sceneVideoConfig_.getMinScalingFactor();
    const double high = sceneVideoConfig_.getMaxScalingFactor();
    double next = current;
    switch (type) {
    case HotKeyUpdateUVCParamType::StepUp:
        // At the limit nothing is sent or saved.
        if (qFuzzyCompare(current, high))
            return;
        // For example, current 1.9, high 2.0 and step 0.2 give min(2.1, 2.0) = 2.0.
        next = std::min(current + step, high);
        break;
    case HotKeyUpdateUVCParamType::StepDown:
        if (qFuzzyCompare(current, low))
            return;
        next = std::max(low, current - step);
        break;
    default:
        break;
    }
    // Any other type keeps the current factor but still sends and saves it.
    setScalingFactor(std::clamp(next, low, high), true, true, 0);
}

void VXDeviceViewController::onResetSoftwareScale()
{
    // A factor that reads exactly zero was never stored: nothing to save.
    const bool save = getScalingFactor() != 0.0;
    setScalingFactor(1.0, save, true, 0);
}

void VXDeviceViewController::onMoveVideo(CloudPlatformDirect direction, uint deviceIndex)
{
    const double scale = getScalingFactor();
    // The window moves only while zoomed in beyond 1.0.
    if (scale < 1.0 || qFuzzyCompare(scale, 1.0))
        return;
    const quint32 index = resolveDeviceIndex(deviceIndex);
    VXMediaController *media = VXMediaController::getInstance();
    const std::pair<int, int> input = media->getInputResolution(index);
    // For example, a 1920x1080 input at scale 2 gives a share of 0.025, so dx is 48 and dy is 27.
    const double share = kWindowStep / scale;
    const int dx = static_cast<int>(input.first * share);
    const int dy = static_cast<int>(input.second * share);
    auto [x, y] = media->getOutputOrigin(index);
    qInfo() << "deviceIndex:" << index << "onMouseMovedInVideo offset in stream------>" << dx << dy;
    qInfo() << "deviceIndex:" << index << "onMouseMovedInVideo current scaleOrigin in stream------>" << x << y;
    switch (direction) {
    case CloudPlatformDirect::Top:
        // Top moves the origin up by lowering y.
        y -= dy;
        break;
    case CloudPlatformDirect::Down:
        y += dy;
        break;
    case CloudPlatformDirect::Left:
        x -= dx;
        break;
    case CloudPlatformDirect::Right:
        x += dx;
        break;
    default:
        break;
    }
    const auto [spaceWidth, spaceHeight] = media->getScaledSpace(index);
    qInfo() << "onMouseMovedInVideo before limit value------>" << x << y;
    // Keeps the origin between 0 and the scaled space on each axis before it is applied and
    // announced.
    x = std::max(0, std::min(x, spaceWidth));
    y = std::max(0, std::min(y, spaceHeight));
    qInfo() << "onMouseMovedInVideo after limit value------>" << x << y;
    media->setOutputOrigin(index, {x, y});
    emit sigVideoPositionChanged({x, y}, input);
}

// --- rotation and flips

int VXDeviceViewController::getVideoRotationType()
{
    const std::optional<VXDeviceViewConfig> geometry = controlledGeometry();
    return geometry ? geometry->getRotationType() : 0;
}

void VXDeviceViewController::setRotationType(const ViewMutexType &command, bool save)
{
    int rotation = getVideoRotationType();
    // The buttons are told before anything is stored, also for a device
    // that is not listed.
    if (command == ViewMutexType::RotateAnticlockwise) {
        // For example, 0 anticlockwise becomes 3, and 3 clockwise becomes 0.
        rotation = rotation == 0 ? kLastRotation : rotation - 1;
        emit sigAnticlockwiseBtn();
    } else if (command == ViewMutexType::RotateClockwise) {
        rotation = rotation == kLastRotation ? 0 : rotation + 1;
        emit sigClockwiseBtn();
    }
    // Other commands leave the rotation unchanged but still store it.
    const bool stored = storeGeometry([rotation](VXDeviceViewConfig &config) { config.setRotationType(rotation); },
                                      [rotation](const QString &key) {
                                          VXModelManager::getInstance()->updateRotationType(key, rotation);
                                      });
    if (stored && save)
        saveVideoConfig();
}

void VXDeviceViewController::initVideoRotation()
{
    // The two steps cancel each other, so the stored rotation is rewritten unchanged. Both button
    // signals are emitted and nothing is saved.
    setRotationType(ViewMutexType::RotateAnticlockwise, false);
    setRotationType(ViewMutexType::RotateClockwise, false);
}

void VXDeviceViewController::onToggleRotateSta(ViewMutexType type)
{
    setRotationType(type, true);
}

void VXDeviceViewController::setIsHorizontalFlip(bool isFlipped)
{
    if (storeGeometry([isFlipped](VXDeviceViewConfig &config) { config.setHorizontalFlip(isFlipped); },
                      [isFlipped](const QString &key) {
                          VXModelManager::getInstance()->updateHorizontalFlip(key, isFlipped);
                      }))
        saveVideoConfig();
}

void VXDeviceViewController::setIsVerticalFlip(bool isFlipped)
{
    if (storeGeometry([isFlipped](VXDeviceViewConfig &config) { config.setVerticalFlip(isFlipped); },
                      [isFlipped](const QString &key) {
                          VXModelManager::getInstance()->updateVerticalFlip(key, isFlipped);
                      }))
        saveVideoConfig();
}

void VXDeviceViewController::onToggleReverseSta(ReverseType type)
{
    if (type == ReverseType::Horizonal) {
        // The new state is stored and saved before the views are told.
        const bool flipped = !getIsHorizontalFlip();
        setIsHorizontalFlip(flipped);
        emit sigHorizontalFlipToggled(flipped);
    } else if (type == ReverseType::Vertical) {
        const bool flipped = !getIsVerticalFlip();
        setIsVerticalFlip(flipped);
        emit sigVerticalFlipToggled(flipped);
    }
}

void VXDeviceViewController::onResetSoftwareView()
{
    onResetSoftwareScale();
    VXModelManager *model = VXModelManager::getInstance();
    // Ignored by the model manager while a scene is active.
    if (const std::optional<QString> key = controlledGeometryKey()) {
        model->updateHorizontalFlip(*key, false);
        model->updateVerticalFlip(*key, false);
        model->updateRotationType(*key, 0);
    }
    emit sigUpdateHorizontalFlip(false);
    setIsVerticalFlip(false);
    emit sigVerticalFlipToggled(false);
    emit sigUpdateVerticalFlip(false);
    setIsHorizontalFlip(false);
    emit sigHorizontalFlipToggled(false);
    // The rotation is announced as reset only in output mode 0.
    if (model->getOutputModeIndex() == 0)
        emit sigSetRotationType(0);
}

// --- resolution and vertical screen

bool VXDeviceViewController::isZoomDisabled() const
{
    // 4K and 1080P at 60 frames a second.
    const OptionConfigId id = sceneVideoConfig_.getResolutionId();
    return id == 0 || id == 4;
}

int VXDeviceViewController::getResolutionOptionIndex(int id)
{
    for (int position = 0; position < resolutionOptions_.size(); ++position) {
        if (resolutionOptions_.at(position).id == id) {
            // The look-up itself announces a listed position; the fallback index is not announced.
            emit VXModelManager::getInstance()->sigUpdateCapabilToSetting(position);
            return position;
        }
    }
    return kUnlistedOptionIndex;
}

int VXDeviceViewController::getResolutionIdByIndex(int index)
{
    if (index == -1)
        index = VXModelManager::getInstance()->getOutputCapabilIndex();
    // Out-of-range indexes give -1, which setResolution ignores, so loadCapabilityResolution then
    // does nothing.
    if (index < 0 || index >= resolutionOptions_.size())
        return -1;
    return resolutionOptions_.at(index).id;
}

void VXDeviceViewController::setResolution(int id, bool save)
{
    // Repeating the current id returns early, so nothing is re-announced or saved.
    if (id == -1 || id == sceneVideoConfig_.getResolutionId())
        return;
    qDebug() << "setResolution" << id;
    sceneVideoConfig_.setResolutionId(id);
    emit sigDisableZoom(isZoomDisabled());
    // A listed id is announced here and by the look-up itself.
    emit VXModelManager::getInstance()->sigUpdateCapabilToSetting(getResolutionOptionIndex(id));
    emit sigResolution(id);
    if (save)
        saveVideoConfig();
}

std::optional<OptionConfigId> VXDeviceViewController::savedSceneResolution()
{
    // Empty when no scene is active or when the active order has no scene.
    if (!isSceneActive())
        return std::nullopt;
    std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
    const auto scene = scenesMap_.constFind(activeSceneOrder_);
    if (scene == scenesMap_.cend())
        return std::nullopt;
    return scene->videoConfig.getResolutionId();
}

void VXDeviceViewController::loadResolution()
{
    if (const std::optional<OptionConfigId> id = savedSceneResolution()) {
        qDebug() << "从文件读出的分辨率Id" << activeSceneOrder_ << *id;
        // Only announces the saved id; sceneVideoConfig_ stays as it is.
        emit sigResolution(*id);
    }
}

void VXDeviceViewController::loadSceneResolution()
{
    const std::optional<OptionConfigId> id = savedSceneResolution();
    // Applies the scene's id without saving it back.
    if (id && *id != sceneVideoConfig_.getResolutionId())
        setResolution(*id, false);
}

void VXDeviceViewController::loadCapabilityResolution()
{
    setResolution(getResolutionIdByIndex(-1), false);
}

void VXDeviceViewController::setIsVertical(bool isVertical)
{
    // Vertical is passed to the model manager as mode 1 and horizontal as 0.
    VXModelManager::getInstance()->updateMode(isVertical ? 1 : 0);
}

// --- pan-tilt moves

void VXDeviceViewController::updateRelativePos(const CloudPlatformDirect &direction, float toPos)
{
    qDebug() << "------------------------toPos===" << toPos;
    MotorType motor = kPanMotor;
    float amount = toPos;
    switch (direction) {
    // Top gives a positive tilt and Down a negative one; Left gives a positive pan and Right a
    // negative one.
    case CloudPlatformDirect::Top:
        motor = kTiltMotor;
        break;
    case CloudPlatformDirect::Down:
        motor = kTiltMotor;
        amount = -toPos;
        break;
    case CloudPlatformDirect::Left:
        break;
    case CloudPlatformDirect::Right:
        amount = -toPos;
        break;
    case CloudPlatformDirect::Center:
        // Center does not send a relative move; both motors go back to position 0.
        onResetPos();
        return;
    default:
        return;
    }
    setRelativePos(motor, amount, 0);
}

void VXDeviceViewController::onUpdateRelativePos(CloudPlatformDirect direction, float speed)
{
    // The speed is used as the relative amount.
    if (!isDeviceModeLocked())
        updateRelativePos(direction, speed);
}

void VXDeviceViewController::onResetPos()
{
    // The tilt motor is sent first, then the pan motor.
    setMotorPos(kTiltMotor, 0.0f, 0);
    setMotorPos(kPanMotor, 0.0f, 0);
}

void VXDeviceViewController::setMotorPos(MotorType motor, float pos, quint32 deviceIndex)
{
    // Does nothing when there is no HID control for the device. The command is sent without
    // waiting for the camera's answer.
    if (const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex))
        VXHidCmdHelper::hidCmdSendSetMotorPos(control.get(), motor, pos, false, {}, kMotorTimeout);
}

void VXDeviceViewController::setMotorAxisValue(uchar axis, float value)
{
    setMotorAxisValueOnDevice(axis, value, 0);
}

void VXDeviceViewController::setMotorRunning(float yaw, double pitch, double roll)
{
    setMotorRunningOnDevice(yaw, pitch, roll, 0);
}

void VXDeviceViewController::setToDefaultPos(quint32 deviceIndex)
{
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    if (!control)
        return;
    // The power-on default mode is requested only when setting the default position did not return
    // -1.
    if (VXHidCmdHelper::hidCmdSendSetMotorDefaultPos(control.get(), false, {}, kMotorTimeout) != -1)
        VXHidCmdHelper::hidCmdSendGetMotorPowerOnDefaultPosMode(control.get(), false, {}, kMotorTimeout);
}

void VXDeviceViewController::setToPresetPos(uchar preset, quint32 deviceIndex)
{
    if (const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex))
        VXHidCmdHelper::hidCmdSendSetMotorPresetPos(control.get(), preset, false, {}, kMotorTimeout);
}

void VXDeviceViewController::setRelativePosOnDevice(MotorType motor, float amount, quint32 deviceIndex)
{
    if (const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex))
        VXHidCmdHelper::hidCmdSendSetMotorRelativePos(control.get(), motor, amount, false, {}, kMotorTimeout);
}

void VXDeviceViewController::setMotorAxisValueOnDevice(uchar axis, float value, quint32 deviceIndex)
{
    if (const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex))
        VXHidCmdHelper::hidCmdSendSetMotorAxisValue(control.get(), axis, value, false, {}, kMotorTimeout);
}

void VXDeviceViewController::setMotorRunningOnDevice(float yaw, double pitch, double roll, quint32 deviceIndex)
{
    if (const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex))
        VXHidCmdHelper::hidCmdSendSetMotorRunning(control.get(), yaw, static_cast<float>(pitch),
                                                  static_cast<float>(roll), false, {}, kMotorTimeout);
}
