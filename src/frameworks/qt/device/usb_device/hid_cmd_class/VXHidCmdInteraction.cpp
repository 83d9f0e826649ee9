/*
 * Builds and parses the module-2 requests: the privacy trigger time, light control and the key
 * short-press function. Builders lay out their payloads as literal byte lists, through Payload or
 * through hsl, and pass them on to send. Every builder except the two privacy-time ones goes
 * through sendLight, which adapts a HidCmdByteCallback. Most parsers check the reply with replyIs
 * using the exact head, either directly or through parseByte or parseTwoBytes, so the reply must
 * match the command's four head bytes. Those parsers write their outputs only after the check
 * passes, and two parsers hand off to hidCmdParseOneByte instead.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdInteraction.h"

namespace VXHidCmdHelper {
using namespace detail;

namespace {
// Only the callback type differs from send: the byte callback is wrapped by widenCallback into the
// HidCmdCallback that send takes.
int sendLight(UsbHidCtrl *ctrl, const VXHidCmdV2Head &head, const std::vector<std::uint8_t> &payload, bool sync,
              HidCmdByteCallback callback, std::uint8_t timeout)
{
    return send(ctrl, head, payload, sync, widenCallback(std::move(callback)), timeout);
}

// Produces four bytes, hue first in little-endian order: hue 360, saturation 100 and lightness 50
// give 0x68 0x01 0x64 0x32.
std::vector<std::uint8_t> hsl(std::uint16_t hue, std::uint8_t saturation, std::uint8_t lightness)
{
    return Payload().u16(hue).u8(saturation).u8(lightness).data();
}

// Set replies with the result code first and the light or key second.
int parseCodeThenId(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, std::uint8_t &id,
                    std::uint8_t &code)
{
    // Swapping the arguments puts payload byte 0 into code and byte 1 into id, so callers get (id,
    // code) in their own parameter order. The reply needs at least two payload bytes, which is 10
    // reply bytes.
    return parseTwoBytes(data, len, head, code, id);
}
} // namespace

int hidCmdSendSetPrivacyTriggerTime(UsbHidCtrl *ctrl, std::uint32_t privacyTime, bool sync, HidCmdCallback callback,
                                    std::uint8_t timeout)
{
    // The time is sent as four bytes, little-endian: 300 seconds goes out as 0x2C 0x01 0x00 0x00.
    return send(ctrl, CMD_SET_PRIVACY_TRIGGER_TIME_VAL, Payload().u32(privacyTime).data(), sync, std::move(callback),
                timeout);
}

int hidCmdSendGetPrivacyTriggerTime(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    // An empty payload reaches hidCmdSend as a null pointer with length 0.
    return send(ctrl, CMD_GET_PRIVACY_TRIGGER_TIME_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetLightRgbSwitch(UsbHidCtrl *ctrl, std::uint8_t ledId, std::uint8_t redSwitch, std::uint8_t greenSwitch,
                                std::uint8_t blueSwitch, bool sync, HidCmdByteCallback callback, std::uint8_t timeout)
{
    // The payload order is ledId, then the red, green and blue switch bytes, one byte each, four
    // bytes in all.
    return sendLight(ctrl, CMD_SET_LIGHT_RGB_SWITCH_VAL, {ledId, redSwitch, greenSwitch, blueSwitch}, sync,
                     std::move(callback), timeout);
}

int hidCmdSendGetLightRgbSwitch(UsbHidCtrl *ctrl, std::uint8_t ledId, bool sync, HidCmdByteCallback callback,
                                std::uint8_t timeout)
{
    // A get request carries only the light's id, and the reply's head must still match exactly
    // when it is parsed.
    return sendLight(ctrl, CMD_GET_LIGHT_RGB_SWITCH_VAL, {ledId}, sync, std::move(callback), timeout);
}

int hidCmdSendSetLightRgbColor(UsbHidCtrl *ctrl, std::uint8_t ledId, std::uint8_t redVal, std::uint8_t greenVal,
                               std::uint8_t blueVal, bool sync, HidCmdByteCallback callback, std::uint8_t timeout)
{
    // Uses the same 4-byte layout as the switch command, with channel values in place of switches.
    return sendLight(ctrl, CMD_SET_LIGHT_RGB_COLOR_VAL, {ledId, redVal, greenVal, blueVal}, sync, std::move(callback),
                     timeout);
}

int hidCmdSendGetLightRgbColor(UsbHidCtrl *ctrl, std::uint8_t ledId, bool sync, HidCmdByteCallback callback,
                               std::uint8_t timeout)
{
    return sendLight(ctrl, CMD_GET_LIGHT_RGB_COLOR_VAL, {ledId}, sync, std::move(callback), timeout);
}

int hidCmdSendSetLightRgbBrightness(UsbHidCtrl *ctrl, std::uint8_t ledId, std::uint8_t brightness, bool sync,
                                    HidCmdByteCallback callback, std::uint8_t timeout)
{
    // Two bytes: the light id, then the brightness.
    return sendLight(ctrl, CMD_SET_LIGHT_RGB_BRIGHTNESS_VAL, {ledId, brightness}, sync, std::move(callback), timeout);
}

int hidCmdSendGetLightRgbBrightness(UsbHidCtrl *ctrl, std::uint8_t ledId, bool sync, HidCmdByteCallback callback,
                                    std::uint8_t timeout)
{
    return sendLight(ctrl, CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {ledId}, sync, std::move(callback), timeout);
}

int hidCmdSendSetLightMode(UsbHidCtrl *ctrl, std::uint8_t ledId, std::uint8_t mode, bool sync,
                           HidCmdByteCallback callback, std::uint8_t timeout)
{
    // The reply to this set is parsed id first, unlike the other light set replies.
    return sendLight(ctrl, CMD_SET_LIGHT_MODE_VAL, {ledId, mode}, sync, std::move(callback), timeout);
}

int hidCmdSendGetLightMode(UsbHidCtrl *ctrl, std::uint8_t ledId, bool sync, HidCmdByteCallback callback,
                           std::uint8_t timeout)
{
    return sendLight(ctrl, CMD_GET_LIGHT_MODE_VAL, {ledId}, sync, std::move(callback), timeout);
}

int hidCmdSendGetLightAdjustAllowSta(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout)
{
    return sendLight(ctrl, CMD_GET_LIGHT_ADJUST_ALLOW_STA_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetLightLimitBrightness(UsbHidCtrl *ctrl, std::uint8_t ledId, std::uint8_t limitBrightness, bool sync,
                                      HidCmdByteCallback callback, std::uint8_t timeout)
{
    // Two bytes: ledId, then the limit.
    return sendLight(ctrl, CMD_SET_LIGHT_LIMIT_BRIGHTNESS_VAL, {ledId, limitBrightness}, sync, std::move(callback),
                     timeout);
}

int hidCmdSendGetLightLimitBrightness(UsbHidCtrl *ctrl, std::uint8_t ledId, bool sync, HidCmdByteCallback callback,
                                      std::uint8_t timeout)
{
    return sendLight(ctrl, CMD_GET_LIGHT_LIMIT_BRIGHTNESS_VAL, {ledId}, sync, std::move(callback), timeout);
}

int hidCmdSendSetLightPaletteColor(UsbHidCtrl *ctrl, std::uint16_t hue, std::uint8_t saturation, std::uint8_t lightness,
                                   bool sync, HidCmdByteCallback callback, std::uint8_t timeout)
{
    // The palette colour uses the same 4-byte HSL layout as the favourite-colour save and delete
    // commands.
    return sendLight(ctrl, CMD_SET_LIGHT_PALETTE_COLOR_VAL, hsl(hue, saturation, lightness), sync, std::move(callback),
                     timeout);
}

int hidCmdSendGetLightPaletteColor(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout)
{
    return sendLight(ctrl, CMD_GET_LIGHT_PALETTE_COLOR_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetLightColorType(UsbHidCtrl *ctrl, std::uint8_t colorType, bool sync, HidCmdByteCallback callback,
                                std::uint8_t timeout)
{
    return sendLight(ctrl, CMD_SET_LIGHT_COLOR_TYPE_VAL, {colorType}, sync, std::move(callback), timeout);
}

int hidCmdSendGetLightColorType(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout)
{
    return sendLight(ctrl, CMD_GET_LIGHT_COLOR_TYPE_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetLightFavoriteColor(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout)
{
    // The reply holds a list of colours; hidCmdParseGetLightFavoriteColor reads its layout.
    return sendLight(ctrl, CMD_GET_LIGHT_FAVORITE_COLOR_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetLightFavoriteColorSave(UsbHidCtrl *ctrl, std::uint16_t hue, std::uint8_t saturation,
                                        std::uint8_t lightness, bool sync, HidCmdByteCallback callback,
                                        std::uint8_t timeout)
{
    // Save and delete both name the favourite by its full HSL value, not by an index.
    return sendLight(ctrl, CMD_SET_LIGHT_FAVORITE_COLOR_SAVE_VAL, hsl(hue, saturation, lightness), sync,
                     std::move(callback), timeout);
}

int hidCmdSendSetLightFavoriteColorDel(UsbHidCtrl *ctrl, std::uint16_t hue, std::uint8_t saturation,
                                       std::uint8_t lightness, bool sync, HidCmdByteCallback callback,
                                       std::uint8_t timeout)
{
    return sendLight(ctrl, CMD_SET_LIGHT_FAVORITE_COLOR_DEL_VAL, hsl(hue, saturation, lightness), sync,
                     std::move(callback), timeout);
}

int hidCmdSendSetKeyShortFunc(UsbHidCtrl *ctrl, std::uint8_t keyId, std::uint8_t funcId, bool sync,
                              HidCmdByteCallback callback, std::uint8_t timeout)
{
    // Key commands also go through sendLight, so this set takes a byte callback as well.
    return sendLight(ctrl, CMD_SET_KEY_SHORT_FUNC_VAL, {keyId, funcId}, sync, std::move(callback), timeout);
}

int hidCmdSendGetKeyShortFunc(UsbHidCtrl *ctrl, std::uint8_t keyId, bool sync, HidCmdByteCallback callback,
                              std::uint8_t timeout)
{
    return sendLight(ctrl, CMD_GET_KEY_SHORT_FUNC_VAL, {keyId}, sync, std::move(callback), timeout);
}

int hidCmdParseSetPrivacyTriggerTime(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    // Checking the reply and placing the field are left to hidCmdParseOneByte, given this
    // command's head.
    return hidCmdParseOneByte(data, len, code, CMD_SET_PRIVACY_TRIGGER_TIME_VAL);
}

int hidCmdParseGetPrivacyTriggerTime(const std::uint8_t *data, std::uint16_t len, std::uint32_t &privacyTime)
{
    // Needs 4 payload bytes, so 12 reply bytes; the time is read little-endian.
    if (!replyIs(data, len, CMD_GET_PRIVACY_TRIGGER_TIME_VAL, 4))
        return -1;
    privacyTime = u32At(data + kPayloadOffset);
    return 0;
}

int hidCmdParseSetLightRgbSwitch(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId, std::uint8_t &code)
{
    return parseCodeThenId(data, len, CMD_SET_LIGHT_RGB_SWITCH_VAL, ledId, code);
}

int hidCmdParseGetLightRgbSwitch(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId,
                                 std::uint8_t &redSwitch, std::uint8_t &greenSwitch, std::uint8_t &blueSwitch)
{
    // Only 2 payload bytes are required here, even though four fields are written out.
    if (!replyIs(data, len, CMD_GET_LIGHT_RGB_SWITCH_VAL, 2))
        return -1;
    std::uint8_t fields[4] = {};
    // Copies at most 4 bytes. With len 10 only ledId and redSwitch come from the reply, and green
    // and blue stay 0 from the zeroed array.
    std::memcpy(fields, data + kPayloadOffset, std::min<std::size_t>(4, len - kPayloadOffset));
    ledId = fields[0];
    redSwitch = fields[1];
    greenSwitch = fields[2];
    blueSwitch = fields[3];
    return 0;
}

int hidCmdParseSetLightRgbColor(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId, std::uint8_t &code)
{
    return parseCodeThenId(data, len, CMD_SET_LIGHT_RGB_COLOR_VAL, ledId, code);
}

int hidCmdParseGetLightRgbColor(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId, std::uint8_t &redVal,
                                std::uint8_t &greenVal, std::uint8_t &blueVal)
{
    // All four fields must be present, unlike the switch reply, which accepts a short payload.
    if (!replyIs(data, len, CMD_GET_LIGHT_RGB_COLOR_VAL, 4))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    ledId = p[0];
    redVal = p[1];
    greenVal = p[2];
    blueVal = p[3];
    return 0;
}

int hidCmdParseSetLightRgbBrightness(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId,
                                     std::uint8_t &code)
{
    return parseCodeThenId(data, len, CMD_SET_LIGHT_RGB_BRIGHTNESS_VAL, ledId, code);
}

int hidCmdParseGetLightRgbBrightness(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId,
                                     std::uint8_t &brightness)
{
    // Get replies carry the id first, so no swap is needed here.
    return parseTwoBytes(data, len, CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, ledId, brightness);
}

int hidCmdParseSetLightMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId, std::uint8_t &code)
{
    // The light-mode set reply has the id first and the code second, so parseTwoBytes is used
    // directly rather than parseCodeThenId.
    return parseTwoBytes(data, len, CMD_SET_LIGHT_MODE_VAL, ledId, code);
}

int hidCmdParseGetLightMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId, std::uint8_t &mode)
{
    return parseTwoBytes(data, len, CMD_GET_LIGHT_MODE_VAL, ledId, mode);
}

int hidCmdParseGetLightAdjustAllowSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta)
{
    return hidCmdParseOneByte(data, len, sta, CMD_GET_LIGHT_ADJUST_ALLOW_STA_VAL);
}

int hidCmdParseSetLightLimitBrightness(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId,
                                       std::uint8_t &code)
{
    return parseCodeThenId(data, len, CMD_SET_LIGHT_LIMIT_BRIGHTNESS_VAL, ledId, code);
}

int hidCmdParseGetLightLimitBrightness(const std::uint8_t *data, std::uint16_t len, std::uint8_t &ledId,
                                       std::uint8_t &limitBrightness)
{
    return parseTwoBytes(data, len, CMD_GET_LIGHT_LIMIT_BRIGHTNESS_VAL, ledId, limitBrightness);
}

int hidCmdParseSetLightPaletteColor(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    // The palette, colour-type and favourite save and delete replies are read as the result code
    // alone, from payload byte 0.
    return parseByte(data, len, CMD_SET_LIGHT_PALETTE_COLOR_VAL, code);
}

int hidCmdParseGetLightPaletteColor(const std::uint8_t *data, std::uint16_t len, std::uint16_t &hue,
                                    std::uint8_t &saturation, std::uint8_t &lightness)
{
    // Requires the full 4-byte colour: hue from payload bytes 0-1, then saturation and lightness.
    if (!replyIs(data, len, CMD_GET_LIGHT_PALETTE_COLOR_VAL, 4))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    hue = u16At(p);
    saturation = p[2];
    lightness = p[3];
    return 0;
}

int hidCmdParseSetLightColorType(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return parseByte(data, len, CMD_SET_LIGHT_COLOR_TYPE_VAL, code);
}

int hidCmdParseGetLightColorType(const std::uint8_t *data, std::uint16_t len, std::uint8_t &colorType)
{
    return parseByte(data, len, CMD_GET_LIGHT_COLOR_TYPE_VAL, colorType);
}

int hidCmdParseGetLightFavoriteColor(const std::uint8_t *data, std::uint16_t len, QList<HidHslColor> &colors)
{
    // One payload byte, the count, is enough to pass this check.
    if (!replyIs(data, len, CMD_GET_LIGHT_FAVORITE_COLOR_VAL, 1))
        return -1;
    // The list is cleared only after the head check passes, so a rejected reply leaves the
    // caller's list as it was.
    colors.clear();
    const std::uint8_t *p = data + kPayloadOffset;
    // len is at least 9 here, so this subtraction cannot wrap.
    const unsigned payloadLen = len - kPayloadOffset;
    const unsigned count = p[0];
    // Entry i spans payload bytes 1+4i through 4+4i, and the loop stops at the announced count or
    // at the first entry the payload cannot hold. With payloadLen 9 and count 3, entries 0 and 1
    // fit (ending at 5 and 9), and entry 2 (ending at 13) is dropped.
    for (unsigned i = 0; i < count && 1 + 4 * i + 4 <= payloadLen; ++i) {
        const std::uint8_t *entry = p + 1 + 4 * i;
        // Each entry's layout matches HidHslColor: hue little-endian, then saturation, then
        // lightness.
        colors.append({u16At(entry), entry[2], entry[3]});
    }
    return 0;
}

int hidCmdParseSetLightFavoriteColorSave(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return parseByte(data, len, CMD_SET_LIGHT_FAVORITE_COLOR_SAVE_VAL, code);
}

int hidCmdParseSetLightFavoriteColorDel(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return parseByte(data, len, CMD_SET_LIGHT_FAVORITE_COLOR_DEL_VAL, code);
}

int hidCmdParseSetKeyShortFunc(const std::uint8_t *data, std::uint16_t len, std::uint8_t &keyId, std::uint8_t &code)
{
    // Key set replies use the same code-then-id order as the light set replies.
    return parseCodeThenId(data, len, CMD_SET_KEY_SHORT_FUNC_VAL, keyId, code);
}

int hidCmdParseGetKeyShortFunc(const std::uint8_t *data, std::uint16_t len, std::uint8_t &keyId, std::uint8_t &funcId)
{
    // Key get replies carry keyId in payload byte 0 and funcId in byte 1.
    return parseTwoBytes(data, len, CMD_GET_KEY_SHORT_FUNC_VAL, keyId, funcId);
}

} // namespace VXHidCmdHelper
