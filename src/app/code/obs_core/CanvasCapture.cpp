/*
 * Takes the engine's composed canvas frame by frame and hands it on as pooled frames. startWork
 * registers a raw-video callback, converted to YUV420P at the capture size. On the engine's video
 * thread, onRawVideo takes a frame from pool 9999, builds a pts-aligned header and copies the
 * picture in. It then saves any armed screenshot and emits sigVideoFrameComing, whose direct
 * connection shares the frame with the receivers before the callback returns. stopWork removes the
 * callback before disconnecting, and a capture started only for a screenshot stops itself through
 * a queued call.
 */
#include "CanvasCapture.h"

#include "FramePoolManager.h"
#include "FrameUtils.h"
#include "CanvasPixelFormats.h"
#include "frameworks/qt/tool/MonotonicClock.h"
#include "frameworks/qt/tool/WallClock.h"

#include <obs.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <QDebug>
#include <QDir>

#include <ctime>

namespace {

// The engine's video output, or null: before the engine has started, and
// until its first successful video reset makes the video (the engine's own
// accessor reads through the video it has not made yet).
video_t *engineVideo()
{
    // obs_get_video_info fails until a video reset has succeeded, so it gates obs_get_video, which
    // would otherwise read a video not yet made.
    obs_video_info info{};
    return obs_initialized() && obs_get_video_info(&info) ? obs_get_video() : nullptr;
}

// A four-digit year gives 15 characters in this format, so the 32-byte buffer always holds it with
// its terminator.
std::string screenshotTimeText()
{
    const std::time_t seconds = std::time_t(vx::wallclock::nowSecs());
    std::tm local{};
    // The reentrant form, since screenshots are saved on the engine's video thread.
    localtime_r(&seconds, &local);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

CanvasCapture::CanvasCapture(QObject *parent)
    : QObject(parent)
{
    // Direct: the slot runs on the emitting video thread at once, so receivers get the frame
    // before onRawVideo returns.
    connect(this, &CanvasCapture::sigVideoFrameComing, this, &CanvasCapture::onVideoFrameComing,
            Qt::DirectConnection);
}

CanvasCapture::~CanvasCapture()
{
    // stopWork returns at once on an idle capture, so destroying one does nothing more.
    stopWork();
}

void CanvasCapture::setCaptureSize(int width, int height)
{
    width_ = width;
    height_ = height;
}

void CanvasCapture::startWork()
{
    // Keeps the callback from being registered twice for this object.
    if (working_) {
        log("CanvasCapture already started", -1);
        return;
    }
    video_t *video = engineVideo();
    if (!video) {
        log("Failed to get OBS video output", -1);
        return;
    }
    const video_output_info *info = video_output_get_info(video);
    if (!info) {
        log("Failed to get video output info", -1);
        return;
    }
    // Example: with no size set and a 1920x1080 output, the capture runs at 1920x1080.
    if (width_ <= 0)
        width_ = std::int32_t(info->width);
    if (height_ <= 0)
        height_ = std::int32_t(info->height);
    // Only formats in the canvas table can be asked of the engine; pixelFormat_ is fixed at
    // YUV420P.
    const canvas_formats::Entry *format = canvas_formats::find(pixelFormat_);
    if (!format) {
        log("Unsupported pixel format", -1);
        return;
    }

    // The per-run counters start fresh here; the alignment state does not.
    totalFrames_ = 0;
    poolEmptyTotal_ = 0;
    poolEmptyAtLastLog_ = 0;
    // The engine scales and converts the canvas to this size and format before calling back.
    video_scale_info conversion = {};
    conversion.format = format->engineFormat;
    conversion.width = std::uint32_t(width_.load());
    conversion.height = std::uint32_t(height_.load());
    conversion.range = VIDEO_RANGE_DEFAULT;
    conversion.colorspace = VIDEO_CS_DEFAULT;
    obs_add_raw_video_callback(&conversion, &CanvasCapture::rawVideoCallback, this);
    // Restores what stopWork removed, never twice.
    connect(this, &CanvasCapture::sigVideoFrameComing, this, &CanvasCapture::onVideoFrameComing,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    // Set after registering, so frames arriving earlier are dropped by onRawVideo's working_
    // check.
    working_ = true;
    log("CanvasCapture started: " + std::to_string(width_) + "x" + std::to_string(height_), 0);
}

void CanvasCapture::stopWork()
{
    // exchange lets only one of several stop calls go on.
    if (!working_.exchange(false))
        return;
    // Returns once the video thread is out of the callback.
    if (obs_initialized())
        obs_remove_raw_video_callback(&CanvasCapture::rawVideoCallback, this);
    disconnect(this, &CanvasCapture::sigVideoFrameComing, this, &CanvasCapture::onVideoFrameComing);
    // Runs after the callback is gone, so the video thread no longer takes frames from the pool
    // meanwhile.
    FramePoolManager::getInstance()->topUpPool(kPoolIndex);
    // Zeroed so the next start reads the engine's size again, unless setCaptureSize comes in
    // between.
    width_ = 0;
    height_ = 0;
    log("CanvasCapture stopped, total frames: " + std::to_string(totalFrames_.load())
            + ", frame pool empty total: " + std::to_string(poolEmptyTotal_.load()),
        0);
}

bool CanvasCapture::isWorking() const
{
    return working_;
}

void CanvasCapture::setVideoEnabled(bool enabled)
{
    videoEnabled_.exchange(enabled);
}

bool CanvasCapture::isVideoEnabled()
{
    return videoEnabled_;
}

void CanvasCapture::insertVideoSender(vx::FrameSenderHandle sender)
{
    // An expired handle is refused rather than stored.
    if (!sender.lock()) {
        qInfo() << "CanvasCapture::insertVideoSender: video_sender is null";
        return;
    }
    std::lock_guard lock(sendersMutex_);
    // A duplicate is ignored, so a receiver gets each frame once.
    if (videoSenders_.count(sender)) {
        qInfo() << "CanvasCapture::insertVideoSender: already exists, count=" << videoSenders_.size();
        return;
    }
    videoSenders_.insert(std::move(sender));
}

void CanvasCapture::removeVideoSender(vx::FrameSenderHandle sender)
{
    std::lock_guard lock(sendersMutex_);
    const auto found = videoSenders_.find(sender);
    if (found == videoSenders_.end()) {
        qInfo() << "CanvasCapture::removeVideoSender: not found, count=" << videoSenders_.size();
        return;
    }
    videoSenders_.erase(found);
}

void CanvasCapture::requestScreenshot(const QString &saveDir, const QString &fileName, const QString &format)
{
    {
        std::lock_guard lock(screenshotMutex_);
        screenshotDir_ = saveDir;
        screenshotName_ = fileName;
        screenshotFormat_ = format;
    }
    // Raised only after the strings are stored, so the video thread, which clears the flag before
    // reading them, sees this request's settings.
    screenshotRequested_ = true;
    // Started just for the screenshot; stopAfterScreenshot stops it again when no receiver is
    // registered.
    if (!isWorking())
        startWork();
}

void CanvasCapture::log(const std::string &msg, int code)
{
    std::lock_guard lock(logMutex_);
    qInfo() << "[CanvasCapture]" << QString::fromStdString(msg) << "code:" << code;
}

void CanvasCapture::rawVideoCallback(void *param, video_data *frame)
{
    if (param)
        static_cast<CanvasCapture *>(param)->onRawVideo(frame);
}

void CanvasCapture::onRawVideo(video_data *frame)
{
    if (!frame || !working_)
        return;

    // An empty pool drops the frame. Misses are logged at most once per interval: with 5 s, 120
    // misses since the last log and 300 in all, the line reads "count in last 5s: 120, total:
    // 300".
    AVFrame *poolFrame = FramePoolManager::getInstance()->getFrame(kPoolIndex, width_, height_);
    if (!poolFrame) {
        const std::uint64_t total = ++poolEmptyTotal_;
        const std::int64_t nowNs = vx::clock::nowMs() * 1000000;
        const std::int64_t intervalNs = std::int64_t(poolEmptyLogIntervalS_) * 1000000000;
        // These non-atomic fields are touched only here on the video thread; 0 means no miss was
        // logged yet, so the first logs at once.
        if (lastPoolEmptyLogNs_ == 0 || nowNs - lastPoolEmptyLogNs_ >= intervalNs) {
            log("No more frame in pool, count in last " + std::to_string(poolEmptyLogIntervalS_)
                    + "s: " + std::to_string(total - poolEmptyAtLastLog_) + ", total: " + std::to_string(total),
                -1);
            lastPoolEmptyLogNs_ = nowNs;
            poolEmptyAtLastLog_ = total;
        }
        return;
    }

    AVFrame header = {};
    alignCanvasPts(frame, &header);
    // The planes back to back at the canvas's line sizes: a receiver that
    // wants the picture in one run (the loopback node) takes it as it lies.
    if (header.linesize[0] > 0 && header.linesize[1] > 0 && header.linesize[2] > 0)
        av_image_fill_pointers(poolFrame->data, pixelFormat_, header.height, poolFrame->buf[0]->data,
                               header.linesize);
    // The receivers read the copy on their own threads.
    const int copied = streamedCopies_.load(std::memory_order_relaxed) ? streamVideoFrame(poolFrame, &header)
                                                                       : copyVideoFrame(poolFrame, &header, true);
    // A failed copy frees the frame instead of sending it.
    if (copied < 0) {
        av_frame_free(&poolFrame);
        return;
    }

    bool savedScreenshot = false;
    // exchange claims the request, so one request saves exactly one frame.
    if (screenshotRequested_.exchange(false)) {
        saveScreenshot(poolFrame);
        savedScreenshot = true;
    }

    emit sigVideoFrameComing(poolFrame);
    ++totalFrames_;

    if (savedScreenshot) {
        bool noReceivers = false;
        {
            std::lock_guard lock(sendersMutex_);
            noReceivers = videoSenders_.empty();
        }
        // Not from here: stopping removes the callback the engine is
        // running, and starts and stops belong to the capture's own thread.
        if (noReceivers)
            QMetaObject::invokeMethod(this, &CanvasCapture::stopAfterScreenshot, Qt::QueuedConnection);
    }
}

void CanvasCapture::stopAfterScreenshot()
{
    // A newer request arrived meanwhile; keep running to take it.
    if (screenshotRequested_)
        return;
    {
        std::lock_guard lock(sendersMutex_);
        // A receiver registered since the screenshot keeps the capture running.
        if (!videoSenders_.empty())
            return;
    }
    stopWork();
}

void CanvasCapture::saveScreenshot(const AVFrame *frame)
{
    QString dir, name, format;
    {
        std::lock_guard lock(screenshotMutex_);
        dir = screenshotDir_;
        name = screenshotName_;
        format = screenshotFormat_;
    }
    const std::string folder = dir.isEmpty() ? defaultScreenshotDir() : dir.toStdString();
    const std::string fileName = name.isEmpty() ? "TAVRO-Screenshot-" + screenshotTimeText() : name.toStdString();
    const std::string extension = format.isEmpty() ? std::string("png") : format.toStdString();
    const QString folderText = QString::fromStdString(folder);
    // mkpath makes any missing parents; its failure shows up as saveFrameAsImage's nonzero result.
    if (!QDir(folderText).exists())
        QDir().mkpath(folderText);

    const std::string path = folder + "/" + fileName + "." + extension;
    const int result = saveFrameAsImage(frame, path);
    // Emitted on the video thread, with success meaning a zero result.
    emit screenshotFinished(QString::fromStdString(path), result == 0);
    if (result != 0)
        log("Screenshot failed, error code: " + std::to_string(result), result);
    else
        log("Screenshot saved: " + path, 0);
}

void CanvasCapture::onVideoFrameComing(AVFrame *frame)
{
    // Every receiver gets this same Frame, marked as pool 9999's, carrying the enabled flag as it
    // is now.
    auto shared = std::make_shared<vx::Frame>(vx::FrameType::Video);
    shared->index = kPoolIndex;
    shared->frame = frame;
    shared->pts = frame ? frame->pts : 0;
    shared->enabled = isVideoEnabled();
    shared->pooled = true;
    // Held while sending, so insertVideoSender and removeVideoSender wait for the delivery to end.
    std::lock_guard lock(sendersMutex_);
    vx::sendToLiveSenders(videoSenders_, shared);
}

bool getOutputColorInfo(AVColorSpace *colorSpace, AVColorRange *colorRange)
{
    video_t *video = engineVideo();
    if (!video)
        return false;
    const video_output_info *info = video_output_get_info(video);
    if (!info)
        return false;
    // Either pointer may be null to skip it; only a 601 output maps to SMPTE 170M, any other
    // colour space to BT.709.
    if (colorSpace)
        *colorSpace = info->colorspace == VIDEO_CS_601 ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
    if (colorRange)
        *colorRange = info->range == VIDEO_RANGE_FULL ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    return true;
}
