/*
 * Maps incoming command packets to their parser functions and sends JSON status-code answers. Each
 * table row keys one handler by four bytes: a 3-bit value, a 5-bit module, a group and an id.
 * ulink_cmd_table_dispatch splits the command byte of a packet into value and module, reads group
 * and id from the two bytes after it, finds the row through lib_ulink_find_cmd_entry and hands the
 * whole packet to that row's handler. lib_ulink_send_status_code_resp is the reply side: it wraps
 * a status number in a JSON object and sends it under a response copy of the request's head.
 */
#include "lib_ulink_cmd.h"

#include <stdlib.h>
#include <string.h>

#include <cJSON.h>

#include "lib_ulink_internal.h"
#include "lib_ulink_parse_cmd.h"

/* Rows in lookup order. */
const lib_ulink_cmd_entry lib_ulink_cmd_table[LIB_ULINK_CMD_TABLE_SIZE] = {
    {0, 0, 0, 0, lib_ulink_parse_power_manage_mode_set_cmd},
    {0, 0, 0, 1, lib_ulink_parse_power_manage_mode_get_cmd},
    {0, 0, 0, 2, lib_ulink_parse_battery_level_get_cmd},
    {0, 0, 0, 3, lib_ulink_parse_charge_status_get_cmd},
    {0, 0, 0, 4, lib_ulink_parse_usb_insert_status_get_cmd},
    {0, 0, 0, 5, lib_ulink_parse_auto_shutdown_time_set_cmd},
    {0, 0, 0, 6, lib_ulink_parse_auto_shutdown_time_get_cmd},
    {0, 0, 0, 7, lib_ulink_parse_usb_auto_power_on_set_cmd},
    {0, 0, 0, 8, lib_ulink_parse_usb_auto_power_on_get_cmd},
    {0, 1, 0, 0, lib_ulink_parse_chip_version_info_get_cmd},
    {0, 1, 0, 2, lib_ulink_parse_func_status_get_cmd},
    {0, 1, 0, 3, lib_ulink_parse_device_basic_info_get_cmd},
    {0, 1, 0, 4, lib_ulink_parse_device_alias_get_cmd},
    {0, 1, 0, 5, lib_ulink_parse_identity_verify_set_cmd},
    {0, 1, 0, 6, lib_ulink_parse_restore_factory_settings_set_cmd},
    {0, 1, 0, 7, lib_ulink_parse_device_alias_set_cmd},
    {0, 1, 0, 12, lib_ulink_parse_device_version_set_cmd},
    {0, 1, 0, 13, lib_ulink_parse_device_version_get_cmd},
    {0, 1, 1, 1, lib_ulink_parse_device_mode_set_cmd},
    {0, 1, 1, 0, lib_ulink_parse_device_mode_get_cmd},
    {0, 2, 0, 6, lib_ulink_parse_led_light_switch_set_cmd},
    {0, 2, 0, 7, lib_ulink_parse_led_light_switch_get_cmd},
    {0, 2, 0, 8, lib_ulink_parse_led_light_brightness_set_cmd},
    {0, 2, 0, 9, lib_ulink_parse_led_light_brightness_get_cmd},
    {0, 2, 0, 10, lib_ulink_parse_interaction_switch_set_cmd},
    {0, 2, 0, 11, lib_ulink_parse_interaction_switch_get_cmd},
    {0, 2, 3, 0, lib_ulink_parse_key_short_func_set_cmd},
    {0, 2, 3, 1, lib_ulink_parse_key_short_func_get_cmd},
    {0, 2, 5, 0, lib_ulink_parse_privacy_mode_trigger_time_set_cmd},
    {0, 2, 5, 1, lib_ulink_parse_privacy_mode_trigger_time_get_cmd},
    {0, 3, 1, 0, lib_ulink_parse_motor_position_set_cmd},
    {0, 3, 1, 1, lib_ulink_parse_motor_position_get_cmd},
    {0, 3, 1, 19, lib_ulink_parse_motor_relative_position_set_cmd},
    {0, 3, 1, 20, lib_ulink_parse_move_motor_with_one_key_set_cmd},
    {0, 3, 1, 25, lib_ulink_parse_motor_poweron_default_pos_mode_set_cmd},
    {0, 3, 1, 26, lib_ulink_parse_motor_poweron_default_pos_mode_get_cmd},
    {0, 4, 0, 2, lib_ulink_parse_image_flip_switch_get_cmd},
    {0, 4, 0, 3, lib_ulink_parse_image_flip_switch_set_cmd},
    {0, 4, 0, 8, lib_ulink_parse_image_default_power_line_set_cmd},
    {0, 4, 0, 12, lib_ulink_parse_image_meter_mode_set_cmd},
    {0, 4, 0, 13, lib_ulink_parse_image_meter_mode_get_cmd},
    {0, 4, 0, 14, lib_ulink_parse_image_brightness_set_cmd},
    {0, 4, 0, 15, lib_ulink_parse_image_brightness_get_cmd},
    {0, 4, 0, 16, lib_ulink_parse_image_contrast_set_cmd},
    {0, 4, 0, 17, lib_ulink_parse_image_contrast_get_cmd},
    {0, 4, 0, 18, lib_ulink_parse_image_hue_set_cmd},
    {0, 4, 0, 19, lib_ulink_parse_image_hue_get_cmd},
    {0, 4, 0, 20, lib_ulink_parse_image_saturation_set_cmd},
    {0, 4, 0, 21, lib_ulink_parse_image_saturation_get_cmd},
    {0, 4, 0, 22, lib_ulink_parse_image_sharpness_set_cmd},
    {0, 4, 0, 23, lib_ulink_parse_image_sharpness_get_cmd},
    {0, 4, 0, 24, lib_ulink_parse_image_white_balance_mode_set_cmd},
    {0, 4, 0, 25, lib_ulink_parse_image_white_balance_mode_get_cmd},
    {0, 4, 0, 26, lib_ulink_parse_image_white_balance_set_cmd},
    {0, 4, 0, 27, lib_ulink_parse_image_white_balance_get_cmd},
    {0, 4, 0, 28, lib_ulink_parse_image_backlight_compensation_set_cmd},
    {0, 4, 0, 29, lib_ulink_parse_image_backlight_compensation_get_cmd},
    {0, 4, 0, 30, lib_ulink_parse_image_gain_set_cmd},
    {0, 4, 0, 31, lib_ulink_parse_image_gain_get_cmd},
    {0, 4, 0, 32, lib_ulink_parse_image_exposure_mode_set_cmd},
    {0, 4, 0, 33, lib_ulink_parse_image_exposure_mode_get_cmd},
    {0, 4, 0, 34, lib_ulink_parse_image_hdr_switch_set_cmd},
    {0, 4, 0, 35, lib_ulink_parse_image_hdr_switch_get_cmd},
    {0, 4, 0, 36, lib_ulink_parse_image_default_power_line_get_cmd},
    {0, 4, 0, 37, lib_ulink_parse_image_exposure_time_set_cmd},
    {0, 4, 0, 38, lib_ulink_parse_image_exposure_time_get_cmd},
    {0, 4, 0, 39, lib_ulink_parse_image_restore_default_params_set_cmd},
    {0, 4, 0, 40, lib_ulink_parse_image_params_set_cmd},
    {0, 4, 2, 0, lib_ulink_parse_gesture_recognition_set_cmd},
    {0, 4, 2, 1, lib_ulink_parse_gesture_recognition_get_cmd},
    {0, 5, 0, 0, lib_ulink_parse_audio_gain_set_cmd},
    {0, 5, 0, 1, lib_ulink_parse_audio_gain_get_cmd},
    {0, 5, 1, 0, lib_ulink_parse_microphone_switch_set_cmd},
    {0, 5, 1, 1, lib_ulink_parse_microphone_in_use_get_cmd},
    {0, 5, 1, 2, lib_ulink_parse_mic_pickup_set_cmd},
    {0, 5, 1, 3, lib_ulink_parse_mic_pickup_get_cmd},
    {0, 5, 1, 4, lib_ulink_parse_mic_mute_set_cmd},
    {0, 5, 1, 5, lib_ulink_parse_mic_mute_get_cmd},
    {0, 5, 2, 0, lib_ulink_parse_audio_mode_set_cmd},
    {0, 5, 2, 1, lib_ulink_parse_audio_mode_get_cmd},
    {0, 5, 2, 2, lib_ulink_parse_agc_enable_set_cmd},
    {0, 5, 2, 3, lib_ulink_parse_agc_enable_get_cmd},
    {0, 6, 1, 1, lib_ulink_parse_device_password_set_cmd},
    {0, 6, 1, 2, lib_ulink_parse_device_password_verify_set_cmd},
    {0, 6, 2, 10, lib_ulink_parse_sta_net_info_get_cmd},
    {0, 6, 2, 11, lib_ulink_parse_ap_net_info_get_cmd},
    {0, 6, 2, 12, lib_ulink_parse_wifi_operating_mode_get_cmd},
    {0, 6, 2, 13, lib_ulink_parse_country_code_get_cmd},
    {0, 6, 3, 0, lib_ulink_parse_heart_beat_get_cmd},
    {0, 6, 4, 0, lib_ulink_parse_rtmp_push_start_set_cmd},
    {0, 6, 4, 1, lib_ulink_parse_rtmp_push_stop_set_cmd},
    {0, 6, 4, 2, lib_ulink_parse_rtmp_push_status_get_cmd},
    {0, 6, 4, 3, lib_ulink_parse_rtmp_push_av_info_get_cmd},
    {0, 6, 4, 4, lib_ulink_parse_rist_push_start_set_cmd},
    {0, 6, 4, 5, lib_ulink_parse_rist_push_stop_set_cmd},
    {0, 6, 4, 6, lib_ulink_parse_rist_push_status_get_cmd},
    {0, 6, 4, 7, lib_ulink_parse_rist_push_av_info_get_cmd},
    {0, 6, 4, 8, lib_ulink_parse_rist_push_video_bitrate_set_cmd},
    {0, 6, 4, 9, lib_ulink_parse_rtsp_push_start_set_cmd},
    {0, 6, 4, 10, lib_ulink_parse_rtsp_push_stop_set_cmd},
    {0, 6, 4, 11, lib_ulink_parse_rtsp_push_status_get_cmd},
    {0, 6, 4, 12, lib_ulink_parse_rtsp_push_av_info_get_cmd},
    {0, 6, 4, 13, lib_ulink_parse_rtsp_push_url_get_cmd},
    {0, 6, 4, 14, lib_ulink_parse_rtsp_push_video_bitrate_set_cmd},
    {0, 6, 4, 16, lib_ulink_parse_rist_push_support_param_get_cmd},
    {0, 6, 5, 0, lib_ulink_parse_device_discovery_get_cmd},
    {0, 6, 6, 0, lib_ulink_parse_disconnect_set_cmd},
    {0, 6, 7, 0, lib_ulink_parse_ntp_time_sync_start_set_cmd},
    {0, 10, 0, 0, lib_ulink_parse_sdcard_info_get_cmd},
    {0, 10, 0, 1, lib_ulink_parse_sdcard_format_set_cmd},
    {0, 10, 0, 2, lib_ulink_parse_sdcard_record_param_set_cmd},
    {0, 10, 0, 3, lib_ulink_parse_sdcard_record_param_get_cmd},
    {0, 10, 0, 4, lib_ulink_parse_sdcard_record_start_set_cmd},
    {0, 10, 0, 5, lib_ulink_parse_sdcard_record_stop_set_cmd},
    {0, 10, 0, 6, lib_ulink_parse_sdcard_record_status_get_cmd},
    {0, 10, 0, 7, lib_ulink_parse_sdcard_error_status_get_cmd},
    {0, 10, 0, 8, lib_ulink_parse_sdcard_record_duration_get_cmd},
    {0, 10, 0, 9, lib_ulink_parse_sdcard_record_support_param_get_cmd},
    {0, 10, 0, 10, lib_ulink_parse_sdcard_record_max_duration_set_cmd},
    {0, 10, 0, 11, lib_ulink_parse_sdcard_record_max_duration_get_cmd},
    {0, 10, 0, 12, lib_ulink_parse_sdcard_record_video_total_count_get_cmd},
    {0, 10, 0, 13, lib_ulink_parse_sdcard_record_video_list_get_cmd},
    {0, 10, 0, 14, lib_ulink_parse_sdcard_record_video_delete_set_cmd},
    {0, 9, 0, 0, lib_ulink_parse_upgrade_device_start_set_cmd},
    {0, 9, 0, 1, lib_ulink_parse_upgrade_target_start_set_cmd},
    {0, 9, 0, 2, lib_ulink_parse_upgrade_partition_start_set_cmd},
    {0, 9, 0, 3, lib_ulink_parse_upgrade_partition_end_set_cmd},
    {0, 9, 0, 4, lib_ulink_parse_upgrade_target_end_set_cmd},
    {0, 9, 0, 5, lib_ulink_parse_upgrade_device_end_set_cmd},
    {0, 9, 0, 6, lib_ulink_parse_upgrade_result_get_cmd},
    {0, 9, 0, 7, lib_ulink_parse_upgrade_stream_data_set_cmd},
    {0, 9, 0, 8, lib_ulink_parse_upgrade_status_get_cmd},
};

