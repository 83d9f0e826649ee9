#pragma once

#include "VXMediaInterface.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <utility>
#include <vector>

namespace vx {

// Tasks a capturer runs on Qt's global pool with its own `this`: the owner
// waits for them before it frees what they use.
class PoolTasks
{
public:
    template <typename Task>
    void run(Task &&task)
    {
        QFuture<void> future = QtConcurrent::run(QThreadPool::globalInstance(), std::forward<Task>(task));
        std::lock_guard lock(mutex);
        std::erase_if(futures, [](const QFuture<void> &done) { return done.isFinished(); });
        futures.push_back(std::move(future));
    }

    void waitForAll()
    {
        std::vector<QFuture<void>> pending;
        {
            std::lock_guard lock(mutex);
            pending.swap(futures);
        }
        for (QFuture<void> &future : pending)
            future.waitForFinished();
    }

private:
    std::mutex mutex;
    std::vector<QFuture<void>> futures;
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
