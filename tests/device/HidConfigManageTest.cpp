// The HID configuration manager's lookups, send path, reply intake, query
// sequences and follow-ups, on simulated cameras plugged into the real USB
// device manager and listed by the real registry.

#include "HidConfigTestSupport.h"

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdPower.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdRtc.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSdCard.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdV1System.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <thread>

using namespace hid_test;
using namespace VXHidCmdHelper;

namespace {

// Upper bound for every wait in this file; each wait ends as soon as its condition holds.
constexpr int kManageWaitMs = 10000;

// The clock command carries the time of the call: checked for its form and
// then written as "<clock>".
QStringList withClock(QStringList commands)
{
    // The text before the first '|' in command()'s rendering: the clock command without its
    // payload.
    const QString clockHead = command(CMD_SET_RTC_TIME_VAL).section(QLatin1Char('|'), 0, 0);
    // Whatever the time, the payload must match this pattern of space-separated hex pairs.
    static const QRegularExpression form(QStringLiteral("^(3\\d ){4}2d (3\\d ){2}2d (3\\d ){2}20 (3\\d ){2}3a "
                                                        "(3\\d ){2}3a 3\\d 3\\d$"));
    for (QString &entry : commands) {
        if (!entry.startsWith(clockHead))
            continue;
        // The payload is what follows the " | " separator.
        const QString payload = entry.section(QStringLiteral(" | "), 1);
        EXPECT_TRUE(form.match(payload).hasMatch()) << payload.toStdString();
        // Replaced with a fixed placeholder, so whole command lists can be compared with
        // operator==.
        entry = clockHead + QStringLiteral("| <clock>");
    }
    return commands;
}

QString clock()
{
    // The same placeholder that withClock writes, for building expected lists.
    return command(CMD_SET_RTC_TIME_VAL).section(QLatin1Char('|'), 0, 0) + QStringLiteral("| <clock>");
}

// The queries after connection that run for every device, from the
// microphone on.
QStringList commonTail()
{
    // The order matters, because the tests compare whole lists.
    return {
        command(CMD_GET_MIC_CUR_VAL),
        command(CMD_GET_MUSIC_MODE_VAL),
        command(CMD_GET_AUDIO_AGC_STA_VAL),
        command(CMD_GET_SD_INFO_VAL, {0}),
        command(CMD_GET_SD_RECORD_INFO_VAL, {0}),
        command(CMD_GET_SD_RECORD_STA_VAL, {0}),
        command(CMD_GET_SD_RECORD_SEGMENT_DURATION_VAL, {0}),
        command(CMD_GET_SD_RECORD_SUPPORT_VIDEO_PARAM_VAL, {0}),
        command(CMD_GET_BATTERY_LEVEL_VAL),
        command(CMD_GET_CHARGE_STA_VAL),
        command(CMD_GET_AUTO_POWER_ON_VAL),
        command(CMD_GET_KEY_SHORT_FUNC_VAL, {0}),
        command(CMD_GET_STA_INFO_VAL),
        clock(),
    };
}

bool waitForLog(tavro::test::LogCapture &log, const QString &text, int count = 1)
{
    // Counts info and debug lines together, since the manager logs these texts at either level;
    // returns false once the wait runs out.
    return QTest::qWaitFor([&] { return log.count(QtInfoMsg, text) + log.count(QtDebugMsg, text) >= count; },
                           kManageWaitMs);
}

// The support table's first row with and without the upgrade flag.
std::pair<DeviceType, DeviceType> upgradableAndNot()
{
    // Keeps the first type of each kind, because value_or leaves an already set type in place.
    std::optional<DeviceType> upgradable;
    std::optional<DeviceType> fixed;
    for (const UsbSupportDevice &row : SupportDeviceConfig::getSupportDeviceList()) {
        const DeviceType type = DeviceType(row.productId);
        if (SupportDeviceConfig::isSupportUpgradeDevice(type))
            upgradable = upgradable.value_or(type);
        else
            fixed = fixed.value_or(type);
    }
    EXPECT_TRUE(upgradable && fixed);
    // Type 0 is returned only after the expectation above has already failed the test.
    return {upgradable.value_or(DeviceType(0)), fixed.value_or(DeviceType(0))};
}

TEST_F(HidConfigTest, DevicesAreFoundByTheirKeyAndTheEmptyKeyOnlyReachesTheControlledDevicesControl)
{
    const auto cameras = bed().add({{0xFC, "AAA"}, {0x110, "BBB"}});
    // From the protocol checks below: the 0xFC camera speaks protocol 2 and the 0x110 camera
    // protocol 1.
    const Camera &v2 = cameras[0];
    const Camera &v1 = cameras[1];

    const auto device = hid().getUsbDeviceByDeviceKey(v2.key);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->productId, 0xFC);
    EXPECT_EQ(device->serialNumber, "AAA");
    // The registry's own lookup goes through the manager.
    const auto viaRegistry = VideoDeviceManage::getUsbDeviceByDeviceKey(v1.key);
    ASSERT_TRUE(viaRegistry);
    EXPECT_EQ(viaRegistry->serialNumber, "BBB");

