/*
 * Encodes video to H.264 and audio to AAC and muxes both into an FLV push to an RTMP server or
 * into a local file whose container FFmpeg chooses from the path. The calls must come in order:
 * init builds the contexts and streams, start opens the output and writes the header, writeVideo
 * and writeAudio feed frames, stop writes the trailer, and release or the destructor frees
 * everything. For pushes, each open and each write runs inside a deadline window that the
 * interrupt callback checks. Deadlines and diagnostic counters are shared by the whole process.
 */
#include "VXEncoder.h"

#include "FrameUtils.h"
#include "UrlRedaction.h"
#include "VXFFmpegHelper.h"

#include <cctype>
#include <cerrno>

// Logs a failed FFmpeg call together with its call site, the name of the call, the code and the
// code's text.
#define VX_LOG_FFMPEG_ERROR(api, code)                                                                     \
    avLog(formatFFmpegError(__FILE__, __LINE__, ffmpegErrorString(code).c_str(), api, code), code)

namespace {

// How many [LEAD-HOLE] lines the audio input side and the audio output side may each log per
// process, counted across all encoders.
constexpr int kLeadHoleLines = 12;
// Connection-reset write failures within 10 s of the last logged one are only counted. With resets
// at 0 s, 3 s and 8 s, only the first is logged; a reset at 12 s is logged with "(suppressed 2
// times ...)".
constexpr std::int64_t kResetLogWindowUs = 10'000'000;
// These whitelists go to avio_open2. A push may use RTMP over plain TCP or over TLS; a file output
// may use only the file protocol.
constexpr const char *kStreamProtocols = "rtmp,rtmps,tcp,tls";
constexpr const char *kFileProtocols = "file";

// start reads these for each new output, so setStreamDeadlines changes them for every later start
// in the process.
std::atomic<std::int64_t> g_openDeadlineUs{kStreamOpenDeadlineUs};
std::atomic<std::int64_t> g_writeDeadlineUs{kStreamWriteDeadlineUs};

// Diagnostic pacing shared by every encoder of the process: it only decides
// which lines are written, so it is not locked.
std::atomic<int> g_encInLines{0};
std::atomic<int> g_encOutLines{0};
std::atomic<std::int64_t> g_lastResetLogUs{0};
std::atomic<std::int64_t> g_suppressedResets{0};

// A write that failed because the peer dropped the connection.
bool isConnectionReset(int code)
{
    // FFmpeg reports errno values negated through AVERROR, so these are the peer-reset and
    // broken-pipe codes.
    return code == AVERROR(ECONNRESET) || code == AVERROR(EPIPE);
}

// True when the text begins with a URL scheme ("srt:", "pipe:", "http://").
// One letter and a colon is a drive letter, not a scheme.
bool hasScheme(const std::string &url)
{
    std::size_t i = 0;
    while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' ||
                              url[i] == '.'))
        ++i;
    return i >= 2 && i < url.size() && url[i] == ':' && std::isalpha(static_cast<unsigned char>(url[0]));
}

bool isFileScheme(const std::string &url)
{
    // Only the all-lowercase and all-uppercase spellings match here; "File:" counts as another
    // scheme, which init refuses.
    return url.size() >= 5 && (url.compare(0, 5, "file:") == 0 || url.compare(0, 5, "FILE:") == 0);
}

} // namespace

VXEncoder::VXEncoder()
{
    // Stereo until init rebuilds the layout for the configured channel count.
    av_channel_layout_default(&audioChannelLayout_, 2);
    videoPacket_ = av_packet_alloc();
    audioPacket_ = av_packet_alloc();
    avLog("VXEncoder()", 0);
}

VXEncoder::~VXEncoder()
{
    avLog("~VXEncoder()", 0);
    // Only encoders that received audio write this summary; outSamples is outPkts_ times 1024, the
    // AAC frame size.
    if (inSamples_ > 0) {
        avLog("[ENC-AUDIT] url=" + redactStreamUrls(url_) + " inSamples=" + std::to_string(inSamples_) +
                  " outPkts=" + std::to_string(outPkts_) + " outSamples=" + std::to_string(outPkts_ * 1024) +
                  " eagainSwallow=" + std::to_string(eagainSwallowCount_) + "cnt/" +
                  std::to_string(eagainSwallowSamples_) + "smp sendErr=" + std::to_string(sendErr_) +
                  " writeErr=" + std::to_string(writeErr_),
              0);
    }
    // release unreferences the packets but does not free them, so they are freed after it.
    release();
    av_packet_free(&videoPacket_);
    av_packet_free(&audioPacket_);
    av_channel_layout_uninit(&audioChannelLayout_);
}

