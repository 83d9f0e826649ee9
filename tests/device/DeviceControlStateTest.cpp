// The facade's operations on a device's state as a whole: the linkage of
// white balance and frame rate to colour restoration and HDR, the re-reading
// of changed UVC parameters, the factory, gimbal and effect resets, the
// device's Wi-Fi network, the recording clock, the direction keys and the
// toggles.

#include "DeviceControlTestSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/UacManage.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSdCard.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <algorithm>

#include <functional>
#include <vector>

using namespace control_test;
using namespace VXHidCmdHelper;

namespace {

// Upper bound, in ms, for every wait in these tests; SetUp also derives the HID reset grace
// interval from it.
constexpr int kWaitMs = 10000;

// Adds three cameras to the base fixture's usb device and network key. Before each test, their
// command records are cleared, so each test reads only its own commands.
class StateTest : public ControlTest
{
protected:
    // The base step runs first. The three cameras are then added in one call, and the returned
    // list is read in the order asked: index 0 is product 0x128, 1 is 0xFC, 2 is 0x135.
    void beforeNetwork() override
    {
        ControlTest::beforeNetwork();
        const auto added = DeviceControlBed::instance().add({{0x128, "SE"}, {0xFC, "VARLO"}, {0x135, "UX"}});
        se = added[0];
        varlo = added[1];
        ux = added[2];
    }

    void SetUp() override
    {
        ControlTest::SetUp();
        // Ten times kWaitMs, that is 100000 ms, far longer than any single wait in this file.
        HidConfigManage::getInstance()->setResetGraceIntervalForTest(kWaitMs * 10);
        // Drops commands left by earlier tests, so the first commandsOf or headsOf in a test sees
        // only that test's traffic.
        for (const DeviceControlBed::Camera *camera : {&se, &varlo, &ux})
            DeviceControlBed::instance().clear(*camera);
    }

    // The commands a camera received since the last call, as "head | payload"
    // with the chip-type bits cleared.
    static QStringList commandsOf(const DeviceControlBed::Camera &camera)
    {
        // Each call takes the recorded commands, so a second call with nothing sent in between is
        // empty; the empty checks below depend on this.
        return DeviceControlBed::instance().takeCommands(camera);
    }
    static QStringList headsOf(const DeviceControlBed::Camera &camera)
    {
        // Keeps the text before the first " | ", e.g. "A | B" gives "A"; a command without the
        // separator is kept whole.
        QStringList heads;
        for (const QString &command : commandsOf(camera))
            heads.append(command.section(QStringLiteral(" | "), 0, 0));
        return heads;
    }

    // What the HID manager itself sends for a call, as the oracle of a
    // routed request.
    QStringList direct(const std::function<void(HidConfigManage &)> &call)
    {
        // The call really goes to the usb device, and its recorded commands become the expected
        // list. Tests compare other cameras' commands against it, which works only because
        // recorded commands have the chip-type bits cleared.
        call(*HidConfigManage::getInstance());
        return usbCommands();
    }

    void wbReport(const QString &key, bool isAuto)
    {
        // Only the auto flag is set; the signal is emitted on the filter manager as though the
        // device had reported a white balance change.
        FilterParam param(FilterParamKey::WhiteBalance);
        param.setIsAuto(isAuto);
        emit UvcFilterManage::getInstance()->sigUvcParamChanged(key, FilterParamKey::WhiteBalance, param);
    }

    // Writes a log line when the UVC parameters are reset, so that the log
    // shows the order of the reset's steps; for this test only.
    void markUvcReset()
    {
        // The listener is the context object, so the connection ends when the fixture is destroyed
        // and never outlives one test.
        QObject::connect(UvcFilterManage::getInstance(), &UvcFilterManage::sigCurrentFilterChanged, &listener,
                         [](const QString &key) { qInfo().noquote() << "<uvc reset>" << key; });
    }

    // Positions of log lines containing the texts, in the order asked.
    QList<int> logPositions(const QStringList &texts)
    {
        // Gives the index of the first log entry containing each text, or -1 if none does; e.g.
        // texts {"a","b"} over entries [x, b, a] give [2, 1].
        QList<int> positions;
        const auto entries = log.entries();
        for (const QString &text : texts) {
            int found = -1;
            for (int i = 0; i < entries.size(); ++i) {
                if (entries[i].text.contains(text)) {
                    found = i;
                    break;
                }
            }
            positions.append(found);
        }
        return positions;
    }

