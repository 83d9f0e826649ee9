// The setting and query commands of the network configuration manager: the
// JSON each puts on the wire of an emulated camera, and the cases that send
// nothing.

#include "NetConfigTestSupport.h"

#include "app/code/model/device/DeviceCtrlConfig.h"

#include <functional>
#include <vector>

using namespace net_test;

namespace {

// Checks what the network configuration manager sends to an emulated camera. Each row calls one or
// more senders and compares sent() with the request lines it expects, in order. Some senders read
// stored state, such as the flip config and the microphone type, so the first test stores both
// before it starts. The second test covers senders that send nothing: when the state they need is
// missing, when the link is not ready, or when the key is unknown. It also shows that a verified
// link queries the camera again. The last test looks cameras up by name, by serial suffix and by
// key, and shows that a camera with an empty name is found by none of them.
struct NetSenderRow
{
    const char *name;
    std::function<void()> call;
    QStringList sent;
};

} // namespace

TEST_F(NetConfigTest, EverySenderPutsItsValuesOnTheWire)
{
    // The flip rows take the flips they do not address from this stored config. That is why the
    // vertical row still sends horizontal 1, even after the horizontal row sent 0.
    DeviceCtrlConfig flips;
    flips.isHorizontalFlip = true;
    registry().updateDeviceCtrlConfig(kVerifiedKey, flips);
    // The mute row names the stored microphone as mic_type 2.
    DeviceMicInfo mic;
    mic.setDeviceMicType(DeviceMicType::ExternalMic);
    registry().updateDeviceMicInfo(kVerifiedKey, mic);

    NetConfigManage &n = net();
    const QString k = kVerifiedKey;
    const NetDevice d = verified;
    // A power-off time in seconds goes out as minutes: 90 becomes 1 and 7200 becomes 120, while 0
    // goes out as disabled with a time of 15. The quotes in the alias are escaped in the JSON. The
    // one-key motor move takes yaw, pitch and roll in that order, but its keys come out as pitch,
    // roll, yaw, so 10, -5, 0.5 become yaw 10, pitch -5 and roll 0.5.
    const std::vector<NetSenderRow> rows{
        {"alias query", [&] { n.sendGetDeviceAlias(k); }, {"1/0/4"}},
        {"power-on position query", [&] { n.sendGetMotorPowerOnDefaultPosMode(k); }, {"3/1/26"}},
        {"station query", [&] { n.sendGetStaNetInfo(k); }, {"6/2/10"}},
        {"card query", [&] { n.sendGetSdcardInfo(k); }, {R"(10/0/0 {"sdcard_id":0})"}},
        {"motor query", [&] { n.sendGetMotorPosition(k, "P1", 2); }, {R"(3/1/1 {"motor_type":2})"}},
        {"stream qualities", [&] { n.sendGetRistPushSupportParam(k); }, {"6/4/16"}},
        {"audio mode", [&] { n.sendSetAudioMode(k, MusicMode::Live); }, {R"(5/2/0 {"audio_mode":2})"}},
        {"power-off never", [&] { n.sendSetAutoShutdownTime(k, TimeType(0)); },
         {R"(0/0/5 {"auto_shutdown_time":15,"is_enable":0})"}},
        {"power-off 90 s", [&] { n.sendSetAutoShutdownTime(k, TimeType(90)); },
         {R"(0/0/5 {"auto_shutdown_time":1,"is_enable":1})"}},
        {"power-off 2 h", [&] { n.sendSetAutoShutdownTime(k, TimeType(7200)); },
         {R"(0/0/5 {"auto_shutdown_time":120,"is_enable":1})"}},
        {"alias", [&] { n.sendSetDeviceAlias(k, "Desk \"cam\""); },
         {R"(1/0/7 {"device_alias_name":"Desk \"cam\""})"}},
        {"device mode", [&] { n.sendSetDeviceMode(k, DeviceMode::Privacy); }, {R"(1/1/1 {"mode_type":2})"}},
        {"gesture", [&] { n.sendSetGestureRecogSta(k, GestureType::Yes, true); },
         {R"(4/2/0 {"gesture_type":3,"is_enable":1})"}},
        {"auto flip", [&] { n.sendSetImageFlipSwitch(k, ReverseType::Auto, 1); },
         {R"(4/0/3 {"is_auto_flip_open":1,"is_horizontal_flip_open":1,"is_vertical_flip_open":0})"}},
        {"horizontal flip", [&] { n.sendSetImageFlipSwitch(k, ReverseType::Horizonal, 0); },
         {R"(4/0/3 {"is_auto_flip_open":0,"is_horizontal_flip_open":0,"is_vertical_flip_open":0})"}},
        {"vertical flip", [&] { n.sendSetImageFlipSwitch(k, ReverseType::Vertical, 1); },
         {R"(4/0/3 {"is_auto_flip_open":0,"is_horizontal_flip_open":1,"is_vertical_flip_open":1})"}},
        {"hdr", [&] { n.sendSetImageHdrSwitch(k, true); }, {R"(4/0/34 {"hdr_is_open":1})"}},
        {"power on with usb", [&] { n.sendSetIsPowerOnWhenUsbConnect(k, false); },
         {R"(0/0/7 {"usb_auto_power_on_is_enable":0})"}},
        {"led brightness", [&] { n.sendSetLedLight(k, LedIndicatorType::Battery, 80); },
         {R"(2/0/8 {"brightness":80,"led_light_type":3})"}},
        {"meter window", [&] { n.sendSetMeterMode(k, FocusMode::Spot, SquareInfo{10, 20, 30, 255}); },
         {R"(4/0/12 {"metering_mode":4,"x":10,"y":20,"width":30,"height":255})"}},
        {"mic level", [&] { n.sendSetMicDecibelsLevel(k, -5); }, {R"(5/0/0 {"gain_type":1,"gain_value":-5})"}},
        {"agc", [&] { n.sendSetMicIsAgc(k, true); }, {R"(5/2/2 {"is_enable":1})"}},
        {"mute", [&] { n.sendSetMicIsMute(k, true); }, {R"(5/1/4 {"mic_type":2,"is_mute":1})"}},
        {"mic switch", [&] { n.sendSetMicSwitch(k, DeviceMicType::BuildInMic); }, {R"(5/1/0 {"mic_type":1})"}},
        {"motor", [&] { n.sendSetMotorPosition(k, 1, 12.5f); }, {R"(3/1/0 {"motor_type":1,"position":12.5})"}},
        {"power-on position", [&] { n.sendSetMotorPowerOnDefaultPosMode(k, DefaultPosMode::Current); },
         {R"(3/1/25 {"default_position_mode":1})"}},
        {"relative motor", [&] { n.sendSetMotorRelativePosition(k, 2, -3.0f); },
         {R"(3/1/19 {"motor_type":2,"relative_position":-3})"}},
        {"all motors", [&] { n.sendSetMoveMotorWithOneKey(k, 10.0f, -5.0f, 0.5f); },
         {R"(3/1/20 {"pitch":-5,"roll":0.5,"yaw":10})"}},
        {"privacy", [&] { n.sendSetPrivacyTriggerTime(k, TimeType(900)); },
         {R"(2/5/0 {"auto_privacy_mode_trigger_time":900})"}},
        {"segment", [&] { n.sendSetSdRecordSegmentDuration(k, TimeType(1800)); },
         {R"(10/0/10 {"max_record_duration":1800})"}},
        {"format", [&] { n.sendSetSdcardFormat(k); }, {R"(10/0/1 {"sdcard_id":0})"}},
        {"recording parameters", [&] { n.sendSetSdcardRecordParam(k, 1, 4000, 1920, 1080, 30, 2, 128, 2); },
         {R"(10/0/2 {"video_format":1,"video_bitrate":4000,"video_width":1920,"video_height":1080,)"
          R"("video_fps":30,"audio_format":2,"audio_bitrate":128,"audio_channel":2})"}},
        {"record start", [&] { n.sendSetSdcardRecordStart(k); }, {"10/0/4"}},
        {"record stop", [&] { n.sendSetSdcardRecordStop(k); }, {"10/0/5"}},
        {"power key", [&] { n.sendSetSingleClickOfPower(k, SingleClickKeyType(0), SingleClickFunType(3)); },
         {R"(2/3/0 {"key_type":0,"action":3})"}},
        {"factory reset", [&] { n.sendResetFactory(k); }, {"1/0/6"}},
        {"image defaults", [&] { n.resetUvcParams(k); }, {"4/0/39"}},
        {"led switch", [&] { n.sendSetLedLightSwitch(d, LedIndicatorType::Status, true); },
         {R"(2/0/6 {"led_light_type":1,"is_open":1})"}},
        {"queries by camera",
         [&] {
             // Each query sends one request, in call order, so these calls line up one by one with
             // the seventeen expected lines.
             n.sendGetAudioMode(d);
             n.sendGetAutoShutdownTime(d);
             n.sendGetDeviceMode(d);
             n.sendGetGestureRecognition(d);
             n.sendGetImageFlipSwitch(d);
             n.sendGetImageHdrSwitch(d);
             n.sendGetUsbAutoPowerOnEnable(d);
             n.sendGetImageMeterMode(d);
             n.sendGetAudioGain(d);
             n.sendGetAgcEnableSta(d);
             n.sendGetMicrophoneInUse(d);
             n.sendGetPrivacyModeTriggerTime(d);
             n.sendGetSdcardRecordMaxDuration(d);
             n.sendGetSdcardInfo(d);
             n.sendGetSdcardRecordParam(d);
             n.sendGetSdcardRecordSupportParam(d);
             n.sendGetFuncSta(d);
         },
         {"5/2/1", "0/0/6", "1/1/0", R"(4/2/1 {"gesture_type":2})", "4/0/2", "4/0/35", "0/0/8", "4/0/13",
          R"(5/0/1 {"gain_type":1})", "5/2/3", "5/1/1", "2/5/1", "10/0/11", R"(10/0/0 {"sdcard_id":0})", "10/0/3",
          "10/0/9", "1/0/2"}},
        {"the rest of the family",
         [&] {
             n.sendGetApNetInfo(d);
             n.sendGetBasicInfo(d);
             n.sendGetBatteryLevel(d);
             n.sendGetChargeStatus(d);
             n.sendGetDeviceVersion(d);
             n.sendGetLedLightBrightness(d, LedIndicatorType::Battery);
             n.sendGetLedLightSwitchStatus(d, LedIndicatorType::Ambient);
             n.sendGetSdcardRecordStatus(d);
             n.sendGetSdcardRecordDuration(d);
             n.sendGetKeyShortFunc(d, 1);
             n.sendGetStaNetInfo(d);
             n.sendGetUsbInsertStatus(d);
             n.sendGetVersionInfo(d);
         },
         {"6/2/11", "1/0/3", "0/0/2", "0/0/3", "1/0/13", R"(2/0/9 {"led_light_type":3})",
          R"(2/0/7 {"led_light_type":4})", "10/0/6", "10/0/8", R"(2/3/1 {"key_type":1})", "6/2/10", "0/0/4",
          "1/0/0"}},
    };
    // Rows run one after another on a single manager; each row expects only its own lines from
    // sent().
    for (const NetSenderRow &row : rows) {
        SCOPED_TRACE(row.name);
        row.call();
        EXPECT_EQ(sent(), row.sent);
    }
}

