/*
 * Implements the glue shared by the recorder and the pusher: handlers that pass each frame's
 * AVFrame to the synchroniser, start and stop helpers for the audio and video FrameStreams, and
 * the log lines for the synchroniser's callbacks. The handlers reach the synchroniser through a
 * pointer to the owner's shared_ptr rather than a copy. The owner must therefore keep that
 * shared_ptr alive and unchanged while either stream runs.
 */
#include "VXSyncerFeed.h"

#include "UrlRedaction.h"

#include <QDebug>

extern "C" {
#include <libavutil/frame.h>
}

#include <mutex>

namespace vx {

void registerSyncerMetaTypes()
{
    // call_once makes repeated or concurrent calls register the types a single time.
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<PusherEvent_E>("PusherEvent_E");
        qRegisterMetaType<PusherErrType_E>("PusherErrType_E");
        qRegisterMetaType<PusherErrInfo_T>("PusherErrInfo_T");
    });
}

void feedSyncerAudio(VXSyncer *syncer, const FramePtr &frame)
{
    if (!frame || frame->type != FrameType::Audio || !syncer)
        return;
    // The mixer's output restarted after an xrun: the missing stretch is a
    // gap, not a reason to shift what follows.
    if (frame->xrun)
        syncer->notifyXrun();
    if (frame->frame)
        syncer->pushAudioFrame(av_frame_clone(frame->frame));
}

void feedSyncerVideo(VXSyncer *syncer, const FramePtr &frame)
{
    if (!frame || frame->type != FrameType::Video || !syncer)
        return;
    if (frame->frame)
        syncer->pushVideoFrame(static_cast<int>(frame->index), av_frame_clone(frame->frame));
}

void startSyncerInputs(std::shared_ptr<FrameStream> &audio, std::shared_ptr<FrameStream> &video,
                       const std::shared_ptr<VXSyncer> &syncer)
{
    if (!audio)
        audio = std::make_shared<FrameStream>();
    if (!video)
        video = std::make_shared<FrameStream>();
    // Captures the address of the caller's shared_ptr, not a copy, so each frame uses whatever
    // synchroniser the owner holds at that moment. The captured pointer dangles if the owner's
    // shared_ptr dies before the streams stop.
    const std::shared_ptr<VXSyncer> *slot = &syncer;
    audio->start([slot](FramePtr &&frame) { feedSyncerAudio(slot->get(), frame); });
    video->start([slot](FramePtr &&frame) { feedSyncerVideo(slot->get(), frame); });
}

void stopSyncerInputs(const std::shared_ptr<FrameStream> &audio, const std::shared_ptr<FrameStream> &video)
{
    if (audio)
        audio->stop();
    if (video)
        video->stop();
}

bool syncerInputsRunning(const std::shared_ptr<FrameStream> &audio, const std::shared_ptr<FrameStream> &video)
{
    // A single running stream counts as not running; both must exist and be started.
    return audio && video && !audio->isStopped() && !video->isStopped();
}

void forwardAudioEnabled(VXSyncer *syncer, bool enabled)
{
    if (!syncer)
        return;
    syncer->setAudioEnabled(enabled);
    if (enabled)
        syncer->notifyXrun();
}

void logSyncerEvent(const std::string &url, PusherEvent_E event, const PusherErrInfo_T &info)
{
    // The event is logged as its integer value; only the log line is redacted.
    qInfo().noquote() << QStringLiteral("Pusher event, url:%1, event:%2, errType:%3, errCode:%4")
                             .arg(QString::fromStdString(redactStreamUrls(url)))
                             .arg(static_cast<int>(event))
                             .arg(info.errType)
                             .arg(info.errCode);
}

void logSyncerTime(const std::string &url, std::uint64_t ms)
{
    qDebug().noquote() << QStringLiteral("Pusher time, url:%1, time:%2")
                              .arg(QString::fromStdString(redactStreamUrls(url)))
                              .arg(static_cast<qulonglong>(ms));
}

} // namespace vx