    EXPECT_FALSE(hid().getUsbDeviceByDeviceKey("252_12943_none"));
    // On a miss the manager logs the key and how many USB devices it knows, here two.
    EXPECT_EQ(log.count(QtInfoMsg, "not find device:252_12943_none | getVxUsbDevices,devicesList.length:2"), 1);
    EXPECT_FALSE(hid().getUsbHidCtrlByDeviceKey("252_12943_none"));

    // The empty key stands for the controlled device, the first registered.
    ASSERT_EQ(registry().getControlledDeviceKey(), v2.key);
    const auto ctrl = hid().getUsbHidCtrlByDeviceKey(v2.key);
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(hid().getUsbHidCtrlByDeviceKey(QString()), ctrl);
    // The empty key reaches the controlled device's HID control but finds no USB device.
    EXPECT_FALSE(hid().getUsbDeviceByDeviceKey(QString()));

    EXPECT_EQ(hid().getHidProtocolVersion(v2.key), 2);
    EXPECT_EQ(hid().getHidProtocolVersion(v1.key), 1);
    EXPECT_EQ(hid().getHidProtocolVersion(QString()), 2);
    // The empty key reports the controlled device's protocol, and an unknown key defaults to 2.
    EXPECT_EQ(hid().getHidProtocolVersion("252_12943_none"), 2);
}

TEST_F(HidConfigTest, HidDataOfAtLeastEightBytesReachesTheParserUnderTheSendersKey)
{
    const Camera camera = bed().add(0xFC, "AAA");
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();

    // A report the device sends on its own travels the whole way.
    camera.hid->pushMessage({9, 4, 0, 0x11}, {1});
    ASSERT_TRUE(waitForLog(log, "parseHidResponse---------"));
    EXPECT_EQ(log.count(QtDebugMsg, "onHidDataRecv, deviceKey: " + camera.key), 1);

    // length is what the signal claims, key the device key the parsed report is expected under.
    struct Case
    {
        const char *what;
        ushort pid;
        QString sn;
        QByteArray data;
        size_t length;
        bool parsed;
        QString key;
    };
    const Case cases[] = {
        {"eight bytes", 0xFC, "AAA", QByteArray(8, '\x09'), 8, true, camera.key},
        {"seven bytes", 0xFC, "AAA", QByteArray(7, '\x09'), 7, false, {}},
        // Only what arrived counts.
        {"a length beyond the data", 0xFC, "AAA", QByteArray(7, '\x09'), 300, false, {}},
        {"no data", 0xFC, "AAA", QByteArray(), 8, false, {}},
        // Not listed: keyed without a real product id, parsed all the same.
        {"unlisted", 0x1234, "", QByteArray(12, '\x09'), 12, true, "4660_12943_"},
    };
    for (const Case &c : cases) {
        log.clear();
        // Emitted straight on the USB manager's signal, bypassing the bed.
        emit usb->hidDataRecvSig(DeviceControlBed::kVendor, c.pid, c.sn, c.data, c.length);
        // Every report logs this entry line, parsed or not.
        ASSERT_TRUE(waitForLog(log, "handleHidResponse in")) << c.what;
        // Lets queued work finish before the log lines are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(log.count(QtInfoMsg, "parseHidResponse---------"), c.parsed ? 1 : 0) << c.what;
        // Reports that are too short log the length line instead of being parsed.
        EXPECT_EQ(log.count(QtInfoMsg, "handleHidResponse in length8"), c.parsed ? 0 : 1) << c.what;
        if (c.parsed) {
            EXPECT_EQ(log.count(QtDebugMsg, "onHidDataRecv, deviceKey: " + c.key), 1) << c.what;
        }
    }
}

