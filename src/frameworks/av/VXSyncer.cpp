/*
 * Synchronises millisecond-stamped audio and video into one timeline for the VXEncoder outputs in
 * encoders_, keyed by URL. pushAudioFrame screens, rebases and gap-fills audio into an FFmpeg
 * audio FIFO; pushVideoFrame screens and rebases pictures into videoQueue_. The first addOutput
 * sets up the resampler, FIFO and frames, then starts the video and audio send threads and, with
 * flag 2, a check thread that writes silence when audio stops. Where both mutexes are held,
 * videoMtx_ comes before audioMtx_, and encoder writes run unlocked on copied output lists. In
 * segment mode the video send thread opens and rotates time-stamped files; stop joins the threads
 * and frees the buffers.
 */
#include "VXSyncer.h"

#include "UrlRedaction.h"
#include "VXFFmpegHelper.h"
#include "app/code/tool/thread/ThreadUtils.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

// Builds the error text with this file and line; callers pass the result to log or avLog.
#define VX_FFMPEG_RECORD(description, api, code) formatFFmpegError(__FILE__, __LINE__, description, api, code)

namespace {

// pushVideoFrame discards the first second of pictures after the first one it accepts. With a
// first pts of 5000, the earliest kept picture has pts 6000 or more.
constexpr std::int64_t kDropVideoMs = 1000;
// pushVideoFrame drops the oldest queued picture once more than this many wait, so the queue holds
// at most 11 pictures.
constexpr std::size_t kVideoQueueLimit = 10;
// The FIFO holds dstNbSamples_ times this many samples before fifoOverflowDrop has to discard the
// oldest chunk.
constexpr int kFifoFrames = 1000;
constexpr int kSilenceBufferBytes = 8192;
// The audio check thread writes silence once 1.5 s of the steady clock pass without an accepted
// audio frame.
constexpr std::int64_t kAudioTimeoutNs = 1'500'000'000;
// videoSendThread logs frame statistics at most once per 5 s of the steady clock.
constexpr std::int64_t kStatIntervalNs = 5'000'000'000;
// After a same-camera video pts jump of more than 500 ms, an xrun's avDelta fill is suppressed for
// 5 s.
constexpr std::int64_t kRebuildWindowMs = 5000;
// When an xrun shows no pts hole, at most this much av drift is filled; a larger drift is skipped
// and only counted.
constexpr std::int64_t kAvDeltaCapMs = 200;
// Without flag 1, only holes of 150 ms or more get silence here. Each fill is capped at 1500 ms,
// and the rest is counted as leak.
constexpr std::int64_t kMidGapMinMs = 150;
constexpr std::int64_t kMidGapCapMs = 1500;
// Holes smaller than that, which stay within 5 ms of each other for 50 frames, are filled once.
constexpr int kWobbleFrames = 50;
// The millisecond time base of every incoming pts; pushVideoFrame rejects pictures in any other
// base.
constexpr AVRational kMs{1, 1000};
// The output audio timeline counts samples at 48 kHz. Input frame durations are also derived at
// this rate, so the input is taken to be 48 kHz.
constexpr AVRational kCommonRate{1, 48000};

// Diagnostic pacing shared by every syncer of the process.
std::atomic<std::uint64_t> g_audioLines{0};
// Video lines are logged for every 15th frame and audio lines for every 25th. The lead-hole lines
// stop after 5 per process and the chunk lines after 12.
std::atomic<std::uint64_t> g_videoLines{0};
std::atomic<int> g_leadHoleLines{0};
std::atomic<int> g_chunkLines{0};

std::int64_t wallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string str(std::int64_t value)
{
    return std::to_string(value);
}

// Takes the next slot of a process-wide line counter while below limit.
bool takeLine(std::atomic<int> &counter, int limit, int &number)
{
    // compare_exchange_weak reloads current on failure, so concurrent callers each get a distinct
    // number. With a limit of 12, the calls return 1 to 12 in turn, then false.
    int current = counter.load();
    while (current < limit) {
        if (counter.compare_exchange_weak(current, current + 1)) {
            number = current + 1;
            return true;
        }
    }
    return false;
}

bool fileExists(const std::string &path)
{
    struct stat info{};
    // Any stat success counts, whatever the file type.
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

vx::ffmpeg::VXAVFrame::~VXAVFrame()
{
    // Only wrappers of type 1 own their AVFrame; pushVideoFrame sets that type before it queues a
    // picture.
    if (type_ == 1 && frame_)
        av_frame_free(&frame_);
}

// ---------------------------------------------------------------- creation

VXSyncer::VXSyncer(bool videoCompensate, int audioCompFlags, std::string name)
    : videoCompensate_(videoCompensate)
    , audioCompFlags_(audioCompFlags)
    , name_(std::move(name))
{
    // Input audio is taken to be stereo. The FIFO and the FIFO read frame use this layout, and
    // initResampler replaces it only when it is empty.
    av_channel_layout_default(&inChLayout_, 2);
    log("VXSyncer()");
}

// true maps to flags 7: bit 1 fills every mid gap, bit 2 runs the audio check thread, and bit 4
// stamps audio by a sample counter.
VXSyncer::VXSyncer(bool videoCompensate, bool audioCompensate, std::string name)
    : VXSyncer(videoCompensate, audioCompensate ? 7 : 0, std::move(name))
{
}

VXSyncer::~VXSyncer()
{
    log("~VXSyncer()");
    // Normally stop() has joined the threads; an owner may drop a syncer
    // whose first output failed while its threads still run.
    if (videoSendThread_.joinable() || audioSendThread_.joinable() || audioCheckThread_.joinable()) {
        // The flags are cleared under the mutexes that the waits use, so no thread misses its
        // wake-up.
        running_.store(false);
        {
            std::lock_guard<std::mutex> video(videoMtx_);
            std::lock_guard<std::mutex> audio(audioMtx_);
            encodeThreadRunning_.store(false);
        }
        videoCv_.notify_all();
        audioCv_.notify_all();
        {
            std::lock_guard<std::mutex> check(checkMtx_);
        }
        checkCv_.notify_all();
        for (std::thread *thread : {&audioCheckThread_, &audioSendThread_, &videoSendThread_}) {
            if (!thread->joinable())
                continue;
            // The destructor may run on one of these threads; that thread cannot join itself, so
            // it is detached instead.
            if (thread->get_id() == std::this_thread::get_id())
                thread->detach();
            else
                thread->join();
        }
    }
    // Frees whatever a stop left behind or a failed first start allocated; the channel layouts are
    // uninitialised after that.
    releaseResources();
    av_channel_layout_uninit(&inChLayout_);
    av_channel_layout_uninit(&outChLayout_);
}

void VXSyncer::setSteadyClock(SteadyClock nowNs)
{
    steadyClock_ = std::move(nowNs);
}

void VXSyncer::setSegmentOpenHook(SegmentOpenHook hook)
{
    segmentOpenHook_ = std::move(hook);
}

std::int64_t VXSyncer::steadyNs() const
{
    // An injected clock, when one is set, replaces the steady clock for every time-out and
    // interval measured through steadyNs.
    if (steadyClock_)
        return steadyClock_();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void VXSyncer::log(const std::string &message, int code) const
{
    // Every line is prefixed with name_.
    avLog(name_ + message, code);
}

bool VXSyncer::addOutput(std::string url, const EncoderConfig *config, PusherErrInfo_T *err, int segmentDurationS)
{
    PusherErrInfo_T ignored;
    // A null err still gets a local target, so every path below can assign it.
    PusherErrInfo_T &error = err ? *err : ignored;
    // Outputs open one at a time, but without the syncer's locks: a push may
    // wait on its server for seconds, and the open outputs keep their frames
    // meanwhile.
    std::lock_guard<std::mutex> adding(addMtx_);
    {
        std::lock_guard<std::mutex> video(videoMtx_);
        std::lock_guard<std::mutex> audio(audioMtx_);
        error = {NoError, 0};
        // An empty map means the syncer is stopped, so this output starts it. config supplies the
        // fps, the channels and, in segment mode, the settings for every file.
        if (encoders_.empty()) {
            if (!init(config)) {
                error = {InitFailed, -1};
                return false;
            }
            if (config->outWidth > 0 && config->outHeight > 0) {
                targetWidth_ = config->outWidth;
                targetHeight_ = config->outHeight;
                log("Target resolution set to: " + str(targetWidth_) + "x" + str(targetHeight_));
            }
            // Segment mode splits the URL at its last dot into a base path and an extension; a URL
            // without a dot gets no extension.
            if (segmentDurationS > 0) {
                segmentDurationMs_ = segmentDurationS * 1000;
                segConfig_ = *config;
                const std::size_t dot = url.rfind('.');
                if (dot == std::string::npos) {
                    segBasePath_ = url;
                    segExt_.clear();
                } else {
                    segBasePath_ = url.substr(0, dot);
                    segExt_ = url.substr(dot);
                }
                // For a base of 16 characters or more, the last 15 are cut, which is the length of
                // the %Y%m%d-%H%M%S stamp. newSegmentPath writes a fresh stamp in their place.
                segDirHead_ =
                    segBasePath_.size() >= 16 ? segBasePath_.substr(0, segBasePath_.size() - 15) : segBasePath_;
                log("[SEGMENT] enabled, durationMs=" + str(segmentDurationMs_) +
                    " basePath=" + redactStreamUrls(segBasePath_) + " ext=" + segExt_ +
                    " dirHead=" + redactStreamUrls(segDirHead_));
            }
            // pushAudioFrame and pushVideoFrame drop everything until both encodeThreadRunning_
            // and running_ are set.
            startEncodeThread();
            running_.store(true);
        }
        // A URL that is already attached succeeds again. In segment mode nothing is opened here:
        // the video send thread opens the first file on its first picture.
        if (encoders_.count(url) || segmentDurationMs_ != 0)
            return true;
    }

    // Opening runs outside videoMtx_ and audioMtx_ but under addMtx_, so concurrent addOutput
    // calls queue up behind a slow server.
    auto encoder = std::make_shared<VXEncoder>();
    if (!encoder->init(url, *config)) {
        log("Init encoder error");
        error = {InitFailed, -1};
        encoder->release();
        return false;
    }
    // interruptOutput reaches the encoder while it opens.
    {
        std::lock_guard<std::mutex> active(activeMtx_);
        openingEncoder_ = encoder;
    }
    const int ret = encoder->start();
    {
        std::lock_guard<std::mutex> active(activeMtx_);
        openingEncoder_.reset();
    }
    // A nonzero start result comes back as OpenFailed with that code. The encoder has not been
    // added to encoders_.
    if (ret != 0) {
        log("Start encoder error");
        error = {OpenFailed, ret};
        return false;
    }
    bool kept = false;
    {
        std::lock_guard<std::mutex> video(videoMtx_);
        std::lock_guard<std::mutex> audio(audioMtx_);
        // The last output went while this one opened: the syncer has stopped
        // and takes no outputs until the next addOutput starts it again.
        kept = running_.load();
        if (kept)
            encoders_[url] = encoder;
    }
    if (!kept) {
        log("Output opened after the syncer stopped, closed: " + redactStreamUrls(url));
        error = {OpenFailed, AVERROR_EXIT};
        encoder->stop();
        return false;
    }
    std::lock_guard<std::mutex> active(activeMtx_);
    // interruptOutput reaches only the most recently added output; removeOutput clears this
    // pointer.
    activeEncoder_ = encoder;
    return true;
}

std::string VXSyncer::currentOutputPath()
{
    std::lock_guard<std::mutex> video(videoMtx_);
    std::lock_guard<std::mutex> audio(audioMtx_);
    // By std::map order this is the lexicographically first URL. In segment mode it is the single
    // current file.
    return encoders_.empty() ? std::string() : encoders_.begin()->first;
}

void VXSyncer::interruptOutput()
{
    std::lock_guard<std::mutex> active(activeMtx_);
    // Either pointer may be null; openingEncoder_ is set only while addOutput is inside start.
    if (activeEncoder_)
        activeEncoder_->interrupt();
    if (openingEncoder_)
        openingEncoder_->interrupt();
}

bool VXSyncer::init(const EncoderConfig *config)
{
    // A null config fails here, before addOutput reads it.
    if (!config)
        return false;
    fps_ = config->fps;
    std::ostringstream flags;
    flags << std::hex << audioCompFlags_;
    log("init fps=" + str(fps_) + " resolution=" + str(config->outWidth) + "x" + str(config->outHeight) +
        " channel=" + str(config->channels) + " audioCompFlags=0x" + flags.str() +
        " videoCompensate=" + (videoCompensate_ ? "1" : "0"));
    // The output timeline, the progress reports and the segments count in
    // frames of 1/fps.
    if (fps_ < 1) {
        log("Unsupported output frame rate: " + str(fps_), -1);
        return false;
    }
    // The output layout follows config->channels; initResampler replaces a count below 1 with
    // stereo.
    av_channel_layout_uninit(&outChLayout_);
    av_channel_layout_default(&outChLayout_, config->channels);
    // The order matters: allocAudioFrames copies the layouts after initResampler may have replaced
    // them.
    return initAudioFifo() && initResampler() && allocAudioFrames();
}

bool VXSyncer::initAudioFifo()
{
    // The FIFO is allocated only when absent. Its size is kFifoFrames chunks in the input format
    // and channel count, and it holds unconverted samples.
    if (!audioFifo_) {
        audioFifo_ = av_audio_fifo_alloc(inSampleFmt_, inChLayout_.nb_channels, dstNbSamples_ * kFifoFrames);
        if (!audioFifo_) {
            log("av_audio_fifo_alloc failed");
            return false;
        }
    }
    log("av_audio_fifo_space=" + str(av_audio_fifo_space(audioFifo_)));
    return true;
}

bool VXSyncer::initResampler()
{
    // Any earlier context is freed first, so a later first output with another channel count gets
    // a fresh one.
    swr_free(&swrCtx_);
    if (inChLayout_.nb_channels < 1) {
        av_channel_layout_uninit(&inChLayout_);
        av_channel_layout_default(&inChLayout_, 2);
    }
    if (outChLayout_.nb_channels < 1) {
        av_channel_layout_uninit(&outChLayout_);
        av_channel_layout_default(&outChLayout_, 2);
    }
    // Converts the input format, layout and rate into the output's. The FIFO holds input samples,
    // so every conversion happens on the send side.
    const int ret = swr_alloc_set_opts2(&swrCtx_, &outChLayout_, outSampleFmt_, outSampleRate_, &inChLayout_,
                                        inSampleFmt_, inSampleRate_, 0, nullptr);
    if (ret < 0 || !swrCtx_) {
        log(VX_FFMPEG_RECORD("swrc_ create error", "swr_alloc_set_opts2", ret), ret);
        return false;
    }
    const int initRet = swr_init(swrCtx_);
    if (initRet != 0) {
        log(VX_FFMPEG_RECORD(ffmpegErrorString(initRet).c_str(), "swr_init", initRet), initRet);
        return false;
    }
    return true;
}

bool VXSyncer::allocAudioFrames()
{
    // Silence buffers are zero-filled by av_mallocz, and each slot is allocated only while it is
    // null. writeSilence reads from them.
    for (std::uint8_t *&buffer : silenceBuf_) {
        if (!buffer)
            buffer = static_cast<std::uint8_t *>(av_mallocz(kSilenceBufferBytes));
    }
    // A later first output may ask for another channel count; the audio send
    // thread may still be handing the old frame out.
    std::lock_guard<std::mutex> out(audioOutMtx_);
    av_frame_free(&outAFrame_);
    outAFrame_ = av_frame_alloc();
    if (!outAFrame_)
        return false;
    // outAFrame_ carries exactly dstNbSamples_ output samples per chunk, stamped in the 48 kHz
    // time base.
    outAFrame_->sample_rate = outSampleRate_;
    outAFrame_->format = outSampleFmt_;
    av_channel_layout_copy(&outAFrame_->ch_layout, &outChLayout_);
    outAFrame_->nb_samples = dstNbSamples_;
    outAFrame_->time_base = kCommonRate;
    int ret = av_frame_get_buffer(outAFrame_, 0);
    if (ret < 0) {
        log(VX_FFMPEG_RECORD(ffmpegErrorString(ret).c_str(), "av_frame_get_buffer", ret), ret);
        return false;
    }
    // fifoReadFrame_ is created only once. Its buffer is sized one sample larger, and nb_samples
    // is then set back to a standard chunk.
    if (!fifoReadFrame_) {
        fifoReadFrame_ = av_frame_alloc();
        if (!fifoReadFrame_)
            return false;
        fifoReadFrame_->sample_rate = inSampleRate_;
        fifoReadFrame_->format = inSampleFmt_;
        av_channel_layout_copy(&fifoReadFrame_->ch_layout, &inChLayout_);
        // One spare sample for the drift drop.
        fifoReadFrame_->nb_samples = dstNbSamples_ + 1;
        ret = av_frame_get_buffer(fifoReadFrame_, 0);
        if (ret < 0) {
            log(VX_FFMPEG_RECORD(ffmpegErrorString(ret).c_str(), "av_frame_get_buffer", ret), ret);
            av_frame_free(&fifoReadFrame_);
            return false;
        }
        fifoReadFrame_->nb_samples = dstNbSamples_;
    }
    return true;
}

bool VXSyncer::allocVideoFrame(int width, int height)
{
    // Called while outVFrame_ is null; the new picture is YUV420P and starts at pts 0.
    outVFrame_ = av_frame_alloc();
    if (!outVFrame_)
        return false;
    outVFrame_->format = AV_PIX_FMT_YUV420P;
    outVFrame_->width = width;
    outVFrame_->height = height;
    outVFrame_->pts = 0;
    // Reference-counted: the encoders take a reference to what they are
    // given, and a picture without one they would copy whole first.
    const int ret = av_frame_get_buffer(outVFrame_, 0);
    if (ret < 0) {
        avLog(VX_FFMPEG_RECORD(ffmpegErrorString(ret).c_str(), "av_frame_get_buffer", ret), ret);
        av_frame_free(&outVFrame_);
        return false;
    }
    return true;
}

void VXSyncer::startEncodeThread()
{
    // While the threads run, exchange makes a second call a no-op. stopEncodeThread clears the
    // flag before it joins them.
    if (encodeThreadRunning_.exchange(true))
        return;
    // Stale frames and samples go before the threads start (the callers hold
    // both mutexes), not when each first runs: a thread that starts late
    // would throw away what was queued meanwhile, such as the audio kept
    // for the first segment while it opens.
    clearVideoQueue();
    if (audioFifo_)
        av_audio_fifo_reset(audioFifo_);
    videoSendThread_ = std::thread([this] { videoSendThread(); });
    audioSendThread_ = std::thread([this] { audioSendThread(); });
    // The audio check thread exists only with flag 2; without it, no time-out silence is ever
    // written.
    if (audioCompFlags_ & 2)
        audioCheckThread_ = std::thread([this] { audioCheckFunc_(); });
}

void VXSyncer::clearVideoQueue()
{
    // Dropping the shared wrappers frees each owned AVFrame whose wrapper is not held anywhere
    // else.
    while (!videoQueue_.empty())
        videoQueue_.pop_front();
}

void VXSyncer::notifyEvent(std::string url, PusherEvent_E event, int code)
{
    PusherErrInfo_T info;
    // Write errors and segment errors carry their code in the error info.
    if (event == PUSHER_EVENT_VIDEO_WRITE_ERROR)
        info = {VideoWriteFailed, code};
    else if (event == PUSHER_EVENT_AUDIO_WRITE_ERROR)
        info = {AudioWriteFailed, code};
    else if (event == PUSHER_EVENT_SEGMENT_ERROR)
        info = {OpenFailed, code};
    // callbackMtx_ serialises the callback with setEventCallback. The callback runs under that
    // lock and whatever locks the caller holds.
    std::lock_guard<std::mutex> lock(callbackMtx_);
    if (eventCallback_)
        eventCallback_(std::move(url), event, info);
}

void VXSyncer::notifyEventLocked(std::string url, PusherEvent_E event, int code)
{
    // For callers that hold neither mutex: it takes them in the same order as the other paths that
    // notify under both.
    std::lock_guard<std::mutex> video(videoMtx_);
    std::lock_guard<std::mutex> audio(audioMtx_);
    notifyEvent(std::move(url), event, code);
}

void VXSyncer::notifySendThreadFailure(PusherEvent_E event)
{
    std::lock_guard<std::mutex> video(videoMtx_);
    std::lock_guard<std::mutex> audio(audioMtx_);
    // Without outputs, one event with an empty URL still goes out; otherwise each output gets its
    // own event with code -1.
    if (encoders_.empty()) {
        notifyEvent(std::string(), event, -1);
        return;
    }
    for (const auto &entry : encoders_)
        notifyEvent(entry.first, event, -1);
}

// ---------------------------------------------------------------- audio threads

int VXSyncer::takeDropSample()
{
    const double ppm = audioDropPpm_.load();
    // A zero, negative or NaN ppm resets the accumulator and turns off the drift drop.
    if (!(ppm > 0.0)) {
        dropAccum_ = 0.0;
        return 0;
    }
    // Each chunk adds its size times ppm over a million. With chunks of 1000 samples at 100 ppm,
    // each chunk adds 0.1, so every tenth chunk reads 1001 samples, which convertAudioChunk
    // squeezes into 1000.
    dropAccum_ += dstNbSamples_ * ppm / 1'000'000.0;
    // The extra sample is taken only when the FIFO already holds it, so the read is never short;
    // the accumulator keeps the remainder.
    if (dropAccum_ >= 1.0 && av_audio_fifo_size(audioFifo_) >= dstNbSamples_ + 1) {
        dropAccum_ -= 1.0;
        return 1;
    }
    return 0;
}

std::vector<VXSyncer::EncoderPtr> VXSyncer::snapshotEncoders() const
{
    // Copying the shared pointers lets callers write after releasing audioMtx_, while the outputs
    // stay alive.
    std::vector<EncoderPtr> list;
    list.reserve(encoders_.size());
    for (const auto &entry : encoders_)
        list.push_back(entry.second);
    return list;
}

void VXSyncer::audioSendThread()
{
    setCurrentThreadName("[VXSyncer][audioSendThread]");
    log("========Thread [audioSendThread] startded!");

    // Reads, converts and writes one chunk; audioLock is held on entry and
    // on return.
    auto sendChunk = [this](std::unique_lock<std::mutex> &audioLock) {
        // n is a standard chunk, or one sample more for the drift drop. audioOutMtx_ keeps
        // allocAudioFrames and rotateSegment away from outAFrame_ and fifoReadFrame_ until the
        // write has ended.
        const int n = dstNbSamples_ + takeDropSample();
        std::unique_lock<std::mutex> out(audioOutMtx_);
        const int got = av_audio_fifo_read(audioFifo_, reinterpret_cast<void **>(fifoReadFrame_->data), n);
        if (got < n) {
            log("av_audio_fifo_read failed");
            return false;
        }
        if (!convertAudioChunk(fifoReadFrame_, n))
            return false;
        std::vector<EncoderPtr> list = snapshotEncoders();
        // Encoder writes run without audioMtx_, so intake continues, but under audioOutMtx_, so
        // outAFrame_ is not refilled or replaced meanwhile.
        audioLock.unlock();
        writeAudioChunk(list);
        out.unlock();
        // The snapshot is released before audioMtx_ is taken again. An encoder whose last
        // reference it held is therefore destroyed outside the lock.
        list.clear();
        audioLock.lock();
        return true;
    };

    bool failed = false;
    while (encodeThreadRunning_.load() && !failed) {
        std::unique_lock<std::mutex> lock(audioMtx_);
        const auto chunkReady = [this] {
            // No chunk is read while the first segment opens: openFirstSegment has reset the FIFO,
            // and the samples queued meanwhile belong to the file.
            return !firstSegmentOpening_ && audioFifo_ && av_audio_fifo_size(audioFifo_) >= dstNbSamples_;
        };
        // Wakes on pushed audio, on silence fills, when the first segment has finished opening, or
        // on stop.
        audioCv_.wait(lock, [this, &chunkReady] { return !encodeThreadRunning_.load() || chunkReady(); });
        if (!encodeThreadRunning_.load())
            break;
        while (chunkReady()) {
            if (!sendChunk(lock)) {
                failed = true;
                break;
            }
        }
    }
    // What is left in whole chunks still goes out.
    while (!failed) {
        // Runs after the stop flag has cleared and takes audioMtx_ per chunk; a partial chunk
        // stays in the FIFO.
        std::unique_lock<std::mutex> lock(audioMtx_);
        if (!audioFifo_ || av_audio_fifo_size(audioFifo_) < dstNbSamples_)
            break;
        failed = !sendChunk(lock);
    }
    if (failed) {
        // The outputs would otherwise go on without audio, unannounced.
        notifySendThreadFailure(PUSHER_EVENT_AUDIO_WRITE_ERROR);
        return;
    }
    log("========Thread [audioSendThread] exited!");
}

bool VXSyncer::convertAudioChunk(AVFrame *in, int nbSamples)
{
    // in holds nbSamples input samples read from the FIFO; an nbSamples of 0 means a standard
    // chunk, which is what rotateSegment passes.
    if (!in || !swrCtx_ || !outAFrame_)
        return false;
    // An encoder may still hold a reference to the previous chunk; make_writable then gives
    // outAFrame_ a buffer of its own.
    int ret = av_frame_make_writable(outAFrame_);
    if (ret < 0) {
        log(VX_FFMPEG_RECORD(ffmpegErrorString(ret).c_str(), "av_frame_make_writable", ret), ret);
        return false;
    }
    const int p = nbSamples < 1 ? dstNbSamples_ : nbSamples;
    // With p one above dstNbSamples_, a delta of -1 spread over dstNbSamples_ output samples makes
    // the resampler drop one sample within this chunk.
    if (p != dstNbSamples_) {
        ret = swr_set_compensation(swrCtx_, dstNbSamples_ - p, dstNbSamples_);
        if (ret < 0) {
            // Only the first failure is logged; the chunk is still converted, without
            // compensation.
            if (++compErrCnt_ == 1)
                log("[VX-ADROP] swr_set_compensation failed: " + ffmpegErrorString(ret), ret);
        } else {
            ++compAppliedCnt_;
            // Logged on the first success and on every 1000th after it.
            if (compAppliedCnt_ == 1 || compAppliedCnt_ % 1000 == 0) {
                char ppm[64];
                std::snprintf(ppm, sizeof(ppm), "%f", audioDropPpm_.load());
                log("[VX-ADROP] applied=" + str(compAppliedCnt_) + " ppm=" + ppm + " short=" + str(swrShortCnt_) +
                    " stale=" + str(swrStaleCnt_) + " compErr=" + str(compErrCnt_));
            }
        }
    }
    int converted = swr_convert(swrCtx_, outAFrame_->data, dstNbSamples_,
                                const_cast<const std::uint8_t **>(in->data), p);
    if (converted <= 0) {
        log(VX_FFMPEG_RECORD(ffmpegErrorString(converted).c_str(), "swr_convert", converted), converted);
        return false;
    }
    // The resampler can hold samples back. The missing tail is read from the FIFO into the same
    // input buffer and converted directly into the rest of outAFrame_.
    if (converted < dstNbSamples_) {
        ++swrShortCnt_;
        const int missing = dstNbSamples_ - converted;
        if (av_audio_fifo_size(audioFifo_) >= missing &&
            av_audio_fifo_read(audioFifo_, reinterpret_cast<void **>(in->data), missing) == missing) {
            const int bytes = av_get_bytes_per_sample(outSampleFmt_);
            const bool planar = av_sample_fmt_is_planar(outSampleFmt_);
            std::uint8_t *planes[8] = {};
            const int planeCount = planar ? std::min(outChLayout_.nb_channels, 8) : 1;
            // Planar formats offset each plane by samples times bytes; packed formats also
            // multiply by channels. For example, 16-bit stereo after 1000 samples starts at byte
            // 4000.
            const int offset = planar ? converted * bytes : converted * bytes * outChLayout_.nb_channels;
            for (int i = 0; i < planeCount; ++i)
                planes[i] = outAFrame_->extended_data[i] + offset;
            const int more =
                swr_convert(swrCtx_, planes, missing, const_cast<const std::uint8_t **>(in->data), missing);
            if (more > 0)
                converted += more;
        }
        // A chunk that is still short is counted as stale; outAFrame_ still carries dstNbSamples_
        // samples.
        if (converted < dstNbSamples_)
            ++swrStaleCnt_;
    }
    // Counts output samples since the start, including chunks drained by fifoOverflowDrop; the
    // segment bases are subtracted from it.
    audioWriteNbSamples_ += converted;

    const bool counterMode = (audioCompFlags_ & 4) != 0;
    std::int64_t pts = 0;
    // Counter mode (flag 4): pts is the number of output samples at the chunk's end since the
    // segment base. The first chunk of a segment therefore has its own length as its pts.
    if (counterMode) {
        pts = audioWriteNbSamples_ - audioSegBaseSamples_;
    } else {
        // Origin mode: the last accepted input pts, rebased to audioPtsBase_ and converted to 48
        // kHz samples, minus this chunk and the FIFO backlog, minus the segment base. For example,
        // 2000 ms gives 96000; with 1024 plus 2048 samples pending, the pts is 92928 before the
        // base.
        pts = av_rescale_q(audioPtsOriginPre_ - audioPtsBase_, kMs, kCommonRate) -
              (dstNbSamples_ + av_audio_fifo_size(audioFifo_)) - audioSegBaseSamples_;
    }
    outAFrame_->pts = pts;
    outAFrame_->time_base = kCommonRate;
    int line = 0;
    if (takeLine(g_chunkLines, 12, line)) {
        log("[LEAD-HOLE] chunk#" + str(line) + " outPts=" + str(pts) + " writeNb=" + str(audioWriteNbSamples_) +
            " segBase=" + str(audioSegBaseSamples_) + " originAdjMs=" + str(audioPtsOriginPre_ - audioPtsBase_) +
            " fifoAfter=" + str(av_audio_fifo_size(audioFifo_)) + " mode=" + (counterMode ? "counter" : "origin"));
    }
    return true;
}

void VXSyncer::audioCheckFunc_()
{
    setCurrentThreadName("[VXSyncer][audioCheckFunc_]");
    // A thread that starts after stop returns at once.
    if (!encodeThreadRunning_.load())
        return;
    while (encodeThreadRunning_.load()) {
        {
            std::unique_lock<std::mutex> lock(audioMtx_);
            const std::int64_t now = steadyNs();
            // audioTimeoutRefNs_ stays zero until the first kept picture arrives; each accepted
            // audio frame moves it forward.
            if (audioTimeoutRefNs_ == 0) {
                // Not armed yet.
            } else if (!audioEnabled_.load()) {
                // While audio is disabled, the reference keeps following the clock, so enabling
                // audio does not trigger an instant fill.
                audioTimeoutRefNs_ = now;
            } else if (now - audioTimeoutRefNs_ >= kAudioTimeoutNs) {
                // Compares how far video pts have advanced with how much audio has been written,
                // both in ms.
                const std::int64_t vElapsed = videoPtsRecvPre_ - videoPtsFirst_;
                const std::int64_t aEnd = audioPtsWritePreEnd_;
                const std::int64_t aBehindV = vElapsed - aEnd;
                std::int64_t fillMs = 1000;
                bool fill = true;
                if (videoPtsFirst_ > 0) {
                    // Once video has started, audio less than 500 ms behind it means both have
                    // stalled: nothing is filled and the timer restarts. Otherwise the lag is
                    // filled, at most 1 s.
                    if (aBehindV < 500) {
                        log("Timeout fill skipped (video also stalled): aBehindV=" + str(aBehindV) +
                            "ms, vElapsed=" + str(vElapsed) + ", aEnd=" + str(aEnd));
                        audioTimeoutRefNs_ = now;
                        fill = false;
                    } else {
                        fillMs = std::min<std::int64_t>(aBehindV, 1000);
                    }
                }
                if (fill) {
                    log("Write silence when over, before audioPtsOriginPre_:" + str(audioPtsOriginPre_) +
                        ", audioPtsWritePreEnd_:" + str(audioPtsWritePreEnd_) + ", fillMs:" + str(fillMs) +
                        ", aBehindV:" + str(aBehindV));
                    writeSilence(fillMs);
                    // The origin moves past the fill, so real frames that arrive for the filled
                    // span are dropped as late. Without any accepted audio, the origin becomes the
                    // first video pts.
                    if (audioPtsOriginPre_ != 0) {
                        audioPtsOriginPre_ += fillMs;
                    } else {
                        log("Audio addSender too late");
                        audioPtsOriginPre_ = videoPtsFirst_;
                    }
                    if (outSampleRate_ > 0)
                        audioPtsWritePreEnd_ = fifoWriteSamples_ * 1000 / outSampleRate_;
                    // The reference is advanced by the fill instead of being reset. With fills of
                    // 1000 ms, another fill follows every further 1000 ms while audio stays
                    // absent.
                    audioTimeoutRefNs_ += fillMs * 1'000'000;
                    fillTimeoutMs_ += fillMs;
                    log("Write silence when over, after audioPtsOriginPre_:" + str(audioPtsOriginPre_) +
                        ", audioPtsWritePreEnd_:" + str(audioPtsWritePreEnd_));
                    audioCv_.notify_one();
                }
            }
        }
        std::unique_lock<std::mutex> pause(checkMtx_);
        // Polls every 100 ms; stopEncodeThread wakes the wait early.
        checkCv_.wait_for(pause, std::chrono::milliseconds(100), [this] { return !encodeThreadRunning_.load(); });
    }
}

void VXSyncer::notifyXrun()
{
    // The next accepted audio frame consumes this flag in handleAudioGap, which then applies the
    // xrun rules instead of the normal gap rules.
    xrunPending_.store(true);
    log("notifyXrun: xrun gap pending");
}

// ---------------------------------------------------------------- intake

void VXSyncer::pushAudioFrame(AVFrame *frame)
{
    if (!frame)
        return;
    const std::int64_t rawPts = frame->pts;
    const int nbSamples = frame->nb_samples;
    const std::int64_t wall = wallMs();

    // Arrival statistics of every frame handed in, before any screening.
    if (rawPts > 0)
        aInstMs_ = wall - rawPts;
    ++aInFrames_;
    aInSamples_ += nbSamples;
    if (firstAudioNbSamples_ == 0)
        firstAudioNbSamples_ = nbSamples;
    else if (nbSamples != firstAudioNbSamples_)
        ++aInOddCnt_;
    if (rawPts == prevAudioPts_)
        ++aInDupCnt_;
    prevAudioPts_ = rawPts;
    const std::int64_t arrival = steadyMs();
    if (lastArrivalMs_ > 0) {
        const std::int64_t gap = arrival - lastArrivalMs_;
        if (arrivalGapMinMs_ < 0 || gap < arrivalGapMinMs_)
            arrivalGapMinMs_ = gap;
        if (gap > arrivalGapMaxMs_)
            arrivalGapMaxMs_ = gap;
    }
    lastArrivalMs_ = arrival;

    // A pts of 0 is dropped, after its statistics have been counted.
    if (rawPts == 0) {
        log("pushAudioFrame pts = 0");
        av_frame_free(&frame);
        return;
    }
    if (++g_audioLines % 25 == 0)
        log("[DIAG_AVWALL][A] wallMs=" + str(wall) + ", recvPts=" + str(rawPts) + ", dWall=" + str(wall - rawPts));
    // Reported once per syncer, for the first frame that has a pts, even if that frame is dropped
    // later.
    if (!audioRecvNotified_) {
        audioRecvNotified_ = true;
        notifyEventLocked(std::string(), PUSHER_EVENT_AUDIO_RECEIVED, 0);
    }

    std::unique_lock<std::mutex> lock(audioMtx_);
    const std::int64_t vFirst = videoPtsFirst_.load();
    // Audio is kept only from the first kept picture on: nothing earlier than videoPtsFirst_, and
    // nothing while the syncer is stopped, audio is disabled or no video has arrived.
    if (!audioEnabled_.load() || !running_.load() || !encodeThreadRunning_.load() || vFirst == 0 || rawPts < vFirst) {
        av_frame_free(&frame);
        return;
    }
    if (!anchorLogged_) {
        anchorLogged_ = true;
        const std::int64_t aAge = wall - rawPts;
        // Logged once: the age of the first kept audio frame and of the first kept picture against
        // the wall clock, and their difference.
        const std::int64_t vAge = (vWall0Ms_ > 0 && vFirst > 0) ? vWall0Ms_ - vFirst : -1;
        const std::int64_t skew = vAge >= 0 ? aAge - vAge : 0;
        log("[ANCHOR0] aPts0=" + str(rawPts) + ", aWall0=" + str(wall) + ", vPts0=" + str(vFirst) +
            ", vWall0=" + str(vWall0Ms_) + ", aAge0=" + str(aAge) + "ms, vAge0=" + str(vAge) +
            "ms, skew0=" + str(skew) + "ms");
    }
    // At 48 kHz with rounding, 1024 samples give 21 ms and 960 give 20 ms.
    const std::int64_t dur = av_rescale_q(nbSamples, kCommonRate, kMs);

    // Early frames: suspected out-of-order duplicates.
    if (audioPtsOriginPre_ > 0) {
        const std::int64_t pre = audioPtsOriginPre_;
        const std::int64_t delta = rawPts - pre;
        // Only logged: a step between 1.5 frame durations and 150 ms.
        if (delta > dur + dur / 2 && delta <= 150) {
            log("[OOO-SYNCIN] fwd jump pts=" + str(rawPts) + ", originPre=" + str(pre) + ", delta=" + str(delta) +
                "ms, expect=" + str(dur) + "ms");
        }
        // An early-dropped pts that arrives again within 5 ms confirms that the drop removed a
        // duplicate, and its slot is freed.
        for (std::int64_t &slot : fwdDropRing_) {
            if (slot != 0 && std::llabs(slot - rawPts) <= 5) {
                log("[FWD-CONFIRM] dropped-early pts=" + str(slot) + " re-arrived as pts=" + str(rawPts) +
                    " -> duplicate confirmed, zero content loss");
                slot = 0;
                break;
            }
        }
        // The gap beyond the expected next start. With dur 20, a previous pts of 1000 and a pts of
        // 1060, the gap is 40, so this frame is dropped. At most two such drops happen in a row,
        // and gaps over 120 ms always go on to gap filling.
        const std::int64_t fwdGap = rawPts - dur - pre;
        if (fwdGap <= dur) {
            fwdJumpStreak_ = 0;
        } else if (fwdGap <= 120 && fwdJumpStreak_ < 2) {
            ++fwdJumpStreak_;
            log("[FWD-JUMP] early frame dropped (suspected out-of-order dup), pts=" + str(rawPts) +
                ", originPre=" + str(pre) + ", fwdGap=+" + str(fwdGap) + "ms, streak=" + str(fwdJumpStreak_));
            fwdDropRing_[fwdDropRingPos_] = rawPts;
            fwdDropRingPos_ = (fwdDropRingPos_ + 1) % 4;
            ++fwdDropCnt_;
            fwdDropMs_ += fwdGap;
            av_frame_free(&frame);
            return;
        }
    }
    // Late frames.
    if (rawPts <= audioPtsOriginPre_) {
        log("pushAudioFrame drop manually, audioPtsOriginPre_:" + str(audioPtsOriginPre_) + ", ptsCur:" + str(rawPts));
        ++dropBackCnt_;
        dropBackMs_ += dur;
        const bool duplicate =
            std::any_of(std::begin(acceptedPtsRing_), std::end(acceptedPtsRing_),
                        [rawPts](std::int64_t slot) { return slot != 0 && slot == rawPts; });
        if (duplicate) {
            ++dupHitCnt_;
        } else {
            ++dupMissCnt_;
            dupMissMs_ += dur;
            log("[DUPRING] genuine late frame killed (not a dup): pts=" + str(rawPts) + ", originPre=" +
                str(audioPtsOriginPre_) + ", back=" + str(audioPtsOriginPre_ - rawPts) + "ms, lost=" + str(dur) +
                "ms, missTotal=" + str(dupMissMs_) + "ms");
        }
        av_frame_free(&frame);
        return;
    }

    // Accepted.
    if (!audioAcceptNotified_) {
        audioAcceptNotified_ = true;
        notifyEvent(std::string(), PUSHER_EVENT_AUDIO_ACCEPTED, 0);
    }
    // Each accepted frame restarts the check thread's 1.5 s time-out.
    audioTimeoutRefNs_ = steadyNs();
    // The first accepted frame sets both the pts base and the elapsed base that the avDelta
    // comparison uses.
    if (audioPtsBase_ == 0) {
        audioPtsBase_ = rawPts;
        log("[REC-ALIGN] audio baseline=own first pts=" + str(rawPts) + " (video-anchored base disabled)");
        audioElapsedBase_ = rawPts;
        if (vFirst > 0) {
            log("[REC-BASELINE] vFirstPts=" + str(vFirst) + " aFirstPts=" + str(rawPts) +
                " skewMs=" + str(rawPts - vFirst) + " predLagMs=" + str(vFirst - rawPts));
        }
    }
    const std::int64_t pts = rawPts - audioPtsBase_;
    frame->pts = pts;
    int line = 0;
    if (takeLine(g_leadHoleLines, 5, line)) {
        log("[LEAD-HOLE] aFrame#" + str(line) + " adjPts=" + str(pts) + " begin=" + str(audioPtsBase_) +
            " writeEnd=" + str(audioPtsWritePreEnd_));
    }
    // The rounding of dur, in microseconds. For 1024 samples it is 21000 against 21333, so -333
    // us, which is counted as negative.
    const std::int64_t roundErr = dur * 1000 - static_cast<std::int64_t>(nbSamples) * 1'000'000 / 48000;
    roundErrUsTotal_ += roundErr;
    if (roundErr >= 1)
        ++roundErrPosCnt_;
    else if (roundErr < 0)
        ++roundErrNegCnt_;
    else
        ++roundErrZeroCnt_;
    if (nbSmpMin_ < 0 || nbSamples < nbSmpMin_)
        nbSmpMin_ = nbSamples;
    if (nbSamples > nbSmpMax_)
        nbSmpMax_ = nbSamples;

    // Gaps are filled before the frame enters the FIFO, so the silence lands ahead of it.
    handleAudioGap(pts, dur);

    audioPtsOriginPre_ = rawPts;
    // The ring keeps the last 64 accepted pts for the late-frame duplicate test.
    acceptedPtsRing_[acceptedPtsRingPos_] = rawPts;
    acceptedPtsRingPos_ = (acceptedPtsRingPos_ + 1) % 64;
    pushAudioToFifo(frame);
    // The write end in ms of everything queued so far, silence included; handleAudioGap compares
    // the next pts against it.
    if (outSampleRate_ > 0)
        audioPtsWritePreEnd_ = fifoWriteSamples_ * 1000 / outSampleRate_;
    unfilledMs_ = pts + dur - audioPtsWritePreEnd_;
    realMs_ += dur;
    realSamples_ += nbSamples;

    const std::int64_t t = steadyMs();
    if (firstAudioPtsRebased_ < 0) {
        firstAudioPtsRebased_ = pts;
        firstAudioSteadyMs_ = t;
    }
    // A ledger line is logged at most every 2 s.
    if (t - lastLedgerLogMs_ >= 2000) {
        lastLedgerLogMs_ = t;
        logLedgerSync(pts, t);
    }
    audioCv_.notify_one();
    // The FIFO has copied the samples, so the frame is freed here, as on every other path.
    av_frame_free(&frame);
    recvAudioFrames_.fetch_add(1);
}

void VXSyncer::handleAudioGap(std::int64_t pts, std::int64_t dur)
{
    // The tolerance is half a frame. With dur 20 and writeEnd 1000, a pts of 1011 counts as an 11
    // ms hole.
    const std::int64_t half = static_cast<std::uint32_t>(dur) >> 1;
    const std::int64_t writeEnd = audioPtsWritePreEnd_;
    // avDelta is how far video pts have run ahead of accepted audio pts, each measured from its
    // own first frame.
    const std::int64_t vElapsed = videoPtsRecvPre_ - videoPtsFirst_;
    const std::int64_t aElapsed = audioElapsedBase_ > 0 ? audioPtsOriginPre_ - audioElapsedBase_ : 0;
    const std::int64_t avDelta = vElapsed - aElapsed;

    // An xrun puts this frame's gap under the xrun rules once, whatever audioCompFlags_ says.
    if (xrunPending_.exchange(false)) {
        if (pts > writeEnd + half) {
            // The whole hole, however long: silence is counted in 64 bits
            // and written in chunks.
            const std::int64_t fill = pts - writeEnd;
            log("xrun actual-gap fill: audioDelay:" + str(fill) + ", ptsCur:" + str(pts) + ", ptsPre:" + str(writeEnd) +
                " (avDelta=" + str(avDelta) + "ms ignored)");
            writeSilence(fill);
            fillXrunMs_ += fill;
            return;
        }
        const std::int64_t now = steadyMs();
        // Within 5 s of a same-camera video pts jump, the avDelta fill is skipped and only
        // counted.
        const bool rebuildOpen = rebuildWindowStartMs_ > 0 && now - rebuildWindowStartMs_ < kRebuildWindowMs;
        if (rebuildOpen && vElapsed >= 1 && avDelta > half) {
            log("[LEDGER_SYNC] AVDELTA_REBUILD_SUPPRESS avDelta=" + str(avDelta) +
                "ms within rebuild window, skip fill");
            avdRbSupMs_ += avDelta;
            ++avdRbSupCnt_;
            return;
        }
        // Without a pts hole the av drift decides: over 200 ms it is skipped, over half a frame it
        // is filled. For example, an avDelta of 80 ms writes 80 ms of silence.
        if (videoPtsFirst_ >= 1 && vElapsed >= 1) {
            if (avDelta > kAvDeltaCapMs) {
                log("[LEDGER_SYNC] AVDELTA_CAP_SKIP avDelta=" + str(avDelta) + "ms > cap=" + str(kAvDeltaCapMs) +
                    "ms, no pts hole, skip fill");
                avdCapSkipMs_ += avDelta;
                ++avdCapSkipCnt_;
            } else if (avDelta > half) {
                log("xrun avDelta fill: vPtsElapsed=" + str(vElapsed) + ", aPtsElapsed=" + str(aElapsed) +
                    ", avDelta=" + str(avDelta) + "ms");
                writeSilence(avDelta);
                // Lowering the elapsed base counts the fill as elapsed audio, so the same drift is
                // not filled again on the next xrun.
                audioElapsedBase_ -= avDelta;
                fillAvDeltaMs_ += avDelta;
            }
        }
        return;
    }

    // Without an xrun, holes of up to half a frame are left alone.
    if (pts <= writeEnd + half)
        return;
    const std::int64_t hole = pts - writeEnd;
    log("audioDelay:" + str(hole) + ", ptsCur:" + str(pts) + ", ptsPre:" + str(writeEnd) + ", diffTh:" + str(half));
    // Flag 1 fills every hole beyond half a frame; otherwise only holes of 150 ms or more are
    // filled. A 2000 ms hole gets 1500 ms and leaks 500.
    if ((audioCompFlags_ & 1) || hole >= kMidGapMinMs) {
        const std::int64_t fill = std::min(hole, kMidGapCapMs);
        log("MidGapFill: write silence fillMs:" + str(fill) + ", audioDelay:" + str(hole));
        writeSilence(fill);
        fillMidGapMs_ += fill;
        if (fill < hole) {
            capLeakMs_ += hole - fill;
            log("[LEDGER_SYNC] CAP_UNDERFILL gap=" + str(hole) + "ms, filled=" + str(fill) +
                "ms, leak=" + str(hole - fill) + "ms, capLeakTotal=" + str(capLeakMs_) + "ms");
        }
        return;
    }
    // Smaller holes are filled only once 50 consecutive frames show the same hole within 5 ms; a
    // constant offset then closes in one step.
    if (wobbleLastGapMs_ < 0 || std::llabs(wobbleLastGapMs_ - hole) > 5)
        wobbleStreak_ = 1;
    else
        ++wobbleStreak_;
    wobbleLastGapMs_ = hole;
    if (wobbleStreak_ >= kWobbleFrames) {
        log("[LEDGER_SYNC] WOBBLE_RECTIFY steady gap=" + str(hole) + "ms x" + str(wobbleStreak_) +
            " frames, fill once to reconcile");
        writeSilence(hole);
        rectifyMs_ += hole;
        ++rectifyCnt_;
        // The streak starts over after a rectify.
        wobbleStreak_ = 0;
        wobbleLastGapMs_ = -1;
    }
}

void VXSyncer::logLedgerSync(std::int64_t pts, std::int64_t t)
{
    // Diagnostics only: the figures are logged and nothing is changed. Sample counts become ms at
    // the output rate.
    const auto msOf = [this](std::int64_t samples) -> std::int64_t {
        return outSampleRate_ < 1 ? 0 : samples * 1000 / outSampleRate_;
    };
    const std::int64_t vElapsed = videoPtsRecvPre_ - videoPtsFirst_;
    const std::int64_t vFrm = fps_ < 1 ? 0 : static_cast<std::int64_t>(sentVideoFrames_.load()) * 1000 / fps_;
    const std::int64_t fifoMs = audioFifo_ ? msOf(av_audio_fifo_size(audioFifo_)) : 0;
    log("[LEDGER_SYNC] vElapsed=" + str(vElapsed) + "ms, aEnd=" + str(audioPtsWritePreEnd_) +
        "ms, lag(v-a)=" + str(vElapsed - audioPtsWritePreEnd_) + "ms, real=" + str(realMs_) +
        ", fillXrun=" + str(fillXrunMs_) + ", fillAvDelta=" + str(fillAvDeltaMs_) +
        ", fillMidGap=" + str(fillMidGapMs_) + ", fillTimeout=" + str(fillTimeoutMs_) +
        ", capLeak=" + str(capLeakMs_) + ", dropBack=" + str(dropBackMs_) + "ms/" + str(dropBackCnt_) +
        "cnt, unfilled=" + str(unfilledMs_) + "ms, avdCapSkip=" + str(avdCapSkipMs_) + "ms/" + str(avdCapSkipCnt_) +
        "cnt, avdRbSup=" + str(avdRbSupMs_) + "ms/" + str(avdRbSupCnt_) + "cnt, splice=" + str(spliceMs_) + "ms/" +
        str(spliceCnt_) + "cnt, rectify=" + str(rectifyMs_) + "ms/" + str(rectifyCnt_) + "cnt" +
        ", alignVDrop=" + str(0) + "cnt" + ", aPts=" + str(pts - firstAudioPtsRebased_) + "ms, vFrm=" + str(vFrm) +
        "ms, wall=" + str(t - firstAudioSteadyMs_) + "ms" + ", vInst=" + str(vInstMs_) + "ms, aInst=" +
        str(aInstMs_) + "ms" + ", vSplice=" + str(static_cast<std::int64_t>(videoMicroSpliceCnt_)) +
        ", vDupSkip=" + str(static_cast<std::int64_t>(videoDupPtsSkipCnt_)) + ", aIn=" + str(msOf(aInSamples_)) +
        "ms/" + str(aInFrames_) + "f" + ", aOut=" + str(msOf(audioOutSamples_)) + "ms" +
        ", aInDup=" + str(static_cast<std::int64_t>(aInDupCnt_)) +
        "cnt, aInOdd=" + str(static_cast<std::int64_t>(aInOddCnt_)) + "cnt" +
        ", fifoWReal=" + str(msOf(fifoWriteRealSamples_)) + "ms, fifoWSil=" + str(msOf(fifoWriteSilenceSamples_)) +
        "ms, fifoDrain=" + str(fifoDrainMs_) + "ms" + ", fwdDrop=" + str(fwdDropMs_) + "ms/" + str(fwdDropCnt_) +
        "cnt" + ", realSmp=" + str(msOf(realSamples_)) + "ms" + ", roundErr=" + str(roundErrUsTotal_ / 1000) +
        "ms(" + str(roundErrUsTotal_) + "us)" + "/pos" + str(roundErrPosCnt_) + "/neg" + str(roundErrNegCnt_) +
        "/zero" + str(roundErrZeroCnt_) + ", nbSmp=" + str(nbSmpMin_) + ".." + str(nbSmpMax_) +
        ", wrSmp=" + str(msOf(fifoWriteSamples_)) + "ms" + ", dup=" + str(dupHitCnt_) + "hit/" + str(dupMissCnt_) +
        "miss/" + str(dupMissMs_) + "ms" + ", fifoLvl=" + str(fifoMs) + "ms" + ", aGap=" + str(arrivalGapMinMs_) +
        ".." + str(arrivalGapMaxMs_) + "ms");
}

void VXSyncer::pushVideoFrame(int cameraIndex, AVFrame *frame)
{
    // Only millisecond time bases are accepted, since all the pts arithmetic below assumes them.
    if (!frame || frame->time_base.num != 1 || frame->time_base.den != 1000) {
        log("pushVideoFrame frame is error");
        av_frame_free(&frame);
        return;
    }
    if (!videoRecvNotified_) {
        videoRecvNotified_ = true;
        notifyEventLocked(std::string(), PUSHER_EVENT_VIDEO_RECEIVED, 0);
    }
    const std::int64_t pts = frame->pts;
    // Pictures must arrive with strictly rising pts. This test runs before videoMtx_ is taken.
    if (pts <= videoPtsRecvPre_) {
        log("pushVideoFrame pts jump back, curPts:" + str(pts) + ", prePts:" + str(videoPtsRecvPre_.load()));
        av_frame_free(&frame);
        return;
    }
    const std::int64_t wall = wallMs();
    if (++g_videoLines % 15 == 0)
        log("[DIAG_AVWALL][V] wallMs=" + str(wall) + ", recvPts=" + str(pts) + ", dWall=" + str(wall - pts));

    std::unique_lock<std::mutex> lock(videoMtx_);
    if (!videoEnabled_ || !running_.load() || !encodeThreadRunning_.load()) {
        av_frame_free(&frame);
        return;
    }
    if (!videoAcceptNotified_) {
        videoAcceptNotified_ = true;
        notifyEvent(std::string(), PUSHER_EVENT_VIDEO_ACCEPTED, 0);
    }
    if (!videoDropDone_) {
        if (normalVideoPtsFirst_ == 0)
            normalVideoPtsFirst_ = pts;
        // The first second after normalVideoPtsFirst_ is discarded: a first pts of 5000 keeps only
        // 6000 and later. Once videoDropDone_ is set, nothing more is dropped here.
        if (pts < normalVideoPtsFirst_ + av_rescale_q(kDropVideoMs, kMs, frame->time_base)) {
            log("drop Video Manually pts: " + str(pts));
            av_frame_free(&frame);
            return;
        }
        videoDropDone_ = true;
    }
    // The wrapper takes ownership of the frame: type 1 makes its destructor free the AVFrame.
    auto wrapper = std::make_shared<vx::ffmpeg::VXAVFrame>();
    wrapper->frame_ = frame;
    wrapper->type_ = 1;
    wrapper->cameraIndex_ = cameraIndex;

    // The first kept picture sets the video origin; pushAudioFrame keeps no audio from before it.
    if (videoPtsFirst_ == 0) {
        videoPtsFirst_ = pts;
        log("videoPtsFirst_=" + str(pts));
        {
            // The audio check thread reads the reference under audioMtx_.
            std::lock_guard<std::mutex> audio(audioMtx_);
            audioTimeoutRefNs_ = steadyNs();
        }
        vWall0Ms_ = wall;
    }
    if (currentCameraIndex_ != 0 && currentCameraIndex_ != cameraIndex)
        log("Camera changed from=" + str(currentCameraIndex_) + " ,to=" + str(cameraIndex));
    const std::int64_t previous = videoPtsRecvPre_;
    // A forward jump of more than 500 ms on the same camera opens the rebuild window that
    // suppresses avDelta fills; a camera change does not open it.
    if (previous > 0 && currentCameraIndex_ == cameraIndex && pts - previous > 500) {
        rebuildWindowStartMs_ = steadyMs();
        log("[LEDGER_SYNC] REBUILD_FP video pts jump=" + str(pts - previous) +
            "ms, avDelta fill suppressed for window");
    }
    currentCameraIndex_ = cameraIndex;
    videoPtsRecvPre_ = pts;
    vInstMs_ = wall - pts;
    // Queued pts are ms since the first kept picture.
    frame->pts = pts - videoPtsFirst_;

    // Once more than 10 pictures wait, the oldest one goes, so a slow encoder loses old frames
    // instead of stalling intake.
    if (videoQueue_.size() > kVideoQueueLimit) {
        videoQueue_.pop_front();
        ++videoDropCnt_;
        log("========Video dropped frame!" + str(static_cast<std::int64_t>(videoDropCnt_)));
    }
    videoQueue_.push_back(std::move(wrapper));
    videoCv_.notify_one();
    recvVideoFrames_.fetch_add(1);
}

// ---------------------------------------------------------------- output side

void VXSyncer::videoSendThread()
{
    setCurrentThreadName("[VXSyncer][videoSendThread]");
    log("========Thread [videoSendThread] startded!");
    bool scaleFailed = false;
    bool endThread = false;
    while (encodeThreadRunning_.load()) {
        std::unique_lock<std::mutex> lock(videoMtx_);
        // Wakes on a queued picture or on stop. The loop drains the whole queue under videoMtx_,
        // which writeVideoToOutputs releases around each encoder write.
        videoCv_.wait(lock, [this] { return !videoQueue_.empty() || !encodeThreadRunning_.load(); });
        if (!encodeThreadRunning_.load())
            break;
        while (!videoQueue_.empty()) {
            FramePtr frame = std::move(videoQueue_.front());
            videoQueue_.pop_front();
            if (!processVideoFrame(lock, frame, true, endThread))
                break;
        }
        if (endThread) {
            // A failed first segment has set encodeFatal_ and raised its own event; otherwise
            // endThread came from a failed scale.
            scaleFailed = !encodeFatal_.load();
            break;
        }
        lock.unlock();
        if (encodeFatal_.load()) {
            log("[FATAL] Encode loop terminated due to fatal error, stopping videoSendThread");
            break;
        }
        const std::int64_t now = steadyNs();
        // Statistics run with videoMtx_ released, since logFrameStats takes each mutex itself.
        if (lastStatTimeNs_ == 0 || now - lastStatTimeNs_ >= kStatIntervalNs) {
            lastStatTimeNs_ = now;
            logFrameStats();
        }
    }
    if (endThread) {
        // A failed first segment has raised its own event; a failed scale
        // would otherwise leave the outputs without video, unannounced.
        if (scaleFailed)
            notifySendThreadFailure(PUSHER_EVENT_VIDEO_WRITE_ERROR);
        return;
    }
    // After a clean stop the remaining pictures still go out, without segment opening or rotation.
    if (!encodeFatal_.load()) {
        std::unique_lock<std::mutex> lock(videoMtx_);
        while (!videoQueue_.empty()) {
            FramePtr frame = std::move(videoQueue_.front());
            videoQueue_.pop_front();
            if (!processVideoFrame(lock, frame, false, endThread))
                break;
        }
        if (endThread) {
            lock.unlock();
            notifySendThreadFailure(PUSHER_EVENT_VIDEO_WRITE_ERROR);
            return;
        }
    }
    log("========Thread [videoSendThread] exited!");
}

bool VXSyncer::processVideoFrame(std::unique_lock<std::mutex> &lock, const FramePtr &frame, bool mainLoop,
                                 bool &endThread)
{
    if (!frame || !frame->frame_)
        return true;
    AVFrame *picture = frame->frame_;
    // Output pts count frames at fps: at fps 25, 1000 ms after the first picture becomes frame 25.
    const AVRational outputBase{1, fps_};
    const std::int64_t raw = picture->pts;
    std::int64_t p = av_rescale_q(raw, picture->time_base, outputBase);
    std::int64_t last = 0;
    if (outVFrame_) {
        last = outVFrame_->pts;
        // When two pictures round to the same frame index, the newer one takes the next index.
        if (p == last && raw > videoPtsSendPre_) {
            p = last + 1;
        } else if (videoSendStarted_ && last - p == 1 && raw > videoPtsSendPre_) {
            p = last + 1;
            ++videoMicroSpliceCnt_;
        }
    }
    picture->pts = p;
    picture->time_base = outputBase;
    videoPtsSendPre_ = raw;
    // A picture still at or before the last sent index is skipped, for example 8 after 10.
    if (videoSendStarted_ && outVFrame_ && p <= last) {
        ++videoDupPtsSkipCnt_;
        return true;
    }
    // Gaps are filled with the previous picture before this one replaces it in outVFrame_.
    fillVideoGap(lock, p);
    if (mainLoop && encodeFatal_.load())
        return false;
    if (!videoSwscale(frame)) {
        log("===videoSwscale failed");
        endThread = true;
        return false;
    }
    // Segment mode opens the first file on the first converted picture, so that picture starts the
    // file.
    if (mainLoop && segmentDurationMs_ > 0 && !videoSendStarted_ && !encodeFatal_.load()) {
        if (!openFirstSegment()) {
            endThread = true;
            return false;
        }
    }
    writeVideoToOutputs(lock);
    videoSendStarted_ = true;
    // Rotation is checked after each picture has been written.
    if (mainLoop && segmentDurationMs_ > 0 && !encodeFatal_.load())
        checkSegmentThreshold();
    return !(mainLoop && encodeFatal_.load());
}

bool VXSyncer::videoSwscale(const FramePtr &frame)
{
    if (!frame || !frame->frame_)
        return false;
    const AVFrame *source = frame->frame_;
    // outVFrame_ is created at the target size, or else at the first picture's size; later
    // pictures of another size are scaled to it.
    const int width = targetWidth_ > 0 ? targetWidth_ : source->width;
    const int height = targetHeight_ > 0 ? targetHeight_ : source->height;
    if (!outVFrame_ && !allocVideoFrame(width, height))
        return false;
    bool done = false;
    const bool sameSize = source->width == outVFrame_->width && source->height == outVFrame_->height;
    if (sameSize && source->format == outVFrame_->format && source->buf[0]) {
        // The picture as it came: the encoders copy it into frames of their
        // own, and its buffer is not written while anything refers to it.
        av_frame_unref(outVFrame_);
        done = av_frame_ref(outVFrame_, source) >= 0;
        if (!done) {
            // A picture of the output's own again, for what reads it after.
            av_frame_free(&outVFrame_);
            if (!allocVideoFrame(width, height))
                return false;
        }
    } else if (av_frame_make_writable(outVFrame_) < 0) {
        done = false;
    } else if (sameSize) {
        done = av_frame_copy(outVFrame_, source) >= 0 && av_frame_copy_props(outVFrame_, source) >= 0;
    } else {
        // The scale context is rebuilt whenever the source size changes; it takes YUV420P in and
        // produces YUV420P.
        if (!swsCtx_ || source->width != swsSrcWidth_ || source->height != swsSrcHeight_) {
            sws_freeContext(swsCtx_);
            swsCtx_ = sws_getContext(source->width, source->height, AV_PIX_FMT_YUV420P, outVFrame_->width,
                                     outVFrame_->height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr,
                                     nullptr);
            if (!swsCtx_) {
                avLog(VX_FFMPEG_RECORD("sws_getContext error", "sws_getContext", 0), 0);
                return false;
            }
            swsSrcWidth_ = source->width;
            swsSrcHeight_ = source->height;
            log("Video scale context created: " + str(source->width) + "x" + str(source->height) + " -> " +
                str(outVFrame_->width) + "x" + str(outVFrame_->height));
        }
        const int rows = sws_scale(swsCtx_, source->data, source->linesize, 0, source->height, outVFrame_->data,
                                   outVFrame_->linesize);
        // sws_scale returns the number of output rows; any positive count counts as success.
        done = rows >= 1 && av_frame_copy_props(outVFrame_, source) >= 0;
    }
    // A decoder's picture type would make the encoder force a key frame on
    // every picture; the output's own GOP decides.
    if (done)
        outVFrame_->pict_type = AV_PICTURE_TYPE_NONE;
    return done;
}

void VXSyncer::fillVideoGap(std::unique_lock<std::mutex> &lock, std::int64_t pts)
{
    if (!videoCompensate_ || !videoSendStarted_ || !outVFrame_)
        return;
    // Frames missing between the last sent index and this one. With a last index of 10 and pts 13,
    // two are missing, so frames 11 and 12 repeat the previous picture.
    const std::int64_t missing = pts - outVFrame_->pts - 1;
    if (missing <= 0)
        return;
    // With a backlog of 3 or more, or a gap of more than 2 frames, the repeats are skipped and the
    // timeline jumps. This is logged at most once per fps frames of pts.
    if (videoQueue_.size() >= 3 || missing > 2) {
        videoCompSkipCnt_ += missing;
        if (compSkipLogPts_ == 0 || pts - compSkipLogPts_ >= fps_) {
            compSkipLogPts_ = pts;
            log("[COMP] encode overload: skip filling gap=" + str(missing) + " donePts=" + str(outVFrame_->pts) +
                " thisPts=" + str(pts) + " backlog=" + str(static_cast<std::int64_t>(videoQueue_.size())) +
                " totalSkip=" + str(videoCompSkipCnt_) + " (timeline follows real pts, fps degrades)");
        }
        return;
    }
    for (std::int64_t i = 0; i < missing; ++i) {
        outVFrame_->pts += 1;
        ++videoCompensateCnt_;
        writeVideoToOutputs(lock);
        // A fatal segment failure during a repeat ends the fill.
        if (encodeFatal_.load())
            break;
    }
}

void VXSyncer::writeVideoToOutputs(std::unique_lock<std::mutex> &lock)
{
    if (encoders_.empty())
        return;
    // outVFrame_ carries absolute frame indices. Each output gets them relative to
    // videoSegBasePts_, and the absolute value is restored after the loop.
    const std::int64_t absolute = outVFrame_->pts;
    const std::int64_t r = absolute - videoSegBasePts_;
    outVFrame_->pts = r;
    // A copy of the map, because videoMtx_ is released during each write and outputs may be added
    // or removed meanwhile.
    const std::map<std::string, EncoderPtr> outputs = encoders_;
    std::vector<EncoderPtr> failed;
    for (const auto &[url, encoder] : outputs) {
        lock.unlock();
        const int ret = encoder->writeVideo(outVFrame_);
        lock.lock();
        // Counted once per output write, failed writes included.
        sentVideoFrames_.fetch_add(1);
        if (ret < 0) {
            const auto current = encoders_.find(url);
            // An output removed while it was being written fails because it
            // was stopped; that is not an error of the output.
            if (current == encoders_.end() || current->second != encoder || !encoder->isStarted())
                continue;
            notifyEvent(url, PUSHER_EVENT_VIDEO_WRITE_ERROR, ret);
            // In segment mode a write failure is fatal for the whole loop. Otherwise only this
            // output is erased, under audioMtx_ as well, since the audio side reads encoders_.
            if (segmentDurationMs_ > 0) {
                if (!encodeFatal_.exchange(true))
                    log("[FATAL] writeVideo failed (ret=" + str(ret) + "), stopping encode loop");
            } else {
                // Only this output goes; the others keep their video.
                log("writeVideo failed (ret=" + str(ret) + "), output dropped: " + redactStreamUrls(url));
                std::lock_guard<std::mutex> audio(audioMtx_);
                encoders_.erase(current);
                firstWrittenPts_.erase(url);
                lastProgressPts_.erase(url);
                failed.push_back(encoder);
            }
            continue;
        }
        if (!firstWrittenPts_.count(url))
            firstWrittenPts_[url] = r;
        const auto progress = lastProgressPts_.find(url);
        const std::int64_t lastReported = progress == lastProgressPts_.end() ? 0 : progress->second;
        // Progress is reported once r has moved fps/2 frames past the last report. At fps 30, an r
        // of 45 with a first pts of 0 reports 1500 ms.
        if (lastReported <= r - fps_ / 2) {
            if (durationCallback_)
                durationCallback_(url, static_cast<std::uint64_t>((r - firstWrittenPts_[url]) * 1000 / fps_));
            lastProgressPts_[url] = r;
        }
    }
    outVFrame_->pts = absolute;
    // Counted once per picture, across all outputs; the first five of each segment are logged.
    ++segVideoFrames_;
    if (segVideoFrames_ <= 5) {
        log("[SEG-V#" + str(segmentIndex_) + "]" + " frame#" + str(segVideoFrames_) + " encodedPts=" + str(r) + " (" +
            str(fps_ < 1 ? 0 : r * 1000 / fps_) + "ms)");
    }
    if (!failed.empty()) {
        lock.unlock();
        for (const EncoderPtr &encoder : failed) {
            // Dropped outputs are interrupted and stopped after the loop, with videoMtx_ released.
            encoder->interrupt();
            encoder->stop();
        }
        failed.clear();
        lock.lock();
    }
}

void VXSyncer::writeAudioChunk(std::vector<EncoderPtr> &outputs)
{
    // Without outputs the chunk is discarded, for example before the first segment opens.
    if (outputs.empty()) {
        ++noEncAudioDropCnt_;
        if (noEncAudioDropCnt_ <= 5) {
            log("[NO-ENC-DROP] audio chunk dropped, no encoder attached, pts=" +
                str(outAFrame_ ? outAFrame_->pts : -1) + ", dropCnt=" + str(noEncAudioDropCnt_));
        }
        return;
    }
    const std::int64_t pts = outAFrame_->pts;
    const auto ptsMs = [this](std::int64_t value) { return outSampleRate_ < 1 ? 0 : value * 1000 / outSampleRate_; };
    // A negative pts lies before the current segment's base, as after a rotation whose base jumped
    // ahead; such chunks are dropped.
    if (pts < 0) {
        log("[SEG-DROP] in-transit audio dropped pts=" + str(pts) + " (" + str(ptsMs(pts)) + "ms)");
        return;
    }
    for (const EncoderPtr &encoder : outputs) {
        const int ret = encoder->writeAudio(outAFrame_);
        sentAudioFrames_.fetch_add(1);
        // A stopped encoder was removed meanwhile; its failure is expected.
        if (ret < 0 && encoder->isStarted())
            notifyEvent(encoder->url(), PUSHER_EVENT_AUDIO_WRITE_ERROR, ret);
    }
    // Counted once per chunk, not once per output.
    audioOutSamples_ += outAFrame_->nb_samples;
    ++segAudioFrames_;
    if (segAudioFrames_ <= 5) {
        log("[SEG-A#" + str(segmentIndex_) + "]" + " frame#" + str(segAudioFrames_) + " pts=" + str(pts) + " (" +
            str(ptsMs(pts)) + "ms)");
    }
}

void VXSyncer::writeAudioToOutputs()
{
    // Callers hold audioMtx_ (and audioOutMtx_), which guards the snapshot.
    std::vector<EncoderPtr> outputs = snapshotEncoders();
    writeAudioChunk(outputs);
}

bool VXSyncer::fifoOverflowDrop()
{
    log("========Audio dropped frame!" + str(static_cast<std::int64_t>(audioDropCnt_)));
    ++audioDropCnt_;
    log("Pop before push, space:" + str(av_audio_fifo_space(audioFifo_)));
    // Discards the oldest standard chunk. audioWriteNbSamples_ advances as if that chunk had been
    // sent, so counter-mode pts keep their place on the timeline.
    if (av_audio_fifo_drain(audioFifo_, dstNbSamples_) != 0) {
        log("av_audio_fifo_drain failed, dstNbSamples_:" + str(dstNbSamples_));
        return false;
    }
    audioWriteNbSamples_ += dstNbSamples_;
    fifoDrainMs_ += outSampleRate_ < 1 ? 0 : dstNbSamples_ * 1000 / outSampleRate_;
    return true;
}

bool VXSyncer::writeSilence(std::int64_t ms)
{
    if (!audioFifo_)
        return false;
    // 64-bit: a fill after a long mute is tens of seconds of samples.
    const std::int64_t n = ms * inSampleRate_ / 1000;
    std::int64_t remaining = n;
    std::int64_t written = 0;
    do {
        // Written in chunks of at most dstNbSamples_ from silenceBuf_; 1500 ms at an input rate of
        // 48000 Hz is 72000 samples. Zero ms writes nothing and succeeds; a negative value fails.
        const int chunk = static_cast<int>(std::min<std::int64_t>(remaining, dstNbSamples_));
        if (chunk <= 0)
            break;
        // A full FIFO gives up its oldest chunk to make room.
        if (av_audio_fifo_space(audioFifo_) < chunk && !fifoOverflowDrop())
            return false;
        remaining -= chunk;
        const int w = av_audio_fifo_write(audioFifo_, reinterpret_cast<void **>(silenceBuf_), chunk);
        if (w > 0) {
            fifoWriteSamples_ += w;
            fifoWriteSilenceSamples_ += w;
            written += w;
        }
    } while (remaining > 0);
    // Silence counts toward silenceSamplesCnt_ only when every sample went in.
    if (written == n) {
        silenceSamplesCnt_ += n;
        return true;
    }
    log("nbsamples != frame->nb_samples");
    return false;
}

bool VXSyncer::pushAudioToFifo(AVFrame *frame)
{
    if (!audioFifo_)
        return false;
    // The same overflow rule as in writeSilence; real samples are counted separately from silence
    // for the ledger.
    if (av_audio_fifo_space(audioFifo_) < frame->nb_samples && !fifoOverflowDrop())
        return false;
    const int w = av_audio_fifo_write(audioFifo_, reinterpret_cast<void **>(frame->data), frame->nb_samples);
    if (w > 0) {
        fifoWriteSamples_ += w;
        fifoWriteRealSamples_ += w;
    }
    // Success means a full write only; pushAudioFrame does not check the result.
    if (w == frame->nb_samples) {
        audioCv_.notify_one();
        return true;
    }
    log("nbsamples != frame->nb_samples");
    return false;
}

void VXSyncer::logFrameStats()
{
    // Called with no mutex held. Each side's figures are read under its own mutex, so the two
    // halves may be taken a moment apart.
    std::int64_t queued = 0;
    std::int64_t vPts = 0;
    {
        std::lock_guard<std::mutex> lock(videoMtx_);
        queued = static_cast<std::int64_t>(videoQueue_.size());
        vPts = videoPtsRecvPre_ - videoPtsFirst_;
    }
    std::int64_t fifoSamples = 0;
    std::int64_t aPts = 0;
    std::int64_t silenceMs = 0;
    std::int64_t drops = 0;
    {
        std::lock_guard<std::mutex> lock(audioMtx_);
        fifoSamples = audioFifo_ ? av_audio_fifo_size(audioFifo_) : 0;
        aPts = audioElapsedBase_ > 0 ? audioPtsOriginPre_ - audioElapsedBase_ : 0;
        silenceMs = inSampleRate_ < 1 ? 0 : silenceSamplesCnt_ * 1000 / inSampleRate_;
        drops = static_cast<std::int64_t>(audioDropCnt_);
    }
    log("[STAT-FRAMES] V:recv=" + str(static_cast<std::int64_t>(recvVideoFrames_.load())) +
        " sent=" + str(static_cast<std::int64_t>(sentVideoFrames_.load())) +
        " comp=" + str(static_cast<std::int64_t>(videoCompensateCnt_)) + " compSkip=" + str(videoCompSkipCnt_) +
        " drop=" + str(static_cast<std::int64_t>(videoDropCnt_)) +
        " dupSkip=" + str(static_cast<std::int64_t>(videoDupPtsSkipCnt_)) +
        " | A:recv=" + str(static_cast<std::int64_t>(recvAudioFrames_.load())) +
        " sent=" + str(static_cast<std::int64_t>(sentAudioFrames_.load())) + " drop=" + str(drops) +
        " silence=" + str(silenceMs) + "ms" + " | vPts=" + str(vPts) + " aPts=" + str(aPts) +
        " avDelta=" + str(vPts - aPts) + "ms" + " | vQueue=" + str(queued) + " aFifo=" + str(fifoSamples) +
        "samples");
}

// ---------------------------------------------------------------- segments

std::string VXSyncer::newSegmentPath() const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32] = {};
    // The 15-character stamp replaces what addOutput cut from the base path.
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    std::string path = segDirHead_ + stamp + segExt_;
    // A segment can end within the second it was opened in (a forward jump
    // of the timeline): never reuse the name of an earlier file.
    for (int suffix = 1; fileExists(path) || encoders_.count(path); ++suffix)
        path = segDirHead_ + stamp + "-" + std::to_string(suffix) + segExt_;
    return path;
}

bool VXSyncer::openFirstSegment()
{
    // The recording's audio starts with its first picture, which is now: what
    // the FIFO holds is older and goes. What comes in while the file opens
    // (hundreds of ms on a busy disk or CPU) stays for the file.
    {
        std::lock_guard<std::mutex> audio(audioMtx_);
        av_audio_fifo_reset(audioFifo_);
        firstSegmentOpening_ = true;
    }
    // On failure the gate is lifted again, so the audio send thread is not held back.
    const auto openFailed = [this] {
        {
            std::lock_guard<std::mutex> audio(audioMtx_);
            firstSegmentOpening_ = false;
        }
        audioCv_.notify_all();
    };
    const std::string path = newSegmentPath();
    // The hook sees the path before the file is opened.
    if (segmentOpenHook_)
        segmentOpenHook_(path);
    auto encoder = std::make_shared<VXEncoder>();
    if (!encoder->init(path, segConfig_)) {
        // Marks the loop fatal so that videoSendThread stops; the segment error event reports the
        // path.
        encodeFatal_.store(true);
        log("[SEGMENT] first encoder init failed: " + redactStreamUrls(path));
        encoder->release();
        openFailed();
        notifyEvent(path, PUSHER_EVENT_SEGMENT_ERROR, -1);
        return false;
    }
    const int ret = encoder->start();
    if (ret != 0) {
        encodeFatal_.store(true);
        log("[SEGMENT] first encoder start failed ret=" + str(ret) + ": " + redactStreamUrls(path));
        openFailed();
        notifyEvent(path, PUSHER_EVENT_SEGMENT_ERROR, ret);
        return false;
    }
    {
        std::lock_guard<std::mutex> audio(audioMtx_);
        // The video send thread already holds videoMtx_ here; audioMtx_ is added for the audio
        // side, which reads encoders_.
        encoders_[path] = encoder;
        // This picture's index becomes frame 0 of the file.
        videoSegBasePts_ = outVFrame_->pts;
        // The audio send thread has read nothing since the reset: the next
        // sample it reads is the first one of the file.
        firstSegmentOpening_ = false;
        // Counter-mode audio pts start again from here, so the first chunk's pts is its own
        // length.
        audioSegBaseSamples_ = audioWriteNbSamples_;
        log("[SEG-BASE-ALIGN] audioSegBaseSamples_=" + str(audioSegBaseSamples_) +
            ", droppedBeforeAttach=" + str(noEncAudioDropCnt_));
        segmentIndex_ = 0;
        segVideoFrames_ = 0;
        segAudioFrames_ = 0;
        segSilenceBaseSamples_ = silenceSamplesCnt_;
    }
    audioCv_.notify_all();
    log("[SEGMENT] first encoder created: " + redactStreamUrls(path) + " videoSegBasePts_=" + str(videoSegBasePts_));
    return true;
}

void VXSyncer::checkSegmentThreshold()
{
    // The recording was removed while this picture was being written (the
    // write runs unlocked): no new file may be opened after it.
    if (encoders_.empty())
        return;
    // Elapsed ms from frame indices: at 25 fps, a 60000 ms segment rotates once 1500 frames have
    // been written since its base. init rejects any fps below 1.
    const std::int64_t elapsedMs = (outVFrame_->pts - videoSegBasePts_) * 1000 / fps_;
    if (elapsedMs >= segmentDurationMs_) {
        log("[SEGMENT] threshold reached elapsedMs=" + str(elapsedMs) + " rotating");
        rotateSegment(elapsedMs);
    }
}

void VXSyncer::rotateSegment(std::int64_t elapsedMs)
{
    // The next file is opened first, while the old one still records. On failure the loop goes
    // fatal and the old file stays attached.
    const std::string path = newSegmentPath();
    if (segmentOpenHook_)
        segmentOpenHook_(path);
    auto encoder = std::make_shared<VXEncoder>();
    if (!encoder->init(path, segConfig_)) {
        log("[SEGMENT] new encoder init failed url=" + redactStreamUrls(path), -1);
        encoder->release();
        encodeFatal_.store(true);
        notifyEvent(path, PUSHER_EVENT_SEGMENT_ERROR, -1);
        return;
    }
    const int ret = encoder->start();
    if (ret != 0) {
        log("[SEGMENT] new encoder start failed url=" + redactStreamUrls(path), ret);
        encodeFatal_.store(true);
        notifyEvent(path, PUSHER_EVENT_SEGMENT_ERROR, ret);
        return;
    }

    const auto msAt = [](std::int64_t samples, int rate) { return rate < 1 ? 0 : samples * 1000 / rate; };
    {
        std::int64_t fifo = 0;
        std::int64_t audioWritten = 0;
        std::int64_t silence = 0;
        {
            std::lock_guard<std::mutex> audio(audioMtx_);
            fifo = audioFifo_ ? av_audio_fifo_size(audioFifo_) : 0;
            audioWritten = audioWriteNbSamples_;
            silence = silenceSamplesCnt_;
        }
        const std::int64_t videoMs = (outVFrame_->pts - videoSegBasePts_) * 1000 / fps_;
        const std::int64_t audioMs = msAt(audioWritten - audioSegBaseSamples_, outSampleRate_);
        const std::int64_t silenceMs = msAt(silence - segSilenceBaseSamples_, inSampleRate_);
        log("[SEG-CLOSE#" + str(segmentIndex_) + "]" + " videoMs=" + str(videoMs) + " audioMs=" + str(audioMs) +
            " avOffset(A-V)=" + str(audioMs - videoMs) + "ms" + " silenceInSeg=" + str(silenceMs) + "ms" +
            " vFrames=" + str(segVideoFrames_) + " aFrames=" + str(segAudioFrames_) + " fifo=" + str(fifo) +
            "samples" + " audioWriteNb=" + str(audioWritten) + " audioSegBase=" + str(audioSegBaseSamples_));
    }

    std::string oldUrl;
    EncoderPtr oldEncoder;
    int drained = 0;
    {
        std::unique_lock<std::mutex> audio(audioMtx_);
        // Waits for the audio send thread's chunk in flight, so the closing
        // file gets its audio in order.
        std::unique_lock<std::mutex> out(audioOutMtx_);
        const std::int64_t t0 = av_gettime_relative();
        log("[SEGMENT] rotate begin elapsed=" + str(elapsedMs) + "ms" + " keyFrame=" + str(outVFrame_->key_frame) +
            " videoBasePts=" + str(videoSegBasePts_) + " outVFrame_->pts=" + str(outVFrame_->pts));
        // Whole chunks left in the FIFO are converted without the drift drop and written to the
        // closing file, which is still in encoders_. A partial chunk stays for the next file.
        while (audioFifo_ && av_audio_fifo_size(audioFifo_) >= dstNbSamples_) {
            const int n =
                av_audio_fifo_read(audioFifo_, reinterpret_cast<void **>(fifoReadFrame_->data), dstNbSamples_);
            if (n != dstNbSamples_) {
                log("[SEGMENT] audio drain read error, nbread=" + str(n), -1);
                break;
            }
            if (convertAudioChunk(fifoReadFrame_, 0)) {
                ++drained;
                log("[SEG-DRAIN#" + str(segmentIndex_) + "]" + " frame#" + str(drained) + " pts=" +
                    str(outAFrame_->pts) + " (" + str(msAt(outAFrame_->pts, outSampleRate_)) + "ms)");
                writeAudioToOutputs();
            }
        }
        log("[SEGMENT] audio drain done frames=" + str(drained) + " tailKept=" +
            str(audioFifo_ ? av_audio_fifo_size(audioFifo_) : 0) + "samples" +
            " audioWriteNbSamples_=" + str(audioWriteNbSamples_));
        if (!encoders_.empty()) {
            oldUrl = encoders_.begin()->first;
            oldEncoder = encoders_.begin()->second;
        }
        // The audio sample count that matches the closing file's video length. 1500 frames at 25
        // fps and 48000 Hz is 2880000 samples past the old base.
        std::int64_t expected = audioSegBaseSamples_;
        if (fps_ >= 1 && outSampleRate_ >= 1) {
            expected += static_cast<std::int64_t>(static_cast<double>(outVFrame_->pts - videoSegBasePts_) / fps_ *
                                                  outSampleRate_);
        }
        const std::int64_t pipelineLagMs = msAt(expected - audioWriteNbSamples_, outSampleRate_);
        videoSegBasePts_ = outVFrame_->pts;
        // The new base is the larger of the samples written and the samples expected. If audio
        // lags, counter-mode pts stay negative until the lag has been converted, and
        // writeAudioChunk drops those chunks.
        audioSegBaseSamples_ = std::max(audioWriteNbSamples_, expected);
        log("[SEGMENT] pipelineLag=" + str(pipelineLagMs) + "ms" + " new videoSegBasePts_=" + str(videoSegBasePts_) +
            " audioSegBaseSamples_=" + str(audioSegBaseSamples_));
        // Every output is replaced by the new file, and per-output progress starts over.
        encoders_.clear();
        firstWrittenPts_.clear();
        lastProgressPts_.clear();
        encoders_[path] = encoder;
        ++segmentIndex_;
        segAudioFrames_ = 0;
        segSilenceBaseSamples_ = silenceSamplesCnt_;
        log("[SEGMENT] audioMtx_ hold time=" + str((av_gettime_relative() - t0) / 1000) + "ms" +
            " (drain=" + str(drained) + "frames)");
    }
    // Only the video send thread uses this counter, so it is reset outside audioMtx_.
    segVideoFrames_ = 0;
    log("[SEG-OPEN#" + str(segmentIndex_) + "]" + " videoBasePts=" + str(videoSegBasePts_) +
        " audioBaseSamples=" + str(audioSegBaseSamples_) +
        " audioBaseMs=" + str(msAt(audioSegBaseSamples_, outSampleRate_)) + "ms" +
        " newFile=" + redactStreamUrls(path));
    // The old file is stopped after audioMtx_ has been released, so audio intake is not held while
    // it closes.
    if (oldEncoder) {
        oldEncoder->stop();
        oldEncoder.reset();
    }
    log("[SEGMENT] rotate done oldFile=" + redactStreamUrls(oldUrl) + " newFile=" + redactStreamUrls(path));
    // The completed event names the closed file, or an empty path if none was attached.
    notifyEvent(oldUrl, PUSHER_EVENT_SEGMENT_COMPLETED, 0);
}

// ---------------------------------------------------------------- end

bool VXSyncer::removeOutput(std::string url)
{
    // A last file output gets what the send threads still hold (captured
    // before the stop, queued behind a busy encoder) before it closes: the
    // threads write their queues out as they stop. A push is cut off at
    // once instead, so that a server that stopped reading does not hold the
    // stop.
    bool last = false;
    {
        std::lock_guard<std::mutex> video(videoMtx_);
        std::lock_guard<std::mutex> audio(audioMtx_);
        // This counts as last when the only output is removed, or on any removal in segment mode
        // while a file is attached, and the first output is not a stream. stop then runs first, so
        // the threads drain into that output.
        last = ((encoders_.size() == 1 && encoders_.count(url)) || (segmentDurationMs_ > 0 && !encoders_.empty())) &&
               !encoders_.begin()->second->isStreamOutput();
    }
    if (last)
        stop();

    std::vector<EncoderPtr> removed;
    std::size_t remaining = 0;
    {
        std::lock_guard<std::mutex> video(videoMtx_);
        std::lock_guard<std::mutex> audio(audioMtx_);
        const auto it = encoders_.find(url);
        if (it != encoders_.end()) {
            removed.push_back(it->second);
            encoders_.erase(it);
        } else if (segmentDurationMs_ > 0 && !encoders_.empty()) {
            for (auto &entry : encoders_)
                removed.push_back(std::move(entry.second));
            encoders_.clear();
        }
        remaining = encoders_.size();
    }
    {
        std::lock_guard<std::mutex> active(activeMtx_);
        // interruptOutput no longer reaches any output, whichever one was removed.
        activeEncoder_.reset();
    }
    // Only the removed outputs are interrupted: another push keeps going.
    for (const EncoderPtr &encoder : removed) {
        encoder->interrupt();
        encoder->stop();
    }
    // With no output left the syncer stops; stop returns at once if the earlier call already ran.
    if (remaining == 0)
        stop();
    removed.clear();
    // Always reports success, whether or not url was attached.
    return true;
}

void VXSyncer::stop()
{
    {
        std::lock_guard<std::mutex> video(videoMtx_);
        std::lock_guard<std::mutex> audio(audioMtx_);
        // running_ makes a second stop return at once.
        if (!running_.load())
            return;
        running_.store(false);
    }
    log("VXSyncer::stop 1");
    // The threads are joined before the final figures are read and the buffers are freed.
    stopEncodeThread();

    const auto msOf = [this](std::int64_t samples) -> std::int64_t {
        return outSampleRate_ < 1 ? 0 : samples * 1000 / outSampleRate_;
    };
    const std::int64_t vFrm = fps_ < 1 ? 0 : static_cast<std::int64_t>(sentVideoFrames_.load()) * 1000 / fps_;
    const std::int64_t fifoRemain = audioFifo_ ? msOf(av_audio_fifo_size(audioFifo_)) : 0;
    log("[LEDGER_FINAL] vElapsed=" + str(videoPtsRecvPre_ - videoPtsFirst_) + "ms, aEnd=" +
        str(audioPtsWritePreEnd_) + "ms, real=" + str(realMs_) + "ms, vFrm=" + str(vFrm) +
        "ms, fifoRemain=" + str(fifoRemain) + "ms, sentA=" + str(static_cast<std::int64_t>(sentAudioFrames_.load())) +
        ", sentV=" + str(static_cast<std::int64_t>(sentVideoFrames_.load())) + ", vInst=" + str(vInstMs_) +
        "ms, aInst=" + str(aInstMs_) + "ms, aIn=" + str(msOf(aInSamples_)) + "ms/" + str(aInFrames_) + "f" +
        ", aOut=" + str(msOf(audioOutSamples_)) + "ms, aInDup=" + str(static_cast<std::int64_t>(aInDupCnt_)) +
        "cnt, aInOdd=" + str(static_cast<std::int64_t>(aInOddCnt_)) + "cnt" +
        ", fifoWReal=" + str(msOf(fifoWriteRealSamples_)) + "ms, fifoWSil=" + str(msOf(fifoWriteSilenceSamples_)) +
        "ms, fifoDrain=" + str(fifoDrainMs_) + "ms" + ", fwdDrop=" + str(fwdDropMs_) + "ms/" + str(fwdDropCnt_) +
        "cnt" + ", realSmp=" + str(msOf(realSamples_)) + "ms");
    // After this the FIFO, frames and contexts are gone; the next first addOutput allocates them
    // again.
    releaseResources();

    log("VXSyncer::stop 2");
    log("===recvVideoFrames_ count:" + str(static_cast<std::int64_t>(recvVideoFrames_.load())));
    log("===sentVideoFrames_ count:" + str(static_cast<std::int64_t>(sentVideoFrames_.load())));
    log("===recvAudioFrames_ count:" + str(static_cast<std::int64_t>(recvAudioFrames_.load())));
    log("===sentAudioFrames_ count:" + str(static_cast<std::int64_t>(sentAudioFrames_.load())));
    log("===videoCompensateCnt_ count:" + str(static_cast<std::int64_t>(videoCompensateCnt_)));
    log("===videoDropCnt_ count:" + str(static_cast<std::int64_t>(videoDropCnt_)));
    log("===videoDupPtsSkipCnt_ count:" + str(static_cast<std::int64_t>(videoDupPtsSkipCnt_)));
    log("===videoMicroSpliceCnt_ count:" + str(static_cast<std::int64_t>(videoMicroSpliceCnt_)));
    log("===audioDropCnt_ count:" + str(static_cast<std::int64_t>(audioDropCnt_)));
    log("===silenceSamplesCnt_ count:" + str(silenceSamplesCnt_) + " (" +
        str(inSampleRate_ < 1 ? 0 : silenceSamplesCnt_ * 1000 / inSampleRate_) + "ms)");
    const std::int64_t rawDiff = videoPtsFirst_ >= 1 ? videoPtsRecvPre_ - videoPtsFirst_ : 0;
    log("===finalVideoDuration(rawPtsDiff):" + str(rawDiff) + "ms" + "  finalVideoDuration(sentFrames/fps):" +
        str(vFrm) + "ms");
    log("===videoPtsFirst_:" + str(videoPtsFirst_) + "  videoPtsRecvPre_:" + str(videoPtsRecvPre_) +
        "  fps_:" + str(fps_));
    log("===DROP_VIDEO_MS:" + str(kDropVideoMs) + "ms  normalVideoPtsFirst_:" + str(normalVideoPtsFirst_) +
        "  videoDropDone_:" + (videoDropDone_ ? "1" : "0"));
    const std::int64_t audioMs = msOf(audioWriteNbSamples_);
    log("===audioDuration:" + str(audioMs) + "ms" + "  videoDuration:" + str(vFrm) + "ms" +
        "  avDiff(audio-video):" + str(audioMs - vFrm) + "ms");
}

void VXSyncer::stopEncodeThread()
{
    const std::int64_t t0 = av_gettime();
    // Cleared under each mutex, so that a thread between its test and its
    // wait still sees the wake-up.
    {
        std::lock_guard<std::mutex> video(videoMtx_);
        std::lock_guard<std::mutex> audio(audioMtx_);
        encodeThreadRunning_.store(false);
    }
    // Each condition variable has a single waiting thread, so notify_one is enough to wake it.
    videoCv_.notify_one();
    audioCv_.notify_one();
    {
        // An empty lock on checkMtx_ for the same reason, ahead of the check thread's wait.
        std::lock_guard<std::mutex> check(checkMtx_);
    }
    checkCv_.notify_all();
    const struct
    {
        std::thread *thread;
        const char *joining;
        const char *joined;
    } threads[] = {
        {&audioCheckThread_, "========stopEncodeThread audio check joining", "========stopEncodeThread audio check joined"},
        {&audioSendThread_, "========stopEncodeThread audio joining", "========stopEncodeThread audio joined"},
        {&videoSendThread_, "========stopEncodeThread video joining", "========stopEncodeThread video joined"},
    };
    // Joined in the order check, audio, video; threads that never started are skipped.
    for (const auto &entry : threads) {
        if (!entry.thread->joinable())
            continue;
        log(entry.joining);
        entry.thread->join();
        log(entry.joined);
    }
    log("===stopEncodeThread duration:" + str(av_gettime() - t0));
}

void VXSyncer::releaseResources()
{
    // Each step clears its pointer: a restarted syncer frees its new
    // buffers at its next stop, and the destructor finds nothing left.
    swr_free(&swrCtx_);
    if (swsCtx_) {
        sws_freeContext(swsCtx_);
        swsCtx_ = nullptr;
    }
    av_frame_free(&outVFrame_);
    av_frame_free(&outAFrame_);
    av_frame_free(&fifoReadFrame_);
    clearVideoQueue();
    if (audioFifo_) {
        av_audio_fifo_reset(audioFifo_);
        av_audio_fifo_free(audioFifo_);
        audioFifo_ = nullptr;
    }
    // av_freep nulls each silence buffer, so allocAudioFrames allocates them again.
    for (std::uint8_t *&buffer : silenceBuf_)
        av_freep(&buffer);
}

void VXSyncer::setAudioDropPpm(double ppm)
{
    // Negative values clamp to 0, which turns the drift drop off; takeDropSample reads the value
    // once per chunk.
    const double value = ppm < 0.0 ? 0.0 : ppm;
    const double previous = audioDropPpm_.exchange(value);
    if (previous != value) {
        char text[96];
        std::snprintf(text, sizeof(text), "[VX-ADROP] audio drop ppm %f -> %f", previous, value);
        log(text);
    }
}

void VXSyncer::setAudioEnabled(bool enabled)
{
    std::lock_guard<std::mutex> video(videoMtx_);
    std::lock_guard<std::mutex> audio(audioMtx_);
    // Set under both mutexes, so pushAudioFrame's gate and the check thread see the change between
    // frames.
    audioEnabled_.store(enabled);
}

void VXSyncer::setEventCallback(EventCallback callback)
{
    std::lock_guard<std::mutex> video(videoMtx_);
    std::lock_guard<std::mutex> audio(audioMtx_);
    // The two data mutexes make the swap wait for paths that notify while holding them;
    // callbackMtx_ covers the remaining callers.
    std::lock_guard<std::mutex> lock(callbackMtx_);
    eventCallback_ = std::move(callback);
}

void VXSyncer::setDurationCallback(DurationCallback callback)
{
    std::lock_guard<std::mutex> video(videoMtx_);
    std::lock_guard<std::mutex> audio(audioMtx_);
    // writeVideoToOutputs calls this callback with videoMtx_ held, and the swap takes that mutex
    // too.
    durationCallback_ = std::move(callback);
}
