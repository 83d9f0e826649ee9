// Replies of a device, from the packet to what reaches the program: the
// response id with its JSON record, the heartbeat, the identity check and
// discovery.
#include "UlinkHandlerFixture.h"

#include "lib_ulink_parse_cmd.h"
#include "lib_ulink_receive_cmd.h"
#include "state/NetDeviceHelper.h"
#include "support/LogCapture.h"

#include <limits>
#include <string>

using namespace ulinktest;

namespace {

// Plain alias of HandlerFixture so the non-parameterised tests form their own suite; each test
// drives the fixture's reply() helper and inspects sink->got and the captured logs.
class lib_ulink_delivery : public HandlerFixture
{
};

// A payload that does not parse as JSON, shared by many cases to show how each reply treats an
// unreadable body: some still deliver a failure record, others deliver nothing.
const char *const kNotJson = "status_code: 32";

// One row of the reply table: the module, group and id that address a device reply, the payload
// sent with it, and the delivery the program must see.
struct ReplyCase
{
    // Name printed by PrintTo, so a failing row is reported by this text instead of by its raw
    // bytes.
    const char *what;
    uint8_t module, group, id;
    std::string payload;
    int resp; // -1: nothing is delivered
    // Expected record text, parsed by jsonObject before the comparison, so the line breaks inside
    // the longer raw strings do not matter.
    const char *json;
};

// Found by googletest through argument lookup and used to label each parameterised case in test
// names and failure output.
void PrintTo(const ReplyCase &c, std::ostream *os)
{
    *os << c.what;
}

// Parameterised over ReplyCase; each row becomes one run of PacketBecomesResponseIdAndRecord with
// a fresh fixture.
class lib_ulink_reply_table : public HandlerFixture, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(lib_ulink_reply_table, PacketBecomesResponseIdAndRecord)
{
    const ReplyCase &c = GetParam();
    // Sends the row's payload as a device reply on the fixture link; whatever the handler hands on
    // lands in sink->got.
    reply(c.module, c.group, c.id, c.payload);
    // Rows with resp -1 require that nothing is delivered at all. The streamed message is built
    // only when the expectation fails, which means got is not empty, so front() always has an
    // element to read there.
    if (c.resp < 0) {
        EXPECT_TRUE(sink->got.empty()) << sink->got.front().json.toStdString();
        return;
    }
    // ASSERT rather than EXPECT, so indexing got[0] below is never reached when the delivery count
    // is wrong.
    ASSERT_EQ(sink->got.size(), 1u);
    const Delivery &d = sink->got[0];
    // Cmd is the road for ordinary command replies; the heartbeat, identity and discovery tests
    // below expect Heartbeat, Verify and Arrived instead.
    EXPECT_EQ(d.road, Delivery::Cmd);
    EXPECT_EQ(d.index, linkIndex());
    // cmd is cast to int so it can be compared with the table's plain integer response id.
    EXPECT_EQ(int(d.cmd), c.resp);
    // On mismatch the delivered JSON text is printed, since object comparison alone does not show
    // which key differs.
    EXPECT_EQ(d.object(), jsonObject(c.json)) << d.json.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Shapes, lib_ulink_reply_table, ::testing::Values(
    // Status replies that always reach the program: a missing, mistyped or
    // unreadable status is a failure.
    ReplyCase{"auto_shutdown_ok", 0, 0, 5, R"({"status_code":32})", 6, R"({"code":32})"},
    ReplyCase{"auto_shutdown_not_json", 0, 0, 5, kNotJson, 6, R"({"code":64})"},
    ReplyCase{"sdcard_start_not_json", 10, 0, 4, kNotJson, 78, R"({"status":false})"},
    ReplyCase{"audio_gain_set_text_status", 5, 0, 0, R"({"status_code":"32"})", 42, R"({"status":false})"},
    ReplyCase{"image_gain_set", 4, 0, 30, R"({"status_code":32})", 35, R"({"code":9,"status":true})"},
    ReplyCase{"image_gain_set_empty", 4, 0, 30, "{}", 35, R"({"code":9,"status":false})"},
    ReplyCase{"image_hue_set_text_status", 4, 0, 18, R"({"status_code":"32"})", 35, R"({"code":3,"status":false})"},
    ReplyCase{"power_line_set", 4, 0, 8, R"({"status_code":32})", 35, R"({"code":10,"status":true})"},
    // Status replies that need a payload that parses.
    ReplyCase{"power_mode_not_json", 0, 0, 0, kNotJson, -1, ""},
    ReplyCase{"power_mode_ok", 0, 0, 0, R"({"status_code":32})", 1, R"({"status":true})"},
    ReplyCase{"alias_set_without_status", 1, 0, 7, "{}", 87, R"({"status":false})"},
    ReplyCase{"bitrate_not_json", 6, 4, 8, kNotJson, -1, ""},
    // Strict replies: nothing unless the key is a number.
    ReplyCase{"key_func_text_status", 2, 3, 0, R"({"status_code":"32"})", -1, ""},
    ReplyCase{"mic_switch_empty", 5, 1, 0, "{}", -1, ""},
    ReplyCase{"mic_switch_failed", 5, 1, 0, R"({"status_code":64})", 44, R"({"status":false})"},
    ReplyCase{"mic_in_use_without_type", 5, 1, 1, "{}", -1, ""},
    ReplyCase{"mic_in_use", 5, 1, 1, R"({"mic_type":2})", 45, R"({"code":2})"},
    ReplyCase{"flip_set_text_status", 4, 0, 3, R"({"status_code":"32"})", -1, ""},
    ReplyCase{"rtmp_stop_empty", 6, 4, 1, "{}", -1, ""},
    ReplyCase{"rtmp_stop_failed", 6, 4, 1, R"({"status_code":64})", 57, R"({"status":false})"},
    ReplyCase{"rist_status_without_is_open", 6, 4, 6, "{}", -1, ""},
    ReplyCase{"rist_status", 6, 4, 6, R"({"is_open":1})", 62, R"({"code":1})"},
    // Any letter case, and no type test: a text status counts as 0.
    ReplyCase{"reset_other_case", 1, 0, 6, R"({"STATUS_CODE":32})", 0, R"({"status":true})"},
    ReplyCase{"reset_text_status", 1, 0, 6, R"({"status_code":"32"})", 0, R"({"status":false})"},
    ReplyCase{"reset_empty", 1, 0, 6, "{}", -1, ""},
    // Values.
    ReplyCase{"battery_without_status", 0, 0, 2, R"({"battery_level":80})", 3, R"({"code":0,"val":80})"},
    ReplyCase{"battery_not_json", 0, 0, 2, kNotJson, -1, ""},
    ReplyCase{"auto_shutdown_get_not_json", 0, 0, 6, kNotJson, 7, R"({"code":0,"val":0})"},
    ReplyCase{"func_status", 1, 0, 2, R"({"uvc_is_using":1,"rtsp_stream_push_is_using":2,"network_cmd_transfer_is_connected":3})",
              11, R"({"uvc":1,"record":0,"rtmpStreamPush":0,"ristStreamPush":0,"rtspStreamPush":2,"networkCmdTransfer":3})"},
    ReplyCase{"device_version_cut", 1, 0, 13, R"({"status_code":32,"device_version":"1234567890"})", 14,
              R"({"code":32,"val":"12345678"})"},
    ReplyCase{"device_version_set", 1, 0, 12, R"({"device_version":"1.2"})", 13, R"({"code":0})"},
    ReplyCase{"led_brightness_result", 2, 0, 8, R"({"led_light_type":2})", 19, R"({"code":0,"val":2})"},
    ReplyCase{"led_switch", 2, 0, 7, R"({"led_light_type":1,"is_open":1})", 18, R"({"code":1,"val":1})"},
    ReplyCase{"key_func", 2, 3, 1, R"({"action":4})", 22, R"({"code":4})"},
    ReplyCase{"motor_position", 3, 1, 1, R"({"motor_type":1,"current_position":12.5,"dst_position":-3.25})", 26,
              R"({"motorType":1,"currentPosition":12.5,"dstPosition":-3.25})"},
    ReplyCase{"motor_position_out_of_float_range", 3, 1, 1, R"({"motor_type":1,"current_position":1e300})", 26,
              R"({"motorType":1,"currentPosition":0,"dstPosition":0})"},
    ReplyCase{"flip_get_not_json", 4, 0, 2, kNotJson, -1, ""},
    ReplyCase{"flip_get_auto_only", 4, 0, 2, R"({"is_auto_flip_open":1})", 32,
              R"({"isHorizontalFlipOpen":0,"isVerticalFlipOpen":0,"isAutoFlipOpen":1})"},
    ReplyCase{"meter_mode", 4, 0, 13, R"({"metering_mode":2,"x":1,"y":2,"width":3,"height":4})", 34,
              R"({"mode":2,"x":1,"y":2,"w":3,"h":4})"},
    ReplyCase{"hdr_get_is_its_own_id", 4, 0, 35, R"({"hdr_is_open":1})", 39, R"({"code":1})"},
    ReplyCase{"gesture_get", 4, 2, 1, R"({"gesture_type":3,"is_enable":1})", 41, R"({"code":3,"val":1})"},
    ReplyCase{"gain_only_current", 5, 0, 1, R"({"gain_cur_value":7})", 43,
              R"({"type":0,"defaultValue":0,"curValue":7,"maxValue":0,"minValue":0})"},
    ReplyCase{"pickup", 5, 1, 3, R"({"mic_type":1,"is_pickup":1})", 47, R"({"code":1,"val":1})"},
    ReplyCase{"ap_net", 6, 2, 11, R"({"ssid":"lab","band":5,"channel":36,"mac_address":"aa:bb:cc:dd:ee:ff"})", 55,
              R"({"ssid":"lab","band_":5,"channel":36,"gatewayIpv4":"","localIpv4":"","localIpv6":"","subnetMask":"",
                  "dns1":"","dns2":"","macAddress":"aa:bb:cc:dd:ee:ff"})"},
    ReplyCase{"sta_net_ssid_cut", 6, 2, 10, R"({"ssid":"0123456789abcdef0123456789abcdefXYZ","rssi":-40,"dns1":7})", 54,
              R"({"ssid":"0123456789abcdef0123456789abcdef","connectionStatus":0,"band_":0,"channel":0,"gatewayIpv4":"",
                  "localIpv4":"","localIpv6":"","subnetMask":"","dns1":"","dns2":"","rssi":-40,"macAddress":""})"},
    ReplyCase{"rtmp_av_info", 6, 4, 3, R"({"status_code":32,"lens_id":1,"video_fps":30,"audio_sample_rate":48000})", 59,
              R"({"statusCode":32,"lensId":1,"videoFormat":0,"videoBitrate":0,"videoWidth":0,"videoHeight":0,"videoFps":30,
                  "audioFormat":0,"audioBitrate":0,"audioChannel":0,"audioSampleRate":48000})"},
    ReplyCase{"sdcard_record_param", 10, 0, 3, R"({"video_width":1920,"audio_channel":2})", 77,
              R"({"videoFormat":0,"videoBitrate":0,"videoWidth":1920,"videoHeight":0,"videoFps":0,"audioFormat":0,
                  "audioBitrate":0,"audioChannel":2})"},
    ReplyCase{"sdcard_duration", 10, 0, 8, R"({"record_duration":90})", 82, R"({"code":90})"},
    // Start replies need their stream id (and RIST and RTSP their URL).
    ReplyCase{"rtmp_start", 6, 4, 0, R"({"status_code":32,"rtmp_stream_id":3})", 56,
              R"({"code":32,"streamId":3,"pushUrl":""})"},
    ReplyCase{"rtmp_start_without_id", 6, 4, 0, R"({"status_code":32})", 56, R"({"code":64,"streamId":0,"pushUrl":""})"},
    ReplyCase{"rist_start_without_url", 6, 4, 4, R"({"status_code":32,"rist_stream_id":2})", 60,
              R"({"code":64,"streamId":2,"pushUrl":""})"},
    ReplyCase{"rist_start", 6, 4, 4, R"({"status_code":32,"rist_stream_id":2,"rist_url":"rist://10.0.0.2:5000"})", 60,
              R"({"code":32,"streamId":2,"pushUrl":""})"},
    ReplyCase{"rtsp_start", 6, 4, 9, R"({"status_code":32,"rtsp_stream_id":1,"rtsp_url":"rtsp://cam/1"})", 66,
              R"({"code":32,"streamId":1,"pushUrl":"rtsp://cam/1"})"},
    ReplyCase{"rtsp_start_not_json", 6, 4, 9, kNotJson, -1, ""},
    ReplyCase{"rtsp_url", 6, 4, 13, R"({"rtsp_url":"rtsp://x"})", 70, R"({"code":0,"val":"rtsp://x"})"},
    // Replies that reach nobody.
    ReplyCase{"interaction_switch", 2, 0, 11, R"({"is_open":1})", -1, ""},
    ReplyCase{"image_params_set", 4, 0, 40, R"({"status_code":32})", -1, ""},
    ReplyCase{"wifi_mode", 6, 2, 12, R"({"wifi_operating_mode":1})", -1, ""},
    ReplyCase{"country_code", 6, 2, 13, R"({"country_code":"DE"})", -1, ""},
    ReplyCase{"upgrade_result", 9, 0, 6, R"({"ic_num":1,"update_result":32})", -1, ""},
    ReplyCase{"video_list", 10, 0, 13, R"({"video_list":[]})", -1, ""}
));
// clang-format on

