/*
 * Opens a capture source through FFmpeg, decodes its packets on one capture thread and hands out
 * YUV420P frames taken from a per-camera pool. open runs buildOpenOptions, openInput, initVideo
 * and verifyNegotiatedGeometry in that order; startCapture then starts captureLoop, and stop ends
 * that thread and frees the FFmpeg contexts. Every blocking FFmpeg call is bracketed by
 * startTimeout, setTimeout and stopTimeout, and interruptCallback aborts it on a stop request or a
 * timeout. MJPEG goes through a TjpgDecoder until it fails too often, then through FFmpeg's
 * decoder. Other decoder output is copied, converted with libyuv or scaled with swscale into the
 * pool frame. Each frame is offered to the raw callback, then given to the frame callback, or
 * returned to the pool when there is none.
 */
#include "VideoCaptureImpl.h"

#include "FramePoolManager.h"
#include "FrameUtils.h"
#include "TjpgDecoder.h"
#include "VXFFmpegHelper.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "ffmpeg_compat.h"

#include <libyuv/convert.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

namespace {

// Microseconds, because they are measured against av_gettime. The open timeout covers
// avformat_open_input; the probe timeout covers the stream probe and the geometry check; the read
// timeout covers each packet read.
constexpr std::int64_t kOpenTimeoutUs = 5'000'000;
constexpr std::int64_t kProbeTimeoutUs = 3'000'000;
constexpr std::int64_t kReadTimeoutUs = 3'000'000;
// The number of non-video packets the geometry check skips before it stops looking for a video
// packet.
constexpr int kMaxForeignPackets = 8;
// Loop timing is averaged over 150 reads. A window is logged when the average processing time
// reaches 28 ms, or when processing plus blocking reaches 36 ms.
constexpr std::int64_t kLoopWindow = 150;
constexpr std::int64_t kSlowProcUs = 28'000;
constexpr std::int64_t kSlowPeriodUs = 36'000;
// The codec line is logged for the first decoded frame and then every 150th. The counter is shared
// by all cameras.
constexpr int kCodecLogEvery = 150;
// Both limits count consecutive failures. The first ends capture, and the second drops the turbo
// decoder.
constexpr int kMaxDecodeErrors = 30;
constexpr int kMaxTurboFailures = 30;
constexpr AVRational kMilliseconds{1, 1000};

// Frames that left FFmpeg's decoder, over every camera of the process.
std::atomic<std::int64_t> codecLogCounter{0};

// Used only to rate-limit the empty-pool warning.
std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An average in milliseconds with one truncated decimal.
std::string averageMs(std::int64_t sumUs, std::int64_t count)
{
    // A zero or negative sum gives "0.0", for example restMs when decode time exceeds the
    // processing time. Example: 12345 us over 3 loops is 4115 us, which prints "4.1".
    if (count <= 0 || sumUs <= 0)
        return "0.0";
    const std::int64_t average = sumUs / count;
    return std::to_string(average / 1000) + "." + std::to_string((average % 1000) / 100);
}

// YUVJ formats are full range. A decoder that leaves color_range unspecified for them gets
// AVCOL_RANGE_JPEG in captureLoop.
bool isFullRangeFormat(int format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P;
}

} // namespace

// The second parameter is ignored. The callback is set under logMutex_, because log reads it under
// that same mutex.
VideoCaptureImpl::VideoCaptureImpl(int camIndex, const char *, LogCallback logCallback)
    : camIndex_(camIndex)
{
    std::lock_guard<std::mutex> lock(logMutex_);
    logCallback_ = std::move(logCallback);
}

VideoCaptureImpl::~VideoCaptureImpl()
{
    stop();
}

void VideoCaptureImpl::log(const std::string &message, int code)
{
    std::lock_guard<std::mutex> lock(logMutex_);
    if (logCallback_)
        logCallback_(message, code);
}

// FFmpeg polls this during blocking calls, and a nonzero return aborts the call with AVERROR_EXIT.
// A stop request wins over the timeout check. While probePaced_ is set, which happens only during
// the probe of a non-blocking source, a check that does not fire also calls pauseBeforeRetry
// before returning 0.
int VideoCaptureImpl::interruptCallback(void *opaque)
{
    if (!opaque)
        return 0;
    auto *self = static_cast<VideoCaptureImpl *>(opaque);
    if (self->stopRequested_.load())
        return 1;
    const int fire = self->checkInterrupt();
    if (!fire && self->probePaced_.load())
        vx::capture::pauseBeforeRetry();
    return fire;
}

// Serves as the abort predicate that readPacket receives.
bool VideoCaptureImpl::interrupted()
{
    return interruptCallback(this) != 0;
}

// ---------------------------------------------------------------- opening

