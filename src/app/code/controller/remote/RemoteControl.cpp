/*
 * Turns USB remote-control key events into camera and app actions, and acts only while some camera
 * is online. A key going down runs its short action. A key coming up runs setOptForLongKey with
 * isLongOpt false, which moves the gimbal one click step for arrows. A long-press event starts
 * periodicCaller_, which keeps calling setOptForLongKey with isLongOpt true until the next event
 * stops it. Most actions target the camera controlledCamera returns and skip it when offline; some
 * fall back to preview-only changes, or show a tip, when the camera lacks the hardware.
 */
#include "RemoteControl.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/VXModelManager.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/PresetPosManage.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/view_model/output/Audio/AudioVM.h"
#include "app/code/view_model/output/Preview/PreviewItem.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "app/code/view_model/output/Record/RecordVM.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/tool/PeriodicCaller.h"
#include "frameworks/qt/tool/Throttle.h"

#include <QDebug>

#include <algorithm>

namespace {

// Milliseconds given to the Throttle that KeyRestore triggers; its throttled signal runs
// resetControlledCamera.
constexpr int kResetWindowMs = 3000;
// Repeat interval for held arrow keys; every other held key repeats every 100 ms.
constexpr int kArrowRepeatMs = 200;
constexpr int kRepeatMs = 100;

// Gimbal steps passed to updateRelativePos: 1 for a press or release, 6 for each repeat while
// held.
constexpr float kGimbalClickStep = 1.0f;
constexpr float kGimbalHoldStep = 6.0f;
// Preview zoom steps, 0.2 per press and 0.1 per repeat, kept within 1x to 4x.
constexpr float kSoftZoomPressStep = 0.2f;
constexpr float kSoftZoomHoldStep = 0.1f;
constexpr float kSoftZoomMin = 1.0f;
constexpr float kSoftZoomMax = 4.0f;
// Brightness steps in the camera's UVC units: 2 per press, 1 per repeat.
constexpr int kBrightnessPressStep = 2;
constexpr int kBrightnessHoldStep = 1;

// The mode a device leaves privacy for when none was saved.
constexpr DeviceMode kNormalMode = DeviceMode(0);

const QString kNoPlatformTips = QStringLiteral("NoPlatformTips");
const QString kNoPresetPosTips = QStringLiteral("NoPresetPosTips");
const QString kAddPresetPosTips = QStringLiteral("AddPresetPosTips");
const QString kUnsupportedKey = QStringLiteral("不支持的按键");

// The text the key handlers log for a key.
QString keyLabel(KeyType key)
{
    // KeyNone and any value outside the listed keys log the unsupported-key text.
    switch (key) {
    case KeyRestore:
        return QStringLiteral("恢复");
    case KeySwitch:
        return QStringLiteral("切换");
    case KeyHorizontalFlip:
        return QStringLiteral("水平翻转");
    case KeyVerticalFlip:
        return QStringLiteral("垂直翻转");
    case KeyRotate:
        return QStringLiteral("顺时针旋转");
    case KeyLeft:
        return QStringLiteral("向左");
    case KeyUp:
        return QStringLiteral("向上");
    case KeyRight:
        return QStringLiteral("向右");
    case KeyDown:
        return QStringLiteral("向下");
    case KeyHome:
        return QStringLiteral("主页");
    case KeyPrivacy:
        return QStringLiteral("隐私模式");
    case KeyMute:
        return QStringLiteral("静音");
    case KeyRecord:
        return QStringLiteral("录制");
    case KeyZoomIn:
        return QStringLiteral("放大");
    case KeyZoomOut:
        return QStringLiteral("缩小");
    case KeyBrightnessUp:
        return QStringLiteral("亮度增加");
    case KeyBrightnessDown:
        return QStringLiteral("亮度减少");
    case KeyFocus:
        return QStringLiteral("对焦");
    case KeyDevice1:
        return QStringLiteral("设备一");
    case KeyDevice2:
        return QStringLiteral("设备二");
    case KeyDevice3:
        return QStringLiteral("设备三");
    case KeyDevice4:
        return QStringLiteral("设备四");
    case KeyNone:
        break;
    }
    return kUnsupportedKey;
}

void logPressedKey(const QString &label)
{
    qInfo().noquote() << "Pressdown Remote Key-------->" << label;
}

std::optional<VideoDeviceInfo> controlledCamera()
{
    return VideoDeviceManage::getInstance()->getVideoDeviceByKey(QString());
}

bool isConnected(const VideoDeviceInfo &device)
{
    return device.getConnectedSta() == ConnectedSta::Connected;
}

// A controlled camera that is there but offline takes no action at all.
bool isOffline(const std::optional<VideoDeviceInfo> &camera)
{
    // An absent camera is not offline, so callers still reach their fallback, such as a tip, for
    // it.
    return camera && !isConnected(*camera);
}

// Keys act only while some camera is online.
bool anyCameraOnline()
{
    const QList<VideoDeviceInfo> devices = VideoDeviceManage::getInstance()->getConnectedVideoDevices();
    return std::any_of(devices.begin(), devices.end(), isConnected);
}

// The camera's own value of a UVC parameter, when it reported one.
std::optional<FilterParam> uvcParam(const VideoDeviceInfo &camera, FilterParamKey key)
{
    const QHash<FilterParamKey, FilterParam> params = camera.getUvcParams();
    const auto it = params.constFind(key);
    if (it == params.constEnd())
        return std::nullopt;
    return it.value();
}

} // namespace