/* Scans the rows from the first and returns the first whose four keys all match, or NULL when none
   does. The scan needs no sorting, and the rows are not sorted: module 10 comes before module 9,
   and group 1 id 1 before id 0. If two rows ever shared all four keys, only the earlier one could
   be found. The cost grows linearly with LIB_ULINK_CMD_TABLE_SIZE. */
const lib_ulink_cmd_entry *lib_ulink_find_cmd_entry(uint8_t value, uint8_t module, uint8_t group, uint8_t id)
{
    for (size_t i = 0; i < LIB_ULINK_CMD_TABLE_SIZE; ++i) {
        const lib_ulink_cmd_entry *e = &lib_ulink_cmd_table[i];
        if (e->value == value && e->module == module && e->group == group && e->id == id)
            return e;
    }
    return NULL;
}

/* Precondition: packet holds at least 8 bytes, since bytes 5 to 7 are read without a length check,
   and ulink is only passed on to the handler. The result is -1 for a command with no row or a row
   without a handler, otherwise whatever the handler returns, so a handler's own -1 looks the same
   to the caller. */
int ulink_cmd_table_dispatch(lib_ulink *ulink, const uint8_t *packet)
{
    const uint8_t cmd = packet[5];
    /* Example: command byte 0x03 with group 1 and id 0 gives value 0x03 >> 5 = 0 and module 0x03 &
       0x1F = 3. That finds row {0, 3, 1, 0} and calls lib_ulink_parse_motor_position_set_cmd. Byte
       0x23 would give value 1 and find no row, since every row in the table has value 0. */
    const lib_ulink_cmd_entry *e =
        lib_ulink_find_cmd_entry((uint8_t)(cmd >> 5), (uint8_t)(cmd & ULINK_MODULE_MASK), packet[6], packet[7]);
    /* A row with a null handler counts as unknown, so it is never called. */
    if (e == NULL || e->handler == NULL)
        return -1;
    return e->handler(ulink, packet);
}

