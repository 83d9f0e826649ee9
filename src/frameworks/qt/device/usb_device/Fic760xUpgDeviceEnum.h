#pragma once

#include "frameworks/qt/device/usb_device/VXUpgDeviceEnum.h"

#include <QMap>
#include <QString>

#include <functional>

// A video-capture device that the FIC760x upgrade library accepted: the
// handles the library works on, and their owner.
struct Fic760xCaptureDevice
{
    FicMoniker *moniker = nullptr;
    FicFilter *filter = nullptr;
    std::uint32_t nodeId = 0;
    VXUpgHandleOwner owner;
};

// The accepted capture devices by upper-cased device path
// ("\\?\USB#VID_vvvv&PID_pppp&MI_nn#...").
using Fic760xCaptureLister = std::function<QMap<QString, Fic760xCaptureDevice>()>;
// The real product id kept in a device's customer memory, or a negative value.
using Fic760xRealPidReader = std::function<int(const Fic760xCaptureDevice &)>;

// The firmware-upgrade side installs these at start-up; until then no
// capture device is listed. Either may be empty.
void setFic760xUpgradeServices(Fic760xCaptureLister lister, Fic760xRealPidReader realPidReader);

// Takes over one reference to each handle (either may be null) and releases
// both once, when the last copy of the owner goes.
VXUpgHandleOwner adoptFic760xHandles(FicMoniker *moniker, FicFilter *filter);

// FIC760x-chip cameras in upgrade mode, identified by the real product id in
// their customer memory. A record keeps its camera's handles alive; the
// handles of devices left out are released when enumDevices returns.
class Fic760xUpgDeviceEnum : public VXUpgDeviceEnum
{
public:
    Fic760xUpgDeviceEnum(std::uint16_t vid, std::uint16_t pid) : vid(vid), pid(pid) {}

    QSet<VXUsbDevice> enumDevices(const UsbSupportSet &supportSet) override;

private:
    // The device that caused the enumeration; the listing does not depend on it.
    std::uint16_t vid;
    std::uint16_t pid;
};
