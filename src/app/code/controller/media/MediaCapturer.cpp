/*
 * Runs one network stream through a capture object. startWork builds that object and queues a
 * blocking open on the capture pool; stopWork cancels a pending open and queues a close, answered
 * by sigStart and sigClose. The capture thread's callbacks wrap each frame in an AVFramePtr with a
 * HandOver deleter and emit it through queued signals, so the senders are fed on this object's
 * thread. Video is sent on uncopied, and audio passes through the gainer first. A timer samples
 * delivered and corrupt video counts to report a degraded link, and the read-timeout watchdog
 * stops the stream and reopens it after a delay.
 */
#include "MediaCapturer.h"

#include "FramePoolManager.h"
#include "GainedAudioFrame.h"
#include "MediaCaptureImpl.h"
#include "RistStreamStats.h"
#include "UrlRedaction.h"
#include "VXFrame.h"
#include "app/code/av_support/RawPreviewRenderer.h"
#include "app/code/obs_core/CanvasCapture.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QDebug>
#include <QMetaObject>

#include <algorithm>
#include <tuple>

namespace {

// Stage of a frame handed to a receiver's queue.
constexpr int kLatencyStageEnqueued = 3;

// Owns a frame on its way to the capturer's thread until the slot takes it
// over; a delivery that is dropped returns a pooled video frame to its pool
// and frees an audio frame.
struct HandOver
{
    // The video path sets this to the device index, and a dropped frame goes back to the pool with
    // that index.
    std::uint32_t poolIndex = 0;
    bool pooled = false;
    // Set by takeOver once a slot owns the frame; from then on the deleter does nothing.
    bool taken = false;

    void operator()(AVFrame *frame)
    {
        // A frame already taken over belongs to the slot, so it must not be freed or returned a
        // second time.
        if (taken || !frame)
            return;
        // When no pool manager instance is returned, a pooled frame is freed like an audio frame.
        if (pooled) {
            if (FramePoolManager *manager = FramePoolManager::getInstance()) {
                manager->returnFrame(poolIndex, frame);
                return;
            }
        }
        av_frame_free(&frame);
    }
};

// The frame, now the caller's; the wrapper's copies no longer release it.
AVFrame *takeOver(AVFramePtr &wrapped)
{
    // get_deleter returns the HandOver kept in the shared control block that all copies of the
    // wrapper share; it is null for a wrapper made with another deleter.
    HandOver *owner = std::get_deleter<HandOver>(wrapped);
    if (!owner || owner->taken)
        return nullptr;
    // Marking the frame as taken before the reset makes the deleter skip it when the last copy
    // drops, and any other copy's takeOver then returns null, so only one slot gets the frame.
    owner->taken = true;
    AVFrame *frame = wrapped.get();
    wrapped.reset();
    return frame;
}

// The capture object's reports name the stream's URL, which may carry a
// pass phrase or credentials.
void logMessageA(const std::string &message, int code)
{
    // Given to the capture object's constructor as a plain function pointer.
    qInfo() << "MediaCapturer:" << redactStreamUrls(message).c_str() << code;
}

// Installed through setLogCallback for the capture object's reports once it runs.
void logMessageB(const std::string &message, int code)
{
    qInfo() << "[Media]" << redactStreamUrls(message).c_str() << code;
}

} // namespace