bool VideoCaptureImpl::open(const char *device, std::pair<int, int> resolution, int fps)
{
    // The requested size is stored before anything is opened. The geometry check compares against
    // it, and the pool frames are requested at that size.
    if (!device)
        return false;
    width_ = resolution.first;
    height_ = resolution.second;

    AVDictionary *options = nullptr;
    // openInput frees the options itself, so only this failure path frees them here.
    if (!buildOpenOptions(device, resolution, fps, &options)) {
        av_dict_free(&options);
        return false;
    }
    if (!openInput(device, options))
        return false;
    if (!initVideo())
        return false;
    // A stream with the wrong geometry is reported as busy, so isDeviceBusy is true after this
    // failure.
    if (!verifyNegotiatedGeometry()) {
        deviceBusy_ = true;
        return false;
    }

    // The stream's average rate is rounded to the nearest integer. Example: 30000/1001 is 29.97,
    // plus 0.5 is 30.47, which truncates to 30.
    if (videoStream_ && videoStream_->avg_frame_rate.num > 0 && videoStream_->avg_frame_rate.den > 0) {
        const double rate = static_cast<double>(videoStream_->avg_frame_rate.num) / videoStream_->avg_frame_rate.den;
        targetFps_ = static_cast<std::int32_t>(rate + 0.5);
    }
    // An absent or implausible stream rate falls back to the requested fps if it lies in 1..240,
    // otherwise to 30.
    if (targetFps_ < 1 || targetFps_ > 240)
        targetFps_ = (fps >= 1 && fps <= 240) ? fps : 30;
    log("[JitterBuffer] targetFps=" + std::to_string(targetFps_), 0);
    opened_ = true;
    return true;
}

bool VideoCaptureImpl::isDeviceBusy() const
{
    return deviceBusy_.load();
}

// Logs the frames delivered since the last reset, then starts the count again.
void VideoCaptureImpl::printFrameCount()
{
    log("===VideoCaptureImpl enqueue frame count:" + std::to_string(frameCount_.load()), 0);
    frameCount_ = 0;
}

bool VideoCaptureImpl::buildOpenOptions(const char *device, std::pair<int, int> resolution, int fps,
                                        AVDictionary **options)
{
    log("Multiple apps camera mode disabled, open camera exclusively", 0);
    source_ = vx::capture::resolveCaptureSource(device);
    inputFormat_ = nullptr;
    // A named input format that FFmpeg does not know fails the open before any device is touched.
    if (!source_.inputFormat.empty()) {
        inputFormat_ = av_find_input_format(source_.inputFormat.c_str());
        if (!inputFormat_)
            return false;
    }

    const bool camera = source_.kind == vx::capture::SourceKind::Camera;
    std::vector<std::string> listing;
    if (camera)
        listing = listOptions(device);

    std::string frameRate = std::to_string(fps);
    // For 60 fps the device's listed maximum at this size decides the rate. Example: a maximum of
    // 59.94 asks for 60000/1001. A maximum of 60 or more, or of 0 because nothing is listed, asks
    // for "60". Non-camera sources always list nothing, so they always get "60".
    if (fps == 60) {
        const double maxFps = camera ? maxFpsLogged(listing, resolution) : queryDeviceMaxFps(device, resolution);
        frameRate = (maxFps > 0.0 && maxFps < 60.0) ? "60000/1001" : "60";
    }
    const std::string size = std::to_string(resolution.first) + "x" + std::to_string(resolution.second);
    av_dict_set(options, "timeout", "1000000", 0);
    av_dict_set(options, "avoid_negative_ts", "1", 0);
    // Packets are stamped with the wall clock at read time instead of the device's own clock.
    av_dict_set(options, "use_wallclock_as_timestamps", "1", 0);
    av_dict_set(options, "video_size", size.c_str(), 0);
    av_dict_set(options, "framerate", frameRate.c_str(), 0);
    // The V4L2 input keeps whatever format the node was last set to unless
    // told; the listing decides when it offers the size.
    if (camera) {
        const std::string format = vx::capture::chooseInputFormat(listing, resolution, fps);
        if (!format.empty())
            av_dict_set(options, "input_format", format.c_str(), 0);
    }

    std::string text = "[OpenOptions]";
    const AVDictionaryEntry *entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this loop logs all the
    // options.
    while ((entry = av_dict_get(*options, "", entry, AV_DICT_IGNORE_SUFFIX)))
        text += std::string(" ") + entry->key + "=" + entry->value;
    log(text, 0);
    return true;
}

