/*
 * Creates and fills the shared frame block that the virtual camera reads. open obtains a POSIX
 * shared memory object owned by this user, gives it the expected size, takes the writer lock and
 * maps it through the base handler. writeFrame copies I420 frames into it under a handshake of the
 * flags alive, writable and readable, which readers use too. close lowers the flags and unmaps
 * without unlinking. setInputResolution and setFps publish metadata with relaxed atomic stores.
 */
#include "SharedMemoryWriter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// The format value stored in the block must equal FFmpeg's enum, so a reader that compares it with
// kSharedFrameFormatI420 recognises the frames.
static_assert(vx::kSharedFrameFormatI420 == AV_PIX_FMT_YUV420P);

namespace vx {

namespace {

// Relaxed atomic stores keep a reader in another process from seeing torn values; ordering against
// the data comes from the flag stores and the fence.
template<typename T>
void storeField(T &field, T value)
{
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}

} // namespace

bool SharedMemoryWriter::open()
{
    // When already open, creation is skipped and only the flags are raised again.
    if (!opened()) {
        // Drops the reason of an earlier refusal before a new attempt.
        refusal_.clear();
        const std::string name = VirtualCameraMemoryName();
        // Without O_EXCL this opens an existing object or creates a new one, with mode 0600.
        int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        struct stat info = {};
        // fstat supplies the owner and the size; an object of another user is closed and refused.
        if (::fstat(fd, &info) != 0 || !ownedByThisUser(info)) {
            ::close(fd);
            return false;
        }
        // A block of another size is a leftover (an older build, a creation
        // cut short) that no reader can map: it gives way to a new one.
        // Readers that hold the old object keep their mapping of it.
        if (info.st_size != 0 && info.st_size != static_cast<off_t>(kVirtualCameraMemorySize)) {
            ::close(fd);
            ::shm_unlink(name.c_str());
            // O_EXCL makes this fail if another process recreated the name after the unlink,
            // instead of sharing that object.
            fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            // Forces the ftruncate below for the fresh object.
            info.st_size = 0;
        }
        // A new object has size 0: it becomes the zero-filled block.
        const bool usable = (info.st_size != 0 || ::ftruncate(fd, kVirtualCameraMemorySize) == 0)
            && ::fchmod(fd, 0600) == 0;
        // Stored before takeWriterLock runs; reset to -1 on failure, so the other methods treat
        // the writer as not open.
        mapping = fd;
        if (!usable || !takeWriterLock()) {
            ::close(fd);
            mapping = -1;
            return false;
        }
        if (!SharedMemoryHandler::open())
            return false;
    }
    // No frame is announced yet, so readable stays low until writeFrame completes one.
    StoreFlag(memory_->alive, 1);
    StoreFlag(memory_->writable, 1);
    StoreFlag(memory_->readable, 0);
    return opened();
}

void SharedMemoryWriter::close()
{
    // Does nothing when not open.
    if (mapping < 0 || !memory_)
        return;
    // The flags drop before unmapping, so readers see the writer leave; the object itself stays
    // for the next writer.
    StoreFlag(memory_->alive, 0);
    StoreFlag(memory_->writable, 0);
    StoreFlag(memory_->readable, 0);
    SharedMemoryHandler::close();
}

bool SharedMemoryWriter::writeFrame(const AVFrame *frame)
{
    // writable is low while a reader is copying, since the reader lowers it first.
    if (!frame || mapping < 0 || !memory_ || !LoadFlag(memory_->writable))
        return false;
    const int width = frame->width;
    const int height = frame->height;
    // The size check bounds the copy by the data area: a frame too large for it is refused.
    if (frame->format != AV_PIX_FMT_YUV420P || width <= 0 || height <= 0 || !frame->data[0] || !frame->data[1]
        || !frame->data[2] || SharedFrameBytes(width, height) > kSharedFrameDataSize)
        return false;
    // A 1920 x 1080 frame has 960 x 540 chroma planes.
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;

    // Lower `readable` before touching the frame, then look at `writable`
    // again: a reader lowers `writable` before it looks at `readable`, so
    // one of the two always sees the other and backs off.
    const std::uint8_t wasReadable = LoadFlag(memory_->readable);
    // Sequentially consistent store and load, so this pair and the reader's opposite pair cannot
    // both miss each other.
    StoreFlagSeqCst(memory_->readable, 0);
    if (!LoadFlagSeqCst(memory_->writable)) {
        // Restores the previous state, so a frame that was already complete stays readable for the
        // reader that is copying it.
        StoreFlag(memory_->readable, wasReadable);
        return false;
    }
    // Keeps the flag change ahead of the frame writes that follow.
    std::atomic_thread_fence(std::memory_order_release);

    SharedFrame &stored = memory_->frame;
    storeField(stored.width, static_cast<std::uint32_t>(width));
    storeField(stored.height, static_cast<std::uint32_t>(height));
    storeField(stored.format, static_cast<std::int32_t>(frame->format));

    // For 1920 x 1080, luma is 2,073,600 bytes and each chroma plane 518,400, so u starts at
    // offset 2,073,600 and v at 2,592,000.
    const std::size_t lumaBytes = static_cast<std::size_t>(width) * height;
    const std::size_t chromaBytes = static_cast<std::size_t>(halfWidth) * halfHeight;
    std::uint8_t *y = stored.data;
    std::uint8_t *u = y + lumaBytes;
    std::uint8_t *v = u + chromaBytes;
    // Packed planes: the source line sizes equal the plane widths, with no padding.
    if (frame->linesize[0] == width && frame->linesize[1] == halfWidth && frame->linesize[2] == halfWidth) {
        // Packed planes: one block copy each, of exactly the sizes at which
        // readers look for them.
        for (int i = 0; i < 4; ++i)
            storeField(stored.linesize[i], static_cast<std::int32_t>(frame->linesize[i]));
        std::memcpy(y, frame->data[0], lumaBytes);
        std::memcpy(u, frame->data[1], chromaBytes);
        std::memcpy(v, frame->data[2], chromaBytes);
    } else {
        // Records the packed line sizes that the row copies below produce, not the padded source
        // strides.
        storeField(stored.linesize[0], static_cast<std::int32_t>(width));
        storeField(stored.linesize[1], static_cast<std::int32_t>(halfWidth));
        storeField(stored.linesize[2], static_cast<std::int32_t>(halfWidth));
        // Copies row by row, dropping each source row's padding.
        for (int row = 0; row < height; ++row)
            std::memcpy(y + static_cast<std::size_t>(row) * width,
                        frame->data[0] + static_cast<std::ptrdiff_t>(row) * frame->linesize[0], width);
        for (int row = 0; row < halfHeight; ++row) {
            std::memcpy(u + static_cast<std::size_t>(row) * halfWidth,
                        frame->data[1] + static_cast<std::ptrdiff_t>(row) * frame->linesize[1], halfWidth);
            std::memcpy(v + static_cast<std::size_t>(row) * halfWidth,
                        frame->data[2] + static_cast<std::ptrdiff_t>(row) * frame->linesize[2], halfWidth);
        }
    }
    // Raised last, so a reader only sees a frame whose data is complete.
    StoreFlag(memory_->readable, 1);
    return true;
}

void SharedMemoryWriter::setInputResolution(std::pair<int, int> size)
{
    if (!memory_)
        return;
    // Plain relaxed stores, guarded by no flag; a reader may see width and height from different
    // calls.
    storeField(memory_->inputWidth, static_cast<std::int32_t>(size.first));
    storeField(memory_->inputHeight, static_cast<std::int32_t>(size.second));
}

void SharedMemoryWriter::setFps(unsigned fps)
{
    if (!memory_)
        return;
    // Relaxed store, with no flag guarding it.
    storeField(memory_->fps, static_cast<std::uint32_t>(fps));
}

} // namespace vx
