/*
 * Declares the power module's command heads and the send and parse functions built on them. The
 * heads share their first three fields and differ only in the last byte. A set and its get usually
 * sit on neighbouring bytes, as 0x02 and 0x03 do for the shutdown time. Each head is used twice:
 * to send a command and to recognise its reply.
 */
#pragma once

// HID protocol version 2, module 0: power. Battery, charging, automatic
// shutdown and power-on, and three commands whose use the firmware keeps to
// itself (named after their shape only).

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdCommon.h"

namespace VXHidCmdHelper {

// The same head object is handed to the matching parse function, so a reply to one command is not
// read as another.
inline constexpr VXHidCmdV2Head CMD_SET_POWER_CMD0_VAL{9, 0x00, 0x00, 0x00};
inline constexpr VXHidCmdV2Head CMD_GET_BATTERY_LEVEL_VAL{9, 0x00, 0x00, 0x01};
inline constexpr VXHidCmdV2Head CMD_SET_AUTO_SHUTDOWN_TIME_VAL{9, 0x00, 0x00, 0x02};
inline constexpr VXHidCmdV2Head CMD_GET_AUTO_SHUTDOWN_TIME_VAL{9, 0x00, 0x00, 0x03};
inline constexpr VXHidCmdV2Head CMD_GET_CHARGE_STA_VAL{9, 0x00, 0x00, 0x05};
inline constexpr VXHidCmdV2Head CMD_SET_AUTO_POWER_ON_VAL{9, 0x00, 0x00, 0x06};
inline constexpr VXHidCmdV2Head CMD_GET_AUTO_POWER_ON_VAL{9, 0x00, 0x00, 0x07};
inline constexpr VXHidCmdV2Head CMD_SET_POWER_CMD8_VAL{9, 0x00, 0x00, 0x08};
inline constexpr VXHidCmdV2Head CMD_GET_POWER_CMD9_VAL{9, 0x00, 0x00, 0x09};

// Each send returns whatever detail::send returns for the given sync and timeout.
int hidCmdSendSetPowerCmd0(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetBatteryLevel(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// enable 1 switches the automatic shutdown on after `minutes`.
int hidCmdSendSetAutoShutdown(UsbHidCtrl *ctrl, std::uint8_t enable, std::uint16_t minutes, bool sync,
                              HidCmdCallback callback, std::uint8_t timeout);
// Despite its name, the reply to this request also carries the enable flag, as the parse below
// shows.
int hidCmdSendGetAutoShutdownTime(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetChargeSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// isOpen 1: the device powers on when USB is connected.
int hidCmdSendSetAutoPowerOn(UsbHidCtrl *ctrl, std::uint8_t isOpen, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout);
int hidCmdSendGetAutoPowerOn(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetPowerCmd8(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout);
int hidCmdSendGetPowerCmd9(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);

// Set parses yield the device's result code.
int hidCmdParseSetPowerCmd0(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetBatteryLevel(const std::uint8_t *data, std::uint16_t len, std::uint8_t &level);
int hidCmdParseSetAutoShutdownTime(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// enable comes back as bool, although hidCmdSendSetAutoShutdown takes it as a byte. Returns -1 for
// a reply that is short or does not match, and 0 otherwise.
int hidCmdParseGetAutoShutdownTime(const std::uint8_t *data, std::uint16_t len, bool &enable, std::uint16_t &minutes);
int hidCmdParseGetChargeSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta);
int hidCmdParseSetAutoPowerOn(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetAutoPowerOn(const std::uint8_t *data, std::uint16_t len, std::uint8_t &isAuto);
int hidCmdParseSetPowerCmd8(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetPowerCmd9(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value);

} // namespace VXHidCmdHelper
