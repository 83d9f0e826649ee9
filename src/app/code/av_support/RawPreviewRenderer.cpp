/*
 * Holds FFmpeg frames by reference in holders freed with av_frame_free, and turns a frame into a
 * mapped YUV 4:2:0 QVideoFrame. Frames already in YUV420P or YUVJ420P are copied plane by plane;
 * any other layout goes through swscale at the same size.
 */
#include "RawPreviewRenderer.h"

#include <QVideoFrameFormat>

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

AVFramePtr RawPreviewRenderer::makeFrameRef(AVFrame *frame)
{
    if (!frame)
        return {};
    AVFrame *ref = av_frame_alloc();
    if (!ref)
        return {};
    // On failure the new frame is freed here; on success the holder's deleter frees it once the
    // last copy is gone.
    if (av_frame_ref(ref, frame) < 0) {
        av_frame_free(&ref);
        return {};
    }
    return AVFramePtr(ref, [](AVFrame *held) { av_frame_free(&held); });
}

QVideoFrame RawPreviewRenderer::toVideoFrame(const AVFramePtr &frame)
{
    if (!frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0)
        return {};
    const int width = frame->width;
    const int height = frame->height;
    QVideoFrameFormat format(QSize(width, height), QVideoFrameFormat::Format_YUV420P);
    // Full range when the pixel format is the JPEG variant or the frame is tagged with JPEG range;
    // limited video range otherwise.
    const bool fullRange = frame->format == AV_PIX_FMT_YUVJ420P || frame->color_range == AVCOL_RANGE_JPEG;
    format.setColorRange(fullRange ? QVideoFrameFormat::ColorRange_Full : QVideoFrameFormat::ColorRange_Video);
    QVideoFrame out(format);
    if (!out.map(QVideoFrame::WriteOnly))
        return {};

    bool done = false;
    // Rounded up, so a width of 641 gives 321 chroma bytes per row.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? height : chromaHeight;
            const int bytes = plane == 0 ? width : chromaWidth;
            // Copied row by row, since the source linesize and the destination bytesPerLine may
            // have different padding; only the visible bytes move.
            for (int row = 0; row < rows; ++row)
                std::memcpy(out.bits(plane) + row * out.bytesPerLine(plane),
                            frame->data[plane] + row * frame->linesize[plane], size_t(bytes));
        }
        done = true;
    } else {
        // Frames come one after another in the same size and format, so each
        // thread keeps its converter and makes a new one only on a change.
        struct Scaler
        {
            SwsContext *context = nullptr;
            ~Scaler() { sws_freeContext(context); }
        };
        // Each thread keeps its own context, and the destructor frees it when the thread ends.
        thread_local Scaler scaler;
        scaler.context = sws_getCachedContext(scaler.context, width, height, AVPixelFormat(frame->format), width,
                                              height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        if (scaler.context) {
            uint8_t *planes[4] = {out.bits(0), out.bits(1), out.bits(2), nullptr};
            const int strides[4] = {out.bytesPerLine(0), out.bytesPerLine(1), out.bytesPerLine(2), 0};
            // Counts as success only when every row of the height was written.
            done = sws_scale(scaler.context, frame->data, frame->linesize, 0, height, planes, strides) == height;
        }
    }
    out.unmap();
    return done ? out : QVideoFrame();
}
