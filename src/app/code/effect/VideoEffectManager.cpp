/*
 * A per-camera frame pipeline between capture and the OBS engine. startWork creates an input
 * stream whose consumer runs processFrame. processFrame applies the optional perspective
 * correction, takes a pending screenshot, submits the result to the inject pacer and passes the
 * uncorrected frame to the live senders. The pacer later calls forwardFrameToObs, which converts
 * the frame into the engine's layout and outputs it on the source found by uuid. Corner set-ups
 * and the toggle arrive as global signals and reach the stream thread under perspectiveMutex; the
 * source, stream, senders and screenshot path each have their own mutex.
 */
#include "VideoEffectManager.h"

#include "FrameUtils.h"
#include "app/code/controller/media/CapturerSupport.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/obs_core/CanvasChange.h"
#include "app/code/obs_core/ObsFrameTapFilter.h"
#include "app/code/obs_core/ObsInjectPacer.h"
#include "app/code/obs_core/obs_compat.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QVariantList>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

// Stage numbers passed to LatencyTracker with each frame's pts: taken from the queue, effect done,
// handed to the engine.
constexpr int kStageDequeued = 4;
constexpr int kStageEffectDone = 5;
constexpr int kStageIntoEngine = 6;
// Of the calls without a source, every this many logs once.
constexpr std::uint64_t kMissingSourceLogEvery = 100;

video_format engineFormat(int format)
{
    // The J formats share their plane layout with the plain ones; their full range is set
    // separately by isFullRange. Any unlisted format gives VIDEO_FORMAT_NONE, which toEngineFrame
    // refuses.
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        return VIDEO_FORMAT_I420;
    case AV_PIX_FMT_NV12:
        return VIDEO_FORMAT_NV12;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        return VIDEO_FORMAT_I422;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
        return VIDEO_FORMAT_I444;
    case AV_PIX_FMT_YUYV422:
        return VIDEO_FORMAT_YUY2;
    case AV_PIX_FMT_UYVY422:
        return VIDEO_FORMAT_UYVY;
    case AV_PIX_FMT_BGRA:
        return VIDEO_FORMAT_BGRA;
    case AV_PIX_FMT_RGBA:
        return VIDEO_FORMAT_RGBA;
    case AV_PIX_FMT_BGR0:
        return VIDEO_FORMAT_BGRX;
    default:
        return VIDEO_FORMAT_NONE;
    }
}

bool isFullRange(const AVFrame *frame)
{
    // The J formats are full range by definition. Any other format follows the frame's range tag,
    // so an unspecified range counts as partial.
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

video_colorspace engineColorspace(const AVFrame *frame)
{
    // Only BT.709 and the two 601 tags are mapped; every other tag, unspecified included, uses the
    // engine default.
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return VIDEO_CS_709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return VIDEO_CS_601;
    default:
        return VIDEO_CS_DEFAULT;
    }
}

// The engine's view of the frame's planes; the engine copies the picture
// during the output call.
bool toEngineFrame(const AVFrame *frame, obs_source_frame2 &out)
{
    out = {};
    out.format = engineFormat(frame->format);
    if (out.format == VIDEO_FORMAT_NONE)
        return false;
    // Only plane pointers are copied, not pixels. The loop stops at the smaller of the two array
    // sizes, and a negative line size becomes 0.
    for (int plane = 0; plane < MAX_AV_PLANES && plane < AV_NUM_DATA_POINTERS; ++plane) {
        out.data[plane] = frame->data[plane];
        out.linesize[plane] = frame->linesize[plane] > 0 ? uint32_t(frame->linesize[plane]) : 0;
    }
    out.width = uint32_t(frame->width);
    out.height = uint32_t(frame->height);
    out.range = isFullRange(frame) ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL;
    // This call comes after out.range is set because it reads that value to pick the matrix and
    // limits.
    video_format_get_parameters_for_format(engineColorspace(frame), out.range, out.format, out.color_matrix,
                                           out.color_range_min, out.color_range_max);
    return true;
}

} // namespace