MediaCapturer::MediaCapturer(unsigned int deviceIndex, std::shared_ptr<MediaCaptureInfo> info, QObject *parent)
    : QObject(parent)
    , deviceIndex(deviceIndex)
    , info(std::move(info))
    , initialized(this->info != nullptr)
{
    // The static runs the registration once per process, so AVFramePtr can travel through the
    // queued connections below.
    static const int registered = qRegisterMetaType<AVFramePtr>("AVFramePtr");
    Q_UNUSED(registered);
    if (this->info)
        uuid = this->info->uuid;
    linkHealthTimer = new QTimer(this);
    linkHealthTimer->setInterval(kLinkHealthIntervalMs);

    // The capture thread emits these signals, and the queued connections run the slots on this
    // object's thread, where the senders are fed.
    connect(this, &MediaCapturer::sigVideoFrameComingInternal, this, &MediaCapturer::onVideoFrameComing,
            Qt::QueuedConnection);
    connect(this, &MediaCapturer::sigAudioFrameComingInternal, this, &MediaCapturer::onAudioFrameComing,
            Qt::QueuedConnection);
    connect(linkHealthTimer, &QTimer::timeout, this, &MediaCapturer::onLinkHealthSample);
    // sigStart is emitted from a pool task, so the queued connection brings the timer start or
    // stop to the thread the QTimer lives on. Clearing baselineTaken makes the first sample after
    // each start only record counts.
    connect(
        this, &MediaCapturer::sigStart, this,
        [this](bool success) {
            baselineTaken = false;
            if (success)
                linkHealthTimer->start();
            else
                linkHealthTimer->stop();
        },
        Qt::QueuedConnection);
    connect(this, &MediaCapturer::sigClose, this, [this] { linkHealthTimer->stop(); }, Qt::QueuedConnection);
}

MediaCapturer::~MediaCapturer()
{
    // Cancelling first lets a blocked open give up, rather than the wait below running for the
    // open's whole deadline.
    cancelPendingOpen();
    // The open and close tasks use this object, so they must end before any member is destroyed.
    tasks.waitForAll();
    // The capture thread calls back into this object: it ends first.
    std::lock_guard lock(captureMutex);
    captureImpl_.reset();
}

void MediaCapturer::setVideoEnabled(bool enabled)
{
    videoEnabled.store(enabled);
}

bool MediaCapturer::isVideoEnabled()
{
    return videoEnabled.load();
}

void MediaCapturer::insertVideoSender(vx::FrameSenderHandle sender)
{
    vx::insertLiveSender(videoSenders, videoSendersMutex, std::move(sender));
}

void MediaCapturer::removeVideoSender(vx::FrameSenderHandle sender)
{
    vx::removeLiveSender(videoSenders, videoSendersMutex, sender);
}

void MediaCapturer::setAudioEnabled(bool enabled)
{
    audioEnabled.store(enabled);
}

bool MediaCapturer::isAudioEnabled()
{
    return audioEnabled.load();
}

void MediaCapturer::insertAudioSender(vx::FrameSenderHandle sender)
{
    vx::insertLiveSender(audioSenders, audioSendersMutex, std::move(sender));
}

void MediaCapturer::removeAudioSender(vx::FrameSenderHandle sender)
{
    vx::removeLiveSender(audioSenders, audioSendersMutex, sender);
}

void MediaCapturer::startWork()
{
    std::lock_guard lock(captureMutex);
    // initialized is false when no parameter record is set; start then does nothing and emits no
    // sigStart.
    if (!initialized) {
        qWarning() << "MediaCapturer: start failed, not initialized";
        return;
    }
    captureImpl_.reset();
    captureImpl_ = std::make_shared<MediaCaptureImpl>(deviceIndex, uuid.toUtf8().constData(), &logMessageA);
    {
        std::lock_guard pendingLock(pendingOpenMutex_);
        // Published so that stopWork, which cannot take captureMutex while the open holds it, can
        // still cancel this object's open.
        pendingOpen_ = captureImpl_;
    }
    // Cleared for the new object; the first open task that runs for it sets the flag, and any task
    // queued after it only reports the state.
    openAttempted = false;
    if (readTimeoutUs > 0)
        captureImpl_->setReadTimeoutUs(readTimeoutUs);
    captureImpl_->setRistBufferMs(std::to_string(info->ristBufferMs));
    // The callbacks capture a raw this; the destructor releases the capture object before the
    // members they use are destroyed.
    captureImpl_->setVideoFrameCallback([this](AVFrame *frame) { onCaptureVideoFrame(frame); });
    captureImpl_->setAudioFrameCallback([this](AVFrame *frame) { onCaptureAudioFrame(frame); });
    captureImpl_->setScreenshotCallback([this](const std::string &path, bool ok) {
        emit sigScreenshotSaved(deviceIndex, ok, QString::fromStdString(path));
    });
    captureImpl_->setLogCallback(&logMessageB);
    captureImpl_->setRistTimeoutCallback([this] { onCaptureTimeout(); });
    // The open blocks, so it runs on the capture pool and is counted in tasks so the destructor
    // can wait for it.
    tasks.run([this] { onSyncOpenStream(); });
}

