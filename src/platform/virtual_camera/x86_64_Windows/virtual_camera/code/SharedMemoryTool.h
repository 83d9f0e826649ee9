#pragma once

// The virtual camera's frame block: the one definition of its name, size and
// layout, shared by the program, which creates and writes it
// (vx::SharedMemoryWriter), and the filter library, which opens and reads it
// (vx::SharedMemoryReader). Three flag bytes at its start are the only
// synchronisation between the two processes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct stat;

namespace vx {

// The block's name; a POSIX shared-memory object "/" + name + "." + the
// effective user id. The block belongs to the user's session, while the
// shared-memory namespace is machine-wide: each user has a name of their own.
inline constexpr char kVirtualCameraMemoryName[] = "TAVRO STUDIO Virtual Camera";
// Environment variable that replaces the name exactly (read by both sides),
// so that tests never share a block with each other or with a running
// program.
inline constexpr char kVirtualCameraMemoryNameVariable[] = "TAVRO_VCAM_MEMORY_NAME";

inline constexpr std::size_t kSharedFrameDataSize = 12533760; // 0xBF4000
inline constexpr std::size_t kVirtualCameraMemorySize = 12533804; // 0xBF402C

// FFmpeg number of planar YUV 4:2:0, the only layout the program writes.
inline constexpr std::int32_t kSharedFrameFormatI420 = 0;

static_assert(std::endian::native == std::endian::little, "the block's integers are little-endian");

// One frame: header, planes back to back (Y, then U and V at truncated
// halves), strides. A reader's private copy has the same layout.
struct SharedFrame
{
    std::uint32_t width;
    std::uint32_t height;
    std::int32_t format;
    std::uint8_t data[kSharedFrameDataSize];
    std::int32_t linesize[4];
};
static_assert(sizeof(SharedFrame) == 12533788);
static_assert(offsetof(SharedFrame, width) == 0x0 && offsetof(SharedFrame, height) == 0x4);
static_assert(offsetof(SharedFrame, format) == 0x8 && offsetof(SharedFrame, data) == 0xC);
static_assert(offsetof(SharedFrame, linesize) == 0xBF400C);

struct VirtualCameraMemory
{
    std::uint8_t alive; // 1 while a writer has the block open
    std::uint8_t readable; // 1 while a complete frame is in the block
    std::uint8_t writable; // non-zero while the writer may start a frame
    std::uint8_t reserved;
    SharedFrame frame;
    std::int32_t inputWidth;
    std::int32_t inputHeight;
    std::uint32_t fps;
};
static_assert(sizeof(VirtualCameraMemory) == kVirtualCameraMemorySize);
static_assert(offsetof(VirtualCameraMemory, alive) == 0x0 && offsetof(VirtualCameraMemory, readable) == 0x1);
static_assert(offsetof(VirtualCameraMemory, writable) == 0x2 && offsetof(VirtualCameraMemory, reserved) == 0x3);
static_assert(offsetof(VirtualCameraMemory, frame) == 0x4);
static_assert(offsetof(VirtualCameraMemory, frame) + offsetof(SharedFrame, data) == 0x10);
static_assert(offsetof(VirtualCameraMemory, frame) + offsetof(SharedFrame, linesize) == 0xBF4010);
static_assert(offsetof(VirtualCameraMemory, inputWidth) == 0xBF4020);
static_assert(offsetof(VirtualCameraMemory, inputHeight) == 0xBF4024);
static_assert(offsetof(VirtualCameraMemory, fps) == 0xBF4028);

// Bytes of a w x h frame in the block: Y plus two chroma planes of
// (w/2) x (h/2), computed in 64 bits.
constexpr std::uint64_t SharedFrameBytes(std::uint64_t width, std::uint64_t height)
{
    return width * height + 2 * (width / 2) * (height / 2);
}

// The POSIX name of the block: "/" followed by the name from
// kVirtualCameraMemoryNameVariable when that is set to a usable name,
// otherwise kVirtualCameraMemoryName, "." and the effective user id.
std::string VirtualCameraMemoryName();

// The flag bytes are shared with another process: each side reads the flag
// it tests with acquire order and writes the flag that publishes its work
// with release order; the store that claims the block and the load that
// checks the other side (see the reader and writer) are sequentially
// consistent so that a writer and a reader never both go ahead.
inline std::uint8_t LoadFlag(const std::uint8_t &flag)
{
    return __atomic_load_n(&flag, __ATOMIC_ACQUIRE);
}
inline std::uint8_t LoadFlagSeqCst(const std::uint8_t &flag)
{
    return __atomic_load_n(&flag, __ATOMIC_SEQ_CST);
}
inline void StoreFlag(std::uint8_t &flag, std::uint8_t value)
{
    __atomic_store_n(&flag, value, __ATOMIC_RELEASE);
}
inline void StoreFlagSeqCst(std::uint8_t &flag, std::uint8_t value)
{
    __atomic_store_n(&flag, value, __ATOMIC_SEQ_CST);
}

// Owns the mapping of the block. Writer and reader differ in how they obtain
// it; mapping, unmapping and the checks before mapping are common.
class SharedMemoryHandler
{
public:
    // Receives the handler's trace lines; the reader passes the filter's
    // log, the writer nothing (its caller logs).
    using Trace = void (*)(std::string_view message, const char *file, unsigned line, const char *function);

    virtual ~SharedMemoryHandler();
    virtual bool opened() const;
    virtual bool open();
    virtual void close();

    // Why the last open refused the block it found (another user's, or of
    // another size); empty after an open that succeeded or found none.
    const std::string &refusal() const { return refusal_; }

    SharedMemoryHandler(const SharedMemoryHandler &) = delete;
    SharedMemoryHandler &operator=(const SharedMemoryHandler &) = delete;

protected:
    explicit SharedMemoryHandler(Trace trace = nullptr);

    void trace(std::string_view message, const char *file, unsigned line, const char *function) const;

    // Whether a writer holds the block open: every open writer keeps a shared
    // lock on it, which a process that ends for any reason gives up.
    bool writerLockHeld() const;
    // Takes the writer's shared lock on `mapping`.
    bool takeWriterLock();
    // Whether the object is this user's; otherwise sets the refusal.
    bool ownedByThisUser(const struct stat &info);

    std::string refusal_;

    int mapping = -1; // descriptor of the shared-memory object, -1 when closed
    VirtualCameraMemory *memory_ = nullptr;

private:
    Trace trace_;
};

} // namespace vx
