#pragma once

#include <QTimer>

#include <atomic>

// A QTimer whose start and stop may be requested from any thread: calls from
// the owner thread act at once, others are posted to it. Coalescing keeps at
// most one posted start and one posted stop in flight.
class SafeQTimer : public QTimer
{
    Q_OBJECT
public:
    explicit SafeQTimer(const QString &objectName, QObject *parent = nullptr);
    ~SafeQTimer() override;

    void requestStart(int msec, bool coalesce = true);
    void requestStart(bool coalesce = true);
    void postStart(int msec);
    void postStart();

    void requestStop(bool coalesce = true);
    void postStop();
    // Like postStop, but from another thread returns only once stopped.
    void stopAndWait();

public slots:
    void start();
    void start(int msec);
    void stop();

private:
    bool inOwnerThread() const;
    // Claims the right to post a call; false when one is already in flight.
    static bool claim(std::atomic<bool> &pending, bool coalesce);
    void recordOwner();

    std::atomic<bool> m_startPending{false};
    std::atomic<bool> m_stopPending{false};
    std::atomic<Qt::HANDLE> m_ownerThreadId{nullptr};
};
