#pragma once

#include "UpgradeStage.h"

class MotorUpgradeControl;

// Flashes the motor MCU: armed a while after the audio chip is done, its
// driver asks the device for the MCU's upgrade; the device's
// acknowledgement for chip code 3 triggers the transfer.
class MotorUpgradeStage : public UpgradeStage
{
    Q_OBJECT
public:
    // The device needs this long after the audio chip before it takes the
    // MCU's upgrade.
    static constexpr int kArmDelayMs = 5000;

    // variant 2: the AT32 driver; any other: the CW32 driver.
    MotorUpgradeStage(QObject *parent, int variant);
    ~MotorUpgradeStage() override;

    bool init(VXUpgradeInfoModel *model) override;
    void startImmediately() override;
    void arm() override;
    void trigger() override;
    // A triggered run is asked to stop and reports when the driver has left
    // it; otherwise the stop completes at once.
    void stop() override;
    bool isRunning() override;
    void releaseControl() override;
    bool acceptsIC(UpgradeICType type) override;
    int armDelayMs() override;

    // For tests: the arm delay of every motor stage from now on; a negative
    // value restores kArmDelayMs.
    static void setArmDelayForTest(int ms);

public slots:
    void onUpgradeComplete(bool isComplete);

signals:
    void sigStartMotorUpgrade();

private:
    MotorUpgradeControl *control_ = nullptr;
    QThread *thread_ = nullptr;
    // A run was started by trigger and its completion has not arrived yet.
    bool runPending_ = false;
};
