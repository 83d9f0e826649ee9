/*
 * Keeps one process-wide QThreadPool for blocking tasks, created on first use and never deleted.
 * waitForBlockingTasks waits for it up to a deadline and remembers a timeout, which
 * blockingTasksLeftBehind combines with the pool's count of active threads.
 */
#include "BlockingTaskPool.h"

#include <QDebug>

#include <atomic>

namespace {
// Whether the last exit wait gave up.
std::atomic<bool> exitWaitGaveUp{false};
} // namespace

QThreadPool &blockingTaskPool()
{
    static auto *pool = new QThreadPool;
    return *pool;
}

bool waitForBlockingTasks(std::chrono::milliseconds deadline)
{
    QThreadPool &pool = blockingTaskPool();
    exitWaitGaveUp = !pool.waitForDone(int(deadline.count()));
    if (!exitWaitGaveUp)
        return true;
    qCritical() << "exit: blocking tasks still running after" << deadline.count() << "ms, left behind:"
                << pool.activeThreadCount();
    return false;
}

bool blockingTasksLeftBehind()
{
    return exitWaitGaveUp && blockingTaskPool().activeThreadCount() > 0;
}
