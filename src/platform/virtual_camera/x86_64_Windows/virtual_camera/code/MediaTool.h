#pragma once

// Pixel formats of the virtual camera (FFmpeg numbers) with their DirectShow
// descriptions, frame-size arithmetic, the RGB24 converters for the
// placeholder picture and the swscale step for stream frames.

#include "SharedMemoryTool.h"

#include "dshow/guiddef.h"

#include <cstddef>
#include <cstdint>
#include <utility>

struct AVFrame;
struct SwsContext;

namespace vx {

inline constexpr std::int32_t kPixelFormatNone = -1;
inline constexpr std::int32_t kPixelFormatI420 = 0;
inline constexpr std::int32_t kPixelFormatYUY2 = 1;
inline constexpr std::int32_t kPixelFormatRGB24 = 3;
inline constexpr std::int32_t kPixelFormatUYVY = 15;
inline constexpr std::int32_t kPixelFormatNV12 = 23;

// One output format: a pixel format followed by an output mode.
struct VideoFormat
{
    std::int32_t pixelFormat;
    std::int32_t width;
    std::int32_t height;
    std::int32_t fps;
};
static_assert(sizeof(VideoFormat) == 16);

GUID SubtypeOfPixelFormat(std::int32_t pixelFormat);
DWORD FourccOfPixelFormat(std::int32_t pixelFormat);
std::int32_t BitsPerPixel(std::int32_t pixelFormat);

// width x height x bits per pixel in wrapping 32-bit arithmetic, then / 8;
// 0 for an unknown format.
std::uint64_t FrameSize(std::int32_t pixelFormat, std::int32_t width, std::int32_t height);
std::uint64_t FrameSizeOfFormat(const VideoFormat &format);

// 1,000,000,000 / fps, or 0 for 0.
std::uint64_t FrameIntervalNs(std::uint32_t fps);

// Tightly packed BGR byte triplets to I420 (integer BT.601, chroma from the
// top-left pixel of each 2 x 2 block). The destination holds width x height
// x 3 / 2 bytes. Does nothing for null pointers or for sizes that are not
// positive and even.
void Rgb24ToI420(int width, int height, const std::uint8_t *src, std::uint8_t *dst);

// Converts a tightly packed RGB24 picture into I420, YUY2, RGB24 or NV12.
// False for null pointers, other formats, sizes the layout cannot hold
// (odd sizes for the 4:2:x layouts) and buffers too small for the picture;
// the destination is then untouched.
bool ScalePixelFormatFromRgb24(int width, int height, const std::uint8_t *src, std::size_t srcSize, std::uint8_t *dst,
                               std::size_t dstSize, std::int32_t dstFormat);

// A swscale context together with the sizes and formats it was made for.
// Each reader or filter keeps its own.
class SwsCache
{
public:
    SwsCache() = default;
    ~SwsCache();
    SwsCache(const SwsCache &) = delete;
    SwsCache &operator=(const SwsCache &) = delete;

    // The context for these sizes and formats. When they differ from the
    // cached ones the old context is freed and a new one is made with
    // SWS_FAST_BILINEAR (`made` is then set); a failed creation is
    // remembered and not retried until the key changes.
    SwsContext *obtain(int srcWidth, int srcHeight, std::int32_t srcFormat, int dstWidth, int dstHeight,
                       std::int32_t dstFormat, bool *made = nullptr);

private:
    int srcWidth_ = 0;
    int srcHeight_ = 0;
    int dstWidth_ = 0;
    int dstHeight_ = 0;
    std::int32_t srcFormat_ = kPixelFormatNone;
    std::int32_t dstFormat_ = kPixelFormatNone;
    SwsContext *context_ = nullptr;
};

// Scales and converts one stream frame into `dst` at `size` in `dstFormat`
// (I420, YUY2 or NV12, tightly packed rows into the frame's own plane
// pointers). Source strides follow from the source's width and format. A
// destination that owns its buffers is checked against them; one with
// borrowed pointers must hold the whole picture.
bool ScaleFrame(SwsCache &cache, const SharedFrame *src, AVFrame *dst, std::pair<int, int> size,
                std::int32_t dstFormat);

} // namespace vx
