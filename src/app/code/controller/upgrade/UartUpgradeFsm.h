#pragma once

// The firmware upgrade of a device that takes its firmware over the USB
// serial link: which command goes out next, the partition files cut into
// data packets, every acknowledgement checked against the state that
// expects it, a time-out in every waiting state, and reports to the owner.
//
// Device > targets (one byte each, in configured order) > partitions (one
// image file each, sent as packets of at most 2048 bytes, one outstanding at
// a time). After end-device the device reports each target's result, then
// acknowledges end-device.
//
// The owner sends start-device, routes the acknowledgements and a periodic
// tick in, carries out the version update the machine asks for, and acts on
// the final states. Control acknowledgements, configuration and the tick
// come on the owner's thread; data-packet acknowledgements come on the
// link's worker thread and send the next packet there. Every input runs
// under one recursive mutex, so the two threads never interleave inside the
// machine; the callbacks are called on whichever thread made the change.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class UsbUartCtrl;

// One image file of a target.
struct UpgPartitionInfo
{
    // Key within its target; copied, never sent.
    uchar id = 0;
    QString filePath;
    // Sent (possibly converted) in the start-partition command.
    QString fileName;
    // Hexadecimal MD5 text as the firmware server announced it.
    QString md5;
    // Size when the plan was built; -1 for a missing file.
    qint32 fileSize = 0;
};

// The values are fixed: the owner acts on 1 to 4.
enum class UartUpgSta : quint8 {
    Idle = 0,
    Success = 1,
    Failed = 2,
    Timeout = 3,
    StartDevice = 4,
    StartTarget = 5,
    StartPartition = 6,
    StreamData = 7,
    EndPartition = 8,
    EndTarget = 9,
    UpdateDeviceVer = 10,
    EndDevice = 11,
};

// What the machine asks its owner to do.
enum class UartUpgCmd : quint8 {
    // Write the new version record into the device and answer through
    // onAckUpdateDeviceVer.
    UpdateVersion = 0,
};

enum class UartUpgPhase : quint8 {
    // Bytes handed to the link so far, against the total of the plan.
    Transfer = 0,
    // One target's result, announced by the device during end-device.
    Update = 1,
};

class UartUpgradeFsm : public QObject
{
    Q_OBJECT
public:
    using UpgCmdFunc = std::function<void(UartUpgCmd cmd)>;
    using StaChgFunc = std::function<void(uchar target, uchar partition, UartUpgSta from, UartUpgSta to)>;
    using ProgressFunc = std::function<void(UartUpgPhase phase, uchar target, bool ok, uint total, uint done)>;
    using PartitionNameFunc = std::function<QString(const QString &)>;

    static constexpr int kChunkSize = 2048;

    UartUpgradeFsm(std::shared_ptr<UsbUartCtrl> uartCtrl, UpgCmdFunc upgCmdFunc, StaChgFunc staChgFunc,
                   ProgressFunc progressFunc);
    ~UartUpgradeFsm() override;

    // --- configuration, before the start
    void setTimeouts(quint64 defaultMs, quint64 streamDataMs, quint64 endPartitionMs, quint64 endDeviceMs);
    void setNeedUpdateVer(bool need);
    void setPartitionNameFunc(PartitionNameFunc func);
    // The i-th partition list belongs to the i-th target; a target listed
    // again takes the later list and is upgraded again.
    void configPartitionInfos(QList<uchar> targets, QList<QList<UpgPartitionInfo>> partitions);

    // The owner has sent start-device.
    void startUpgradeDevice();

    // --- inputs; ok: the status byte was 0x20
    void onAckStartUpgradeDevice(bool ok);
    void onAckStartUpgradeTarget(bool ok);
    void onAckStartUpgradePartition(bool ok);
    void onAckEndUpgradePartition(bool ok);
    void onAckEndUpgradeTarget(bool ok);
    void onAckEndUpgradeDevice(bool ok);
    void onNotifyUpgradeStaChg(uchar target, bool ok);
    // One data packet acknowledged; on the link's worker thread.
    void onAckStreamDataRecv(bool ok);
    void onAckUpdateDeviceVer(bool ok);
    // now: milliseconds since 1970.
    void onTimerSupply(quint64 now);
    void onDeviceRestartComplete();

    UartUpgSta sta() const { return sta_.load(); }

private:
    void chgUpgSta(UartUpgSta to);
    // Start-device or end-target acknowledged: the next target, else the
    // version update, else the end of the device (endDeviceWhenDone) or a failure.
    void nextTargetOr(bool endDeviceWhenDone, const char *handler);
    void startUpgradeTarget(uchar target);
    void startUpgradePartition(uchar target, uchar partition);
    int sendPartitionFile(uchar target, uchar partition, bool first);
    void endUpgradePartition();
    void endUpgradeTarget(uchar target);
    void updateDeviceVer();
    void endUpgradeDevice();
    // False, with the "Not From" warning, unless the machine is in expected.
    bool expect(UartUpgSta expected, const char *handler) const;
    // What a refusal's log names besides the handler.
    enum class Detail { None, Target, TargetAndPartition };
    // True for an accepted acknowledgement in expected; a refusal is logged
    // and fails the upgrade.
    bool accepted(UartUpgSta expected, const char *handler, bool ok, Detail detail);

    mutable QRecursiveMutex sendMutex_;
    bool needUpdateVer_ = false;
    std::atomic<UartUpgSta> sta_{UartUpgSta::Idle};
    std::array<std::atomic<quint64>, 12> staEnterMs_{};
    uchar upgControl_ = 0;
    uchar upgPartition_ = 0;
    uchar partitionCount_ = 0;
    quint64 defaultTimeoutMs_ = 20000;
    quint64 streamDataTimeoutMs_ = 360000;
    quint64 endPartitionTimeoutMs_ = 360000;
    quint64 endDeviceTimeoutMs_ = 360000;
    std::shared_ptr<UsbUartCtrl> uartCtrl_;
    QMap<uchar, QList<UpgPartitionInfo>> partitionInfos_;
    int sendIndex_ = 0;
    int partitionDataSize_ = 0;
    int totalSize_ = 0;
    int sentSize_ = 0;
    QList<uchar> needTargetList_;
    QByteArray partitionData_;
    QByteArray partitionMd5_;
    UpgCmdFunc upgCmdFunc_;
    StaChgFunc staChgFunc_;
    ProgressFunc progressFunc_;
    PartitionNameFunc partitionNameFunc_;
};