VideoEffectManager::VideoEffectManager(unsigned int deviceIndex, const QString &obsSourceUuid, QObject *parent)
    : QObject(parent), index(deviceIndex), sourceUuid(obsSourceUuid)
{
    // The source is looked up at once, so frames can be forwarded as soon as work starts. Both
    // signals are filtered by camera index in their handlers.
    getObsSource();
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    connect(bus, &VXGlobalSignalSlot::sigManualWhiteBoardChecked, this,
            &VideoEffectManager::onManualWhiteBoardChecked);
    connect(bus, &VXGlobalSignalSlot::sigWhiteBoardToggled, this, &VideoEffectManager::onWhiteBoardToggled);
}

VideoEffectManager::~VideoEffectManager()
{
    // stopWork stops the stream and the pacer channel first, so no frame uses obsSrc_ after it is
    // cleared here.
    stopWork();
    std::lock_guard lock(sourceMutex);
    obsSrc_ = nullptr;
}

void VideoEffectManager::getObsSource()
{
    std::lock_guard lock(sourceMutex);
    // Cleared first, so a failed lookup keeps no source from an earlier uuid. The next valid frame
    // configures the new source again.
    obsSrc_ = nullptr;
    sourceConfigured = false;
    if (sourceUuid.isEmpty() || !obs_initialized())
        return;
    OBSSourceAutoRelease source = obs_get_source_by_uuid(sourceUuid.toUtf8().constData());
    if (!source) {
        qWarning() << "VideoEffectManager: no engine source for uuid:" << sourceUuid << "camIndex:" << index;
        return;
    }
    // Unbuffered: the engine shows each async frame as it arrives. Only network cameras get the
    // frame tap.
    obs_source_set_async_unbuffered(source, true);
    if (NetDeviceManager::isNetDeviceIndex(index))
        ObsFrameTap::attachTo(source);
    obsSrc_ = source.Get();
}

QString VideoEffectManager::obsSourceUuid() const
{
    std::lock_guard lock(sourceMutex);
    return sourceUuid;
}

void VideoEffectManager::setObsSourceUuid(const QString &uuid)
{
    {
        std::lock_guard lock(sourceMutex);
        // The same uuid keeps the current lookup.
        if (uuid == sourceUuid)
            return;
        sourceUuid = uuid;
    }
    // getObsSource locks sourceMutex itself, so it is called only after the inner scope has
    // released it.
    getObsSource();
}

void VideoEffectManager::onManualWhiteBoardChecked(uint deviceIndex, const QVariant &pointData)
{
    if (deviceIndex != index)
        return;
    const QVariantList points = pointData.toList();
    PerspectiveCorrector::Corners setup;
    // Exactly four entries, each convertible to a point; the loop stops at the first one that is
    // not.
    bool readable = points.size() == int(setup.size());
    for (int i = 0; readable && i < points.size(); ++i) {
        readable = points[i].canConvert<QPointF>();
        setup[std::size_t(i)] = points[i].toPointF();
    }
    if (!readable || !PerspectiveCorrector::isValidSetup(setup)) {
        qWarning() << "VideoEffectManager: area refused, not four points of a convex area inside the frame, camIndex:"
                   << index << pointData;
        return;
    }
    qInfo() << "VideoEffectManager: area set, correction on, camIndex:" << index << pointData;
    std::lock_guard lock(perspectiveMutex);
    // The set-up is only staged here; correctPerspective picks it up on the stream thread, so the
    // table is never rebuilt during a remap. hasSetup lets later toggles turn correction back on.
    pendingSetup = setup;
    hasSetup = true;
    correctionOn = true;
}

void VideoEffectManager::onWhiteBoardToggled(uint deviceIndex, bool checked)
{
    if (deviceIndex != index)
        return;
    std::lock_guard lock(perspectiveMutex);
    // Turning on needs a set-up received earlier; without one the toggle leaves correction off.
    correctionOn = checked && hasSetup;
    qInfo() << "VideoEffectManager: correction" << (correctionOn ? "on" : "off") << "camIndex:" << index;
}

