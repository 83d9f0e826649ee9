// The HID configuration manager's reply parser: replies of simulated cameras
// of both protocol versions reach the registry, the settings store, the
// manager's signals and the follow-up queries they trigger.

#include "HidConfigTestSupport.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/tool/utils/VersionUtils.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdPower.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSdCard.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdV1System.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

using namespace hid_test;
using namespace VXHidCmdHelper;
using detail::Payload;

namespace {

// Upper bound for every QTest::qWaitFor on a reply that travels through the simulated device's
// event loop. qWaitFor returns as soon as its condition holds, so the bound is only reached when
// an expectation fails.
constexpr int kRepliesWaitMs = 10000;

// A reassembled version-2 reply: the header of its first report, then the
// whole payload. `type` goes into bits 5-7 of the module byte.
QByteArray reply(const VXHidCmdV2Head &head, const std::vector<std::uint8_t> &payload, int type = 0)
{
    // Header layout: byte 0 report id, byte 1 module with the type bits, byte 2 sub, byte 3 id,
    // byte 4 zero, bytes 5-6 the total payload length low byte first, byte 7 the first fragment's
    // length. Example: a 281-byte payload gives 0x19, 0x01 in bytes 5-6 and min(281,
    // kFragmentPayload) in byte 7.
    const auto n = payload.size();
    QByteArray bytes;
    bytes.append(char(head.reportId));
    // The shift binds tighter than the OR, so module 1 with type 2 gives 0x41. The char cast keeps
    // only 8 bits, so type bits above bit 7 are lost.
    bytes.append(char(head.module | type << 5));
    bytes.append(char(head.sub));
    bytes.append(char(head.id));
    bytes.append(char(0));
    bytes.append(char(n & 0xFF));
    bytes.append(char(n >> 8 & 0xFF));
    bytes.append(char(std::min<std::size_t>(n, kFragmentPayload)));
    // The payload is appended whole and is not split into reports, because parseHidResponse is
    // handed an already reassembled buffer.
    bytes.append(reinterpret_cast<const char *>(payload.data()), qsizetype(n));
    return bytes;
}

QByteArray reply(const VXHidCmdV2Head &head, std::initializer_list<int> payload = {}, int type = 0)
{
    // Each int is narrowed to one byte, so 256 would arrive as 0. The empty default builds a
    // header-only reply of 8 bytes.
    std::vector<std::uint8_t> bytes;
    for (int byte : payload)
        bytes.push_back(std::uint8_t(byte));
    return reply(head, bytes, type);
}

QByteArray reply(const VXHidCmdV2Head &head, const Payload &payload, int type = 0)
{
    // Forwards the bytes that Payload has accumulated, so typed fields can be mixed with single
    // bytes.
    return reply(head, payload.data(), type);
}

// A version-1 reply: 7 header bytes (big-endian total length), then the
// payload.
QByteArray replyV1(const VXHidCmdV1Head &head, std::initializer_list<int> payload)
{
    // Bytes 4-5 carry the length high byte first. Byte 6 takes the low byte again through the char
    // cast, so a 3-byte payload gives 00 03 03.
    QByteArray bytes;
    bytes.append(char(head.reportId));
    bytes.append(char(head.group));
    bytes.append(char(head.id));
    bytes.append(char(0));
    bytes.append(char(payload.size() >> 8));
    bytes.append(char(payload.size() & 0xFF));
    bytes.append(char(payload.size()));
    for (int byte : payload)
        bytes.append(char(byte));
    return bytes;
}

// Fixture helpers: parse feeds bytes to the manager as if they came from the camera, and the
// static readers pull that camera's record back out of the registry.
class HidReplies : public HidConfigTest
{
protected:
    void parse(const Camera &camera, const QByteArray &bytes, const QString &extra = {})
    {
        // The length passed is the buffer's own size, so data and length always agree here; the
        // unknown-heads case calls parseHidResponse directly to make them differ.
        hid().parseHidResponse(camera.key, extra, bytes, std::uint16_t(bytes.size()));
    }

    // Dereferences the lookup result without a check, so it is used only with keys the bed has
    // added.
    static VideoDeviceInfo record(const Camera &camera) { return *registry().getVideoDeviceByKey(camera.key); }
    static DeviceCtrlConfig ctrl(const Camera &camera)
    {
        // Falls back to a default config when none is stored, so field checks compare against the
        // defaults instead of failing.
        return record(camera).getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
    }
    static QJsonObject ctrlJson(const Camera &camera)
    {
        const auto config = record(camera).getDeviceCtrlConfig();
        // With no stored config this yields an empty object, so "key absent" and "no config at
        // all" look the same to the row checks.
        return config ? config->toJson() : QJsonObject();
    }
    static QJsonObject fillLight(const Camera &camera)
    {
        // toObject on a missing key yields an empty object, so light checks on a device without a
        // fill light read default values.
        return ctrlJson(camera).value(QStringLiteral("fillLightConfig")).toObject();
    }
};

// A reply and what it leaves in the device's control settings (a key of
// their JSON form; an undefined value: the key stays absent) and which
// queries it sends.
struct StoreRow
{
    const char *what;
    QByteArray reply;
    const char *key;
    QJsonValue expected;
    // The exact ordered list of commands the bed recorded after the reply; an empty list asserts
    // that nothing was sent.
    QStringList followUps;
};

} // namespace

// --- dispatch ----------------------------------------------------------------

TEST_F(HidReplies, TheChipTypeBitsNeverTakePartInTheDispatch)
{
    // Device type 0xFC is used throughout as a plain version-2 camera.
    const Camera camera = bed().add(0xFC, "AAA");
    // Module 1 with chip type 1: a version reply of chip 1.
    parse(camera, reply(CMD_GET_VER_VAL, {0x03, 0x12}, 1));
    const auto firmware = record(camera).getFirmwareConfig();
    ASSERT_TRUE(firmware);
    EXPECT_EQ(firmware->getVersion(1), firmwareVersionToString(0x1203));
    EXPECT_EQ(log.count(QtInfoMsg, "VXHidCmdHelper::CMD_GET_VER_VAL success.hidDeviceType:1| ver:4611| ret:0"), 1);

    // The device's own report of changed UVC arguments, from its chip 1.
    parse(camera, reply(CMD_REPORT_UVC_ARGS_CHANGED_VAL, {1}, 1));
    EXPECT_EQ(log.count(QtInfoMsg, "[UvcLoadTrace] HID uvc-args-changed report, deviceKey: " + camera.key), 1);
}

