/*
 * Builds the video-module requests and reads their replies. Each sender packs its arguments into a
 * payload and hands it with the command head to send. Each parser checks the reply against the
 * same head through replyIs, or through parseByte, parseTwoBytes or hidCmdParseOneByte, before
 * reading fields at kPayloadOffset. The region commands share modeAndSquare and
 * parseModeAndSquare, and the two capability lists share parseSupportList, which turns each
 * entry's frame-rate bits into list elements. Nothing is kept between calls; the parsers written
 * out here return 0 with their outputs filled, or -1 when the head or length does not fit.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <algorithm>
#include <cstdint>

namespace VXHidCmdHelper {
using namespace detail;

namespace {
// Five bytes: the mode, then the square's x, y, w and h. The square is sent whatever the mode, so
// a caller passes one even for modes that ignore it.
std::vector<std::uint8_t> modeAndSquare(std::uint8_t mode, const SquareInfo &square)
{
    return {mode, square.x, square.y, square.w, square.h};
}

// Needs the mode plus four square bytes. For any mode but 2 the square is left as the caller had
// it, not reset.
int parseModeAndSquare(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, std::uint8_t &mode,
                       SquareInfo &square)
{
    if (!replyIs(data, len, head, 5))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    mode = p[0];
    // Only the user's region (mode 2) means anything.
    if (mode == 2)
        square = {p[1], p[2], p[3], p[4]};
    return 0;
}

// Wire entry shared by both lists: width, height, fps mask, format; the zoom
// list adds its range and kind.
constexpr unsigned kVideoEntryLen = 12;
// Zoom entries extend the 12-byte video entry with zoomMin at 12, zoomMax at 14 and zoomKind at
// 16, giving 17 bytes.
constexpr unsigned kZoomEntryLen = 17;
// Only these two bits of an entry's frame-rate mask are read; any other bit produces no element.
constexpr std::uint32_t kFps30 = 1u << 0;
constexpr std::uint32_t kFps60 = 1u << 1;

// Checks the reply against its entry count and hands each entry to take
// with every frame rate it supports. `added` stops at 255: a list may hold
// up to 510 elements, more than the one-byte count can say.
template <typename Take>
int parseSupportList(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, unsigned entryLen,
                     std::uint8_t &added, Take take)
{
    // A reply for another command is refused before any output is touched.
    if (!replyIs(data, len, head, 1))
        return -1;
    // added is reset only after the head check passes, so a mismatched reply leaves the caller's
    // value alone. The list is never cleared, so elements are appended to whatever it already
    // holds.
    added = 0;
    const unsigned count = data[kPayloadOffset];
    // An empty list is accepted before the length check, so bytes trailing a zero count are not
    // examined.
    if (count == 0)
        return 0;
    // The length must match exactly: two video entries need kPayloadOffset + 1 + 24 bytes. An
    // excess and a shortfall both return -1 before any element is appended.
    if (len != kPayloadOffset + 1 + count * entryLen)
        return -1;
    // Entries are fixed-size and packed back to back after the count byte, so entry i starts at
    // kPayloadOffset + 1 + i × entryLen.
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t *entry = data + kPayloadOffset + 1 + i * entryLen;
        // The mask sits at entry offset 4, after the two 16-bit fields at 0 and 2.
        const std::uint32_t fpsMask = u32At(entry + 4);
        // An entry with mask 3 yields two elements, 30 fps first and then 60, and counts 2 toward
        // added. An entry with mask 0 yields none.
        if (fpsMask & kFps30) {
            take(entry, std::uint8_t(30));
            // added + 1 is computed in int, so the min against UINT8_MAX clamps at 255 instead of
            // wrapping to 0.
            added = std::uint8_t(std::min(added + 1, UINT8_MAX));
        }
        if (fpsMask & kFps60) {
            take(entry, std::uint8_t(60));
            added = std::uint8_t(std::min(added + 1, UINT8_MAX));
        }
    }
    // Returns 0 even when no entry had a 30 or 60 bit, leaving added at 0.
    return 0;
}
} // namespace

int hidCmdSendSetFocusMode(UsbHidCtrl *ctrl, std::uint8_t mode, const SquareInfo &square, bool sync,
                           HidCmdCallback callback, std::uint8_t timeout)
{
    // The reply is a one-byte result code, read by hidCmdParseSetFocusMode.
    return send(ctrl, CMD_SET_FOCUS_MODE_VAL, modeAndSquare(mode, square), sync, std::move(callback), timeout);
}

int hidCmdSendSetMeterMode(UsbHidCtrl *ctrl, std::uint8_t mode, const SquareInfo &square, bool sync,
                           HidCmdCallback callback, std::uint8_t timeout)
{
    // Metering uses the same five-byte mode-and-square payload as focus.
    return send(ctrl, CMD_SET_METER_MODE_VAL, modeAndSquare(mode, square), sync, std::move(callback), timeout);
}

// The get request carries the reverse type being asked about, and the reply echoes it in its first
// byte.
int hidCmdSendGetReverseSta(UsbHidCtrl *ctrl, std::uint8_t reverseType, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_REVERSE_STA_VAL, {reverseType}, sync, std::move(callback), timeout);
}

// Two bytes: the reverse type, then its new state. The reply echoes the type with a result code.
int hidCmdSendSetReverseSta(UsbHidCtrl *ctrl, std::uint8_t reverseType, std::uint8_t sta, bool sync,
                            HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_REVERSE_STA_VAL, {reverseType, sta}, sync, std::move(callback), timeout);
}

// The payload is the lock byte followed by a 32-bit value, 5 bytes in all, the same shape
// hidCmdParseGetEvLockSta reads back.
int hidCmdSendSetEvLockSta(UsbHidCtrl *ctrl, std::uint8_t lock, std::uint32_t value, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_EV_LOCK_STA_VAL, Payload().u8(lock).u32(value).data(), sync, std::move(callback),
                timeout);
}

// The payload is 13 bytes: the enable byte, then three 32-bit floats written by f32.
int hidCmdSendSetVideoCmd1_0(UsbHidCtrl *ctrl, std::uint8_t enable, float a, float b, float c, bool sync,
                             HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_VIDEO_CMD1_0_VAL, Payload().u8(enable).f32(a).f32(b).f32(c).data(), sync,
                std::move(callback), timeout);
}

// The payload is 22 bytes: mode, object id, then five floats in the order x, y, w, h, conf, the
// same layout hidCmdParseGetObjectTrack reads.
int hidCmdSendSetObjectTrack(UsbHidCtrl *ctrl, std::uint8_t mode, std::uint8_t objId, float x, float y, float w,
                             float h, float conf, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_OBJECT_TRACK_VAL,
                Payload().u8(mode).u8(objId).f32(x).f32(y).f32(w).f32(h).f32(conf).data(), sync, std::move(callback),
                timeout);
}

// Gesture type first, then the enable flag. The get form sends only the type, and both replies
// echo it.
int hidCmdSendSetGestureRecogSta(UsbHidCtrl *ctrl, std::uint8_t gestureType, std::uint8_t enable, bool sync,
                                 HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_GESTURE_RECOG_STA_VAL, {gestureType, enable}, sync, std::move(callback), timeout);
}

int hidCmdSendGetGestureRecogSta(UsbHidCtrl *ctrl, std::uint8_t gestureType, bool sync, HidCmdCallback callback,
                                 std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_GESTURE_RECOG_STA_VAL, {gestureType}, sync, std::move(callback), timeout);
}

// Focus and metering replies share parseModeAndSquare, so both leave the square unchanged unless
// the mode is 2.
int hidCmdParseGetFocusMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode, SquareInfo &square)
{
    return parseModeAndSquare(data, len, CMD_GET_FOCUS_MODE_VAL, mode, square);
}

int hidCmdParseGetMeterMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode, SquareInfo &square)
{
    return parseModeAndSquare(data, len, CMD_GET_METER_MODE_VAL, mode, square);
}

// Two bytes: the type the reply answers for, then its state.
int hidCmdParseGetReverseSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &reverseType, std::uint8_t &sta)
{
    return parseTwoBytes(data, len, CMD_GET_REVERSE_STA_VAL, reverseType, sta);
}

int hidCmdParseSetReverseSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &reverseType, std::uint8_t &code)
{
    return parseTwoBytes(data, len, CMD_SET_REVERSE_STA_VAL, reverseType, code);
}

// Needs the lock byte plus four value bytes.
int hidCmdParseGetEvLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lock, int &value)
{
    if (!replyIs(data, len, CMD_GET_EV_LOCK_STA_VAL, 5))
        return -1;
    lock = data[kPayloadOffset];
    // The 32-bit word is cast to int, so under C++20 conversion rules 0xFFFFFFFF comes back as -1.
    value = static_cast<int>(u32At(data + kPayloadOffset + 1));
    return 0;
}

// added counts the elements appended, capped at 255, not the entries in the reply.
int hidCmdParseGetUvcSupportVideoParam(const std::uint8_t *data, std::uint16_t len, std::uint8_t &added,
                                       QList<SupportVideoParam> &list)
{
    // Video entries are 12 bytes, so a count of 3 needs exactly 36 entry bytes after the count
    // byte.
    return parseSupportList(data, len, CMD_GET_UVC_SUPPORT_VIDEO_PARAM_VAL, kVideoEntryLen, added,
                            [&list](const std::uint8_t *entry, std::uint8_t fps) {
                                // The format comes from entry bytes 8 to 11, and the frame rate
                                // from the mask bit that parseSupportList matched.
                                SupportVideoParam param;
                                param.width = u16At(entry);
                                param.height = u16At(entry + 2);
                                param.fps = fps;
                                param.format = u32At(entry + 8);
                                list.append(param);
                            });
}

int hidCmdParseGetUvcSupportZoomParam(const std::uint8_t *data, std::uint16_t len, std::uint8_t &added,
                                      QList<SupportZoomParam> &list)
{
    // Zoom entries are 17 bytes, so the same count of 3 needs exactly 51 entry bytes.
    return parseSupportList(data, len, CMD_GET_UVC_SUPPORT_ZOOM_PARAM_VAL, kZoomEntryLen, added,
                            [&list](const std::uint8_t *entry, std::uint8_t fps) {
                                SupportZoomParam param;
                                param.width = u16At(entry);
                                param.height = u16At(entry + 2);
                                param.fps = fps;
                                param.format = u32At(entry + 8);
                                // The zoom range and kind follow the shared 12-byte prefix.
                                param.zoomMin = u16At(entry + 12);
                                param.zoomMax = u16At(entry + 14);
                                param.zoomKind = entry[16];
                                list.append(param);
                            });
}

// The first payload byte is the enable flag. A 0 short-cuts to all outputs zero and success,
// whatever bytes follow.
int hidCmdParseGetVideoCmd1_1(const std::uint8_t *data, std::uint16_t len, std::uint8_t &enable, int &a, int &b, int &c)
{
    if (!replyIs(data, len, CMD_GET_VIDEO_CMD1_1_VAL, 1))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    if (p[0] == 0) {
        enable = 0;
        a = b = c = 0;
        return 0;
    }
    // An enabled reply must carry the flag plus three 4-byte values, 13 bytes from kPayloadOffset.
    if (len < kPayloadOffset + 13)
        return -1;
    enable = p[0];
    // Each value is the raw 32-bit word at offsets 1, 5 and 9, cast to int.
    a = static_cast<int>(u32At(p + 1));
    b = static_cast<int>(u32At(p + 5));
    c = static_cast<int>(u32At(p + 9));
    return 0;
}

int hidCmdParseGetObjectTrack(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode, std::uint8_t &objId,
                              float &x, float &y, float &w, float &h, float &conf)
{
    if (!replyIs(data, len, CMD_GET_OBJECT_TRACK_VAL, 1))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    // Mode 0 zeroes every output and returns 0 without reading any further bytes.
    if (p[0] == 0) {
        mode = 0;
        objId = 0;
        x = y = w = h = conf = 0;
        return 0;
    }
    // A non-zero mode needs mode, id and five 4-byte floats: 2 + 20 = 22 bytes.
    if (len < kPayloadOffset + 22)
        return -1;
    mode = p[0];
    objId = p[1];
    // The floats follow at 4-byte steps from offset 2: x at 2, y at 6, w at 10, h at 14 and conf
    // at 18.
    x = f32At(p + 2);
    y = f32At(p + 6);
    w = f32At(p + 10);
    h = f32At(p + 14);
    conf = f32At(p + 18);
    return 0;
}

// The reply echoes the gesture type; for the set command its second byte is the result code.
int hidCmdParseSetGestureRecogSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &gestureType,
                                  std::uint8_t &code)
{
    return parseTwoBytes(data, len, CMD_SET_GESTURE_RECOG_STA_VAL, gestureType, code);
}

int hidCmdParseGetGestureRecogSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &gestureType,
                                  std::uint8_t &enable)
{
    return parseTwoBytes(data, len, CMD_GET_GESTURE_RECOG_STA_VAL, gestureType, enable);
}

// -- plain one-byte commands

int hidCmdSendSetVideoCmd5(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout)
{
    // Every sender from here on puts one byte or none after its head.
    return send(ctrl, CMD_SET_VIDEO_CMD5_VAL, {value}, sync, std::move(callback), timeout);
}

int hidCmdSendSetWbLockSta(UsbHidCtrl *ctrl, std::uint8_t lock, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_WB_LOCK_STA_VAL, {lock}, sync, std::move(callback), timeout);
}

int hidCmdSendSetFocusLockSta(UsbHidCtrl *ctrl, std::uint8_t lock, bool sync, HidCmdCallback callback,
                              std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_FOCUS_LOCK_STA_VAL, {lock}, sync, std::move(callback), timeout);
}

int hidCmdSendSetHdrSta(UsbHidCtrl *ctrl, std::uint8_t isOpen, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_HDR_STA_VAL, {isOpen}, sync, std::move(callback), timeout);
}

int hidCmdSendSetMultiSpectral(UsbHidCtrl *ctrl, std::uint8_t enable, bool sync, HidCmdCallback callback,
                               std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_MULTI_SPECTRAL_VAL, {enable}, sync, std::move(callback), timeout);
}

int hidCmdSendSetMultiSpectralFunc(UsbHidCtrl *ctrl, std::uint8_t enable, bool sync, HidCmdCallback callback,
                                   std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_MULTI_SPECTRAL_FUNC_VAL, {enable}, sync, std::move(callback), timeout);
}

int hidCmdSendSetUvcVideoDir(UsbHidCtrl *ctrl, std::uint8_t dir, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_UVC_VIDEO_DIR_VAL, {dir}, sync, std::move(callback), timeout);
}

int hidCmdSendSetPowerLineMode(UsbHidCtrl *ctrl, std::uint8_t mode, bool sync, HidCmdCallback callback,
                               std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_POWER_LINE_MODE_VAL, {mode}, sync, std::move(callback), timeout);
}

int hidCmdSendSetLut3dMode(UsbHidCtrl *ctrl, std::uint8_t mode, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_LUT3D_MODE_VAL, {mode}, sync, std::move(callback), timeout);
}

int hidCmdSendSetHdmiVideoDir(UsbHidCtrl *ctrl, std::uint8_t dir, bool sync, HidCmdCallback callback,
                              std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_HDMI_VIDEO_DIR_VAL, {dir}, sync, std::move(callback), timeout);
}

// protoVal is sent unchanged as the one payload byte.
int hidCmdSendSetWbFineTune(UsbHidCtrl *ctrl, std::uint8_t protoVal, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_WB_FINE_TUNE_VAL, {protoVal}, sync, std::move(callback), timeout);
}

int hidCmdSendSetLowLightSta(UsbHidCtrl *ctrl, std::uint8_t isOpen, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_LOW_LIGHT_STA_VAL, {isOpen}, sync, std::move(callback), timeout);
}

int hidCmdSendSetObjectTrackReport(UsbHidCtrl *ctrl, std::uint8_t enable, bool sync, HidCmdCallback callback,
                                   std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_OBJECT_TRACK_REPORT_VAL, {enable}, sync, std::move(callback), timeout);
}

// The get requests from here on send an empty payload under their head.
int hidCmdSendGetFocusMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_FOCUS_MODE_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetMeterMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_METER_MODE_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetVideoCmd6(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_VIDEO_CMD6_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetWbLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_WB_LOCK_STA_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetEvLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_EV_LOCK_STA_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetFocusLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_FOCUS_LOCK_STA_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetHdrSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_HDR_STA_VAL, {}, sync, std::move(callback), timeout);
}

// Its reply is read by hidCmdParseGetUvcSupportVideoParam, which can turn one entry into two
// elements.
int hidCmdSendGetUvcSupportVideoParam(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_UVC_SUPPORT_VIDEO_PARAM_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetMultiSpectral(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_MULTI_SPECTRAL_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetMultiSpectralFunc(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_MULTI_SPECTRAL_FUNC_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetUvcVideoDir(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_UVC_VIDEO_DIR_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetPowerLineMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_POWER_LINE_MODE_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetLut3dMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_LUT3D_MODE_VAL, {}, sync, std::move(callback), timeout);
}

// Its reply is read by hidCmdParseGetUvcSupportZoomParam, with 17-byte entries.
int hidCmdSendGetUvcSupportZoomParam(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_UVC_SUPPORT_ZOOM_PARAM_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetHdmiVideoDir(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_HDMI_VIDEO_DIR_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetHdmiConnectStatus(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_HDMI_CONNECT_STATUS_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetWbFineTune(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_WB_FINE_TUNE_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetLowLightSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_LOW_LIGHT_STA_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetVideoCmd1_1(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_VIDEO_CMD1_1_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetObjectTrack(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_OBJECT_TRACK_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetObjectTrackReport(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_OBJECT_TRACK_REPORT_VAL, {}, sync, std::move(callback), timeout);
}

// Set replies from here on carry a single result code, read by hidCmdParseOneByte against the
// command head.
int hidCmdParseSetVideoCmd5(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_VIDEO_CMD5_VAL);
}

int hidCmdParseSetWbLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_WB_LOCK_STA_VAL);
}

int hidCmdParseSetFocusLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_FOCUS_LOCK_STA_VAL);
}

int hidCmdParseSetHdrSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_HDR_STA_VAL);
}

int hidCmdParseSetMultiSpectral(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_MULTI_SPECTRAL_VAL);
}

int hidCmdParseSetMultiSpectralFunc(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_MULTI_SPECTRAL_FUNC_VAL);
}

int hidCmdParseSetUvcVideoDir(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_UVC_VIDEO_DIR_VAL);
}

int hidCmdParseSetPowerLineMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_POWER_LINE_MODE_VAL);
}

int hidCmdParseSetLut3dMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_LUT3D_MODE_VAL);
}

int hidCmdParseSetHdmiVideoDir(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_HDMI_VIDEO_DIR_VAL);
}

int hidCmdParseSetWbFineTune(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_WB_FINE_TUNE_VAL);
}

int hidCmdParseSetLowLightSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_LOW_LIGHT_STA_VAL);
}

int hidCmdParseSetObjectTrackReport(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_OBJECT_TRACK_REPORT_VAL);
}

// Get replies from here on carry one value byte, read by parseByte against the command head.
int hidCmdParseGetVideoCmd6(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value)
{
    return parseByte(data, len, CMD_GET_VIDEO_CMD6_VAL, value);
}

int hidCmdParseGetWbLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lock)
{
    return parseByte(data, len, CMD_GET_WB_LOCK_STA_VAL, lock);
}

int hidCmdParseGetFocusLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lock)
{
    return parseByte(data, len, CMD_GET_FOCUS_LOCK_STA_VAL, lock);
}

int hidCmdParseGetHdrSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta)
{
    return parseByte(data, len, CMD_GET_HDR_STA_VAL, sta);
}

int hidCmdParseGetMultiSpectral(const std::uint8_t *data, std::uint16_t len, std::uint8_t &enable)
{
    return parseByte(data, len, CMD_GET_MULTI_SPECTRAL_VAL, enable);
}

int hidCmdParseGetMultiSpectralFunc(const std::uint8_t *data, std::uint16_t len, std::uint8_t &enable)
{
    return parseByte(data, len, CMD_GET_MULTI_SPECTRAL_FUNC_VAL, enable);
}

int hidCmdParseGetUvcVideoDir(const std::uint8_t *data, std::uint16_t len, std::uint8_t &dir)
{
    return parseByte(data, len, CMD_GET_UVC_VIDEO_DIR_VAL, dir);
}

int hidCmdParseGetPowerLineMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode)
{
    return parseByte(data, len, CMD_GET_POWER_LINE_MODE_VAL, mode);
}

int hidCmdParseGetLut3dMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode)
{
    return parseByte(data, len, CMD_GET_LUT3D_MODE_VAL, mode);
}

int hidCmdParseGetHdmiVideoDir(const std::uint8_t *data, std::uint16_t len, std::uint8_t &dir)
{
    return parseByte(data, len, CMD_GET_HDMI_VIDEO_DIR_VAL, dir);
}

int hidCmdParseGetHdmiConnectStatus(const std::uint8_t *data, std::uint16_t len, std::uint8_t &status)
{
    return parseByte(data, len, CMD_GET_HDMI_CONNECT_STATUS_VAL, status);
}

int hidCmdParseGetWbFineTune(const std::uint8_t *data, std::uint16_t len, std::uint8_t &protoVal)
{
    return parseByte(data, len, CMD_GET_WB_FINE_TUNE_VAL, protoVal);
}

int hidCmdParseGetLowLightSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta)
{
    return parseByte(data, len, CMD_GET_LOW_LIGHT_STA_VAL, sta);
}

int hidCmdParseGetObjectTrackReport(const std::uint8_t *data, std::uint16_t len, std::uint8_t &enable)
{
    return parseByte(data, len, CMD_GET_OBJECT_TRACK_REPORT_VAL, enable);
}

// The set commands with longer payloads above are still acknowledged with a one-byte result code.
int hidCmdParseSetFocusMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_FOCUS_MODE_VAL);
}

int hidCmdParseSetMeterMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_METER_MODE_VAL);
}

// Only a result code comes back here; the EV value is read by the get form instead.
int hidCmdParseSetEvLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_EV_LOCK_STA_VAL);
}

// The 13-byte request is acknowledged with one result byte.
int hidCmdParseSetVideoCmd1_0(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_VIDEO_CMD1_0_VAL);
}

// The 22-byte tracking request is acknowledged with one result byte.
int hidCmdParseSetObjectTrack(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_OBJECT_TRACK_VAL);
}

} // namespace VXHidCmdHelper
