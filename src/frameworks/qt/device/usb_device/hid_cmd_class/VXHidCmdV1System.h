#pragma once

// The commands of HID protocol version 1: serial number, firmware version,
// factory reset and the white-balance, exposure and focus locks.

#include "frameworks/qt/device/usb_device/VXHidCmdV1Base.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace VXHidCmdV1Helper {

inline constexpr VXHidCmdV1Head CMD_GET_VER_VAL{7, 2, 9};
inline constexpr VXHidCmdV1Head CMD_GET_SN_VAL{7, 2, 18};
inline constexpr VXHidCmdV1Head CMD_SET_FACTORY_RESET_VAL{7, 2, 20};
inline constexpr VXHidCmdV1Head CMD_GET_WB_LOCK_STA_VAL{7, 6, 110};
inline constexpr VXHidCmdV1Head CMD_SET_WB_LOCK_STA_VAL{7, 6, 111};
inline constexpr VXHidCmdV1Head CMD_GET_EV_LOCK_STA_VAL{7, 6, 112};
inline constexpr VXHidCmdV1Head CMD_SET_EV_LOCK_STA_VAL{7, 6, 113};
inline constexpr VXHidCmdV1Head CMD_GET_FOCUS_LOCK_STA_VAL{7, 6, 114};
inline constexpr VXHidCmdV1Head CMD_SET_FOCUS_LOCK_STA_VAL{7, 6, 115};

// Requests. A null ctrl drops the callback and gives -1; otherwise the
// result of hidCmdSend. The set commands take 1 to lock, 0 to unlock.
int hidCmdSendGetVer(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetSn(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetFactoryReset(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout);
int hidCmdSendGetWbLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetWbLockSta(UsbHidCtrl *ctrl, std::uint8_t state, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout);
int hidCmdSendGetEvLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetEvLockSta(UsbHidCtrl *ctrl, std::uint8_t state, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout);
int hidCmdSendGetFocusLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetFocusLockSta(UsbHidCtrl *ctrl, std::uint8_t state, bool sync, HidCmdCallback callback,
                              std::uint8_t timeout);

// Replies: 0 with the outputs filled, -1 when the reply is not this
// command's or too short, -2 when no memory was left for a text.

// One version per 3 bytes after the header, each major << 16 | minor << 8 | patch.
int hidCmdParseGetVer(const std::uint8_t *data, std::uint16_t len, QList<quint32> &versions);
// The serial number ends at its first NUL, so that it compares equal to the
// one the USB descriptor gives.
int hidCmdParseGetSn(const std::uint8_t *data, std::uint16_t len, QString &sn);
int hidCmdParseSetFactoryReset(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetWbLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &state);
int hidCmdParseSetWbLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetEvLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &state);
int hidCmdParseSetEvLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetFocusLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &state);
int hidCmdParseSetFocusLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);

} // namespace VXHidCmdV1Helper
