#pragma once

// HID protocol version 2, module 3: motor and gimbal. Absolute, relative and
// continuous movement of the axes, position read-back, the power-on default
// position, preset positions, the gimbal mode, a per-axis value, and the
// pairing of a remote control.
//
// The axis commands go to the motor controller: they leave with device type
// 3 in the module byte (0x63) and their replies must come back with it.
// Positions and movements are single-precision floats, little-endian.

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdCommon.h"

// A gimbal axis; 3 is the roll axis.
using MotorType = std::uint8_t;

namespace VXHidCmdHelper {

inline constexpr LibDeviceType_e kMotorDeviceType = 3;

inline constexpr VXHidCmdV2Head CMD_SET_MOTOR_POS_VAL{9, 0x03, 0x01, 0x00};
inline constexpr VXHidCmdV2Head CMD_GET_MOTOR_POS_VAL{9, 0x03, 0x01, 0x01};
inline constexpr VXHidCmdV2Head CMD_SET_MOTOR_AXIS_VALUE_VAL{9, 0x03, 0x01, 0x02};
inline constexpr VXHidCmdV2Head CMD_GET_MOTOR_AXIS_VALUE_VAL{9, 0x03, 0x01, 0x03};
inline constexpr VXHidCmdV2Head CMD_SET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL{9, 0x03, 0x01, 0x13};
inline constexpr VXHidCmdV2Head CMD_GET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL{9, 0x03, 0x01, 0x14};
inline constexpr VXHidCmdV2Head CMD_SET_MOTOR_PRESET_POS_MODE_VAL{9, 0x03, 0x01, 0x15};
inline constexpr VXHidCmdV2Head CMD_GET_MOTOR_PRESET_POS_MODE_VAL{9, 0x03, 0x01, 0x16};
inline constexpr VXHidCmdV2Head CMD_SET_MOTOR_DEFAULT_POS_VAL{9, 0x03, 0x01, 0x17};
inline constexpr VXHidCmdV2Head CMD_SET_MOTOR_PRESET_POS_VAL{9, 0x03, 0x01, 0x18};
inline constexpr VXHidCmdV2Head CMD_SET_MOTOR_RELATIVE_POS_VAL{9, 0x03, 0x01, 0x19};
inline constexpr VXHidCmdV2Head CMD_SET_MOTOR_RUNNING_VAL{9, 0x03, 0x01, 0x20};
inline constexpr VXHidCmdV2Head CMD_SET_GIMBAL_MODE_VAL{9, 0x03, 0x01, 0x25};
inline constexpr VXHidCmdV2Head CMD_GET_GIMBAL_MODE_VAL{9, 0x03, 0x01, 0x26};
inline constexpr VXHidCmdV2Head CMD_SET_UNION_PAIRING_VAL{9, 0x03, 0x04, 0x03};
inline constexpr VXHidCmdV2Head CMD_GET_UNION_PAIRING_VAL{9, 0x03, 0x04, 0x04};

// -- to the motor controller (type 3)
int hidCmdSendSetMotorPos(UsbHidCtrl *ctrl, MotorType motorType, float pos, bool sync, HidCmdCallback callback,
                          std::uint8_t timeout);
int hidCmdSendGetMotorPos(UsbHidCtrl *ctrl, MotorType motorType, bool sync, HidCmdCallback callback,
                          std::uint8_t timeout);
int hidCmdSendSetMotorAxisValue(UsbHidCtrl *ctrl, MotorType motorType, float value, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout);
int hidCmdSendGetMotorAxisValue(UsbHidCtrl *ctrl, MotorType motorType, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout);
int hidCmdSendSetMotorRelativePos(UsbHidCtrl *ctrl, MotorType motorType, float delta, bool sync,
                                  HidCmdCallback callback, std::uint8_t timeout);
// Continuous movement, one speed per axis.
int hidCmdSendSetMotorRunning(UsbHidCtrl *ctrl, float yawPos, float pitchPos, float rollPos, bool sync,
                              HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetGimbalMode(UsbHidCtrl *ctrl, std::uint8_t mode, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout);
int hidCmdSendGetGimbalMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);

// -- to the device itself
int hidCmdSendSetMotorPowerOnDefaultPosMode(UsbHidCtrl *ctrl, std::uint8_t defaultPosMode, bool sync,
                                            HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetMotorPowerOnDefaultPosMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetMotorPresetPosMode(UsbHidCtrl *ctrl, std::uint8_t index, std::uint8_t mode, bool sync,
                                    HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetMotorPresetPosMode(UsbHidCtrl *ctrl, std::uint8_t index, bool sync, HidCmdCallback callback,
                                    std::uint8_t timeout);
int hidCmdSendSetMotorDefaultPos(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetMotorPresetPos(UsbHidCtrl *ctrl, std::uint8_t index, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout);
// value 1 starts the pairing.
int hidCmdSendSetUnionRemote(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdByteCallback callback,
                             std::uint8_t timeout);
int hidCmdSendGetUnionRemote(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout);

int hidCmdParseSetMotorPos(const std::uint8_t *data, std::uint16_t len, MotorType &motorType, std::uint8_t &code);
// toPos is where the axis is going, curPos where it is.
int hidCmdParseGetMotorPos(const std::uint8_t *data, std::uint16_t len, MotorType &motorType, float &toPos,
                           float &curPos);
int hidCmdParseSetMotorAxisValue(const std::uint8_t *data, std::uint16_t len, MotorType &motorType, std::uint8_t &code);
int hidCmdParseGetMotorAxisValue(const std::uint8_t *data, std::uint16_t len, MotorType &motorType, float &value1,
                                 float &value2);
int hidCmdParseSetMotorPowerOnDefaultPosMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// Mode 1 carries the stored position; any other mode reads as position 0.
// Mode 1 without the position gives -1 with defaultPosMode written.
int hidCmdParseGetMotorPowerOnDefaultPosMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &defaultPosMode,
                                             float &yawPos, float &pitchPos, float &rollPos);
int hidCmdParseSetMotorPresetPosMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// Mode 1 carries the preset's position; with any other mode the positions
// are left alone.
int hidCmdParseGetMotorPresetPosMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &index,
                                     std::uint8_t &mode, float &yawPos, float &pitchPos, float &rollPos);
int hidCmdParseSetMotorDefaultPos(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseSetMotorPresetPos(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseSetMotorRelativePos(const std::uint8_t *data, std::uint16_t len, MotorType &motorType,
                                   std::uint8_t &code);
int hidCmdParseSetMotorRunning(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseSetGimbalMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetGimbalMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode);
int hidCmdParseSetUnionRemote(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetUnionRemote(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value);

} // namespace VXHidCmdHelper
