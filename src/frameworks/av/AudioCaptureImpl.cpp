/*
 * Drives one microphone from its device string to the frame callback. open resolves the device
 * through resolveCaptureSource, opens and probes it under VXIOInterrupt time windows, takes the
 * first audio stream, opens its decoder, builds the resampler and fills mediaInfo_. startCapture
 * then runs captureLoop on a thread of its own; the loop reads packets, decodes them and hands
 * each frame to handleFrame, which applies the startup drop, millisecond stamping, the delay queue
 * and resampling before the callback. stop joins the thread and frees the FFmpeg objects, and the
 * destructor calls it; the resampler and both callbacks each sit under their own mutex because the
 * capture thread uses them.
 */
#include "AudioCaptureImpl.h"

#include "AudioDelayQueue.h"
#include "FrameUtils.h"
#include "VXFFmpegHelper.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "ffmpeg_compat.h"

#include <chrono>

namespace {

// Time windows in microseconds, the unit of av_gettime: 10 s for avformat_open_input and 1 s for
// stream probing.
constexpr std::int64_t kOpenTimeoutUs = 10'000'000;
constexpr std::int64_t kProbeTimeoutUs = 1'000'000;
// handleFrame drops audio whose pts falls within 500 ms of the first frame's pts.
constexpr std::int64_t kStartupDropMs = 500;
// The check is strictly greater than 999 ms, so the latency line appears at most about once a
// second.
constexpr std::int64_t kLatencyLogIntervalMs = 999;
constexpr AVRational kMilliseconds{1, 1000};

// Packets of other streams, over every microphone of the process.
std::atomic<std::int64_t> nonAudioPacketCount{0};

} // namespace

AudioCaptureImpl::AudioCaptureImpl(int micIndex)
    : micIndex_(micIndex)
{
}

AudioCaptureImpl::~AudioCaptureImpl()
{
    // stop comes first so that the thread is joined before the callbacks it calls are cleared.
    stop();
    captureThread_.reset();
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        logCallback_ = nullptr;
    }
    std::lock_guard<std::mutex> lock(frameMutex_);
    frameCallback_ = nullptr;
}

void AudioCaptureImpl::setLogCallback(LogCallback callback)
{
    std::lock_guard<std::mutex> lock(logMutex_);
    logCallback_ = std::move(callback);
}

void AudioCaptureImpl::setFrameCallback(FrameCallback callback)
{
    std::lock_guard<std::mutex> lock(frameMutex_);
    frameCallback_ = std::move(callback);
}

void AudioCaptureImpl::log(const std::string &message, int code)
{
    std::lock_guard<std::mutex> lock(logMutex_);
    if (logCallback_)
        logCallback_(message, code);
}

// FFmpeg calls this during blocking calls with the object as opaque, and a nonzero result aborts
// that call. A zero result during a paced probe first sleeps through pauseBeforeRetry, which slows
// FFmpeg's immediate retries.
int AudioCaptureImpl::interruptCallback(void *opaque)
{
    if (!opaque)
        return 0;
    auto *self = static_cast<AudioCaptureImpl *>(opaque);
    const int fire = self->checkInterrupt();
    if (!fire && self->probePaced_.load())
        vx::capture::pauseBeforeRetry();
    return fire;
}

const CaptureMediaInfo *AudioCaptureImpl::mediaInfo() const
{
    return &mediaInfo_;
}

bool AudioCaptureImpl::setAudioDelay(int delayMs)
{
    // Returns false before a successful open has created the queue, and for a negative delay.
    if (!delayQueue_ || delayMs < 0)
        return false;
    return delayQueue_->setAudioDelay(delayMs);
}

