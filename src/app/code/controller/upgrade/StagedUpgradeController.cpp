/*
 * Runs a list of stages one after another as one device upgrade, and owns them. addStage gives
 * each stage a band of the overall progress and connects its reports. startUpgradeDevice marks
 * each stage needed or not from the version parts and starts stage 0. Each success releases that
 * stage and arms the next after its arm delay, and device events go only to the stage at
 * currentIndex_. stopUpgrade stops every stage and completes once all of them have reported.
 */
#include "StagedUpgradeController.h"

#include "UpgradeStage.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"

#include <QDebug>
#include <QTimer>

#include <cmath>

namespace {

// Overall progress at which the first stage's band begins.
constexpr int kFirstProgress = 10;
// Length passed along with the finish command.
constexpr int kReportLength = 32;

} // namespace

StagedUpgradeController::StagedUpgradeController(QObject *parent)
    : BaseDeviceUpgradeController(parent)
{
}

StagedUpgradeController::~StagedUpgradeController()
{
    // Each stage is released before it is deleted.
    for (const StageEntry &entry : std::as_const(stages_)) {
        entry.stage->releaseControl();
        delete entry.stage;
    }
    stages_.clear();
}

void StagedUpgradeController::addStage(UpgradeStage *stage, int weight)
{
    if (!stage)
        return;
    // Each band starts where the previous one ends, so weights 10, 70 and 10 give bases 10, 20 and
    // 90.
    const int base = stages_.isEmpty() ? kFirstProgress : stages_.last().progressBase + stages_.last().progressWeight;
    stages_.append({stage, base, weight});
    connect(stage, &UpgradeStage::sigProgress, this, &StagedUpgradeController::onStageProgress);
    connect(stage, &UpgradeStage::sigCompleted, this, &StagedUpgradeController::onStageCompleted);
    connect(stage, &UpgradeStage::sigWaitingForRestart, this, &BaseDeviceUpgradeController::sigWaitingRestart);
    connect(stage, &UpgradeStage::sigStopComplete, this, &StagedUpgradeController::onStageStopComplete);
}

bool StagedUpgradeController::initUpgradeModel(VXUpgradeInfoModel *model)
{
    // A null model fails without a status signal.
    if (!model)
        return false;
    model_ = model;
    for (const StageEntry &entry : std::as_const(stages_)) {
        // The first failing stage reports UpgradeFailed, and later stages are not initialised.
        if (!entry.stage->init(model)) {
            emit sigUpgradeStatusChanged(UpgradeFailed);
            return false;
        }
    }
    return true;
}

int StagedUpgradeController::calcNeedStages(QByteArray &needFlags, int &versionCount) const
{
    // With no model or no remote info the texts are empty. An empty text splits into one empty
    // part, so versionCount is 1.
    const QString local = model_ ? model_->getLocalInfo().version : QString();
    const QString remote = model_ && model_->getRemoteInfo() ? model_->getRemoteInfo()->version : QString();
    const QStringList localParts = local.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const QStringList remoteParts = remote.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    // The count follows the remote parts, not the stages.
    versionCount = int(remoteParts.size());
    needFlags = QByteArray(versionCount, '\0');
    int needCnt = 0;
    for (int i = 0; i < versionCount; ++i) {
        // Part 0 of the local text is the device's overall version; the
        // chips' own versions follow it.
        QString localPart = i + 1 < localParts.size() ? localParts[i + 1] : QStringLiteral("0.0.0");
        // With a local version of just "1.2.0", part 1 is missing, so localPart is "0.0.0" and
        // becomes "1.2.0", which is compared with remote part 0.
        if (i == 0 && localPart == QLatin1String("0.0.0"))
            localPart = localParts[0];
        // An older server image is flashed as well: the device runs what the
        // server offers.
        if (compareDottedVersion(localPart, remoteParts[i]) != 0) {
            needFlags[i] = 1;
            ++needCnt;
        }
    }
    return needCnt;
}

void StagedUpgradeController::startUpgradeDevice()
{
    if (stages_.isEmpty())
        return;
    QByteArray needFlags;
    int versionCount = 0;
    if (calcNeedStages(needFlags, versionCount) == 0) {
        qInfo() << "needCnt is zero";
        // When nothing differs, every stage is flashed.
        needFlags = QByteArray(versionCount, '\1');
    }
    // Stages past versionCount keep their need as it was, and remote parts past the last stage are
    // ignored.
    for (int i = 0; i < versionCount && i < stages_.size(); ++i)
        stages_[i].stage->setNeed(needFlags[i] == 1);
    currentIndex_ = 0;
    // Only stage 0 is started here; each later stage is armed when the one before it succeeds.
    stages_[0].stage->startImmediately();
}

