// The controller's outputs: canvas capture, the recorder, the stream pusher
// with its reconnection, and the virtual camera and microphone. Everything
// here runs on the controller's thread.

#include "VXMediaController.h"

#include "PushPullParam.h"
#include "app/code/tool/utils/RedactedUrl.h"
#include "VXAudioMixer.h"
#include "VXMediaRecorder.h"
#include "VXStreamPusher.h"
#include "VideoCapturer.h"
#include "WinVirtualCamera.h"
#include "WinVirtualMicrophone.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/obs_core/CanvasCapture.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/thread/ThreadUtils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace {

// How long the pool's adds may still run at shutdown: an open gives up
// after its own deadline.

bool isWriteFailure(int errType)
{
    // Only video and audio write failures start a reconnection in onPushEvent; every other error
    // type is still forwarded but changes nothing here.
    return errType == VideoWriteFailed || errType == AudioWriteFailed;
}

// The recorder's events the controller passes on.
bool isForwardedRecordEvent(int event)
{
    // onRecordEvent forwards only these four events, the write errors and the segment results, to
    // sigRecordSegmentEvent; every other recorder event is dropped.
    return event == PUSHER_EVENT_VIDEO_WRITE_ERROR || event == PUSHER_EVENT_AUDIO_WRITE_ERROR
           || event == PUSHER_EVENT_SEGMENT_COMPLETED || event == PUSHER_EVENT_SEGMENT_ERROR;
}

// The drop rate set by VX_USB_AUDIO_DROP_PPM: a finite number of 0 or more;
// anything else is ignored with a warning.
double dropPpmFromEnvironment()
{
    // An unset variable gives 0 with no warning. A set one is trimmed first, so " 50 " gives 50.
    // Text that does not parse, a negative value or a non-finite value logs a warning and also
    // gives 0.
    if (!qEnvironmentVariableIsSet("VX_USB_AUDIO_DROP_PPM"))
        return 0.0;
    const QString text = qEnvironmentVariable("VX_USB_AUDIO_DROP_PPM").trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0.0) {
        qWarning() << "VX_USB_AUDIO_DROP_PPM ignored, not a finite number of 0 or more:" << text;
        return 0.0;
    }
    return value;
}

// Swaps width and height in portrait, so 1920x1080 becomes 1080x1920; landscape sizes pass through
// unchanged.
std::pair<int, int> portraitAware(std::pair<int, int> size, bool portrait)
{
    return portrait ? std::make_pair(size.second, size.first) : size;
}

} // namespace

void VXMediaController::setPushTimings(const PushTimings &timings)
{
    // pushTimings_ is read only on the controller's thread, so the write is done there and the
    // caller waits for it. Timers already scheduled keep the interval they were started with.
    runOnOwnThreadAndWait([this, timings] { pushTimings_ = timings; });
}

VXMediaRecorder *VXMediaController::mediaRecorder()
{
    return recorder_;
}

VXStreamPusher *VXMediaController::streamPusher()
{
    return pusher_;
}

CanvasCapture *VXMediaController::canvasCapture()
{
    // canvasCapture_ is a QPointer, so this gives null once the capture object has been destroyed,
    // and never a dangling pointer.
    std::lock_guard lock(mutex_);
    return canvasCapture_.data();
}

// ---- canvas capture

bool VXMediaController::isCanvasWork()
{
    std::lock_guard lock(mutex_);
    // Takes mutex_ so any thread can ask; both the null check and isWorking are done under the
    // lock.
    return canvasCapture_ && canvasCapture_->isWorking();
}

void VXMediaController::startCanvasCaptureSlot(int width, int height)
{
    // From another thread the same slot is queued to the controller's thread, where
    // queuedToOwnThread returns false and the body runs; the caller gets no result.
    if (queuedToOwnThread([this, width, height] { startCanvasCaptureSlot(width, height); }))
        return;
    if (!canvasCapture_) {
        qWarning() << "canvasCapture_ is null";
        return;
    }
    // A running capture keeps its current size; a new width and height only take effect after a
    // stop and a new start.
    if (canvasCapture_->isWorking()) {
        qInfo() << "Canvas capture already running";
        return;
    }
    canvasCapture_->setCaptureSize(width, height);
    canvasCapture_->startWork();
}

