/*
 * Turns one camera into a source for the media graph. startWork builds a fresh VideoCaptureImpl
 * under implMutex and queues an open task on the pool, which answers through sigStart and
 * cameraInUse. Each delivered frame goes through sigVideoFrameComing, connected directly, into
 * onVideoFrameComing, which wraps it in a vx::Frame and hands it to every live sender under
 * sendersMutex. stopWork queues a close task that stops and deletes the capture object and answers
 * with sigClose. implMutex guards capImpl_ and openAttempted between the caller's thread, the pool
 * tasks and the capture callbacks.
 */
#include "VideoCapturer.h"

#include "VideoCaptureImpl.h"
#include "VXFrame.h"
#include "app/code/av_support/RawPreviewRenderer.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "frameworks/qt/tool/VXStageTimer.h"

#include <QDebug>

namespace {
// Stage of a frame handed to a receiver's queue.
constexpr int kLatencyStageEnqueued = 3;

// Serves both as the logger given to the capture object's constructor and as its log callback:
// each event becomes one info line with its text and code.
void logCaptureEvent(const std::string &text, int code)
{
    qInfo() << "===VideoCapturer log:" << text.c_str() << code;
}
} // namespace

// initialized reads the member, not the moved-from parameter; the member is declared earlier, so
// it is already set here. Without a context, startWork refuses to run until setContext is called.
VideoCapturer::VideoCapturer(unsigned int cameraIndex, std::shared_ptr<VideoCaptureInfo> context, QObject *parent)
    : QObject(parent), cameraIndex(cameraIndex), context(std::move(context)), initialized(this->context != nullptr)
{
    if (this->context)
        uuid = this->context->uuid;
    gapMonitor = new VXFrameGapMonitor(QStringLiteral("UVC采集 cam=%1").arg(cameraIndex), 100, 5000);
    // A direct connection runs the slot on the capture thread that emits, so each frame reaches
    // the senders before the frame callback returns.
    connect(this, &VideoCapturer::sigVideoFrameComing, this, &VideoCapturer::onVideoFrameComing,
            Qt::DirectConnection);
}

VideoCapturer::~VideoCapturer()
{
    // Pending open and close tasks dereference this object and capImpl_, so they must finish
    // before anything is deleted.
    tasks.waitForAll();
    // The capture object's threads deliver to the monitor: they end first.
    delete capImpl_;
    capImpl_ = nullptr;
    delete gapMonitor;
    context.reset();
}

void VideoCapturer::setVideoEnabled(bool enabled)
{
    videoEnabled.store(enabled);
}

bool VideoCapturer::isVideoEnabled()
{
    return videoEnabled.load();
}

void VideoCapturer::insertVideoSender(vx::FrameSenderHandle sender)
{
    vx::insertLiveSender(videoSenders, sendersMutex, std::move(sender));
}

void VideoCapturer::removeVideoSender(vx::FrameSenderHandle sender)
{
    vx::removeLiveSender(videoSenders, sendersMutex, sender);
}

void VideoCapturer::startWork()
{
    std::lock_guard lock(implMutex);
    if (!initialized) {
        qWarning() << "startWork: not initialized, camIndex:" << cameraIndex;
        return;
    }
    // A repeated startWork replaces the capture object and clears openAttempted. With two quick
    // calls, two open tasks are queued: the first opens the newest object, and the second only
    // reports the state through sigStart.
    delete capImpl_;
    capImpl_ = new VideoCaptureImpl(static_cast<int>(cameraIndex), uuid.toUtf8().constData(), &logCaptureEvent);
    openAttempted = false;
    // Runs on the capture object's thread; the counter is what printVideoCapFrameCnt reports.
    capImpl_->setFrameCallback([this](AVFrame *frame) {
        ++videoCapFrameCnt;
        emit sigVideoFrameComing(frame);
    });
    capImpl_->setScreenshotCallback([this](const std::string &path, bool ok) {
        emit sigScreenshotSaved(cameraIndex, ok, QString::fromStdString(path));
    });
    capImpl_->setLogCallback(&logCaptureEvent);
    // The open runs on a pool thread, so startWork returns at once and the result arrives later as
    // sigStart.
    tasks.run([this] { onSyncOpenStream(); });
}

void VideoCapturer::stopWork()
{
    tasks.run([this] { onSyncCloseStream(); });
}

bool VideoCapturer::isWorking() const
{
    return working.load();
}