struct ImageKindCase
{
    // Ids of the set reply and the get reply in module 4, group 0 for one image parameter.
    uint8_t setId, getId;
    // Expected as "code" in the set record and as "kind" in the get record; for single-value rows
    // it also indexes singleKeys.
    int kind;
    bool range; // the get reply carries a range, not a single value
};

// Each image parameter sends a set reply and a get reply, and both records must carry the
// parameter's own kind number, even where set and get ids are far apart (set 8, get 36 for kind
// 10).
TEST_F(lib_ulink_delivery, EveryImageParameterIsToldApartByItsKind)
{
    // Kinds 1 to 12 in order. The three rows with range false (kinds 6, 10, 11) are the only ones
    // that read singleKeys.
    const ImageKindCase cases[] = {{14, 15, 1, true},  {16, 17, 2, true},  {18, 19, 3, true},   {20, 21, 4, true},
                                   {22, 23, 5, true},  {24, 25, 6, false}, {26, 27, 7, true},   {28, 29, 8, true},
                                   {30, 31, 9, true},  {8, 36, 10, false}, {32, 33, 11, false}, {37, 38, 12, true}};
    // Indexed by kind, entries 0 to 11; only indexes 6, 10 and 11 are read, giving the single key
    // of those gets. Kind 12 is a range row and never reaches this array.
    const char *const singleKeys[] = {"", "", "", "", "", "", "white_balance_mode", "", "", "",
                                      "default_power_line", "exposure_mode"};
    for (const ImageKindCase &c : cases) {
        // Cleared on each pass, so the count check and the indexes 0 and 1 refer to this
        // parameter's two replies only.
        sink->got.clear();
        reply(4, 0, c.setId, R"({"status_code":32})");
        // Range gets send four values; single gets send one key, e.g. kind 6 gives
        // {"white_balance_mode":3}.
        const std::string get = c.range ? R"({"current_value":5,"default_value":4,"max_value":9,"min_value":1})"
                                        : std::string("{\"") + singleKeys[c.kind] + "\":3}";
        reply(4, 0, c.getId, get);
        ASSERT_EQ(sink->got.size(), 2u) << c.kind;
        EXPECT_EQ(sink->got[0].cmd, NetDeviceResp::SetImageParam);
        // Status 32 in the set reply becomes status true alongside the kind as code.
        EXPECT_EQ(sink->got[0].object(), (QJsonObject{{"code", c.kind}, {"status", true}}));
        EXPECT_EQ(sink->got[1].cmd, NetDeviceResp::GetImageParam);
        const QJsonObject expected =
            c.range ? QJsonObject{{"kind", c.kind}, {"curVal", 5}, {"defVal", 4}, {"maxVal", 9}, {"minVal", 1}}
                    : QJsonObject{{"kind", c.kind}, {"curVal", 3}, {"defVal", 0}, {"maxVal", 0}, {"minVal", 0}};
        EXPECT_EQ(sink->got[1].object(), expected) << c.kind;
    }
}

