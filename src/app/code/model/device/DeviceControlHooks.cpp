#include "app/code/model/device/DeviceControlHooks.h"

#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

quint32 usbMicIndexByDeviceIndex(quint32 deviceIndex)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXUsbDevice device;
    if (usb->getDeviceByIndex(deviceIndex, device) != 0)
        return 0;
    VXMicDevice mic;
    if (usb->getMicDeviceByUsb(device, mic) != 0)
        return 0;
    return mic.index;
}
