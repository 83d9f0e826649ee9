/*
 * Runs tasks on one worker thread, with all queue state guarded by one mutex that callers of Post
 * also hold. Start launches the worker and blocks until its start task has run; the worker then
 * takes the whole queue at once and runs each task outside the lock. Wait wraps a task so that the
 * caller blocks until it has run or been refused, and Post enforces the capacity bound. Stop sets
 * a flag; the worker then runs the remaining tasks one by one, then the exit task, and ends.
 */
#include "BEAsyncTaskQueue.h"

#include <system_error>

namespace BYTED_EFFECT {
namespace {

// Exceptions from ordinary tasks and from the start and exit tasks are all swallowed here. A
// throwing task therefore neither ends the thread nor skips the rest of its batch.
void runIgnoringExceptions(const BEAsyncTaskQueue::Task &task)
{
    try {
        task();
    } catch (...) {
        // A failing task must not end the worker.
    }
}

} // namespace

BEAsyncTaskQueue::BEAsyncTaskQueue(Task onStart, Task onExit, int capacity)
    : m_onStart(std::move(onStart)), m_onExit(std::move(onExit)), m_capacity(capacity)
{
}

BEAsyncTaskQueue::~BEAsyncTaskQueue()
{
    Stop(true);
}

void BEAsyncTaskQueue::Start()
{
    std::unique_lock lock(m_mutex);
    if (m_worker)
        return;
    try {
        // Any failure to create the thread is rethrown as the single error code
        // resource_unavailable_try_again.
        m_worker = std::make_unique<std::thread>([this] { run(); });
    } catch (const std::system_error &) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    m_workerId = m_worker->get_id();
    // The wait releases the mutex, which lets the worker set m_started. The start task itself runs
    // without the mutex.
    m_startedCondition.wait(lock, [this] { return m_started; });
}

void BEAsyncTaskQueue::run()
{
    if (m_onStart)
        runIgnoringExceptions(m_onStart);
    {
        std::lock_guard lock(m_mutex);
        m_started = true;
    }
    m_startedCondition.notify_all();

    for (;;) {
        std::unique_lock lock(m_mutex);
        m_taskAvailable.wait(lock, [this] { return !m_tasks.empty() || m_stopRequested; });
        // After a stop request, queued tasks run one at a time. The mutex is held only to peek and
        // to pop, so each task stays at the front of the queue until it has run.
        if (m_stopRequested) {
            lock.unlock();
            for (;;) {
                Task task;
                {
                    std::lock_guard taskLock(m_mutex);
                    if (m_tasks.empty())
                        break;
                    task = m_tasks.front();
                }
                runIgnoringExceptions(task);
                std::lock_guard taskLock(m_mutex);
                if (!m_tasks.empty())
                    m_tasks.pop_front();
            }
            if (m_onExit)
                runIgnoringExceptions(m_onExit);
            return;
        }
        // The worker takes the whole queue at once, so producers can refill it while this batch
        // runs.
        std::deque<Task> batch;
        batch.swap(m_tasks);
        m_spaceAvailable.notify_one();
        lock.unlock();
        for (const Task &task : batch)
            runIgnoringExceptions(task);
    }
}

int BEAsyncTaskQueue::Post(std::unique_lock<std::mutex> &lock, Task task)
{
    // Refused once a stop has been requested, or before Start has created a worker.
    if (m_stopRequested || !m_worker)
        return -1;
    for (;;) {
        if (int(m_tasks.size()) < m_capacity) {
            m_releaseProducers = false;
            break;
        }
        if (m_releaseProducers) {
            m_releaseProducers = false;
            break;
        }
        ++m_waitingProducers;
        m_spaceAvailable.wait(lock);
        --m_waitingProducers;
        // A worker that is stopping may already have run its last task.
        if (m_stopRequested)
            return -1;
    }
    // Reached after a release while the queue is still full. For example, with capacity 4 and 4
    // tasks queued, Post returns -1.
    if (int(m_tasks.size()) >= m_capacity)
        return -1;
    m_tasks.push_back(std::move(task));
    m_taskAvailable.notify_one();
    return 0;
}

int BEAsyncTaskQueue::Wait(Task task, int /*reserved*/)
{
    struct Completion
    {
        bool done = false;
        std::mutex mutex;
        std::condition_variable finished;
    };
    auto completion = std::make_shared<Completion>();
    auto finish = [completion] {
        {
            std::lock_guard lock(completion->mutex);
            completion->done = true;
        }
        completion->finished.notify_all();
    };
    // The wrapper checks done first. A task whose Post was refused, and whose waiter has already
    // been released, therefore never runs.
    Task wrapper = [completion, finish, task = std::move(task)] {
        {
            std::lock_guard lock(completion->mutex);
            if (completion->done)
                return;
        }
        // The waiter is released whether the task returns or throws.
        struct Finisher
        {
            const decltype(finish) &onFinish;
            ~Finisher() { onFinish(); }
        } finisher{finish};
        task();
    };

    int result = 0;
    std::unique_lock lock(m_mutex);
    // On the worker thread a queued task could never run while its caller waits for it. It runs
    // inline instead, and any exception reaches the caller.
    if (m_worker && std::this_thread::get_id() == m_workerId) {
        lock.unlock();
        wrapper();
        return 0;
    }
    result = Post(lock, std::move(wrapper));
    lock.unlock();
    // A refused task is marked done here, so the wait below returns at once with -1.
    if (result != 0)
        finish();

    std::unique_lock waitLock(completion->mutex);
    completion->finished.wait(waitLock, [&] { return completion->done; });
    return result;
}

void BEAsyncTaskQueue::Stop(bool join)
{
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    m_taskAvailable.notify_all();
    std::thread *worker = nullptr;
    {
        std::lock_guard lock(m_mutex);
        worker = m_worker.get();
    }
    if (!join || !worker || !worker->joinable())
        return;
    // This check comes after the stop flag is set, so a worker that calls Stop(true) still stops
    // after its current task.
    if (std::this_thread::get_id() == m_workerId)
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    worker->join();
    std::lock_guard lock(m_mutex);
    // m_stopRequested is never cleared, so every later Post is refused.
    m_worker.reset();
}

void BEAsyncTaskQueue::ReleaseProducers()
{
    {
        std::lock_guard lock(m_mutex);
        m_releaseProducers = true;
    }
    m_spaceAvailable.notify_all();
}

bool BEAsyncTaskQueue::IsWorkerThread() const
{
    std::lock_guard lock(m_mutex);
    return m_worker && std::this_thread::get_id() == m_workerId;
}

int BEAsyncTaskQueue::WaitingProducers() const
{
    std::lock_guard lock(m_mutex);
    return m_waitingProducers;
}

} // namespace BYTED_EFFECT