void MediaCapturer::stopWork()
{
    // Without this the close would wait for the open's whole deadline while
    // nobody wants the stream any more.
    cancelPendingOpen();
    // The close is queued even when nothing is open, so every stopWork gets a sigClose.
    tasks.run([this] { onSyncCloseStream(); });
}

void MediaCapturer::cancelPendingOpen()
{
    // Only pendingOpenMutex_ is taken, never captureMutex, so this works while an open task holds
    // captureMutex.
    std::lock_guard lock(pendingOpenMutex_);
    if (pendingOpen_)
        pendingOpen_->cancelOpen();
}

bool MediaCapturer::isWorking() const
{
    return working.load();
}

void MediaCapturer::setVolume(double volume)
{
    gainer.setVolume(volume);
}

double MediaCapturer::getVolume()
{
    return gainer.getVolume();
}

void MediaCapturer::setAudioDelay(int delayMs)
{
    std::lock_guard lock(captureMutex);
    if (captureImpl_)
        captureImpl_->setAudioDelayMs(delayMs);
}

void MediaCapturer::setAudioMuted(bool muted)
{
    std::lock_guard lock(captureMutex);
    if (captureImpl_)
        captureImpl_->setAudioMuted(muted);
}

bool MediaCapturer::hasAudioStream() const
{
    std::lock_guard lock(captureMutex);
    return captureImpl_ && captureImpl_->audioStreamIndex() >= 0;
}

void MediaCapturer::enableRawPreview()
{
    std::lock_guard lock(captureMutex);
    rawPreviewEnabled.store(true);
}

void MediaCapturer::disableRawPreview()
{
    std::lock_guard lock(captureMutex);
    rawPreviewEnabled.store(false);
}

void MediaCapturer::requestScreenshot(const QString &saveDir, const QString &fileName, const QString &format)
{
    std::lock_guard lock(captureMutex);
    if (!captureImpl_) {
        qWarning() << "MediaCapturer: Cannot take screenshot, captureImpl_ is null";
        // Without a capture object the failure is reported at once on the same signal, so the
        // caller still gets an answer.
        emit sigScreenshotSaved(deviceIndex, false, QString());
        return;
    }
    captureImpl_->requestScreenshot(saveDir.toUtf8().toStdString(), fileName.toUtf8().toStdString(),
                                    format.toUtf8().toStdString());
}

void MediaCapturer::printFrameCounters()
{
    qInfo() << "MediaCapturer frame counts - Video:" << videoFrameCount.load() << ", Audio:"
            << audioFrameCount.load();
    // The counters are zeroed after printing, so each print shows the frames since the last print
    // or reset.
    videoFrameCount.store(0);
    audioFrameCount.store(0);
    std::lock_guard lock(captureMutex);
    if (captureImpl_)
        captureImpl_->printFrameCounters();
}

void MediaCapturer::resetFrameCounters()
{
    videoFrameCount.store(0);
    audioFrameCount.store(0);
    std::lock_guard lock(captureMutex);
    if (captureImpl_)
        captureImpl_->resetFrameCounters();
}

