#pragma once

// UVC controls of one camera over its V4L2 video node: the program's
// DirectShow-style values and modes mapped onto V4L2 controls and their
// automatic companions. Roll, which V4L2 does not carry, is asked of the
// camera terminal through UVCIOC_CTRL_QUERY; Linux's UVC driver refuses that
// for any unit but an extension unit, and roll is then reported unsupported.

#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrl.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::v4l2 {
class Node;
}

class UsbUvcCtrlLinux final : public UsbUvcCtrl
{
public:
    // Takes the open video node of the camera at `path` ("/dev/videoN");
    // without a node every get reads zeros and every set fails with kHrHandle.
    UsbUvcCtrlLinux(std::shared_ptr<vx::v4l2::Node> node, std::string path);
    ~UsbUvcCtrlLinux() override;

    UVCParameter getBrightness() override;
    std::int32_t setBrightness(std::int32_t value, bool isAuto) override;
    UVCParameter getContrast() override;
    std::int32_t setContrast(std::int32_t value, bool isAuto) override;
    UVCParameter getHue() override;
    std::int32_t setHue(std::int32_t value, bool isAuto) override;
    UVCParameter getSaturation() override;
    std::int32_t setSaturation(std::int32_t value, bool isAuto) override;
    UVCParameter getSharpness() override;
    std::int32_t setSharpness(std::int32_t value, bool isAuto) override;
    UVCParameter getGamma() override;
    std::int32_t setGamma(std::int32_t value, bool isAuto) override;
    UVCParameter getColorEnable() override;
    std::int32_t setColorEnable(std::int32_t value, bool isAuto) override;
    UVCParameter getWhiteBalance() override;
    std::int32_t setWhiteBalance(std::int32_t value, bool isAuto) override;
    UVCParameter getBacklightCompensation() override;
    std::int32_t setBacklightCompensation(std::int32_t value, bool isAuto) override;
    UVCParameter getGain() override;
    std::int32_t setGain(std::int32_t value, bool isAuto) override;
    UVCParameter getPowerLineFrequency() override;
    std::int32_t setPowerLineFrequency(std::int32_t value, bool isAuto) override;
    UVCParameter getPan() override;
    std::int32_t setPan(std::int32_t value, bool isAuto) override;
    UVCParameter getTilt() override;
    std::int32_t setTilt(std::int32_t value, bool isAuto) override;
    UVCParameter getRoll() override;
    std::int32_t setRoll(std::int32_t value, bool isAuto) override;
    UVCParameter getZoom() override;
    std::int32_t setZoom(std::int32_t value, bool isAuto) override;
    UVCParameter getExposure() override;
    std::int32_t setExposure(std::int32_t value, bool isAuto) override;
    UVCParameter getIris() override;
    std::int32_t setIris(std::int32_t value, bool isAuto) override;
    UVCParameter getFocus() override;
    std::int32_t setFocus(std::int32_t value, bool isAuto) override;

    std::int32_t resetAllToDefault() override;

    // The camera's video node path.
    std::string symbolicLink() const override { return symbolicLink_; }
    // Unit id of the camera terminal that carries roll; 0 when unknown.
    std::uint8_t cameraTerminalId() const { return cameraTerminalId_; }
    // Delay of the repeated manual white-balance write.
    void setWhiteBalanceReapplyDelay(std::chrono::milliseconds delay) { whiteBalanceDelay_ = delay; }

private:
    UVCParameter get(UvcKind kind) const;
    std::int32_t set(UvcKind kind, std::int32_t value, bool isAuto);

    std::string symbolicLink_;
    std::shared_ptr<vx::v4l2::Node> node_;
    std::uint8_t cameraTerminalId_ = 0;
    // Set by the first refusal of the roll query; gets and sets may come
    // from several threads.
    mutable std::atomic<bool> rollUnreachable_{false};
    std::chrono::milliseconds whiteBalanceDelay_{100};
};

namespace vx::usb {

// The V4L2 controls behind one UvcKind. `autoId` is the control that
// switches the automatic mode (0: none); exposure's is a menu.
struct V4l2ControlMapping {
    enum class Unit { Same, Log2Seconds, Degrees };
    UvcKind kind = UvcKind::None;
    std::uint32_t id = 0;
    std::uint32_t autoId = 0;
    Unit unit = Unit::Same;
};

// nullptr for controls that V4L2 does not carry (colour enable, roll).
const V4l2ControlMapping *v4l2MappingOf(UvcKind kind);

// Exposure: the stored value is log2 of seconds (-5 = 1/32 s), V4L2's is in
// units of 100 us. Pan and tilt: degrees against arc-seconds.
std::int32_t exposureFromV4l2(std::int64_t hundredMicroseconds);
std::int32_t exposureToV4l2(std::int32_t log2Seconds);
std::int32_t degreesFromArcSeconds(std::int64_t arcSeconds);
std::int32_t degreesToArcSeconds(std::int32_t degrees);

// Terminal id of the camera input terminal among the class-specific
// descriptors of the video-control interface `controlInterface` (any when
// negative), in the raw descriptor bytes sysfs shows; 0 when none.
std::uint8_t findCameraTerminalId(const std::vector<std::uint8_t> &descriptors, int controlInterface);

// The camera terminal id of the USB camera behind a video node, read from
// the device's descriptors in sysfs; 0 when not found.
std::uint8_t cameraTerminalIdOfNode(const std::string &nodePath);

} // namespace vx::usb
