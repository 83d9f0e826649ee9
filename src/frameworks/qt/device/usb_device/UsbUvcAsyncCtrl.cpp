/*
 * Forwards camera control requests for one device to a UsbUvcMsgHandler. get and set turn a
 * control kind into a single sendMsg call carrying the device, a Get or Set type, the kind, the
 * value, the auto flag and source. Every named getter and setter is a one-line call to one of
 * them. The int each one returns is sendMsg's result, passed through unchanged.
 */
#include "frameworks/qt/device/usb_device/UsbUvcAsyncCtrl.h"

#include "frameworks/qt/device/usb_device/UsbUvcMsgHandler.h"

// Every call dereferences handler_ without a check, so it must be non-null and outlive this
// object.
UsbUvcAsyncCtrl::UsbUvcAsyncCtrl(const VXUsbDevice &device, UsbUvcMsgHandler *handler)
    : device_(device), handler_(handler)
{
}

int UsbUvcAsyncCtrl::get(UvcKind kind)
{
    // A read sends value 0 and isAuto false, so only the type and kind tell the handler what is
    // asked.
    return handler_->sendMsg(device_, UvcType::Get, kind, 0, false, source);
}

int UsbUvcAsyncCtrl::set(UvcKind kind, std::int32_t value, bool isAuto)
{
    // value and isAuto go through as given, with no range check here.
    return handler_->sendMsg(device_, UvcType::Set, kind, value, isAuto, source);
}

int UsbUvcAsyncCtrl::getBrightness()
{
    // Each getter is get with its own kind, so adding a control means adding a UvcKind and a
    // getter and setter pair like these.
    return get(UvcKind::Brightness);
}

int UsbUvcAsyncCtrl::setBrightness(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Brightness, value, isAuto);
}

int UsbUvcAsyncCtrl::getContrast()
{
    return get(UvcKind::Contrast);
}

int UsbUvcAsyncCtrl::setContrast(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Contrast, value, isAuto);
}

int UsbUvcAsyncCtrl::getHue()
{
    return get(UvcKind::Hue);
}

int UsbUvcAsyncCtrl::setHue(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Hue, value, isAuto);
}

int UsbUvcAsyncCtrl::getSaturation()
{
    return get(UvcKind::Saturation);
}

int UsbUvcAsyncCtrl::setSaturation(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Saturation, value, isAuto);
}

int UsbUvcAsyncCtrl::getSharpness()
{
    return get(UvcKind::Sharpness);
}

int UsbUvcAsyncCtrl::setSharpness(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Sharpness, value, isAuto);
}

int UsbUvcAsyncCtrl::getGamma()
{
    return get(UvcKind::Gamma);
}

int UsbUvcAsyncCtrl::setGamma(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Gamma, value, isAuto);
}

int UsbUvcAsyncCtrl::getColorEnable()
{
    return get(UvcKind::ColorEnable);
}

int UsbUvcAsyncCtrl::setColorEnable(std::int32_t value, bool isAuto)
{
    // ColorEnable takes the same int path as the others, and its value is not limited to 0 or 1
    // here.
    return set(UvcKind::ColorEnable, value, isAuto);
}

int UsbUvcAsyncCtrl::getWhiteBalance()
{
    return get(UvcKind::WhiteBalance);
}

int UsbUvcAsyncCtrl::setWhiteBalance(std::int32_t value, bool isAuto)
{
    return set(UvcKind::WhiteBalance, value, isAuto);
}

int UsbUvcAsyncCtrl::getBacklightCompensation()
{
    return get(UvcKind::BacklightCompensation);
}

int UsbUvcAsyncCtrl::setBacklightCompensation(std::int32_t value, bool isAuto)
{
    return set(UvcKind::BacklightCompensation, value, isAuto);
}

int UsbUvcAsyncCtrl::getGain()
{
    return get(UvcKind::Gain);
}

int UsbUvcAsyncCtrl::setGain(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Gain, value, isAuto);
}

int UsbUvcAsyncCtrl::getPowerLineFrequency()
{
    return get(UvcKind::PowerLineFrequency);
}

int UsbUvcAsyncCtrl::setPowerLineFrequency(std::int32_t value, bool isAuto)
{
    // Power line frequency values are sent without any check against a set of allowed values.
    return set(UvcKind::PowerLineFrequency, value, isAuto);
}

int UsbUvcAsyncCtrl::getPan()
{
    return get(UvcKind::Pan);
}

int UsbUvcAsyncCtrl::setPan(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Pan, value, isAuto);
}

int UsbUvcAsyncCtrl::getTilt()
{
    return get(UvcKind::Tilt);
}

int UsbUvcAsyncCtrl::setTilt(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Tilt, value, isAuto);
}

int UsbUvcAsyncCtrl::getRoll()
{
    return get(UvcKind::Roll);
}

int UsbUvcAsyncCtrl::setRoll(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Roll, value, isAuto);
}

int UsbUvcAsyncCtrl::getZoom()
{
    return get(UvcKind::Zoom);
}

int UsbUvcAsyncCtrl::setZoom(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Zoom, value, isAuto);
}

int UsbUvcAsyncCtrl::getExposure()
{
    return get(UvcKind::Exposure);
}

int UsbUvcAsyncCtrl::setExposure(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Exposure, value, isAuto);
}

int UsbUvcAsyncCtrl::getIris()
{
    return get(UvcKind::Iris);
}

int UsbUvcAsyncCtrl::setIris(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Iris, value, isAuto);
}

int UsbUvcAsyncCtrl::getFocus()
{
    return get(UvcKind::Focus);
}

int UsbUvcAsyncCtrl::setFocus(std::int32_t value, bool isAuto)
{
    // Like every setter, this one passes isAuto unchanged, so an automatic focus request is
    // setFocus with isAuto true and a value sent beside it.
    return set(UvcKind::Focus, value, isAuto);
}