    DeviceControlBed::Camera se;    // metering, focus mode, HDR, anti-flicker mode
    DeviceControlBed::Camera varlo; // advanced page (colour restoration), anti-flicker mode
    DeviceControlBed::Camera ux;    // HDR only at 30 fps and below
    // The receiver of a test's own signal connections: they end with it.
    QObject listener;
};

} // namespace

// --- linkage ------------------------------------------------------------------

TEST_F(StateTest, ManualWhiteBalanceAfterAutomaticClosesColourRestorationOnlyWhenItIsOn)
{
    // Colour restoration is marked on for both usb and se; the close command is built on usb only.
    for (const QString &key : {usb.key, se.key})
        storeConfig(key, [](DeviceCtrlConfig &c) { c.isMultiSpectralOpen = true; });
    const QStringList close = direct([&](HidConfigManage &h) { h.sendSetMultiSpectral(usb.key, 0); });
    ASSERT_EQ(close.size(), 1);

    // Automatic alone sends nothing. The following manual report is the automatic-to-manual
    // transition that closes colour restoration.
    wbReport(usb.key, true);
    EXPECT_TRUE(usbCommands().isEmpty());
    wbReport(usb.key, false);
    EXPECT_EQ(usbCommands(), close);
    EXPECT_EQ(log.count(QtInfoMsg, "WB switched to manual, close TrueColor: " + usb.key), 1);
    // A second manual report is not a transition, so nothing is sent.
    wbReport(usb.key, false);
    EXPECT_TRUE(usbCommands().isEmpty()) << "manual to manual";

    // A device that starts in manual keeps its colour restoration.
    wbReport(se.key, false);
    // Colour restoration is stored on for se, but its first report is manual with no automatic
    // before it.
    EXPECT_TRUE(commandsOf(se).isEmpty());

    // Automatic to manual with colour restoration off.
    wbReport(varlo.key, true);
    // varlo's stored colour restoration was never set on, so the transition finds nothing to
    // close.
    wbReport(varlo.key, false);
    EXPECT_TRUE(commandsOf(varlo).isEmpty());

    // Other parameters are not linked.
    FilterParam exposure(FilterParamKey::EV);
    // A change of any parameter other than white balance sends nothing, even on usb, whose
    // restoration is still on.
    emit UvcFilterManage::getInstance()->sigUvcParamChanged(usb.key, FilterParamKey::EV, exposure);
    EXPECT_TRUE(usbCommands().isEmpty());
}

TEST_F(StateTest, AFrameRateTheCameraCannotCombineWithHdrClosesIt)
{
    // HDR is on for all three cameras, so any frame rate that cannot combine with HDR sends the
    // close.
    for (const auto *camera : {&varlo, &ux, &se})
        storeConfig(camera->key, [](DeviceCtrlConfig &c) { c.isHdrOpen = true; });
    const QStringList close = direct([&](HidConfigManage &h) { h.sendSetImageHdrSwitch(usb.key, false); });
    ASSERT_EQ(close.size(), 1);

    struct Case
    {
        const DeviceControlBed::Camera *camera;
        float fps;
        bool closes;
    };
    // varlo keeps HDR at 29.97 but closes it at 25 and 60. ux closes it above 30 (59.6) and keeps
    // it at 30. se keeps it at 25.
    const std::vector<Case> cases{
        {&varlo, 29.97f, false}, {&varlo, 25.0f, true}, {&varlo, 60.0f, true},
        {&ux, 59.6f, true},      {&ux, 30.0f, false},   {&se, 25.0f, false},
    };
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    for (const Case &c : cases) {
        // The product id is printed in hex, e.g. "fc at 25".
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.camera->productId, 0, 16).arg(c.fps).toStdString());
        emit bus->sigDeviceCaptureFpsChanged(c.camera->key, c.fps);
        EXPECT_EQ(commandsOf(*c.camera), c.closes ? close : QStringList());
    }

    // HDR off: nothing to close.
    storeConfig(varlo.key, [](DeviceCtrlConfig &c) { c.isHdrOpen = false; });
    emit bus->sigDeviceCaptureFpsChanged(varlo.key, 25.0f);
    EXPECT_TRUE(commandsOf(varlo).isEmpty());
}