void VXMediaController::stopCanvasCaptureSlot()
{
    if (queuedToOwnThread([this] { stopCanvasCaptureSlot(); }))
        return;
    if (canvasCapture_)
        canvasCapture_->stopWork();
}

void VXMediaController::updateCanvasCaptureState()
{
    if (queuedToOwnThread([this] { updateCanvasCaptureState(); }))
        return;
    if (!canvasCapture_)
        return;
    // Only the virtual camera, the recorder and the pusher count. The virtual microphone takes its
    // audio from the mixer, not from the canvas, so it never keeps the capture running.
    const bool needed = (virtualCamera_ && virtualCamera_->isWorking()) || (recorder_ && recorder_->isWorking())
                        || (pusher_ && pusher_->isWorking());
    if (!needed) {
        if (canvasCapture_->isWorking()) {
            canvasCapture_->stopWork();
            qInfo() << "updateCanvasCaptureState: stopped canvas capture";
        }
        return;
    }
    if (!canvasCapture_->isWorking()) {
        // Uses the same 0x0 size that startRecord, addPusher and enableVirtualDevice pass when
        // they start the capture themselves.
        canvasCapture_->setCaptureSize(0, 0);
        canvasCapture_->startWork();
        qInfo() << "updateCanvasCaptureState: started canvas capture";
    }
}

void VXMediaController::requestScreenshot(QString saveDir, QString fileName, QString format)
{
    if (queuedToOwnThread([this, saveDir, fileName, format] { requestScreenshot(saveDir, fileName, format); }))
        return;
    qInfo() << "requestScreenshot saveDir:" << saveDir << "fileName:" << fileName << "format:" << format;
    if (!canvasCapture_) {
        qCritical() << "Canvas is nullptr";
        // The failure is still reported, with saveDir and fileName joined exactly as given, so
        // listeners always get one answer per request.
        emit sigCanvasScreenshotSaved(false, saveDir + fileName);
        return;
    }
    canvasCapture_->requestScreenshot(saveDir, fileName, format);
}

// ---- encoder parameters and the audio drop rate

void VXMediaController::fillEncodeParam(EncoderConfig &param, bool forRecording)
{
    // The input size is the converter's output resolution, swapped in portrait. The output size
    // comes from the record or live resolution setting. Example: in landscape with a 1920x1080
    // canvas, a setting that maps to a non-positive size makes the output 1920x1080 too.
    const GlobalSettingInfo settings = GlobalSettingManage::getInstance()->getGlobalSettingInfo();
    const bool portrait = settings.aspectRatio() == AspectRatioType::Portrait;
    UIToAVConverter *converter = UIToAVConverter::getInstance();
    const auto input = portraitAware(converter->getOutputResolution(), portrait);
    const auto resolution = forRecording ? settings.recordResolution() : settings.liveResolution();
    auto output = portraitAware(videoResolutionToSize(std::uint8_t(resolution)), portrait);
    if (output.first <= 0 || output.second <= 0)
        output = input;
    const AvOutputParams params = converter->getOutputParams();

    param.inWidth = input.first;
    param.inHeight = input.second;
    param.outWidth = output.first;
    param.outHeight = output.second;
    // Frame rate follows the record or live setting. Rate control, buffer size and channels come
    // from the converter's output params, which recording and pushing share.
    param.fps = int(forRecording ? settings.recordFps() : settings.liveFps());
    param.crf = params.crf;
    param.maxrate = std::uint64_t(params.maxRate);
    param.bitrate = std::uint64_t(params.targetRate);
    param.bufsize = std::uint64_t(params.bufferSize);
    param.channels = params.channels;

    AVColorSpace colorSpace = AVCOL_SPC_BT709;
    AVColorRange colorRange = AVCOL_RANGE_MPEG;
    // On failure both values are set again, so the result does not depend on whatever the call
    // left in them.
    if (!getOutputColorInfo(&colorSpace, &colorRange)) {
        qWarning() << "getOutputColorInfo failed, fallback to default BT.709 + limited";
        colorSpace = AVCOL_SPC_BT709;
        colorRange = AVCOL_RANGE_MPEG;
    }
    param.colorSpace = colorSpace;
    param.colorRange = colorRange;
}

