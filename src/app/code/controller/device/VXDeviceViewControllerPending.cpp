// Operations of the device view controller that its set-up already connects
// to or calls, declared with their final signatures. Each does nothing (or
// gives the neutral answer) until the piece of the controller that owns it
// gives it its body.

#include "VXDeviceViewController.h"

// --- remote-control toggles of the controlled and previewed devices

void VXDeviceViewController::onToggleControlledAndPreviewedDevice() {}
void VXDeviceViewController::onToggleExtendBaseView() {}

// --- image parameters and filters

void VXDeviceViewController::onToggleUvcIsAuto(FilterParamKey) {}

// --- HID settings and replies

void VXDeviceViewController::setIsHorizontalFlip(bool) {}
void VXDeviceViewController::setIsVerticalFlip(bool) {}

// --- remote control, resets, view geometry and recording

void VXDeviceViewController::toggleToobarBtn(bool) {}
void VXDeviceViewController::onRemoteReset(uint) {}
void VXDeviceViewController::onResetTabs(uint) {}
void VXDeviceViewController::onDeviceReseted(uint) {}
void VXDeviceViewController::onHidReset(uint) {}
void VXDeviceViewController::onSwitchPresetPos(uint) {}
void VXDeviceViewController::onSwitchPresetPos(uchar) {}
void VXDeviceViewController::onUpdateRelativePos(CloudPlatformDirect, float) {}
void VXDeviceViewController::onToggleReverseSta(ReverseType) {}
void VXDeviceViewController::onToggleRotateSta(ViewMutexType) {}
void VXDeviceViewController::onMoveVideo(CloudPlatformDirect, uint) {}
void VXDeviceViewController::onResetPos() {}
void VXDeviceViewController::onResetSoftwareScale() {}
void VXDeviceViewController::onAdjustSoftwareScale(HotKeyUpdateUVCParamType, double) {}
void VXDeviceViewController::setScalingFactor(double, bool, bool, quint32) {}
void VXDeviceViewController::setRotationType(const ViewMutexType &, bool) {}
void VXDeviceViewController::setResolution(int, bool) {}
