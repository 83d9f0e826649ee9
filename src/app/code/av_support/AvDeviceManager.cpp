/*
 * Connects camera and microphone choices to the media controller and the OBS scene. Each camera
 * index has a device record (records_) and, while open, a capture context (captures_), both under
 * mutex_. Opens, reopens and closes run as commands on one worker thread, which waits for an old
 * capturer to go and, for network cameras, for verification and time sync. Each open carries a
 * serial, so a controller answer queued back to the GUI thread removes only its own open's
 * context. Microphones follow the set of audio users, and raw preview frames reach a QML sink,
 * newest only.
 */
#include "AvDeviceManager.h"

#include "RawPreviewRenderer.h"
#include "app/code/DeviceType.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/obs_core/VXOBSManager.h"
#include "app/code/obs_core/win/PtzFramePreviewItemWin.h"
#include "app/code/obs_frontend/VXOBSApp.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"

#include <QDebug>
#include <QMetaObject>
#include <QVariantList>

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <utility>

namespace {

// Set by getInstance; exists reads it without constructing the manager.
std::atomic<bool> instanceMade{false};

// A function-local static, so it exists however early setBeautyFilterBinding runs; the constructor
// calls it once if set.
std::function<void()> &beautyFilterBinding()
{
    static std::function<void()> binding;
    return binding;
}

// Sleep between checks in pollOnCommandThread; a capturer's start or stop signal wakes it sooner.
constexpr auto kCapturerPoll = std::chrono::milliseconds(20);
// How long a network camera's push request waits for each of its answers.
constexpr unsigned kRistPushAnswerMs = 5000;
// What the push request answers for a camera not verified or not yet
// time-synchronised.
constexpr int kRistPushNotVerified = -2;
constexpr int kRistPushNotSynced = -6;
// Device states read through getState in openNetworkCamera: verified, or failed or timed out,
// either of which earns one retry.
constexpr int kVerified = 6;
constexpr int kVerifyFailed = 7;
constexpr int kVerifyTimedOut = 8;
// How long an open waits for the camera's verification (longer than the
// device's own connect and verify limits together), and for its time sync.
constexpr auto kNetworkCameraReadyDeadline = std::chrono::seconds(5);
// A camera's clock client gives up after a second or so and does not try
// again by itself: while an open waits, the sync is asked for again this
// long after the last request.
constexpr qint64 kTimeSyncAskAgainMs = 1500;
// Smallest width and height a record must report before its render state is applied.
constexpr int kMinFrameSide = 20;

// Both 0 and uint(-1) mean no camera: 0 in selection changes, uint(-1) for no raw feed.
bool isCameraIndex(uint camIndex)
{
    return camIndex != 0 && camIndex != uint(-1);
}

} // namespace

AvDeviceManager *AvDeviceManager::getInstance()
{
    static AvDeviceManager instance;
    instanceMade = true;
    return &instance;
}

bool AvDeviceManager::exists()
{
    return instanceMade;
}

// Destroys and reconstructs in place. The destructor stops the command thread, and the new object
// connects again and starts a fresh thread, at the same address that callers hold.
void AvDeviceManager::recreateForTests()
{
    AvDeviceManager *instance = getInstance();
    instance->~AvDeviceManager();
    new (instance) AvDeviceManager;
}

void AvDeviceManager::setBeautyFilterBinding(std::function<void()> binding)
{
    beautyFilterBinding() = std::move(binding);
}

AvDeviceManager::AvDeviceManager()
{
    // Registered so queued connections can carry these types between threads.
    qRegisterMetaType<AVFramePtr>("AVFramePtr");
    qRegisterMetaType<MicPickupMode>("MicPickupMode");
    // Without the application object, no camera waits on obsInitialized, so activeSceneHandle_
    // stays negative.
    if (VXOBSApp *app = obsApp())
        connect(app, &VXOBSApp::obsInitialized, this, &AvDeviceManager::onObsInitialized);
    if (const auto &binding = beautyFilterBinding())
        binding();

    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    connect(bus, &VXGlobalSignalSlot::selectedCameraChanged, this, &AvDeviceManager::onSelectedCameraChanged);
    connect(bus, &VXGlobalSignalSlot::avInputParamsChanged, this, &AvDeviceManager::onAvInputParamsChanged);
    connect(bus, &VXGlobalSignalSlot::inputResolutionChanged, this, &AvDeviceManager::onResolutionChanged);
    connect(bus, &VXGlobalSignalSlot::directionChanged, this, &AvDeviceManager::onOrientationChanged);
    connect(bus, &VXGlobalSignalSlot::sigGeometryChanged, this, &AvDeviceManager::onGeometryChanged);

    VXMediaController *controller = VXMediaController::getInstance();
    // Which open an answer belongs to is read as the controller gives it:
    // by the time it arrives here, a newer open may have reached the
    // controller.
    const auto answered = [this](bool success, uint index) {
        // Read on the controller's thread as the answer is emitted, then carried into the queued
        // call to the GUI thread.
        const quint64 openSerial = openSentToController(index);
        QMetaObject::invokeMethod(
            this, [this, success, index, openSerial] { onStartVideoCapturerDone(success, index, openSerial); },
            Qt::QueuedConnection);
    };
    // Direct, so the serial is read at emission time rather than when the GUI thread gets to it.
    connect(controller, &VXMediaController::startVideoCapturerDone, this, answered, Qt::DirectConnection);
    connect(controller, &VXMediaController::stopVideoCapturerDone, this,
            [this](uint index, const QString &) { onCaptureEnded(index); }, Qt::QueuedConnection);
    connect(controller, &VXMediaController::cameraInUse, this, &AvDeviceManager::cameraInUse, Qt::QueuedConnection);
    connect(controller, &VXMediaController::sigScreenshotSaved, this, &AvDeviceManager::sigScreenshotSaved,
            Qt::QueuedConnection);
    // A network camera's capture reports as a camera's does.
    connect(controller, &VXMediaController::startMediaCapturerDone, this, answered, Qt::DirectConnection);
    connect(controller, &VXMediaController::stopMediaCapturerDone, this,
            [this](uint index, const QString &) { onCaptureEnded(index); }, Qt::QueuedConnection);

    // The outputs and levels, each to the controller's slot of the same meaning.
    connect(this, &AvDeviceManager::enableRecordingSig, controller, &VXMediaController::enableRecording,
            Qt::QueuedConnection);
    connect(this, &AvDeviceManager::enableVirtualDeviceSig, controller, &VXMediaController::enableVirtualDevice,
            Qt::QueuedConnection);
    connect(this, &AvDeviceManager::enablePusherSig, controller, &VXMediaController::enablePusher,
            Qt::QueuedConnection);
    connect(this, &AvDeviceManager::enableMonitoringSig, controller, &VXMediaController::enableMonitoring,
            Qt::QueuedConnection);
    connect(this, &AvDeviceManager::setOutputVolumePercentSig, controller,
            &VXMediaController::setOutputVolumePercent, Qt::QueuedConnection);
    connect(this, &AvDeviceManager::setInputVolumePercentSig, controller, &VXMediaController::setInputVolumePercent,
            Qt::QueuedConnection);
    connect(this, &AvDeviceManager::setAudioDelaySig, controller, &VXMediaController::setAudioDelay,
            Qt::QueuedConnection);
    connect(this, &AvDeviceManager::canvasScreenshot, controller, &VXMediaController::requestScreenshot,
            Qt::QueuedConnection);
    connect(controller, &VXMediaController::sigCanvasScreenshotSaved, this, &AvDeviceManager::sigCanvasScreenshotSaved,
            Qt::QueuedConnection);
    connect(controller, &VXMediaController::sigRecordFinish, this, &AvDeviceManager::sigRecordFinish,
            Qt::QueuedConnection);
    connect(controller, &VXMediaController::pusherStartFailed, this, &AvDeviceManager::pusherFailed,
            Qt::QueuedConnection);
    // A failed start drops the microphone from capturedMics_, so the next applyAudioRule tries it
    // again.
    connect(
        controller, &VXMediaController::startAudioCapturerDone, this,
        [this](bool success, uint index) {
            if (!success && capturedMics_.remove(index))
                qWarning() << "AvDeviceManager: microphone capture did not start, micIndex:" << index;
        },
        Qt::QueuedConnection);
    connect(
        controller, &VXMediaController::stopAudioCapturerDone, this,
        [this](uint index) {
            stoppingMics_.remove(index);
            // Wanted again while its stop was under way: the controller
            // still held it then and took the start for a duplicate.
            if (capturedMics_.contains(index))
                VXMediaController::getInstance()->startAudioCapturer(index);
        },
        Qt::QueuedConnection);
    // On the capture thread: only the newest frame is kept for the GUI thread.
    connect(controller, &VXMediaController::sigRawPreviewFrame, this, &AvDeviceManager::onRawPreviewFrame,
            Qt::DirectConnection);
    // A capturer that went lets a waiting command go on at once.
    const auto wake = [this] {
        // The notify happens under the lock the pollers wait with; a wake missed while a poller
        // runs its check costs at most one kCapturerPoll.
        std::lock_guard lock(commandMutex_);
        commandCv_.notify_all();
    };
    connect(controller, &VXMediaController::stopVideoCapturerDone, this, wake, Qt::DirectConnection);
    connect(controller, &VXMediaController::startVideoCapturerDone, this, wake, Qt::DirectConnection);
    connect(controller, &VXMediaController::stopMediaCapturerDone, this, wake, Qt::DirectConnection);
    connect(controller, &VXMediaController::startMediaCapturerDone, this, wake, Qt::DirectConnection);
    // Registered on any thread; resumed here.
    connect(UIToAVConverter::getInstance(), &UIToAVConverter::inputParamsRegistered, this,
            &AvDeviceManager::onInputParamsRegistered, Qt::QueuedConnection);

    connect(UsbDeviceManager::getInstance(), &UsbDeviceManager::deviceRemovedSig, this,
            &AvDeviceManager::onDeviceRemoved);
    connect(VXDeviceUpgradeManager::getInstance(), &VXDeviceUpgradeManager::sigStartOrDone, this,
            &AvDeviceManager::onUpgradeStartOrDone);

    // A single thread runs every command in posting order until stopCommandThread.
    commandThread_ = std::thread([this] { runCommands(); });
}