TEST_F(HidConfigTest, OnlyTheMotorQueryWaitsAndItsResultCarriesThePresetKey)
{
    const Camera camera = bed().add(0xFC, "AAA");

    // Asynchronous: written and left; the answer would come back as HID data.
    hid().sendGetDeviceMode(camera.key);
    EXPECT_EQ(bed().commands(camera), QStringList{command(CMD_GET_DEVICE_MODE_VAL)});
    EXPECT_EQ(log.count(QtInfoMsg, "HID "), 0);
    bed().clear(camera);

    // Synchronous: the answer is parsed before the call returns.
    camera.hid->setReply({9, 0x63, 1, 1}, {3, 0, 0, 0x20, 0x41, 0, 0, 0x20, 0x41});
    hid().sendGetMotorPos(camera.key, "preset-1", 3);
    EXPECT_EQ(log.count(QtInfoMsg, "parseHidResponse---------"), 1);
    EXPECT_EQ(camera.hid->commands().size(), 1u);
    EXPECT_EQ(DeviceControlBed::text(camera.hid->commands().front()), command(CMD_GET_MOTOR_POS_VAL, {3}, 3));
    // Without a scripted reply, the cases below get no answer.
    camera.hid->clearReplies();

    struct Case
    {
        const char *preset;
        bool writeFails;
        bool readFails;
        QString line;
    };
    const Case cases[] = {
        {"preset-2", false, false, "HID WaitTimeout deviceKey: " + camera.key + " extraParam: preset-2"},
        {"preset-3", true, false, "HID SendFail deviceKey: " + camera.key + " extraParam: preset-3"},
        // A failed read is not logged by the manager.
        {"preset-4", false, true, {}},
    };
    for (const Case &c : cases) {
        camera.hid->setWriteFails(c.writeFails);
        camera.hid->setReadFails(c.readFails);
        // Both failure switches are reset after each call so the next case starts clean.
        hid().sendGetMotorPos(camera.key, c.preset, 3);
        camera.hid->setWriteFails(false);
        camera.hid->setReadFails(false);
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("extraParam: ") + c.preset), c.line.isEmpty() ? 0 : 1)
            << c.preset;
        if (!c.line.isEmpty()) {
            EXPECT_EQ(log.count(QtInfoMsg, c.line), 1) << c.preset;
        }
    }
    // Only the call with a scripted reply reached the parser.
    EXPECT_EQ(log.count(QtInfoMsg, "parseHidResponse---------"), 1);
}

