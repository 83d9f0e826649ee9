/*
 * Remembers the thread that built or last started the timer. Calls from that thread act directly;
 * calls from other threads are queued to the start and stop slots with invokeMethod. Atomic
 * pending flags, set by claim and cleared when the slot runs, let coalescing callers keep one
 * start and one stop in flight.
 */
#include "SafeQTimer.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>

SafeQTimer::SafeQTimer(const QString &objectName, QObject *parent)
    : QTimer(nullptr)
{
    setObjectName(objectName);
    setParent(parent);
    recordOwner();
}

SafeQTimer::~SafeQTimer()
{
    qDebug().noquote().nospace() << "SafeQTimer::" << objectName() << " release!";
    disconnect();
}

void SafeQTimer::recordOwner()
{
    m_ownerThreadId.store(QThread::currentThreadId());
}

bool SafeQTimer::inOwnerThread() const
{
    const Qt::HANDLE owner = m_ownerThreadId.load();
    return owner != nullptr && owner == QThread::currentThreadId();
}

bool SafeQTimer::claim(std::atomic<bool> &pending, bool coalesce)
{
    // Without coalescing, every call posts. With it, only the call that flips the flag from false
    // to true posts, so three quick cross-thread requestStart calls post one start.
    if (!coalesce)
        return true;
    return !pending.exchange(true);
}

void SafeQTimer::start()
{
    // Clearing the flag here lets the next cross-thread request post again once this start has
    // run.
    m_startPending.store(false);
    QTimer::start();
    recordOwner();
}

void SafeQTimer::start(int msec)
{
    m_startPending.store(false);
    QTimer::start(msec);
    recordOwner();
}

void SafeQTimer::stop()
{
    m_stopPending.store(false);
    QTimer::stop();
}

void SafeQTimer::requestStart(int msec, bool coalesce)
{
    if (inOwnerThread()) {
        start(msec);
        return;
    }
    if (claim(m_startPending, coalesce))
        QMetaObject::invokeMethod(this, "start", Qt::QueuedConnection, Q_ARG(int, msec));
}

void SafeQTimer::requestStart(bool coalesce)
{
    if (inOwnerThread()) {
        start();
        return;
    }
    if (claim(m_startPending, coalesce))
        QMetaObject::invokeMethod(this, "start", Qt::QueuedConnection);
}

void SafeQTimer::postStart(int msec)
{
    requestStart(msec, false);
}

void SafeQTimer::postStart()
{
    requestStart(false);
}

void SafeQTimer::requestStop(bool coalesce)
{
    if (!isActive())
        return;
    if (inOwnerThread() || m_ownerThreadId.load() == nullptr) {
        stop();
        return;
    }
    if (claim(m_stopPending, coalesce))
        QMetaObject::invokeMethod(this, "stop", Qt::QueuedConnection);
}

void SafeQTimer::postStop()
{
    requestStop(false);
}

void SafeQTimer::stopAndWait()
{
    if (!isActive())
        return;
    if (inOwnerThread() || m_ownerThreadId.load() == nullptr) {
        stop();
        return;
    }
    // BlockingQueuedConnection makes the calling thread wait until the timer's thread has run
    // stop.
    QMetaObject::invokeMethod(this, "stop", Qt::BlockingQueuedConnection);
}
