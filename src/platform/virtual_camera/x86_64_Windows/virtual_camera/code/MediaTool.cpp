/*
 * Maps the program's pixel-format codes to DirectShow subtypes, FOURCCs and bit depths, computes
 * frame sizes and frame intervals, converts B,G,R pixels to YUV layouts in plain integer code, and
 * rescales a shared frame into an AVFrame through swscale. ScaleFrame gets its converter from an
 * SwsCache, which holds one context and rebuilds it only when a size or format changes, so keeping
 * one cache per stream avoids a rebuild on every frame. Before sws_scale runs, ScaleFrame bounds
 * both sides: source reads against kSharedFrameDataSize and destination writes against the buffers
 * the frame owns.
 */
#include "MediaTool.h"

#include "logger.h"

#include "dshow/uuids.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// The program's pixel-format codes equal FFmpeg's AVPixelFormat values, which lets obtain cast
// them straight to AVPixelFormat; RGB24 is BGR24 in memory, matching the B, G, R order toYuv
// reads.
static_assert(vx::kPixelFormatNone == AV_PIX_FMT_NONE);
static_assert(vx::kPixelFormatI420 == AV_PIX_FMT_YUV420P);
static_assert(vx::kPixelFormatYUY2 == AV_PIX_FMT_YUYV422);
static_assert(vx::kPixelFormatRGB24 == AV_PIX_FMT_BGR24);
static_assert(vx::kPixelFormatUYVY == AV_PIX_FMT_UYVY422);
static_assert(vx::kPixelFormatNV12 == AV_PIX_FMT_NV12);