AvDeviceManager::~AvDeviceManager()
{
    // May give up waiting after commandJoinDeadline_ and detach the thread.
    stopCommandThread();
}

// --- command thread ------------------------------------------------------------

void AvDeviceManager::setCommandJoinDeadline(std::chrono::milliseconds deadline)
{
    // How long stopCommandThread waits for a running command to finish.
    commandJoinDeadline_ = deadline;
}

void AvDeviceManager::setCapturerGoneDeadline(std::chrono::milliseconds deadline)
{
    capturerGoneDeadline_ = deadline;
}

// Read on the command thread under commandMutex_, so it is set under the same lock.
void AvDeviceManager::setCapturerWaitHookForTests(std::function<void(uint camIndex)> hook)
{
    std::lock_guard lock(commandMutex_);
    capturerWaitHook_ = std::move(hook);
}

// Drops queued commands and wakes the worker. A command in progress finishes first, unless the
// deadline passes and the thread is detached and marked as left behind. If no thread was started,
// it returns right after setting stopping_.
void AvDeviceManager::stopCommandThread()
{
    std::unique_lock lock(commandMutex_);
    stopping_ = true;
    commands_.clear();
    commandCv_.notify_all();
    if (!commandThread_.joinable())
        return;
    // A command blocked in a device's answer must not hold the quit: the
    // thread is left to the process's end.
    if (!commandCv_.wait_for(lock, commandJoinDeadline_, [this] { return commandThreadEnded_; })) {
        qCritical() << "AvDeviceManager: a capture command did not end in" << commandJoinDeadline_.count()
                    << "ms, its thread is left behind";
        commandThread_.detach();
        commandThreadLeftBehind_ = true;
        return;
    }
    lock.unlock();
    commandThread_.join();
}

// Opens and reopens take the next serial under mutex_ and mark the camera as opening:
// lastOpenSerial_ 7 gives this open 8, and an existing context of the camera becomes 8 too. Closes
// keep the serial already in their context. Once stopping_ is set, the command is not queued.
void AvDeviceManager::post(CommandKind kind, CaptureContext context)
{
    if (kind != CommandKind::Close) {
        std::lock_guard lock(mutex_);
        opening_.insert(context.camIndex);
        context.openSerial = ++lastOpenSerial_;
        // The camera's context is the one this open carries.
        if (captures_.contains(context.camIndex))
            captures_[context.camIndex].openSerial = context.openSerial;
    }
    std::lock_guard lock(commandMutex_);
    if (stopping_)
        return;
    // commands_ is first in, first out: a close posted before an open runs first.
    commands_.push_back({kind, context});
    commandCv_.notify_all();
}

// Each command runs with commandMutex_ released, so posting, the hook and the pollers can take it
// while a command blocks. stopping_ ends the loop even with commands still queued.
void AvDeviceManager::runCommands()
{
    setCurrentThreadName("[AV][commands]");
    std::unique_lock lock(commandMutex_);
    for (;;) {
        commandCv_.wait(lock, [this] { return stopping_ || !commands_.empty(); });
        if (stopping_) {
            // The predicate stopCommandThread waits on, set and announced under the lock.
            commandThreadEnded_ = true;
            commandCv_.notify_all();
            return;
        }
        const Command command = commands_.front();
        commands_.pop_front();
        lock.unlock();
        runCommand(command);
        lock.lock();
    }
}

// Calls done without the lock, then sleeps up to kCapturerPoll or until woken. Returns true when
// done holds, and false with a warning once the deadline passes or false at once when stopping_ is
// set. A 5 s deadline at 20 ms per check gives about 250 tries.
bool AvDeviceManager::pollOnCommandThread(const std::function<bool()> &done, std::chrono::milliseconds deadline,
                                          const char *timeoutWarning, uint camIndex)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::unique_lock lock(commandMutex_);
    while (!stopping_) {
        lock.unlock();
        const bool held = done();
        lock.lock();
        if (held)
            return true;
        if (std::chrono::steady_clock::now() >= until) {
            qWarning() << "AvDeviceManager:" << timeoutWarning << "camIndex:" << camIndex;
            return false;
        }
        commandCv_.wait_for(lock, kCapturerPoll);
    }
    return false;
}

// The hook runs first, on the command thread. The USB link then waits for the video capturer to
// go, and the network link for the media capturer.
bool AvDeviceManager::waitForCapturerGone(uint camIndex, LinkType link)
{
    std::function<void(uint)> hook;
    {
        std::lock_guard lock(commandMutex_);
        hook = capturerWaitHook_;
    }
    if (hook)
        hook(camIndex);
    VXMediaController *controller = VXMediaController::getInstance();
    return pollOnCommandThread(
        [&] {
            return link == LinkType::Usb ? !controller->hasVideoCapturer(camIndex)
                                         : !controller->hasMediaCapturer(camIndex);
        },
        capturerGoneDeadline_.load(), "capturer still open after its close,", camIndex);
}

