#pragma once

#include "VXMediaInterface.h"

#include "app/code/tool/thread/ThreadUtils.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace vx {

// The pool of the capturers' open and close tasks. Not Qt's global pool,
// which the application object waits for without a bound when it goes: an
// open that never returns must not hold the program's exit. Never deleted.
inline QThreadPool &captureTaskPool()
{
    static auto *pool = new QThreadPool;
    return *pool;
}

// Tasks a capturer runs on the capture task pool with its own `this`: the
// owner waits for them before it frees what they use.
class PoolTasks
{
public:
    template <typename Task>
    void run(Task &&task)
    {
        {
            std::lock_guard lock(state_->mutex);
            ++state_->pending;
        }
        captureTaskPool().start(
            [state = state_, task = std::function<void()>(std::forward<Task>(task))] {
                installThreadSignalStack();
                task();
                std::lock_guard lock(state->mutex);
                --state->pending;
                state->done.notify_all();
            });
    }

    void waitForAll()
    {
        std::unique_lock lock(state_->mutex);
        state_->done.wait(lock, [this] { return state_->pending == 0; });
    }

    // False when a task was still running at the deadline.
    bool waitForAll(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(state_->mutex);
        return state_->done.wait_until(lock, deadline, [this] { return state_->pending == 0; });
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable done;
        int pending = 0;
    };
    // Shared with the tasks: a task ends its count after its owner's wait.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Only senders whose consumer is alive are added or removed.
inline void insertLiveSender(FrameSenderSet &senders, std::mutex &mutex, FrameSenderHandle sender)
{
    if (!sender.lock())
        return;
    std::lock_guard lock(mutex);
    senders.insert(std::move(sender));
}

inline void removeLiveSender(FrameSenderSet &senders, std::mutex &mutex, const FrameSenderHandle &sender)
{
    if (!sender.lock())
        return;
    std::lock_guard lock(mutex);
    senders.erase(sender);
}

} // namespace vx