TEST_F(HidReplies, TheCalibrationReportSucceedsOnlyWithTheSuccessCodeAndIsNeverReadPastItsEnd)
{
    const auto cameras = bed().add({{0xFC, "V2"}, {0xE6, "OLD"}});
    QSignalSpy calibrated(&hid(), &HidConfigManage::sigWBCalibrateOver);
    struct Case
    {
        const char *what;
        int code;
        int size;
        bool success;
    };
    // A full report is 12 bytes. Cutting it at 10 ends inside the second 16-bit value.
    const Case cases[] = {
        {"success code", 0x20, 12, true},
        {"other code", 0x21, 12, false},
        {"short report", 0x20, 10, false},
    };
    for (const Camera &camera : cameras) {
        for (const Case &c : cases) {
            calibrated.clear();
            // A 7-byte old-style head (report 7, group 6, id 0x74), then byte 7 holds the status
            // code and bytes 8-11 hold two values low byte first, 0x0010 and 0x0020, which the log
            // shows as 16 and 32.
            QByteArray bytes("\x07\x06\x74\x00\x00\x00\x00", 7);
            bytes.append(char(c.code));
            bytes.append("\x10\x00\x20\x00", 4);
            parse(camera, bytes.left(c.size));
            // Every report emits the signal exactly once, the failures included; only its third
            // argument tells success.
            ASSERT_EQ(calibrated.size(), 1) << c.what;
            EXPECT_EQ(calibrated.front().at(0).toString(), camera.key);
            EXPECT_EQ(calibrated.front().at(1).value<FilterParamKey>(), FilterParamKey::WhiteBalance);
            EXPECT_EQ(calibrated.front().at(2).toBool(), c.success) << c.what;
        }
    }
    // Four is two cameras times the two full-length cases, so values are logged for the failure
    // code as well but never for the short report.
    EXPECT_EQ(log.count(QtInfoMsg, "CMD_SET_WBADJUST_STA_OLD_VAL success.beforeVal: 16 | afterVal: 32"), 4);
}

TEST_F(HidReplies, OldCommandDevicesAnswerOnlyTheOldStyleHeads)
{
    const auto cameras = bed().add({{0xE6, "OLD230"}, {0x110, "OLD272"}});
    for (const Camera &camera : cameras) {
        // Starts each camera with no recorded commands, so the emptiness check below covers this
        // camera's replies alone.
        bed().clear(camera);
        // Version-2 replies do nothing for them.
        parse(camera, reply(CMD_GET_VER_VAL, {0x03, 0x12}));
        parse(camera, reply(CMD_GET_REVERSE_STA_VAL, {1, 1}));
        EXPECT_FALSE(record(camera).getFirmwareConfig());
        EXPECT_FALSE(ctrl(camera).isHorizontalFlip);

        // The old reports carry their state in byte 7.
        parse(camera, QByteArray("\x07\x06\x33\x00\x00\x00\x00\x01", 8));
        EXPECT_TRUE(ctrl(camera).isHorizontalFlip);
        parse(camera, QByteArray("\x07\x06\x35\x00\x00\x00\x00\x01", 8));
        EXPECT_TRUE(ctrl(camera).isVerticalFlip);
        EXPECT_TRUE(bed().commands(camera).isEmpty());
    }

    // A set acknowledgement asks again, through the old report where the
    // camera takes it.
    const Camera &camera = cameras[1];
    camera.hid->clearRecords();
    parse(camera, QByteArray("\x07\x06\x36\x00\x00\x00\x00\x20", 8));
    // Flushes the queued commands to the simulated device so that writtenReports contains them.
    bed().flush(camera);
    const auto sent = camera.hid->writtenReports();
    const auto isVerticalQuery = [](const HidBytes &report) {
        // 7, 6, 53 is the old vertical-state head: 53 is the 0x35 used to read the vertical flip
        // above.
        return report.size() >= 3 && HidBytes(report.begin(), report.begin() + 3) == HidBytes{7, 6, 53};
    };
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), isVerticalQuery), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "HIDOldCmdHelper::CMD_SET_VERTICAL_STA_OLD_VAL success"), 1);
}

TEST_F(HidReplies, UnknownHeadsAndShortRepliesChangeNothing)
{
    const Camera camera = bed().add(0xFC, "AAA");
    // Stores an HDR state first so the baseline snapshot is not empty and any overwrite would
    // show.
    parse(camera, reply(CMD_GET_HDR_STA_VAL, {1}));
    const QJsonObject before = ctrlJson(camera);
    bed().clear(camera);
    log.clear();

    // Id 0x63 under module 4 matches no handler.
    parse(camera, reply(VXHidCmdV2Head{9, 4, 0, 0x63}, {0}));
    // Seven bytes stop before the fragment-length byte, so the header is incomplete.
    parse(camera, reply(CMD_SET_HDR_STA_VAL, {0x20}).left(7));
    parse(camera, reply(CMD_GET_HDR_STA_VAL, {}));
    // A length beyond the data reads only the data.
    hid().parseHidResponse(camera.key, {}, reply(CMD_GET_HDR_STA_VAL, {0}).left(8), 9);
    parse(camera, QByteArray());
    EXPECT_EQ(ctrlJson(camera), before);
    EXPECT_TRUE(bed().commands(camera).isEmpty());
    // The log was cleared after the setup parse, so five counts one entry log for each of the five
    // calls above, the empty buffer included.
    EXPECT_EQ(log.count(QtInfoMsg, "parseHidResponse---------"), 5);

    // Unknown keys: nothing is read.
    hid().parseHidResponse("252_12943_none", {}, reply(CMD_GET_HDR_STA_VAL, {0}), 9);
    EXPECT_EQ(ctrlJson(camera), before);
}

// --- the modules ---------------------------------------------------------------