RemoteControl *RemoteControl::getInstance()
{
    // Function-local static: created on first call, one instance per process.
    static RemoteControl instance;
    return &instance;
}

RemoteControl::RemoteControl()
{
    // Remote devices coming and going drive the remote button; the USB manager's key and
    // long-press signals drive the actions.
    connect(VXModelManager::getInstance(), &VXModelManager::sigRemoteDevicesChanged, this,
            &RemoteControl::onRemoteDevicesChanged);
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    connect(usb, &UsbDeviceManager::remoteEventSig, this, &RemoteControl::onRemoteEvent);
    connect(usb, &UsbDeviceManager::remoteLongSig, this, &RemoteControl::onRemoteLongEvent);

    periodicCaller_ = new PeriodicCaller(this);
    // Each tick of the periodic caller repeats a held key's action with isLongOpt true.
    connect(periodicCaller_, &PeriodicCaller::actionTriggered, this, [this](KeyType key) {
        qInfo() << "periodicCaller_ slot";
        setOptForLongKey(key, true);
    });

    resetThrottle_ = new Throttle(kResetWindowMs, true, false, this);
    connect(resetThrottle_, &Throttle::throttled, this, &RemoteControl::resetControlledCamera);
}

RemoteControl::~RemoteControl()
{
    // Repeats are stopped before the caller, a child of this object, is deleted.
    periodicCaller_->stopAll();
    delete periodicCaller_;
    periodicCaller_ = nullptr;
}

// --- receivers ---------------------------------------------------------------------------

void RemoteControl::onRemoteDevicesChanged(int size)
{
    // The remote button is shown while at least one remote device is known.
    emit sigChangeRemoteBtnVisible(size > 0);
}

void RemoteControl::disconnectRemote()
{
    VXModelManager::getInstance()->removeAllRemoteDevices();
}

// --- key events --------------------------------------------------------------------------

void RemoteControl::onRemoteEvent(ushort vid, ushort pid, QString sn, int key, int val)
{
    Q_UNUSED(vid)
    Q_UNUSED(pid)
    Q_UNUSED(sn)
    if (!anyCameraOnline())
        return;
    qInfo() << "onRemoteEvent key=" << key << ",val=" << val << "toClear periodicCaller_";
    // Any new event ends a repeat in progress, so a held key stops repeating when it comes up or
    // another key goes down.
    periodicCaller_->stopAll();
    qInfo() << "clear periodicCaller_ done!";
    // The key code is cut to 16 bits before the enum cast, so 0x10005 becomes 5. Values other than
    // ValDown and ValUp do nothing.
    const auto keyType = static_cast<KeyType>(static_cast<quint16>(key));
    if (val == ValDown)
        setOptForShortKey(keyType);
    else if (val == ValUp)
        setOptForLongKey(keyType, false);
}

