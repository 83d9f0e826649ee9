#pragma once

// The camera registry as its start leaves it, for tests that share a
// process: an earlier test's registry is reset to a fresh start (records,
// order and controlled device dropped, the saved list read again, the
// devices the managers list registered).

#include "app/code/model/device/VideoDeviceManage.h"

namespace tavro::test {

// Resets the registry when an earlier test started it; starts nothing, so
// that a test can set up what the registry's start reaches first.
inline void resetRegistryIfStarted()
{
    if (VideoDeviceManage *existing = VideoDeviceManage::existingInstance())
        existing->resetForTests();
}

// The registry, started or reset.
inline VideoDeviceManage &freshRegistry()
{
    resetRegistryIfStarted();
    return *VideoDeviceManage::getInstance();
}

// As a fixture's first base: the registry is reset before the view models
// among the fixture's members read it.
struct RegistryResetFirst
{
    RegistryResetFirst() { resetRegistryIfStarted(); }
};

} // namespace tavro::test