TEST_F(HidReplies, PowerSystemVideoAndAudioRepliesStoreTheirValue)
{
    const Camera camera = bed().add(0xFC, "AAA");
    // The info line expected once, from the device-mode-7 row.
    const QString modeReset = QStringLiteral("DEVICE_MODE,不在枚举中，重置为Standard");
    // Rows run in order and bed().clear resets only the recorded commands, so stored values carry
    // over. For example, the set-acknowledgement rows expect 1800 and 50 left by the rows before
    // them. The shutdown byte 0x1E is 30 minutes, stored as 1800 seconds. The fine tune is stored
    // as byte minus 50. A roll of -12.7 is stored as -12. The refused direction leaves the key
    // absent because no earlier row stored one.
    const StoreRow rows[] = {
        {"shutdown minutes are stored as seconds", reply(CMD_GET_AUTO_SHUTDOWN_TIME_VAL, {1, 0x1E, 0}),
         "autoPowerOffTime", 1800, {}},
        {"a set shutdown time reads it back", reply(CMD_SET_AUTO_SHUTDOWN_TIME_VAL, {0x20}), "autoPowerOffTime",
         1800, {command(CMD_GET_AUTO_SHUTDOWN_TIME_VAL)}},
        {"device mode 2", reply(CMD_GET_DEVICE_MODE_VAL, {2}), "deviceMode", 2, {}},
        {"device mode 7 is the standard mode", reply(CMD_GET_DEVICE_MODE_VAL, {7}), "deviceMode", 0, {}},
        {"focus mode 2 with its square", reply(CMD_GET_FOCUS_MODE_VAL, {2, 10, 20, 30, 40}), "focusMode", 2, {}},
        {"fine tune 50 is neutral", reply(CMD_GET_WB_FINE_TUNE_VAL, {50}), "wbFineTune", 0, {}},
        {"fine tune 0", reply(CMD_GET_WB_FINE_TUNE_VAL, {0}), "wbFineTune", -50, {}},
        {"fine tune 100", reply(CMD_GET_WB_FINE_TUNE_VAL, {100}), "wbFineTune", 50, {}},
        {"UVC direction 2 is refused", reply(CMD_GET_UVC_VIDEO_DIR_VAL, {2}), "uvcVideoDir", QJsonValue(QJsonValue::Undefined), {}},
        {"UVC direction 1", reply(CMD_GET_UVC_VIDEO_DIR_VAL, {1}), "uvcVideoDir", 1, {}},
        {"HDMI status 1 is connected", reply(CMD_GET_HDMI_CONNECT_STATUS_VAL, {1}), "isHdmiConnected", true, {}},
        {"HDMI status 2 is not", reply(CMD_GET_HDMI_CONNECT_STATUS_VAL, {2}), "isHdmiConnected", false, {}},
        {"a tracking report", reply(CMD_GET_OBJECT_TRACK_VAL, Payload().u8(1).u8(4).f32(0.5f).f32(0.5f).f32(0.1f).f32(0.1f).f32(0.9f)),
         "objectTrackMode", 1, {}},
        {"motor position of the roll axis", reply(CMD_GET_MOTOR_POS_VAL, Payload().u8(3).f32(-12.7f).f32(3.0f), kMotorDeviceType),
         "rollAxisAngle", -12, {}},
        {"the set fine tune reads back", reply(CMD_SET_WB_FINE_TUNE_VAL, {0x20}), "wbFineTune", 50,
         {command(CMD_GET_WB_FINE_TUNE_VAL)}},
        {"a failed parse sends nothing", reply(CMD_SET_WB_FINE_TUNE_VAL, {}), "wbFineTune", 50, {}},
    };
    for (const StoreRow &row : rows) {
        bed().clear(camera);
        parse(camera, row.reply);
        EXPECT_EQ(ctrlJson(camera).value(QLatin1String(row.key)), row.expected) << row.what;
        EXPECT_EQ(bed().commands(camera), row.followUps) << row.what;
    }
    // Only the mode-7 row resets the device mode, so the line appears once.
    EXPECT_EQ(log.count(QtInfoMsg, modeReset), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "CMD_GET_UVC_VIDEO_DIR_VAL invalid, keep UI disabled. dir: 2"), 1);
    // The square comes from the focus-mode-2 row and survives every later row.
    ASSERT_TRUE(ctrl(camera).focusSquare);
    EXPECT_EQ(*ctrl(camera).focusSquare, (SquareInfo{10, 20, 30, 40}));
}

TEST_F(HidReplies, TheFocusSquareComesOnlyWithTheAreaModeAndATrackingStopSignalsZeros)
{
    const Camera camera = bed().add(0xFC, "AAA");
    // Mode 1 is the face mode, and the four square bytes are ignored because only the area mode
    // carries a square.
    parse(camera, reply(CMD_GET_FOCUS_MODE_VAL, {1, 10, 20, 30, 40}));
    EXPECT_EQ(ctrl(camera).focusMode, FocusMode::Face);
    EXPECT_FALSE(ctrl(camera).focusSquare);

    QSignalSpy tracked(DeviceControlManage::getInstance(), &DeviceControlManage::sigObjectTrackReport);
    // Tracking mode 0 with leftover bytes: the signal still fires, but it carries zeros instead of
    // the bytes.
    parse(camera, reply(CMD_GET_OBJECT_TRACK_VAL, {0, 9, 9, 9, 9}));
    ASSERT_EQ(tracked.size(), 1);
    EXPECT_EQ(ctrl(camera).objectTrackMode, 0);
    // Arguments 1 through 7 of the signal all hold 0.0.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(tracked.front().at(i).toDouble(), 0.0) << i;
}

