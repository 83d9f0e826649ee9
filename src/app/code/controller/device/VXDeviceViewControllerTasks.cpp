// The device work of the device view controller: the tasks its operations
// hand to `taskRunner_`, to the debouncers and to the global thread pool,
// the readers those tasks use, and the hand-over of file writes to the GUI
// thread.
//
// Pool threads never hold references into `devicesMap_`: they read copies
// under `devicesMapMutex_`, and what they learn reaches the GUI thread by
// queued invocations on the controller.

#include "VXDeviceViewController.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdInteraction.h"
#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrl.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace {

// The timeout passed with every HID command sent from this file.
constexpr std::uint8_t kHidTimeout = 50;
// The page's zoom scale. A camera's raw zoom range is mapped linearly onto 100–150 unless
// takesViewZoomValues says it already uses this scale.
constexpr double kViewZoomMin = 100.0;
constexpr double kViewZoomMax = 150.0;
// Cameras with this HID product id do their focus reset by queueing steps on the pending HID chain
// instead of sending the focus command directly.
constexpr std::uint16_t kChainedResetProductId = 0x00C0;

// The twelve image parameters a camera is read and written by, in the order
// a full read takes them.
constexpr std::array<FilterParamKey, 12> kUvcKeys = {
    FilterParamKey::Brightness,   FilterParamKey::Contrast,   FilterParamKey::EV,
    FilterParamKey::Gain,         FilterParamKey::Sharpness,  FilterParamKey::Saturation,
    FilterParamKey::Hue,          FilterParamKey::WhiteBalance, FilterParamKey::BacklightContrast,
    FilterParamKey::PowerLineFrequency, FilterParamKey::Zoom, FilterParamKey::Focus,
};

bool isUvcKey(FilterParamKey key)
{
    // Keys are tested as a range of the enum, so this holds only while every UVC key lies between
    // Brightness and Focus in its declaration.
    return key >= FilterParamKey::Brightness && key <= FilterParamKey::Focus;
}

UVCParameter readByKey(UsbUvcCtrl &control, FilterParamKey key)
{
    // The key is turned into a UVC kind, which indexes a table of UsbUvcCtrl member-function
    // pointers; writeByKey uses the matching setter table the same way.
    const auto kind = static_cast<std::size_t>(UvcFilterManage::filterParamKeyToUvcKind(key));
    return (control.*vx::usb::kUvcGetters[kind])();
}

void writeByKey(UsbUvcCtrl &control, FilterParamKey key, std::int32_t value, bool isAuto)
{
    const auto kind = static_cast<std::size_t>(UvcFilterManage::filterParamKeyToUvcKind(key));
    (control.*vx::usb::kUvcSetters[kind])(value, isAuto);
}

// The camera's UVC control by the USB device manager's index (0 names no
// device there); empty when it is not enumerated or has none.
std::shared_ptr<UsbUvcCtrl> uvcControlOf(quint32 deviceIndex)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXUsbDevice device;
    // A non-zero result means the manager does not know the index, so no control is returned.
    if (usb->getDeviceByIndex(deviceIndex, device) != 0)
        return {};
    return usb->getUsbUvcCtrl(device);
}

} // namespace

// --- readers

VXDeviceViewConfig VXDeviceViewController::getDeviceConfig(uint deviceIndex)
{
    // The search goes by deviceIndex, not by the map key, and a device that is not listed yields a
    // default-constructed config rather than an error.
    const quint32 index = resolveDeviceIndex(deviceIndex);
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    for (const VXDeviceViewConfig &config : std::as_const(devicesMap_)) {
        if (config.deviceIndex == index)
            return config;
    }
    return VXDeviceViewConfig();
}

// Unlike getDeviceConfig, this returns nothing for an unlisted device, so callers can tell a
// missing device from default HID settings.
std::optional<VXHidConfig> VXDeviceViewController::readHidConfig(uint deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    for (const VXDeviceViewConfig &config : std::as_const(devicesMap_)) {
        if (config.deviceIndex == index)
            return config.hidConfig;
    }
    return std::nullopt;
}

std::shared_ptr<UsbHidCtrl> VXDeviceViewController::getHidControl(uint deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    std::lock_guard<std::mutex> lock(hidCtrlMapMutex_);
    const auto found = hidCtrlMap_.find(index);
    // Returns a null pointer when no HID control was registered for the resolved index.
    return found == hidCtrlMap_.end() ? nullptr : found->second;
}

