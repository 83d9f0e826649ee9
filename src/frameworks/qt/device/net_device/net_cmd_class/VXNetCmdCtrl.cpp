/*
 * Motor requests become queued commands. Each function packs its values into the link library's
 * record, or into one int32_t, and hands it with the matching builder to frame::post. That copies
 * everything into a task on the device's queue and returns at once. Getters that need no value
 * pass the builder alone.
 */
#include "VXNetCmdCtrl.h"

#include "VXNetCmdFrame.h"

#include "lib_ulink_send_cmd.h"

namespace VXNetCmdHelper {

using frame::post;

void setMotorPosition(std::shared_ptr<VXNetDevice> device, int motorType, float toPos)
{
    // Designated initializers fill the record now; the task keeps its own copy, so nothing here
    // outlives the call.
    post(std::move(device), lib_ulink_send_motor_position_set_cmd,
         lib_ulink_motor_position_info{.motor_type = motorType, .position = toPos});
}

void getMotorPosition(std::shared_ptr<VXNetDevice> device, int motorType)
{
    // The explicit int32_t makes the value deduce the same Record type as the builder, so the
    // template overload of post is chosen.
    post(std::move(device), lib_ulink_send_motor_position_get_cmd, int32_t{motorType});
}

void setMotorRelativePosition(std::shared_ptr<VXNetDevice> device, int motorType, float toPos)
{
    post(std::move(device), lib_ulink_send_motor_relative_position_set_cmd,
         lib_ulink_motor_relative_position_info{.motor_type = motorType, .relative_position = toPos});
}

void setMoveMotorWithOneKey(std::shared_ptr<VXNetDevice> device, float yawPos, float pitchPos, float rollPos)
{
    post(std::move(device), lib_ulink_send_move_motor_with_one_key_set_cmd,
         lib_ulink_move_motor_with_one_key_info{.yaw = yawPos, .pitch = pitchPos, .roll = rollPos});
}

void setMotorPoweronDefaultPosMode(std::shared_ptr<VXNetDevice> device, DefaultPosMode mode)
{
    // The mode is narrowed to uint8_t before it widens, so the int32_t sent always lies in 0 to
    // 255.
    post(std::move(device), lib_ulink_send_motor_poweron_default_pos_mode_set_cmd,
         int32_t{static_cast<std::uint8_t>(mode)});
}

void getMotorPoweronDefaultPosMode(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_motor_poweron_default_pos_mode_get_cmd);
}

} // namespace VXNetCmdHelper
