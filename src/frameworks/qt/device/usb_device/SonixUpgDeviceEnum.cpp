/*
 * Lists cameras through the Sonix SDK and orders them by the SDK's index. It then opens a control
 * on each camera to read the product id kept in its flash, which becomes the record's
 * realProductId. A record equal to one already kept is dropped.
 */
#include "frameworks/qt/device/usb_device/SonixUpgDeviceEnum.h"

#include "frameworks/qt/device/usb_device/platform/SonixCameraCtrl.h"

#include <algorithm>
#include <vector>

QSet<VXUsbDevice> SonixUpgDeviceEnum::enumDevices(const UsbSupportSet &supportSet)
{
    QSet<VXUsbDevice> result;
    std::unordered_map<std::string, SonixCamInfo> listed;
    // A failed SDK listing yields an empty set.
    if (enumSonixCameras(listed) != 0)
        return result;

    // The SDK's listing order decides which of two equal cameras is kept.
    std::vector<const SonixCamInfo *> cameras;
    cameras.reserve(listed.size());
    for (const auto &entry : listed)
        cameras.push_back(&entry.second);
    std::sort(cameras.begin(), cameras.end(),
              [](const SonixCamInfo *a, const SonixCamInfo *b) { return a->index < b->index; });

    for (const SonixCamInfo *camera : cameras) {
        VXUsbDevice device(camera->vid, camera->pid, {}, {}, camera->name);
        device.uvcPath = camera->path;
        // The control serves this one read only.
        const std::unique_ptr<SonixCameraCtrl> ctrl(
            camera->createOne(supportIsUpgrade(supportSet, camera->vid, camera->pid)));
        std::uint16_t flashVid = 0;
        std::uint16_t flashPid = 0;
        // A camera whose control cannot be made, or whose flash read fails, is left out of the
        // result.
        if (!ctrl || ctrl->readVidPidFromFlash(flashVid, flashPid) != 0)
            continue;
        device.realProductId = flashPid;
        if (!result.contains(device))
            result.insert(device);
    }
    return result;
}
