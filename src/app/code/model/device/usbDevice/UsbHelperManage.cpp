/*
 * Turns a plugged-in USB device's key into a model type. The device is looked up in the video
 * device registry, its id is chosen by whether the USB device manager reports a HID control for
 * it, and generateDeviceTypeByPid maps that id to a type.
 */
#include "UsbHelperManage.h"

#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QDebug>

UsbHelperManage *UsbHelperManage::getInstance()
{
    static UsbHelperManage instance;
    return &instance;
}

DeviceType UsbHelperManage::generateDeviceType(const QString &deviceKey)
{
    const std::shared_ptr<VXUsbDevice> device = VideoDeviceManage::getUsbDeviceByDeviceKey(deviceKey);
    if (!device) {
        qInfo() << "not getUsbDeviceByDeviceKey";
        return static_cast<DeviceType>(0xFFFF);
    }
    unsigned short id = 0;
    if (UsbDeviceManager::getInstance()->getUsbHidCtrl(*device)) {
        id = device->productId;
        qInfo().nospace() << "generateDeviceType,productId:" << id;
    } else {
        qInfo().nospace() << "generateDeviceType,realProductId:" << device->realProductId
                          << " | productId:" << device->productId;
        // A real product id of 0 counts as none reported: realProductId 0 with productId 0x1234
        // gives 0x1234, while realProductId 0x1234 wins over any productId.
        id = device->realProductId != 0 ? device->realProductId : device->productId;
    }
    return generateDeviceTypeByPid(id);
}

DeviceType UsbHelperManage::generateDeviceTypeByPid(const unsigned short pid)
{
    qInfo().nospace() << "UsbHelperManage::generateDeviceTypeByPid:" << pid;
    constexpr unsigned short kFoldedPid = 0x1760;
    constexpr unsigned short kFoldedOnto = 0xEF;
    // Other ids pass through unchanged, so pid 0x1234 becomes DeviceType 0x1234.
    return static_cast<DeviceType>(pid == kFoldedPid ? kFoldedOnto : pid);
}