/* Answers a request with a JSON object whose only member is status_code, so status -3 sends
   status_code: -3. It returns -1 on a null argument or on any allocation or print failure,
   otherwise the result of lib_ulink_send_packet. data_type, module, group and id go to the sender
   unchanged, so the caller picks which command the answer names. */
int lib_ulink_send_status_code_resp(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t data_type,
                                    uint8_t module, uint8_t group, uint8_t id, int32_t status)
{
    if (ulink == NULL || head == NULL)
        return -1;
    cJSON *root = cJSON_CreateObject();
    if (root == NULL)
        return -1;
    /* On this failure and the next the object is deleted before returning, so no early exit leaks
       it. */
    if (cJSON_AddNumberToObject(root, "status_code", status) == NULL) {
        cJSON_Delete(root);
        return -1;
    }
    /* cJSON_Print returns formatted text in its own heap string, which is held here until after
       the send. */
    char *text = cJSON_Print(root);
    if (text == NULL) {
        cJSON_Delete(root);
        return -1;
    }
    /* The text is logged at LIB_ULINK_LOG_ERR level whatever the status value is. */
    lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "%s", text);
    /* The head is copied so that setting is_response leaves the caller's request head unchanged;
       every other field of the answer's head is the request's. */
    lib_ulink_head_info answer = *head;
    answer.is_response = 1;
    /* The length counts characters only, so the terminating NUL byte is not part of the payload. */
    int result = lib_ulink_send_packet(ulink, &answer, data_type, module, group, id, (const uint8_t *)text,
                                       (uint32_t)strlen(text));
    /* Text and root are released only after the send returns, so the payload pointer stays valid
       for the whole call. */
    free(text);
    cJSON_Delete(root);
    return result;
}