TEST_F(lib_ulink_delivery, ChipVersionsAreCappedAtTenAndKeepTheSentCount)
{
    // Twelve valid items and two that do not count: one without a version,
    // one whose name is not text.
    std::string items = R"({"chip_name":"skip","CHIP_VERSION_missing":1},{"chip_name":5,"chip_version":1})";
    // Twelve valid rows ic0 to ic11 with versions 100 to 111; the key Chip_Name is written in
    // mixed case to show that the name is matched in any letter case.
    for (int i = 0; i < 12; ++i)
        items += ",{\"Chip_Name\":\"ic" + std::to_string(i) + "\",\"chip_version\":" + std::to_string(100 + i) + "}";
    // The list key is upper case here and in lower case below, so both spellings are read.
    reply(1, 0, 0, "{\"chip_count\":12,\"CHIP_VERSION_INFO\":[" + items + "]}");
    ASSERT_EQ(sink->got.size(), 1u);
    EXPECT_EQ(sink->got[0].cmd, NetDeviceResp::GetVersionInfo);
    ResVersionInfoDto record;
    // The delivered JSON must convert back into the record type; 0 is the result the test requires
    // before reading its fields.
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(sink->got[0].json, record), 0);
    // The count is taken as sent (12), even though only ten rows are kept.
    EXPECT_EQ(record.icCount, 12);
    // The two invalid leading items take no slot, so the kept rows are ic0 to ic9 and the last
    // version is 100 + 9 = 109.
    ASSERT_EQ(record.icNameList.size(), 10);
    EXPECT_EQ(record.icNameList.front(), "ic0");
    EXPECT_EQ(record.icNameList.back(), "ic9");
    EXPECT_EQ(record.versionList.back(), "109");

    // Fewer filled rows than the count: the rest read as empty and "0".
    sink->got.clear();
    // chip_count 2 with one row: the second slot is still listed, with an empty name and version
    // "0".
    reply(1, 0, 0, R"({"chip_count":2,"chip_version_info":[{"chip_name":"a","chip_version":7}]})");
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(sink->got.at(0).json, record), 0);
    EXPECT_EQ(record.icNameList, (QStringList{"a", ""}));
    EXPECT_EQ(record.versionList, (QStringList{"7", "0"}));

    // Without the list nothing arrives; a payload that is not JSON arrives
    // empty.
    sink->got.clear();
    // A count without any list delivers nothing, unlike the unparseable payload right after it.
    reply(1, 0, 0, R"({"chip_count":1})");
    EXPECT_TRUE(sink->got.empty());
    // Unreadable JSON is still delivered, as a record with count 0 and empty lists.
    reply(1, 0, 0, kNotJson);
    ASSERT_EQ(sink->got.size(), 1u);
    EXPECT_EQ(sink->got[0].object(), jsonObject(R"({"icCount":0,"icNameList":[],"versionList":[]})"));
}

