#pragma once

// Captures the live stream that one network device pushes over RIST: opens
// it through FFmpeg's network input, decodes the video into YUV420P frames of
// the device's frame pool and the audio into 48000 Hz interleaved signed
// 32-bit frames, lays both on one epoch-millisecond axis and hands them to the
// owner's callbacks on a capture thread of its own. Keeps a one-shot
// screenshot, frame counters and link statistics written as log lines.
// Created per capture, opened once, started once, stopped and destroyed.

#include "CaptureMediaInfo.h"
#include "ScreenshotRequest.h"
#include "VXIOInterrupt.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;
struct SwsContext;
class AudioDelayQueue;

// What the owner asks of a stream: the URL to listen on and the format it
// wants delivered.
struct StreamOpenParams
{
    std::string url;
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    std::int32_t fps = 30;
    std::int32_t sampleRate = 48000;
    std::int32_t channels = 2;
    std::int32_t audioDelayMs = 0;
};

// The pipeline delay of one stream kind (local now minus the mapped time)
// from its first frame on.
struct ResidualGauge
{
    bool started = false;
    std::int64_t firstResidualMs = 0;
    std::int64_t firstWallMs = 0;
    std::int64_t count = 0;
    std::int64_t windowMinResidualMs = std::numeric_limits<std::int64_t>::max();
};

class MediaCaptureImpl : public VXIOInterrupt
{
public:
    using LogCallback = std::function<void(const std::string &message, int code)>;
    using FrameCallback = std::function<void(AVFrame *)>;
    using ScreenshotCallback = std::function<void(const std::string &path, bool ok)>;
    using TimeoutCallback = std::function<void()>;
    // A clock reading: steady nanoseconds, or system milliseconds since
    // 1970-01-01 UTC; for the UTC offset, local time minus UTC in ms.
    using Clock = std::function<std::int64_t()>;
    using DecoderLookup = std::function<const AVCodec *(int codecId)>;

    enum class StreamKind
    {
        Video,
        Audio,
    };

    // Deadlines of the blocking FFmpeg calls and the pause after a read
    // time-out.
    static constexpr std::int64_t kOpenTimeoutUs = 10'000'000;
    static constexpr std::int64_t kProbeTimeoutUs = 5'000'000;
    static constexpr std::int64_t kReadTimeoutUs = 10'000'000;
    static constexpr std::chrono::milliseconds kTimeoutRetryPause{100};

    MediaCaptureImpl(std::uint32_t deviceIndex, const char *url, LogCallback logCallback);
    ~MediaCaptureImpl() override;

    // The video callback takes every frame over (a frame of the pool of the
    // device index); the audio frame is lent for the call only.
    void setVideoFrameCallback(const FrameCallback &callback);
    void setAudioFrameCallback(const FrameCallback &callback);
    void setLogCallback(const LogCallback &callback);
    // Called after two read time-outs in a row.
    void setRistTimeoutCallback(const TimeoutCallback &callback);
    void setScreenshotCallback(const ScreenshotCallback &callback);
    // The receive buffer in ms, as decimal text; used by the next open.
    void setRistBufferMs(const std::string &ms);

    bool open(const StreamOpenParams &params);
    // From any thread, while open runs or before it starts: the open gives
    // up at once and fails. Nothing once the open succeeded; stop ends that
    // capture.
    void cancelOpen();
    const CaptureMediaInfo *mediaInfo() const;
    // False for a negative delay or a stream without audio.
    bool setAudioDelayMs(int ms);
    void startCapture();
    void setAudioMuted(bool muted);
    // Arms a screenshot of the next delivered frame; empty texts choose the
    // default folder, a time-stamped name and PNG. The previous armed state.
    bool requestScreenshot(const std::string &dir, const std::string &name, const std::string &format);
    void printFrameCounters();
    // Ends and joins the capture thread and frees every FFmpeg object. A read
    // in progress is cut short: a device that stopped sending would hold the
    // stop for the whole read deadline. Not from inside a callback.
    void stop();

