/*
 * Supplies inline builders for frames in the shapes the encoder and the audio syncer take, plus a
 * small encoder configuration. It also provides two scope guards: one shortens the encoder's
 * stream deadlines, the other routes both the framework's log and FFmpeg's log lines into
 * collectors for as long as it lives.
 */
#pragma once

// Frames and configurations for the encoder and synchroniser tests.

#include "AvTestSupport.h"
#include "VXEncoder.h"
#include "VXFFmpegHelper.h"
#include "ffmpeg_compat.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavro::test::av {

// A YUV420P picture of the pattern; pts and time base as given.
inline AVFrame *videoFrame(int width, int height, int seed, std::int64_t pts, AVRational timeBase)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    // Alignment 0 lets FFmpeg choose, so linesize may be larger than the width.
    av_frame_get_buffer(frame, 0);
    fillPattern(frame, seed);
    frame->pts = pts;
    frame->time_base = timeBase;
    return frame;
}

// Planar float at 48 kHz: what the encoder takes.
inline AVFrame *encoderAudioFrame(int channels, int samples, std::int64_t pts)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = 48000;
    av_channel_layout_default(&frame->ch_layout, channels);
    frame->nb_samples = samples;
    av_frame_get_buffer(frame, 0);
    for (int c = 0; c < channels; ++c) {
        auto *data = reinterpret_cast<float *>(frame->data[c]);
        for (int i = 0; i < samples; ++i)
            data[i] = 0.3f * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(pts + i) / 48000.0);
    }
    frame->pts = pts;
    frame->time_base = AVRational{1, 48000};
    return frame;
}

// Packed S32 stereo at 48 kHz with a millisecond pts: what the syncer takes.
inline AVFrame *captureAudioFrame(int samples, std::int64_t ptsMs)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_S32;
    frame->sample_rate = 48000;
    av_channel_layout_default(&frame->ch_layout, 2);
    frame->nb_samples = samples;
    av_frame_get_buffer(frame, 0);
    auto *data = reinterpret_cast<std::int32_t *>(frame->data[0]);
    for (int i = 0; i < samples; ++i) {
        // ptsMs * 48 converts milliseconds into 48 kHz samples, so a frame at 10 ms continues the
        // tone from sample 480. Both channels get the same value, interleaved.
        const auto value = static_cast<std::int32_t>(2.0e8 * std::sin(2.0 * M_PI * 440.0 * (ptsMs * 48 + i) / 48000.0));
        data[2 * i] = value;
        data[2 * i + 1] = value;
    }
    frame->pts = ptsMs;
    frame->time_base = AVRational{1, 1000};
    return frame;
}

inline EncoderConfig smallConfig(int width = 160, int height = 120, int fps = 30)
{
    // The defaults are 160x120 at 30 fps, with a 2 Mbit/s target and maximum rate and a 4 Mbit
    // buffer; tests override fields as they need.
    EncoderConfig config;
    config.inWidth = width;
    config.inHeight = height;
    config.fps = fps;
    config.outWidth = width;
    config.outHeight = height;
    config.crf = 23;
    config.maxrate = 2'000'000;
    config.bitrate = 2'000'000;
    config.bufsize = 4'000'000;
    config.channels = 2;
    return config;
}

// Push deadlines for the length of a test; the defaults come back after.
struct ShortDeadlines
{
    ShortDeadlines(std::chrono::milliseconds open, std::chrono::milliseconds write)
    {
        // Milliseconds are multiplied by 1000, so 400 ms is passed as 400000.
        VXEncoder::setStreamDeadlines(open.count() * 1000, write.count() * 1000);
    }
    ~ShortDeadlines() { VXEncoder::setStreamDeadlines(0, 0); }
    // Copies are deleted so that the reset in the destructor runs once per guard.
    ShortDeadlines(const ShortDeadlines &) = delete;
    ShortDeadlines &operator=(const ShortDeadlines &) = delete;
};

// Everything the framework logs (avLog and FFmpeg's own lines) while it lives.
class AvLogTap
{
public:
    AvLogTap()
    {
        setAvLogSink(collector_.callback());
        // FFmpeg lines can arrive from other threads, so they are stored under their own mutex.
        VXFFmpegHelper::setFFmpegLogSink([this](const std::string &line) {
            std::lock_guard<std::mutex> lock(mutex_);
            ffmpegLines_.push_back(line);
        });
    }
    ~AvLogTap()
    {
        // The sinks are cleared in the destructor body, before collector_ and the line list are
        // destroyed, so no callback reaches a dead member.
        setAvLogSink(nullptr);
        VXFFmpegHelper::setFFmpegLogSink(nullptr);
    }
    LogCollector &avLog() { return collector_; }
    const LogCollector &avLog() const { return collector_; }
    std::vector<std::string> ffmpegLines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ffmpegLines_;
    }
    // Every line of both kinds.
    std::vector<std::string> allLines() const
    {
        // FFmpeg lines come first and the log entries after them, so the result is not in time
        // order across the two kinds.
        std::vector<std::string> lines = ffmpegLines();
        for (const auto &entry : collector_.entries())
            lines.push_back(entry.first);
        return lines;
    }

private:
    LogCollector collector_;
    mutable std::mutex mutex_;
    std::vector<std::string> ffmpegLines_;
};

} // namespace tavro::test::av