void MediaCapturer::setMediaCaptureInfo(std::shared_ptr<MediaCaptureInfo> newInfo)
{
    std::lock_guard lock(captureMutex);
    info = std::move(newInfo);
    // A null record would be opened from: it leaves the capturer unable to
    // start, as at construction.
    initialized = info != nullptr;
}

std::shared_ptr<MediaCaptureInfo> MediaCapturer::getMediaCaptureInfo() const
{
    std::lock_guard lock(captureMutex);
    // Both branches return a fresh copy, so callers never get null and never share the live
    // record.
    return info ? std::make_shared<MediaCaptureInfo>(*info) : std::make_shared<MediaCaptureInfo>();
}

void MediaCapturer::setReadTimeoutUs(std::int64_t us)
{
    std::lock_guard lock(captureMutex);
    readTimeoutUs = us;
}

void MediaCapturer::setLinkCountsSource(std::function<LinkCounts()> source)
{
    linkCountsSource = std::move(source);
}

void MediaCapturer::onSyncOpenStream()
{
    // The pool thread carries this name while the task runs and gets the pool's name back at the
    // end.
    setCurrentThreadName("[AV][media onSyncOpenStream]");
    {
        // captureMutex is held across the whole blocking open, so setters, screenshots and the
        // close wait for it; only cancelPendingOpen gets through.
        std::lock_guard lock(captureMutex);
        if (!captureImpl_) {
            qWarning() << "onSyncOpenStream: captureImpl_ is null, deviceIndex:" << deviceIndex;
            // Reported as a failed start, so the startWork that queued this task still gets an
            // answer.
            emit sigStart(false);
        } else if (openAttempted) {
            // A later startWork replaced the object before this task ran, and
            // its own task opened it already.
            emit sigStart(working.load());
        } else {
            openAttempted = true;
            StreamOpenParams params;
            params.url = info->url.toUtf8().toStdString();
            params.width = info->width;
            params.height = info->height;
            params.fps = info->fps;
            params.sampleRate = info->sampleRate;
            params.channels = info->channels;
            params.audioDelayMs = info->audioDelayMs;
            // A RIST URL may carry a pass phrase or credentials.
            qInfo().noquote() << QStringLiteral("<WIFI> Opening stream index=%1, url=%2, resolution=%3x%4, fps=%5")
                                     .arg(deviceIndex)
                                     .arg(QString::fromStdString(redactStreamUrls(params.url)))
                                     .arg(info->width)
                                     .arg(info->height)
                                     .arg(info->fps);
            // The flow is registered under the full URL before the open and unregistered on
            // failure or on close.
            RistStreamStats::getInstance()->registerFlow(info->url, deviceIndex);
            const bool opened = captureImpl_->open(params);
            {
                std::lock_guard pendingLock(pendingOpenMutex_);
                // The open has ended, so a later stop has nothing to cancel on this object.
                pendingOpen_.reset();
            }
            if (opened) {
                qInfo() << "MediaCapturer::open succeeded";
                // The stream's audio format sets up the gain stage, and the volume is then reset
                // to the record's value, replacing any setVolume made before the open.
                audioFormat = *captureImpl_->mediaInfo();
                gainer.SetInputFormat({audioFormat.sampleFormat, audioFormat.sampleRate, audioFormat.channelMask});
                gainer.SetLinearVolume(1);
                gainer.setVolume(info->volume);
                qInfo() << "MediaCapturer initial volume:" << info->volume;
                // Only a positive delay is passed on to the capture object.
                if (info->audioDelayMs > 0) {
                    captureImpl_->setAudioDelayMs(info->audioDelayMs);
                    qInfo() << "MediaCapturer initial audioDelayMs:" << info->audioDelayMs;
                }
                captureImpl_->startCapture();
                working.store(true);
                emit sigStart(true);
            } else {
                qCritical() << "MediaCapturer::open failed";
                RistStreamStats::getInstance()->unregisterFlow(info->url);
                working.store(false);
                emit sigStart(false);
            }
        }
    }
    setCurrentThreadName("[Qt][ThreadPool]");
}

