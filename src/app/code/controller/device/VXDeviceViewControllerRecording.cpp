// The device view controller's recording state as the device page sees it:
// on or off, the recorded device, the running time, the record-folder check
// and the segment timer; and the page's virtual-camera switch. Nothing is
// captured or written here. GUI thread only.

#include "VXDeviceViewController.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/VXModelManager.h"
#include "app/code/tool/utils/TimeStrUtils.h"

#include <QDebug>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// A recording needs at least this much free space on its volume.
constexpr qint64 kMinRecordFreeBytes = qint64(1) << 31;
// The clock timer ticks once a second to advance the running time; the check timer runs the folder
// and free-space check again every five seconds while recording.
constexpr int kRecordClockMs = 1000;
constexpr int kRecordCheckMs = 5000;
constexpr int kMsPerMinute = 60000;

} // namespace

// Gives the free bytes on the volume that holds the folder, or nothing when that volume is not
// valid or not ready, so a caller can tell an unknown answer from a low one.
std::optional<qint64> VXDeviceViewController::storageFreeBytes(const QString &folder)
{
    const QFileInfo info(folder);
    const QStorageInfo volume(info.isRoot() ? info.absolutePath() : info.absoluteFilePath());
    if (!volume.isValid() || !volume.isReady())
        return std::nullopt;
    return volume.bytesAvailable();
}

// Returns true when recording must not go on: the path is empty, missing or not a directory, or
// its volume has under 2 GiB (1 << 31 bytes) free. An unknown free count returns false.
bool VXDeviceViewController::checkRecordPath(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isDir()) {
        // While recording, the folder check stops it without asking again.
        if (!isRecording_)
            emit VXGlobalSignalSlot::getInstance()->sigToOutSetting();
        return true;
    }
    // A volume that cannot be asked does not stop a recording.
    const std::optional<qint64> freeBytes = recordVolumeFreeBytes_(path);
    return freeBytes && *freeBytes < kMinRecordFreeBytes;
}

// A start first points the recording at the device given (0 means the controlled one) and only
// then checks the folder. A start while already recording therefore just changes the device and
// leaves at the equality test.
void VXDeviceViewController::switchRecord(bool isStart, bool, quint32 recordDeviceIndex, bool isFollowControlled)
{
    if (isStart) {
        setRecordDevice(recordDeviceIndex != 0 ? recordDeviceIndex : controlledDeviceIndex_.load(),
                        isFollowControlled);
        if (checkRecordPath(recordPath_))
            return;
    }
    if (isStart == isRecording_)
        return;

    isRecording_ = isStart;
    emit sigToogleRecord(isRecording_);
    toogleModelRecord(isRecording_);
    // The running time restarts at zero whenever the state changes, and a start shows that zero at
    // once instead of waiting a second for the first clock tick.
    recordingSeconds_ = 0;
    if (isStart) {
        emit sigRecordingTimeUpdated(TimeStrUtils::getInstance()->secondsToHms(recordingSeconds_));
        recordClockTimer_.start(kRecordClockMs);
        recordCheckTimer_.start(kRecordCheckMs);
    } else {
        // Forgetting the recorded device means the next setRecordDevice sees old == 0, so it sends
        // no device-change signal.
        recordDeviceIndex_ = 0;
        isRecordFollowControlled_ = false;
        if (recordClockTimer_.isActive())
            recordClockTimer_.stop();
        if (recordCheckTimer_.isActive())
            recordCheckTimer_.stop();
    }
}

void VXDeviceViewController::setRecordDevice(quint32 newRecordDevice, bool isFollowControlled)
{
    const quint32 old = recordDeviceIndex_;
    // The UI always hears of the choice, but sigChangeRecordDeviceId fires only when a different
    // device replaces one already chosen. For example, 3 replacing 2 sends it; 2 replacing 0 does
    // not.
    emit sigChangeRecordForUI(newRecordDevice, old, isFollowControlled);
    if (newRecordDevice != old && old != 0)
        emit sigChangeRecordDeviceId(newRecordDevice, old);
    isRecordFollowControlled_ = isFollowControlled;
    recordDeviceIndex_ = newRecordDevice;
}

void VXDeviceViewController::setRecordDeviceByOrder(bool isFollowControlled, int order)
{
    emit sigChangeRecordForCombox(isFollowControlled, order, getDevicesMapKey(recordDeviceIndex_));
    if (isFollowControlled) {
        switchRecord(true, false, controlledDeviceIndex_.load(), true);
        return;
    }
    if (order < 0)
        return;
    // devicesMap_ is looked up by the order, and an unknown order or an offline device starts
    // nothing.
    const auto entry = devicesMap_.constFind(static_cast<quint32>(order));
    if (entry != devicesMap_.cend() && entry->deviceSetting.isOnline)
        switchRecord(true, false, entry->deviceIndex, false);
}

void VXDeviceViewController::onRecordDeviceChosen(bool isFollowControlled, int order)
{
    if (!checkRecordPath(recordPath_))
        setRecordDeviceByOrder(isFollowControlled, order);
}

void VXDeviceViewController::onToggleRecord(bool isNeedSelectDevice)
{
    // With isNeedSelectDevice set, the toggle can only stop. Otherwise it toggles, and a start
    // follows the controlled device.
    if (isNeedSelectDevice) {
        if (isRecording_)
            switchRecord(false, true, recordDeviceIndex_, true);
        return;
    }
    if (isRecording_)
        switchRecord(false, true, 0, true);
    else if (!checkRecordPath(recordPath_))
        setRecordDeviceByOrder(true, 1);
}

void VXDeviceViewController::setIsRecording(bool isRecording)
{
    // Only a stop is acted on; true does nothing.
    if (!isRecording)
        switchRecord(false, true, recordDeviceIndex_, true);
}

void VXDeviceViewController::toogleModelRecord(bool isStart)
{
    if (isStart) {
        const int minutes = VXModelManager::getInstance()->getRecordTime();
        qDebug() << "分段录制时长" << minutes;
        // The segment interval is the model's length in minutes turned into milliseconds; for
        // example, 30 minutes gives 1,800,000 ms.
        segmentRecordTimer_.start(minutes * kMsPerMinute);
    } else if (segmentRecordTimer_.isActive()) {
        segmentRecordTimer_.stop();
    }
}

void VXDeviceViewController::setIsOpenVirtualCamera(bool isOpen)
{
    if (isOpen == isOpenVirtualCamera_)
        return;
    isOpenVirtualCamera_ = isOpen;
    emit sigToogleVirtualCamera(isOpen);
}