TEST_F(lib_ulink_delivery, BasicInfoIsReadInAnyLetterCaseAndOnlyFromText)
{
    // Keys in three letter cases; device_id is a number and the alias is null, so both count as
    // missing and come out as empty text, as does the absent sn.
    reply(1, 0, 3, R"({"Device_Name":"Cam","DEVICE_MODEL":"X1","device_id":7,"Device_Alias_Name":null})");
    ASSERT_EQ(sink->got.size(), 1u);
    EXPECT_EQ(sink->got[0].cmd, NetDeviceResp::GetBasicInfo);
    EXPECT_EQ(sink->got[0].object(),
              jsonObject(R"({"deviceName":"Cam","deviceAliasName":"","deviceModel":"X1","deviceId":"","sn":""})"));
    // Items that are not text count as missing.
    for (const char *key : {"device_alias_name", "device_id", "sn"})
        EXPECT_EQ(countLogs(std::string("lib_ulink_parse_device_basic_info_get_cmd, json get ") + key + " is failed\n"), 1)
            << key;
    // device_name was text, so no failure is logged for it.
    EXPECT_EQ(countLogs("json get device_name is failed"), 0);

    sink->got.clear();
    // Logs are cleared so the parse-failure count below covers this unreadable reply only.
    clearLogs();
    reply(1, 0, 3, kNotJson);
    EXPECT_TRUE(sink->got.empty());
    EXPECT_EQ(countLogs("lib_ulink_parse_device_basic_info_get_cmd, json data parse json item is failed\n"), 1);

    // The alias alone takes the same way.
    reply(1, 0, 4, R"({"DEVICE_ALIAS_NAME":"Desk"})");
    ASSERT_EQ(sink->got.size(), 1u);
    EXPECT_EQ(sink->got[0].cmd, NetDeviceResp::GetDeviceAlias);
    EXPECT_EQ(sink->got[0].object(), jsonObject(R"({"code":0,"val":"Desk"})"));
}

