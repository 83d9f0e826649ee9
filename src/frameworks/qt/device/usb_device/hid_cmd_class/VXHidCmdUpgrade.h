#pragma once

// HID protocol version 2, module 9: the handshake around a firmware upgrade.
// The host announces the start of an upgrade, the start and the end of the
// upgrade of one chip (addressed by its device type) and the end of the whole
// upgrade; the device acknowledges each with a result code.

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdCommon.h"

namespace VXHidCmdHelper {

inline constexpr VXHidCmdV2Head CMD_SET_UPGRADE_START_VAL{9, 0x09, 0x00, 0x00};
inline constexpr VXHidCmdV2Head CMD_SET_UPGRADE_TRIGGER_VAL{9, 0x09, 0x00, 0x01};
inline constexpr VXHidCmdV2Head CMD_SET_UPGRADE_END_VAL{9, 0x09, 0x00, 0x04};
inline constexpr VXHidCmdV2Head CMD_SET_UPGRADE_FINISH_VAL{9, 0x09, 0x00, 0x05};
inline constexpr VXHidCmdV2Head CMD_GET_UPGRADE_CMD6_VAL{9, 0x09, 0x00, 0x06};

int hidCmdSendSetUpgradeStart(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetUpgradeTrigger(UsbHidCtrl *ctrl, LibDeviceType_e type, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout);
int hidCmdSendSetUpgradeEnd(UsbHidCtrl *ctrl, LibDeviceType_e type, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout);
int hidCmdSendSetUpgradeFinish(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetUpgradeCmd6(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);

int hidCmdParseSetUpgradeStart(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// type: the chip that answers, 0 the whole device.
int hidCmdParseSetUpgradeTrigger(const std::uint8_t *data, std::uint16_t len, LibDeviceType_e &type,
                                 std::uint8_t &code);
int hidCmdParseSetUpgradeEnd(const std::uint8_t *data, std::uint16_t len, LibDeviceType_e &type, std::uint8_t &code);
int hidCmdParseSetUpgradeFinish(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetUpgradeCmd6(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value);

} // namespace VXHidCmdHelper