    // -1 when the stream has no audio or its decoder could not be set up.
    int audioStreamIndex() const;
    std::uint64_t videoFrameCount() const;
    std::uint64_t corruptVideoFrameCount() const;
    // Zeroes the video, audio and corrupt-video totals and the frames
    // delivered since start.
    void resetFrameCounters();

    // Test seams; production keeps the defaults. All before open.
    void setOpenTimeoutUs(std::int64_t us);
    void setProbeTimeoutUs(std::int64_t us);
    void setReadTimeoutUs(std::int64_t us);
    void setTimeoutRetryPause(std::chrono::milliseconds pause);
    void setSteadyClock(Clock nowNs);
    void setSystemClock(Clock epochMs);
    void setUtcOffsetSource(Clock offsetMs);
    void setVideoDecoderLookup(DecoderLookup lookup);
    // Runs inside stop() once the stop has been requested, before stop()
    // waits for the capture thread: the read the stop cuts short is then
    // answered while stop() is still under way.
    void setStopRequestedHook(std::function<void()> hook);
    // Rebuild the video decoder at the next video packet, as a sustained
    // rise of the capture delay does.
    void requestDecoderRebuild();

    // Local time minus UTC in ms, now, as the system's time zone says.
    static std::int64_t localUtcOffsetMs();

    // Tests only: the counters every capture of the process shares start
    // over, as in a fresh process.
    static void resetProcessStateForTests();

    // Steps of the capture thread, in the order the loop takes them. Public
    // so that tests can drive them with built packets and frames; the owner
    // never calls them.

    // Maps a device timestamp onto epoch ms; false in the fallback mode.
    bool mapDevicePts(std::int64_t devicePts, std::int64_t *outPtsMs, const char *kind);
    void handlePtsWrap(std::int64_t devicePts, const char *kind);
    // Puts a decoded frame on the epoch-ms axis (pts and time base 1/1000)
    // and returns its time.
    std::int64_t stampFrame(AVFrame *frame, const char *kind);

    void recordPacketLedger(StreamKind kind, const AVPacket *packet);
    void recordVideoArrival(const AVPacket *packet, std::int64_t arrivalNs);
    void recordCorruptPacket(const AVPacket *packet);
    void recordCorruptFrame(const AVFrame *frame);
    // A frame of the device's pool holding the picture in YUV420P at the
    // requested size, or null (the pool frame goes back then).
    AVFrame *convertVideoFrame(const AVFrame *decoded);
    // True when the picture lies so far behind the newest delivered one
    // that it is dropped.
    bool dropOutOfOrder(std::int64_t devicePts, std::int64_t ptsMs);
    void recordVideoSourceFrame(std::int64_t devicePts, std::int64_t ptsMs, const AVFrame *decoded);
    // The capture-delay latch: samples one delivered picture in 150.
    void latchCaptureDelay(std::int64_t ptsMs);
    void captureDelaySample(std::int64_t ptsMs, std::int64_t frameN);
    void noteDeliveredVideoFrame();
    void recordAudioSourceFrame(const AVFrame *frame);
    void logAudioFlow(std::int64_t ptsMs);
    void logFpsStats();
    void logArrivalStats();

private:
    struct PacketLedger
    {
        std::int64_t count = 0;
        std::int64_t firstPts = -1;
        std::int64_t lastPts = -1;
        std::int64_t gapSum = 0;
        std::int64_t noPtsCount = 0;
        std::int64_t corruptCount = 0;
        std::int64_t lastSummaryMs = 0;
        std::int64_t anomalyWindowStartMs = 0;
        std::int64_t anomalyCount = 0;
    };

    struct VideoSourceLedger
    {
        std::int64_t count = 0;
        std::int64_t firstPtsMs = -1;
        std::int64_t lastPtsMs = -1;
        std::int64_t gapSum = 0;
        std::int64_t lastSummaryMs = 0;
        std::int64_t anomalyWindowStartMs = 0;
        std::int64_t anomalyCount = 0;
        std::int64_t oooMaxPtsMs = -1;
        std::int64_t oooTotal = 0;
        std::int64_t burstNumber = 0;
        std::int64_t burstFrames = 0;
        std::int64_t burstMaxBehindMs = 0;
        std::int64_t burstStartMs = 0;
        std::int64_t lastOooMs = 0;
        std::int64_t burstKeptFrames = 0;
        std::int64_t burstMaxKeptGapMs = 0;
        std::int64_t lastKeptPtsMs = -1;
    };