// Returns nothing for a non-UVC key, a device not in devicesMap_, or a device without a UVC
// control. The map lock is released before the blocking USB read.
std::optional<UVCParameter> VXDeviceViewController::readUvcParameter(quint32 deviceIndex, FilterParamKey key)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    if (!isUvcKey(key))
        return std::nullopt;
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        for (const VXDeviceViewConfig &config : std::as_const(devicesMap_))
            listed = listed || config.deviceIndex == index;
    }
    if (!listed)
        return std::nullopt;
    const std::shared_ptr<UsbUvcCtrl> control = uvcControlOf(index);
    if (!control)
        return std::nullopt;
    UVCParameter parameter;
    if (key == FilterParamKey::Zoom)
        readZoomParameter(index, control, parameter);
    else
        parameter = readByKey(*control, key);
    return parameter;
}

void VXDeviceViewController::readZoomParameter(quint32 deviceIndex, const std::shared_ptr<UsbUvcCtrl> &control,
                                               UVCParameter &out)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    // The raw range is cached per device so later zoom writes can map page values back to raw
    // ones. For example, raw 0..500 with val 250 becomes (250−0)·50/500+100 = 125.
    out = control->getZoom();
    {
        std::lock_guard<std::mutex> lock(zoomRawRangesMutex_);
        zoomRawRanges_.insert(index, {double(out.min), double(out.max)});
    }
    out.val = static_cast<std::int32_t>(convertZoomRange(index, out.val, out.min, out.max, kViewZoomMin, kViewZoomMax));
    // For cameras on the page scale the value stays as read and the camera's own min and max are
    // kept; every other camera shows 100–150.
    if (!takesViewZoomValues(index)) {
        out.min = static_cast<std::int32_t>(kViewZoomMin);
        out.max = static_cast<std::int32_t>(kViewZoomMax);
    }
}

double VXDeviceViewController::convertZoomRange(quint32 deviceIndex, double value, double fromMin, double fromMax,
                                                double toMin, double toMax)
{
    // Cameras that take page-scale values get their value back unchanged in both directions.
    if (takesViewZoomValues(deviceIndex))
        return value;
    // A camera that reports no zoom range has one position to offer.
    if (fromMax == fromMin)
        return toMin;
    // Linear map between the two ranges. Writing 125 with a cached raw range of 0..500 gives
    // (125−100)·500/50+0 = 250.
    return (value - fromMin) * (toMax - toMin) / (fromMax - fromMin) + toMin;
}

std::pair<double, double> VXDeviceViewController::zoomRawRange(quint32 deviceIndex)
{
    const quint32 index = resolveDeviceIndex(deviceIndex);
    std::lock_guard<std::mutex> lock(zoomRawRangesMutex_);
    // Before any zoom read the default is 100–150, so the conversion maps a value onto itself.
    return zoomRawRanges_.value(index, {kViewZoomMin, kViewZoomMax});
}

bool VXDeviceViewController::takesViewZoomValues(quint32 deviceIndex)
{
    const DeviceType type = getDeviceConfig(deviceIndex).deviceType;
    // These two device types alone take zoom values on the page's scale.
    return type == DeviceType(0x00E1) || type == DeviceType(0x0137);
}

// --- posting operations

void VXDeviceViewController::getUvc(FilterParamKey key, quint32 deviceIndex)
{
    // Each operation is queued on taskRunner_ with its arguments captured by value, so the USB
    // work runs in order behind earlier queued tasks.
    taskRunner_.addTask([this, deviceIndex, key]() { uvcReadTask(key, deviceIndex); });
}

void VXDeviceViewController::setUvc(FilterParamKey key, long value, bool isAuto, quint32 deviceIndex)
{
    taskRunner_.addTask([key, value, isAuto, deviceIndex, this]() { uvcWriteTask(key, value, isAuto, deviceIndex); });
}

void VXDeviceViewController::postControlReset(quint32 deviceIndex)
{
    taskRunner_.addTask([this, deviceIndex]() { controlResetTask(deviceIndex); });
}

void VXDeviceViewController::postEffectReset(quint32 deviceIndex)
{
    taskRunner_.addTask([this, deviceIndex]() { effectResetTask(deviceIndex); });
}

void VXDeviceViewController::postFocusReset(quint32 deviceIndex, bool clearQueue)
{
    taskRunner_.addTask([this, deviceIndex, clearQueue]() { focusResetTask(deviceIndex, clearQueue); });
}

