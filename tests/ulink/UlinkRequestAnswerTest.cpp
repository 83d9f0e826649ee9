// Requests of a device: what the program answers, byte for byte.
#include "UlinkHandlerFixture.h"

#include <cJSON.h>

#include <cstdlib>
#include <string>

using namespace ulinktest;

namespace {

// Unparseable payload for requests; most handlers then answer with status 64, but some still
// answer with 32.
const char *const kAnswerNotJson = "not json";

// How the answer is logged: level 7 with the "out put json : " prefix,
// level 3 bare, or level 7 bare.
enum class Log { Debug, Err, DebugPlain };

// One request row: its address, its payload, the exact answer expected, and how that answer is
// logged.
struct AnswerCase
{
    const char *what;
    uint8_t module, group, id;
    std::string payload;
    const char *answer; // compact JSON; null: no answer
    // Most handlers log their answer at debug level with the prefix, so Debug is the default.
    Log log = Log::Debug;
};

// Gives googletest a readable name for each parameterised case.
void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.what;
}

// The text cJSON's formatted printer makes of a compact JSON object.
std::string formatted(const char *compact)
{
    // A compact expectation that fails to parse yields a marker text, so the byte comparison fails
    // and shows the bad row.
    cJSON *root = cJSON_Parse(compact);
    if (root == nullptr)
        return std::string("<bad expectation: ") + compact + ">";
    // cJSON keeps key order, so the table's key order is the order the handler must write;
    // cJSON_Print is the formatted printer, not the unformatted one.
    char *text = cJSON_Print(root);
    std::string result(text);
    // The printed text is copied into result before both cJSON allocations are released.
    cJSON_free(text);
    cJSON_Delete(root);
    return result;
}

// Parameterised over AnswerCase; each row is one request with its expected reply frame.
class lib_ulink_answer : public HandlerFixture, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(lib_ulink_answer, RequestIsAnsweredByteForByte)
{
    const AnswerCase &c = GetParam();
    // A flags value that is not zero, so the test can check that the answer echoes it.
    const uint8_t flagsValue = 5;
    // false makes this a request rather than a reply, so the handler answers on the link instead
    // of delivering to the sink.
    process(makePacket(c.module, c.group, c.id, false, c.payload, LIB_ULINK_DATA_TYPE_JSON, flagsValue));
    EXPECT_TRUE(sink->got.empty()) << "a request delivers nothing";
    // Rows with a null answer require that no frame is sent.
    if (c.answer == nullptr) {
        EXPECT_TRUE(link.frames.empty());
        return;
    }
    ASSERT_EQ(link.frames.size(), 1u);
    const Bytes &f = link.frames[0];
    // Byte 6 holds the data type in its top three bits with the low bits clear, i.e. a single
    // unfragmented frame.
    EXPECT_EQ(f[6], LIB_ULINK_DATA_TYPE_JSON << 5) << "the request's data type, no fragment";
    EXPECT_EQ(f[7], c.module);
    EXPECT_EQ(f[8], c.group);
    EXPECT_EQ(f[9], c.id);
    // Only the high nibble of byte 10 is checked: flags in bits 5 to 7 and bit 4 marking a
    // response, e.g. (5 << 5) | 0x10 = 0xB0.
    EXPECT_EQ(f[10] & 0xF0, (flagsValue << 5) | 0x10) << "the request's flags value, flagged as response";
    const std::string text = formatted(c.answer);
    const Bytes payload = payloadOf(f);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), text);

    // Debug rows expect the "out put json : " prefix before the formatted text; Err and DebugPlain
    // rows expect the bare text.
    const std::string line = c.log == Log::Debug ? "out put json : " + text : text;
    const int level = c.log == Log::Err ? LIB_ULINK_LOG_ERR : LIB_ULINK_LOG_DEBUG;
    bool logged = false;
    // The answer counts as logged if any captured line matches both the expected level and the
    // expected text.
    for (const LogLine &l : logs())
        logged = logged || (l.level == level && l.text == line);
    EXPECT_TRUE(logged) << line;
}