void StagedUpgradeController::advanceToStage(int index)
{
    // Set before the delay, so chip events already go to this stage while it waits to be armed.
    currentIndex_ = index;
    UpgradeStage *stage = stages_[index].stage;
    const int delay = stage->armDelayMs();
    if (delay <= 0) {
        stage->arm();
        return;
    }
    // The timer's context is this, so the timer is dropped with the controller, and a stop during
    // the delay skips arm.
    QTimer::singleShot(delay, this, [this, stage, delay] {
        if (stopped_)
            return;
        qInfo() << "StagedUpgradeController::advanceToStage, delaying arm() by" << delay << "ms";
        stage->arm();
    });
}

int StagedUpgradeController::indexOfSender() const
{
    // sender() is only set inside a slot called by a signal. When called otherwise, or by a stage
    // not in the list, this returns -1.
    const QObject *from = sender();
    for (int i = 0; i < stages_.size(); ++i) {
        if (stages_[i].stage == from)
            return i;
    }
    return -1;
}

void StagedUpgradeController::onStageProgress(int percent)
{
    const int i = indexOfSender();
    if (i < 0 || stopped_)
        return;
    const StageEntry &entry = stages_[i];
    // Stage 1, with base 20 and weight 70, at 33 percent gives 20 + trunc(23.1) = 43.
    const int value = entry.progressBase + int(std::trunc(entry.progressWeight / 100.0 * percent));
    // Only a rise within 0 to 100 is reported; repeats and lower values are dropped.
    if (value > lastProgress_ && value >= 0 && value <= 100) {
        lastProgress_ = value;
        emit sigProgressUpdate(value);
    }
}

void StagedUpgradeController::onStageCompleted(bool isComplete)
{
    const int i = indexOfSender();
    // After a stop the upgrade has ended; what the stages still report
    // changes nothing.
    if (i < 0 || stopped_)
        return;
    // A failed stage is neither released nor followed by the next one.
    if (!isComplete) {
        qCritical() << "upgrade fail in StagedUpgradeController::onStageCompleted, stage index:" << i;
        emit sigUpgradeStatusChanged(UpgradeFailed);
        return;
    }
    stages_[i].stage->releaseControl();
    if (i + 1 < stages_.size()) {
        qInfo() << "stage index:" << i << "completed, advancing to next stage";
        advanceToStage(i + 1);
        return;
    }
    // The finish command goes out only when there is more than one stage.
    if (stages_.size() > 1)
        emit sigSendHidCmd(genUpgradeFinishCmd(), kReportLength);
    emit sigUpgradeStatusChanged(UpgradeSucceeded);
}

void StagedUpgradeController::startUpgradeIC(UpgradeICType type)
{
    if (currentIndex_ < 0 || currentIndex_ >= stages_.size())
        return;
    qDebug() << "StagedUpgradeController::startUpgradeIC, currentIndex_:" << currentIndex_ << ", type:" << type;
    UpgradeStage *stage = stages_[currentIndex_].stage;
    // A chip event for another chip, such as the motor's during the audio stage, is ignored.
    if (stage->acceptsIC(type))
        stage->trigger();
}

void StagedUpgradeController::onDeviceRestartComplete()
{
    if (currentIndex_ < 0 || currentIndex_ >= stages_.size())
        return;
    qDebug() << "StagedUpgradeController::onDeviceRestartComplete, currentIndex_:" << currentIndex_;
    UpgradeStage *stage = stages_[currentIndex_].stage;
    // Only a stage that is awaiting a restart is told.
    if (stage->needWaitRestart())
        stage->onDeviceRestartComplete();
}

bool StagedUpgradeController::canRelease()
{
    for (const StageEntry &entry : std::as_const(stages_)) {
        if (entry.stage->isRunning())
            return false;
    }
    return true;
}

void StagedUpgradeController::stopUpgrade()
{
    qInfo() << "StagedUpgradeController::stopUpgrade";
    // stopped_ also mutes later progress and completion reports, as well as arms still waiting on
    // their delay.
    if (stopped_)
        return;
    stopped_ = true;
    if (stages_.isEmpty()) {
        stopUpgradeComplete();
        return;
    }
    // A stage may report at once, from inside its stop.
    const QList<StageEntry> stages = stages_;
    for (const StageEntry &entry : stages)
        entry.stage->stop();
}

void StagedUpgradeController::onStageStopComplete()
{
    if (indexOfSender() < 0)
        return;
    // Each stage reports once; the release waits for the last of them.
    if (++stopsReported_ == stages_.size())
        stopUpgradeComplete();
}