void RemoteControl::onRemoteLongEvent(ushort vid, ushort pid, QString sn, int key)
{
    Q_UNUSED(vid)
    Q_UNUSED(pid)
    Q_UNUSED(sn)
    if (!anyCameraOnline())
        return;
    qInfo() << "onRemoteLongEvent" << key;
    periodicCaller_->stopAll();
    const auto keyType = static_cast<KeyType>(static_cast<quint16>(key));
    // Keys whose values lie from KeyLeft to KeyDown repeat every 200 ms; all others repeat every
    // 100 ms.
    const bool arrow = keyType >= KeyLeft && keyType <= KeyDown;
    periodicCaller_->startAction(keyType, 0, arrow ? kArrowRepeatMs : kRepeatMs);
}

void RemoteControl::setOptForShortKey(const KeyType &key)
{
    // The label is logged after the action; keys without a short action log the unsupported text
    // instead.
    QString label = keyLabel(key);
    switch (key) {
    case KeyRestore:
        // Restore goes through the throttle; resetControlledCamera runs from its throttled signal.
        if (resetThrottle_)
            resetThrottle_->trigger();
        break;
    case KeySwitch:
        switchPresetPosition();
        break;
    case KeyHorizontalFlip:
        // 1 flips horizontally and 2 vertically; toggleFlip ignores other values.
        toggleFlip(1);
        break;
    case KeyVerticalFlip:
        toggleFlip(2);
        break;
    case KeyRotate:
        rotatePreviewClockwise();
        break;
    case KeyHome:
        resetGimbalToHome();
        break;
    case KeyPrivacy:
        togglePrivacy();
        break;
    case KeyMute:
        toggleMasterMute();
        break;
    case KeyRecord:
        toggleRecording();
        break;
    case KeyZoomIn:
        adjustZoom(Increase, false);
        break;
    case KeyZoomOut:
        adjustZoom(Decrease, false);
        break;
    case KeyBrightnessUp:
        adjustBrightness(Increase, false);
        break;
    case KeyBrightnessDown:
        adjustBrightness(Decrease, false);
        break;
    case KeyFocus:
        toggleAutoFocus();
        break;
    case KeyDevice1:
    case KeyDevice2:
    case KeyDevice3:
    case KeyDevice4:
        // Maps the device keys to 1-based positions counted from KeyDevice1, so KeyDevice1 gives
        // 1.
        selectDeviceByOrder(key - KeyDevice1 + 1);
        break;
    default:
        // The arrows act when they come up or while held.
        label = kUnsupportedKey;
        break;
    }
    logPressedKey(label);
}

void RemoteControl::setOptForLongKey(const KeyType &key, bool isLongOpt)
{
    QString label = keyLabel(key);
    switch (key) {
    case KeyLeft:
        // Arrows move with the click step on release and with the hold step on each repeat, so a
        // long press ends with one more click step when the key comes up.
        moveGimbal(CloudPlatformDirect::Left, isLongOpt);
        break;
    case KeyUp:
        moveGimbal(CloudPlatformDirect::Top, isLongOpt);
        break;
    case KeyRight:
        moveGimbal(CloudPlatformDirect::Right, isLongOpt);
        break;
    case KeyDown:
        moveGimbal(CloudPlatformDirect::Down, isLongOpt);
        break;
    // Zoom and brightness acted when they went down; they only repeat.
    case KeyZoomIn:
        if (isLongOpt)
            adjustZoom(Increase, true);
        break;
    case KeyZoomOut:
        if (isLongOpt)
            adjustZoom(Decrease, true);
        break;
    case KeyBrightnessUp:
        if (isLongOpt)
            adjustBrightness(Increase, true);
        break;
    case KeyBrightnessDown:
        if (isLongOpt)
            adjustBrightness(Decrease, true);
        break;
    default:
        label = kUnsupportedKey;
        break;
    }
    logPressedKey(label);
}

// --- the controlled camera ---------------------------------------------------------------

bool RemoteControl::isPtzDeviceType(DeviceType type)
{
    // True only for the six listed type values; other types get the preset, home and privacy
    // fallbacks.
    switch (int(type)) {
    case 192:
    case 221:
    case 258:
    case 278:
    case 280:
    case 294:
        return true;
    default:
        return false;
    }
}