namespace vx {

namespace {

struct FormatInfo
{
    std::int32_t pixelFormat;
    GUID subtype;
    DWORD fourcc;
    std::int32_t bitsPerPixel;
};

// The only formats with a subtype, FOURCC or bit depth; any other code maps to GUID_NULL, 0 and 0,
// and RGB24 also maps to FOURCC 0.
constexpr FormatInfo kFormats[] = {
    {kPixelFormatI420, MEDIASUBTYPE_I420, MAKEFOURCC('I', '4', '2', '0'), 12},
    {kPixelFormatYUY2, MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16},
    {kPixelFormatRGB24, MEDIASUBTYPE_RGB24, 0, 24},
    {kPixelFormatUYVY, MEDIASUBTYPE_UYVY, MAKEFOURCC('U', 'Y', 'V', 'Y'), 16},
    {kPixelFormatNV12, MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 12},
};

const FormatInfo *findFormat(std::int32_t pixelFormat)
{
    for (const FormatInfo &info : kFormats) {
        if (info.pixelFormat == pixelFormat)
            return &info;
    }
    return nullptr;
}

struct Yuv
{
    std::uint8_t y, u, v;
};

// Integer BT.601 for one pixel stored as B, G, R.
Yuv toYuv(const std::uint8_t *bgr)
{
    const std::int32_t b = bgr[0];
    const std::int32_t g = bgr[1];
    const std::int32_t r = bgr[2];
    // White (255,255,255) gives Y 16 + (220*255+128)>>8 = 235 and U = V = 128; black gives Y 16.
    return {static_cast<std::uint8_t>(((25 * b + 129 * g + 66 * r + 128) >> 8) + 16),
            static_cast<std::uint8_t>(((112 * b - 38 * r - 74 * g + 128) >> 8) + 128),
            static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

bool positiveEven(int width, int height)
{
    return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0;
}

std::uint64_t ceilHalf(std::uint64_t value)
{
    return (value + 1) / 2;
}

// The last byte + 1 that swscale reads from a source of this format and
// size with the strides ScaleFrame gives it; 0 for other formats.
std::uint64_t sourceExtent(std::int32_t format, std::uint64_t width, std::uint64_t height)
{
    // For I420 at 5x3, v = 15 + 2*1 = 17 and the reach is 17 + (2-1)*2 + 3 = 22, past the 19 bytes
    // of the packed planes; for UYVY at 3x2 it is 1*3*2 + 2*4 = 14, since the last row reads a
    // whole pair.
    switch (format) {
    case kPixelFormatI420: {
        // Chroma is read at rounded-up halves with the truncated stride.
        const std::uint64_t v = width * height + (width / 2) * (height / 2);
        return std::max(width * height, v + (ceilHalf(height) - 1) * (width / 2) + ceilHalf(width));
    }
    case kPixelFormatRGB24:
        return width * height * 3;
    case kPixelFormatUYVY:
        return (height - 1) * width * 2 + ceilHalf(width) * 4;
    default:
        return 0;
    }
}

// Whether every plane the conversion writes lies inside the buffers that the
// frame owns.
bool fitsOwnBuffers(const AVFrame *frame, const std::uint64_t planeBytes[3])
{
    for (int plane = 0; plane < 3; ++plane) {
        if (planeBytes[plane] == 0)
            continue;
        const std::uint8_t *start = frame->data[plane];
        bool inside = false;
        for (const AVBufferRef *buffer : frame->buf) {
            if (!buffer || start < buffer->data || start >= buffer->data + buffer->size)
                continue;
            inside = planeBytes[plane] <= static_cast<std::uint64_t>(buffer->data + buffer->size - start);
            break;
        }
        if (!inside)
            return false;
    }
    return true;
}

} // namespace

GUID SubtypeOfPixelFormat(std::int32_t pixelFormat)
{
    const FormatInfo *info = findFormat(pixelFormat);
    return info ? info->subtype : GUID_NULL;
}

DWORD FourccOfPixelFormat(std::int32_t pixelFormat)
{
    const FormatInfo *info = findFormat(pixelFormat);
    return info ? info->fourcc : 0;
}

std::int32_t BitsPerPixel(std::int32_t pixelFormat)
{
    const FormatInfo *info = findFormat(pixelFormat);
    return info ? info->bitsPerPixel : 0;
}

std::uint64_t FrameSize(std::int32_t pixelFormat, std::int32_t width, std::int32_t height)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(BitsPerPixel(pixelFormat));
    // I420 at 640x480 gives 640*480*12/8 = 460800 bytes.
    const std::uint32_t product = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * bits;
    return product / 8;
}

std::uint64_t FrameSizeOfFormat(const VideoFormat &format)
{
    return FrameSize(format.pixelFormat, format.width, format.height);
}

std::uint64_t FrameIntervalNs(std::uint32_t fps)
{
    // 30 fps gives 33333333 ns; 0 fps gives 0 instead of dividing by zero.
    return fps == 0 ? 0 : 1000000000ull / fps;
}

// Writes I420 into one buffer: the Y plane, then U at width*height, then V a quarter further (for
// 4x2, Y is 8 bytes, U starts at 8 and V at 10). Chroma comes from the top-left pixel of each 2x2
// block, not an average; odd sizes write nothing.
void Rgb24ToI420(int width, int height, const std::uint8_t *src, std::uint8_t *dst)
{
    if (!src || !dst || !positiveEven(width, height))
        return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint8_t *y = dst;
    std::uint8_t *u = dst + pixels;
    std::uint8_t *v = dst + pixels + pixels / 4;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t *pixel = src + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 3;
        for (int column = 0; column < width; ++column, pixel += 3) {
            const Yuv yuv = toYuv(pixel);
            *y++ = yuv.y;
            if (row % 2 == 0 && column % 2 == 0) {
                *u++ = yuv.u;
                *v++ = yuv.v;
            }
        }
    }
}

bool ScalePixelFormatFromRgb24(int width, int height, const std::uint8_t *src, std::size_t srcSize, std::uint8_t *dst,
                               std::size_t dstSize, std::int32_t dstFormat)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return false;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (srcSize < pixels * 3)
        return false;
    switch (dstFormat) {
    case kPixelFormatI420:
        if (!positiveEven(width, height) || dstSize < pixels * 3 / 2)
            return false;
        Rgb24ToI420(width, height, src, dst);
        return true;
    // Packs Y0 U Y1 V per pixel pair, with both chroma bytes from the left pixel; only the width
    // must be even.
    case kPixelFormatYUY2: {
        if (width % 2 != 0 || dstSize < pixels * 2)
            return false;
        for (int row = 0; row < height; ++row) {
            const std::uint8_t *line = src + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 3;
            std::uint8_t *out = dst + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 2;
            for (int column = 0; column < width; column += 2, out += 4) {
                const Yuv left = toYuv(line + static_cast<std::size_t>(column) * 3);
                const Yuv right = toYuv(line + static_cast<std::size_t>(column + 1) * 3);
                out[0] = left.y;
                out[1] = left.u;
                out[2] = right.y;
                out[3] = left.v;
            }
        }
        return true;
    }
    case kPixelFormatRGB24:
        // Copies as many bytes as the smaller buffer holds, without checking the destination
        // against the frame size.
        std::memcpy(dst, src, std::min(dstSize, srcSize));
        return true;
    case kPixelFormatNV12: {
        if (!positiveEven(width, height) || dstSize < pixels * 3 / 2)
            return false;
        const std::size_t quarter = static_cast<std::size_t>(pixels / 4);
        // Converts to I420 in a scratch buffer, copies the Y plane as it is, then interleaves U
        // and V into NV12's single chroma plane, e.g. 4x2 gives 2 U and 2 V bytes, written as U V
        // U V.
        std::vector<std::uint8_t> i420(static_cast<std::size_t>(pixels) + 2 * quarter, 0);
        Rgb24ToI420(width, height, src, i420.data());
        std::memcpy(dst, i420.data(), static_cast<std::size_t>(pixels));
        const std::uint8_t *u = i420.data() + pixels;
        const std::uint8_t *v = u + quarter;
        std::uint8_t *uv = dst + pixels;
        for (std::size_t i = 0; i < quarter; ++i) {
            uv[2 * i] = u[i];
            uv[2 * i + 1] = v[i];
        }
        return true;
    }
    default:
        return false;
    }
}

