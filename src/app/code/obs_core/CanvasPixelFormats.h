#pragma once

// The pixel formats canvas capture can ask the engine for: the engine's
// format for the raw-video callback and the planes taken over per frame.

#include <media-io/video-io.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace canvas_formats {

struct Entry
{
    AVPixelFormat pixelFormat;
    video_format engineFormat;
    int planes;
};

inline constexpr Entry kTable[] = {
    {AV_PIX_FMT_YUV420P, VIDEO_FORMAT_I420, 3},    {AV_PIX_FMT_YUYV422, VIDEO_FORMAT_YUY2, 1},
    {AV_PIX_FMT_YUV422P, VIDEO_FORMAT_I422, 3},    {AV_PIX_FMT_YUV444P, VIDEO_FORMAT_I444, 3},
    {AV_PIX_FMT_GRAY8, VIDEO_FORMAT_Y800, 1},      {AV_PIX_FMT_UYVY422, VIDEO_FORMAT_UYVY, 1},
    {AV_PIX_FMT_NV12, VIDEO_FORMAT_NV12, 2},       {AV_PIX_FMT_RGBA, VIDEO_FORMAT_RGBA, 1},
    {AV_PIX_FMT_BGRA, VIDEO_FORMAT_BGRA, 1},       {AV_PIX_FMT_YUV420P10LE, VIDEO_FORMAT_I010, 3},
    {AV_PIX_FMT_BGR0, VIDEO_FORMAT_BGRX, 1},       {AV_PIX_FMT_P010LE, VIDEO_FORMAT_P010, 2},
};

// Null for a format the canvas cannot be captured in.
inline const Entry *find(AVPixelFormat format)
{
    for (const Entry &entry : kTable) {
        if (entry.pixelFormat == format)
            return &entry;
    }
    return nullptr;
}

} // namespace canvas_formats
