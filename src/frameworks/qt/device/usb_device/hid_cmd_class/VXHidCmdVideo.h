/*
 * Declares the video module's commands: one head constant per operation, a send function that
 * issues each request, and a parse function that decodes each reply into out-parameters. Send and
 * parse functions pair by name, so the reply to hidCmdSendGetHdrSta is read with
 * hidCmdParseGetHdrSta. Every send takes the controller first and ends with a sync flag, a
 * callback and a one-byte timeout, with its own arguments between them. Every parse takes the
 * reply bytes and their length first. The three structs carry a frame region and the entries of
 * the two support lists, and each compares by all its fields.
 */
#pragma once

// HID protocol version 2, module 4: video. Focus and metering with their
// region, picture reverse, the white-balance, exposure and focus locks, HDR,
// low light, the multi-spectral preview, the UVC and HDMI output direction,
// the HDMI connection, the power-line mode, the 3D-LUT mode, the supported
// video and zoom parameters, the white-balance fine tune, object tracking
// and gesture recognition.

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdCommon.h"

#include <QList>

// A region of the frame in 1/255 of its width and height; {0, 0, 255, 255}
// is the whole frame. Used with mode 2, the user's region.
struct SquareInfo
{
    // Each coordinate fits one byte, so 255 is the largest value any field can hold. The type
    // itself does not check that the region stays inside the frame, so x 200 with w 100 is
    // representable.
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t w = 0;
    std::uint8_t h = 0;

    // Defaulted equality compares x, y, w and h in order, so two regions are equal only when all
    // four bytes match.
    bool operator==(const SquareInfo &other) const = default;
};

// One supported combination of resolution, frame rate, bitrate and format. An entry that supports
// both 30 and 60 fps gives two of these, with the same width and height but fps 30 and fps 60.
struct SupportVideoParam
{
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // One byte, so a frame rate above 255 cannot be held here.
    std::uint8_t fps = 0;
    std::uint32_t bitrate = 0;
    // A 32-bit format code, copied as it arrives; this type gives no meaning to its values.
    std::uint32_t format = 0;

    // Compares all five fields, fps included, so the 30 and 60 fps elements of one entry are never
    // equal.
    bool operator==(const SupportVideoParam &other) const = default;
};

// A resolution zooms when zoomMin < zoomMax.
struct SupportZoomParam
{
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t fps = 0;
    std::uint32_t format = 0;
    // For example, zoomMin 100 and zoomMax 100 mean the resolution does not zoom, while 100 and
    // 400 mean it does.
    std::uint16_t zoomMin = 0;
    std::uint16_t zoomMax = 0;
    // Copied from the reply for each entry; nothing in this header gives its values a meaning.
    std::uint8_t zoomKind = 0;

    // Compares the zoom range and kind as well as the resolution, so the same resolution with two
    // zoom ranges gives two distinct elements.
    bool operator==(const SupportZoomParam &other) const = default;
};