// Network cameras use their own open and close, which also start and stop the device's push. A USB
// reopen stops the capturer and falls into the open, which waits for that stop to take effect.
void AvDeviceManager::runCommand(const Command &command)
{
    VXMediaController *controller = VXMediaController::getInstance();
    const CaptureContext &context = command.context;
    if (context.link == LinkType::Network) {
        switch (command.kind) {
        case CommandKind::Close:
            closeNetworkCamera(context);
            break;
        case CommandKind::Reopen:
            closeNetworkCamera(context);
            [[fallthrough]];
        case CommandKind::Open:
            openNetworkCamera(context);
            break;
        }
        return;
    }
    switch (command.kind) {
    case CommandKind::Close:
        qInfo() << "AvDeviceManager: close capture, camIndex:" << context.camIndex;
        controller->stopVideoCapturer(context.camIndex);
        break;
    case CommandKind::Reopen:
        qInfo() << "AvDeviceManager: reopen capture, camIndex:" << context.camIndex << context.width << "x"
                << context.height << "fps:" << context.fps;
        controller->stopVideoCapturer(context.camIndex);
        [[fallthrough]];
    case CommandKind::Open:
        // The controller refuses a second capturer of one camera: a close
        // still under way is waited for.
        if (!waitForCapturerGone(context.camIndex, LinkType::Usb)) {
            // A wait that timed out still answers, as a failure, so the overlay is hidden and
            // opening_ is cleared on the GUI thread.
            answerOpenFailed(context);
            return;
        }
        qInfo() << "AvDeviceManager: open capture, camIndex:" << context.camIndex << "uuid:" << context.uuid;
        // Noted before the start, so the answer, matched through openSentToController, carries
        // this open's serial.
        noteOpenSentToController(context);
        controller->startVideoCapturer(context.camIndex, context.uuid);
        break;
    }
}

void AvDeviceManager::openNetworkCamera(const CaptureContext &context)
{
    const uint camIndex = context.camIndex;
    // The device pushes to one play address: a capture still closing there
    // is waited for. Whoever asked waits for an answer either way.
    if (!waitForCapturerGone(camIndex, LinkType::Network)) {
        qWarning() << "AvDeviceManager: network capture not opened, the previous one did not go, camIndex:"
                   << camIndex;
        answerOpenFailed(context);
        return;
    }
    UIToAVConverter *converter = UIToAVConverter::getInstance();
    // Bitrate and buffer are read at open time, not stored in the context.
    const int bitrate = converter->getInputBitrate(camIndex);
    const int ristBufferMs = converter->getInputRistBufferMs(camIndex);
    qInfo() << "AvDeviceManager: open network capture, camIndex:" << camIndex << context.width << "x"
            << context.height << "fps:" << context.fps << "bitrate:" << bitrate << "ristBufferMs:" << ristBufferMs;
    NetDeviceManager *net = NetDeviceManager::getInstance();
    // Negative values are sent as 0 rather than wrapping in the unsigned cast: fps -1 becomes 0.
    const auto push = [&] {
        return net->startRistPush(camIndex, uint(std::max(context.fps, 0)), uint(std::max(context.width, 0)),
                                  uint(std::max(context.height, 0)), uint(std::max(bitrate, 0)), kRistPushAnswerMs);
    };
    // Both waits poll the device: its state and its synced mark change
    // before the manager's signals about them go out.
    int result = push();
    if (result == kRistPushNotVerified) {
        // A camera still connecting or verifying gets there by itself: a
        // forced retry would cut its verification short. Only one whose
        // verification failed or timed out is verified again, once.
        bool retried = false;
        const auto verified = [&] {
            const std::shared_ptr<VXNetDevice> device = net->getNetDevice(camIndex);
            // A missing device reads as -1, which is neither verified nor retried.
            const int state = device ? device->getState() : -1;
            if (state == kVerified)
                return true;
            if ((state == kVerifyFailed || state == kVerifyTimedOut) && !retried) {
                retried = true;
                qInfo() << "AvDeviceManager: network camera not verified, its verification is tried again, camIndex:"
                        << camIndex;
                net->retryVerify(camIndex);
            }
            return false;
        };
        qInfo() << "AvDeviceManager: network camera waits for its verification, camIndex:" << camIndex;
        // Pushed again only if verified in time; otherwise the not-verified result reaches the
        // failure answer below.
        if (pollOnCommandThread(verified, kNetworkCameraReadyDeadline, "network camera not verified in time,",
                                camIndex))
            result = push();
    }
    // Can follow the second push above, so one open may wait up to 5 s for verification and
    // another 5 s for sync.
    if (result == kRistPushNotSynced) {
        // The sync asked for at verification may have failed or its answer
        // been lost: a camera chosen again, and one still waiting a while
        // after the last request, is asked again.
        const auto synced = [&] {
            const std::shared_ptr<VXNetDevice> device = net->getNetDevice(camIndex);
            if (!device)
                return false;
            if (device->isNtpSynced())
                return true;
            const qint64 sinceAsked = device->msSinceNtpSyncAsked();
            // A negative value, or 1500 ms or more since the last request, asks again: 1600 ms
            // asks, 900 ms does not.
            if (sinceAsked < 0 || sinceAsked >= kTimeSyncAskAgainMs) {
                qInfo() << "AvDeviceManager: network camera's time sync is asked for again, camIndex:" << camIndex;
                net->setNtpInfo(camIndex);
            }
            return false;
        };
        qInfo() << "AvDeviceManager: network camera waits for its time sync, camIndex:" << camIndex;
        if (pollOnCommandThread(synced, kNetworkCameraReadyDeadline, "network camera's time sync did not come in time,",
                                camIndex))
            result = push();
    }
    QString playUrl;
    // Only a zero result with a non-empty play URL opens the capturer; every other case answers
    // with a failure.
    if (result == 0) {
        if (const std::shared_ptr<VXNetDevice> device = net->getNetDevice(camIndex))
            playUrl = device->getRistPlayUrl();
    }
    if (playUrl.isEmpty()) {
        qWarning() << "AvDeviceManager: RIST push not started, camIndex:" << camIndex << "result:" << result;
        answerOpenFailed(context);
        return;
    }
    // Noted just before the start, so the controller's answer matches this open's serial.
    noteOpenSentToController(context);
    VXMediaController::getInstance()->startMediaCapturer(camIndex, playUrl, context.uuid);
}

void AvDeviceManager::closeNetworkCamera(const CaptureContext &context)
{
    const uint camIndex = context.camIndex;
    qInfo() << "AvDeviceManager: close network capture, camIndex:" << camIndex;
    VXMediaController::getInstance()->stopMediaCapturer(camIndex);
    // The receiver goes first, then the device stops sending.
    waitForCapturerGone(camIndex, LinkType::Network);
    // Runs whether or not the capturer went in time, so the device stops sending either way.
    const int result = NetDeviceManager::getInstance()->stopRistPush(camIndex);
    if (result != 0)
        qWarning() << "AvDeviceManager: stopRistPush failed, camIndex:" << camIndex << "result:" << result;
}

// --- records -------------------------------------------------------------------

std::shared_ptr<AvDeviceInfo> AvDeviceManager::getAvDeviceInfoByDeviceKey(const QString &deviceKey)
{
    // A linear search over every record, under mutex_.
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<AvDeviceInfo> &record : std::as_const(records_)) {
        if (record->getDeviceKey() == deviceKey)
            return record;
    }
    return {};
}

std::shared_ptr<AvDeviceInfo> AvDeviceManager::getAvDeviceInfo(uint camIndex)
{
    std::lock_guard lock(mutex_);
    return records_.value(camIndex);
}

// A copy taken under the lock.
QMap<uint, AvDeviceManager::CaptureContext> AvDeviceManager::captureContexts()
{
    std::lock_guard lock(mutex_);
    return captures_;
}

// Connected to this object, so replaced->disconnect(this) in AvDeviceInfoAdd unwires a dropped
// record.
void AvDeviceManager::wireRecord(const std::shared_ptr<AvDeviceInfo> &record)
{
    AvDeviceInfo *info = record.get();
    // The index is read at each call: a migrated record keeps its wiring.
    connect(info, &AvDeviceInfo::update, this, [this, info] { applyRenderStateForCam(info->getCameraIndex()); });
    // The record announces no update for a flip: the picture follows it here.
    connect(info, &AvDeviceInfo::hFlipChanged, this, [this, info] { applyRenderStateForCam(info->getCameraIndex()); });
    connect(info, &AvDeviceInfo::vFlipChanged, this, [this, info] { applyRenderStateForCam(info->getCameraIndex()); });
    connect(info, &AvDeviceInfo::userVisibleChanged, this,
            [this, info](bool visible) { onVisibleChanged(info->getCameraIndex(), visible); });
    connect(info, &AvDeviceInfo::areaClipChanged, this, [this, info] { onAreaClipChanged(info->getCameraIndex()); });
}

