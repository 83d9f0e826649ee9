/*
 * Gives the microphone hook its default, the device view controller's static lookup.
 */
#include "app/code/model/device/DeviceControlHooks.h"

#include "app/code/controller/device/VXDeviceViewController.h"

std::function<quint32(quint32 deviceIndex)> defaultMicIndexByDeviceIndex()
{
    return &VXDeviceViewController::getMicIndexByDeviceIndex;
}
