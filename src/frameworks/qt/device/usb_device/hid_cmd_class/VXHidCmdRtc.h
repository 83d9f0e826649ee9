#pragma once

// HID protocol version 2, module 8: the device's real-time clock, set and
// read as the 19 characters "yyyy-MM-dd HH:mm:ss".

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdCommon.h"

#include <QString>

namespace VXHidCmdHelper {

inline constexpr VXHidCmdV2Head CMD_SET_RTC_TIME_VAL{9, 0x08, 0x01, 0x06};
inline constexpr VXHidCmdV2Head CMD_GET_RTC_TIME_VAL{9, 0x08, 0x01, 0x07};

// Now, as the clock commands write it: local time and UTC.
QString currentRtcTimeString();
QString currentRtcTimeStringUtc();

// Refused unless time has the clock's shape (digits are checked, dates are
// not).
int hidCmdSendSetRtcTime(UsbHidCtrl *ctrl, const QString &time, bool sync, HidCmdCallback callback,
                         std::uint8_t timeout);
int hidCmdSendGetRtcTime(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);

int hidCmdParseSetRtcTime(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// A device without a time (status other than 0) leaves time alone.
int hidCmdParseGetRtcTime(const std::uint8_t *data, std::uint16_t len, std::uint8_t &status, QString &time);

} // namespace VXHidCmdHelper
