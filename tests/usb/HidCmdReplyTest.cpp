// The reply parsers of the version-2 command families: one row per parser
// with the shortest reply it accepts, and the rules every row must keep:
// nothing shorter parses, another command's head does not parse, and the
// device-type bits count as the parser's head check says.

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

#include <functional>
#include <sstream>

using namespace hidtest;
using namespace VXHidCmdHelper;

namespace {
using P = const std::uint8_t *;
using L = std::uint16_t;
using Result = std::pair<int, std::string>;

// -- outputs as text, so that one table column holds them all

void put(std::ostream &os, std::uint8_t v)
{
    // Bytes print as numbers, not as characters.
    os << int(v);
}
void put(std::ostream &os, signed char v)
{
    // Signed bytes keep their sign, so 0xF4 prints as -12.
    os << int(v);
}
void put(std::ostream &os, bool v)
{
    // Prints true or false, the words the expected text uses for bool outputs.
    os << (v ? "true" : "false");
}
void put(std::ostream &os, std::uint16_t v)
{
    os << v;
}
void put(std::ostream &os, std::uint32_t v)
{
    os << v;
}
void put(std::ostream &os, int v)
{
    os << v;
}
void put(std::ostream &os, float v)
{
    // Default stream format, so 0.5 prints as "0.5" and 10.0 as "10".
    os << v;
}
void put(std::ostream &os, const QString &v)
{
    // Quoted, so an empty string shows as "" instead of vanishing from the text.
    os << '"' << v.toStdString() << '"';
}
void put(std::ostream &os, const SquareInfo &v)
{
    // Each field is widened to int so that byte fields print as numbers.
    os << '{' << int(v.x) << ',' << int(v.y) << ',' << int(v.w) << ',' << int(v.h) << '}';
}
void put(std::ostream &os, const HidHslColor &v)
{
    os << '(' << v.hue << ',' << int(v.saturation) << ',' << int(v.lightness) << ')';
}
void put(std::ostream &os, const SupportVideoParam &v)
{
    // One element of a supported-video list: size, rate, format and bitrate, e.g. "1920x1080@30 f7
    // b0".
    os << v.width << 'x' << v.height << '@' << int(v.fps) << " f" << v.format << " b" << v.bitrate;
}
void put(std::ostream &os, const SupportZoomParam &v)
{
    // As for video, with the zoom range and its kind in place of the bitrate.
    os << v.width << 'x' << v.height << '@' << int(v.fps) << " f" << v.format << " z" << v.zoomMin << '-' << v.zoomMax
       << " k" << int(v.zoomKind);
}
void put(std::ostream &os, const SdInfo &v)
{
    os << "mount " << int(v.isMount) << " fs " << int(v.fileSystem) << " total " << v.totalSpace << " used "
       << v.usedSpace;
}
void put(std::ostream &os, const SdRecordParam &v)
{
    os << "a" << int(v.audioFormat) << '/' << int(v.audioChannel) << '/' << v.audioBitrate << " v" << v.videoWidth
       << 'x' << v.videoHeight << '/' << v.videoBitrate << '/' << int(v.videoFps) << '/' << int(v.videoFormat);
}
void put(std::ostream &os, const StreamPushParam &v)
{
    os << "lens " << int(v.lensId) << " v" << int(v.videoFormat) << '/' << v.videoBitrate << '/' << v.videoWidth << 'x'
       << v.videoHeight << '/' << int(v.videoFps) << " a" << int(v.audioFormat) << '/' << v.audioBitrate << '/'
       << int(v.audioChannel) << '/' << v.audioSampleRate;
}
void put(std::ostream &os, const StaInfo &v)
{
    // The three reserved bytes run together with no separator, e.g. "r789"; the MAC follows byte
    // by byte.
    os << "sta " << int(v.sta) << " r" << int(v.reserved[0]) << int(v.reserved[1]) << int(v.reserved[2]) << " mac";
    for (auto b : v.mac)
        os << ' ' << int(b);
    // Only the first ssidLen bytes of the name are printed, so bytes beyond the reported length
    // never show.
    os << " \"" << std::string(reinterpret_cast<const char *>(v.ssid), v.ssidLen) << '"';
}
// Elements are joined by "; " inside brackets; an empty list prints as "[]".
template <typename T> void put(std::ostream &os, const QList<T> &list)
{
    os << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            os << "; ";
        put(os, list[i]);
    }
    os << ']';
}

// Turns a parser's return value and its outputs into one comparable pair, e.g. out(0, true,
// std::uint16_t(300)) gives {0, "true 300"}.
template <typename... T> Result out(int ret, const T &...values)
{
    std::ostringstream os;
    bool first = true;
    ((os << (first ? "" : " "), put(os, values), first = false), ...);
    return {ret, os.str()};
}