void VXEncoder::setStreamDeadlines(std::int64_t openUs, std::int64_t writeUs)
{
    // A zero or negative value restores the built-in default instead of turning the deadline off.
    g_openDeadlineUs.store(openUs > 0 ? openUs : kStreamOpenDeadlineUs);
    g_writeDeadlineUs.store(writeUs > 0 ? writeUs : kStreamWriteDeadlineUs);
}

int VXEncoder::interruptCallback(void *opaque)
{
    if (!opaque)
        return 0;
    auto *self = static_cast<VXEncoder *>(opaque);
    // Once interrupted_ is set, every later check aborts without consulting checkInterrupt, so the
    // interrupt stays in force for all remaining blocking calls on the output.
    return self->interrupted_.load() ? 1 : self->checkInterrupt();
}

// On any false return, the contexts built so far stay in the members until release or the
// destructor frees them.
bool VXEncoder::init(std::string url, EncoderConfig config)
{
    // Kind 1 is an RTMP push, which gets FLV, the stream whitelist, TLS verification and
    // deadlines; kind 0 is a file.
    outputKind_ = isRtmpUrl(url) ? 1 : 0;
    url_ = std::move(url);
    fps_ = config.fps;

    // Pushes go to RTMP servers only; everything else must be a local file.
    // Another scheme would otherwise be handed to FFmpeg as a "file".
    if (outputKind_ == 0 && hasScheme(url_) && !isFileScheme(url_)) {
        avLog("Unsupported output url (push outputs are rtmp:// or rtmps://, file outputs local paths): " +
                  redactStreamUrls(url_),
              -1);
        return false;
    }
    // fps_ becomes the denominator of both video time bases and also the GOP length, so a rate
    // below 1 is refused before anything is allocated.
    if (fps_ < 1) {
        avLog("Unsupported output frame rate: " + std::to_string(fps_), -1);
        return false;
    }

    int ret = 0;
    if (outputKind_ == 1) {
        // The push names the FLV muxer explicitly because FFmpeg cannot infer a container from an
        // rtmp URL.
        ret = avformat_alloc_output_context2(&formatContext_, nullptr, "flv", url_.c_str());
        if (ret >= 0 && formatContext_ && !formatContext_->oformat) {
            formatContext_->oformat = av_guess_format("flv", nullptr, nullptr);
            if (!formatContext_->oformat) {
                avLog("av_guess_format null", 0);
                return false;
            }
        }
    } else {
        // For files the container follows the path's extension; an extension FFmpeg does not
        // recognise makes this call fail.
        ret = avformat_alloc_output_context2(&formatContext_, nullptr, nullptr, url_.c_str());
    }
    if (ret < 0 || !formatContext_) {
        VX_LOG_FFMPEG_ERROR("avformat_alloc_output_context2", ret < 0 ? ret : AVERROR_UNKNOWN);
        return false;
    }
    // Blocking I/O on formatContext_ calls back into this object, so the encoder must outlive
    // every call made on that context.
    formatContext_->interrupt_callback.callback = &VXEncoder::interruptCallback;
    formatContext_->interrupt_callback.opaque = this;

    // The video stream is added before the audio stream, so video gets stream index 0 and audio
    // index 1.
    if (!openVideoEncoder(config))
        return false;
    if (addStream(videoCodecContext_) == -1)
        return false;
    av_channel_layout_uninit(&audioChannelLayout_);
    av_channel_layout_default(&audioChannelLayout_, config.channels);
    if (!openAudioEncoder(config))
        return false;
    return addStream(audioCodecContext_) != -1;
}

