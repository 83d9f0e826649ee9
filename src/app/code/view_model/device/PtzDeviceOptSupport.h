#pragma once

// What the source files of the device page's option view model share: the
// translation of a label key and the two managers it talks to most.

#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/VideoDeviceManage.h"

#include <QString>

namespace ptz_opt {

inline QString translated(const char *key)
{
    return LanguageManagerV2::getInstance()->translate(key);
}

inline VideoDeviceManage *registry()
{
    return VideoDeviceManage::getInstance();
}

inline DeviceControlManage *facade()
{
    return DeviceControlManage::getInstance();
}

// An empty key stands for the controlled device.
inline QString resolvedKey(const QString &deviceKey)
{
    return deviceKey.isEmpty() ? registry()->getControlledDeviceKey() : deviceKey;
}

} // namespace ptz_opt