void VXDeviceViewController::postPtzReset(quint32 deviceIndex, bool clearQueue)
{
    taskRunner_.addTask([this, clearQueue, deviceIndex]() { ptzResetTask(deviceIndex, clearQueue); });
}

void VXDeviceViewController::postMainPagePtzReset(quint32 deviceIndex)
{
    taskRunner_.addTask([this, deviceIndex]() { mainPagePtzResetTask(deviceIndex); });
}

void VXDeviceViewController::postSavedParamsPush(quint32 deviceIndex, const QMap<FilterParamKey, FilterParam> &map)
{
    // The map is copied into the task, so later changes to the caller's map do not reach this
    // push.
    taskRunner_.addTask([this, deviceIndex, map]() { syncDeviceUvcParamsMap(deviceIndex, map); });
}

void VXDeviceViewController::setAllGestureRecogSta(bool on, uint)
{
    // The switch always goes to the device controlled when it runs.
    taskRunner_.addTask([this, on]() { gestureSwitchTask(on); });
}

void VXDeviceViewController::setActiveFilter(int index, bool save)
{
    // The debouncer decides when onSetActiveFilter runs; the filter is not changed by this call
    // itself.
    activeFilterDebouncer_->call([this, index, save]() { onSetActiveFilter(index, save); });
}

void VXDeviceViewController::setRelativePos(MotorType motor, float amount, quint32)
{
    // The device argument is ignored: relativeMoveAction always moves device 0, the one controlled
    // when it runs.
    relativePosDebouncer_->call([this, motor, amount]() { relativeMoveAction(motor, amount); });
}

void VXDeviceViewController::setToogleReverseSta(const ReverseType &type, bool checked, uint deviceIndex)
{
    // The picture's own flips give way to the device's.
    if (getIsHorizontalFlip()) {
        // Each flip is switched off in the UI first, then in the controller's state.
        emit sigHorizontalFlipToggled(false);
        setIsHorizontalFlip(false);
    }
    if (getIsVerticalFlip()) {
        emit sigVerticalFlipToggled(false);
        setIsVerticalFlip(false);
    }
    // Without a reverse debouncer the device flip is dropped, though the picture flips above have
    // already been cleared.
    if (reverseStaDebouncer_)
        reverseStaDebouncer_->call([this, deviceIndex, type, checked]() { flipAction(deviceIndex, type, checked); });
}

void VXDeviceViewController::loadUvcParamsByDevice(quint32 deviceIndex)
{
    std::shared_ptr<UsbUvcCtrl> control = uvcControlOf(deviceIndex);
    if (!control)
        return;
    // The twelve-key read runs on the blocking pool. The watcher receives the (index, map) pair,
    // while uvcLoadTask also posts the map itself.
    uvcParamsWatcher_.setFuture(
        QtConcurrent::run(&blockingTaskPool(),
                          withThreadSignalStack([deviceIndex, control = std::move(control), this]() {
                              return uvcLoadTask(deviceIndex, control);
                          })));
    qDebug() << "end loadUvcParamsByDevice";
}

void VXDeviceViewController::startHidFollowUp(const QString &deviceKey, quint32 deviceIndex, quint32 devicesMapKey)
{
    // Nothing waits for it: its results come back by queued invocations.
    (void)QtConcurrent::run(&blockingTaskPool(),
                            withThreadSignalStack([this, deviceKey, deviceIndex, devicesMapKey]() {
                                // Runs on a pool thread, so initHidConfig must not touch
                                // devicesMap_ entries except through copies taken under its lock.
                                initHidConfig(deviceKey, deviceIndex, devicesMapKey);
                            }));
}

void VXDeviceViewController::saveScenesToJson(const QString &path)
{
    // Both file saves share requestDebouncedSave and differ only in the debouncer, the writer and
    // the pending-path slot, which are passed as member pointers.
    requestDebouncedSave(&VXDeviceViewController::saveScenesDebouncer_, &VXDeviceViewController::onSaveScenesToJson,
                         &VXDeviceViewController::pendingScenesWrite_, path);
}

void VXDeviceViewController::savePosAndSliderToJson(const QString &path)
{
    requestDebouncedSave(&VXDeviceViewController::savePosSliderDebouncer_,
                         &VXDeviceViewController::onSavePosAndSliderToJson,
                         &VXDeviceViewController::pendingPosSliderWrite_, path);
}

