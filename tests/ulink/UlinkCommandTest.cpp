// The command table, the status answer and the request builders.
#include "UlinkTestLink.h"

#include "lib_ulink_cmd.h"
#include "lib_ulink_send_cmd.h"

#include <cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <tuple>

using namespace ulinktest;

namespace {

// A head whose three fields are all zero. The builders use it as the plain request head, so byte
// 10 of each frame has its top nibble clear.
const lib_ulink_head_info kZeroHead{0, 0, 0};

// Logs are cleared before every test, so checks on logs() see only what that test produced.
class lib_ulink_cmd : public ::testing::Test
{
protected:
    void SetUp() override { clearLogs(); }
};

// The payload of a frame as cJSON prints it without formatting.
std::string compactJson(const Bytes &payload)
{
    // The payload is parsed and printed again without whitespace, so expected JSON can be written
    // compactly. The key order stays as the builder emitted it, because cJSON keeps insertion
    // order. Text that does not parse is returned inside a marker, so a failed comparison shows
    // the raw bytes.
    const std::string text(payload.begin(), payload.end());
    cJSON *root = cJSON_Parse(text.c_str());
    if (root == nullptr)
        return "<not JSON: " + text + ">";
    char *printed = cJSON_PrintUnformatted(root);
    std::string result(printed);
    cJSON_free(printed);
    cJSON_Delete(root);
    return result;
}

TEST_F(lib_ulink_cmd, TableHoldsEveryCommandOnceWithValueZero)
{
    // A set of (module, group, id) triples finds duplicates: insert().second is false when the
    // triple was already there, and the row is then reported.
    std::set<std::tuple<int, int, int>> keys;
    for (const lib_ulink_cmd_entry &e : lib_ulink_cmd_table) {
        EXPECT_EQ(e.value, 0);
        EXPECT_TRUE(keys.insert({e.module, e.group, e.id}).second)
            << int(e.module) << "/" << int(e.group) << "/" << int(e.id);
        EXPECT_NE(e.module, 7);
        EXPECT_NE(e.module, 8);
    }
    // The table holds 132 distinct rows, so index 131 checked below is its last row.
    EXPECT_EQ(keys.size(), 132u);
    const lib_ulink_cmd_entry *first = &lib_ulink_cmd_table[0];
    // The lookup returns a pointer into the table itself, so the row's position can be compared. A
    // first argument of 1 finds nothing, because every row has value 0.
    EXPECT_EQ(lib_ulink_find_cmd_entry(0, 4, 0, 14), first + 41);
    EXPECT_EQ(lib_ulink_find_cmd_entry(0, 6, 3, 0), first + 88);
    EXPECT_EQ(lib_ulink_find_cmd_entry(0, 9, 0, 8), first + 131);
    EXPECT_EQ(lib_ulink_find_cmd_entry(1, 4, 0, 14), nullptr);
    EXPECT_EQ(lib_ulink_find_cmd_entry(0, 7, 0, 0), nullptr);
    EXPECT_EQ(lib_ulink_find_cmd_entry(0, 1, 0, 1), nullptr);
}

TEST_F(lib_ulink_cmd, EveryRowHasAHandler)
{
    for (const lib_ulink_cmd_entry &e : lib_ulink_cmd_table)
        EXPECT_NE(e.handler, nullptr) << int(e.module) << "/" << int(e.group) << "/" << int(e.id);
}

TEST_F(lib_ulink_cmd, PacketWithoutRowGivesMinusOneSilently)
{
    // With the receive callback off, lib_ulink_process_packet has to dispatch through the command
    // table. This is how a packet without a row gets exercised.
    TestLink link({.useReceiveCallback = false});
    // 4/0/14 has a row, but not with command value 1; 7/0/0 and 1/0/1 have
    // none at all.
    const struct
    {
        uint8_t cmd, group, id;
    } cases[] = {{0x24, 0, 14}, {0x07, 0, 0}, {0x01, 0, 1}};
    for (const auto &c : cases) {
        // Byte 4 carries data type 1 in its top three bits. Bytes 5 to 7 are the command byte,
        // group and id, and byte 8 holds the flags. After that come the "{}" payload and a
        // terminating zero.
        uint8_t packet[] = {12, 0, 0, 0, 1 << 5, c.cmd, c.group, c.id, 0, 0, '{', '}', 0};
        EXPECT_EQ(lib_ulink_process_packet(link, packet), -1) << int(c.cmd);
    }
    // A packet without a row gives -1 without writing any log line. A null packet also gives -1.
    EXPECT_TRUE(logs().empty());
    EXPECT_EQ(lib_ulink_process_packet(link, nullptr), -1);
}

TEST_F(lib_ulink_cmd, ReceiveCallbackGetsThePacketInsteadOfTheTable)
{
    // A default TestLink has its receive callback on, so even a packet whose row exists goes to
    // the callback and the call returns 0.
    TestLink link;
    // 0x10 in byte 8 is the flag that the callback reports as isResponse == 1.
    uint8_t packet[] = {12, 0, 0, 0, 1 << 5, 0x04, 0, 14, 0x10, 0, '{', '}', 0};
    EXPECT_EQ(lib_ulink_process_packet(link, packet), 0);
    ASSERT_EQ(link.packets.size(), 1u);
    EXPECT_EQ(link.packets[0].module, 4);
    EXPECT_EQ(link.packets[0].id, 14);
    EXPECT_EQ(link.packets[0].isResponse, 1);
    EXPECT_EQ(link.packets[0].payload, (Bytes{'{', '}'}));
}

TEST_F(lib_ulink_cmd, StatusAnswerEchoesTheRequestFlaggedAsResponse)
{
    TestLink link;
    // The head fields 5, 3 and 0 reappear in the answer frame. The 3 lands in the top three bits
    // of the module byte (3<<5 | 1 = 97), and the 5 in the top bits of byte 10 together with the
    // 0x10 response flag (0xB0).
    const lib_ulink_head_info request{5, 3, 0};
    ASSERT_EQ(lib_ulink_send_status_code_resp(link, &request, LIB_ULINK_DATA_TYPE_JSON, 1, 0, 5,
                                              LIB_ULINK_STATUS_CODE_SUCCESS),
              0);
    ASSERT_EQ(link.frames.size(), 1u);
    const Bytes &f = link.frames[0];
    EXPECT_EQ(f[6] >> 5, LIB_ULINK_DATA_TYPE_JSON);
    EXPECT_EQ(f[7], (3 << 5) | 1);
    EXPECT_EQ(f[8], 0);
    EXPECT_EQ(f[9], 5);
    EXPECT_EQ(f[10] & 0xF0, (5 << 5) | 0x10);
    // The payload is formatted cJSON text with tabs, showing SUCCESS sent as status_code 32, and
    // it is sent without its terminating zero. The same text is logged once at error level, and
    // the caller's head keeps is_response at 0.
    const std::string text = "{\n\t\"status_code\":\t32\n}";
    EXPECT_EQ(payloadOf(f), Bytes(text.begin(), text.end())) << "formatted text without its zero";
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_EQ(logs()[0].level, LIB_ULINK_LOG_ERR);
    EXPECT_EQ(logs()[0].text, text);
    EXPECT_EQ(request.is_response, 0);
}

// One row per builder: how to call it with a filled record (or none), its
// module, group and id, and its payload as compact JSON ("" for none).
struct BuilderCase
{
    const char *name;
    // Called with nullRecord set, a VALUE or RECORD case passes nullptr in place of its record.
    // EMPTY cases ignore the flag.
    std::function<int(lib_ulink *, const lib_ulink_head_info *, bool nullRecord)> send;
    int module, group, id;
    const char *json;
    // False only for EMPTY cases. In those cases there is no record pointer, so the null-record
    // check is skipped.
    bool hasRecord;
};

// A builder without a record. Data type 1 is passed, and the expected payload is empty.
#define EMPTY(cmd, m, g, i)                                                                                    \
    BuilderCase{#cmd, [](lib_ulink *u, const lib_ulink_head_info *h, bool) { return lib_ulink_send_##cmd(u, 1, h); }, \
                m, g, i, "", false}
// A builder taking one int32 by pointer, always 7. The expected JSON is assembled at compile time
// from the key literal, so "brightness" becomes {"brightness":7}.
#define VALUE(cmd, m, g, i, key)                                                                               \
    BuilderCase{#cmd,                                                                                          \
                [](lib_ulink *u, const lib_ulink_head_info *h, bool null) {                                    \
                    const int32_t v = 7;                                                                       \
                    return lib_ulink_send_##cmd(u, 1, h, null ? nullptr : &v);                                 \
                },                                                                                             \
                m, g, i, "{\"" key "\":7}", true}
// fill is pasted as statements before the return, so each fill ends with a semicolon. The record
// is zero-initialised, so fields left unfilled are sent as 0. The values 101, 102, ... are
// distinct, so a value sent under the wrong key shows in the comparison.
#define RECORD(cmd, m, g, i, type, fill, json)                                                                 \
    BuilderCase{#cmd,                                                                                          \
                [](lib_ulink *u, const lib_ulink_head_info *h, bool null) {                                    \
                    type r{};                                                                                  \
                    fill return lib_ulink_send_##cmd(u, 1, h, null ? nullptr : &r);                            \
                },                                                                                             \
                m, g, i, json, true}

// The expected JSON fixes each builder's own key order, which sometimes follows the record's
// fields and sometimes is alphabetical. Reordering a builder's cJSON_Add calls therefore breaks
// its row.
const BuilderCase kBuilders[] = {
    VALUE(power_manage_mode_set_cmd, 0, 0, 0, "power_manage_type"),
    EMPTY(power_manage_mode_get_cmd, 0, 0, 1),
    VALUE(power_manage_mode_get_cmd_resp, 0, 0, 1, "power_manage_type"),
    EMPTY(battery_level_get_cmd, 0, 0, 2),
    RECORD(battery_level_get_cmd_resp, 0, 0, 2, lib_ulink_battery_level_info, r.status_code = 101; r.battery_level = 102;,
           R"({"status_code":101,"battery_level":102})"),
    EMPTY(charge_status_get_cmd, 0, 0, 3),
    RECORD(charge_status_get_cmd_resp, 0, 0, 3, lib_ulink_charge_status_info, r.status_code = 101; r.charge_status = 102;,
           R"({"status_code":101,"charge_status":102})"),
    EMPTY(usb_insert_status_get_cmd, 0, 0, 4),
    VALUE(usb_insert_status_get_cmd_resp, 0, 0, 4, "usb_insert_status"),
    RECORD(auto_shutdown_time_set_cmd, 0, 0, 5, lib_ulink_auto_shutdown_time_info, r.is_enable = 101; r.auto_shutdown_time = 102;,
           R"({"auto_shutdown_time":102,"is_enable":101})"),
    EMPTY(auto_shutdown_time_get_cmd, 0, 0, 6),
    VALUE(usb_auto_power_on_set_cmd, 0, 0, 7, "usb_auto_power_on_is_enable"),
    EMPTY(usb_auto_power_on_get_cmd, 0, 0, 8),
    EMPTY(chip_version_info_get_cmd, 1, 0, 0),
    EMPTY(func_status_get_cmd, 1, 0, 2),
    EMPTY(device_basic_info_get_cmd, 1, 0, 3),
    EMPTY(device_alias_get_cmd, 1, 0, 4),
    RECORD(identity_verify_set_cmd, 1, 0, 5, lib_ulink_identity_verify_info, std::strcpy(r.app_version, "t1-app"); std::strcpy(r.app_operating_system, "t2-app");,
           R"({"app_version":"t1-app","app_operating_system":"t2-app"})"),
    EMPTY(restore_factory_settings_set_cmd, 1, 0, 6),
    RECORD(device_alias_set_cmd, 1, 0, 7, lib_ulink_device_alias_info, std::strcpy(r.device_alias_name, "t1-dev");,
           R"({"device_alias_name":"t1-dev"})"),
    RECORD(device_version_set_cmd, 1, 0, 12, lib_ulink_device_version_info, std::strcpy(r.device_version, "t1-dev");,
           R"({"device_version":"t1-dev"})"),
    EMPTY(device_version_get_cmd, 1, 0, 13),
    EMPTY(device_mode_get_cmd, 1, 1, 0),
    VALUE(device_mode_get_cmd_resp, 1, 1, 0, "mode_type"),
    VALUE(device_mode_set_cmd, 1, 1, 1, "mode_type"),
    VALUE(device_mode_set_cmd_resp, 1, 1, 1, "status_code"),
    RECORD(led_light_switch_set_cmd, 2, 0, 6, lib_ulink_led_light_switch_info, r.led_light_type = 101; r.is_open = 102;,
           R"({"led_light_type":101,"is_open":102})"),
    VALUE(led_light_switch_get_cmd, 2, 0, 7, "led_light_type"),
    RECORD(led_light_switch_get_cmd_resp, 2, 0, 7, lib_ulink_led_light_switch_info, r.led_light_type = 101; r.is_open = 102;,
           R"({"led_light_type":101,"is_open":102})"),
    RECORD(led_light_brightness_set_cmd, 2, 0, 8, lib_ulink_led_light_brightness_info, r.led_light_type = 101; r.brightness = 102;,
           R"({"brightness":102,"led_light_type":101})"),
    VALUE(led_light_brightness_get_cmd, 2, 0, 9, "led_light_type"),
    RECORD(led_light_brightness_get_cmd_resp, 2, 0, 9, lib_ulink_led_light_brightness_info, r.led_light_type = 101; r.brightness = 102;,
           R"({"led_light_type":101,"brightness":102})"),
    VALUE(interaction_switch_set_cmd, 2, 0, 10, "is_open"),
    EMPTY(interaction_switch_get_cmd, 2, 0, 11),
    RECORD(key_short_func_set_cmd, 2, 3, 0, lib_ulink_key_short_func_info, r.key_type = 101; r.action = 102;,
           R"({"key_type":101,"action":102})"),
    VALUE(key_short_func_get_cmd, 2, 3, 1, "key_type"),
    VALUE(privacy_mode_trigger_time_set_cmd, 2, 5, 0, "auto_privacy_mode_trigger_time"),
    EMPTY(privacy_mode_trigger_time_get_cmd, 2, 5, 1),
    RECORD(motor_position_set_cmd, 3, 1, 0, lib_ulink_motor_position_info, r.motor_type = 101; r.position = 12.5f;,
           R"({"motor_type":101,"position":12.5})"),
    VALUE(motor_position_get_cmd, 3, 1, 1, "motor_type"),
    RECORD(motor_position_get_cmd_resp, 3, 1, 1, lib_ulink_motor_current_position_info, r.motor_type = 101; r.current_position = 12.5f; r.dst_position = 0.75f;,
           R"({"current_position":12.5,"dst_position":0.75,"motor_type":101})"),
    RECORD(motor_relative_position_set_cmd, 3, 1, 19, lib_ulink_motor_relative_position_info, r.motor_type = 101; r.relative_position = 12.5f;,
           R"({"motor_type":101,"relative_position":12.5})"),
    RECORD(move_motor_with_one_key_set_cmd, 3, 1, 20, lib_ulink_move_motor_with_one_key_info, r.yaw = -2.25f; r.pitch = 12.5f; r.roll = 0.75f;,
           R"({"pitch":12.5,"roll":0.75,"yaw":-2.25})"),
    VALUE(motor_poweron_default_pos_mode_set_cmd, 3, 1, 25, "default_position_mode"),
    EMPTY(motor_poweron_default_pos_mode_get_cmd, 3, 1, 26),
    RECORD(motor_poweron_default_pos_mode_get_cmd_resp, 3, 1, 26, lib_ulink_motor_default_position_info, r.default_position_mode = 101; r.default_yaw_position = 12.5f; r.default_pitch_position = 0.75f; r.default_roll_position = 1.5f;,
           R"({"default_position_mode":101,"default_yaw_position":12.5,"default_pitch_position":0.75,"default_roll_position":1.5})"),
    EMPTY(image_flip_switch_get_cmd, 4, 0, 2),
    RECORD(image_flip_switch_get_cmd_resp, 4, 0, 2, lib_ulink_image_flip_switch_info, r.is_horizontal_flip_open = 101; r.is_vertical_flip_open = 102; r.is_auto_flip_open = 103;,
           R"({"is_auto_flip_open":103,"is_horizontal_flip_open":101,"is_vertical_flip_open":102})"),
    RECORD(image_flip_switch_set_cmd, 4, 0, 3, lib_ulink_image_flip_switch_info, r.is_horizontal_flip_open = 101; r.is_vertical_flip_open = 102; r.is_auto_flip_open = 103;,
           R"({"is_auto_flip_open":103,"is_horizontal_flip_open":101,"is_vertical_flip_open":102})"),
    VALUE(image_flip_switch_set_cmd_resp, 4, 0, 3, "status_code"),
    VALUE(image_default_power_line_set_cmd, 4, 0, 8, "default_power_line"),
    RECORD(image_meter_mode_set_cmd, 4, 0, 12, lib_ulink_image_meter_mode_info, r.metering_mode = 101; r.x = 102; r.y = 103; r.width = 104; r.height = 105;,
           R"({"metering_mode":101,"x":102,"y":103,"width":104,"height":105})"),
    EMPTY(image_meter_mode_get_cmd, 4, 0, 13),
    VALUE(image_brightness_set_cmd, 4, 0, 14, "brightness"),
    EMPTY(image_brightness_get_cmd, 4, 0, 15),
    VALUE(image_contrast_set_cmd, 4, 0, 16, "contrast"),
    EMPTY(image_contrast_get_cmd, 4, 0, 17),
    VALUE(image_hue_set_cmd, 4, 0, 18, "hue"),
    EMPTY(image_hue_get_cmd, 4, 0, 19),
    VALUE(image_saturation_set_cmd, 4, 0, 20, "saturation"),
    EMPTY(image_saturation_get_cmd, 4, 0, 21),
    VALUE(image_sharpness_set_cmd, 4, 0, 22, "sharpness"),
    EMPTY(image_sharpness_get_cmd, 4, 0, 23),
    VALUE(image_white_balance_mode_set_cmd, 4, 0, 24, "white_balance_mode"),
    EMPTY(image_white_balance_mode_get_cmd, 4, 0, 25),
    VALUE(image_white_balance_set_cmd, 4, 0, 26, "white_balance"),
    EMPTY(image_white_balance_get_cmd, 4, 0, 27),
    VALUE(image_backlight_compensation_set_cmd, 4, 0, 28, "backlight_compensation"),
    EMPTY(image_backlight_compensation_get_cmd, 4, 0, 29),
    VALUE(image_gain_set_cmd, 4, 0, 30, "gain"),
    EMPTY(image_gain_get_cmd, 4, 0, 31),
    VALUE(image_exposure_mode_set_cmd, 4, 0, 32, "exposure_mode"),
    EMPTY(image_exposure_mode_get_cmd, 4, 0, 33),
    VALUE(image_hdr_switch_set_cmd, 4, 0, 34, "hdr_is_open"),
    EMPTY(image_hdr_switch_get_cmd, 4, 0, 35),
    EMPTY(image_default_power_line_get_cmd, 4, 0, 36),
    VALUE(image_exposure_time_set_cmd, 4, 0, 37, "exposure_time"),
    EMPTY(image_exposure_time_get_cmd, 4, 0, 38),
    EMPTY(image_restore_default_params_set_cmd, 4, 0, 39),
    RECORD(image_params_set_cmd, 4, 0, 40, lib_ulink_image_params_info, r.brightness = 101; r.contrast = 102; r.hue = 103; r.saturation = 104; r.sharpness = 105; r.white_balance_mode = 106; r.white_balance = 107; r.backlight_compensation = 108; r.gain = 109; r.exposure_mode = 110; r.exposure_time = 111;,
           R"({"brightness":101,"contrast":102,"hue":103,"saturation":104,"sharpness":105,"white_balance_mode":106,"white_balance":107,"backlight_compensation":108,"gain":109,"exposure_mode":110,"exposure_time":111})"),
    RECORD(gesture_recognition_set_cmd, 4, 2, 0, lib_ulink_gesture_recognition_info, r.gesture_type = 101; r.is_enable = 102;,
           R"({"gesture_type":101,"is_enable":102})"),
    VALUE(gesture_recognition_set_cmd_resp, 4, 2, 0, "status_code"),
    VALUE(gesture_recognition_get_cmd, 4, 2, 1, "gesture_type"),
    RECORD(gesture_recognition_get_cmd_resp, 4, 2, 1, lib_ulink_gesture_recognition_info, r.gesture_type = 101; r.is_enable = 102;,
           R"({"gesture_type":101,"is_enable":102})"),
    RECORD(audio_gain_set_cmd, 5, 0, 0, lib_ulink_audio_gain_info, r.gain_type = 101; r.gain_value = 102;,
           R"({"gain_type":101,"gain_value":102})"),
    VALUE(audio_gain_get_cmd, 5, 0, 1, "gain_type"),
    VALUE(microphone_switch_set_cmd, 5, 1, 0, "mic_type"),
    EMPTY(microphone_in_use_get_cmd, 5, 1, 1),
    VALUE(microphone_in_use_get_cmd_resp, 5, 1, 1, "mic_type"),
    RECORD(mic_pickup_set_cmd, 5, 1, 2, lib_ulink_mic_pickup_info, r.mic_type = 101; r.is_pickup = 102;,
           R"({"mic_type":101,"is_pickup":102})"),
    VALUE(mic_pickup_get_cmd, 5, 1, 3, "mic_type"),
    RECORD(mic_mute_set_cmd, 5, 1, 4, lib_ulink_mic_mute_info, r.mic_type = 101; r.is_mute = 102;,
           R"({"mic_type":101,"is_mute":102})"),
    VALUE(mic_mute_get_cmd, 5, 1, 5, "mic_type"),
    VALUE(audio_mode_set_cmd, 5, 2, 0, "audio_mode"),
    EMPTY(audio_mode_get_cmd, 5, 2, 1),
    VALUE(agc_enable_set_cmd, 5, 2, 2, "is_enable"),
    EMPTY(agc_enable_get_cmd, 5, 2, 3),
    RECORD(device_password_set_cmd, 6, 1, 1, lib_ulink_device_password_info, r.is_have_device_password = 101; std::strcpy(r.device_password, "t2-dev");,
           R"({"is_have_device_password":101,"device_password":"t2-dev"})"),
    RECORD(device_password_verify_set_cmd, 6, 1, 2, lib_ulink_device_password_verify_info, std::strcpy(r.device_password, "t1-dev");,
           R"({"device_password":"t1-dev"})"),
    EMPTY(sta_net_info_get_cmd, 6, 2, 10),
    EMPTY(ap_net_info_get_cmd, 6, 2, 11),
    EMPTY(wifi_operating_mode_get_cmd, 6, 2, 12),
    EMPTY(country_code_get_cmd, 6, 2, 13),
    RECORD(country_code_get_cmd_resp, 6, 2, 13, lib_ulink_country_code_info, std::strcpy(r.country_code, "t1-cou");,
           R"({"country_code":"t1-cou"})"),
    EMPTY(heart_beat_get_cmd, 6, 3, 0),
    RECORD(rtmp_push_start_set_cmd, 6, 4, 0, lib_ulink_rtmp_push_start_info, r.lens_id = 101; std::strcpy(r.rtmp_url, "t2-rtm"); r.video_format = 103; r.video_bitrate = 104; r.video_width = 105; r.video_height = 106; r.video_fps = 107; r.audio_format = 108; r.audio_bitrate = 109; r.audio_channel = 110; r.audio_sample_rate = 111;,
           R"({"audio_bitrate":109,"audio_channel":110,"audio_format":108,"audio_sample_rate":111,"lens_id":101,"rtmp_url":"t2-rtm","video_bitrate":104,"video_format":103,"video_fps":107,"video_height":106,"video_width":105})"),
    VALUE(rtmp_push_stop_set_cmd, 6, 4, 1, "rtmp_stream_id"),
    VALUE(rtmp_push_status_get_cmd, 6, 4, 2, "rtmp_stream_id"),
    VALUE(rtmp_push_av_info_get_cmd, 6, 4, 3, "rtmp_stream_id"),
    RECORD(rist_push_start_set_cmd, 6, 4, 4, lib_ulink_rist_push_start_info, r.lens_id = 101; std::strcpy(r.rist_url, "t2-ris"); r.video_format = 103; r.video_bitrate = 104; r.video_width = 105; r.video_height = 106; r.video_fps = 107; r.audio_format = 108; r.audio_bitrate = 109; r.audio_channel = 110; r.audio_sample_rate = 111;,
           R"({"audio_bitrate":109,"audio_channel":110,"audio_format":108,"audio_sample_rate":111,"lens_id":101,"rist_url":"t2-ris","video_bitrate":104,"video_format":103,"video_fps":107,"video_height":106,"video_width":105})"),
    VALUE(rist_push_stop_set_cmd, 6, 4, 5, "rist_stream_id"),
    VALUE(rist_push_status_get_cmd, 6, 4, 6, "rist_stream_id"),
    VALUE(rist_push_av_info_get_cmd, 6, 4, 7, "rist_stream_id"),
    RECORD(rist_push_video_bitrate_set_cmd, 6, 4, 8, lib_ulink_push_video_bitrate_info, r.stream_id = 101; r.bitrate = 102;,
           R"({"rist_stream_id":101,"bitrate":102})"),
    RECORD(rtsp_push_start_set_cmd, 6, 4, 9, lib_ulink_rtsp_push_start_info, r.lens_id = 101; r.video_format = 102; r.video_bitrate = 103; r.video_width = 104; r.video_height = 105; r.video_fps = 106; r.audio_format = 107; r.audio_bitrate = 108; r.audio_channel = 109; r.audio_sample_rate = 110;,
           R"({"audio_bitrate":108,"audio_channel":109,"audio_format":107,"audio_sample_rate":110,"lens_id":101,"video_bitrate":103,"video_format":102,"video_fps":106,"video_height":105,"video_width":104})"),
    VALUE(rtsp_push_stop_set_cmd, 6, 4, 10, "rtsp_stream_id"),
    VALUE(rtsp_push_status_get_cmd, 6, 4, 11, "rtsp_stream_id"),
    VALUE(rtsp_push_av_info_get_cmd, 6, 4, 12, "rtsp_stream_id"),
    VALUE(rtsp_push_url_get_cmd, 6, 4, 13, "rtsp_stream_id"),
    RECORD(rtsp_push_video_bitrate_set_cmd, 6, 4, 14, lib_ulink_push_video_bitrate_info, r.stream_id = 101; r.bitrate = 102;,
           R"({"rtsp_stream_id":101,"bitrate":102})"),
    EMPTY(rist_push_support_param_get_cmd, 6, 4, 16),
    EMPTY(device_discovery_get_cmd, 6, 5, 0),
    EMPTY(disconnect_set_cmd, 6, 6, 0),
    RECORD(ntp_time_sync_start_set_cmd, 6, 7, 0, lib_ulink_ntp_time_sync_start_info, std::strcpy(r.ntp_server_ip, "t1-ntp"); r.ntp_server_port = 102;,
           R"({"ntp_server_ip":"t1-ntp","ntp_server_port":102})"),
    EMPTY(upgrade_device_start_set_cmd, 9, 0, 0),
    VALUE(upgrade_target_start_set_cmd, 9, 0, 1, "ic_num"),
    RECORD(upgrade_partition_start_set_cmd, 9, 0, 2, lib_ulink_upgrade_partition_start_info, r.part_num = 101; r.file_size = 102; std::strcpy(r.file_name, "t3-fil");,
           R"({"file_size":102,"part_num":101,"file_name":"t3-fil"})"),
    RECORD(upgrade_partition_end_set_cmd, 9, 0, 3, lib_ulink_upgrade_partition_end_info, r.ic_num = 101; r.part_num = 102; std::strcpy(r.md5, "t3-md5");,
           R"({"ic_num":101,"md5":"t3-md5","part_num":102})"),
    VALUE(upgrade_target_end_set_cmd, 9, 0, 4, "ic_num"),
    EMPTY(upgrade_device_end_set_cmd, 9, 0, 5),
    EMPTY(upgrade_result_get_cmd, 9, 0, 6),
    RECORD(upgrade_result_get_cmd_resp, 9, 0, 6, lib_ulink_upgrade_result_info, r.ic_num = 101; r.update_result = 102;,
           R"({"ic_num":101,"update_result":102})"),
    EMPTY(upgrade_status_get_cmd, 9, 0, 8),
    VALUE(sdcard_info_get_cmd, 10, 0, 0, "sdcard_id"),
    RECORD(sdcard_info_get_cmd_resp, 10, 0, 0, lib_ulink_sdcard_info, r.sdcard_is_mount = 101; r.sdcard_file_system = 102; r.sdcard_total_space = 5000000003ULL; r.sdcard_used_space = 5000000004ULL;,
           R"({"sdcard_is_mount":101,"sdcard_file_system":102,"sdcard_total_space":5000000003,"sdcard_used_space":5000000004})"),
    VALUE(sdcard_format_set_cmd, 10, 0, 1, "sdcard_id"),
    RECORD(sdcard_record_param_set_cmd, 10, 0, 2, lib_ulink_sdcard_record_param_info, r.video_format = 101; r.video_bitrate = 102; r.video_width = 103; r.video_height = 104; r.video_fps = 105; r.audio_format = 106; r.audio_bitrate = 107; r.audio_channel = 108;,
           R"({"video_format":101,"video_bitrate":102,"video_width":103,"video_height":104,"video_fps":105,"audio_format":106,"audio_bitrate":107,"audio_channel":108})"),
    EMPTY(sdcard_record_param_get_cmd, 10, 0, 3),
    EMPTY(sdcard_record_start_set_cmd, 10, 0, 4),
    EMPTY(sdcard_record_stop_set_cmd, 10, 0, 5),
    EMPTY(sdcard_record_status_get_cmd, 10, 0, 6),
    VALUE(sdcard_record_status_get_cmd_resp, 10, 0, 6, "is_open"),
    EMPTY(sdcard_error_status_get_cmd, 10, 0, 7),
    VALUE(sdcard_error_status_get_cmd_resp, 10, 0, 7, "error_code"),
    EMPTY(sdcard_record_duration_get_cmd, 10, 0, 8),
    EMPTY(sdcard_record_support_param_get_cmd, 10, 0, 9),
    VALUE(sdcard_record_max_duration_set_cmd, 10, 0, 10, "max_record_duration"),
    EMPTY(sdcard_record_max_duration_get_cmd, 10, 0, 11),
    VALUE(sdcard_record_video_total_count_get_cmd, 10, 0, 12, "sdcard_id"),
    RECORD(sdcard_record_video_list_get_cmd, 10, 0, 13, lib_ulink_sdcard_record_video_list_info, r.sdcard_id = 101; r.start_index = 102; r.end_index = 103;,
           R"({"sdcard_id":101,"start_index":102,"end_index":103})"),

};

TEST_F(lib_ulink_cmd, EveryBuilderSendsItsCommandWithItsKeysInOrder)
{
    // The table must hold exactly 150 rows, so a row added or lost is caught here.
    EXPECT_EQ(std::size(kBuilders), 150u) << "plus the two builders with tests of their own";
    for (const BuilderCase &c : kBuilders) {
        SCOPED_TRACE(c.name);
        TestLink link;
        // Each case gets a fresh link, and one call with the zero head must produce exactly one
        // frame.
        ASSERT_EQ(c.send(link, &kZeroHead, false), 0);
        ASSERT_EQ(link.frames.size(), 1u);
        const Bytes &f = link.frames[0];
        // In a frame, byte 6 carries the data type in its top three bits, and bytes 7 to 9 are
        // module, group and id.
        EXPECT_EQ(f[6] >> 5, 1) << "data type";
        EXPECT_EQ(f[7], c.module);
        EXPECT_EQ(f[8], c.group);
        EXPECT_EQ(f[9], c.id);
        EXPECT_EQ(f[10] & 0xF0, 0) << "a request with zero head info";
        const Bytes payload = payloadOf(f);
        // An empty expected string means no payload bytes at all. Otherwise the compact form must
        // match exactly, and the last byte must not be the zero that ends C strings.
        if (std::strlen(c.json) == 0) {
            EXPECT_TRUE(payload.empty());
        } else {
            EXPECT_EQ(compactJson(payload), c.json);
            EXPECT_NE(payload.back(), 0) << "sent without its terminating zero";
        }
        if (c.hasRecord) {
            // A null record is refused before anything is framed, so the frame count stays at one.
            EXPECT_EQ(c.send(link, &kZeroHead, true), -1) << "null record";
            EXPECT_EQ(link.frames.size(), 1u);
        }
        // A null link or a null head is also refused without sending. The TestLink converts to
        // lib_ulink * in the other calls.
        EXPECT_EQ(c.send(nullptr, &kZeroHead, false), -1);
        EXPECT_EQ(c.send(link, nullptr, false), -1);
        EXPECT_EQ(link.frames.size(), 1u);
    }
}

TEST_F(lib_ulink_cmd, BrightnessRequestGoesOutEncryptedAndFormatted)
{
    // The peer decodes the bytes the link wrote, the way a receiver would. It must recover
    // formatted plain text, while the frame's own payload differs from that text, which proves the
    // encrypted data type really encrypts.
    TestLink link;
    TestLink peer;
    const int32_t brightness = 50;
    ASSERT_EQ(lib_ulink_send_image_brightness_set_cmd(link, LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED, &kZeroHead,
                                                      &brightness),
              0);
    peer.feed(link.stream());
    ASSERT_EQ(peer.packets.size(), 1u);
    const ReceivedPacket &p = peer.packets[0];
    EXPECT_EQ(std::tie(p.module, p.group, p.id, p.isResponse), std::make_tuple(4, 0, 14, 0));
    EXPECT_EQ(std::string(p.payload.begin(), p.payload.end()), "{\n\t\"brightness\":\t50\n}");
    EXPECT_NE(payloadOf(link.frames[0]), p.payload);
}

TEST_F(lib_ulink_cmd, TextFieldsAreReadNoFurtherThanTheirField)
{
    TestLink link;
    lib_ulink_ntp_time_sync_start_info ntp;
    // ntp is not zero-initialised and its IP field has no zero byte. The expected text is fifteen
    // '1' characters, and none of the port's bytes that follow the field appear in it.
    std::memset(ntp.ntp_server_ip, '1', sizeof ntp.ntp_server_ip); // no terminating zero
    ntp.ntp_server_port = 123;
    ASSERT_EQ(lib_ulink_send_ntp_time_sync_start_set_cmd(link, 1, &kZeroHead, &ntp), 0);
    EXPECT_EQ(compactJson(payloadOf(link.frames.at(0))), R"({"ntp_server_ip":"111111111111111","ntp_server_port":123})");
}

TEST_F(lib_ulink_cmd, VideoDeleteListHoldsTheCountedNames)
{
    TestLink link;
    // make_unique value-initialises the record, so names past the ones copied below are empty.
    auto record = std::make_unique<lib_ulink_sdcard_record_video_delete_info>();
    record->sdcard_id = 1;
    record->delete_video_count = 2;
    std::strcpy(record->video_name[0], "a.mp4");
    std::strcpy(record->video_name[1], "b.mp4");
    // This third name lies beyond delete_video_count and must not appear in the list.
    std::strcpy(record->video_name[2], "not-counted.mp4");
    // This builder also prints its own name and the formatted payload on standard output, which is
    // captured and compared below.
    testing::internal::CaptureStdout();
    ASSERT_EQ(lib_ulink_send_sdcard_record_video_delete_set_cmd(link, 1, &kZeroHead, record.get()), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(link.frames.size(), 1u);
    EXPECT_EQ(link.frames[0][9], 14);
    const Bytes payload = payloadOf(link.frames[0]);
    EXPECT_EQ(compactJson(payload),
              R"({"delete_video_count":2,"sdcard_id":1,"delete_video_list":[{"video_name":"a.mp4"},{"video_name":"b.mp4"}]})");
    EXPECT_EQ(out, "lib_ulink_send_sdcard_record_video_delete_set_cmd : " + std::string(payload.begin(), payload.end()) +
                       "\n");

    // A count beyond the names the record holds stops at its last name.
    record->delete_video_count = 100000;
    testing::internal::CaptureStdout();
    ASSERT_EQ(lib_ulink_send_sdcard_record_video_delete_set_cmd(link, 1, &kZeroHead, record.get()), 0);
    testing::internal::GetCapturedStdout();
    const Bytes whole = [&] {
        Bytes all;
        for (size_t i = 1; i < link.frames.size(); ++i) {
            const Bytes p = payloadOf(link.frames[i]);
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    }();
    // The joined bytes have no terminating zero, so the length-aware parser is needed.
    cJSON *root = cJSON_ParseWithLength(reinterpret_cast<const char *>(whole.data()), whole.size());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(root, "delete_video_list")), 256);
    cJSON_Delete(root);

    EXPECT_EQ(lib_ulink_send_sdcard_record_video_delete_set_cmd(link, 1, &kZeroHead, nullptr), -1);
}

TEST_F(lib_ulink_cmd, VideoTotalCountRequestIsEchoedOnStandardOutput)
{
    TestLink link;
    // The request is printed to standard output as the builder's name, a colon and the formatted
    // JSON, and the JSON holds only sdcard_id.
    const int32_t card = 3;
    testing::internal::CaptureStdout();
    ASSERT_EQ(lib_ulink_send_sdcard_record_video_total_count_get_cmd(link, 1, &kZeroHead, &card), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "lib_ulink_send_sdcard_record_video_total_count_get_cmd : {\n\t\"sdcard_id\":\t3\n}\n");
}

TEST_F(lib_ulink_cmd, UpgradeStreamSendsRawBytesOfBinaryTypesOnly)
{
    // Encryption is off so that the frame payloads can be compared with the raw input bytes.
    TestLink link({.encrypt = false});
    const Bytes data = patternBytes(2000);
    // Data type 5, a length of zero and a null data pointer are each refused with -1 before any
    // frame is written. Type 0 is accepted.
    EXPECT_EQ(lib_ulink_send_upgrade_stream_data_set_cmd(link, 5, &kZeroHead, data.data(), 2000), -1);
    EXPECT_EQ(lib_ulink_send_upgrade_stream_data_set_cmd(link, 0, &kZeroHead, data.data(), 0), -1);
    EXPECT_EQ(lib_ulink_send_upgrade_stream_data_set_cmd(link, 0, &kZeroHead, nullptr, 5), -1);
    EXPECT_TRUE(link.frames.empty());
    // 2000 bytes are split over two frames. Byte 13 of the first frame is 7, and the two payloads
    // joined in order give back the input exactly.
    ASSERT_EQ(lib_ulink_send_upgrade_stream_data_set_cmd(link, 0, &kZeroHead, data.data(), 2000), 0);
    ASSERT_EQ(link.frames.size(), 2u);
    EXPECT_EQ(link.frames[0][13], 7) << "id of the fragment header";
    Bytes joined = payloadOf(link.frames[0]);
    const Bytes tail = payloadOf(link.frames[1]);
    joined.insert(joined.end(), tail.begin(), tail.end());
    EXPECT_EQ(joined, data);
}

} // namespace
