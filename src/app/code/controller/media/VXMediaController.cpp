/*
 * Runs the media graph on a QThread of its own. Cameras, microphones and network inputs each get a
 * capturer keyed by device index: video goes to a video effect manager for that index, audio to a
 * line of the one shared mixer, and the recorder, stream pusher, virtual devices and canvas
 * capture are the outputs. Public calls from other threads hand themselves to queuedToOwnThread
 * and return, so the work runs on the controller's thread under mutex_. Capturers answer starts
 * and closes through queued signals, and each answer handler first checks that the map still holds
 * that same capturer. The thread's start builds the outputs and the FFmpeg environment; shutdown
 * stops everything against deadlines and leaves behind any part that does not stop in time.
 */
#include "VXMediaController.h"

#include "AudioCapturer.h"
#include "FramePoolManager.h"
#include "MediaCapturer.h"
#include "RistStreamStats.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "app/code/tool/utils/RedactedUrl.h"
#include "VXAudioMixer.h"
#include "VXFFmpegHelper.h"
#include "VXMediaRecorder.h"
#include "VXStreamPusher.h"
#include "VideoCapturer.h"
#include "WinVirtualCamera.h"
#include "WinVirtualMicrophone.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/effect/VideoEffectManager.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/AvGlobalProperties.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/obs_core/CanvasCapture.h"
#include "app/code/obs_frontend/VXOBSApp.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QDir>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <new>

namespace {

// How long the exit path waits for the controller's thread.
constexpr int kThreadJoinMs = 10000;
// What the stop's waits for the controller's thread add to its deadline.
constexpr auto kThreadEndMargin = std::chrono::milliseconds(500);
// How long another thread waits for a call it hands to the controller's.
constexpr auto kCrossThreadCallDeadline = std::chrono::seconds(10);

// Set by getInstance, so exists() can tell whether the singleton was made without making it.
std::atomic<bool> instanceMade{false};

// FFmpeg's AV_LOG_ERROR.
constexpr int kFFmpegErrorLevel = 16;

// Both bounds are inclusive: 100.0 passes and 100.1 does not. NaN fails both comparisons, so it is
// rejected too.
bool isPercent(double percent)
{
    return percent >= 0.0 && percent <= 100.0;
}

// Hands a capturer's start and close answers to the controller's thread. An
// answer the capturer queued before it went (a second close asked while the
// first ran) is dropped: the next capturer of the input may be made at the
// same address, and would take the answer for its own.
template <typename Capturer, typename OnStart, typename OnClose>
void connectAnswers(QObject *controller, Capturer *capturer, OnStart onStart, OnClose onClose)
{
    // The QPointer goes null once the capturer is deleted, so an answer queued before the deletion
    // finds it null and is dropped.
    const QPointer<Capturer> answering(capturer);
    QObject::connect(
        capturer, &Capturer::sigStart, controller,
        [answering, onStart](bool success) {
            if (answering)
                onStart(answering.data(), success);
        },
        Qt::QueuedConnection);
    QObject::connect(
        capturer, &Capturer::sigClose, controller,
        [answering, onClose] {
            if (answering)
                onClose(answering.data());
        },
        Qt::QueuedConnection);
}

} // namespace

// The function-local static is built once, on the first call. The flag is set on every call.
VXMediaController *VXMediaController::getInstance()
{
    static VXMediaController instance;
    instanceMade = true;
    return &instance;
}

bool VXMediaController::exists()
{
    return instanceMade;
}

// Destroys and rebuilds the object at the same address, so pointers already taken from getInstance
// stay valid. The destructor runs shutdown() before the new object starts its own thread.
void VXMediaController::recreateForTests()
{
    VXMediaController *instance = getInstance();
    instance->~VXMediaController();
    new (instance) VXMediaController;
}

// Sets up the default lookups, the log level, the thread and the outward connections; the thread's
// started handler then builds the outputs on that thread.
VXMediaController::VXMediaController() : virtualCamera_(WinVirtualCamera::getInstance())
{
    qRegisterMetaType<AVFramePtr>("AVFramePtr");
    qRegisterMetaType<uint64_t>("uint64_t");
    // The default lookup asks UsbDeviceManager for the device path. A non-zero result gives an
    // empty string, which the start methods treat as "no capture device".
    deviceLookup_ = [](uint index, CaptureKind kind) {
        UsbDeviceManager *manager = UsbDeviceManager::getInstance();
        if (kind == CaptureKind::Camera) {
            VXUsbDevice device;
            return manager->getDeviceByIndex(index, device) == 0 ? QString::fromStdString(device.uvcPath) : QString();
        }
        VXMicDevice mic;
        return manager->getMicDeviceByIndex(index, mic) == 0 ? QString::fromStdString(mic.path) : QString();
    };
    // By default every input gets a default-constructed setting, so its delay and volume come from
    // AudioInputSetting's own defaults.
    audioInputLookup_ = [](uint) { return AudioInputSetting{}; };
    // FFmpeg's own level is set once its devices are registered, on the
    // controller's thread; -1 in the configuration means errors only.
    const int configuredLevel = AppConfig::getInstance()->ffmpegLogLevel();
    // For example, a configured -1 becomes 16, while 24 is kept as 24.
    ffmpegLogLevel_ = configuredLevel == -1 ? kFFmpegErrorLevel : configuredLevel;
    setAvLogSink([](const std::string &message, int code) {
        qInfo().noquote() << QString::fromStdString(message) << code;
    });
    thread_.setObjectName(QStringLiteral("VXMediaController"));
    // Moved before start(), so queued calls to this object, and the started and finished handlers,
    // run on thread_.
    moveToThread(&thread_);
    // Both are emitted on the controller's own thread, where this object lives.
    connect(&thread_, &QThread::started, this, &VXMediaController::threadStartedSlot, Qt::DirectConnection);
    connect(&thread_, &QThread::finished, this, &VXMediaController::threadFinishedSlot, Qt::DirectConnection);
    connectOutputs();
    thread_.start();
    installCanvasCaptureControl();
}

VXMediaController::~VXMediaController()
{
    VXOBSApp::setCanvasCaptureControl({});
    shutdown();
    delete virtualMicrophone_;
}

