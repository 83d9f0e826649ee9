/*
 * Opens a RIST network input through FFmpeg, takes the first video and first audio stream, and
 * opens their decoders, pixel converter and resampler. A capture thread then reads packets,
 * decodes them and hands YUV420P pictures from a frame pool, and resampled S32 audio, to the
 * registered callbacks. Device timestamps are moved onto a wall-clock millisecond axis in one of
 * two ways: by matching them against local time modulo 2^32 (inverse mode), or by an offset fixed
 * at the first frame (bake mode). Callers run the setters, then open(), startCapture() and finally
 * stop(); stop() joins the thread and frees every FFmpeg context. Much of the code keeps
 * statistics and writes rate-limited log lines, and a sustained rise in capture delay makes the
 * capture thread rebuild the video decoder.
 */
#include "MediaCaptureImpl.h"

#include "AudioDelayQueue.h"
#include "FramePoolManager.h"
#include "FrameUtils.h"
#include "RistGlobalLog.h"
#include "VXFFmpegHelper.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "ffmpeg_compat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Time base carried by every stamped video and audio frame, so each pts is a count of
// milliseconds.
constexpr AVRational kMilliseconds{1, 1000};
// Divides steady-clock nanoseconds into milliseconds, and multiplies milliseconds into nanoseconds
// for window lengths.
constexpr std::int64_t kNsPerMs = 1'000'000;

// The accepted pipeline delay of the inverse axis, inclusive.
constexpr std::int64_t kResidualMinMs = -1000;
// mapDevicePts compares its residual (now minus mapped pts) with [-1000, 10000]. The first sample
// outside this range selects bake mode; in inverse mode a later sample outside it is only counted
// as suspect.
constexpr std::int64_t kResidualMaxMs = 10000;
// Size of one device pts block, 2^32. mapDevicePts picks the nearest multiple of it, and
// handlePtsWrap adds it to the bake offset on each wrap.
constexpr std::int64_t kDeviceWrap = 4294967296LL;
// A fall of more than 2^31 between consecutive device pts counts as a wrap; smaller backward steps
// are left alone.
constexpr std::int64_t kWrapThreshold = 2147483648LL;
// Each residual gauge writes a drift line every 512 samples after its first.
constexpr std::int64_t kGaugeEvery = 512;
// Suspect residual lines are written for the 1st, 31st, 61st … suspect sample.
constexpr std::int64_t kSuspectEvery = 30;

// With 2, the first timeout in a row only retries and the second fires the restart callback.
constexpr int kTimeoutsBeforeRestart = 2;
// The first 50 audio packets of the whole process never reach the audio decoder.
constexpr std::uint64_t kAudioStartupSkip = 50;
// A video frame whose stamped pts is more than 500 ms behind the newest delivered one is dropped.
constexpr std::int64_t kOooDropBehindMs = 500;
// Anomaly and drop lines: at most kLinesPerWindow lines per 10 s window, counted by logAnomaly and
// dropOutOfOrder.
constexpr std::int64_t kLineWindowMs = 10000;
constexpr std::int64_t kLinesPerWindow = 40;
// Capture delay is sampled on process-wide video frames 1, 151, 301 and so on.
constexpr std::int64_t kLatchSampleEvery = 150;
// Delays below -1000 ms are still judged but never stored in the floor ring.
constexpr std::int64_t kLatchFloorLimitMs = -1000;
// A rise above 50 ms and up to 100 ms over the floor is counted as "sub"; a rise above 100 ms is
// "high".
constexpr std::int64_t kLatchSubRiseMs = 50;
constexpr std::int64_t kLatchHighRiseMs = 100;
// A high rise can only build a streak once the ring holds at least 6 samples, and two high samples
// in a row request a rebuild.
constexpr std::int32_t kLatchWarmupSamples = 6;
constexpr std::int32_t kLatchStreak = 2;
// At least 30 s of steady time must pass between two requested decoder rebuilds.
constexpr std::int64_t kRebuildCooldownMs = 30000;
// A latch trace line is written on every 12th capture-delay sample.
constexpr std::int64_t kLatchTraceEvery = 12;
// Ledger summary lines are written at most once every 2 s per ledger.
constexpr std::int64_t kSummaryEveryMs = 2000;
constexpr std::int64_t kAudioFlowEvery = 250;
// A video frame more than 100 ms behind the newest one opens or extends an out-of-order burst. The
// burst is closed after 1 s without such a frame.
constexpr std::int64_t kOooBurstBehindMs = 100;
constexpr std::int64_t kOooBurstCloseMs = 1000;
// av_frame_copy failures are counted every time but logged at most once every 10 s.
constexpr std::int64_t kCopyFailureLineEveryMs = 10000;

// Shared by every network capture of the process and never reset.
std::atomic<std::uint64_t> audioStartupSkipCount{0};
// Because these flags are process-wide, each first-frame line appears once per process and not
// once per capture.
std::atomic<bool> firstAudioFrameLogged{false};
std::atomic<bool> ptsFixLogged{false};
// Every instance increments the same counter, so with several captures the 1-in-150 latch sampling
// and the 1-in-250 audio flow line count frames of all of them together.
std::atomic<std::int64_t> videoFlowFrameCount{0};
std::atomic<std::int64_t> audioFlowFrameCount{0};

// Takes one of the first kAudioStartupSkip audio packets of the process.
bool takeStartupSkip()
{
    // compare_exchange_weak reloads seen when it fails, so concurrent callers each claim a
    // distinct slot. Across all threads exactly kAudioStartupSkip calls return true; once the
    // count reaches 50 the loop exits without writing.
    std::uint64_t seen = audioStartupSkipCount.load();
    while (seen < kAudioStartupSkip) {
        if (audioStartupSkipCount.compare_exchange_weak(seen, seen + 1))
            return true;
    }
    return false;
}

// Appends only while the 256-entry array has room. Extra values are discarded, count stops at 256,
// and each value is narrowed to int32.
void appendSample(std::array<std::int32_t, 256> &samples, std::int32_t &count, std::int64_t value)
{
    if (count < static_cast<std::int32_t>(samples.size()))
        samples[static_cast<std::size_t>(count++)] = static_cast<std::int32_t>(value);
}

} // namespace

// The clocks, UTC offset source and decoder lookup default to the real steady clock, system clock,
// local offset and FFmpeg lookup. The set* methods below can replace them.
MediaCaptureImpl::MediaCaptureImpl(std::uint32_t deviceIndex, const char *url, LogCallback logCallback)
    : deviceIndex_(deviceIndex)
    , url_(url ? url : "")
    , outSampleFormat_(AV_SAMPLE_FMT_S32)
    , lastVideoPts_(AV_NOPTS_VALUE)
    , firstVideoPts_(AV_NOPTS_VALUE)
    , steadyClock_([] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    })
    , systemClock_([] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    })
    , utcOffsetSource_(&MediaCaptureImpl::localUtcOffsetMs)
    , videoDecoderLookup_([](int codecId) { return avcodec_find_decoder(static_cast<AVCodecID>(codecId)); })
{
    // Stored under logMutex_, like every other write of the log callback, because log() reads it
    // under the same lock.
    std::lock_guard<std::mutex> lock(logMutex_);
    logCallback_ = std::move(logCallback);
}

MediaCaptureImpl::~MediaCaptureImpl()
{
    // Joins the capture thread and frees all contexts, so the thread never outlives the object it
    // captures as this.
    stop();
}

// ---------------------------------------------------------------- set-up

void MediaCaptureImpl::setVideoFrameCallback(const FrameCallback &callback)
{
    // deliverPicture holds this mutex while it calls the callback. A replacement therefore waits
    // for a delivery in progress and never swaps the function during a call.
    std::lock_guard<std::mutex> lock(videoFrameMutex_);
    videoFrameCallback_ = callback;
}

void MediaCaptureImpl::setAudioFrameCallback(const FrameCallback &callback)
{
    std::lock_guard<std::mutex> lock(audioFrameMutex_);
    audioFrameCallback_ = callback;
}

void MediaCaptureImpl::setLogCallback(const LogCallback &callback)
{
    std::lock_guard<std::mutex> lock(logMutex_);
    logCallback_ = callback;
}

void MediaCaptureImpl::setRistTimeoutCallback(const TimeoutCallback &callback)
{
    std::lock_guard<std::mutex> lock(ristTimeoutMutex_);
    ristTimeoutCallback_ = callback;
}

void MediaCaptureImpl::setScreenshotCallback(const ScreenshotCallback &callback)
{
    // screenshot_ is served with each converted picture in deliverPicture, before the picture is
    // handed to the video callback.
    screenshot_.setCallback(callback);
}

void MediaCaptureImpl::setRistBufferMs(const std::string &ms)
{
    // Passed verbatim as FFmpeg's buffer_size option in openInput, so it only takes effect if set
    // before open().
    ristBufferMs_ = ms;
    log("Set RIST buf to: " + ms + "ms", 0);
}

void MediaCaptureImpl::setOpenTimeoutUs(std::int64_t us)
{
    // Read only by openInput as the time limit for avformat_open_input; set it before open().
    openTimeoutUs_ = us;
}

void MediaCaptureImpl::setProbeTimeoutUs(std::int64_t us)
{
    // Read only by findStreamInfo as the time limit for stream probing.
    probeTimeoutUs_ = us;
}

void MediaCaptureImpl::setReadTimeoutUs(std::int64_t us)
{
    // captureLoop applies this once when it starts, so a change after startCapture() is not seen
    // by the running loop.
    readTimeoutUs_ = us;
}

void MediaCaptureImpl::setTimeoutRetryPause(std::chrono::milliseconds pause)
{
    // Slept after every read timeout before the next read is tried.
    retryPause_ = pause;
}

void MediaCaptureImpl::setSteadyClock(Clock nowNs)
{
    // Must return monotonic nanoseconds: steadyNs, steadyMs and every window and cooldown derive
    // from it.
    steadyClock_ = std::move(nowNs);
}

void MediaCaptureImpl::setSystemClock(Clock epochMs)
{
    // Must return epoch milliseconds. It defines the wall-clock axis that frames are stamped on
    // and that capture delay is measured against.
    systemClock_ = std::move(epochMs);
}

void MediaCaptureImpl::setUtcOffsetSource(Clock offsetMs)
{
    // Read once, on the first mapDevicePts call; later replacements are ignored because
    // utcOffsetKnown_ is then set.
    utcOffsetSource_ = std::move(offsetMs);
}