bool VideoCaptureImpl::openInput(const char *device, AVDictionary *options)
{
    // The context is allocated here so that the interrupt callback is already installed while
    // avformat_open_input blocks.
    videoFmtCtx_ = avformat_alloc_context();
    if (!videoFmtCtx_) {
        av_dict_free(&options);
        log("avformat_open_input failed," + ffmpegErrorString(AVERROR(ENOMEM)) + "," + device, AVERROR(ENOMEM));
        return false;
    }
    videoFmtCtx_->interrupt_callback.callback = &VideoCaptureImpl::interruptCallback;
    videoFmtCtx_->interrupt_callback.opaque = this;
    if (source_.nonBlocking)
        videoFmtCtx_->flags |= AVFMT_FLAG_NONBLOCK;

    startTimeout(av_gettime());
    setTimeout(kOpenTimeoutUs);
    log(std::string("before avformat_open_input videoDevice:") + device, 0);
    // On failure avformat_open_input frees the context and sets videoFmtCtx_ to null. Options it
    // did not consume stay in the dictionary, which is freed on both outcomes.
    const int ret = avformat_open_input(&videoFmtCtx_, source_.url.c_str(), inputFormat_, &options);
    log(std::string("after avformat_open_input videoDevice:") + device, 0);
    stopTimeout();
    av_dict_free(&options);

    // A successful open clears any busy flag left by an earlier attempt.
    if (ret == 0) {
        deviceBusy_ = false;
        return true;
    }
    log("avformat_open_input failed," + ffmpegErrorString(ret) + "," + device, ret);
    if (vx::capture::isDeviceBusyError(ret)) {
        deviceBusy_ = true;
        log("Device already in use by other application", 0);
    }
    return false;
}

bool VideoCaptureImpl::initVideo()
{
    log("initVideo started", 0);
    if (!videoFmtCtx_) {
        log("videoFmtCtx_ == nullptr", -1);
        return false;
    }
    startTimeout(av_gettime());
    setTimeout(kProbeTimeoutUs);
    log("avformat_find_stream_info started", 0);
    // Paced polling is enabled only for this probe, and only for non-blocking sources.
    probePaced_ = source_.nonBlocking;
    int ret = avformat_find_stream_info(videoFmtCtx_, nullptr);
    probePaced_ = false;
    log("avformat_find_stream_info finished, ret=" + std::to_string(ret), 0);
    const bool fired = timedOut();
    stopTimeout();
    // A probe that fails after the timeout fired is taken as an occupied device. A failure without
    // the timeout is an ordinary error. A timeout followed by success is only logged.
    if (ret < 0 && fired) {
        log("avformat_find_stream_info timeout, device may be occupied", AVERROR_EXIT);
        deviceBusy_ = true;
        return false;
    }
    if (ret < 0) {
        log("video avformat_find_stream_info failed, " + ffmpegErrorString(ret), ret);
        return false;
    }
    if (fired)
        log("avformat_find_stream_info slow but succeeded, continuing", 0);

    // The first video stream is used. Later reads drop packets of every other stream.
    for (unsigned i = 0; i < videoFmtCtx_->nb_streams; ++i) {
        if (videoFmtCtx_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            videoIndex_ = static_cast<std::int32_t>(i);
            break;
        }
    }
    if (videoIndex_ < 0) {
        log("videoIndex_ == -1", -1);
        return false;
    }

    videoStream_ = videoFmtCtx_->streams[videoIndex_];
    const AVCodec *decoder = avcodec_find_decoder(videoStream_->codecpar->codec_id);
    videoCodecCtx_ = avcodec_alloc_context3(decoder);
    ret = videoCodecCtx_ ? avcodec_parameters_to_context(videoCodecCtx_, videoStream_->codecpar) : AVERROR(ENOMEM);
    if (ret < 0) {
        log("video avcodec_parameters_to_context failed, " + ffmpegErrorString(ret), ret);
        return false;
    }

    log("avcodec_open2 started", 0);
    ret = avcodec_open2(videoCodecCtx_, decoder, nullptr);
    log("avcodec_open2 finished, thread_count=" + std::to_string(videoCodecCtx_->thread_count) +
            " thread_type=" + std::to_string(videoCodecCtx_->thread_type),
        0);
    if (ret != 0) {
        log("video avcodec_open2 failed, " + ffmpegErrorString(ret), ret);
        return false;
    }

    tjpgDecoder_.reset();
    tjpgFailCount_ = 0;
    // The FFmpeg decoder stays open even when turbo is enabled, so captureLoop can fall back to it
    // at any time.
    if (videoCodecCtx_->codec_id == AV_CODEC_ID_MJPEG) {
        auto decoderTurbo =
            std::make_unique<TjpgDecoder>([this](const std::string &message, int code) { log(message, code); });
        if (decoderTurbo->isValid()) {
            tjpgDecoder_ = std::move(decoderTurbo);
            log("[TJPG] libjpeg-turbo mjpeg decode enabled (VX_TJPG_ENABLE=1)", 0);
        } else {
            log("[TJPG] turbo unavailable, using ffmpeg decoder", -1);
        }
    }
    log("initVideo finished", 0);
    return true;
}

