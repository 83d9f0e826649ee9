/*
 * When the controlled device changes, this has the AV manager register the camera's record at the
 * new index, gives a USB camera without a resolution a capture format picked from the format
 * lookup, sets the controlled index, and announces the selected camera. The selection carries the
 * new index only when the registered device is connected and the index is not 0; otherwise it
 * carries 0. The format lookup starts as the USB device manager's supported video parameters and
 * can be replaced through setFormatLookup.
 */
#include "ControlledCameraSwitch.h"

#include "AvDeviceManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QCameraFormat>
#include <QDebug>

namespace {

// Widened to 64 bits before multiplying, so the product of two int sides cannot overflow.
qint64 area(const QSize &size)
{
    return qint64(size.width()) * size.height();
}

} // namespace

ControlledCameraSwitch::ControlledCameraSwitch(QObject *parent) : QObject(parent)
{
    formatLookup_ = [](uint camIndex) {
        QList<CaptureFormat> formats;
        for (const QCameraFormat &format : UsbDeviceManager::getInstance()->getSupportVideoParam(camIndex))
            formats.append({format.resolution(), format.maxFrameRate()});
        return formats;
    };
}

void ControlledCameraSwitch::setFormatLookup(FormatLookup lookup)
{
    formatLookup_ = std::move(lookup);
}

ControlledCameraSwitch::CaptureFormat ControlledCameraSwitch::chooseFormat(const QList<CaptureFormat> &formats)
{
    CaptureFormat best;
    CaptureFormat largest;
    for (const CaptureFormat &format : formats) {
        if (!format.size.isValid() || format.size.isEmpty())
            continue;
        if (area(format.size) > area(largest.size))
            largest = format;
        // Example: for {3840x2160 at 30, 1920x1080 at 30, 1280x720 at 60}, best ends as 1920x1080
        // and largest as 3840x2160. Because replacement needs a strictly larger area, the first
        // listed of two equal areas wins.
        const bool fits = format.size.width() <= 1920 && format.size.height() <= 1080 && format.maxFps >= 30.0f;
        if (fits && area(format.size) > area(best.size))
            best = format;
    }
    // With nothing fitting, the largest wins: {3840x2160 at 15} gives 3840x2160 at 15.
    return best.size.isValid() ? best : largest;
}

void ControlledCameraSwitch::onControlledDeviceChanged(DeviceKeyIndexPair device, DeviceKeyIndexPair oldDevice)
{
    const QString key = device.first;
    const uint index = device.second;
    const uint oldIndex = oldDevice.second;
    qInfo() << "ControlledCameraSwitch: oldIndex, newIndex" << oldIndex << index << " key =" << oldDevice.first << key;
    AvDeviceManager *manager = AvDeviceManager::getInstance();
    // Index 0 adds no record, but the steps below still run for it.
    if (index != 0)
        manager->AvDeviceInfoAdd(index, key);

    const std::shared_ptr<AvDeviceInfo> record = manager->getAvDeviceInfoByDeviceKey(key);
    // Only a USB camera whose record lacks a positive width or height gets a format; a resolution
    // already set is kept.
    if (record && index != 0 && !NetDeviceManager::isNetDeviceIndex(index)
        && (record->getResolution().width() <= 0 || record->getResolution().height() <= 0)) {
        const CaptureFormat format = chooseFormat(formatLookup_ ? formatLookup_(index) : QList<CaptureFormat>());
        if (format.size.isValid()) {
            qInfo() << "ControlledCameraSwitch: capture format" << format.size << "camIndex:" << index;
            // The rate is capped at 30: a 1280x720 format at 60 is recorded at 30 fps.
            record->setFps(format.maxFps >= 30.0f ? 30.0f : format.maxFps);
            record->setResolution(format.size);
        }
    }

    manager->setControlledCamIndex(index);
    const std::optional<VideoDeviceInfo> registered = VideoDeviceManage::getInstance()->getVideoDeviceByKey(key);
    const bool connected = registered && registered->getConnectedSta() == ConnectedSta::Connected;
    // The old index comes from oldDevice, not from the manager's earlier selection.
    if (index != 0 && connected) {
        manager->setSelectedCamIndex(index);
        emit VXGlobalSignalSlot::getInstance()->selectedCameraChanged(index, oldIndex);
    } else {
        emit VXGlobalSignalSlot::getInstance()->selectedCameraChanged(0, oldIndex);
    }
}
