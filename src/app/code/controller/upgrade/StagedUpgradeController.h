#pragma once

#include "frameworks/upgrade/base/BaseDeviceUpgradeController.h"

#include <QByteArray>
#include <QList>

class UpgradeStage;

// The controller of devices whose package holds one image per chip: it runs
// one stage per chip in a fixed order, flashes only the chips whose version
// differs from the server's, composes one overall progress from 10 to 100,
// routes the device's chip-start acknowledgements and its return after a
// restart to the current stage, and ends with one final state. Subclasses
// only fix the list of stages.
class StagedUpgradeController : public BaseDeviceUpgradeController
{
    Q_OBJECT
public:
    struct StageEntry
    {
        UpgradeStage *stage = nullptr;
        int progressBase = 0;
        int progressWeight = 0;
    };

    explicit StagedUpgradeController(QObject *parent);
    ~StagedUpgradeController() override;

    bool initUpgradeModel(VXUpgradeInfoModel *model) override;
    void startUpgradeDevice() override;
    void startUpgradeIC(UpgradeICType type) override;
    void onDeviceRestartComplete() override;
    bool canRelease() override;
    // Stops every stage; sigReadyReleaseSelf follows once all of them have
    // reported their stop.
    void stopUpgrade() override;

    // One byte per part of the remote version text: 1 when the stage at
    // that index is needed. Returns how many are needed.
    int calcNeedStages(QByteArray &needFlags, int &versionCount) const;

protected:
    // Called by the subclass constructors once per stage, each stage made
    // with the controller as parent. A null stage is ignored.
    void addStage(UpgradeStage *stage, int weight);

    const QList<StageEntry> &stages() const { return stages_; }

private slots:
    void onStageProgress(int percent);
    void onStageCompleted(bool isComplete);
    void onStageStopComplete();

private:
    void advanceToStage(int index);
    int indexOfSender() const;

    QList<StageEntry> stages_;
    int currentIndex_ = -1;
    int lastProgress_ = -1;
    bool stopped_ = false;
    int stopsReported_ = 0;
};
