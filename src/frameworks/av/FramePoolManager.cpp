/*
 * Lends YUV420P frames out of per-index pools of preallocated picture buffers and takes each
 * buffer back when FFmpeg drops the last reference to the frame that borrowed it. getFrame finds
 * or creates the pool for an index under mapMutex_ and asks it to lend. The lent frame's buf[0]
 * carries a Ticket, and releaseBuffer, run on whichever thread unrefs last, uses it to put the
 * buffer back on the pool's free list, or to free it when the pool is gone or refill has moved the
 * generation on. A detached thread discards pools that have not lent for kIdleLimit. Where both
 * locks are held, mapMutex_ is taken before a pool's mutex_.
 */
#include "FramePoolManager.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "ffmpeg_compat.h"

#include <mutex>

// The opaque pointer of a lent frame's AVBufferRef. The pool is held weakly so a lent frame does
// not keep a discarded pool alive, and the generation records the pool's generation_ at lend time.
struct FramePool::Ticket
{
    std::weak_ptr<FramePool> pool;
    std::int64_t generation = 0;
    AVFrame *buffer = nullptr;
};

// For the manager's 3840x3840 YUV420P pools with alignment 1, bufferSize_ is 14,745,600 luma bytes
// plus 2 × 3,686,400 chroma bytes, or 22,118,400 bytes per buffer.
FramePool::FramePool(int width, int height, int format, int capacity)
    : width_(width)
    , height_(height)
    , capacity_(capacity)
    , format_(format)
    , bufferSize_(av_image_get_buffer_size(static_cast<AVPixelFormat>(format), width, height, 1))
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A buffer that cannot be allocated is skipped without an error, so a pool may start with
    // fewer than capacity_ buffers.
    for (int i = 0; i < capacity_; ++i) {
        if (AVFrame *buffer = newTemplate())
            freeBuffers_.push_back(buffer);
    }
    lastUse_ = std::chrono::steady_clock::now();
}

// Only free buffers are released here; buffers still lent out are freed later by releaseBuffer,
// whose weak pointer no longer locks.
FramePool::~FramePool()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (AVFrame *buffer : freeBuffers_)
        freeTemplate(buffer);
    freeBuffers_.clear();
}

// av_image_alloc makes one block starting at data[0] that holds every plane at full width, which
// is why freeTemplate releases the block through data[0] alone.
AVFrame *FramePool::newTemplate() const
{
    AVFrame *buffer = av_frame_alloc();
    if (!buffer)
        return nullptr;
    buffer->width = width_;
    buffer->height = height_;
    buffer->format = format_;
    if (av_image_alloc(buffer->data, buffer->linesize, width_, height_, static_cast<AVPixelFormat>(format_), 1) < 0) {
        av_frame_free(&buffer);
        return nullptr;
    }
    return buffer;
}

void FramePool::freeTemplate(AVFrame *frame)
{
    av_freep(&frame->data[0]);
    av_frame_free(&frame);
}

AVFrame *FramePool::lend(int width, int height)
{
    AVFrame *buffer = nullptr;
    std::int64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastUse_ = std::chrono::steady_clock::now();
        if (freeBuffers_.empty())
            return nullptr;
        // The buffer returned last is the one most likely still in the
        // cache: handing the buffers out in turn would make every copy into
        // a frame write memory that has long left it.
        buffer = freeBuffers_.back();
        freeBuffers_.pop_back();
        generation = generation_;
    }
    // Undoes the pop when a later step fails, so a failed lend costs the pool no buffer.
    auto giveBack = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        freeBuffers_.push_back(buffer);
    };

    AVFrame *frame = av_frame_alloc();
    if (!frame) {
        giveBack();
        return nullptr;
    }
    frame->width = width;
    frame->height = height;
    frame->format = format_;
    // The three planes point into the template's block, so each one keeps room for a full
    // 3840-wide plane whatever size is requested.
    for (int plane = 0; plane < 3; ++plane)
        frame->data[plane] = buffer->data[plane];
    // Rows are packed at the requested width. For a width of 1920 the line sizes are 1920, 960 and
    // 960, which fit inside the template's planes because getFrame refuses widths over
    // kBufferWidth.
    frame->linesize[0] = width;
    frame->linesize[1] = width / 2;
    frame->linesize[2] = width / 2;

    auto *ticket = new Ticket{weak_from_this(), generation, buffer};
    // buf[0] spans the whole block at bufferSize_, so other code can bound writes by it. When its
    // reference count reaches zero, FFmpeg calls releaseBuffer with the ticket.
    frame->buf[0] = av_buffer_create(buffer->data[0], static_cast<std::size_t>(bufferSize_), &FramePool::releaseBuffer,
                                     ticket, 0);
    if (!frame->buf[0]) {
        delete ticket;
        av_frame_free(&frame);
        giveBack();
        return nullptr;
    }
    return frame;
}

void FramePool::releaseBuffer(void *opaque, std::uint8_t *)
{
    auto *ticket = static_cast<Ticket *>(opaque);
    if (const std::shared_ptr<FramePool> pool = ticket->pool.lock()) {
        std::lock_guard<std::mutex> lock(pool->mutex_);
        // A ticket from before the last refill finds a newer generation_, and its buffer is freed
        // instead of rejoining the pool.
        if (ticket->generation == pool->generation_)
            pool->freeBuffers_.push_back(ticket->buffer);
        else
            freeTemplate(ticket->buffer);
    } else {
        freeTemplate(ticket->buffer);
    }
    delete ticket;
}

