// hidapi on its hidraw backend: every interface path is a "/dev/hidrawN"
// node, whose key comes from the USB interface it belongs to (hidPathKey).

#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <hidapi.h>

#include <cerrno>

std::vector<UsbHidCtrl::InterfaceInfo> UsbHidCtrl::listInterfaces(std::uint16_t vid, std::uint16_t pid)
{
    std::vector<InterfaceInfo> interfaces;
    hid_device_info *list = hid_enumerate(vid, pid);
    for (const hid_device_info *entry = list; entry; entry = entry->next) {
        InterfaceInfo info;
        info.path = entry->path ? entry->path : "";
        info.vendorId = entry->vendor_id;
        info.productId = entry->product_id;
        info.usagePage = entry->usage_page;
        if (entry->serial_number)
            info.serialNumber = wstringToUtf8(entry->serial_number);
        interfaces.push_back(std::move(info));
    }
    hid_free_enumeration(list);
    return interfaces;
}

hid_device *UsbHidCtrl::openPath(const std::string &path, int &error)
{
    // hidraw's open(2) leaves its errno: EACCES for a node the user may not
    // open, the common case on a desktop without the program's udev rule.
    errno = 0;
    hid_device *device = hid_open_path(path.c_str());
    error = device ? 0 : errno;
    return device;
}

void UsbHidCtrl::closeHandle(hid_device *device)
{
    if (device)
        hid_close(device);
}

bool UsbHidCtrl::loadDeviceInfo()
{
    hid_device_info *info = device_ ? hid_get_device_info(device_) : nullptr;
    if (!info)
        return false;
    vid_ = info->vendor_id;
    pid_ = info->product_id;
    if (sn_.empty())
        sn_ = wideToUtf8(info->serial_number);
    return true;
}

void UsbHidCtrl::setNonBlocking()
{
    if (device_)
        hid_set_nonblocking(device_, 1);
}

int UsbHidCtrl::rawWrite(const std::uint8_t *data, std::size_t len)
{
    return hid_write(device_, data, len);
}

int UsbHidCtrl::rawRead(std::uint8_t *data, std::size_t len)
{
    if (!device_)
        return -1;
    return hid_read(device_, data, len);
}

std::string UsbHidCtrl::errorText() const
{
    return wideToUtf8(hid_error(device_));
}
