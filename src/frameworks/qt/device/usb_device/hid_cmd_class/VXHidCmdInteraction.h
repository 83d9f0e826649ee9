/*
 * Declares the module-2 request builders and reply parsers, the command heads they use, and the
 * HSL colour record that the favourite list is returned in. Every head here shares report id 9 and
 * module byte 0x02, whose type bits are 0, so exact head checks also require type 0 in the reply.
 * The sub byte groups the commands: 0x01 for privacy, 0x02 for lights and 0x04 for keys. Each
 * builder has a parser of the same name, which passes the same head to its reply check.
 */
#pragma once

// HID protocol version 2, module 2: interaction and light. The privacy
// trigger time, the LED indicators and the fill light (switches, colours,
// brightness, modes, brightness limit, palette colour, colour type, the
// favourite colours) and the short-press function of the keys.
//
// ledId addresses a light: the indicators 0 to 3, all of them 0xFF, the
// fill light 3. The set replies carry the device's result code first and
// the light or key second, except the light mode's, which is the other way
// round; the parsers' outputs keep one order whatever the wire order.

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdCommon.h"

#include <QList>

// One fill-light colour; 4 bytes on the wire, the hue little-endian.
struct HidHslColor
{
    // On the wire the hue fills bytes 0-1 of an entry, low byte first.
    std::uint16_t hue = 0;
    // Byte 2 of an entry.
    std::uint8_t saturation = 0;
    // Byte 3 of an entry.
    std::uint8_t lightness = 0;

    // The defaulted comparison treats two colours as equal when all three fields are equal.
    bool operator==(const HidHslColor &other) const = default;
};