void MediaCaptureImpl::setStopRequestedHook(std::function<void()> hook)
{
    // Called by stop() right after stopRequested_ is raised and before the thread is joined.
    stopRequestedHook_ = std::move(hook);
}

void MediaCaptureImpl::setVideoDecoderLookup(DecoderLookup lookup)
{
    // Consulted on open and on every decoder rebuild; an empty lookup makes initVideoDecoder fail
    // with "Video codec not found".
    videoDecoderLookup_ = std::move(lookup);
}

void MediaCaptureImpl::requestDecoderRebuild()
{
    // Only raises the flag; the capture thread consumes it on its next video packet in
    // decodeVideoPacket.
    decoderRebuildRequested_ = true;
}

void MediaCaptureImpl::log(const std::string &message, int code)
{
    // The callback runs with logMutex_ held. Because std::mutex is not recursive, the callback
    // must not call log() or setLogCallback() on the same object.
    std::lock_guard<std::mutex> lock(logMutex_);
    if (logCallback_)
        logCallback_(message, code);
}

// FFmpeg polls this during blocking I/O, and a non-zero return aborts the call with AVERROR_EXIT.
// A stop request aborts at once; otherwise the answer comes from checkInterrupt.
int MediaCaptureImpl::interruptCallback(void *opaque)
{
    if (!opaque)
        return 0;
    auto *self = static_cast<MediaCaptureImpl *>(opaque);
    if (self->stopRequested_.load())
        return 1;
    return self->checkInterrupt();
}

std::int64_t MediaCaptureImpl::steadyNs() const
{
    return steadyClock_();
}

std::int64_t MediaCaptureImpl::steadyMs() const
{
    return steadyClock_() / kNsPerMs;
}

std::int64_t MediaCaptureImpl::epochMs() const
{
    return systemClock_();
}

std::int64_t MediaCaptureImpl::sinceStartMs() const
{
    // -1 until open() has stamped openStartNs_; afterwards it is the time elapsed since that open
    // began.
    if (openStartNs_ == 0)
        return -1;
    return (steadyNs() - openStartNs_) / kNsPerMs;
}

std::int64_t MediaCaptureImpl::sinceFirstCorruptMs()
{
    // The first call fixes the zero point and returns 0, so the first corrupt packet or frame
    // becomes the origin of every sinceFirstCorrupt value.
    if (!firstCorruptSeen_) {
        firstCorruptNs_ = steadyNs();
        firstCorruptSeen_ = true;
        return 0;
    }
    return (steadyNs() - firstCorruptNs_) / kNsPerMs;
}

void MediaCaptureImpl::resetProcessStateForTests()
{
    // Clears the process-wide atomics so each test again sees the 50-packet audio skip, the
    // first-frame lines and latch frame 1.
    audioStartupSkipCount.store(0);
    firstAudioFrameLogged.store(false);
    ptsFixLogged.store(false);
    videoFlowFrameCount.store(0);
    audioFlowFrameCount.store(0);
}

// Converts one instant into both local and UTC broken-down time and subtracts them after mktime.
// Example: at UTC+8, 16:00 local minus 08:00 UTC is 28,800 s, which returns 28,800,000. Precision
// is whole seconds.
std::int64_t MediaCaptureImpl::localUtcOffsetMs()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::tm utc{};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    // Gives both structs the same DST flag, so mktime interprets them alike and the difference is
    // the zone offset only.
    utc.tm_isdst = local.tm_isdst;
    const double seconds = std::difftime(std::mktime(&local), std::mktime(&utc));
    return static_cast<std::int64_t>(seconds) * 1000;
}

// ---------------------------------------------------------------- opening

bool MediaCaptureImpl::open(const StreamOpenParams &params)
{
    // An empty URL is refused before any state, clock or log line of the open changes.
    if (params.url.empty()) {
        log("Stream URL is empty", 0);
        return false;
    }
    // cancelOpen or stop may have run already. stopRequested_ is never cleared in this file, so
    // after either call every later open() on this object returns false.
    if (stopRequested_.load()) {
        log("Open cancelled", 0);
        return false;
    }
    // Origin for every [RIST-FIRST] sinceStart value.
    openStartNs_ = steadyNs();
    log("[RIST-FIRST] start | bufferMs=" + ristBufferMs_ + " | url=" + params.url, 0);
    // The requested size feeds the video_size option and is later compared with the decoder's
    // picture; fps_ feeds the framerate option and the fps statistics.
    width_ = params.width;
    height_ = params.height;
    fps_ = params.fps;
    outSampleRate_ = params.sampleRate;
    outChannels_ = params.channels;
    {
        std::lock_guard<std::mutex> lock(audioDelayMutex_);
        // Taken under the mutex because setAudioDelayMs may run on another thread.
        audioDelayMs_ = params.audioDelayMs;
    }

    // Short-circuits on the first failure. Contexts allocated so far stay in their members until
    // stop() frees them.
    if (!openInput(params) || !findStreamInfo())
        return false;
    if (audioIndex_ >= 0) {
        std::lock_guard<std::mutex> lock(audioDelayMutex_);
        // The delay queue exists only when an audio stream survived decoder set-up; findStreamInfo
        // resets audioIndex_ to -1 when it did not.
        delete audioDelayQueue_;
        audioDelayQueue_ = new AudioDelayQueue(audioDelayMs_);
    }
    {
        // cancelOpen takes the same mutex. Either cancelOpen sees initialized_ true and does
        // nothing, or open() sees the stop flag here and fails, so a cancel is never lost after
        // open() has decided to succeed.
        std::lock_guard<std::mutex> lock(openEndMutex_);
        if (stopRequested_.load()) {
            log("Open cancelled", 0);
            return false;
        }
        initialized_ = true;
    }
    log("MediaCaptureImpl::open succeeded, url: " + params.url, 0);
    return true;
}

void MediaCaptureImpl::cancelOpen()
{
    // Once open() has succeeded this is a no-op and stop() must be used. Before that, the raised
    // flag also makes interruptCallback abort the open or probe in progress.
    std::lock_guard<std::mutex> lock(openEndMutex_);
    if (!initialized_.load())
        stopRequested_ = true;
}

bool MediaCaptureImpl::openInput(const StreamOpenParams &params)
{
    AVDictionary *options = nullptr;
    // Example: 1920 and 1080 give "1920x1080".
    av_dict_set(&options, "video_size", (std::to_string(width_) + "x" + std::to_string(height_)).c_str(), 0);
    av_dict_set(&options, "framerate", std::to_string(fps_).c_str(), 0);
    // These options ask the demuxer for low delay and no input buffering; the RIST buffer length
    // comes from setRistBufferMs.
    av_dict_set(&options, "avoid_negative_ts", "1", 0);
    av_dict_set(&options, "buffer_size", ristBufferMs_.c_str(), 0);
    av_dict_set(&options, "fflags", "nobuffer", 0);
    av_dict_set(&options, "flags", "low_delay", 0);
    // Anyone on the network can send to the listening port: the stream must
    // not make a demuxer open other URLs or local files.
    av_dict_set(&options, "protocol_whitelist", "rist", 0);

    installRistGlobalLog();
    fmtCtx_ = avformat_alloc_context();
    if (!fmtCtx_) {
        av_dict_free(&options);
        log("avformat_open_input failed: " + ffmpegErrorString(AVERROR(ENOMEM)), AVERROR(ENOMEM));
        return false;
    }
    // Installed before avformat_open_input, so a stop or the open time-out can cut the open short.
    fmtCtx_->interrupt_callback.callback = &MediaCaptureImpl::interruptCallback;
    fmtCtx_->interrupt_callback.opaque = this;

    // startTimeout and setTimeout bracket each blocking call with stopTimeout; findStreamInfo and
    // each read in captureLoop use the same pattern.
    startTimeout(av_gettime());
    setTimeout(openTimeoutUs_);
    log("Opening input: " + params.url, 0);
    const std::int64_t before = steadyNs();
    const int ret = avformat_open_input(&fmtCtx_, params.url.c_str(), nullptr, &options);
    const std::int64_t after = steadyNs();
    log("Opening input done", ret);
    // snprintf truncates to the fixed buffer, so an unusually long buffer setting shortens the
    // line instead of overflowing it.
    char text[192] = {};
    std::snprintf(text, sizeof(text), "[RIST-FIRST] openInput cost=%lldms | sinceStart=%lldms | bufferMs=%s | ret=%d",
                  static_cast<long long>((after - before) / kNsPerMs), static_cast<long long>(sinceStartMs()),
                  ristBufferMs_.c_str(), ret);
    log(text, 0);
    stopTimeout();
    // Frees the entries FFmpeg did not consume, on success and on failure alike.
    av_dict_free(&options);

    if (ret != 0) {
        log("avformat_open_input failed: " + ffmpegErrorString(ret), ret);
        // AVERROR_EXIT means the interrupt callback returned 1; stopRequested_ tells a cancel from
        // a time-out. When avformat_open_input fails, FFmpeg frees the context and nulls fmtCtx_.
        if (ret == AVERROR_EXIT)
            log(stopRequested_.load() ? "avformat_open_input cancelled" : "avformat_open_input timeout!", ret);
        return false;
    }
    log("Stream opened successfully", 0);
    return true;
}