bool AudioCaptureImpl::open(const char *url, int sampleRate, int channels, int delayMs)
{
    if (!url || delayMs < 0)
        return false;
    // The device string decides the FFmpeg input. An empty inputFormat leaves the choice to
    // FFmpeg's probe, while a named input missing from this FFmpeg build fails the open.
    source_ = vx::capture::resolveCaptureSource(url);
    inputFormat_ = nullptr;
    if (!source_.inputFormat.empty()) {
        inputFormat_ = av_find_input_format(source_.inputFormat.c_str());
        if (!inputFormat_)
            return false;
    }

    AVDictionary *options = nullptr;
    // The requested rate and channel count are passed to the input as options. Options the input
    // does not take stay in the dictionary, which is freed after the open.
    av_dict_set(&options, "sample_rate", std::to_string(sampleRate).c_str(), 0);
    av_dict_set(&options, "channels", std::to_string(channels).c_str(), 0);
    av_dict_set(&options, "audio_buffer_size", "20", 0);
    av_dict_set(&options, "avoid_negative_ts", "1", 0);
    // Wall-clock stamps put pts on the system clock; this is why handleFrame can subtract pts from
    // av_gettime for the latency line.
    av_dict_set(&options, "use_wallclock_as_timestamps", "1", 0);

    formatContext_ = avformat_alloc_context();
    if (!formatContext_) {
        av_dict_free(&options);
        return false;
    }
    // The callback is set before the open, so the 10 s window can abort the open itself.
    formatContext_->interrupt_callback.callback = &AudioCaptureImpl::interruptCallback;
    formatContext_->interrupt_callback.opaque = this;
    if (source_.nonBlocking)
        formatContext_->flags |= AVFMT_FLAG_NONBLOCK;
    startTimeout(av_gettime());
    setTimeout(kOpenTimeoutUs);
    int ret = avformat_open_input(&formatContext_, source_.url.c_str(), inputFormat_, &options);
    stopTimeout();
    av_dict_free(&options);
    // On failure avformat_open_input frees the context and nulls formatContext_, so stop has
    // nothing left to close.
    if (ret < 0) {
        log(formatFFmpegError(__FILE__, __LINE__, ffmpegErrorString(ret).c_str(), "avformat_open_input", ret), ret);
        return false;
    }
    // The queue is created once the device is open, so any later failure in open leaves it for
    // stop to delete.
    delayQueue_ = new AudioDelayQueue(delayMs);
    log(std::string("Open Device Success:") + url, 0);

    startTimeout(av_gettime());
    setTimeout(kProbeTimeoutUs);
    // Pacing covers only the probe; captureLoop waits through readPacket instead.
    probePaced_ = source_.nonBlocking;
    ret = avformat_find_stream_info(formatContext_, nullptr);
    probePaced_ = false;
    stopTimeout();
    if (ret < 0)
        return false;

    // Only the first audio stream is decoded. Packets of any other stream are counted and skipped
    // in captureLoop.
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i) {
        if (formatContext_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audioStreamIndex_ = static_cast<std::int32_t>(i);
            audioStream_ = formatContext_->streams[i];
            break;
        }
    }
    if (!audioStream_)
        return false;

    const AVCodec *decoder = avcodec_find_decoder(audioStream_->codecpar->codec_id);
    if (!decoder)
        return false;
    decoderContext_ = avcodec_alloc_context3(decoder);
    // A failure here leaves the partly set-up context for stop to free.
    if (!decoderContext_ || avcodec_parameters_to_context(decoderContext_, audioStream_->codecpar) < 0 ||
        avcodec_open2(decoderContext_, decoder, nullptr) < 0)
        return false;
    if (!buildResampler())
        return false;

    // The layout is built only to give mediaInfo_ a channel mask. For 2 channels the default is
    // native-order stereo, so the mask holds front left and front right.
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, outChannels_);
    mediaInfo_.sampleRate = outSampleRate_;
    mediaInfo_.channels = outChannels_;
    mediaInfo_.channelMask = outLayout.order == AV_CHANNEL_ORDER_NATIVE ? outLayout.u.mask : 0;
    mediaInfo_.audioTimeBase = audioStream_->time_base;
    mediaInfo_.sampleFormat = outSampleFormat_;
    av_channel_layout_uninit(&outLayout);
    // opened_ is what lets startCapture create the thread.
    opened_ = true;
    return true;
}

