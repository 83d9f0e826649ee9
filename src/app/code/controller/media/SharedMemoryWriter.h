#pragma once

#include "SharedMemoryTool.h"

#include <utility>

struct AVFrame;

namespace vx {

// The program's side of the virtual camera's frame block: creates the block
// (readable and writable by this user only), announces the canvas and copies
// each canvas frame into it. Reports failures by its results only; its
// caller logs.
class SharedMemoryWriter : public SharedMemoryHandler
{
public:
    SharedMemoryWriter() = default;

    // Creates the block or obtains the existing one of that name, maps it and
    // raises `alive` and `writable`. The block is left in place on close, so
    // a reader that keeps it sees the next writer without reopening. Another
    // user's object is refused (see refusal()); one of this user's of
    // another size is replaced.
    bool open() override;
    // Lowers the three flags, then unmaps; does nothing when not open.
    void close() override;

    // Copies one planar YUV 4:2:0 frame; false (and the block untouched) for
    // a missing block, a frame that is not three-plane 4:2:0 or does not fit
    // the data area, or while a reader is copying.
    bool writeFrame(const AVFrame *frame);
    void setInputResolution(std::pair<int, int> size);
    void setFps(unsigned fps);
};

} // namespace vx