void VXDeviceViewController::requestDebouncedSave(QPointer<Debouncer> VXDeviceViewController::*debouncer,
                                                  void (VXDeviceViewController::*write)(const QString &),
                                                  std::optional<QString> VXDeviceViewController::*pending,
                                                  const QString &path)
{
    {
        std::lock_guard lock(pendingWritesMutex_);
        // Only the latest path is kept, so several requests before the debouncer fires produce one
        // write, to the last path asked for.
        this->*pending = path;
    }
    // Queued even on the GUI thread, so requests made while the controller
    // is being built reach a debouncer that exists.
    QMetaObject::invokeMethod(
        this,
        [this, debouncer, write, pending]() {
            // The QPointer is empty when the debouncer no longer exists, and the request is then
            // dropped; the path stays pending until a flush takes it.
            if (Debouncer *target = (this->*debouncer).data()) {
                target->call([this, write, pending]() {
                    // A flush may have written it already.
                    if (const std::optional<QString> file = takePendingWrite(pending))
                        (this->*write)(*file);
                });
            }
        },
        Qt::QueuedConnection);
}

std::optional<QString> VXDeviceViewController::takePendingWrite(std::optional<QString> VXDeviceViewController::*pending)
{
    std::lock_guard lock(pendingWritesMutex_);
    // The slot is read and cleared under one lock, so a flush and the debounced callback never
    // both write the same request.
    return std::exchange(this->*pending, std::nullopt);
}

void VXDeviceViewController::flushPendingSaves()
{
    // Writes whatever is still pending at once, on the calling thread, bypassing the debouncers.
    if (const std::optional<QString> path = takePendingWrite(&VXDeviceViewController::pendingScenesWrite_))
        onSaveScenesToJson(*path);
    if (const std::optional<QString> path = takePendingWrite(&VXDeviceViewController::pendingPosSliderWrite_))
        onSavePosAndSliderToJson(*path);
}

void VXDeviceViewController::onSavePosAndSliderToJson(const QString &path)
{
    // The positions file is written under the scenes-file lock too, so no two of these file writes
    // ever overlap.
    std::lock_guard<std::mutex> lock(scenesFileMutex_);
    qDebug() << "onSavePosAndSliderToJson";
    QJsonArray array;
    for (const VXPositionSliderConfig &config : std::as_const(posSliderList_))
        array.append(config.toJson());
    if (FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(array)))
        qDebug() << "onSavePosAndSliderToJson success";
    else
        qDebug() << "onSavePosAndSliderToJson failed";
}

// --- the tasks

void VXDeviceViewController::uvcReadTask(FilterParamKey key, quint32 deviceIndex)
{
    // Index 0 is the device controlled now, not when the read was asked for.
    const quint32 index = resolveDeviceIndex(deviceIndex);
    // Nothing is posted when the read was refused, so the UI keeps its last value.
    if (const std::optional<UVCParameter> parameter = readUvcParameter(index, key))
        postUvcChanged(index, key, *parameter);
}

void VXDeviceViewController::uvcWriteTask(FilterParamKey key, long value, bool isAuto, quint32 deviceIndex)
{
    qDebug() << "setUvc" << int(key) << value << isAuto << deviceIndex;
    // The write is skipped for non-UVC keys or when the device has no UVC control.
    if (!isUvcKey(key))
        return;
    const std::shared_ptr<UsbUvcCtrl> control = uvcControlOf(deviceIndex);
    if (!control)
        return;
    UVCParameter parameter;
    if (key == FilterParamKey::Zoom) {
        // A page value is mapped back to raw with the cached range, then the zoom is read again so
        // the UI gets what the camera actually took.
        const auto [rawMin, rawMax] = zoomRawRange(deviceIndex);
        const double raw = convertZoomRange(deviceIndex, double(value), kViewZoomMin, kViewZoomMax, rawMin, rawMax);
        qDebug() << "zoomValue" << raw;
        control->setZoom(static_cast<std::int32_t>(raw), isAuto);
        readZoomParameter(deviceIndex, control, parameter);
    } else {
        writeByKey(*control, key, static_cast<std::int32_t>(value), isAuto);
        // Reading back after the write reports the camera's real value, which may differ from the
        // one requested.
        parameter = readByKey(*control, key);
    }
    postUvcChanged(deviceIndex, key, parameter);
}

