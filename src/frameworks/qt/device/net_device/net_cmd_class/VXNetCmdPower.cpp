/*
 * Power requests become queued commands through frame::post. Only the automatic shutdown setting
 * needs a two-field record; the other setters send one int32_t, and the getters send the builder
 * alone.
 */
#include "VXNetCmdPower.h"

#include "VXNetCmdFrame.h"

#include "lib_ulink_send_cmd.h"

namespace VXNetCmdHelper {

using frame::post;

void setPowerManageMode(std::shared_ptr<VXNetDevice> device, int powerManageType)
{
    post(std::move(device), lib_ulink_send_power_manage_mode_set_cmd, int32_t{powerManageType});
}

void getPowerManageMode(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_power_manage_mode_get_cmd);
}

void getBatteryLevel(std::shared_ptr<VXNetDevice> device)
{
    // The battery, charge and USB status getters carry no value, so only the builder goes into the
    // task.
    post(std::move(device), lib_ulink_send_battery_level_get_cmd);
}

void getChargeStatus(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_charge_status_get_cmd);
}

void getUsbInsertStatus(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_usb_insert_status_get_cmd);
}

void setAutoShutdownTime(std::shared_ptr<VXNetDevice> device, int isEnable, int autoShutdownTime)
{
    // Fields are named, so the parameter order, flag before time, cannot put either value in the
    // wrong field.
    post(std::move(device), lib_ulink_send_auto_shutdown_time_set_cmd,
         lib_ulink_auto_shutdown_time_info{.is_enable = isEnable, .auto_shutdown_time = autoShutdownTime});
}

void getAutoShutdownTime(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_auto_shutdown_time_get_cmd);
}

void setUsbAutoPowerOnEnable(std::shared_ptr<VXNetDevice> device, int isEnable)
{
    // isEnable is sent as given; nothing here limits it to 0 or 1.
    post(std::move(device), lib_ulink_send_usb_auto_power_on_set_cmd, int32_t{isEnable});
}

void getUsbAutoPowerOnEnable(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_usb_auto_power_on_get_cmd);
}

} // namespace VXNetCmdHelper