TEST_F(HidConfigTest, StateQueriesAfterConnectionFollowTheModelsCapabilities)
{
    // Three models with different capabilities; each list below shows what its model is asked.
    const auto cameras = bed().add({{0xE1, "PLAIN"}, {0x116, "PTZ"}, {0xFC, "VIEW"}});
    for (const Camera &camera : cameras)
        hid().queryDeviceStatus(camera.key);

    // Nothing gated and no metering.
    QStringList plain = {
        command(CMD_GET_DEVICE_MODE_VAL),
        command(CMD_GET_AUTO_SHUTDOWN_TIME_VAL),
        command(CMD_GET_PRIVACY_TRIGGER_TIME_VAL),
        command(CMD_GET_GESTURE_RECOG_STA_VAL, {2}),
        command(CMD_GET_REVERSE_STA_VAL, {4}),
        command(CMD_GET_HDR_STA_VAL),
    };
    plain += commonTail();
    // The light query at the end follows the device type, as LightQueriesFollowTheDeviceType
    // checks; the 0xFC model gets none.
    plain += command(CMD_GET_LIGHT_RGB_COLOR_VAL, {0});
    EXPECT_EQ(withClock(bed().commands(cameras[0])), plain);

    QStringList ptz = {
        command(CMD_GET_DEVICE_MODE_VAL),
        command(CMD_GET_FOCUS_MODE_VAL),
        command(CMD_GET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL),
        command(CMD_GET_AUTO_SHUTDOWN_TIME_VAL),
        command(CMD_GET_PRIVACY_TRIGGER_TIME_VAL),
        command(CMD_GET_GESTURE_RECOG_STA_VAL, {2}),
        command(CMD_GET_GESTURE_RECOG_STA_VAL, {3}),
        command(CMD_GET_REVERSE_STA_VAL, {4}),
        command(CMD_GET_HDR_STA_VAL),
        command(CMD_GET_LOW_LIGHT_STA_VAL),
        command(CMD_GET_MOTOR_POS_VAL, {3}, 3),
        command(CMD_GET_GIMBAL_MODE_VAL, {}, 3),
        command(CMD_GET_OBJECT_TRACK_VAL),
    };
    ptz += commonTail();
    ptz += command(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {0});
    EXPECT_EQ(withClock(bed().commands(cameras[1])), ptz);

    QStringList view = {
        command(CMD_GET_DEVICE_MODE_VAL),
        command(CMD_GET_METER_MODE_VAL),
        command(CMD_GET_FOCUS_MODE_VAL),
        command(CMD_GET_AUTO_SHUTDOWN_TIME_VAL),
        command(CMD_GET_PRIVACY_TRIGGER_TIME_VAL),
        command(CMD_GET_GESTURE_RECOG_STA_VAL, {2}),
        command(CMD_GET_REVERSE_STA_VAL, {4}),
        command(CMD_GET_HDR_STA_VAL),
        command(CMD_GET_POWER_LINE_MODE_VAL),
        command(CMD_GET_HDMI_VIDEO_DIR_VAL),
        command(CMD_GET_HDMI_CONNECT_STATUS_VAL),
        command(CMD_GET_UVC_VIDEO_DIR_VAL),
        command(CMD_GET_MULTI_SPECTRAL_FUNC_VAL),
        command(CMD_GET_WB_FINE_TUNE_VAL),
    };
    view += commonTail();
    EXPECT_EQ(withClock(bed().commands(cameras[2])), view);
    // Fine tune counts as unsupported until the device answers.
    EXPECT_FALSE(registry().getVideoDeviceByKey(cameras[2].key)->getSupportWbFineTune());
}

TEST_F(HidConfigTest, ConnectionAsksForVersionsSerialNumbersAndAliasBeforeTheState)
{
    const Camera camera = bed().add(0xDD, "WIRELESS");
    // 0xDD is 221 in decimal, the device type that the comment below refers to.
    hid().initDeviceConfig(camera.key);
    const QStringList expected = {
        // Device type 221 answers for the device through its other chips.
        command(CMD_GET_VER_VAL, {}, 1),
        command(CMD_GET_VER_VAL, {}, 2),
        command(CMD_GET_VER_VAL, {}, 3),
        command(CMD_GET_VER_VAL, {}, 4),
        command(CMD_GET_VER_VAL, {}, 6),
        command(CMD_GET_DEVICE_VER_VAL),
        command(CMD_GET_SN_VAL, {}, 0),
        command(CMD_GET_SN_VAL, {}, 1),
        command(CMD_GET_SN_VAL, {}, 2),
        command(CMD_GET_DEVICE_ALIAS_VAL),
        command(CMD_GET_DEVICE_MODE_VAL),
    };
    // Only the start is compared; the state queries follow after the device mode.
    EXPECT_EQ(bed().commands(camera).mid(0, expected.size()), expected);
    // Right after the queries, renaming reads as unsupported.
    EXPECT_FALSE(registry().getVideoDeviceByKey(camera.key)->getSupportRename());

    // A key without a HID control asks nothing.
    bed().clear(camera);
    // 221 is 0xDD, but with the serial "none" no HID control is found.
    hid().initDeviceConfig("221_12943_none");
    EXPECT_TRUE(bed().commands(camera).isEmpty());
}

