#pragma once

// Mixed-format frames and a sound-server-free setting for the monitor output
// and mixer tests, and the PulseAudio null-sink server of the playback tests.

#include "AudioMixTestSupport.h"
#include "app/code/controller/media/VXFrame.h"
#include "support/PulseServer.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tavro::test::audio {

constexpr int kMixSamples = 960;
constexpr int kMixFrameBytes = 7680;

// A 20 ms frame of the mixer's format (signed 32-bit stereo, 48000 Hz)
// holding `wave` from sample `firstIndex` on, stamped `pts` milliseconds.
inline vx::FramePtr mixFrame(std::int64_t pts, const Wave &wave = silence(), std::int64_t firstIndex = 0)
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Audio);
    frame->frame =
        makeFrame(AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO, kMixSamples, wave, firstIndex, pts).release();
    frame->frame->time_base = AVRational{1, 1000};
    frame->pts = pts;
    return frame;
}

} // namespace tavro::test::audio
