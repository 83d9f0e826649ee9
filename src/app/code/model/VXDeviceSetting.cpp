/*
 * Registers the record, its list and its map as Qt meta-types.
 */
#include "VXDeviceSetting.h"

void registerVXDeviceSettingMetaTypes()
{
    qRegisterMetaType<VXDeviceSetting>();
    qRegisterMetaType<QList<VXDeviceSetting>>();
    qRegisterMetaType<QMap<int, VXDeviceSetting>>();
}
