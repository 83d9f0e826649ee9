/*
 * Turns the views' HDR and multi-spectral switches into commands for the camera that the registry
 * marks as controlled, and only logs a warning when no camera is controlled.
 */
#include "DetailEnhancementVM.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/VideoDeviceManage.h"

#include <QDebug>

DetailEnhancementVM::DetailEnhancementVM(QObject *parent)
    : QObject(parent)
{
}

void DetailEnhancementVM::setMultiSpectral(bool enabled)
{
    const QString deviceKey = VideoDeviceManage::getInstance()->getControlledDeviceKey();
    if (deviceKey.isEmpty()) {
        qWarning().noquote() << "[DetailEnhancementVM] setMultiSpectral: no controlled device";
        return;
    }
    qInfo().noquote() << "[DetailEnhancementVM] setMultiSpectral:" << enabled;
    // The multi-spectral command takes a number, 1 for on and 0 for off, while the HDR command
    // below takes the flag itself.
    HidConfigManage::getInstance()->sendSetMultiSpectral(deviceKey, enabled ? 1 : 0);
}

void DetailEnhancementVM::setHdr(bool enabled)
{
    const QString deviceKey = VideoDeviceManage::getInstance()->getControlledDeviceKey();
    if (deviceKey.isEmpty()) {
        qWarning().noquote() << "[DetailEnhancementVM] setHdr: no controlled device";
        return;
    }
    qInfo().noquote() << "[DetailEnhancementVM] setHdr:" << enabled;
    DeviceControlManage::getInstance()->sendSetImageHdrSwitch(deviceKey, enabled);
}
