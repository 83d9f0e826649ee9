#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// A byte ring that is filled in pieces of any length and emptied as
// fixed-size frames ("fragments") handed out by pointer, without a copy.
// Every byte passes three marks in ring order: written, handed out as part of
// a fragment, discarded. A handed-out frame stays untouched until it is
// discarded, because a write never reaches bytes that are still counted as
// used; frames are discarded oldest first.
class FragmentedRingBuffer
{
public:
    // Called after every write with the notification id and the used byte
    // count.
    using WriteCallback = std::function<void(int, std::uint32_t &)>;

    // A buffer of frameCount frames of frameSize bytes. Either 0, or storage
    // that cannot be had, leaves a buffer without room that refuses every
    // write.
    FragmentedRingBuffer(std::uint32_t frameSize, std::uint32_t frameCount);
    // A buffer of capacity bytes without a frame size; fragments need
    // setFrameSize first.
    explicit FragmentedRingBuffer(std::uint32_t capacity);
    ~FragmentedRingBuffer();

    FragmentedRingBuffer(const FragmentedRingBuffer &) = delete;
    FragmentedRingBuffer &operator=(const FragmentedRingBuffer &) = delete;

    // len, or all bits set (null source, or not enough room: nothing is
    // written then).
    std::uint32_t write(const std::uint8_t *src, std::uint32_t len);
    // Where the next write of up to maxLen bytes goes, as one run, so that
    // the caller can produce its bytes there instead of copying them in:
    // bytes that would pass the end of the storage land in the spare frame
    // behind it, which commitWrite moves to the start. Null when maxLen does
    // not fit the free room (or the spare frame). Only the ring's one writer
    // asks, and nothing resets the ring before its commitWrite.
    std::uint8_t *writePlace(std::uint32_t maxLen);
    // Counts len bytes (at most the maxLen writePlace was asked for) produced
    // at that place as written, as write would have.
    void commitWrite(std::uint32_t len);
    // The next whole frame of written data, or null when less than a frame
    // waits or (pastEnd set) when the frame would run past the end of the
    // storage, which only a capacity of no whole number of frames allows.
    std::uint8_t *getNextFragmentedPtr(bool *pastEnd = nullptr);
    // The oldest byte still held, when at least len bytes are held.
    std::uint8_t *peekDiscardPtr(std::uint32_t len);
    // Releases len bytes of handed-out frames, oldest first; all bits set
    // when fewer are handed out.
    std::uint32_t discard(std::uint32_t len);
    // Drops len held bytes, oldest first, whether handed out or not.
    void skip(std::uint32_t len);
    // Copies up to len of the oldest held bytes without releasing them; all
    // bits set for a null destination.
    std::uint32_t read(std::uint8_t *dst, std::uint32_t len);
    // Forgets every byte; the storage stays.
    void reset();
    // Adopts storage of the caller's (which stays the caller's) and forgets
    // every byte; -1 for null storage or a capacity of 0.
    int setBuffer(std::uint8_t *storage, std::uint32_t capacity);
    // Frees the storage; the buffer then holds nothing.
    void release();

    void setWriteCallback(int notifyId, WriteCallback callback);
    void setFrameSize(std::uint32_t frameSize);
    std::uint32_t getFrameSize() const;
    std::uint32_t getUsedSize() const;
    std::uint32_t getFragmentedSize() const;
    std::uint32_t getCapacity() const;

private:
    // Counts len bytes at the write position as written and returns the
    // callback to call once the lock is released.
    void advanceWriteLocked(std::uint32_t len, WriteCallback &callback, int &id, std::uint32_t &used);
    void notifyWritten(const WriteCallback &callback, int id, std::uint32_t used);
    void resetLocked();
    void freeStorageLocked();
    void advanceDiscardLocked(std::uint32_t len);

    mutable std::mutex mutex_;
    std::uint8_t *buffer_ = nullptr;
    bool ownsBuffer_ = false;
    std::uint32_t capacity_ = 0;
    std::uint32_t writePos_ = 0;
    std::uint32_t discardPos_ = 0;
    std::uint32_t fragPos_ = 0;
    std::uint32_t usedBytes_ = 0;
    std::uint32_t fragBytes_ = 0;
    // Handed out and not yet discarded. The two positions alone cannot tell
    // a whole capacity handed out from nothing handed out.
    std::uint32_t handedOutBytes_ = 0;
    std::uint32_t frameSize_ = 0;
    // Storage behind the capacity that a run from writePlace may reach.
    std::uint32_t spare_ = 0;
    int notifyId_ = 0;
    WriteCallback writeCallback_;
};

// A FIFO of pointers with a maximum count, for a producer that may wait for
// room and a consumer that waits for data; abort releases both.
template <typename T>
class BoundedPointerQueue
{
public:
    BoundedPointerQueue() = default;
    ~BoundedPointerQueue() { freeNodes(); }

    BoundedPointerQueue(const BoundedPointerQueue &) = delete;
    BoundedPointerQueue &operator=(const BoundedPointerQueue &) = delete;

    void init(std::size_t maxCount)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        freeNodes();
        max_ = maxCount;
        running_ = true;
    }

    // Waits while the queue is full and running; false when it stopped
    // running without room.
    bool push(T *item)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        notFull_.wait(lock, [this] { return count_ < max_ || !running_; });
        if (count_ >= max_)
            return false;
        append(item);
        notEmpty_.notify_one();
        return true;
    }

    // Never waits: a full queue gives up to five of its oldest entries back
    // to the caller (oldest first) to make room.
    std::vector<T *> pushDropping(T *item)
    {
        std::vector<T *> dropped;
        std::lock_guard<std::mutex> lock(mutex_);
        if (max_ == 0)
            return dropped;
        if (count_ >= max_) {
            for (int i = 0; i < kMaxDrop && head_; ++i)
                dropped.push_back(takeHead());
        }
        append(item);
        notEmpty_.notify_one();
        return dropped;
    }

    // Waits while the queue is empty and running; null when it stopped
    // running empty.
    T *pop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        notEmpty_.wait(lock, [this] { return head_ != nullptr || !running_; });
        if (!head_)
            return nullptr;
        T *item = takeHead();
        notFull_.notify_one();
        return item;
    }

    void abort()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        notEmpty_.notify_one();
        notFull_.notify_one();
    }

    // Forgets every entry (the pointers stay their owners') and runs again.
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        freeNodes();
        running_ = true;
        notFull_.notify_one();
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    bool empty() const { return size() == 0; }
    bool full() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_ >= max_;
    }

private:
    struct Node
    {
        T *item = nullptr;
        Node *next = nullptr;
    };

    static constexpr int kMaxDrop = 5;

    void append(T *item)
    {
        Node *node = new Node{item, nullptr};
        if (tail_)
            tail_->next = node;
        else
            head_ = node;
        tail_ = node;
        ++count_;
    }

    T *takeHead()
    {
        Node *node = head_;
        head_ = node->next;
        if (!head_)
            tail_ = nullptr;
        --count_;
        T *item = node->item;
        delete node;
        return item;
    }

    void freeNodes()
    {
        while (head_) {
            Node *next = head_->next;
            delete head_;
            head_ = next;
        }
        tail_ = nullptr;
        count_ = 0;
    }

    mutable std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    Node *head_ = nullptr;
    Node *tail_ = nullptr;
    std::size_t count_ = 0;
    std::size_t max_ = 0;
    bool running_ = false;
};