TEST_F(HidReplies, SystemRepliesReachTheRegistryAndTheManagersSignals)
{
    const Camera camera = bed().add(0xFC, "AAA");
    QSignalSpy aliasResult(&hid(), &HidConfigManage::sigSetDeviceAliasResult);
    QSignalSpy aliasChanged(&hid(), &HidConfigManage::sigDeviceAliasChanged);

    // Failure code 0x21: the result is false and no re-query is sent.
    parse(camera, reply(CMD_SET_DEVICE_ALIAS_VAL, {0x21}));
    ASSERT_EQ(aliasResult.size(), 1);
    EXPECT_FALSE(aliasResult.takeFirst().at(1).toBool());
    EXPECT_TRUE(bed().commands(camera).isEmpty());
    // An empty payload also reports failure instead of being ignored.
    parse(camera, reply(CMD_SET_DEVICE_ALIAS_VAL, {}));
    ASSERT_EQ(aliasResult.size(), 1);
    EXPECT_FALSE(aliasResult.takeFirst().at(1).toBool());
    // Only success code 0x20 is followed by a fresh alias query.
    parse(camera, reply(CMD_SET_DEVICE_ALIAS_VAL, {0x20}));
    ASSERT_EQ(aliasResult.size(), 1);
    EXPECT_TRUE(aliasResult.takeFirst().at(1).toBool());
    EXPECT_EQ(bed().commands(camera), QStringList{command(CMD_GET_DEVICE_ALIAS_VAL)});

    // The first byte is the status and the rest is the name.
    parse(camera, reply(CMD_GET_DEVICE_ALIAS_VAL, {0x20, 'D', 'e', 's', 'k'}));
    EXPECT_TRUE(record(camera).getSupportRename());
    EXPECT_EQ(record(camera).getCustomDeviceName(), "Desk");
    ASSERT_EQ(aliasChanged.size(), 1);
    // A failure status marks rename as unsupported but keeps the stored name and emits no change
    // signal.
    parse(camera, reply(CMD_GET_DEVICE_ALIAS_VAL, {0x21, 'N', 'o'}));
    EXPECT_FALSE(record(camera).getSupportRename());
    EXPECT_EQ(record(camera).getCustomDeviceName(), "Desk");
    EXPECT_EQ(aliasChanged.size(), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[HidConfigManage] parse get device alias failed -> rename unsupported"), 1);

    // A failed version reply still leaves a firmware config, with major version "0.0.0".
    parse(camera, reply(CMD_GET_DEVICE_VER_VAL, {0x21}));
    ASSERT_TRUE(record(camera).getFirmwareConfig());
    EXPECT_EQ(record(camera).getFirmwareConfig()->getMajorVer(), "0.0.0");

    // Type bits 2 on the serial-number reply do not stop it from reaching its handler.
    parse(camera, reply(CMD_GET_SN_VAL, {'S', 'N', '1'}, 2));
    EXPECT_EQ(record(camera).getPackageSn(), "SN1");

    struct Use
    {
        std::initializer_list<int> bytes;
        bool used, uvc, rist;
    };
    // Byte 0 drives the UVC flag and byte 3 the RIST flag. In these three cases "used" is true
    // whenever either flag is set.
    for (const Use &use : {Use{{1, 0, 0, 1}, true, true, true}, Use{{0, 0, 0, 0}, false, false, false},
                           Use{{0, 0, 0, 1}, true, false, true}}) {
        parse(camera, reply(CMD_GET_FUNC_STA_VAL, use.bytes));
        EXPECT_EQ(record(camera).getIsUsed(), use.used);
        EXPECT_EQ(record(camera).getIsUvcUsed(), use.uvc);
        EXPECT_EQ(record(camera).getIsRistUsed(), use.rist);
    }
}

TEST_F(HidReplies, LightRepliesFollowTheDeviceType)
{
    const auto cameras = bed().add({{0x125, "L293"}, {0x129, "L297"}, {0xEF, "L239"}, {0xDD, "L221"}});
    const Camera &l293 = cameras[0];
    const Camera &l297 = cameras[1];
    const Camera &l239 = cameras[2];
    const Camera &l221 = cameras[3];

    struct Switch
    {
        std::initializer_list<int> bytes;
        const char *key;
        bool expected;
    };
    // Applied in order to the 293 light. LED 3 rows set breathing, power-on or ambient according
    // to their bytes, while the LED 255 and LED 0 rows set or clear "enabled".
    const Switch switches[] = {
        {{3, 2, 2, 2}, "breathingEnabled", true},  {{3, 2, 2, 1}, "breathingEnabled", false},
        {{3, 3, 3, 3}, "powerOnEffectEnabled", true}, {{255, 1, 0, 0}, "enabled", true},
        {{255, 1, 1, 1}, "enabled", false},         {{3, 1, 1, 1}, "ambientEnabled", true},
        {{0, 1, 0, 0}, "enabled", true},
    };
    for (const Switch &s : switches) {
        parse(l293, reply(CMD_GET_LIGHT_RGB_SWITCH_VAL, s.bytes));
        EXPECT_EQ(fillLight(l293).value(QLatin1String(s.key)).toBool(), s.expected) << s.key;
    }
    // LED 0 is the fill light only on the light with the supply limit;
    // LED 1 and out-of-range switches change nothing.
    const QJsonObject before = fillLight(l297);
    parse(l297, reply(CMD_GET_LIGHT_RGB_SWITCH_VAL, {0, 1, 0, 0}));
    parse(l297, reply(CMD_GET_LIGHT_RGB_SWITCH_VAL, {1, 1, 0, 0}));
    // Switch value 2 is out of range and is logged with its LED id 2.
    parse(l297, reply(CMD_GET_LIGHT_RGB_SWITCH_VAL, {2, 1, 2, 0}));
    EXPECT_EQ(fillLight(l297), before);
    EXPECT_EQ(log.count(QtWarningMsg, "CMD_GET_LIGHT_RGB_SWITCH_VAL: out-of-range switch value, ignore. ledId: 2"), 1);

    // LED brightness: LED 1 is the battery light; an unknown LED is nobody's.
    parse(l221, reply(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {1, 40}));
    // LED 7 belongs to no light, so the status light stays at its default 0.
    parse(l221, reply(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {7, 90}));
    EXPECT_EQ(ctrl(l221).batteryLight, 40);
    EXPECT_EQ(ctrl(l221).statusLight, 0);
    parse(l239, reply(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {0, 70}));
    EXPECT_EQ(fillLight(l239).value("brightness").toInt(), 70);

    // Colour of another LED on a fill light is its live output.
    parse(l297, reply(CMD_GET_LIGHT_RGB_COLOR_VAL, {2, 1, 2, 3}));
    EXPECT_EQ(fillLight(l297).value("rgbColor"), before.value("rgbColor"));
    EXPECT_EQ(log.count(QtInfoMsg, "CMD_GET_LIGHT_RGB_COLOR_VAL: live-output report, ignore. ledId: 2"), 1);
    parse(l297, reply(CMD_GET_LIGHT_RGB_COLOR_VAL, {0, 1, 2, 3}));
    // Components 1, 2, 3 are written as two hex digits each.
    EXPECT_EQ(fillLight(l297).value("rgbColor").toString(), "#010203");

    // Colour mode: the light with colour types asks for its type, the other
    // for the colour of LED 0.
    for (const Camera *camera : {&l297, &l239})
        bed().clear(*camera);
    // Both lights first query brightness with argument 3. Then the 297 light asks for its colour
    // type and the 239 light for the colour of LED 0.
    parse(l297, reply(CMD_GET_LIGHT_MODE_VAL, {0, 3}));
    parse(l239, reply(CMD_GET_LIGHT_MODE_VAL, {0, 3}));
    EXPECT_EQ(bed().commands(l297),
              (QStringList{command(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {3}), command(CMD_GET_LIGHT_COLOR_TYPE_VAL)}));
    EXPECT_EQ(bed().commands(l239),
              (QStringList{command(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {3}), command(CMD_GET_LIGHT_RGB_COLOR_VAL, {0})}));
    EXPECT_EQ(fillLight(l239).value("lightMode").toInt(), 3);

    // The supply: the limited light stores its full limit when the supply
    // suffices; the others only signal.
    QSignalSpy supply(&hid(), &HidConfigManage::sigElectricSupplyStaChanged);
    parse(l293, reply(CMD_GET_LIGHT_LIMIT_BRIGHTNESS_VAL, {0, 60}));
    EXPECT_EQ(fillLight(l293).value("limitBrightness").toInt(), 60);
    bed().clear(l293);
    // Allow status 0 raises the stored limit to 100, yet the signal's flag is false.
    parse(l293, reply(CMD_GET_LIGHT_ADJUST_ALLOW_STA_VAL, {0}));
    EXPECT_EQ(fillLight(l293).value("limitBrightness").toInt(), 100);
    parse(l293, reply(CMD_GET_LIGHT_ADJUST_ALLOW_STA_VAL, {1}));
    // Status 1 sends a single follow-up query.
    EXPECT_EQ(bed().commands(l293).size(), 1);
    bed().clear(l239);
    // On the 239 light, status 2 only signals: nothing is sent and nothing is stored.
    parse(l239, reply(CMD_GET_LIGHT_ADJUST_ALLOW_STA_VAL, {2}));
    EXPECT_TRUE(bed().commands(l239).isEmpty());
    ASSERT_EQ(supply.size(), 3);
    EXPECT_FALSE(supply.at(0).at(1).toBool());
    EXPECT_TRUE(supply.at(1).at(1).toBool());
    EXPECT_TRUE(supply.at(2).at(1).toBool());
    EXPECT_EQ(supply.at(2).at(0).toString(), l239.key);

    // Favourites: entries are read while they fit.
    parse(l297, reply(CMD_GET_LIGHT_FAVORITE_COLOR_VAL,
                      {5, 1, 0, 50, 50, 2, 0, 50, 50, 3, 0, 50, 50}));
    EXPECT_EQ(fillLight(l297).value("favoriteHslColors").toArray().size(), 3);
    // A count of 0 clears the stored list instead of leaving the old entries.
    parse(l297, reply(CMD_GET_LIGHT_FAVORITE_COLOR_VAL, {0}));
    EXPECT_TRUE(fillLight(l297).value("favoriteHslColors").toArray().isEmpty());
}

TEST_F(HidReplies, MotorAndVideoSignalsCarryWhatTheDeviceReported)
{
    const Camera camera = bed().add(0xFC, "AAA");
    QSignalSpy powerOn(DeviceControlManage::getInstance(), &DeviceControlManage::sigPowerOnDefaultPosModeChanged);
    // A lone mode byte without its two floats emits nothing; only the full reply signals.
    parse(camera, reply(CMD_GET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL, {0}));
    parse(camera, reply(CMD_GET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL, Payload().u8(1).f32(1).f32(2)));
    ASSERT_EQ(powerOn.size(), 1);
    EXPECT_EQ(powerOn.front().at(1).value<DefaultPosMode>(), DefaultPosMode::Cleared);

    QSignalSpy lutSet(&hid(), &HidConfigManage::sigLut3dModeSetResult);
    // An empty set acknowledgement still signals, with code 0. A real code is passed through as it
    // is.
    parse(camera, reply(CMD_SET_LUT3D_MODE_VAL, {}));
    parse(camera, reply(CMD_SET_LUT3D_MODE_VAL, {0x20}));
    ASSERT_EQ(lutSet.size(), 2);
    EXPECT_EQ(lutSet.at(0).at(1).toInt(), 0);
    EXPECT_EQ(lutSet.at(1).at(1).toInt(), 0x20);

    QSignalSpy zoom(&hid(), &HidConfigManage::sigUvcSupportZoomParamChanged);
    // Each entry is 17 bytes (2+2+4+4+2+2+1) after a one-byte count, 35 bytes in all.
    Payload entries;
    entries.u8(2);
    entries.u16(1920).u16(1080).u32(3).u32(7).u16(100).u16(400).u8(1);
    entries.u16(1280).u16(720).u32(0).u32(7).u16(100).u16(200).u8(1);
    parse(camera, reply(CMD_GET_UVC_SUPPORT_ZOOM_PARAM_VAL, entries));
    ASSERT_EQ(zoom.size(), 1);
    // The signal's list has the 1920x1080 entry second, so its order differs from the payload's.
    const auto list = zoom.front().at(1).value<QList<SupportZoomParam>>();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].fps, 30);
    EXPECT_EQ(list[1].fps, 60);
    EXPECT_EQ(list[1].width, 1920);
    EXPECT_EQ(log.count(QtInfoMsg, "CMD_GET_UVC_SUPPORT_ZOOM_PARAM_VAL success.size:2| ret:0"), 1);
}

