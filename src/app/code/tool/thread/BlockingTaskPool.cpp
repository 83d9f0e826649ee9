#include "BlockingTaskPool.h"

#include <QDebug>

QThreadPool &blockingTaskPool()
{
    static auto *pool = new QThreadPool;
    return *pool;
}

bool waitForBlockingTasks(std::chrono::milliseconds deadline)
{
    QThreadPool &pool = blockingTaskPool();
    if (pool.waitForDone(int(deadline.count())))
        return true;
    qCritical() << "exit: blocking tasks still running after" << deadline.count() << "ms, left behind:"
                << pool.activeThreadCount();
    return false;
}
