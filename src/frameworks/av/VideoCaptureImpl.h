#pragma once

// Captures one camera for one start of its capture: opens it through the
// capture-backend layer, negotiates size, rate and format, decodes on a
// capture thread of its own (MJPEG through libjpeg-turbo while it can),
// converts every picture into a YUV420P frame of the camera's frame pool and
// hands it to the frame callback on that thread. Created per start, opened
// once, started once, stopped and destroyed; never reopened.

#include "CaptureBackend.h"
#include "ScreenshotRequest.h"
#include "VXIOInterrupt.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVInputFormat;
struct AVPacket;
struct AVStream;
struct SwsContext;
class TjpgDecoder;

class VideoCaptureImpl : public VXIOInterrupt
{
public:
    using LogCallback = std::function<void(const std::string &message, int code)>;
    using FrameCallback = std::function<void(AVFrame *)>;
    using ScreenshotCallback = std::function<void(const std::string &path, bool ok)>;

    VideoCaptureImpl(int camIndex, const char *deviceName, LogCallback logCallback);
    ~VideoCaptureImpl() override;

    // device: a device string of the capture-backend layer, for a
    // camera "video=" and its V4L2 node. True when the stream is ready for
    // startCapture.
    bool open(const char *device, std::pair<int, int> resolution, int fps);
    bool isDeviceBusy() const;
    // True from a successful open until stop.
    bool isOpened() const { return opened_; }
    void printFrameCount();

    void setLogCallback(LogCallback callback);
    // The frame callback owns every frame it receives (a frame of the pool of
    // camIndex); the raw frame callback only looks at it, just before.
    void setFrameCallback(FrameCallback callback);
    void setRawFrameCallback(FrameCallback callback);
    void clearRawFrameCallback();
    void setScreenshotCallback(ScreenshotCallback callback);
    void startCapture();
    // Ends and joins the capture thread and frees the FFmpeg objects. Not
    // from inside a callback.
    void stop();
    // Saves the next frame handed on; empty strings choose the default folder,
    // a time-stamped name and PNG.
    void requestScreenshot(const std::string &dir, const std::string &name, const std::string &format);
    void resetFrameCount();

    // The highest maximum rate that any line of a device listing offers at
    // exactly want (WxH); 0 when none lists it. Lines that do not parse are
    // skipped.
    static double maxFpsInListing(const std::vector<std::string> &lines, const std::string &want);
    static std::vector<std::string> splitWhitespace(const std::string &line);
    static std::vector<std::string> splitString(const std::string &text, const std::string &delimiter);

    // Tests only: the next frame out of FFmpeg's decoder is the process's
    // first again, whose codec line is logged.
    static void resetCodecLogForTests();

private:
    bool buildOpenOptions(const char *device, std::pair<int, int> resolution, int fps, AVDictionary **options);
    bool openInput(const char *device, AVDictionary *options);
    bool initVideo();
    bool verifyNegotiatedGeometry();
    std::vector<std::string> listOptions(const char *device);
    double queryDeviceMaxFps(const std::string &device, std::pair<int, int> resolution);
    double maxFpsLogged(const std::vector<std::string> &lines, std::pair<int, int> resolution);
    void log(const std::string &message, int code);
    static int interruptCallback(void *opaque);
    bool interrupted();

    void captureLoop();
    void deliverFrame(AVFrame *frame);
    void takeScreenshotIfRequested(AVFrame *frame);
    bool ensureSwsContext(int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat);
    void warnPoolEmpty();

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    const AVInputFormat *inputFormat_ = nullptr;
    vx::capture::CaptureSource source_;
    AVFormatContext *videoFmtCtx_ = nullptr;
    AVStream *videoStream_ = nullptr;
    AVCodecContext *videoCodecCtx_ = nullptr;
    std::unique_ptr<TjpgDecoder> tjpgDecoder_;
    std::int32_t tjpgFailCount_ = 0;
    SwsContext *swsCtx_ = nullptr;
    std::int32_t swsSrcW_ = 0;
    std::int32_t swsSrcH_ = 0;
    std::int32_t swsSrcFmt_ = -1;
    std::int32_t swsDstW_ = 0;
    std::int32_t swsDstH_ = 0;
    std::int32_t swsDstFmt_ = -1;
    std::int32_t videoIndex_ = -1;
    bool opened_ = false;
    std::mutex logMutex_;
    LogCallback logCallback_;
    std::mutex frameCallbackMutex_;
    FrameCallback frameCallback_;
    std::mutex rawFrameCallbackMutex_;
    FrameCallback rawFrameCallback_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    // Set while FFmpeg probes a non-blocking camera: the probe asks again at
    // once after EAGAIN, calling the interrupt callback first, which pauses.
    std::atomic<bool> probePaced_{false};
    std::unique_ptr<std::thread> captureThread_;
    std::int32_t camIndex_ = 0;
    std::atomic<std::int32_t> frameCount_{0};
    std::atomic<bool> deviceBusy_{false};
    ScreenshotRequest screenshot_;
    std::int64_t lastPoolWarnTime_ = 0;
    std::int32_t poolWarnIntervalSec_ = 5;
    std::int32_t targetFps_ = 30;
    std::int32_t decodeErrorCount_ = 0;
};
