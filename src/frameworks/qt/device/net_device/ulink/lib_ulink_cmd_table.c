#include "lib_ulink_cmd.h"

#include <stdlib.h>
#include <string.h>

#include <cJSON.h>

#include "lib_ulink_internal.h"

/* Rows in lookup order. Handlers are attached as the command modules are
 * written; a row without one takes nothing. */
const lib_ulink_cmd_entry lib_ulink_cmd_table[LIB_ULINK_CMD_TABLE_SIZE] = {
    {0, 0, 0, 0, NULL}, /* power_manage_mode_set */
    {0, 0, 0, 1, NULL}, /* power_manage_mode_get */
    {0, 0, 0, 2, NULL}, /* battery_level_get */
    {0, 0, 0, 3, NULL}, /* charge_status_get */
    {0, 0, 0, 4, NULL}, /* usb_insert_status_get */
    {0, 0, 0, 5, NULL}, /* auto_shutdown_time_set */
    {0, 0, 0, 6, NULL}, /* auto_shutdown_time_get */
    {0, 0, 0, 7, NULL}, /* usb_auto_power_on_set */
    {0, 0, 0, 8, NULL}, /* usb_auto_power_on_get */
    {0, 1, 0, 0, NULL}, /* chip_version_info_get */
    {0, 1, 0, 2, NULL}, /* func_status_get */
    {0, 1, 0, 3, NULL}, /* device_basic_info_get */
    {0, 1, 0, 4, NULL}, /* device_alias_get */
    {0, 1, 0, 5, NULL}, /* identity_verify_set */
    {0, 1, 0, 6, NULL}, /* restore_factory_settings_set */
    {0, 1, 0, 7, NULL}, /* device_alias_set */
    {0, 1, 0, 12, NULL}, /* device_version_set */
    {0, 1, 0, 13, NULL}, /* device_version_get */
    {0, 1, 1, 1, NULL}, /* device_mode_set */
    {0, 1, 1, 0, NULL}, /* device_mode_get */
    {0, 2, 0, 6, NULL}, /* led_light_switch_set */
    {0, 2, 0, 7, NULL}, /* led_light_switch_get */
    {0, 2, 0, 8, NULL}, /* led_light_brightness_set */
    {0, 2, 0, 9, NULL}, /* led_light_brightness_get */
    {0, 2, 0, 10, NULL}, /* interaction_switch_set */
    {0, 2, 0, 11, NULL}, /* interaction_switch_get */
    {0, 2, 3, 0, NULL}, /* key_short_func_set */
    {0, 2, 3, 1, NULL}, /* key_short_func_get */
    {0, 2, 5, 0, NULL}, /* privacy_mode_trigger_time_set */
    {0, 2, 5, 1, NULL}, /* privacy_mode_trigger_time_get */
    {0, 3, 1, 0, NULL}, /* motor_position_set */
    {0, 3, 1, 1, NULL}, /* motor_position_get */
    {0, 3, 1, 19, NULL}, /* motor_relative_position_set */
    {0, 3, 1, 20, NULL}, /* move_motor_with_one_key_set */
    {0, 3, 1, 25, NULL}, /* motor_poweron_default_pos_mode_set */
    {0, 3, 1, 26, NULL}, /* motor_poweron_default_pos_mode_get */
    {0, 4, 0, 2, NULL}, /* image_flip_switch_get */
    {0, 4, 0, 3, NULL}, /* image_flip_switch_set */
    {0, 4, 0, 8, NULL}, /* image_default_power_line_set */
    {0, 4, 0, 12, NULL}, /* image_meter_mode_set */
    {0, 4, 0, 13, NULL}, /* image_meter_mode_get */
    {0, 4, 0, 14, NULL}, /* image_brightness_set */
    {0, 4, 0, 15, NULL}, /* image_brightness_get */
    {0, 4, 0, 16, NULL}, /* image_contrast_set */
    {0, 4, 0, 17, NULL}, /* image_contrast_get */
    {0, 4, 0, 18, NULL}, /* image_hue_set */
    {0, 4, 0, 19, NULL}, /* image_hue_get */
    {0, 4, 0, 20, NULL}, /* image_saturation_set */
    {0, 4, 0, 21, NULL}, /* image_saturation_get */
    {0, 4, 0, 22, NULL}, /* image_sharpness_set */
    {0, 4, 0, 23, NULL}, /* image_sharpness_get */
    {0, 4, 0, 24, NULL}, /* image_white_balance_mode_set */
    {0, 4, 0, 25, NULL}, /* image_white_balance_mode_get */
    {0, 4, 0, 26, NULL}, /* image_white_balance_set */
    {0, 4, 0, 27, NULL}, /* image_white_balance_get */
    {0, 4, 0, 28, NULL}, /* image_backlight_compensation_set */
    {0, 4, 0, 29, NULL}, /* image_backlight_compensation_get */
    {0, 4, 0, 30, NULL}, /* image_gain_set */
    {0, 4, 0, 31, NULL}, /* image_gain_get */
    {0, 4, 0, 32, NULL}, /* image_exposure_mode_set */
    {0, 4, 0, 33, NULL}, /* image_exposure_mode_get */
    {0, 4, 0, 34, NULL}, /* image_hdr_switch_set */
    {0, 4, 0, 35, NULL}, /* image_hdr_switch_get */
    {0, 4, 0, 36, NULL}, /* image_default_power_line_get */
    {0, 4, 0, 37, NULL}, /* image_exposure_time_set */
    {0, 4, 0, 38, NULL}, /* image_exposure_time_get */
    {0, 4, 0, 39, NULL}, /* image_restore_default_params_set */
    {0, 4, 0, 40, NULL}, /* image_params_set */
    {0, 4, 2, 0, NULL}, /* gesture_recognition_set */
    {0, 4, 2, 1, NULL}, /* gesture_recognition_get */
    {0, 5, 0, 0, NULL}, /* audio_gain_set */
    {0, 5, 0, 1, NULL}, /* audio_gain_get */
    {0, 5, 1, 0, NULL}, /* microphone_switch_set */
    {0, 5, 1, 1, NULL}, /* microphone_in_use_get */
    {0, 5, 1, 2, NULL}, /* mic_pickup_set */
    {0, 5, 1, 3, NULL}, /* mic_pickup_get */
    {0, 5, 1, 4, NULL}, /* mic_mute_set */
    {0, 5, 1, 5, NULL}, /* mic_mute_get */
    {0, 5, 2, 0, NULL}, /* audio_mode_set */
    {0, 5, 2, 1, NULL}, /* audio_mode_get */
    {0, 5, 2, 2, NULL}, /* agc_enable_set */
    {0, 5, 2, 3, NULL}, /* agc_enable_get */
    {0, 6, 1, 1, NULL}, /* device_password_set */
    {0, 6, 1, 2, NULL}, /* device_password_verify_set */
    {0, 6, 2, 10, NULL}, /* sta_net_info_get */
    {0, 6, 2, 11, NULL}, /* ap_net_info_get */
    {0, 6, 2, 12, NULL}, /* wifi_operating_mode_get */
    {0, 6, 2, 13, NULL}, /* country_code_get */
    {0, 6, 3, 0, NULL}, /* heart_beat_get */
    {0, 6, 4, 0, NULL}, /* rtmp_push_start_set */
    {0, 6, 4, 1, NULL}, /* rtmp_push_stop_set */
    {0, 6, 4, 2, NULL}, /* rtmp_push_status_get */
    {0, 6, 4, 3, NULL}, /* rtmp_push_av_info_get */
    {0, 6, 4, 4, NULL}, /* rist_push_start_set */
    {0, 6, 4, 5, NULL}, /* rist_push_stop_set */
    {0, 6, 4, 6, NULL}, /* rist_push_status_get */
    {0, 6, 4, 7, NULL}, /* rist_push_av_info_get */
    {0, 6, 4, 8, NULL}, /* rist_push_video_bitrate_set */
    {0, 6, 4, 9, NULL}, /* rtsp_push_start_set */
    {0, 6, 4, 10, NULL}, /* rtsp_push_stop_set */
    {0, 6, 4, 11, NULL}, /* rtsp_push_status_get */
    {0, 6, 4, 12, NULL}, /* rtsp_push_av_info_get */
    {0, 6, 4, 13, NULL}, /* rtsp_push_url_get */
    {0, 6, 4, 14, NULL}, /* rtsp_push_video_bitrate_set */
    {0, 6, 4, 16, NULL}, /* rist_push_support_param_get */
    {0, 6, 5, 0, NULL}, /* device_discovery_get */
    {0, 6, 6, 0, NULL}, /* disconnect_set */
    {0, 6, 7, 0, NULL}, /* ntp_time_sync_start_set */
    {0, 10, 0, 0, NULL}, /* sdcard_info_get */
    {0, 10, 0, 1, NULL}, /* sdcard_format_set */
    {0, 10, 0, 2, NULL}, /* sdcard_record_param_set */
    {0, 10, 0, 3, NULL}, /* sdcard_record_param_get */
    {0, 10, 0, 4, NULL}, /* sdcard_record_start_set */
    {0, 10, 0, 5, NULL}, /* sdcard_record_stop_set */
    {0, 10, 0, 6, NULL}, /* sdcard_record_status_get */
    {0, 10, 0, 7, NULL}, /* sdcard_error_status_get */
    {0, 10, 0, 8, NULL}, /* sdcard_record_duration_get */
    {0, 10, 0, 9, NULL}, /* sdcard_record_support_param_get */
    {0, 10, 0, 10, NULL}, /* sdcard_record_max_duration_set */
    {0, 10, 0, 11, NULL}, /* sdcard_record_max_duration_get */
    {0, 10, 0, 12, NULL}, /* sdcard_record_video_total_count_get */
    {0, 10, 0, 13, NULL}, /* sdcard_record_video_list_get */
    {0, 10, 0, 14, NULL}, /* sdcard_record_video_delete_set */
    {0, 9, 0, 0, NULL}, /* upgrade_device_start_set */
    {0, 9, 0, 1, NULL}, /* upgrade_target_start_set */
    {0, 9, 0, 2, NULL}, /* upgrade_partition_start_set */
    {0, 9, 0, 3, NULL}, /* upgrade_partition_end_set */
    {0, 9, 0, 4, NULL}, /* upgrade_target_end_set */
    {0, 9, 0, 5, NULL}, /* upgrade_device_end_set */
    {0, 9, 0, 6, NULL}, /* upgrade_result_get */
    {0, 9, 0, 7, NULL}, /* upgrade_stream_data_set */
    {0, 9, 0, 8, NULL}, /* upgrade_status_get */
};