bool VXEncoder::openVideoEncoder(const EncoderConfig &config)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return false;
    videoCodecContext_ = avcodec_alloc_context3(codec);
    if (!videoCodecContext_)
        return false;
    // coder=1 asks the H.264 encoder for CABAC entropy coding.
    if (videoCodecContext_->priv_data)
        av_opt_set(videoCodecContext_->priv_data, "coder", "1", 0);

    const bool stream = outputKind_ == 1;
    videoCodecContext_->width = config.outWidth;
    videoCodecContext_->height = config.outHeight;
    // The global header places the parameter sets in extradata, which the FLV and MP4 stream
    // headers carry.
    videoCodecContext_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // With a 1/fps time base each pts counts frames; a gop_size of fps puts a keyframe at least
    // every second, for example every 30 frames at 30 fps.
    videoCodecContext_->time_base = AVRational{1, fps_};
    videoCodecContext_->framerate = AVRational{fps_, 1};
    videoCodecContext_->gop_size = fps_;
    videoCodecContext_->pix_fmt = AV_PIX_FMT_YUV420P;

    AVDictionary *options = nullptr;
    // Pushes use the fast preset with the main profile; files use ultrafast with the high profile.
    av_dict_set(&options, "preset", stream ? "fast" : "ultrafast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "profile", stream ? "main" : "high", 0);
    av_dict_set(&options, "crf", std::to_string(config.crf).c_str(), 0);
    av_dict_set(&options, "maxrate", std::to_string(config.maxrate).c_str(), 0);
    av_dict_set(&options, "b:v", std::to_string(config.bitrate).c_str(), 0);
    av_dict_set(&options, "bufsize", std::to_string(config.bufsize).c_str(), 0);

    // Primaries follow the matrix: BT.470BG and SMPTE 170M get SMPTE 170M primaries, and every
    // other space gets BT.709. The transfer is always IEC 61966-2-1.
    const auto space = static_cast<AVColorSpace>(config.colorSpace);
    const AVColorPrimaries primaries =
        (space == AVCOL_SPC_BT470BG || space == AVCOL_SPC_SMPTE170M) ? AVCOL_PRI_SMPTE170M : AVCOL_PRI_BT709;
    videoCodecContext_->color_primaries = primaries;
    videoCodecContext_->color_trc = AVCOL_TRC_IEC61966_2_1;
    videoCodecContext_->colorspace = space;
    videoCodecContext_->color_range = static_cast<AVColorRange>(config.colorRange);
    avLog("Encoder color metadata: colorspace=" + std::to_string(config.colorSpace) +
              ", range=" + std::to_string(config.colorRange) + ", primaries=" + std::to_string(primaries) +
              ", trc=" + std::to_string(AVCOL_TRC_IEC61966_2_1),
          0);

    const int ret = avcodec_open2(videoCodecContext_, codec, &options);
    // The dictionary is freed whether or not the open succeeds, because avcodec_open2 leaves any
    // entries it did not use inside it.
    av_dict_free(&options);
    if (ret < 0) {
        VX_LOG_FFMPEG_ERROR("avcodec_open2", ret);
        // After a failed open the context is freed and nulled, so addStream is never reached with
        // it.
        avcodec_free_context(&videoCodecContext_);
        return false;
    }
    return true;
}

bool VXEncoder::openAudioEncoder(const EncoderConfig &config)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return false;
    audioCodecContext_ = avcodec_alloc_context3(codec);
    if (!audioCodecContext_)
        return false;
    audioCodecContext_->bit_rate = defaultAudioBitrate(config.outWidth, config.outHeight);
    audioCodecContext_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    audioCodecContext_->sample_rate = audioSampleRate_;
    audioCodecContext_->sample_fmt = audioSampleFormat_;
    // The encoder gets its own copy of the channel layout, so the member can be rebuilt or
    // uninitialised separately.
    av_channel_layout_copy(&audioCodecContext_->ch_layout, &audioChannelLayout_);
    const int ret = avcodec_open2(audioCodecContext_, codec, nullptr);
    if (ret < 0) {
        VX_LOG_FFMPEG_ERROR("avcodec_open2", ret);
        return false;
    }
    return true;
}