void VXDeviceViewController::controlResetTask(quint32 deviceIndex)
{
    setToogleMusicMode(MusicMode::Live, deviceIndex);
    // The completion is posted only after the music mode call returns.
    postResetComplete(ResetControl);
}

void VXDeviceViewController::effectResetTask(quint32 deviceIndex)
{
    // The reverse commands are sent with value 0 for the horizontal and the vertical axis, and
    // each answer goes through onReverseStaReply.
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    auto reply = [this](RetType result, const std::uint8_t *data, std::uint16_t length) {
        onReverseStaReply(result, data, length);
    };
    for (ReverseType type : {ReverseType::Horizonal, ReverseType::Vertical})
        VXHidCmdHelper::hidCmdSendSetReverseSta(control.get(), std::uint8_t(type), 0, true, reply, kHidTimeout);
    setLockSta(FilterParamKey::EV, false, deviceIndex);
    setLockSta(FilterParamKey::WhiteBalance, false, deviceIndex);
    postResetComplete(ResetEffect);
}

void VXDeviceViewController::onReverseStaReply(RetType, const std::uint8_t *data, std::uint16_t length)
{
    static constexpr std::uint8_t kHead[] = {9, 4, 0, 8};
    // Replies shorter than eight bytes, null, or not starting with the expected four header bytes
    // are ignored.
    if (length <= 7 || !data || !std::equal(std::begin(kHead), std::end(kHead), data))
        return;
    std::uint8_t type = 0;
    std::uint8_t code = 0;
    if (VXHidCmdHelper::hidCmdParseSetReverseSta(data, length, type, code) != 0)
        return;
    // The UI is told the flip of the type the device names is now off.
    emit sigGetReverseSta(ReverseType(type), false);
}

void VXDeviceViewController::focusResetTask(quint32 deviceIndex, bool clearQueue)
{
    const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex);
    // The whole chain build happens under hidSyncQueueMutex_, so the steps of one reset are not
    // interleaved with another task's steps.
    if (control && control->getPid() == kChainedResetProductId) {
        std::lock_guard<std::recursive_mutex> lock(hidSyncQueueMutex_);
        if (clearQueue) {
            clearHidSyncSteps(deviceIndex);
            const std::optional<VXHidConfig> hid = readHidConfig(deviceIndex);
            // The focus, meter and lock steps are skipped only when the stored HID config exists
            // and is in device mode 1; a missing config queues them.
            if (!hid || hid->deviceMode() != DeviceMode{1})
                appendHidSyncSteps(deviceIndex,
                                   {{HidStep::FocusWay, 0}, {HidStep::MeterMode, 0}, {HidStep::FocusLock, 0}});
        } else {
            appendHidSyncSteps(deviceIndex,
                               {{HidStep::DeviceMode, 0},
                                {HidStep::PowerOnPosMode, 0},
                                {HidStep::PresetPos1Mode, 0},
                                {HidStep::PresetPos2Mode, 0},
                                {HidStep::PresetPos3Mode, 0},
                                {HidStep::MusicMode, 0},
                                {HidStep::FocusWay, 0},
                                {HidStep::MeterMode, 0},
                                {HidStep::FocusLock, 0}});
        }
        // These three steps end the chain whichever branch ran, and the privacy-time command below
        // starts it.
        appendHidSyncSteps(deviceIndex,
                           {{HidStep::PrivacyTime, 0}, {HidStep::Gesture2, 1}, {HidStep::AutoReverse, 1}});
        qDebug() << "设置隐私时间";
        // The chain is the reset device's, so its answer must come from it.
        VXHidCmdHelper::hidCmdSendSetPrivacyTriggerTime(control.get(), 0, false, {}, kHidTimeout);
        // This path posts no reset completion; the other path posts ResetAssistant.
        return;
    }

    // A default square goes with focus mode 0. The meter mode follows only when the send did not
    // return −1.
    const SquareInfo square;
    const int result = VXHidCmdHelper::hidCmdSendSetFocusMode(control.get(), 0, square, false, {}, kHidTimeout);
    qDebug() << "setToogleFocusWay isSuccessful" << result;
    if (result != -1) {
        setMeterModeByFocusWay(FocusWay::Center, deviceIndex);
        qDebug() << "设置对焦方式，已发送setToogleFocusWay" << square.x << square.y << square.w << square.h;
    }
    setLockSta(FilterParamKey::Focus, false, deviceIndex);
    postResetComplete(ResetAssistant);
}

