#pragma once

// One worker thread running tasks in the order they were queued. The worker
// runs a start task before it takes any other, and on stop runs what is still
// queued and then an exit task. The queue holds a bounded number of tasks;
// producers wait for space.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace BYTED_EFFECT {

class BEAsyncTaskQueue
{
public:
    using Task = std::function<void()>;

    BEAsyncTaskQueue(Task onStart, Task onExit, int capacity);
    // Stops and joins the worker (its remaining tasks and the exit task run),
    // then drops what is left.
    ~BEAsyncTaskQueue();

    BEAsyncTaskQueue(const BEAsyncTaskQueue &) = delete;
    BEAsyncTaskQueue &operator=(const BEAsyncTaskQueue &) = delete;

    // Starts the worker unless it runs already, and returns once its start
    // task has run. Throws std::system_error when no thread can be started.
    void Start();

    // Runs the task on the worker and returns when it has run: 0, or -1 when
    // the queue refused it (it then never runs). From the worker itself the
    // task runs at once. `reserved` has no effect.
    int Wait(Task task, int reserved = 0);

    // Queues the task; the caller holds `lock` on mutex(). Waits while the
    // queue is full. 0, or -1 when refused (stopped, no worker, or still full
    // after producers were released).
    int Post(std::unique_lock<std::mutex> &lock, Task task);

    // Asks the worker to stop; with join, waits for it to end. Joining from
    // the worker itself throws std::system_error (resource deadlock).
    void Stop(bool join);

    // Wakes producers waiting for space; each leaves with its task refused
    // when the queue is still full.
    void ReleaseProducers();

    std::mutex &mutex() { return m_mutex; }
    // True on the worker thread.
    bool IsWorkerThread() const;
    // Producers now waiting for space (for diagnostics and tests).
    int WaitingProducers() const;

private:
    void run();

    Task m_onStart;
    Task m_onExit;
    const int m_capacity;
    mutable std::mutex m_mutex;
    std::unique_ptr<std::thread> m_worker;
    std::thread::id m_workerId;
    bool m_started = false;
    bool m_releaseProducers = false;
    bool m_stopRequested = false;
    std::deque<Task> m_tasks;
    std::condition_variable m_startedCondition;
    std::condition_variable m_taskAvailable;
    std::condition_variable m_spaceAvailable;
    int m_waitingProducers = 0;
};

} // namespace BYTED_EFFECT
