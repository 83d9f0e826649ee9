#pragma once

// The media format that a capture object publishes after a successful open.

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

struct CaptureMediaInfo
{
    std::int32_t videoWidth = 0;
    std::int32_t videoHeight = 0;
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::uint64_t channelMask = 0;
    // Time base of the source audio stream.
    AVRational audioTimeBase{0, 1};
    // AVSampleFormat of the output; -1 for none.
    std::int32_t sampleFormat = -1;
};
