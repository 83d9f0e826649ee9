// The device page's option view model sending settings: a simulated USB
// camera (product 0x116, the controlled one) whose HID device records what
// reaches it, and a network camera emulated on loopback with its link
// verified, both behind the real registry, facade and managers.

#include "LoadedTranslation.h"
#include "device/DeviceControlTestSupport.h"
#include "support/FreshRegistry.h"

#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdInteraction.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdPower.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace control_test;
using namespace VXHidCmdHelper;
using hid_test::command;
using tavro::test::PrefixTranslator;

namespace {

// Checks how the device page's option view model handles settings. It sends each one to the camera
// whose key it gets, over USB HID or the verified network link. It stores host-side settings
// without sending them, warns and sends nothing when no camera is controlled, reports alias
// refusals per camera and binds again on a language change. SetUp resets the registry before the
// camera is plugged in, clears leftover HID requests and builds the view model, keeping the
// commands its binding sent in bound. Each check reads usbCommands() and sent(), so only the
// test's own traffic is compared.
class PtzSettingsTest : public ControlTest
{
protected:
    void SetUp() override
    {
        // Before the camera is plugged in: no record, order or controlled
        // device of an earlier test.
        tavro::test::resetRegistryIfStarted();
        ControlTest::SetUp();
        ASSERT_EQ(registry().getControlledDeviceKey(), usb.key);
        // Plugged into a registry that an earlier test started, the camera
        // was asked for its firmware versions; their retries would land
        // among the commands the test checks.
        HidConfigManage::getInstance()->resetForTests();
        vm = std::make_unique<PtzDeviceOptVM>();
        // What the binding asked of the camera.
        bound = usbCommands();
        // Drops what went over the network link so far, and the log, so both start empty.
        sent();
        log.clear();
    }

    QStringList bound;
    std::unique_ptr<PtzDeviceOptVM> vm;
};

} // namespace