TEST_F(lib_ulink_delivery, SupportListsAreCapped)
{
    // Builds n comma-separated rows with widths 100, 101, …, and splices the extra text into every
    // row, e.g. rows(2, "") gives {"width":100},{"width":101}.
    auto rows = [](int n, const char *extra) {
        std::string list;
        for (int i = 0; i < n; ++i)
            list += std::string(i ? "," : "") + "{\"width\":" + std::to_string(100 + i) + extra + "}";
        return list;
    };
    // RIST: the first count rows, never more than 30; the list key in any
    // letter case.
    reply(6, 4, 16, "{\"video_param_count\":2,\"VIDEO_PARAM_LIST\":[" + rows(3, ",\"max_bitrate\":8") + "]}");
    // Forty rows are sent, but at most 30 are kept, so the last kept width is 100 + 29 = 129.
    reply(6, 4, 16, "{\"video_param_count\":40,\"video_param_list\":[" + rows(40, "") + "]}");
    // No list delivers nothing, which is why only two deliveries are expected.
    reply(6, 4, 16, R"({"video_param_count":1})");
    ASSERT_EQ(sink->got.size(), 2u);
    ResStreamPushSupportParamDto rist;
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(sink->got[0].json, rist), 0);
    EXPECT_EQ(sink->got[0].cmd, NetDeviceResp::GetRistPushSupportParam);
    EXPECT_EQ(rist.count, 2);
    EXPECT_EQ(rist.widthList, (QStringList{"100", "101"}));
    EXPECT_EQ(rist.maxBitrateList, (QStringList{"8", "8"}));
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(sink->got[1].json, rist), 0);
    // RIST keeps the sent count (40) even though its lists are capped at 30.
    EXPECT_EQ(rist.count, 40);
    EXPECT_EQ(rist.widthList.size(), 30);
    EXPECT_EQ(rist.widthList.back(), "129");

    // SD card: only supported rows; at most 21 are read.
    sink->got.clear();
    // Rows with is_supported 0 are skipped, and for the SD card the count reports the kept rows
    // (2), not the sent count (3).
    reply(10, 0, 9,
          R"({"video_param_count":3,"video_param_list":[{"width":1,"is_supported":1},{"width":2,"is_supported":0},
              {"width":3,"is_supported":1}]})");
    // Twenty-five supported rows, of which 21 are read, so the count is 21 and the last width is
    // 100 + 20 = 120.
    reply(10, 0, 9, "{\"video_param_count\":25,\"video_param_list\":[" + rows(25, ",\"is_supported\":1") + "]}");
    ASSERT_EQ(sink->got.size(), 2u);
    ResSdcardRecordSupportParamDto card;
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(sink->got[0].json, card), 0);
    EXPECT_EQ(card.count, 2);
    EXPECT_EQ(card.widthList, (QStringList{"1", "3"}));
    ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(sink->got[1].json, card), 0);
    EXPECT_EQ(card.count, 21);
    EXPECT_EQ(card.widthList.back(), "120");
}

