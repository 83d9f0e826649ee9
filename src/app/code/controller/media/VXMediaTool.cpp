/*
 * Measures per-channel peak levels of interleaved stereo audio frames and makes deep copies of
 * frames. One template, channelPeaks, scans the samples of any supported format into a peak type
 * wide enough to hold an absolute value. The two public level functions choose its instantiation
 * from the frame's sample format and turn the peaks into whole percent of full scale or into
 * decibels. CloneFrame copies the frame's fields and delegates the AVFrame copy to the clone
 * helpers.
 */
#include "VXMediaTool.h"

#include "FrameUtils.h"

#include <QDebug>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Largest absolute value per channel of nb_samples interleaved pairs. Integer
// samples are widened first: the absolute value of the most negative sample
// does not fit its own type.
template <typename Sample, typename Peak>
std::pair<Peak, Peak> channelPeaks(const AVFrame *frame)
{
    // A frame without sample data yields zero peaks rather than a read through null.
    const auto *samples = reinterpret_cast<const Sample *>(frame->data[0]);
    Peak left = 0;
    Peak right = 0;
    if (!samples)
        return {left, right};
    // Reads 2 * nb_samples values, so data[0] must hold at least that many samples whatever the
    // frame's channel layout.
    for (int i = 0; i < frame->nb_samples; ++i) {
        Peak l;
        Peak r;
        if constexpr (std::is_floating_point_v<Sample>) {
            l = std::fabs(samples[2 * i]);
            r = std::fabs(samples[2 * i + 1]);
        } else {
            // Widening first matters: an int16 sample of -32768 becomes 32768, which int16 cannot
            // hold.
            l = std::llabs(static_cast<long long>(samples[2 * i]));
            r = std::llabs(static_cast<long long>(samples[2 * i + 1]));
        }
        if (l > left)
            left = l;
        if (r > right)
            right = r;
    }
    return {left, right};
}

void logUnexpectedFormat()
{
    qCritical() << "Input sample fmt unexpected";
}

template <typename Peak>
std::pair<int, int> percentOf(std::pair<Peak, Peak> peaks, double fullScale)
{
    // Rounded to the nearest percent: an S16 peak of 16384 gives 16384 * 100 / 32767 ≈ 50.0015,
    // hence 50.
    return {static_cast<int>(std::lround(static_cast<double>(peaks.first) * 100.0 / fullScale)),
            static_cast<int>(std::lround(static_cast<double>(peaks.second) * 100.0 / fullScale))};
}

float decibels(std::int64_t peak)
{
    // A zero peak is raised to 1 so silence gives 0 dB instead of log10(0), which is minus
    // infinity.
    if (peak == 0)
        peak = 1;
    return 20.0f * std::log10(static_cast<float>(peak));
}

// A 32-bit peak brought to the 16-bit range in single precision.
std::int64_t to16BitRange(std::int64_t peak)
{
    // The factor 0x1p-31f is 2^-31: a peak of 2^30 becomes 0.5 * 32767 = 16383.5, truncated to
    // 16383.
    return static_cast<std::int64_t>(static_cast<float>(peak) * 0x1p-31f * 32767.0f);
}

} // namespace

namespace vx {

std::pair<int, int> CalculateLinerVolume(const AVFrame *frame)
{
    // A null frame is routed to the default branch, so it is logged and reported as zero like an
    // unknown format.
    switch (frame ? frame->format : AV_SAMPLE_FMT_NONE) {
    case AV_SAMPLE_FMT_S16:
        return percentOf(channelPeaks<std::int16_t, std::int64_t>(frame), 32767.0);
    case AV_SAMPLE_FMT_S32:
        return percentOf(channelPeaks<std::int32_t, std::int64_t>(frame), 2147483647.0);
    case AV_SAMPLE_FMT_FLT:
        return percentOf(channelPeaks<float, float>(frame), 1.0);
    default:
        logUnexpectedFormat();
        return {0, 0};
    }
}

std::pair<float, float> CalculateVolume(const AVFrame *frame)
{
    std::pair<std::int64_t, std::int64_t> peaks;
    switch (frame ? frame->format : AV_SAMPLE_FMT_NONE) {
    case AV_SAMPLE_FMT_S16:
        peaks = channelPeaks<std::int16_t, std::int64_t>(frame);
        break;
    case AV_SAMPLE_FMT_S32:
        peaks = channelPeaks<std::int32_t, std::int64_t>(frame);
        // S32 peaks are rescaled so both formats give decibels on the same 16-bit scale.
        peaks = {to16BitRange(peaks.first), to16BitRange(peaks.second)};
        break;
    default:
        logUnexpectedFormat();
        return {0.0f, 0.0f};
    }
    return {decibels(peaks.first), decibels(peaks.second)};
}

FramePtr CloneFrame(const FramePtr &source)
{
    if (!source)
        return nullptr;
    auto copy = std::make_shared<Frame>();
    copy->type = source->type;
    copy->pts = source->pts;
    copy->enabled = source->enabled;
    switch (source->type) {
    case FrameType::Video:
        copy->frame = cloneVideoFrame(source->frame);
        break;
    case FrameType::Audio:
        copy->frame = cloneAudioFrame(source->frame);
        // Only the audio copy is marked as owning its samples, and only it carries the measured
        // levels.
        copy->ownsSamples = true;
        copy->leftLevel = source->leftLevel;
        copy->rightLevel = source->rightLevel;
        break;
    default:
        break;
    }
    return copy;
}

} // namespace vx
