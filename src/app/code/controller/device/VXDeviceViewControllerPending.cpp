// Operations of the device view controller that its set-up already connects
// to or calls, declared with their final signatures. Each does nothing (or
// gives the neutral answer) until the piece of the controller that owns it
// gives it its body.

#include "VXDeviceViewController.h"

// --- HID settings and replies

void VXDeviceViewController::initHidConfig(QString, uint, uint) {}
void VXDeviceViewController::onHidDataRecv(ushort, ushort, QString, QByteArray, size_t) {}
void VXDeviceViewController::onGetFocusMode(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetFocusMode(QByteArray, size_t, uint) {}
void VXDeviceViewController::onGetMeterMode(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetMeterMode(QByteArray, size_t, uint) {}
void VXDeviceViewController::onGetReverseSta(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetReverseSta(QByteArray, size_t, uint) {}
void VXDeviceViewController::onGetWbLockSta(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetWbLockSta(QByteArray, size_t, uint) {}
void VXDeviceViewController::onGetEvLockSta(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetEvLockSta(QByteArray, size_t, uint) {}
void VXDeviceViewController::onGetFocusLockSta(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetFocusLockSta(QByteArray, size_t, uint) {}
void VXDeviceViewController::onGetMusicMode(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetMusicMode(QByteArray, size_t, uint) {}
void VXDeviceViewController::onGetDeviceMode(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetDeviceMode(QByteArray, size_t, uint) {}
void VXDeviceViewController::onGetPrivacyTime(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetPrivacyTime(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetDefaultPos(QByteArray, size_t, uint) {}
void VXDeviceViewController::onGetDefaultPosMode(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetPresetPosMode(QByteArray, size_t, uint) {}
void VXDeviceViewController::onGetPresetPosMode(QByteArray, size_t, uint) {}
void VXDeviceViewController::onGetGestureRecogSta(QByteArray, size_t, uint) {}
void VXDeviceViewController::onSetGestureRecogSta(QByteArray, size_t, uint) {}
void VXDeviceViewController::syncUpdateHid(HidType, uint) {}
void VXDeviceViewController::onSetWbAdjust(uint, uchar, int, int) {}