TEST_F(lib_ulink_delivery, CardSpaceIsUnsignedSixtyFourBitAndRangeChecked)
{
    const struct
    {
        const char *total, *used;
        // The values the record must hold for the total and used text in the same row.
        qint64 totalSpace, usedSpace;
    } cases[] = {
        {"64000000000", "1000", 64000000000LL, 1000},
        // Beyond the signed range the size stays the largest one.
        {"1e19", "0", std::numeric_limits<qint64>::max(), 0},
        // Negative and huge numbers are no size at all.
        {"-5", "1e30", 0, 0},
    };
    for (const auto &c : cases) {
        sink->got.clear();
        // The number texts are spliced in unquoted, so the parser sees them as JSON numbers,
        // including the exponent forms.
        reply(10, 0, 0, std::string(R"({"sdcard_is_mount":1,"sdcard_file_system":2,"sdcard_total_space":)") + c.total +
                            ",\"sdcard_used_space\":" + c.used + "}");
        ASSERT_EQ(sink->got.size(), 1u);
        EXPECT_EQ(sink->got[0].cmd, NetDeviceResp::GetSdcardInfo);
        ResSdcardInfoDto record;
        ASSERT_EQ(NetDeviceHelper::jsonByteArrayToObj(sink->got[0].json, record), 0);
        EXPECT_EQ(record.isMount, 1);
        EXPECT_EQ(record.fileSystem, 2);
        EXPECT_EQ(record.totalSpace, c.totalSpace) << c.total;
        EXPECT_EQ(record.usedSpace, c.usedSpace) << c.used;
    }
    // An unreadable payload gives no SD card record at all.
    sink->got.clear();
    reply(10, 0, 0, kNotJson);
    EXPECT_TRUE(sink->got.empty());
}