// If the index already holds this key, the record is kept. If it holds another key, that record is
// dropped and unwired. If the key sits at another index, its record moves here with its wiring.
// Otherwise a new record is made. For key K moving from 3 to 5, the record's index becomes 5, and
// with a scene present, the old source at 3 has its frame cleared.
void AvDeviceManager::AvDeviceInfoAdd(uint camIndex, const QString &deviceKey)
{
    if (!isCameraIndex(camIndex)) {
        qWarning() << "AvDeviceInfoAdd: invalid camIndex:" << camIndex << "deviceKey:" << deviceKey;
        return;
    }
    std::shared_ptr<AvDeviceInfo> record;
    uint oldIndex = 0;
    std::shared_ptr<AvDeviceInfo> replaced;
    {
        std::lock_guard lock(mutex_);
        record = records_.value(camIndex);
        if (record && record->getDeviceKey() != deviceKey) {
            replaced = record;
            record.reset();
        }
        if (!record) {
            for (auto it = records_.begin(); it != records_.end(); ++it) {
                // An empty key never matches, so records without a key never move.
                if (it.key() != camIndex && !deviceKey.isEmpty() && it.value()->getDeviceKey() == deviceKey) {
                    oldIndex = it.key();
                    record = it.value();
                    records_.erase(it);
                    break;
                }
            }
        }
        if (replaced)
            records_.remove(camIndex);
    }
    if (replaced) {
        qInfo() << "AvDeviceInfoAdd: camIndex" << camIndex << "now names" << deviceKey << "in place of"
                << replaced->getDeviceKey();
        replaced->disconnect(this);
    }

    const bool created = !record;
    if (created) {
        record = std::make_shared<AvDeviceInfo>();
        record->setDeviceKey(deviceKey);
        record->setCameraIndex(camIndex);
        wireRecord(record);
        qInfo() << "AvDeviceInfoAdd: new record, camIndex:" << camIndex << "deviceKey:" << deviceKey;
    } else if (oldIndex != 0) {
        qInfo() << "AvDeviceInfoAdd: record of" << deviceKey << "moves from camIndex" << oldIndex << "to" << camIndex;
    }
    {
        std::lock_guard lock(mutex_);
        records_.insert(camIndex, record);
    }
    // Set outside the lock; the wiring reads the index at each signal, so it follows the move.
    if (oldIndex != 0)
        record->setCameraIndex(camIndex);

    // With no scene yet, only the record changes; sources come when the camera opens.
    if (activeSceneHandle_ < 0)
        return;
    const int oldSource = oldIndex != 0 ? sourceHandleOf(oldIndex) : -1;
    // Makes sure the new index has a source before the old one is cleared.
    addNewObsSource(camIndex);
    const int newSource = sourceHandleOf(camIndex);
    // The camera's old source shows its last frame no more.
    if (oldSource >= 0 && oldSource != newSource)
        VXOBSManager::getInstance()->clearSourceFrame(activeSceneHandle_, oldSource);
}

void AvDeviceManager::setSelectedCamIndex(uint camIndex)
{
    selectedCamIndex_ = camIndex;
}

// The raw feed moves only while a sink is set; the PTZ preview follows any change.
void AvDeviceManager::setControlledCamIndex(uint camIndex)
{
    const uint old = controlledCamIndex_;
    controlledCamIndex_ = camIndex;
    if (old != camIndex && rawSink_)
        moveRawFeed(old, camIndex);
    if (old != camIndex)
        updatePtzFramePreview(camIndex);
}

// --- capture -------------------------------------------------------------------

AvDeviceManager::CaptureContext AvDeviceManager::makeContext(uint camIndex, const QString &uuid)
{
    // The link is decided by the index range. Size and fps are read from the converter now, and
    // openCamera and onAvInputParamsChanged compare later values against these.
    CaptureContext context;
    context.camIndex = camIndex;
    context.uuid = uuid;
    context.link = NetDeviceManager::isNetDeviceIndex(camIndex) ? LinkType::Network : LinkType::Usb;
    UIToAVConverter *converter = UIToAVConverter::getInstance();
    const auto [width, height] = converter->getInputResolution(camIndex);
    context.width = width;
    context.height = height;
    context.fps = converter->getInputFps(camIndex);
    return context;
}

// For a record turned by the camera's direction, a landscape size is stored swapped before the
// open: 1920x1080 becomes 1080x1920, with fps and bitrate kept. Square and portrait sizes are left
// alone.
void AvDeviceManager::applyDirectionGate(uint camIndex)
{
    const std::shared_ptr<AvDeviceInfo> record = getAvDeviceInfo(camIndex);
    if (!record || !record->isTurnedByCameraDirection())
        return;
    UIToAVConverter *converter = UIToAVConverter::getInstance();
    const auto [width, height] = converter->getInputResolution(camIndex);
    if (width <= height)
        return;
    AvInputParams params;
    params.width = height;
    params.height = width;
    params.fps = converter->getInputFps(camIndex);
    params.bitrate = converter->getInputBitrate(camIndex);
    params.ristBufferMs = 1000;
    params.isPortrait = false;
    qInfo() << "[UvcDirGate] apply device dir to input params before open:" << camIndex << width << "x"
            << height << "->" << params.width << "x" << params.height;
    converter->setInputParams(camIndex, params);
}

// Deferred while there is no scene (waitingForEngine_) or, for a network camera, no registered
// input parameters (waitingForParams_); onObsInitialized and onInputParamsRegistered resume it.
// Otherwise it makes the source, applies the render state, stores the new context over the old,
// and posts Open or Reopen.
void AvDeviceManager::openCamera(uint camIndex)
{
    if (activeSceneHandle_ < 0) {
        if (!waitingForEngine_.contains(camIndex))
            waitingForEngine_.append(camIndex);
        qInfo() << "AvDeviceManager: camera waits for the engine, camIndex:" << camIndex;
        return;
    }
    const bool network = NetDeviceManager::isNetDeviceIndex(camIndex);
    if (network && !UIToAVConverter::getInstance()->hasInputParams(camIndex)) {
        if (!waitingForParams_.contains(camIndex))
            waitingForParams_.append(camIndex);
        qInfo() << "AvDeviceManager: network camera waits for its input parameters, camIndex:" << camIndex;
        return;
    }
    waitingForParams_.removeAll(camIndex);
    const QString uuid = addNewObsSource(camIndex);
    // No source means no context is stored and nothing is posted.
    if (uuid.isEmpty())
        return;
    applyRenderStateForCam(camIndex);
    if (!network)
        applyDirectionGate(camIndex);
    const CaptureContext context = makeContext(camIndex, uuid);
    std::optional<CaptureContext> open;
    {
        std::lock_guard lock(mutex_);
        if (captures_.contains(camIndex))
            open = captures_.value(camIndex);
        captures_.insert(camIndex, context);
    }
    VXOBSManager *engine = VXOBSManager::getInstance();
    VXMediaController *controller = VXMediaController::getInstance();
    // Selected again while it captures (or opens): a second open would find
    // the capturer in place and give up, with the overlay left over the
    // picture. A capture that ended, or never started, opens again.
    const bool capturing = network ? controller->hasMediaCapturer(camIndex) : controller->hasVideoCapturer(camIndex);
    // Same settings means the same source uuid, size and fps as the context already stored.
    const bool sameSettings = open && open->uuid == context.uuid && open->width == context.width
                              && open->height == context.height && open->fps == context.fps;
    if (sameSettings && (capturing || isOpening(camIndex))) {
        qInfo() << "AvDeviceManager: camera already open at these settings, camIndex:" << camIndex;
        // An open still under way ends the overlay with its answer.
        if (capturing)
            engine->hideLoadingOverlay(activeSceneHandle_);
        return;
    }
    // Hidden again by onStartVideoCapturerDone, whether the open succeeds or fails.
    engine->showLoadingOverlay(activeSceneHandle_);
    if (open) {
        if (sameSettings)
            qInfo() << "AvDeviceManager: camera's capture ended, reopening, camIndex:" << camIndex;
        else
            qInfo() << "AvDeviceManager: camera open at other settings, reopening, camIndex:" << camIndex;
        post(CommandKind::Reopen, context);
        return;
    }
    post(CommandKind::Open, context);
}

