/*
 * Linux side of the capture-backend layer. It maps device strings to FFmpeg inputs (video4linux2,
 * alsa or pulse, lavfi) and lists a V4L2 camera's formats by asking the driver through ioctl.
 * listCameraFormats walks the formats, then each format's discrete sizes, then each size's frame
 * intervals, and writes one line per size in the layout that chooseInputFormat reads.
 */
#include "CaptureBackend.h"

#include "ffmpeg_compat.h"
#include "frameworks/qt/device/usb_device/platform/V4l2Io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/videodev2.h>

namespace vx::capture {
namespace {

bool startsWith(const std::string &text, const char *prefix)
{
    // rfind starting at position 0 can match only at the start, so this tests the prefix without
    // scanning the string.
    return text.rfind(prefix, 0) == 0;
}

// ALSA device names as the USB layer and ALSA's configuration write them.
bool isAlsaDeviceName(const std::string &name)
{
    // Entries are matched as prefixes, so hw:CARD=Mic,DEV=0 matches hw:.
    for (const char *prefix : {"hw:", "plughw:", "default", "sysdefault", "dsnoop", "front:"}) {
        if (startsWith(name, prefix))
            return true;
    }
    return false;
}

std::string fourccText(std::uint32_t code)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Reads the low byte first, the order in which V4L2 packs a fourcc. Characters that are
        // not printable become '_', so the key stays one token.
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        text += (c > ' ' && c < 127) ? c : '_';
    }
    return text;
}

// The key under which FFmpeg's video4linux2 input takes a V4L2 format.
std::string formatKey(std::uint32_t code)
{
    // MJPEG and JPEG share the mjpeg key. Any code not listed becomes a fourcc key, which
    // chooseInputFormat never picks.
    switch (code) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return "vcodec=mjpeg";
    case V4L2_PIX_FMT_H264:
        return "vcodec=h264";
    case V4L2_PIX_FMT_YUYV:
        return "pixel_format=yuyv422";
    case V4L2_PIX_FMT_UYVY:
        return "pixel_format=uyvy422";
    case V4L2_PIX_FMT_NV12:
        return "pixel_format=nv12";
    case V4L2_PIX_FMT_YUV420:
        return "pixel_format=yuv420p";
    case V4L2_PIX_FMT_YUV422P:
        return "pixel_format=yuv422p";
    case V4L2_PIX_FMT_GREY:
        return "pixel_format=gray";
    case V4L2_PIX_FMT_RGB24:
        return "pixel_format=rgb24";
    case V4L2_PIX_FMT_BGR24:
        return "pixel_format=bgr24";
    default:
        return "fourcc=" + fourccText(code);
    }
}

std::string rateText(double fps)
{
    char text[32];
    // %.6g keeps whole rates bare: 30 gives "30", 29.97 gives "29.97" and 0 gives "0".
    std::snprintf(text, sizeof(text), "%.6g", fps);
    return text;
}

// Lowest and highest rate of a discrete size; zeros when none is listed.
std::pair<double, double> rateRange(const vx::v4l2::Node &node, std::uint32_t code, std::uint32_t width,
                                    std::uint32_t height)
{
    double lowest = 0.0;
    double highest = 0.0;
    v4l2_frmivalenum interval{};
    interval.pixel_format = code;
    interval.width = width;
    interval.height = height;
    // The index rises until the driver rejects it, which ends the list.
    for (interval.index = 0; node.ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        double shortest = 0.0;
        double longest = 0.0;
        // Intervals are seconds per frame, so the rate is the inverse; for example, 1/30 s gives
        // 30 fps.
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            shortest = longest = interval.discrete.denominator ? double(interval.discrete.numerator) /
                                                                    interval.discrete.denominator
                                                              : 0.0;
        } else {
            const v4l2_fract &min = interval.stepwise.min;
            const v4l2_fract &max = interval.stepwise.max;
            shortest = min.denominator ? double(min.numerator) / min.denominator : 0.0;
            longest = max.denominator ? double(max.numerator) / max.denominator : 0.0;
        }
        // The shortest interval gives the highest rate, and the longest gives the lowest.
        if (shortest > 0.0)
            highest = std::max(highest, 1.0 / shortest);
        if (longest > 0.0)
            lowest = lowest == 0.0 ? 1.0 / longest : std::min(lowest, 1.0 / longest);
        // A stepwise or continuous entry describes the whole range at index 0, so the walk stops
        // there.
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE)
            break;
    }
    return {lowest, highest};
}

} // namespace

CaptureSource resolveCaptureSource(const std::string &device)
{
    // A filter graph behind a device prefix stands in for a real camera or
    // microphone, so the capturers can be run without hardware.
    if ((startsWith(device, "video=") || startsWith(device, "audio=")) && startsWith(device.substr(6), "lavfi:"))
        return resolveCaptureSource(device.substr(6));
    CaptureSource source;
    if (startsWith(device, "video=")) {
        source.kind = SourceKind::Camera;
        source.inputFormat = "video4linux2";
        source.url = device.substr(6);
        // V4L2 reads go non-blocking so that readPacket's waits, and through them stop, can end a
        // read.
        source.nonBlocking = true;
    } else if (startsWith(device, "audio=")) {
        source.kind = SourceKind::Microphone;
        source.url = device.substr(6);
        const bool hasPulse = av_find_input_format("pulse") != nullptr;
        // An ALSA-style name always goes to alsa. Any other name goes to pulse, and falls back to
        // alsa only when this FFmpeg build lacks pulse.
        if (isAlsaDeviceName(source.url) || !hasPulse) {
            source.inputFormat = "alsa";
            source.nonBlocking = true;
        } else {
            source.inputFormat = "pulse";
        }
    } else if (startsWith(device, "lavfi:")) {
        source.kind = SourceKind::FilterGraph;
        source.inputFormat = "lavfi";
        source.url = device.substr(6);
    } else {
        // No known prefix: FFmpeg probes the whole string as a path or URL.
        source.url = device;
    }
    return source;
}

int listCameraFormats(const std::string &node, std::vector<std::string> &lines)
{
    const int fd = vx::v4l2::io().open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // The errno of the failed open comes back as an FFmpeg error code.
    if (fd < 0)
        return AVERROR(errno);
    const vx::v4l2::Node device(fd);
    v4l2_fmtdesc format{};
    // Only single-planar capture formats are enumerated.
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (format.index = 0; device.ioctl(VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
        const std::string key = formatKey(format.pixelformat);
        v4l2_frmsizeenum size{};
        size.pixel_format = format.pixelformat;
        // UVC cameras list discrete sizes; a stepwise range has no sizes to
        // request by name and is left out.
        for (size.index = 0; device.ioctl(VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
            const std::string dimensions =
                std::to_string(size.discrete.width) + "x" + std::to_string(size.discrete.height);
            const auto [lowest, highest] = rateRange(device, format.pixelformat, size.discrete.width,
                                                     size.discrete.height);
            lines.push_back(key + "  min s=" + dimensions + " fps=" + rateText(lowest) + " max s=" + dimensions +
                            " fps=" + rateText(highest));
        }
    }
    // Returns 0 even when no line was added. Lines are appended to whatever the vector already
    // holds.
    return 0;
}

} // namespace vx::capture
