#pragma once

// The virtual camera: a DirectShow source filter with one output pin. It
// keeps the modes and pixel formats it offers, the mode and format of the
// connection, and produces every output frame from the program's frame
// block, else from the placeholder picture beside the library, else grey.

#include "MediaTool.h"
#include "SharedMemoryReader.h"

#include "dshow/source.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct AVFrame;

namespace vx {

class VirtualCameraPin;

struct VideoMode
{
    std::int32_t width;
    std::int32_t height;
    std::int32_t fps;

    friend bool operator==(const VideoMode &, const VideoMode &) = default;
};

// "1280x720@30"
std::string FormatMode(const VideoMode &mode);

// Counters of one streaming run.
struct FrameStats
{
    std::uint64_t total;
    std::uint64_t stream;
    std::uint64_t fast;
    std::uint64_t scale;
    std::uint64_t repeat;
    double totalMs;
    double maxMs;
};

class VirtualCameraFilter : public CSource
{
public:
    VirtualCameraFilter(REFCLSID clsid, LPUNKNOWN outer, HRESULT *phr);
    ~VirtualCameraFilter() override;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    bool initFrame();
    void buildModes(std::pair<std::uint32_t, std::uint32_t> canvas);
    bool findMode(std::int32_t width, std::int32_t height, std::int64_t avgTimePerFrame, VideoMode *mode);
    bool isModeSupported(const VideoMode &mode);
    bool setCurrentMode(const VideoMode &mode);
    void setOutputPixelFormat(std::int32_t pixelFormat);
    void promoteMode(const VideoMode &mode);
    void promotePixelFormat(std::int32_t pixelFormat);
    std::int32_t pixelFormatAt(int index, int modeCount);

    const VideoMode &currentMode();
    std::int32_t currentFps() const;
    std::int32_t outputPixelFormat() const;
    int modeCount();
    // The lists; callers that read them hold mutex().
    const std::deque<VideoMode> &modes();
    int pixelFormatCount();
    const std::deque<std::int32_t> &pixelFormats();
    std::recursive_mutex &mutex();

    // Writes one output frame into a sample of `size` bytes.
    void outputFrame(std::uint8_t *memory, std::size_t size);
    bool loadStreamFrame(std::uint8_t *memory, std::size_t n);
    bool loadPlaceholder(std::uint8_t *memory, std::size_t n);

    void resetFrameStats();
    void logFrameStats(const std::string &prefix);

private:
    // Placeholder frames by resolution; resolutions of one pixel count are
    // one entry.
    struct PixelCountLess
    {
        bool operator()(const std::pair<std::int32_t, std::int32_t> &a,
                        const std::pair<std::int32_t, std::int32_t> &b) const
        {
            return static_cast<std::uint32_t>(a.first) * static_cast<std::uint32_t>(a.second)
                < static_cast<std::uint32_t>(b.first) * static_cast<std::uint32_t>(b.second);
        }
    };
    using PlaceholderCache = std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::uint8_t>, PixelCountLess>;

    void freeScaledFrame();
    // The path of "placeholder.png" in the library's folder.
    std::string placeholderPath() const;

    std::recursive_mutex mutex_;
    std::deque<VideoMode> modes_;
    std::deque<std::int32_t> pixelFormats_{kPixelFormatNV12, kPixelFormatI420, kPixelFormatYUY2};
    PlaceholderCache placeholders_;
    VideoMode currentMode_{1920, 1080, 30};
    std::int32_t outputPixelFormat_ = kPixelFormatNV12;
    SharedMemoryReader reader_;
    std::unique_ptr<VirtualCameraPin> pin_;
    std::unique_ptr<SharedFrame> frame_;
    AVFrame *scaledFrame_ = nullptr;
    bool hasStreamFrame_ = false;
    bool streamOk_ = true;
    bool placeholderOk_ = true;
    FrameStats stats_{};

    // The conversion context of the scaling path.
    SwsCache scaleCache_;
    // Whether the last sample was too small for the frame (for its message).
    bool sampleRefused_ = false;
};

} // namespace vx