bool MediaCaptureImpl::findStreamInfo()
{
    if (!fmtCtx_)
        return false;
    startTimeout(av_gettime());
    setTimeout(probeTimeoutUs_);
    // The log level is process-wide: probing is silenced for every FFmpeg user and restored
    // afterwards.
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
    const std::int64_t before = steadyNs();
    const int ret = avformat_find_stream_info(fmtCtx_, nullptr);
    const std::int64_t after = steadyNs();
    av_log_set_level(level);
    stopTimeout();
    char text[160] = {};
    std::snprintf(text, sizeof(text), "[RIST-FIRST] findStreamInfo cost=%lldms | sinceStart=%lldms | ret=%d",
                  static_cast<long long>((after - before) / kNsPerMs), static_cast<long long>(sinceStartMs()), ret);
    log(text, 0);
    if (ret < 0) {
        log("avformat_find_stream_info failed", ret);
        return false;
    }

    // The first video and the first audio stream in index order are taken; later streams of either
    // type are ignored.
    for (unsigned i = 0; i < fmtCtx_->nb_streams; ++i) {
        AVStream *stream = fmtCtx_->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex_ < 0) {
            videoIndex_ = static_cast<std::int32_t>(i);
            videoStream_ = stream;
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audioIndex_ < 0) {
            audioIndex_ = static_cast<std::int32_t>(i);
            audioStream_ = stream;
        }
    }
    if (videoIndex_ < 0) {
        log("No video stream found", 0);
        return false;
    }
    if (!initVideoDecoder()) {
        log("Failed to init video decoder", 0);
        return false;
    }

    // Read from the opened decoder context, so the values come from the stream parameters and not
    // from the request.
    const int w = videoCodecCtx_->width;
    const int h = videoCodecCtx_->height;
    const std::string requested = std::to_string(width_) + "x" + std::to_string(height_);
    const std::string actual = std::to_string(w) + "x" + std::to_string(h);
    log("[RIST-RESOLUTION] Requested: " + requested + " | Actual: " + actual, 0);
    // Any mismatch fails the open, so pictures start at the width_ x height_ that the pool frames
    // in convertVideoFrame are requested with.
    if (w != width_ || h != height_) {
        log("[RIST-RESOLUTION] WARNING: resolution mismatch! Requested " + requested + " but stream is " + actual +
                ", sws_scale will stretch/crop the output",
            0);
        return false;
    }

    // Audio failure is not fatal. Clearing the index makes captureLoop ignore audio packets, and
    // open() then builds no delay queue.
    if (audioIndex_ >= 0 && !initAudioDecoder()) {
        log("Failed to init audio decoder, continuing without audio", 0);
        audioIndex_ = -1;
        audioStream_ = nullptr;
    }

    // mediaInfo_ describes the output format (requested rate, channel count, S32 samples), not the
    // source's.
    mediaInfo_.videoWidth = w;
    mediaInfo_.videoHeight = h;
    mediaInfo_.sampleRate = outSampleRate_;
    mediaInfo_.channels = outChannels_;
    if (audioIndex_ >= 0) {
        AVChannelLayout layout{};
        // The mask comes from the default layout for the channel count, and is 0 when that layout
        // is not in native order; for example, 2 channels give the stereo mask.
        av_channel_layout_default(&layout, outChannels_);
        mediaInfo_.channelMask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
        av_channel_layout_uninit(&layout);
        mediaInfo_.sampleFormat = outSampleFormat_;
        mediaInfo_.audioTimeBase = audioStream_->time_base;
    }
    return true;
}

bool MediaCaptureImpl::openDecoder(const AVCodec *decoder, const AVStream *stream, AVCodecContext *&context,
                                   const std::string &kind)
{
    // kind must be non-empty because its first letter is capitalised: "video" becomes "Video codec
    // not found".
    if (!decoder) {
        std::string name = kind;
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        log(name + " codec not found", 0);
        return false;
    }
    // The context goes into the caller's member before it is opened. On a later failure it stays
    // there and is freed by stop() or by the rebuild rollback.
    context = avcodec_alloc_context3(decoder);
    if (!context) {
        log("Failed to alloc " + kind + " codec context", 0);
        return false;
    }
    int ret = avcodec_parameters_to_context(context, stream->codecpar);
    if (ret < 0) {
        log("Failed to copy " + kind + " codec params", ret);
        return false;
    }
    ret = avcodec_open2(context, decoder, nullptr);
    if (ret != 0) {
        log("Failed to open " + kind + " codec", ret);
        return false;
    }
    return true;
}

bool MediaCaptureImpl::initVideoDecoder()
{
    if (!videoStream_)
        return false;
    // Injectable through setVideoDecoderLookup; audio uses avcodec_find_decoder directly.
    const AVCodec *decoder = videoDecoderLookup_ ? videoDecoderLookup_(videoStream_->codecpar->codec_id) : nullptr;
    if (!openDecoder(decoder, videoStream_, videoCodecCtx_, "video"))
        return false;

    const AVPixelFormat format = videoCodecCtx_->pix_fmt;
    // Returns before touching swsCtx_, so convertVideoFrame copies the picture directly unless a
    // converter was built earlier.
    if (format == AV_PIX_FMT_YUV420P)
        return true;
    const char *name = av_get_pix_fmt_name(format);
    log(std::string("pix_fmt is not YUV420P, need sws convert: ") + (name ? name : "unknown") + " (" +
            std::to_string(format) + ")",
        0);
    // Refuses a format that FFmpeg has no descriptor for before sws_getContext sees it.
    if (!av_pix_fmt_desc_get(format)) {
        log("Invalid pix_fmt, cannot init sws context: " + std::to_string(format), 0);
        return false;
    }
    const int w = videoCodecCtx_->width;
    const int h = videoCodecCtx_->height;
    // Same size in and out: only the pixel format changes.
    if (!initSwsContext(w, h, format, w, h, AV_PIX_FMT_YUV420P)) {
        log("Failed to init sws context", 0);
        return false;
    }
    return true;
}

bool MediaCaptureImpl::initSwsContext(int srcW, int srcH, int srcFmt, int dstW, int dstH, int dstFmt)
{
    // Any previous converter is freed first, so a decoder rebuild that needs conversion again does
    // not leak the old one.
    sws_freeContext(swsCtx_);
    swsCtx_ = sws_getContext(srcW, srcH, static_cast<AVPixelFormat>(srcFmt), dstW, dstH,
                             static_cast<AVPixelFormat>(dstFmt), SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!swsCtx_) {
        log("sws_getContext failed", 0);
        return false;
    }
    return true;
}

bool MediaCaptureImpl::initAudioDecoder()
{
    if (!audioStream_)
        return false;
    // Fails when FFmpeg has no decoder for the codec; findStreamInfo then carries on without
    // audio.
    if (!openDecoder(avcodec_find_decoder(audioStream_->codecpar->codec_id), audioStream_, audioCodecCtx_, "audio"))
        return false;

    int inChannels = audioCodecCtx_->ch_layout.nb_channels;
    // A source reporting fewer than one channel is treated as having the output channel count, so
    // the resampler is built with a usable layout.
    if (inChannels < 1) {
        inChannels = outChannels_;
        log("Source ch_layout.nb_channels invalid, using fallback: " + std::to_string(inChannels), 0);
    }
    // The resampler converts to outSampleRate_, S32 and outChannels_, the format that mediaInfo_
    // advertises.
    if (!initSwrContext(audioCodecCtx_->sample_rate, audioCodecCtx_->sample_fmt, inChannels, outSampleRate_,
                        outSampleFormat_, outChannels_)) {
        log("Failed to init swr context", 0);
        return false;
    }
    log("Audio decoder initialized: " + std::to_string(audioCodecCtx_->sample_rate) + "Hz, " +
            std::to_string(inChannels) + " channels",
        0);
    return true;
}