bool RemoteControl::isMoveVideoDeviceType(DeviceType type)
{
    // Types 198 to 200 inclusive move the picture instead of a gimbal.
    return int(type) >= 198 && int(type) <= 200;
}

CloudPlatformDirect RemoteControl::remapDirection(CloudPlatformDirect direction, const VideoDeviceInfo &device)
{
    // Without a control config, the key's direction is used as it is.
    const std::optional<DeviceCtrlConfig> config = device.getDeviceCtrlConfig();
    if (!config)
        return direction;
    using D = CloudPlatformDirect;
    // Reversal swaps only left and right, and is applied before the placement turn.
    if (config->isReversePTZ) {
        if (direction == D::Left)
            direction = D::Right;
        else if (direction == D::Right)
            direction = D::Left;
    }
    // The direction a key names, turned with the camera: on its right side,
    // upside down, on its left side.
    static constexpr D kTurned[3][4] = {
        {D::Right, D::Left, D::Down, D::Top},
        {D::Down, D::Top, D::Right, D::Left},
        {D::Left, D::Right, D::Top, D::Down},
    };
    // Orientation 1 to 3 picks a row and the direction's integer value picks a column. Any other
    // orientation, or a value outside 0 to 3, leaves the direction unchanged. Example: orientation
    // 2 with a direction of value 2 gives Right.
    const int orientation = config->devicePlacementOrientation;
    const int d = int(direction);
    if (orientation < 1 || orientation > 3 || d < 0 || d > 3)
        return direction;
    return kTurned[orientation - 1][d];
}

void RemoteControl::showTips(const QString &tipsKey)
{
    emit VXGlobalSignalSlot::getInstance()->sigShowRemoteControlTips(tipsKey);
}

PreviewItem *RemoteControl::controlledPreviewItem(const std::optional<VideoDeviceInfo> &camera)
{
    // An absent or offline camera has no preview item, so every action built on it then does
    // nothing.
    if (!camera || !isConnected(*camera))
        return nullptr;
    return PreviewVM::getInstance()->getPreviewItemByCameraIndex(uint(camera->getDeviceIndex()));
}

AvDeviceInfo *RemoteControl::controlledAvDeviceInfo(const std::optional<VideoDeviceInfo> &camera)
{
    PreviewItem *item = controlledPreviewItem(camera);
    return item ? item->getAvDeviceInfoObject() : nullptr;
}

// --- actions -----------------------------------------------------------------------------

void RemoteControl::resetControlledCamera()
{
    const std::optional<VideoDeviceInfo> camera = controlledCamera();
    if (!camera || !isConnected(*camera))
        return;
    // The preview's flips, rotation and soft zoom return to defaults when a preview item exists;
    // the factory reset is sent either way.
    if (AvDeviceInfo *info = controlledAvDeviceInfo(camera)) {
        info->setHFlip(false);
        info->setVFlip(false);
        info->setRotation(0);
        info->setSoftZoom(1.0f);
    }
    DeviceControlManage::getInstance()->resetFactory(camera->getDeviceKey());
}

void RemoteControl::switchPresetPosition()
{
    const std::optional<VideoDeviceInfo> camera = controlledCamera();
    if (isOffline(camera))
        return;
    // An absent camera, or one without a gimbal, gets the no-preset tip; a PTZ camera without
    // presets gets the add-preset tip.
    if (!camera || !isPtzDeviceType(camera->getDeviceType())) {
        showTips(kNoPresetPosTips);
        return;
    }
    const QList<PresetPosConfig> presets = camera->getPresetPosConfig();
    if (presets.isEmpty()) {
        showTips(kAddPresetPosTips);
        return;
    }
    const QString deviceKey = camera->getDeviceKey();
    // A list that shrank since the last press wraps as well.
    const int index = (presetIndexByDevice_.value(deviceKey, -1) + 1) % int(presets.size());
    presetIndexByDevice_.insert(deviceKey, index);
    const QString presetKey = presets.at(index).presetPosKey;

    const DeviceCapabilityConfig &capabilities = DeviceCapabilityConfig::getInstance();
    const DeviceType type = camera->getDeviceType();
    PresetPosManage *presetPositions = PresetPosManage::getInstance();
    // The virtual preset is applied only when the type has the virtual capability without the real
    // one; otherwise the camera's own preset is applied.
    if (capabilities.hasCapability(type, CAP_VIRTUAL_PRESET_POS) && !capabilities.hasCapability(type, CAP_PRESET_POS))
        presetPositions->applyVirtualPresetPos(deviceKey, presetKey);
    else
        presetPositions->applyPresetPos(deviceKey, presetKey);
    // Announced after applying, with the device and preset keys.
    emit VXGlobalSignalSlot::getInstance()->sigRemoteAppliedPresetPos(deviceKey, presetKey);
}