// A reply as the sender hands it over: the first report's header (fragment
// length of that report in byte 7), then the payload.
HidBytes reply(const HidBytes &head, const HidBytes &payload)
{
    // For head {9, 2, 0, 1} and 60 payload bytes this gives {9, 2, 0, 1, 0, 60, 0, 24} followed by
    // the payload, the shape the worker hands on.
    HidBytes bytes = head;
    // Byte 4 is 0, the index of a message's first report.
    bytes.push_back(0);
    // The total payload length, low byte first; a 300-byte payload gives 44, then 1.
    bytes.push_back(static_cast<std::uint8_t>(payload.size() & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    // At most 24 payload bytes fit in the first report, so byte 7 is the smaller of the total and
    // 24: 60 gives 24, 3 gives 3.
    bytes.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(payload.size(), 24)));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

HidBytes text(const char *s)
{
    // The terminating zero is not included.
    return HidBytes(s, s + std::strlen(s));
}

HidBytes cat(std::initializer_list<HidBytes> parts)
{
    // Joins byte vectors in order, for payloads built from a fixed part and text.
    HidBytes out;
    for (const auto &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// How a row's head is checked.
enum Check {
    Exact,  // type bits must be 0
    // Masked rows report the top three bits of byte 1: 0x41 gives 2, 0x21 gives 1, 0x69 gives 3,
    // 0x09 gives 0.
    Masked, // type bits ignored and reported
    One,    // the one-byte check: type bits ignored
    // The motor and gimbal rows of this kind carry 0x63 in byte 1, so their type bits already hold
    // 3.
    Type3,  // type bits must be 3
};

struct ReplyCase
{
    // Shown by SCOPED_TRACE when a row fails.
    const char *name;
    // Decides what the head test expects when type 1 is put into byte 1.
    Check check;
    // The four head bytes the reply starts with, before the four length bytes that reply() adds.
    HidBytes head;
    HidBytes payload;
    // Runs the parser on a buffer and length, starting each output from a fresh local, so any
    // output the parser leaves alone shows its starting value.
    std::function<Result(P, L)> parse;
    // The outputs as out() prints them for the whole reply.
    std::string expected;
    // Length below which the reply must be refused; 0: the whole reply.
    std::size_t shortest = 0;
};

// A stream-push record used after three leading bytes in the GetStreamPushAvInfo row;
// kPushRecordText is how put() prints it once parsed.
const HidBytes kPushRecord = {0x01, 0x02, 0x00, 0x09, 0x3D, 0x00, 0x80, 0x07, 0x38, 0x04, 0x1E,
                              0x03, 0x00, 0xF4, 0x01, 0x00, 0x02, 0x80, 0xBB, 0x00, 0x00};
const char *const kPushRecordText = "lens 1 v2/4000000/1920x1080/30 a3/128000/2/48000";

// clang-format off
const std::vector<ReplyCase> &replyTable()
{
    // One row per parser with its shortest full reply. Set commands mostly hand back a status
    // byte, here 0x20, printed as 32. Some rows pin byte order, their outputs coming in another
    // order than the payload. SetLightRgbSwitch reads {0x20, 3} as id 3 and code 32,
    // SetLightRgbBrightness reads {0x00, 0x03} as id 3 and code 0, and SetStreamPushCmd2 prints
    // its first byte last. A shortest length of 9 or 10 means the 8 header bytes plus one or two
    // payload bytes already parse.
    static const std::vector<ReplyCase> table = {
        // -- power
        {"SetPowerCmd0", One, {9, 0x00, 0, 0x00}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetPowerCmd0(d, l, v), v); }, "32"},
        {"GetBatteryLevel", Exact, {9, 0x00, 0, 0x01}, {77}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetBatteryLevel(d, l, v), v); }, "77"},
        {"SetAutoShutdownTime", One, {9, 0x00, 0, 0x02}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetAutoShutdownTime(d, l, v), v); }, "32"},
        {"GetAutoShutdownTime", Exact, {9, 0x00, 0, 0x03}, {0x02, 0x2C, 0x01}, [](P d, L l) { bool e = false; std::uint16_t m = 0; return out(hidCmdParseGetAutoShutdownTime(d, l, e, m), e, m); }, "true 300"},
        {"GetChargeSta", Exact, {9, 0x00, 0, 0x05}, {2}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetChargeSta(d, l, v), v); }, "2"},
        {"SetAutoPowerOn", One, {9, 0x00, 0, 0x06}, {0x40}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetAutoPowerOn(d, l, v), v); }, "64"},
        {"GetAutoPowerOn", Exact, {9, 0x00, 0, 0x07}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetAutoPowerOn(d, l, v), v); }, "1"},
        {"SetPowerCmd8", One, {9, 0x00, 0, 0x08}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetPowerCmd8(d, l, v), v); }, "32"},
        {"GetPowerCmd9", Exact, {9, 0x00, 0, 0x09}, {9}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetPowerCmd9(d, l, v), v); }, "9"},
        // -- system
        {"GetSn", Masked, {9, 0x41, 0, 0x03}, text("SN12"), [](P d, L l) { LibDeviceType_e t = 0; QString s; return out(hidCmdParseGetSn(d, l, t, s), t, s); }, "2 \"SN12\""},
        {"GetVer", Masked, {9, 0x21, 0, 0x04}, {0x03, 0x01}, [](P d, L l) { LibDeviceType_e t = 0; std::uint16_t v = 0; return out(hidCmdParseGetVer(d, l, t, v), t, v); }, "1 259"},
        {"SetFactoryReset", One, {9, 0x01, 0, 0x05}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetFactoryReset(d, l, v), v); }, "32"},
        {"GetFuncSta", Exact, {9, 0x01, 0, 0x08}, {1, 0, 1}, [](P d, L l) { std::uint32_t v = 99; return out(hidCmdParseGetFuncSta(d, l, v), v); }, "5", 9},
        {"SetDeviceVerUpd", One, {9, 0x01, 0, 0x0D}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetDeviceVerUpd(d, l, v), v); }, "32"},
        {"GetDeviceVer", Exact, {9, 0x01, 0, 0x0E}, cat({{0x20}, text("1.2.3")}), [](P d, L l) { std::uint8_t c = 0; QString v; return out(hidCmdParseGetDeviceVer(d, l, c, v), c, v); }, "32 \"1.2.3\""},
        {"SetDeviceAlias", One, {9, 0x01, 0, 0x0F}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetDeviceAlias(d, l, v), v); }, "32"},
        {"GetDeviceAlias", Exact, {9, 0x01, 0, 0x10}, cat({{0x20}, text("Cam")}), [](P d, L l) { std::uint8_t c = 0; QString a; return out(hidCmdParseGetDeviceAlias(d, l, c, a), c, a); }, "32 \"Cam\"", 9},
        {"SetDeviceMode", One, {9, 0x01, 1, 0x00}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetDeviceMode(d, l, v), v); }, "32"},
        {"GetDeviceMode", Exact, {9, 0x01, 1, 0x01}, {2}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetDeviceMode(d, l, v), v); }, "2"},
        // -- interaction and light
        {"SetPrivacyTriggerTime", One, {9, 0x02, 1, 0x00}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetPrivacyTriggerTime(d, l, v), v); }, "32"},
        {"GetPrivacyTriggerTime", Exact, {9, 0x02, 1, 0x01}, {0x58, 0x02, 0, 0}, [](P d, L l) { std::uint32_t v = 0; return out(hidCmdParseGetPrivacyTriggerTime(d, l, v), v); }, "600"},
        {"SetLightRgbSwitch", Exact, {9, 0x02, 2, 0x00}, {0x20, 3}, [](P d, L l) { std::uint8_t id = 0, c = 0; return out(hidCmdParseSetLightRgbSwitch(d, l, id, c), id, c); }, "3 32"},
        {"GetLightRgbSwitch", Exact, {9, 0x02, 2, 0x01}, {3, 2, 1, 1}, [](P d, L l) { std::uint8_t id = 9, r = 9, g = 9, b = 9; return out(hidCmdParseGetLightRgbSwitch(d, l, id, r, g, b), id, r, g, b); }, "3 2 1 1", 10},
        {"SetLightRgbColor", Exact, {9, 0x02, 2, 0x02}, {0x20, 1}, [](P d, L l) { std::uint8_t id = 0, c = 0; return out(hidCmdParseSetLightRgbColor(d, l, id, c), id, c); }, "1 32"},
        {"GetLightRgbColor", Exact, {9, 0x02, 2, 0x03}, {1, 10, 20, 30}, [](P d, L l) { std::uint8_t id = 0, r = 0, g = 0, b = 0; return out(hidCmdParseGetLightRgbColor(d, l, id, r, g, b), id, r, g, b); }, "1 10 20 30"},
        {"SetLightRgbBrightness", Exact, {9, 0x02, 2, 0x04}, {0x00, 0x03}, [](P d, L l) { std::uint8_t id = 9, c = 9; return out(hidCmdParseSetLightRgbBrightness(d, l, id, c), id, c); }, "3 0"},
        {"GetLightRgbBrightness", Exact, {9, 0x02, 2, 0x05}, {3, 80}, [](P d, L l) { std::uint8_t id = 0, v = 0; return out(hidCmdParseGetLightRgbBrightness(d, l, id, v), id, v); }, "3 80"},
        {"SetLightMode light first", Exact, {9, 0x02, 2, 0x06}, {0x03, 0x00}, [](P d, L l) { std::uint8_t id = 9, c = 9; return out(hidCmdParseSetLightMode(d, l, id, c), id, c); }, "3 0"},
        {"GetLightMode", Exact, {9, 0x02, 2, 0x07}, {3, 4}, [](P d, L l) { std::uint8_t id = 0, m = 0; return out(hidCmdParseGetLightMode(d, l, id, m), id, m); }, "3 4"},
        {"GetLightAdjustAllowSta", One, {9, 0x02, 2, 0x08}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetLightAdjustAllowSta(d, l, v), v); }, "1"},
        {"SetLightLimitBrightness", Exact, {9, 0x02, 2, 0x0B}, {0x20, 3}, [](P d, L l) { std::uint8_t id = 0, c = 0; return out(hidCmdParseSetLightLimitBrightness(d, l, id, c), id, c); }, "3 32"},
        {"GetLightLimitBrightness", Exact, {9, 0x02, 2, 0x0C}, {3, 90}, [](P d, L l) { std::uint8_t id = 0, v = 0; return out(hidCmdParseGetLightLimitBrightness(d, l, id, v), id, v); }, "3 90"},
        {"SetLightPaletteColor", Exact, {9, 0x02, 2, 0x0D}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetLightPaletteColor(d, l, v), v); }, "32"},
        {"GetLightPaletteColor", Exact, {9, 0x02, 2, 0x0E}, {0x2C, 0x01, 80, 50}, [](P d, L l) { std::uint16_t h = 0; std::uint8_t s = 0, li = 0; return out(hidCmdParseGetLightPaletteColor(d, l, h, s, li), h, s, li); }, "300 80 50"},
        {"SetLightColorType", Exact, {9, 0x02, 2, 0x0F}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetLightColorType(d, l, v), v); }, "32"},
        {"GetLightColorType", Exact, {9, 0x02, 2, 0x10}, {2}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetLightColorType(d, l, v), v); }, "2"},
        {"GetLightFavoriteColor", Exact, {9, 0x02, 2, 0x11}, {2, 0x2C, 0x01, 80, 50, 0x10, 0x00, 1, 2}, [](P d, L l) { QList<HidHslColor> v{{1, 1, 1}}; return out(hidCmdParseGetLightFavoriteColor(d, l, v), v); }, "[(300,80,50); (16,1,2)]", 9},
        {"SetLightFavoriteColorSave", Exact, {9, 0x02, 2, 0x12}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetLightFavoriteColorSave(d, l, v), v); }, "32"},
        {"SetLightFavoriteColorDel", Exact, {9, 0x02, 2, 0x13}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetLightFavoriteColorDel(d, l, v), v); }, "32"},
        {"SetKeyShortFunc", Exact, {9, 0x02, 4, 0x00}, {0x20, 1}, [](P d, L l) { std::uint8_t k = 0, c = 0; return out(hidCmdParseSetKeyShortFunc(d, l, k, c), k, c); }, "1 32"},
        {"GetKeyShortFunc", Exact, {9, 0x02, 4, 0x01}, {1, 5}, [](P d, L l) { std::uint8_t k = 0, f = 0; return out(hidCmdParseGetKeyShortFunc(d, l, k, f), k, f); }, "1 5"},
        // -- motor and gimbal
        {"SetMotorPos", Type3, {9, 0x63, 1, 0x00}, {1, 0x20}, [](P d, L l) { MotorType m = 0; std::uint8_t c = 0; return out(hidCmdParseSetMotorPos(d, l, m, c), m, c); }, "1 32"},
        {"GetMotorPos", Type3, {9, 0x63, 1, 0x01}, {3, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x00, 0x3F}, [](P d, L l) { MotorType m = 0; float a = 0, b = 0; return out(hidCmdParseGetMotorPos(d, l, m, a, b), m, a, b); }, "3 10 0.5"},
        {"SetMotorAxisValue", Type3, {9, 0x63, 1, 0x02}, {3, 0x20}, [](P d, L l) { MotorType m = 0; std::uint8_t c = 0; return out(hidCmdParseSetMotorAxisValue(d, l, m, c), m, c); }, "3 32"},
        {"GetMotorAxisValue", Type3, {9, 0x63, 1, 0x03}, {2, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x40}, [](P d, L l) { MotorType m = 0; float a = 0, b = 0; return out(hidCmdParseGetMotorAxisValue(d, l, m, a, b), m, a, b); }, "2 -1 2"},
        {"SetMotorPowerOnDefaultPosMode", One, {9, 0x03, 1, 0x13}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetMotorPowerOnDefaultPosMode(d, l, v), v); }, "32"},
        {"GetMotorPowerOnDefaultPosMode stored", Exact, {9, 0x03, 1, 0x14}, {1, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40},
         [](P d, L l) { std::uint8_t m = 0; float y = 9, p = 9, r = 9; return out(hidCmdParseGetMotorPowerOnDefaultPosMode(d, l, m, y, p, r), m, y, p, r); }, "1 1 2 3"},
        {"SetMotorPresetPosMode", One, {9, 0x03, 1, 0x15}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetMotorPresetPosMode(d, l, v), v); }, "32"},
        {"GetMotorPresetPosMode stored", Exact, {9, 0x03, 1, 0x16}, {2, 1, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40},
         [](P d, L l) { std::uint8_t i = 0, m = 0; float y = 9, p = 9, r = 9; return out(hidCmdParseGetMotorPresetPosMode(d, l, i, m, y, p, r), i, m, y, p, r); }, "2 1 1 2 3"},
        {"SetMotorDefaultPos", One, {9, 0x03, 1, 0x17}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetMotorDefaultPos(d, l, v), v); }, "32"},
        {"SetMotorPresetPos", One, {9, 0x03, 1, 0x18}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetMotorPresetPos(d, l, v), v); }, "32"},
        {"SetMotorRelativePos", Type3, {9, 0x63, 1, 0x19}, {2, 0x40}, [](P d, L l) { MotorType m = 0; std::uint8_t c = 0; return out(hidCmdParseSetMotorRelativePos(d, l, m, c), m, c); }, "2 64"},
        {"SetMotorRunning", Type3, {9, 0x63, 1, 0x20}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetMotorRunning(d, l, v), v); }, "32"},
        {"SetGimbalMode", Type3, {9, 0x63, 1, 0x25}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetGimbalMode(d, l, v), v); }, "32"},
        {"GetGimbalMode", Type3, {9, 0x63, 1, 0x26}, {2}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetGimbalMode(d, l, v), v); }, "2"},
        {"SetUnionRemote", One, {9, 0x03, 4, 0x03}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetUnionRemote(d, l, v), v); }, "32"},
        {"GetUnionRemote", Exact, {9, 0x03, 4, 0x04}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetUnionRemote(d, l, v), v); }, "1"},
        // -- video
        {"SetFocusMode", One, {9, 0x04, 0, 0x01}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetFocusMode(d, l, v), v); }, "32"},
        {"GetFocusMode user region", Exact, {9, 0x04, 0, 0x02}, {2, 10, 20, 100, 50}, [](P d, L l) { std::uint8_t m = 0; SquareInfo s; return out(hidCmdParseGetFocusMode(d, l, m, s), m, s); }, "2 {10,20,100,50}"},
        {"SetMeterMode", One, {9, 0x04, 0, 0x03}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetMeterMode(d, l, v), v); }, "32"},
        {"GetMeterMode other mode keeps the region", Exact, {9, 0x04, 0, 0x04}, {1, 10, 20, 100, 50}, [](P d, L l) { std::uint8_t m = 0; SquareInfo s{1, 2, 3, 4}; return out(hidCmdParseGetMeterMode(d, l, m, s), m, s); }, "1 {1,2,3,4}"},
        {"SetVideoCmd5", One, {9, 0x04, 0, 0x05}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetVideoCmd5(d, l, v), v); }, "32"},
        {"GetVideoCmd6", Exact, {9, 0x04, 0, 0x06}, {7}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetVideoCmd6(d, l, v), v); }, "7"},
        {"GetReverseSta", Exact, {9, 0x04, 0, 0x07}, {2, 1}, [](P d, L l) { std::uint8_t t = 0, s = 0; return out(hidCmdParseGetReverseSta(d, l, t, s), t, s); }, "2 1"},
        {"SetReverseSta", Exact, {9, 0x04, 0, 0x08}, {1, 0x20}, [](P d, L l) { std::uint8_t t = 0, c = 0; return out(hidCmdParseSetReverseSta(d, l, t, c), t, c); }, "1 32"},
        {"SetWbLockSta", One, {9, 0x04, 0, 0x09}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetWbLockSta(d, l, v), v); }, "32"},
        {"GetWbLockSta", Exact, {9, 0x04, 0, 0x0A}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetWbLockSta(d, l, v), v); }, "1"},
        {"SetEvLockSta", One, {9, 0x04, 0, 0x0B}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetEvLockSta(d, l, v), v); }, "32"},
        {"GetEvLockSta", Exact, {9, 0x04, 0, 0x0C}, {1, 0xFE, 0xFF, 0xFF, 0xFF}, [](P d, L l) { std::uint8_t k = 0; int v = 0; return out(hidCmdParseGetEvLockSta(d, l, k, v), k, v); }, "1 -2"},
        {"SetFocusLockSta", One, {9, 0x04, 0, 0x0D}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetFocusLockSta(d, l, v), v); }, "32"},
        {"GetFocusLockSta", Exact, {9, 0x04, 0, 0x0E}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetFocusLockSta(d, l, v), v); }, "1"},
        {"SetHdrSta", One, {9, 0x04, 0, 0x12}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetHdrSta(d, l, v), v); }, "32"},
        {"GetHdrSta", Exact, {9, 0x04, 0, 0x13}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetHdrSta(d, l, v), v); }, "1"},
        {"GetUvcSupportVideoParam", Exact, {9, 0x04, 0, 0x18}, {2, 0x80, 0x07, 0x38, 0x04, 3, 0, 0, 0, 7, 0, 0, 0, 0x00, 0x05, 0xD0, 0x02, 0, 0, 0, 0, 1, 0, 0, 0},
         [](P d, L l) { std::uint8_t n = 9; QList<SupportVideoParam> v; return out(hidCmdParseGetUvcSupportVideoParam(d, l, n, v), n, v); }, "2 [1920x1080@30 f7 b0; 1920x1080@60 f7 b0]"},
        {"SetMultiSpectral", One, {9, 0x04, 0, 0x19}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetMultiSpectral(d, l, v), v); }, "32"},
        {"GetMultiSpectral", Exact, {9, 0x04, 0, 0x1A}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetMultiSpectral(d, l, v), v); }, "1"},
        {"SetMultiSpectralFunc", One, {9, 0x04, 0, 0x1B}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetMultiSpectralFunc(d, l, v), v); }, "32"},
        {"GetMultiSpectralFunc", Exact, {9, 0x04, 0, 0x1C}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetMultiSpectralFunc(d, l, v), v); }, "1"},
        {"SetUvcVideoDir", One, {9, 0x04, 0, 0x1D}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetUvcVideoDir(d, l, v), v); }, "32"},
        {"GetUvcVideoDir", Exact, {9, 0x04, 0, 0x1E}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetUvcVideoDir(d, l, v), v); }, "1"},
        {"SetPowerLineMode", One, {9, 0x04, 0, 0x21}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetPowerLineMode(d, l, v), v); }, "32"},
        {"GetPowerLineMode", Exact, {9, 0x04, 0, 0x22}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetPowerLineMode(d, l, v), v); }, "1"},
        {"SetLut3dMode", One, {9, 0x04, 0, 0x27}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetLut3dMode(d, l, v), v); }, "32"},
        {"GetLut3dMode", Exact, {9, 0x04, 0, 0x28}, {3}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetLut3dMode(d, l, v), v); }, "3"},
        {"GetUvcSupportZoomParam", Exact, {9, 0x04, 0, 0x29}, {1, 0x00, 0x0F, 0x70, 0x08, 2, 0, 0, 0, 7, 0, 0, 0, 100, 0, 0x90, 0x01, 1},
         [](P d, L l) { std::uint8_t n = 9; QList<SupportZoomParam> v; return out(hidCmdParseGetUvcSupportZoomParam(d, l, n, v), n, v); }, "1 [3840x2160@60 f7 z100-400 k1]"},
        {"SetHdmiVideoDir", One, {9, 0x04, 0, 0x2A}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetHdmiVideoDir(d, l, v), v); }, "32"},
        {"GetHdmiVideoDir", Exact, {9, 0x04, 0, 0x2B}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetHdmiVideoDir(d, l, v), v); }, "1"},
        {"GetHdmiConnectStatus", Exact, {9, 0x04, 0, 0x2C}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetHdmiConnectStatus(d, l, v), v); }, "1"},
        {"SetWbFineTune", One, {9, 0x04, 0, 0x31}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetWbFineTune(d, l, v), v); }, "32"},
        {"GetWbFineTune", Exact, {9, 0x04, 0, 0x32}, {60}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetWbFineTune(d, l, v), v); }, "60"},
        {"SetLowLightSta", One, {9, 0x04, 0, 0x35}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetLowLightSta(d, l, v), v); }, "32"},
        {"GetLowLightSta", Exact, {9, 0x04, 0, 0x36}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetLowLightSta(d, l, v), v); }, "1"},
        {"SetVideoCmd1_0", One, {9, 0x04, 1, 0x00}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetVideoCmd1_0(d, l, v), v); }, "32"},
        {"GetVideoCmd1_1 enabled", Exact, {9, 0x04, 1, 0x01}, {1, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         [](P d, L l) { std::uint8_t e = 0; int a = 9, b = 9, c = 9; return out(hidCmdParseGetVideoCmd1_1(d, l, e, a, b, c), e, a, b, c); }, "1 1 2 -1"},
        {"SetObjectTrack", One, {9, 0x04, 1, 0x02}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetObjectTrack(d, l, v), v); }, "32"},
        {"GetObjectTrack tracking", Exact, {9, 0x04, 1, 0x03},
         {1, 7, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x3F},
         [](P d, L l) { std::uint8_t m = 0, id = 0; float x = 9, y = 9, w = 9, h = 9, c = 9; return out(hidCmdParseGetObjectTrack(d, l, m, id, x, y, w, h, c), m, id, x, y, w, h, c); }, "1 7 0.5 0.25 1 2 0.75"},
        {"SetObjectTrackReport", One, {9, 0x04, 1, 0x04}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetObjectTrackReport(d, l, v), v); }, "32"},
        {"GetObjectTrackReport", Exact, {9, 0x04, 1, 0x05}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetObjectTrackReport(d, l, v), v); }, "1"},
        {"SetGestureRecogSta", Exact, {9, 0x04, 2, 0x00}, {4, 0x20}, [](P d, L l) { std::uint8_t t = 0, c = 0; return out(hidCmdParseSetGestureRecogSta(d, l, t, c), t, c); }, "4 32"},
        {"GetGestureRecogSta", Exact, {9, 0x04, 2, 0x01}, {4, 1}, [](P d, L l) { std::uint8_t t = 0, e = 0; return out(hidCmdParseGetGestureRecogSta(d, l, t, e), t, e); }, "4 1"},
        // -- audio
        {"SetDenoiseSta", One, {9, 0x05, 0, 0x00}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetDenoiseSta(d, l, v), v); }, "32"},
        {"GetDenoiseSta", Exact, {9, 0x05, 0, 0x01}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetDenoiseSta(d, l, v), v); }, "1"},
        {"SetMicSwitch", One, {9, 0x05, 0, 0x02}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetMicSwitch(d, l, v), v); }, "32"},
        {"SetMusicMode", One, {9, 0x05, 0, 0x03}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetMusicMode(d, l, v), v); }, "32"},
        {"GetMusicMode", Exact, {9, 0x05, 0, 0x04}, {2}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetMusicMode(d, l, v), v); }, "2"},
        {"GetMicCur", Exact, {9, 0x05, 0, 0x05}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetMicCur(d, l, v), v); }, "1"},
        {"SetMicMuteSta", One, {9, 0x05, 0, 0x06}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetMicMuteSta(d, l, v), v); }, "32"},
        {"GetMicMuteSta", Exact, {9, 0x05, 0, 0x07}, {2}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetMicMuteSta(d, l, v), v); }, "2"},
        {"SetAudioAgcSta", One, {9, 0x05, 0, 0x08}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetAudioAgcSta(d, l, v), v); }, "32"},
        {"GetAudioAgcSta", Exact, {9, 0x05, 0, 0x09}, {1}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetAudioAgcSta(d, l, v), v); }, "1"},
        {"SetAudioInputGain", One, {9, 0x05, 0, 0x0A}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetAudioInputGain(d, l, v), v); }, "32"},
        {"GetAudioInputGain", Exact, {9, 0x05, 0, 0x0B}, {0xF4}, [](P d, L l) { signed char v = 0; return out(hidCmdParseGetAudioInputGain(d, l, v), v); }, "-12"},
        {"SetAudioCmd1_0", One, {9, 0x05, 1, 0x00}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetAudioCmd1_0(d, l, v), v); }, "32"},
        // -- Wi-Fi and stream push
        {"GetWifiCmd0", Exact, {9, 0x06, 0, 0x00}, {5}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetWifiCmd0(d, l, v), v); }, "5"},
        {"GetWifiList", Exact, {9, 0x06, 1, 0x00}, {0xA1, 0xA2, 60, 1, 0xB4, 0xB5, 0xB6, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 3, 'L', 'a', 'b'},
         [](P d, L l) {
             // Every byte of the entry starts as 0xEE, so a byte the parser does not write prints
             // as 238.
             std::uint8_t entry[kWifiListEntrySize];
             std::memset(entry, 0xEE, sizeof entry);
             const int r = hidCmdParseGetWifiList(d, l, entry);
             std::ostringstream os;
             // 18 bytes: the 17 the reply carries and one beyond them, whose 238 shows the parser
             // wrote nothing past the name.
             for (unsigned i = 0; i < 18; ++i)
                 os << (i ? " " : "") << int(entry[i]);
             return Result{r, os.str()};
         },
         "161 162 60 1 180 181 182 17 34 51 68 85 102 3 76 97 98 238"},
        {"SetConnWifi", Exact, {9, 0x06, 1, 0x01}, {0}, [](P d, L l) { std::uint8_t v = 9; return out(hidCmdParseSetConnWifi(d, l, v), v); }, "0"},
        {"SetWifiCmd1_3", One, {9, 0x06, 1, 0x03}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetWifiCmd1_3(d, l, v), v); }, "32"},
        {"SetWifiCmd1_4", One, {9, 0x06, 1, 0x04}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetWifiCmd1_4(d, l, v), v); }, "32"},
        {"GetWifiCmd1_7", Exact, {9, 0x06, 1, 0x07}, {4}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetWifiCmd1_7(d, l, v), v); }, "4"},
        {"SetWifiCmd1_8", One, {9, 0x06, 1, 0x08}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetWifiCmd1_8(d, l, v), v); }, "32"},
        {"GetSsidHistory connected", Exact, {9, 0x06, 1, 0x09}, {1, 3, 'p', 'w', 'd'},
         [](P d, L l) {
             // n goes in as the pass-phrase buffer size, 32, and comes back as the phrase's
             // length.
             std::uint8_t connected = 9, n = 32, psk[32] = {};
             const int r = hidCmdParseGetSsidHistory(d, l, connected, n, psk);
             // Prints exactly n bytes of the buffer.
             return out(r, connected, n, QString::fromLatin1(reinterpret_cast<const char *>(psk), n));
         },
         "1 3 \"pwd\""},
        {"GetStaInfo", Exact, {9, 0x06, 1, 0x0A},
         cat({{2, 7, 8, 9}, HidBytes(36, 0xEE), {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}, {3}, text("Lab")}),
         [](P d, L l) { StaInfo v; return out(hidCmdParseGetStaInfo(d, l, v), v); }, "sta 2 r789 mac 170 187 204 221 238 255 \"Lab\""},
        {"SetStreamPushStart", Exact, {9, 0x06, 2, 0x00}, {0x20, 4}, [](P d, L l) { std::uint8_t id = 0, c = 0; return out(hidCmdParseSetStreamPushStart(d, l, id, c), id, c); }, "4 32"},
        {"SetStreamPushStartAutoUrl", Exact, {9, 0x06, 2, 0x01}, cat({{0x20, 4, 10}, text("rtmp://h/a")}),
         [](P d, L l) { std::uint8_t id = 0, c = 0; QString u; return out(hidCmdParseSetStreamPushStartAutoUrl(d, l, id, u, c), id, u, c); }, "4 \"rtmp://h/a\" 32"},
        {"SetStreamPushCmd2", Exact, {9, 0x06, 2, 0x02}, {10, 11, 12}, [](P d, L l) { std::uint8_t a = 0, b = 0, c = 0; return out(hidCmdParseSetStreamPushCmd2(d, l, a, b, c), a, b, c); }, "11 12 10"},
        {"GetStreamPushCmd3", Exact, {9, 0x06, 2, 0x03}, {10, 11, 12}, [](P d, L l) { std::uint8_t a = 0, b = 0, c = 0; return out(hidCmdParseGetStreamPushCmd3(d, l, a, b, c), a, b, c); }, "10 11 12"},
        {"GetStreamPushCmd3 with URL", Exact, {9, 0x06, 2, 0x03}, cat({{0x20, 11, 12, 3}, text("r:/")}),
         [](P d, L l) { std::uint8_t a = 0, b = 0, s = 0; QString u; return out(hidCmdParseGetStreamPushCmd3(d, l, a, b, s, u), a, b, s, u); }, "11 12 32 \"r:/\""},
        {"GetStreamPushAvInfo", Exact, {9, 0x06, 2, 0x05}, cat({{0x20, 11, 12}, kPushRecord}),
         [](P d, L l) { std::uint8_t a = 0, b = 0, s = 0; StreamPushParam v; return out(hidCmdParseGetStreamPushAvInfo(d, l, a, b, s, v), a, b, s, v); },
         std::string("11 12 32 ") + kPushRecordText},
        // -- clock
        {"SetRtcTime", One, {9, 0x08, 1, 0x06}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetRtcTime(d, l, v), v); }, "32"},
        {"GetRtcTime", Exact, {9, 0x08, 1, 0x07}, cat({{0}, text("2024-05-06 07:08:09")}),
         [](P d, L l) { std::uint8_t s = 9; QString t; return out(hidCmdParseGetRtcTime(d, l, s, t), s, t); }, "0 \"2024-05-06 07:08:09\""},
        // -- upgrade handshake
        {"SetUpgradeStart", One, {9, 0x09, 0, 0x00}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetUpgradeStart(d, l, v), v); }, "32"},
        {"SetUpgradeTrigger", Masked, {9, 0x69, 0, 0x01}, {0x20}, [](P d, L l) { LibDeviceType_e t = 0; std::uint8_t c = 0; return out(hidCmdParseSetUpgradeTrigger(d, l, t, c), t, c); }, "3 32"},
        {"SetUpgradeEnd", Masked, {9, 0x09, 0, 0x04}, {0x20}, [](P d, L l) { LibDeviceType_e t = 9; std::uint8_t c = 0; return out(hidCmdParseSetUpgradeEnd(d, l, t, c), t, c); }, "0 32"},
        {"SetUpgradeFinish", One, {9, 0x09, 0, 0x05}, {0x20}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseSetUpgradeFinish(d, l, v), v); }, "32"},
        {"GetUpgradeCmd6", Exact, {9, 0x09, 0, 0x06}, {6}, [](P d, L l) { std::uint8_t v = 0; return out(hidCmdParseGetUpgradeCmd6(d, l, v), v); }, "6"},
        // -- SD card
        {"GetSdInfo", Exact, {9, 0x0A, 0, 0x00}, {5, 1, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0},
         [](P d, L l) { std::uint8_t lead = 0; SdInfo v; return out(hidCmdParseGetSdInfo(d, l, lead, v), lead, v); }, "5 mount 1 fs 2 total 4294967296 used 2147483648"},
        {"SetSdFormat", Exact, {9, 0x0A, 0, 0x01}, {0x40, 0x00}, [](P d, L l) { std::uint8_t id = 9, c = 0; return out(hidCmdParseSetSdFormat(d, l, id, c), id, c); }, "0 64"},
        {"SetSdRecordInfo", Exact, {9, 0x0A, 0, 0x02}, {0x20, 1}, [](P d, L l) { std::uint8_t id = 0, c = 0; return out(hidCmdParseSetSdRecordInfo(d, l, id, c), id, c); }, "1 32"},
        {"GetSdRecordInfo", Exact, {9, 0x0A, 0, 0x03}, {0x07, 0x02, 0x02, 0x00, 0xF4, 0x01, 0x00, 0x80, 0x07, 0x38, 0x04, 0x00, 0x12, 0x7A, 0x00, 0x1E, 0x01},
         [](P d, L l) { std::uint8_t lead = 0; SdRecordParam v; return out(hidCmdParseGetSdRecordInfo(d, l, lead, v), lead, v); }, "7 a2/2/128000 v1920x1080/8000000/30/1"},
        {"SetSdRecordSta", Exact, {9, 0x0A, 0, 0x04}, {0x20, 0}, [](P d, L l) { std::uint8_t id = 9, c = 0; return out(hidCmdParseSetSdRecordSta(d, l, id, c), id, c); }, "0 32"},
        {"GetSdRecordSta", Exact, {9, 0x0A, 0, 0x05}, {0, 2}, [](P d, L l) { std::uint8_t lead = 9; bool s = false; return out(hidCmdParseGetSdRecordSta(d, l, lead, s), lead, s); }, "0 true"},
        {"GetSdRecordErrInfo", Exact, {9, 0x0A, 0, 0x06}, {0, 1}, [](P d, L l) { std::uint8_t lead = 9, e = 0; return out(hidCmdParseGetSdRecordErrInfo(d, l, lead, e), lead, e); }, "0 1"},
        {"GetSdRecordRunDuration", Exact, {9, 0x0A, 0, 0x07}, {0, 0x10, 0x0E, 0, 0}, [](P d, L l) { std::uint8_t lead = 9; int v = 0; return out(hidCmdParseGetSdRecordRunDuration(d, l, lead, v), lead, v); }, "0 3600"},
        {"SetSdRecordSegmentDuration", Exact, {9, 0x0A, 0, 0x08}, {0x20, 0}, [](P d, L l) { std::uint8_t id = 9, c = 0; return out(hidCmdParseSetSdRecordSegmentDuration(d, l, id, c), id, c); }, "0 32"},
        {"GetSdRecordSegmentDuration", Exact, {9, 0x0A, 0, 0x09}, {0, 0x58, 0x02}, [](P d, L l) { std::uint8_t lead = 9; std::uint16_t v = 0; return out(hidCmdParseGetSdRecordSegmentDuration(d, l, lead, v), lead, v); }, "0 600"},
        {"GetSdRecordSupportVideoParam", Exact, {9, 0x0A, 0, 0x0A}, {0, 1, 0x00, 0x05, 0xD0, 0x02, 25, 0x00, 0x12, 0x7A, 0x00},
         [](P d, L l) { std::uint8_t lead = 9, n = 0; QList<SupportVideoParam> v; return out(hidCmdParseGetSdRecordSupportVideoParam(d, l, lead, n, v), lead, n, v); }, "0 1 [1280x720@25 f0 b8000000]"},
    };
    return table;
}
// clang-format on