TEST_F(lib_ulink_delivery, HeartbeatsAreCountedPerLink)
{
    // Captures Qt log messages, so the info lines written on heartbeats can be counted.
    tavro::test::LogCapture capture;
    // A second, unencrypted link without the receive callback; its packets are fed through
    // lib_ulink_process_packet directly.
    TestLink other{LinkOptions{.encrypt = false, .useReceiveCallback = false}};
    const auto heartbeat = makePacket(6, 3, 0, true, "");
    // Ten heartbeats on the fixture link produce exactly one info line, carrying this link's
    // index.
    for (int i = 0; i < 10; ++i)
        process(heartbeat);
    EXPECT_EQ(capture.count(QtInfoMsg, "index = "), 1) << "the 6th reply of a link logs";
    EXPECT_EQ(capture.count(QtInfoMsg, QString("index = %1").arg(linkIndex())), 1);

    // Five heartbeats on the other link add no line, so it keeps its own count and has not yet
    // reached a logging reply.
    for (int i = 0; i < 5; ++i)
        lib_ulink_process_packet(other, heartbeat.data());
    EXPECT_EQ(capture.count(QtInfoMsg, "index = "), 1) << "the other link counts on its own";
    // The eleventh heartbeat on the first link writes the second line; lines appear on the 6th and
    // the 11th reply.
    process(heartbeat);
    EXPECT_EQ(capture.count(QtInfoMsg, "index = "), 2) << "the 11th reply of the first link";

    // Every heartbeat is delivered, logged or not: 10 + 5 + 1 = 16.
    ASSERT_EQ(sink->got.size(), 16u);
    for (const Delivery &d : sink->got)
        EXPECT_EQ(d.road, Delivery::Heartbeat);
    // Entry 10 is the first heartbeat of the other link, following the first link's ten, and
    // carries that link's user_index.
    EXPECT_EQ(sink->got[10].index, unsigned(other.get()->init_info.user_index));
}

TEST_F(lib_ulink_delivery, IdentityReplyGivesTheVerdict)
{
    // Status 32 gives a positive verdict and 64 (in any letter case) a negative one; the empty and
    // unreadable payloads deliver nothing.
    reply(1, 0, 5, R"({"status_code":32})");
    reply(1, 0, 5, R"({"Status_Code":64})");
    reply(1, 0, 5, "{}");
    reply(1, 0, 5, kNotJson);
    ASSERT_EQ(sink->got.size(), 2u) << "without a status the check stays open";
    EXPECT_EQ(sink->got[0].road, Delivery::Verify);
    EXPECT_TRUE(sink->got[0].ok);
    EXPECT_EQ(sink->got[0].index, linkIndex());
    EXPECT_FALSE(sink->got[1].ok);
}

TEST_F(lib_ulink_delivery, DiscoveryTextsAreCutAtTheirFields)
{
    // 200 and 70 characters: longer than the name and SSID fields that hold them, so the cut
    // points can be seen.
    const std::string longName(200, 'n');
    const std::string longSsid(70, 's');
    // Timestamps taken on both sides of the reply bound lastSeenMs.
    const quint64 before = currentMsSinceEpoch();
    reply(6, 5, 0,
          R"({"device_name":")" + longName + R"(","device_model":"M2","device_id":"id-1","battery_level":80,
              "charge_status":1,"uvc_is_using":1,"record_is_using":0,"rtmp_stream_push_is_using":0,
              "rist_stream_push_is_using":1,"rtsp_stream_push_is_using":0,"network_cmd_transfer_is_connected":1,
              "wifi_ssid":")" + longSsid + R"(","wifi_rssi":-50,"is_ap_mode_open":1})");
    const quint64 after = currentMsSinceEpoch();
    ASSERT_EQ(sink->got.size(), 1u);
    const Delivery &d = sink->got[0];
    EXPECT_EQ(d.road, Delivery::Arrived);
    EXPECT_EQ(d.index, linkIndex());
    const NetDeviceDiscoveryInfo &device = d.device;
    EXPECT_EQ(device.srcIp, QString()) << "no src_ip, no address";
    // The port is 2023 even though the payload carries none.
    EXPECT_EQ(device.tcpPort, 2023);
    // The 200-character name is cut to 127 characters.
    EXPECT_EQ(device.deviceName, QString(127, 'n'));
    EXPECT_EQ(device.deviceModel, "M2");
    EXPECT_EQ(device.deviceId, "id-1");
    EXPECT_EQ(device.batteryLevel, 80);
    EXPECT_EQ(device.ristStreamPushIsUsing, 1);
    EXPECT_EQ(device.networkCmdTransferIsConnected, 1);
    // The SSID is kept as raw bytes: 63 characters plus a terminating zero, the full 64 bytes of
    // its field.
    EXPECT_EQ(device.wifiSsid, QByteArray(63, 's') + QByteArray(1, '\0')) << "all 64 bytes, as they are";
    EXPECT_EQ(device.wifiRssi, -50);
    EXPECT_EQ(device.isApModeOpen, 1);
    EXPECT_GE(device.lastSeenMs, before);
    EXPECT_LE(device.lastSeenMs, after);

    sink->got.clear();
    // A 20-character src_ip is cut to 15 characters, and a numeric device_name reads as empty.
    reply(6, 5, 0, R"({"src_ip":"192.168.1.20123456789","device_name":5})");
    ASSERT_EQ(sink->got.size(), 1u);
    EXPECT_EQ(sink->got[0].device.srcIp, "192.168.1.20123") << "15 bytes of a 16-byte field";
    EXPECT_EQ(sink->got[0].device.deviceName, QString());
    // An unreadable discovery reply adds no delivery, so the count stays 1.
    reply(6, 5, 0, kNotJson);
    EXPECT_EQ(sink->got.size(), 1u);
}

