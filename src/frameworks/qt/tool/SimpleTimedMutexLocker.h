#pragma once

#include "MonotonicClock.h"

#include <QDebug>

// Scoped lock that reports long waits for the mutex and long holds of it.
// The strings are not copied: pass literals.
template <typename Mutex>
class SimpleTimedMutexLocker
{
public:
    static constexpr qint64 kWaitWarnMs = 50;
    static constexpr qint64 kHoldWarnMs = 200;

    SimpleTimedMutexLocker(Mutex *mutex, const char *file, const char *function, int line)
        : m_mutex(mutex), m_file(file), m_function(function), m_line(line)
    {
        if (m_mutex)
            lockAndMeasure();
    }

    ~SimpleTimedMutexLocker() { unlock(); }

    SimpleTimedMutexLocker(const SimpleTimedMutexLocker &) = delete;
    SimpleTimedMutexLocker &operator=(const SimpleTimedMutexLocker &) = delete;

    // Leaves the lock early, before slow work; later calls and the destructor
    // then release nothing.
    void unlock()
    {
        if (!m_locked)
            return;
        const qint64 held = m_holdTimer.elapsed();
        if (held >= kHoldWarnMs) {
            qWarning().noquote().nospace() << "[持锁] " << m_function << ":" << m_line << " 持有 "
                                           << held << "ms（阈值 " << kHoldWarnMs << "ms）";
        }
        m_mutex->unlock();
        m_locked = false;
    }

    bool isLocked() const { return m_locked; }
    const char *file() const { return m_file; }

private:
    void lockAndMeasure()
    {
        VXElapsedTimer wait;
        wait.start();
        m_mutex->lock();
        const qint64 waited = wait.elapsed();
        if (waited >= kWaitWarnMs) {
            qWarning().noquote().nospace() << "[等锁] " << m_function << ":" << m_line << " 等待 "
                                           << waited << "ms（阈值 " << kWaitWarnMs << "ms）";
        }
        m_holdTimer.start();
        m_locked = true;
    }

    Mutex *m_mutex = nullptr;
    bool m_locked = false;
    VXElapsedTimer m_holdTimer;
    const char *m_file = nullptr;
    const char *m_function = nullptr;
    int m_line = 0;
};
