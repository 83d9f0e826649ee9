/*
 * Chooses the enumerator by exact vendor and product id: four product ids of vendor 0x1D6B get
 * Fic760xUpgDeviceEnum, one of 0x0C45 gets SonixUpgDeviceEnum, and any other pair gets an empty
 * pointer.
 */
#include "frameworks/qt/device/usb_device/VXUpgDeviceEnum.h"

#include "frameworks/qt/device/usb_device/Fic760xUpgDeviceEnum.h"
#include "frameworks/qt/device/usb_device/SonixUpgDeviceEnum.h"

std::shared_ptr<VXUpgDeviceEnum> createUpgDeviceEnum(std::uint16_t vid, std::uint16_t pid)
{
    if (vid == 0x1D6B && (pid == 0x1760 || pid == 0x7609 || pid == 0x7629 || pid == 0xC762))
        return std::make_shared<Fic760xUpgDeviceEnum>(vid, pid);
    if (vid == 0x0C45 && pid == 0x6377)
        return std::make_shared<SonixUpgDeviceEnum>(vid, pid);
    return {};
}
