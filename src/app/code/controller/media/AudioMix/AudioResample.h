#pragma once

#include "app/code/controller/media/VXAudioGainer.h"

struct AVFrame;
struct SwrContext;

// Converts audio frames from one format to another (sample format, rate and
// channel layout) with libswresample. Every conversion lands in the one
// output frame the resampler owns, so a running conversion allocates nothing.
// Identical formats still pass through the converter, so that a compensation
// set on swrContext stretches or shrinks the stream.
class AudioResample
{
public:
    using AudioFormat = VXAudioGainer::AudioFormat;

    AudioResample(AudioFormat inputFormat, AudioFormat outputFormat);
    virtual ~AudioResample();

    AudioResample(const AudioResample &) = delete;
    AudioResample &operator=(const AudioResample &) = delete;

    // Builds the converter and the output frame; 0, or -1 with the cause
    // printed to standard output.
    int Initialize();
    // The converted frame, or null. The input stays the caller's; the result
    // stays the resampler's and is overwritten by the next call. It carries
    // the input's pts and pkt_dts, not its time base.
    AVFrame *Resample(AVFrame *input);

    AudioFormat inputFormat;
    AudioFormat outputFormat;
    // Public so that a drift compensator can change its rate between calls.
    SwrContext *swrContext = nullptr;

private:
    void freeAll();

    AVFrame *outFrame = nullptr;
    // Samples per channel the output buffer holds; only grows.
    int outCapacity = 0;
};
