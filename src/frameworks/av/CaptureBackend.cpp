/*
 * Implements the layer's shared helpers: error classification, the EAGAIN wait around reads, and
 * the choice of a camera input format from the lines that listCameraFormats writes. Lines are
 * split on whitespace, and key=value tokens are matched by prefix.
 */
#include "CaptureBackend.h"

#include "ffmpeg_compat.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace vx::capture {
namespace {

constexpr auto kEagainWait = std::chrono::milliseconds(1);

std::vector<std::string> tokens(const std::string &line)
{
    std::istringstream stream(line);
    std::vector<std::string> result;
    std::string token;
    while (stream >> token)
        result.push_back(token);
    return result;
}

// The value after "=" in a token such as s=640x480, or empty.
std::string valueOf(const std::string &token, const char *key)
{
    const std::string prefix = std::string(key) + "=";
    // Example: valueOf("s=640x480", "s") gives "640x480", and valueOf("fps=30", "s") gives empty.
    return token.compare(0, prefix.size(), prefix) == 0 ? token.substr(prefix.size()) : std::string();
}

bool isUsableInputFormat(const std::string &key)
{
    // A vcodec key counts only when it is mjpeg, and a pixel_format key counts when this FFmpeg
    // knows the name. A fourcc key never counts.
    const std::string codec = valueOf(key, "vcodec");
    if (!codec.empty())
        return codec == "mjpeg";
    const std::string pixel = valueOf(key, "pixel_format");
    return !pixel.empty() && av_get_pix_fmt(pixel.c_str()) != AV_PIX_FMT_NONE;
}

} // namespace

bool isDeviceBusyError(int ret)
{
    return ret == AVERROR(EBUSY);
}

bool isDeviceGoneError(int ret)
{
    return ret == AVERROR(EIO) || ret == AVERROR(ENODEV);
}

void pauseBeforeRetry()
{
    std::this_thread::sleep_for(kEagainWait);
}

int readWaiting(const std::function<int()> &read, const std::function<bool()> &interrupted)
{
    for (;;) {
        const int ret = read();
        // Any result other than EAGAIN, success or error, returns at once. interrupted is asked
        // only after EAGAIN, so a packet that is already waiting is still read.
        if (ret != AVERROR(EAGAIN))
            return ret;
        if (interrupted())
            return AVERROR_EXIT;
        pauseBeforeRetry();
    }
}

int readPacket(AVFormatContext *context, AVPacket *packet, const std::function<bool()> &interrupted)
{
    return readWaiting([&] { return av_read_frame(context, packet); }, interrupted);
}

std::string chooseInputFormat(const std::vector<std::string> &lines, std::pair<int, int> resolution, int fps)
{
    const std::string want = std::to_string(resolution.first) + "x" + std::to_string(resolution.second);
    std::string best;
    double bestFps = -1.0;
    for (const std::string &line : lines) {
        const std::vector<std::string> t = tokens(line);
        // Tokens: t[0] is the key, t[4] is "max", t[5] is the size and t[6] is the highest rate.
        // Only the max size has to match the request.
        if (t.size() < 7 || t[4] != "max" || valueOf(t[5], "s") != want || !isUsableInputFormat(t[0]))
            continue;
        const std::string rate = valueOf(t[6], "fps");
        char *end = nullptr;
        const double maxFps = std::strtod(rate.c_str(), &end);
        // Skips a rate that is empty or has text after the number.
        if (rate.empty() || *end != '\0')
            continue;
        const std::string name = t[0].substr(t[0].find('=') + 1);
        // 59.94 serves a request of 60.
        if (maxFps + 0.5 >= fps)
            return name;
        // Example: for a request of 30 with lines at 15 and 25 fps, neither returns early, and 25
        // becomes the answer.
        if (maxFps > bestFps) {
            bestFps = maxFps;
            best = name;
        }
    }
    return best;
}

} // namespace vx::capture