void VXDeviceViewController::ptzResetTask(quint32 deviceIndex, bool clearQueue)
{
    // When clearQueue is false, the PTZ steps go behind whatever is already queued for the device.
    std::lock_guard<std::recursive_mutex> lock(hidSyncQueueMutex_);
    if (clearQueue)
        clearHidSyncSteps(deviceIndex);
    appendHidSyncSteps(deviceIndex,
                       {{HidStep::DeviceMode, 0},
                        {HidStep::PowerOnPosMode, 0},
                        {HidStep::PresetPos1Mode, 0},
                        {HidStep::PresetPos2Mode, 0},
                        {HidStep::PresetPos3Mode, 0},
                        {HidStep::MusicMode, 0}});
    onSetActiveDeviceMode(DeviceMode{0}, deviceIndex);
    postResetComplete(ResetAssistant);
}

void VXDeviceViewController::mainPagePtzResetTask(quint32 deviceIndex)
{
    std::lock_guard<std::recursive_mutex> lock(hidSyncQueueMutex_);
    // Always drops the device's pending steps first, and reports no completion, unlike
    // ptzResetTask.
    clearHidSyncSteps(deviceIndex);
    appendHidSyncSteps(deviceIndex, {{HidStep::DeviceMode, 0}, {HidStep::MusicModeRead, 0}});
    setToogleMusicMode(MusicMode::Live, deviceIndex);
}

void VXDeviceViewController::gestureSwitchTask(bool on)
{
    // The controlled device is read when the task runs. All of its pending steps are dropped, not
    // only gesture ones, before the three gesture steps are queued with one value.
    const quint32 controlled = controlledDeviceIndex_.load();
    const uchar value = on ? 1 : 0;
    std::lock_guard<std::recursive_mutex> lock(hidSyncQueueMutex_);
    clearHidSyncSteps(controlled);
    appendHidSyncSteps(controlled,
                       {{HidStep::Gesture1, value}, {HidStep::Gesture2, value}, {HidStep::Gesture3, value}});
    setGestureRecogSta(GestureType{1}, on);
}

std::pair<quint32, QMap<FilterParamKey, FilterParam>>
VXDeviceViewController::uvcLoadTask(quint32 deviceIndex, std::shared_ptr<UsbUvcCtrl> control)
{
    // Reads all twelve keys in kUvcKeys order. The map is posted to the GUI thread here and also
    // returned to the watcher.
    const QMap<FilterParamKey, FilterParam> map =
        readUvcParams(deviceIndex, control, QList<FilterParamKey>(kUvcKeys.begin(), kUvcKeys.end()));
    postUvcParamsMapLoaded(deviceIndex, map);
    return {deviceIndex, map};
}

QMap<FilterParamKey, FilterParam> VXDeviceViewController::readUvcParams(quint32 deviceIndex,
                                                                        const std::shared_ptr<UsbUvcCtrl> &control,
                                                                        const QList<FilterParamKey> &keys)
{
    QMap<FilterParamKey, FilterParam> map;
    for (FilterParamKey key : keys) {
        // What the camera answered is kept as it is, failures included.
        UVCParameter parameter;
        if (key == FilterParamKey::Zoom)
            readZoomParameter(deviceIndex, control, parameter);
        else
            parameter = readByKey(*control, key);
        // A failed read still gets an entry, holding whatever the control returned.
        map.insert(key, FilterParam(key, parameter));
    }
    return map;
}

void VXDeviceViewController::syncDeviceUvcParamsMap(quint32 deviceIndex, const QMap<FilterParamKey, FilterParam> &map)
{
    qDebug() << "syncDeviceUvcParam" << deviceIndex;
    const std::shared_ptr<UsbUvcCtrl> control = uvcControlOf(deviceIndex);
    if (!control)
        return;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const FilterParamKey key = it.key();
        if (!isUvcKey(key))
            continue;
        const std::int32_t value = it->uvcParameter.val;
        // Whether a key is written as automatic comes from the saved flags, and no read-back
        // follows these writes.
        const bool isAuto = isUvcAuto(key, it->uvcParameter.flags);
        if (key == FilterParamKey::Zoom) {
            const auto [rawMin, rawMax] = zoomRawRange(deviceIndex);
            // Zoom is stored on the page scale and mapped to raw with the cached range; before any
            // zoom read the default range leaves it unchanged.
            control->setZoom(static_cast<std::int32_t>(convertZoomRange(deviceIndex, value, kViewZoomMin, kViewZoomMax,
                                                                        rawMin, rawMax)),
                             isAuto);
        } else {
            writeByKey(*control, key, value, isAuto);
        }
    }
    qDebug() << "end syncDeviceUvcParamsMap";
}