// Uses the standard ten-second deadline.
bool VXMediaController::runOnOwnThreadAndWait(std::function<void()> call)
{
    return runOnOwnThreadAndWait(std::move(call), kCrossThreadCallDeadline);
}

// Runs the call inline on the controller's own thread, because waiting for itself would deadlock.
// It also runs inline when the thread is not running, because then nothing would take the posted
// call. Otherwise the call is posted to this object's queue and the caller waits. A false result
// means only that the wait ended: the call still runs later if the thread reaches it.
bool VXMediaController::runOnOwnThreadAndWait(std::function<void()> call, std::chrono::milliseconds deadline)
{
    if (QThread::currentThread() == &thread_ || !thread_.isRunning()) {
        call();
        return true;
    }
    struct Done
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared, so a call that runs after the waiter has given up still has a live mutex and flag to
    // write to.
    auto done = std::make_shared<Done>();
    QMetaObject::invokeMethod(
        this,
        [call = std::move(call), done] {
            call();
            std::lock_guard lock(done->mutex);
            done->done = true;
            done->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(done->mutex);
    // The predicate covers spurious wakeups, and also a call that finished before the wait began.
    if (done->cv.wait_for(lock, deadline, [&] { return done->done; }))
        return true;
    qCritical() << "VXMediaController: the controller's thread did not answer in time";
    return false;
}

// The engine front end pauses canvas capture around a video reset, and
// starts it for the outputs once its start-up reset has made the video.
void VXMediaController::installCanvasCaptureControl()
{
    // stop and start block until the controller's thread has run them. followOutputs calls
    // updateCanvasCaptureState on the caller's own thread.
    VXOBSApp::CanvasCaptureControl control;
    control.isWorking = [this] { return isCanvasWork(); };
    control.stop = [this] { runOnOwnThreadAndWait([this] { stopCanvasCaptureSlot(); }); };
    control.start = [this](int width, int height) {
        runOnOwnThreadAndWait([this, width, height] { startCanvasCaptureSlot(width, height); });
    };
    control.followOutputs = [this] { updateCanvasCaptureState(); };
    VXOBSApp::setCanvasCaptureControl(std::move(control));
}

// Both connections are queued, so the slots run on the controller's thread whichever thread emits.
void VXMediaController::connectOutputs()
{
    connect(UIToAVConverter::getInstance(), &UIToAVConverter::outputResChanged, this,
            &VXMediaController::on_outPutResolutionChanged, Qt::QueuedConnection);
    connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::enableVirtualDevice, this,
            &VXMediaController::enableVirtualDevice, Qt::QueuedConnection);
}

// Swapped under mutex_ because the start methods call the lookup while holding it.
void VXMediaController::setCaptureDeviceLookup(CaptureDeviceLookup lookup)
{
    std::lock_guard lock(mutex_);
    deviceLookup_ = std::move(lookup);
}

void VXMediaController::setAudioInputLookup(AudioInputLookup lookup)
{
    std::lock_guard lock(mutex_);
    audioInputLookup_ = std::move(lookup);
}

// Runs on the new thread before its event loop, so everything made here lives on the controller's
// thread. canvasCapture_ and audioMixer_ are published under mutex_ for callers that read them
// from other threads.
void VXMediaController::threadStartedSlot()
{
    // The thread keeps the name Qt gave it; it only needs the crash
    // handler's stack.
    installThreadSignalStack();
    auto *canvas = new CanvasCapture();
    connect(canvas, &CanvasCapture::screenshotFinished, this,
            [this](const QString &path, bool success) { emit sigCanvasScreenshotSaved(success, path); });
    {
        std::lock_guard lock(mutex_);
        canvasCapture_ = canvas;
    }

    // Any earlier microphone object is deleted before it is replaced.
    delete virtualMicrophone_;
    virtualMicrophone_ = new WinVirtualMicrophone();

    auto *mixer = new VXAudioMixer();
    // For example, an outputVolumePercent_ of 80 gives a mixer volume of 0.8. It is set before the
    // mixer starts.
    mixer->setOutputVolume(outputVolumePercent_ / 100.0);
    mixer->startWork();
    {
        std::lock_guard lock(mutex_);
        audioMixer_ = mixer;
    }

    // A recording follows the mixed lines with its audio drop rate (the next
    // one takes it at its start); queued: the mixer signals while it holds
    // its receivers' lock.
    connect(mixer, &VXAudioMixer::sigAudioLinesChanged, this,
            [this] {
                if (recorder_ && recorder_->isWorking())
                    recorder_->setAudioDropPpm(usbAudioDropPpm());
            },
            Qt::QueuedConnection);

    // The recorder's answers are queued onto this thread. Its events drop the error type, which
    // onRecordEvent does not take.
    recorder_ = new VXMediaRecorder();
    connect(recorder_, &VXMediaRecorder::sigStartResp, this, &VXMediaController::onStartRecordResp,
            Qt::QueuedConnection);
    connect(recorder_, &VXMediaRecorder::sigStopResp, this, &VXMediaController::onRecordStopResp,
            Qt::QueuedConnection);
    connect(recorder_, &VXMediaRecorder::sigEventRecv, this,
            [this](const QString &url, PusherEvent_E event, PusherErrType_E, int errCode) {
                onRecordEvent(url, int(event), errCode);
            },
            Qt::QueuedConnection);
    connect(recorder_, &VXMediaRecorder::sigTimeRecv, this, &VXMediaController::sigRecordTimeRecv,
            Qt::QueuedConnection);

    // The pusher's answers are likewise queued onto the controller's thread.
    pusher_ = new VXStreamPusher();
    connect(pusher_, &VXStreamPusher::sigStartResp, this, &VXMediaController::onStartPushResp, Qt::QueuedConnection);
    connect(pusher_, &VXStreamPusher::sigEventRecv, this,
            [this](const QString &url, PusherEvent_E event, PusherErrType_E errType, int errCode) {
                onPushEvent(url, int(event), int(errType), errCode);
            },
            Qt::QueuedConnection);
    connect(pusher_, &VXStreamPusher::sigTimeRecv, this, &VXMediaController::sigPusherTimeRecv,
            Qt::QueuedConnection);

    VXFFmpegHelper::setFFmpegLogSink([](const std::string &line) { qInfo().noquote() << QString::fromStdString(line); });
    VXFFmpegHelper::setRistStatsSink(
        [](const VXFFmpegHelper::RistNetStats &stats) { RistStreamStats::getInstance()->updateStats(stats); });
    // Registers FFmpeg's capture devices (V4L2, ALSA, filter graphs): no
    // capture opens without them.
    VXFFmpegHelper::initEnvironment(ffmpegLogLevel_);
    qInfo().noquote() << QString::fromStdString(osVersionText(getOsVersionInfo()));
}

// Runs on the controller's thread as it ends, because of the DirectConnection. Log forwarding is
// cut first.
void VXMediaController::threadFinishedSlot()
{
    VXFFmpegHelper::disableLogForwarding();
    CanvasCapture *canvas = nullptr;
    {
        std::lock_guard lock(mutex_);
        // The pointer is null here if stopGraph left the canvas capture behind, so a stuck part is
        // not stopped or deleted again.
        canvas = std::exchange(canvasCapture_, nullptr).data();
    }
    if (canvas) {
        canvas->stopWork();
        canvas->deleteLater();
    }
}

// ---- cameras

void VXMediaController::startVideoCapturer(uint camIndex, QString uuid)
{
    // A call from another thread is handed over and this returns; the rest runs on the
    // controller's thread.
    if (queuedToOwnThread([this, camIndex, uuid] { startVideoCapturer(camIndex, uuid); }))
        return;
    std::lock_guard lock(mutex_);
    // Once stopGraph has set shutDown_, no new capturer is made.
    if (shutDown_)
        return;
    // A repeated start while a capturer is still in the map, even one still closing, is ignored
    // and gets no answer.
    if (videoCapturers_.contains(camIndex)) {
        qInfo() << "startVideoCapturer: already capturing, camIndex:" << camIndex;
        return;
    }
    auto context = std::make_shared<VideoCaptureInfo>();
    UIToAVConverter *converter = UIToAVConverter::getInstance();
    const auto [width, height] = converter->getInputResolution(camIndex);
    context->width = width;
    context->height = height;
    context->fps = converter->getInputFps(camIndex);
    context->videoPath = deviceLookup_(camIndex, CaptureKind::Camera);
    context->uuid = uuid;
    // Only startVideoCapturerDone is sent here; startVideoCapturerResp goes out only from the
    // capturer's own start answer.
    if (context->videoPath.isEmpty()) {
        qWarning() << "startVideoCapturer: no capture device, camIndex:" << camIndex;
        // The one who asked waits for an answer.
        emit startVideoCapturerDone(false, camIndex);
        return;
    }

    // The effect manager for the index must exist and be working before the capturer's video is
    // linked to it.
    VideoEffectManager *manager = ensureVideoEffectManager(camIndex, uuid);

    auto *capturer = new VideoCapturer(camIndex, context);
    // Put in the map before startWork, so that its start answer finds it there.
    videoCapturers_.insert(camIndex, capturer);
    connectAnswers(
        this, capturer,
        [this, camIndex](VideoCapturer *from, bool success) { onStartVideoCapturer(camIndex, from, success); },
        [this, camIndex](VideoCapturer *from) { onStopVideoCapturer(camIndex, from); });
    connect(capturer, &VideoCapturer::cameraInUse, this, &VXMediaController::cameraInUse, Qt::QueuedConnection);
    connect(capturer, &VideoCapturer::sigScreenshotSaved, this, &VXMediaController::sigScreenshotSaved);
    connect(capturer, &VideoCapturer::sigRawPreviewFrame, this, &VXMediaController::sigRawPreviewFrame,
            Qt::DirectConnection);
    capturer->startWork();
    capturer->insertVideoSender(manager->getVideoReceiver());
}

// An answer from a capturer that is no longer the one at camIndex is dropped. On failure the
// capturer is unlinked, stopped and deleted later; on success it stays. Both outcomes emit both
// signals.
void VXMediaController::onStartVideoCapturer(uint camIndex, VideoCapturer *capturer, bool success)
{
    std::lock_guard lock(mutex_);
    if (videoCapturers_.value(camIndex) != capturer)
        return;
    if (!success) {
        qWarning() << "startVideoCapturer failed, camIndex:" << camIndex;
        videoCapturers_.remove(camIndex);
        unlinkVideoEffectManager(camIndex, capturer);
        capturer->stopWork();
        capturer->deleteLater();
    }
    emit startVideoCapturerResp(success, camIndex);
    emit startVideoCapturerDone(success, camIndex);
}

// Unlinks the capturer at once, but it stays in the map until its close answer arrives. Until then
// a new start for the same index counts as "already capturing".
void VXMediaController::stopVideoCapturer(uint camIndex)
{
    if (queuedToOwnThread([this, camIndex] { stopVideoCapturer(camIndex); }))
        return;
    std::lock_guard lock(mutex_);
    VideoCapturer *capturer = videoCapturers_.value(camIndex);
    if (!capturer)
        return;
    unlinkVideoEffectManager(camIndex, capturer);
    capturer->stopWork();
}

// Removes the capturer only on its close answer. The frame pool for the index is topped up, and
// the uuid is read before deleteLater, to go with the done signal.
void VXMediaController::onStopVideoCapturer(uint camIndex, VideoCapturer *capturer)
{
    std::lock_guard lock(mutex_);
    if (videoCapturers_.value(camIndex) != capturer)
        return;
    videoCapturers_.remove(camIndex);
    FramePoolManager::getInstance()->topUpPool(camIndex);
    const QString uuid = capturer->getContext() ? capturer->getContext()->uuid : QString();
    capturer->deleteLater();
    emit stopVideoCapturerDone(camIndex, uuid);
}

// Keeps one manager per index across capturers. A reused manager takes the new uuid. Called with
// mutex_ held.
VideoEffectManager *VXMediaController::ensureVideoEffectManager(uint index, const QString &uuid)
{
    VideoEffectManager *manager = videoEffectManagers_.value(index);
    if (manager) {
        manager->setObsSourceUuid(uuid);
    } else {
        manager = new VideoEffectManager(index, uuid);
        connect(manager, &VideoEffectManager::sigScreenshotSaved, this, &VXMediaController::sigScreenshotSaved);
        videoEffectManagers_.insert(index, manager);
    }
    if (!manager->isWorking())
        manager->startWork();
    return manager;
}

// Cuts the camera's video feed into the index's manager, if one exists. The manager itself stays.
void VXMediaController::unlinkVideoEffectManager(uint index, VideoCapturer *capturer)
{
    if (VideoEffectManager *manager = videoEffectManagers_.value(index))
        capturer->removeVideoSender(manager->getVideoReceiver());
}

// The same unlink for a network capturer.
void VXMediaController::unlinkVideoEffectManager(uint index, MediaCapturer *capturer)
{
    if (VideoEffectManager *manager = videoEffectManagers_.value(index))
        capturer->removeVideoSender(manager->getVideoReceiver());
}

// ---- microphones

void VXMediaController::startAudioCapturer(uint micIndex)
{
    // Handed to the controller's thread like the camera start.
    if (queuedToOwnThread([this, micIndex] { startAudioCapturer(micIndex); }))
        return;
    std::lock_guard lock(mutex_);
    if (shutDown_)
        return;
    if (audioCapturers_.contains(micIndex)) {
        qInfo() << "startAudioCapturer: already capturing, micIndex:" << micIndex;
        return;
    }
    auto context = std::make_shared<MicContext>();
    context->audioPath = deviceLookup_(micIndex, CaptureKind::Microphone);
    // With no device the call returns without emitting anything.
    if (context->audioPath.isEmpty()) {
        qWarning() << "startAudioCapturer: no capture device, micIndex:" << micIndex;
        return;
    }
    const AudioInputSetting setting = audioInputLookup_(micIndex);
    // Sample rate and channel count are fixed. Delay seconds become whole milliseconds by
    // truncation: 0.25 s gives 250 ms, 0.0015 s gives 1 ms. A volume of 50 percent gives a gain of
    // 0.5.
    context->sampleRate = 48000;
    context->channels = 2;
    context->delayMs = static_cast<int>(setting.delaySeconds * 1000);
    context->volume = setting.volumePercent / 100.0;

    auto *capturer = new AudioCapturer(micIndex, context);
    connectAnswers(
        this, capturer,
        [this, micIndex](AudioCapturer *from, bool success) { onStartAudioCapturer(micIndex, from, success); },
        [this, micIndex](AudioCapturer *from) { onStopAudioCapturer(micIndex, from); });
    audioCapturers_.insert(micIndex, capturer);
    // Clears a failure mark left by an earlier capturer at this index.
    failedAudioStarts_.remove(micIndex);
    capturer->startWork();
}

// A failed start only marks the index and stops the capturer, which stays in the map until its
// close answer. That answer then reports the failed start. A successful start gets a fresh mixer
// line only while it is still working and a mixer exists.
void VXMediaController::onStartAudioCapturer(uint micIndex, AudioCapturer *capturer, bool success)
{
    std::lock_guard lock(mutex_);
    if (audioCapturers_.value(micIndex) != capturer)
        return;
    if (!success) {
        failedAudioStarts_.insert(micIndex);
        capturer->stopWork();
        return;
    }
    if (capturer->isWorking() && audioMixer_)
        capturer->insertAudioSender(audioMixer_->createAudioReceiver(micIndex));
    emit startAudioCapturerDone(true, micIndex);
}

// Called with mutex_ held. The capturer stops sending to the line before the mixer deletes it;
// network chooses which map the capturer comes from.
void VXMediaController::detachMixerLine(uint index, bool network)
{
    if (!audioMixer_)
        return;
    const vx::FrameSenderHandle receiver = audioMixer_->getAudioReceiver(index);
    if (network) {
        if (MediaCapturer *capturer = mediaCapturers_.value(index))
            capturer->removeAudioSender(receiver);
    } else if (AudioCapturer *capturer = audioCapturers_.value(index)) {
        capturer->removeAudioSender(receiver);
    }
    audioMixer_->deleteAudioReceiver(index);
}

void VXMediaController::stopAudioCapturer(uint micIndex)
{
    if (queuedToOwnThread([this, micIndex] { stopAudioCapturer(micIndex); }))
        return;
    std::lock_guard lock(mutex_);
    AudioCapturer *capturer = audioCapturers_.value(micIndex);
    if (!capturer)
        return;
    detachMixerLine(micIndex, false);
    capturer->stopWork();
}

// The failure mark decides the signal. A start that failed ends as startAudioCapturerDone(false);
// any other close ends as stopAudioCapturerDone.
void VXMediaController::onStopAudioCapturer(uint micIndex, AudioCapturer *capturer)
{
    std::lock_guard lock(mutex_);
    if (audioCapturers_.value(micIndex) != capturer)
        return;
    audioCapturers_.remove(micIndex);
    capturer->deleteLater();
    if (failedAudioStarts_.remove(micIndex))
        emit startAudioCapturerDone(false, micIndex);
    else
        emit stopAudioCapturerDone(micIndex);
}

// ---- network devices

void VXMediaController::startMediaCapturer(uint index, QString ristUrl, QString uuid)
{
    // Handed to the controller's thread like the other starts.
    if (queuedToOwnThread([this, index, ristUrl, uuid] { startMediaCapturer(index, ristUrl, uuid); }))
        return;
    std::lock_guard lock(mutex_);
    if (shutDown_)
        return;
    if (mediaCapturers_.contains(index)) {
        qInfo() << "startMediaCapturer: already capturing, index:" << index;
        return;
    }
    // Only the redacted form of the URL is logged.
    qInfo() << "startMediaCapturer index:" << index << "url:" << redactedUrl(ristUrl);
    auto info = std::make_shared<MediaCaptureInfo>();
    UIToAVConverter *converter = UIToAVConverter::getInstance();
    info->url = ristUrl;
    info->uuid = uuid;
    const auto [width, height] = converter->getInputResolution(index);
    info->width = width;
    info->height = height;
    info->fps = converter->getInputFps(index);
    info->ristBufferMs = converter->getInputRistBufferMs(index);
    info->sampleRate = 48000;
    info->channels = 2;
    const AudioInputSetting setting = audioInputLookup_(index);
    info->audioDelayMs = static_cast<int>(setting.delaySeconds * 1000);
    info->volume = setting.volumePercent / 100.0;

    VideoEffectManager *manager = ensureVideoEffectManager(index, uuid);

    auto *capturer = new MediaCapturer(index, info);
    connectAnswers(
        this, capturer,
        [this, index](MediaCapturer *from, bool success) { onStartMediaCapturer(index, from, success); },
        [this, index](MediaCapturer *from) { onStopMediaCapturer(index, from); });
    connect(capturer, &MediaCapturer::sigWirelessLinkDegraded, VXGlobalSignalSlot::getInstance(),
            &VXGlobalSignalSlot::sigWirelessLinkDegraded, Qt::QueuedConnection);
    connect(capturer, &MediaCapturer::sigScreenshotSaved, this, &VXMediaController::sigScreenshotSaved);
    connect(capturer, &MediaCapturer::sigRawPreviewFrame, this, &VXMediaController::sigRawPreviewFrame,
            Qt::DirectConnection);
    // Both marks are cleared, so the new capturer starts as neither stopping nor already opened.
    mediaCapturers_.insert(index, capturer);
    stoppingMedia_.remove(index);
    startedMedia_.remove(index);
    capturer->startWork();
    capturer->insertVideoSender(manager->getVideoReceiver());
}

// startedMedia_ records that this capturer has opened once. Each successful open, first or reopen,
// gets an audio line when it has audio. Only the first open reports startMediaCapturerDone(true).
// For example: the first open succeeds and index 3 joins startedMedia_, with a done signal. The
// link drops and the close arrives without a stop, so the capturer stays. The reopen then fails,
// reopen is true, and stopMediaCapturerDone(3) is emitted.
void VXMediaController::onStartMediaCapturer(uint index, MediaCapturer *capturer, bool success)
{
    std::lock_guard lock(mutex_);
    if (mediaCapturers_.value(index) != capturer)
        return;
    if (success) {
        if (capturer->hasAudioStream() && audioMixer_)
            capturer->insertAudioSender(audioMixer_->createAudioReceiver(index, NetworkAudioLine));
        const bool reopened = startedMedia_.contains(index);
        startedMedia_.insert(index);
        if (!reopened)
            emit startMediaCapturerDone(true, index);
        return;
    }
    // An open cut short by a stop: the close answers that stop.
    if (stoppingMedia_.contains(index))
        return;
    // A failed first open is a failed start; a failed reopen after the
    // link dropped ends the capture.
    const bool reopen = startedMedia_.remove(index);
    // Taken before deleteLater, so the done signal can carry it.
    const QString uuid = capturer->getMediaCaptureInfo() ? capturer->getMediaCaptureInfo()->uuid : QString();
    detachMixerLine(index, true);
    unlinkVideoEffectManager(index, capturer);
    mediaCapturers_.remove(index);
    stoppingMedia_.remove(index);
    capturer->stopWork();
    capturer->deleteLater();
    FramePoolManager::getInstance()->topUpPool(index);
    if (reopen)
        emit stopMediaCapturerDone(index, uuid);
    else
        emit startMediaCapturerDone(false, index);
}

// The stopping mark makes the close answer end the capture, and makes onStartMediaCapturer ignore
// a failed open that the stop cut short.
void VXMediaController::stopMediaCapturer(uint index)
{
    if (queuedToOwnThread([this, index] { stopMediaCapturer(index); }))
        return;
    std::lock_guard lock(mutex_);
    MediaCapturer *capturer = mediaCapturers_.value(index);
    if (!capturer)
        return;
    stoppingMedia_.insert(index);
    detachMixerLine(index, true);
    unlinkVideoEffectManager(index, capturer);
    capturer->stopWork();
}

// Only a close that was asked for removes the capturer. A close without the mark keeps it in the
// map, and its frame pool is topped up either way.
void VXMediaController::onStopMediaCapturer(uint index, MediaCapturer *capturer)
{
    std::lock_guard lock(mutex_);
    if (mediaCapturers_.value(index) != capturer)
        return;
    FramePoolManager::getInstance()->topUpPool(index);
    if (!stoppingMedia_.remove(index)) {
        // The capturer closed on its own (the link went quiet) and reopens
        // itself; its next start decides whether it stays.
        qInfo() << "media capturer closed without a stop request, waiting for its reopen, index:" << index;
        return;
    }
    mediaCapturers_.remove(index);
    startedMedia_.remove(index);
    const QString uuid = capturer->getMediaCaptureInfo() ? capturer->getMediaCaptureInfo()->uuid : QString();
    capturer->deleteLater();
    emit stopMediaCapturerDone(index, uuid);
}

// ---- raw preview and screenshots

void VXMediaController::enableRawPreview(uint index)
{
    // Uses UniqueConnection, so repeated enables add no second connection. A camera at the index
    // takes precedence over a network capturer.
    if (queuedToOwnThread([this, index] { enableRawPreview(index); }))
        return;
    std::lock_guard lock(mutex_);
    if (VideoCapturer *capturer = videoCapturers_.value(index)) {
        connect(capturer, &VideoCapturer::sigRawPreviewFrame, this, &VXMediaController::sigRawPreviewFrame,
                static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection));
        capturer->registerRawPreviewCallback();
    } else if (MediaCapturer *media = mediaCapturers_.value(index)) {
        connect(media, &MediaCapturer::sigRawPreviewFrame, this, &VXMediaController::sigRawPreviewFrame,
                static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection));
        media->enableRawPreview();
    }
}