const lib_ulink_cmd_entry *lib_ulink_find_cmd_entry(uint8_t value, uint8_t module, uint8_t group, uint8_t id)
{
    for (size_t i = 0; i < LIB_ULINK_CMD_TABLE_SIZE; ++i) {
        const lib_ulink_cmd_entry *e = &lib_ulink_cmd_table[i];
        if (e->value == value && e->module == module && e->group == group && e->id == id)
            return e;
    }
    return NULL;
}

int ulink_cmd_table_dispatch(lib_ulink *ulink, const uint8_t *packet)
{
    const uint8_t cmd = packet[5];
    const lib_ulink_cmd_entry *e =
        lib_ulink_find_cmd_entry((uint8_t)(cmd >> 5), (uint8_t)(cmd & ULINK_MODULE_MASK), packet[6], packet[7]);
    if (e == NULL || e->handler == NULL)
        return -1;
    return e->handler(ulink, packet);
}

int lib_ulink_send_status_code_resp(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t data_type,
                                    uint8_t module, uint8_t group, uint8_t id, int32_t status)
{
    if (ulink == NULL || head == NULL)
        return -1;
    cJSON *root = cJSON_CreateObject();
    if (root == NULL)
        return -1;
    if (cJSON_AddNumberToObject(root, "status_code", status) == NULL) {
        cJSON_Delete(root);
        return -1;
    }
    char *text = cJSON_Print(root);
    if (text == NULL) {
        cJSON_Delete(root);
        return -1;
    }
    lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "%s", text);
    lib_ulink_head_info answer = *head;
    answer.is_response = 1;
    int result = lib_ulink_send_packet(ulink, &answer, data_type, module, group, id, (const uint8_t *)text,
                                       (uint32_t)strlen(text));
    free(text);
    cJSON_Delete(root);
    return result;
}