void VXDeviceViewController::reloadUvcParams(quint32 deviceIndex, bool imageParamsOnly)
{
    // The reads block, so they run with the other camera work.
    taskRunner_.addTask([this, deviceIndex, imageParamsOnly]() {
        const std::shared_ptr<UsbUvcCtrl> control = uvcControlOf(deviceIndex);
        if (!control)
            return;
        // The first eight keys are Brightness through WhiteBalance; a full reload adds
        // PowerLineFrequency, Zoom and Focus.
        QList<FilterParamKey> keys(kUvcKeys.begin(), kUvcKeys.begin() + 8);
        if (!imageParamsOnly)
            keys << FilterParamKey::PowerLineFrequency << FilterParamKey::Zoom << FilterParamKey::Focus;
        const QMap<FilterParamKey, FilterParam> read = readUvcParams(deviceIndex, control, keys);
        QMetaObject::invokeMethod(
            this,
            [this, deviceIndex, imageParamsOnly, read]() {
                // A partial re-read must not drop the keys it did not read.
                QMap<FilterParamKey, FilterParam> map = imageParamsOnly ? getUVCParamsMap(deviceIndex) : read;
                // Read results replace the matching entries of the current map, and all other keys
                // are kept.
                if (imageParamsOnly) {
                    for (auto it = read.cbegin(); it != read.cend(); ++it)
                        map.insert(it.key(), it.value());
                }
                emit sigUvcParamsMapLoaded(deviceIndex, map);
                // The save request follows the load signal, so the scene stores the map just
                // reported.
                emit sigSaveDeviceConfig(deviceIndex, UvcParamsMap);
            },
            Qt::QueuedConnection);
    });
}

// --- debounced actions

void VXDeviceViewController::relativeMoveAction(MotorType motor, float amount)
{
    // Index 0 stands for the device controlled when the debounced call fires.
    setRelativePosOnDevice(motor, amount, 0);
}

void VXDeviceViewController::flipAction(quint32 deviceIndex, ReverseType type, bool checked)
{
    std::lock_guard<std::recursive_mutex> lock(hidSyncQueueMutex_);
    // Only non-roll-flip devices get a pending HID step. Horizontal and vertical are the only
    // types accepted there, and any other type returns before onSetToogleReverseSta.
    if (!isUvcRollFlipDevice(uint(getDeviceConfig(deviceIndex).deviceType))) {
        if (type != ReverseType::Horizonal && type != ReverseType::Vertical)
            return;
        const quint32 device = resolveDeviceIndex(deviceIndex);
        const HidType step = HidType(type);
        const uchar value = checked ? 1 : 0;
        // An existing step for the same device and axis gets the new value, so the queue holds one
        // entry per axis and the latest toggle wins.
        auto pending = std::find_if(hidSyncQueue_.begin(), hidSyncQueue_.end(), [&](const HidSyncEntry &entry) {
            return entry.deviceIndex == device && entry.step == step;
        });
        if (pending != hidSyncQueue_.end())
            pending->value = value;
        else
            hidSyncQueue_.append({device, step, value});
    }
    // Roll-flip devices reach this call directly, with no queued step.
    onSetToogleReverseSta(type, checked, deviceIndex);
}

// --- the pending HID chains

// The entries carry the device index resolved, since the answers that move
// the chain come from a device with its own index.
void VXDeviceViewController::clearHidSyncSteps(quint32 deviceIndex)
{
    // Callers in this file hold hidSyncQueueMutex_ around this and appendHidSyncSteps, so the
    // queue is changed by one task at a time.
    const quint32 device = resolveDeviceIndex(deviceIndex);
    hidSyncQueue_.removeIf([device](const HidSyncEntry &entry) { return entry.deviceIndex == device; });
}

void VXDeviceViewController::appendHidSyncSteps(quint32 deviceIndex,
                                                std::initializer_list<std::pair<HidType, uchar>> steps)
{
    const quint32 device = resolveDeviceIndex(deviceIndex);
    // Steps are appended in the order listed, after any already pending for other devices or this
    // one.
    for (const auto &[step, value] : steps)
        hidSyncQueue_.append({device, step, value});
}
