#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

extern "C" {
#include <libavutil/samplefmt.h>
}

struct AVFilter;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

// Delays one mono or stereo audio stream of a fixed format by a whole number
// of milliseconds, through the libavfilter chain "abuffer" -> "adelay" ->
// "aformat" -> "abuffersink". A new delay rebuilds the chain, which starts
// again from an empty delay line.
class AudioFilter
{
public:
    AudioFilter(int sampleRate, int channels, std::uint64_t channelLayout, AVSampleFormat sampleFmt, int delayMs);
    ~AudioFilter();

    AudioFilter(const AudioFilter &) = delete;
    AudioFilter &operator=(const AudioFilter &) = delete;

    // Builds the chain; 0, or -1 with the partly built graph left for the
    // caller to release.
    int init(int sampleRate, int channels, std::uint64_t channelLayout, AVSampleFormat sampleFmt, int delayMs);
    // One frame in (kept by the caller), one frame out into `out`, an
    // allocated empty frame of the caller's; 0 or -1.
    int process(AVFrame *out, AVFrame *in);
    // 0 when the delay is unchanged or the chain was rebuilt for it, -1 when
    // the rebuild failed (the chain is then gone until another delay builds).
    int updateDelay(int delayMs);
    void setDelay(int delayMs);

private:
    void releaseGraph();

    std::mutex mutex_;
    AVFilterGraph *graph_ = nullptr;
    AVFilterContext *srcCtx_ = nullptr;
    AVFilterContext *delayCtx_ = nullptr;
    AVFilterContext *formatCtx_ = nullptr;
    AVFilterContext *sinkCtx_ = nullptr;
    const AVFilter *abuffer_ = nullptr;
    const AVFilter *abuffersink_ = nullptr;

    const int sampleRate_;
    const int channels_;
    const std::uint64_t channelLayout_;
    const AVSampleFormat sampleFmt_;
    // Compared without the lock before a rebuild.
    std::atomic<int> delayMs_{0};
};
