#pragma once

#include "AnalyticsEvent.h"
#include "IAnalyticsReporter.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QTimer;

// Records the application's usage events, stamped with the user, the run,
// the time and an id of their own, and hands them in batches to the
// reporter: every 30 s, and as soon as a batch is waiting. Batches the
// reporter could not deliver, and whatever is still queued when the process
// ends, wait in the pending file of the caches folder for the next start.
// Belongs to the GUI thread; track may be called from any thread.
class AnalyticsManager : public QObject
{
    Q_OBJECT
public:
    static AnalyticsManager *getInstance();
    // The manager when getInstance has made it; never makes one.
    static AnalyticsManager *existingInstance();
    // Writes what is still queued to the pending file, as persistQueued
    // does; only a manager that tests drop goes.
    ~AnalyticsManager() override;

    // Moves what is still queued into the pending file, for the next start;
    // a batch with the reporter is left to it. The program ends without
    // destructors: its quit calls this.
    void persistQueued();

    // Once, after the region and account managers: installs the cloud
    // reporter, starts the timer, sets the common properties, listens to the
    // account manager and queues the events of the pending file.
    void initialize();
    void track(const QString &event, const QJsonObject &properties);
    // Starts one batch now, without waiting for it.
    void flush();

    void setCommonProperty(const QString &key, const QJsonValue &value);
    // 1 to 100: the reporter sends no more than 100 events of a batch.
    void setBatchSize(int size);
    // 5000 ms at least; no effect before initialize.
    void setFlushInterval(int ms);
    void pause();
    void resume();

    // The pending file: the caches folder, "analytics/analytics_pending.json".
    static QString pendingFilePath();
    static constexpr int kMaxPendingEvents = 500;

    // Tests: the reporter in place of the cloud one; the timer's interval
    // (taken by initialize) and the delay of the follow-up batch, where 0 or
    // less restores 30000 and 100 ms; the queue, taken out.
    void setReporterForTesting(std::unique_ptr<IAnalyticsReporter> reporter);
    static void setTimingForTesting(int flushIntervalMs, int followUpMs);
    QList<AnalyticsEvent> takeQueuedForTesting();
    // Tests: back to the manager before initialize (queue, reporter, timer,
    // user, common properties, the batch out, the sign-in listeners); the
    // session stays.
    void resetForTesting();

public slots:
    void onFlushTimer();

private:
    AnalyticsManager();

    void flushEvents();
    void onBatchDone(const QList<AnalyticsEvent> &batch, bool ok);
    void persistEvents(const QList<AnalyticsEvent> &events);
    void loadPersistedEvents();
    void setUserId(const QString &id);
    void clearUserId();
    void trackAuthFailure(const QString &event, int code, const QString &message);

    QList<AnalyticsEvent> queue;
    QMutex queueMutex;
    std::unique_ptr<IAnalyticsReporter> reporter;
    QTimer *flushTimer = nullptr;
    QString userId;
    const QString sessionId;
    QJsonObject commonProperties;
    QMutex propertiesMutex;
    static constexpr int kDefaultBatchSize = 20;
    std::atomic<int> batchSize{kDefaultBatchSize};
    std::atomic<bool> paused{false};
    std::atomic<bool> inFlight{false};
};