Result parse(const ReplyCase &row, const HidBytes &bytes, std::size_t len)
{
    // The length is narrowed to the parsers' 16-bit length type.
    return row.parse(bytes.data(), static_cast<L>(len));
}
} // namespace

// Each row's full reply must parse with 0 and yield exactly the expected outputs.
TEST(UsbHidCmdReplies, EveryParserReadsItsShortestReply)
{
    for (const auto &row : replyTable()) {
        SCOPED_TRACE(row.name);
        const HidBytes bytes = reply(row.head, row.payload);
        const auto [ret, outputs] = parse(row, bytes, bytes.size());
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(outputs, row.expected);
    }
}

TEST(UsbHidCmdReplies, EveryFieldIsCheckedAgainstTheLength)
{
    for (const auto &row : replyTable()) {
        SCOPED_TRACE(row.name);
        const HidBytes bytes = reply(row.head, row.payload);
        // Without a shortest length every strict prefix of the reply must fail; with one of 9,
        // only lengths 0 to 8 must fail.
        const std::size_t shortest = row.shortest ? row.shortest : bytes.size();
        for (std::size_t len = 0; len < shortest; ++len) {
            // A copy of exactly that length, so that reading past it is reading
            // past the allocation.
            const HidBytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(len));
            EXPECT_EQ(parse(row, cut, len).first, -1) << "length " << len;
        }
        // A null buffer fails even with the full length.
        EXPECT_EQ(row.parse(nullptr, static_cast<L>(bytes.size())).first, -1);
    }
}