    struct AudioSourceLedger
    {
        std::int64_t contentUs = 0;
        std::int64_t firstPtsMs = -1;
        std::int64_t lastPtsMs = -1;
        std::int64_t hiddenGapSum = 0;
        std::int64_t lastSummaryMs = 0;
    };

    // What belongs to one capture thread; a new thread starts from these
    // values.
    struct ThreadState
    {
        PacketLedger videoLedger;
        PacketLedger audioLedger;
        VideoSourceLedger videoSource;
        AudioSourceLedger audioSource;
        std::int64_t maxDeliveredPtsMs = -1;
        std::int64_t oooDropTotal = 0;
        std::int64_t oooDropLineWindowStartMs = 0;
        std::int64_t oooDropLineCount = 0;
        std::array<std::int64_t, 24> delayRing{};
        std::int32_t delayRingIndex = 0;
        std::int32_t delayRingCount = 0;
        std::int32_t riseStreak = 0;
        std::int64_t latchNormal = 0;
        std::int64_t latchSub = 0;
        std::int64_t latchHigh = 0;
        std::int64_t latchRebuilds = 0;
        std::int64_t latchCooldownSkips = 0;
        std::int64_t latchWarmupSkips = 0;
        std::int64_t latchTraceCount = 0;
        // Copies that failed for want of a matching picture, and the last
        // line about them.
        std::int64_t copyFailures = 0;
        std::int64_t copyFailureLineMs = -1;
    };

    static constexpr int kArrivalSamples = 256;

    void log(const std::string &message, int code);
    static int interruptCallback(void *opaque);
    std::int64_t steadyNs() const;
    std::int64_t steadyMs() const;
    std::int64_t epochMs() const;
    std::int64_t sinceStartMs() const;
    std::int64_t sinceFirstCorruptMs();

    bool openInput(const StreamOpenParams &params);
    bool findStreamInfo();
    // A context for the stream's decoder, opened; a failed step leaves what
    // it made in context for stop to free.
    bool openDecoder(const AVCodec *decoder, const AVStream *stream, AVCodecContext *&context, const std::string &kind);
    bool initVideoDecoder();
    bool initSwsContext(int srcW, int srcH, int srcFmt, int dstW, int dstH, int dstFmt);
    bool initAudioDecoder();
    bool initSwrContext(int inRate, int inFmt, int inChannels, int outRate, int outFmt, int outChannels);

    void captureLoop();
    // False when the key gate discarded the packet.
    bool handleVideoPacket(const AVPacket *packet, std::int64_t arrivalNs);
    void decodeVideoPacket(const AVPacket *packet);
    void deliverPicture(AVFrame *decoded);
    void decodeAudioPacket(const AVPacket *packet);
    void clearReadError();
    bool logAnomaly(std::int64_t &windowStartMs, std::int64_t &count);

    std::uint32_t deviceIndex_ = 0;
    std::string url_;
    std::string ristBufferMs_ = "500";
    AVFormatContext *fmtCtx_ = nullptr;
    std::int32_t videoIndex_ = -1;
    AVStream *videoStream_ = nullptr;
    AVCodecContext *videoCodecCtx_ = nullptr;
    SwsContext *swsCtx_ = nullptr;
    std::int32_t audioIndex_ = -1;
    AVStream *audioStream_ = nullptr;
    AVCodecContext *audioCodecCtx_ = nullptr;
    SwrContext *swrCtx_ = nullptr;
    std::mutex swrMutex_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t fps_ = 30;
    std::int32_t outSampleRate_ = 48000;
    std::int32_t outSampleFormat_;
    std::int32_t outChannels_ = 2;
    CaptureMediaInfo mediaInfo_;

