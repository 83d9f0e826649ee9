#pragma once

// Reads and writes a camera's UVC controls without waiting for the camera.
// A get or set only queues the request (0 accepted, negative refused); the
// value arrives later through the device manager's uvcParamRecvSig.
//
// Objects are made by a shared-pointer factory for the concrete class and
// held as std::shared_ptr<UvcAsyncCtrl>; the control block destroys the
// concrete object, so the interface has no virtual destructor and cannot be
// deleted through.

#include "frameworks/qt/device/usb_device/UvcKind.h"

#include <array>
#include <cstdint>

class UvcAsyncCtrl
{
public:
    virtual int getBrightness() = 0;
    virtual int setBrightness(std::int32_t value, bool isAuto) = 0;
    virtual int getContrast() = 0;
    virtual int setContrast(std::int32_t value, bool isAuto) = 0;
    virtual int getHue() = 0;
    virtual int setHue(std::int32_t value, bool isAuto) = 0;
    virtual int getSaturation() = 0;
    virtual int setSaturation(std::int32_t value, bool isAuto) = 0;
    virtual int getSharpness() = 0;
    virtual int setSharpness(std::int32_t value, bool isAuto) = 0;
    virtual int getGamma() = 0;
    virtual int setGamma(std::int32_t value, bool isAuto) = 0;
    virtual int getColorEnable() = 0;
    virtual int setColorEnable(std::int32_t value, bool isAuto) = 0;
    virtual int getWhiteBalance() = 0;
    virtual int setWhiteBalance(std::int32_t value, bool isAuto) = 0;
    virtual int getBacklightCompensation() = 0;
    virtual int setBacklightCompensation(std::int32_t value, bool isAuto) = 0;
    virtual int getGain() = 0;
    virtual int setGain(std::int32_t value, bool isAuto) = 0;
    virtual int getPowerLineFrequency() = 0;
    virtual int setPowerLineFrequency(std::int32_t value, bool isAuto) = 0;
    virtual int getPan() = 0;
    virtual int setPan(std::int32_t value, bool isAuto) = 0;
    virtual int getTilt() = 0;
    virtual int setTilt(std::int32_t value, bool isAuto) = 0;
    virtual int getRoll() = 0;
    virtual int setRoll(std::int32_t value, bool isAuto) = 0;
    virtual int getZoom() = 0;
    virtual int setZoom(std::int32_t value, bool isAuto) = 0;
    virtual int getExposure() = 0;
    virtual int setExposure(std::int32_t value, bool isAuto) = 0;
    virtual int getIris() = 0;
    virtual int setIris(std::int32_t value, bool isAuto) = 0;
    virtual int getFocus() = 0;
    virtual int setFocus(std::int32_t value, bool isAuto) = 0;

protected:
    UvcAsyncCtrl() = default;
    UvcAsyncCtrl(const UvcAsyncCtrl &) = default;
    UvcAsyncCtrl &operator=(const UvcAsyncCtrl &) = default;
    ~UvcAsyncCtrl() = default;
};

namespace vx::usb {
using UvcAsyncGetter = int (UvcAsyncCtrl::*)();
using UvcAsyncSetter = int (UvcAsyncCtrl::*)(std::int32_t, bool);

// The asynchronous accessors of each control, indexed by UvcKind; entry 0
// names no control.
inline constexpr std::array<UvcAsyncGetter, kUvcKindCount + 1> kUvcAsyncGetters = {
    nullptr,
    &UvcAsyncCtrl::getBrightness, &UvcAsyncCtrl::getContrast, &UvcAsyncCtrl::getHue,
    &UvcAsyncCtrl::getSaturation, &UvcAsyncCtrl::getSharpness, &UvcAsyncCtrl::getGamma,
    &UvcAsyncCtrl::getColorEnable, &UvcAsyncCtrl::getWhiteBalance,
    &UvcAsyncCtrl::getBacklightCompensation, &UvcAsyncCtrl::getGain,
    &UvcAsyncCtrl::getPowerLineFrequency, &UvcAsyncCtrl::getPan, &UvcAsyncCtrl::getTilt,
    &UvcAsyncCtrl::getRoll, &UvcAsyncCtrl::getZoom, &UvcAsyncCtrl::getExposure, &UvcAsyncCtrl::getIris,
    &UvcAsyncCtrl::getFocus,
};

inline constexpr std::array<UvcAsyncSetter, kUvcKindCount + 1> kUvcAsyncSetters = {
    nullptr,
    &UvcAsyncCtrl::setBrightness, &UvcAsyncCtrl::setContrast, &UvcAsyncCtrl::setHue,
    &UvcAsyncCtrl::setSaturation, &UvcAsyncCtrl::setSharpness, &UvcAsyncCtrl::setGamma,
    &UvcAsyncCtrl::setColorEnable, &UvcAsyncCtrl::setWhiteBalance,
    &UvcAsyncCtrl::setBacklightCompensation, &UvcAsyncCtrl::setGain,
    &UvcAsyncCtrl::setPowerLineFrequency, &UvcAsyncCtrl::setPan, &UvcAsyncCtrl::setTilt,
    &UvcAsyncCtrl::setRoll, &UvcAsyncCtrl::setZoom, &UvcAsyncCtrl::setExposure, &UvcAsyncCtrl::setIris,
    &UvcAsyncCtrl::setFocus,
};
} // namespace vx::usb