bool AvDeviceManager::isOpening(uint camIndex) const
{
    std::lock_guard lock(mutex_);
    return opening_.contains(camIndex);
}

// Removes the source and clears its frame. It takes the context, so later answers and parameter
// changes find nothing, and posts Close only if a context existed. This camera's raw feed is
// turned off.
void AvDeviceManager::closeCamera(uint camIndex)
{
    waitingForEngine_.removeAll(camIndex);
    waitingForParams_.removeAll(camIndex);
    const int handle = sourceHandleOf(camIndex);
    if (handle >= 0) {
        VXOBSManager *engine = VXOBSManager::getInstance();
        engine->removeSource(activeSceneHandle_, handle);
        engine->clearSourceFrame(activeSceneHandle_, handle);
    }
    std::optional<CaptureContext> context;
    {
        std::lock_guard lock(mutex_);
        if (captures_.contains(camIndex))
            context = captures_.take(camIndex);
        // Closed, it is no longer opening: an open still under way answers
        // into a camera that no longer waits for it.
        opening_.remove(camIndex);
    }
    // A camera never opened, or whose open failed, posts no close.
    if (context)
        post(CommandKind::Close, *context);
    if (rawFeedIndex_ == camIndex) {
        VXMediaController::getInstance()->disableRawPreview(camIndex);
        rawFeedIndex_ = uint(-1);
    }
}

// post gives the reopen a new serial, so an answer to the earlier open cannot remove this context.
void AvDeviceManager::reopenVideoCapturer(const CaptureContext &context)
{
    if (activeSceneHandle_ >= 0)
        VXOBSManager::getInstance()->showLoadingOverlay(activeSceneHandle_);
    post(CommandKind::Reopen, context);
}

// Reopens at the stored context's settings, even when nothing changed; without a context it does
// nothing.
void AvDeviceManager::forceReopenVideoCapturer(unsigned cameraIndex)
{
    std::optional<CaptureContext> context;
    {
        std::lock_guard lock(mutex_);
        if (captures_.contains(cameraIndex))
            context = captures_.value(cameraIndex);
    }
    if (!context)
        return;
    qInfo() << "forceReopenVideoCapturer: force reopen without res/fps check, camIndex:" << cameraIndex;
    reopenVideoCapturer(*context);
}

// Ignored during an upgrade. The old camera closes before the new one opens. Choosing the same
// camera again goes to openCamera, which decides whether to reopen. 0 means no camera on either
// side.
void AvDeviceManager::onSelectedCameraChanged(uint newCamIndex, uint oldCamIndex)
{
    if (upgradeMode_)
        return;
    qInfo().noquote() << QStringLiteral("onSelectedCameraChanged oldIndex=%1,newIndex=%2").arg(oldCamIndex).arg(newCamIndex);
    if (oldCamIndex != 0 && oldCamIndex != newCamIndex)
        closeCamera(oldCamIndex);
    if (newCamIndex != 0)
        openCamera(newCamIndex);
    applyAudioRule();
}

void AvDeviceManager::onInputParamsRegistered(uint camIndex)
{
    // A registration of mere defaults does not count.
    if (upgradeMode_ || !waitingForParams_.contains(camIndex) || !UIToAVConverter::getInstance()->hasInputParams(camIndex))
        return;
    qInfo() << "onInputParamsRegistered: network camera resumes, camIndex:" << camIndex;
    waitingForParams_.removeAll(camIndex);
    openCamera(camIndex);
}

// Written on the command thread and read on the controller's, so it has a mutex of its own.
void AvDeviceManager::noteOpenSentToController(const CaptureContext &context)
{
    std::lock_guard lock(sentOpensMutex_);
    sentOpens_.insert(context.camIndex, context.openSerial);
}

// 0 for a camera never sent, which matches no serial that post hands out.
quint64 AvDeviceManager::openSentToController(uint camIndex) const
{
    std::lock_guard lock(sentOpensMutex_);
    return sentOpens_.value(camIndex);
}

// Queued to the GUI thread like a controller answer, with the command's own serial.
void AvDeviceManager::answerOpenFailed(const CaptureContext &context)
{
    QMetaObject::invokeMethod(
        this, [this, camIndex = context.camIndex, openSerial = context.openSerial] {
            onStartVideoCapturerDone(false, camIndex, openSerial);
        },
        Qt::QueuedConnection);
}

// Clears opening_ whatever the serial. A failure removes the context only when the serials match:
// open 8 failing after reopen 9 stored its context leaves context 9. A success with a context
// updates the record to the converter's current size and fps, reapplies the render state, and
// starts the raw feed for the controlled camera.
void AvDeviceManager::onStartVideoCapturerDone(bool success, uint index, quint64 openSerial)
{
    VXOBSManager *engine = VXOBSManager::getInstance();
    bool open = false;
    {
        std::lock_guard lock(mutex_);
        opening_.remove(index);
        open = captures_.contains(index);
        // A newer open of the camera has a context of its own, which its
        // own answer decides about.
        if (!success && open && captures_.value(index).openSerial == openSerial)
            captures_.remove(index);
    }
    if (activeSceneHandle_ >= 0) {
        if (success)
            engine->dumpSceneSources(activeSceneHandle_, QStringLiteral("onStartVideoCapturerDone idx=%1").arg(index));
        engine->hideLoadingOverlay(activeSceneHandle_);
    }
    if (success && open) {
        // The source is placed at the size the capture opened with.
        UIToAVConverter *converter = UIToAVConverter::getInstance();
        const auto [width, height] = converter->getInputResolution(index);
        const int fps = converter->getInputFps(index);
        if (const std::shared_ptr<AvDeviceInfo> record = getAvDeviceInfo(index)) {
            record->setResolution(QSize(width, height));
            record->setFps(float(fps));
        }
        emit VXGlobalSignalSlot::getInstance()->avInputParamsChanged(index);
        applyRenderStateForCam(index);
        // From uint(-1), so only the new index is enabled.
        if (rawSink_ && index == controlledCamIndex_)
            moveRawFeed(uint(-1), index);
        // A new capture of a network camera starts with its audio heard.
        if (NetDeviceManager::isNetDeviceIndex(index)) {
            // An unknown mode or any mode but Mute leaves the audio heard.
            const std::optional<MicPickupMode> mode = micModeFromList(index);
            if (mode == MicPickupMode::Mute)
                VXMediaController::getInstance()->setMediaCapturerAudioMuted(index, true);
        }
    }
    // A failed open removed its context, which isCameraVisible reads, so microphones heard with
    // video are reconsidered.
    if (!success)
        applyAudioRule();
    emit startVideoCapturerDone(success, index);
}

// Reports true for every stop, and leaves captures_ as it is.
void AvDeviceManager::onCaptureEnded(uint camIndex)
{
    {
        std::lock_guard lock(mutex_);
        opening_.remove(camIndex);
    }
    emit stopVideoCapturerDone(true, camIndex);
}

