#pragma once

// The audio/video synchroniser between the media controller and the
// encoders. Its owner (a recorder with one file output, or a stream pusher
// with one output per URL) pushes decoded audio and video frames into it;
// the syncer lays both on one timeline, fills holes with silence or repeated
// pictures, drops early, late and duplicate audio, removes the audio
// source's clock drift, converts the audio to the encoders' format, cuts a
// recording into segments when asked, and feeds one VXEncoder per output.
//
// Threads: the owner's audio and video consumer threads call the intake;
// the syncer runs a video send thread, an audio send thread and (with
// audioCompFlags_ bit value 2) an audio check thread. videoMtx_ is always
// taken before audioMtx_; encoder calls, the opening of an output included,
// run with neither held. Callbacks to
// the owner run on the syncer's threads and must not call back into it.

#include "VXEncoder.h"
#include "ffmpeg_compat.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SwrContext;
struct SwsContext;
struct AVAudioFifo;

namespace vx::ffmpeg {

// A queued video frame.
class VXAVFrame
{
public:
    VXAVFrame() = default;
    ~VXAVFrame();
    VXAVFrame(const VXAVFrame &) = delete;
    VXAVFrame &operator=(const VXAVFrame &) = delete;

    AVFrame *frame_ = nullptr;
    // 1 = the wrapper owns the frame and frees it.
    int type_ = -1;
    int cameraIndex_ = 0;
};

} // namespace vx::ffmpeg

// What went wrong, in the errType of an error record.
enum PusherErrType_E : int
{
    NoError = 0,
    // An output (or a segment file) could not be opened.
    OpenFailed = 1,
    VideoWriteFailed = 2,
    AudioWriteFailed = 3,
    // The syncer or an output's encoder could not be initialised.
    InitFailed = 4,
};

// The error record of an event, and the error result of addOutput: errType
// is a PusherErrType_E, errCode an FFmpeg error code or -1.
struct PusherErrInfo_T
{
    int errType = NoError;
    int errCode = 0;
};

enum PusherEvent_E : int
{
    PUSHER_EVENT_VIDEO_RECEIVED = 1,
    PUSHER_EVENT_VIDEO_ACCEPTED = 2,
    PUSHER_EVENT_VIDEO_WRITE_ERROR = 3,
    PUSHER_EVENT_AUDIO_RECEIVED = 4,
    PUSHER_EVENT_AUDIO_ACCEPTED = 5,
    PUSHER_EVENT_AUDIO_WRITE_ERROR = 6,
    PUSHER_EVENT_SEGMENT_COMPLETED = 10,
    PUSHER_EVENT_SEGMENT_ERROR = 11,
};

class VXSyncer
{
public:
    using EventCallback = std::function<void(std::string, PusherEvent_E, const PusherErrInfo_T &)>;
    using DurationCallback = std::function<void(std::string, std::uint64_t)>;
    // The monotonic clock of the syncer, in nanoseconds.
    using SteadyClock = std::function<std::int64_t()>;
    // Runs on the video send thread before a segment's file is opened.
    using SegmentOpenHook = std::function<void(const std::string &path)>;

    // audioCompFlags: bit value 1 fills every audio hole longer than half a
    // frame at once; 2 runs the audio check thread; 4 stamps audio by the
    // sample counter instead of the arrival timestamps.
    VXSyncer(bool videoCompensate, int audioCompFlags, std::string name);
    // audioCompensate true is flags 7, false is 0.
    VXSyncer(bool videoCompensate, bool audioCompensate, std::string name);
    virtual ~VXSyncer();

    VXSyncer(const VXSyncer &) = delete;
    VXSyncer &operator=(const VXSyncer &) = delete;

    // Opens one output; the first also initialises the syncer and starts its
    // threads. segmentDurationS > 0 cuts the recording into files of that
    // length, opened by the video send thread. On false *err says why.
    bool addOutput(std::string url, const EncoderConfig *config, PusherErrInfo_T *err, int segmentDurationS);
    // Stops and forgets the output (with segmenting: every output); stops
    // the syncer when none is left.
    bool removeOutput(std::string url);
    std::string currentOutputPath();
    // Makes the blocking network output of the latest output, and of an
    // output being opened, return at once.
    void interruptOutput();

