#pragma once

#include <QObject>
#include <QTimer>

#include <mutex>

// Lets at most one call through per interval. With trailing calls enabled,
// calls that arrive inside an open window produce one more emission when the
// window ends, so the last call of a burst is never lost.
class Throttle : public QObject
{
    Q_OBJECT
public:
    // Without leading, the call that opens a window is held until the window
    // ends instead of being emitted at once.
    Throttle(int intervalMs, bool leading, bool trailing, QObject *parent = nullptr);

    // Called in the thread that created the throttle (its timer lives there).
    void trigger();
    // Emits a pending trailing call now; the open window keeps running.
    void flush();
    // Forgets the open window and any pending call without emitting.
    void reset();
    // The current window ends when it would have; later windows use the new length.
    void setInterval(int intervalMs);

signals:
    void throttled();

private slots:
    void onTimerTimeout();

private:
    QTimer *m_timer;
    std::mutex m_mutex;
    int m_interval;
    bool m_leading;
    bool m_trailing;
    bool m_windowActive = false;
    bool m_trailingPending = false;
};