TEST_F(HidConfigTest, FirmwareVersionsAreAskedPerChipAndSomeAnswersAreWatched)
{
    const auto cameras = bed().add({{0x126, "WIRELESS"}, {0xC6, "WATCHED"}, {0x110, "OLD"}});
    for (const Camera &camera : cameras)
        hid().sendGetFirmwareVer(camera.key);

    // 0x126 is asked about chips 1, 2, 3, 4 and 6; 0xC6 also about chip 0; the protocol 1 camera
    // 0x110 gets a single query.
    EXPECT_EQ(bed().commands(cameras[0]),
              (QStringList{command(CMD_GET_VER_VAL, {}, 1), command(CMD_GET_VER_VAL, {}, 2),
                           command(CMD_GET_VER_VAL, {}, 3), command(CMD_GET_VER_VAL, {}, 4),
                           command(CMD_GET_VER_VAL, {}, 6)}));
    EXPECT_EQ(bed().commands(cameras[1]),
              (QStringList{command(CMD_GET_VER_VAL, {}, 0), command(CMD_GET_VER_VAL, {}, 1),
                           command(CMD_GET_VER_VAL, {}, 2), command(CMD_GET_VER_VAL, {}, 3),
                           command(CMD_GET_VER_VAL, {}, 4), command(CMD_GET_VER_VAL, {}, 6)}));
    EXPECT_EQ(bed().commands(cameras[2]), QStringList{command(VXHidCmdV1Helper::CMD_GET_VER_VAL)});

    // Only chips 0 and 2 of the 0xC6 camera are watched, each starting at retry count 0.
    const QMap<QString, int> watched = {{cameras[1].key + "#0", 0}, {cameras[1].key + "#2", 0}};
    EXPECT_EQ(hid().pendingVerQueries(), watched);
    hid().sendGetFirmwareVerByType(cameras[1].key, 2, 3);
    // The third argument is stored as the entry's retry count.
    EXPECT_EQ(hid().pendingVerQueries().value(cameras[1].key + "#2"), 3);
}

TEST_F(HidConfigTest, ReverseStateIsAskedByProductId)
{
    const auto cameras = bed().add({{0x110, "OLD"}, {0xE1, "ROLL"}});
    const Camera &old = cameras[0];
    hid().sendGetReverseSta(old.key, ReverseType::Horizonal);
    hid().sendGetReverseSta(old.key, ReverseType::Vertical);
    // Flushes the camera; the bed ends the written reports with a marker.
    bed().flush(old);
    // Prebuilt reports, zero after their head.
    HidBytes horizontal(32, 0);
    horizontal[0] = 7, horizontal[1] = 6, horizontal[2] = 51;
    HidBytes vertical = horizontal;
    vertical[2] = 53;
    auto written = old.hid->writtenReports();
    ASSERT_FALSE(written.empty());
    written.pop_back(); // the bed's marker
    EXPECT_EQ(written, (std::vector<HidBytes>{horizontal, vertical}));

    hid().sendGetReverseSta(cameras[1].key, ReverseType::Horizonal);
    // The protocol 2 camera uses the encoded command with argument 1 for horizontal.
    EXPECT_EQ(bed().commands(cameras[1]), QStringList{command(CMD_GET_REVERSE_STA_VAL, {1})});
}

TEST_F(HidConfigTest, LightQueriesFollowTheDeviceType)
{
    const auto cameras = bed().add({{0xDD, "A"},
                                    {0x126, "B"},
                                    {0x116, "C"},
                                    {0xE1, "D"},
                                    {0xEF, "E"},
                                    {0x125, "F"},
                                    {0x129, "G"},
                                    {0xFC, "H"}});
    const QString status = command(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {0});
    const QString battery = command(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {1});
    const QString ambientSwitch = command(CMD_GET_LIGHT_RGB_SWITCH_VAL, {3});
    const QString fillSwitch = command(CMD_GET_LIGHT_RGB_SWITCH_VAL, {255});
    const QString mode = command(CMD_GET_LIGHT_MODE_VAL, {0});
    const QString allowed = command(CMD_GET_LIGHT_ADJUST_ALLOW_STA_VAL);
    // Index i holds the expected queries for cameras[i]; the 0xFC camera gets none.
    const std::vector<QStringList> expected = {
        {status, battery},
        {status, battery},
        {status},
        {command(CMD_GET_LIGHT_RGB_COLOR_VAL, {0})},
        {ambientSwitch, fillSwitch, mode, allowed},
        {fillSwitch, mode, allowed},
        {ambientSwitch, fillSwitch, mode, command(CMD_GET_LIGHT_COLOR_TYPE_VAL),
         command(CMD_GET_LIGHT_FAVORITE_COLOR_VAL), allowed},
        {},
    };
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        hid().queryLightStatus(cameras[i].key, nullptr);
        EXPECT_EQ(bed().commands(cameras[i]), expected[i]) << std::hex << cameras[i].productId;
    }
    // Two fill-light models start from a limit of 100 stored for them.
    for (const Camera &camera : {cameras[5], cameras[6]}) {
        const auto config = registry().getVideoDeviceByKey(camera.key)->getDeviceCtrlConfig();
        ASSERT_TRUE(config && config->fillLightConfig) << std::hex << camera.productId;
        EXPECT_EQ(config->fillLightConfig->limitBrightness, 100);
    }
    EXPECT_FALSE(registry().getVideoDeviceByKey(cameras[4].key)->getDeviceCtrlConfig());
}

