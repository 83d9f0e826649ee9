/*
 * Implements the Linux control's error logging: it asks the SDK for the camera's error code and
 * logs it only when one is reported.
 */
#include "frameworks/qt/device/usb_device/platform/SonixCameraCtrl.h"

#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

void SonixCameraCtrlLinux::logError(const std::string &op)
{
    int code = 0;
    bool known = false;
    try {
        known = SonixCam_GetErrorCode(&entry(), &code);
    } catch (...) {
        known = false;
    }
    if (known)
        usbPrint(3, op + ", errorCode:" + std::to_string(code));
}