// Matches enableRawPreview: a camera first, then a network capturer, and nothing when neither
// exists.
void VXMediaController::disableRawPreview(uint index)
{
    if (queuedToOwnThread([this, index] { disableRawPreview(index); }))
        return;
    std::lock_guard lock(mutex_);
    if (VideoCapturer *capturer = videoCapturers_.value(index))
        capturer->unregisterRawPreviewCallback();
    else if (MediaCapturer *media = mediaCapturers_.value(index))
        media->disableRawPreview();
}

// A missing manager is answered at once with a failure. Otherwise the result arrives later through
// the manager's sigScreenshotSaved, connected in ensureVideoEffectManager.
void VXMediaController::captureScreenshotSlot(uint index, QString saveDir, QString fileName, QString format)
{
    if (queuedToOwnThread([this, index, saveDir, fileName, format] {
            captureScreenshotSlot(index, saveDir, fileName, format);
        }))
        return;
    // An empty format means "jpeg".
    const QString suffix = format.isEmpty() ? QStringLiteral("jpeg") : format;
    std::lock_guard lock(mutex_);
    VideoEffectManager *manager = videoEffectManagers_.value(index);
    if (!manager) {
        qCritical() << "VideoEffectManager not found for screenshot:" << index;
        emit sigScreenshotSaved(index, false, QString());
        return;
    }
    manager->requestScreenshot(saveDir, fileName, suffix);
}