TEST(UsbHidCmdReplies, HeadsAreCheckedAsEachCommandSays)
{
    for (const auto &row : replyTable()) {
        SCOPED_TRACE(row.name);
        const HidBytes bytes = reply(row.head, row.payload);

        // Flipping bit 0x40 of byte 0, 2 or 3 names another report or command, which the parser
        // must refuse.
        for (std::size_t byte : {0u, 2u, 3u}) {
            HidBytes other = bytes;
            other[byte] ^= 0x40;
            EXPECT_EQ(parse(row, other, other.size()).first, -1) << "byte " << byte;
        }
        HidBytes otherModule = bytes;
        // 0x10 lies in the low five bits of byte 1, outside the type bits, so every kind of check
        // must refuse it.
        otherModule[1] ^= 0x10;
        EXPECT_EQ(parse(row, otherModule, otherModule.size()).first, -1);

        // Type 1 in place of the type the command was sent with.
        HidBytes typed = bytes;
        // Keeps the low five bits and sets the top three to 1: 0x63 becomes 0x23, 0x01 becomes
        // 0x21.
        typed[1] = static_cast<std::uint8_t>((typed[1] & 0x1f) | 0x20);
        // Exact and Type3 refuse a type they did not send; Masked and One accept it.
        const int expected = row.check == Exact || row.check == Type3 ? -1 : 0;
        EXPECT_EQ(parse(row, typed, typed.size()).first, expected);
        // A Type3 reply with its type bits cleared, 0x63 becoming 0x03, must fail as well.
        if (row.check == Type3) {
            HidBytes untyped = bytes;
            untyped[1] &= 0x1f;
            EXPECT_EQ(parse(row, untyped, untyped.size()).first, -1);
        }
    }
}

