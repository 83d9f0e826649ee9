#pragma once

#include "frameworks/upgrade/base/BaseDeviceUpgradeController.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class PostDeviceRemoteInfo;
class SonixCameraCtrl;

// Flashes a Sonix camera chip through the camera-chip control: lifts the
// flash write protection, erases the first 256 KiB block by block, burns the
// image and restarts the camera, all on one burning thread. Every report
// leaves from a queued task on the controller's thread.
class SonixUpgradeController : public BaseDeviceUpgradeController
{
    Q_OBJECT
public:
    explicit SonixUpgradeController(QObject *parent);
    // Joins a burn still running: the chip is left to finish rather than be
    // cut off, and the thread uses the controller until its last report.
    ~SonixUpgradeController() override;

    bool initUpgradeModel(VXUpgradeInfoModel *model) override;
    void startUpgradeDevice() override;
    void onDeviceRestartComplete() override;
    // True once the burn has ended or the upgrade was refused.
    bool canRelease() override;
    void stopUpgrade() override;

    // The burner's progress callback: context is the controller, fraction 0
    // to 1; reported in whole percent, truncated.
    static void burnProgress(void *context, float fraction);

private:
    void upgradeScDevice(QString filePath);
    // Ends the upgrade before any burn.
    void reportRefused();
    // The burning thread's last report.
    void reportBurnEnd(bool succeeded);

    std::thread upgThread_;
    std::shared_ptr<SonixCameraCtrl> scCtrl_;
    PostDeviceRemoteInfo *remoteInfo_ = nullptr;
    std::atomic<bool> isFinished_{false};
};
