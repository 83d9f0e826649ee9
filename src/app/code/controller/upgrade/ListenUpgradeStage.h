#pragma once

#include "UpgradeStage.h"

class ListenUpgradeControl;

// Flashes the CSK audio chip: armed, its driver asks the device for the
// chip's upgrade; the device's acknowledgement for chip code 2 triggers the
// burn.
class ListenUpgradeStage : public UpgradeStage
{
    Q_OBJECT
public:
    // variant 2: the driver switches the link speed and skips the CP image;
    // any other keeps the speed and burns the CP image.
    ListenUpgradeStage(QObject *parent, int variant);
    ~ListenUpgradeStage() override;

    bool init(VXUpgradeInfoModel *model) override;
    void startImmediately() override;
    void arm() override;
    void trigger() override;
    void stop() override;
    bool isRunning() override;
    void releaseControl() override;
    bool acceptsIC(UpgradeICType type) override;

public slots:
    void onUpgradeComplete(bool isComplete);

signals:
    void sigStartListenUpgrade();

private:
    ListenUpgradeControl *control_ = nullptr;
    QThread *thread_ = nullptr;
};