// Reopens only when size or fps differ from the context: 1280x720@30 to 1920x1080@30 reopens,
// while an equal triple returns. The context is written back only if the camera is still open. A
// network camera without a media capturer is skipped.
void AvDeviceManager::onAvInputParamsChanged(uint camIndex)
{
    std::optional<CaptureContext> context;
    {
        std::lock_guard lock(mutex_);
        if (captures_.contains(camIndex))
            context = captures_.value(camIndex);
    }
    if (!context)
        return;
    if (context->link == LinkType::Network && !VXMediaController::getInstance()->hasMediaCapturer(camIndex)) {
        qInfo() << "onAvInputParamsChanged: network camera's video pipeline is off, camIndex:" << camIndex;
        return;
    }
    UIToAVConverter *converter = UIToAVConverter::getInstance();
    const auto [width, height] = converter->getInputResolution(camIndex);
    const int fps = converter->getInputFps(camIndex);
    if (width == context->width && height == context->height && fps == context->fps)
        return;
    qInfo() << "onAvInputParamsChanged: reopen camIndex:" << camIndex << context->width << "x" << context->height
            << "@" << context->fps << "->" << width << "x" << height << "@" << fps;
    context->width = width;
    context->height = height;
    context->fps = fps;
    {
        std::lock_guard lock(mutex_);
        if (captures_.contains(camIndex))
            captures_.insert(camIndex, *context);
    }
    reopenVideoCapturer(*context);
}

// The frame is cleared, but the source stays in the scene; a stored context is closed.
void AvDeviceManager::onDeviceRemoved(ushort, ushort, QString, uint index, ushort)
{
    waitingForEngine_.removeAll(index);
    const int handle = sourceHandleOf(index);
    if (handle >= 0)
        VXOBSManager::getInstance()->clearSourceFrame(activeSceneHandle_, handle);
    std::optional<CaptureContext> context;
    {
        std::lock_guard lock(mutex_);
        if (captures_.contains(index))
            context = captures_.take(index);
    }
    if (context)
        post(CommandKind::Close, *context);
}

// At the start, every open capture is closed and pending opens are forgotten; the end only clears
// upgradeMode_, and nothing reopens by itself.
void AvDeviceManager::onUpgradeStartOrDone(bool isStart)
{
    upgradeMode_ = isStart;
    if (!isStart) {
        qInfo() << "AvDeviceManager: upgrade over";
        return;
    }
    QMap<uint, CaptureContext> open;
    {
        std::lock_guard lock(mutex_);
        // swap leaves captures_ empty, so the answers to these closes find no contexts.
        open.swap(captures_);
    }
    waitingForEngine_.clear();
    waitingForParams_.clear();
    qInfo() << "AvDeviceManager: upgrade starts, closing" << open.size() << "camera captures";
    for (const CaptureContext &context : std::as_const(open))
        post(CommandKind::Close, context);
    applyAudioRule();
}

// --- engine side -------------------------------------------------------------------

void AvDeviceManager::onObsInitialized()
{
    // Overlays are created even when no scene is valid. If outputs are already on, audio starts
    // now that the engine is ready.
    VXOBSManager *engine = VXOBSManager::getInstance();
    engine->onObsInitialized();
    const VXOBSScene scene = engine->activeScene();
    activeSceneHandle_ = scene.isValid() ? scene.handle() : -1;
    qInfo() << "AvDeviceManager: OBS initialized, activeSceneHandle:" << activeSceneHandle_;
    engine->createLoadingOverlay(activeSceneHandle_);
    engine->createTestPatternOverlay(activeSceneHandle_);
    engineReady_ = true;
    if (!upgradeMode_ && hasAudioUser())
        applyAudioRule();
    if (activeSceneHandle_ < 0)
        return;
    // Taken out first: openCamera may move a network camera to waitingForParams_.
    const QList<uint> waiting = std::exchange(waitingForEngine_, {});
    for (uint camIndex : waiting) {
        if (!upgradeMode_)
            openCamera(camIndex);
    }
}

// -1 when there is no scene or the engine has no source for the index.
int AvDeviceManager::sourceHandleOf(uint camIndex) const
{
    VXOBSManager *engine = VXOBSManager::getInstance();
    if (activeSceneHandle_ < 0 || !engine->hasCamIndex(camIndex))
        return -1;
    return engine->getSourceByCamIndex(activeSceneHandle_, camIndex).sourceHandle();
}

// Network cameras and keyless records are named by index (vxcam-5); USB cameras are named by key,
// so a camera that moves index keeps its source name.
QString AvDeviceManager::resolveObsSourceName(uint camIndex)
{
    const QString fallback = QStringLiteral("vxcam-%1").arg(camIndex);
    if (NetDeviceManager::isNetDeviceIndex(camIndex))
        return fallback;
    const std::shared_ptr<AvDeviceInfo> record = getAvDeviceInfo(camIndex);
    const QString key = record ? record->getDeviceKey() : QString();
    if (key.isEmpty()) {
        qWarning() << "resolveObsSourceName: no stable device key, camIndex:" << camIndex;
        return fallback;
    }
    return QStringLiteral("vxcam-") + key;
}

// Returns the new source's uuid, or empty when there is no scene or the add fails; openCamera
// stops on empty.
QString AvDeviceManager::addNewObsSource(uint camIndex)
{
    if (activeSceneHandle_ < 0) {
        qWarning() << "addNewObsSource: no active scene handle, camIndex:" << camIndex;
        return {};
    }
    VXOBSManager *engine = VXOBSManager::getInstance();
    const VXOBSSource source = engine->addCameraSource(activeSceneHandle_, camIndex, resolveObsSourceName(camIndex),
                                                       QString::fromLatin1(VXOBSManager::kCameraSourceType));
    if (!source.isValid()) {
        qCritical() << "addNewObsSource: addCameraSource failed, camIndex:" << camIndex;
        return {};
    }
    return engine->sourceUuid(source.sourceHandle());
}

// Needs a scene, a record with both sides at least kMinFrameSide, and a source. The canvas falls
// back to 1920x1080 when unknown and is swapped for portrait input.
void AvDeviceManager::applyRenderStateForCam(uint camIndex)
{
    if (activeSceneHandle_ < 0) {
        qWarning() << "applyRenderStateForCam: no active scene handle, camIndex:" << camIndex;
        return;
    }
    const std::shared_ptr<AvDeviceInfo> record = getAvDeviceInfo(camIndex);
    const QSize resolution = record ? record->getResolution() : QSize();
    if (resolution.width() < kMinFrameSide || resolution.height() < kMinFrameSide) {
        qWarning().noquote() << QStringLiteral("applyRenderStateForCam: resolution invalid %1x%2, camIndex:%3 deviceKey:%4")
                                    .arg(resolution.width())
                                    .arg(resolution.height())
                                    .arg(camIndex)
                                    .arg(record ? record->getDeviceKey() : QString());
        return;
    }
    VXOBSManager *engine = VXOBSManager::getInstance();
    if (!engine->hasCamIndex(camIndex)) {
        qWarning() << "applyRenderStateForCam: source not found, camIndex:" << camIndex;
        return;
    }
    const VXOBSSource source = engine->getSourceByCamIndex(activeSceneHandle_, camIndex);
    if (!source.isValid()) {
        qWarning() << "applyRenderStateForCam: source not found, camIndex:" << camIndex;
        return;
    }

    CamRenderState state;
    state.srcWidth = resolution.width();
    state.srcHeight = resolution.height();
    auto [canvasWidth, canvasHeight] = VXGlobalSignalSlot::getInstance()->OBSCanvasResolution();
    if (canvasWidth <= 0 || canvasHeight <= 0) {
        canvasWidth = 1920;
        canvasHeight = 1080;
    }
    UIToAVConverter *converter = UIToAVConverter::getInstance();
    if (converter->hasInputParams(camIndex) && converter->getIsPortrait(camIndex))
        std::swap(canvasWidth, canvasHeight);
    state.canvasWidth = canvasWidth;
    state.canvasHeight = canvasHeight;
    // Normalised into 0 to 359 even for negative values: -90 gives (-90 + 360) % 360 = 270.
    state.rotation = float(((record->getRotation() % 360) + 360) % 360);
    state.softZoom = record->getSoftZoom();
    state.areaClip = record->getAreaClip();
    state.hFlip = record->getHFlip();
    state.vFlip = record->getVFlip();
    state.virtualPtzEnabled = record->getVirtualPtzEnabled();
    state.ptzX = record->getPtzX();
    state.ptzY = record->getPtzY();
    state.ptzW = record->getPtzW();
    state.ptzH = record->getPtzH();
    engine->applyRenderState(activeSceneHandle_, source.sourceHandle(), state);
}