TEST_F(HidConfigTest, FlipsOfRollCamerasSetTheRequestedBitThroughTheRollControl)
{
    // The second camera is plugged in but not registered, and has no roll control.
    const auto cameras = bed().add({{.productId = 0xE1, .serial = "ROLL", .roll = true}, {0xE1, "UNLISTED", false}});
    const Camera &camera = cameras[0];
    QSignalSpy reverse(&hid(), &HidConfigManage::sigGetReverseSta);

    // current is the roll value before the call, written the value expected to be written.
    struct Case
    {
        int current;
        ReverseType type;
        uchar sta;
        int written;
    };
    // Horizontal is bit value 1 and vertical bit value 2: current 2 with horizontal on writes 3,
    // and current 3 with vertical off writes 1.
    const Case cases[] = {
        {2, ReverseType::Horizonal, 1, 3},
        {2, ReverseType::Horizonal, 0, 2},
        // Already flipped stays flipped.
        {3, ReverseType::Horizonal, 1, 3},
        {0, ReverseType::Vertical, 1, 2},
        {3, ReverseType::Vertical, 0, 1},
        {1, ReverseType::Both, 0, 3},
        {3, ReverseType::Auto, 1, 0},
    };
    for (const Case &c : cases) {
        bed().setRoll(camera, c.current);
        hid().sendSetReverseSta(camera.key, c.type, c.sta);
        const auto writes = bed().rollWrites(camera);
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back(), c.written) << c.current << " " << int(c.type) << " " << int(c.sta);
        ASSERT_FALSE(reverse.isEmpty());
        const QList<QVariant> args = reverse.takeLast();
        EXPECT_EQ(args.at(0).value<ReverseType>(), c.type);
        EXPECT_EQ(args.at(1).toBool(), c.sta != 0);
    }
    // One roll write per case, and nothing goes out as a HID command.
    EXPECT_EQ(bed().rollWrites(camera).size(), std::size(cases));
    EXPECT_TRUE(bed().commands(camera).isEmpty());

    // Plugged in but not registered: nothing is written or announced.
    bed().setRoll(cameras[1], 2);
    hid().sendSetReverseSta(cameras[1].key, ReverseType::Horizonal, 1);
    EXPECT_TRUE(bed().rollWrites(cameras[1]).empty());
    EXPECT_TRUE(reverse.isEmpty());
    EXPECT_TRUE(bed().commands(cameras[1]).isEmpty());
}

TEST_F(HidConfigTest, TheRollPositionIsReadOnceAfterTheLatestMove)
{
    const auto cameras = bed().add({{0xFC, "FIRST"}, {0xFC, "SECOND"}});
    constexpr int kIntervalMs = 100;
    // A 100 ms follow-up interval keeps the test short.
    hid().setMotorPosFollowUpIntervalForTest(kIntervalMs);

    hid().scheduleRollMotorPosRead(cameras[0].key);
    // No event runs in between, so only the restart can fire.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    hid().scheduleRollMotorPosRead(cameras[1].key);
    QElapsedTimer sinceSecond;
    sinceSecond.start();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !cameras[1].hid->commands().empty(); }, kManageWaitMs));
    // The read comes at least one interval after the second call, with 5 ms of slack, which shows
    // that the timer was restarted.
    EXPECT_GE(sinceSecond.elapsed(), kIntervalMs - 5);
    // Two more intervals pass to show that no second read follows.
    QTest::qWait(2 * kIntervalMs);
    EXPECT_EQ(bed().commands(cameras[1]), QStringList{command(CMD_GET_MOTOR_POS_VAL, {3}, 3)});
    // Only the latest key is read, since a single restarted timer serves both calls.
    EXPECT_TRUE(bed().commands(cameras[0]).isEmpty());
}

