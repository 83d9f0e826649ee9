#pragma once

// The capture-backend layer: how a device string becomes an FFmpeg
// input, and what the framework knows about the devices behind it.
//
// Device strings:
//   video=<V4L2 node>    a camera, e.g. video=/dev/video0 (video4linux2)
//   audio=<ALSA device>  a microphone by its ALSA capture device, e.g.
//                        audio=hw:CARD=Mic,DEV=0 (alsa)
//   audio=<source>       a microphone by its PulseAudio source name (pulse,
//                        or alsa when the FFmpeg build has no pulse input)
//   lavfi:<graph>        an FFmpeg filter-graph source (lavfi)
//   anything else        a file path or FFmpeg URL; FFmpeg probes its format

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct AVFormatContext;
struct AVPacket;

namespace vx::capture {

enum class SourceKind
{
    Camera,
    Microphone,
    FilterGraph,
    Url,
};

struct CaptureSource
{
    SourceKind kind = SourceKind::Url;
    // FFmpeg's input name; empty when FFmpeg probes the URL.
    std::string inputFormat;
    std::string url;
    // Opened with AVFMT_FLAG_NONBLOCK: the input's own reads would block
    // without consulting the interrupt callback, so it answers EAGAIN while
    // the device has nothing and readPacket waits instead.
    bool nonBlocking = false;
};

CaptureSource resolveCaptureSource(const std::string &device);

// An open failure meaning that another application holds the device.
bool isDeviceBusyError(int ret);
// A read failure meaning that the device is gone (unplugged).
bool isDeviceGoneError(int ret);

// The pause before a non-blocking input is asked again after EAGAIN.
void pauseBeforeRetry();

// One read; AVERROR(EAGAIN) becomes a wait of 1 ms steps until a result
// arrives or interrupted() answers true, which gives AVERROR_EXIT.
int readWaiting(const std::function<int()> &read, const std::function<bool()> &interrupted);
int readPacket(AVFormatContext *context, AVPacket *packet, const std::function<bool()> &interrupted);

// The formats a camera offers, one line per format and size in the layout
//   <key>  min s=<w>x<h> fps=<rate> max s=<w>x<h> fps=<rate>
// where key is pixel_format=<FFmpeg pixel format> or vcodec=<FFmpeg codec>
// (or fourcc=<code> for a format FFmpeg has no name for). 0, or the failure
// of opening the node as an FFmpeg error code.
int listCameraFormats(const std::string &node, std::vector<std::string> &lines);

// The FFmpeg input format name for a request: the first listed format (in the
// device's order) offered at exactly that size whose highest rate reaches the
// request, else the one with the highest rate at that size. Only mjpeg and
// pixel formats count. Empty when none is listed at that size (a camera whose
// sizes are ranges lists none): the input then takes a format the driver
// accepts rather than one the camera may not have.
std::string chooseInputFormat(const std::vector<std::string> &lines, std::pair<int, int> resolution, int fps);

} // namespace vx::capture