void AvDeviceManager::onResolutionChanged(uint camIndex, bool)
{
    applyRenderStateForCam(camIndex);
}

void AvDeviceManager::onOrientationChanged(uint camIndex, bool)
{
    applyRenderStateForCam(camIndex);
}

// Preview point to canvas position is x / previewScale * devicePixelRatio: 100 at scale 0.5 and
// ratio 2 gives 400. One scale is applied to both axes.
void AvDeviceManager::onGeometryChanged(uint camIndex, const QPointF &point, float scale)
{
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    const float previewScale = bus->previewScale();
    const double ratio = bus->devicePixelRatio();
    if (previewScale == 0.0f) {
        qWarning() << "previewScale is 0";
        return;
    }
    if (ratio == 0.0) {
        qWarning() << "devicePixelRatio is 0";
        return;
    }
    if (sourceHandleOf(camIndex) < 0) {
        qWarning() << "onGeometryChanged: source not found, camIndex:" << camIndex;
        return;
    }
    const VXOBSSource source = VXOBSManager::getInstance()->getSourceByCamIndex(activeSceneHandle_, camIndex);
    SceneItemInfo info = source.info();
    info.posX = float(point.x() / previewScale * ratio);
    info.posY = float(point.y() / previewScale * ratio);
    info.scaleX = scale;
    info.scaleY = scale;
    source.setInfo(info);
}

// The movement's enum value is passed straight to setOrder.
void AvDeviceManager::moveSceneItem(uint camIndex, OrderMovement movement)
{
    if (activeSceneHandle_ < 0)
        return;
    if (sourceHandleOf(camIndex) < 0) {
        qCritical() << "moveSceneItem: source not found for camIndex:" << camIndex;
        return;
    }
    VXOBSManager::getInstance()->getSourceByCamIndex(activeSceneHandle_, camIndex).setOrder(int(movement));
}

// Visibility decides whether PickupWithVideo microphones are heard, so the audio rule runs again.
void AvDeviceManager::onVisibleChanged(uint camIndex, bool visible)
{
    if (sourceHandleOf(camIndex) < 0)
        return;
    VXOBSManager::getInstance()->getSourceByCamIndex(activeSceneHandle_, camIndex).setVisible(visible);
    applyAudioRule();
}

// On sends the four corners in the order left-top, right-top, right-bottom, left-bottom; off sends
// the toggle with false.
void AvDeviceManager::onAreaClipChanged(uint camIndex)
{
    const std::shared_ptr<AvDeviceInfo> record = getAvDeviceInfo(camIndex);
    if (!record)
        return;
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    if (!record->getAreaClip()) {
        qInfo() << "onAreaClipChanged: area clip off, camIndex:" << camIndex;
        emit bus->sigWhiteBoardToggled(camIndex, false);
        return;
    }
    const QVariantList corners{record->getAreaClipLT(), record->getAreaClipRT(), record->getAreaClipRB(),
                               record->getAreaClipLB()};
    qInfo() << "onAreaClipChanged: area clip on, camIndex:" << camIndex << "corners:" << corners;
    emit bus->sigManualWhiteBoardChecked(camIndex, corners);
}

// Cleared when the index is not a camera or has no source; otherwise the item shows that source
// with the record's rotation and flips.
void AvDeviceManager::updatePtzFramePreview(unsigned camIndex)
{
    VXOBSApp *app = obsApp();
    auto *item = app ? dynamic_cast<PtzFramePreviewItemWin *>(app->ptzFramePreviewItem()) : nullptr;
    if (!item) {
        qInfo() << "[PtzPiP] updatePtzFramePreview: no PTZ preview item, camIndex:" << camIndex;
        return;
    }
    const int handle = isCameraIndex(camIndex) ? sourceHandleOf(camIndex) : -1;
    OBSSourceAutoRelease source = handle >= 0 ? VXOBSManager::getInstance()->sourcePtr(handle) : nullptr;
    if (!source) {
        qInfo() << "[PtzPiP] updatePtzFramePreview: no source, cleared, camIndex:" << camIndex;
        item->setSource(nullptr, 0.0f, false, false);
        ptzSource_ = nullptr;
        return;
    }
    const std::shared_ptr<AvDeviceInfo> record = getAvDeviceInfo(camIndex);
    const float rotation = record ? float(record->getRotation() % 360) : 0.0f;
    const bool hFlip = record && record->getHFlip();
    const bool vFlip = record && record->getVFlip();
    qInfo() << "[PtzPiP] updatePtzFramePreview: camIndex:" << camIndex << "rotation:" << rotation << "hFlip:" << hFlip
            << "vFlip:" << vFlip;
    // The item takes no reference of its own: the manager keeps the source
    // alive while it is set.
    OBSSource keep = source.Get();
    item->setSource(keep, rotation, hFlip, vFlip);
    ptzSource_ = keep;
}

// --- screenshots and raw preview --------------------------------------------------

void AvDeviceManager::captureScreenshot(unsigned cameraIndex, const QString &saveDir, const QString &fileName,
                                        const QString &format)
{
    // Passed straight to the controller, which saves the file and answers through
    // sigScreenshotSaved.
    qInfo().noquote() << QStringLiteral("AvDeviceManager::captureScreenshot, cameraIndex:%1, saveDir:%2, fileName:%3, format:%4")
                             .arg(cameraIndex)
                             .arg(saveDir, fileName, format);
    VXMediaController::getInstance()->captureScreenshotSlot(cameraIndex, saveDir, fileName, format);
}

// The same sink twice does nothing. The old sink's connections to this are removed, so its later
// destruction no longer ends the feed.
void AvDeviceManager::setRawPreviewVideoSink(QVideoSink *sink)
{
    if (rawSink_.data() == sink)
        return;
    if (rawSink_)
        rawSink_->disconnect(this);
    rawSink_ = sink;
    if (sink) {
        // A sink that QML destroys ends the feed.
        connect(sink, &QObject::destroyed, this, [this] {
            moveRawFeed(rawFeedIndex_, uint(-1));
            emit rawPreviewVideoSinkChanged();
        });
        moveRawFeed(rawFeedIndex_, controlledCamIndex_);
    } else {
        moveRawFeed(rawFeedIndex_, uint(-1));
    }
    emit rawPreviewVideoSinkChanged();
}

// Disables the current feed if it changes, or else from; enables to when it is a camera. With
// current 3 and to 5, 3 is disabled and 5 enabled. Any frame pending from the old camera is
// dropped.
void AvDeviceManager::moveRawFeed(uint from, uint to)
{
    VXMediaController *controller = VXMediaController::getInstance();
    const uint current = rawFeedIndex_;
    if (isCameraIndex(current) && current != to)
        controller->disableRawPreview(current);
    else if (isCameraIndex(from) && from != to)
        controller->disableRawPreview(from);
    rawFeedIndex_ = to;
    if (isCameraIndex(to))
        controller->enableRawPreview(to);
    std::lock_guard lock(rawMutex_);
    pendingRawFrame_.reset();
}

void AvDeviceManager::onRawPreviewFrame(uint index, const AVFramePtr &frame)
{
    // Runs on the capture thread; rawFeedIndex_ is atomic, so frames of other cameras are dropped
    // there.
    if (index != rawFeedIndex_.load() || !frame)
        return;
    std::lock_guard lock(rawMutex_);
    pendingRawFrame_ = frame;
    // Only one delivery is queued at a time; newer frames replace the pending one, so a slow GUI
    // thread sees only the newest.
    if (rawDeliveryQueued_)
        return;
    rawDeliveryQueued_ = true;
    QMetaObject::invokeMethod(this, &AvDeviceManager::deliverRawFrame, Qt::QueuedConnection);
}