namespace {
// A reply outside the shortest-reply pattern, with its whole expected result.
struct SpecialCase
{
    const char *name;
    HidBytes head;
    HidBytes payload;
    std::function<Result(P, L)> parse;
    // Return value and printed outputs together; outputs the parser left alone show the value they
    // started with.
    Result expected;
};

HidBytes favorites(std::uint8_t count, std::size_t entries)
{
    // count is what the reply announces, and entries may differ from it. Entry i holds hue 10 + i
    // in two bytes, high byte 0, then saturation 20 + i and lightness 30 + i, so entry 0 prints
    // (10,20,30).
    HidBytes payload{count};
    for (std::size_t i = 0; i < entries; ++i)
        payload.insert(payload.end(), {std::uint8_t(10 + i), 0, std::uint8_t(20 + i), std::uint8_t(30 + i)});
    return payload;
}

HidBytes scanEntry(std::uint8_t nameLen)
{
    // One scan entry: 13 fixed bytes, the name length as byte 13, then that many 'n' bytes.
    return cat({{0, 0, 50, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, nameLen}, HidBytes(nameLen, 'n')});
}

HidBytes autoUrlReply(std::uint8_t urlLen)
{
    // Status 0x20, id 1, the URL length, then a URL of that many 'u' bytes.
    return cat({{0x20, 1, urlLen}, HidBytes(urlLen, 'u')});
}

Result favoritesOf(P d, L l)
{
    // The list starts with one element; the favourite parser replaces the contents, so (9,9,9)
    // never appears in a result.
    QList<HidHslColor> v{{9, 9, 9}};
    return out(hidCmdParseGetLightFavoriteColor(d, l, v), v);
}

Result history(P d, L l)
{
    std::uint8_t connected = 9, n = 32, psk[32];
    // The buffer starts as 0xEE and n as its size, 32, so a refused or absent phrase leaves psk[0]
    // at 238 and n at 32.
    std::memset(psk, 0xEE, sizeof psk);
    const int r = hidCmdParseGetSsidHistory(d, l, connected, n, psk);
    return out(r, connected, n, psk[0]);
}

Result autoUrl(P d, L l)
{
    std::uint8_t id = 9, c = 9;
    // url starts as "old", 3 characters, and id and status as 9, so a refused URL prints "9 3 9".
    QString url = "old";
    const int r = hidCmdParseSetStreamPushStartAutoUrl(d, l, id, url, c);
    return out(r, id, int(url.size()), c);
}

// clang-format off
const std::vector<SpecialCase> &specialTable()
{
    // Worked cases: a 33-byte network or station name is refused and a 32-byte one accepted,
    // entry[45], at 13 + 32, being the name's last 'n', 110. URLs of 9 or 129 bytes are refused
    // and 128 accepted, and a 40-byte phrase for a 32-byte buffer returns -2. An empty answer
    // zeroes the power-on position and the tracking data but leaves the preset position at 9. A
    // cut-short tracking reply writes nothing, while a cut-short power-on position still writes
    // its mode.
    static const std::vector<SpecialCase> table = {
        {"alias the device failed to read", {9, 0x01, 0, 0x10}, {0x40, 'x'},
         [](P d, L l) { std::uint8_t c = 0; QString a = "old"; return out(hidCmdParseGetDeviceAlias(d, l, c, a), c, a); }, {-1, "64 \"old\""}},
        {"empty alias", {9, 0x01, 0, 0x10}, {0x20},
         [](P d, L l) { std::uint8_t c = 0; QString a = "old"; return out(hidCmdParseGetDeviceAlias(d, l, c, a), c, a); }, {0, "32 \"\""}},
        {"version the device failed to read", {9, 0x01, 0, 0x0E}, {0x40},
         [](P d, L l) { std::uint8_t c = 0; QString v = "old"; return out(hidCmdParseGetDeviceVer(d, l, c, v), c, v); }, {0, "64 \"0.0.0\""}},
        {"favourites announcing more than they hold", {9, 0x02, 2, 0x11}, favorites(3, 2), favoritesOf, {0, "[(10,20,30); (11,21,31)]"}},
        {"no favourites", {9, 0x02, 2, 0x11}, favorites(0, 0), favoritesOf, {0, "[]"}},
        {"light switches of a short reply", {9, 0x02, 2, 0x01}, {3, 1},
         [](P d, L l) { std::uint8_t id = 9, r = 9, g = 9, b = 9; return out(hidCmdParseGetLightRgbSwitch(d, l, id, r, g, b), id, r, g, b); }, {0, "3 1 0 0"}},
        {"no stored power-on position", {9, 0x03, 1, 0x14}, {0},
         [](P d, L l) { std::uint8_t m = 9; float y = 9, p = 9, r = 9; return out(hidCmdParseGetMotorPowerOnDefaultPosMode(d, l, m, y, p, r), m, y, p, r); }, {0, "0 0 0 0"}},
        {"stored power-on position cut short", {9, 0x03, 1, 0x14}, {1, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40},
         [](P d, L l) { std::uint8_t m = 9; float y = 9, p = 9, r = 9; return out(hidCmdParseGetMotorPowerOnDefaultPosMode(d, l, m, y, p, r), m, y, p, r); }, {-1, "1 9 9 9"}},
        {"preset without a position", {9, 0x03, 1, 0x16}, {2, 0},
         [](P d, L l) { std::uint8_t i = 9, m = 9; float y = 9, p = 9, r = 9; return out(hidCmdParseGetMotorPresetPosMode(d, l, i, m, y, p, r), i, m, y, p, r); }, {0, "2 0 9 9 9"}},
        {"no tracking data", {9, 0x04, 1, 0x03}, {0},
         [](P d, L l) { std::uint8_t m = 9, id = 9; float x = 9, y = 9, w = 9, h = 9, c = 9; return out(hidCmdParseGetObjectTrack(d, l, m, id, x, y, w, h, c), m, id, x, y, w, h, c); }, {0, "0 0 0 0 0 0 0"}},
        {"tracking data cut short", {9, 0x04, 1, 0x03}, cat({{1, 7}, HidBytes(19, 0)}),
         [](P d, L l) { std::uint8_t m = 9, id = 9; float x = 9, y = 9, w = 9, h = 9, c = 9; return out(hidCmdParseGetObjectTrack(d, l, m, id, x, y, w, h, c), m, id, x, y, w, h, c); }, {-1, "9 9 9 9 9 9 9"}},
        {"three values switched off", {9, 0x04, 1, 0x01}, {0},
         [](P d, L l) { std::uint8_t e = 9; int a = 9, b = 9, c = 9; return out(hidCmdParseGetVideoCmd1_1(d, l, e, a, b, c), e, a, b, c); }, {0, "0 0 0 0"}},
        {"network name of 33 bytes", {9, 0x06, 1, 0x00}, scanEntry(33),
         [](P d, L l) { std::uint8_t entry[64] = {}; return out(hidCmdParseGetWifiList(d, l, entry), entry[13]); }, {-1, "0"}},
        {"network name of 32 bytes", {9, 0x06, 1, 0x00}, scanEntry(32),
         [](P d, L l) { std::uint8_t entry[kWifiListEntrySize] = {}; return out(hidCmdParseGetWifiList(d, l, entry), entry[13], entry[45]); }, {0, "32 110"}},
        {"pass phrase larger than the buffer", {9, 0x06, 1, 0x09}, cat({{1, 40}, HidBytes(40, 'p')}), history, {-2, "1 32 238"}},
        {"network never connected", {9, 0x06, 1, 0x09}, {0}, history, {0, "0 32 238"}},
        {"station name of 33 bytes", {9, 0x06, 1, 0x0A}, cat({HidBytes(46, 0), {33}, HidBytes(33, 'n')}),
         [](P d, L l) { StaInfo v; v.sta = 9; return out(hidCmdParseGetStaInfo(d, l, v), v.sta); }, {-1, "9"}},
        {"URL of 9 bytes", {9, 0x06, 2, 0x01}, autoUrlReply(9), autoUrl, {-1, "9 3 9"}},
        {"URL of 129 bytes", {9, 0x06, 2, 0x01}, autoUrlReply(129), autoUrl, {-1, "9 3 9"}},
        {"URL of 128 bytes", {9, 0x06, 2, 0x01}, autoUrlReply(128), autoUrl, {0, "1 128 32"}},
        {"push state without a URL", {9, 0x06, 2, 0x03}, {0x40, 1, 2},
         [](P d, L l) { std::uint8_t a = 9, b = 9, s = 9; QString u = "old"; return out(hidCmdParseGetStreamPushCmd3(d, l, a, b, s, u), a, b, s, u); }, {0, "1 2 64 \"old\""}},
        {"stream information refused", {9, 0x06, 2, 0x05}, {0x40, 1, 2},
         [](P d, L l) { std::uint8_t a = 9, b = 9, s = 9; StreamPushParam v; v.lensId = 9; return out(hidCmdParseGetStreamPushAvInfo(d, l, a, b, s, v), a, b, s, v.lensId); }, {0, "1 2 64 9"}},
        {"device without a time", {9, 0x08, 1, 0x07}, {1},
         [](P d, L l) { std::uint8_t s = 9; QString t = "old"; return out(hidCmdParseGetRtcTime(d, l, s, t), s, t); }, {0, "1 \"old\""}},
    };
    return table;
}
// clang-format on
} // namespace