void MediaCapturer::onSyncCloseStream()
{
    setCurrentThreadName("[AV][media onSyncCloseStream]");
    // Only an open stream is stopped and released; otherwise the capture object is left alone, and
    // sigClose is emitted either way.
    if (working.load()) {
        std::lock_guard lock(captureMutex);
        if (captureImpl_)
            captureImpl_->stop();
        captureImpl_.reset();
        working.store(false);
        if (info)
            RistStreamStats::getInstance()->unregisterFlow(info->url);
    }
    emit sigClose();
    setCurrentThreadName("[Qt][ThreadPool]");
}

void MediaCapturer::onCaptureVideoFrame(AVFrame *frame)
{
    // Runs on the capture thread. The counters are atomic because the sampler and
    // printFrameCounters read them on other threads.
    ++videoFrameCount;
    // The gauge gets the frame's age: a pts of 10000 read at wall-clock 10040 ms gives 40.
    markLatencyGaugeAlive();
    // A network frame's pts is the device's wall-clock time in ms.
    feedLatencyGauge(vx::wallclock::nowMs() - frame->pts);
    // The preview gets its own reference from RawPreviewRenderer, separate from the frame handed
    // to the senders.
    if (rawPreviewEnabled.load()) {
        if (AVFramePtr ref = RawPreviewRenderer::makeFrameRef(frame))
            emit sigRawPreviewFrame(deviceIndex, std::move(ref));
    }
    // The frame is handed over, not copied; if the queued delivery never reaches the slot,
    // HandOver returns it to the pool.
    emit sigVideoFrameComingInternal(AVFramePtr(frame, HandOver{deviceIndex, true}));
}

void MediaCapturer::onCaptureAudioFrame(AVFrame *frame)
{
    // The frame is counted even when the clone below fails and the frame is dropped.
    ++audioFrameCount;
    // The capture object keeps its frame; this one shares its samples.
    if (AVFrame *clone = av_frame_clone(frame))
        emit sigAudioFrameComingInternal(AVFramePtr(clone, HandOver{}));
}

void MediaCapturer::onCaptureTimeout()
{
    // This runs on the capture thread; the restart is queued onto this object's thread, invoked by
    // name, so onRistTimeoutRestart must stay a slot.
    qWarning() << "[RIST-WATCHDOG] Consecutive timeouts on device" << deviceIndex << ", triggering restart";
    emit sigRistTimeout(deviceIndex);
    QMetaObject::invokeMethod(this, "onRistTimeoutRestart", Qt::QueuedConnection);
}

void MediaCapturer::onRistTimeoutRestart()
{
    // A watchdog report that arrives after the stream was already stopped does nothing.
    if (!working.load())
        return;
    qWarning() << "[RIST-WATCHDOG] Restarting RIST stream, device=" << deviceIndex;
    stopWork();
    // Bound to this object: a capturer destroyed meanwhile never reopens.
    QTimer::singleShot(kReopenDelayMs, this, [this] { reopenAfterWatchdog(); });
}

void MediaCapturer::reopenAfterWatchdog()
{
    // Nothing when the close has not finished yet: no second attempt.
    if (!initialized || working.load())
        return;
    qWarning() << "[RIST-WATCHDOG] Reconnecting RIST, device=" << deviceIndex;
    startWork();
}

void MediaCapturer::onVideoFrameComing(AVFramePtr frame)
{
    // The slot takes the frame from the wrapper so its deleter no longer returns it; the result is
    // null when another copy already took it.
    AVFrame *raw = takeOver(frame);
    if (!raw)
        return;
    auto out = std::make_shared<vx::Frame>(vx::FrameType::Video);
    out->index = deviceIndex;
    out->frame = raw;
    // One shared Frame carries the same pooled AVFrame, uncopied, to every sender.
    out->pooled = true;
    out->pts = raw->pts;
    // enabled is read for each frame, so a toggle applies from the next frame on.
    out->enabled = isVideoEnabled();
    // The sender set stays locked during the fan-out, so insert and remove wait until it ends.
    std::lock_guard lock(videoSendersMutex);
    vx::sendToLiveSenders(videoSenders, out,
                          [&] { LatencyTracker::getInstance().mark(kLatencyStageEnqueued, out->pts); });
}

