#pragma once

// One step of a staged firmware upgrade: one chip of the device flashed by
// one chip driver on a worker thread of the stage's own. The staged
// controller runs its stages one after the other; a stage talks to the
// device only through its driver and the device upgrade helper.

#include "frameworks/upgrade/base/BaseDeviceUpgradeController.h"

#include <QObject>
#include <QThread>

class VXUpgradeInfoModel;

class UpgradeStage : public QObject
{
    Q_OBJECT
public:
    explicit UpgradeStage(QObject *parent);
    ~UpgradeStage() override;

    // Set by the controller before the run; a stage that is not needed
    // completes as done when its turn comes.
    void setNeed(bool need) { need_ = need; }
    bool isNeed() const { return need_; }

    // Hands the driver its firmware files.
    virtual bool init(VXUpgradeInfoModel *model) = 0;
    // Starts the first stage of a list.
    virtual void startImmediately() = 0;
    // Prepares and starts a later stage, up to the device's acknowledgement.
    virtual void arm() = 0;
    // Starts the flashing itself.
    virtual void trigger() = 0;
    // Interrupts the stage. sigStopComplete follows exactly once: at once
    // when nothing runs, otherwise when the driver's run has ended.
    virtual void stop() = 0;
    // Whether destroying the stage now would cut into running work.
    virtual bool isRunning() = 0;
    // Stops the worker thread and deletes the driver; safe to repeat.
    virtual void releaseControl() = 0;
    // Whether the device's chip-start acknowledgement is meant for this stage.
    virtual bool acceptsIC(UpgradeICType type);
    // Whether the device's return after a restart concerns this stage.
    virtual bool needWaitRestart();
    virtual void onDeviceRestartComplete();
    // The wait between the end of the previous stage and arm.
    virtual int armDelayMs();

signals:
    void sigProgress(int percent);
    // true: done, or not needed; false: failed.
    void sigCompleted(bool isComplete);
    // The chip's data is written; the device restarts now.
    void sigWaitingForRestart();
    void sigStopComplete();

protected:
    // A worker thread that names itself when it starts.
    static QThread *makeWorkerThread(const char *name);
    // Quits and joins the thread, then deletes the driver with its outgoing
    // connections; both pointers end up null.
    static void releaseWorker(QThread *&thread, QObject *driver);

    // True the first time after construction: a stop has begun.
    bool beginStop();
    bool isStopping() const { return stopping_; }
    // Emits sigStopComplete once per stage.
    void reportStopComplete();

    bool need_ = false;

private:
    bool stopping_ = false;
    bool stopReported_ = false;
};