namespace VXHidCmdHelper {

// The fields are report id, module byte, sub and id; the privacy pair uses id 0x00 for set and
// 0x01 for get.
inline constexpr VXHidCmdV2Head CMD_SET_PRIVACY_TRIGGER_TIME_VAL{9, 0x02, 0x01, 0x00};
inline constexpr VXHidCmdV2Head CMD_GET_PRIVACY_TRIGGER_TIME_VAL{9, 0x02, 0x01, 0x01};
// The light commands share sub 0x02 and differ only in the last byte, so two heads that shared it
// would match each other's replies.
inline constexpr VXHidCmdV2Head CMD_SET_LIGHT_RGB_SWITCH_VAL{9, 0x02, 0x02, 0x00};
inline constexpr VXHidCmdV2Head CMD_GET_LIGHT_RGB_SWITCH_VAL{9, 0x02, 0x02, 0x01};
inline constexpr VXHidCmdV2Head CMD_SET_LIGHT_RGB_COLOR_VAL{9, 0x02, 0x02, 0x02};
inline constexpr VXHidCmdV2Head CMD_GET_LIGHT_RGB_COLOR_VAL{9, 0x02, 0x02, 0x03};
inline constexpr VXHidCmdV2Head CMD_SET_LIGHT_RGB_BRIGHTNESS_VAL{9, 0x02, 0x02, 0x04};
inline constexpr VXHidCmdV2Head CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL{9, 0x02, 0x02, 0x05};
inline constexpr VXHidCmdV2Head CMD_SET_LIGHT_MODE_VAL{9, 0x02, 0x02, 0x06};
inline constexpr VXHidCmdV2Head CMD_GET_LIGHT_MODE_VAL{9, 0x02, 0x02, 0x07};
// The adjust-allow query has no set counterpart among these heads.
inline constexpr VXHidCmdV2Head CMD_GET_LIGHT_ADJUST_ALLOW_STA_VAL{9, 0x02, 0x02, 0x08};
inline constexpr VXHidCmdV2Head CMD_SET_LIGHT_LIMIT_BRIGHTNESS_VAL{9, 0x02, 0x02, 0x0B};
inline constexpr VXHidCmdV2Head CMD_GET_LIGHT_LIMIT_BRIGHTNESS_VAL{9, 0x02, 0x02, 0x0C};
inline constexpr VXHidCmdV2Head CMD_SET_LIGHT_PALETTE_COLOR_VAL{9, 0x02, 0x02, 0x0D};
inline constexpr VXHidCmdV2Head CMD_GET_LIGHT_PALETTE_COLOR_VAL{9, 0x02, 0x02, 0x0E};
inline constexpr VXHidCmdV2Head CMD_SET_LIGHT_COLOR_TYPE_VAL{9, 0x02, 0x02, 0x0F};
inline constexpr VXHidCmdV2Head CMD_GET_LIGHT_COLOR_TYPE_VAL{9, 0x02, 0x02, 0x10};
// The favourite list is read with 0x11 and changed with 0x12 (save) and 0x13 (delete).
inline constexpr VXHidCmdV2Head CMD_GET_LIGHT_FAVORITE_COLOR_VAL{9, 0x02, 0x02, 0x11};
inline constexpr VXHidCmdV2Head CMD_SET_LIGHT_FAVORITE_COLOR_SAVE_VAL{9, 0x02, 0x02, 0x12};
inline constexpr VXHidCmdV2Head CMD_SET_LIGHT_FAVORITE_COLOR_DEL_VAL{9, 0x02, 0x02, 0x13};
// Key commands use sub 0x04.
inline constexpr VXHidCmdV2Head CMD_SET_KEY_SHORT_FUNC_VAL{9, 0x02, 0x04, 0x00};
inline constexpr VXHidCmdV2Head CMD_GET_KEY_SHORT_FUNC_VAL{9, 0x02, 0x04, 0x01};

// privacyTime in seconds.
int hidCmdSendSetPrivacyTriggerTime(UsbHidCtrl *ctrl, std::uint32_t privacyTime, bool sync, HidCmdCallback callback,
                                    std::uint8_t timeout);
// Sends an empty payload; the reply carries the time as 4 little-endian bytes.
int hidCmdSendGetPrivacyTriggerTime(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Unlike the privacy builders, every light and key builder takes a HidCmdByteCallback.
int hidCmdSendSetLightRgbSwitch(UsbHidCtrl *ctrl, std::uint8_t ledId, std::uint8_t redSwitch, std::uint8_t greenSwitch,
                                std::uint8_t blueSwitch, bool sync, HidCmdByteCallback callback, std::uint8_t timeout);
int hidCmdSendGetLightRgbSwitch(UsbHidCtrl *ctrl, std::uint8_t ledId, bool sync, HidCmdByteCallback callback,
                                std::uint8_t timeout);
int hidCmdSendSetLightRgbColor(UsbHidCtrl *ctrl, std::uint8_t ledId, std::uint8_t redVal, std::uint8_t greenVal,
                               std::uint8_t blueVal, bool sync, HidCmdByteCallback callback, std::uint8_t timeout);
int hidCmdSendGetLightRgbColor(UsbHidCtrl *ctrl, std::uint8_t ledId, bool sync, HidCmdByteCallback callback,
                               std::uint8_t timeout);
int hidCmdSendSetLightRgbBrightness(UsbHidCtrl *ctrl, std::uint8_t ledId, std::uint8_t brightness, bool sync,
                                    HidCmdByteCallback callback, std::uint8_t timeout);
int hidCmdSendGetLightRgbBrightness(UsbHidCtrl *ctrl, std::uint8_t ledId, bool sync, HidCmdByteCallback callback,
                                    std::uint8_t timeout);
// mode is sent as one byte after ledId.
int hidCmdSendSetLightMode(UsbHidCtrl *ctrl, std::uint8_t ledId, std::uint8_t mode, bool sync,
                           HidCmdByteCallback callback, std::uint8_t timeout);
int hidCmdSendGetLightMode(UsbHidCtrl *ctrl, std::uint8_t ledId, bool sync, HidCmdByteCallback callback,
                           std::uint8_t timeout);
// Takes no ledId; its parser returns one status byte.
int hidCmdSendGetLightAdjustAllowSta(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout);
int hidCmdSendSetLightLimitBrightness(UsbHidCtrl *ctrl, std::uint8_t ledId, std::uint8_t limitBrightness, bool sync,
                                      HidCmdByteCallback callback, std::uint8_t timeout);
int hidCmdSendGetLightLimitBrightness(UsbHidCtrl *ctrl, std::uint8_t ledId, bool sync, HidCmdByteCallback callback,
                                      std::uint8_t timeout);
// hue is sent as two bytes, saturation and lightness as one byte each.
int hidCmdSendSetLightPaletteColor(UsbHidCtrl *ctrl, std::uint16_t hue, std::uint8_t saturation, std::uint8_t lightness,
                                   bool sync, HidCmdByteCallback callback, std::uint8_t timeout);
int hidCmdSendGetLightPaletteColor(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout);
int hidCmdSendSetLightColorType(UsbHidCtrl *ctrl, std::uint8_t colorType, bool sync, HidCmdByteCallback callback,
                                std::uint8_t timeout);
int hidCmdSendGetLightColorType(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout);
// Sends an empty request; the reply is a count followed by 4-byte colours.
int hidCmdSendGetLightFavoriteColor(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout);
// The colour to save is sent as hue, saturation and lightness; its parser reads only a result
// code.
int hidCmdSendSetLightFavoriteColorSave(UsbHidCtrl *ctrl, std::uint16_t hue, std::uint8_t saturation,
                                        std::uint8_t lightness, bool sync, HidCmdByteCallback callback,
                                        std::uint8_t timeout);
// Uses the same 4-byte colour payload as the save command.
int hidCmdSendSetLightFavoriteColorDel(UsbHidCtrl *ctrl, std::uint16_t hue, std::uint8_t saturation,
                                       std::uint8_t lightness, bool sync, HidCmdByteCallback callback,
                                       std::uint8_t timeout);
// Sends keyId then funcId, one byte each.
int hidCmdSendSetKeyShortFunc(UsbHidCtrl *ctrl, std::uint8_t keyId, std::uint8_t funcId, bool sync,
                              HidCmdByteCallback callback, std::uint8_t timeout);
int hidCmdSendGetKeyShortFunc(UsbHidCtrl *ctrl, std::uint8_t keyId, bool sync, HidCmdByteCallback callback,
                              std::uint8_t timeout);

// Compare code with kResultSuccess (0x20) to tell whether the device accepted the setting.
int hidCmdParseSetPrivacyTriggerTime(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetPrivacyTriggerTime(const std::uint8_t *data, std::uint16_t len, std::uint32_t &privacyTime);
// Outputs (ledId, code) even though the wire carries the code first.
int hidCmdParseSetLightRgbSwitch(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId, std::uint8_t &code);
// Switches that a short reply leaves out read as 0.
int hidCmdParseGetLightRgbSwitch(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId,
                                 std::uint8_t &redSwitch, std::uint8_t &greenSwitch, std::uint8_t &blueSwitch);
int hidCmdParseSetLightRgbColor(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId, std::uint8_t &code);
// Needs all four payload bytes, which is 12 reply bytes.
int hidCmdParseGetLightRgbColor(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId, std::uint8_t &redVal,
                                std::uint8_t &greenVal, std::uint8_t &blueVal);
int hidCmdParseSetLightRgbBrightness(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId,
                                     std::uint8_t &code);
// Reads both bytes straight from the payload, id first.
int hidCmdParseGetLightRgbBrightness(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId,
                                     std::uint8_t &brightness);
// The wire order is id then code, and the outputs keep the same order as the other set parsers.
int hidCmdParseSetLightMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId, std::uint8_t &code);
int hidCmdParseGetLightMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId, std::uint8_t &mode);
// sta: whether the light may be adjusted now.
int hidCmdParseGetLightAdjustAllowSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta);
int hidCmdParseSetLightLimitBrightness(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId,
                                       std::uint8_t &code);