// ---- queries

std::pair<int, int> VXMediaController::getInputResolution(uint deviceIndex)
{
    std::lock_guard lock(mutex_);
    VideoCapturer *capturer = videoCapturers_.value(deviceIndex);
    if (!capturer || !capturer->getContext())
        return {0, 0};
    return {capturer->getContext()->width, capturer->getContext()->height};
}

std::pair<int, int> VXMediaController::getOutputOrigin(uint deviceIndex)
{
    std::lock_guard lock(mutex_);
    VideoCapturer *capturer = videoCapturers_.value(deviceIndex);
    return capturer ? capturer->outputOrigin() : std::pair<int, int>{0, 0};
}

// Gives the top-left corner of the scaled region. For example, 1920x1080 at scale 2.0 with origin
// (10, 0) gives ((1920-960)/2+10, (1080-540)/2) = (490, 270). A scale of 1, or a non-positive
// scale, gives {0, 0}.
std::pair<int, int> VXMediaController::getScaledSpace(uint deviceIndex)
{
    std::lock_guard lock(mutex_);
    VideoCapturer *capturer = videoCapturers_.value(deviceIndex);
    if (!capturer || !capturer->getContext())
        return {0, 0};
    const double scale = capturer->scalingFactor();
    if (qFuzzyCompare(scale, 1.0) || scale <= 0.0)
        return {0, 0};
    const auto origin = capturer->outputOrigin();
    const int width = capturer->getContext()->width;
    const int height = capturer->getContext()->height;
    return {(width - static_cast<int>(width / scale)) / 2 + origin.first,
            (height - static_cast<int>(height / scale)) / 2 + origin.second};
}

