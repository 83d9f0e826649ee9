#pragma once

#include "frameworks/qt/device/usb_device/VXUpgDeviceEnum.h"

// Sonix-chip cameras, identified by the product id in their serial flash.
// Every camera the Sonix SDK lists and whose flash answers is returned,
// whether its USB ids mark upgrade mode or not.
class SonixUpgDeviceEnum : public VXUpgDeviceEnum
{
public:
    SonixUpgDeviceEnum(std::uint16_t vid, std::uint16_t pid) : vid(vid), pid(pid) {}

    QSet<VXUsbDevice> enumDevices(const UsbSupportSet &supportSet) override;

private:
    // The device that caused the enumeration; the listing does not depend on it.
    std::uint16_t vid;
    std::uint16_t pid;
};
