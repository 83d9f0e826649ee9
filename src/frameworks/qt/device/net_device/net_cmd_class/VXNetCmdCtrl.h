#pragma once

// Motor control commands (module 3, group 1) of a PTZ device: the position
// of one axis, absolute and relative moves, a move of all three axes, and
// the mode of the position the device takes when it powers on. Positions are
// the device's own units and go out as the exact value of the float.

#include "app/code/model/device/DeviceCtrlTypes.h"

#include <memory>

class VXNetDevice;

namespace VXNetCmdHelper {

void setMotorPosition(std::shared_ptr<VXNetDevice> device, int motorType, float toPos);
void getMotorPosition(std::shared_ptr<VXNetDevice> device, int motorType);
void setMotorRelativePosition(std::shared_ptr<VXNetDevice> device, int motorType, float toPos);
// The payload lists pitch, roll, yaw in that order.
void setMoveMotorWithOneKey(std::shared_ptr<VXNetDevice> device, float yawPos, float pitchPos, float rollPos);
void setMotorPoweronDefaultPosMode(std::shared_ptr<VXNetDevice> device, DefaultPosMode mode);
void getMotorPoweronDefaultPosMode(std::shared_ptr<VXNetDevice> device);

} // namespace VXNetCmdHelper