double VXMediaController::usbAudioDropPpm()
{
    // The environment is read on every call. A nonzero rate applies only while the mixer holds a
    // USB audio device; for example, 50 with no USB keys in the mixer gives 0.
    const double ppm = dropPpmFromEnvironment();
    if (ppm == 0.0)
        return 0.0;
    // The lock is taken only after the cheap environment check; audioMixer_ is a QPointer, so a
    // destroyed mixer counts as absent.
    std::lock_guard lock(mutex_);
    if (!audioMixer_ || audioMixer_->getUsbAudioDeviceKeys().empty())
        return 0.0;
    return ppm;
}

void VXMediaController::applyAudioDropPpm()
{
    if (!recorder_)
        return;
    const double ppm = usbAudioDropPpm();
    qInfo() << "audio drop ppm:" << ppm;
    recorder_->setAudioDropPpm(ppm);
}

// ---- recording

void VXMediaController::enableRecording(bool enabled, int segmentDurationS)
{
    // Called from another thread, the call is re-queued to the controller's thread. After
    // shutdown, or with no recorder, the request is dropped without a reply.
    if (queuedToOwnThread([this, enabled, segmentDurationS] { enableRecording(enabled, segmentDurationS); }))
        return;
    qInfo() << "enableRecording:" << enabled << "segmentDurationS:" << segmentDurationS;
    if (shutDown_ || !recorder_)
        return;
    if (enabled)
        startRecord(segmentDurationS);
    else
        stopRecord();
}

void VXMediaController::startRecord(int segmentDurationS)
{
    // A second enable while recording neither restarts the recording nor applies the new segment
    // duration.
    if (recorder_->isWorking()) {
        qInfo() << "startRecord: already recording";
        return;
    }
    // The canvas is started first; the recorder's video receiver is only linked to it in
    // onStartRecordResp.
    if (!isCanvasWork())
        startCanvasCaptureSlot(0, 0);

    QString folder = GlobalSettingManage::getInstance()->getGlobalSettingInfo().recordFilePath();
    // An empty folder would put the file at the root of the file system.
    if (folder.isEmpty()) {
        folder = FileStoreManager::getMoviePath();
        qWarning() << "startRecord: no record folder set, using" << folder;
    }
    // Trailing separators are trimmed, but a single-character root is kept: "D:/rec//" becomes
    // "D:/rec", while "/" stays "/".
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    // A missing folder is created with all its parents before the path is built.
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        qInfo() << "Record directory recreated:" << folder;
    }
    const AvOutputParams params = UIToAVConverter::getInstance()->getOutputParams();
    // The name is a fixed prefix plus the local time to the second; the extension is the container
    // from the output params. Two starts within the same second give the same name.
    const QString name = QStringLiteral("TAVRO-REC-") + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    const QString fullPath = QStringLiteral("%1/%2.%3").arg(folder, name, params.container);
    qInfo() << "fullPath:" << fullPath;

    recorder_->setPath(fullPath);
    recorder_->setAudioEnabled(true);
    recorder_->setVideoEnabled(true);
    // Starts from the recorder's current config, so fields that fillEncodeParam does not set keep
    // their values.
    EncoderConfig param = recorder_->getEncodeParam();
    fillEncodeParam(param, true);
    recorder_->setEncodeParam(param);
    applyAudioDropPpm();
    // Every setting, including the drop rate, is applied before startWork. The senders are linked
    // only on a successful reply in onStartRecordResp.
    recorder_->startWork(segmentDurationS);
}

void VXMediaController::onStartRecordResp(bool success, int errCode)
{
    if (!recorder_)
        return;
    qInfo() << "onStartRecordResp:" << success << "errCode:" << errCode;
    // After a failed start nothing is linked, and the canvas is stopped if no other output still
    // needs it.
    if (!success || !recorder_->isWorking()) {
        updateCanvasCaptureState();
        return;
    }
    // The receivers are linked under mutex_, the lock that guards the capturer map and the
    // QPointers read from other threads.
    std::lock_guard lock(mutex_);
    if (audioMixer_)
        audioMixer_->insertAudioSender(recorder_->getAudioReceiver());
    if (canvasCapture_)
        canvasCapture_->insertVideoSender(recorder_->getVideoReceiver());
    for (VideoCapturer *capturer : std::as_const(videoCapturers_))
        capturer->resetVideoCapFrameCnt();
    if (audioMixer_)
        audioMixer_->logActiveAudioSources(QStringLiteral("record start"));
}

