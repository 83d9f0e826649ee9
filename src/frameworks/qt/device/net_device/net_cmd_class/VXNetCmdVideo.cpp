/*
 * Image and gesture requests become queued commands through frame::post and frame::postMade. Most
 * settings are one int32_t value with a matching getter that sends no value. The flip switches,
 * the metering window and gesture recognition need a record. The flip record is built by
 * NetDeviceHelper::toImageFlipSwitchInfo only when the task runs; every other record is filled in
 * here and copied into the task. Nothing here clamps values to a range.
 */
#include "VXNetCmdVideo.h"

#include "VXNetCmdFrame.h"

#include "lib_ulink_send_cmd.h"

namespace VXNetCmdHelper {

using frame::post;
using frame::postMade;

void getImageFlipSwitch(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_flip_switch_get_cmd);
}

void setImageFlipSwitch(std::shared_ptr<VXNetDevice> device, ReqImageFlipSwitchDto req)
{
    // req is captured by value, so the caller's struct may change after the call; its conversion
    // waits until the task runs on a verified device.
    postMade(std::move(device), lib_ulink_send_image_flip_switch_set_cmd,
             [req] { return NetDeviceHelper::toImageFlipSwitchInfo(req); });
}

void setImageDefaultPowerLine(std::shared_ptr<VXNetDevice> device, int value)
{
    // value goes out as given, with no check against the choices the device offers.
    post(std::move(device), lib_ulink_send_image_default_power_line_set_cmd, int32_t{value});
}

void setImageMeterMode(std::shared_ptr<VXNetDevice> device, FocusMode mode, const SquareInfo &squareInfo)
{
    // FocusMode is narrowed to uint8_t, so the mode sent lies in 0 to 255. The window's w and h
    // fill the record's width and height.
    post(std::move(device), lib_ulink_send_image_meter_mode_set_cmd,
         lib_ulink_image_meter_mode_info{.metering_mode = static_cast<std::uint8_t>(mode),
                                         .x = squareInfo.x,
                                         .y = squareInfo.y,
                                         .width = squareInfo.w,
                                         .height = squareInfo.h});
}

void getImageMeterMode(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_meter_mode_get_cmd);
}

void setImageBrightness(std::shared_ptr<VXNetDevice> device, int value)
{
    // The picture setters from here on share one form: the int is braced into int32_t so post
    // deduces a single Record type, and the value is copied into the task.
    post(std::move(device), lib_ulink_send_image_brightness_set_cmd, int32_t{value});
}

void getImageBrightness(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_brightness_get_cmd);
}

void setImageContrast(std::shared_ptr<VXNetDevice> device, int value)
{
    post(std::move(device), lib_ulink_send_image_contrast_set_cmd, int32_t{value});
}

void getImageContrast(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_contrast_get_cmd);
}

void setImageHue(std::shared_ptr<VXNetDevice> device, int value)
{
    post(std::move(device), lib_ulink_send_image_hue_set_cmd, int32_t{value});
}

void getImageHue(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_hue_get_cmd);
}

void setImageSaturation(std::shared_ptr<VXNetDevice> device, int value)
{
    post(std::move(device), lib_ulink_send_image_saturation_set_cmd, int32_t{value});
}

void getImageSaturation(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_saturation_get_cmd);
}

void setImageSharpness(std::shared_ptr<VXNetDevice> device, int value)
{
    post(std::move(device), lib_ulink_send_image_sharpness_set_cmd, int32_t{value});
}

void getImageSharpness(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_sharpness_get_cmd);
}

void setImageWhiteBalanceMode(std::shared_ptr<VXNetDevice> device, int value)
{
    // The white balance mode and the white balance value are separate requests with separate
    // builders.
    post(std::move(device), lib_ulink_send_image_white_balance_mode_set_cmd, int32_t{value});
}

void getImageWhiteBalanceMode(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_white_balance_mode_get_cmd);
}

void setImageWhiteBalance(std::shared_ptr<VXNetDevice> device, int value)
{
    post(std::move(device), lib_ulink_send_image_white_balance_set_cmd, int32_t{value});
}

void getImageWhiteBalance(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_white_balance_get_cmd);
}

void setImageBacklightCompensation(std::shared_ptr<VXNetDevice> device, int value)
{
    post(std::move(device), lib_ulink_send_image_backlight_compensation_set_cmd, int32_t{value});
}

void getImageBacklightCompensation(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_backlight_compensation_get_cmd);
}

void setImageGain(std::shared_ptr<VXNetDevice> device, int value)
{
    post(std::move(device), lib_ulink_send_image_gain_set_cmd, int32_t{value});
}

void getImageGain(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_gain_get_cmd);
}

void setImageExposureMode(std::shared_ptr<VXNetDevice> device, int value)
{
    // Exposure mode and exposure time are separate requests; setting a time does not change the
    // mode here.
    post(std::move(device), lib_ulink_send_image_exposure_mode_set_cmd, int32_t{value});
}

void getImageExposureMode(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_exposure_mode_get_cmd);
}

void setImageHdrSwitch(std::shared_ptr<VXNetDevice> device, int isOpen)
{
    // isOpen is an int, not a bool, and is sent unchanged, so values other than 0 and 1 reach the
    // device as they are.
    post(std::move(device), lib_ulink_send_image_hdr_switch_set_cmd, int32_t{isOpen});
}

void getImageHdrSwitch(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_hdr_switch_get_cmd);
}

void getImageDefaultPowerLine(std::shared_ptr<VXNetDevice> device)
{
    // Pairs with setImageDefaultPowerLine above; like the other getters it sends no value.
    post(std::move(device), lib_ulink_send_image_default_power_line_get_cmd);
}

void setImageExposureTime(std::shared_ptr<VXNetDevice> device, int value)
{
    post(std::move(device), lib_ulink_send_image_exposure_time_set_cmd, int32_t{value});
}

void getImageExposureTime(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_image_exposure_time_get_cmd);
}

void setImageRestoreDefaultParams(std::shared_ptr<VXNetDevice> device)
{
    // Restoring defaults carries no value; the new values are learned only by reading each setting
    // again.
    post(std::move(device), lib_ulink_send_image_restore_default_params_set_cmd);
}

void setGestureRecognition(std::shared_ptr<VXNetDevice> device, int gestureType, int isOpen)
{
    // isOpen fills the record's is_enable field beside the gesture type.
    post(std::move(device), lib_ulink_send_gesture_recognition_set_cmd,
         lib_ulink_gesture_recognition_info{.gesture_type = gestureType, .is_enable = isOpen});
}

void getGestureRecognition(std::shared_ptr<VXNetDevice> device, int gestureType)
{
    // Only the gesture type goes out, as an int32_t.
    post(std::move(device), lib_ulink_send_gesture_recognition_get_cmd, int32_t{gestureType});
}

} // namespace VXNetCmdHelper
