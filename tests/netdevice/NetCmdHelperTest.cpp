/*
 * Checks how VXNetCmdHelper turns calls into requests for a network device, and how
 * NetDeviceHelper copies text into fixed-size fields. The fixture's emulator acts as the device
 * and records each request it receives with its module, group, id, data type and JSON payload; the
 * tests call helpers on a device from discover or connectVerified, pump events until enough
 * requests arrive and compare them in order. Each helper call queues a task: the device state is
 * checked when the task runs, the values sent are those of the call, tasks run in call order, and
 * a queued task keeps its device alive. Text is cut to its field at a whole UTF-8 character, while
 * certain version texts, such as an empty one or one of nine ASCII characters, are refused and
 * send nothing.
 */
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"

#include "frameworks/qt/device/net_device/net_cmd_class/VXNetCmdHelper.h"
#include "frameworks/qt/device/net_device/state/NetDeviceHelper.h"
#include "frameworks/qt/device/net_device/state/NetDeviceState.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using tavro::test::drainEvents;
using tavro::test::LogCapture;
using tavro::test::NetDeviceEmulator;
using tavro::test::pumpUntil;

namespace {

using Device = std::shared_ptr<VXNetDevice>;
using Call = std::function<void(const Device &)>;

// Debug text logged when a queued command runs on a device that is not verified; its count shows
// how many such tasks ran.
constexpr char kNotVerified[] = "heartbeat not verified";
// Start of the info line logged as the time-sync command is built, so its count shows whether that
// task has run.
constexpr char kNtpLine[] = "ntpServerIp:";

class NetCmdHelperTest : public tavro::test::NetDeviceFixture
{
protected:
    // The requests the device has received, once there are at least count.
    QList<NetDeviceEmulator::Request> waitForRequests(qsizetype count)
    {
        // Pumps events until enough requests have arrived; on timeout the check fails with both
        // counts, and whatever did arrive is still returned so the caller's size check reports it
        // too.
        EXPECT_TRUE(pumpUntil([&] { return emulator.requests().size() >= count; }))
            << emulator.requests().size() << " of " << count << " requests arrived";
        return emulator.requests();
    }

