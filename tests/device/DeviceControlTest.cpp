// The device-control facade on both halves of the test bed: a simulated USB
// camera whose HID device records what reaches it, and the emulated network
// cameras. Routing, motors, the microphone volume, the card recording, the
// focus and metering throttles and the settings store.

#include "NetConfigTestSupport.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdPower.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSdCard.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

using namespace net_test;
using namespace VXHidCmdHelper;
using hid_test::DeviceControlBed;

namespace {

// Long enough that a request and its check always fit in one window.
constexpr int kWindowMs = 1500;

QString head(const VXHidCmdV2Head &cmd)
{
    return hid_test::command(cmd).section(QStringLiteral(" | "), 0, 0);
}

// Fixture for both kinds of camera: the USB camera is plugged in from beforeNetwork, and each
// check reads one of two captures. sent() holds the network requests and usbCommands() holds the
// HID commands, and usbCommands() clears the bed as it reads, so the checks see only what came
// after the previous read.
class ControlTest : public NetConfigTest
{
protected:
    // Runs from the base SetUp; usb keeps the key and index by which every test addresses the USB
    // camera.
    void beforeNetwork() override { usb = DeviceControlBed::instance().add(0x116, "PTZ"); }

    void SetUp() override
    {
        // The base comes first, so the registry and the emulated network cameras exist before
        // anything below uses them.
        NetConfigTest::SetUp();
        // Lets the registry call into the facade; the last test calls two of these hooks directly.
        DeviceControlManage::installRegistryHooks();
        // Shortens the throttle window to kWindowMs so that the throttle tests can wait it out
        // with qWait.
        ctl().setThrottleIntervalForTest(kWindowMs);
        // A registered record in the USER_DISCONNECTED state, so that each routing row can check
        // that a known but disconnected device gets nothing.
        VideoDeviceInfo disconnected =
            record("DISC", "Disc Camera", DeviceType(0xDD), verified->index, ConnectedType::USER_DISCONNECTED);
        disconnected.setDeviceSn("X-" + verified->deviceName);
        registry().addVideoDevice(disconnected);
        // Setup itself causes traffic. Draining events and then discarding sent(), the USB heads
        // and the log lets each test's first expectation see only its own requests.
        drainEvents();
        sent();
        usbHeads();
        log.clear();
    }

    // A single shared facade across all tests, which is why SetUp resets its captures and window
    // rather than building a new one.
    static DeviceControlManage &ctl() { return *DeviceControlManage::getInstance(); }

    // The HID commands the camera received since the last call, their
    // heads without the chip-type bits.
    QStringList usbCommands()
    {
        QStringList commands;
        for (QString command : DeviceControlBed::instance().commands(usb)) {
            // The two characters at offset 3 are read as hex and masked to their low five bits,
            // e.g. "A5" is 0xA5 & 0x1F = 0x05 and is written back as "05". Heads then compare
            // equal whatever chip bits the camera set.
            const int module = command.mid(3, 2).toInt(nullptr, 16) & 0x1F;
            command.replace(3, 2, QStringLiteral("%1").arg(module, 2, 16, QLatin1Char('0')));
            commands.append(command);
        }
        // Clearing here makes the next call return only newer commands.
        DeviceControlBed::instance().clear(usb);
        return commands;
    }
    // Drains the camera like usbCommands and keeps only the part before the first " | ".
    QStringList usbHeads()
    {
        QStringList heads;
        for (const QString &command : usbCommands())
            heads.append(command.section(QStringLiteral(" | "), 0, 0));
        return heads;
    }
    // The motor axes of the commands, in order, when all have the head.
    QStringList axes(const VXHidCmdV2Head &cmd)
    {
        QStringList list;
        for (const QString &command : usbCommands()) {
            // A failed EXPECT does not stop the loop, so every axis is still collected for the
            // comparison that follows.
            EXPECT_EQ(command.section(QStringLiteral(" | "), 0, 0), head(cmd));
            // The axis is the first two characters of the payload after the head, e.g. "01".
            list.append(command.section(QStringLiteral(" | "), 1).left(2));
        }
        return list;
    }

    void storeConfig(const QString &key, const std::function<void(DeviceCtrlConfig &)> &edit)
    {
        // Read, edit, write: fields the lambda leaves alone keep their stored values, and nothing
        // is sent to a device. This is how tests prime the "stored equal value" cases.
        DeviceCtrlConfig config = stored(key).getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
        edit(config);
        registry().updateDeviceCtrlConfig(key, config);
    }

    DeviceControlBed::Camera usb;
};

} // namespace