    std::int64_t ptsOffsetMs_ = 0;
    bool ptsOffsetSet_ = false;
    std::int32_t ptsAxisMode_ = 0;
    std::int64_t utcOffsetMs_ = 0;
    bool utcOffsetKnown_ = false;
    std::int64_t suspectResidualCount_ = 0;
    ResidualGauge videoGauge_;
    ResidualGauge audioGauge_;
    std::atomic<bool> anchorPairLogged_{false};
    std::int64_t prevDevicePts_ = -1;
    std::int64_t wrapCount_ = 0;
    std::mutex wrapMutex_;

    std::mutex videoFrameMutex_;
    FrameCallback videoFrameCallback_;
    std::mutex audioFrameMutex_;
    FrameCallback audioFrameCallback_;
    std::mutex logMutex_;
    LogCallback logCallback_;
    std::mutex ristTimeoutMutex_;
    TimeoutCallback ristTimeoutCallback_;
    std::int32_t consecutiveTimeouts_ = 0;
    ScreenshotRequest screenshot_;
    AudioDelayQueue *audioDelayQueue_ = nullptr;
    std::mutex audioDelayMutex_;
    std::int32_t audioDelayMs_ = 0;
    std::atomic<bool> initialized_{false};
    std::atomic<bool> running_{false};
    // Raised by stop or cancelOpen, never lowered: a stopped object is not
    // opened again.
    std::atomic<bool> stopRequested_{false};
    // Orders a cancel against the end of a successful open, so that it never
    // lands on the reads of a started capture.
    std::mutex openEndMutex_;
    std::atomic<bool> audioMuted_{false};
    std::unique_ptr<std::thread> captureThread_;
    std::atomic<std::uint64_t> videoFrameCount_{0};
    std::atomic<std::uint64_t> audioFrameCount_{0};
    std::atomic<std::uint64_t> corruptVideoFrameCount_{0};
    std::atomic<std::int32_t> outputFrameCount_{0};
    bool gotKeyFrame_ = false;
    std::atomic<bool> decoderRebuildRequested_{false};
    std::int64_t lastDecoderRebuildMs_ = 0;
    std::int64_t openStartNs_ = 0;
    bool firstVideoPacketLogged_ = false;
    bool firstKeyPacketLogged_ = false;
    bool firstDecodedFrameLogged_ = false;

    std::int64_t fpsWindowStartNs_ = 0;
    std::uint64_t fpsWindowFrames_ = 0;
    std::uint64_t corruptPacketTotal_ = 0;
    std::uint64_t corruptFrameTotal_ = 0;
    std::uint64_t corruptPacketWindow_ = 0;
    std::uint64_t corruptFrameWindow_ = 0;
    std::int64_t firstCorruptNs_ = 0;
    bool firstCorruptSeen_ = false;
    std::int64_t lastArrivalNs_ = 0;
    std::int64_t arrivalWindowStartNs_ = 0;
    std::int64_t lastVideoPts_;
    std::array<std::int32_t, kArrivalSamples> gapUs_{};
    std::array<std::int32_t, kArrivalSamples> ptsDeltaMs_{};
    std::array<std::int32_t, kArrivalSamples> jitterUs_{};
    std::int32_t gapCount_ = 0;
    std::int32_t ptsDeltaCount_ = 0;
    std::int32_t jitterCount_ = 0;
    std::int32_t droppedGapCount_ = 0;
    std::uint64_t videoPacketCount_ = 0;
    std::int64_t firstVideoPts_;
    std::int64_t firstVideoPtsArrivalNs_ = 0;

    ThreadState thread_;

    std::int64_t openTimeoutUs_ = kOpenTimeoutUs;
    std::int64_t probeTimeoutUs_ = kProbeTimeoutUs;
    std::int64_t readTimeoutUs_ = kReadTimeoutUs;
    std::chrono::milliseconds retryPause_ = kTimeoutRetryPause;
    Clock steadyClock_;
    Clock systemClock_;
    Clock utcOffsetSource_;
    DecoderLookup videoDecoderLookup_;
    std::function<void()> stopRequestedHook_;
};