TEST(UsbHidCmdReplies, RepliesThatChangeTheShapeOfTheOutputs)
{
    // Each special reply is compared whole, return value and printed outputs at once.
    for (const auto &row : specialTable()) {
        SCOPED_TRACE(row.name);
        const HidBytes bytes = reply(row.head, row.payload);
        EXPECT_EQ(row.parse(bytes.data(), L(bytes.size())), row.expected);
    }
}

// -- the lists of supported parameters

namespace {
// The shape of one supported-parameter list reply, enough to build replies of any length.
struct ListKind
{
    const char *name;
    HidBytes head;
    std::size_t leading; // payload bytes before the entries
    // Bytes per entry in the payload.
    std::size_t entryLen;
    // With the 8 header bytes: video needs 8 + 1 + 21 × 12 = 261 bytes where 20 entries need 249;
    // zoom needs 8 + 1 + 15 × 17 = 264; the SD card list needs 8 + 2 + 28 × 9 = 262.
    std::size_t beyondOneByte; // the least entries whose reply no byte can count
    // (result, elements in the list, count reported by the parser)
    std::function<std::tuple<int, qsizetype, int>(P, L)> parse;
};

// Every entry supports 30 fps only; the SD card list has one rate per entry.
HidBytes listReply(const ListKind &kind, std::size_t entries)
{
    // The leading bytes are zero except the last, which holds the entry count.
    HidBytes payload(kind.leading, 0);
    payload[kind.leading - 1] = static_cast<std::uint8_t>(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        HidBytes entry(kind.entryLen, 0);
        // A distinct first byte for each entry.
        entry[0] = static_cast<std::uint8_t>(i + 1);
        // Byte 4 is a rate mask for the lists with one leading byte, 1 selecting a single rate,
        // and the rate itself, 30, for the SD card list.
        entry[4] = kind.leading == 1 ? 1 : 30;
        payload.insert(payload.end(), entry.begin(), entry.end());
    }
    return reply(kind.head, payload);
}

const std::vector<ListKind> &listKinds()
{
    // Each parse starts its list with one default element and its count at 99, so the results show
    // what was appended and what was reported.
    static const std::vector<ListKind> kinds = {
        {"video",
         {9, 0x04, 0, 0x18},
         1,
         12,
         21,
         [](P d, L l) {
             std::uint8_t added = 99;
             QList<SupportVideoParam> list(1);
             const int r = hidCmdParseGetUvcSupportVideoParam(d, l, added, list);
             return std::tuple{r, list.size(), int(added)};
         }},
        {"zoom",
         {9, 0x04, 0, 0x29},
         1,
         17,
         15,
         [](P d, L l) {
             std::uint8_t added = 99;
             QList<SupportZoomParam> list(1);
             const int r = hidCmdParseGetUvcSupportZoomParam(d, l, added, list);
             return std::tuple{r, list.size(), int(added)};
         }},
        {"SD card",
         {9, 0x0A, 0, 0x0A},
         2,
         9,
         28,
         [](P d, L l) {
             std::uint8_t lead = 0, count = 99;
             QList<SupportVideoParam> list(1);
             // The SD card parser also returns the leading byte, which these tests leave
             // unchecked.
             const int r = hidCmdParseGetSdRecordSupportVideoParam(d, l, lead, count, list);
             return std::tuple{r, list.size(), int(count)};
         }},
    };
    return kinds;
}
} // namespace