TEST_F(NetConfigTest, SendersWithoutWhatTheyNeedSendNothing)
{
    NetConfigManage &n = net();
    const QString k = kVerifiedKey;
    // The record has neither stored settings nor a microphone yet.
    n.sendSetMicIsMute(k, true);
    n.sendSetImageFlipSwitch(k, ReverseType::Auto, 1);
    DeviceMicInfo mic;
    // Storing a default microphone is still not enough for the mute sender, which sends nothing.
    registry().updateDeviceMicInfo(k, mic);
    registry().updateDeviceCtrlConfig(k, DeviceCtrlConfig());
    n.sendSetMicIsMute(k, true);
    // Both and Normal match no flip field, so each logs the warning counted below and sends
    // nothing.
    n.sendSetImageFlipSwitch(k, ReverseType::Both, 1);
    n.sendSetImageFlipSwitch(k, ReverseType::Normal, 1);
    // An empty motor name still sends the query, which is the only line expected.
    n.sendGetMotorPosition(k, QString(), 1);
    EXPECT_EQ(sent(), QStringList({R"(3/1/1 {"motor_type":1})"}));
    EXPECT_EQ(log.count(QtWarningMsg, "no flip of the network device for reverse type"), 2);

    // The motor query goes out only on a connected or verified link; on a
    // link that is coming up it is not even posted.
    const auto connects = std::make_shared<std::atomic<int>>(0);
    // State 3 posts the query and logs once; states 1 and 5 post nothing. No state sends anything,
    // as the later check shows: it holds only the online queries.
    for (int state : {1, 5, 3}) {
        SCOPED_TRACE(state);
        // Holds the link in the given state; every HeldState shares the `connects` counter.
        verified->switchState(std::make_shared<HeldState>(verified.get(), state, connects));
        drainEvents();
        log.clear();
        n.sendGetMotorPosition(k, QString(), 1);
        drainEvents();
        EXPECT_EQ(log.count(QtDebugMsg, "heartbeat not verified"), state == 3 ? 1 : 0);
    }
    // Moving to state 6 brings the camera back online, and that is the source of the two queries
    // checked next.
    verified->switchState(std::make_shared<HeldState>(verified.get(), 6, connects));
    drainEvents();
    // Back on a verified link, the camera is brought online again.
    EXPECT_EQ(sent(), QStringList({"6/2/10", "6/4/16"}));

    // An unknown key reaches no camera; the alias senders say so.
    log.clear();
    // None of the six calls sends anything; only the two alias senders log a warning.
    n.sendGetDeviceAlias("NOPE");
    n.sendSetDeviceAlias("NOPE", "x");
    n.sendSetDeviceMode("NOPE", DeviceMode::Privacy);
    n.sendGetStaNetInfo("NOPE");
    n.sendGetSdcardInfo("NOPE");
    n.sendResetFactory("NOPE");
    EXPECT_EQ(sent(), QStringList());
    EXPECT_EQ(log.count(QtWarningMsg, "[NetConfigManage] sendGetDeviceAlias: netDevice not found"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[NetConfigManage] sendSetDeviceAlias: netDevice not found"), 1);
}

TEST_F(NetConfigTest, CamerasAreFoundByNameOrSerialSuffixAndANamelessOneByNeither)
{
    // An exact name match is enough, even with an empty serial.
    EXPECT_EQ(net().findNetDevice(kIdleName, QString()), idle);
    // The name does not match, but the serial ends with the camera's name, so the serial suffix
    // finds it.
    EXPECT_EQ(net().findNetDevice("Someone", "SN-" + kIdleName), idle);
    EXPECT_EQ(net().findNetDevice("other camera", QString()), nullptr) << "names compare case-sensitively";
    EXPECT_EQ(net().getNetDeviceByDeviceKey(kIdleKey), idle);
    EXPECT_EQ(net().getNetDeviceByDeviceKey("NOPE"), nullptr);

    // An empty name is a suffix of any serial, yet a nameless camera is returned neither by serial
    // nor by key.
    idle->deviceName.clear();
    EXPECT_EQ(net().findNetDevice("Someone", "SN-123"), nullptr);
    EXPECT_EQ(net().getNetDeviceByDeviceKey(kIdleKey), nullptr) << "its settings would reach a stranger";
}
