#pragma once

// Mixed-format frames and a sound-server-free setting for the monitor output
// and mixer tests, and the PulseAudio null-sink server of the playback tests.

#include "AudioMixTestSupport.h"
#include "app/code/controller/media/VXFrame.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <sys/types.h>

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

// Points the sound-server client at a socket that does not exist, so that
// the process neither reaches a server nor starts one of its own.
void withoutSoundServer();

// A PulseAudio server with one null sink, private to the test process
// (its runtime folder and home). Stopped when it goes.
class PulseServer
{
public:
    PulseServer() = default;
    ~PulseServer();

    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    // False with the reason when the server is missing or does not come up.
    bool start(std::string *why);

private:
    pid_t pid_ = -1;
};

} // namespace tavro::test::audio
