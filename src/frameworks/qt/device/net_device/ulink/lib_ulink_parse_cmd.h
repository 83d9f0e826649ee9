/*
 * Parse handlers of the command table, one per command: each reads one
 * complete packet (header, plain payload, a zero byte after it), hands what
 * it read to the command's receive callback and, for a request of the peer,
 * sends the answer. 0 or more for success, -1 for a null instance or packet
 * or a payload of the wrong data type.
 */
#ifndef LIB_ULINK_PARSE_CMD_H
#define LIB_ULINK_PARSE_CMD_H

#include <stdint.h>

#include "lib_ulink.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Power (module 0) */
int lib_ulink_parse_power_manage_mode_set_cmd(lib_ulink *ulink, const uint8_t *packet);
/* packet starts at the little-endian total length, header included: bytes 0x0E 0x00 mean 14 - 10 =
   4 payload bytes starting at packet + 10. */
int lib_ulink_parse_power_manage_mode_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_battery_level_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_charge_status_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_usb_insert_status_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_auto_shutdown_time_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_auto_shutdown_time_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_usb_auto_power_on_set_cmd(lib_ulink *ulink, const uint8_t *packet);
/* The receive code writes the zero byte after the payload itself, except that
   lib_ulink_process_packet passes a caller's unencrypted packet on unchanged, so there the caller
   must supply it. A zero inside the payload ends any string read from it early. */
int lib_ulink_parse_usb_auto_power_on_get_cmd(lib_ulink *ulink, const uint8_t *packet);

/* System (module 1) */
int lib_ulink_parse_chip_version_info_get_cmd(lib_ulink *ulink, const uint8_t *packet);
/* Byte 5 holds a 3-bit command value in its top bits and the module in its low bits, as
   ulink_cmd_byte builds it; bytes 6 and 7 are the group and id that recv_cb would receive
   unchanged. */
int lib_ulink_parse_func_status_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_device_basic_info_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_device_alias_get_cmd(lib_ulink *ulink, const uint8_t *packet);
/* An encrypted packet with a non-empty payload arrives already decrypted: length rewritten to the
   plain length plus 10 and byte 9 recomputed over the plaintext, while byte 4 still has the
   encrypted bit set, so that bit does not tell whether the payload is plain. */
int lib_ulink_parse_identity_verify_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_restore_factory_settings_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_device_alias_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_device_version_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_device_version_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_device_mode_set_cmd(lib_ulink *ulink, const uint8_t *packet);
/* Byte 8 carries the response flag in bit 4 and flags_value in bits 5 to 7; its low nibble is the
   header check. */
int lib_ulink_parse_device_mode_get_cmd(lib_ulink *ulink, const uint8_t *packet);

/* Interaction (module 2) */
int lib_ulink_parse_led_light_switch_set_cmd(lib_ulink *ulink, const uint8_t *packet);
/* The command table is reached only when init_info.recv_cb is null; with a receive callback set,
   dispatch calls none of these handlers. */
int lib_ulink_parse_led_light_switch_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_led_light_brightness_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_led_light_brightness_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_interaction_switch_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_interaction_switch_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_key_short_func_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_key_short_func_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_privacy_mode_trigger_time_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_privacy_mode_trigger_time_get_cmd(lib_ulink *ulink, const uint8_t *packet);

/* Motor (module 3) */
int lib_ulink_parse_motor_position_set_cmd(lib_ulink *ulink, const uint8_t *packet);
/* packet points either into a stack buffer of process_parts or into ulink->high_speed_packet, and
   the next packet reuses both, so a handler must copy anything it keeps after returning. */
int lib_ulink_parse_motor_position_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_motor_relative_position_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_move_motor_with_one_key_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_motor_poweron_default_pos_mode_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_motor_poweron_default_pos_mode_get_cmd(lib_ulink *ulink, const uint8_t *packet);

/* Image (module 4) */
int lib_ulink_parse_image_flip_switch_get_cmd(lib_ulink *ulink, const uint8_t *packet);
/* A packet rebuilt from fragments has byte 9 set to 0, the last fragment's sequence number and
   type byte, and that fragment's flags byte copied with its check nibble as it was. */
