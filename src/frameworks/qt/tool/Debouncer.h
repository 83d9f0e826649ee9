#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Collapses a burst of requests into one action, run once the requests have
// been quiet for the interval. A pending action is never lost: flush and
// destruction run it at once, unless the owner switched the latter off.
class Debouncer : public QObject
{
    Q_OBJECT
public:
    Debouncer(int intervalMs, std::function<void()> action, QObject *parent = nullptr);
    explicit Debouncer(int intervalMs, QObject *parent = nullptr);
    ~Debouncer() override;

    // Replaces the stored action and restarts the quiet interval.
    void call(std::function<void()> action);
    // Restarts the quiet interval, keeping the stored action.
    void trigger();
    // Runs a pending action now; does nothing when idle.
    void flush();

    bool isPending() const { return m_timer.isActive(); }

    // On by default. Off for an owner whose action must not run while it is
    // being torn down: a pending action is then dropped on destruction.
    void setFlushOnDestroy(bool enabled) { m_flushOnDestroy = enabled; }
    bool flushOnDestroy() const { return m_flushOnDestroy; }

signals:
    void finalSignal();

private slots:
    void onTimeout();

private:
    QTimer m_timer;
    int m_interval;
    std::function<void()> m_action;
    bool m_flushOnDestroy = true;
};
