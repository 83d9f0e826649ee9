#pragma once

#include "frameworks/qt/device/usb_device/UvcAsyncCtrl.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

class VXNetDevice;

// The UVC controls of a network camera, carried by the image commands of its
// link. Each operation looks at the device's state when called: only a
// verified device is sent anything. Controls the link has no command for are
// refused. Values come back later as the manager's uvcParamRecvSig; nothing
// is kept or waited for here.
//
// Made by NetDeviceManager::createNetUvcAsyncCtrl and held as
// std::shared_ptr<UvcAsyncCtrl>. Keeps the device alive while it exists.
class NetUvcAsyncCtrl final : public UvcAsyncCtrl
{
public:
    explicit NetUvcAsyncCtrl(std::shared_ptr<VXNetDevice> device);
    ~NetUvcAsyncCtrl();

    int getBrightness() override;
    int setBrightness(std::int32_t value, bool isAuto) override;
    int getContrast() override;
    int setContrast(std::int32_t value, bool isAuto) override;
    int getHue() override;
    int setHue(std::int32_t value, bool isAuto) override;
    int getSaturation() override;
    int setSaturation(std::int32_t value, bool isAuto) override;
    int getSharpness() override;
    int setSharpness(std::int32_t value, bool isAuto) override;
    int getGamma() override;
    int setGamma(std::int32_t value, bool isAuto) override;
    int getColorEnable() override;
    int setColorEnable(std::int32_t value, bool isAuto) override;
    int getWhiteBalance() override;
    int setWhiteBalance(std::int32_t value, bool isAuto) override;
    int getBacklightCompensation() override;
    int setBacklightCompensation(std::int32_t value, bool isAuto) override;
    int getGain() override;
    int setGain(std::int32_t value, bool isAuto) override;
    int getPowerLineFrequency() override;
    int setPowerLineFrequency(std::int32_t value, bool isAuto) override;
    int getPan() override;
    int setPan(std::int32_t value, bool isAuto) override;
    int getTilt() override;
    int setTilt(std::int32_t value, bool isAuto) override;
    int getRoll() override;
    int setRoll(std::int32_t value, bool isAuto) override;
    int getZoom() override;
    int setZoom(std::int32_t value, bool isAuto) override;
    int getExposure() override;
    int setExposure(std::int32_t value, bool isAuto) override;
    int getIris() override;
    int setIris(std::int32_t value, bool isAuto) override;
    int getFocus() override;
    int setFocus(std::int32_t value, bool isAuto) override;

private:
    using Get = void (*)(std::shared_ptr<VXNetDevice>);
    using Set = void (*)(std::shared_ptr<VXNetDevice>, int);

    bool isVerified() const;
    // Sends the gets in order on a verified device and gives verifiedResult;
    // -1 without sending otherwise.
    int get(std::initializer_list<Get> gets, int verifiedResult = 0);
    int set(Set setter, std::int32_t value);
    // The mode first (1 automatic, 0 manual); the value only when manual.
    int setWithMode(Set modeSetter, Set valueSetter, std::int32_t value, bool isAuto);
    // A control the link does not carry.
    int unsupported();

    std::shared_ptr<VXNetDevice> device_;
};