void MediaCapturer::onAudioFrameComing(AVFramePtr frame)
{
    if (!frame)
        return;
    AVFrame *received = frame.get();
    // One frame is popped per push; when the gainer yields nothing, this frame sends nothing.
    gainer.PushFrame(received);
    AVFrame *gained = gainer.PopFrame();
    if (!gained)
        return;
    // The gained samples are copied into out, so the gainer's frame is freed at once. The received
    // clone is freed by its HandOver deleter when the wrapper's last copy drops.
    const vx::FramePtr out = vx::makeGainedAudioFrame(gained, received, deviceIndex, isAudioEnabled());
    av_frame_free(&gained);
    if (!out)
        return;
    std::lock_guard lock(audioSendersMutex);
    vx::sendToLiveSenders(audioSenders, out);
}

void MediaCapturer::onLinkHealthSample()
{
    if (!working.load())
        return;
    std::uint64_t corruptTotal = 0;
    int targetFps = 0;
    {
        std::lock_guard lock(captureMutex);
        if (!captureImpl_)
            return;
        corruptTotal = captureImpl_->corruptVideoFrameCount();
        targetFps = info ? info->fps : 0;
    }
    // When a source is set, both totals come from it and the live counters are not used.
    std::uint64_t videoTotal = videoFrameCount.load();
    if (linkCountsSource)
        std::tie(videoTotal, corruptTotal) = linkCountsSource();

    // A counter reset since the last sample starts a new baseline; the
    // difference would otherwise wrap round to a huge count.
    if (!baselineTaken || videoTotal < lastVideoCount || corruptTotal < lastCorruptCount) {
        lastVideoCount = videoTotal;
        lastCorruptCount = corruptTotal;
        healthWindow.restart();
        baselineTaken = true;
        return;
    }

    // The elapsed milliseconds since the previous sample become seconds, and the next window
    // starts.
    const double window = static_cast<double>(healthWindow.restart()) / 1000.0;
    const std::uint64_t actual = videoTotal - lastVideoCount;
    const std::uint64_t corrupt = corruptTotal - lastCorruptCount;
    lastVideoCount = videoTotal;
    lastCorruptCount = corruptTotal;
    // Without a target rate or a positive window there is nothing to compare, though the baseline
    // has still moved forward.
    if (targetFps <= 0 || window <= 0)
        return;

    // For example, 30 fps over 5 s expects 150 frames; with 120 delivered and 6 corrupt, 30 are
    // missing and the ratio is (6+30)/150 = 0.24, so the link is reported at 24 fps.
    const double expected = targetFps * window;
    const double actualFrames = static_cast<double>(actual);
    // More frames than expected counts as none missing, never as a negative number.
    const double missing = expected > actualFrames ? expected - actualFrames : 0.0;
    // The ratio is capped at 1, since the corrupt and missing frames together can exceed the
    // expected count.
    const double degradedRatio =
        expected > 0 ? std::min(1.0, (static_cast<double>(corrupt) + missing) / expected) : 0.0;
    const double actualFps = actualFrames / window;
    if (degradedRatio < kDegradedRatio)
        return;
    qInfo() << "[LINK-HEALTH] degraded: device" << deviceIndex << "ratio:" << degradedRatio
            << "targetFps:" << targetFps << "actualFps:" << actualFps << "corrupt:" << corrupt
            << "window(s):" << window;
    emit sigWirelessLinkDegraded(deviceIndex, degradedRatio, actualFps);
}
