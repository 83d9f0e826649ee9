#pragma once

// The device-control layer's calls into parts of the program that may be
// absent (a test, a tool, a start-up step that has not run yet). Start-up
// sets each hook before the layer is first used and leaves it alone
// afterwards, so readers on any thread need no lock. An empty hook means the
// part is not there, and each caller says what it does then.

#include "app/code/DeviceType.h"

#include <functional>

struct DeviceControlHooks
{
    // --- the firmware upgrade

    // Asks the firmware server about a device type, refreshing its answer
    // when `force` is set. Empty: nothing is asked.
    std::function<void(DeviceType type, bool force)> queryRemoteVer;
};

inline DeviceControlHooks &deviceControlHooks()
{
    static DeviceControlHooks hooks;
    return hooks;
}
