/*
 * Implements the task queue. addTask appends under the mutex and posts a queued call to
 * processTasks. Each such call runs one task outside the lock, warns if it was slow, and posts
 * again while tasks remain. The destructor clears m_running first, so later adds are refused and
 * pending calls return at once.
 */
#include "LineTaskObjet.h"

#include "../tool/MonotonicClock.h"

#include <QDebug>
#include <QMetaObject>

namespace {
// Tasks running this long or longer, in milliseconds, get a warning.
constexpr qint64 kSlowTaskMs = 200;
}

LineTaskObjet::LineTaskObjet(QObject *parent)
    : QObject(parent)
{
}

LineTaskObjet::~LineTaskObjet()
{
    // Cleared before taking the lock, so addTask from a dying task's captures returns false.
    m_running.store(false);
    QList<std::function<void()>> dropped;
    {
        QMutexLocker locker(&m_taskMutex);
        dropped.swap(m_tasks);
        // Destroy oldest first while the queue is locked: a task's captures may
        // try to add work on their way out and must find the queue closed.
        while (!dropped.isEmpty())
            dropped.removeFirst();
        qDebug() << "~LineTaskObjet end";
    }
}

bool LineTaskObjet::addTask(std::function<void()> task)
{
    {
        QMutexLocker locker(&m_taskMutex);
        if (!m_running.load())
            return false;
        m_tasks.append(std::move(task));
    }
    return postProcessTasks();
}

bool LineTaskObjet::postProcessTasks()
{
    return QMetaObject::invokeMethod(this, &LineTaskObjet::processTasks, Qt::QueuedConnection);
}

void LineTaskObjet::processTasks()
{
    std::function<void()> task;
    {
        QMutexLocker locker(&m_taskMutex);
        if (!m_running.load() || m_tasks.isEmpty())
            return;
        // Taken under the lock but run after releasing it, so the task itself may call addTask.
        task = m_tasks.takeFirst();
    }

    VXElapsedTimer timer;
    timer.start();
    if (task)
        task();
    const qint64 elapsed = timer.elapsed();
    if (elapsed >= kSlowTaskMs) {
        qWarning().noquote().nospace() << "[耗时] LineTaskObjet::processTasks | "
                                       << metaObject()->className() << " 单个任务 => "
                                       << elapsed << "ms";
    }
    task = nullptr;

    bool more = false;
    {
        QMutexLocker locker(&m_taskMutex);
        more = m_running.load() && !m_tasks.isEmpty();
    }
    // Every addTask also posts a call, so surplus calls find the queue empty and return.
    if (more)
        postProcessTasks();
}