void RemoteControl::toggleFlip(int which)
{
    AvDeviceInfo *info = controlledAvDeviceInfo(controlledCamera());
    if (!info)
        return;
    if (which == 1)
        info->setHFlip(!info->getHFlip());
    else if (which == 2)
        info->setVFlip(!info->getVFlip());
}

void RemoteControl::rotatePreviewClockwise()
{
    // Rotation steps through 0, 90, 180 and 270 and wraps, so 270 gives 0.
    if (AvDeviceInfo *info = controlledAvDeviceInfo(controlledCamera()))
        info->setRotation((info->getRotation() + 90) % 360);
}

void RemoteControl::moveGimbal(CloudPlatformDirect direction, bool isLongOpt)
{
    const std::optional<VideoDeviceInfo> camera = controlledCamera();
    if (isOffline(camera))
        return;
    // PTZ cameras move in the direction turned for their placement, using the hold step while
    // repeating.
    if (camera && isPtzDeviceType(camera->getDeviceType())) {
        DeviceControlManage::getInstance()->updateRelativePos(camera->getDeviceKey(),
                                                              remapDirection(direction, *camera),
                                                              isLongOpt ? kGimbalHoldStep : kGimbalClickStep);
        return;
    }
    if (camera && isMoveVideoDeviceType(camera->getDeviceType())) {
        // The picture moves as the key says: the camera itself is not turned.
        emit sigMoveVideo(direction, 0);
        return;
    }
    // Also reached for an absent camera.
    showTips(kNoPlatformTips);
}

void RemoteControl::resetGimbalToHome()
{
    const std::optional<VideoDeviceInfo> camera = controlledCamera();
    if (isOffline(camera))
        return;
    // Only PTZ cameras are sent home; other cameras, and an absent one, get the no-gimbal tip.
    if (camera && isPtzDeviceType(camera->getDeviceType()))
        DeviceControlManage::getInstance()->sendSetMotorZeroPos(camera->getDeviceKey());
    else
        showTips(kNoPlatformTips);
}

void RemoteControl::togglePrivacy()
{
    const std::optional<VideoDeviceInfo> camera = controlledCamera();
    if (isOffline(camera))
        return;
    if (!camera || !isPtzDeviceType(camera->getDeviceType())) {
        // Without a privacy mode of its own, the camera's picture is hidden
        // in the program only.
        if (AvDeviceInfo *info = controlledAvDeviceInfo(camera))
            info->setUserVisible(!info->getUserVisible());
        return;
    }
    const QString deviceKey = camera->getDeviceKey();
    const std::optional<DeviceCtrlConfig> config = camera->getDeviceCtrlConfig();
    // A camera that reports no mode counts as being in kNormalMode.
    const DeviceMode current = config && config->deviceMode ? *config->deviceMode : kNormalMode;
    DeviceMode target = DeviceMode::Privacy;
    // Leaving privacy restores the mode saved on entry, or kNormalMode when none was saved;
    // entering saves the current mode first.
    if (current == DeviceMode::Privacy) {
        target = modeBeforePrivacy_.value(deviceKey, kNormalMode);
    } else {
        modeBeforePrivacy_.insert(deviceKey, current);
    }
    DeviceControlManage::getInstance()->sendSetDeviceMode(deviceKey, target);
}

void RemoteControl::toggleMasterMute()
{
    AudioVM *audio = AudioVM::getInstance();
    // Mute and recording act on the app, whatever the controlled camera.
    audio->on_MasterMuteChanged(!audio->masterMute());
}

void RemoteControl::toggleRecording()
{
    RecordVM *record = RecordVM::getInstance();
    record->setRecording(!record->recording());
}