// Stream parameters shared by the start requests; they carry no URL, so each row appends rtmp_url
// or rist_url, or leaves it out.
const std::string kPush = R"("lens_id":1,"video_format":1,"video_bitrate":2,"video_width":3,"video_height":4,
    "video_fps":30,"audio_format":1,"audio_bitrate":2,"audio_channel":2,"audio_sample_rate":48000)";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, lib_ulink_answer, ::testing::Values(
    // Power, upgrade, SD card and system group 0 take a request (32); the
    // others refuse it (64).
    AnswerCase{"power_mode_set", 0, 0, 0, R"({"power_manage_type":1})", R"({"status_code":32})"},
    AnswerCase{"power_mode_set_not_json", 0, 0, 0, kAnswerNotJson, R"({"status_code":64})"},
    AnswerCase{"power_mode_get", 0, 0, 1, "", R"({"power_manage_type":0})"},
    AnswerCase{"battery", 0, 0, 2, "", R"({"battery_level":0,"status_code":0})", Log::Err},
    AnswerCase{"auto_shutdown_set_not_json", 0, 0, 5, kAnswerNotJson, R"({"status_code":32})"},
    AnswerCase{"auto_shutdown_get", 0, 0, 6, "", R"({"auto_shutdown_time":0,"is_enable":0})"},
    AnswerCase{"chip_versions", 1, 0, 0, "", R"({"chip_count":0,"chip_version_info":[]})"},
    AnswerCase{"func_status", 1, 0, 2, "", R"({"network_cmd_transfer_is_connected":0,"record_is_using":0,
        "rist_stream_push_is_using":0,"rtmp_stream_push_is_using":0,"rtsp_stream_push_is_using":0,"uvc_is_using":0})"},
    AnswerCase{"basic_info", 1, 0, 3, "", R"({"device_name":"","device_model":"","device_id":"","sn":""})", Log::Err},
    AnswerCase{"alias_get", 1, 0, 4, "", R"({"device_alias_name":""})"},
    AnswerCase{"identity", 1, 0, 5, R"({"App_Version":"3.0.0","app_operating_system":"Linux"})", R"({"status_code":32})", Log::Err},
    AnswerCase{"reset", 1, 0, 6, "", R"({"status_code":32})", Log::Err},
    AnswerCase{"alias_set_not_json", 1, 0, 7, kAnswerNotJson, R"({"status_code":64})"},
    AnswerCase{"version_set", 1, 0, 12, R"({"device_version":"1.0"})", R"({"status_code":32,"device_version":""})", Log::Err},
    AnswerCase{"version_set_not_json", 1, 0, 12, kAnswerNotJson, R"({"status_code":64,"device_version":""})", Log::Err},
    AnswerCase{"version_get", 1, 0, 13, "", R"({"status_code":32,"device_version":""})", Log::Err},
    AnswerCase{"mode_set", 1, 1, 1, R"({"mode_type":1})", R"({"status_code":64})"},
    AnswerCase{"mode_get", 1, 1, 0, "", nullptr},
    AnswerCase{"led_switch_set", 2, 0, 6, R"({"led_light_type":1,"is_open":1})", R"({"status_code":64})"},
    AnswerCase{"led_switch_get", 2, 0, 7, R"({"led_light_type":1})", nullptr},
    AnswerCase{"led_brightness_set", 2, 0, 8, R"({"brightness":5,"led_light_type":2})", R"({"status_code":64,"led_light_type":2})"},
    AnswerCase{"led_brightness_get", 2, 0, 9, R"({"led_light_type":1})", nullptr},
    AnswerCase{"interaction_switch_get", 2, 0, 11, "", R"({"is_open":0})"},
    AnswerCase{"key_func_set", 2, 3, 0, R"({"key_type":1,"action":2})", R"({"status_code":64})", Log::Err},
    AnswerCase{"key_func_get", 2, 3, 1, R"({"key_type":1})", R"({"action":0})", Log::Err},
    AnswerCase{"motor_set", 3, 1, 0, R"({"motor_type":1,"position":1.5})", R"({"status_code":64})"},
    AnswerCase{"motor_get", 3, 1, 1, R"({"motor_type":1})", nullptr},
    AnswerCase{"default_pos_set_not_json", 3, 1, 25, kAnswerNotJson, R"({"status_code":64})"},
    AnswerCase{"default_pos_get", 3, 1, 26, "", R"({"default_position_mode":0,"default_yaw_position":0,
        "default_pitch_position":0,"default_roll_position":0})"},
    // Image: every request refused, gets answered with zeros.
    AnswerCase{"flip_get", 4, 0, 2, "", nullptr},
    AnswerCase{"flip_set", 4, 0, 3, R"({"is_auto_flip_open":1})", R"({"status_code":64})"},
    AnswerCase{"brightness_set", 4, 0, 14, R"({"brightness":50})", R"({"status_code":64})"},
    AnswerCase{"brightness_get", 4, 0, 15, "", R"({"current_value":0,"default_value":0,"max_value":0,"min_value":0})"},
    AnswerCase{"exposure_mode_get", 4, 0, 33, "", R"({"exposure_mode":0})"},
    AnswerCase{"meter_get", 4, 0, 13, "", R"({"metering_mode":0,"x":0,"y":0,"width":0,"height":0})"},
    AnswerCase{"gesture_set", 4, 2, 0, R"({"gesture_type":1,"is_enable":1})", nullptr},
    AnswerCase{"gesture_get", 4, 2, 1, R"({"gesture_type":1})", nullptr},
    // Audio.
    AnswerCase{"gain_set", 5, 0, 0, R"({"gain_type":1,"gain_value":3})", R"({"status_code":64})"},
    AnswerCase{"gain_get_repeats_type", 5, 0, 1, R"({"gain_type":2})", R"({"gain_type":2,"gain_default_value":0,
        "gain_cur_value":0,"gain_max_value":0,"gain_min_value":0})"},
    AnswerCase{"mic_switch", 5, 1, 0, R"({"mic_type":1})", R"({"status_code":64})", Log::Err},
    AnswerCase{"mic_in_use", 5, 1, 1, "", R"({"mic_type":0})", Log::Err},
    AnswerCase{"pickup_get", 5, 1, 3, R"({"mic_type":1})", R"({"is_pickup":0,"mic_type":0})"},
    AnswerCase{"mute_set", 5, 1, 4, R"({"mic_type":1,"is_mute":1})", R"({"status_code":64})"},
    AnswerCase{"mute_get", 5, 1, 5, R"({"mic_type":1})", R"({"is_mute":0,"mic_type":0})"},
    AnswerCase{"agc_get", 5, 2, 3, "", R"({"is_enable":0})"},
    // Communication and streaming.
    AnswerCase{"password_set", 6, 1, 1, R"({"is_have_device_password":1,"device_password":"x"})", R"({"status_code":32})"},
    AnswerCase{"password_verify_not_json", 6, 1, 2, kAnswerNotJson, R"({"status_code":64})"},
    AnswerCase{"sta_net", 6, 2, 10, "", R"({"ssid":"","connection_status":0,"band":0,"channel":0,"gateway_ipv4":"",
        "local_ipv4":"","local_ipv6":"","subnet_mask":"","dns1":"","dns2":"","rssi":0,"mac_address":""})"},
    AnswerCase{"wifi_mode", 6, 2, 12, "", R"({"wifi_operating_mode":0})"},
    AnswerCase{"country_code", 6, 2, 13, "", R"({"country_code":""})"},
    AnswerCase{"rtmp_start", 6, 4, 0, "{" + kPush + R"(,"rtmp_url":"rtmp://h/a"})", R"({"status_code":32,"rtmp_stream_id":0})", Log::Err},
    AnswerCase{"rtmp_start_without_url", 6, 4, 0, "{" + kPush + "}", R"({"status_code":64,"rtmp_stream_id":0})", Log::Err},
    AnswerCase{"rtmp_stop_without_id", 6, 4, 1, "{}", R"({"status_code":64})", Log::Err},
    AnswerCase{"rtmp_status", 6, 4, 2, R"({"rtmp_stream_id":1})", R"({"is_open":0})", Log::Err},
    AnswerCase{"rtmp_av_info", 6, 4, 3, R"({"rtmp_stream_id":1})", R"({"status_code":0,"lens_id":0,"audio_bitrate":0,
        "audio_channel":0,"audio_format":0,"audio_sample_rate":0,"video_bitrate":0,"video_format":0,"video_fps":0,
        "video_height":0,"video_width":0})"},
    AnswerCase{"rist_start", 6, 4, 4, "{" + kPush + R"(,"rist_url":"rist://h:1"})", R"({"status_code":32,"rist_stream_id":0,"rist_url":""})"},
    AnswerCase{"rist_stop", 6, 4, 5, R"({"rist_stream_id":1})", R"({"status_code":32})", Log::Err},
    AnswerCase{"rist_status", 6, 4, 6, R"({"rist_stream_id":1})", R"({"is_open":0})"},
    AnswerCase{"rist_av_info", 6, 4, 7, R"({"rist_stream_id":1})", R"({"lens_id":0,"audio_bitrate":0,"audio_channel":0,
        "audio_format":0,"audio_sample_rate":0,"status_code":0,"video_bitrate":0,"video_format":0,"video_fps":0,
        "video_height":0,"video_width":0})"},
    AnswerCase{"rist_bitrate", 6, 4, 8, kAnswerNotJson, R"({"status_code":32})", Log::Err},
    AnswerCase{"rtsp_start_carries_the_callbacks_status", 6, 4, 9, "{" + kPush + "}",
               R"({"status_code":0,"rtsp_stream_id":0,"rtsp_url":""})"},
    AnswerCase{"rtsp_url", 6, 4, 13, R"({"rtsp_stream_id":1})", R"({"status_code":0,"rtsp_url":""})"},
    AnswerCase{"rist_support", 6, 4, 16, "", R"({"video_param_count":0,"video_param_list":[]})"},
    AnswerCase{"discovery", 6, 5, 0, "", R"({"src_ip":"","device_name":"","device_model":"","device_id":"",
        "battery_level":0,"charge_status":0,"uvc_is_using":0,"record_is_using":0,"rtmp_stream_push_is_using":0,
        "rist_stream_push_is_using":0,"rtsp_stream_push_is_using":0,"network_cmd_transfer_is_connected":0,
        "wifi_ssid":"","wifi_rssi":0,"is_ap_mode_open":0})", Log::DebugPlain},
    AnswerCase{"disconnect", 6, 6, 0, "", R"({"status_code":32})"},
    AnswerCase{"ntp", 6, 7, 0, R"({"ntp_server_ip":"10.0.0.1","ntp_server_port":123})", R"({"status_code":32})"},
    // Upgrade and SD card.
    AnswerCase{"upgrade_start", 9, 0, 0, kAnswerNotJson, R"({"status_code":32})"},
    AnswerCase{"upgrade_target_not_json", 9, 0, 1, kAnswerNotJson, R"({"status_code":64})"},
    AnswerCase{"upgrade_result", 9, 0, 6, "", R"({"ic_num":0,"update_result":0})"},
    AnswerCase{"sdcard_info", 10, 0, 0, R"({"sdcard_id":1})", R"({"sdcard_is_mount":0,"sdcard_file_system":0,
        "sdcard_total_space":0,"sdcard_used_space":0})"},
    AnswerCase{"sdcard_format_not_json", 10, 0, 1, kAnswerNotJson, R"({"status_code":64})"},
    AnswerCase{"sdcard_param_set", 10, 0, 2, kAnswerNotJson, R"({"status_code":32})"},
    AnswerCase{"sdcard_status", 10, 0, 6, "", R"({"is_open":0})"},
    AnswerCase{"sdcard_support", 10, 0, 9, "", R"({"video_param_count":0,"video_param_list":[]})"},
    AnswerCase{"sdcard_total", 10, 0, 12, R"({"sdcard_id":1})", R"({"sdcard_id":0,"video_total_count":0})"},
    AnswerCase{"sdcard_list", 10, 0, 13, R"({"sdcard_id":1,"start_index":0,"end_index":5})",
               R"({"video_count":0,"sdcard_id":0,"start_index":0,"end_index":0,"video_list":[{"video_name":"",
               "video_url":"","jpg_url":"","create_time":"","width":0,"height":0,"bitrate":0,"fps":0,"size":0,"duration":0}]})"},
    AnswerCase{"sdcard_delete", 10, 0, 14, R"({"delete_video_list":[{"video_name":"a"}]})",
               R"({"sdcard_id":0,"delete_video_count":0,"status_code":0})"}
));
// clang-format on

