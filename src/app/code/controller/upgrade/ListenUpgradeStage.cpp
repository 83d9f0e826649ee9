/*
 * Runs the audio-chip driver on its own worker thread. The constructor wires the driver's HID
 * requests to the upgrade helper, and its progress, completion and stop reports to the stage. init
 * hands the driver its file paths. arm moves the driver to the thread, gives it the HID handle and
 * starts the thread, whose start runs triggerUpgrade. trigger then emits sigStartListenUpgrade,
 * which is connected to startUpgrade only in arm.
 */
#include "ListenUpgradeStage.h"

#include "DeviceUpgradeHelper.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"
#include "platform/upgrade_sdk/ListenUpgrade/ListenUpgradeControl.h"

#include <QDebug>

ListenUpgradeStage::ListenUpgradeStage(QObject *parent, int variant)
    : UpgradeStage(parent)
    , control_(new ListenUpgradeControl(variant == 2, variant != 2))
    , thread_(makeWorkerThread("[UPGRADE][Listen upgrade]"))
{
    DeviceUpgradeHelper *helper = DeviceUpgradeHelper::getInstance();
    connect(thread_, &QThread::started, control_, &ListenUpgradeControl::triggerUpgrade);
    connect(control_, &ListenUpgradeControl::sigControlHidThread, helper, &DeviceUpgradeHelper::restartHIDThread);
    connect(control_, &ListenUpgradeControl::sigSendHidCmd, helper, &DeviceUpgradeHelper::onHidCmdSendReq);
    connect(control_, &ListenUpgradeControl::sigUpgradeComplete, this, &ListenUpgradeStage::onUpgradeComplete);
    connect(control_, &ListenUpgradeControl::sigUpgradeProgress, this, &UpgradeStage::sigProgress);
    // The driver reports a stop at once when no run goes on, otherwise at
    // the end of the run.
    connect(control_, &ListenUpgradeControl::sigUpgradeStopComplete, this, [this] { reportStopComplete(); });
}

ListenUpgradeStage::~ListenUpgradeStage()
{
    releaseControl();
}

bool ListenUpgradeStage::init(VXUpgradeInfoModel *model)
{
    if (!control_ || !model)
        return false;
    QList<QString> paths;
    // The driver always gets four paths, in this order, whatever findFilePath returns for each.
    for (const char *part : {"_ap", "_cp", "_res", "firmware_config.ini"})
        paths.append(model->findFilePath(QString::fromLatin1(part)));
    control_->setFilePathList(paths);
    return true;
}

void ListenUpgradeStage::startImmediately() {}

void ListenUpgradeStage::arm()
{
    // An unneeded stage reports success without starting its thread, so the controller moves on.
    if (!need_) {
        qInfo() << "Listen not need";
        emit sigCompleted(true);
        return;
    }
    if (!control_ || !thread_)
        return;
    // The driver is moved before the connection and the thread start, so startUpgrade is queued to
    // the worker thread. A trigger before arm reaches no driver.
    control_->moveToThread(thread_);
    control_->setHidDevice(DeviceUpgradeHelper::getInstance()->getHidHandle());
    connect(this, &ListenUpgradeStage::sigStartListenUpgrade, control_, &ListenUpgradeControl::startUpgrade);
    thread_->start(QThread::InheritPriority);
}

void ListenUpgradeStage::trigger()
{
    qInfo() << "trigger listen upgrade!";
    emit sigStartListenUpgrade();
}

void ListenUpgradeStage::stop()
{
    if (!beginStop())
        return;
    qInfo() << "ListenUpgradeStage::stop";
    // After a release control_ is null and there is no run to wait for, so the stop completes at
    // once.
    if (control_)
        control_->stop();
    else
        reportStopComplete();
}

bool ListenUpgradeStage::isRunning()
{
    return control_ && control_->isUpgrading();
}

void ListenUpgradeStage::releaseControl()
{
    releaseWorker(thread_, control_);
    control_ = nullptr;
}

bool ListenUpgradeStage::acceptsIC(UpgradeICType type)
{
    return type == CskIC;
}

void ListenUpgradeStage::onUpgradeComplete(bool isComplete)
{
    // A stopped run reports through the driver's stop completion.
    if (!control_ || isStopping())
        return;
    // A failure keeps the driver and its thread. They are freed at the next releaseControl, at the
    // latest in the destructor.
    if (!isComplete) {
        qCritical() << "upgrade fail in ListenUpgradeStage::onUpgradeComplete";
        emit sigCompleted(false);
        return;
    }
    qInfo() << "listen ai upgrade complete!";
    // The driver is released before success is reported, so isRunning already reads false when the
    // controller handles the report.
    releaseControl();
    emit sigCompleted(true);
}