bool MediaCaptureImpl::initSwrContext(int inRate, int inFmt, int inChannels, int outRate, int outFmt, int outChannels)
{
    // swrMutex_ is also held by decodeAudioPacket while it resamples, so the context is never
    // swapped or freed during a conversion.
    std::lock_guard<std::mutex> lock(swrMutex_);
    swr_free(&swrCtx_);
    AVChannelLayout inLayout{};
    AVChannelLayout outLayout{};
    // Both layouts are built from channel counts alone, as FFmpeg's default layout for that count.
    av_channel_layout_default(&inLayout, inChannels);
    av_channel_layout_default(&outLayout, outChannels);
    int ret = swr_alloc_set_opts2(&swrCtx_, &outLayout, static_cast<AVSampleFormat>(outFmt), outRate, &inLayout,
                                  static_cast<AVSampleFormat>(inFmt), inRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (ret < 0) {
        log("swr_alloc_set_opts2 failed", ret);
        return false;
    }
    ret = swr_init(swrCtx_);
    if (ret != 0) {
        log("swr_init failed", ret);
        return false;
    }
    return true;
}

const CaptureMediaInfo *MediaCaptureImpl::mediaInfo() const
{
    return &mediaInfo_;
}

bool MediaCaptureImpl::setAudioDelayMs(int ms)
{
    // A negative value is refused. Before open() there is no queue, so the call returns false and
    // the stored delay stays unchanged; otherwise the queue's answer is returned.
    if (ms < 0)
        return false;
    std::lock_guard<std::mutex> lock(audioDelayMutex_);
    if (!audioDelayQueue_)
        return false;
    audioDelayMs_ = ms;
    return audioDelayQueue_->setAudioDelay(ms);
}

void MediaCaptureImpl::setAudioMuted(bool muted)
{
    // captureLoop checks this per packet: muted audio packets are still recorded in the ledger but
    // never decoded.
    audioMuted_ = muted;
}

int MediaCaptureImpl::audioStreamIndex() const
{
    return audioIndex_;
}

std::uint64_t MediaCaptureImpl::videoFrameCount() const
{
    return videoFrameCount_.load();
}

std::uint64_t MediaCaptureImpl::corruptVideoFrameCount() const
{
    return corruptVideoFrameCount_.load();
}

void MediaCaptureImpl::resetFrameCounters()
{
    // audioFrameCount_ is read only by printFrameCounters; outputFrameCount_ appears in
    // corrupt-frame lines.
    videoFrameCount_ = 0;
    audioFrameCount_ = 0;
    corruptVideoFrameCount_ = 0;
    outputFrameCount_ = 0;
}

void MediaCaptureImpl::printFrameCounters()
{
    log("Video frames: " + std::to_string(videoFrameCount_.load()) +
            ", Audio frames: " + std::to_string(audioFrameCount_.load()) +
            ", Corrupt video frames: " + std::to_string(corruptVideoFrameCount_.load()),
        0);
}

// ---------------------------------------------------------------- pictures and screenshots

AVFrame *MediaCaptureImpl::convertVideoFrame(const AVFrame *decoded)
{
    // Pool frames are keyed by deviceIndex_ and requested at the opened width_ x height_.
    FramePoolManager *pool = FramePoolManager::getInstance();
    if (!pool) {
        log("FramePoolMgr nullptr", 0);
        return nullptr;
    }
    AVFrame *dst = pool->getFrame(deviceIndex_, width_, height_);
    if (!dst) {
        log("dstFrame nullptr", 0);
        return nullptr;
    }
    // The converter writes the whole decoded picture into the pool frame. A result below one row
    // means nothing was written, so the frame goes back to the pool instead of being lost.
    if (swsCtx_) {
        const int rows = sws_scale(swsCtx_, decoded->data, decoded->linesize, 0, decoded->height, dst->data,
                                   dst->linesize);
        if (rows < 1) {
            log("sws_scale failed", 0);
            pool->returnFrame(deviceIndex_, dst);
            return nullptr;
        }
        return dst;
    }

    // The plain copy needs the picture the stream was opened with: a smaller
    // one would leave the rest of the pool buffer stale, a larger or another
    // format is refused by FFmpeg.
    const bool sameShape = decoded->width == dst->width && decoded->height == dst->height;
    const int copied = sameShape ? av_frame_copy(dst, decoded) : AVERROR(EINVAL);
    if (copied < 0) {
        // A negative copyFailureLineMs means no failure line has been written yet, so the first
        // failure always logs.
        ++thread_.copyFailures;
        const std::int64_t now = steadyMs();
        if (thread_.copyFailureLineMs < 0 || now - thread_.copyFailureLineMs >= kCopyFailureLineEveryMs) {
            thread_.copyFailureLineMs = now;
            log("av_frame_copy failed: " + ffmpegErrorString(copied) + " | picture=" + std::to_string(decoded->width) +
                    "x" + std::to_string(decoded->height) + " | frame=" + std::to_string(dst->width) + "x" +
                    std::to_string(dst->height) + " | failures=" + std::to_string(thread_.copyFailures),
                copied);
        }
        pool->returnFrame(deviceIndex_, dst);
        return nullptr;
    }
    return dst;
}

bool MediaCaptureImpl::requestScreenshot(const std::string &dir, const std::string &name, const std::string &format)
{
    // The screenshot is only armed here; it is taken from the next picture served in
    // deliverPicture.
    return screenshot_.arm(dir, name, format);
}

// ---------------------------------------------------------------- start and stop

void MediaCaptureImpl::startCapture()
{
    // Only after a successful open(). stop() clears initialized_, so a new open() is needed first.
    if (!initialized_.load()) {
        log("Not initialized, cannot start capture", 0);
        return;
    }
    // Replacing a thread that can still be joined would end the process.
    if (captureThread_) {
        log("Capture already started, ignoring startCapture", 0);
        return;
    }
    // Per-run statistics and the key-frame gate start fresh, so the first delivered picture of a
    // run again starts from a key frame.
    outputFrameCount_ = 0;
    gotKeyFrame_ = false;
    fpsWindowStartNs_ = steadyNs();
    fpsWindowFrames_ = 0;
    corruptPacketWindow_ = 0;
    corruptFrameWindow_ = 0;
    arrivalWindowStartNs_ = 0;
    lastArrivalNs_ = 0;
    lastVideoPts_ = AV_NOPTS_VALUE;
    gapCount_ = ptsDeltaCount_ = jitterCount_ = droppedGapCount_ = 0;
    videoPacketCount_ = 0;
    firstVideoPts_ = AV_NOPTS_VALUE;
    firstVideoPtsArrivalNs_ = 0;
    // Raised before the thread exists, so that a stop that comes first still
    // ends it.
    running_ = true;
    // The thread uses this object's members without locks of its own, so stop() must join it
    // before any of them is freed; the destructor ensures that.
    captureThread_ = std::make_unique<std::thread>([this] { captureLoop(); });
}

void MediaCaptureImpl::stop()
{
    // The loop is told it ends before the read in progress is cut short:
    // the read's abort must never find it still running and count it as a
    // time-out.
    const bool wasRunning = running_.exchange(false);
    // Makes interruptCallback abort the blocking read in progress, so join() below does not wait
    // for a read timeout.
    stopRequested_ = true;
    if (stopRequestedHook_)
        stopRequestedHook_();
    // Each callback is cleared under its delivery mutex, so a delivery in progress finishes first.
    // Pictures decoded afterwards go back to the pool, and audio is dropped.
    if (wasRunning) {
        {
            std::lock_guard<std::mutex> lock(videoFrameMutex_);
            videoFrameCallback_ = nullptr;
        }
        std::lock_guard<std::mutex> lock(audioFrameMutex_);
        audioFrameCallback_ = nullptr;
    }
    // Joined before any context is freed, because the loop reads fmtCtx_, the codecs and the
    // converters.
    if (captureThread_ && captureThread_->joinable())
        captureThread_->join();
    captureThread_.reset();
    {
        // Same mutex as setAudioDelayMs, so a concurrent delay change never reaches a deleted
        // queue.
        std::lock_guard<std::mutex> lock(audioDelayMutex_);
        delete audioDelayQueue_;
        audioDelayQueue_ = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(swrMutex_);
        swr_free(&swrCtx_);
    }
    // After the join nothing else uses these. A second stop() finds every pointer null and only
    // logs again.
    sws_freeContext(swsCtx_);
    swsCtx_ = nullptr;
    avcodec_free_context(&audioCodecCtx_);
    avcodec_free_context(&videoCodecCtx_);
    if (fmtCtx_)
        avformat_close_input(&fmtCtx_);
    videoStream_ = nullptr;
    audioStream_ = nullptr;
    initialized_ = false;
    log("MediaCaptureImpl stopped", 0);
}

// ---------------------------------------------------------------- capture thread

// FFmpeg keeps a failed read's error on the input's I/O context and answers
// every later read with it at once; a read that timed out must reach the
// network again.
void MediaCaptureImpl::clearReadError()
{
    if (fmtCtx_ && fmtCtx_->pb) {
        // Clearing both flags lets the next av_read_frame reach the network again instead of
        // returning the stored error at once.
        fmtCtx_->pb->error = 0;
        fmtCtx_->pb->eof_reached = 0;
    }
}

void MediaCaptureImpl::captureLoop()
{
    setCurrentThreadName("[AV][media capture]");
    log("[Thread] MediaCaptureImpl captureLoop started", 0);
    // The capture thread owns thread_; it is reset at the start of every run.
    thread_ = ThreadState{};
    // The read limit is set once; each read below only restarts the clock with startTimeout.
    setTimeout(readTimeoutUs_);
    // One packet is reused for every read and unreferenced after each. If allocation fails, the
    // loop body never runs.
    AVPacket *packet = av_packet_alloc();

    while (packet && running_.load()) {
        startTimeout(av_gettime());
        const int ret = av_read_frame(fmtCtx_, packet);
        // Stamped right after the read and before any decoding, so recordVideoArrival measures
        // network timing.
        const std::int64_t arrivalNs = steadyNs();
        stopTimeout();

        if (ret != 0) {
            av_packet_unref(packet);
            if (ret == AVERROR_EXIT) {
                // The abort came from stop: end the loop without counting a timeout.
                if (!running_.load() || stopRequested_.load()) {
                    log("AVERROR_EXIT, blocking function aborted", AVERROR_EXIT);
                    break;
                }
                // Example with the limit of 2: the first timeout logs "retrying (1/2)". The second
                // fires the callback under ristTimeoutMutex_ and resets the count, so the next
                // restart needs two more timeouts in a row.
                const int count = ++consecutiveTimeouts_;
                if (count < kTimeoutsBeforeRestart) {
                    log("av_read_frame timeout, retrying... (" + std::to_string(count) + "/" +
                            std::to_string(kTimeoutsBeforeRestart) + ")",
                        AVERROR_EXIT);
                } else {
                    log("[RIST-WATCHDOG] " + std::to_string(count) + " consecutive timeouts, triggering restart",
                        AVERROR_EXIT);
                    consecutiveTimeouts_ = 0;
                    std::lock_guard<std::mutex> lock(ristTimeoutMutex_);
                    if (ristTimeoutCallback_)
                        ristTimeoutCallback_();
                }
                clearReadError();
                std::this_thread::sleep_for(retryPause_);
                continue;
            }
            if (ret == AVERROR_EOF) {
                log("End of stream reached", ret);
                break;
            }
            if (ret == AVERROR(EIO)) {
                log("I/O error. Stream might be disconnected", AVERROR(EIO));
                break;
            }
            // Other errors, neither timeout, EOF nor EIO: clear the stored error and retry after 1
            // ms instead of leaving the loop.
            clearReadError();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }

        // Any successful read ends the run of timeouts, so only back-to-back timeouts lead to a
        // restart.
        consecutiveTimeouts_ = 0;
        if (packet->stream_index == videoIndex_) {
            // false means the packet came before the first key frame. Continue skips the
            // statistics calls for this iteration.
            if (!handleVideoPacket(packet, arrivalNs)) {
                av_packet_unref(packet);
                continue;
            }
        } else if (audioIndex_ >= 0 && packet->stream_index == audioIndex_) {
            recordPacketLedger(StreamKind::Audio, packet);
            if (!audioMuted_.load())
                decodeAudioPacket(packet);
        }
        av_packet_unref(packet);
        // The statistics windows are checked after each handled packet, so they only report while
        // packets arrive.
        logFpsStats();
        logArrivalStats();
    }

    av_packet_free(&packet);
    log("[Thread] MediaCaptureImpl captureLoop stopped", 0);
}

bool MediaCaptureImpl::handleVideoPacket(const AVPacket *packet, std::int64_t arrivalNs)
{
    // Arrival statistics include packets that are discarded while waiting for a key frame.
    recordVideoArrival(packet, arrivalNs);
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (!firstVideoPacketLogged_) {
        firstVideoPacketLogged_ = true;
        char text[192] = {};
        std::snprintf(text, sizeof(text),
                      "[RIST-FIRST] firstVideoPkt sinceStart=%lldms | key=%d | size=%d | bufferMs=%s",
                      static_cast<long long>(sinceStartMs()), key ? 1 : 0, packet->size, ristBufferMs_.c_str());
        log(text, 0);
    }
    recordPacketLedger(StreamKind::Video, packet);

    // Until a key frame arrives, non-key packets are discarded undecoded. startCapture and each
    // decoder rebuild close this gate again.
    if (!gotKeyFrame_) {
        if (!key)
            return false;
        gotKeyFrame_ = true;
        // Rescales from the stream time base to milliseconds; for example, pts 900,000 at 1/90000
        // gives 10,000 ms.
        const std::int64_t p = av_rescale_q(packet->pts, videoStream_->time_base, kMilliseconds);
        const std::int64_t now = epochMs();
        log("[FIRST-FRAME-VIDEO] | firstPts: " + std::to_string(p) + "ms | systemTime: " + std::to_string(now) +
                "ms | diff: " + std::to_string(now - p) + "ms",
            0);
        if (!firstKeyPacketLogged_) {
            firstKeyPacketLogged_ = true;
            char text[192] = {};
            std::snprintf(text, sizeof(text), "[RIST-FIRST] firstKeyPkt sinceStart=%lldms | size=%d | bufferMs=%s",
                          static_cast<long long>(sinceStartMs()), packet->size, ristBufferMs_.c_str());
            log(text, 0);
        }
        log("Received first key frame, start decoding", 0);
    }

    // Corrupt packets are counted and logged, but still decoded.
    if (packet->flags & AV_PKT_FLAG_CORRUPT)
        recordCorruptPacket(packet);
    decodeVideoPacket(packet);
    return true;
}

void MediaCaptureImpl::recordCorruptPacket(const AVPacket *packet)
{
    ++corruptPacketTotal_;
    ++corruptPacketWindow_;
    const std::int64_t since = sinceFirstCorruptMs();
    char text[256] = {};
    std::snprintf(text, sizeof(text),
                  "[RIST-CORRUPT] pkt type=%s | size=%d | pts=%lld | corruptPktTotal=%llu | sinceFirstCorrupt=%lldms | "
                  "action=%s",
                  (packet->flags & AV_PKT_FLAG_KEY) ? "I(byKeyFlag)" : "P/B(byKeyFlag)", packet->size,
                  static_cast<long long>(packet->pts), static_cast<unsigned long long>(corruptPacketTotal_),
                  static_cast<long long>(since), "passThrough");
    log(text, 0);
}

void MediaCaptureImpl::recordCorruptFrame(const AVFrame *frame)
{
    const int errorFlags = frame->decode_error_flags;
    // A frame with neither decode error flags nor the corrupt flag is left uncounted.
    if (errorFlags == 0 && !(frame->flags & AV_FRAME_FLAG_CORRUPT))
        return;
    // Slice errors take precedence over other error flags, and those over the corrupt flag alone;
    // the frame is delivered in every case.
    const char *errorType = (errorFlags & FF_DECODE_ERROR_DECODE_SLICES) ? "slice decode error"
                            : errorFlags != 0                              ? "concealment active"
                                                                           : "frame corrupt flag";
    ++corruptFrameTotal_;
    ++corruptFrameWindow_;
    const std::int64_t since = sinceFirstCorruptMs();
    char text[320] = {};
    std::snprintf(text, sizeof(text),
                  "[RIST-CORRUPT] frame pictType=%c | errType=%s | decodeErrFlags=%d | frameFlags=%d | pts=%lld | "
                  "corruptFrameTotal=%llu | sinceFirstCorrupt=%lldms | outputFrameCnt=%d | action=%s",
                  av_get_picture_type_char(frame->pict_type), errorType, errorFlags, frame->flags,
                  static_cast<long long>(frame->pts), static_cast<unsigned long long>(corruptFrameTotal_),
                  static_cast<long long>(since), outputFrameCount_.load(), "renderAnyway");
    log(text, 0);
    ++corruptVideoFrameCount_;
    log(std::string("[FILTER-OFF] Video frame ") + errorType + ", render anyway" + ", decode_error_flags: " +
            std::to_string(errorFlags),
        0);
}

void MediaCaptureImpl::decodeVideoPacket(const AVPacket *packet)
{
    // exchange clears the flag, so one request gives one rebuild attempt. The rebuild runs on the
    // capture thread, which is the only user of videoCodecCtx_ while capturing.
    if (decoderRebuildRequested_.exchange(false)) {
        AVCodecContext *previous = videoCodecCtx_;
        // Clearing the member makes initVideoDecoder allocate a fresh context while the old one is
        // kept for rollback.
        videoCodecCtx_ = nullptr;
        if (initVideoDecoder()) {
            avcodec_free_context(&previous);
            // The new decoder has no references, so the gate waits for a key frame again. The
            // current packet is discarded even if it is a key frame.
            gotKeyFrame_ = false;
            log("[FIX_DEC_REBUILD] video decoder rebuilt after OOO burst, waiting key frame", 0);
            return;
        }
        // Frees whatever the failed attempt allocated and restores the working decoder.
        avcodec_free_context(&videoCodecCtx_);
        videoCodecCtx_ = previous;
        log("[FIX_DEC_REBUILD] initVideoDecoder FAILED, rolled back to old decoder", 0);
    }

    // reportDecodeTime gets microseconds from the send of this packet to each frame it yields.
    const std::int64_t t0 = steadyNs();
    const int sent = avcodec_send_packet(videoCodecCtx_, packet);
    if (sent != 0) {
        log("video avcodec_send_packet failed: " + ffmpegErrorString(sent), sent);
        return;
    }
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return;
    int ret = 0;
    // Drains every frame this packet produced; EAGAIN is the normal end. avcodec_receive_frame
    // unreferences the frame before each fill, so one frame serves all passes.
    while ((ret = avcodec_receive_frame(videoCodecCtx_, frame)) == 0) {
        // A stop during the drain ends the delivery at once.
        if (!running_.load()) {
            av_frame_free(&frame);
            return;
        }
        reportDecodeTime((steadyNs() - t0) / 1000);
        recordCorruptFrame(frame);
        deliverPicture(frame);
    }
    if (ret != AVERROR(EAGAIN))
        log("video avcodec_receive_frame failed: " + ffmpegErrorString(ret), ret);
    av_frame_free(&frame);
}

void MediaCaptureImpl::deliverPicture(AVFrame *decoded)
{
    FramePoolManager *pool = FramePoolManager::getInstance();
    if (!pool)
        return;
    // Kept before stampFrame rewrites decoded->pts onto the millisecond axis.
    const std::int64_t devicePts = decoded->pts;
    const std::int64_t t = stampFrame(decoded, "video");
    // A dropped frame is never converted, so no pool frame is taken for it.
    if (dropOutOfOrder(devicePts, t))
        return;

    // Stage 0 is reported before conversion and stage 1 after it, both keyed by the stamped pts.
    reportLatencyStage(0, t);
    AVFrame *dst = convertVideoFrame(decoded);
    if (!dst) {
        log("convertVideoFrame failed, deviceIndex: " + std::to_string(deviceIndex_), 0);
        return;
    }
    reportLatencyStage(1, t);
    // The delivered frame carries the wall-clock millisecond pts and the decoder's colour
    // description.
    dst->pts = t;
    dst->time_base = kMilliseconds;
    dst->color_range = decoded->color_range;
    dst->color_primaries = decoded->color_primaries;
    dst->color_trc = decoded->color_trc;
    dst->colorspace = decoded->colorspace;
    recordVideoSourceFrame(devicePts, t, decoded);
    latchCaptureDelay(t);
    // Before the hand-over: the receiver may give the frame back at once.
    screenshot_.serve(dst, [this](const std::string &message, int code) { log(message, code); });
    {
        // With no receiver, the frame goes straight back to the pool; with one, it is passed on
        // and this code does not return it.
        std::lock_guard<std::mutex> lock(videoFrameMutex_);
        if (videoFrameCallback_)
            videoFrameCallback_(dst);
        else
            pool->returnFrame(deviceIndex_, dst);
    }
    if (!firstDecodedFrameLogged_) {
        firstDecodedFrameLogged_ = true;
        char text[224] = {};
        std::snprintf(text, sizeof(text),
                      "[RIST-FIRST] firstDecodedFrame sinceStart=%lldms | pictType=%c | bufferMs=%s | setFps=%d",
                      static_cast<long long>(sinceStartMs()), av_get_picture_type_char(decoded->pict_type),
                      ristBufferMs_.c_str(), fps_);
        log(text, 0);
    }
    // Counted only for delivered frames, so realFps in logFpsStats measures output, not decoder
    // throughput.
    noteDeliveredVideoFrame();
}

void MediaCaptureImpl::noteDeliveredVideoFrame()
{
    ++videoFrameCount_;
    ++outputFrameCount_;
    ++fpsWindowFrames_;
}

bool MediaCaptureImpl::dropOutOfOrder(std::int64_t devicePts, std::int64_t ptsMs)
{
    ThreadState &s = thread_;
    // A negative maximum means nothing has been delivered yet. Example: with the maximum at
    // 10,000, a frame at 9,400 is 600 behind and dropped, while one at 9,600 is kept but does not
    // lower the maximum.
    if (s.maxDeliveredPtsMs >= 0 && ptsMs < s.maxDeliveredPtsMs - kOooDropBehindMs) {
        ++s.oooDropTotal;
        const std::int64_t now = steadyMs();
        // Same windowing as logAnomaly: at most kLinesPerWindow drop lines per 10 s, while every
        // drop is still counted.
        if (now - s.oooDropLineWindowStartMs > kLineWindowMs) {
            s.oooDropLineWindowStartMs = now;
            s.oooDropLineCount = 0;
        }
        if (++s.oooDropLineCount <= kLinesPerWindow) {
            log("[FIX_OOO_DROP] drop out-of-order video frame | pts=" + std::to_string(devicePts) +
                    " | behindMs=" + std::to_string(s.maxDeliveredPtsMs - ptsMs) +
                    " | totalDrop=" + std::to_string(s.oooDropTotal),
                0);
        }
        return true;
    }
    if (ptsMs > s.maxDeliveredPtsMs)
        s.maxDeliveredPtsMs = ptsMs;
    return false;
}

void MediaCaptureImpl::latchCaptureDelay(std::int64_t ptsMs)
{
    const std::int64_t count = ++videoFlowFrameCount;
    // The counter is process-wide, so frames 1, 151, 301 … of all captures together are sampled.
    if (count % kLatchSampleEvery != 1)
        return;
    captureDelaySample(ptsMs, count);
}

void MediaCaptureImpl::captureDelaySample(std::int64_t ptsMs, std::int64_t frameN)
{
    ThreadState &s = thread_;
    const std::int64_t now = epochMs();
    // Capture delay is wall-clock now minus the stamped pts of the picture just delivered.
    const std::int64_t delay = now - ptsMs;
    log("[FLOW-NET-V] captureDelay=" + std::to_string(delay) + "ms | pts=" + std::to_string(ptsMs) +
            " | wallClock=" + std::to_string(now) + " | frameN=" + std::to_string(frameN),
        0);
    // The ring overwrites its oldest entry once full; its size comes from the array. A delay below
    // -1000 ms is judged but not stored.
    if (delay >= kLatchFloorLimitMs) {
        s.delayRing[static_cast<std::size_t>(s.delayRingIndex)] = delay;
        s.delayRingIndex = (s.delayRingIndex + 1) % static_cast<std::int32_t>(s.delayRing.size());
        s.delayRingCount = std::min(s.delayRingCount + 1, static_cast<std::int32_t>(s.delayRing.size()));
    }
    // The floor is the smallest of the stored delays and the current one, so rise is never
    // negative. Example: ring {120, 130, 125} and delay 260 give floor 120 and rise 140, which is
    // high.
    std::int64_t floor = delay;
    for (std::int32_t i = 0; i < s.delayRingCount; ++i)
        floor = std::min(floor, s.delayRing[static_cast<std::size_t>(i)]);
    const std::int64_t rise = delay - floor;

    if (rise <= kLatchHighRiseMs) {
        if (rise > kLatchSubRiseMs)
            ++s.latchSub;
        else
            ++s.latchNormal;
        s.riseStreak = 0;
    } else {
        ++s.latchHigh;
        // Until the ring holds 6 samples, high rises are counted as warm-up skips and cannot build
        // a streak.
        if (s.delayRingCount < kLatchWarmupSamples) {
            ++s.latchWarmupSkips;
            s.riseStreak = 0;
        } else {
            ++s.riseStreak;
        }
        // Two high samples in a row request a rebuild. A cooldown skip keeps the streak, so the
        // first high sample after the 30 s cooldown triggers at once.
        if (s.riseStreak >= kLatchStreak) {
            const std::int64_t steadyNow = steadyMs();
            if (steadyNow - lastDecoderRebuildMs_ < kRebuildCooldownMs) {
                ++s.latchCooldownSkips;
            } else {
                lastDecoderRebuildMs_ = steadyNow;
                s.riseStreak = 0;
                ++s.latchRebuilds;
                // decodeVideoPacket picks this up on the next video packet.
                decoderRebuildRequested_ = true;
                log("[FIX_DEC_REBUILD] sustained captureDelay rise (delay=" + std::to_string(delay) +
                        "ms, floor=" + std::to_string(floor) + "ms, rise=" + std::to_string(rise) +
                        "ms, streak=" + std::to_string(kLatchStreak) + " samples), decoder rebuild requested",
                    0);
            }
        }
    }

    if (++s.latchTraceCount % kLatchTraceEvery == 0) {
        log("[DEC_LATCH_TRACE] normal=" + std::to_string(s.latchNormal) + " | sub(rise " +
                std::to_string(kLatchSubRiseMs) + "-" + std::to_string(kLatchHighRiseMs) +
                "]=" + std::to_string(s.latchSub) + " | high(rise>" + std::to_string(kLatchHighRiseMs) +
                ")=" + std::to_string(s.latchHigh) + " | rebuilds=" + std::to_string(s.latchRebuilds) +
                " | cooldownSkip=" + std::to_string(s.latchCooldownSkips) +
                " | warmupSkip=" + std::to_string(s.latchWarmupSkips) + " | floor=" + std::to_string(floor) +
                " | lastRise=" + std::to_string(rise) + " | dev=" + std::to_string(deviceIndex_),
            0);
    }
}

void MediaCaptureImpl::decodeAudioPacket(const AVPacket *packet)
{
    // Startup-skipped packets are never sent to the decoder, so decoding starts at the 51st audio
    // packet of the process.
    if (takeStartupSkip())
        return;
    if (!firstAudioFrameLogged.exchange(true)) {
        const std::int64_t p = av_rescale_q(packet->pts, audioStream_->time_base, kMilliseconds);
        const std::int64_t now = epochMs();
        log("[FIRST-FRAME-AUDIO] | firstPts: " + std::to_string(p) + "ms | systemTime: " + std::to_string(now) +
                "ms | diff: " + std::to_string(now - p) + "ms",
            0);
    }
    const int sent = avcodec_send_packet(audioCodecCtx_, packet);
    if (sent != 0) {
        log("audio avcodec_send_packet failed: " + ffmpegErrorString(sent), sent);
        return;
    }

    int ret = 0;
    // A fresh frame is allocated each pass. The frame given to the delay queue is not freed here
    // unless it comes back as out.
    for (;;) {
        AVFrame *frame = av_frame_alloc();
        if (!frame)
            return;
        ret = avcodec_receive_frame(audioCodecCtx_, frame);
        if (ret != 0) {
            if (ret != AVERROR(EAGAIN))
                log("audio avcodec_receive_frame failed: " + ffmpegErrorString(ret), ret);
            av_frame_free(&frame);
            return;
        }
        if (!running_.load()) {
            av_frame_free(&frame);
            return;
        }
        const std::int64_t devicePts = frame->pts;
        // mapDevicePts and stampFrame use the raw pts as milliseconds whatever the stream time
        // base is; this line records both once per process.
        if (!ptsFixLogged.exchange(true)) {
            log("[PTS-FIX] Device PTS treated as milliseconds | rawPts: " + std::to_string(devicePts) +
                    " | originalPts: " + std::to_string(devicePts) + "ms" +
                    " | stream_time_base: " + std::to_string(audioStream_->time_base.num) + "/" +
                    std::to_string(audioStream_->time_base.den) + " | actual_time_base: 1/1000",
                0);
        }
        // Stamps before the delay queue, so the queue and the callback see wall-clock millisecond
        // pts.
        const std::int64_t t = stampFrame(frame, "audio");
        recordAudioSourceFrame(frame);
        logAudioFlow(t);

        AVFrame *out = frame;
        {
            std::lock_guard<std::mutex> lock(audioDelayMutex_);
            if (audioDelayQueue_)
                out = audioDelayQueue_->process(frame);
        }
        // No frame is due yet: the queue holds this one, so decoding continues with the next
        // frame.
        if (!out)
            continue;

        AVFrame *resampled = nullptr;
        {
            // Resampling runs under the mutex that initSwrContext and stop take, so the context
            // cannot be freed mid-call.
            std::lock_guard<std::mutex> lock(swrMutex_);
            if (swrCtx_)
                resampled = resampleAudioFrame(swrCtx_, out, outSampleRate_,
                                               static_cast<AVSampleFormat>(outSampleFormat_), outChannels_);
        }
        if (resampled) {
            {
                std::lock_guard<std::mutex> lock(audioFrameMutex_);
                if (audioFrameCallback_)
                    audioFrameCallback_(resampled);
            }
            // The callback must not keep resampled: its sample buffer and frame are freed right
            // after it returns.
            av_freep(&resampled->data[0]);
            av_frame_free(&resampled);
            av_frame_free(&out);
            ++audioFrameCount_;
        } else {
            log("resampledFrame is null", 0);
            av_frame_free(&out);
        }
    }
}

// ---------------------------------------------------------------- timestamp axis

bool MediaCaptureImpl::mapDevicePts(std::int64_t devicePts, std::int64_t *outPtsMs, const char *kind)
{
    // Once bake mode is chosen, inverse mapping is never tried again on this object.
    if (ptsAxisMode_ == 2)
        return false;
    const std::int64_t now = epochMs();
    // The zone offset is fetched lazily on the first frame and then fixed for the session.
    if (!utcOffsetKnown_) {
        utcOffsetMs_ = utcOffsetSource_ ? utcOffsetSource_() : 0;
        utcOffsetKnown_ = true;
    }

    // Finds the multiple of 2^32 that best explains the gap between local time and device pts; the
    // three neighbouring blocks cover device values near a block boundary.
    const std::int64_t local = now + utcOffsetMs_;
    const std::int64_t base = local / kDeviceWrap;
    std::int64_t best = 0;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t block = base - 1; block <= base + 1; ++block) {
        const std::int64_t candidate = block * kDeviceWrap;
        const std::int64_t distance = std::llabs(local - devicePts - candidate);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    // Example: local 10,000,000,000 gives base 2. devicePts 1,410,065,300 leaves 8,589,934,700,
    // nearest to block 2 (8,589,934,592), so the residual is 108 ms. The offset is removed again
    // to return to UTC.
    const std::int64_t mapped = devicePts + best - utcOffsetMs_;
    const std::int64_t residual = now - mapped;
    const std::string kindText = kind ? kind : "";
    const bool outside = residual < kResidualMinMs || residual > kResidualMaxMs;

    // Mode 0 is decided by the first sample of either kind: in range means inverse for the
    // session, outside means bake.
    if (ptsAxisMode_ == 0) {
        if (outside) {
            ptsAxisMode_ = 2;
            log("[PTS-INVERSE] session mode=bake fallback | first " + kindText + " residual=" +
                    std::to_string(residual) + "ms out of [" + std::to_string(kResidualMinMs) + "," +
                    std::to_string(kResidualMaxMs) + "] - device NTP likely not synced yet",
                0);
            return false;
        }
        ptsAxisMode_ = 1;
        log("[PTS-INVERSE] session mode=inverse | first " + kindText + " residual=" + std::to_string(residual) +
                "ms (pipeline delay; was baked as D0)",
            0);
    }

    // Kinds starting with 'v' feed the video gauge; everything else, including a null kind, feeds
    // the audio gauge.
    const bool video = !kindText.empty() && kindText[0] == 'v';
    ResidualGauge &gauge = video ? videoGauge_ : audioGauge_;
    const ResidualGauge &other = video ? audioGauge_ : videoGauge_;
    if (!gauge.started) {
        gauge.firstResidualMs = residual;
        gauge.firstWallMs = now;
        gauge.started = true;
        log("[PTS-AXIS] first " + kindText + " residual=" + std::to_string(residual) + "ms", 0);
        // The pair is logged once, when the second kind gets its first sample.
        if (other.started && !anchorPairLogged_.exchange(true)) {
            const std::int64_t v = videoGauge_.firstResidualMs;
            const std::int64_t a = audioGauge_.firstResidualMs;
            log("[PTS-AXIS] anchor pair | vRes=" + std::to_string(v) + "ms | aRes=" + std::to_string(a) +
                    "ms | vMinusA=" + std::to_string(v - a) + "ms",
                0);
        }
    } else {
        // Every 512 samples, drift is the window minimum minus the first residual, and ppm is
        // drift×1,000,000/elapsed. Example: 12 ms over 600,000 ms gives 20 ppm. The window minimum
        // then restarts.
        gauge.windowMinResidualMs = std::min(gauge.windowMinResidualMs, residual);
        if (++gauge.count % kGaugeEvery == 0) {
            const std::int64_t elapsed = now - gauge.firstWallMs;
            const std::int64_t drift = gauge.windowMinResidualMs - gauge.firstResidualMs;
            const std::int64_t ppm = elapsed < 1 ? 0 : drift * 1000000 / elapsed;
            log("[PTS-AXIS] gauge " + kindText + " | winMinResid=" + std::to_string(gauge.windowMinResidualMs) +
                    "ms | drift=" + std::to_string(drift) + "ms | elapsed=" + std::to_string(elapsed / 1000) +
                    "s | ppm=" + std::to_string(ppm),
                0);
            gauge.windowMinResidualMs = std::numeric_limits<std::int64_t>::max();
        }
    }

    // In inverse mode, out-of-range samples are still mapped and returned; they are only counted
    // and logged.
    if (ptsAxisMode_ == 1 && outside) {
        if (++suspectResidualCount_ % kSuspectEvery == 1) {
            log("[PTS-INVERSE] suspect residual=" + std::to_string(residual) + "ms on " + kindText +
                    " | suspectCnt=" + std::to_string(suspectResidualCount_),
                0);
        }
    }
    *outPtsMs = mapped;
    return true;
}

void MediaCaptureImpl::handlePtsWrap(std::int64_t devicePts, const char *kind)
{
    std::lock_guard<std::mutex> lock(wrapMutex_);
    // A negative prevDevicePts_ means no earlier value. Example: prev 4,294,960,000 then 5,000
    // falls by more than 2^31, so the offset grows by 2^32.
    if (prevDevicePts_ >= 0 && prevDevicePts_ - devicePts > kWrapThreshold) {
        ptsOffsetMs_ += kDeviceWrap;
        ++wrapCount_;
        log(std::string("[NET-PTS-WRAP] devicePts wrapped, offset advanced by 2^32 | on ") + (kind ? kind : "") +
                " | prevDevicePts=" + std::to_string(prevDevicePts_) + " | curDevicePts=" + std::to_string(devicePts) +
                " | bumpCnt=" + std::to_string(wrapCount_),
            0);
    }
    prevDevicePts_ = devicePts;
}

std::int64_t MediaCaptureImpl::stampFrame(AVFrame *frame, const char *kind)
{
    const std::int64_t devicePts = frame->pts;
    std::int64_t t = 0;
    // Bake fallback: the offset is set by the first frame of either kind, so that frame is stamped
    // with now and later ones keep its distance. Wraps are handled only on this path.
    if (!mapDevicePts(devicePts, &t, kind)) {
        if (!ptsOffsetSet_) {
            const std::int64_t now = epochMs();
            ptsOffsetMs_ = now - devicePts;
            ptsOffsetSet_ = true;
            log(std::string("[NET-PTS-SYNC] ") + (kind ? kind : "") + " first frame | offset=" +
                    std::to_string(ptsOffsetMs_) + "ms | devicePts=" + std::to_string(devicePts) +
                    " | epochTime=" + std::to_string(now),
                0);
        }
        handlePtsWrap(devicePts, kind);
        t = devicePts + ptsOffsetMs_;
    }
    // The frame now carries the millisecond pts. Callers that need the device pts read it before
    // this call.
    frame->pts = t;
    frame->time_base = kMilliseconds;
    return t;
}

// ---------------------------------------------------------------- statistics

bool MediaCaptureImpl::logAnomaly(std::int64_t &windowStartMs, std::int64_t &count)
{
    const std::int64_t now = steadyMs();
    // A window opens at the first anomaly more than 10 s after the previous window started; the
    // first 40 anomalies in a window return true.
    if (now - windowStartMs > kLineWindowMs) {
        windowStartMs = now;
        count = 0;
    }
    return ++count <= kLinesPerWindow;
}

void MediaCaptureImpl::recordPacketLedger(StreamKind kind, const AVPacket *packet)
{
    const bool video = kind == StreamKind::Video;
    PacketLedger &ledger = video ? thread_.videoLedger : thread_.audioLedger;
    const std::string tag = video ? "[LEDGER_PKT][V]" : "[LEDGER_PKT][A]";
    const bool corrupt = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
    ++ledger.count;
    if (corrupt)
        ++ledger.corruptCount;

    // Packet pts stay in stream units here. Example: a video delta of 100 exceeds 50 and adds 67
    // to gapSum; an audio delta of 600 adds 579.
    const bool hasPts = packet->pts != AV_NOPTS_VALUE;
    bool deltaKnown = false;
    std::int64_t delta = -1;
    if (hasPts) {
        if (ledger.firstPts < 0)
            ledger.firstPts = packet->pts;
        if (ledger.lastPts >= 0) {
            deltaKnown = true;
            delta = packet->pts - ledger.lastPts;
            const std::int64_t gapLimit = video ? 50 : 500;
            const std::int64_t step = video ? 33 : 21;
            if (delta > gapLimit)
                ledger.gapSum += delta - step;
        }
        ledger.lastPts = packet->pts;
    } else {
        ++ledger.noPtsCount;
    }

    // An anomaly is a corrupt packet, a missing pts, a video delta that is negative or above 200,
    // or an audio delta above 500.
    const bool anomaly = corrupt || !hasPts || (deltaKnown && (video ? (delta < 0 || delta > 200) : delta > 500));
    if (anomaly && logAnomaly(ledger.anomalyWindowStartMs, ledger.anomalyCount)) {
        log(tag + "[anomaly] pts=" + std::to_string(packet->pts) + " | dts=" + std::to_string(packet->dts) +
                " | delta=" + std::to_string(deltaKnown ? delta : -1) + " | flags=" + std::to_string(packet->flags) +
                " | size=" + std::to_string(packet->size),
            0);
    }

    const std::int64_t now = steadyMs();
    // Summaries wait until at least one pts has been seen, so ptsSpan is never taken from an unset
    // first value.
    if (now - ledger.lastSummaryMs >= kSummaryEveryMs && ledger.lastPts >= 0) {
        ledger.lastSummaryMs = now;
        log(tag + " cnt=" + std::to_string(ledger.count) +
                " | ptsSpan=" + std::to_string(ledger.lastPts - ledger.firstPts) +
                " | gap=" + std::to_string(ledger.gapSum) + " | nopts=" + std::to_string(ledger.noPtsCount) +
                " | corrupt=" + std::to_string(ledger.corruptCount) + " | dev=" + std::to_string(deviceIndex_),
            0);
    }
}

void MediaCaptureImpl::recordVideoArrival(const AVPacket *packet, std::int64_t arrivalNs)
{
    // The arrival window starts at the first video packet after a reset.
    if (arrivalWindowStartNs_ == 0)
        arrivalWindowStartNs_ = arrivalNs;
    ++videoPacketCount_;

    bool haveGap = false;
    std::int64_t gapUs = 0;
    if (lastArrivalNs_ != 0) {
        haveGap = true;
        // Gaps are in microseconds. Once gapCount_ reaches kArrivalSamples, further gaps are only
        // counted as dropped; lastArrivalNs_ is not reset between windows.
        gapUs = (arrivalNs - lastArrivalNs_) / 1000;
        if (gapCount_ < kArrivalSamples)
            appendSample(gapUs_, gapCount_, gapUs);
        else
            ++droppedGapCount_;
    }
    lastArrivalNs_ = arrivalNs;

    bool haveDiff = false;
    std::int64_t diff = 0;
    if (packet->pts != AV_NOPTS_VALUE) {
        if (lastVideoPts_ != AV_NOPTS_VALUE) {
            haveDiff = true;
            diff = packet->pts - lastVideoPts_;
            appendSample(ptsDeltaMs_, ptsDeltaCount_, diff);
        }
        lastVideoPts_ = packet->pts;
        if (firstVideoPts_ == AV_NOPTS_VALUE) {
            firstVideoPts_ = packet->pts;
            firstVideoPtsArrivalNs_ = arrivalNs;
        }
    }
    // Jitter is the arrival gap minus the pts step, with pts read as milliseconds. Example: a
    // 40,000 µs gap with a pts step of 33 gives +7,000 µs.
    if (haveGap && haveDiff)
        appendSample(jitterUs_, jitterCount_, gapUs - diff * 1000);
}

void MediaCaptureImpl::logArrivalStats()
{
    const std::int64_t now = steadyNs();
    // Reports at most once per window of at least 1 s, and only after a video packet has opened
    // the window.
    if (arrivalWindowStartNs_ == 0 || now - arrivalWindowStartNs_ < 1000 * kNsPerMs)
        return;

    if (gapCount_ > 0) {
        // Example at 25 fps: nominal is 40 ms, gaps above 60 ms count as late and gaps below 12 ms
        // as burst. Without a set rate, 33.3 ms is used.
        const double nominal = fps_ > 0 ? 1000.0 / fps_ : 33.3;
        const double lateLimit = nominal * 1.5;
        const double burstLimit = nominal * 0.3;
        const auto lateUs = static_cast<std::int64_t>(lateLimit * 1000);
        const auto burstUs = static_cast<std::int64_t>(burstLimit * 1000);
        const auto gaps = gapUs_.begin();
        const auto gapsEnd = gaps + gapCount_;
        // Counted before sorting; the sorts then give min, median, p95 and max by index.
        const int late = static_cast<int>(std::count_if(gaps, gapsEnd, [&](std::int32_t g) { return g > lateUs; }));
        const int burst = static_cast<int>(std::count_if(gaps, gapsEnd, [&](std::int32_t g) { return g < burstUs; }));
        std::sort(gaps, gapsEnd);
        std::sort(ptsDeltaMs_.begin(), ptsDeltaMs_.begin() + ptsDeltaCount_);
        std::sort(jitterUs_.begin(), jitterUs_.begin() + jitterCount_);

        const int n = gapCount_;
        // Example: n = 20 gives index 19 and n = 100 gives index 95, both clamped to the last
        // sample.
        const int p95Index = std::min(static_cast<int>(n * 0.95), n - 1);
        const double gapMin = gapUs_[0] / 1000.0;
        const double gapMax = gapUs_[static_cast<std::size_t>(n - 1)] / 1000.0;
        // Returns 0 for an empty array, so pts and jitter fields print 0 when no pts pairs were
        // seen.
        auto pick = [](const auto &samples, int count, int index) {
            return count > 0 ? samples[static_cast<std::size_t>(index)] : 0;
        };
        const int pc = ptsDeltaCount_;
        const int jc = jitterCount_;
        double drift = 0.0;
        // Drift is the wall-clock span since the first pts-bearing packet minus the pts span over
        // the whole run; positive means arrivals took longer than the pts advanced.
        if (firstVideoPts_ != AV_NOPTS_VALUE && lastVideoPts_ != AV_NOPTS_VALUE) {
            const std::int64_t spanUs = (lastArrivalNs_ - firstVideoPtsArrivalNs_) / 1000;
            drift = spanUs / 1000.0 - static_cast<double>(lastVideoPts_ - firstVideoPts_);
        }
        char text[512] = {};
        std::snprintf(text, sizeof(text),
                      "[RIST-ARRIVAL] n=%d | gapMs min=%.1f p50=%.1f p95=%.1f max=%.1f | spread=%.1f | "
                      "late(>%.0fms)=%d | burst(<%.0fms)=%d | ptsDeltaMs min=%d p50=%d max=%d | "
                      "jitterMs min=%+.1f p50=%+.1f max=%+.1f | driftMs=%+.1f | nominal=%.1fms | winMs=%lld | "
                      "dropped=%d | dev=%u",
                      n, gapMin, gapUs_[static_cast<std::size_t>(n / 2)] / 1000.0,
                      gapUs_[static_cast<std::size_t>(p95Index)] / 1000.0, gapMax, gapMax - gapMin, lateLimit, late,
                      burstLimit, burst, pick(ptsDeltaMs_, pc, 0), pick(ptsDeltaMs_, pc, pc / 2),
                      pick(ptsDeltaMs_, pc, pc - 1), pick(jitterUs_, jc, 0) / 1000.0,
                      pick(jitterUs_, jc, jc / 2) / 1000.0, pick(jitterUs_, jc, jc - 1) / 1000.0, drift, nominal,
                      static_cast<long long>((now - arrivalWindowStartNs_) / kNsPerMs), droppedGapCount_, deviceIndex_);
        log(text, 0);
    }
    // The window restarts even when no gaps were recorded.
    arrivalWindowStartNs_ = now;
    gapCount_ = ptsDeltaCount_ = jitterCount_ = droppedGapCount_ = 0;
}

void MediaCaptureImpl::logFpsStats()
{
    const std::int64_t now = steadyNs();
    if (fpsWindowStartNs_ == 0) {
        fpsWindowStartNs_ = now;
        return;
    }
    const std::int64_t windowMs = (now - fpsWindowStartNs_) / kNsPerMs;
    if (windowMs < 1000)
        return;
    // Example: 48 frames in 2,000 ms give 24.0 fps, a deficit of 1.0 against a set rate of 25.
    const double realFps = static_cast<double>(fpsWindowFrames_) * 1000.0 / static_cast<double>(windowMs);
    const double deficit = fps_ - realFps;
    const std::int64_t since = firstCorruptSeen_ ? (now - firstCorruptNs_) / kNsPerMs : -1;
    char text[352] = {};
    std::snprintf(text, sizeof(text),
                  "[RIST-FPS] realFps=%.1f | setFps=%d | deficit=%.1f | winMs=%lld | corruptFrameWnd=%llu | "
                  "corruptPktWnd=%llu | corruptFrameTotal=%llu | corruptPktTotal=%llu | sinceFirstCorrupt=%lldms | "
                  "dev=%u",
                  realFps, fps_, deficit, static_cast<long long>(windowMs),
                  static_cast<unsigned long long>(corruptFrameWindow_),
                  static_cast<unsigned long long>(corruptPacketWindow_),
                  static_cast<unsigned long long>(corruptFrameTotal_),
                  static_cast<unsigned long long>(corruptPacketTotal_), static_cast<long long>(since), deviceIndex_);
    log(text, 0);
    // Window counters restart; the totals and the first-corrupt origin carry on.
    fpsWindowStartNs_ = now;
    fpsWindowFrames_ = 0;
    corruptPacketWindow_ = 0;
    corruptFrameWindow_ = 0;
}

void MediaCaptureImpl::recordAudioSourceFrame(const AVFrame *frame)
{
    AudioSourceLedger &ledger = thread_.audioSource;
    // A missing rate is taken as 48,000. Example: 1,024 samples give a 21 ms duration (truncated)
    // and 21,333 µs of content; content is summed in µs to keep the fractions.
    const std::int64_t rate = frame->sample_rate < 1 ? 48000 : frame->sample_rate;
    const std::int64_t samples = frame->nb_samples;
    const std::int64_t duration = samples * 1000 / rate;
    ledger.contentUs += samples * 1000000 / rate;

    const std::int64_t t = frame->pts;
    if (ledger.firstPtsMs < 0)
        ledger.firstPtsMs = t;
    // Pts jumps above 500 ms add the time not covered by the previous frame's duration to
    // hiddenGapSum.
    if (ledger.lastPtsMs >= 0 && t - ledger.lastPtsMs > 500)
        ledger.hiddenGapSum += t - ledger.lastPtsMs - duration;
    ledger.lastPtsMs = t;

    const std::int64_t now = steadyMs();
    if (now - ledger.lastSummaryMs >= kSummaryEveryMs) {
        ledger.lastSummaryMs = now;
        const std::int64_t span = t - ledger.firstPtsMs;
        const std::int64_t content = ledger.contentUs / 1000;
        // Slip is the pts span not covered by decoded content, and hidden is the part of it not
        // explained by large jumps.
        const std::int64_t lag = span - content;
        log("[LEDGER_SRC][A] contentMs=" + std::to_string(content) + " | ptsSpan=" + std::to_string(span) +
                " | slip=" + std::to_string(lag) + " | gap=" + std::to_string(ledger.hiddenGapSum) +
                " | hidden=" + std::to_string(lag - ledger.hiddenGapSum) + " | dev=" + std::to_string(deviceIndex_),
            0);
    }
}

void MediaCaptureImpl::recordVideoSourceFrame(std::int64_t devicePts, std::int64_t ptsMs, const AVFrame *decoded)
{
    VideoSourceLedger &ledger = thread_.videoSource;
    const std::int64_t t = ptsMs;
    ++ledger.count;
    if (ledger.firstPtsMs < 0)
        ledger.firstPtsMs = t;
    if (ledger.lastPtsMs >= 0) {
        const std::int64_t delta = t - ledger.lastPtsMs;
        // Example: a delta of 100 adds 67 to gapSum; deltas up to 49 add nothing.
        if (delta > 49)
            ledger.gapSum += delta - 33;
        if ((delta > 200 || delta < 0) && logAnomaly(ledger.anomalyWindowStartMs, ledger.anomalyCount)) {
            // prev is shown minus ptsOffsetMs_, the offset stampFrame adds in bake mode.
            log("[LEDGER_SRC][V][anomaly] pts=" + std::to_string(devicePts) +
                    " | prev=" + std::to_string(ledger.lastPtsMs - ptsOffsetMs_) + " | delta=" + std::to_string(delta) +
                    " | decErr=" + std::to_string(decoded->decode_error_flags) +
                    " | fFlags=" + std::to_string(decoded->flags),
                0);
        }
    }
    ledger.lastPtsMs = t;

    const std::int64_t now = steadyMs();
    // This ledger only sees frames that passed dropOutOfOrder, so burst frames lie between 100 and
    // 500 ms behind the newest one.
    if (ledger.oooMaxPtsMs >= 0 && t < ledger.oooMaxPtsMs - kOooBurstBehindMs) {
        ++ledger.oooTotal;
        if (ledger.burstStartMs == 0) {
            ++ledger.burstNumber;
            ledger.burstStartMs = now;
            ledger.burstFrames = 0;
            ledger.burstMaxBehindMs = 0;
            ledger.burstKeptFrames = 0;
            ledger.burstMaxKeptGapMs = 0;
            ledger.lastKeptPtsMs = ledger.oooMaxPtsMs;
        }
        ++ledger.burstFrames;
        ledger.lastOooMs = now;
        ledger.burstMaxBehindMs = std::max(ledger.burstMaxBehindMs, ledger.oooMaxPtsMs - t);
    } else {
        // While a burst is open, in-order frames count as kept and their largest pts jump is
        // tracked. The first in-order frame more than 1 s after the last out-of-order one logs and
        // closes the burst.
        if (ledger.burstStartMs != 0) {
            if (ledger.lastKeptPtsMs >= 0)
                ledger.burstMaxKeptGapMs = std::max(ledger.burstMaxKeptGapMs, t - ledger.lastKeptPtsMs);
            ++ledger.burstKeptFrames;
            ledger.lastKeptPtsMs = t;
            if (now - ledger.lastOooMs > kOooBurstCloseMs) {
                log("[LEDGER_SRC][V][ooo] burst#" + std::to_string(ledger.burstNumber) +
                        " | oooFrames=" + std::to_string(ledger.burstFrames) +
                        " | maxBehindMs=" + std::to_string(ledger.burstMaxBehindMs) +
                        " | burstWallMs=" + std::to_string(ledger.lastOooMs - ledger.burstStartMs) +
                        " | keptFrames=" + std::to_string(ledger.burstKeptFrames) +
                        " | maxKeptGapMs=" + std::to_string(ledger.burstMaxKeptGapMs) +
                        " | totalOoo=" + std::to_string(ledger.oooTotal),
                    0);
                ledger.burstStartMs = 0;
            }
        }
        if (t > ledger.oooMaxPtsMs)
            ledger.oooMaxPtsMs = t;
    }

    if (now - ledger.lastSummaryMs >= kSummaryEveryMs) {
        ledger.lastSummaryMs = now;
        const std::int64_t span = t - ledger.firstPtsMs;
        // Content is estimated as 33 ms per delivered frame, so slip and hidden are relative to
        // that step.
        const std::int64_t content = ledger.count * 33;
        const std::int64_t lag = span - content;
        log("[LEDGER_SRC][V] contentMs=" + std::to_string(content) + " | ptsSpan=" + std::to_string(span) +
                " | slip=" + std::to_string(lag) + " | gap=" + std::to_string(ledger.gapSum) +
                " | hidden=" + std::to_string(lag - ledger.gapSum) + " | dev=" + std::to_string(deviceIndex_),
            0);
    }
}

void MediaCaptureImpl::logAudioFlow(std::int64_t ptsMs)
{
    const std::int64_t count = ++audioFlowFrameCount;
    // The counter is process-wide: the line appears on every 250th audio frame of all captures,
    // starting with the first.
    if (count % kAudioFlowEvery != 1)
        return;
    const std::int64_t now = epochMs();
    log("[FLOW-NET-A] captureDelay=" + std::to_string(now - ptsMs) + "ms | pts=" + std::to_string(ptsMs) +
            " | wallClock=" + std::to_string(now) + " | frameN=" + std::to_string(count),
        0);
}
