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

class VXEncoder : public VXIOInterrupt
{
public:
    VXEncoder();
    ~VXEncoder() override;

    // Classifies the URL, builds the muxer, opens both encoders and adds
    // both streams. After false the caller calls release and drops the object.
    bool init(std::string url, EncoderConfig config);
    // Opens the output and writes the header: 0, or the FFmpeg error code.
    int start();
    // Encodes one picture (null drains) and writes what comes out: video in
    // frames (time base 1/fps), YUV420P at the configured size.
    int writeVideo(AVFrame *frame);
    // The same for 1024 samples of planar float at 48 kHz, pts in samples.
    int writeAudio(AVFrame *frame);
    // Makes blocking network I/O of a push return at once; nothing for files.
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