// Builds a converter from the decoder's rate, format and layout to 48000 Hz, S32, 2 channels. For
// example, a mono source whose order is unspecified gets the default 1-channel layout, and a
// source reporting 0 channels is taken as 2, the output's count.
bool AudioCaptureImpl::buildResampler()
{
    std::lock_guard<std::mutex> lock(resamplerMutex_);
    // Any earlier resampler is freed first, so a rebuild does not keep two; swr_free accepts a
    // null context.
    swr_free(&resampler_);

    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, outChannels_);
    AVChannelLayout inLayout{};
    const int sourceChannels = decoderContext_->ch_layout.nb_channels;
    if (sourceChannels > 0 && decoderContext_->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_copy(&inLayout, &decoderContext_->ch_layout);
    } else {
        // A source that names no channel order still has its channel count:
        // only a source without one is read as the output's layout.
        const int assumed = sourceChannels > 0 ? sourceChannels : outChannels_;
        av_channel_layout_default(&inLayout, assumed);
        log("Source ch_layout invalid (nb_channels=" + std::to_string(sourceChannels) +
                "), using default layout with " + std::to_string(assumed) + " channels",
            0);
    }

    const int ret = swr_alloc_set_opts2(&resampler_, &outLayout, outSampleFormat_, outSampleRate_, &inLayout,
                                        decoderContext_->sample_fmt, decoderContext_->sample_rate, 0, nullptr);
    // Both layouts are uninitialised on every path, whether or not the allocation succeeded.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (ret < 0 || !resampler_) {
        log("swr_alloc_set_opts2 failed", ret);
        swr_free(&resampler_);
        return false;
    }
    const int initialised = swr_init(resampler_);
    if (initialised != 0) {
        log("swr_init failed", initialised);
        swr_free(&resampler_);
        return false;
    }
    return true;
}

void AudioCaptureImpl::startCapture()
{
    // Does nothing without a successful open, and does nothing while a thread already exists.
    if (!opened_ || captureThread_)
        return;
    // Raised before the thread exists, so that a stop that comes first still
    // ends it.
    running_ = true;
    captureThread_ = std::make_unique<std::thread>([this] { captureLoop(); });
}

void AudioCaptureImpl::stop()
{
    // Only a running capture has a thread to join and a frame callback to drop. The FFmpeg objects
    // below are freed in either case, so stop after a failed open still releases what open built.
    if (running_.load()) {
        running_ = false;
        if (captureThread_ && captureThread_->joinable())
            captureThread_->join();
        captureThread_.reset();
        std::lock_guard<std::mutex> lock(frameMutex_);
        // stop drops the frame callback; the log callback is kept.
        frameCallback_ = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(resamplerMutex_);
        swr_free(&resampler_);
    }
    if (formatContext_)
        avformat_close_input(&formatContext_);
    audioStream_ = nullptr;
    avcodec_free_context(&decoderContext_);
    inputFormat_ = nullptr;
    delete delayQueue_;
    delayQueue_ = nullptr;
}

