/*
 * Runs the UART upgrade as a state machine over a plan of targets, each with an ordered list of
 * partition files. The order is: device start; then for each target a start, and for each
 * partition a start, its file streamed in chunks and an end carrying its md5; then the target's
 * end; an optional version update; and the device end. Each input handler checks the current state
 * first and fails the upgrade on a refused acknowledgement. Every entered state is time-stamped so
 * onTimerSupply can time it out. Most public entries hold sendMutex_, so inputs from different
 * threads run one at a time, and reports leave through the three callbacks.
 */
#include "UartUpgradeFsm.h"

#include "frameworks/qt/device/usb_device/UsbUartCtrl.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// Progress is logged at info level only when sendIndex_ falls on a multiple of this many bytes.
constexpr int kSendIndexLogStep = 1024000;

// States index staEnterMs_ by their enum value.
int staIndex(UartUpgSta sta)
{
    return int(sta);
}

quint64 nowMs()
{
    return quint64(currentTimeMs());
}

} // namespace

UartUpgradeFsm::UartUpgradeFsm(std::shared_ptr<UsbUartCtrl> uartCtrl, UpgCmdFunc upgCmdFunc,
                               StaChgFunc staChgFunc, ProgressFunc progressFunc)
    : QObject(nullptr)
    , uartCtrl_(std::move(uartCtrl))
    , upgCmdFunc_(std::move(upgCmdFunc))
    , staChgFunc_(std::move(staChgFunc))
    , progressFunc_(std::move(progressFunc))
{
    // Zero marks a state never entered; onTimerSupply treats it as a fresh start.
    for (auto &enter : staEnterMs_)
        enter.store(0);
}

UartUpgradeFsm::~UartUpgradeFsm() = default;

void UartUpgradeFsm::setTimeouts(quint64 defaultMs, quint64 streamDataMs, quint64 endPartitionMs,
                                 quint64 endDeviceMs)
{
    // Held under the lock, so a tick never reads a partly updated set of limits.
    QMutexLocker locker(&sendMutex_);
    defaultTimeoutMs_ = defaultMs;
    streamDataTimeoutMs_ = streamDataMs;
    endPartitionTimeoutMs_ = endPartitionMs;
    endDeviceTimeoutMs_ = endDeviceMs;
}

void UartUpgradeFsm::setNeedUpdateVer(bool need)
{
    QMutexLocker locker(&sendMutex_);
    needUpdateVer_ = need;
}

void UartUpgradeFsm::setPartitionNameFunc(PartitionNameFunc func)
{
    QMutexLocker locker(&sendMutex_);
    partitionNameFunc_ = std::move(func);
}

void UartUpgradeFsm::configPartitionInfos(QList<uchar> targets, QList<QList<UpgPartitionInfo>> partitions)
{
    QMutexLocker locker(&sendMutex_);
    qInfo() << "configPartitionInfos begin";
    // Targets are queued in the given order, and totalSize_ adds every file's size as the scale of
    // the Transfer progress. A second call adds to the queue and the total instead of replacing
    // them.
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const uchar target = targets.at(i);
        // A target without a list of its own gets an empty one, on which its
        // turn fails.
        const QList<UpgPartitionInfo> list = i < partitions.size() ? partitions.at(i) : QList<UpgPartitionInfo>();
        // A target listed twice keeps only its last list but is queued twice.
        partitionInfos_.insert(target, list);
        needTargetList_.append(target);
        for (const UpgPartitionInfo &info : list)
            totalSize_ += info.fileSize;
    }
    qInfo() << "configPartitionInfos end, needTargetList_ size is:" << needTargetList_.size();
}

void UartUpgradeFsm::startUpgradeDevice()
{
    QMutexLocker locker(&sendMutex_);
    // No message is sent here; the controller sends the device start itself.
    chgUpgSta(UartUpgSta::StartDevice);
}

// --- transitions --------------------------------------------------------------

void UartUpgradeFsm::chgUpgSta(UartUpgSta to)
{
    // Every transition, even into the same state, restarts that state's clock and is reported with
    // the current target and partition.
    const UartUpgSta from = sta_.load();
    staEnterMs_[staIndex(to)].store(nowMs());
    sta_.store(to);
    qInfo() << "chgUpgSta from:" << staIndex(from) << ", to" << staIndex(to);
    if (staChgFunc_)
        staChgFunc_(upgControl_, upgPartition_, from, to);
}