TEST_F(HidReplies, MicrophoneRepliesReachTheMicrophoneRecord)
{
    const Camera camera = bed().add(0xFC, "AAA");
    // Only indices 0 and 2 map to a specific mic; 1 and 3 both fall to Other.
    const std::pair<int, DeviceMicType> indices[] = {
        {0, DeviceMicType::BuildInMic},
        {1, DeviceMicType::Other},
        {2, DeviceMicType::ExternalMic},
        {3, DeviceMicType::Other},
    };
    for (const auto &[index, type] : indices) {
        parse(camera, reply(CMD_GET_MIC_CUR_VAL, {index}));
        EXPECT_EQ(record(camera).getDeviceMicInfo()->getDeviceMicType(), type) << index;
    }
    // 0xF6 read as a signed byte is -10, stored as a gain of -10.0.
    parse(camera, reply(CMD_GET_AUDIO_INPUT_GAIN_VAL, {0xF6}));
    EXPECT_FLOAT_EQ(record(camera).getDeviceMicInfo()->getDeviceMicGain(), -10.0f);
    parse(camera, reply(CMD_GET_MIC_MUTE_STA_VAL, {1}));
    EXPECT_TRUE(record(camera).getDeviceMicInfo()->getIsMute());

    bed().clear(camera);
    // Each set acknowledgement re-queries its own state, in the order the acknowledgements
    // arrived.
    parse(camera, reply(CMD_SET_DENOISE_STA_VAL, {0x20}));
    parse(camera, reply(CMD_SET_MIC_MUTE_STA_VAL, {0x20}));
    EXPECT_EQ(bed().commands(camera),
              (QStringList{command(CMD_GET_DENOISE_STA_VAL), command(CMD_GET_MIC_MUTE_STA_VAL)}));
    parse(camera, reply(CMD_GET_DENOISE_STA_VAL, {1}));
    EXPECT_EQ(ctrl(camera).denoiseMode, 1);
}