TEST_F(ControlTest, EachRequestTakesTheChannelOfTheDevicesConnection)
{
    // The stored external microphone is what the mute row's request carries as its mic_type.
    DeviceMicInfo mic;
    mic.setDeviceMicType(DeviceMicType::ExternalMic);
    registry().updateDeviceMicInfo(kVerifiedKey, mic);
    // The stored vertical flip shows up in the auto-flip request as is_vertical_flip_open 1, next
    // to the requested auto flip.
    storeConfig(kVerifiedKey, [](DeviceCtrlConfig &c) { c.isVerticalFlip = true; });

    struct Row
    {
        const char *name;
        std::function<void(const QString &key)> call;
        QString usb;  // the head of the HID command; empty: none
        QString lan;  // the request of the network camera; empty: none
    };
    DeviceControlManage &c = ctl();
    // An empty usb or lan field means that channel must stay silent. Gimbal mode and low light go
    // only to USB, while the mic level (4.5 goes out as 5) and mute go only to the network camera.
    const std::vector<Row> rows{
        {"alias query", [&](const QString &k) { c.sendGetDeviceAlias(k); }, head(CMD_GET_DEVICE_ALIAS_VAL), "1/0/4"},
        {"device mode", [&](const QString &k) { c.sendSetDeviceMode(k, DeviceMode::Privacy); },
         head(CMD_SET_DEVICE_MODE_VAL), R"(1/1/1 {"mode_type":2})"},
        {"hdr", [&](const QString &k) { c.sendSetImageHdrSwitch(k, true); }, head(CMD_SET_HDR_STA_VAL),
         R"(4/0/34 {"hdr_is_open":1})"},
        {"music", [&](const QString &k) { c.sendSetMusicMode(k, MusicMode::Live); }, head(CMD_SET_MUSIC_MODE_VAL),
         R"(5/2/0 {"audio_mode":2})"},
        {"power key", [&](const QString &k) { c.sendSetSingleClickOfPower(k, SingleClickFunType(3)); },
         head(CMD_SET_KEY_SHORT_FUNC_VAL), R"(2/3/0 {"key_type":0,"action":3})"},
        {"card format", [&](const QString &k) { c.sendSetSdcardFormat(k); }, head(CMD_SET_SD_FORMAT_VAL),
         R"(10/0/1 {"sdcard_id":0})"},
        {"record stop", [&](const QString &k) { c.stopSdRecord(k); }, head(CMD_SET_SD_RECORD_STA_VAL), "10/0/5"},
        {"card space", [&](const QString &k) { c.fetchSdCardState(k); }, head(CMD_GET_SD_INFO_VAL),
         R"(10/0/0 {"sdcard_id":0})"},
        {"agc", [&](const QString &k) { c.sendSetMicIsAgc(k, true); }, head(CMD_SET_AUDIO_AGC_STA_VAL),
         R"(5/2/2 {"is_enable":1})"},
        {"mic switch", [&](const QString &k) { c.sendSetMicSwitch(k, DeviceMicType::BuildInMic); },
         head(CMD_SET_MIC_SWITCH_VAL), R"(5/1/0 {"mic_type":1})"},
        {"joystick", [&](const QString &k) { emit c.sigUpdateJoystickPos(k, 1.0f, 2.0f, 0.0f); },
         head(CMD_SET_MOTOR_RUNNING_VAL), R"(3/1/20 {"pitch":2,"roll":0,"yaw":1})"},
        {"auto flip", [&](const QString &k) { c.sendSetReverseSta(k, ReverseType::Auto, 1); }, "?",
         R"(4/0/3 {"is_auto_flip_open":1,"is_horizontal_flip_open":0,"is_vertical_flip_open":1})"},
        {"gimbal mode", [&](const QString &k) { c.sendSetGimbalMode(k, 2); }, head(CMD_SET_GIMBAL_MODE_VAL), ""},
        {"low light", [&](const QString &k) { c.sendSetLowLightSwitch(k, true); }, head(CMD_SET_LOW_LIGHT_STA_VAL),
         ""},
        {"mic level", [&](const QString &k) { c.sendSetMicDecibelsLevel(k, 4.5f); }, "",
         R"(5/0/0 {"gain_type":1,"gain_value":5})"},
        {"mute", [&](const QString &k) { c.sendSetMicIsMute(k, true); }, "", R"(5/1/4 {"mic_type":2,"is_mute":1})"},
    };
    // Each row is called four times: on the USB camera, the verified network camera, the
    // disconnected "DISC" and the unregistered "NOPE". Both captures are checked after each call,
    // so a request that leaks onto the wrong channel fails.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // "?": what the camera's own flip path writes is not this test's.
        row.call(usb.key);
        const QStringList heads = usbHeads();
        // The auto-flip row only checks that nothing reaches the network side from the USB call.
        if (row.usb != "?") {
            EXPECT_EQ(heads.value(0), row.usb);
        }
        // A USB device's request must never reach the network side.
        EXPECT_EQ(sent(), QStringList());
        row.call(kVerifiedKey);
        EXPECT_EQ(sent(), row.lan.isEmpty() ? QStringList() : QStringList{row.lan});
        // Likewise a network device's request must write no HID command.
        EXPECT_EQ(usbHeads(), QStringList());
        for (const QString &key : {QStringLiteral("DISC"), QStringLiteral("NOPE")})
            row.call(key);
        EXPECT_EQ(sent(), QStringList()) << "a disconnected or unknown device gets nothing";
        EXPECT_EQ(usbHeads(), QStringList());
    }
}

