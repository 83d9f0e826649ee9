#pragma once

// The device registry's calls into parts of the program that may be absent
// (a test, a tool, a start-up step that has not run yet). Start-up sets each
// hook before the registry is first used and leaves it alone afterwards, so
// readers on any thread need no lock. An empty hook means the part is not
// there, and each caller says what it does then.

#include <functional>

struct DeviceRegistryHooks
{
    // The interface language: 1 English, 2 Simplified Chinese, 3 Traditional
    // Chinese, 4 Japanese, 5 German, 6 French, 7 Spanish, 8 Italian,
    // 9 Portuguese, 10 Thai, 11 Vietnamese, 12 Indonesian, 13 Malay,
    // 14 Filipino. Empty: English.
    std::function<int()> currentLanguage;
};

inline DeviceRegistryHooks &deviceRegistryHooks()
{
    static DeviceRegistryHooks hooks;
    return hooks;
}