TEST_F(HidReplies, SdCardRepliesSignalAndStoreTheCardsState)
{
    const Camera camera = bed().add(0xFC, "AAA");
    QSignalSpy formatted(DeviceControlManage::getInstance(), &DeviceControlManage::sigSdFormatted);
    QSignalSpy abnormal(DeviceControlManage::getInstance(), &DeviceControlManage::sigShowSdCardRecordAbnormalInfo);
    QSignalSpy support(&hid(), &HidConfigManage::sigSdRecordSupportVideoParamChanged);

    bed().clear(camera);
    // Failure code 0x21 signals Failed and sends nothing.
    parse(camera, reply(CMD_SET_SD_FORMAT_VAL, {0x21, 0}));
    EXPECT_TRUE(bed().commands(camera).isEmpty());
    // Success re-reads the card info with argument 0.
    parse(camera, reply(CMD_SET_SD_FORMAT_VAL, {0x20, 0}));
    EXPECT_EQ(bed().commands(camera), QStringList{command(CMD_GET_SD_INFO_VAL, {0})});
    // A success code without its second byte is still reported as Failed.
    parse(camera, reply(CMD_SET_SD_FORMAT_VAL, {0x20}));
    ASSERT_EQ(formatted.size(), 3);
    EXPECT_EQ(formatted.at(0).at(1).value<RequestSta>(), RequestSta::Failed);
    EXPECT_EQ(formatted.at(1).at(1).value<RequestSta>(), RequestSta::Succeeded);
    EXPECT_EQ(formatted.at(2).at(1).value<RequestSta>(), RequestSta::Failed);

    // Byte fields, then four 32-bit fields, of which the first and third give the total and used
    // space.
    parse(camera, reply(CMD_GET_SD_INFO_VAL, Payload().u8(0).u8(1).u8(0).u32(1000).u32(0).u32(250).u32(0)));
    ASSERT_TRUE(record(camera).getSdCardInfo());
    EXPECT_EQ(record(camera).getSdCardInfo()->totalSpace, 1000);
    EXPECT_EQ(record(camera).getSdCardInfo()->usedSpace, 250);
    EXPECT_TRUE(record(camera).getSdCardInfo()->isMounted);

    bed().clear(camera);
    // Status {0, 0} stores NotRecording and triggers no query.
    parse(camera, reply(CMD_GET_SD_RECORD_STA_VAL, {0, 0}));
    EXPECT_TRUE(bed().commands(camera).isEmpty());
    ASSERT_TRUE(record(camera).getSdCardRecordInfo());
    EXPECT_EQ(record(camera).getSdCardRecordInfo()->getSdRecordSta(), RecordSta::NotRecording);

    // A slow card is only flagged while nothing records; other errors show.
    parse(camera, reply(CMD_GET_SD_RECORD_ERR_INFO_VAL, {0, 1}));
    EXPECT_TRUE(record(camera).getSdCardInfo()->isSpeedLow);
    EXPECT_TRUE(abnormal.isEmpty());
    // Error 2 shows the CapacityLow signal.
    parse(camera, reply(CMD_GET_SD_RECORD_ERR_INFO_VAL, {0, 2}));
    ASSERT_EQ(abnormal.size(), 1);
    EXPECT_EQ(abnormal.front().at(1).value<SdRecordErrType>(), SdRecordErrType::CapacityLow);

    // A count of 0 still signals, with an empty list.
    parse(camera, reply(CMD_GET_SD_RECORD_SUPPORT_VIDEO_PARAM_VAL, {0, 0}));
    ASSERT_EQ(support.size(), 1);
    EXPECT_TRUE(support.front().at(1).value<QList<SupportVideoParam>>().isEmpty());
}

TEST_F(HidReplies, AResetIsDoneOnlyWithTheSuccessCodeAndOnlyADoneResetRestarts)
{
    const auto cameras = bed().add({{0xFC, "PLAIN"}, {0xDD, "RESTARTS"}});
    QSignalSpy results(DeviceControlManage::getInstance(), &DeviceControlManage::sigResetFactoryResult);
    struct Case
    {
        int camera;
        QByteArray reply;
        bool success;
        bool restart;
    };
    // The 0xDD device restarts only after success code 0x20. The 0xFC device never restarts, and
    // an empty reply or any other code counts as failure.
    const Case cases[] = {
        {0, reply(CMD_SET_FACTORY_RESET_VAL, {0x20}), true, false},
        {0, reply(CMD_SET_FACTORY_RESET_VAL, {0x21}), false, false},
        {0, reply(CMD_SET_FACTORY_RESET_VAL), false, false},
        {1, reply(CMD_SET_FACTORY_RESET_VAL, {0x20}), true, true},
        {1, reply(CMD_SET_FACTORY_RESET_VAL, {0x01}), false, false},
    };
    for (const Case &c : cases) {
        results.clear();
        parse(cameras[c.camera], c.reply);
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.front().at(0).toString(), cameras[c.camera].key);
        // The reply's hex is printed so a failing row can be identified.
        EXPECT_EQ(results.front().at(1).toBool(), c.success) << c.reply.toHex().toStdString();
        EXPECT_EQ(results.front().at(2).toBool(), c.restart) << c.reply.toHex().toStdString();
    }
}