void AvDeviceManager::deliverRawFrame()
{
    AVFramePtr frame;
    {
        // Swapped out under the lock, which lets the next frame queue a new delivery.
        std::lock_guard lock(rawMutex_);
        frame.swap(pendingRawFrame_);
        rawDeliveryQueued_ = false;
    }
    QVideoSink *sink = rawSink_.data();
    if (!sink || !frame)
        return;
    const QVideoFrame video = RawPreviewRenderer::toVideoFrame(frame);
    if (video.isValid())
        sink->setVideoFrame(video);
}

// --- outputs and audio users -------------------------------------------------------

bool AvDeviceManager::skippedInUpgrade(const char *call) const
{
    // True only during an upgrade, after logging the caller's name.
    if (!upgradeMode_)
        return false;
    qInfo() << call << "skip in upgrade mode";
    return true;
}

void AvDeviceManager::enableRecording(bool enabled, int segmentDurationS)
{
    if (skippedInUpgrade("AvDeviceManager::enableRecording"))
        return;
    qInfo() << "AvDeviceManager::enableRecording enabled:" << enabled << "segmentDurationS:" << segmentDurationS;
    // Every output switch updates its flag before the audio rule runs, since hasAudioUser reads
    // it.
    recording_ = enabled;
    emit enableRecordingSig(enabled, segmentDurationS);
    applyAudioRule();
}

void AvDeviceManager::enableVirtualDevice(bool enabled)
{
    if (skippedInUpgrade("AvDeviceManager::enableVirtualDevice"))
        return;
    qInfo() << "AvDeviceManager::enableVirtualDevice enabled:" << enabled;
    virtualDevice_ = enabled;
    emit enableVirtualDeviceSig(enabled);
    applyAudioRule();
}

void AvDeviceManager::enablePusher(const QString &url, bool enabled)
{
    if (skippedInUpgrade("AvDeviceManager::enablePusher"))
        return;
    // Counts enables; a disable at 0 leaves it at 0, so audio stays on while any pusher remains.
    if (enabled)
        ++pusherCount_;
    else if (pusherCount_ > 0)
        --pusherCount_;
    // The URL carries the stream key: the controller logs it redacted.
    qInfo() << "AvDeviceManager::enablePusher enabled:" << enabled << "pushers:" << pusherCount_;
    emit enablePusherSig(url, enabled);
    applyAudioRule();
}

void AvDeviceManager::enableMonitoring(bool enabled)
{
    if (skippedInUpgrade("AvDeviceManager::enableMonitoring"))
        return;
    qInfo() << "enableMonitoring:" << enabled;
    monitoring_ = enabled;
    emit enableMonitoringSig(enabled);
    applyAudioRule();
}

void AvDeviceManager::enableAudioLevelMonitor(bool on)
{
    if (skippedInUpgrade("AvDeviceManager::enableAudioLevelMonitor"))
        return;
    // The same value again is ignored, without rerunning the audio rule.
    if (on == levelMonitor_)
        return;
    qInfo() << "[AudioLevel] enableAudioLevelMonitor:" << on;
    levelMonitor_ = on;
    applyAudioRule();
}

// The volume and delay setters pass through during an upgrade too.
void AvDeviceManager::setOutputVolumePercent(double percent)
{
    emit setOutputVolumePercentSig(percent);
}

void AvDeviceManager::setInputVolumePercent(uint micIndex, double percent)
{
    emit setInputVolumePercentSig(micIndex, percent);
}

void AvDeviceManager::setAudioDelay(uint micIndex, double delay)
{
    emit setAudioDelaySig(micIndex, delay);
}

// Any output or the level monitor counts; with none, applyAudioRule stops every microphone it
// started.
bool AvDeviceManager::hasAudioUser() const
{
    return recording_ || virtualDevice_ || pusherCount_ > 0 || monitoring_ || levelMonitor_;
}

void AvDeviceManager::setMicModeListLookup(MicModeListLookup lookup)
{
    micModeLookup_ = std::move(lookup);
}

// Without a lookup, or for an index not in the list, the result is nullopt.
std::optional<MicPickupMode> AvDeviceManager::micModeFromList(uint micIndex)
{
    const QList<MicModeEntry> inputs = micModeLookup_ ? micModeLookup_() : QList<MicModeEntry>();
    for (const MicModeEntry &input : inputs) {
        if (input.micIndex == micIndex)
            return input.mode;
    }
    return std::nullopt;
}

std::optional<MicPickupMode> AvDeviceManager::getMicMode(uint micIndex)
{
    const std::optional<MicPickupMode> mode = micModeFromList(micIndex);
    if (!mode)
        qWarning() << "getMicMode: micIndex not found:" << micIndex;
    return mode;
}

// A network camera's audio is muted on its media capturer directly. A USB microphone goes through
// the audio rule only while some audio user exists, with the new mode used in place of the list's
// for that microphone.
void AvDeviceManager::onMicModeChanged(uint micIndex, MicPickupMode mode)
{
    if (upgradeMode_) {
        qInfo() << "skip in upgrade mode";
        return;
    }
    qInfo() << "onMicModeChanged micIndex:" << micIndex << "mode:" << int(mode);
    if (NetDeviceManager::isNetDeviceIndex(micIndex)) {
        VXMediaController::getInstance()->setMediaCapturerAudioMuted(micIndex, mode == MicPickupMode::Mute);
        return;
    }
    if (hasAudioUser())
        applyAudioRule(MicModeEntry{micIndex, mode});
}

// Only a camera with a capture context and a visible source counts.
bool AvDeviceManager::isCameraVisible(uint camIndex)
{
    {
        std::lock_guard lock(mutex_);
        if (!captures_.contains(camIndex))
            return false;
    }
    return sourceHandleOf(camIndex) >= 0
           && VXOBSManager::getInstance()->getSourceByCamIndex(activeSceneHandle_, camIndex).isVisible();
}

// With no audio user or no engine, nothing is wanted. Otherwise each USB microphone is wanted by
// its mode, PickupWithVideo by default: Pickup always, PickupWithVideo when its camera is open and
// visible, Mute never. The result is diffed with capturedMics_: captured {1,2} and wanted {2,3}
// stops 1 and starts 3.
void AvDeviceManager::applyAudioRule(std::optional<MicModeEntry> changed)
{
    QSet<uint> wanted;
    // The audio waits for the engine as the cameras do.
    if (hasAudioUser() && engineReady_) {
        UsbDeviceManager *usb = UsbDeviceManager::getInstance();
        for (const VXMicDevice &mic : usb->getVxMicDevices()) {
            const MicPickupMode mode = changed && changed->micIndex == mic.index
                                           ? changed->mode
                                           : micModeFromList(mic.index).value_or(MicPickupMode::PickupWithVideo);
            bool heard = mode == MicPickupMode::Pickup;
            if (mode == MicPickupMode::PickupWithVideo) {
                VXUsbDevice camera;
                heard = usb->getUsbDeviceByMic(mic, camera) == 0 && isCameraVisible(camera.index);
            }
            if (heard)
                wanted.insert(mic.index);
        }
    }
    VXMediaController *controller = VXMediaController::getInstance();
    const QSet<uint> unwanted = QSet<uint>(capturedMics_).subtract(wanted);
    const QSet<uint> missing = QSet<uint>(wanted).subtract(capturedMics_);
    for (uint mic : unwanted) {
        qInfo() << "AvDeviceManager: microphone no longer heard, micIndex:" << mic;
        controller->stopAudioCapturer(mic);
        capturedMics_.remove(mic);
        // Kept in stoppingMics_ until the stop answer, so a new start waits for it or is repeated
        // then.
        stoppingMics_.insert(mic);
    }
    for (uint mic : missing) {
        // Captured by someone else: theirs to stop.
        if (controller->hasAudioCapturer(mic) && !stoppingMics_.contains(mic)) {
            qInfo() << "AvDeviceManager: microphone already captured, micIndex:" << mic;
            continue;
        }
        qInfo() << "AvDeviceManager: microphone heard, micIndex:" << mic;
        controller->startAudioCapturer(mic);
        capturedMics_.insert(mic);
    }
}