TEST_F(PtzSettingsTest, EachSettingReachesTheDeviceOverItsConnection)
{
    // Each row holds one setting: the call, the exact HID commands and network messages it must
    // produce, and an optional configuration stored on both cameras first.
    struct Row
    {
        const char *name;
        std::function<void(PtzDeviceOptVM &, const QString &key)> call;
        QStringList usb; // what the USB camera took
        QStringList lan; // what the network camera took
        // Stored on both cameras before the call.
        std::function<void(DeviceCtrlConfig &)> stored = {};
    };
    // Power-off delay shows a conversion: 1800 s goes out as 30 on both links, with an enable
    // flag. USB-only rows expect nothing on the network. A stored Original audio mode makes mode 3
    // send nothing, while HDR is sent again although reported on.
    const std::vector<Row> rows{
        {"privacy delay", [](auto &vm, auto &k) { vm.changePrivacyTime(k, 60); },
         {command(CMD_SET_PRIVACY_TRIGGER_TIME_VAL, {60, 0, 0, 0})},
         {R"(2/5/0 {"auto_privacy_mode_trigger_time":60})"}},
        {"palm gesture", [](auto &vm, auto &k) { vm.changeIsOpenPalmGesture(k, true); },
         {command(CMD_SET_GESTURE_RECOG_STA_VAL, {2, 1})}, {R"(4/2/0 {"gesture_type":2,"is_enable":1})"}},
        {"yes gesture", [](auto &vm, auto &k) { vm.changeIsOpenYesGesture(k, true); },
         {command(CMD_SET_GESTURE_RECOG_STA_VAL, {3, 1})}, {R"(4/2/0 {"gesture_type":3,"is_enable":1})"}},
        {"automatic rotation", [](auto &vm, auto &k) { vm.changeIsAutoRotateWhenUpDown(k, true); },
         {command(CMD_SET_REVERSE_STA_VAL, {4, 1})},
         {R"(4/0/3 {"is_auto_flip_open":1,"is_horizontal_flip_open":0,"is_vertical_flip_open":0})"}},
        {"audio mode", [](auto &vm, auto &k) { vm.changeMusicMode(k, 2); }, {command(CMD_SET_MUSIC_MODE_VAL, {2})},
         {R"(5/2/0 {"audio_mode":2})"}},
        {"the audio mode already reported", [](auto &vm, auto &k) { vm.changeMusicMode(k, 3); }, {}, {},
         [](DeviceCtrlConfig &c) { c.musicMode = MusicMode::Original; }},
        {"noise reduction, USB only", [](auto &vm, auto &k) { vm.changeDenoiseMode(k, 4); },
         {command(CMD_SET_DENOISE_STA_VAL, {1})}, {}},
        {"HDR", [](auto &vm, auto &k) { vm.changeIsHdrOpen(k, true); }, {command(CMD_SET_HDR_STA_VAL, {1})},
         {R"(4/0/34 {"hdr_is_open":1})"}},
        {"HDR again while reported on", [](auto &vm, auto &k) { vm.changeIsHdrOpen(k, true); },
         {command(CMD_SET_HDR_STA_VAL, {1})}, {R"(4/0/34 {"hdr_is_open":1})"},
         [](DeviceCtrlConfig &c) { c.isHdrOpen = true; }},
        {"low light, USB only", [](auto &vm, auto &k) { vm.changeIsLowLightOpen(k, true); },
         {command(CMD_SET_LOW_LIGHT_STA_VAL, {1})}, {}},
        {"power-off delay", [](auto &vm, auto &k) { vm.changeAutoPowerOffTime(k, 1800); },
         {command(CMD_SET_AUTO_SHUTDOWN_TIME_VAL, {1, 30, 0})},
         {R"(0/0/5 {"auto_shutdown_time":30,"is_enable":1})"}},
        {"power on with USB", [](auto &vm, auto &k) { vm.changeIsPowerOnWhenUsbConnect(k, true); },
         {command(CMD_SET_AUTO_POWER_ON_VAL, {1})}, {R"(0/0/7 {"usb_auto_power_on_is_enable":1})"}},
        {"power key", [](auto &vm, auto &k) { vm.changeSingleClickOfPower(k, 2); },
         {command(CMD_SET_KEY_SHORT_FUNC_VAL, {0, 2})}, {R"(2/3/0 {"key_type":0,"action":2})"}},
        {"remote pairing, USB only", [](auto &vm, auto &k) { vm.changeUnionRemote(k); },
         {command(CMD_SET_UNION_PAIRING_VAL, {1})}, {}},
        {"video direction, USB only", [](auto &vm, auto &k) { vm.changeUvcVideoDirection(k, 1); },
         {command(CMD_SET_UVC_VIDEO_DIR_VAL, {1})}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (const QString &key : {usb.key, kVerifiedKey})
            storeConfig(key, row.stored ? row.stored : [](DeviceCtrlConfig &) {});
        // Each row is sent three times: to the USB key, to the network key, and with an empty key.
        // The empty key resolves to the controlled USB camera and must send the same commands.
        row.call(*vm, usb.key);
        EXPECT_EQ(usbCommands(), row.usb);
        EXPECT_EQ(sent(), QStringList());
        row.call(*vm, kVerifiedKey);
        EXPECT_EQ(sent(), row.lan);
        EXPECT_EQ(usbCommands(), QStringList());
        // The views pass an empty key: the controlled camera.
        row.call(*vm, QString());
        EXPECT_EQ(usbCommands(), row.usb);
        // Resets both configurations to defaults so one row's stored values cannot affect the
        // next.
        for (const QString &key : {usb.key, kVerifiedKey})
            storeConfig(key, [](DeviceCtrlConfig &c) { c = DeviceCtrlConfig(); });
    }
}

TEST_F(PtzSettingsTest, HostSideSettingsAreStoredAndNeverSent)
{
    // A bare USB record with no stored configuration.
    registry().addVideoDevice(record("BARE", "Bare Camera", DeviceType(0xE5), 77, ConnectedType::USB_CONNECTED));
    drainEvents();
    ASSERT_FALSE(stored("BARE").getDeviceCtrlConfig());
    QSignalSpy configs(&registry(), &VideoDeviceManage::sigDeviceCtrlConfigChanged);

    // Reverse PTZ stays on the host: the stored configuration is a default one with only this flag
    // set.
    vm->changeReversePTZ("BARE", true);
    DeviceCtrlConfig expected;
    expected.isReversePTZ = true;
    ASSERT_TRUE(stored("BARE").getDeviceCtrlConfig());
    EXPECT_EQ(stored("BARE").getDeviceCtrlConfig()->toJson(), expected.toJson());

    // The other settings of a configuration stay.
    storeConfig(usb.key, [](DeviceCtrlConfig &c) { c.musicMode = MusicMode::Live; });
    // Placement orientation on the controlled camera keeps its stored music mode, so the change
    // edits the stored configuration instead of replacing it.
    vm->changeDevicePlacementOrientation(QString(), 2);
    vm->changeReversePTZ(kVerifiedKey, true);
    const DeviceCtrlConfig placed = stored(usb.key).getDeviceCtrlConfig().value();
    EXPECT_EQ(placed.devicePlacementOrientation, 2);
    EXPECT_EQ(placed.musicMode, MusicMode::Live);
    EXPECT_TRUE(stored(kVerifiedKey).getDeviceCtrlConfig()->isReversePTZ);
    // Four changes: the bare record, storeConfig, the placement and the network camera's reverse
    // flag.
    EXPECT_EQ(configs.size(), 4);

    // An unknown key makes no stored change and sends nothing on either link.
    vm->changeReversePTZ("NOPE", true);
    EXPECT_EQ(configs.size(), 4) << "an unknown key changes nothing";
    EXPECT_EQ(usbCommands(), QStringList());
    EXPECT_EQ(sent(), QStringList());
}

TEST_F(PtzSettingsTest, VideoDirectionWithoutAControlledDeviceWarnsAndSendsNothing)
{
    // Clears the controlled device; the switch is asynchronous, hence the wait.
    registry().setControlledDevice({QString(), 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getControlledDeviceKey().isEmpty(); }, 20000));
    // An empty key then has no camera to resolve to.
    vm->changeUvcVideoDirection(QString(), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[PtzDeviceOptVM] changeUvcVideoDirection: no controlled device"), 1);
    EXPECT_EQ(usbCommands(), QStringList());
    EXPECT_EQ(sent(), QStringList());
}

TEST_F(PtzSettingsTest, TheNameIsSentTrimmedAndRefusalsShowOnceUntilTheNextAttempt)
{
    // Blanks only restore the factory name, as the reset does.
    vm->changeCustomDeviceName(QString(), QStringLiteral("   "));
    EXPECT_EQ(usbCommands().value(0), command(CMD_SET_DEVICE_ALIAS_VAL, {0}));
    vm->resetToFactoryName(QString());
    EXPECT_EQ(usbCommands().value(0), command(CMD_SET_DEVICE_ALIAS_VAL, {0}));

    // The network message carries the trimmed name, while the log keeps the name as typed.
    vm->changeCustomDeviceName(kVerifiedKey, QStringLiteral("  Desk Cam  "));
    EXPECT_EQ(sent(), QStringList{R"(1/0/7 {"device_alias_name":"Desk Cam"})"});
    EXPECT_EQ(log.count(QtInfoMsg, R"(name: "  Desk Cam  ")"), 1) << "the log shows the name as typed";

    // A controlled USB camera whose HID interface is not found refuses.
    VideoDeviceInfo ghost = record("GHOST", "Ghost Camera", DeviceType(0x116), 78, ConnectedType::USB_CONNECTED);
    ghost.setConnectedSta(ConnectedSta::Connected);
    registry().addVideoDevice(ghost);
    registry().setControlledDevice({"GHOST", 78});
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getControlledDeviceKey() == "GHOST"; }, 20000));
    QSignalSpy errors(vm.get(), &PtzDeviceOptVM::deviceNameErrorChanged);
    HidConfigManage &hid = *HidConfigManage::getInstance();

    // This camera's refusal sets the error text to "DeviceNameSaveFailed".
    vm->changeCustomDeviceName(QString(), QStringLiteral("Studio"));
    emit hid.sigSetDeviceAliasResult("GHOST", false);
    EXPECT_EQ(vm->deviceNameError(), QStringLiteral("DeviceNameSaveFailed"));
    // Each attempt clears the text first, so the next refusal shows again.
    vm->resetToFactoryName("GHOST");
    emit hid.sigSetDeviceAliasResult(usb.key, false);
    EXPECT_EQ(vm->deviceNameError(), QStringLiteral("DeviceNameSaveFailed")) << "another device's result";
    // The first success clears the text; the second sets nothing new.
    emit hid.sigSetDeviceAliasResult("GHOST", true);
    emit hid.sigSetDeviceAliasResult("GHOST", true);
    EXPECT_TRUE(vm->deviceNameError().isEmpty());
    QStringList texts;
    for (const QList<QVariant> &signal : errors)
        texts.append(signal.at(0).toString());
    // Only four changes: the other camera's refusal and the repeated success add none.
    EXPECT_EQ(texts, (QStringList{"DeviceNameSaveFailed", "", "DeviceNameSaveFailed", ""}));
}

TEST_F(PtzSettingsTest, ALanguageChangeBindsAgainWithTheTrackingQuery)
{
    // The tracking query is among what the first binding sent.
    const QString query = command(CMD_GET_OBJECT_TRACK_VAL);
    EXPECT_TRUE(bound.contains(query)) << bound.join(", ").toStdString();
    PrefixTranslator german(QStringLiteral("de:"));
    // Every translated text gets the "de:" prefix, so labels show whether they were translated
    // again.
    LanguageManagerV2::getInstance()->setTranslator(&german);
    emit LanguageManagerV2::getInstance()->languageChanged();
    // Exactly one more tracking query, which shows the view model bound again.
    EXPECT_EQ(usbCommands().count(query), 1);
    EXPECT_EQ(vm->deviceModeOptions().size(), 4);
    EXPECT_EQ(vm->deviceModeOptions().value(2)->label(), QStringLiteral("de:TrackingEverything"));
    // Removes the translator so later tests see untranslated text.
    LanguageManagerV2::getInstance()->setTranslator(nullptr);
}
