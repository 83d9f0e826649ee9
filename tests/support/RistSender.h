#pragma once

// A network device as the capture sees it: a child ffmpeg that sends MPEG-TS
// over RIST (H.264 of testsrc2, optionally AAC of a sine) to a loopback port.
// Its timestamps are a device clock in milliseconds written as the raw
// 90 kHz pts: frame N carries base + N * 1000 / fps, audio sample N
// base + N * 1000 / rate.

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace tavro::test {

class RistSender
{
public:
    struct Options
    {
        int width = 320;
        int height = 240;
        int fps = 30;
        std::string pixelFormat = "yuv420p";
        bool audio = false;
        int audioRate = 48000;
        // The device clock of the first frame, in ms: a wall clock modulo
        // 2^32 (see wallClockBase) or a small constant of an unsynchronised
        // device.
        std::int64_t base = 1000;
        // When set, the pts of each encoded video packet becomes this
        // expression of FFmpeg's setts filter (N, PTS), with the dts moved 2000
        // back so that pictures may go back in time; for example
        // "if(between(N,60,62),PTS-600,PTS)".
        std::string videoPts;
        // Where the stream goes: a device sends to the address it was given.
        std::string host = "127.0.0.1";
    };

    RistSender(int port, const Options &options);
    ~RistSender();
    RistSender(const RistSender &) = delete;
    RistSender &operator=(const RistSender &) = delete;

    bool running() const { return pid_ > 0; }
    // What the sender printed: why it failed, when it did.
    std::string log() const;
    // Silences the stream (SIGSTOP) and lets it go on (SIGCONT).
    void pause();
    void resume();

    // A free UDP port on the loopback address.
    static int freeUdpPort();
    // The URL the capture listens on for a sender to the port.
    static std::string listenUrl(int port);
    // Now on a device clock offset by utcOffsetMs from UTC: (epoch ms +
    // offset) modulo 2^32.
    static std::int64_t wallClockBase(std::int64_t utcOffsetMs);

private:
    std::string dir_;
    pid_t pid_ = -1;
};

} // namespace tavro::test
