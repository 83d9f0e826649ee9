#pragma once

// Captures one microphone: opens it through the capture-backend layer,
// decodes, drops the first half second, stamps every frame in milliseconds,
// delays it through an AudioDelayQueue, resamples it to 48000 Hz stereo
// interleaved signed 32-bit and lends each frame to the frame callback on a
// capture thread of its own. Opened once, started once, stopped, destroyed.

#include "CaptureBackend.h"
#include "CaptureMediaInfo.h"
#include "VXIOInterrupt.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVInputFormat;
struct AVStream;
struct SwrContext;
class AudioDelayQueue;

class AudioCaptureImpl : public VXIOInterrupt
{
public:
    using LogCallback = std::function<void(const std::string &message, int code)>;
    // The frame is lent for the call only; a receiver that keeps audio copies it.
    using FrameCallback = std::function<void(AVFrame *frame)>;

    explicit AudioCaptureImpl(int micIndex);
    ~AudioCaptureImpl() override;

    void setLogCallback(LogCallback callback);
    void setFrameCallback(FrameCallback callback);
    // url: a device string of the capture-backend layer, for a
    // microphone "audio=" and its ALSA device or PulseAudio source.
    bool open(const char *url, int sampleRate, int channels, int delayMs);
    // Filled by a successful open; valid for the life of the object.
    const CaptureMediaInfo *mediaInfo() const;
    bool setAudioDelay(int delayMs);
    void startCapture();
    // Ends and joins the capture thread and frees every FFmpeg object and the
    // delay queue. Not from inside a callback.
    void stop();

private:
    static int interruptCallback(void *opaque);
    void log(const std::string &message, int code);
    bool buildResampler();
    void captureLoop();
    void handleFrame(AVFrame *frame);
    AVFrame *resample(const AVFrame *in);

    std::int32_t micIndex_ = 0;
    std::int64_t lastLatencyLogMs_ = 0;
    bool opened_ = false;
    std::int32_t audioStreamIndex_ = -1;
    CaptureMediaInfo mediaInfo_;
    std::int32_t outSampleRate_ = 48000;
    AVSampleFormat outSampleFormat_ = AV_SAMPLE_FMT_S32;
    std::int32_t outChannels_ = 2;
    const AVInputFormat *inputFormat_ = nullptr;
    vx::capture::CaptureSource source_;
    AVFormatContext *formatContext_ = nullptr;
    AVCodecContext *decoderContext_ = nullptr;
    AVStream *audioStream_ = nullptr;
    std::mutex resamplerMutex_;
    SwrContext *resampler_ = nullptr;
    LogCallback logCallback_;
    std::mutex logMutex_;
    FrameCallback frameCallback_;
    std::mutex frameMutex_;
    std::unique_ptr<std::thread> captureThread_;
    std::atomic<bool> running_{false};
    // Set while FFmpeg probes a non-blocking input: the probe asks again at
    // once after EAGAIN, calling the interrupt callback first, which pauses.
    std::atomic<bool> probePaced_{false};
    AudioDelayQueue *delayQueue_ = nullptr;
    std::int64_t firstPts_ = 0;
    bool firstFrameAccepted_ = false;
};