TEST_F(HidConfigTest, ASuccessfulUpgradeAsksForTheVersionsAgain)
{
    const Camera camera = bed().add(0xDD, "WIRELESS");
    // A failed upgrade asks nothing.
    emit hid().sigUpgradeStatusChanged(camera.key, UpgradeStatus::InFailed);
    EXPECT_TRUE(bed().commands(camera).isEmpty());

    emit hid().sigUpgradeStatusChanged(camera.key, UpgradeStatus::Succeeded);
    // A successful upgrade asks this type's chips again, then the device version.
    EXPECT_EQ(bed().commands(camera),
              (QStringList{command(CMD_GET_VER_VAL, {}, 1), command(CMD_GET_VER_VAL, {}, 2),
                           command(CMD_GET_VER_VAL, {}, 3), command(CMD_GET_VER_VAL, {}, 4),
                           command(CMD_GET_VER_VAL, {}, 6), command(CMD_GET_DEVICE_VER_VAL)}));

    QSignalSpy cancelled(&hid(), &HidConfigManage::sigCancelUpgradeFirmware);
    hid().cancelUpgradeFirmware(camera.key);
    ASSERT_EQ(cancelled.size(), 1);
    EXPECT_EQ(cancelled.front().front().toString(), camera.key);
}

TEST_F(HidConfigTest, TheRegistryReachesDevicesAndFirmwareServersThroughTheManager)
{
    const Camera camera = bed().add(0xFC, "AAA");
    const auto [upgradable, fixed] = upgradableAndNot();
    // remoteQueries records each server query as "type force", with force written as 1 or 0.
    remoteQueries.clear(); // the camera's arrival asked too

    DeviceRegistryHooks &hooks = deviceRegistryHooks();
    hooks.getFirmwareConfigFromServers(fixed, true);
    hooks.getFirmwareConfigFromServers(fixed, false);
    // Types without upgrades are never sent to the server.
    EXPECT_TRUE(remoteQueries.isEmpty());
    hooks.getFirmwareConfigFromServers(upgradable, true);
    hooks.getFirmwareConfigFromServers(upgradable, false);
    EXPECT_EQ(remoteQueries, (QStringList{QStringLiteral("%1 1").arg(int(upgradable)),
                                          QStringLiteral("%1 0").arg(int(upgradable))}));
    // Without the firmware upgrade nobody is asked.
    deviceControlHooks() = {};
    // With the hooks emptied, the manager's own server query reaches nobody.
    hid().queryRemoteFirmwareVer(upgradable, true);
    EXPECT_EQ(remoteQueries.size(), 2);

    hooks.sendGetDeviceFuncUsageSta(camera.key);
    hooks.sendGetStaNetInfo(camera.key);
    // The registry hooks send through the manager, so the commands appear on the camera in call
    // order.
    EXPECT_EQ(bed().commands(camera),
              (QStringList{command(CMD_GET_FUNC_STA_VAL), command(CMD_GET_STA_INFO_VAL)}));
    ASSERT_TRUE(hooks.usbDeviceByDeviceKey(camera.key));
    EXPECT_EQ(hooks.usbDeviceByDeviceKey(camera.key)->serialNumber, "AAA");
}

TEST_F(HidConfigTest, TheColourTypeIsSentOnlyWhenTheStoredOneDiffers)
{
    const Camera camera = bed().add(0x129, "LIGHT");
    // No fill-light settings yet: always sent.
    hid().ensureFillLightColorType(camera.key, LightColorType(1));
    EXPECT_EQ(bed().commands(camera), QStringList{command(CMD_SET_LIGHT_COLOR_TYPE_VAL, {1})});
    bed().clear(camera);

    hid().setFillLightColorTypeConfig(camera.key, LightColorType(1));
    hid().ensureFillLightColorType(camera.key, LightColorType(1));
    EXPECT_TRUE(bed().commands(camera).isEmpty());
    // A different stored type makes the command go out.
    hid().ensureFillLightColorType(camera.key, LightColorType(0));
    EXPECT_EQ(bed().commands(camera), QStringList{command(CMD_SET_LIGHT_COLOR_TYPE_VAL, {0})});
    bed().clear(camera);

    // 297 is 0x129, but with the serial "none" no device matches, so nothing is sent.
    hid().ensureFillLightColorType("297_12943_none", LightColorType(1));
    EXPECT_TRUE(bed().commands(camera).isEmpty());
}

} // namespace