bool VideoEffectManager::isCorrectionOn() const
{
    std::lock_guard lock(perspectiveMutex);
    return correctionOn;
}

AVFrame *VideoEffectManager::correctPerspective(AVFrame *input)
{
    bool on = false;
    {
        std::lock_guard lock(perspectiveMutex);
        // A staged set-up replaces the active corners and drops the old table, so the next frame
        // builds a new one.
        if (pendingSetup) {
            corners = pendingSetup;
            pendingSetup.reset();
            corrector.reset();
        }
        on = correctionOn;
    }
    // When correction is off or has never been set up, the frame passes through unchanged.
    if (!on || !corners)
        return input;
    // A new size needs a new table.
    if (!corrector.fits(input) && !corrector.build(*corners, input)) {
        qWarning() << "VideoEffectManager: no correction table for a" << input->width << "x" << input->height
                   << "frame of format" << input->format << ", correction off, camIndex:" << index;
        // Switching correction off stops a failed build from being retried, with a warning, on
        // every frame until a new set-up or toggle arrives.
        std::lock_guard lock(perspectiveMutex);
        // A set-up that came meanwhile gets its own try.
        if (!pendingSetup)
            correctionOn = false;
        return input;
    }
    AVFrame *corrected = corrector.remap(input);
    // A failed remap falls back to the input for this frame only; correction stays on.
    return corrected ? corrected : input;
}

void VideoEffectManager::setVideoEnabled(bool enabled)
{
    videoEnabled = enabled;
}

bool VideoEffectManager::isVideoEnabled()
{
    return videoEnabled;
}

vx::FrameSenderHandle VideoEffectManager::getVideoReceiver()
{
    std::lock_guard lock(streamMutex);
    // A null handle while not working tells callers there is no stream to submit to.
    return inputStream ? vx::FrameSenderHandle(inputStream) : vx::FrameSenderHandle();
}

void VideoEffectManager::insertVideoSender(vx::FrameSenderHandle sender)
{
    vx::insertLiveSender(senders, sendersMutex, std::move(sender));
}

void VideoEffectManager::removeVideoSender(vx::FrameSenderHandle sender)
{
    vx::removeLiveSender(senders, sendersMutex, sender);
}

void VideoEffectManager::startWork()
{
    std::lock_guard lock(streamMutex);
    // A second start keeps the existing stream and pacer registration.
    if (inputStream)
        return;
    inputStream = std::make_shared<vx::Stream<vx::FramePtr>>();
    // The channel is registered before the stream starts, so the first processed frame already has
    // a channel to go to.
    ObsInjectPacer::getInstance().registerChannel(index, [this](AVFrame *frame) { forwardFrameToObs(frame); });
    inputStream->start([this](vx::FramePtr &&frame) { processFrame(frame); });
    working = true;
}

void VideoEffectManager::stopWork()
{
    std::shared_ptr<vx::Stream<vx::FramePtr>> stream;
    {
        std::lock_guard lock(streamMutex);
        // Once the stream is taken out under the lock, getVideoReceiver returns a null handle.
        stream.swap(inputStream);
        working = false;
    }
    if (stream) {
        // Joined outside the lock: the consumer may be asking for the receiver.
        stream->stop();
        // After the join no frame is submitted any more; after the channel
        // goes no delivery reaches forwardFrameToObs.
        ObsInjectPacer::getInstance().unregisterChannel(index);
        OBSSource source;
        {
            std::lock_guard lock(sourceMutex);
            source = obsSrc_;
        }
        if (source) {
            // A null frame clears the source's picture, so the engine stops showing the last
            // frame; the canvas is then marked as changed.
            obs_source_output_video2(source, nullptr);
            canvas_change::markChanged();
        }
    }
    std::lock_guard lock(screenshotMutex);
    // A screenshot still waiting will no longer be taken, so it is reported as failed with its
    // path.
    if (!pendingScreenshot.isEmpty()) {
        const QString path = pendingScreenshot;
        pendingScreenshot.clear();
        emit sigScreenshotSaved(index, false, path);
    }
}