    // Takes ownership. Audio: packed S32, 48 kHz, the input layout, pts in ms.
    void pushAudioFrame(AVFrame *frame);
    // Takes ownership. YUV420P, time base 1/1000, pts in ms.
    void pushVideoFrame(int cameraIndex, AVFrame *frame);
    // The next accepted audio frame follows a capture overrun.
    void notifyXrun();

    void setAudioDropPpm(double ppm);
    void setAudioEnabled(bool enabled);
    void setEventCallback(EventCallback callback);
    void setDurationCallback(DurationCallback callback);
    // Replaces the monotonic clock; only before the first addOutput.
    void setSteadyClock(SteadyClock nowNs);
    // Lets a test hold a segment's open as a slow disk would; only before
    // the first addOutput.
    void setSegmentOpenHook(SegmentOpenHook hook);

private:
    using FramePtr = std::shared_ptr<vx::ffmpeg::VXAVFrame>;
    using EncoderPtr = std::shared_ptr<VXEncoder>;

    std::int64_t steadyNs() const;
    std::int64_t steadyMs() const { return steadyNs() / 1'000'000; }
    void log(const std::string &message, int code = 0) const;

    // Start (first output).
    bool init(const EncoderConfig *config);
    bool initAudioFifo();
    bool initResampler();
    bool allocAudioFrames();
    bool allocVideoFrame(int width, int height);
    void startEncodeThread();
    void clearVideoQueue();
    void notifyEvent(std::string url, PusherEvent_E event, int code);
    void notifyEventLocked(std::string url, PusherEvent_E event, int code);
    // Event 3 or 6 with {type, -1} for every output, when a send thread ends.
    void notifySendThreadFailure(PusherEvent_E event);

    // Audio threads and conversion.
    void audioSendThread();
    void audioCheckFunc_();
    int takeDropSample();
    bool convertAudioChunk(AVFrame *in, int nbSamples);
    std::vector<EncoderPtr> snapshotEncoders() const;

    // Intake.
    void handleAudioGap(std::int64_t pts, std::int64_t dur);
    void logLedgerSync(std::int64_t pts, std::int64_t t);

    // Output side.
    void videoSendThread();
    bool processVideoFrame(std::unique_lock<std::mutex> &lock, const FramePtr &frame, bool mainLoop, bool &endThread);
    bool videoSwscale(const FramePtr &frame);
    void fillVideoGap(std::unique_lock<std::mutex> &lock, std::int64_t pts);
    void writeVideoToOutputs(std::unique_lock<std::mutex> &lock);
    void writeAudioChunk(std::vector<EncoderPtr> &outputs);
    void writeAudioToOutputs();
    bool writeSilence(std::int64_t ms);
    bool pushAudioToFifo(AVFrame *frame);
    bool fifoOverflowDrop();
    void logFrameStats();

    // Segments.
    std::string newSegmentPath() const;
    bool openFirstSegment();
    void checkSegmentThreshold();
    void rotateSegment(std::int64_t elapsedMs);

    // End.
    void stop();
    void stopEncodeThread();
    void releaseResources();

