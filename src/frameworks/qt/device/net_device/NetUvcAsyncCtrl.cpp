/*
 * Maps each UVC control of the UvcAsyncCtrl interface onto the image commands of a network
 * camera's link, using three helpers that share one gate. get sends one or more request functions,
 * set sends one value, and setWithMode sends an automatic or manual mode and then, only when
 * manual, the value. Each helper first checks that the held device reports the verified state id,
 * and returns -1 without sending anything otherwise. Controls with no command go to unsupported,
 * which returns -1 in every state. A result of 0 only means the requests were handed to the
 * device; the values themselves arrive elsewhere.
 */
#include "NetUvcAsyncCtrl.h"

#include "VXNetDevice.h"
#include "net_cmd_class/VXNetCmdVideo.h"

namespace {

// The state id treated as verified. It must equal the id VXNetDevice compares against, or every
// control here is refused.
constexpr int kVerifiedState = 6;

} // namespace

using namespace VXNetCmdHelper;

NetUvcAsyncCtrl::NetUvcAsyncCtrl(std::shared_ptr<VXNetDevice> device)
    : device_(std::move(device))
{
}

NetUvcAsyncCtrl::~NetUvcAsyncCtrl() = default;

bool NetUvcAsyncCtrl::isVerified() const
{
    // A null device_ counts as not verified, so every operation returns -1 rather than
    // dereferencing it.
    return device_ && device_->getState() == kVerifiedState;
}

int NetUvcAsyncCtrl::get(std::initializer_list<Get> gets, int verifiedResult)
{
    if (!isVerified())
        return -1;
    // Requests go out in list order, so white balance asks for the mode before the value. An empty
    // list sends nothing and still returns verifiedResult, which is how roll gives 0.
    for (Get send : gets)
        send(device_);
    return verifiedResult;
}

int NetUvcAsyncCtrl::set(Set setter, std::int32_t value)
{
    if (!isVerified())
        return -1;
    // 0 here only means the request was handed to the device; its answer is not awaited.
    setter(device_, value);
    return 0;
}

int NetUvcAsyncCtrl::setWithMode(Set modeSetter, Set valueSetter, std::int32_t value, bool isAuto)
{
    if (!isVerified())
        return -1;
    // For example, isAuto true sends mode 1 and drops value. isAuto false sends mode 0 and then
    // value, in that order.
    modeSetter(device_, isAuto ? 1 : 0);
    if (!isAuto)
        valueSetter(device_, value);
    return 0;
}

int NetUvcAsyncCtrl::unsupported()
{
    (void)isVerified();
    // -1 whatever the device's state; the isVerified call has no effect on the result.
    return -1;
}

int NetUvcAsyncCtrl::getBrightness()
{
    return get({getImageBrightness});
}

// Single-value controls ignore the isAuto flag; only white balance and exposure pass it on,
// through setWithMode.
int NetUvcAsyncCtrl::setBrightness(std::int32_t value, bool)
{
    return set(setImageBrightness, value);
}

int NetUvcAsyncCtrl::getContrast()
{
    return get({getImageContrast});
}

int NetUvcAsyncCtrl::setContrast(std::int32_t value, bool)
{
    return set(setImageContrast, value);
}

int NetUvcAsyncCtrl::getHue()
{
    return get({getImageHue});
}

int NetUvcAsyncCtrl::setHue(std::int32_t value, bool)
{
    return set(setImageHue, value);
}

int NetUvcAsyncCtrl::getSaturation()
{
    return get({getImageSaturation});
}

int NetUvcAsyncCtrl::setSaturation(std::int32_t value, bool)
{
    return set(setImageSaturation, value);
}

int NetUvcAsyncCtrl::getSharpness()
{
    return get({getImageSharpness});
}

int NetUvcAsyncCtrl::setSharpness(std::int32_t value, bool)
{
    return set(setImageSharpness, value);
}

int NetUvcAsyncCtrl::getGamma()
{
    return unsupported();
}

int NetUvcAsyncCtrl::setGamma(std::int32_t, bool)
{
    return unsupported();
}

int NetUvcAsyncCtrl::getColorEnable()
{
    return unsupported();
}

int NetUvcAsyncCtrl::setColorEnable(std::int32_t, bool)
{
    return unsupported();
}

int NetUvcAsyncCtrl::getWhiteBalance()
{
    // Two requests, mode then value; the result is 0 when verified, like a single get.
    return get({getImageWhiteBalanceMode, getImageWhiteBalance});
}

int NetUvcAsyncCtrl::setWhiteBalance(std::int32_t value, bool isAuto)
{
    return setWithMode(setImageWhiteBalanceMode, setImageWhiteBalance, value, isAuto);
}

int NetUvcAsyncCtrl::getBacklightCompensation()
{
    return get({getImageBacklightCompensation});
}

int NetUvcAsyncCtrl::setBacklightCompensation(std::int32_t value, bool)
{
    return set(setImageBacklightCompensation, value);
}

int NetUvcAsyncCtrl::getGain()
{
    return get({getImageGain});
}

int NetUvcAsyncCtrl::setGain(std::int32_t value, bool)
{
    return set(setImageGain, value);
}

int NetUvcAsyncCtrl::getPowerLineFrequency()
{
    return get({getImageDefaultPowerLine});
}

int NetUvcAsyncCtrl::setPowerLineFrequency(std::int32_t value, bool)
{
    return set(setImageDefaultPowerLine, value);
}

int NetUvcAsyncCtrl::getPan()
{
    return unsupported();
}

int NetUvcAsyncCtrl::setPan(std::int32_t, bool)
{
    return unsupported();
}

int NetUvcAsyncCtrl::getTilt()
{
    return unsupported();
}

int NetUvcAsyncCtrl::setTilt(std::int32_t, bool)
{
    return unsupported();
}

// Roll has no command, yet a verified camera reports it as accepted.
int NetUvcAsyncCtrl::getRoll()
{
    return get({});
}

int NetUvcAsyncCtrl::setRoll(std::int32_t, bool)
{
    return get({});
}

int NetUvcAsyncCtrl::getZoom()
{
    return unsupported();
}

int NetUvcAsyncCtrl::setZoom(std::int32_t, bool)
{
    return unsupported();
}

// Both requests go out, yet the result is -1.
int NetUvcAsyncCtrl::getExposure()
{
    return get({getImageExposureMode, getImageExposureTime}, -1);
}

int NetUvcAsyncCtrl::setExposure(std::int32_t value, bool isAuto)
{
    return setWithMode(setImageExposureMode, setImageExposureTime, value, isAuto);
}

int NetUvcAsyncCtrl::getIris()
{
    return unsupported();
}

int NetUvcAsyncCtrl::setIris(std::int32_t, bool)
{
    return unsupported();
}

int NetUvcAsyncCtrl::getFocus()
{
    return unsupported();
}

int NetUvcAsyncCtrl::setFocus(std::int32_t, bool)
{
    return unsupported();
}
