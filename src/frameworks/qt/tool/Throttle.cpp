/*
 * The first trigger opens a window one interval long. It emits at once when leading, or marks a
 * pending call otherwise. Triggers inside the window mark a pending call only when trailing. Each
 * timeout either emits the pending call and opens a new window, or closes the window. Emission
 * happens after the mutex is released.
 */
#include "Throttle.h"

#include <algorithm>

Throttle::Throttle(int intervalMs, bool leading, bool trailing, QObject *parent)
    : QObject(parent), m_timer(new QTimer(this)), m_interval(intervalMs), m_leading(leading),
      m_trailing(trailing)
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &Throttle::onTimerTimeout);
}

void Throttle::trigger()
{
    bool emitNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_windowActive) {
            m_windowActive = true;
            m_timer->start(m_interval);
            if (m_leading)
                emitNow = true;
            else
                m_trailingPending = true;
        } else if (m_trailing) {
            m_trailingPending = true;
        }
    }
    if (emitNow)
        emit throttled();
}

void Throttle::onTimerTimeout()
{
    bool emitNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_trailingPending) {
            m_trailingPending = false;
            // The trailing emission starts a fresh window, so a trigger right after it waits
            // another interval.
            m_timer->start(m_interval);
            emitNow = true;
        } else {
            m_windowActive = false;
        }
    }
    if (emitNow)
        emit throttled();
}

void Throttle::flush()
{
    bool emitNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_trailingPending) {
            m_trailingPending = false;
            emitNow = true;
        }
    }
    if (emitNow)
        emit throttled();
}

void Throttle::reset()
{
    std::lock_guard lock(m_mutex);
    m_windowActive = false;
    m_trailingPending = false;
    m_timer->stop();
}

void Throttle::setInterval(int intervalMs)
{
    std::lock_guard lock(m_mutex);
    m_interval = intervalMs;
    // Restarting with the remaining time keeps the current window's end, and max keeps a negative
    // remainingTime out of start.
    if (m_timer->isActive())
        m_timer->start(std::max(0, m_timer->remainingTime()));
}