    bool videoCompensate_;
    int audioCompFlags_;
    int fps_ = 0;
    int targetWidth_ = 0;
    int targetHeight_ = 0;
    int swsSrcWidth_ = 0;
    int swsSrcHeight_ = 0;
    AVSampleFormat outSampleFmt_ = AV_SAMPLE_FMT_FLTP;
    AVSampleFormat inSampleFmt_ = AV_SAMPLE_FMT_S32;
    int outSampleRate_ = 48000;
    int dstNbSamples_ = 1024;
    int inSampleRate_ = 48000;
    AVChannelLayout inChLayout_{};
    AVChannelLayout outChLayout_{};
    SwrContext *swrCtx_ = nullptr;
    std::atomic<double> audioDropPpm_{0.0};
    double dropAccum_ = 0.0;
    std::int64_t compAppliedCnt_ = 0;
    std::int64_t swrShortCnt_ = 0;
    std::int64_t swrStaleCnt_ = 0;
    std::int64_t compErrCnt_ = 0;
    SwsContext *swsCtx_ = nullptr;
    AVFrame *outVFrame_ = nullptr;
    AVFrame *outAFrame_ = nullptr;
    // Written by the video intake, read by the audio side.
    std::atomic<std::int64_t> videoPtsFirst_{0};
    std::atomic<std::int64_t> videoPtsRecvPre_{0};
    std::int64_t videoPtsSendPre_ = 0;
    bool videoSendStarted_ = false;
    std::uint64_t videoDropCnt_ = 0;
    std::uint64_t videoCompensateCnt_ = 0;
    std::uint64_t videoDupPtsSkipCnt_ = 0;
    std::int64_t videoCompSkipCnt_ = 0;
    std::int64_t compSkipLogPts_ = 0;
    std::int64_t audioPtsBase_ = 0;
    std::int64_t audioElapsedBase_ = 0;
    std::int64_t audioPtsOriginPre_ = 0;
    std::int64_t audioPtsWritePreEnd_ = 0;
    std::int64_t fifoWriteSamples_ = 0;
    std::int64_t audioWriteNbSamples_ = 0;
    std::uint64_t audioDropCnt_ = 0;
    std::int64_t silenceSamplesCnt_ = 0;
    std::uint64_t videoMicroSpliceCnt_ = 0;
    int fwdJumpStreak_ = 0;
    std::int64_t fwdDropRing_[4] = {};
    int fwdDropRingPos_ = 0;
    std::int64_t realMs_ = 0;
    std::int64_t fillXrunMs_ = 0;
    std::int64_t fillAvDeltaMs_ = 0;
    std::int64_t fillMidGapMs_ = 0;
    std::int64_t fillTimeoutMs_ = 0;
    std::int64_t capLeakMs_ = 0;
    std::int64_t dropBackMs_ = 0;
    std::int64_t dropBackCnt_ = 0;
    std::int64_t unfilledMs_ = 0;
    std::int64_t avdCapSkipMs_ = 0;
    std::int64_t avdCapSkipCnt_ = 0;
    std::int64_t avdRbSupMs_ = 0;
    std::int64_t avdRbSupCnt_ = 0;
    std::int64_t spliceMs_ = 0;
    std::int64_t spliceCnt_ = 0;
    std::int64_t rectifyMs_ = 0;
    std::int64_t rectifyCnt_ = 0;
    std::int64_t lastLedgerLogMs_ = 0;
    std::int64_t firstAudioPtsRebased_ = -1;
    std::int64_t firstAudioSteadyMs_ = -1;
    std::int64_t vInstMs_ = 0;
    std::int64_t aInstMs_ = 0;
    std::int64_t audioOutSamples_ = 0;
    std::int64_t aInFrames_ = 0;
    std::int64_t aInSamples_ = 0;
    std::uint64_t aInDupCnt_ = 0;
    std::uint64_t aInOddCnt_ = 0;
    std::int64_t prevAudioPts_ = -1;
    int firstAudioNbSamples_ = 0;
    std::int64_t fwdDropCnt_ = 0;
    std::int64_t fwdDropMs_ = 0;
    std::int64_t realSamples_ = 0;
    std::int64_t vWall0Ms_ = -1;
    bool anchorLogged_ = false;
    std::int64_t roundErrUsTotal_ = 0;
    std::int64_t roundErrPosCnt_ = 0;
    std::int64_t roundErrNegCnt_ = 0;
    std::int64_t roundErrZeroCnt_ = 0;
    std::int64_t nbSmpMin_ = -1;
    std::int64_t nbSmpMax_ = 0;
    std::int64_t acceptedPtsRing_[64] = {};
    int acceptedPtsRingPos_ = 0;
    std::int64_t dupHitCnt_ = 0;
    std::int64_t dupMissCnt_ = 0;
    std::int64_t dupMissMs_ = 0;
    std::int64_t arrivalGapMinMs_ = -1;
    std::int64_t arrivalGapMaxMs_ = 0;
    std::int64_t lastArrivalMs_ = -1;
    std::int64_t fifoWriteRealSamples_ = 0;
    std::int64_t fifoWriteSilenceSamples_ = 0;
    std::int64_t fifoDrainMs_ = 0;
    std::int64_t wobbleLastGapMs_ = -1;
    int wobbleStreak_ = 0;
    std::atomic<std::int64_t> rebuildWindowStartMs_{0};
    std::int64_t lastStatTimeNs_ = 0;
    int currentCameraIndex_ = 0;
    std::int64_t audioTimeoutRefNs_ = 0;
    std::atomic<bool> audioEnabled_{true};
    bool videoEnabled_ = true;
    std::atomic<bool> running_{false};
    std::atomic<bool> encodeFatal_{false};
    std::atomic<bool> xrunPending_{false};
    std::atomic<bool> encodeThreadRunning_{false};
    std::thread videoSendThread_;
    std::thread audioSendThread_;
    std::thread audioCheckThread_;
    // Wakes the audio check thread from its pause when the threads stop.
    std::mutex checkMtx_;
    std::condition_variable checkCv_;
    std::uint8_t *silenceBuf_[8] = {};
    std::deque<FramePtr> videoQueue_;
    std::condition_variable videoCv_;
    AVAudioFifo *audioFifo_ = nullptr;
    std::condition_variable audioCv_;
    AVFrame *fifoReadFrame_ = nullptr;
    std::atomic<std::uint64_t> recvVideoFrames_{0};
    std::atomic<std::uint64_t> sentVideoFrames_{0};
    std::atomic<std::uint64_t> recvAudioFrames_{0};
    std::atomic<std::uint64_t> sentAudioFrames_{0};
    mutable std::mutex videoMtx_;
    mutable std::mutex audioMtx_;
    // Held from the conversion of a chunk into outAFrame_ until it has been
    // written, so that the segment drain never overlaps the audio send
    // thread's last write to the closing encoder. Taken after audioMtx_.
    std::mutex audioOutMtx_;
    std::map<std::string, EncoderPtr> encoders_;
    EncoderPtr activeEncoder_;
    // The encoder addOutput is opening, outside the syncer's locks.
    EncoderPtr openingEncoder_;
    // Guards activeEncoder_ and openingEncoder_, which interruptOutput reads
    // from any thread. Taken alone.
    std::mutex activeMtx_;
    // Serialises addOutput; taken before videoMtx_.
    std::mutex addMtx_;
    std::string name_;
    int segmentDurationMs_ = 0;
    std::int64_t videoSegBasePts_ = 0;
    std::int64_t audioSegBaseSamples_ = 0;
    std::string segBasePath_;
    std::string segDirHead_;
    std::string segExt_;
    EncoderConfig segConfig_;
    int segmentIndex_ = 0;
    std::int64_t segVideoFrames_ = 0;
    std::int64_t segAudioFrames_ = 0;
    std::int64_t noEncAudioDropCnt_ = 0;
    // Set while the first segment's file opens: the audio send thread leaves
    // the FIFO alone, so the audio captured meanwhile goes into that file.
    bool firstSegmentOpening_ = false;
    std::int64_t segSilenceBaseSamples_ = 0;
    bool videoRecvNotified_ = false;
    bool videoAcceptNotified_ = false;
    bool audioRecvNotified_ = false;
    bool audioAcceptNotified_ = false;
    std::map<std::string, std::int64_t> firstWrittenPts_;
    std::map<std::string, std::int64_t> lastProgressPts_;
    EventCallback eventCallback_;
    // Innermost lock: events also come from the audio send thread, which
    // holds neither syncer mutex while it writes.
    std::mutex callbackMtx_;
    DurationCallback durationCallback_;
    std::int64_t normalVideoPtsFirst_ = 0;
    bool videoDropDone_ = false;
    SteadyClock steadyClock_;
    SegmentOpenHook segmentOpenHook_;
};