void VideoCapturer::onSyncOpenStream()
{
    setCurrentThreadName("[AV][video onSyncOpenStream]");
    {
        std::lock_guard lock(implMutex);
        // A close task that ran first leaves no capture object, and the caller still gets a failed
        // sigStart.
        if (!capImpl_) {
            qWarning() << "onSyncOpenStream: capImpl_ is null, camIndex:" << cameraIndex;
            emit sigStart(false);
        } else if (openAttempted) {
            // Replaced by a later startWork whose task opened it already.
            emit sigStart(working.load());
        } else {
            openAttempted = true;
            // The context's videoPath gets the prefix "video=" to form the URL passed to open,
            // together with the context's size and fps.
            const QString url = QStringLiteral("video=") + context->videoPath;
            qInfo().noquote() << QStringLiteral("<USB> Opening stream index=%1, url=%2, resolution=%3x%4, fps=%5")
                                     .arg(cameraIndex)
                                     .arg(url)
                                     .arg(context->width)
                                     .arg(context->height)
                                     .arg(context->fps);
            if (capImpl_->open(url.toUtf8().constData(), {context->width, context->height}, context->fps)) {
                qInfo() << "VideoCaptureImpl::open succeeded";
                capImpl_->startCapture();
                working.store(true);
                emit sigStart(true);
                // A successful open also withdraws any in-use report that an earlier failed open
                // emitted.
                emit cameraInUse(cameraIndex, false);
            } else {
                qCritical() << "VideoCaptureImpl::open failed";
                working.store(false);
                // The busy report is emitted before sigStart(false), so listeners learn the cause
                // first.
                if (capImpl_->isDeviceBusy())
                    emit cameraInUse(cameraIndex, true);
                emit sigStart(false);
            }
        }
    }
    // Pool threads are reused, so the task's thread name is reset on the way out.
    setCurrentThreadName("[Qt][ThreadPool]");
}

void VideoCapturer::onSyncCloseStream()
{
    setCurrentThreadName("[AV][video onSyncCloseStream]");
    // Only a working capturer is torn down; either way sigClose is emitted, so every stopWork gets
    // its answer.
    if (working.load()) {
        std::lock_guard lock(implMutex);
        if (capImpl_)
            capImpl_->stop();
        delete capImpl_;
        capImpl_ = nullptr;
        working.store(false);
    }
    emit sigClose();
    setCurrentThreadName("[Qt][ThreadPool]");
}

void VideoCapturer::onVideoFrameComing(AVFrame *frame)
{
    gapMonitor->onFrame();
    // Points at the delivered AVFrame without copying it. The enabled flag is sampled per frame,
    // so setVideoEnabled takes effect from the next frame on.
    auto out = std::make_shared<vx::Frame>(vx::FrameType::Video);
    out->index = cameraIndex;
    out->frame = frame;
    out->pooled = true;
    out->pts = frame->pts;
    out->enabled = isVideoEnabled();
    std::lock_guard lock(sendersMutex);
    // Holding sendersMutex keeps senders from being inserted or removed mid-delivery. The callback
    // marks the enqueued latency stage keyed by this frame's pts.
    vx::sendToLiveSenders(videoSenders, out,
                          [&] { LatencyTracker::getInstance().mark(kLatencyStageEnqueued, out->pts); });
}

void VideoCapturer::registerRawPreviewCallback()
{
    std::lock_guard lock(implMutex);
    if (!capImpl_)
        return;
    // The callback lives on the current capture object only; the next startWork creates one
    // without it. Frames for which makeFrameRef yields nothing are dropped.
    capImpl_->setRawFrameCallback([this](AVFrame *frame) {
        if (AVFramePtr ref = RawPreviewRenderer::makeFrameRef(frame))
            emit sigRawPreviewFrame(cameraIndex, std::move(ref));
    });
}

void VideoCapturer::unregisterRawPreviewCallback()
{
    std::lock_guard lock(implMutex);
    if (capImpl_)
        capImpl_->clearRawFrameCallback();
}

void VideoCapturer::requestScreenshot(const QString &saveDir, const QString &fileName, const QString &format)
{
    std::lock_guard lock(implMutex);
    if (!capImpl_) {
        qWarning() << "Cannot take screenshot: capImpl_ is null";
        // A request with no capture object still gets its answer at once, as a failure with an
        // empty path.
        emit sigScreenshotSaved(cameraIndex, false, QString());
        return;
    }
    capImpl_->requestScreenshot(saveDir.toStdString(), fileName.toStdString(), format.toStdString());
}

void VideoCapturer::printVideoCapFrameCnt()
{
    qInfo() << "Video capture frame cnt:" << videoCapFrameCnt.load();
    // Reset after printing, so each print covers the frames since the previous print or reset.
    videoCapFrameCnt = 0;
    // Under the lock: the close task may be deleting the capture object.
    std::lock_guard lock(implMutex);
    if (capImpl_)
        capImpl_->printFrameCount();
}

void VideoCapturer::resetVideoCapFrameCnt()
{
    qInfo() << "resetVideoCapFrameCnt";
    videoCapFrameCnt = 0;
    std::lock_guard lock(implMutex);
    if (capImpl_)
        capImpl_->resetFrameCount();
}

bool VideoCapturer::isCameraInUse() const
{
    return capImpl_ ? capImpl_->isDeviceBusy() : false;
}

bool VideoCapturer::isOpened() const
{
    return capImpl_ ? capImpl_->isOpened() : false;
}

void VideoCapturer::setContext(std::shared_ptr<VideoCaptureInfo> newContext)
{
    // The open task reads the context when it runs, so a new context takes effect at the next
    // open.
    context = std::move(newContext);
    initialized = true;
}

std::shared_ptr<VideoCaptureInfo> VideoCapturer::getContext() const
{
    // Callers get a copy and cannot change the capturer's context; without one, they get a
    // default-constructed value.
    return context ? std::make_shared<VideoCaptureInfo>(*context) : std::make_shared<VideoCaptureInfo>();
}

int VideoCapturer::systemVideoIndex(int)
{
    return -1;
}

void VideoCapturer::lockCamera(int) {}

void VideoCapturer::unlockCamera(int) {}