    // A listed device whose identity check goes unanswered: it stays in
    // state 5 for as long as the test does not tick.
    Device verifyingDevice()
    {
        // With the identity check unanswered the device cannot leave state 5 on its own.
        emulator.setVerifyAnswer(NetDeviceEmulator::VerifyAnswer::Silent);
        Device device = discover(emulator);
        // A failed discovery is handed back as null for the caller to assert on.
        if (!device)
            return device;
        device->connectManually();
        // Waits for state 5 and then for exactly one identity request (module 1, group 0, id 5),
        // so the check is known to be pending.
        EXPECT_TRUE(pumpUntil([&] { return device->getState() == 5; })) << "state " << device->getState();
        EXPECT_TRUE(pumpUntil([&] { return emulator.requestCount(1, 0, 5) == 1; }));
        // Cleared so later request counts start from the test's own commands.
        emulator.clearRequests();
        return device;
    }
};

// Fixed values shared by every push command, so only the address differs between the RTMP, RIST
// and RTSP payloads.
ReqStartStreamPushDto pushRequest(const QString &url)
{
    ReqStartStreamPushDto dto;
    dto.lensId = 1;
    dto.ristUrl = url;
    dto.videoFormat = 2;
    dto.videoBitrate = 4000;
    dto.videoWidth = 1920;
    dto.videoHeight = 1080;
    dto.videoFps = 30;
    dto.audioFormat = 3;
    dto.audioBitrate = 128;
    dto.audioChannel = 2;
    dto.audioSampleRate = 48000;
    return dto;
}

QString textOf(const NetDeviceEmulator::Request &request, const char *key)
{
    // Gives an empty text when the payload does not parse or lacks the key.
    return QJsonDocument::fromJson(request.json).object().value(QLatin1String(key)).toString();
}

// An ASCII address of exactly bytes bytes.
QString addressOf(const char *head, int bytes)
{
    QString text = QString::fromLatin1(head);
    return text + QString(bytes - text.size(), QLatin1Char('a'));
}

TEST(NetDeviceHelperText, FieldsAreZeroFilledAndCutAfterTheLastWholeCharacter)
{
    struct Case
    {
        size_t fieldSize;
        QString text;
        std::string expected; // the whole field
    };
    const std::vector<Case> cases{
        {4, QStringLiteral("abc"), std::string("abc\0", 4)},
        {4, QStringLiteral("abcd"), std::string("abc\0", 4)},
        {4, QString(), std::string(4, '\0')},
        {4, QStringLiteral("a\u00e9"), std::string("a\xc3\xa9\0", 4)},           // fits exactly
        {4, QStringLiteral("ab\u00e9"), std::string("ab\0\0", 4)},               // 2 bytes over the cut
        {4, QStringLiteral("a\u20ac"), std::string("a\0\0\0", 4)},               // 3 bytes over the cut
        {5, QStringLiteral("\U0001F600x"), std::string("\xf0\x9f\x98\x80\0", 5)}, // a 4-byte character fits
        {4, QStringLiteral("\U0001F600"), std::string(4, '\0')},
        {1, QStringLiteral("a"), std::string(1, '\0')},
    };
    for (const Case &c : cases) {
        // Prefilled with 0xff so any byte the call leaves untouched shows up in the comparison.
        std::vector<char> field(c.fieldSize, '\xff');
        NetDeviceHelper::setFieldText(field.data(), field.size(), c.text);
        EXPECT_EQ(std::string(field.begin(), field.end()), c.expected) << c.text.toStdString() << " in " << c.fieldSize;
    }
}

TEST_F(NetCmdHelperTest, EveryCommandGoesOutOnceWithItsKeysInOrder)
{
    using namespace VXNetCmdHelper;
    struct Row
    {
        const char *name;
        Call call;
        int module;
        int group;
        int id;
        QByteArray json; // compact, keys in the order sent; empty: no payload
    };
    // RTSP's address never appears in its payload, as its row below shows.
    const ReqStartStreamPushDto rtmp = pushRequest(QStringLiteral("rtmp://127.0.0.1/live/stream-key"));
    const ReqStartStreamPushDto rist = pushRequest(QStringLiteral("rist://127.0.0.1:5000"));
    const ReqStartStreamPushDto rtsp = pushRequest(QStringLiteral("rtsp://ignored"));
    // The keys of a push start around its address, alphabetical.
    const QByteArray pushNumbers =
        R"("audio_bitrate":128,"audio_channel":2,"audio_format":3,"audio_sample_rate":48000,"lens_id":1,)";
    const QByteArray videoNumbers =
        R"("video_bitrate":4000,"video_format":2,"video_fps":30,"video_height":1080,"video_width":1920})";

    // Floats go out widened to double, so 0.1f prints as 0.10000000149011612 while a whole value
    // such as 30.0f prints as 30. Apart from the push commands, keys keep each command's own
    // order, e.g. key_type before action.
    const std::vector<Row> rows{
        // power
        {"setPowerManageMode", [](const Device &d) { setPowerManageMode(d, 3); }, 0, 0, 0,
         R"({"power_manage_type":3})"},
        {"getPowerManageMode", [](const Device &d) { getPowerManageMode(d); }, 0, 0, 1, ""},
        {"getBatteryLevel", [](const Device &d) { getBatteryLevel(d); }, 0, 0, 2, ""},
        {"getChargeStatus", [](const Device &d) { getChargeStatus(d); }, 0, 0, 3, ""},
        {"getUsbInsertStatus", [](const Device &d) { getUsbInsertStatus(d); }, 0, 0, 4, ""},
        {"setAutoShutdownTime", [](const Device &d) { setAutoShutdownTime(d, 0, 30); }, 0, 0, 5,
         R"({"auto_shutdown_time":30,"is_enable":0})"},
        {"getAutoShutdownTime", [](const Device &d) { getAutoShutdownTime(d); }, 0, 0, 6, ""},
        {"setUsbAutoPowerOnEnable", [](const Device &d) { setUsbAutoPowerOnEnable(d, 1); }, 0, 0, 7,
         R"({"usb_auto_power_on_is_enable":1})"},
        {"getUsbAutoPowerOnEnable", [](const Device &d) { getUsbAutoPowerOnEnable(d); }, 0, 0, 8, ""},
        // system
        {"getVersionInfo", [](const Device &d) { getVersionInfo(d); }, 1, 0, 0, ""},
        {"getFuncSta", [](const Device &d) { getFuncSta(d); }, 1, 0, 2, ""},
        {"getBasicInfo", [](const Device &d) { getBasicInfo(d); }, 1, 0, 3, ""},
        {"getDeviceAlias", [](const Device &d) { getDeviceAlias(d); }, 1, 0, 4, ""},
        {"restoreFactorySettings", [](const Device &d) { restoreFactorySettings(d); }, 1, 0, 6, ""},
        {"setDeviceAlias", [](const Device &d) { setDeviceAlias(d, QStringLiteral("Studio Cam")); }, 1, 0, 7,
         R"({"device_alias_name":"Studio Cam"})"},
        {"setDeviceVersion", [](const Device &d) { setDeviceVersion(d, QStringLiteral("1.2.3")); }, 1, 0, 12,
         R"({"device_version":"1.2.3"})"},
        {"getDeviceVersion", [](const Device &d) { getDeviceVersion(d); }, 1, 0, 13, ""},
        {"getDeviceMode", [](const Device &d) { getDeviceMode(d); }, 1, 1, 0, ""},
        {"setDeviceMode", [](const Device &d) { setDeviceMode(d, 2); }, 1, 1, 1, R"({"mode_type":2})"},
        // interaction
        {"setLedLightSwitchStatus", [](const Device &d) { setLedLightSwitchStatus(d, 4, 1); }, 2, 0, 6,
         R"({"led_light_type":4,"is_open":1})"},
        {"getLedLightSwitchStatus", [](const Device &d) { getLedLightSwitchStatus(d, 5); }, 2, 0, 7,
         R"({"led_light_type":5})"},
        {"setLedLightBrightness", [](const Device &d) { setLedLightBrightness(d, 6, 128); }, 2, 0, 8,
         R"({"brightness":128,"led_light_type":6})"},
        {"getLedLightBrightness", [](const Device &d) { getLedLightBrightness(d, 7); }, 2, 0, 9,
         R"({"led_light_type":7})"},
        {"setKeyShortFunc", [](const Device &d) { setKeyShortFunc(d, 8, 200); }, 2, 3, 0,
         R"({"key_type":8,"action":200})"},
        {"getKeyShortFunc", [](const Device &d) { getKeyShortFunc(d, 201); }, 2, 3, 1, R"({"key_type":201})"},
        {"setPrivacyModeTriggerTime", [](const Device &d) { setPrivacyModeTriggerTime(d, 1800); }, 2, 5, 0,
         R"({"auto_privacy_mode_trigger_time":1800})"},
        {"getPrivacyModeTriggerTime", [](const Device &d) { getPrivacyModeTriggerTime(d); }, 2, 5, 1, ""},
        // motor control
        {"setMotorPosition", [](const Device &d) { setMotorPosition(d, 3, 0.1f); }, 3, 1, 0,
         R"({"motor_type":3,"position":0.10000000149011612})"},
        {"getMotorPosition", [](const Device &d) { getMotorPosition(d, 2); }, 3, 1, 1, R"({"motor_type":2})"},
        {"setMotorRelativePosition", [](const Device &d) { setMotorRelativePosition(d, 1, 30.0f); }, 3, 1, 19,
         R"({"motor_type":1,"relative_position":30})"},
        {"setMoveMotorWithOneKey", [](const Device &d) { setMoveMotorWithOneKey(d, 10.0f, -5.0f, 0.0f); }, 3, 1, 20,
         R"({"pitch":-5,"roll":0,"yaw":10})"},
        {"setMotorPoweronDefaultPosMode",
         [](const Device &d) { setMotorPoweronDefaultPosMode(d, DefaultPosMode::Current); }, 3, 1, 25,
         R"({"default_position_mode":1})"},
        {"getMotorPoweronDefaultPosMode", [](const Device &d) { getMotorPoweronDefaultPosMode(d); }, 3, 1, 26, ""},
        // image
        {"getImageFlipSwitch", [](const Device &d) { getImageFlipSwitch(d); }, 4, 0, 2, ""},
        {"setImageFlipSwitch",
         [](const Device &d) {
             ReqImageFlipSwitchDto flips;
             flips.isHorizontalFlipOpen = 1;
             flips.isVerticalFlipOpen = 0;
             flips.isAutoFlipOpen = 1;
             setImageFlipSwitch(d, flips);
         },
         4, 0, 3, R"({"is_auto_flip_open":1,"is_horizontal_flip_open":1,"is_vertical_flip_open":0})"},
        {"setImageDefaultPowerLine", [](const Device &d) { setImageDefaultPowerLine(d, 50); }, 4, 0, 8,
         R"({"default_power_line":50})"},
        {"setImageMeterMode", [](const Device &d) { setImageMeterMode(d, FocusMode{4}, SquareInfo{200, 20, 30, 40}); },
         4, 0, 12, R"({"metering_mode":4,"x":200,"y":20,"width":30,"height":40})"},
        {"getImageMeterMode", [](const Device &d) { getImageMeterMode(d); }, 4, 0, 13, ""},
        {"setImageBrightness", [](const Device &d) { setImageBrightness(d, 11); }, 4, 0, 14, R"({"brightness":11})"},
        {"getImageBrightness", [](const Device &d) { getImageBrightness(d); }, 4, 0, 15, ""},
        {"setImageContrast", [](const Device &d) { setImageContrast(d, 12); }, 4, 0, 16, R"({"contrast":12})"},
        {"getImageContrast", [](const Device &d) { getImageContrast(d); }, 4, 0, 17, ""},
        {"setImageHue", [](const Device &d) { setImageHue(d, -13); }, 4, 0, 18, R"({"hue":-13})"},
        {"getImageHue", [](const Device &d) { getImageHue(d); }, 4, 0, 19, ""},
        {"setImageSaturation", [](const Device &d) { setImageSaturation(d, 14); }, 4, 0, 20, R"({"saturation":14})"},
        {"getImageSaturation", [](const Device &d) { getImageSaturation(d); }, 4, 0, 21, ""},
        {"setImageSharpness", [](const Device &d) { setImageSharpness(d, 15); }, 4, 0, 22, R"({"sharpness":15})"},
        {"getImageSharpness", [](const Device &d) { getImageSharpness(d); }, 4, 0, 23, ""},
        {"setImageWhiteBalanceMode", [](const Device &d) { setImageWhiteBalanceMode(d, 0); }, 4, 0, 24,
         R"({"white_balance_mode":0})"},
        {"getImageWhiteBalanceMode", [](const Device &d) { getImageWhiteBalanceMode(d); }, 4, 0, 25, ""},
        {"setImageWhiteBalance", [](const Device &d) { setImageWhiteBalance(d, 4600); }, 4, 0, 26,
         R"({"white_balance":4600})"},
        {"getImageWhiteBalance", [](const Device &d) { getImageWhiteBalance(d); }, 4, 0, 27, ""},
        {"setImageBacklightCompensation", [](const Device &d) { setImageBacklightCompensation(d, 16); }, 4, 0, 28,
         R"({"backlight_compensation":16})"},
        {"getImageBacklightCompensation", [](const Device &d) { getImageBacklightCompensation(d); }, 4, 0, 29, ""},
        {"setImageGain", [](const Device &d) { setImageGain(d, 17); }, 4, 0, 30, R"({"gain":17})"},
        {"getImageGain", [](const Device &d) { getImageGain(d); }, 4, 0, 31, ""},
        {"setImageExposureMode", [](const Device &d) { setImageExposureMode(d, 1); }, 4, 0, 32,
         R"({"exposure_mode":1})"},
        {"getImageExposureMode", [](const Device &d) { getImageExposureMode(d); }, 4, 0, 33, ""},
        {"setImageHdrSwitch", [](const Device &d) { setImageHdrSwitch(d, 1); }, 4, 0, 34, R"({"hdr_is_open":1})"},
        {"getImageHdrSwitch", [](const Device &d) { getImageHdrSwitch(d); }, 4, 0, 35, ""},
        {"getImageDefaultPowerLine", [](const Device &d) { getImageDefaultPowerLine(d); }, 4, 0, 36, ""},
        {"setImageExposureTime", [](const Device &d) { setImageExposureTime(d, 333); }, 4, 0, 37,
         R"({"exposure_time":333})"},
        {"getImageExposureTime", [](const Device &d) { getImageExposureTime(d); }, 4, 0, 38, ""},
        {"setImageRestoreDefaultParams", [](const Device &d) { setImageRestoreDefaultParams(d); }, 4, 0, 39, ""},
        {"setGestureRecognition", [](const Device &d) { setGestureRecognition(d, 2, 0); }, 4, 2, 0,
         R"({"gesture_type":2,"is_enable":0})"},
        {"getGestureRecognition", [](const Device &d) { getGestureRecognition(d, 3); }, 4, 2, 1,
         R"({"gesture_type":3})"},
        // audio
        {"setAudioGain", [](const Device &d) { setAudioGain(d, 1, 12); }, 5, 0, 0,
         R"({"gain_type":1,"gain_value":12})"},
        {"getAudioGain", [](const Device &d) { getAudioGain(d, 3); }, 5, 0, 1, R"({"gain_type":3})"},
        {"setMicrophoneSwitch", [](const Device &d) { setMicrophoneSwitch(d, 2); }, 5, 1, 0, R"({"mic_type":2})"},
        {"getMicrophoneInUse", [](const Device &d) { getMicrophoneInUse(d); }, 5, 1, 1, ""},
        {"setMicPickupSta", [](const Device &d) { setMicPickupSta(d, 4, 1); }, 5, 1, 2,
         R"({"mic_type":4,"is_pickup":1})"},
        {"getMicPickupSta", [](const Device &d) { getMicPickupSta(d, 5); }, 5, 1, 3, R"({"mic_type":5})"},
        {"setMicMuteSta", [](const Device &d) { setMicMuteSta(d, 2, 1); }, 5, 1, 4, R"({"mic_type":2,"is_mute":1})"},
        {"getMicMuteSta", [](const Device &d) { getMicMuteSta(d, 6); }, 5, 1, 5, R"({"mic_type":6})"},
        {"setAudioMode", [](const Device &d) { setAudioMode(d, 4); }, 5, 2, 0, R"({"audio_mode":4})"},
        {"getAudioMode", [](const Device &d) { getAudioMode(d); }, 5, 2, 1, ""},
        {"setAgcEnableSta", [](const Device &d) { setAgcEnableSta(d, 2); }, 5, 2, 2, R"({"is_enable":2})"},
        {"getAgcEnableSta", [](const Device &d) { getAgcEnableSta(d); }, 5, 2, 3, ""},
        // communication and stream push
        {"getStaNetInfo", [](const Device &d) { getStaNetInfo(d); }, 6, 2, 10, ""},
        {"getApNetInfo", [](const Device &d) { getApNetInfo(d); }, 6, 2, 11, ""},
        {"setRtmpPushStart", [&rtmp](const Device &d) { setRtmpPushStart(d, rtmp); }, 6, 4, 0,
         "{" + pushNumbers + R"("rtmp_url":"rtmp://127.0.0.1/live/stream-key",)" + videoNumbers},
        {"setRtmpPushStop", [](const Device &d) { setRtmpPushStop(d, -1); }, 6, 4, 1, R"({"rtmp_stream_id":-1})"},
        {"getRtmpPushStatus", [](const Device &d) { getRtmpPushStatus(d, 21); }, 6, 4, 2, R"({"rtmp_stream_id":21})"},
        {"getRtmpPushAvInfo", [](const Device &d) { getRtmpPushAvInfo(d, 22); }, 6, 4, 3, R"({"rtmp_stream_id":22})"},
        {"setRistPushStart", [&rist](const Device &d) { setRistPushStart(d, rist); }, 6, 4, 4,
         "{" + pushNumbers + R"("rist_url":"rist://127.0.0.1:5000",)" + videoNumbers},
        {"setRistPushStop", [](const Device &d) { setRistPushStop(d, 0); }, 6, 4, 5, R"({"rist_stream_id":0})"},
        {"getRistPushStatus", [](const Device &d) { getRistPushStatus(d, 23); }, 6, 4, 6, R"({"rist_stream_id":23})"},
        {"getRistPushAvInfo", [](const Device &d) { getRistPushAvInfo(d, 24); }, 6, 4, 7, R"({"rist_stream_id":24})"},
        {"setRistPushVideoBitrate", [](const Device &d) { setRistPushVideoBitrate(d, 25, 3000); }, 6, 4, 8,
         R"({"rist_stream_id":25,"bitrate":3000})"},
        {"setRtspPushStart", [&rtsp](const Device &d) { setRtspPushStart(d, rtsp); }, 6, 4, 9,
         "{" + pushNumbers + videoNumbers},
        {"setRtspPushStop", [](const Device &d) { setRtspPushStop(d, 26); }, 6, 4, 10, R"({"rtsp_stream_id":26})"},
        {"getRtspPushStatus", [](const Device &d) { getRtspPushStatus(d, 27); }, 6, 4, 11, R"({"rtsp_stream_id":27})"},
        {"getRtspPushAvInfo", [](const Device &d) { getRtspPushAvInfo(d, 28); }, 6, 4, 12, R"({"rtsp_stream_id":28})"},
        {"getRtspPushUrl", [](const Device &d) { getRtspPushUrl(d, 29); }, 6, 4, 13, R"({"rtsp_stream_id":29})"},
        {"setRtspPushVideoBitrate", [](const Device &d) { setRtspPushVideoBitrate(d, 30, 2500); }, 6, 4, 14,
         R"({"rtsp_stream_id":30,"bitrate":2500})"},
        {"getRistPushSupportParam", [](const Device &d) { getRistPushSupportParam(d); }, 6, 4, 16, ""},
        {"setNtpTimeSyncStart", [](const Device &d) { setNtpTimeSyncStart(d, QStringLiteral("127.0.0.1"), 12345); },
         6, 7, 0, R"({"ntp_server_ip":"127.0.0.1","ntp_server_port":12345})"},
        // storage and recording
        {"getSdcardInfo", [](const Device &d) { getSdcardInfo(d, 0); }, 10, 0, 0, R"({"sdcard_id":0})"},
        {"setSdcardFormat", [](const Device &d) { setSdcardFormat(d, 1); }, 10, 0, 1, R"({"sdcard_id":1})"},
        {"setSdcardRecordParam", [](const Device &d) { setSdcardRecordParam(d, 1, 4000, 1920, 1080, 30, 2, 128, 2); },
         10, 0, 2,
         R"({"video_format":1,"video_bitrate":4000,"video_width":1920,"video_height":1080,"video_fps":30,)"
         R"("audio_format":2,"audio_bitrate":128,"audio_channel":2})"},
        {"getSdcardRecordParam", [](const Device &d) { getSdcardRecordParam(d); }, 10, 0, 3, ""},
        {"setSdcardRecordStart", [](const Device &d) { setSdcardRecordStart(d); }, 10, 0, 4, ""},
        {"setSdcardRecordStop", [](const Device &d) { setSdcardRecordStop(d); }, 10, 0, 5, ""},
        {"getSdcardRecordStatus", [](const Device &d) { getSdcardRecordStatus(d); }, 10, 0, 6, ""},
        {"getSdcardErrorStatus", [](const Device &d) { getSdcardErrorStatus(d); }, 10, 0, 7, ""},
        {"getSdcardRecordDuration", [](const Device &d) { getSdcardRecordDuration(d); }, 10, 0, 8, ""},
        {"getSdcardRecordSupportParam", [](const Device &d) { getSdcardRecordSupportParam(d); }, 10, 0, 9, ""},
        {"setSdcardRecordMaxDuration", [](const Device &d) { setSdcardRecordMaxDuration(d, 3600); }, 10, 0, 10,
         R"({"max_record_duration":3600})"},
        {"getSdcardRecordMaxDuration", [](const Device &d) { getSdcardRecordMaxDuration(d); }, 10, 0, 11, ""},
        // last: the device answers by closing the link
        {"setDisconnect", [](const Device &d) { setDisconnect(d); }, 6, 6, 0, ""},
    };
    // A fixed count, so a row dropped from the table fails here instead of going unchecked.
    ASSERT_EQ(rows.size(), 110u);

    // The device must be verified, since commands run on other states are not sent.
    const Device device = connectVerified(emulator);
    ASSERT_TRUE(device);
    // Drops the handshake's requests so index i of the received list matches row i.
    emulator.clearRequests();
    // Every call is made before any wait; setDisconnect comes last because the device closes the
    // link after it.
    for (const Row &row : rows)
        row.call(device);
    const QList<NetDeviceEmulator::Request> requests = waitForRequests(qsizetype(rows.size()));
    ASSERT_EQ(requests.size(), qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        const NetDeviceEmulator::Request &request = requests[qsizetype(i)];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(request.module, row.module);
        EXPECT_EQ(request.group, row.group);
        EXPECT_EQ(request.id, row.id);
        // Each command goes out as data type 5 and as a request, not a response.
        EXPECT_EQ(request.dataType, 5);
        EXPECT_FALSE(request.isResponse);
        // Compared as std::string so a mismatch prints both payloads as text.
        EXPECT_EQ(request.json.toStdString(), row.json.toStdString());
    }
}

TEST_F(NetCmdHelperTest, TextsAreCutToTheirFieldsAndABadVersionIsNeverQueued)
{
    using namespace VXNetCmdHelper;
    struct Row
    {
        const char *name;
        Call call;
        // What goes out: command id in its group and the text of its key;
        // nothing when the call is refused.
        std::optional<std::pair<int, QString>> sent;
    };
    const QString a127(127, QLatin1Char('a'));
    // Factories that bind one address into a call, so the rows can share the push setup.
    const auto rist = [](const QString &url) {
        return [url](const Device &d) { VXNetCmdHelper::setRistPushStart(d, pushRequest(url)); };
    };
    const auto rtmp = [](const QString &url) {
        return [url](const Device &d) { VXNetCmdHelper::setRtmpPushStart(d, pushRequest(url)); };
    };
    // Exactly 127 and 511 bytes, the longest addresses sent whole; one character more is cut back
    // to these.
    const QString rist127 = addressOf("rist://127.0.0.1:5000?k=", 127);
    const QString rtmp511 = addressOf("rtmp://127.0.0.1/live/", 511);
    const QString ipv6 = QStringLiteral("fe80::1:2:3:4:5:6");
    // The alias keeps 127 bytes: é at bytes 126 and 127 is dropped whole, while é ending at byte
    // 126 stays and only z goes. ASCII versions of 8 are sent and of 9 refused; the 9-byte text of
    // five characters is sent, the 18-byte one refused. Time servers keep 15 characters, so the
    // IPv6 address is cut.
    const std::vector<Row> rows{
        {"alias empty", [](const Device &d) { setDeviceAlias(d, QString()); }, {{7, QString()}}},
        {"alias 200 ASCII", [](const Device &d) { setDeviceAlias(d, QString(200, QLatin1Char('b'))); },
         {{7, QString(127, QLatin1Char('b'))}}},
        {"alias é across byte 127",
         [](const Device &d) { setDeviceAlias(d, QString(126, QLatin1Char('a')) + QStringLiteral("\u00e9z")); },
         {{7, QString(126, QLatin1Char('a'))}}},
        {"alias é ending at byte 127",
         [](const Device &d) { setDeviceAlias(d, QString(125, QLatin1Char('a')) + QStringLiteral("\u00e9z")); },
         {{7, QString(125, QLatin1Char('a')) + QStringLiteral("\u00e9")}}},
        {"version of 8", [](const Device &d) { setDeviceVersion(d, QStringLiteral("12.34.56")); },
         {{12, QStringLiteral("12.34.56")}}},
        {"version of 9", [](const Device &d) { setDeviceVersion(d, QStringLiteral("12.34.567")); }, {}},
        {"version empty", [](const Device &d) { setDeviceVersion(d, QString()); }, {}},
        {"version of 18 bytes", [](const Device &d) { setDeviceVersion(d, QStringLiteral("版本一二三四")); }, {}},
        {"version of 9 bytes", [](const Device &d) { setDeviceVersion(d, QStringLiteral("版本1.0")); },
         {{12, QStringLiteral("版本1.0")}}},
        {"RIST 127", rist(rist127), {{4, rist127}}},
        {"RIST 128", rist(rist127 + QLatin1Char('x')), {{4, rist127}}},
        {"RIST empty", rist(QString()), {{4, QString()}}},
        {"RTMP 511", rtmp(rtmp511), {{0, rtmp511}}},
        {"RTMP 512", rtmp(rtmp511 + QLatin1Char('x')), {{0, rtmp511}}},
        {"time server of 15", [](const Device &d) { setNtpTimeSyncStart(d, QStringLiteral("192.168.100.200"), 1); },
         {{0, QStringLiteral("192.168.100.200")}}},
        {"time server IPv6", [ipv6](const Device &d) { setNtpTimeSyncStart(d, ipv6, 1); }, {{0, ipv6.left(15)}}},
        {"time server empty", [](const Device &d) { setNtpTimeSyncStart(d, QString(), 1); }, {{0, QString()}}},
    };
    // Names the key a request carries its text in, from its header: alias or version in module 1,
    // the time server in group 7, otherwise the push address chosen by id.
    const auto keyOf = [](const NetDeviceEmulator::Request &request) {
        if (request.module == 1)
            return request.id == 7 ? "device_alias_name" : "device_version";
        if (request.group == 7)
            return "ntp_server_ip";
        return request.id == 4 ? "rist_url" : "rtmp_url";
    };

    const Device device = connectVerified(emulator);
    ASSERT_TRUE(device);
    emulator.clearRequests();
    std::vector<const Row *> expected;
    for (const Row &row : rows) {
        row.call(device);
        if (row.sent)
            expected.push_back(&row);
    }
    // Refused calls queue nothing: a last request shows that nothing more
    // came before it.
    getBatteryLevel(device);
    const QList<NetDeviceEmulator::Request> requests = waitForRequests(qsizetype(expected.size()) + 1);
    ASSERT_EQ(requests.size(), qsizetype(expected.size()) + 1);
    // Id 2 is getBatteryLevel, so the closing request is the last one received.
    EXPECT_EQ(requests.last().id, 2);
    for (size_t i = 0; i < expected.size(); ++i) {
        const NetDeviceEmulator::Request &request = requests[qsizetype(i)];
        SCOPED_TRACE(expected[i]->name);
        EXPECT_EQ(request.id, expected[i]->sent->first);
        // The text is compared after the cut, as the device receives it.
        EXPECT_EQ(textOf(request, keyOf(request)), expected[i]->sent->second);
    }
}

// Calls with a null device must queue nothing and log nothing.
TEST(NetCmdHelperFrame, NullDeviceDoesNothing)
{
    using namespace VXNetCmdHelper;
    LogCapture logs;
    getBatteryLevel(nullptr);
    setAutoShutdownTime(nullptr, 1, 30);
    setDeviceAlias(nullptr, QStringLiteral("alias"));
    setDeviceVersion(nullptr, QStringLiteral("1.0"));
    setDeviceVersion(nullptr, QString());
    setRistPushStart(nullptr, pushRequest(QStringLiteral("rist://127.0.0.1:5000")));
    setImageMeterMode(nullptr, FocusMode::UserArea, SquareInfo{1, 2, 3, 4});
    setNtpTimeSyncStart(nullptr, QStringLiteral("127.0.0.1"), 123);
    // Runs any queued tasks so a late log line would still be caught.
    drainEvents();
    // The message is built only if the check fails, so constFirst runs only on a non-empty list.
    EXPECT_TRUE(logs.entries().isEmpty()) << logs.entries().constFirst().text.toStdString();
}

TEST_F(NetCmdHelperTest, StateIsCheckedWhenTheTaskRuns)
{
    const Device device = verifyingDevice();
    ASSERT_TRUE(device);
    LogCapture logs;

    // Both tasks run in state 5: each logs the not-verified line once, and the time-sync payload
    // is never built, as its info line does not appear.
    VXNetCmdHelper::getBatteryLevel(device);
    VXNetCmdHelper::setNtpTimeSyncStart(device, QStringLiteral("127.0.0.1"), 123);
    drainEvents();
    EXPECT_EQ(logs.count(QtDebugMsg, kNotVerified), 2);
    EXPECT_EQ(logs.count(QtInfoMsg, kNtpLine), 0);

    // Queued while verifying, run once verified: it goes out.
    VXNetCmdHelper::getChargeStatus(device);
    // Switched before the event loop runs the queued task, so the state it checks at run time is
    // verified.
    device->switchState(std::make_shared<NetDeviceStateVerified>(device.get()));
    const QList<NetDeviceEmulator::Request> requests = waitForRequests(1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].module, 0);
    EXPECT_EQ(requests[0].id, 3);
    // The task ran after the switch, so it added no not-verified line.
    EXPECT_EQ(logs.count(QtDebugMsg, kNotVerified), 2);
}

TEST_F(NetCmdHelperTest, TasksRunLaterInCallOrderWithTheValuesOfTheCall)
{
    const Device device = connectVerified(emulator);
    ASSERT_TRUE(device);
    emulator.clearRequests();
    LogCapture logs;

    // Arguments held in locals and changed after the calls, to show which values the tasks use.
    SquareInfo window{10, 20, 30, 40};
    ReqImageFlipSwitchDto flips;
    flips.isHorizontalFlipOpen = 1;
    ReqStartStreamPushDto push = pushRequest(QStringLiteral("rist://127.0.0.1:5000"));
    QString server = QStringLiteral("127.0.0.1");

    VXNetCmdHelper::setImageWhiteBalanceMode(device, 0);
    VXNetCmdHelper::setImageWhiteBalance(device, 4600);
    VXNetCmdHelper::setImageMeterMode(device, FocusMode::UserArea, window);
    VXNetCmdHelper::setImageFlipSwitch(device, flips);
    VXNetCmdHelper::setRistPushStart(device, push);
    VXNetCmdHelper::setNtpTimeSyncStart(device, server, 4242);
    // Still on the device's thread: nothing has been built yet.
    EXPECT_EQ(logs.count(QtInfoMsg, kNtpLine), 0);
    // Changed after every call returned but before any task ran.
    window = SquareInfo{1, 1, 1, 1};
    flips.isHorizontalFlipOpen = 0;
    push.ristUrl = QStringLiteral("rist://changed");
    push.videoWidth = 640;
    server = QStringLiteral("10.0.0.1");

    const QList<NetDeviceEmulator::Request> requests = waitForRequests(6);
    ASSERT_EQ(requests.size(), 6);
    std::vector<int> ids;
    for (const NetDeviceEmulator::Request &request : requests)
        ids.push_back(request.id);
    // Request ids in call order: 24 and 26 for the white balance calls, then metering, flips, RIST
    // start and time sync.
    EXPECT_EQ(ids, (std::vector<int>{24, 26, 12, 3, 4, 0}));
    // The window of the call, not the one set later; UserArea goes out as 2.
    EXPECT_EQ(requests[2].json, R"({"metering_mode":2,"x":10,"y":20,"width":30,"height":40})");
    // The horizontal flip of the call; the fields never set go out as 0.
    EXPECT_EQ(requests[3].json, R"({"is_auto_flip_open":0,"is_horizontal_flip_open":1,"is_vertical_flip_open":0})");
    const QJsonObject start = QJsonDocument::fromJson(requests[4].json).object();
    EXPECT_EQ(start.value("rist_url").toString(), QStringLiteral("rist://127.0.0.1:5000"));
    // The push request also keeps the URL and width of the call.
    EXPECT_EQ(start.value("video_width").toInt(), 1920);
    EXPECT_EQ(textOf(requests[5], "ntp_server_ip"), QStringLiteral("127.0.0.1"));
    // A single info line, with the server and port of the call.
    EXPECT_EQ(logs.matching(QtInfoMsg, kNtpLine),
              QStringList{QStringLiteral("ntpServerIp:127.0.0.1, ntpServerPort:4242")});
}

TEST_F(NetCmdHelperTest, DeviceDroppedFromTheListLivesUntilItsQueuedTaskRan)
{
    Device device = discover(emulator);
    ASSERT_TRUE(device);
    LogCapture logs;
    // Watches the QObject without owning it, so its deletion can be seen.
    QPointer<VXNetDevice> watched(device.get());

    QSignalSpy removed(manager, &NetDeviceManager::deviceRemovedSig);
    // The queued task holds its own reference to the device.
    VXNetCmdHelper::getBatteryLevel(device);
    // A new scan drops the unconnected device; the manager's own task that
    // announces it goes first, so the command's task is the last holder.
    ASSERT_EQ(manager->beginScanNetDevice(), 0);
    manager->endScanNetDevice();
    // The manager no longer lists the device.
    ASSERT_EQ(manager->getNetDevice(device->index), nullptr);
    // Drops the test's own reference; from here only queued tasks keep the device.
    device.reset();
    // Delivers only the manager's queued calls: the removal is announced, and the device still
    // lives because the command's task has not run.
    QCoreApplication::sendPostedEvents(manager, QEvent::MetaCall);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_FALSE(watched.isNull());

    // Running the command's task logs the not-verified line, since the device was never connected,
    // and releases the last reference, so the device is deleted.
    drainEvents();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(logs.count(QtDebugMsg, kNotVerified), 1);

    // The event loop still runs queued calls after the device is gone.
    bool ranOn = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&ranOn] { ranOn = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(pumpUntil([&] { return ranOn; }));
}

} // namespace