// Runs on the caller's thread under mutex_, without any handoff. Only cameras are affected.
void VXMediaController::onScalingFactorChanged(double newScale, uint deviceIndex)
{
    std::lock_guard lock(mutex_);
    if (VideoCapturer *capturer = videoCapturers_.value(deviceIndex))
        capturer->setScalingFactor(newScale);
}

// Also runs on the caller's thread under mutex_, for cameras only.
void VXMediaController::setOutputOrigin(uint deviceIndex, std::pair<int, int> origin)
{
    std::lock_guard lock(mutex_);
    if (VideoCapturer *capturer = videoCapturers_.value(deviceIndex))
        capturer->setOutputOrigin(origin);
}

bool VXMediaController::hasVideoCapturer(uint camIndex)
{
    std::lock_guard lock(mutex_);
    return videoCapturers_.contains(camIndex);
}

bool VXMediaController::hasAudioCapturer(uint micIndex)
{
    std::lock_guard lock(mutex_);
    return audioCapturers_.contains(micIndex);
}

bool VXMediaController::hasMediaCapturer(uint index)
{
    std::lock_guard lock(mutex_);
    return mediaCapturers_.contains(index);
}

// Returns null when there is no manager at that index.
VideoEffectManager *VXMediaController::videoEffectManager(uint index)
{
    std::lock_guard lock(mutex_);
    return videoEffectManagers_.value(index);
}

