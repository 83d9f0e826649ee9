/*
 * Upgrades the camera chip in one stage: init gives the worker control the image path and the
 * device's upgrade handles, trigger moves that control onto its own thread and starts it, and
 * onUpgradeComplete follows the transfer. After a good transfer the control is released and the
 * stage waits for the device to come back, a wait that onDeviceRestartComplete or the restart
 * timer ends. transferring_ and waitingRestart_ tell isRunning and stop which phase is active.
 */
#include "Fic760xUpgradeStage.h"

#include "DeviceUpgradeHelper.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"
#include "platform/upgrade_sdk/FIC760XUpgrade/Fic760xUpgradeControl.h"

#include <QDebug>

#include <atomic>

namespace {

// Shared by every stage of this kind and read when a stage is built and each time a restart wait
// starts, so a test's value applies to waits started after it is set.
std::atomic<int> g_restartTimeoutMs{Fic760xUpgradeStage::kRestartTimeoutMs};

} // namespace

Fic760xUpgradeStage::Fic760xUpgradeStage(QObject *parent, int snFlashOffset)
    : UpgradeStage(parent)
    , control_(new Fic760xUpgradeControl(nullptr, snFlashOffset))
    , thread_(makeWorkerThread("[UPGRADE][FIC760x upgrade]"))
{
    restartTimer_.setSingleShot(true);
    restartTimer_.setInterval(g_restartTimeoutMs.load());
    connect(thread_, &QThread::started, control_, &AbstractFic760xUpgradeControl::startUpgrade);
    connect(control_, &AbstractFic760xUpgradeControl::sigFic760xProgress, this, &UpgradeStage::sigProgress);
    connect(control_, &AbstractFic760xUpgradeControl::sigUpgradeComplete, this,
            &Fic760xUpgradeStage::onUpgradeComplete);
    connect(&restartTimer_, &QTimer::timeout, this, &Fic760xUpgradeStage::waitRestartTimeout);
}

Fic760xUpgradeStage::~Fic760xUpgradeStage()
{
    releaseControl();
}

void Fic760xUpgradeStage::setRestartTimeoutForTest(int ms)
{
    // Zero or a negative value restores the default.
    g_restartTimeoutMs = ms > 0 ? ms : kRestartTimeoutMs;
}

bool Fic760xUpgradeStage::init(VXUpgradeInfoModel *model)
{
    if (!control_ || !model)
        return false;
    const VXUsbDevice *device = DeviceUpgradeHelper::getInstance()->getCurDevice();
    if (!device) {
        qCritical() << "handle is null!";
        return false;
    }
    // An fic760 image is preferred; fic762 is looked for only when none is found, and the path may
    // stay empty.
    QString imagePath = model->findFilePath(QStringLiteral("fic760"));
    if (imagePath.isEmpty())
        imagePath = model->findFilePath(QStringLiteral("fic762"));
    // A device path carries the interface class after "#{"; the instance
    // part before it is what the camera's own path contains.
    const QString matchPath =
        QString::fromStdString(device->uvcPath).split(QStringLiteral("#{"), Qt::KeepEmptyParts).first();
    // The handles are kept until releaseControl drops them.
    handles_ = device->upgHandles;
    control_->initFilePath(imagePath, matchPath, device->upgMoniker, device->upgFilter, device->upgNodeId);
    return true;
}

void Fic760xUpgradeStage::startImmediately()
{
    // A stage that does not need this chip completes at once as a success, without a transfer.
    if (need_) {
        trigger();
        return;
    }
    qInfo() << "Fic760x not need";
    emit sigCompleted(true);
}

void Fic760xUpgradeStage::arm() {}

void Fic760xUpgradeStage::trigger()
{
    if (!control_ || !thread_)
        return;
    // Moved before the thread starts so that startUpgrade, connected to started, runs on the
    // worker thread.
    control_->moveToThread(thread_);
    transferring_ = true;
    thread_->start(QThread::InheritPriority);
}

void Fic760xUpgradeStage::stop()
{
    if (!beginStop())
        return;
    restartTimer_.stop();
    waitingRestart_ = false;
    // A transfer under way is not cut short; onUpgradeComplete finishes the stop when the transfer
    // returns.
    if (transferring_)
        return;
    releaseControl();
    reportStopComplete();
}

bool Fic760xUpgradeStage::isRunning()
{
    return transferring_ || waitingRestart_;
}

void Fic760xUpgradeStage::releaseControl()
{
    releaseWorker(thread_, control_);
    // Nulled so that later completions, trigger and init return early.
    control_ = nullptr;
    handles_.reset();
}

bool Fic760xUpgradeStage::needWaitRestart()
{
    return true;
}

void Fic760xUpgradeStage::onDeviceRestartComplete()
{
    // Restarts reported while not waiting, such as after a timeout, are ignored.
    if (!waitingRestart_)
        return;
    qInfo() << "device restart complete, fic760x upgrade succeed!";
    restartTimer_.stop();
    waitingRestart_ = false;
    emit sigCompleted(true);
}

void Fic760xUpgradeStage::onUpgradeComplete(bool isComplete)
{
    if (!control_)
        return;
    transferring_ = false;
    if (isStopping()) {
        releaseControl();
        reportStopComplete();
        return;
    }
    if (!isComplete) {
        qCritical() << "upgrade fail in Fic760xUpgradeStage::onUpgradeComplete";
        emit sigCompleted(false);
        return;
    }
    // The control is released once the transfer succeeds; only the restart wait remains.
    releaseControl();
    qInfo() << "fic760x upgrade data transfer complete, waiting for device restart...";
    waitingRestart_ = true;
    emit sigWaitingForRestart();
    // Uses the interval read now, failing the stage unless onDeviceRestartComplete comes first.
    restartTimer_.start(g_restartTimeoutMs.load());
}

void Fic760xUpgradeStage::waitRestartTimeout()
{
    qCritical() << "upgrade failed: device restart timeout!";
    restartTimer_.stop();
    waitingRestart_ = false;
    emit sigCompleted(false);
}
