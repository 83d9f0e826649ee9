/*
 * Builds and applies a perspective remap for I420 frames. build checks the corners and the frame,
 * then allocates an unpadded work frame. It creates a remap task and fills its map from the
 * corners scaled to pixels. remap then feeds each fitting frame's planes through the task into
 * that work frame; padded frames are first copied into a packed buffer. reset frees everything and
 * runs first in build and in the destructor, so a failed build leaves no table and fits stays
 * false.
 */
#include "PerspectiveCorrector.h"

#include "FrameUtils.h"

#include "convex_quad_to_rect_perspective_api.h"
#include "remap_image/merge_remap_image.h"

#include <QDebug>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
}

#include <cmath>

namespace {

bool isI420(int format)
{
    // The full-range variant has the same plane layout, so both are accepted.
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// The table and the remap read planes without line padding.
bool isPacked(const AVFrame *frame)
{
    return frame->linesize[0] == frame->width && frame->linesize[1] == frame->width / 2
           && frame->linesize[2] == frame->width / 2;
}

// The z part of the cross product of a→b and b→c: positive for one turning direction, negative for
// the other, zero on a line. Example: (0,0), (1,0), (1,1) gives 1·1 − 0·0 = 1.
double cross(const QPointF &a, const QPointF &b, const QPointF &c)
{
    return (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
}

} // namespace

PerspectiveCorrector::~PerspectiveCorrector()
{
    reset();
}

bool PerspectiveCorrector::isValidSetup(const Corners &corners)
{
    for (const QPointF &point : corners) {
        if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || point.x() < 0.0 || point.x() > 1.0
            || point.y() < 0.0 || point.y() > 1.0)
            return false;
    }
    // Every corner turns the same way, none on a straight line: convex and
    // not crossing itself.
    int positive = 0;
    int negative = 0;
    for (int i = 0; i < 4; ++i) {
        const double turn = cross(corners[i], corners[(i + 1) % 4], corners[(i + 2) % 4]);
        positive += turn > 0.0;
        negative += turn < 0.0;
    }
    // Example: (0,0), (1,0), (1,1), (0,1) gives four turns of +1. Swapping the last two makes the
    // outline cross itself, and the turns come out +1, −1, … and are refused.
    return positive == 4 || negative == 4;
}

void PerspectiveCorrector::reset()
{
    merge_remap_task_destroy(&task_);
    av_frame_free(&work_);
    packed_.clear();
    width_ = 0;
    height_ = 0;
    format_ = -1;
}

bool PerspectiveCorrector::build(const Corners &corners, const AVFrame *frame)
{
    reset();
    // Odd sizes are refused because each chroma plane is half the size in each direction. A
    // minimum of 2 keeps the chroma planes non-empty.
    if (!frame || !isI420(frame->format) || frame->width < 2 || frame->height < 2 || (frame->width & 1)
        || (frame->height & 1) || !isValidSetup(corners))
        return false;
    const int width = frame->width;
    const int height = frame->height;

    work_ = av_frame_alloc();
    if (!work_)
        return false;
    work_->format = frame->format;
    work_->width = width;
    work_->height = height;
    // Alignment 1: lines without padding, as the remap writes them.
    if (av_frame_get_buffer(work_, 1) < 0 || !isPacked(work_)) {
        // Every failure after the allocation resets, so work_ and task_ are never left half set
        // up.
        reset();
        return false;
    }
    if (merge_remap_task_create(width, height, REMAP_TYPE_I420, REMAP_BORDER_NONE, 0, &task_) != 0) {
        reset();
        return false;
    }
    QuadF quad;
    for (int i = 0; i < 4; ++i) {
        // The 0..1 corners are scaled by size minus one, so 1.0 lands on the last pixel: with a
        // width of 1920, x = 1.0 gives 1919.
        quad.p[i].x = float(corners[size_t(i)].x() * (width - 1));
        quad.p[i].y = float(corners[size_t(i)].y() * (height - 1));
    }
    if (quad_perspective_task_mmap_update(task_, &quad, width, height, width, height) != 0) {
        reset();
        return false;
    }
    // Size and format are stored only after every step has succeeded, so fits stays false after a
    // failed build.
    width_ = width;
    height_ = height;
    format_ = frame->format;
    return true;
}

bool PerspectiveCorrector::fits(const AVFrame *frame) const
{
    // A null task means no table, as after reset or a failed build.
    return task_ && frame && frame->width == width_ && frame->height == height_ && frame->format == format_;
}

AVFrame *PerspectiveCorrector::remap(const AVFrame *frame)
{
    if (!fits(frame) || !frame->data[0] || !frame->data[1] || !frame->data[2])
        return nullptr;
    // In I420 each chroma plane is a quarter of the luma plane, so the packed copy is 3/2 of it.
    // Example: 1920x1080 gives 2073600 luma bytes and 3110400 in all, with U at offset 2073600 and
    // V at 2592000.
    const std::size_t lumaBytes = std::size_t(width_) * std::size_t(height_);
    ImagePlanes source{};
    // Unpadded frames are read in place. Padded ones are copied with alignment 1 into packed_,
    // which keeps its storage between calls.
    if (isPacked(frame)) {
        source = ImagePlanes{{frame->data[0], frame->data[1], frame->data[2]}};
    } else {
        packed_.resize(lumaBytes * 3 / 2);
        if (av_image_copy_to_buffer(packed_.data(), int(packed_.size()), frame->data, frame->linesize,
                                    AVPixelFormat(format_), width_, height_, 1)
            < 0)
            return nullptr;
        source = ImagePlanes{{packed_.data(), packed_.data() + lumaBytes, packed_.data() + lumaBytes * 5 / 4}};
    }
    const ImagePlanes target{{work_->data[0], work_->data[1], work_->data[2]}};
    // The task writes into the work frame, so the input frame is never modified.
    if (merge_remap_image_task_run(task_, &target, &source) != 0)
        return nullptr;
    copyVideoFrameProps(work_, frame);
    return work_;
}
