#pragma once

#include <cstdint>
#include <memory>

struct AVFrame;

namespace vx {

enum class FrameType : std::int16_t {
    None = -1,
    Video = 0,
    Audio = 1,
};

// One audio or video frame on its way through the media graph, always held by
// std::shared_ptr: every consumer of a producer gets the same frame. The
// FFmpeg frame belongs to it and is released with it.
struct Frame
{
    Frame() = default;
    explicit Frame(FrameType frameType) : type(frameType) {}
    ~Frame();

    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    // Producer's device index (9999 the canvas, 0 the mixer); for a pooled
    // frame also the pool its AVFrame goes back to.
    std::uint32_t index = 0;
    FrameType type = FrameType::None;
    AVFrame *frame = nullptr;
    // Milliseconds, copied from the AVFrame by the producer.
    std::int64_t pts = 0;
    // The producer's audio or video enable state when it made the frame.
    bool enabled = true;
    // The AVFrame was lent by the frame pool of `index` and goes back there.
    bool pooled = false;
    // Audio: data[0] was allocated for this frame and is freed with it.
    bool ownsSamples = false;
    // Channel peaks in percent of full scale; -1 when not measured.
    double leftLevel = -1.0;
    double rightLevel = -1.0;
    // First mixed frame after the mixer's output restarted from an xrun.
    bool xrun = false;
};

using FramePtr = std::shared_ptr<Frame>;

} // namespace vx