TEST_F(HidReplies, AResetAcknowledgementWithinTheGraceWindowIsReportedOnce)
{
    const Camera camera = bed().add(0xFC, "AAA");
    constexpr int kGraceMs = 1500;
    // Shortens the grace window so the wait below stays short.
    hid().setResetGraceIntervalForTest(kGraceMs);
    QSignalSpy results(DeviceControlManage::getInstance(), &DeviceControlManage::sigResetFactoryResult);

    // The device does not answer in time; its acknowledgement comes later
    // as its own report.
    hid().sendResetFactory(camera.key);
    ASSERT_TRUE(hid().resetPendingKeys().contains(camera.key));
    // The acknowledgement arrives through the device's own report path rather than as the answer
    // to the send.
    camera.hid->pushMessage({9, 1, 0, 5}, {0x20});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, kRepliesWaitMs));
    EXPECT_TRUE(results.front().at(1).toBool());
    EXPECT_FALSE(hid().resetPendingKeys().contains(camera.key));

    // Waiting past the window plus a 200 ms margin shows that the late acknowledgement cancelled
    // the grace handling: one result and no grace warning.
    QTest::qWait(kGraceMs + 200);
    EXPECT_EQ(results.size(), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "no ack within grace window"), 0);
}

TEST_F(HidReplies, TheStationReportGivesTheDevicesAddressAndNetwork)
{
    const Camera camera = bed().add(0xFC, "AAA");
    // Byte 0 is 1, bytes 40-45 hold the MAC, byte 46 holds the SSID length 4, and "Home" follows,
    // 51 bytes in all.
    std::vector<std::uint8_t> payload(47, 0);
    payload[0] = 1;
    const std::uint8_t mac[] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    std::copy(std::begin(mac), std::end(mac), payload.begin() + 40);
    payload[46] = 4;
    for (char c : std::string("Home"))
        payload.push_back(std::uint8_t(c));

    parse(camera, reply(CMD_GET_STA_INFO_VAL, payload));
    // Each MAC byte is written as two uppercase hex digits, joined by colons.
    EXPECT_EQ(record(camera).getMacAddress(), "0A:1B:2C:3D:4E:5F");
    ASSERT_TRUE(record(camera).getConnWifiInfo());
    EXPECT_EQ(record(camera).getConnWifiInfo()->getSsid(), "Home");

    // An SSID longer than the reply holds is not read.
    payload.resize(49);
    payload[46] = 8;
    parse(camera, reply(CMD_GET_STA_INFO_VAL, payload));
    EXPECT_EQ(record(camera).getConnWifiInfo()->getSsid(), "Home");
    EXPECT_EQ(log.count(QtInfoMsg, "macAddrString:"), 1);
}

// --- replies that come back on their own road -----------------------------------

TEST_F(HidReplies, RepliesPushedByTheDeviceReachTheRegistry)
{
    const Camera light = bed().add(0x129, "LIGHT");
    // 70 favourites: a reply longer than 255 bytes.
    std::vector<std::uint8_t> favourites{70};
    for (int i = 0; i < 70; ++i) {
        for (std::uint8_t byte : {std::uint8_t(i), std::uint8_t(0), std::uint8_t(50), std::uint8_t(40)})
            favourites.push_back(byte);
    }
    ASSERT_GT(favourites.size() + 8, 255u);
    light.hid->pushMessage({9, 2, 2, 0x11}, favourites);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fillLight(light).value("favoriteHslColors").toArray().size() == 70; },
                                kRepliesWaitMs));
    // Entry 69 is the bytes 69, 0, 50, 40; the stored string keeps the first, third and fourth
    // bytes.
    EXPECT_EQ(fillLight(light).value("favoriteHslColors").toArray().at(69).toString(), "69,50,40");

    // A set acknowledgement asks again; the answer comes back as HID data.
    light.hid->setReply({9, 4, 0, 0x32}, {60});
    light.hid->pushMessage({9, 4, 0, 0x31}, {0x20});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl(light).wbFineTune == 10; }, kRepliesWaitMs));
}

TEST_F(HidReplies, TheMotorPositionOfAPresetIsReadSynchronouslyWithItsKey)
{
    const Camera camera = bed().add(0xFC, "AAA");
    // The reply arrives synchronously within sendGetMotorPos, so the record can be read right
    // after the call.
    camera.hid->setReply({9, 0x63, 1, 1}, Payload().u8(2).f32(5.0f).f32(4.5f).data());
    hid().sendGetMotorPos(camera.key, "preset-7", 2);
    const std::optional<PresetPosConfig> preset = record(camera).getPresetPosByKey("preset-7");
    ASSERT_TRUE(preset);
    // The second float of the motor-2 reading is stored as the preset's pitch.
    EXPECT_FLOAT_EQ(preset->pitchPos, 4.5f);
    // A preset reading is not the roll angle.
    camera.hid->setReply({9, 0x63, 1, 1}, Payload().u8(3).f32(5.0f).f32(4.5f).data());
    hid().sendGetMotorPos(camera.key, "preset-8", 3);
    // A motor-3 reading made for a preset key leaves the roll angle unset.
    EXPECT_FALSE(ctrl(camera).rollAxisAngle);
    hid().sendGetMotorPos(camera.key, {}, 3);
    // Without a preset key the same reading sets the roll angle, 5.0 stored as 5.
    EXPECT_EQ(ctrl(camera).rollAxisAngle, 5);
}

TEST_F(HidReplies, AVersionReplyEndsItsWatch)
{
    const Camera camera = bed().add(0xC0, "ORB");
    hid().sendGetFirmwareVerByType(camera.key, 2, 0);
    // A watch entry is keyed as the device key, '#', and the chip type.
    const QString watch = camera.key + "#2";
    ASSERT_TRUE(hid().pendingVerQueries().contains(watch));
    // Module byte 0x41 is module 1 with type 2 in bits 5-7, which matches the watched chip. The
    // bytes 0x05, 0x13 read low byte first give 0x1305.
    camera.hid->pushMessage({9, 0x41, 0, 4}, {0x05, 0x13});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hid().pendingVerQueries().contains(watch); }, kRepliesWaitMs));
    EXPECT_EQ(record(camera).getFirmwareConfig()->getVersion(2), firmwareVersionToString(0x1305));
}

// --- preset-position mode ---------------------------------------------------------