int VXEncoder::addStream(AVCodecContext *context)
{
    // A missing context returns 0, which init treats as success; only -1 makes init fail.
    if (!context)
        return 0;
    AVStream *stream = avformat_new_stream(formatContext_, nullptr);
    if (!stream)
        return -1;
    // A codec_tag of 0 lets the muxer choose its own tag for the codec.
    stream->codecpar->codec_tag = 0;
    avcodec_parameters_from_context(stream->codecpar, context);
    if (context == videoCodecContext_) {
        // avformat_write_header may later change the stream's time base, which is why writeVideo
        // rescales from 1/fps into whatever the stream ends up with.
        stream->time_base = AVRational{1, fps_};
        videoStream_ = stream;
        videoStreamIndex_ = stream->index;
    } else {
        // Audio pts count samples. At 48000 Hz, for example, a 1024-sample frame spans 1024 ticks
        // of 1/48000.
        stream->time_base = AVRational{1, context->sample_rate};
        context->time_base = stream->time_base;
        audioStream_ = stream;
        audioStreamIndex_ = stream->index;
    }
    return stream->index;
}

int VXEncoder::start()
{
    if (!formatContext_)
        return AVERROR(EINVAL);
    const bool stream = outputKind_ == 1;
    AVDictionary *ioOptions = nullptr;
    // Only the protocols an output of its kind needs; rtmps checks the
    // server's certificate (this FFmpeg build does not by default).
    av_dict_set(&ioOptions, "protocol_whitelist", stream ? kStreamProtocols : kFileProtocols, 0);
    if (stream)
        av_dict_set(&ioOptions, "tls_verify", "1", 0);
    // A push's open, connection and handshake included, ends by its
    // deadline: a server that accepts and never answers cannot hold it.
    const std::int64_t openDeadlineUs = g_openDeadlineUs.load();
    // The write deadline is captured once per start, so later setStreamDeadlines calls do not
    // affect an output that is already running.
    writeDeadlineUs_ = g_writeDeadlineUs.load();
    if (stream) {
        // One window covers both avio_open2 and avformat_write_header; every path out of start
        // calls stopTimeout.
        startTimeout(av_gettime());
        setTimeout(openDeadlineUs);
    }
    // A timeout is reported only when the window expired without an explicit interrupt, so a stop
    // requested by the user is not logged as a silent server.
    const auto logDeadline = [&](int code) {
        if (stream && timedOut() && !interrupted_.load())
            avLog("Stream output did not answer within " + std::to_string(openDeadlineUs / 1000) +
                      " ms: " + redactStreamUrls(url_),
                  code);
    };
    int ret = 0;
    // An output is opened here only for muxers that write through an AVIOContext; a file open gets
    // no interrupt callback.
    if (!(formatContext_->oformat->flags & AVFMT_NOFILE)) {
        ret = avio_open2(&formatContext_->pb, url_.c_str(), AVIO_FLAG_WRITE,
                         stream ? &formatContext_->interrupt_callback : nullptr, &ioOptions);
    }
    av_dict_free(&ioOptions);
    if (ret < 0) {
        stopTimeout();
        VX_LOG_FFMPEG_ERROR("avio_open", ret);
        logDeadline(ret);
        return ret;
    }
    if (!formatContext_->pb) {
        stopTimeout();
        avLog("avio_open2 succeeded but pb is NULL, url: " + redactStreamUrls(url_), -1);
        return AVERROR_UNKNOWN;
    }

    AVDictionary *muxerOptions = nullptr;
    const std::string muxer = formatContext_->oformat->name ? formatContext_->oformat->name : "";
    // MP4 and MOV are written as fragments after an empty moov, so a file cut off during recording
    // stays readable up to its last complete fragment.
    if (muxer == "mp4" || muxer == "mov")
        av_dict_set(&muxerOptions, "movflags",
                    vx::ffcompat::knownMuxerFlags(formatContext_->oformat, "movflags",
                                                  "frag_keyframe+empty_moov+mehd_update")
                        .c_str(),
                    0);
    // started_ is set only when this returns exactly 0, and writePacket and stop both depend on
    // started_.
    ret = avformat_write_header(formatContext_, &muxerOptions);
    stopTimeout();
    av_dict_free(&muxerOptions);
    if (ret == 0) {
        started_.store(true);
        return 0;
    }
    VX_LOG_FFMPEG_ERROR("avformat_write_header", ret);
    logDeadline(ret);
    // avio_closep nulls pb, so release will not close the output a second time.
    avio_closep(&formatContext_->pb);
    // A header that wrote nothing useful would still count as an output.
    return ret > 0 ? AVERROR_UNKNOWN : ret;
}

