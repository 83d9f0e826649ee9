#pragma once

// What the media recorder and the stream pusher share: both feed the frames
// of their two input streams into a synchroniser of the capture framework and
// pass its reports on as Qt signals, which the media controller receives
// through queued connections.

#include "VXSyncer.h"
#include "app/code/controller/media/VXFrame.h"
#include "app/code/tool/container/VXStream.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

Q_DECLARE_METATYPE(PusherEvent_E)
Q_DECLARE_METATYPE(PusherErrType_E)
Q_DECLARE_METATYPE(PusherErrInfo_T)

namespace vx {

using FrameStream = Stream<FramePtr>;

// Makes the synchroniser's records known to queued connections. Any thread,
// any number of calls.
void registerSyncerMetaTypes();

// The consumer handlers. The synchroniser gets a new reference to the
// AVFrame (no copy of the picture or the samples) and frees it itself.
// Frames of the other kind, null pointers and frames without an AVFrame are
// dropped; so is everything while there is no synchroniser.
void feedSyncerAudio(VXSyncer *syncer, const FramePtr &frame);
void feedSyncerVideo(VXSyncer *syncer, const FramePtr &frame);

// Creates the streams that do not exist yet and starts the audio stream,
// then the video stream, with handlers that feed the synchroniser held in
// `syncer` at the time of each frame. The owner replaces `syncer` only
// while both streams are stopped (their start and join order the accesses).
void startSyncerInputs(std::shared_ptr<FrameStream> &audio, std::shared_ptr<FrameStream> &video,
                       const std::shared_ptr<VXSyncer> &syncer);
// Stops the audio stream, then the video stream, where they exist: their
// consumer threads are joined and what they had queued is dropped.
void stopSyncerInputs(const std::shared_ptr<FrameStream> &audio, const std::shared_ptr<FrameStream> &video);
// True when both streams exist and run.
bool syncerInputsRunning(const std::shared_ptr<FrameStream> &audio, const std::shared_ptr<FrameStream> &video);

// Passes a changed audio-enabled flag on to a running synchroniser; turning
// audio back on marks the silence since as a gap to fill.
void forwardAudioEnabled(VXSyncer *syncer, bool enabled);

// The log lines of the synchroniser's two callbacks. A URL may carry a
// stream key, so it is logged redacted.
void logSyncerEvent(const std::string &url, PusherEvent_E event, const PusherErrInfo_T &info);
void logSyncerTime(const std::string &url, std::uint64_t ms);

// Installs the synchroniser's event and progress callbacks: each logs and
// then emits the owner's sigEventRecv or sigTimeRecv with the full URL. The
// callbacks run on the synchroniser's threads (the first-frame events on the
// caller of its push functions).
template <typename Owner>
void connectSyncerReports(VXSyncer &syncer, Owner *owner)
{
    syncer.setEventCallback([owner](std::string url, PusherEvent_E event, const PusherErrInfo_T &info) {
        logSyncerEvent(url, event, info);
        emit owner->sigEventRecv(QString::fromStdString(url), event, static_cast<PusherErrType_E>(info.errType),
                                 info.errCode);
    });
    syncer.setDurationCallback([owner](std::string url, std::uint64_t ms) {
        logSyncerTime(url, ms);
        emit owner->sigTimeRecv(QString::fromStdString(url), static_cast<qulonglong>(ms));
    });
}

} // namespace vx