// Example: with a capacity of 16 and 5 buffers lent, 11 are free, so missing is 5 and 5 new
// buffers are made. The 5 old ones are freed when they come back, so the free list stays at 16.
void FramePool::refill()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    const int missing = capacity_ - static_cast<int>(freeBuffers_.size());
    for (int i = 0; i < missing; ++i) {
        if (AVFrame *buffer = newTemplate())
            freeBuffers_.push_back(buffer);
    }
}

std::chrono::steady_clock::time_point FramePool::lastUse() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastUse_;
}

FramePoolManager *FramePoolManager::getInstance()
{
    // Never destroyed: frames may come back from any thread until the end.
    static FramePoolManager *instance = new FramePoolManager;
    return instance;
}

FramePoolManager::FramePoolManager()
{
    // The thread captures this, which is never destroyed, and runs for the life of the process.
    cleanupThread_ = std::thread([this] { cleanupLoop(); });
    cleanupThread_.detach();
}

void FramePoolManager::cleanupLoop()
{
    setCurrentThreadName("[AV][FramePool cleanup]");
    for (;;) {
        std::this_thread::sleep_for(kCleanupInterval);
        discardIdlePools(std::chrono::steady_clock::now());
    }
}

// Erasing drops only the map's reference. A pool copied out by returnFrame or topUpPool lives
// until that copy goes, and its lent buffers are freed as they return. Idleness counts from the
// last lend call, including calls that found no free buffer.
void FramePoolManager::discardIdlePools(std::chrono::steady_clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mapMutex_);
    for (auto it = indexFramePoolMap_.begin(); it != indexFramePoolMap_.end();) {
        if (now - it->second->lastUse() >= kIdleLimit)
            it = indexFramePoolMap_.erase(it);
        else
            ++it;
    }
}

AVFrame *FramePoolManager::getFrame(unsigned index, int width, int height)
{
    if (index == 0 || width <= 0 || height <= 0)
        return nullptr;
    // Rows are packed at the requested width inside the buffers: a larger
    // picture would be written past them.
    if (width > kBufferWidth || height > kBufferHeight)
        return nullptr;
    std::lock_guard<std::mutex> lock(mapMutex_);
    auto it = indexFramePoolMap_.find(index);
    if (it == indexFramePoolMap_.end()) {
        // Every pool is sized to the largest allowed picture, whatever size its first request asks
        // for.
        auto pool = std::make_shared<FramePool>(kBufferWidth, kBufferHeight, AV_PIX_FMT_YUV420P, kCapacity);
        it = indexFramePoolMap_.emplace(index, std::move(pool)).first;
        log("[FramePool] Allocated frame for <unique-index> " + std::to_string(index));
    }
    return it->second->lend(width, height);
}

// av_frame_free drops buf[0], and that sends the buffer back through releaseBuffer. The pool
// lookup only decides whether the missing-pool message is logged.
void FramePoolManager::returnFrame(unsigned index, AVFrame *frame)
{
    if (index == 0) {
        log("[FramePool] index < 1 " + std::to_string(index));
        return;
    }
    if (!frame || frame->width <= 0 || frame->height <= 0) {
        log("[FramePool] !frame || frame->width <= 0 || frame->height <= 0 " + std::to_string(index));
        if (!frame)
            log("FramePoolManager::returnFrame frame nullptr");
        else
            log("FramePoolManager::returnFrame w,h:" + std::to_string(frame->width) + " " +
                std::to_string(frame->height));
        return;
    }
    std::shared_ptr<FramePool> pool;
    {
        std::lock_guard<std::mutex> lock(mapMutex_);
        const auto it = indexFramePoolMap_.find(index);
        if (it != indexFramePoolMap_.end())
            pool = it->second;
    }
    if (!pool)
        log("[FramePool] pool for index not found, freeing frame directly " + std::to_string(index));
    av_frame_free(&frame);
}

void FramePoolManager::topUpPool(unsigned index)
{
    // The pool is copied out so that refill runs without mapMutex_ held.
    std::shared_ptr<FramePool> pool;
    {
        std::lock_guard<std::mutex> lock(mapMutex_);
        if (index == 0 || indexFramePoolMap_.empty())
            return;
        const auto it = indexFramePoolMap_.find(index);
        if (it == indexFramePoolMap_.end()) {
            log("[FramePool] indexFramePoolMap_.find(index) failed " + std::to_string(index));
            return;
        }
        pool = it->second;
    }
    pool->refill();
}

void FramePoolManager::setLogger(const std::function<void(const std::string &)> &logger)
{
    std::lock_guard<std::mutex> lock(loggerMutex_);
    logger_ = logger;
}

void FramePoolManager::log(const std::string &message)
{
    // The logger runs with loggerMutex_ held, so calls to it are serialised across threads.
    std::lock_guard<std::mutex> lock(loggerMutex_);
    if (logger_)
        logger_(message);
}