int lib_ulink_parse_image_flip_switch_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_default_power_line_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_meter_mode_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_meter_mode_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_brightness_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_brightness_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_contrast_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_contrast_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_hue_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_hue_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_saturation_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_saturation_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_sharpness_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_sharpness_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_white_balance_mode_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_white_balance_mode_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_white_balance_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_white_balance_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_backlight_compensation_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_backlight_compensation_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_gain_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_gain_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_exposure_mode_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_exposure_mode_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_hdr_switch_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_hdr_switch_get_cmd(lib_ulink *ulink, const uint8_t *packet);
/* Through lib_ulink_process_packet a handler's return value reaches the caller; on the byte-stream
   path hs_finish and rebuild_fragment drop it, and lib_ulink_receive_data still returns 0. */
int lib_ulink_parse_image_default_power_line_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_exposure_time_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_exposure_time_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_image_restore_default_params_set_cmd(lib_ulink *ulink, const uint8_t *packet);
/* The payload may be empty: length 10 gives zero bytes, packet[10] is then the trailing zero, and
   an empty encrypted payload is passed on without decryption. */
int lib_ulink_parse_image_params_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_gesture_recognition_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_gesture_recognition_get_cmd(lib_ulink *ulink, const uint8_t *packet);

/* Audio (module 5) */
int lib_ulink_parse_audio_gain_set_cmd(lib_ulink *ulink, const uint8_t *packet);
/* High-speed packets whose module equals ULINK_LS_DATA_MODULE are dropped by the parser before
   dispatch, so no handler sees that module. */
int lib_ulink_parse_audio_gain_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_microphone_switch_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_microphone_in_use_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_mic_pickup_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_mic_pickup_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_mic_mute_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_mic_mute_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_audio_mode_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_audio_mode_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_agc_enable_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_agc_enable_get_cmd(lib_ulink *ulink, const uint8_t *packet);

/* Communication and streaming (module 6) */
int lib_ulink_parse_device_password_set_cmd(lib_ulink *ulink, const uint8_t *packet);
/* Handlers run inside lib_ulink_receive_data on the caller's thread, after parse_state has already
   returned to HS_IDLE, so the rest of the received buffer is parsed only once the handler returns. */
int lib_ulink_parse_device_password_verify_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sta_net_info_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_ap_net_info_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_wifi_operating_mode_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_country_code_get_cmd(lib_ulink *ulink, const uint8_t *packet);
/* An encrypted packet never reaches a handler when encryption is not enabled or decryption fails;
   process_parts logs and returns -1 first. */
int lib_ulink_parse_heart_beat_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rtmp_push_start_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rtmp_push_stop_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rtmp_push_status_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rtmp_push_av_info_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rist_push_start_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rist_push_stop_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rist_push_status_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rist_push_av_info_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rist_push_video_bitrate_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rtsp_push_start_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rtsp_push_stop_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rtsp_push_status_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rtsp_push_av_info_get_cmd(lib_ulink *ulink, const uint8_t *packet);
/* Where a handler reads a JSON payload with ulink_json_read_fields, any key the peer leaves out
   keeps the record's earlier value, so the record must be set up before the read. */
int lib_ulink_parse_rtsp_push_url_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rtsp_push_video_bitrate_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_rist_push_support_param_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_device_discovery_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_disconnect_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_ntp_time_sync_start_set_cmd(lib_ulink *ulink, const uint8_t *packet);

/* SD card (module 10) */
int lib_ulink_parse_sdcard_info_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_format_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_record_param_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_record_param_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_record_start_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_record_stop_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_record_status_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_error_status_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_record_duration_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_record_support_param_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_record_max_duration_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_record_max_duration_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_record_video_total_count_get_cmd(lib_ulink *ulink, const uint8_t *packet);
/* When a list is read with ulink_json_read_record_list, at most max records are filled and a
   non-object item leaves its record untouched. */
int lib_ulink_parse_sdcard_record_video_list_get_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_sdcard_record_video_delete_set_cmd(lib_ulink *ulink, const uint8_t *packet);

/* Upgrade (module 9) */
int lib_ulink_parse_upgrade_device_start_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_upgrade_target_start_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_upgrade_partition_start_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_upgrade_partition_end_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_upgrade_target_end_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_upgrade_device_end_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_upgrade_result_get_cmd(lib_ulink *ulink, const uint8_t *packet);
/* A fragmented message reaches its handler once, after its last fragment; a sequence number that
   does not follow the previous one by exactly one, or a total beyond ULINK_MAX_PAYLOAD_LEN, resets
   the rebuild and drops the message. */
int lib_ulink_parse_upgrade_stream_data_set_cmd(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_parse_upgrade_status_get_cmd(lib_ulink *ulink, const uint8_t *packet);

#ifdef __cplusplus
}
#endif

#endif /* LIB_ULINK_PARSE_CMD_H */