void VXMediaController::stopRecord()
{
    if (!recorder_->isWorking()) {
        qInfo() << "stopRecord: not recording";
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Out first: a stopped recorder's queues would keep frames for the next recording.
        if (canvasCapture_)
            canvasCapture_->removeVideoSender(recorder_->getVideoReceiver());
        if (audioMixer_)
            audioMixer_->removeAudioSender(recorder_->getAudioReceiver());
    }
    // stopWork runs without mutex_ held; the senders were already removed above.
    recorder_->stopWork();
    {
        std::lock_guard lock(mutex_);
        for (VideoCapturer *capturer : std::as_const(videoCapturers_))
            capturer->printVideoCapFrameCnt();
    }
    // The recorder no longer counts as working, so the canvas stops unless the pusher or the
    // virtual camera still uses it.
    updateCanvasCaptureState();
}

void VXMediaController::onRecordStopResp(const QString &path)
{
    qInfo() << "record finished:" << path;
    emit sigRecordFinish(path);
}

void VXMediaController::onRecordEvent(const QString &url, int event, int errCode)
{
    if (isForwardedRecordEvent(event))
        emit sigRecordSegmentEvent(url, event, errCode);
}

// ---- pushing

void VXMediaController::enablePusher(QString url, bool enabled)
{
    if (queuedToOwnThread([this, url, enabled] { enablePusher(url, enabled); }))
        return;
    qInfo() << "enablePusher:" << redactedUrl(url) << enabled;
    if (shutDown_ || !pusher_)
        return;
    // Both enable and disable end any pending reconnection or re-add of this URL, so late timers
    // cannot override the user's choice. A fresh add is therefore not a reconnection, and its
    // failure emits pusherStartFailed at once.
    cancelReconnect(url);
    pendingReadds_.remove(url);
    if (enabled) {
        addPusher(url);
        return;
    }
    removePusher(url);
    updateCanvasCaptureState();
}

void VXMediaController::addPusher(const QString &url)
{
    if (shutDown_ || !pusher_)
        return;
    // The canvas is started even when this add later fails; onStartPushResp then stops it through
    // updateCanvasCaptureState if nothing else needs it.
    if (!isCanvasWork())
        startCanvasCaptureSlot(0, 0);
    pusher_->setAudioEnabled(true);
    pusher_->setVideoEnabled(true);
    EncoderConfig param = pusher_->getEncodeParam();
    fillEncodeParam(param, false);
    qInfo() << "addPusher:" << redactedUrl(url) << "out:" << param.outWidth << "x" << param.outHeight
            << "fps:" << param.fps;
    {
        // The count goes up before the task is queued, so waitForPendingAdds also sees adds the
        // pool has not started yet.
        std::lock_guard lock(addsMutex_);
        ++pendingAdds_;
    }
    // The task uses the pusher captured when it was queued and never reads pusher_ from the pool
    // thread.
    VXStreamPusher *pusher = pusher_;
    // The open holds the pusher's lock while it connects: not on this thread.
    blockingTaskPool().start(withThreadSignalStack([this, pusher, param, url] {
        pusher->setEncodeParam(param);
        pusher->addPusher(url);
        // The count goes down only after addPusher returns, under addsMutex_, and every waiter is
        // woken.
        std::lock_guard lock(addsMutex_);
        --pendingAdds_;
        addsDone_.notify_all();
    }));
}

bool VXMediaController::waitForPendingAdds(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(addsMutex_);
    // The predicate is checked first, so this returns true at once when nothing is pending, and
    // false at the deadline if adds are still running.
    return addsDone_.wait_until(lock, deadline, [this] { return pendingAdds_ == 0; });
}