namespace VXHidCmdHelper {

// The second value, 0x04, is the video module. The third picks a group within it and the fourth
// picks the command. Set usually takes the lower id of a pair, but the reverse state is the other
// way round (get 0x07, set 0x08), so match heads by name rather than by the order of their ids.
inline constexpr VXHidCmdV2Head CMD_SET_FOCUS_MODE_VAL{9, 0x04, 0x00, 0x01};
inline constexpr VXHidCmdV2Head CMD_GET_FOCUS_MODE_VAL{9, 0x04, 0x00, 0x02};
inline constexpr VXHidCmdV2Head CMD_SET_METER_MODE_VAL{9, 0x04, 0x00, 0x03};
inline constexpr VXHidCmdV2Head CMD_GET_METER_MODE_VAL{9, 0x04, 0x00, 0x04};
// This set takes one byte of value, and the get at 0x06 reads one byte back through
// hidCmdParseGetVideoCmd6.
inline constexpr VXHidCmdV2Head CMD_SET_VIDEO_CMD5_VAL{9, 0x04, 0x00, 0x05};
inline constexpr VXHidCmdV2Head CMD_GET_VIDEO_CMD6_VAL{9, 0x04, 0x00, 0x06};
inline constexpr VXHidCmdV2Head CMD_GET_REVERSE_STA_VAL{9, 0x04, 0x00, 0x07};
inline constexpr VXHidCmdV2Head CMD_SET_REVERSE_STA_VAL{9, 0x04, 0x00, 0x08};
inline constexpr VXHidCmdV2Head CMD_SET_WB_LOCK_STA_VAL{9, 0x04, 0x00, 0x09};
inline constexpr VXHidCmdV2Head CMD_GET_WB_LOCK_STA_VAL{9, 0x04, 0x00, 0x0A};
inline constexpr VXHidCmdV2Head CMD_SET_EV_LOCK_STA_VAL{9, 0x04, 0x00, 0x0B};
inline constexpr VXHidCmdV2Head CMD_GET_EV_LOCK_STA_VAL{9, 0x04, 0x00, 0x0C};
inline constexpr VXHidCmdV2Head CMD_SET_FOCUS_LOCK_STA_VAL{9, 0x04, 0x00, 0x0D};
inline constexpr VXHidCmdV2Head CMD_GET_FOCUS_LOCK_STA_VAL{9, 0x04, 0x00, 0x0E};
// Known to the firmware, not sent by the program.
inline constexpr VXHidCmdV2Head CMD_VIDEO_CMD15_VAL{9, 0x04, 0x00, 0x0F};
inline constexpr VXHidCmdV2Head CMD_VIDEO_CMD16_VAL{9, 0x04, 0x00, 0x10};
// Sent by the device on its own when its UVC arguments changed.
inline constexpr VXHidCmdV2Head CMD_REPORT_UVC_ARGS_CHANGED_VAL{9, 0x04, 0x00, 0x11};
inline constexpr VXHidCmdV2Head CMD_SET_HDR_STA_VAL{9, 0x04, 0x00, 0x12};
inline constexpr VXHidCmdV2Head CMD_GET_HDR_STA_VAL{9, 0x04, 0x00, 0x13};
// Known to the firmware, not sent by the program.
inline constexpr VXHidCmdV2Head CMD_VIDEO_CMD20_VAL{9, 0x04, 0x00, 0x14};
inline constexpr VXHidCmdV2Head CMD_VIDEO_CMD21_VAL{9, 0x04, 0x00, 0x15};
inline constexpr VXHidCmdV2Head CMD_VIDEO_CMD22_VAL{9, 0x04, 0x00, 0x16};
inline constexpr VXHidCmdV2Head CMD_VIDEO_CMD23_VAL{9, 0x04, 0x00, 0x17};
inline constexpr VXHidCmdV2Head CMD_GET_UVC_SUPPORT_VIDEO_PARAM_VAL{9, 0x04, 0x00, 0x18};
inline constexpr VXHidCmdV2Head CMD_SET_MULTI_SPECTRAL_VAL{9, 0x04, 0x00, 0x19};
inline constexpr VXHidCmdV2Head CMD_GET_MULTI_SPECTRAL_VAL{9, 0x04, 0x00, 0x1A};
inline constexpr VXHidCmdV2Head CMD_SET_MULTI_SPECTRAL_FUNC_VAL{9, 0x04, 0x00, 0x1B};
inline constexpr VXHidCmdV2Head CMD_GET_MULTI_SPECTRAL_FUNC_VAL{9, 0x04, 0x00, 0x1C};
inline constexpr VXHidCmdV2Head CMD_SET_UVC_VIDEO_DIR_VAL{9, 0x04, 0x00, 0x1D};
inline constexpr VXHidCmdV2Head CMD_GET_UVC_VIDEO_DIR_VAL{9, 0x04, 0x00, 0x1E};
inline constexpr VXHidCmdV2Head CMD_SET_POWER_LINE_MODE_VAL{9, 0x04, 0x00, 0x21};
inline constexpr VXHidCmdV2Head CMD_GET_POWER_LINE_MODE_VAL{9, 0x04, 0x00, 0x22};
inline constexpr VXHidCmdV2Head CMD_SET_LUT3D_MODE_VAL{9, 0x04, 0x00, 0x27};
inline constexpr VXHidCmdV2Head CMD_GET_LUT3D_MODE_VAL{9, 0x04, 0x00, 0x28};
inline constexpr VXHidCmdV2Head CMD_GET_UVC_SUPPORT_ZOOM_PARAM_VAL{9, 0x04, 0x00, 0x29};
inline constexpr VXHidCmdV2Head CMD_SET_HDMI_VIDEO_DIR_VAL{9, 0x04, 0x00, 0x2A};
inline constexpr VXHidCmdV2Head CMD_GET_HDMI_VIDEO_DIR_VAL{9, 0x04, 0x00, 0x2B};
inline constexpr VXHidCmdV2Head CMD_GET_HDMI_CONNECT_STATUS_VAL{9, 0x04, 0x00, 0x2C};
inline constexpr VXHidCmdV2Head CMD_SET_WB_FINE_TUNE_VAL{9, 0x04, 0x00, 0x31};
inline constexpr VXHidCmdV2Head CMD_GET_WB_FINE_TUNE_VAL{9, 0x04, 0x00, 0x32};
inline constexpr VXHidCmdV2Head CMD_SET_LOW_LIGHT_STA_VAL{9, 0x04, 0x00, 0x35};
inline constexpr VXHidCmdV2Head CMD_GET_LOW_LIGHT_STA_VAL{9, 0x04, 0x00, 0x36};
// The third value changes to 0x01 here and command ids restart at 0x00. This group holds the
// commands that carry floats and the object-track commands.
inline constexpr VXHidCmdV2Head CMD_SET_VIDEO_CMD1_0_VAL{9, 0x04, 0x01, 0x00};
inline constexpr VXHidCmdV2Head CMD_GET_VIDEO_CMD1_1_VAL{9, 0x04, 0x01, 0x01};
inline constexpr VXHidCmdV2Head CMD_SET_OBJECT_TRACK_VAL{9, 0x04, 0x01, 0x02};
inline constexpr VXHidCmdV2Head CMD_GET_OBJECT_TRACK_VAL{9, 0x04, 0x01, 0x03};
inline constexpr VXHidCmdV2Head CMD_SET_OBJECT_TRACK_REPORT_VAL{9, 0x04, 0x01, 0x04};
inline constexpr VXHidCmdV2Head CMD_GET_OBJECT_TRACK_REPORT_VAL{9, 0x04, 0x01, 0x05};
// The gesture commands form a third group, 0x02, again counting from 0x00.
inline constexpr VXHidCmdV2Head CMD_SET_GESTURE_RECOG_STA_VAL{9, 0x04, 0x02, 0x00};
inline constexpr VXHidCmdV2Head CMD_GET_GESTURE_RECOG_STA_VAL{9, 0x04, 0x02, 0x01};

// The region is passed with every mode. When a reply is read back, hidCmdParseGetFocusMode fills
// square only for mode 2, so a caller keeping a region must not assume it was overwritten for
// other modes.
int hidCmdSendSetFocusMode(UsbHidCtrl *ctrl, std::uint8_t mode, const SquareInfo &square, bool sync,
                           HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetFocusMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Takes the same mode and SquareInfo pair as the focus setter, and its reply is read by
// hidCmdParseGetMeterMode into the same two outputs.
int hidCmdSendSetMeterMode(UsbHidCtrl *ctrl, std::uint8_t mode, const SquareInfo &square, bool sync,
                           HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetMeterMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetVideoCmd5(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout);
int hidCmdSendGetVideoCmd6(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Each reverseType is queried on its own. The parse echoes reverseType back, which lets a caller
// with several pending queries match each reply to its type.
int hidCmdSendGetReverseSta(UsbHidCtrl *ctrl, std::uint8_t reverseType, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout);
// sta 1 reverses, 0 not.
int hidCmdSendSetReverseSta(UsbHidCtrl *ctrl, std::uint8_t reverseType, std::uint8_t sta, bool sync,
                            HidCmdCallback callback, std::uint8_t timeout);
// lock 1 locks, 0 unlocks.
int hidCmdSendSetWbLockSta(UsbHidCtrl *ctrl, std::uint8_t lock, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout);
int hidCmdSendGetWbLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// value: the exposure at the time of locking.
int hidCmdSendSetEvLockSta(UsbHidCtrl *ctrl, std::uint8_t lock, std::uint32_t value, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout);
int hidCmdSendGetEvLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetFocusLockSta(UsbHidCtrl *ctrl, std::uint8_t lock, bool sync, HidCmdCallback callback,
                              std::uint8_t timeout);
int hidCmdSendGetFocusLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetHdrSta(UsbHidCtrl *ctrl, std::uint8_t isOpen, bool sync, HidCmdCallback callback,
                        std::uint8_t timeout);
int hidCmdSendGetHdrSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Takes no arguments beyond the common ones. The list arrives in the reply and is read with
// hidCmdParseGetUvcSupportVideoParam.
int hidCmdSendGetUvcSupportVideoParam(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetMultiSpectral(UsbHidCtrl *ctrl, std::uint8_t enable, bool sync, HidCmdCallback callback,
                               std::uint8_t timeout);
int hidCmdSendGetMultiSpectral(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetMultiSpectralFunc(UsbHidCtrl *ctrl, std::uint8_t enable, bool sync, HidCmdCallback callback,
                                   std::uint8_t timeout);
int hidCmdSendGetMultiSpectralFunc(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetUvcVideoDir(UsbHidCtrl *ctrl, std::uint8_t dir, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout);
int hidCmdSendGetUvcVideoDir(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// mode 0 automatic, 1 not.
int hidCmdSendSetPowerLineMode(UsbHidCtrl *ctrl, std::uint8_t mode, bool sync, HidCmdCallback callback,
                               std::uint8_t timeout);
int hidCmdSendGetPowerLineMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetLut3dMode(UsbHidCtrl *ctrl, std::uint8_t mode, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout);
int hidCmdSendGetLut3dMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetUvcSupportZoomParam(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Has the same shape as the UVC direction setter, with a separate head, so the two outputs are set
// and read independently.
int hidCmdSendSetHdmiVideoDir(UsbHidCtrl *ctrl, std::uint8_t dir, bool sync, HidCmdCallback callback,
                              std::uint8_t timeout);
int hidCmdSendGetHdmiVideoDir(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetHdmiConnectStatus(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// protoVal 0 to 100: the user's -50 to 50 moved up by 50.
int hidCmdSendSetWbFineTune(UsbHidCtrl *ctrl, std::uint8_t protoVal, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout);
int hidCmdSendGetWbFineTune(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetLowLightSta(UsbHidCtrl *ctrl, std::uint8_t isOpen, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout);
int hidCmdSendGetLowLightSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Three values that leave as floats and come back as integers.
int hidCmdSendSetVideoCmd1_0(UsbHidCtrl *ctrl, std::uint8_t enable, float a, float b, float c, bool sync,
                             HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetVideoCmd1_1(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Sends the same seven values that hidCmdParseGetObjectTrack returns, so a read-back can be
// compared field by field with what was set.
int hidCmdSendSetObjectTrack(UsbHidCtrl *ctrl, std::uint8_t mode, std::uint8_t objId, float x, float y, float w,
                             float h, float conf, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetObjectTrack(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Switches the device's own object-track reports on or off.
int hidCmdSendSetObjectTrackReport(UsbHidCtrl *ctrl, std::uint8_t enable, bool sync, HidCmdCallback callback,
                                   std::uint8_t timeout);
int hidCmdSendGetObjectTrackReport(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Each gesture type is switched on its own. Both parses echo gestureType, so replies for different
// types can be told apart.
int hidCmdSendSetGestureRecogSta(UsbHidCtrl *ctrl, std::uint8_t gestureType, std::uint8_t enable, bool sync,
                                 HidCmdCallback callback, std::uint8_t timeout);
// Takes gestureType as its one argument, so asking about several types needs one call each.
int hidCmdSendGetGestureRecogSta(UsbHidCtrl *ctrl, std::uint8_t gestureType, bool sync, HidCmdCallback callback,
                                 std::uint8_t timeout);

// Each set parse yields a single result code from the device, except the reverse and gesture
// parses, which also return the type the reply concerns.
int hidCmdParseSetFocusMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// The region is written only for mode 2.
int hidCmdParseGetFocusMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode, SquareInfo &square);
int hidCmdParseSetMeterMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// The twin of hidCmdParseGetFocusMode, for metering. It fills a mode and a SquareInfo from the
// meter-mode reply.
int hidCmdParseGetMeterMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode, SquareInfo &square);
int hidCmdParseSetVideoCmd5(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetVideoCmd6(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value);
int hidCmdParseGetReverseSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &reverseType, std::uint8_t &sta);
int hidCmdParseSetReverseSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &reverseType,
                             std::uint8_t &code);
int hidCmdParseSetWbLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetWbLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lock);
int hidCmdParseSetEvLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// value is an int here, though the setter sends it as std::uint32_t.
int hidCmdParseGetEvLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lock, int &value);
int hidCmdParseSetFocusLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetFocusLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lock);
int hidCmdParseSetHdrSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetHdrSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta);
// Each entry of the reply gives one element per frame rate it supports (30,
// then 60), appended to list; added counts them, up to 255 (the list holds
// them all). The reply must be exactly as long as its entry count says.
int hidCmdParseGetUvcSupportVideoParam(const std::uint8_t *data, std::uint16_t len, std::uint8_t &added,
                                       QList<SupportVideoParam> &list);
int hidCmdParseSetMultiSpectral(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetMultiSpectral(const std::uint8_t *data, std::uint16_t len, std::uint8_t &enable);
int hidCmdParseSetMultiSpectralFunc(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetMultiSpectralFunc(const std::uint8_t *data, std::uint16_t len, std::uint8_t &enable);
int hidCmdParseSetUvcVideoDir(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetUvcVideoDir(const std::uint8_t *data, std::uint16_t len, std::uint8_t &dir);
int hidCmdParseSetPowerLineMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetPowerLineMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode);
int hidCmdParseSetLut3dMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetLut3dMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode);
// As the video parameters, with the zoom range and kind of each entry.
int hidCmdParseGetUvcSupportZoomParam(const std::uint8_t *data, std::uint16_t len, std::uint8_t &added,
                                      QList<SupportZoomParam> &list);
int hidCmdParseSetHdmiVideoDir(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetHdmiVideoDir(const std::uint8_t *data, std::uint16_t len, std::uint8_t &dir);
// status 1: connected.
int hidCmdParseGetHdmiConnectStatus(const std::uint8_t *data, std::uint16_t len, std::uint8_t &status);
int hidCmdParseSetWbFineTune(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetWbFineTune(const std::uint8_t *data, std::uint16_t len, std::uint8_t &protoVal);
int hidCmdParseSetLowLightSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetLowLightSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta);
int hidCmdParseSetVideoCmd1_0(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// enable 0 reads as three zeros.
int hidCmdParseGetVideoCmd1_1(const std::uint8_t *data, std::uint16_t len, std::uint8_t &enable, int &a, int &b,
                              int &c);
int hidCmdParseSetObjectTrack(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// Also the device's own object-track report. Mode 0 (no tracking data)
// reads as all zeros.
int hidCmdParseGetObjectTrack(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode, std::uint8_t &objId,
                              float &x, float &y, float &w, float &h, float &conf);
int hidCmdParseSetObjectTrackReport(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetObjectTrackReport(const std::uint8_t *data, std::uint16_t len, std::uint8_t &enable);
int hidCmdParseSetGestureRecogSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &gestureType,
                                  std::uint8_t &code);
// The reply carries the type it answers, so a stale reply for another type can be detected by
// comparing gestureType with the one asked for.
int hidCmdParseGetGestureRecogSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &gestureType,
                                  std::uint8_t &enable);

} // namespace VXHidCmdHelper
