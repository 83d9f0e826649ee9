#pragma once

#include "MonotonicClock.h"

#include <QDebug>

// Times the steps of one operation: one line per stage, and a summary with
// the total and the slowest stage at the end. Names are not copied.
class VXStageTimer
{
public:
    VXStageTimer(const char *tag, qint64 thresholdMs)
        : m_tag(tag), m_thresholdMs(thresholdMs)
    {
        m_total.start();
        m_split.start();
    }

    ~VXStageTimer()
    {
        const qint64 total = m_total.elapsed();
        message(total > m_thresholdMs)
            << "[耗时] " << m_tag << " | 总计 => " << total << "ms, 最慢段: "
            << (m_slowestName ? m_slowestName : "-") << " (" << m_slowestMs << "ms)";
    }

    VXStageTimer(const VXStageTimer &) = delete;
    VXStageTimer &operator=(const VXStageTimer &) = delete;

    void stage(const char *name)
    {
        const qint64 split = m_split.restart();
        if (split > m_slowestMs) {
            m_slowestMs = split;
            m_slowestName = name;
        }
        message(split > m_thresholdMs) << "[耗时] " << m_tag << " | " << name << " => " << split
                                       << "ms (累计 " << m_total.elapsed() << "ms)";
    }

private:
    static QDebug message(bool slow)
    {
        return (slow ? qWarning() : qInfo()).noquote().nospace();
    }

    VXElapsedTimer m_total;
    VXElapsedTimer m_split;
    const char *m_tag;
    qint64 m_thresholdMs;
    const char *m_slowestName = nullptr;
    qint64 m_slowestMs = 0;
};

// Reports a single call that took at least its threshold.
class VXSlowCallGuard
{
public:
    VXSlowCallGuard(const char *tag, qint64 thresholdMs)
        : m_tag(tag), m_thresholdMs(thresholdMs)
    {
        m_timer.start();
    }

    ~VXSlowCallGuard()
    {
        const qint64 elapsed = m_timer.elapsed();
        if (elapsed >= m_thresholdMs) {
            qWarning().noquote().nospace() << "[耗时] " << m_tag << " => " << elapsed << "ms（阈值 "
                                           << m_thresholdMs << "ms）";
        }
    }

    VXSlowCallGuard(const VXSlowCallGuard &) = delete;
    VXSlowCallGuard &operator=(const VXSlowCallGuard &) = delete;

private:
    VXElapsedTimer m_timer;
    const char *m_tag;
    qint64 m_thresholdMs;
};
