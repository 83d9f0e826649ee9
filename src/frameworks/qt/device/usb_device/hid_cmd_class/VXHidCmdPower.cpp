/*
 * Builds and decodes the power module's commands, one send wrapper and one parse wrapper per
 * command. Each send passes its head and a payload to detail::send, either an empty brace list, a
 * one-byte brace list or a Payload chain. The sync, callback and timeout arguments go through
 * unchanged. Each parse checks a reply against the same head that was sent, then reads fields
 * starting at kPayloadOffset. Set replies go through hidCmdParseOneByte, single-byte get replies
 * through parseByte, and the shutdown-time reply is read by hand.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdPower.h"

namespace VXHidCmdHelper {
using namespace detail;

int hidCmdSendSetPowerCmd0(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    // The empty brace list sends the head with no payload bytes; the get commands below do the
    // same.
    return send(ctrl, CMD_SET_POWER_CMD0_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetBatteryLevel(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_BATTERY_LEVEL_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetAutoShutdown(UsbHidCtrl *ctrl, std::uint8_t enable, std::uint16_t minutes, bool sync,
                              HidCmdCallback callback, std::uint8_t timeout)
{
    // The payload is 3 bytes: the enable byte, then minutes as a u16. This is the same layout
    // hidCmdParseGetAutoShutdownTime reads back.
    return send(ctrl, CMD_SET_AUTO_SHUTDOWN_TIME_VAL, Payload().u8(enable).u16(minutes).data(), sync,
                std::move(callback), timeout);
}

int hidCmdSendGetAutoShutdownTime(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_AUTO_SHUTDOWN_TIME_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetChargeSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_CHARGE_STA_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetAutoPowerOn(UsbHidCtrl *ctrl, std::uint8_t isOpen, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout)
{
    // A one-byte brace list is enough for a single-byte setting; wider values need the Payload
    // builder as above.
    return send(ctrl, CMD_SET_AUTO_POWER_ON_VAL, {isOpen}, sync, std::move(callback), timeout);
}

int hidCmdSendGetAutoPowerOn(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_AUTO_POWER_ON_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetPowerCmd8(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_POWER_CMD8_VAL, {value}, sync, std::move(callback), timeout);
}

int hidCmdSendGetPowerCmd9(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_POWER_CMD9_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdParseSetPowerCmd0(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    // hidCmdParseOneByte takes the head last, while parseByte takes it before the output
    // reference.
    return hidCmdParseOneByte(data, len, code, CMD_SET_POWER_CMD0_VAL);
}

int hidCmdParseGetBatteryLevel(const std::uint8_t *data, std::uint16_t len, std::uint8_t &level)
{
    return parseByte(data, len, CMD_GET_BATTERY_LEVEL_VAL, level);
}

int hidCmdParseSetAutoShutdownTime(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_AUTO_SHUTDOWN_TIME_VAL);
}

int hidCmdParseGetAutoShutdownTime(const std::uint8_t *data, std::uint16_t len, bool &enable, std::uint16_t &minutes)
{
    // The reply must match the head and carry at least 3 payload bytes. Otherwise the function
    // gives -1 and enable and minutes are not written.
    if (!replyIs(data, len, CMD_GET_AUTO_SHUTDOWN_TIME_VAL, 3))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    // Any nonzero byte reads as enabled, so a device byte of 2 still gives true.
    enable = p[0] != 0;
    minutes = u16At(p + 1);
    return 0;
}

int hidCmdParseGetChargeSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta)
{
    return parseByte(data, len, CMD_GET_CHARGE_STA_VAL, sta);
}

int hidCmdParseSetAutoPowerOn(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_AUTO_POWER_ON_VAL);
}

int hidCmdParseGetAutoPowerOn(const std::uint8_t *data, std::uint16_t len, std::uint8_t &isAuto)
{
    return parseByte(data, len, CMD_GET_AUTO_POWER_ON_VAL, isAuto);
}

int hidCmdParseSetPowerCmd8(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_POWER_CMD8_VAL);
}

int hidCmdParseGetPowerCmd9(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value)
{
    return parseByte(data, len, CMD_GET_POWER_CMD9_VAL, value);
}

} // namespace VXHidCmdHelper