class lib_ulink_request : public HandlerFixture
{
};

TEST_F(lib_ulink_request, HeartbeatIsAnsweredWithAnEmptyPayload)
{
    // Heartbeat request, sent encrypted with flags value 2.
    process(makePacket(6, 3, 0, false, "", LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED, 2));
    ASSERT_EQ(link.frames.size(), 1u);
    // A length field of 10 with an empty payload, as the test name states.
    EXPECT_EQ(lengthField(link.frames[0]), 10u);
    EXPECT_EQ(link.frames[0][6], LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED << 5);
    // The data type and flags are echoed as for JSON requests: (2 << 5) | 0x10 = 0x50.
    EXPECT_EQ(link.frames[0][10] & 0xF0, (2 << 5) | 0x10);
    EXPECT_TRUE(sink->got.empty());
}

TEST_F(lib_ulink_request, IdentityRequestNeedsBothTexts)
{
    // Each case breaks the identity request at a different step and names the one log line that
    // step must write.
    const struct
    {
        std::string payload;
        const char *log;
    } cases[] = {
        {kAnswerNotJson, "lib_ulink_parse_identity_verify_set_cmd, json data parse json item is failed\n"},
        {R"({"app_operating_system":"Linux"})", "lib_ulink_parse_identity_verify_set_cmd, json get app version is failed\n"},
        {R"({"app_version":3,"app_operating_system":"Linux"})", "lib_ulink_parse_identity_verify_set_cmd, app_version is NULL\n"},
        {R"({"app_version":"3.0"})", "lib_ulink_parse_identity_verify_set_cmd, json get app_operating_system is failed\n"},
        {R"({"app_version":"3.0","app_operating_system":null})",
         "lib_ulink_parse_identity_verify_set_cmd, app_operating_system is NULL\n"},
    };
    // Frames and logs are cleared on each pass, so every case must produce exactly one answer and
    // one matching log line.
    for (const auto &c : cases) {
        link.frames.clear();
        clearLogs();
        process(makePacket(1, 0, 5, false, c.payload));
        EXPECT_EQ(countLogs(c.log), 1) << c.payload;
        ASSERT_EQ(link.frames.size(), 1u);
        const Bytes payload = payloadOf(link.frames[0]);
        // Every broken request gets status 64; a key present with the wrong type logs "is NULL",
        // while a missing key logs "json get … is failed".
        EXPECT_EQ(std::string(payload.begin(), payload.end()), formatted(R"({"status_code":64})")) << c.payload;
    }
}