void RemoteControl::adjustZoom(int direction, bool isLongOpt)
{
    const std::optional<VideoDeviceInfo> camera = controlledCamera();
    if (!camera || !isConnected(*camera))
        return;
    PreviewItem *item = controlledPreviewItem(camera);
    const std::optional<FilterParam> zoom = uvcParam(*camera, FilterParamKey::Zoom);
    // The camera's own zoom is used only when all of these hold: the preview reports a zoom mode
    // other than 0, zoom is available and not lens-switch only, and the camera reported a zoom
    // value.
    if (item && item->getDeviceZoomMode() != 0 && item->getDeviceZoomAvailable()
        && !item->getDeviceZoomLensSwitchOnly() && zoom) {
        const int uvcStep = zoom->getUvcParameter().step;
        // A step of 0 or less reported by the camera counts as 1.
        const int step = uvcStep > 0 ? uvcStep : 1;
        const int value = zoom->getVal();
        const int wanted = direction == Increase ? value + step : value - step;
        // Clamped to min..max, with max raised to min when the camera reports max below min.
        // Example: value 10, max 10 and step 1 want 11, which clamps to 10; that equals the value,
        // so the preview zoom is used.
        const int clamped = std::clamp(wanted, zoom->getMin(), std::max(zoom->getMin(), zoom->getMax()));
        if (clamped != value) {
            UvcFilterManage::getInstance()->changeUvcParam(camera->getDeviceKey(), FilterParamKey::Zoom, clamped,
                                                           false);
            return;
        }
        // The camera's own zoom is at its limit: the preview zooms on.
    }
    AvDeviceInfo *info = item ? item->getAvDeviceInfoObject() : nullptr;
    if (!info)
        return;
    // Example: 3.9 plus a press step gives 4.1, which is clamped to 4.0.
    const float step = isLongOpt ? kSoftZoomHoldStep : kSoftZoomPressStep;
    const float zoomed = info->getSoftZoom() + (direction == Increase ? step : -step);
    info->setSoftZoom(std::clamp(zoomed, kSoftZoomMin, kSoftZoomMax));
}

void RemoteControl::adjustBrightness(int direction, bool isLongOpt)
{
    const std::optional<VideoDeviceInfo> camera = controlledCamera();
    if (!camera || !isConnected(*camera))
        return;
    const std::optional<FilterParam> brightness = uvcParam(*camera, FilterParamKey::Brightness);
    if (!brightness)
        return;
    const int step = isLongOpt ? kBrightnessHoldStep : kBrightnessPressStep;
    // Example: value 99 with max 100; a press wants 101 and sends 100. The value is sent even when
    // the clamp leaves it unchanged.
    const int wanted = brightness->getVal() + (direction == Increase ? step : -step);
    const int value = std::clamp(wanted, brightness->getMin(), std::max(brightness->getMin(), brightness->getMax()));
    UvcFilterManage::getInstance()->changeUvcParam(camera->getDeviceKey(), FilterParamKey::Brightness, value, false);
}

void RemoteControl::toggleAutoFocus()
{
    const std::optional<VideoDeviceInfo> camera = controlledCamera();
    if (!camera || !isConnected(*camera))
        return;
    const std::optional<FilterParam> focus = uvcParam(*camera, FilterParamKey::Focus);
    if (!focus)
        return;
    // Keeps the current focus value and flips only its auto flag.
    UvcFilterManage::getInstance()->changeUvcParam(camera->getDeviceKey(), FilterParamKey::Focus, focus->getVal(),
                                                   !focus->getIsAuto());
}

void RemoteControl::selectDeviceByOrder(int n)
{
    QList<VideoDeviceInfo> online = VideoDeviceManage::getInstance()->getSortedConnectedVideoDevices();
    // Devices that are not connected are removed from the sorted list before counting.
    online.removeIf([](const VideoDeviceInfo &device) { return !isConnected(device); });
    // n counts from 1; a position past the online devices is ignored, such as 3 with two cameras
    // online.
    if (n < 1 || n > online.size())
        return;
    const VideoDeviceInfo &device = online.at(n - 1);
    // The chosen device becomes the controlled camera, by key and index.
    VideoDeviceManage::getInstance()->setControlledDevice({device.getDeviceKey(), quint32(device.getDeviceIndex())});
}