bool UartUpgradeFsm::expect(UartUpgSta expected, const char *handler) const
{
    // A mismatch is only logged, never a failure, so duplicate or late acknowledgements are
    // dropped.
    if (sta_.load() == expected)
        return true;
    qWarning().noquote() << QString::fromLatin1(handler) + QStringLiteral(" Not From");
    return false;
}

// Returns true only in the expected state with ok. A refusal in the expected state fails the
// upgrade, while a wrong state just returns false.
bool UartUpgradeFsm::accepted(UartUpgSta expected, const char *handler, bool ok, Detail detail)
{
    if (!expect(expected, handler))
        return false;
    if (ok)
        return true;
    QString text = QString::fromLatin1(handler) + QStringLiteral(" error");
    if (detail != Detail::None)
        text += QStringLiteral(", control: %1").arg(upgControl_);
    if (detail == Detail::TargetAndPartition)
        text += QStringLiteral(", partition: %1").arg(upgPartition_);
    qCritical().noquote() << text;
    chgUpgSta(UartUpgSta::Failed);
    return false;
}

void UartUpgradeFsm::nextTargetOr(bool endDeviceWhenDone, const char *handler)
{
    // After the last target, the version update comes first when it is set. The device end follows
    // directly only for endDeviceWhenDone, so a device start with an empty plan and no version
    // update fails.
    if (!needTargetList_.isEmpty()) {
        startUpgradeTarget(needTargetList_.takeFirst());
    } else if (needUpdateVer_) {
        updateDeviceVer();
    } else if (endDeviceWhenDone) {
        endUpgradeDevice();
    } else {
        qCritical().noquote() << QString::fromLatin1(handler)
                                     + QStringLiteral(" error, no needTargetList_ and needUpdateVer_ is false");
        chgUpgSta(UartUpgSta::Failed);
    }
}

void UartUpgradeFsm::startUpgradeTarget(uchar target)
{
    upgControl_ = target;
    upgPartition_ = 0;
    // value returns an empty list for an unknown target, which is handled as a broken plan.
    const QList<UpgPartitionInfo> list = partitionInfos_.value(target);
    // Only the low byte is kept, so 300 partitions would count as 44.
    partitionCount_ = uchar(list.size() & 0xFF);
    if (list.isEmpty()) {
        // Nothing to flash for this target: the plan is broken, and
        // starting it would leave the device with an open target.
        qCritical() << "startUpgradeTarget, no partition for control:" << int(target);
        chgUpgSta(UartUpgSta::Failed);
        return;
    }
    chgUpgSta(UartUpgSta::StartTarget);
    qInfo() << "startUpgradeTarget, upgControl_:" << int(target) << ", upgPartition_:" << 0;
    uartCtrl_->sendStartUpgradeTarget(target);
}

void UartUpgradeFsm::startUpgradePartition(uchar target, uchar partition)
{
    chgUpgSta(UartUpgSta::StartPartition);
    const QList<UpgPartitionInfo> list = partitionInfos_.value(target);
    // An index past the list sends an empty name and a size of zero.
    const UpgPartitionInfo info = partition < list.size() ? list.at(partition) : UpgPartitionInfo();
    const QString name = partitionNameFunc_ ? partitionNameFunc_(info.fileName) : info.fileName;
    qInfo() << "startUpgradePartition, upgControl_:" << int(upgControl_) << ", upgPartition_:" << int(upgPartition_);
    // Partitions are numbered from 1 on the link and from 0 here.
    uartCtrl_->sendStartUpgradePartition(uchar(partition + 1), std::uint32_t(info.fileSize), name);
}