TEST_F(HidReplies, APresetModeReportResetsTheModeOnceUntilTheDeviceReportsZero)
{
    const Camera camera = bed().add(0xFC, "AAA");
    QSignalSpy modes(&hid(), &HidConfigManage::sigDefaultPosModeChanged);
    QStringList round;
    // One round sets mode 0 and then queries the mode, for motors 1, 2 and 3 in turn: six
    // commands.
    for (int motor : {1, 2, 3}) {
        round << command(CMD_SET_MOTOR_PRESET_POS_MODE_VAL, {motor, 0})
              << command(CMD_GET_MOTOR_PRESET_POS_MODE_VAL, {motor});
    }
    const QByteArray modeOne = reply(CMD_GET_MOTOR_PRESET_POS_MODE_VAL, Payload().u8(1).u8(1).f32(0).f32(0).f32(0));
    const QByteArray modeZero = reply(CMD_GET_MOTOR_PRESET_POS_MODE_VAL, {1, 0});

    bed().clear(camera);
    // The first report of mode 1 sends the full round.
    parse(camera, modeOne);
    EXPECT_EQ(bed().commands(camera), round);
    // The device keeps answering 1: no second round.
    bed().clear(camera);
    // Repeated reports of mode 1 are latched and send nothing.
    parse(camera, modeOne);
    parse(camera, modeOne);
    EXPECT_TRUE(bed().commands(camera).isEmpty());
    // Answers of 0 send nothing, and a later 1 starts one round again.
    parse(camera, modeZero);
    parse(camera, modeZero);
    EXPECT_TRUE(bed().commands(camera).isEmpty());
    parse(camera, modeOne);
    EXPECT_EQ(bed().commands(camera), round);
    // Six is one signal for each of the six parsed reports, latched ones included.
    EXPECT_EQ(modes.size(), 6);
}

// --- protocol version 1 ------------------------------------------------------------

// A call made with the empty key goes to the controlled camera, and so does
// its reply: a version-1 camera's reply reaches the version-1 parser.
TEST_F(HidReplies, TheEmptyKeyAnswersTheControlledCamerasProtocolVersion)
{
    const auto cameras = bed().add({{0xFC, "V2"}, {0x110, "V1"}});
    const Camera &v1 = cameras[1];
    // The controlled device changes asynchronously, so the key is awaited before the protocol
    // version is checked.
    registry().setControlledDevice({v1.key, quint32(record(v1).getDeviceIndex())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getControlledDeviceKey() == v1.key; }, kRepliesWaitMs));
    EXPECT_EQ(hid().getHidProtocolVersion(QString()), 1);

    const QByteArray reply = replyV1(VXHidCmdV1Helper::CMD_GET_VER_VAL, {1, 2, 3});
    // An empty key routes to the controlled camera's version-1 parser; the log line keeps the
    // empty key as it was given.
    hid().parseHidResponse(QString(), {}, reply, std::uint16_t(reply.size()));
    EXPECT_EQ(log.count(QtInfoMsg, "VXHidCmdV1Helper::CMD_GET_VER_VAL deviceKey:| ver:1.2.3"), 1);
}

TEST_F(HidReplies, VersionOneRepliesAreTriedFirstAndSayWhetherTheyWereHandled)
{
    namespace v1 = VXHidCmdV1Helper;
    const Camera camera = bed().add(0x110, "V1");
    auto parseV1 = [&](const QByteArray &bytes) {
        // Returns whether the version-1 parser handled the bytes, so the main parser can try them
        // next when it did not.
        return hid().parseHidResponseV1(camera.key, {}, bytes, std::uint16_t(bytes.size()));
    };
    auto chip0 = [&] { return record(camera).getFirmwareConfig()->getVersion(0); };

    EXPECT_TRUE(parseV1(replyV1(v1::CMD_GET_VER_VAL, {1, 2, 3})));
    EXPECT_EQ(log.count(QtInfoMsg, "VXHidCmdV1Helper::CMD_GET_VER_VAL deviceKey:" + camera.key + "| ver:1.2.3"), 1);
    // Both expected values equal first*256 + second*16 + third: 1, 2, 3 gives 0x123, and 2, 16, 1
    // gives 512 + 256 + 1 = 0x301.
    EXPECT_EQ(chip0(), firmwareVersionToString(0x123));
    EXPECT_TRUE(parseV1(replyV1(v1::CMD_GET_VER_VAL, {2, 16, 1, 4, 5, 6})));
    EXPECT_EQ(chip0(), firmwareVersionToString(0x301));
    // Two bytes are too few: the reply is unhandled and the stored version stays.
    EXPECT_FALSE(parseV1(replyV1(v1::CMD_GET_VER_VAL, {1, 2})));
    EXPECT_EQ(chip0(), firmwareVersionToString(0x301));

    QSignalSpy resets(DeviceControlManage::getInstance(), &DeviceControlManage::sigResetFactoryResult);
    // Every code, 0x00 and 0x7F included, reports success without a restart.
    for (int code : {0x00, 0x20, 0x7F}) {
        EXPECT_TRUE(parseV1(replyV1(v1::CMD_SET_FACTORY_RESET_VAL, {code})));
        ASSERT_EQ(resets.size(), 1);
        EXPECT_TRUE(resets.front().at(1).toBool());
        EXPECT_FALSE(resets.takeFirst().at(2).toBool());
    }

    EXPECT_TRUE(parseV1(replyV1(v1::CMD_GET_SN_VAL, {'S', 'N', '9'})));
    EXPECT_EQ(record(camera).getPackageSn(), "SN9");

    const QJsonObject before = ctrlJson(camera);
    for (const auto &head : {v1::CMD_GET_WB_LOCK_STA_VAL, v1::CMD_SET_WB_LOCK_STA_VAL, v1::CMD_GET_EV_LOCK_STA_VAL,
                             v1::CMD_SET_EV_LOCK_STA_VAL, v1::CMD_GET_FOCUS_LOCK_STA_VAL,
                             v1::CMD_SET_FOCUS_LOCK_STA_VAL}) {
        // Lock replies are handled but change none of the stored settings.
        EXPECT_TRUE(parseV1(replyV1(head, {1})));
    }
    EXPECT_EQ(ctrlJson(camera), before);

    // The calibration report is not one of them: the main parser takes it.
    QSignalSpy calibrated(&hid(), &HidConfigManage::sigWBCalibrateOver);
    const QByteArray calibration("\x07\x06\x74\x00\x00\x00\x00\x20\x01\x00\x02\x00", 12);
    // Old head 7, 6, 0x74 is not version 1, so it falls through to the main parser, which reports
    // success.
    EXPECT_FALSE(parseV1(calibration));
    parse(camera, calibration);
    ASSERT_EQ(calibrated.size(), 1);
    EXPECT_TRUE(calibrated.front().at(2).toBool());
    // A 6-byte fragment is rejected before any head is matched.
    EXPECT_FALSE(parseV1(calibration.left(6)));
}