int VXEncoder::writePacket(AVPacket *packet)
{
    // Serialises video writes, audio writes and the trailer, so interleaving, the deadline window
    // and the trailer never overlap.
    std::lock_guard<std::mutex> lock(writeMutex_);
    // Once stop has cleared started_, any late packet gets AVERROR_EXIT and never reaches a
    // finished muxer.
    if (!started_.load())
        return AVERROR_EXIT;
    // File writes run without a deadline.
    if (outputKind_ != 1)
        return av_interleaved_write_frame(formatContext_, packet);
    // A stalled server fails the write by its deadline; writes are
    // serialised here, so one window serves both streams.
    startTimeout(av_gettime());
    setTimeout(writeDeadlineUs_);
    const int ret = av_interleaved_write_frame(formatContext_, packet);
    stopTimeout();
    return ret;
}

void VXEncoder::logVideoWriteFailure(int ret)
{
    std::string record = formatFFmpegError(__FILE__, __LINE__, ffmpegErrorString(ret).c_str(), "writeVideo", ret);
    if (isConnectionReset(ret)) {
        const std::int64_t now = av_gettime();
        if (now - g_lastResetLogUs.load() <= kResetLogWindowUs) {
            g_suppressedResets.fetch_add(1);
            return;
        }
        // The first reset logged after a quiet spell reports how many were dropped since the last
        // one, and the count starts again from zero.
        const std::int64_t suppressed = g_suppressedResets.exchange(0);
        if (suppressed > 0)
            record += " (suppressed " + std::to_string(suppressed) + " times in last 10s)";
        g_lastResetLogUs.store(now);
    }
    avLog(record, ret);
}

int VXEncoder::writeVideo(AVFrame *frame)
{
    if (!videoCodecContext_ || !videoStream_)
        return AVERROR(EINVAL);
    // Drops whatever an earlier call left in the packet before the encoder fills it again.
    av_packet_unref(videoPacket_);
    int ret = avcodec_send_frame(videoCodecContext_, frame);
    // EAGAIN and EOF on send are not treated as errors; the loop below still drains any packets
    // that are ready.
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
        VX_LOG_FFMPEG_ERROR("avcodec_send_frame", ret);
        return ret;
    }
    while (true) {
        ret = avcodec_receive_packet(videoCodecContext_, videoPacket_);
        // EAGAIN means the encoder needs more input, and EOF means it is fully drained after a
        // null frame; both end the call with success.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return 0;
        if (ret < 0) {
            VX_LOG_FFMPEG_ERROR("avcodec_receive_packet", ret);
            return ret;
        }
        // Encoder pts count frames, so frame 90 at 30 fps becomes 3000 in a stream time base of
        // 1/1000.
        av_packet_rescale_ts(videoPacket_, AVRational{1, fps_}, videoStream_->time_base);
        videoPacket_->time_base = videoStream_->time_base;
        videoPacket_->stream_index = videoStreamIndex_;
        ret = writePacket(videoPacket_);
        if (ret < 0) {
            logVideoWriteFailure(ret);
            // The packet is unreferenced so that a failed write leaves nothing pending.
            av_packet_unref(videoPacket_);
            return ret;
        }
    }
}

