#pragma once

#include "MonotonicClock.h"

#include <QDebug>
#include <QString>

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

// Watches the spacing of a stream of frames: warns about every gap of at
// least the threshold and reports the frame rate once per window. The name
// is printed quoted so that names with spaces stay readable in the log.
class VXFrameGapMonitor
{
public:
    VXFrameGapMonitor(const QString &name, qint64 gapThresholdMs, qint64 windowMs)
        : name(name), gapThresholdMs(gapThresholdMs), windowMs(windowMs)
    {
    }

    VXFrameGapMonitor(const VXFrameGapMonitor &) = delete;
    VXFrameGapMonitor &operator=(const VXFrameGapMonitor &) = delete;

    void onFrame()
    {
        // The first frame only starts the clocks: it has no gap to measure.
        if (!gapTimer.isValid()) {
            gapTimer.start();
            windowTimer.start();
            lastFrameMs = 0;
            return;
        }
        const qint64 now = gapTimer.elapsed();
        const qint64 gap = now - lastFrameMs;
        lastFrameMs = now;
        ++frames;
        if (gap > maxGapMs)
            maxGapMs = gap;
        if (gap >= gapThresholdMs) {
            ++stalls;
            qWarning().nospace() << "[断流] " << name << " 帧间隔 " << gap << "ms（正常约 33ms，阈值 "
                                 << gapThresholdMs << "ms）";
        }
        if (windowTimer.elapsed() < windowMs)
            return;
        const qint64 elapsed = windowTimer.restart();
        const qint64 fps = elapsed > 0 ? frames * 1000 / elapsed : 0;
        qInfo().nospace() << "[帧率] " << name << " " << frames << " 帧/" << elapsed << "ms（约 " << fps
                          << "fps），最大间隔 " << maxGapMs << "ms，掉帧 " << stalls << " 次";
        frames = 0;
        maxGapMs = 0;
        stalls = 0;
    }

private:
    QString name;
    qint64 gapThresholdMs;
    qint64 windowMs;
    VXElapsedTimer gapTimer;
    VXElapsedTimer windowTimer;
    qint64 lastFrameMs = 0;
    qint64 frames = 0;
    qint64 maxGapMs = 0;
    qint64 stalls = 0;
};