TEST(UsbHidCmdLists, ShortExactAndOverlongReplies)
{
    for (const auto &kind : listKinds()) {
        SCOPED_TRACE(kind.name);
        const HidBytes three = listReply(kind, 3);
        // Elements are appended to what the list holds.
        EXPECT_EQ(kind.parse(three.data(), L(three.size())), std::tuple(0, qsizetype(4), 3));

        HidBytes overlong = three;
        overlong.push_back(0);
        // One byte more than the entries account for is refused.
        EXPECT_EQ(std::get<0>(kind.parse(overlong.data(), L(overlong.size()))), -1);
        // A refused reply appends nothing: the default element is all the list holds.
        EXPECT_EQ(std::get<1>(kind.parse(overlong.data(), L(overlong.size()))), 1);
        // One byte short is refused too.
        EXPECT_EQ(std::get<0>(kind.parse(three.data(), L(three.size() - 1))), -1);

        const HidBytes none = listReply(kind, 0);
        // No entries: success, a count of 0 and the list untouched.
        EXPECT_EQ(kind.parse(none.data(), L(none.size())), std::tuple(0, qsizetype(1), 0));

        // Lists too long for a one-byte length parse all the same.
        const HidBytes many = listReply(kind, kind.beyondOneByte);
        // The reply needs more than one length byte, so only the two-byte length lets it parse.
        ASSERT_GT(many.size(), 255u);
        EXPECT_EQ(kind.parse(many.data(), L(many.size())),
                  std::tuple(0, qsizetype(1 + kind.beyondOneByte), int(kind.beyondOneByte)));
    }
}