TEST_F(ControlTest, AStoredEqualValueSkipsTheSendAndTheEmptyKeyMeansTheControlledDevice)
{
    // These stored values are what the "same" lambdas below repeat, so those calls must be dropped
    // before sending.
    storeConfig(kVerifiedKey, [](DeviceCtrlConfig &c) {
        c.deviceMode = DeviceMode::Privacy;
        c.autoPowerOffTime = TimeType(1800);
        c.privacyTime = TimeType(60);
        c.musicMode = MusicMode::Live;
        c.isOpenPalmGesture = true;
        c.isOpenYesGesture = false;
    });
    struct Row
    {
        const char *name;
        std::function<void()> same;
        std::function<void()> different;
        QString sent; // what the different request sends
    };
    DeviceControlManage &c = ctl();
    const QString k = kVerifiedKey;
    // Each row first repeats the stored value and then asks for a different one. In the power-off
    // row 3600 goes out as 60 with is_enable 1.
    const std::vector<Row> rows{
        {"device mode", [&] { c.sendSetDeviceMode(k, DeviceMode::Privacy); },
         [&] { c.sendSetDeviceMode(k, DeviceMode(0)); }, R"(1/1/1 {"mode_type":0})"},
        {"power-off", [&] { c.sendSetAutoShutdownTime(k, TimeType(1800)); },
         [&] { c.sendSetAutoShutdownTime(k, TimeType(3600)); }, R"(0/0/5 {"auto_shutdown_time":60,"is_enable":1})"},
        {"privacy", [&] { c.sendSetPrivacyTriggerTime(k, TimeType(60)); },
         [&] { c.sendSetPrivacyTriggerTime(k, TimeType(10)); }, R"(2/5/0 {"auto_privacy_mode_trigger_time":10})"},
        {"music", [&] { c.sendSetMusicMode(k, MusicMode::Live); }, [&] { c.sendSetMusicMode(k, MusicMode::None); },
         R"(5/2/0 {"audio_mode":0})"},
        {"palm", [&] { c.sendSetGestureRecogSta(k, GestureType::Palm, 1); },
         [&] { c.sendSetGestureRecogSta(k, GestureType::Palm, 0); }, R"(4/2/0 {"gesture_type":2,"is_enable":0})"},
        {"yes", [&] { c.sendSetGestureRecogSta(k, GestureType::Yes, 0); },
         [&] { c.sendSetGestureRecogSta(k, GestureType::Yes, 1); }, R"(4/2/0 {"gesture_type":3,"is_enable":1})"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Equal to the stored value, so nothing may be sent.
        row.same();
        EXPECT_EQ(sent(), QStringList());
        // Exactly one request, with the changed value.
        row.different();
        EXPECT_EQ(sent(), QStringList{row.sent});
    }
    // Other gestures are always sent.
    c.sendSetGestureRecogSta(k, GestureType(4), 0);
    // Only the palm and yes gestures are compared with the store, so type 4 goes out even though
    // nothing is stored for it.
    EXPECT_EQ(sent(), QStringList({R"(4/2/0 {"gesture_type":4,"is_enable":0})"}));

    // Denoise is a USB setting; before any report it is always sent.
    c.sendSetDeviceDenoiseSta(usb.key, true);
    // With no denoise mode stored there is nothing to compare with, so the command is written.
    EXPECT_EQ(usbHeads(), QStringList({head(CMD_SET_DENOISE_STA_VAL)}));
    // With denoiseMode 1 stored, a request for true counts as equal: the calls on the USB key and
    // on the empty key both stay silent.
    storeConfig(usb.key, [](DeviceCtrlConfig &c) { c.denoiseMode = 1; });
    c.sendSetDeviceDenoiseSta(usb.key, true);
    c.sendSetDeviceDenoiseSta(QString(), true);
    EXPECT_EQ(usbHeads(), QStringList());
    c.sendSetDeviceDenoiseSta(QString(), false);
    // False differs from the store and reaches the USB camera through the empty key, which shows
    // that the empty key resolves to the controlled device.
    EXPECT_EQ(usbHeads(), QStringList({head(CMD_SET_DENOISE_STA_VAL)})) << "the empty key reaches the controlled camera";

    // With no device controlled, the empty key reaches nothing.
    registry().setControlledDevice({QString(), 0});
    // The controlled device changes asynchronously, so the test waits up to 10 s for the key to
    // read empty before relying on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getControlledDeviceKey().isEmpty(); }, 10000));
    // Neither kind of request may go anywhere while the empty key resolves to nothing.
    c.sendSetDeviceDenoiseSta(QString(), true);
    c.sendGetDeviceAlias(QString());
    EXPECT_EQ(usbHeads(), QStringList());
    EXPECT_EQ(sent(), QStringList());
}

TEST_F(ControlTest, MotorsAreAskedPerAxisAndZeroedInAFixedOrder)
{
    // The USB camera is asked for three axes in turn; the network camera gets two motor_type
    // requests.
    ctl().sendGetMotorPos(usb.key, "P1");
    EXPECT_EQ(axes(CMD_GET_MOTOR_POS_VAL), QStringList({"01", "02", "03"})) << "the roll axis of a camera that has one";
    ctl().sendGetMotorPos(kVerifiedKey, "P1");
    EXPECT_EQ(sent(), QStringList({R"(3/1/1 {"motor_type":1})", R"(3/1/1 {"motor_type":2})"}));

    // Zeroing runs axis 02 first, then 01, then 03, on the USB camera and on the network camera
    // alike.
    ctl().sendSetMotorZeroPos(usb.key);
    EXPECT_EQ(axes(CMD_SET_MOTOR_POS_VAL), QStringList({"02", "01", "03"}));
    ctl().sendSetMotorZeroPos(kVerifiedKey);
    EXPECT_EQ(sent(), QStringList({R"(3/1/0 {"motor_type":2,"position":0})", R"(3/1/0 {"motor_type":1,"position":0})",
                                   R"(3/1/0 {"motor_type":3,"position":0})"}));
}

TEST_F(ControlTest, ANetworkMicrophoneVolumeBecomesALevelWithinItsGainRange)
{
    // A percentage becomes a fraction, 80 gives 0.8. 1 is taken as a fraction already and stays
    // 1.0.
    EXPECT_EQ(DeviceControlManage::normalizeMicVolume(80), 0.8f);
    EXPECT_EQ(DeviceControlManage::normalizeMicVolume(1), 1.0f) << "1 is the whole volume, not 1 %";
    // With no stored gain range the default -3..3 applies: 50 gives 0.5, and -3 + 0.5 * 6 = 0.
    ctl().sendSetMicVolume(kVerifiedKey, 50);
    EXPECT_EQ(sent(), QStringList({R"(5/0/0 {"gain_type":1,"gain_value":0})"})) << "without a range: -3 to 3";
    DeviceMicInfo mic;
    mic.setDeviceMicGainMin(-12);
    mic.setDeviceMicGainMax(12);
    registry().updateDeviceMicInfo(kVerifiedKey, mic);
    // With -12..12, 80 gives 0.8 and -12 + 0.8 * 24 = 7.2, which is sent as 7.
    ctl().sendSetMicVolume(kVerifiedKey, 80);
    // 150 goes beyond the whole volume and ends at the top of the range, 12.
    ctl().sendSetMicVolume(kVerifiedKey, 150);
    EXPECT_EQ(sent(), QStringList({R"(5/0/0 {"gain_type":1,"gain_value":7})",
                                   R"(5/0/0 {"gain_type":1,"gain_value":12})"}));
}

TEST_F(ControlTest, CardRecordingStartsOnlyWithRoomAndItsParametersFollowTheResolution)
{
    // Captures each warning with the device key as argument 0 and the error type as argument 1.
    QSignalSpy problems(&ctl(), &DeviceControlManage::sigShowSdCardRecordAbnormalInfo);
    struct Case
    {
        const char *name;
        std::optional<SDCardInfo> card;
        QList<SdRecordErrType> signalled;
        bool starts;
    };
    const qint64 gb = 1LL << 30;
    // Builds a mounted card; slow sets the speed flag, which is warned about without blocking the
    // start.
    const auto card = [&](qint64 total, qint64 used, bool slow = false) {
        SDCardInfo info;
        info.totalSpace = total;
        info.usedSpace = used;
        info.isMounted = true;
        info.isSpeedLow = slow;
        return std::optional<SDCardInfo>(info);
    };
    // 96 % used only warns and still starts, while 99 % refuses with NoCapacity. A total of 0 is
    // treated like a missing card, and a slow card warns but starts.
    const Case cases[] = {
        {"96 % used", card(100 * gb, 96 * gb), {SdRecordErrType::CapacityLow}, true},
        {"99 % used", card(100 * gb, 99 * gb), {SdRecordErrType::NoCapacity}, false},
        {"no space", card(0, 0), {SdRecordErrType::NoCard}, false},
        {"no card", std::nullopt, {SdRecordErrType::NoCard}, false},
        {"slow, half full", card(100 * gb, 50 * gb, true), {SdRecordErrType::SpeedLow}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The card info is stored before each start, because startSdRecord decides from the stored
        // record.
        registry().updateDeviceSdCardInfo(kVerifiedKey, c.card);
        problems.clear();
        ctl().startSdRecord(kVerifiedKey);
        QList<SdRecordErrType> signalled;
        for (const QList<QVariant> &signal : problems) {
            EXPECT_EQ(signal.at(0).toString(), kVerifiedKey);
            signalled.append(signal.at(1).value<SdRecordErrType>());
        }
        EXPECT_EQ(signalled, c.signalled);
        EXPECT_EQ(sent(), c.starts ? QStringList{"10/0/4"} : QStringList());
    }
    // With 10 % used, the USB camera starts without a warning being checked here and gets the
    // record-state HID command.
    registry().updateDeviceSdCardInfo(usb.key, card(100 * gb, 10 * gb));
    ctl().startSdRecord(usb.key);
    EXPECT_EQ(usbHeads(), QStringList({head(CMD_SET_SD_RECORD_STA_VAL)}));

    SDCardRecordInfo info;
    info.setSdRecordVideoFormat(VideoFormat(1));
    info.setSdRecordVideoBitrate(4000);
    info.setSdRecordResolution(VideoResolution::Res2K);
    info.setSdRecordFps(VideoFps::Fps60);
    info.setSdRecordAudioFormat(AudioFormat(2));
    info.setSdRecordAudioBitrate(128);
    info.setSdRecordAudioChannel(2);
    // The 2K size is taken from the registry, so the expectation follows whatever size the
    // registry maps it to.
    const QSize size2K = registry().getSdRecordResolutionSize(quint8(VideoResolution::Res2K));
    ctl().sendSetSdcardRecordParam(kVerifiedKey, info);
    info.setSdRecordResolution(VideoResolution::Res1080P);
    ctl().sendSetSdcardRecordParam(kVerifiedKey, info);
    const QString params = R"(10/0/2 {"video_format":1,"video_bitrate":4000,"video_width":%1,"video_height":%2,)"
                           R"("video_fps":%3,"audio_format":2,"audio_bitrate":128,"audio_channel":2})";
    // The 2K request goes out at 30 fps although 60 was asked. The 1080P one keeps 60 and is sent
    // as 1920 by 1080.
    EXPECT_EQ(sent(), QStringList({params.arg(size2K.width()).arg(size2K.height()).arg(30),
                                   params.arg(1920).arg(1080).arg(60)}))
        << "resolution 1 records at 30 frames";
}

TEST_F(ControlTest, FocusAndMeteringRequestsAreThrottledPerDevice)
{
    // The expected metering request for a mode number and an x; the rest of the square is fixed by
    // the square lambda.
    const auto meter = [](int mode, int x) {
        return QStringLiteral(R"(4/0/12 {"metering_mode":%1,"x":%2,"y":0,"width":10,"height":10})").arg(mode).arg(x);
    };
    const auto square = [](int x) { return SquareInfo{std::uint8_t(x), 0, 10, 10}; };
    DeviceControlManage &c = ctl();

    // A burst: the first at once, the last when the window ends, the middle
    // one never.
    c.sendSetMeterMode(kVerifiedKey, FocusMode::UserArea, square(1));
    c.sendSetMeterMode(kVerifiedKey, FocusMode::UserArea, square(2));
    c.sendSetMeterMode(kVerifiedKey, FocusMode::UserArea, square(3));
    // Of a burst inside one window only the first request is sent at once.
    EXPECT_EQ(sent(), QStringList({meter(2, 1)}));
    QStringList later;
    // pumpUntil runs events until something arrives: the held last request, square 3, goes out
    // when the window ends, and square 2 is replaced and never sent.
    EXPECT_TRUE(pumpUntil([&] {
        later += sent();
        return !later.isEmpty();
    }));
    EXPECT_EQ(later, QStringList({meter(2, 3)}));
    // Waiting past the window means the next request is the first of a new one and is sent at
    // once.
    QTest::qWait(kWindowMs + 200); // the window closes

    // A stored mode is not asked for again, except the spot mode.
    storeConfig(kVerifiedKey, [](DeviceCtrlConfig &cfg) { cfg.meterMode = FocusMode::Spot; });
    // Spot is sent even though Spot is stored, giving meter(4, 4). The stored Average after it is
    // equal and dropped.
    c.sendSetMeterMode(kVerifiedKey, FocusMode::Spot, square(4));
    storeConfig(kVerifiedKey, [](DeviceCtrlConfig &cfg) { cfg.meterMode = FocusMode::Average; });
    c.sendSetMeterMode(kVerifiedKey, FocusMode::Average, square(5));
    EXPECT_EQ(sent(), QStringList({meter(4, 4)}));

    // Another device: the pending request of the first goes out first, then
    // the new one at once.
    c.sendSetMeterMode(kVerifiedKey, FocusMode::Center, square(6));
    // Center for square 6 is held inside the window; the request for the USB camera flushes it to
    // the network camera before its own HID command goes out at once.
    c.sendSetMeterMode(usb.key, FocusMode::Center, square(7));
    EXPECT_EQ(sent(), QStringList({meter(0, 6)}));
    EXPECT_EQ(usbHeads(), QStringList({head(CMD_SET_METER_MODE_VAL)}));

    // The empty key and the controlled camera's own key are two keys.
    c.sendSetMeterMode(QString(), FocusMode::Face, square(8));
    // The empty key has its own window, so Face goes out at once even inside the USB key's window.
    EXPECT_EQ(usbHeads(), QStringList({head(CMD_SET_METER_MODE_VAL)}));

    // A network camera takes no focus mode, though its request is held.
    c.sendSetFocusMode(kVerifiedKey, FocusMode::UserArea, square(9));
    // Both network focus requests pass through the throttle and are logged there, but no request
    // reaches the network camera.
    c.sendSetFocusMode(kVerifiedKey, FocusMode::UserArea, square(10));
    c.sendSetFocusMode(usb.key, FocusMode::Center, square(11));
    EXPECT_EQ(usbHeads(), QStringList({head(CMD_SET_FOCUS_MODE_VAL)}));
    EXPECT_EQ(log.count(QtInfoMsg, "doSendSetFocusMode (throttled): deviceKey: NET_V"), 2);
    EXPECT_EQ(sent(), QStringList());
    // An equal stored focus mode is dropped before the throttle, so even after the window closes
    // nothing is written.
    storeConfig(usb.key, [](DeviceCtrlConfig &cfg) { cfg.focusMode = FocusMode::Face; });
    QTest::qWait(kWindowMs + 200);
    c.sendSetFocusMode(usb.key, FocusMode::Face, square(12));
    EXPECT_EQ(usbHeads(), QStringList()) << "an equal stored focus mode is dropped before the throttle";
}

TEST_F(ControlTest, ReportsAreStoredWithTheirConversions)
{
    DeviceControlManage &c = ctl();
    const QString k = kIdleKey;
    // Reads the stored control record of the idle camera, or a default one when it has none.
    const auto config = [&] { return stored(k).getDeviceCtrlConfig().value_or(DeviceCtrlConfig()); };

    // Only the written field of a fresh record is set.
    c.setIsHdrOpenConfig(k, true);
    DeviceCtrlConfig hdrOnly;
    hdrOnly.isHdrOpen = true;
    // Compared as JSON, so any other field set on the fresh record would fail the check.
    EXPECT_EQ(config().toJson(), hdrOnly.toJson());

    struct TimeCase
    {
        std::function<void()> report;
        std::function<std::optional<TimeType>()> read;
        int expected;
        bool logged;
    };
    // A disabled shutdown stores 0 and an enabled 1800 is kept. 600 and a privacy time of 7200 are
    // not accepted and fall back to 0 with one log line, while a privacy time of 10 is kept.
    const std::vector<TimeCase> times{
        {[&] { c.setAutoShutdownTimeConfig(k, 1800, false); }, [&] { return config().autoPowerOffTime; }, 0, false},
        {[&] { c.setAutoShutdownTimeConfig(k, 1800, true); }, [&] { return config().autoPowerOffTime; }, 1800, false},
        {[&] { c.setAutoShutdownTimeConfig(k, 600, true); }, [&] { return config().autoPowerOffTime; }, 0, true},
        {[&] { c.setPrivacyTimeConfig(k, 10); }, [&] { return config().privacyTime; }, 10, false},
        {[&] { c.setPrivacyTimeConfig(k, 7200); }, [&] { return config().privacyTime; }, 0, true},
    };
    for (const TimeCase &t : times) {
        log.clear();
        t.report();
        EXPECT_EQ(t.read(), TimeType(t.expected));
        // Counts the log line written when a reported time falls back to 0.
        EXPECT_EQ(log.count(QtInfoMsg, "不在枚举中，重置为Never"), t.logged ? 1 : 0);
    }

    QSignalSpy modes(&c, &DeviceControlManage::sigDeviceModeChanged);
    c.setDeviceModeConfig(k, DeviceMode(3));
    // Mode 3 is stored as 0, yet the signal carries the reported 3 as its second argument.
    EXPECT_EQ(config().deviceMode, DeviceMode(0));
    ASSERT_EQ(modes.size(), 1);
    EXPECT_EQ(modes.at(0).at(1).value<DeviceMode>(), DeviceMode(3));

    // Reports of types the record has no field for change nothing, though
    // the record is stored again.
    QSignalSpy configs(&registry(), &VideoDeviceManage::sigDeviceCtrlConfigChanged);
    // A JSON snapshot, to show that the three reports below leave every field as it was.
    const QJsonObject before = config().toJson();
    c.setReverseStaConfig(k, ReverseType::Both, true);
    c.setGestureRecogConfig(k, GestureType(1), true);
    c.setSingleClickOfPowerConfig(k, 1, 2);
    EXPECT_EQ(config().toJson(), before);
    // Each of the three reports still stores the record and announces it once.
    EXPECT_EQ(configs.size(), 3);

    // 255,60,1 matches no colour and stores no indicator record; 255,60,0 stores colour 1.
    c.setLedIndicatorColorFromRgb(k, 255, 60, 1);
    EXPECT_FALSE(config().ledIndicatorConfig.has_value());
    c.setLedIndicatorColorFromRgb(k, 255, 60, 0);
    ASSERT_TRUE(config().ledIndicatorConfig.has_value());
    EXPECT_EQ(config().ledIndicatorConfig->color, LightColor(1));

    // The microphone: a signed byte sent unsigned, rounding, derived volume.
    const auto mic = [&] { return stored(k).getDeviceMicInfo().value(); };
    struct GainCase
    {
        float gainMin, gainMax, gain, volume;
        float storedGain, storedVolume;
    };
    // Outside -12..12, 200 is read as a signed byte, 200 - 256 = -56, and then gives volume 0.
    // With a maximum of 250 it stays 200, giving (200 + 12) / 262. 5.26 rounds to 5.3, giving (5.3
    // + 12) / 24. Gain 5 in -10..10 gives 0.75, 15 ends at 1, and a volume of 0.4 that is given is
    // kept.
    const GainCase gains[] = {
        {-12, 12, 200, 0, -56, 0},   {-12, 250, 200, 0, 200, 212.0f / 262.0f}, {-12, 12, 5.26f, 0, 5.3f, 0.7208333f},
        {-10, 10, 5, 0, 5, 0.75f},   {-10, 10, 15, 0, 15, 1},     {-10, 10, 5, 0.4f, 5, 0.4f},
    };
    for (const GainCase &g : gains) {
        SCOPED_TRACE(g.gain);
        c.setDeviceMicGainRangeConfig(k, g.gainMin, g.gainMax);
        c.setDeviceMicGainConfig(k, g.gain, g.volume);
        EXPECT_FLOAT_EQ(mic().getDeviceMicGain(), g.storedGain);
        EXPECT_NEAR(mic().getDeviceVolume(), g.storedVolume, 1e-5);
    }

    // Levels round up to the next ten and stop at 100, including the largest uint.
    const std::pair<uint, int> levels[] = {{0, 0}, {1, 10}, {10, 10}, {11, 20}, {95, 100}, {100, 100}, {250, 100},
                                           {4294967295u, 100}};
    for (const auto &[reported, expected] : levels) {
        c.setBatteryLevelConfig(k, reported);
        EXPECT_EQ(stored(k).getBatteryLevel(), expected) << reported;
    }

    QSignalSpy serials(&registry(), &VideoDeviceManage::sigDeviceSnChanged);
    // Null characters are removed, so "AB\0CD" is stored as "ABCD".
    c.setDeviceSnConfig(k, QStringLiteral("AB") + QChar(u'\0') + QStringLiteral("CD"), SnType::PackageSn);
    EXPECT_EQ(stored(k).getPackageSn(), "ABCD");
    // A serial of only nulls is stored as twelve zeros.
    c.setDeviceSnConfig(k, QString(3, QChar(u'\0')), SnType::DeviceSn);
    EXPECT_EQ(stored(k).getDeviceSn(), "000000000000");
    c.setDeviceSnConfig(k, "ZZ", SnType(2));
    // Only the two serials before it were announced; type 2 neither stores nor signals.
    EXPECT_EQ(serials.size(), 2) << "an unknown serial type stores nothing";
}

TEST_F(ControlTest, AnUnofferedMeteringModeIsAnsweredWithTheModelsDefault)
{
    DeviceControlManage &c = ctl();
    // Stores Center, and the window this opens is waited out so that the next request is sent at
    // once.
    c.setMeterModeConfig(kVerifiedKey, FocusMode::Center, SquareInfo{});
    EXPECT_EQ(stored(kVerifiedKey).getDeviceCtrlConfig()->meterMode, FocusMode::Center);
    QTest::qWait(kWindowMs + 200);

    c.setMeterModeConfig(kVerifiedKey, FocusMode::Face, SquareInfo{1, 2, 3, 4});
    // Face is not offered by this model, so the facade answers with metering_mode 3 and the
    // reported square.
    EXPECT_EQ(sent(), QStringList({R"(4/0/12 {"metering_mode":3,"x":1,"y":2,"width":3,"height":4})"}));
    // The answer is not a report, so the stored mode stays Center.
    EXPECT_EQ(stored(kVerifiedKey).getDeviceCtrlConfig()->meterMode, FocusMode::Center) << "nothing is stored";

    // A type without metering modes neither sends nor stores.
    c.setMeterModeConfig(usb.key, FocusMode::Face, SquareInfo{});
    EXPECT_EQ(usbHeads(), QStringList());
    // A device type without metering modes neither writes a HID command nor gets a meterMode
    // stored.
    EXPECT_FALSE(stored(usb.key).getDeviceCtrlConfig().value_or(DeviceCtrlConfig()).meterMode.has_value());
}

TEST_F(ControlTest, ConnectionStartsTheChannelsQueriesAndTheRegistryReachesTheFacade)
{
    // A Wi-Fi connection starts with request "1/0/3", and its last request begins with "6/7/0 ".
    ctl().initDeviceCtrl(kVerifiedKey, ConnectedType::WIFI_CONNECTED, verified->index);
    const QStringList lines = sent();
    EXPECT_EQ(lines.value(0), "1/0/3");
    EXPECT_TRUE(lines.last().startsWith("6/7/0 "));
    // The USB microphone info must be absent before the connection, so that the check after it
    // proves the connection read it.
    ASSERT_FALSE(stored(usb.key).getDeviceMicInfo().has_value());
    ctl().initDeviceCtrl(usb.key, ConnectedType::USB_CONNECTED, usb.index);
    EXPECT_FALSE(usbHeads().isEmpty());
    EXPECT_TRUE(stored(usb.key).getDeviceMicInfo().has_value()) << "the USB-audio microphone was read";
    // A disconnection sends no HID command.
    ctl().initDeviceCtrl(usb.key, ConnectedType::USER_DISCONNECTED, usb.index);
    EXPECT_EQ(usbHeads(), QStringList());

    const DeviceRegistryHooks &hooks = deviceRegistryHooks();
    // Both hooks are set by installRegistryHooks in SetUp.
    ASSERT_TRUE(hooks.initDeviceCtrl && hooks.controlSendGetStaNetInfo);
    hooks.controlSendGetStaNetInfo(kVerifiedKey, ConnectedType::WIFI_CONNECTED);
    EXPECT_EQ(sent(), QStringList({"6/2/10"}));

    // An alias report marks the record as renamable and stores the alias as its custom name.
    ctl().setDeviceAliasConfig(kVerifiedKey, "Desk");
    EXPECT_TRUE(stored(kVerifiedKey).getSupportRename());
    EXPECT_EQ(stored(kVerifiedKey).getCustomDeviceName(), "Desk");
}
