#pragma once

#include "UpgradeStage.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

#include <QTimer>

class Fic760xUpgradeControl;

// Flashes the FIC760x camera chip, then follows the camera through the
// restart that loads the new firmware. Always the first stage of a list.
class Fic760xUpgradeStage : public UpgradeStage
{
    Q_OBJECT
public:
    // How long the camera may take to come back after the transfer.
    static constexpr int kRestartTimeoutMs = 60000;

    Fic760xUpgradeStage(QObject *parent, int snFlashOffset);
    ~Fic760xUpgradeStage() override;

    bool init(VXUpgradeInfoModel *model) override;
    void startImmediately() override;
    void arm() override;
    void trigger() override;
    // A stop during the transfer lets the library's flashing call finish (a
    // chip cut off mid-flash may not start again) and reports afterwards.
    void stop() override;
    // From the trigger until the driver's completion, and while the restart
    // is awaited.
    bool isRunning() override;
    void releaseControl() override;
    bool needWaitRestart() override;
    void onDeviceRestartComplete() override;

    // For tests: the restart watchdog of stages made from now on; 0 or less
    // restores kRestartTimeoutMs.
    static void setRestartTimeoutForTest(int ms);

public slots:
    void onUpgradeComplete(bool isComplete);
    void waitRestartTimeout();

private:
    Fic760xUpgradeControl *control_ = nullptr;
    QThread *thread_ = nullptr;
    bool waitingRestart_ = false;
    QTimer restartTimer_;
    bool transferring_ = false;
    // Keeps the camera's upgrade-mode handles alive while the driver uses
    // them, also when the helper lets go of the device record.
    VXUpgHandleOwner handles_;
};