TEST(UsbHidCmdLists, TheCountOfAddedElementsStopsAtItsLargestValue)
{
    // 200 entries with both rates: 400 elements, more than one byte counts.
    HidBytes payload{200};
    for (int i = 0; i < 200; ++i)
        payload.insert(payload.end(), {0x80, 0x07, 0x38, 0x04, 3, 0, 0, 0, 1, 0, 0, 0});
    const HidBytes bytes = reply({9, 0x04, 0, 0x18}, payload);
    std::uint8_t added = 0;
    QList<SupportVideoParam> list;
    ASSERT_EQ(hidCmdParseGetUvcSupportVideoParam(bytes.data(), L(bytes.size()), added, list), 0);
    EXPECT_EQ(list.size(), 400);
    // The count saturates at 255 while all 400 elements are still appended.
    EXPECT_EQ(added, 255);
}

TEST(UsbHidCmdLists, EachSupportedRateIsOneElement)
{
    // Masks 3 and 0: both rates of the first entry, nothing of the second.
    HidBytes payload{2};
    payload.insert(payload.end(), {0x80, 0x07, 0x38, 0x04, 3, 0, 0, 0, 1, 0, 0, 0});
    payload.insert(payload.end(), {0x00, 0x05, 0xD0, 0x02, 0, 0, 0, 0, 1, 0, 0, 0});
    const HidBytes bytes = reply({9, 0x04, 0, 0x18}, payload);
    std::uint8_t added = 0;
    QList<SupportVideoParam> list;
    ASSERT_EQ(hidCmdParseGetUvcSupportVideoParam(bytes.data(), L(bytes.size()), added, list), 0);
    // Counts elements, one per supported rate, not entries.
    EXPECT_EQ(added, 2);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], (SupportVideoParam{1920, 1080, 30, 0, 1}));
    EXPECT_EQ(list[1], (SupportVideoParam{1920, 1080, 60, 0, 1}));
}