bool VideoEffectManager::isWorking() const
{
    return working;
}

void VideoEffectManager::requestScreenshot(const QString &saveDir, const QString &fileName, const QString &format)
{
    // Example: folder d, name shot and an empty format give d/shot.jpeg.
    const QString suffix = format.isEmpty() ? QStringLiteral("jpeg") : format;
    const QString path = QDir(saveDir).filePath(fileName + QLatin1Char('.') + suffix);
    std::lock_guard lock(screenshotMutex);
    // Only one request is kept: a newer request reports the earlier one as failed and replaces it.
    if (!pendingScreenshot.isEmpty())
        emit sigScreenshotSaved(index, false, pendingScreenshot);
    pendingScreenshot = path;
}

void VideoEffectManager::processFrame(const vx::FramePtr &frame)
{
    // Empty holders are dropped before any latency mark.
    if (!frame || !frame->frame)
        return;
    LatencyTracker::getInstance().mark(kStageDequeued, frame->pts);

    // The result is either the input or the corrector's work frame, which stays valid until the
    // next correctPerspective call on this thread.
    AVFrame *result = correctPerspective(frame->frame);
    LatencyTracker::getInstance().mark(kStageEffectDone, frame->pts);

    QString screenshot;
    {
        std::lock_guard lock(screenshotMutex);
        // The swap takes the request and clears it in one step, so each request is served by
        // exactly one frame.
        screenshot.swap(pendingScreenshot);
    }
    if (!screenshot.isEmpty()) {
        // The picture saved is the corrected one the engine receives; its folder is created first,
        // and a return code of 0 counts as saved.
        QDir().mkpath(QFileInfo(screenshot).absolutePath());
        const int rc = saveFrameAsImage(result, screenshot.toStdString());
        emit sigScreenshotSaved(index, rc == 0, screenshot);
    }

    // The pacer copies the picture: the frame goes on to the senders as is.
    ObsInjectPacer::getInstance().submitFrame(index, result);
    std::lock_guard lock(sendersMutex);
    // Senders are served under sendersMutex, so insert and remove cannot change the list during
    // the send.
    vx::sendToLiveSenders(senders, frame);
}

void VideoEffectManager::forwardFrameToObs(AVFrame *frame)
{
    OBSSource source;
    {
        std::lock_guard lock(sourceMutex);
        // The source is copied under the lock and used without it, so a concurrent
        // setObsSourceUuid only affects later frames.
        source = obsSrc_;
    }
    if (!source) {
        if (missingSourceCalls.fetch_add(1) % kMissingSourceLogEvery == 0)
            qWarning() << "obsSrc_ is nullptr, camIndex:" << index;
        return;
    }
    if (!frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0) {
        qCritical() << "Invalid frame for OBS: data=" << (frame ? static_cast<const void *>(frame->data[0]) : nullptr)
                    << "width=" << (frame ? frame->width : 0) << "height=" << (frame ? frame->height : 0)
                    << "camIndex:" << index;
        return;
    }
    // The first valid frame after a lookup configures the source from its transfer characteristic;
    // a false result makes the next frame try again.
    if (!sourceConfigured)
        sourceConfigured = configureSourceTransfer(source, frame->color_trc);

    obs_source_frame2 out;
    if (!toEngineFrame(frame, out)) {
        qCritical() << "Invalid frame for OBS: data=" << static_cast<const void *>(frame->data[0])
                    << "unsupported format" << frame->format << "camIndex:" << index;
        return;
    }
    // pts is treated as milliseconds and scaled to the engine's nanoseconds: a pts of 40 becomes
    // 40000000.
    out.timestamp = uint64_t(frame->pts) * 1000000ULL;
    obs_source_output_video2(source, &out);
    LatencyTracker::getInstance().mark(kStageIntoEngine, frame->pts);
}