int UartUpgradeFsm::sendPartitionFile(uchar target, uchar partition, bool first)
{
    // Only the first call reads the whole file into memory and resets sendIndex_; later calls send
    // the next chunk from that copy.
    if (first) {
        const QList<UpgPartitionInfo> list = partitionInfos_.value(target);
        const UpgPartitionInfo info = partition < list.size() ? list.at(partition) : UpgPartitionInfo();
        // The md5 is kept before the file checks, for endUpgradePartition.
        partitionMd5_ = info.md5.toUtf8();
        if (info.filePath.isEmpty() || !QFileInfo::exists(info.filePath)) {
            qCritical() << "file not exists:" << info.filePath;
            return -1;
        }
        QFile file(info.filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            qCritical() << "failed to open file:" << file.errorString();
            return -1;
        }
        // Offsets and sizes on the link are 32-bit signed.
        if (file.size() > std::numeric_limits<int>::max()) {
            qCritical() << "file too large:" << info.filePath << file.size();
            return -1;
        }
        partitionData_ = file.readAll();
        file.close();
        sendIndex_ = 0;
        partitionDataSize_ = int(partitionData_.size());
        if (partitionDataSize_ == 0) {
            qWarning() << "文件为空:" << info.filePath;
            return -1;
        }
        qInfo() << "read_data size:" << partitionDataSize_;
    }

    QMutexLocker locker(&sendMutex_);
    int result = 0;
    if (sendIndex_ < partitionDataSize_) {
        // The last chunk is whatever remains: with 10 bytes left and a larger kChunkSize, length
        // is 10.
        const int length = std::min(partitionDataSize_ - sendIndex_, kChunkSize);
        const QByteArray chunk = partitionData_.mid(sendIndex_, length);
        // On a negative return, sendIndex_ and sentSize_ stay where they were.
        if (uartCtrl_->sendBatchData(chunk) < 0) {
            qWarning() << "发送失败 control:" << int(target) << ", partition:" << int(partition) << ", index:" << sendIndex_;
            result = -1;
        } else {
            if (sendIndex_ % kSendIndexLogStep == 0)
                qInfo() << "sendIndex:" << sendIndex_;
            qDebug() << "G9403UpgradeFsm sendBatchData:" << sendIndex_;
            sendIndex_ += length;
            // sentSize_ runs across all partitions and targets, so progress keeps rising against
            // totalSize_.
            sentSize_ += length;
            if (progressFunc_)
                progressFunc_(UartUpgPhase::Transfer, target, false, uint(totalSize_), uint(sentSize_));
        }
    } else {
        // A call made once the data is used up, which is the acknowledgement of the last chunk,
        // ends the partition instead of sending.
        endUpgradePartition();
    }
    return result;
}

void UartUpgradeFsm::endUpgradePartition()
{
    chgUpgSta(UartUpgSta::EndPartition);
    qInfo() << "endUpgradePartition, upgControl_:" << int(upgControl_) << ", upgPartition_:" << int(upgPartition_);
    // The end carries the 1-based partition number and the md5 kept when the file was loaded.
    uartCtrl_->sendPartitionData(upgControl_, uchar(upgPartition_ + 1), partitionMd5_);
}

void UartUpgradeFsm::endUpgradeTarget(uchar target)
{
    chgUpgSta(UartUpgSta::EndTarget);
    qInfo() << "endUpgradeTarget, upgControl_:" << int(upgControl_) << ", upgPartition_:" << int(upgPartition_);
    uartCtrl_->sendEndUpgradeTarget(target);
}

void UartUpgradeFsm::updateDeviceVer()
{
    qInfo() << "updateDeviceVer";
    chgUpgSta(UartUpgSta::UpdateDeviceVer);
    // The request goes to the controller, and the machine then waits for onAckUpdateDeviceVer.
    if (upgCmdFunc_)
        upgCmdFunc_(UartUpgCmd::UpdateVersion);
}

void UartUpgradeFsm::endUpgradeDevice()
{
    chgUpgSta(UartUpgSta::EndDevice);
    qInfo() << "endUpgradeDevice, upgControl_:" << int(upgControl_) << ", upgPartition_:" << int(upgPartition_);
    uartCtrl_->sendEndUpgradeDevice();
}

// --- inputs -------------------------------------------------------------------

void UartUpgradeFsm::onAckStartUpgradeDevice(bool ok)
{
    QMutexLocker locker(&sendMutex_);
    if (!accepted(UartUpgSta::StartDevice, "onAckStartUpgradeDevice", ok, Detail::None))
        return;
    nextTargetOr(false, "onAckStartUpgradeDevice");
}

void UartUpgradeFsm::onAckStartUpgradeTarget(bool ok)
{
    QMutexLocker locker(&sendMutex_);
    if (!accepted(UartUpgSta::StartTarget, "onAckStartUpgradeTarget", ok, Detail::Target))
        return;
    startUpgradePartition(upgControl_, 0);
}

void UartUpgradeFsm::onAckStartUpgradePartition(bool ok)
{
    QMutexLocker locker(&sendMutex_);
    if (!accepted(UartUpgSta::StartPartition, "onAckStartUpgradePartition", ok, Detail::TargetAndPartition))
        return;
    chgUpgSta(UartUpgSta::StreamData);
    if (sendPartitionFile(upgControl_, upgPartition_, true) == -1)
        chgUpgSta(UartUpgSta::Failed);
}

