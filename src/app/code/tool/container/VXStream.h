#pragma once

#include "app/code/controller/media/VXStreamSender.h"
#include "app/code/tool/container/ThreadSafeQueue.h"
#include "app/code/tool/thread/ThreadUtils.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

namespace vx {

// The input of a consumer: a bounded queue that producers send to and that
// one consumer thread drains into a handler. Made with std::make_shared and
// owned by its consumer; producers hold it through a strong_ptr handle.
//
// Items sent while the stream is stopped wait in the queue (up to its bound)
// and reach the handler of the next start, unless stop or clear discards them.
// A stream that is never started has no thread; its owner may drain
// getQueue() itself.
template <typename T>
class Stream : public StreamSender<T>
{
public:
    using Handler = std::function<void(T &&)>;

    Stream() = default;
    ~Stream() override { stop(); }

    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // Runs on the sender's thread; notify is called after the queue's lock
    // is released, so it may use the stream.
    void send(const T &item) override
    {
        queue.push(item);
        if (notify)
            notify();
    }
    T front() const override { return queue.front(); }
    T back() const override { return queue.back(); }
    bool empty() const override { return queue.empty(); }
    std::size_t size() const override { return queue.size(); }
    std::int64_t tag() const override { return tagValue; }

    // Starts the consumer thread with the handler. Ignored for an empty
    // handler and while the stream runs (the first handler stays). Throws
    // std::system_error when no thread can be created.
    void start(Handler newHandler)
    {
        if (!newHandler || !stopped.load())
            return;
        handler = std::move(newHandler);
        stopped.store(false);
        try {
            thread = std::thread([this] { consume(); });
        } catch (...) {
            stopped.store(true);
            throw;
        }
    }

    // Stops and joins the consumer thread, then discards what is queued.
    // Must not be called from the handler: it joins the thread it runs on.
    void stop()
    {
        if (!stopped.load() && thread.joinable()) {
            stopped.store(true);
            queue.wakeUp();
            thread.join();
        }
        queue.clear();
    }

    void clear() { queue.clear(); }

    // True until start and again after stop: no consumer thread runs.
    bool isStopped() const { return stopped.load(); }

    // Called after every send. Set it before the stream is handed to any
    // producer.
    void setNotify(std::function<void()> callback) { notify = std::move(callback); }

    ThreadSafeQueue<T> &getQueue() { return queue; }

private:
    void consume()
    {
        setCurrentThreadName("[AV][VXStream recv]");
        while (!stopped.load()) {
            T item = queue.pop();
            if (item && handler)
                handler(std::move(item));
        }
    }

    ThreadSafeQueue<T> queue;
    std::int64_t tagValue = -1;
    std::thread thread;
    std::atomic<bool> stopped{true};
    Handler handler;
    std::function<void()> notify;
};

} // namespace vx
