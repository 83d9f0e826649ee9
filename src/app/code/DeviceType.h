#pragma once

#include <QtGlobal>

// The model of a supported device, identified by its USB product id
// (0x0000 to 0xFFFF). 0xFFFF stands for no known device.
enum DeviceType : qint32 {
};