// Runs on the capture thread until running_ falls or a read ends for good. A read error other than
// exit, end of file or a gone device is retried after 1 ms. Each audio packet goes to the decoder,
// and every frame the decoder gives back is handed on until it answers EAGAIN or another error.
void AudioCaptureImpl::captureLoop()
{
    setCurrentThreadName("[AV][audio capture]");
    log("[Thread] audioCapture started", 0);
    AVPacket *packet = av_packet_alloc();
    while (packet && running_.load()) {
        // The window in force is the last one set: the probe's second.
        startTimeout(av_gettime());
        // readPacket turns EAGAIN from a non-blocking input into 1 ms waits. It ends with
        // AVERROR_EXIT once the window expires or stop lowers running_, which is how stop reaches
        // a read that has nothing to return.
        const int ret = vx::capture::readPacket(formatContext_, packet,
                                                [this] { return checkInterrupt() != 0 || !running_.load(); });
        stopTimeout();
        if (ret < 0) {
            av_packet_unref(packet);
            log("audio av_read_frame failed" + ffmpegErrorString(ret), ret);
            if (ret == AVERROR_EXIT) {
                log("AVERROR_EXIT, blocking function aborted", ret);
                break;
            }
            if (ret == AVERROR_EOF) {
                log("End of file reached", ret);
                break;
            }
            if (vx::capture::isDeviceGoneError(ret)) {
                // ENODEV too: the line names the I/O error, as for EIO.
                log("I/O error. Camera might be unplugged", AVERROR(EIO));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (packet->stream_index != audioStreamIndex_) {
            av_packet_unref(packet);
            // The count is shared by every capturer in the process. It is logged for the first
            // three packets and then for every hundredth.
            const std::int64_t count = ++nonAudioPacketCount;
            if (count < 4 || count % 100 == 0)
                log("av_read_frame return a non-audio packet, total=" + std::to_string(count), 0);
            continue;
        }
        const int sent = avcodec_send_packet(decoderContext_, packet);
        av_packet_unref(packet);
        // A rejected packet is logged and dropped, and reading carries on with the next one.
        if (sent < 0) {
            log("audio avcodec_send_packet failed," + ffmpegErrorString(sent), sent);
            continue;
        }
        for (;;) {
            // Each round needs a fresh frame because handleFrame takes ownership of it, freeing it
            // or passing it to the delay queue.
            AVFrame *frame = av_frame_alloc();
            if (!frame)
                break;
            const int received = avcodec_receive_frame(decoderContext_, frame);
            if (received < 0) {
                av_frame_free(&frame);
                if (received != AVERROR(EAGAIN))
                    log("audio avcodec_receive_frame failed " + ffmpegErrorString(received), received);
                break;
            }
            handleFrame(frame);
        }
    }
    av_packet_free(&packet);
    log("[Thread] audioCapture stopped", 0);
}

// Owns the frame it is given and frees it or passes it to the delay queue on every path.
void AudioCaptureImpl::handleFrame(AVFrame *frame)
{
    // A frame decoded after stop lowered running_ is freed unseen.
    if (!running_.load()) {
        av_frame_free(&frame);
        return;
    }
    const AVRational timeBase = audioStream_->time_base;
    if (!firstFrameAccepted_) {
        if (firstPts_ == 0)
            firstPts_ = frame->pts;
        // Example: with a time base of 1/1000000 the 500 ms window is 500000 ticks, so frames with
        // pts below firstPts_ + 500000 are dropped, and the first later frame opens the stream for
        // good.
        if (frame->pts < firstPts_ + av_rescale_q(kStartupDropMs, kMilliseconds, timeBase)) {
            log("drop Audio Manually pts: " + std::to_string(frame->pts), 0);
            av_frame_free(&frame);
            return;
        }
        firstFrameAccepted_ = true;
    }
    // From here pts is in milliseconds, and time_base says so, because the delay queue reads pts
    // through the frame's own time base.
    frame->pts = av_rescale_q(frame->pts, timeBase, kMilliseconds);
    frame->time_base = kMilliseconds;

    const std::int64_t nowMs = av_gettime() / 1000;
    // Example: with pts 10000 and nowMs 10040 the line reports lat=40ms, and the next line can
    // appear no earlier than nowMs 11040.
    if (nowMs - lastLatencyLogMs_ > kLatencyLogIntervalMs) {
        lastLatencyLogMs_ = nowMs;
        log("[LAT-A0] pts=" + std::to_string(frame->pts) + " lat=" + std::to_string(nowMs - frame->pts) +
                "ms mic=" + std::to_string(micIndex_),
            0);
    }

    // The queue takes the frame. It may return this frame, an earlier one, or null while it holds
    // frames back, in which case nothing is sent now.
    AVFrame *delayed = delayQueue_ ? delayQueue_->process(frame) : frame;
    if (!delayed)
        return;
    AVFrame *resampled = resample(delayed);
    if (!resampled) {
        log("resampledFrame is null", 0);
    } else {
        {
            std::lock_guard<std::mutex> lock(frameMutex_);
            if (frameCallback_)
                frameCallback_(resampled);
        }
        // The resampled frame is freed after the callback returns, its samples through data[0] and
        // then the frame itself, whether or not a callback was set.
        av_freep(&resampled->data[0]);
        av_frame_free(&resampled);
    }
    // The delayed frame is freed on both branches, including when resampling failed.
    av_frame_free(&delayed);
}

AVFrame *AudioCaptureImpl::resample(const AVFrame *in)
{
    // Holds the same lock that stop holds when it frees the resampler, so the context cannot be
    // freed during a conversion.
    std::lock_guard<std::mutex> lock(resamplerMutex_);
    return resampleAudioFrame(resampler_, in, outSampleRate_, outSampleFormat_, outChannels_);
}