bool VideoCaptureImpl::verifyNegotiatedGeometry()
{
    // Only raw video is checked, because compressed formats have no fixed packet size. Missing
    // contexts pass as well.
    if (!videoCodecCtx_ || !videoFmtCtx_ || videoIndex_ < 0 || videoCodecCtx_->codec_id != AV_CODEC_ID_RAWVIDEO)
        return true;
    const int width = videoCodecCtx_->width;
    const int height = videoCodecCtx_->height;
    // The requested size is compared only when both sides were given.
    if (width_ > 0 && height_ > 0 && (width != width_ || height != height_)) {
        log("[GEOMGATE] negotiated geometry mismatch: want " + std::to_string(width_) + "x" + std::to_string(height_) +
                " got " + std::to_string(width) + "x" + std::to_string(height) + " -> stream unusable",
            -1);
        return false;
    }

    // A failed allocation, a failed read, or eight foreign packets in a row all pass the check
    // without a size comparison.
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return true;
    startTimeout(av_gettime());
    setTimeout(kProbeTimeoutUs);
    bool found = false;
    for (int foreign = 0; foreign < kMaxForeignPackets;) {
        if (vx::capture::readPacket(videoFmtCtx_, packet, [this] { return interrupted(); }) < 0)
            break;
        if (packet->stream_index == videoIndex_) {
            found = true;
            break;
        }
        av_packet_unref(packet);
        ++foreign;
    }

    // The packet size is compared with the tightly packed (align 1) frame size. Example: 1920x1080
    // YUYV422 needs 1920*1080*2 = 4147200 bytes, and any other size fails. The packet read here is
    // discarded, so capture starts with the next one.
    bool pass = true;
    if (found) {
        const int size = packet->size;
        const auto format = videoCodecCtx_->pix_fmt;
        const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(format);
        const int expected = descriptor ? av_image_get_buffer_size(format, width, height, 1) : 0;
        if (size >= 1 && width >= 1 && height >= 1 && descriptor && expected >= 1 && size != expected) {
            const char *name = av_get_pix_fmt_name(format);
            log("[GEOMGATE] packet size mismatch: " + std::to_string(width) + "x" + std::to_string(height) +
                    " fmt=" + (name ? name : "?") + " packed=" + std::to_string(expected) +
                    "B actual=" + std::to_string(size) + "B -> stream unusable",
                -1);
            pass = false;
        }
    }
    av_packet_unref(packet);
    av_packet_free(&packet);
    stopTimeout();
    return pass;
}

// Returns an empty list for non-camera sources, without querying anything.
std::vector<std::string> VideoCaptureImpl::listOptions(const char *device)
{
    std::vector<std::string> lines;
    const vx::capture::CaptureSource source = vx::capture::resolveCaptureSource(device);
    if (source.kind != vx::capture::SourceKind::Camera)
        return lines;
    const int ret = vx::capture::listCameraFormats(source.url, lines);
    log("listOptions done," + ffmpegErrorString(ret) + "," + device, ret);
    return lines;
}

double VideoCaptureImpl::queryDeviceMaxFps(const std::string &device, std::pair<int, int> resolution)
{
    return maxFpsLogged(listOptions(device.c_str()), resolution);
}

double VideoCaptureImpl::maxFpsLogged(const std::vector<std::string> &lines, std::pair<int, int> resolution)
{
    const std::string want = std::to_string(resolution.first) + "x" + std::to_string(resolution.second);
    const double result = maxFpsInListing(lines, want);
    char text[64] = {};
    std::snprintf(text, sizeof(text), "%.4f", result);
    log("queryDeviceMaxFps: res=" + want + " maxFps=" + text, 0);
    return result;
}

void VideoCaptureImpl::resetCodecLogForTests()
{
    codecLogCounter.store(0);
}

// Only lines with at least seven tokens whose fifth token is "max" are read. The sixth token must
// be key=size equal to want, and the seventh key=rate. Example: for want 1280x720, a line ending
// "max size=1280x720 fps=60.000" yields 60. The result is the highest rate found, or 0 when no
// line matches or parses.
double VideoCaptureImpl::maxFpsInListing(const std::vector<std::string> &lines, const std::string &want)
{
    double result = 0.0;
    for (const std::string &line : lines) {
        const std::vector<std::string> tokens = splitWhitespace(line);
        if (tokens.size() < 7 || tokens[4] != "max")
            continue;
        const std::vector<std::string> size = splitString(tokens[5], "=");
        if (size.size() != 2 || size[1] != want)
            continue;
        const std::vector<std::string> rate = splitString(tokens[6], "=");
        if (rate.size() != 2)
            continue;
        const char *text = rate[1].c_str();
        char *end = nullptr;
        errno = 0;
        const double value = std::strtod(text, &end);
        if (end == text || errno == ERANGE)
            continue;
        result = std::max(result, value);
    }
    return result;
}

