#pragma once

// The asynchronous UVC control of one USB camera: every operation becomes one
// request of the UVC message handler, which applies it on its own thread.
// Cheap and short-lived; it does not check whether the camera is still there
// (the handler drops requests of a camera the device manager no longer lists).

#include "frameworks/qt/device/usb_device/UvcAsyncCtrl.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

class UsbUvcMsgHandler;

class UsbUvcAsyncCtrl final : public UvcAsyncCtrl
{
public:
    UsbUvcAsyncCtrl(const VXUsbDevice &device, UsbUvcMsgHandler *handler);
    ~UsbUvcAsyncCtrl() = default;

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

    // Set by the caller before it forwards a user's change.
    UvcParamSource source = UvcParamSource::Internal;

private:
    int get(UvcKind kind);
    int set(UvcKind kind, std::int32_t value, bool isAuto);

    VXUsbDevice device_;
    UsbUvcMsgHandler *handler_;
};
