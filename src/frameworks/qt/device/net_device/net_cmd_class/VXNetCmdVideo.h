#pragma once

// Image commands (module 4): the picture settings of a network camera in
// group 0 and its gesture recognition in group 2. Every value goes out
// unchanged; the device decides what it accepts.

#include "app/code/model/device/DeviceCtrlTypes.h"
#include "frameworks/qt/device/net_device/state/NetDeviceDto.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <memory>

class VXNetDevice;

namespace VXNetCmdHelper {

void getImageFlipSwitch(std::shared_ptr<VXNetDevice> device);
// All three flips go out together.
void setImageFlipSwitch(std::shared_ptr<VXNetDevice> device, ReqImageFlipSwitchDto req);
void setImageDefaultPowerLine(std::shared_ptr<VXNetDevice> device, int value);
// The window goes out with every mode, as given; it is read once, here.
void setImageMeterMode(std::shared_ptr<VXNetDevice> device, FocusMode mode, const SquareInfo &squareInfo);
void getImageMeterMode(std::shared_ptr<VXNetDevice> device);
void setImageBrightness(std::shared_ptr<VXNetDevice> device, int value);
void getImageBrightness(std::shared_ptr<VXNetDevice> device);
void setImageContrast(std::shared_ptr<VXNetDevice> device, int value);
void getImageContrast(std::shared_ptr<VXNetDevice> device);
void setImageHue(std::shared_ptr<VXNetDevice> device, int value);
void getImageHue(std::shared_ptr<VXNetDevice> device);
void setImageSaturation(std::shared_ptr<VXNetDevice> device, int value);
void getImageSaturation(std::shared_ptr<VXNetDevice> device);
void setImageSharpness(std::shared_ptr<VXNetDevice> device, int value);
void getImageSharpness(std::shared_ptr<VXNetDevice> device);
void setImageWhiteBalanceMode(std::shared_ptr<VXNetDevice> device, int value);
void getImageWhiteBalanceMode(std::shared_ptr<VXNetDevice> device);
void setImageWhiteBalance(std::shared_ptr<VXNetDevice> device, int value);
void getImageWhiteBalance(std::shared_ptr<VXNetDevice> device);
void setImageBacklightCompensation(std::shared_ptr<VXNetDevice> device, int value);
void getImageBacklightCompensation(std::shared_ptr<VXNetDevice> device);
void setImageGain(std::shared_ptr<VXNetDevice> device, int value);
void getImageGain(std::shared_ptr<VXNetDevice> device);
void setImageExposureMode(std::shared_ptr<VXNetDevice> device, int value);
void getImageExposureMode(std::shared_ptr<VXNetDevice> device);
void setImageHdrSwitch(std::shared_ptr<VXNetDevice> device, int isOpen);
void getImageHdrSwitch(std::shared_ptr<VXNetDevice> device);
void getImageDefaultPowerLine(std::shared_ptr<VXNetDevice> device);
void setImageExposureTime(std::shared_ptr<VXNetDevice> device, int value);
void getImageExposureTime(std::shared_ptr<VXNetDevice> device);
void setImageRestoreDefaultParams(std::shared_ptr<VXNetDevice> device);
void setGestureRecognition(std::shared_ptr<VXNetDevice> device, int gestureType, int isOpen);
// The device answers for this one gesture type.
void getGestureRecognition(std::shared_ptr<VXNetDevice> device, int gestureType);

} // namespace VXNetCmdHelper
