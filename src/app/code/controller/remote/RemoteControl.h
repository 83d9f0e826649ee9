#pragma once

// The remote control's requests to the device page, as signals. The device
// view controller carries them out.

#include "app/code/controller/device/DeviceViewTypes.h"
#include "app/code/controller/device/FilterParam.h"
#include "app/code/controller/device/VXHidConfig.h" // ReverseType
#include "app/code/model/device/DeviceCtrlTypes.h"  // CloudPlatformDirect, DeviceMode

#include <QObject>

class RemoteControl : public QObject
{
    Q_OBJECT
public:
    // Made on the first call, on the GUI thread, just before the device view
    // controller; lives until the process exits.
    static RemoteControl *getInstance();

signals:
    void sigResetRemote(uint deviceIndex = 0);
    void sigSwitchPresetPos(uint deviceIndex = 0);
    void sigToggleControlledAndPreviewedDevice();
    void sigToggleReverseSta(ReverseType reverseType);
    void sigToggleRotateSta(ViewMutexType type);
    void sigUpdateRelativePos(CloudPlatformDirect direction, int speed = 1);
    void sigMoveVideo(CloudPlatformDirect direction, uint deviceIndex = 0);
    void sigResetControlTab();
    void sigResetPos();
    void sigResetSoftwareScale();
    void sigChangeDeviceMode(DeviceMode mode);
    void sigToggleExtendBaseView();
    void sigToggleMuteMonitor();
    void sigToggleRecord(bool isNeedSelectDevice = false);
    void sigAdjustUvc(FilterParamKey key, HotKeyUpdateUVCParamType type, uchar step = 1);
    void sigAdjustSoftwareScale(HotKeyUpdateUVCParamType type, double step = 0.1);
    void sigToggleUvcIsAuto(FilterParamKey key);
    void sigSetControlledAndPreviewedDevice(int order);

private:
    RemoteControl() = default;
};
