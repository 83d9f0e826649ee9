#pragma once

// Lists the cameras of one chip family that wait in upgrade mode, with the
// real product id read from the chip, since in that mode their USB ids do
// not tell the model.

#include "frameworks/qt/device/usb_device/UsbSupportLookup.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

#include <QSet>

#include <cstdint>
#include <memory>

class VXUpgDeviceEnum
{
public:
    virtual ~VXUpgDeviceEnum() = default;

    // The family's cameras attached now; empty when there are none. Talks to
    // the chips, so it may take as long as their flash reads. Equal records
    // (same ids, real product id and serial number) come back once, as the
    // first one found.
    virtual QSet<VXUsbDevice> enumDevices(const UsbSupportSet &supportSet) = 0;
};

// The enumerator for a device in upgrade mode with these ids; empty for ids
// of no known upgrade mode.
std::shared_ptr<VXUpgDeviceEnum> createUpgDeviceEnum(std::uint16_t vid, std::uint16_t pid);
