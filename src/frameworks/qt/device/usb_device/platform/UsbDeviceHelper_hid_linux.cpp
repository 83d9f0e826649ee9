#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"

#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <hidapi/hidapi.h>

// Kept apart from the rest of the helper: it needs only hid_enumerate and
// hid_free_enumeration of whichever hidapi the executable links.
void UsbDeviceHelper::applyHidPath(VXUsbDevice &device)
{
    hid_device_info *devices = hid_enumerate(device.vendorId, device.productId);
    if (!devices) {
        usbPrint(0, "hid_enumerate empty, vid: " + std::to_string(device.vendorId) +
                        ", pid: " + std::to_string(device.productId));
        return;
    }
    for (const hid_device_info *info = devices; info; info = info->next) {
        // The interface's usage page and number play no part: the serial
        // number ties it to the device.
        const std::string serial = wideToUtf8(info->serial_number);
        if (serial == device.serialNumber && info->path) {
            device.hidPath = info->path;
            break;
        }
    }
    hid_free_enumeration(devices);
}
