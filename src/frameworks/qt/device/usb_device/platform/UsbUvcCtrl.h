#pragma once

// The synchronous control of one USB camera's UVC controls. One object per
// camera, created by createOne and cached by the device manager. Gets return
// the control's state (all zeros when it cannot be read); sets and the reset
// return an HRESULT-style code (0 success, negative failure).

#include "frameworks/qt/device/usb_device/UvcKind.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vx::usb {
// Result codes in the HRESULT form the callers already know.
constexpr std::int32_t kHrOk = 0;
constexpr std::int32_t kHrFail = static_cast<std::int32_t>(0x80004005u);
constexpr std::int32_t kHrPointer = static_cast<std::int32_t>(0x80004003u);
constexpr std::int32_t kHrInvalidArg = static_cast<std::int32_t>(0x80070057u);
constexpr std::int32_t kHrHandle = static_cast<std::int32_t>(0x80070006u);
// The camera has no such control.
constexpr std::int32_t kHrPropIdUnsupported = static_cast<std::int32_t>(0x80070490u);

// An errno in the failure form of HRESULT_FROM_WIN32 (0x8007xxxx).
constexpr std::int32_t hresultFromErrno(int error)
{
    return error <= 0 ? kHrFail
                      : static_cast<std::int32_t>(0x80070000u | (static_cast<std::uint32_t>(error) & 0xFFFFu));
}
} // namespace vx::usb

class UsbUvcCtrl
{
public:
    virtual ~UsbUvcCtrl() = default;

    virtual UVCParameter getBrightness() = 0;
    virtual std::int32_t setBrightness(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getContrast() = 0;
    virtual std::int32_t setContrast(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getHue() = 0;
    virtual std::int32_t setHue(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getSaturation() = 0;
    virtual std::int32_t setSaturation(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getSharpness() = 0;
    virtual std::int32_t setSharpness(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getGamma() = 0;
    virtual std::int32_t setGamma(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getColorEnable() = 0;
    virtual std::int32_t setColorEnable(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getWhiteBalance() = 0;
    virtual std::int32_t setWhiteBalance(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getBacklightCompensation() = 0;
    virtual std::int32_t setBacklightCompensation(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getGain() = 0;
    virtual std::int32_t setGain(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getPowerLineFrequency() = 0;
    virtual std::int32_t setPowerLineFrequency(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getPan() = 0;
    virtual std::int32_t setPan(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getTilt() = 0;
    virtual std::int32_t setTilt(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getRoll() = 0;
    virtual std::int32_t setRoll(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getZoom() = 0;
    virtual std::int32_t setZoom(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getExposure() = 0;
    virtual std::int32_t setExposure(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getIris() = 0;
    virtual std::int32_t setIris(std::int32_t value, bool isAuto) = 0;
    virtual UVCParameter getFocus() = 0;
    virtual std::int32_t setFocus(std::int32_t value, bool isAuto) = 0;

    virtual std::int32_t resetAllToDefault() = 0;

    // The link (UTF-8) the control was opened on; empty when it has none.
    virtual std::string symbolicLink() const { return {}; }

    // Opens the camera's video node from the record's uvcPath. Returns null
    // on failure; `hr`, when given, receives 0 or the failure code.
    static std::unique_ptr<UsbUvcCtrl> createOne(const VXUsbDevice &device, std::int32_t *hr = nullptr);
};

namespace vx::usb {
using UvcGetter = UVCParameter (UsbUvcCtrl::*)();
using UvcSetter = std::int32_t (UsbUvcCtrl::*)(std::int32_t, bool);

// The accessors of each control, indexed by UvcKind; entry 0 names no control.
inline constexpr std::array<UvcGetter, kUvcKindCount + 1> kUvcGetters = {
    nullptr,
    &UsbUvcCtrl::getBrightness, &UsbUvcCtrl::getContrast, &UsbUvcCtrl::getHue,
    &UsbUvcCtrl::getSaturation, &UsbUvcCtrl::getSharpness, &UsbUvcCtrl::getGamma,
    &UsbUvcCtrl::getColorEnable, &UsbUvcCtrl::getWhiteBalance,
    &UsbUvcCtrl::getBacklightCompensation, &UsbUvcCtrl::getGain,
    &UsbUvcCtrl::getPowerLineFrequency, &UsbUvcCtrl::getPan, &UsbUvcCtrl::getTilt,
    &UsbUvcCtrl::getRoll, &UsbUvcCtrl::getZoom, &UsbUvcCtrl::getExposure, &UsbUvcCtrl::getIris,
    &UsbUvcCtrl::getFocus,
};

inline constexpr std::array<UvcSetter, kUvcKindCount + 1> kUvcSetters = {
    nullptr,
    &UsbUvcCtrl::setBrightness, &UsbUvcCtrl::setContrast, &UsbUvcCtrl::setHue,
    &UsbUvcCtrl::setSaturation, &UsbUvcCtrl::setSharpness, &UsbUvcCtrl::setGamma,
    &UsbUvcCtrl::setColorEnable, &UsbUvcCtrl::setWhiteBalance,
    &UsbUvcCtrl::setBacklightCompensation, &UsbUvcCtrl::setGain,
    &UsbUvcCtrl::setPowerLineFrequency, &UsbUvcCtrl::setPan, &UsbUvcCtrl::setTilt,
    &UsbUvcCtrl::setRoll, &UsbUvcCtrl::setZoom, &UsbUvcCtrl::setExposure, &UsbUvcCtrl::setIris,
    &UsbUvcCtrl::setFocus,
};
} // namespace vx::usb
