/*
 * LED, key and privacy-mode requests become queued commands. Values that travel together are
 * packed into one library record, and a single selector goes as an int32_t. frame::post copies
 * either into a task on the device's queue before returning.
 */
#include "VXNetCmdInteraction.h"

#include "VXNetCmdFrame.h"

#include "lib_ulink_send_cmd.h"

namespace VXNetCmdHelper {

using frame::post;

void setLedLightSwitchStatus(std::shared_ptr<VXNetDevice> device, int ledLightType, int isOpen)
{
    // Fields are named in the initializer, so the record cannot swap the LED type and the flag
    // even if the struct's order differs.
    post(std::move(device), lib_ulink_send_led_light_switch_set_cmd,
         lib_ulink_led_light_switch_info{.led_light_type = ledLightType, .is_open = isOpen});
}

void getLedLightSwitchStatus(std::shared_ptr<VXNetDevice> device, int ledLightType)
{
    post(std::move(device), lib_ulink_send_led_light_switch_get_cmd, int32_t{ledLightType});
}

void setLedLightBrightness(std::shared_ptr<VXNetDevice> device, int ledLightType, int brightness)
{
    post(std::move(device), lib_ulink_send_led_light_brightness_set_cmd,
         lib_ulink_led_light_brightness_info{.led_light_type = ledLightType, .brightness = brightness});
}

void getLedLightBrightness(std::shared_ptr<VXNetDevice> device, int ledLightType)
{
    post(std::move(device), lib_ulink_send_led_light_brightness_get_cmd, int32_t{ledLightType});
}

void setKeyShortFunc(std::shared_ptr<VXNetDevice> device, unsigned char keyType, unsigned char action)
{
    post(std::move(device), lib_ulink_send_key_short_func_set_cmd,
         lib_ulink_key_short_func_info{.key_type = keyType, .action = action});
}

void getKeyShortFunc(std::shared_ptr<VXNetDevice> device, unsigned char keyType)
{
    // keyType widens from unsigned char without loss, so a key type of 200 is sent as 200.
    post(std::move(device), lib_ulink_send_key_short_func_get_cmd, int32_t{keyType});
}

void setPrivacyModeTriggerTime(std::shared_ptr<VXNetDevice> device, int triggerTime)
{
    post(std::move(device), lib_ulink_send_privacy_mode_trigger_time_set_cmd, int32_t{triggerTime});
}

void getPrivacyModeTriggerTime(std::shared_ptr<VXNetDevice> device)
{
    // No value: the bare builder overload of post is used.
    post(std::move(device), lib_ulink_send_privacy_mode_trigger_time_get_cmd);
}

} // namespace VXNetCmdHelper
