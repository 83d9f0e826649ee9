#pragma once

// Straightens a quadrilateral of a camera's I420 frames into the whole
// frame: a remap table built once per set-up and frame size, applied to
// each frame into a work frame of the same size.

#include <QPointF>

#include <array>
#include <cstdint>
#include <vector>

struct AVFrame;
struct MergeRemapTask;

class PerspectiveCorrector
{
public:
    // Left top, right top, right bottom, left bottom, each 0..1 of the frame.
    using Corners = std::array<QPointF, 4>;

    PerspectiveCorrector() = default;
    ~PerspectiveCorrector();
    PerspectiveCorrector(const PerspectiveCorrector &) = delete;
    PerspectiveCorrector &operator=(const PerspectiveCorrector &) = delete;

    // Four finite points inside the frame forming a convex quadrilateral (in
    // either turning direction).
    static bool isValidSetup(const Corners &corners);

    // Builds the table for frames like `frame`; false (and no table) when
    // the frame is not even-sized I420 or the table cannot be built.
    bool build(const Corners &corners, const AVFrame *frame);
    // Whether the table was built for frames of this size and format.
    bool fits(const AVFrame *frame) const;
    // The corrected picture with the frame's properties; the corrector keeps
    // it until the next call. Null without a fitting table.
    AVFrame *remap(const AVFrame *frame);
    void reset();

    // The task, for comparisons.
    MergeRemapTask *task() const { return task_; }

private:
    MergeRemapTask *task_ = nullptr;
    AVFrame *work_ = nullptr;
    // The source planes packed, for frames whose lines are padded.
    std::vector<std::uint8_t> packed_;
    int width_ = 0;
    int height_ = 0;
    int format_ = -1;
};