SwsCache::~SwsCache()
{
    sws_freeContext(context_);
}

// Reuses the context when all six parameters match; otherwise frees it and makes a new one. A
// failed creation is remembered as well: the same parameters then return the null context without
// another attempt. made reports whether a new context was built.
SwsContext *SwsCache::obtain(int srcWidth, int srcHeight, std::int32_t srcFormat, int dstWidth, int dstHeight,
                             std::int32_t dstFormat, bool *made)
{
    if (made)
        *made = false;
    if (srcWidth == srcWidth_ && srcHeight == srcHeight_ && srcFormat == srcFormat_ && dstWidth == dstWidth_
        && dstHeight == dstHeight_ && dstFormat == dstFormat_)
        return context_;
    sws_freeContext(context_);
    context_ = sws_getContext(srcWidth, srcHeight, static_cast<AVPixelFormat>(srcFormat), dstWidth, dstHeight,
                              static_cast<AVPixelFormat>(dstFormat), SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    srcFormat_ = srcFormat;
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;
    dstFormat_ = dstFormat;
    if (made)
        *made = true;
    return context_;
}

bool ScaleFrame(SwsCache &cache, const SharedFrame *src, AVFrame *dst, std::pair<int, int> size, std::int32_t dstFormat)
{
    if (!src || !dst)
        return false;
    const auto [dstWidth, dstHeight] = size;
    // Only both dimensions being 0 is caught here; one zero or negative dimension fails at
    // layoutFits below.
    if ((dstWidth == 0 && dstHeight == 0) || dstFormat == kPixelFormatNone)
        return false;

    const std::uint32_t srcWidth = src->width;
    const std::uint32_t srcHeight = src->height;
    const std::int32_t srcFormat = src->format;
    SwsContext *context = cache.obtain(static_cast<int>(srcWidth), static_cast<int>(srcHeight), srcFormat, dstWidth,
                                       dstHeight, dstFormat);
    if (!context) {
        VX_LOG("ScaleFrame: sws_getContext failed, srcFmt=" + std::to_string(srcFormat)
               + " dstFmt=" + std::to_string(dstFormat) + " " + std::to_string(srcWidth) + "x"
               + std::to_string(srcHeight) + " -> " + std::to_string(static_cast<std::uint32_t>(dstWidth)) + "x"
               + std::to_string(static_cast<std::uint32_t>(dstHeight)));
        return false;
    }

    // Source planes with strides that follow from the width: the record's
    // stored strides are not trusted to match its packed planes.
    const std::uint64_t extent = sourceExtent(srcFormat, srcWidth, srcHeight);
    // YUY2 and NV12 sources get extent 0 and are refused here, as are sources whose reads would
    // pass the shared record's data.
    if (extent == 0 || srcWidth == 0 || srcHeight == 0 || extent > kSharedFrameDataSize)
        return false;
    const std::uint8_t *srcPlanes[4] = {src->data, nullptr, nullptr, nullptr};
    int srcStrides[4] = {0, 0, 0, 0};
    if (srcFormat == kPixelFormatI420) {
        const std::size_t luma = static_cast<std::size_t>(srcWidth) * srcHeight;
        srcPlanes[1] = src->data + luma;
        srcPlanes[2] = srcPlanes[1] + static_cast<std::size_t>(srcWidth / 2) * (srcHeight / 2);
        srcStrides[0] = static_cast<int>(srcWidth);
        srcStrides[1] = srcStrides[2] = static_cast<int>(srcWidth / 2);
    } else {
        srcStrides[0] = static_cast<int>(srcWidth) * (srcFormat == kPixelFormatRGB24 ? 3 : 2);
    }

    // The dimensions and line sizes are written to dst before the remaining checks, so they change
    // even when the call returns false.
    dst->width = dstWidth;
    dst->height = dstHeight;
    std::uint64_t planeBytes[3] = {0, 0, 0};
    const std::uint64_t w = static_cast<std::uint64_t>(std::max(dstWidth, 0));
    const std::uint64_t h = static_cast<std::uint64_t>(std::max(dstHeight, 0));
    // Line sizes are set to the packed widths, overwriting any padding the frame had, and
    // planeBytes gives the bytes sws_scale writes into each plane.
    switch (dstFormat) {
    case kPixelFormatYUY2:
        dst->linesize[0] = 2 * dstWidth;
        dst->linesize[1] = dst->linesize[2] = 0;
        planeBytes[0] = 2 * w * h;
        break;
    case kPixelFormatNV12:
        dst->linesize[0] = dst->linesize[1] = dstWidth;
        dst->linesize[2] = 0;
        planeBytes[0] = w * h;
        planeBytes[1] = w * (h / 2);
        break;
    default:
        dst->linesize[0] = dstWidth;
        dst->linesize[1] = dst->linesize[2] = dstWidth / 2;
        planeBytes[0] = w * h;
        planeBytes[1] = planeBytes[2] = (w / 2) * (h / 2);
        break;
    }
    // Only the packed layouts above are written, at sizes whose chroma fits
    // them, and never past the buffers a frame owns.
    bool layoutFits = false;
    if (dstFormat == kPixelFormatYUY2)
        layoutFits = dstWidth > 0 && dstHeight > 0 && dstWidth % 2 == 0;
    else if (dstFormat == kPixelFormatI420 || dstFormat == kPixelFormatNV12)
        layoutFits = positiveEven(dstWidth, dstHeight);
    if (!layoutFits)
        return false;
    // Each plane that will be written needs a pointer; a frame without owned buffers is then
    // written through its pointers unchecked.
    for (int plane = 0; plane < 3; ++plane) {
        if (planeBytes[plane] && !dst->data[plane])
            return false;
    }
    if (dst->buf[0] && !fitsOwnBuffers(dst, planeBytes))
        return false;

    const int result
        = sws_scale(context, srcPlanes, srcStrides, 0, static_cast<int>(srcHeight), dst->data, dst->linesize);
    if (result <= 0) {
        VX_LOG("ScaleFrame: sws_scale failed, ret=" + std::to_string(result));
        return false;
    }
    return true;
}

} // namespace vx