TEST_F(StateTest, TheFlagBytesOfAChangeReportNameTheParameterToReadAgain)
{
    QSignalSpy single(UvcFilterManage::getInstance(), &UvcFilterManage::sigUvcParamChanged);
    // Builds 8 header bytes of 0x09, then one byte per given flag, then the given count of zero
    // bytes; flags({1}, 12) is 8 + 1 + 12 = 21 bytes.
    const auto flags = [](std::initializer_list<int> bits, int zeros) {
        QByteArray data(8, '\x09');
        for (int bit : bits)
            data.append(char(bit));
        data.append(QByteArray(zeros, '\0'));
        return data;
    };
    struct Case
    {
        const char *name;
        QByteArray data;
        int length; // -1: the data's own
        std::optional<FilterParamKey> reloaded; // none: everything
    };
    // The single reads first: a full load's results arrive later and name
    // every parameter.
    const std::vector<Case> cases{
        {"focus", flags({1, 1}, 10), -1, FilterParamKey::Focus},
        {"zoom", flags({1}, 12), -1, FilterParamKey::Zoom},
        {"sharpness", flags({1}, 19), -1, FilterParamKey::Sharpness},
        {"saturation", flags({1}, 20), -1, FilterParamKey::Saturation},
        {"brightness", flags({1}, 23), -1, FilterParamKey::Brightness},
        {"zoom within the length", flags({1}, 12) + QByteArray(3, '\x01'), 8 + 13, FilterParamKey::Zoom},
        {"two flags", flags({1, 1}, 8), -1, std::nullopt},
        {"no flag", flags({}, 12), -1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        single.clear();
        // Counted before the call. Single reads expect no load lines at all, which holds only
        // because they run before any full load.
        const int loads = log.count(QtInfoMsg, "start, inflight:");
        // A length of -1 means the whole buffer; otherwise the given length is passed, which can
        // be shorter than the data.
        ctl().refreshUvcArgs(usb.key, c.data, quint64(c.length < 0 ? c.data.size() : c.length));
        if (c.reloaded) {
            // The single read's result signal comes asynchronously, so the test waits for it up to
            // kWaitMs.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !single.isEmpty(); }, kWaitMs));
            EXPECT_EQ(single.size(), 1);
            EXPECT_EQ(single.at(0).at(0).toString(), usb.key);
            EXPECT_EQ(single.at(0).at(1).value<FilterParamKey>(), *c.reloaded);
            EXPECT_EQ(log.count(QtInfoMsg, "start, inflight:"), 0);
        } else {
            EXPECT_EQ(log.count(QtInfoMsg, "start, inflight:"), loads + 1);
        }
    }
    // Unknown key: a warning is logged and nothing is read.
    ctl().refreshUvcArgs("NOPE", flags({1}, 12), 21);
    EXPECT_EQ(log.count(QtWarningMsg, "refreshUvcArgs: device not found, skip. deviceKey= NOPE"), 1);
}

// --- resets -------------------------------------------------------------------

TEST_F(StateTest, AFactoryResetTakesTheStepsOfTheDevicesConnection)
{
    // The UVC parameters are back at their defaults before the device resets.
    std::optional<int> hidWritesAtUvcReset;
    // The connection has no context object, so it is broken at the next call after the reset. The
    // lambda records how many HID reports existed when the UVC parameters were reset.
    const auto connection = QObject::connect(UvcFilterManage::getInstance(), &UvcFilterManage::sigCurrentFilterChanged,
                                             [&] { hidWritesAtUvcReset = int(usb.hid->writtenReports().size()); });
    ctl().resetFactory(usb.key);
    QObject::disconnect(connection);
    // Zero writes at that point means the UVC defaults came before the factory reset command.
    EXPECT_EQ(hidWritesAtUvcReset, 0);
    // Over USB, the reset command is followed by an HDR status read.
    EXPECT_EQ(usbHeads(), (QStringList{head(CMD_SET_FACTORY_RESET_VAL), head(CMD_GET_HDR_STA_VAL)}));

    // The network device takes its steps over the network: two messages and nothing over USB.
    ctl().resetFactory(kVerifiedKey);
    const QStringList lan = sent();
    EXPECT_EQ(lan.size(), 2) << lan.join(", ").toStdString();
    EXPECT_TRUE(usbHeads().isEmpty());

    // Neither key sends anything, over the network or USB.
    ctl().resetFactory("NOPE");
    ctl().resetFactory("DISC");
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_TRUE(usbHeads().isEmpty());
}

TEST_F(StateTest, AResetResultClearsTheAliasOnlyOnSuccessAndIsAlwaysAnnounced)
{
    QStringList announced;
    // Ends the connections with the list they fill.
    QObject scope;
    // scope is declared after announced, so it is destroyed first and its connections end before
    // the list they append to.
    QObject::connect(&ctl(), &DeviceControlManage::sigResetFactoryResult, &scope,
                     [&](const QString &key, bool ok, bool restart) {
                         announced.append(QStringLiteral("result %1 %2 %3").arg(key).arg(ok).arg(restart));
                     });
    QObject::connect(&ctl(), &DeviceControlManage::sigShowResetFactoryResult, &scope, [&](bool ok, bool restart) {
        announced.append(QStringLiteral("show %1 %2").arg(ok).arg(restart));
    });
    // Both devices get a custom name, so the tests can see whether a result clears it.
    for (const QString &key : {usb.key, kVerifiedKey})
        registry().updateCustomDeviceName(key, "Mine");

    // A failed reset keeps the name, but both signals are still emitted; the bools print as 0 and
    // 1.
    ctl().onResetFactoryResult(usb.key, false, false);
    EXPECT_EQ(stored(usb.key).getCustomDeviceName(), "Mine");
    EXPECT_EQ(announced, (QStringList{"result " + usb.key + " 0 0", "show 0 0"}));

    // Success clears the name and makes the HID manager refresh the device, which sends commands.
    ctl().onResetFactoryResult(usb.key, true, false);
    EXPECT_EQ(stored(usb.key).getCustomDeviceName(), QString());
    EXPECT_EQ(log.count(QtInfoMsg, "[HidConfigManage] onResetFactoryResult: refresh hid config"), 1);
    EXPECT_FALSE(usbHeads().isEmpty());

    // Each manager refreshes its own kind of device.
    ctl().onResetFactoryResult(kVerifiedKey, true, false);
    EXPECT_EQ(stored(kVerifiedKey).getCustomDeviceName(), QString());
    EXPECT_EQ(log.count(QtInfoMsg, "[HidConfigManage] onResetFactoryResult: refresh hid config"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[NetConfigManage] onResetFactoryResult: refresh net config"), 1);
    EXPECT_EQ(announced.size(), 6);
}

TEST_F(StateTest, TheGimbalResetZeroesTheMotorsAndLeavesModeOne)
{
    // Each of the three axes gets a position command, in the order 02, 01, 03.
    ctl().resetCloudPlatform(usb.key);
    EXPECT_EQ(axes(CMD_SET_MOTOR_POS_VAL), (QStringList{"02", "01", "03"}));

    // In mode 1 the three motor commands are followed by one device mode command; mid(3) skips the
    // motor commands.
    storeConfig(usb.key, [](DeviceCtrlConfig &c) { c.deviceMode = DeviceMode(1); });
    ctl().resetCloudPlatform(usb.key);
    const QStringList heads = usbHeads();
    EXPECT_EQ(heads.mid(3), QStringList{head(CMD_SET_DEVICE_MODE_VAL)});

    // The network camera gets three messages, one per motor command above.
    ctl().resetCloudPlatform(kVerifiedKey);
    EXPECT_EQ(sent().size(), 3);
    // Unknown key: no USB command.
    ctl().resetCloudPlatform("NOPE");
    EXPECT_TRUE(usbHeads().isEmpty());
}

TEST_F(StateTest, TheEffectResetRunsTheRulesAroundTheUvcResetInTheirOrder)
{
    // Must run before the reset so that its "<uvc reset>" line lands among the rule lines.
    markUvcReset();
    ctl().restoreEffectParams(se.key);
    // Metering and HDR rules come before the UVC reset and the anti-flicker rule after it; a
    // missing line would be -1 and is checked separately.
    const QList<int> order = logPositions({"restoreEffectParams -> 测光方式", "restoreEffectParams -> HDR → 关",
                                           "<uvc reset> " + se.key, "restoreEffectParams -> 防闪烁自动/手动 → 自动"});
    EXPECT_FALSE(order.contains(-1)) << "missing lines";
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    // Every capability of se has a restore rule, so no uncovered-capability warning appears.
    EXPECT_EQ(log.count(QtWarningMsg, "效果能力未登记恢复规则"), 0);
    EXPECT_TRUE(headsOf(se).contains(head(CMD_SET_POWER_LINE_MODE_VAL)));
    EXPECT_EQ(log.count(QtInfoMsg, "色彩还原（多光谱）"), 0) << "the type has no advanced page";

    // Colour restoration is switched on unless the device reports it on.
    const QStringList restore = direct([&](HidConfigManage &h) { h.sendSetMultiSpectral(usb.key, 1); });
    ASSERT_EQ(restore.size(), 1);
    const QString restoreHead = restore.front().section(QStringLiteral(" | "), 0, 0);
    // With colour restoration stored off, the restore includes the switch-on command.
    ctl().restoreEffectParams(varlo.key);
    EXPECT_TRUE(commandsOf(varlo).contains(restore.front()));
    storeConfig(varlo.key, [](DeviceCtrlConfig &c) { c.isMultiSpectralOpen = true; });
    // With it stored on, no command of that head is sent at all.
    ctl().restoreEffectParams(varlo.key);
    EXPECT_FALSE(headsOf(varlo).contains(restoreHead));

    // A network camera: its UVC batch over the network, nothing over HID.
    net().resetUvcParams(kVerifiedKey);
    const QStringList uvcBatch = sent();
    ASSERT_EQ(uvcBatch.size(), 1);
    ctl().restoreEffectParams(kVerifiedKey);
    EXPECT_TRUE(sent().contains(uvcBatch.front()));
    EXPECT_TRUE(usbHeads().isEmpty());

    // Unknown devices and types without effects.
    log.clear();
    ctl().restoreEffectParams("NOPE");
    EXPECT_TRUE(log.matching(QtInfoMsg, "restoreEffectParams").isEmpty());
    // Type 0x7777 has no effects capability, so the restore logs a skip and does nothing else.
    registry().addVideoDevice(record("PLAIN", "Plain", DeviceType(0x7777), 9, ConnectedType::USB_CONNECTED));
    ctl().restoreEffectParams("PLAIN");
    EXPECT_EQ(log.count(QtInfoMsg, "restoreEffectParams: no effects capability, skip. deviceKey: PLAIN"), 1);
}

TEST_F(StateTest, EffectCapabilitiesWithoutARuleAreWarnedAbout)
{
    EXPECT_NE(DeviceControlManage::effectsCapabilityMask() & CAP_HDR, 0u);
    // The result holds the bits of the first mask that the second lacks; here every bit is
    // covered, so it is 0 and nothing is logged.
    EXPECT_EQ(DeviceControlManage::uncoveredEffectCapabilities(CAP_HDR | CAP_METER, CAP_HDR | CAP_METER | CAP_FOCUS),
              0u);
    EXPECT_EQ(log.count(QtWarningMsg, "效果能力未登记恢复规则"), 0);
    // 1 << 50 is 0x4000000000000, the value the warning prints in hex.
    const std::uint64_t stray = 1ULL << 50;
    EXPECT_EQ(DeviceControlManage::uncoveredEffectCapabilities(CAP_HDR | stray, CAP_HDR), stray);
    EXPECT_EQ(log.count(QtWarningMsg, "effectRestoreRules() 补登记。caps: 0x4000000000000"), 1);
}

// --- the device's Wi-Fi network ---------------------------------------------------

TEST_F(StateTest, TheWifiNetworkIsStoredAndAnUnknownOneAskedAbout)
{
    // An empty SSID returns false but still stores the MAC and strength, and adds no network
    // entry.
    EXPECT_FALSE(ctl().updateDeviceNetworkInfo(usb.key, "AA:BB", QString(), -40));
    const VideoDeviceInfo afterEmpty = stored(usb.key);
    ASSERT_TRUE(afterEmpty.getConnWifiInfo());
    EXPECT_EQ(afterEmpty.getConnWifiInfo()->getMacAddress(), "AA:BB");
    EXPECT_EQ(afterEmpty.getConnWifiInfo()->getSignalStrength(), -40);
    EXPECT_TRUE(afterEmpty.getConfiguringNetInfo().netInfoMap.isEmpty());

    // An unknown SSID is saved and the device is asked for its SSID history. That query runs on
    // the blocking pool, hence the wait before the heads are read.
    EXPECT_FALSE(ctl().updateDeviceNetworkInfo(usb.key, "AA:BB", "home", 0));
    ASSERT_TRUE(blockingTaskPool().waitForDone(kWaitMs));
    EXPECT_EQ(usbHeads(), QStringList{head(CMD_GET_SSID_HISTORY_VAL)});
    NetInfo home;
    ASSERT_TRUE(stored(usb.key).getConfiguringNetInfo().findNetInfo("home", home));
    EXPECT_TRUE(home.isSaved);
    // A strength of 0 leaves the stored -40 in place.
    EXPECT_EQ(stored(usb.key).getConnWifiInfo()->getSignalStrength(), -40) << "0 keeps the strength";

    // Known now, with the pass phrase the device gave.
    ConfiguringNetInfo known = stored(usb.key).getConfiguringNetInfo();
    // Marks "home" known with a pass phrase; the update then returns true and sends no history
    // query.
    known.setNetInfoConfig("home", false, true, "Pa55phrase");
    registry().updateDeviceConfiguringNetInfo(usb.key, known);
    EXPECT_TRUE(ctl().updateDeviceNetworkInfo(usb.key, "AA:BB", "home", -50));
    ASSERT_TRUE(stored(usb.key).getConfiguringNetInfo().findNetInfo("home", home));
    EXPECT_TRUE(home.isSaved);
    EXPECT_EQ(home.psk, "Pa55phrase");
    EXPECT_TRUE(usbHeads().isEmpty());
    // Only the pass phrase's length, 10, is logged; the loop below checks that no line contains
    // the phrase itself.
    EXPECT_EQ(log.count(QtDebugMsg, "updateDeviceNetworkInfo, psk: set, length 10"), 1);
    for (const auto &entry : log.entries())
        EXPECT_FALSE(entry.text.contains("Pa55phrase")) << entry.text.toStdString();

    EXPECT_FALSE(ctl().updateDeviceNetworkInfo("NOPE", "CC:DD", "home", -50));
    EXPECT_EQ(log.count(QtWarningMsg, "updateDeviceNetworkInfo: device not found, deviceKey: NOPE"), 1);
}

// --- recording clock, direction keys, toggles ----------------------------------------

TEST_F(StateTest, TheRecordingClockAdvancesRecordingDevicesOnly)
{
    const int now = int(QDateTime::currentSecsSinceEpoch());
    SDCardRecordInfo recording;
    recording.setSdRecordSta(RecordSta::Recording);
    recording.setLastRecordTime(now - 10);
    registry().updateDeviceSdCardRecordInfo(usb.key, recording);
    SDCardRecordInfo idleRecord;
    idleRecord.setLastRecordTime(now - 10);
    registry().updateDeviceSdCardRecordInfo(kVerifiedKey, idleRecord);

    // Called through the meta-object system by name, so the method must be invokable.
    ASSERT_TRUE(QMetaObject::invokeMethod(&ctl(), "updateRecordingTimes"));
    // The lower bounds allow the clock to pass a second boundary during the call; the recording
    // device gains at least the 10 elapsed seconds.
    EXPECT_GE(stored(usb.key).getSdCardRecordInfo()->getTotalRecordTime(), 10);
    EXPECT_GE(stored(usb.key).getSdCardRecordInfo()->getLastRecordTime(), now);
    // The idle record is left unchanged.
    EXPECT_EQ(stored(kVerifiedKey).getSdCardRecordInfo()->getTotalRecordTime(), 0);
    EXPECT_EQ(stored(kVerifiedKey).getSdCardRecordInfo()->getLastRecordTime(), now - 10);
}

TEST_F(StateTest, DirectionKeysMoveOneAxisAndShortPressesInARowMoveOnce)
{
    struct Case
    {
        int direction;
        std::function<void(HidConfigManage &)> expected; // empty: nothing
    };
    const QString key = usb.key;
    // Directions 0 and 1 move axis 2 by +5 and -5, 2 and 3 move axis 1 by +5 and -5, 4 stops the
    // motors, and 7 sends nothing.
    const std::vector<Case> cases{
        {0, [&](HidConfigManage &h) { h.sendSetMotorRelativePos(key, 2, 5); }},
        {1, [&](HidConfigManage &h) { h.sendSetMotorRelativePos(key, 2, -5); }},
        {2, [&](HidConfigManage &h) { h.sendSetMotorRelativePos(key, 1, 5); }},
        {3, [&](HidConfigManage &h) { h.sendSetMotorRelativePos(key, 1, -5); }},
        {4, [&](HidConfigManage &h) { h.sendSetMotorRunning(key, 0, 0, 0); }},
        {7, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.direction);
        const QStringList expected = c.expected ? direct(c.expected) : QStringList();
        ctl().updateRelativePos(key, CloudPlatformDirect(c.direction), 5);
        EXPECT_EQ(usbCommands(), expected);
    }

    // Of the three short presses only the last amount, 3, is expected as a single move.
    const QStringList last = direct([&](HidConfigManage &h) { h.sendSetMotorRelativePos(key, 2, -3); });
    const auto written = [&] { return usb.hid->writtenReports().size(); };
    const std::size_t before = written();
    for (float amount : {1.0f, 2.0f, 3.0f})
        emit ctl().sigUpdateRelativePos(key, CloudPlatformDirect::Down, amount);
    // Checked at once: the short presses have not yet written anything.
    EXPECT_EQ(written(), before) << "short presses wait";
    // Read without clearing until the move is through: clearing could drop
    // a report written in between.
    ASSERT_TRUE(QTest::qWaitFor([&] { return written() > before; }, kWaitMs));
    // After the first write, waiting twice the debounce period gives time for any further report
    // to arrive, so exactly one move is confirmed.
    QTest::qWait(DeviceControlManage::kPressDebounceMs * 2);
    EXPECT_EQ(usbCommands(), last);

    // A held key moves at once.
    const QStringList held = direct([&](HidConfigManage &h) { h.sendSetMotorRelativePos(key, 1, 4); });
    // The trailing true marks a held key, which is sent without waiting.
    emit ctl().sigUpdateRelativePos(key, CloudPlatformDirect::Left, 4, true);
    EXPECT_EQ(usbCommands(), held);
}

TEST_F(StateTest, TogglesActOnTheStoredStateAndUnionRemoteGoesOverHid)
{
    // No microphone record: muted.
    UacManage::getInstance()->initUac(usb.key, usb.index);
    registry().updateDeviceMicInfo(usb.key, std::nullopt);
    const auto mixer = [&] { return DeviceControlBed::instance().mixer().element(usb.micCard).switchOn; };
    // The mixer switch starts at 1, and one toggle turns it to 0.
    ASSERT_EQ(mixer(), 1);
    ctl().toggleMicIsMute(usb.key);
    EXPECT_EQ(mixer(), 0);

    DeviceMicInfo mic;
    mic.setDeviceMicType(DeviceMicType::ExternalMic);
    mic.setIsMute(true);
    registry().updateDeviceMicInfo(kVerifiedKey, mic);
    // The network microphone is stored muted, so the toggle sends one message with is_mute 0.
    ctl().toggleMicIsMute(kVerifiedKey);
    const QStringList unmute = sent();
    ASSERT_EQ(unmute.size(), 1);
    EXPECT_TRUE(unmute.front().contains(R"("is_mute":0)")) << unmute.front().toStdString();

    SDCardRecordInfo record;
    // In record state 2 the toggle sends nothing; only the Recording state sends the SD record
    // command.
    record.setSdRecordSta(RecordSta(2));
    registry().updateDeviceSdCardRecordInfo(usb.key, record);
    ctl().toggleSdRecord(usb.key);
    EXPECT_TRUE(usbHeads().isEmpty()) << "state 2";
    record.setSdRecordSta(RecordSta::Recording);
    registry().updateDeviceSdCardRecordInfo(usb.key, record);
    ctl().toggleSdRecord(usb.key);
    EXPECT_EQ(usbHeads(), QStringList{head(CMD_SET_SD_RECORD_STA_VAL)});

    // The union remote command goes only to the usb device; the unknown key and the network device
    // get nothing on either channel.
    ctl().sendSetUnionRemote(usb.key);
    EXPECT_EQ(usbHeads().size(), 1);
    ctl().sendSetUnionRemote("NOPE");
    ctl().sendSetUnionRemote(kVerifiedKey);
    EXPECT_TRUE(usbHeads().isEmpty());
    EXPECT_TRUE(sent().isEmpty());
}
