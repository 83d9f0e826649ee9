/*
 * Builds and parses the gimbal and motor commands. Builders that go through sendToMotor have their
 * head retyped with kMotorDeviceType via withType before sending. The power-on default, preset and
 * union-pairing builders send their heads unchanged. Most parsers of retyped commands accept a
 * reply only when its type bits are 3 and the rest of the head matches, while the power-on and
 * preset get parsers match the head exactly. Floats travel as their 32-bit pattern, little-endian,
 * written by Payload::f32 and read by f32At.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"

namespace VXHidCmdHelper {
using namespace detail;

namespace {
int sendToMotor(UsbHidCtrl *ctrl, const VXHidCmdV2Head &head, const std::vector<std::uint8_t> &payload, bool sync,
                HidCmdCallback callback, std::uint8_t timeout)
{
    // Only the module byte changes; the report id, sub and id stay as they are in the constant
    // head.
    return send(ctrl, withType(head, kMotorDeviceType), payload, sync, std::move(callback), timeout);
}

// Motor controller replies: payload 0 the axis, 1 the result code.
int parseAxisCode(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, MotorType &motorType,
                  std::uint8_t &code)
{
    // Needs 2 payload bytes (10 reply bytes) and type bits equal to 3 in the module byte.
    if (!replyIs(data, len, head, 2, HeadCheck::MaskedType3))
        return -1;
    motorType = data[kPayloadOffset];
    code = data[kPayloadOffset + 1];
    return 0;
}

int parseAxisTwoFloats(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, MotorType &motorType,
                       float &first, float &second)
{
    // An axis byte plus two 4-byte floats is 9 payload bytes, or 17 reply bytes.
    if (!replyIs(data, len, head, 9, HeadCheck::MaskedType3))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    motorType = p[0];
    // The floats start at payload byte 1, so they are unaligned; f32At assembles each one byte by
    // byte.
    first = f32At(p + 1);
    second = f32At(p + 5);
    return 0;
}
} // namespace

int hidCmdSendSetMotorPos(UsbHidCtrl *ctrl, MotorType motorType, float pos, bool sync, HidCmdCallback callback,
                          std::uint8_t timeout)
{
    // The payload is 5 bytes: the axis, then the float's bit pattern little-endian, so 1.0f goes
    // out as 0x00 0x00 0x80 0x3F.
    return sendToMotor(ctrl, CMD_SET_MOTOR_POS_VAL, Payload().u8(motorType).f32(pos).data(), sync, std::move(callback),
                       timeout);
}

int hidCmdSendGetMotorPos(UsbHidCtrl *ctrl, MotorType motorType, bool sync, HidCmdCallback callback,
                          std::uint8_t timeout)
{
    // Only the axis byte is sent.
    return sendToMotor(ctrl, CMD_GET_MOTOR_POS_VAL, {motorType}, sync, std::move(callback), timeout);
}

int hidCmdSendSetMotorAxisValue(UsbHidCtrl *ctrl, MotorType motorType, float value, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout)
{
    return sendToMotor(ctrl, CMD_SET_MOTOR_AXIS_VALUE_VAL, Payload().u8(motorType).f32(value).data(), sync,
                       std::move(callback), timeout);
}

int hidCmdSendGetMotorAxisValue(UsbHidCtrl *ctrl, MotorType motorType, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout)
{
    return sendToMotor(ctrl, CMD_GET_MOTOR_AXIS_VALUE_VAL, {motorType}, sync, std::move(callback), timeout);
}

int hidCmdSendSetMotorRelativePos(UsbHidCtrl *ctrl, MotorType motorType, float delta, bool sync,
                                  HidCmdCallback callback, std::uint8_t timeout)
{
    // Uses the same 5-byte layout as the absolute position command.
    return sendToMotor(ctrl, CMD_SET_MOTOR_RELATIVE_POS_VAL, Payload().u8(motorType).f32(delta).data(), sync,
                       std::move(callback), timeout);
}

int hidCmdSendSetMotorRunning(UsbHidCtrl *ctrl, float yawPos, float pitchPos, float rollPos, bool sync,
                              HidCmdCallback callback, std::uint8_t timeout)
{
    // Twelve bytes: yaw, pitch, then roll, with no axis byte.
    return sendToMotor(ctrl, CMD_SET_MOTOR_RUNNING_VAL, Payload().f32(yawPos).f32(pitchPos).f32(rollPos).data(), sync,
                       std::move(callback), timeout);
}

int hidCmdSendSetGimbalMode(UsbHidCtrl *ctrl, std::uint8_t mode, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout)
{
    return sendToMotor(ctrl, CMD_SET_GIMBAL_MODE_VAL, {mode}, sync, std::move(callback), timeout);
}

int hidCmdSendGetGimbalMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return sendToMotor(ctrl, CMD_GET_GIMBAL_MODE_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetMotorPowerOnDefaultPosMode(UsbHidCtrl *ctrl, std::uint8_t defaultPosMode, bool sync,
                                            HidCmdCallback callback, std::uint8_t timeout)
{
    // Sent without withType, so the module byte of the constant head goes out as it is.
    return send(ctrl, CMD_SET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL, {defaultPosMode}, sync, std::move(callback),
                timeout);
}

int hidCmdSendGetMotorPowerOnDefaultPosMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetMotorPresetPosMode(UsbHidCtrl *ctrl, std::uint8_t index, std::uint8_t mode, bool sync,
                                    HidCmdCallback callback, std::uint8_t timeout)
{
    // index then mode, one byte each.
    return send(ctrl, CMD_SET_MOTOR_PRESET_POS_MODE_VAL, {index, mode}, sync, std::move(callback), timeout);
}

int hidCmdSendGetMotorPresetPosMode(UsbHidCtrl *ctrl, std::uint8_t index, bool sync, HidCmdCallback callback,
                                    std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_MOTOR_PRESET_POS_MODE_VAL, {index}, sync, std::move(callback), timeout);
}

int hidCmdSendSetMotorDefaultPos(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_MOTOR_DEFAULT_POS_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetMotorPresetPos(UsbHidCtrl *ctrl, std::uint8_t index, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_MOTOR_PRESET_POS_VAL, {index}, sync, std::move(callback), timeout);
}

int hidCmdSendSetUnionRemote(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdByteCallback callback,
                             std::uint8_t timeout)
{
    // In this family only the union-pairing builders take a byte callback, adapted with
    // widenCallback.
    return send(ctrl, CMD_SET_UNION_PAIRING_VAL, {value}, sync, widenCallback(std::move(callback)), timeout);
}

int hidCmdSendGetUnionRemote(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_UNION_PAIRING_VAL, {}, sync, widenCallback(std::move(callback)), timeout);
}

int hidCmdParseSetMotorPos(const std::uint8_t *data, std::uint16_t len, MotorType &motorType, std::uint8_t &code)
{
    return parseAxisCode(data, len, CMD_SET_MOTOR_POS_VAL, motorType, code);
}

int hidCmdParseGetMotorPos(const std::uint8_t *data, std::uint16_t len, MotorType &motorType, float &toPos,
                           float &curPos)
{
    // toPos comes from payload bytes 1-4 and curPos from bytes 5-8.
    return parseAxisTwoFloats(data, len, CMD_GET_MOTOR_POS_VAL, motorType, toPos, curPos);
}

int hidCmdParseSetMotorAxisValue(const std::uint8_t *data, std::uint16_t len, MotorType &motorType, std::uint8_t &code)
{
    return parseAxisCode(data, len, CMD_SET_MOTOR_AXIS_VALUE_VAL, motorType, code);
}

int hidCmdParseGetMotorAxisValue(const std::uint8_t *data, std::uint16_t len, MotorType &motorType, float &value1,
                                 float &value2)
{
    return parseAxisTwoFloats(data, len, CMD_GET_MOTOR_AXIS_VALUE_VAL, motorType, value1, value2);
}

int hidCmdParseSetMotorPowerOnDefaultPosMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL);
}

int hidCmdParseGetMotorPowerOnDefaultPosMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &defaultPosMode,
                                             float &yawPos, float &pitchPos, float &rollPos)
{
    // Only the mode byte is required at first; the three floats are needed only for mode 1.
    if (!replyIs(data, len, CMD_GET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL, 1))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    defaultPosMode = p[0];
    // Any mode other than 1 gives zeroed positions and returns success.
    if (defaultPosMode != 1) {
        yawPos = pitchPos = rollPos = 0;
        return 0;
    }
    // Mode 1 needs 1 + 12 payload bytes, which is 21 reply bytes. A shorter reply returns -1 after
    // defaultPosMode has already been written.
    if (len < kPayloadOffset + 13)
        return -1;
    yawPos = f32At(p + 1);
    pitchPos = f32At(p + 5);
    rollPos = f32At(p + 9);
    return 0;
}

int hidCmdParseSetMotorPresetPosMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_MOTOR_PRESET_POS_MODE_VAL);
}

int hidCmdParseGetMotorPresetPosMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &index,
                                     std::uint8_t &mode, float &yawPos, float &pitchPos, float &rollPos)
{
    if (!replyIs(data, len, CMD_GET_MOTOR_PRESET_POS_MODE_VAL, 2))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    // This check runs before any output is written. Mode 1 needs 2 + 12 payload bytes, 22 reply
    // bytes, so a short mode-1 reply leaves every output untouched.
    if (p[1] == 1 && len < kPayloadOffset + 14)
        return -1;
    index = p[0];
    mode = p[1];
    // For other modes the three positions keep the caller's values, unlike the power-on parser,
    // which zeroes them.
    if (mode == 1) {
        yawPos = f32At(p + 2);
        pitchPos = f32At(p + 6);
        rollPos = f32At(p + 10);
    }
    return 0;
}

int hidCmdParseSetMotorDefaultPos(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_MOTOR_DEFAULT_POS_VAL);
}

int hidCmdParseSetMotorPresetPos(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_MOTOR_PRESET_POS_VAL);
}

int hidCmdParseSetMotorRelativePos(const std::uint8_t *data, std::uint16_t len, MotorType &motorType,
                                   std::uint8_t &code)
{
    return parseAxisCode(data, len, CMD_SET_MOTOR_RELATIVE_POS_VAL, motorType, code);
}

int hidCmdParseSetMotorRunning(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    // Checks the module byte's type bits itself, needing at least 2 reply bytes, before handing
    // the reply to hidCmdParseOneByte.
    if (!data || len < 2 || getLibDeviceType(data[1]) != kMotorDeviceType)
        return -1;
    return hidCmdParseOneByte(data, len, code, CMD_SET_MOTOR_RUNNING_VAL);
}

int hidCmdParseSetGimbalMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    // Uses the same masked type-3 check as the axis parsers, with one payload byte.
    if (!replyIs(data, len, CMD_SET_GIMBAL_MODE_VAL, 1, HeadCheck::MaskedType3))
        return -1;
    code = data[kPayloadOffset];
    return 0;
}

int hidCmdParseGetGimbalMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode)
{
    if (!replyIs(data, len, CMD_GET_GIMBAL_MODE_VAL, 1, HeadCheck::MaskedType3))
        return -1;
    mode = data[kPayloadOffset];
    return 0;
}

int hidCmdParseSetUnionRemote(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_UNION_PAIRING_VAL);
}

int hidCmdParseGetUnionRemote(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value)
{
    // The get reply is read with the exact head through parseByte, so its type bits must be 0.
    return parseByte(data, len, CMD_GET_UNION_PAIRING_VAL, value);
}

} // namespace VXHidCmdHelper
