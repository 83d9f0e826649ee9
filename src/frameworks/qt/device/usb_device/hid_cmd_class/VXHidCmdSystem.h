#pragma once

// HID protocol version 2, module 1: system. Serial numbers and versions of
// the device and its chips, factory reset, function states, the version
// update at the end of an upgrade, the device's alias and its mode.

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdCommon.h"

#include <QString>

namespace VXHidCmdHelper {

inline constexpr VXHidCmdV2Head CMD_GET_SN_VAL{9, 0x01, 0x00, 0x03};
inline constexpr VXHidCmdV2Head CMD_GET_VER_VAL{9, 0x01, 0x00, 0x04};
inline constexpr VXHidCmdV2Head CMD_SET_FACTORY_RESET_VAL{9, 0x01, 0x00, 0x05};
inline constexpr VXHidCmdV2Head CMD_GET_FUNC_STA_VAL{9, 0x01, 0x00, 0x08};
inline constexpr VXHidCmdV2Head CMD_SET_DEVICE_VER_UPD_VAL{9, 0x01, 0x00, 0x0D};
inline constexpr VXHidCmdV2Head CMD_GET_DEVICE_VER_VAL{9, 0x01, 0x00, 0x0E};
inline constexpr VXHidCmdV2Head CMD_SET_DEVICE_ALIAS_VAL{9, 0x01, 0x00, 0x0F};
inline constexpr VXHidCmdV2Head CMD_GET_DEVICE_ALIAS_VAL{9, 0x01, 0x00, 0x10};
inline constexpr VXHidCmdV2Head CMD_SET_DEVICE_MODE_VAL{9, 0x01, 0x01, 0x00};
inline constexpr VXHidCmdV2Head CMD_GET_DEVICE_MODE_VAL{9, 0x01, 0x01, 0x01};

// The serial number and version queries address a chip of the device by its
// type; the reply names the type it comes from.
int hidCmdSendGetSn(UsbHidCtrl *ctrl, LibDeviceType_e type, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetVer(UsbHidCtrl *ctrl, LibDeviceType_e type, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// reboot 1: the device restarts after the reset.
int hidCmdSendSetFactoryReset(UsbHidCtrl *ctrl, std::uint8_t reboot, bool sync, HidCmdByteCallback callback,
                              std::uint8_t timeout);
int hidCmdSendGetFuncSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Refused below 5 UTF-8 bytes.
int hidCmdSendSetDeviceVerUpd(UsbHidCtrl *ctrl, const QString &text, bool sync, HidCmdCallback callback,
                              std::uint8_t timeout);
int hidCmdSendGetDeviceVer(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Refused above 255 UTF-8 bytes, which its length byte cannot describe.
int hidCmdSendSetDeviceAlias(UsbHidCtrl *ctrl, const QString &alias, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout);
int hidCmdSendGetDeviceAlias(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetDeviceMode(UsbHidCtrl *ctrl, std::uint8_t deviceMode, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout);
int hidCmdSendGetDeviceMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);

// The serial number is as long as the first report of the reply carries
// (its fragment length). -2 when no memory was left for it.
int hidCmdParseGetSn(const std::uint8_t *data, std::uint16_t len, LibDeviceType_e &type, QString &sn);
int hidCmdParseGetVer(const std::uint8_t *data, std::uint16_t len, LibDeviceType_e &type, std::uint16_t &ver);
int hidCmdParseSetFactoryReset(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// One payload byte per function; bit k mod 32 is set when byte k is not 0.
int hidCmdParseGetFuncSta(const std::uint8_t *data, std::uint16_t len, std::uint32_t &sta);
int hidCmdParseSetDeviceVerUpd(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// A device that reports failure has version "0.0.0" (result 0).
int hidCmdParseGetDeviceVer(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code, QString &ver);
int hidCmdParseSetDeviceAlias(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// -1 with code written when the device reports failure.
int hidCmdParseGetDeviceAlias(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code, QString &alias);
int hidCmdParseSetDeviceMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetDeviceMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &deviceMode);

} // namespace VXHidCmdHelper
