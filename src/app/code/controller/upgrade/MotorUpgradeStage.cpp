/*
 * Runs the motor MCU driver, chosen by variant, on its own worker thread, in the same
 * arm-then-trigger order as the audio-chip stage. The controller waits armDelayMs before arming
 * the stage. runPending_ records whether a trigger reached a running thread. It decides whether a
 * stop must wait for the driver's completion or reports at once.
 */
#include "MotorUpgradeStage.h"

#include "DeviceUpgradeHelper.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"
#include "platform/upgrade_sdk/MotorUpgrade/At32UpgradeControl.h"
#include "platform/upgrade_sdk/MotorUpgrade/Cw32UpgradeControl.h"

#include <QDebug>

#include <atomic>

namespace {

// Shared by every motor stage and read on each armDelayMs call. It is atomic so that a test may
// set it from any thread.
std::atomic<int> g_armDelayMs{MotorUpgradeStage::kArmDelayMs};

MotorUpgradeControl *makeDriver(int variant)
{
    if (variant == 2)
        return new At32UpgradeControl;
    return new Cw32UpgradeControl;
}

} // namespace

MotorUpgradeStage::MotorUpgradeStage(QObject *parent, int variant)
    : UpgradeStage(parent)
    , control_(makeDriver(variant))
    , thread_(makeWorkerThread("[UPGRADE][MCU upgrade]"))
{
    DeviceUpgradeHelper *helper = DeviceUpgradeHelper::getInstance();
    connect(thread_, &QThread::started, control_, &MotorUpgradeControl::triggerUpgrade);
    connect(control_, &MotorUpgradeControl::sigControlHidThread, helper, &DeviceUpgradeHelper::restartHIDThread);
    connect(control_, &MotorUpgradeControl::sigSendHidCmd, helper, &DeviceUpgradeHelper::onHidCmdSendReq);
    connect(control_, &MotorUpgradeControl::sigUpgradeProgress, this, &UpgradeStage::sigProgress);
    connect(control_, &MotorUpgradeControl::sigUpgradeComplete, this, &MotorUpgradeStage::onUpgradeComplete);
}

MotorUpgradeStage::~MotorUpgradeStage()
{
    releaseControl();
}

void MotorUpgradeStage::setArmDelayForTest(int ms)
{
    // Zero is kept and makes the controller arm at once; -1 restores 5000.
    g_armDelayMs = ms >= 0 ? ms : kArmDelayMs;
}

bool MotorUpgradeStage::init(VXUpgradeInfoModel *model)
{
    if (!control_ || !model)
        return false;
    // The hex image comes first, then flash_info.ini.
    control_->setFilePathList(
        {model->findFilePath(QStringLiteral(".hex")), model->findFilePath(QStringLiteral("flash_info.ini"))});
    return true;
}

void MotorUpgradeStage::startImmediately() {}

void MotorUpgradeStage::arm()
{
    if (!need_) {
        qInfo() << "Motor not need";
        emit sigCompleted(true);
        return;
    }
    if (!control_ || !thread_)
        return;
    // A driver that already holds a stop request fails the stage instead of starting the thread.
    if (control_->isStopRequested()) {
        qDebug() << "motor upgrade stopped before arm!";
        emit sigCompleted(false);
        return;
    }
    control_->moveToThread(thread_);
    control_->setHidDevice(DeviceUpgradeHelper::getInstance()->getHidHandle());
    connect(this, &MotorUpgradeStage::sigStartMotorUpgrade, control_, &MotorUpgradeControl::startUpgrade);
    thread_->start(QThread::InheritPriority);
}

void MotorUpgradeStage::trigger()
{
    qDebug() << "ready upgrade motor!";
    // Before it is armed the start reaches no driver, so no run follows.
    if (thread_ && thread_->isRunning())
        runPending_ = true;
    emit sigStartMotorUpgrade();
}

void MotorUpgradeStage::stop()
{
    if (!beginStop())
        return;
    // With a run pending, the stop waits for onUpgradeComplete. Only a driver that is upgrading
    // gets the stop request; otherwise the pending run's completion still ends the stop.
    if (control_ && runPending_) {
        if (control_->isUpgrading()) {
            qInfo() << "Motor upgrade stop!";
            control_->setStopRequest(true);
        }
        return;
    }
    // No run was started, so nothing will report later.
    reportStopComplete();
}

bool MotorUpgradeStage::isRunning()
{
    return control_ && control_->isUpgrading();
}

void MotorUpgradeStage::releaseControl()
{
    releaseWorker(thread_, control_);
    control_ = nullptr;
    // Cleared so that a later stop completes at once.
    runPending_ = false;
}

bool MotorUpgradeStage::acceptsIC(UpgradeICType type)
{
    return type == MotorIC;
}

int MotorUpgradeStage::armDelayMs()
{
    return g_armDelayMs.load();
}

void MotorUpgradeStage::onUpgradeComplete(bool isComplete)
{
    if (!control_)
        return;
    runPending_ = false;
    // A stopped run is released and reported as stopped, whatever isComplete says.
    if (isStopping()) {
        releaseControl();
        reportStopComplete();
        return;
    }
    // A failure keeps the driver; runPending_ has already been cleared above.
    if (!isComplete) {
        qWarning() << "upgrade fail in MotorUpgradeStage::onUpgradeComplete";
        emit sigCompleted(false);
        return;
    }
    releaseControl();
    emit sigCompleted(true);
}
