// The requests of the version-2 command families as the device receives
// them: one row per builder, head and payload spelled out byte for byte.

#include "HidTestSupport.h"

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdInteraction.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdPower.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdRtc.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSdCard.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdUpgrade.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdlib>
#include <functional>

using namespace hidtest;
using namespace VXHidCmdHelper;

namespace {
// Checks, row by row, the exact head and payload that each version-2 HID command builder hands to
// a fake device, and how the builders handle a missing channel or arguments that do not fit. Each
// table row pairs a builder call with the four-byte head and the payload the device should record.
// The fixture opens fake device 2, and the tests read its recorded commands and written reports
// after each call. This counter is the only state shared across tests: every callback made by cb()
// or bcb() bumps it, so a test can show that refused calls never call back, and SetUp resets it.
// The file also tests the round trip of a maximum-length alias and the shape of the clock text
// helpers.
int g_callbackCalls = 0;

// Returns a callback of the 16-bit-length kind that only counts its calls; the rows create a fresh
// one on each send.
HidCmdCallback cb()
{
    return [](RetType, const std::uint8_t *, std::uint16_t) { ++g_callbackCalls; };
}

// Same counting callback for builders whose callback takes an 8-bit length, used by the light,
// key, union-remote and factory-reset rows.
HidCmdByteCallback bcb()
{
    return [](RetType, const std::uint8_t *, std::uint8_t) { ++g_callbackCalls; };
}

// Synchronous with one poll: the reports leave at once and the wait is over
// in a millisecond.
constexpr bool S = true;
// Every table row and refusal passes S and T as its last two arguments, so a row's return value
// comes from a synchronous send.
constexpr std::uint8_t T = 1;

// Copies the characters without the terminating NUL, so it matches payloads that carry text with
// no length byte, such as the version and clock rows.
HidBytes text(const char *s)
{
    return HidBytes(s, s + std::strlen(s));
}

// Joins the parts in the given order; an empty list yields an empty buffer. The stream-push row
// uses it to append a length byte and URL to the fixed record.
HidBytes cat(std::initializer_list<HidBytes> parts)
{
    HidBytes out;
    for (const auto &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Six zero bytes, which appear unchanged as the first six bytes of the open-network SetConnWifi
// payload.
const std::uint8_t kZeroBssid[6] = {};
const std::uint8_t kBssid[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
// Two bytes, so the Wi-Fi rows can show whether a builder copies all of a buffer or only the count
// it is given.
const std::uint8_t kTwoBytes[2] = {0xAA, 0xBB};

// Fills every field with a distinct value so that each one can be located in kPushRecord.
StreamPushParam pushParam()
{
    StreamPushParam p;
    p.lensId = 1;
    p.videoFormat = 2;
    p.videoBitrate = 4000000;
    p.videoWidth = 1920;
    p.videoHeight = 1080;
    p.videoFps = 30;
    p.audioFormat = 3;
    p.audioBitrate = 128000;
    p.audioChannel = 2;
    p.audioSampleRate = 48000;
    p.url = QStringLiteral("rtmp://h/a");
    return p;
}
// pushParam() encoded in field order, multi-byte values little-endian: lens 1, format 2, bitrate
// 4000000 as 00 09 3D 00, width 1920 as 80 07, height 1080 as 38 04, fps 30 (0x1E), audio format
// 3, bitrate 128000 as 00 F4 01 00, channels 2, sample rate 48000 as 80 BB 00 00, for 21 bytes in
// all. The automatic-URL row expects only this record.
const HidBytes kPushRecord = {0x01, 0x02, 0x00, 0x09, 0x3D, 0x00, 0x80, 0x07, 0x38, 0x04, 0x1E,
                              0x03, 0x00, 0xF4, 0x01, 0x00, 0x02, 0x80, 0xBB, 0x00, 0x00};

// Expected on the wire after a leading index byte 0: audio format 2, channels 2, audio bitrate
// 128000 (00 F4 01 00), width 80 07, height 38 04, video bitrate 8000000 (00 12 7A 00), fps 0x1E,
// then video format 1, for 17 bytes. The order differs from the order of assignment here.
SdRecordParam recordParam()
{
    SdRecordParam p;
    p.audioFormat = 2;
    p.audioChannel = 2;
    p.audioBitrate = 128000;
    p.videoWidth = 1920;
    p.videoHeight = 1080;
    p.videoBitrate = 8000000;
    p.videoFps = 30;
    p.videoFormat = 1;
    return p;
}

// One row of the request table: a label for failure traces, a call into one builder on a given
// channel, and the head and payload the device must record.
struct RequestCase
{
    const char *name;
    // Gets the channel from the test, so the same row can run on the open channel or on nullptr;
    // it returns the builder's result, which is positive when sent and -1 on refusal.
    std::function<int(UsbHidCtrl *)> send;
    HidBytes head;
    HidBytes payload;
};

// clang-format off
const std::vector<RequestCase> &requestTable()
{
    // Every expected head begins with 9, then a family byte, a sub-group and a command number.
    // Where a builder takes a type, the family byte adds type times 32: GetSn type 2 on family
    // 0x01 gives 0x41, SetUpgradeTrigger type 3 on 0x09 gives 0x69, and the motor axis rows use
    // 0x63. Numbers are little-endian, so 300 becomes 2C 01. Floats are written as their IEEE 754
    // bytes, with 10.0f as 00 00 20 41. Gain -12 is sent as 0xF4. An empty meter region still
    // sends four zero bytes.
    static const std::vector<RequestCase> table = {
        // -- power
        {"SetPowerCmd0", [](UsbHidCtrl *c) { return hidCmdSendSetPowerCmd0(c, S, cb(), T); }, {9, 0x00, 0, 0x00}, {}},
        {"GetBatteryLevel", [](UsbHidCtrl *c) { return hidCmdSendGetBatteryLevel(c, S, cb(), T); }, {9, 0x00, 0, 0x01}, {}},
        {"SetAutoShutdown", [](UsbHidCtrl *c) { return hidCmdSendSetAutoShutdown(c, 1, 300, S, cb(), T); }, {9, 0x00, 0, 0x02}, {0x01, 0x2C, 0x01}},
        {"GetAutoShutdownTime", [](UsbHidCtrl *c) { return hidCmdSendGetAutoShutdownTime(c, S, cb(), T); }, {9, 0x00, 0, 0x03}, {}},
        {"GetChargeSta", [](UsbHidCtrl *c) { return hidCmdSendGetChargeSta(c, S, cb(), T); }, {9, 0x00, 0, 0x05}, {}},
        {"SetAutoPowerOn", [](UsbHidCtrl *c) { return hidCmdSendSetAutoPowerOn(c, 1, S, cb(), T); }, {9, 0x00, 0, 0x06}, {0x01}},
        {"GetAutoPowerOn", [](UsbHidCtrl *c) { return hidCmdSendGetAutoPowerOn(c, S, cb(), T); }, {9, 0x00, 0, 0x07}, {}},
        {"SetPowerCmd8", [](UsbHidCtrl *c) { return hidCmdSendSetPowerCmd8(c, 0x5A, S, cb(), T); }, {9, 0x00, 0, 0x08}, {0x5A}},
        {"GetPowerCmd9", [](UsbHidCtrl *c) { return hidCmdSendGetPowerCmd9(c, S, cb(), T); }, {9, 0x00, 0, 0x09}, {}},
        // -- system
        {"GetSn type 2", [](UsbHidCtrl *c) { return hidCmdSendGetSn(c, 2, S, cb(), T); }, {9, 0x41, 0, 0x03}, {}},
        {"GetVer type 1", [](UsbHidCtrl *c) { return hidCmdSendGetVer(c, 1, S, cb(), T); }, {9, 0x21, 0, 0x04}, {}},
        {"SetFactoryReset", [](UsbHidCtrl *c) { return hidCmdSendSetFactoryReset(c, 1, S, bcb(), T); }, {9, 0x01, 0, 0x05}, {0x01}},
        {"GetFuncSta", [](UsbHidCtrl *c) { return hidCmdSendGetFuncSta(c, S, cb(), T); }, {9, 0x01, 0, 0x08}, {}},
        {"SetDeviceVerUpd", [](UsbHidCtrl *c) { return hidCmdSendSetDeviceVerUpd(c, "1.2.3", S, cb(), T); }, {9, 0x01, 0, 0x0D}, text("1.2.3")},
        {"GetDeviceVer", [](UsbHidCtrl *c) { return hidCmdSendGetDeviceVer(c, S, cb(), T); }, {9, 0x01, 0, 0x0E}, {}},
        {"SetDeviceAlias", [](UsbHidCtrl *c) { return hidCmdSendSetDeviceAlias(c, "Cam", S, cb(), T); }, {9, 0x01, 0, 0x0F}, {0x03, 'C', 'a', 'm'}},
        {"GetDeviceAlias", [](UsbHidCtrl *c) { return hidCmdSendGetDeviceAlias(c, S, cb(), T); }, {9, 0x01, 0, 0x10}, {}},
        {"SetDeviceMode", [](UsbHidCtrl *c) { return hidCmdSendSetDeviceMode(c, 2, S, cb(), T); }, {9, 0x01, 1, 0x00}, {0x02}},
        {"GetDeviceMode", [](UsbHidCtrl *c) { return hidCmdSendGetDeviceMode(c, S, cb(), T); }, {9, 0x01, 1, 0x01}, {}},
        // -- interaction and light
        {"SetPrivacyTriggerTime", [](UsbHidCtrl *c) { return hidCmdSendSetPrivacyTriggerTime(c, 600, S, cb(), T); }, {9, 0x02, 1, 0x00}, {0x58, 0x02, 0x00, 0x00}},
        {"GetPrivacyTriggerTime", [](UsbHidCtrl *c) { return hidCmdSendGetPrivacyTriggerTime(c, S, cb(), T); }, {9, 0x02, 1, 0x01}, {}},
        {"SetLightRgbSwitch", [](UsbHidCtrl *c) { return hidCmdSendSetLightRgbSwitch(c, 3, 2, 2, 2, S, bcb(), T); }, {9, 0x02, 2, 0x00}, {3, 2, 2, 2}},
        {"GetLightRgbSwitch", [](UsbHidCtrl *c) { return hidCmdSendGetLightRgbSwitch(c, 0xFF, S, bcb(), T); }, {9, 0x02, 2, 0x01}, {0xFF}},
        {"SetLightRgbColor", [](UsbHidCtrl *c) { return hidCmdSendSetLightRgbColor(c, 1, 10, 20, 30, S, bcb(), T); }, {9, 0x02, 2, 0x02}, {1, 10, 20, 30}},
        {"GetLightRgbColor", [](UsbHidCtrl *c) { return hidCmdSendGetLightRgbColor(c, 1, S, bcb(), T); }, {9, 0x02, 2, 0x03}, {1}},
        {"SetLightRgbBrightness", [](UsbHidCtrl *c) { return hidCmdSendSetLightRgbBrightness(c, 3, 80, S, bcb(), T); }, {9, 0x02, 2, 0x04}, {3, 80}},
        {"GetLightRgbBrightness", [](UsbHidCtrl *c) { return hidCmdSendGetLightRgbBrightness(c, 3, S, bcb(), T); }, {9, 0x02, 2, 0x05}, {3}},
        {"SetLightMode", [](UsbHidCtrl *c) { return hidCmdSendSetLightMode(c, 3, 4, S, bcb(), T); }, {9, 0x02, 2, 0x06}, {3, 4}},
        {"GetLightMode", [](UsbHidCtrl *c) { return hidCmdSendGetLightMode(c, 3, S, bcb(), T); }, {9, 0x02, 2, 0x07}, {3}},
        {"GetLightAdjustAllowSta", [](UsbHidCtrl *c) { return hidCmdSendGetLightAdjustAllowSta(c, S, bcb(), T); }, {9, 0x02, 2, 0x08}, {}},
        {"SetLightLimitBrightness", [](UsbHidCtrl *c) { return hidCmdSendSetLightLimitBrightness(c, 3, 90, S, bcb(), T); }, {9, 0x02, 2, 0x0B}, {3, 90}},
        {"GetLightLimitBrightness", [](UsbHidCtrl *c) { return hidCmdSendGetLightLimitBrightness(c, 3, S, bcb(), T); }, {9, 0x02, 2, 0x0C}, {3}},
        {"SetLightPaletteColor", [](UsbHidCtrl *c) { return hidCmdSendSetLightPaletteColor(c, 300, 80, 50, S, bcb(), T); }, {9, 0x02, 2, 0x0D}, {0x2C, 0x01, 0x50, 0x32}},
        {"GetLightPaletteColor", [](UsbHidCtrl *c) { return hidCmdSendGetLightPaletteColor(c, S, bcb(), T); }, {9, 0x02, 2, 0x0E}, {}},
        {"SetLightColorType", [](UsbHidCtrl *c) { return hidCmdSendSetLightColorType(c, 2, S, bcb(), T); }, {9, 0x02, 2, 0x0F}, {2}},
        {"GetLightColorType", [](UsbHidCtrl *c) { return hidCmdSendGetLightColorType(c, S, bcb(), T); }, {9, 0x02, 2, 0x10}, {}},
        {"GetLightFavoriteColor", [](UsbHidCtrl *c) { return hidCmdSendGetLightFavoriteColor(c, S, bcb(), T); }, {9, 0x02, 2, 0x11}, {}},
        {"SetLightFavoriteColorSave", [](UsbHidCtrl *c) { return hidCmdSendSetLightFavoriteColorSave(c, 0x0102, 3, 4, S, bcb(), T); }, {9, 0x02, 2, 0x12}, {0x02, 0x01, 3, 4}},
        {"SetLightFavoriteColorDel", [](UsbHidCtrl *c) { return hidCmdSendSetLightFavoriteColorDel(c, 359, 100, 0, S, bcb(), T); }, {9, 0x02, 2, 0x13}, {0x67, 0x01, 100, 0}},
        {"SetKeyShortFunc", [](UsbHidCtrl *c) { return hidCmdSendSetKeyShortFunc(c, 1, 5, S, bcb(), T); }, {9, 0x02, 4, 0x00}, {1, 5}},
        {"GetKeyShortFunc", [](UsbHidCtrl *c) { return hidCmdSendGetKeyShortFunc(c, 1, S, bcb(), T); }, {9, 0x02, 4, 0x01}, {1}},
        // -- motor and gimbal: the axis commands go to the motor controller
        {"SetMotorPos", [](UsbHidCtrl *c) { return hidCmdSendSetMotorPos(c, 1, 10.0f, S, cb(), T); }, {9, 0x63, 1, 0x00}, {0x01, 0x00, 0x00, 0x20, 0x41}},
        {"GetMotorPos", [](UsbHidCtrl *c) { return hidCmdSendGetMotorPos(c, 3, S, cb(), T); }, {9, 0x63, 1, 0x01}, {0x03}},
        {"SetMotorAxisValue", [](UsbHidCtrl *c) { return hidCmdSendSetMotorAxisValue(c, 3, 1.0f, S, cb(), T); }, {9, 0x63, 1, 0x02}, {0x03, 0x00, 0x00, 0x80, 0x3F}},
        {"GetMotorAxisValue", [](UsbHidCtrl *c) { return hidCmdSendGetMotorAxisValue(c, 2, S, cb(), T); }, {9, 0x63, 1, 0x03}, {0x02}},
        {"SetMotorPowerOnDefaultPosMode", [](UsbHidCtrl *c) { return hidCmdSendSetMotorPowerOnDefaultPosMode(c, 1, S, cb(), T); }, {9, 0x03, 1, 0x13}, {0x01}},
        {"GetMotorPowerOnDefaultPosMode", [](UsbHidCtrl *c) { return hidCmdSendGetMotorPowerOnDefaultPosMode(c, S, cb(), T); }, {9, 0x03, 1, 0x14}, {}},
        {"SetMotorPresetPosMode", [](UsbHidCtrl *c) { return hidCmdSendSetMotorPresetPosMode(c, 2, 0, S, cb(), T); }, {9, 0x03, 1, 0x15}, {2, 0}},
        {"GetMotorPresetPosMode", [](UsbHidCtrl *c) { return hidCmdSendGetMotorPresetPosMode(c, 2, S, cb(), T); }, {9, 0x03, 1, 0x16}, {2}},
        {"SetMotorDefaultPos", [](UsbHidCtrl *c) { return hidCmdSendSetMotorDefaultPos(c, S, cb(), T); }, {9, 0x03, 1, 0x17}, {}},
        {"SetMotorPresetPos", [](UsbHidCtrl *c) { return hidCmdSendSetMotorPresetPos(c, 3, S, cb(), T); }, {9, 0x03, 1, 0x18}, {3}},
        {"SetMotorRelativePos", [](UsbHidCtrl *c) { return hidCmdSendSetMotorRelativePos(c, 2, -1.0f, S, cb(), T); }, {9, 0x63, 1, 0x19}, {0x02, 0x00, 0x00, 0x80, 0xBF}},
        {"SetMotorRunning", [](UsbHidCtrl *c) { return hidCmdSendSetMotorRunning(c, 0.5f, -0.5f, 0.0f, S, cb(), T); }, {9, 0x63, 1, 0x20}, {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x00, 0x00}},
        {"SetGimbalMode", [](UsbHidCtrl *c) { return hidCmdSendSetGimbalMode(c, 2, S, cb(), T); }, {9, 0x63, 1, 0x25}, {2}},
        {"GetGimbalMode", [](UsbHidCtrl *c) { return hidCmdSendGetGimbalMode(c, S, cb(), T); }, {9, 0x63, 1, 0x26}, {}},
        {"SetUnionRemote", [](UsbHidCtrl *c) { return hidCmdSendSetUnionRemote(c, 1, S, bcb(), T); }, {9, 0x03, 4, 0x03}, {1}},
        {"GetUnionRemote", [](UsbHidCtrl *c) { return hidCmdSendGetUnionRemote(c, S, bcb(), T); }, {9, 0x03, 4, 0x04}, {}},
        // -- video
        {"SetFocusMode", [](UsbHidCtrl *c) { return hidCmdSendSetFocusMode(c, 2, {10, 20, 100, 50}, S, cb(), T); }, {9, 0x04, 0, 0x01}, {0x02, 0x0A, 0x14, 0x64, 0x32}},
        {"GetFocusMode", [](UsbHidCtrl *c) { return hidCmdSendGetFocusMode(c, S, cb(), T); }, {9, 0x04, 0, 0x02}, {}},
        {"SetMeterMode", [](UsbHidCtrl *c) { return hidCmdSendSetMeterMode(c, 1, {}, S, cb(), T); }, {9, 0x04, 0, 0x03}, {1, 0, 0, 0, 0}},
        {"GetMeterMode", [](UsbHidCtrl *c) { return hidCmdSendGetMeterMode(c, S, cb(), T); }, {9, 0x04, 0, 0x04}, {}},
        {"SetVideoCmd5", [](UsbHidCtrl *c) { return hidCmdSendSetVideoCmd5(c, 7, S, cb(), T); }, {9, 0x04, 0, 0x05}, {7}},
        {"GetVideoCmd6", [](UsbHidCtrl *c) { return hidCmdSendGetVideoCmd6(c, S, cb(), T); }, {9, 0x04, 0, 0x06}, {}},
        {"GetReverseSta", [](UsbHidCtrl *c) { return hidCmdSendGetReverseSta(c, 2, S, cb(), T); }, {9, 0x04, 0, 0x07}, {2}},
        {"SetReverseSta", [](UsbHidCtrl *c) { return hidCmdSendSetReverseSta(c, 1, 1, S, cb(), T); }, {9, 0x04, 0, 0x08}, {1, 1}},
        {"SetWbLockSta", [](UsbHidCtrl *c) { return hidCmdSendSetWbLockSta(c, 1, S, cb(), T); }, {9, 0x04, 0, 0x09}, {1}},
        {"GetWbLockSta", [](UsbHidCtrl *c) { return hidCmdSendGetWbLockSta(c, S, cb(), T); }, {9, 0x04, 0, 0x0A}, {}},
        {"SetEvLockSta", [](UsbHidCtrl *c) { return hidCmdSendSetEvLockSta(c, 1, 0x12345678, S, cb(), T); }, {9, 0x04, 0, 0x0B}, {1, 0x78, 0x56, 0x34, 0x12}},
        {"GetEvLockSta", [](UsbHidCtrl *c) { return hidCmdSendGetEvLockSta(c, S, cb(), T); }, {9, 0x04, 0, 0x0C}, {}},
        {"SetFocusLockSta", [](UsbHidCtrl *c) { return hidCmdSendSetFocusLockSta(c, 0, S, cb(), T); }, {9, 0x04, 0, 0x0D}, {0}},
        {"GetFocusLockSta", [](UsbHidCtrl *c) { return hidCmdSendGetFocusLockSta(c, S, cb(), T); }, {9, 0x04, 0, 0x0E}, {}},
        {"SetHdrSta", [](UsbHidCtrl *c) { return hidCmdSendSetHdrSta(c, 1, S, cb(), T); }, {9, 0x04, 0, 0x12}, {1}},
        {"GetHdrSta", [](UsbHidCtrl *c) { return hidCmdSendGetHdrSta(c, S, cb(), T); }, {9, 0x04, 0, 0x13}, {}},
        {"GetUvcSupportVideoParam", [](UsbHidCtrl *c) { return hidCmdSendGetUvcSupportVideoParam(c, S, cb(), T); }, {9, 0x04, 0, 0x18}, {}},
        {"SetMultiSpectral", [](UsbHidCtrl *c) { return hidCmdSendSetMultiSpectral(c, 1, S, cb(), T); }, {9, 0x04, 0, 0x19}, {1}},
        {"GetMultiSpectral", [](UsbHidCtrl *c) { return hidCmdSendGetMultiSpectral(c, S, cb(), T); }, {9, 0x04, 0, 0x1A}, {}},
        {"SetMultiSpectralFunc", [](UsbHidCtrl *c) { return hidCmdSendSetMultiSpectralFunc(c, 1, S, cb(), T); }, {9, 0x04, 0, 0x1B}, {1}},
        {"GetMultiSpectralFunc", [](UsbHidCtrl *c) { return hidCmdSendGetMultiSpectralFunc(c, S, cb(), T); }, {9, 0x04, 0, 0x1C}, {}},
        {"SetUvcVideoDir", [](UsbHidCtrl *c) { return hidCmdSendSetUvcVideoDir(c, 1, S, cb(), T); }, {9, 0x04, 0, 0x1D}, {1}},
        {"GetUvcVideoDir", [](UsbHidCtrl *c) { return hidCmdSendGetUvcVideoDir(c, S, cb(), T); }, {9, 0x04, 0, 0x1E}, {}},
        {"SetPowerLineMode", [](UsbHidCtrl *c) { return hidCmdSendSetPowerLineMode(c, 1, S, cb(), T); }, {9, 0x04, 0, 0x21}, {1}},
        {"GetPowerLineMode", [](UsbHidCtrl *c) { return hidCmdSendGetPowerLineMode(c, S, cb(), T); }, {9, 0x04, 0, 0x22}, {}},
        {"SetLut3dMode", [](UsbHidCtrl *c) { return hidCmdSendSetLut3dMode(c, 3, S, cb(), T); }, {9, 0x04, 0, 0x27}, {3}},
        {"GetLut3dMode", [](UsbHidCtrl *c) { return hidCmdSendGetLut3dMode(c, S, cb(), T); }, {9, 0x04, 0, 0x28}, {}},
        {"GetUvcSupportZoomParam", [](UsbHidCtrl *c) { return hidCmdSendGetUvcSupportZoomParam(c, S, cb(), T); }, {9, 0x04, 0, 0x29}, {}},
        {"SetHdmiVideoDir", [](UsbHidCtrl *c) { return hidCmdSendSetHdmiVideoDir(c, 0, S, cb(), T); }, {9, 0x04, 0, 0x2A}, {0}},
        {"GetHdmiVideoDir", [](UsbHidCtrl *c) { return hidCmdSendGetHdmiVideoDir(c, S, cb(), T); }, {9, 0x04, 0, 0x2B}, {}},
        {"GetHdmiConnectStatus", [](UsbHidCtrl *c) { return hidCmdSendGetHdmiConnectStatus(c, S, cb(), T); }, {9, 0x04, 0, 0x2C}, {}},
        {"SetWbFineTune", [](UsbHidCtrl *c) { return hidCmdSendSetWbFineTune(c, 100, S, cb(), T); }, {9, 0x04, 0, 0x31}, {100}},
        {"GetWbFineTune", [](UsbHidCtrl *c) { return hidCmdSendGetWbFineTune(c, S, cb(), T); }, {9, 0x04, 0, 0x32}, {}},
        {"SetLowLightSta", [](UsbHidCtrl *c) { return hidCmdSendSetLowLightSta(c, 1, S, cb(), T); }, {9, 0x04, 0, 0x35}, {1}},
        {"GetLowLightSta", [](UsbHidCtrl *c) { return hidCmdSendGetLowLightSta(c, S, cb(), T); }, {9, 0x04, 0, 0x36}, {}},
        {"SetVideoCmd1_0", [](UsbHidCtrl *c) { return hidCmdSendSetVideoCmd1_0(c, 1, 1.0f, 2.0f, -2.0f, S, cb(), T); }, {9, 0x04, 1, 0x00}, {0x01, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xC0}},
        {"GetVideoCmd1_1", [](UsbHidCtrl *c) { return hidCmdSendGetVideoCmd1_1(c, S, cb(), T); }, {9, 0x04, 1, 0x01}, {}},
        {"SetObjectTrack", [](UsbHidCtrl *c) { return hidCmdSendSetObjectTrack(c, 1, 7, 0.5f, 0.25f, 1.0f, 2.0f, 0.75f, S, cb(), T); }, {9, 0x04, 1, 0x02},
         {0x01, 0x07, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x3F}},
        {"GetObjectTrack", [](UsbHidCtrl *c) { return hidCmdSendGetObjectTrack(c, S, cb(), T); }, {9, 0x04, 1, 0x03}, {}},
        {"SetObjectTrackReport", [](UsbHidCtrl *c) { return hidCmdSendSetObjectTrackReport(c, 1, S, cb(), T); }, {9, 0x04, 1, 0x04}, {1}},
        {"GetObjectTrackReport", [](UsbHidCtrl *c) { return hidCmdSendGetObjectTrackReport(c, S, cb(), T); }, {9, 0x04, 1, 0x05}, {}},
        {"SetGestureRecogSta", [](UsbHidCtrl *c) { return hidCmdSendSetGestureRecogSta(c, 4, 1, S, cb(), T); }, {9, 0x04, 2, 0x00}, {4, 1}},
        {"GetGestureRecogSta", [](UsbHidCtrl *c) { return hidCmdSendGetGestureRecogSta(c, 4, S, cb(), T); }, {9, 0x04, 2, 0x01}, {4}},
        // -- audio
        {"SetDenoiseSta", [](UsbHidCtrl *c) { return hidCmdSendSetDenoiseSta(c, 1, S, cb(), T); }, {9, 0x05, 0, 0x00}, {1}},
        {"GetDenoiseSta", [](UsbHidCtrl *c) { return hidCmdSendGetDenoiseSta(c, S, cb(), T); }, {9, 0x05, 0, 0x01}, {}},
        {"SetMicSwitch", [](UsbHidCtrl *c) { return hidCmdSendSetMicSwitch(c, 2, S, cb(), T); }, {9, 0x05, 0, 0x02}, {2}},
        {"SetMusicMode", [](UsbHidCtrl *c) { return hidCmdSendSetMusicMode(c, 1, S, cb(), T); }, {9, 0x05, 0, 0x03}, {1}},
        {"GetMusicMode", [](UsbHidCtrl *c) { return hidCmdSendGetMusicMode(c, S, cb(), T); }, {9, 0x05, 0, 0x04}, {}},
        {"GetMicCur", [](UsbHidCtrl *c) { return hidCmdSendGetMicCur(c, S, cb(), T); }, {9, 0x05, 0, 0x05}, {}},
        {"SetMicMuteSta", [](UsbHidCtrl *c) { return hidCmdSendSetMicMuteSta(c, 1, S, cb(), T); }, {9, 0x05, 0, 0x06}, {1}},
        {"GetMicMuteSta", [](UsbHidCtrl *c) { return hidCmdSendGetMicMuteSta(c, S, cb(), T); }, {9, 0x05, 0, 0x07}, {}},
        {"SetAudioAgcSta", [](UsbHidCtrl *c) { return hidCmdSendSetAudioAgcSta(c, 0, S, cb(), T); }, {9, 0x05, 0, 0x08}, {0}},
        {"GetAudioAgcSta", [](UsbHidCtrl *c) { return hidCmdSendGetAudioAgcSta(c, S, cb(), T); }, {9, 0x05, 0, 0x09}, {}},
        {"SetAudioInputGain", [](UsbHidCtrl *c) { return hidCmdSendSetAudioInputGain(c, -12, S, cb(), T); }, {9, 0x05, 0, 0x0A}, {0xF4}},
        {"GetAudioInputGain", [](UsbHidCtrl *c) { return hidCmdSendGetAudioInputGain(c, S, cb(), T); }, {9, 0x05, 0, 0x0B}, {}},
        {"SetAudioCmd1_0", [](UsbHidCtrl *c) { return hidCmdSendSetAudioCmd1_0(c, 9, S, cb(), T); }, {9, 0x05, 1, 0x00}, {9}},
        // -- Wi-Fi and stream push
        {"GetWifiCmd0", [](UsbHidCtrl *c) { return hidCmdSendGetWifiCmd0(c, S, cb(), T); }, {9, 0x06, 0, 0x00}, {}},
        {"GetWifiList", [](UsbHidCtrl *c) { return hidCmdSendGetWifiList(c, S, cb(), T); }, {9, 0x06, 1, 0x00}, {}},
        {"SetConnWifi open network", [](UsbHidCtrl *c) { return hidCmdSendSetConnWifi(c, kZeroBssid, 3, 0, "Lab", "", S, cb(), T); }, {9, 0x06, 1, 0x01},
         {0, 0, 0, 0, 0, 0, 0x03, 0x00, 0x4C, 0x61, 0x62}},
        {"SetConnWifi with pass phrase", [](UsbHidCtrl *c) { return hidCmdSendSetConnWifi(c, kBssid, 2, 2, "ab", "pw", S, cb(), T); }, {9, 0x06, 1, 0x01},
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 2, 2, 'a', 'b', 'p', 'w'}},
        {"GetWifiCmd1_2", [](UsbHidCtrl *c) { return hidCmdSendGetWifiCmd1_2(c, S, cb(), T); }, {9, 0x06, 1, 0x02}, {}},
        {"SetWifiCmd1_3", [](UsbHidCtrl *c) { return hidCmdSendSetWifiCmd1_3(c, 2, kTwoBytes, S, cb(), T); }, {9, 0x06, 1, 0x03}, {2, 0xAA, 0xBB}},
        {"SetWifiCmd1_4", [](UsbHidCtrl *c) { return hidCmdSendSetWifiCmd1_4(c, 1, kTwoBytes, S, cb(), T); }, {9, 0x06, 1, 0x04}, {1, 0xAA}},
        {"GetWifiCmd1_7", [](UsbHidCtrl *c) { return hidCmdSendGetWifiCmd1_7(c, S, cb(), T); }, {9, 0x06, 1, 0x07}, {}},
        {"SetWifiCmd1_8", [](UsbHidCtrl *c) { return hidCmdSendSetWifiCmd1_8(c, 6, S, cb(), T); }, {9, 0x06, 1, 0x08}, {6}},
        {"GetSsidHistory", [](UsbHidCtrl *c) { return hidCmdSendGetSsidHistory(c, 4, "Home", S, cb(), T); }, {9, 0x06, 1, 0x09}, {4, 'H', 'o', 'm', 'e'}},
        {"GetStaInfo", [](UsbHidCtrl *c) { return hidCmdSendGetStaInfo(c, S, cb(), T); }, {9, 0x06, 1, 0x0A}, {}},
        {"SetStreamPushStart", [](UsbHidCtrl *c) { return hidCmdSendSetStreamPushStart(c, pushParam(), S, cb(), T); }, {9, 0x06, 2, 0x00},
         cat({kPushRecord, {10}, text("rtmp://h/a")})},
        {"SetStreamPushStartAutoUrl", [](UsbHidCtrl *c) { return hidCmdSendSetStreamPushStartAutoUrl(c, pushParam(), S, cb(), T); }, {9, 0x06, 2, 0x01}, kPushRecord},
        {"SetStreamPushCmd2", [](UsbHidCtrl *c) { return hidCmdSendSetStreamPushCmd2(c, 1, 2, S, cb(), T); }, {9, 0x06, 2, 0x02}, {1, 2}},
        {"GetStreamPushCmd3", [](UsbHidCtrl *c) { return hidCmdSendGetStreamPushCmd3(c, 3, 4, S, cb(), T); }, {9, 0x06, 2, 0x03}, {3, 4}},
        {"SetStreamPushCmd4", [](UsbHidCtrl *c) { return hidCmdSendSetStreamPushCmd4(c, 5, 6, S, cb(), T); }, {9, 0x06, 2, 0x04}, {5, 6}},
        {"GetStreamPushAvInfo", [](UsbHidCtrl *c) { return hidCmdSendGetStreamPushAvInfo(c, 7, 8, S, cb(), T); }, {9, 0x06, 2, 0x05}, {7, 8}},
        // -- clock: the pattern checks digits, not dates
        {"SetRtcTime", [](UsbHidCtrl *c) { return hidCmdSendSetRtcTime(c, "2024-02-30 10:00:00", S, cb(), T); }, {9, 0x08, 1, 0x06}, text("2024-02-30 10:00:00")},
        {"GetRtcTime", [](UsbHidCtrl *c) { return hidCmdSendGetRtcTime(c, S, cb(), T); }, {9, 0x08, 1, 0x07}, {}},
        // -- upgrade handshake
        {"SetUpgradeStart", [](UsbHidCtrl *c) { return hidCmdSendSetUpgradeStart(c, S, cb(), T); }, {9, 0x09, 0, 0x00}, {}},
        {"SetUpgradeTrigger type 3", [](UsbHidCtrl *c) { return hidCmdSendSetUpgradeTrigger(c, 3, S, cb(), T); }, {9, 0x69, 0, 0x01}, {}},
        {"SetUpgradeEnd type 2", [](UsbHidCtrl *c) { return hidCmdSendSetUpgradeEnd(c, 2, S, cb(), T); }, {9, 0x49, 0, 0x04}, {}},
        {"SetUpgradeFinish", [](UsbHidCtrl *c) { return hidCmdSendSetUpgradeFinish(c, S, cb(), T); }, {9, 0x09, 0, 0x05}, {}},
        {"GetUpgradeCmd6", [](UsbHidCtrl *c) { return hidCmdSendGetUpgradeCmd6(c, S, cb(), T); }, {9, 0x09, 0, 0x06}, {}},
        // -- SD card
        {"GetSdInfo", [](UsbHidCtrl *c) { return hidCmdSendGetSdInfo(c, 0, S, cb(), T); }, {9, 0x0A, 0, 0x00}, {0}},
        {"SetSdFormat", [](UsbHidCtrl *c) { return hidCmdSendSetSdFormat(c, 1, S, cb(), T); }, {9, 0x0A, 0, 0x01}, {1}},
        {"SetSdRecordInfo", [](UsbHidCtrl *c) { return hidCmdSendSetSdRecordInfo(c, 0, recordParam(), S, cb(), T); }, {9, 0x0A, 0, 0x02},
         {0x00, 0x02, 0x02, 0x00, 0xF4, 0x01, 0x00, 0x80, 0x07, 0x38, 0x04, 0x00, 0x12, 0x7A, 0x00, 0x1E, 0x01}},
        {"GetSdRecordInfo", [](UsbHidCtrl *c) { return hidCmdSendGetSdRecordInfo(c, 0, S, cb(), T); }, {9, 0x0A, 0, 0x03}, {0}},
        {"SetSdRecordSta", [](UsbHidCtrl *c) { return hidCmdSendSetSdRecordSta(c, 0, 1, S, cb(), T); }, {9, 0x0A, 0, 0x04}, {0, 1}},
        {"GetSdRecordSta", [](UsbHidCtrl *c) { return hidCmdSendGetSdRecordSta(c, 0, S, cb(), T); }, {9, 0x0A, 0, 0x05}, {0}},
        {"GetSdRecordErrInfo", [](UsbHidCtrl *c) { return hidCmdSendGetSdRecordErrInfo(c, 0, S, cb(), T); }, {9, 0x0A, 0, 0x06}, {0}},
        {"GetSdRecordRunDuration", [](UsbHidCtrl *c) { return hidCmdSendGetSdRecordRunDuration(c, 0, S, cb(), T); }, {9, 0x0A, 0, 0x07}, {0}},
        {"SetSdRecordMaxDuration", [](UsbHidCtrl *c) { return hidCmdSendSetSdRecordMaxDuration(c, 0, 600, S, cb(), T); }, {9, 0x0A, 0, 0x08}, {0x00, 0x58, 0x02}},
        {"GetSdRecordSegmentDuration", [](UsbHidCtrl *c) { return hidCmdSendGetSdRecordSegmentDuration(c, 0, S, cb(), T); }, {9, 0x0A, 0, 0x09}, {0}},
        {"GetSdRecordSupportVideoParam", [](UsbHidCtrl *c) { return hidCmdSendGetSdRecordSupportVideoParam(c, 0, S, cb(), T); }, {9, 0x0A, 0, 0x0A}, {0}},
    };
    // The function-local static is built on first use, and both table tests then iterate the same
    // rows. The lambdas capture nothing, so running them again in another test is harmless.
    return table;
}
// clang-format on

class UsbHidCmdRequests : public HidFixture
{
protected:
    // The order matters: the base setup must run before a device can be added, and the open must
    // succeed before any row uses ctrl_.
    void SetUp() override
    {
        HidFixture::SetUp();
        // Answers only what a test gives it a reply for.
        device_ = addDevice(2);
        // An ASSERT inside SetUp ends the test before its body runs, so no row is sent on a
        // channel that failed to open.
        ASSERT_NE(open(2), nullptr);
        // Reset here because the counter is a namespace-level global that keeps its value from
        // earlier tests.
        g_callbackCalls = 0;
    }

    // Kept so that tests can clear and read the recorded commands and reports, and can install
    // replies.
    std::shared_ptr<FakeHidDevice> device_;
};
} // namespace

// Runs every row on the open channel and requires exactly one recorded command per row, whose head
// and payload match the table byte for byte.
TEST_F(UsbHidCmdRequests, EveryBuilderSendsItsHeadAndPayload)
{
    for (const auto &row : requestTable()) {
        SCOPED_TRACE(row.name);
        // Cleared for each row so that commands() holds only what this row sent, not what earlier
        // rows sent.
        device_->clearRecords();
        // A positive result means the builder accepted the arguments and sent its reports; -1
        // would mean refusal.
        EXPECT_GT(row.send(ctrl_.get()), 0);
        const auto commands = device_->commands();
        // This is an ASSERT inside the loop, so a row that records no command or several commands
        // stops the whole test, and later rows go unchecked until it is fixed.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].head, row.head);
        EXPECT_EQ(commands[0].payload, row.payload);
    }
}

// Each builder must return -1 when given a null channel, before it writes anything or calls back.
TEST_F(UsbHidCmdRequests, NoBuilderSendsWithoutAChannel)
{
    for (const auto &row : requestTable()) {
        SCOPED_TRACE(row.name);
        // The same lambdas as the first test, but called with nullptr in place of ctrl_.get().
        EXPECT_EQ(row.send(nullptr), -1);
    }
    // A callback firing here would show that some builder reports a result even though it sent
    // nothing.
    EXPECT_EQ(g_callbackCalls, 0);
    // Checks the raw reports, not only the parsed commands, so even a partial write counts as a
    // failure.
    EXPECT_TRUE(device_->writtenReports().empty());
}

// Each refusal below uses the open channel, so the -1 must come from the arguments alone. The
// limits are then checked from the other side by a call that sits exactly at them.
TEST_F(UsbHidCmdRequests, ArgumentsThatCannotBeSentAreRefused)
{
    // Lengths one past each limit, and one at each limit: a network name may be at most 32 bytes
    // and a pass phrase at most 64.
    const std::string name33(33, 'n');
    const std::string psk65(65, 'p');
    const std::string psk64(64, 'p');
    const std::string name32(32, 'n');
    StreamPushParam noUrl = pushParam();
    noUrl.url.clear();
    StreamPushParam longUrl = pushParam();
    longUrl.url = QString(256, QLatin1Char('u'));

    // A refusal needs no channel parameter, because each lambda captures the open channel c.
    struct Refusal
    {
        const char *name;
        std::function<int()> send;
    };
    // Captured by reference in the lambdas below; it stays valid because ctrl_ outlives the loop.
    UsbHidCtrl *c = ctrl_.get();
    // Alias limits are in encoded bytes, not characters: 128 copies of a two-byte UTF-8 letter
    // make 256 bytes and are refused, like 256 ASCII letters, while 255 bytes pass in the next
    // test. A version text of 4 bytes is refused, whereas the table's 5-byte "1.2.3" is sent. For
    // SetConnWifi, a null pass phrase is refused even with length 0, and so is a null BSSID.
    const std::vector<Refusal> refusals = {
        {"alias of 256 bytes", [&] { return hidCmdSendSetDeviceAlias(c, QString(256, QLatin1Char('a')), S, cb(), T); }},
        {"alias of 128 two-byte letters",
         [&] { return hidCmdSendSetDeviceAlias(c, QString(128, QChar(0x00E9)), S, cb(), T); }},
        {"version text of 4 bytes", [&] { return hidCmdSendSetDeviceVerUpd(c, "1.23", S, cb(), T); }},
        {"network name of 0 bytes", [&] { return hidCmdSendSetConnWifi(c, kZeroBssid, 0, 0, "", "", S, cb(), T); }},
        {"network name of 33 bytes",
         [&] { return hidCmdSendSetConnWifi(c, kZeroBssid, 33, 0, name33.c_str(), "", S, cb(), T); }},
        {"pass phrase of 65 bytes",
         [&] { return hidCmdSendSetConnWifi(c, kZeroBssid, 3, 65, "Lab", psk65.c_str(), S, cb(), T); }},
        {"no pass phrase", [&] { return hidCmdSendSetConnWifi(c, kZeroBssid, 3, 0, "Lab", nullptr, S, cb(), T); }},
        {"no BSSID", [&] { return hidCmdSendSetConnWifi(c, nullptr, 3, 0, "Lab", "", S, cb(), T); }},
        {"history without a name", [&] { return hidCmdSendGetSsidHistory(c, 0, "Home", S, cb(), T); }},
        {"history with a null name", [&] { return hidCmdSendGetSsidHistory(c, 4, nullptr, S, cb(), T); }},
        {"Wi-Fi bytes without a length", [&] { return hidCmdSendSetWifiCmd1_3(c, 0, kTwoBytes, S, cb(), T); }},
        {"Wi-Fi bytes missing", [&] { return hidCmdSendSetWifiCmd1_4(c, 2, nullptr, S, cb(), T); }},
        {"push without a URL", [&] { return hidCmdSendSetStreamPushStart(c, noUrl, S, cb(), T); }},
        {"push with a URL of 256 bytes", [&] { return hidCmdSendSetStreamPushStart(c, longUrl, S, cb(), T); }},
        {"automatic push without a URL", [&] { return hidCmdSendSetStreamPushStartAutoUrl(c, noUrl, S, cb(), T); }},
        {"clock without leading zeros", [&] { return hidCmdSendSetRtcTime(c, "2024-2-3 10:00:00", S, cb(), T); }},
        {"clock with a trailing line feed",
         [&] { return hidCmdSendSetRtcTime(c, "2024-02-03 10:00:00\n", S, cb(), T); }},
        {"clock with other digits",
         [&] { return hidCmdSendSetRtcTime(c, QString::fromUtf8("2024-02-03 10:00:0\xd9\xa3"), S, cb(), T); }},
    };
    // Built after the argument setup and just before the calls, so the warning counts below cover
    // only the refusal loop.
    tavro::test::LogCapture log;
    for (const auto &row : refusals) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.send(), -1);
    }
    // A refused call must not report through its callback; the counter stays at zero because SetUp
    // reset it.
    EXPECT_EQ(g_callbackCalls, 0);
    EXPECT_TRUE(device_->writtenReports().empty());
    // A refused connection says why, without the pass phrase.
    EXPECT_EQ(log.count(QtWarningMsg, "hidCmdSendSetConnWifi refused"), 3);
    // Searches the captured warnings for the 65-character phrase itself; none may contain it.
    EXPECT_EQ(log.count(QtWarningMsg, QString::fromStdString(psk65)), 0);