void VXMediaController::onStartPushResp(const QString &url, bool success, int errCode)
{
    if (!pusher_ || shutDown_)
        return;
    qInfo() << "onStartPushResp:" << redactedUrl(url) << success << "errCode:" << errCode;
    // Removed while its open ran.
    if (!pusher_->getPusherUrls().contains(url))
        return;
    // On success the pusher's shared receivers are linked to the mixer and the canvas, and any
    // reconnection of this URL ends.
    if (success) {
        {
            std::lock_guard lock(mutex_);
            if (audioMixer_)
                audioMixer_->insertAudioSender(pusher_->getAudioReceiver());
            if (canvasCapture_)
                canvasCapture_->insertVideoSender(pusher_->getVideoReceiver());
        }
        if (reconnects_.remove(url))
            qInfo() << "pusher reconnected:" << redactedUrl(url);
        return;
    }
    // A URL with no pending reconnection fails for good at once. During a reconnection the URL is
    // removed and another attempt is scheduled, until the attempt limit is reached.
    const auto found = reconnects_.find(url);
    if (found == reconnects_.end()) {
        removePusher(url);
        updateCanvasCaptureState();
        emit pusherStartFailed(url);
        return;
    }
    removePusher(url);
    // attempts is counted in retryPusher before each add. With the default limit of 5, the reply
    // to the fifth attempt gives up, so there are five adds after the failure window.
    if (found->attempts >= pushTimings_.maxReconnectAttempts) {
        qWarning() << "pusher reconnection gave up after" << found->attempts << "attempts:" << redactedUrl(url);
        reconnects_.erase(found);
        updateCanvasCaptureState();
        emit pusherStartFailed(url);
        return;
    }
    const quint64 token = found->token;
    // The timer carries the token, so a retry from a reconnection that was cancelled or replaced
    // in the meantime is ignored in retryPusher.
    QTimer::singleShot(pushTimings_.retryIntervalMs, this, [this, url, token] { retryPusher(url, token); });
}

void VXMediaController::removePusher(const QString &url)
{
    if (!pusher_)
        return;
    const QSet<QString> urls = pusher_->getPusherUrls();
    if (!urls.contains(url))
        return;
    // The receivers serve every URL: they go with the last one only.
    const bool last = urls.size() == 1;
    std::lock_guard lock(mutex_);
    // The video sender comes out before the URL is removed, and the audio sender after it; both
    // only with the last URL.
    if (last && canvasCapture_)
        canvasCapture_->removeVideoSender(pusher_->getVideoReceiver());
    pusher_->removePusher(url);
    if (last && audioMixer_)
        audioMixer_->removeAudioSender(pusher_->getAudioReceiver());
}

void VXMediaController::onPushEvent(const QString &url, int event, int errType, int errCode)
{
    // Every event is forwarded first, whether or not it starts a reconnection.
    emit sigPusherEventRecv(url, event, errType, errCode);
    // Only the first write failure of a URL starts a reconnection. Later ones, while reconnects_
    // holds the URL, are absorbed; that is how the window gathers them into one reconnection.
    if (!isWriteFailure(errType) || url.isEmpty() || shutDown_ || reconnects_.contains(url))
        return;
    qWarning() << "push write failed:" << redactedUrl(url) << "errType:" << errType << "errCode:" << errCode;
    Reconnect state;
    // Tokens count up from 1, so no live reconnection has the default token 0.
    state.token = ++nextReconnectToken_;
    reconnects_.insert(url, state);
    const quint64 token = state.token;
    QTimer::singleShot(pushTimings_.writeFailureWindowMs, this, [this, url, token] { reconnectPusher(url, token); });
}

void VXMediaController::reconnectPusher(const QString &url, quint64 token)
{
    const auto found = reconnects_.find(url);
    // Drops a timer whose reconnection has been cancelled, replaced or made stale by shutdown.
    if (found == reconnects_.end() || found->token != token || shutDown_ || !pusher_)
        return;
    // If the URL is no longer pushed, there is nothing to reconnect, and its state is dropped.
    if (!pusher_->getPusherUrls().contains(url)) {
        reconnects_.erase(found);
        return;
    }
    qInfo() << "reconnecting pusher:" << redactedUrl(url);
    // The first attempt follows the window directly; only later attempts wait retryIntervalMs.
    removePusher(url);
    retryPusher(url, token);
}

void VXMediaController::retryPusher(const QString &url, quint64 token)
{
    const auto found = reconnects_.find(url);
    if (found == reconnects_.end() || found->token != token || shutDown_)
        return;
    ++found->attempts;
    qInfo() << "pusher reconnection attempt" << found->attempts << ":" << redactedUrl(url);
    addPusher(url);
}