VXAudioMixer *VXMediaController::audioMixer()
{
    std::lock_guard lock(mutex_);
    return audioMixer_.data();
}

AudioCapturer *VXMediaController::audioCapturer(uint micIndex)
{
    std::lock_guard lock(mutex_);
    return audioCapturers_.value(micIndex);
}

MediaCapturer *VXMediaController::mediaCapturer(uint index)
{
    std::lock_guard lock(mutex_);
    return mediaCapturers_.value(index);
}

// ---- levels

void VXMediaController::enableMonitoring(bool enabled)
{
    // The global property is written before the lock is taken. Disabling monitoring mutes the
    // mixer.
    if (queuedToOwnThread([this, enabled] { enableMonitoring(enabled); }))
        return;
    AvGlobalProperties::getInstance()->setProperty(0, enabled);
    std::lock_guard lock(mutex_);
    if (audioMixer_)
        audioMixer_->setMute(!enabled);
}

// Stored even when there is no mixer yet, so threadStartedSlot applies it once the mixer is made.
void VXMediaController::setOutputVolumePercent(double percent)
{
    if (queuedToOwnThread([this, percent] { setOutputVolumePercent(percent); }))
        return;
    if (!isPercent(percent)) {
        qCritical() << "percent out of range:" << percent;
        return;
    }
    std::lock_guard lock(mutex_);
    outputVolumePercent_ = percent;
    if (audioMixer_)
        audioMixer_->setOutputVolume(percent / 100.0);
}

// A microphone at the index takes precedence over a network capturer.
void VXMediaController::setInputVolumePercent(uint micIndex, double percent)
{
    if (queuedToOwnThread([this, micIndex, percent] { setInputVolumePercent(micIndex, percent); }))
        return;
    if (!isPercent(percent)) {
        qCritical() << "Input volume percent out of range:" << percent << "for mic:" << micIndex;
        return;
    }
    std::lock_guard lock(mutex_);
    if (AudioCapturer *capturer = audioCapturers_.value(micIndex))
        capturer->setVolume(percent / 100.0);
    else if (MediaCapturer *media = mediaCapturers_.value(micIndex))
        media->setVolume(percent / 100.0);
}