std::vector<std::string> VideoCaptureImpl::splitWhitespace(const std::string &line)
{
    std::istringstream stream(line);
    std::vector<std::string> tokens;
    std::string token;
    while (stream >> token)
        tokens.push_back(token);
    return tokens;
}

std::vector<std::string> VideoCaptureImpl::splitString(const std::string &text, const std::string &delimiter)
{
    std::vector<std::string> pieces;
    // An empty delimiter returns the whole text, because find("") would match at every position
    // and the loop would never end.
    if (delimiter.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    // Example: "a=b=c" split on "=" gives a, b and c. A text without the delimiter comes back as
    // one piece.
    for (std::size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// ---------------------------------------------------------------- callbacks

void VideoCaptureImpl::setLogCallback(LogCallback callback)
{
    std::lock_guard<std::mutex> lock(logMutex_);
    logCallback_ = std::move(callback);
}

void VideoCaptureImpl::setFrameCallback(FrameCallback callback)
{
    // Each callback has its own mutex, which deliverFrame holds while calling it. A setter
    // therefore waits until any delivery in progress on that callback has finished.
    std::lock_guard<std::mutex> lock(frameCallbackMutex_);
    frameCallback_ = std::move(callback);
}

void VideoCaptureImpl::setRawFrameCallback(FrameCallback callback)
{
    std::lock_guard<std::mutex> lock(rawFrameCallbackMutex_);
    rawFrameCallback_ = std::move(callback);
}

void VideoCaptureImpl::clearRawFrameCallback()
{
    std::lock_guard<std::mutex> lock(rawFrameCallbackMutex_);
    rawFrameCallback_ = nullptr;
}

void VideoCaptureImpl::setScreenshotCallback(ScreenshotCallback callback)
{
    screenshot_.setCallback(callback);
}

void VideoCaptureImpl::requestScreenshot(const std::string &dir, const std::string &name, const std::string &format)
{
    screenshot_.arm(dir, name, format);
}

void VideoCaptureImpl::resetFrameCount()
{
    frameCount_ = 0;
}

// ---------------------------------------------------------------- capture

void VideoCaptureImpl::startCapture()
{
    // Capture needs a completed open. The counters are reset even when a thread is already
    // running, and no second thread is started.
    if (!opened_ || !videoFmtCtx_) {
        log("startCapture: not opened, skip", 0);
        return;
    }
    frameCount_ = 0;
    decodeErrorCount_ = 0;
    log("[JitterBuffer] camIndex=" + std::to_string(camIndex_) + " enableJitterBuffer=false targetFps=" +
            std::to_string(targetFps_),
        0);
    if (captureThread_)
        return;
    // Raised before the thread exists, so that a stop that comes first still
    // ends it.
    running_ = true;
    captureThread_ = std::make_unique<std::thread>([this] { captureLoop(); });
}

void VideoCaptureImpl::stop()
{
    // stopRequested_ makes interruptCallback abort a blocking read at once. Dropping the frame
    // callback sends every frame decoded until the join back to the pool.
    if (running_.load()) {
        running_ = false;
        stopRequested_ = true;
        std::lock_guard<std::mutex> lock(frameCallbackMutex_);
        frameCallback_ = nullptr;
    }
    // The contexts are freed only after the join, because the capture thread uses them. Calling
    // stop again, as the destructor does, finds nothing left to free.
    if (captureThread_ && captureThread_->joinable())
        captureThread_->join();
    captureThread_.reset();
    if (videoFmtCtx_)
        avformat_close_input(&videoFmtCtx_);
    videoStream_ = nullptr;
    if (videoCodecCtx_)
        avcodec_free_context(&videoCodecCtx_);
    if (swsCtx_) {
        sws_freeContext(swsCtx_);
        swsCtx_ = nullptr;
    }
    inputFormat_ = nullptr;
}

void VideoCaptureImpl::warnPoolEmpty()
{
    const std::int64_t now = steadyNs();
    // Logs at most once per poolWarnIntervalSec_ seconds.
    if ((now - lastPoolWarnTime_) / 1'000'000'000 >= poolWarnIntervalSec_) {
        log("No more frame in pool, camIndex_:" + std::to_string(camIndex_), 0);
        lastPoolWarnTime_ = now;
    }
}

void VideoCaptureImpl::captureLoop()
{
    setCurrentThreadName("[AV][video capture]");
    log("[Thread] videoCapture started", 0);
    // The loop runs only if both allocations succeeded. Both objects are freed at the end either
    // way.
    AVPacket *packet = av_packet_alloc();
    AVFrame *decoded = av_frame_alloc();
    FramePoolManager *pool = FramePoolManager::getInstance();
    const auto poolIndex = static_cast<unsigned>(camIndex_);
    const AVRational streamTimeBase = videoStream_->time_base;

    std::int64_t prevReadEnd = 0;
    std::int64_t blockUs = 0;
    std::int64_t procUs = 0;
    std::int64_t loops = 0;
    std::int64_t decodeUs = 0;
    std::int64_t decodeCount = 0;
    std::int64_t cvtUs = 0;
    std::int64_t cvtCount = 0;

    while (packet && decoded && running_.load()) {
        // Each read gets its own 3 s timeout.
        startTimeout(av_gettime());
        setTimeout(kReadTimeoutUs);
        const std::int64_t t0 = av_gettime();
        const int ret = vx::capture::readPacket(videoFmtCtx_, packet, [this] { return interrupted(); });
        const std::int64_t t1 = av_gettime();
        // Timing starts from the second read. procUs is the time between the end of one read and
        // the start of the next, which covers decoding, conversion and delivery. blockUs is the
        // time spent inside the read.
        if (prevReadEnd != 0) {
            procUs += t0 - prevReadEnd;
            blockUs += t1 - t0;
            ++loops;
        }
        prevReadEnd = t1;
        // Example: 4.5 s of processing over 150 loops averages 30 ms, which reaches 28 ms and is
        // logged. All sums reset after every window, whether it was logged or not.
        if (loops >= kLoopWindow) {
            if (procUs / loops >= kSlowProcUs || (procUs + blockUs) / loops >= kSlowPeriodUs) {
                log("[LOOP] blockMs=" + averageMs(blockUs, loops) + " procMs=" + averageMs(procUs, loops) +
                        " decodeMs=" + averageMs(decodeUs, decodeCount) +
                        " restMs=" + averageMs(procUs - decodeUs, loops) + " cvtMs=" + averageMs(cvtUs, cvtCount) +
                        " periodMs=" + averageMs(blockUs + procUs, loops) + " camIndex=" + std::to_string(camIndex_),
                    0);
            }
            blockUs = procUs = loops = decodeUs = decodeCount = cvtUs = cvtCount = 0;
        }
        stopTimeout();

        if (ret != 0) {
            av_packet_unref(packet);
            log("video av_read_frame failed" + ffmpegErrorString(ret), ret);
            // A stop, a read timeout, end of file or a vanished device ends the thread. Any other
            // read error is retried after 1 ms.
            if (ret == AVERROR_EXIT) {
                log(std::string(stopRequested_.load() ? "AVERROR_EXIT by stopRequested (fast stop), camIndex="
                                                      : "AVERROR_EXIT by timeout, camIndex=") +
                        std::to_string(camIndex_),
                    0);
                break;
            }
            if (ret == AVERROR_EOF) {
                log("End of file reached", AVERROR_EOF);
                break;
            }
            // An unplugged camera: its node answers EIO or ENODEV from now on.
            if (vx::capture::isDeviceGoneError(ret)) {
                // ENODEV too: the line names the I/O error, as for EIO.
                log("I/O error. Camera might be unplugged", AVERROR(EIO));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (packet->stream_index != videoIndex_) {
            av_packet_unref(packet);
            log("av_read_frame return a non-video packet", 0);
            continue;
        }

        // Stage 2 is reported only for packets that carry a pts.
        std::int64_t packetPtsMs = AV_NOPTS_VALUE;
        if (packet->pts != AV_NOPTS_VALUE) {
            packetPtsMs = av_rescale_q(packet->pts, streamTimeBase, kMilliseconds);
            reportLatencyStage(2, packetPtsMs);
        }
        const int packetSize = packet->size;
        const auto decodeStart = std::chrono::steady_clock::now();
        // Measures from just before decoding, so conversion time is not included in the decode
        // time.
        auto elapsedUs = [&] {
            return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - decodeStart)
                .count();
        };

        if (tjpgDecoder_) {
            // The turbo path decodes straight into a pool frame of the requested size. With the
            // pool empty, the packet is dropped.
            AVFrame *frame = pool->getFrame(poolIndex, width_, height_);
            if (!frame) {
                warnPoolEmpty();
                av_packet_unref(packet);
                continue;
            }
            const bool ok = tjpgDecoder_->decode(packet->data, static_cast<unsigned long>(packet->size), frame, width_,
                                                 height_);
            av_packet_unref(packet);
            if (ok) {
                tjpgFailCount_ = 0;
                const std::int64_t d = elapsedUs();
                reportDecodeTime(d);
                decodeUs += d;
                ++decodeCount;
                // Turbo output is marked full-range BT709 with its primaries and transfer
                // unspecified. This matches the colorspace forced on the FFmpeg MJPEG path.
                frame->format = AV_PIX_FMT_YUV420P;
                frame->time_base = kMilliseconds;
                frame->pts = packetPtsMs;
                frame->color_range = AVCOL_RANGE_JPEG;
                frame->color_primaries = AVCOL_PRI_UNSPECIFIED;
                frame->color_trc = AVCOL_TRC_UNSPECIFIED;
                frame->colorspace = AVCOL_SPC_BT709;
                reportLatencyStage(0, packetPtsMs);
                takeScreenshotIfRequested(frame);
                deliverFrame(frame);
                ++frameCount_;
            } else {
                // The failed packet is not passed to FFmpeg. The fallback happens when the decoder
                // asks for it or after 30 consecutive failures, and later packets then take the
                // FFmpeg path.
                pool->returnFrame(poolIndex, frame);
                ++tjpgFailCount_;
                if (tjpgDecoder_->fallbackRequested() || tjpgFailCount_ >= kMaxTurboFailures) {
                    log("[TJPG] disabled after " + std::to_string(tjpgFailCount_) +
                            " failure(s), falling back to ffmpeg decoder",
                        -1);
                    tjpgDecoder_.reset();
                }
            }
            continue;
        }

        const int sent = avcodec_send_packet(videoCodecCtx_, packet);
        av_packet_unref(packet);
        // Only consecutive send failures count. The first three and the 30th are logged, and the
        // 30th ends capture.
        if (sent != 0) {
            const int count = ++decodeErrorCount_;
            if (count <= 3 || count == kMaxDecodeErrors) {
                log("video avcodec_send_packet failed," + ffmpegErrorString(sent) + " consecutive=" +
                        std::to_string(count),
                    sent);
            }
            if (count >= kMaxDecodeErrors) {
                log("Too many consecutive decode errors (" + std::to_string(count) +
                        "), stopping capture to trigger reopen",
                    0);
                break;
            }
            continue;
        }
        decodeErrorCount_ = 0;

        bool leave = false;
        // Drains every frame the packet produced. EAGAIN means the decoder needs the next packet.
        for (;;) {
            const int r = avcodec_receive_frame(videoCodecCtx_, decoded);
            if (r == AVERROR(EAGAIN))
                break;
            if (r != 0) {
                log("video avcodec_receive_frame failed" + ffmpegErrorString(r), r);
                break;
            }
            // A stop noticed between frames ends the thread without delivering the frame.
            if (!running_.load()) {
                leave = true;
                break;
            }
            if (decoded->pts != AV_NOPTS_VALUE)
                decoded->pts = av_rescale_q(decoded->pts, streamTimeBase, kMilliseconds);
            reportLatencyStage(0, decoded->pts);
            const std::int64_t d = elapsedUs();
            reportDecodeTime(d);
            decodeUs += d;
            ++decodeCount;

            if (codecLogCounter.fetch_add(1) % kCodecLogEvery == 0) {
                const char *formatName = av_get_pix_fmt_name(static_cast<AVPixelFormat>(decoded->format));
                log(std::string("[CODEC] name=") + (videoCodecCtx_->codec ? videoCodecCtx_->codec->name : "?") +
                        " out=" + (formatName ? formatName : "?") + " " + std::to_string(decoded->width) + "x" +
                        std::to_string(decoded->height) + " pktKB=" + std::to_string(packetSize / 1024) +
                        " threads=" + std::to_string(videoCodecCtx_->thread_count) +
                        " threadType=" + std::to_string(videoCodecCtx_->active_thread_type) +
                        " camIndex=" + std::to_string(camIndex_),
                    0);
            }

            decoded->time_base = kMilliseconds;
            // With the pool empty, this decoded frame is dropped and draining continues.
            AVFrame *frame = pool->getFrame(poolIndex, width_, height_);
            if (!frame) {
                warnPoolEmpty();
                continue;
            }
            AVColorRange range = decoded->color_range;
            if (range == AVCOL_RANGE_UNSPECIFIED && isFullRangeFormat(decoded->format))
                range = AVCOL_RANGE_JPEG;

            const bool sameSize = decoded->width == frame->width && decoded->height == frame->height;
            const int format = decoded->format;
            // Same-size 4:2:0 is copied directly. Same-size 4:2:2 is converted by libyuv and
            // counted in the conversion statistics. Everything else goes through swscale.
            if ((format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) && sameSize) {
                decoded->format = AV_PIX_FMT_YUV420P;
                // A failed copy, a failed conversion or a failed scaler setup returns the frame to
                // the pool and ends capture.
                if (copyVideoFrame(frame, decoded, true) != 0) {
                    log("i420Copy failed", 0);
                    pool->returnFrame(poolIndex, frame);
                    leave = true;
                    break;
                }
            } else if ((format == AV_PIX_FMT_YUV422P || format == AV_PIX_FMT_YUVJ422P) && sameSize) {
                const auto start = std::chrono::steady_clock::now();
                const int converted =
                    libyuv::I422ToI420(decoded->data[0], decoded->linesize[0], decoded->data[1], decoded->linesize[1],
                                       decoded->data[2], decoded->linesize[2], frame->data[0], frame->linesize[0],
                                       frame->data[1], frame->linesize[1], frame->data[2], frame->linesize[2],
                                       decoded->width, decoded->height);
                cvtUs += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                             .count();
                ++cvtCount;
                if (converted != 0) {
                    log("libyuv I422ToI420 failed, ret=" + std::to_string(converted), 0);
                    pool->returnFrame(poolIndex, frame);
                    leave = true;
                    break;
                }
            } else {
                // Every other format, and pictures of another size than the
                // pool frame, which the scaler brings to the frame's size.
                if (!ensureSwsContext(decoded->width, decoded->height, format, frame->width, frame->height,
                                      AV_PIX_FMT_YUV420P)) {
                    log("ensureSwsContext failed", 0);
                    pool->returnFrame(poolIndex, frame);
                    leave = true;
                    break;
                }
                const int rows = sws_scale(swsCtx_, decoded->data, decoded->linesize, 0, decoded->height, frame->data,
                                           frame->linesize);
                // A failed scale, unlike the failures above, skips only this frame and keeps
                // capturing after 1 ms.
                if (rows < 1) {
                    log("sws_scale failed", 0);
                    pool->returnFrame(poolIndex, frame);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
            }

            frame->time_base = decoded->time_base;
            frame->pts = decoded->pts;
            frame->color_range = range;
            frame->colorspace = decoded->colorspace;
            frame->color_trc = decoded->color_trc;
            frame->color_primaries = decoded->color_primaries;
            // MJPEG output is always tagged BT709, whatever the decoder reported.
            if (videoCodecCtx_->codec_id == AV_CODEC_ID_MJPEG)
                frame->colorspace = AVCOL_SPC_BT709;
            frame->format = AV_PIX_FMT_YUV420P;
            // Before the hand-over: the receiver may give the frame back to
            // the pool at once.
            takeScreenshotIfRequested(frame);
            deliverFrame(frame);
            ++frameCount_;
        }
        if (leave)
            break;
    }

    av_packet_free(&packet);
    av_frame_free(&decoded);
    log("[Thread] videoCapture stopped", 0);
}

void VideoCaptureImpl::deliverFrame(AVFrame *frame)
{
    {
        // The raw callback only sees the frame. The frame is then handed to the frame callback,
        // which takes it over, or returned to the pool when no frame callback is set.
        std::lock_guard<std::mutex> lock(rawFrameCallbackMutex_);
        if (rawFrameCallback_)
            rawFrameCallback_(frame);
    }
    std::lock_guard<std::mutex> lock(frameCallbackMutex_);
    if (frameCallback_) {
        reportLatencyStage(1, frame->pts);
        frameCallback_(frame);
    } else {
        FramePoolManager::getInstance()->returnFrame(static_cast<unsigned>(camIndex_), frame);
    }
}

void VideoCaptureImpl::takeScreenshotIfRequested(AVFrame *frame)
{
    screenshot_.serve(frame, [this](const std::string &message, int code) { log(message, code); });
}

bool VideoCaptureImpl::ensureSwsContext(int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat)
{
    // The scaler is reused only while all six parameters match the cached ones.
    if (swsCtx_ && srcW == swsSrcW_ && srcH == swsSrcH_ && srcFormat == swsSrcFmt_ && dstW == swsDstW_ &&
        dstH == swsDstH_ && dstFormat == swsDstFmt_)
        return true;
    // sws_freeContext accepts null. If creation fails, swsCtx_ stays null, which forces another
    // attempt on the next call even though the cached sizes are stale.
    sws_freeContext(swsCtx_);
    swsCtx_ = sws_getContext(srcW, srcH, static_cast<AVPixelFormat>(srcFormat), dstW, dstH,
                             static_cast<AVPixelFormat>(dstFormat), SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!swsCtx_) {
        log("sws_getContext failed", 0);
        return false;
    }
    swsSrcW_ = srcW;
    swsSrcH_ = srcH;
    swsSrcFmt_ = srcFormat;
    swsDstW_ = dstW;
    swsDstH_ = dstH;
    swsDstFmt_ = dstFormat;
    return true;
}