bool VXMediaController::cancelReconnect(const QString &url)
{
    if (!reconnects_.remove(url))
        return false;
    qInfo() << "pusher reconnection cancelled:" << redactedUrl(url);
    return true;
}

void VXMediaController::on_outPutResolutionChanged(std::pair<int, int> resolution)
{
    // The new size is only logged; each re-add reads the sizes again from the settings and the
    // converter through fillEncodeParam.
    if (queuedToOwnThread([this, resolution] { on_outPutResolutionChanged(resolution); }))
        return;
    if (shutDown_ || !pusher_)
        return;
    const QSet<QString> urls = pusher_->getPusherUrls();
    qInfo() << "on_outPutResolutionChanged:" << resolution.first << "x" << resolution.second << "pushers:"
            << urls.size();
    // For each URL the reconnection is ended, the URL is removed and it is marked for re-adding;
    // the receivers come out with the last URL.
    for (const QString &url : urls) {
        cancelReconnect(url);
        removePusher(url);
        pendingReadds_.insert(url);
    }
    if (urls.isEmpty())
        return;
    // The timer works on a snapshot of the URLs. A second change before it fires finds no URLs and
    // schedules nothing, so each URL is still added only once.
    QTimer::singleShot(pushTimings_.resolutionReaddMs, this, [this, urls] {
        for (const QString &url : urls) {
            // A user's removal in between wins.
            if (pendingReadds_.remove(url))
                addPusher(url);
        }
    });
}

// ---- virtual camera and microphone

void VXMediaController::enableVirtualDevice(bool enabled)
{
    if (queuedToOwnThread([this, enabled] { enableVirtualDevice(enabled); }))
        return;
    // Returns when no mixer exists; audioMixer() is the public getter.
    if (shutDown_ || !virtualMicrophone_ || !audioMixer())
        return;
    qInfo() << "enableVirtualDevice:" << enabled;
    if (enabled) {
        if (!isCanvasWork())
            startCanvasCaptureSlot(0, 0);
        // The flags keep the camera and microphone from being opened twice, so a repeated enable
        // only links the receivers again. Resolution and fps are fixed when the camera opens.
        if (!virtualCameraOpened_) {
            qInfo() << "openVirtualCamera 1";
            const bool portrait = GlobalSettingManage::getInstance()->getGlobalSettingInfo().aspectRatio()
                                  == AspectRatioType::Portrait;
            UIToAVConverter *converter = UIToAVConverter::getInstance();
            virtualCamera_->setCurResolution(portraitAware(converter->getOutputResolution(), portrait));
            virtualCamera_->setFps(unsigned(converter->getOutputFps()));
            virtualCamera_->startWork();
            virtualCameraOpened_ = true;
            qInfo() << "openVirtualCamera 2";
        }
        {
            std::lock_guard lock(mutex_);
            if (canvasCapture_)
                canvasCapture_->insertVideoSender(virtualCamera_->getVideoReceiver());
        }
        if (!virtualMicrophoneStarted_) {
            virtualMicrophone_->startWork();
            virtualMicrophoneStarted_ = true;
            qInfo() << "winVMic_->startWork";
        }
        std::lock_guard lock(mutex_);
        if (audioMixer_)
            audioMixer_->insertAudioSender(virtualMicrophone_->getAudioReceiver());
        return;
    }

    {
        // The camera's sender is unlinked before the camera stops.
        std::lock_guard lock(mutex_);
        if (canvasCapture_)
            canvasCapture_->removeVideoSender(virtualCamera_->getVideoReceiver());
    }
    if (virtualCameraOpened_) {
        qInfo() << "closeVirtualCamera 1";
        virtualCamera_->stopWork();
        virtualCameraOpened_ = false;
        qInfo() << "closeVirtualCamera 2";
    }
    {
        std::lock_guard lock(mutex_);
        // The virtual microphone is only unlinked from the mixer and keeps running.
        // virtualMicrophoneStarted_ stays true, so the next enable just links it again.
        if (audioMixer_)
            audioMixer_->removeAudioSender(virtualMicrophone_->getAudioReceiver());
    }
    // Stops the canvas if neither recording nor pushing still needs it.
    updateCanvasCaptureState();
}
