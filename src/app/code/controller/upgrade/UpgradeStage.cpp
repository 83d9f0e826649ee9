/*
 * Default answers for a stage's optional hooks, plus helpers for the worker thread and the stop. A
 * stage creates its thread with makeWorkerThread and tears it and its driver down with
 * releaseWorker. It pairs beginStop with reportStopComplete, so sigStopComplete goes out at most
 * once.
 */
#include "UpgradeStage.h"

#include "app/code/tool/thread/ThreadUtils.h"

#include <QByteArray>

UpgradeStage::UpgradeStage(QObject *parent)
    : QObject(parent)
{
}

UpgradeStage::~UpgradeStage() = default;

bool UpgradeStage::acceptsIC(UpgradeICType)
{
    return false;
}

bool UpgradeStage::needWaitRestart()
{
    return false;
}

void UpgradeStage::onDeviceRestartComplete() {}

int UpgradeStage::armDelayMs()
{
    return 0;
}

QThread *UpgradeStage::makeWorkerThread(const char *name)
{
    auto *thread = new QThread;
    const QByteArray threadName(name);
    // The name is captured by value, so the lambda does not depend on the caller's buffer. The
    // direct connection runs the lambda on the started thread itself; a queued call would name the
    // thread that owns the QThread object instead.
    connect(thread, &QThread::started, thread, [threadName] { setCurrentThreadName(threadName.constData()); },
            Qt::DirectConnection);
    return thread;
}

void UpgradeStage::releaseWorker(QThread *&thread, QObject *driver)
{
    if (thread) {
        thread->quit();
        // The join comes before either deletion, so the driver is deleted only once nothing runs
        // on the thread any more.
        thread->wait();
        delete thread;
        thread = nullptr;
    }
    if (driver) {
        driver->disconnect();
        delete driver;
    }
}

bool UpgradeStage::beginStop()
{
    if (stopping_)
        return false;
    stopping_ = true;
    return true;
}

void UpgradeStage::reportStopComplete()
{
    // A completion without a stop in progress, or a second completion, is ignored.
    if (!stopping_ || stopReported_)
        return;
    stopReported_ = true;
    emit sigStopComplete();
}
