#pragma once

// The device-control layer's calls into parts of the program that may be
// absent (a test, a tool, a start-up step that has not run yet). Start-up
// sets each hook before the layer is first used and leaves it alone
// afterwards, so readers on any thread need no lock. An empty hook means the
// part is not there, and each caller says what it does then.

#include "app/code/DeviceType.h"

#include <QtGlobal>

#include <functional>

// The microphone of the USB device with this capture index: the USB device
// manager's microphone with that device's vendor id, product id and serial
// number. 0 when the device or its microphone is not listed; no microphone
// has index 0.
quint32 usbMicIndexByDeviceIndex(quint32 deviceIndex);

struct DeviceControlHooks
{
    // --- the firmware upgrade

    // Asks the firmware server about a device type, refreshing its answer
    // when `force` is set. Empty: nothing is asked.
    std::function<void(DeviceType type, bool force)> queryRemoteVer;

    // --- microphones

    // The microphone index of the camera with this capture index, 0 for
    // none. Empty: no camera has a microphone.
    std::function<quint32(quint32 deviceIndex)> micIndexByDeviceIndex = usbMicIndexByDeviceIndex;
};

inline DeviceControlHooks &deviceControlHooks()
{
    static DeviceControlHooks hooks;
    return hooks;
}