// There is no range check here. Seconds become milliseconds by truncation, as in the starts.
void VXMediaController::setAudioDelay(uint micIndex, double delaySeconds)
{
    if (queuedToOwnThread([this, micIndex, delaySeconds] { setAudioDelay(micIndex, delaySeconds); }))
        return;
    const int delayMs = static_cast<int>(delaySeconds * 1000);
    std::lock_guard lock(mutex_);
    if (AudioCapturer *capturer = audioCapturers_.value(micIndex))
        capturer->setAudioDelay(delayMs);
    else if (MediaCapturer *media = mediaCapturers_.value(micIndex))
        media->setAudioDelay(delayMs);
}

// Only network capturers take this; any other index is only logged.
void VXMediaController::setMediaCapturerAudioMuted(uint index, bool muted)
{
    if (queuedToOwnThread([this, index, muted] { setMediaCapturerAudioMuted(index, muted); }))
        return;
    std::lock_guard lock(mutex_);
    MediaCapturer *media = mediaCapturers_.value(index);
    if (!media) {
        qInfo() << "setMediaCapturerAudioMuted: no network capturer, index:" << index;
        return;
    }
    qInfo() << "setMediaCapturerAudioMuted index:" << index << "muted:" << muted;
    media->setAudioMuted(muted);
}

// ---- shutdown

void VXMediaController::stopAllVideoEffectManagers()
{
    const auto started = std::chrono::steady_clock::now();
    for (VideoEffectManager *manager : takeVideoEffectManagers()) {
        if (stopVideoEffectManager(manager, started))
            manager->deleteLater();
    }
}

// Cuts every capturer's feed into every manager under mutex_, then empties the map. The caller
// owns the managers it gets back.
QList<VideoEffectManager *> VXMediaController::takeVideoEffectManagers()
{
    std::lock_guard lock(mutex_);
    const QList<VideoEffectManager *> managers = videoEffectManagers_.values();
    for (VideoEffectManager *manager : managers) {
        for (VideoCapturer *capturer : std::as_const(videoCapturers_))
            capturer->removeVideoSender(manager->getVideoReceiver());
        for (MediaCapturer *capturer : std::as_const(mediaCapturers_))
            capturer->removeVideoSender(manager->getVideoReceiver());
    }
    videoEffectManagers_.clear();
    return managers;
}

// A false result means the stop did not end in time.
bool VXMediaController::stopVideoEffectManager(VideoEffectManager *manager,
                                               std::chrono::steady_clock::time_point stepStarted)
{
    // Its stop joins the manager's frame thread, which may be held in a
    // frame: the manager is left behind then, not deleted under it.
    return stopPart(QStringLiteral("video effect manager %1").arg(manager->deviceIndex()),
                    [manager] { manager->stopWork(); }, stepStarted);
}

void VXMediaController::setCapturerTeardownDeadline(std::chrono::milliseconds deadline)
{
    capturerTeardownMs_ = deadline.count();
}

void VXMediaController::setOutputStopDeadline(std::chrono::milliseconds deadline)
{
    outputStopMs_ = deadline.count();
}

bool VXMediaController::leftSomethingBehind() const
{
    return leftBehind_.load();
}

void VXMediaController::setStopStepHookForTests(std::function<void(const char *part)> hook)
{
    stopStepHook_ = std::move(hook);
}

// Each output part gets a full window of its own, counted from now.
bool VXMediaController::stopOutputPart(const char *part, std::function<void()> stop)
{
    return stopPart(QString::fromLatin1(part), std::move(stop), std::chrono::steady_clock::now());
}

// The window ends at stepStarted plus outputStopMs_. For example, with a 2000 ms limit and a step
// begun 500 ms ago, this part has about 1500 ms. The hook is copied into the task, so it does not
// reach back into the controller.
bool VXMediaController::stopPart(const QString &name, std::function<void()> stop,
                                 std::chrono::steady_clock::time_point stepStarted)
{
    const std::chrono::milliseconds limit(outputStopMs_.load());
    const auto until = stepStarted + limit;
    const auto started = std::chrono::steady_clock::now();
    const auto sinceStart = [started] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                          .count());
    };
    // The thread holds nothing of the controller: a part left behind may
    // finish after the controller has gone.
    const bool stopped = runWithDeadline(
        "[AV][stop part]",
        [stop = std::move(stop), hook = stopStepHook_, name] {
            if (hook)
                hook(name.toLatin1().constData());
            stop();
        },
        until,
        [name, sinceStart] {
            qWarning().noquote() << "VXMediaController:" << name << "stopped after" << sinceStart()
                                 << "ms, past its deadline";
        });
    if (stopped) {
        qInfo().noquote() << "VXMediaController:" << name << "stopped in" << sinceStart() << "ms";
        return true;
    }
    // The part is flagged as left behind. Its late-completion callback still logs the real time if
    // it ever finishes.
    leftBehind_ = true;
    qCritical().noquote() << "VXMediaController:" << name << "did not stop in" << limit.count() << "ms, left behind";
    return false;
}

// A capturer whose open or close task does not end in time is left to the
// process's end, with its signals cut: deleting it would wait for the task.
template <typename Capturer>
void VXMediaController::releaseCapturer(Capturer *capturer, uint index,
                                        std::chrono::steady_clock::time_point deadline)
{
    // Every capturer waits against the same absolute deadline, so one that is late leaves less
    // time for those after it.
    capturer->stopWork();
    if (capturer->waitForTasks(deadline)) {
        delete capturer;
        return;
    }
    leftBehind_ = true;
    qCritical() << "VXMediaController: a capturer's open or close did not end in time, left behind; index:"
                << index;
    // A left-behind capturer is neither deleted nor heard from again.
    capturer->disconnect();
}

