/*
 * Reads video frames that another process writes into a named shared memory block. After open maps
 * the block through the base handler, each readTo or deliver call takes it with claim, reads the
 * header fields once each, checks them with acceptHeader, copies or converts the pixels and gives
 * it back with release. deliver turns I420 into NV12 or YUY2 through the reader's own SwsCache.
 * Refusals are logged only when their text changes, and each success clears the last one so a
 * recurring fault is reported again.
 */
#include "SharedMemoryReader.h"

#include "MediaTool.h"
#include "logger.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>

namespace vx {

namespace {

// Each header field is read from the block exactly once: the writer is
// another process and may change it at any time.
template<typename T>
T loadField(const T &field)
{
    // The callers keep the loaded value in a local and use only that copy for both the check and
    // the copy.
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

// Claims the block for a copy: lowers `writable`, then looks again at
// `readable`. A writer raises `readable` only after looking at `writable`
// in the same order, so the two never both go ahead; when the writer got
// there first the claim is given back.
bool claim(VirtualCameraMemory *memory)
{
    // Sequentially consistent, so the lowered flag is visible to the writer before readable is
    // looked at again.
    StoreFlagSeqCst(memory->writable, 0);
    if (LoadFlagSeqCst(memory->readable))
        return true;
    StoreFlag(memory->writable, 1);
    return false;
}

void release(VirtualCameraMemory *memory)
{
    StoreFlag(memory->writable, 1);
}

} // namespace

SharedMemoryReader::SharedMemoryReader()
    : SharedMemoryHandler(&WriteLog)
    , cache_(std::make_unique<SwsCache>())
{
    VX_LOG("SharedMemoryReader ctor");
}

SharedMemoryReader::~SharedMemoryReader()
{
    VX_LOG("SharedMemoryReader dtor");
}

bool SharedMemoryReader::open()
{
    if (opened())
        return true;
    const std::string name = VirtualCameraMemoryName();
    // The descriptor goes into the base class's `mapping`, whose open decides success and gives
    // refusal() on failure.
    mapping = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (!SharedMemoryHandler::open()) {
        // Asked again for every frame: said once until the reason changes.
        if (!refusal().empty())
            refuse(refusal(), __func__);
        return false;
    }
    // After a success the next failure is logged even with the earlier reason.
    lastRefusal_.clear();
    VX_LOG("SharedMemoryReader::open success");
    return true;
}

bool SharedMemoryReader::isWriterAlive() const
{
    return opened() && LoadFlag(memory_->alive) != 0 && writerLockHeld();
}

bool SharedMemoryReader::isReadable() const
{
    return opened() && LoadFlag(memory_->readable) != 0;
}

void SharedMemoryReader::refuse(const std::string &reason, const char *function)
{
    // Two frames refused for the same header give one log line; a different header, or a success
    // between them, gives another.
    if (reason == lastRefusal_)
        return;
    lastRefusal_ = reason;
    WriteLog(reason, __FILE__, __LINE__, function);
}

bool SharedMemoryReader::acceptHeader(std::uint32_t width, std::uint32_t height, std::int32_t format,
                                      const char *function)
{
    // Sizes stop at INT_MAX because both are later cast to int; the frame must also fit the data
    // area.
    if (width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX && format == kSharedFrameFormatI420
        && SharedFrameBytes(width, height) <= kSharedFrameDataSize)
        return true;
    refuse("refused frame header: width=" + std::to_string(width) + " height=" + std::to_string(height)
               + " format=" + std::to_string(format),
           function);
    return false;
}

void SharedMemoryReader::checkTorn(const char *function) const
{
    // The acquire fence orders the pixel reads before this second look at readable.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!__atomic_load_n(&memory_->readable, __ATOMIC_RELAXED))
        WriteLog("BUG !memory_->readable", __FILE__, __LINE__, function);
}

bool SharedMemoryReader::readTo(SharedFrame *out)
{
    if (!opened()) {
        VX_LOG("!opened()");
        return false;
    }
    // A cheap look before claim, so without a frame writable is never touched.
    if (!LoadFlag(memory_->readable) || !out)
        return false;
    if (!claim(memory_))
        return false;
    const SharedFrame &frame = memory_->frame;
    const std::uint32_t width = loadField(frame.width);
    const std::uint32_t height = loadField(frame.height);
    const std::int32_t format = loadField(frame.format);
    if (!acceptHeader(width, height, format, __func__)) {
        release(memory_);
        return false;
    }
    out->width = width;
    out->height = height;
    out->format = format;
    for (int i = 0; i < 4; ++i)
        out->linesize[i] = loadField(frame.linesize[i]);
    // A 640 x 480 I420 picture gives 3 x (307200 / 2) = 460800 bytes, capped at the data area.
    const std::uint64_t bytes
        = std::min<std::uint64_t>(3 * ((static_cast<std::uint64_t>(width) * height) / 2), kSharedFrameDataSize);
    std::memcpy(out->data, frame.data, bytes);
    checkTorn(__func__);
    release(memory_);
    lastRefusal_.clear();
    return true;
}

bool SharedMemoryReader::deliver(std::uint8_t *dst, std::size_t len, std::pair<int, int> size, int dstFmt)
{
    if (!opened()) {
        VX_LOG("!opened()");
        return false;
    }
    const SharedFrame &frame = memory_->frame;
    if (!LoadFlag(memory_->readable) || !dst)
        return false;
    const std::uint32_t width = loadField(frame.width);
    const std::uint32_t height = loadField(frame.height);
    // Checked before the claim; widening to 64 bits keeps a width above INT_MAX from equalling a
    // negative int.
    if (static_cast<std::int64_t>(width) != size.first || static_cast<std::int64_t>(height) != size.second)
        return false;
    if (!claim(memory_))
        return false;
    const std::int32_t srcFmt = loadField(frame.format);
    // A frame of another size may have been completed between the size
    // test and the claim.
    if (loadField(frame.width) != width || loadField(frame.height) != height) {
        release(memory_);
        return false;
    }
    if (!acceptHeader(width, height, srcFmt, __func__)) {
        release(memory_);
        return false;
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const std::size_t luma = static_cast<std::size_t>(width) * height;

    // acceptHeader leaves srcFmt as I420 only, so an I420 destination takes this plain copy, cut
    // to len.
    if (dstFmt == srcFmt) {
        const std::uint64_t bytes
            = std::min<std::uint64_t>({3 * (static_cast<std::uint64_t>(luma) / 2), len, kSharedFrameDataSize});
        std::memcpy(dst, frame.data, bytes);
        release(memory_);
        lastRefusal_.clear();
        return true;
    }

    bool made = false;
    // `made` is true only when the cache built a new context, so this line is logged once per
    // change of size or formats.
    SwsContext *context = cache_->obtain(w, h, srcFmt, w, h, dstFmt, &made);
    if (made) {
        VX_LOG("deliver sws context created: srcFmt=" + std::to_string(srcFmt) + " dstFmt=" + std::to_string(dstFmt)
               + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    if (!context) {
        VX_LOG("deliver sws context is null");
        release(memory_);
        return false;
    }
    if (srcFmt != kSharedFrameFormatI420) {
        VX_LOG("deliver: unsupported srcFmt=" + std::to_string(srcFmt));
        release(memory_);
        return false;
    }
    // The Y plane, then U and V of (w / 2) x (h / 2) each; for 640 x 480, U starts at 307200 and V
    // at 384000.
    const std::uint8_t *srcPlanes[4]
        = {frame.data, frame.data + luma, frame.data + luma + static_cast<std::size_t>(w / 2) * (h / 2), nullptr};
    const int srcStrides[4] = {w, w / 2, w / 2, 0};
    std::uint8_t *dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
    int dstStrides[4] = {0, 0, 0, 0};
    // NV12 is the Y plane then one interleaved UV plane, both with rows of w bytes; YUY2 is one
    // plane of 2 bytes per pixel.
    if (dstFmt == kPixelFormatNV12) {
        dstPlanes[1] = dst + luma;
        dstStrides[0] = dstStrides[1] = w;
    } else if (dstFmt == kPixelFormatYUY2) {
        dstStrides[0] = 2 * w;
    } else {
        VX_LOG("deliver: unsupported dstFmt=" + std::to_string(dstFmt));
        release(memory_);
        return false;
    }
    // The conversion writes whole chroma pairs: it needs even sizes and a
    // destination that holds the whole picture.
    if (w % 2 != 0 || h % 2 != 0 || len < FrameSize(dstFmt, w, h)) {
        refuse("deliver: destination refused: " + std::to_string(width) + "x" + std::to_string(height)
                   + " dstFmt=" + std::to_string(dstFmt) + " len=" + std::to_string(len),
               __func__);
        release(memory_);
        return false;
    }
    sws_scale(context, srcPlanes, srcStrides, 0, h, dstPlanes, dstStrides);
    checkTorn(__func__);
    release(memory_);
    lastRefusal_.clear();
    return true;
}

unsigned SharedMemoryReader::fps() const
{
    // Without a mapped block the reader reports 30 frames per second.
    if (!memory_) {
        VX_LOG("memory_ nullptr");
        return 30;
    }
    return loadField(memory_->fps);
}

std::pair<int, int> SharedMemoryReader::inputResolution() const
{
    if (!memory_) {
        VX_LOG("inputResolution memory_ nullptr");
        return {0, 0};
    }
    return {loadField(memory_->inputWidth), loadField(memory_->inputHeight)};
}

} // namespace vx