int VXEncoder::writeAudio(AVFrame *frame)
{
    if (!audioCodecContext_ || !audioStream_)
        return AVERROR(EINVAL);
    av_packet_unref(audioPacket_);
    // The first kLeadHoleLines audio inputs in the process are logged with their pts; a null
    // frame, which flushes the encoder, logs as -1.
    const int inLine = g_encInLines.load();
    if (inLine < kLeadHoleLines) {
        g_encInLines.store(inLine + 1);
        avLog("[LEAD-HOLE] encIn#" + std::to_string(inLine + 1) +
                  " framePts=" + std::to_string(frame ? frame->pts : -1) + " url=" + redactStreamUrls(url_),
              0);
    }
    // inSamples_ also counts frames the encoder refuses with EAGAIN, so the destructor's audit can
    // compare it against the output.
    if (frame)
        inSamples_ += frame->nb_samples;

    int ret = avcodec_send_frame(audioCodecContext_, frame);
    // A refused frame is counted as swallowed and is not resent; the drain below still runs.
    if (ret == AVERROR(EAGAIN)) {
        avLog("[LEAD-HOLE] audio send_frame EAGAIN, frame SWALLOWED pts=" + std::to_string(frame ? frame->pts : -1),
              0);
        if (frame) {
            ++eagainSwallowCount_;
            eagainSwallowSamples_ += frame->nb_samples;
        }
    } else if (ret < 0 && ret != AVERROR_EOF) {
        VX_LOG_FFMPEG_ERROR("avcodec_send_frame", ret);
        ++sendErr_;
        return ret;
    }
    while (true) {
        ret = avcodec_receive_packet(audioCodecContext_, audioPacket_);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return 0;
        if (ret < 0) {
            VX_LOG_FFMPEG_ERROR("avcodec_receive_packet", ret);
            return ret;
        }
        // addStream gives the codec the stream's time base, so this rescale changes pts only if
        // writing the header altered the stream's time base.
        av_packet_rescale_ts(audioPacket_, audioCodecContext_->time_base, audioStream_->time_base);
        audioPacket_->time_base = audioStream_->time_base;
        audioPacket_->stream_index = audioStreamIndex_;
        ++outPkts_;
        const int outLine = g_encOutLines.load();
        if (outLine < kLeadHoleLines) {
            g_encOutLines.store(outLine + 1);
            avLog("[LEAD-HOLE] encOut#" + std::to_string(outLine + 1) + " pktPts=" +
                      std::to_string(audioPacket_->pts) + " pktDts=" + std::to_string(audioPacket_->dts) +
                      " dur=" + std::to_string(audioPacket_->duration),
                  0);
        }
        ret = writePacket(audioPacket_);
        if (ret < 0) {
            VX_LOG_FFMPEG_ERROR("writeAudio", ret);
            ++writeErr_;
            av_packet_unref(audioPacket_);
            return ret;
        }
    }
}

void VXEncoder::interrupt()
{
    // For files this returns without setting the flag, so a file's trailer is always written in
    // full.
    if (outputKind_ != 1)
        return;
    interrupted_.store(true);
    requestInterrupt();
}

void VXEncoder::stop()
{
    // The exchange lets stop run at most once per start and makes writePacket refuse new packets
    // even before the lock is taken.
    if (!started_.exchange(false))
        return;
    // The interrupt comes before the lock so that a write stuck on a dead server gives the lock
    // up; for a push, the trailer's own I/O is then aborted as well.
    interrupt();
    std::lock_guard<std::mutex> lock(writeMutex_);
    avLog("VXEncoder::stop 1", 0);
    const std::int64_t t0 = av_gettime();
    avLog("========Before av_write_trailer", 0);
    const std::int64_t trailerStart = av_gettime();
    const int ret = av_write_trailer(formatContext_);
    avLog("========After av_write_trailer, cost_ms:" + std::to_string((av_gettime() - trailerStart) / 1000), 0);
    if (ret < 0)
        VX_LOG_FFMPEG_ERROR("av_write_trailer", ret);
    if (formatContext_ && !(formatContext_->oformat->flags & AVFMT_NOFILE))
        avio_closep(&formatContext_->pb);
    avLog("===stopEncodeThread duration:" + std::to_string(av_gettime() - t0), 0);
}

void VXEncoder::release()
{
    if (formatContext_) {
        // Closes an output that neither stop nor a failed start has closed, such as that of a
        // started encoder destroyed without a stop.
        if (formatContext_->pb && formatContext_->oformat && !(formatContext_->oformat->flags & AVFMT_NOFILE))
            avio_closep(&formatContext_->pb);
        avformat_free_context(formatContext_);
        formatContext_ = nullptr;
    }
    videoStream_ = nullptr;
    audioStream_ = nullptr;
    // avcodec_free_context nulls the pointers, so a second release does nothing harmful.
    avcodec_free_context(&videoCodecContext_);
    avcodec_free_context(&audioCodecContext_);
    if (videoPacket_)
        av_packet_unref(videoPacket_);
    if (audioPacket_)
        av_packet_unref(audioPacket_);
}
