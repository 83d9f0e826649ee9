#pragma once

// Derives the model type of a plugged-in USB device. Keeps no state.

#include "app/code/DeviceType.h"

#include <QObject>
#include <QString>

class UsbHelperManage : public QObject
{
    Q_OBJECT

public:
    static UsbHelperManage *getInstance();

    // 0xFFFF when no plugged-in USB device has the key. A device with a HID
    // control is typed by its product id, one without by its real product
    // id when it reports one.
    DeviceType generateDeviceType(const QString &deviceKey);
    // The product id as a type; 0x1760 is folded onto 0xEF.
    DeviceType generateDeviceTypeByPid(const unsigned short pid);

private:
    UsbHelperManage() = default;
};