// Order matters. shutDown_ stops new starts, and the maps are taken under the lock. The capturers
// are then released without mutex_ held, followed by the effect managers, then the outputs from
// consumers to sources, with the mixer after the virtual devices. Canvas capture is last.
void VXMediaController::stopGraph(std::chrono::steady_clock::time_point deadline)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_lock lock(mutex_);
    shutDown_ = true;
    const auto videoCapturers = std::exchange(videoCapturers_, {});
    const auto audioCapturers = std::exchange(audioCapturers_, {});
    const auto mediaCapturers = std::exchange(mediaCapturers_, {});
    lock.unlock();
    // One deadline for all of them: a camera whose open hangs must not hold
    // the quit.
    for (auto it = videoCapturers.cbegin(); it != videoCapturers.cend(); ++it)
        releaseCapturer(it.value(), it.key(), deadline);
    for (auto it = audioCapturers.cbegin(); it != audioCapturers.cend(); ++it)
        releaseCapturer(it.value(), it.key(), deadline);
    for (auto it = mediaCapturers.cbegin(); it != mediaCapturers.cend(); ++it)
        releaseCapturer(it.value(), it.key(), deadline);
    // Tops up the frame pools of every camera and network index that had a capturer.
    for (uint index : videoCapturers.keys() + mediaCapturers.keys())
        FramePoolManager::getInstance()->topUpPool(index);
    qInfo() << "VXMediaController: capturers stopped in" << clock.elapsed() << "ms";

    const auto effectsStarted = std::chrono::steady_clock::now();
    for (VideoEffectManager *manager : takeVideoEffectManagers()) {
        if (stopVideoEffectManager(manager, effectsStarted))
            delete manager;
    }
    // The mixer is taken out under the lock, so readers see null before it is stopped.
    lock.lock();
    VXAudioMixer *mixer = audioMixer_.data();
    audioMixer_ = nullptr;
    lock.unlock();

    // The outputs, consumers before what feeds them. A part left behind is
    // not deleted and says nothing more to the controller.
    reconnects_.clear();
    pendingReadds_.clear();
    if (VXMediaRecorder *recorder = std::exchange(recorder_, nullptr)) {
        if (stopOutputPart("recorder", [recorder] { recorder->stopWork(); }))
            delete recorder;
        else
            recorder->disconnect();
    }
    if (VXStreamPusher *pusher = std::exchange(pusher_, nullptr)) {
        // An add still on the pool uses the pusher: it goes after the adds,
        // or is left to the process's end when one never returns.
        if (!waitForPendingAdds(deadline)) {
            leftBehind_ = true;
            qCritical() << "VXMediaController: a push still opens, the pusher is left running";
            pusher->disconnect();
        } else if (stopOutputPart("pusher", [pusher] { pusher->stopWork(); })) {
            delete pusher;
        } else {
            pusher->disconnect();
        }
    }
    // The virtual camera is only stopped, never deleted here. It came from
    // WinVirtualCamera::getInstance.
    if (virtualCamera_ && virtualCamera_->isWorking())
        stopOutputPart("virtual camera", [camera = virtualCamera_] { camera->stopWork(); });
    virtualCameraOpened_ = false;
    // A microphone that stopped is deleted by the destructor. One that was left behind is nulled,
    // so that delete does nothing.
    if (virtualMicrophone_ && !stopOutputPart("virtual microphone", [mic = virtualMicrophone_] { mic->stopWork(); }))
        virtualMicrophone_ = nullptr;
    if (mixer) {
        if (stopOutputPart("mixer", [mixer] { mixer->stopWork(); }))
            delete mixer;
        else
            mixer->disconnect();
    }
    // Its stop takes its callback out of the engine; left behind, it must
    // not be stopped or deleted again when the thread ends.
    if (CanvasCapture *canvas = canvasCapture_.data()) {
        if (!stopOutputPart("canvas capture", [canvas] { canvas->stopWork(); })) {
            lock.lock();
            canvasCapture_ = nullptr;
            lock.unlock();
        }
    }
    qInfo() << "VXMediaController: media graph stopped in" << clock.elapsed() << "ms";
}

// There are three paths. On the controller's own thread it stops inline. With the application
// object gone it ends the loop first. Otherwise it runs stopGraph on the thread and waits.
void VXMediaController::shutdown()
{
    if (!thread_.isRunning())
        return;
    // One deadline for the whole stop; the thread's end gets a little more.
    const auto stopBound = std::chrono::milliseconds(capturerTeardownMs_.load());
    const auto deadline = std::chrono::steady_clock::now() + stopBound;
    // On its own thread it returns without waiting; the thread ends after this call unwinds.
    if (QThread::currentThread() == &thread_) {
        // Cannot join itself: the thread ends once this call returns.
        stopGraph(deadline);
        thread_.quit();
        return;
    }
    if (!QCoreApplication::instance()) {
        // Called from a static destructor after the application object has
        // gone: nothing posted to the controller's thread runs any more, so
        // its loop is ended first and the graph is stopped from here.
        thread_.quit();
        if (!thread_.wait(QDeadlineTimer(kThreadJoinMs))) {
            leftBehind_ = true;
            qCritical() << "VXMediaController: thread did not finish in" << kThreadJoinMs << "ms";
            return;
        }
        stopGraph(deadline);
        return;
    }
    // The effect managers together and the output parts each have a
    // deadline of their own after the capturers' one; the wait covers them
    // all.
    constexpr int kOutputParts = 7;
    // Seven windows are used: the effect managers share one, and the six output parts each get
    // one. For example, with capturerTeardownMs_ at 3000 and outputStopMs_ at 1000, bound = 3000 +
    // 7000 + 500 = 10500 ms.
    const auto bound = stopBound + kOutputParts * std::chrono::milliseconds(outputStopMs_.load()) + kThreadEndMargin;
    const auto until = std::chrono::steady_clock::now() + bound;
    if (!runOnOwnThreadAndWait([this, deadline] { stopGraph(deadline); }, bound)) {
        leftBehind_ = true;
        qCritical() << "VXMediaController: the media graph did not stop in" << bound.count() << "ms";
    }
    thread_.quit();
    // The join may run up to 500 ms past the stop's own bound.
    if (!thread_.wait(QDeadlineTimer(until + kThreadEndMargin))) {
        leftBehind_ = true;
        qCritical() << "VXMediaController: thread did not finish in time, left behind";
    }
}
