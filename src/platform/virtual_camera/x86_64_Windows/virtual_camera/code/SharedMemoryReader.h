#pragma once

#include "SharedMemoryTool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vx {

class SwsCache;

// The filter's side of the frame block: opens the block the program created,
// reports the announced canvas and takes the newest complete frame out of it.
// Not thread-safe: its filter serialises every call.
class SharedMemoryReader : public SharedMemoryHandler
{
public:
    SharedMemoryReader();
    ~SharedMemoryReader() override;

    // Opens the existing block; false while no writer has created it.
    bool open() override;

    // A writer has the block open: its `alive` flag is set and the writer is
    // still running.
    bool isWriterAlive() const;
    bool isReadable() const;

    // Copies the stored frame record into `out`.
    bool readTo(SharedFrame *out);
    // Writes the stored frame into `dst` (capacity `len` bytes) in `dstFmt`
    // (I420 as is, NV12 or YUY2 converted) when it has exactly `size`.
    bool deliver(std::uint8_t *dst, std::size_t len, std::pair<int, int> size, int dstFmt);

    // The announced frame rate; 30 without a block.
    unsigned fps() const;
    // The announced canvas size; (0, 0) without a block.
    std::pair<int, int> inputResolution() const;

private:
    // Whether a frame header can be read: positive size, I420, within the
    // data area. A refused header is logged once until a good one comes.
    bool acceptHeader(std::uint32_t width, std::uint32_t height, std::int32_t format, const char *function);
    void refuse(const std::string &reason, const char *function);
    // After a copy: whether the writer began a frame meanwhile.
    void checkTorn(const char *function) const;

    std::unique_ptr<SwsCache> cache_;
    std::string lastRefusal_;
};

} // namespace vx
