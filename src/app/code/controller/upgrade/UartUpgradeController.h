#pragma once

// Base of the controllers that upgrade a device over its USB serial link. It
// owns the link (on a worker thread of its own), a 100 ms seed timer and the
// UART upgrade state machine; it checks the package against the device's
// version, has the subclass build the plan, waits up to 10000 ms for the
// link to open, routes the device's answers into the machine, carries out
// the version update the machine asks for over HID, and turns the machine's
// reports into the contract's signals, always from its own task queue.
//
// Subclasses decide the plan (parseModelInfo), the start and the machine's
// settings.

#include "UartUpgradeFsm.h"
#include "frameworks/qt/device/usb_device/UsbUartCtrl.h"
#include "frameworks/upgrade/base/BaseDeviceUpgradeController.h"

#include <QByteArray>
#include <QList>
#include <QTimer>

#include <atomic>
#include <memory>

class PostDeviceRemoteInfo;
class QThread;

class UartUpgradeController : public BaseDeviceUpgradeController
{
    Q_OBJECT
public:
    static constexpr qint32 kBaudRate = 2000000;
    static constexpr quint64 kUartWaitMs = 10000;
    static constexpr int kSeedIntervalMs = 100;
    // How long destruction waits for the link's port to close.
    static constexpr int kPortCloseWaitMs = 3000;
    // How long destruction then waits for the link's thread to end.
    static constexpr int kThreadStopWaitMs = 1000;

    ~UartUpgradeController() override;

    bool initUpgradeModel(VXUpgradeInfoModel *model) override;
    void onDeviceRestartComplete() override;
    bool canRelease() override;
    void stopUpgrade() override;
    void onDeviceVerUpdAck(int status) override;
    // Builds targetList_, partitionList_ and targetCount_; false refuses.
    virtual bool parseModelInfo() = 0;

public slots:
    void onUartCreate(bool sta);
    void onCmdRecv(const ULINK_HEADER_T_CTRL &header, const QByteArray &data);
    void onSeedTimerOut();

protected:
    explicit UartUpgradeController(QObject *parent);

    // Machine settings; nothing without a machine.
    void setTimeouts(quint64 defaultMs, quint64 streamDataMs, quint64 endPartitionMs, quint64 endDeviceMs);
    void setNeedUpdateVer(bool need);
    void setPartitionNameFunc(UartUpgradeFsm::PartitionNameFunc func);
    // Asks the link to open and starts the wait for its answer.
    void openUartLink();

    PostDeviceRemoteInfo *remoteInfo_ = nullptr;
    uchar targetCount_ = 0;
    uchar doneTargetCount_ = 0;
    // Written from the link's thread too; read by the emitting task.
    std::atomic<uchar> upgProgress_{0};
    QList<uchar> targetList_;
    QList<QList<UpgPartitionInfo>> partitionList_;
    std::shared_ptr<UsbUartCtrl> uartCtrl_;
    quint64 uartWaitStartMs_ = 0;
    QTimer seedTimer_;
    std::shared_ptr<UartUpgradeFsm> upgradeFsm_;
    QThread *threadMy_ = nullptr;
    std::atomic<bool> stopped_{false};

private:
    void onUpgCmdRecv(UartUpgCmd cmd);
    void onUpgStaChg(uchar target, uchar partition, UartUpgSta from, UartUpgSta to);
    void onUpgProgressChg(UartUpgPhase phase, uchar target, bool ok, uint total, uint done);
    void onBatchAck(bool ok);
    // Queues a report of state from the task queue.
    void queueStatus(UpgradeState state);
    void queueProgress();
    // Refuses the upgrade: stopped, so that the manager releases it, and the
    // failure reported.
    bool refuse();
};
