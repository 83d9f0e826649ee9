#pragma once

// Generated audio for the audio-mixing tests: frames of any sample format,
// rate and channel mask filled from a function of (sample index, channel),
// a reader that gives samples back in full-scale units, and a sink for
// FFmpeg's own log lines.

#include "support/QStringPrinter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace tavro::test::audio {

struct FrameFree
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FrameHandle = std::unique_ptr<AVFrame, FrameFree>;

// A sample value in full-scale units (-1..1) for sample `index` of `channel`.
using Wave = std::function<double(std::int64_t index, int channel)>;

inline Wave sine(double hz, int rate, double amplitude = 1.0)
{
    return [=](std::int64_t index, int) {
        return amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(index) / rate);
    };
}

inline Wave silence()
{
    return [](std::int64_t, int) { return 0.0; };
}

inline double fullScale(AVSampleFormat format)
{
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16:
        return 32768.0;
    case AV_SAMPLE_FMT_S32:
        return 2147483648.0;
    default:
        return 1.0;
    }
}

// The raw sample of a frame's buffer, in the format's own units.
inline double rawSample(const AVFrame *frame, int index, int channel)
{
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame->ch_layout.nb_channels;
    const std::uint8_t *plane = frame->extended_data[planar ? channel : 0];
    const int at = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const std::int16_t *>(plane)[at];
    case AV_SAMPLE_FMT_S32:
        return reinterpret_cast<const std::int32_t *>(plane)[at];
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float *>(plane)[at];
    case AV_SAMPLE_FMT_DBL:
        return reinterpret_cast<const double *>(plane)[at];
    default:
        return 0.0;
    }
}

inline double sampleAt(const AVFrame *frame, int index, int channel)
{
    return rawSample(frame, index, channel) / fullScale(static_cast<AVSampleFormat>(frame->format));
}

// The largest absolute sample of the frame, in full-scale units.
inline double peak(const AVFrame *frame)
{
    double result = 0.0;
    for (int i = 0; i < frame->nb_samples; ++i)
        for (int c = 0; c < frame->ch_layout.nb_channels; ++c)
            result = std::max(result, std::fabs(sampleAt(frame, i, c)));
    return result;
}

// A frame of `samples` samples per channel whose sample i holds
// wave(firstIndex + i, channel), with reference-counted buffers.
inline FrameHandle makeFrame(AVSampleFormat format, int rate, std::uint64_t mask, int samples, const Wave &wave,
                             std::int64_t firstIndex = 0, std::int64_t pts = 0)
{
    FrameHandle frame(av_frame_alloc());
    frame->format = format;
    frame->sample_rate = rate;
    // A frame without samples still gets a buffer to point at.
    frame->nb_samples = std::max(samples, 1);
    frame->pts = pts;
    av_channel_layout_from_mask(&frame->ch_layout, mask);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    frame->nb_samples = samples;
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame->ch_layout.nb_channels;
    const double scale = fullScale(format);
    for (int i = 0; i < samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double value = wave(firstIndex + i, c);
            std::uint8_t *plane = frame->extended_data[planar ? c : 0];
            const int at = planar ? i : i * channels + c;
            switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<std::int16_t *>(plane)[at] =
                    static_cast<std::int16_t>(std::clamp(std::lround(value * scale), -32768L, 32767L));
                break;
            case AV_SAMPLE_FMT_S32:
                reinterpret_cast<std::int32_t *>(plane)[at] = static_cast<std::int32_t>(
                    std::clamp<long long>(std::llround(value * scale), INT32_MIN, INT32_MAX));
                break;
            case AV_SAMPLE_FMT_FLT:
                reinterpret_cast<float *>(plane)[at] = static_cast<float>(value);
                break;
            default:
                break;
            }
        }
    }
    return frame;
}

// Collects FFmpeg's log lines (warnings and worse) while it lives.
class FFmpegLogSink
{
public:
    FFmpegLogSink()
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        av_log_set_callback(&FFmpegLogSink::callback);
    }
    ~FFmpegLogSink() { av_log_set_callback(av_log_default_callback); }
    FFmpegLogSink(const FFmpegLogSink &) = delete;
    FFmpegLogSink &operator=(const FFmpegLogSink &) = delete;

    bool contains(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return std::any_of(lines().begin(), lines().end(),
                           [&](const std::string &line) { return line.find(text) != std::string::npos; });
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string> &lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void callback(void *avcl, int level, const char *format, va_list args)
    {
        if (level > AV_LOG_WARNING)
            return;
        char line[1024];
        int printPrefix = 1;
        av_log_format_line(avcl, level, format, args, line, sizeof(line), &printPrefix);
        std::lock_guard<std::mutex> lock(mutex());
        lines().emplace_back(line);
    }
};

} // namespace tavro::test::audio
