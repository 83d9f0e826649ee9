/*
 * Runs an ffmpeg process that generates a test pattern, with an optional sine tone, and sends it
 * as MPEG-TS over RIST to host:port, logging to a fresh temporary directory. The destructor kills
 * the process and deletes that directory. pause and resume stop and continue the process with
 * signals, and the timestamps start at options.base on a 1/90000 time base.
 */
#include "RistSender.h"

#include "PeerSupport.h"
#include "RtmpServer.h"

#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <vector>

namespace tavro::test {

RistSender::RistSender(int port, const Options &options)
{
    dir_ = makeTempDir("tavro-rist-");
    const std::string base = std::to_string(options.base);
    const std::string fps = std::to_string(options.fps);
    std::vector<std::string> arguments = {
        "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
        "testsrc2=size=" + std::to_string(options.width) + "x" + std::to_string(options.height) + ":rate=" + fps};
    if (options.audio) {
        arguments.insert(arguments.end(), {"-re", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=" + std::to_string(options.audioRate)});
    }
    // Frame N gets pts base + N*1000/fps in 1/90000 units: with base 0 and fps 25, frame 50 gets
    // 2000.
    arguments.insert(arguments.end(), {"-vf", "settb=1/90000,setpts=" + base + "+N*1000/" + fps});
    if (options.audio) {
        arguments.insert(arguments.end(),
                         {"-af", "asettb=1/90000,asetpts=" + base + "+N*1000/" + std::to_string(options.audioRate),
                          "-c:a", "aac"});
    }
    // The keyframe interval "-g" is fps frames, that is one per second at the nominal rate.
    arguments.insert(arguments.end(),
                     {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", fps, "-pix_fmt",
                      options.pixelFormat, "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709",
                      "-color_trc", "bt709", "-fps_mode", "passthrough", "-enc_time_base:v", "1/90000"});
    // The command line repairs a pts that goes back before the muxer sees
    // it; the bitstream filter comes after that repair.
    if (!options.videoPts.empty())
        arguments.insert(arguments.end(), {"-bsf:v", "setts=pts=" + options.videoPts + ":dts=DTS-2000"});
    // Zero mux delay and preload keep the muxer from shifting the timestamps set above.
    arguments.insert(arguments.end(), {"-muxdelay", "0", "-muxpreload", "0", "-f", "mpegts",
                                       "rist://" + options.host + ":" + std::to_string(port)});
    // The methods below act on pid_ only when it is above 0.
    pid_ = spawnProcess(arguments, dir_ + "/ffmpeg.log");
}

RistSender::~RistSender()
{
    // A process stopped by pause is continued before endProcess sends SIGKILL.
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
    endProcess(pid_, SIGKILL);
    removeTree(dir_);
}

std::string RistSender::log() const
{
    return readTextFile(dir_ + "/ffmpeg.log");
}

void RistSender::pause()
{
    if (pid_ > 0)
        ::kill(pid_, SIGSTOP);
}

void RistSender::resume()
{
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
}

int RistSender::freeUdpPort()
{
    return freeLoopbackPort(SOCK_DGRAM);
}

std::string RistSender::listenUrl(int port)
{
    return "rist://@127.0.0.1:" + std::to_string(port);
}

std::int64_t RistSender::wallClockBase(std::int64_t utcOffsetMs)
{
    const std::int64_t epochMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    // Keeps the offset wall clock in milliseconds within 32 bits: 4294967300 becomes 4.
    return (epochMs + utcOffsetMs) % 4294967296LL;
}

} // namespace tavro::test