int hidCmdParseGetLightLimitBrightness(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId,
                                       std::uint8_t &limitBrightness);
// Reads only payload byte 0, as the code.
int hidCmdParseSetLightPaletteColor(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// Returns 0 only when the reply holds all 4 colour bytes.
int hidCmdParseGetLightPaletteColor(const std::uint8_t *data, std::uint16_t len, std::uint16_t &hue,
                                    std::uint8_t &saturation, std::uint8_t &lightness);
int hidCmdParseSetLightColorType(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetLightColorType(const std::uint8_t *data, std::uint16_t len, std::uint8_t &colorType);
// Replaces colors with the entries the reply holds; announced entries that
// it does not hold are left out.
int hidCmdParseGetLightFavoriteColor(const std::uint8_t *data, std::uint16_t len, QList<HidHslColor> &colors);
// Reads only the result code.
int hidCmdParseSetLightFavoriteColorSave(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseSetLightFavoriteColorDel(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// Swaps the wire's code-then-key order into (keyId, code).
int hidCmdParseSetKeyShortFunc(const std::uint8_t *data, std::uint16_t len, std::uint8_t &keyId, std::uint8_t &code);
// keyId and funcId come from payload bytes 0 and 1.
int hidCmdParseGetKeyShortFunc(const std::uint8_t *data, std::uint16_t len, std::uint8_t &keyId, std::uint8_t &funcId);

} // namespace VXHidCmdHelper