TEST_F(lib_ulink_request, RistStartNamesTheFirstMissingKey)
{
    // video_fps is the first required key missing; audio fields further down are also absent.
    process(makePacket(6, 4, 4, false, R"({"lens_id":1,"rist_url":"rist://h:1","video_format":1,"video_bitrate":2,
        "video_width":3,"video_height":4,"audio_format":1})"));
    EXPECT_EQ(countLogs("video_fps is NULL\n"), 1);
    // Only the first missing key is logged, because reading stops there.
    EXPECT_EQ(countLogs("audio_format is NULL"), 0) << "reading stops at the first missing key";
    for (const LogLine &l : logs()) {
        if (l.text == "video_fps is NULL\n") {
            EXPECT_EQ(l.level, LIB_ULINK_LOG_ERR);
        }
    }
    ASSERT_EQ(link.frames.size(), 1u);
    const Bytes payload = payloadOf(link.frames[0]);
    // The refusal still carries zero as the stream id and an empty URL.
    EXPECT_EQ(std::string(payload.begin(), payload.end()),
              formatted(R"({"status_code":64,"rist_stream_id":0,"rist_url":""})"));
}

TEST_F(lib_ulink_request, UpgradeStreamAnswersWithABinaryStatus)
{
    const struct
    {
        std::string payload;
        uint8_t status;
    } cases[] = {{"", 64}, {"\x01\x02\x03", 32}};
    for (const auto &c : cases) {
        link.frames.clear();
        process(makePacket(9, 0, 7, false, c.payload, LIB_ULINK_DATA_TYPE_BINARY));
        ASSERT_EQ(link.frames.size(), 1u);
        // The binary answer is four bytes: the status, then three zeros.
        EXPECT_EQ(payloadOf(link.frames[0]), (Bytes{c.status, 0, 0, 0}));
        EXPECT_EQ(link.frames[0][6], LIB_ULINK_DATA_TYPE_BINARY << 5);
    }
    // JSON is not what this command carries.
    link.frames.clear();
    // A JSON data type on this command returns -1, logs the rejected type and sends no frame.
    EXPECT_EQ(process(makePacket(9, 0, 7, false, "{}", LIB_ULINK_DATA_TYPE_JSON)), -1);
    EXPECT_EQ(countLogs("error data type , 1\n"), 1);
    EXPECT_TRUE(link.frames.empty());
}

} // namespace