TEST_F(lib_ulink_delivery, EncryptedReplyFromTheWireArrives)
{
    // The device link writes the packet; the app link, without the receive callback, reads it from
    // the device's stream.
    TestLink device;
    TestLink app{LinkOptions{.useReceiveCallback = false}};
    const std::string json = R"({"current_value":50,"max_value":100})";
    const lib_ulink_head_info answer{0, 0, 1};
    // An encrypted JSON reply to module 4, group 0, id 17, the get id of kind 2 in the image
    // table; the send must return 0.
    ASSERT_EQ(lib_ulink_send_packet(device, &answer, LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED, 4, 0, 17,
                                    reinterpret_cast<const uint8_t *>(json.data()), uint32_t(json.size())),
              0);
    app.feed(device.stream(), 7);
    ASSERT_EQ(sink->got.size(), 1u);
    EXPECT_EQ(sink->got[0].index, unsigned(app.get()->init_info.user_index));
    EXPECT_EQ(sink->got[0].cmd, NetDeviceResp::GetImageParam);
    // Keys missing from the payload (default, min) come out as 0 in the record.
    EXPECT_EQ(sink->got[0].object(), jsonObject(R"({"kind":2,"curVal":50,"defVal":0,"maxVal":100,"minVal":0})"));
}

TEST_F(lib_ulink_delivery, ReplyCallbacksRefuseANullInstanceAndWorkWithoutSink)
{
    // Each reply callback returns -1 for a null instance, and discovery also for a null record;
    // nothing is delivered in either case.
    EXPECT_EQ(lib_ulink_receive_device_alias_set_cmd_resp(nullptr, 32), -1);
    EXPECT_EQ(lib_ulink_receive_heart_beat_get_cmd_resp(nullptr), -1);
    EXPECT_EQ(lib_ulink_receive_identity_verify_set_cmd_resp(nullptr, 32), -1);
    lib_ulink_device_discovery_info record{};
    EXPECT_EQ(lib_ulink_receive_device_discovery_get_cmd_resp(nullptr, &record), -1);
    EXPECT_EQ(lib_ulink_receive_device_discovery_get_cmd_resp(link, nullptr), -1);
    EXPECT_TRUE(sink->got.empty());

    // With no sink installed, replies and callbacks still return 0, so delivery is optional.
    setNetReplySink(nullptr);
    EXPECT_EQ(reply(1, 0, 7, R"({"status_code":32})"), 0);
    EXPECT_EQ(lib_ulink_receive_device_discovery_get_cmd_resp(link, &record), 0);
}

TEST_F(lib_ulink_delivery, WrongDataTypeOrNullPacketIsLoggedAndDropped)
{
    // Data type 0 makes processing return -1 and log the rejected type.
    EXPECT_EQ(process(makePacket(0, 0, 5, true, R"({"status_code":32})", 0)), -1);
    EXPECT_EQ(countLogs("error data type , 0\n"), 1);
    // A null packet is refused by the parser with -1 and its own log line.
    EXPECT_EQ(lib_ulink_parse_device_alias_set_cmd(link, nullptr), -1);
    EXPECT_EQ(countLogs("ulink_instance or packet is null\n"), 1);
    EXPECT_TRUE(sink->got.empty());
}

} // namespace