void UartUpgradeFsm::onAckStreamDataRecv(bool)
{
    QMutexLocker locker(&sendMutex_);
    if (!expect(UartUpgSta::StreamData, "onAckStreamDataRecv"))
        return;
    // Each acknowledgement restarts the stream clock, so the stream time-out measures the gap
    // between chunks, not the whole file.
    staEnterMs_[staIndex(UartUpgSta::StreamData)].store(nowMs());
    // A later packet the link refuses is logged there; no acknowledgement
    // follows, and the stream time-out ends the upgrade.
    sendPartitionFile(upgControl_, upgPartition_, false);
}

void UartUpgradeFsm::onAckEndUpgradePartition(bool ok)
{
    QMutexLocker locker(&sendMutex_);
    if (!accepted(UartUpgSta::EndPartition, "onAckEndUpgradePartition", ok, Detail::TargetAndPartition))
        return;
    // With 3 partitions, indexes 0 and 1 go on to the next partition, and index 2 ends the target.
    if (int(upgPartition_) < int(partitionCount_) - 1) {
        ++upgPartition_;
        startUpgradePartition(upgControl_, upgPartition_);
    } else {
        endUpgradeTarget(upgControl_);
    }
}

void UartUpgradeFsm::onAckEndUpgradeTarget(bool ok)
{
    QMutexLocker locker(&sendMutex_);
    if (!accepted(UartUpgSta::EndTarget, "onAckEndUpgradeTarget", ok, Detail::Target))
        return;
    nextTargetOr(true, "onAckEndUpgradeTarget");
}

void UartUpgradeFsm::onAckUpdateDeviceVer(bool ok)
{
    QMutexLocker locker(&sendMutex_);
    if (!accepted(UartUpgSta::UpdateDeviceVer, "onAckUpdateDeviceVer", ok, Detail::None))
        return;
    endUpgradeDevice();
}

void UartUpgradeFsm::onNotifyUpgradeStaChg(uchar target, bool ok)
{
    QMutexLocker locker(&sendMutex_);
    // Per-target update reports count only while EndDevice awaits its acknowledgement.
    if (!expect(UartUpgSta::EndDevice, "onNotifyUpgradeStaChg"))
        return;
    qInfo() << "onNotifyUpgradeStaChg control:" << int(target) << ", sta:" << ok;
    if (!ok)
        chgUpgSta(UartUpgSta::Failed);
    // Restarts the current state's clock, so each successful report extends the EndDevice wait.
    staEnterMs_[staIndex(sta_.load())].store(nowMs());
    if (progressFunc_)
        progressFunc_(UartUpgPhase::Update, target, ok, 0, 0);
}

void UartUpgradeFsm::onAckEndUpgradeDevice(bool ok)
{
    QMutexLocker locker(&sendMutex_);
    if (!accepted(UartUpgSta::EndDevice, "onAckEndUpgradeDevice", ok, Detail::None))
        return;
    chgUpgSta(UartUpgSta::Success);
}

void UartUpgradeFsm::onTimerSupply(quint64 now)
{
    QMutexLocker locker(&sendMutex_);
    const UartUpgSta sta = sta_.load();
    // States outside StartDevice..EndDevice, in enum order, are not timed.
    if (sta < UartUpgSta::StartDevice || sta > UartUpgSta::EndDevice)
        return;
    // StreamData, EndPartition and EndDevice have their own limits, and every other timed state
    // uses defaultTimeoutMs_. For example, a state entered at 1000 with a limit of 500 waits at a
    // tick at 1500 and times out at 1501.
    quint64 limit = defaultTimeoutMs_;
    if (sta == UartUpgSta::StreamData)
        limit = streamDataTimeoutMs_;
    else if (sta == UartUpgSta::EndPartition)
        limit = endPartitionTimeoutMs_;
    else if (sta == UartUpgSta::EndDevice)
        limit = endDeviceTimeoutMs_;
    std::atomic<quint64> &enterMs = staEnterMs_[staIndex(sta)];
    const quint64 enter = enterMs.load();
    // Never entered on this clock, or the clock was set back: count anew.
    if (enter == 0 || enter >= now) {
        enterMs.store(now);
        return;
    }
    if (now - enter <= limit)
        return;
    qCritical() << "Timeout, sta:" << staIndex(sta) << ", control:" << int(upgControl_) << ", partition:" << int(upgPartition_)
                << ", enterMs:" << enter << ", curMs:" << now;
    // A version update that times out is skipped: the device end is sent, and the upgrade can
    // still succeed.
    if (sta == UartUpgSta::UpdateDeviceVer)
        endUpgradeDevice();
    else
        chgUpgSta(UartUpgSta::Timeout);
}

// Nothing happens on restart.
void UartUpgradeFsm::onDeviceRestartComplete() {}
