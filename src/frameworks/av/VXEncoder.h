#pragma once

// One output of the synchroniser: an H.264 and an AAC encoder and one FFmpeg
// muxer writing a local file or a live RTMP/RTMPS push. Frames arrive in the
// encoder's own size and formats with their final timestamps; the encoder
// does no scaling, resampling or timing of its own.

#include "VXIOInterrupt.h"
#include "ffmpeg_compat.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The configuration of one output.
struct EncoderConfig
{
    std::int32_t inWidth = 0;
    std::int32_t inHeight = 0;
    std::int32_t fps = 0;
    // Filled by the media controller; not read by the framework.
    bool ownerFlag1 = true;
    bool ownerFlag2 = true;
    std::int32_t outWidth = 1920;
    std::int32_t outHeight = 1080;
    std::int32_t crf = 0;
    std::uint64_t maxrate = 0;
    std::uint64_t bitrate = 0;
    std::uint64_t bufsize = 0;
    std::int32_t channels = 1;
    // Filled by the media controller; not read by the framework.
    std::int64_t ownerValue = 0;
    std::int32_t colorSpace = AVCOL_SPC_BT709;
    std::int32_t colorRange = AVCOL_RANGE_MPEG;
};

// A push may never hear from its server: its open and each of its writes
// have a deadline, after which FFmpeg gives up with AVERROR_EXIT.
inline constexpr std::int64_t kStreamOpenDeadlineUs = 10'000'000;
inline constexpr std::int64_t kStreamWriteDeadlineUs = 5'000'000;

class VXEncoder : public VXIOInterrupt
{
public:
    VXEncoder();
    ~VXEncoder() override;

    // The deadlines of every push opened from now on (the defaults above;
    // tests shorten them). Values below 1 restore the defaults.
    static void setStreamDeadlines(std::int64_t openUs, std::int64_t writeUs);

    // Classifies the URL, builds the muxer, opens both encoders and adds
    // both streams. After false the caller calls release and drops the object.
    bool init(std::string url, EncoderConfig config);
    // Opens the output and writes the header: 0, or the FFmpeg error code
    // (AVERROR_EXIT when a push's deadline passed or it was interrupted).
    int start();
    // Encodes one picture (null drains) and writes what comes out: video in
    // frames (time base 1/fps), YUV420P at the configured size.
    int writeVideo(AVFrame *frame);
    // The same for 1024 samples of planar float at 48 kHz, pts in samples.
    int writeAudio(AVFrame *frame);
    // Makes blocking network I/O of a push return at once, also an open in
    // progress, and every later one; nothing for files. Any thread.
    void interrupt();
    // Trailer and close; nothing unless started.
    void stop();
    void release();

    const std::string &url() const { return url_; }
    bool isStreamOutput() const { return outputKind_ == 1; }
    bool isStarted() const { return started_.load(); }

private:
    static int interruptCallback(void *opaque);
    bool openVideoEncoder(const EncoderConfig &config);
    bool openAudioEncoder(const EncoderConfig &config);
    int addStream(AVCodecContext *context);
    int writePacket(AVPacket *packet);
    void logVideoWriteFailure(int ret);

    std::int32_t fps_ = 0;
    AVSampleFormat audioSampleFormat_ = AV_SAMPLE_FMT_FLTP;
    std::int32_t audioSampleRate_ = 48000;
    AVChannelLayout audioChannelLayout_{};
    AVFormatContext *formatContext_ = nullptr;
    AVCodecContext *videoCodecContext_ = nullptr;
    AVCodecContext *audioCodecContext_ = nullptr;
    AVStream *videoStream_ = nullptr;
    AVStream *audioStream_ = nullptr;
    // One packet per stream, reused by every write call.
    AVPacket *videoPacket_ = nullptr;
    AVPacket *audioPacket_ = nullptr;
    std::int32_t videoStreamIndex_ = -1;
    std::int32_t audioStreamIndex_ = -1;
    std::atomic<bool> started_{false};
    // Raised by interrupt and stop: unlike the base's request, which each
    // new time window withdraws, it stays.
    std::atomic<bool> interrupted_{false};
    std::int64_t writeDeadlineUs_ = kStreamWriteDeadlineUs;
    std::string url_;
    // 1 = stream output (rtmp:, rtmps:), 0 = file output.
    std::int32_t outputKind_ = 0;
    std::mutex writeMutex_;
    std::int64_t inSamples_ = 0;
    std::int64_t eagainSwallowCount_ = 0;
    std::int64_t eagainSwallowSamples_ = 0;
    std::int64_t outPkts_ = 0;
    std::int64_t sendErr_ = 0;
    std::int64_t writeErr_ = 0;
};