    // The largest a Wi-Fi network has still goes out.
    EXPECT_GT(hidCmdSendSetConnWifi(c, kZeroBssid, 32, 64, name32.c_str(), psk64.c_str(), S, cb(), T), 0);
    // Only this call reaches the device, because the refused calls wrote nothing.
    ASSERT_EQ(device_->commands().size(), 1u);
    // 104 bytes: six BSSID bytes, a name length and a phrase length, then 32 name bytes and 64
    // phrase bytes with no terminators.
    EXPECT_EQ(device_->commands()[0].payload.size(), 8u + 32 + 64);
}

// Sends the longest alias the builder accepts, then feeds a reply of the same size back through
// the query and the parser.
TEST_F(UsbHidCmdRequests, LongestAliasTravelsAndReadsBack)
{
    // 255 bytes and their length byte take eleven reports.
    const QString alias(255, QLatin1Char('x'));
    // The expected return is 352, eleven 32-byte reports, for a 256-byte payload plus the head.
    EXPECT_EQ(hidCmdSendSetDeviceAlias(ctrl_.get(), alias, S, cb(), T), 11 * 32);
    ASSERT_EQ(device_->commands().size(), 1u);
    // A length byte of 255 followed by the 255 letters, unchanged.
    EXPECT_EQ(device_->commands()[0].payload, cat({{255}, HidBytes(255, 'x')}));

    // The reply to the query is longer than a byte can count and still parses.
    device_->setReply({9, 0x01, 0x00, 0x10}, cat({{0x20}, HidBytes(255, 'x')}));
    // Collects what the synchronous query delivers, so the reply bytes can be handed to the
    // parser.
    std::vector<SyncResult> results;
    // Waits with 50 instead of T, because this call, unlike the table rows, must receive a reply.
    hidCmdSendGetDeviceAlias(ctrl_.get(), true, recorder(results), 50);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].ret, RetType::Success);
    // Set to zero first so that the check on 0x20 shows the parser wrote it.
    std::uint8_t code = 0;
    QString readBack;
    EXPECT_EQ(
        hidCmdParseGetDeviceAlias(results[0].bytes.data(), std::uint16_t(results[0].bytes.size()), code, readBack), 0);
    EXPECT_EQ(code, 0x20);
    EXPECT_EQ(readBack, alias);
}

// Checks that both clock helpers produce text the SetRtcTime pattern accepts, and that the UTC
// text is close to the current UTC time.
TEST(UsbHidCmdClock, TextsHaveTheClocksShape)
{
    // The same digit-only shape as the clock rows: four-digit year, then two digits for every
    // other field, anchored at both ends so that no extra characters can pass.
    const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    const QString local = currentRtcTimeString();
    const QString utc = currentRtcTimeStringUtc();
    EXPECT_TRUE(shape.match(local).hasMatch()) << local.toStdString();
    EXPECT_TRUE(shape.match(utc).hasMatch()) << utc.toStdString();
    // QDateTime::fromString reads the text as local time; if the text does not match the format,
    // the result is invalid.
    QDateTime parsed = QDateTime::fromString(utc, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Relabels the same fields as UTC without shifting them; otherwise secsTo would be off by the
    // local offset from UTC.
    parsed.setTimeSpec(Qt::UTC);
    // Allows two seconds for the time that passes between formatting the text and reading the
    // clock again.
    EXPECT_LE(std::llabs(parsed.secsTo(QDateTime::currentDateTimeUtc())), 2);
}
