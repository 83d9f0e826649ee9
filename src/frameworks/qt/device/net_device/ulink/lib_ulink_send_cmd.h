/*
 * Request builders: one per command, named lib_ulink_send_<command>_cmd, and
 * answer builders, lib_ulink_send_<command>_cmd_resp, for the commands a
 * peer may ask of us. Each prints the command's values as formatted JSON and
 * sends it through lib_ulink_send_packet (which encrypts for data types 4 and
 * 5 and fragments long payloads). The program sends its requests as data
 * type 5 with an all-zero head info.
 *
 * Result: the send result, or -1 for a null instance, head info or record, or
 * when the JSON cannot be made; nothing is sent then.
 */
#ifndef LIB_ULINK_SEND_CMD_H
#define LIB_ULINK_SEND_CMD_H

#include <stdint.h>

#include "lib_ulink.h"
#include "lib_ulink_cmd_info.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Power (module 0) */
int lib_ulink_send_power_manage_mode_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Takes no record, so only a null instance or head, or a failure to build the JSON, can make it
   return -1 without sending. */
int lib_ulink_send_power_manage_mode_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Answers the get above with one int32_t, the same form the set builder takes. */
int lib_ulink_send_power_manage_mode_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Only the answer at the next builder needs a battery record; the request is the head alone. */
int lib_ulink_send_battery_level_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_battery_level_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_battery_level_info *info);
/* Same split as battery level: a bare request and a record-carrying answer. */
int lib_ulink_send_charge_status_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_charge_status_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_charge_status_info *info);
/* Unlike battery and charge status, the answer here is a bare int32_t rather than a record. */
int lib_ulink_send_usb_insert_status_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_usb_insert_status_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* The set takes a record, but the get below takes only the head and has no answer builder here. */
int lib_ulink_send_auto_shutdown_time_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_auto_shutdown_time_info *info);
int lib_ulink_send_auto_shutdown_time_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* One int32_t is set; the matching get below sends the head alone. */
int lib_ulink_send_usb_auto_power_on_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_usb_auto_power_on_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);

/* System (module 1) */
int lib_ulink_send_chip_version_info_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* The gets here, in module 1 through device alias, send the head alone and have no answer
   builders. */
int lib_ulink_send_func_status_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_device_basic_info_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_device_alias_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Identity verification sends a record, so a null record pointer also makes it return -1. */
int lib_ulink_send_identity_verify_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_identity_verify_info *info);
/* No value at all: the command in the head is the whole request. */
int lib_ulink_send_restore_factory_settings_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* The alias set takes a record, while the alias get above takes none. */
int lib_ulink_send_device_alias_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_device_alias_info *info);
/* Version set takes a record; the version get below sends only the head. */
int lib_ulink_send_device_version_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_device_version_info *info);
int lib_ulink_send_device_version_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_device_mode_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Device mode is the only module 1 command with answer builders, one for the get and one for the
   set, and each carries one int32_t. */
int lib_ulink_send_device_mode_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Set request and set answer share the int32_t form, so the answer can echo the mode it applies. */
int lib_ulink_send_device_mode_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_device_mode_set_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);

/* Interaction (module 2) */
int lib_ulink_send_led_light_switch_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_led_light_switch_info *info);
/* Unlike the module 0 and 1 gets, this one carries an int32_t, so the request holds a value beside
   the head. */
int lib_ulink_send_led_light_switch_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* The answer uses the same record type that the LED switch set takes. */
int lib_ulink_send_led_light_switch_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_led_light_switch_info *info);
/* Brightness follows the LED switch pattern: set with a record, get with an int32_t, and an answer
   with the set's record type. */
int lib_ulink_send_led_light_brightness_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_led_light_brightness_info *info);
int lib_ulink_send_led_light_brightness_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_led_light_brightness_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_led_light_brightness_info *info);
int lib_ulink_send_interaction_switch_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Unlike the LED gets, the interaction switch get carries no value. */
int lib_ulink_send_interaction_switch_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_key_short_func_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_key_short_func_info *info);
/* The key short-press get carries an int32_t, yet its set takes a record and no answer builder is
   declared here. */
int lib_ulink_send_key_short_func_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Trigger time is a single int32_t; its get sends only the head. */
int lib_ulink_send_privacy_mode_trigger_time_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_privacy_mode_trigger_time_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);

/* Motor (module 3) */
int lib_ulink_send_motor_position_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_motor_position_info *info);
/* The get carries an int32_t beside the head. */
int lib_ulink_send_motor_position_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* The answer record is lib_ulink_motor_current_position_info, a type apart from the
   lib_ulink_motor_position_info that the set takes. */
int lib_ulink_send_motor_position_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_motor_current_position_info *info);
/* Relative moves have their own record type, separate from absolute position. */
int lib_ulink_send_motor_relative_position_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_motor_relative_position_info *info);
/* The one-key move takes its own record as well. */
int lib_ulink_send_move_motor_with_one_key_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_move_motor_with_one_key_info *info);
/* Set takes one int32_t, but the answer to the get below is a full
   lib_ulink_motor_default_position_info record. */
int lib_ulink_send_motor_poweron_default_pos_mode_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_motor_poweron_default_pos_mode_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* The answer needs a record even though the request and the set carry at most an int32_t. */
int lib_ulink_send_motor_poweron_default_pos_mode_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_motor_default_position_info *info);

/* Image (module 4) */
int lib_ulink_send_image_flip_switch_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* The get sends the head only; its answer returns a flip record. */
int lib_ulink_send_image_flip_switch_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_image_flip_switch_info *info);
/* Set takes the same record type that the get answer returns. */
int lib_ulink_send_image_flip_switch_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_image_flip_switch_info *info);
/* The set answer carries only one int32_t, not the record. */
int lib_ulink_send_image_flip_switch_set_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Its get is declared further down, after the HDR switch pair. */
int lib_ulink_send_image_default_power_line_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Meter mode is set through a record; the get below sends the head alone. */
int lib_ulink_send_image_meter_mode_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_image_meter_mode_info *info);
int lib_ulink_send_image_meter_mode_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* From brightness to HDR, each image set takes one int32_t and each get sends only the head, with
   no answer builders. */
int lib_ulink_send_image_brightness_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_brightness_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_image_contrast_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_contrast_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_image_hue_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_hue_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_image_saturation_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_saturation_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_image_sharpness_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_sharpness_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_image_white_balance_mode_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_white_balance_mode_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_image_white_balance_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_white_balance_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_image_backlight_compensation_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_backlight_compensation_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_image_gain_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_gain_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_image_exposure_mode_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_exposure_mode_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_image_hdr_switch_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_hdr_switch_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* This get pairs with the power line set declared earlier in the module. */
int lib_ulink_send_image_default_power_line_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Exposure time keeps the same int32_t set and head-only get shape. */
int lib_ulink_send_image_exposure_time_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_image_exposure_time_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* No value: the command itself asks for the image defaults to be restored. */
int lib_ulink_send_image_restore_default_params_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Several image values go out in one record; no matching get is declared here. */
int lib_ulink_send_image_params_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_image_params_info *info);
/* Gesture recognition has all four builders: set and get answer take the record, and get and set
   answer take an int32_t. */
int lib_ulink_send_gesture_recognition_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_gesture_recognition_info *info);
int lib_ulink_send_gesture_recognition_set_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Unlike the flip switch get, this get carries an int32_t. */
int lib_ulink_send_gesture_recognition_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_gesture_recognition_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_gesture_recognition_info *info);

/* Audio (module 5) */
int lib_ulink_send_audio_gain_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_audio_gain_info *info);
/* The gain get carries an int32_t while the set takes a record, and no answer builder exists here. */
int lib_ulink_send_audio_gain_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Reading the microphone back goes through microphone_in_use below, not a switch get. */
int lib_ulink_send_microphone_switch_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_microphone_in_use_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* The in-use answer is one int32_t. */
int lib_ulink_send_microphone_in_use_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Pickup and mute both take a record on set and an int32_t on get. */
int lib_ulink_send_mic_pickup_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_mic_pickup_info *info);
int lib_ulink_send_mic_pickup_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_mic_mute_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_mic_mute_info *info);
int lib_ulink_send_mic_mute_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Audio mode and AGC each use an int32_t set and a head-only get. */
int lib_ulink_send_audio_mode_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_audio_mode_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_agc_enable_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_agc_enable_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);

/* Communication and streaming (module 6) */
int lib_ulink_send_device_password_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_device_password_info *info);
/* Verification uses its own record type, distinct from the one that sets the password. */
int lib_ulink_send_device_password_verify_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_device_password_verify_info *info);
/* The network, mode and country gets below send only the head. */
int lib_ulink_send_sta_net_info_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_ap_net_info_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_wifi_operating_mode_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_country_code_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Only the country code answer among these carries a record. */
int lib_ulink_send_country_code_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_country_code_info *info);
/* The heartbeat is head-only, with no answer builder here. */
int lib_ulink_send_heart_beat_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* RTMP start takes a record; stop, status and AV info each take one int32_t. */
int lib_ulink_send_rtmp_push_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_rtmp_push_start_info *info);
int lib_ulink_send_rtmp_push_stop_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_rtmp_push_status_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_rtmp_push_av_info_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* RIST mirrors RTMP, with a start record and int32_t stop, status and AV info. */
int lib_ulink_send_rist_push_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_rist_push_start_info *info);
int lib_ulink_send_rist_push_stop_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_rist_push_status_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_rist_push_av_info_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* The RIST bitrate set shares lib_ulink_push_video_bitrate_info with the RTSP bitrate set below. */
int lib_ulink_send_rist_push_video_bitrate_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_push_video_bitrate_info *info);
/* RTSP has the same start, stop, status and AV info set as RIST, plus a URL get. */
int lib_ulink_send_rtsp_push_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_rtsp_push_start_info *info);
int lib_ulink_send_rtsp_push_stop_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_rtsp_push_status_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_rtsp_push_av_info_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Like the other stream gets, the URL get carries an int32_t. */
int lib_ulink_send_rtsp_push_url_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_rtsp_push_video_bitrate_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_push_video_bitrate_info *info);
/* Only RIST has a head-only support-parameter get; RTMP and RTSP have none here. */
int lib_ulink_send_rist_push_support_param_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Discovery and disconnect carry nothing beyond the head. */
int lib_ulink_send_device_discovery_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_disconnect_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Time sync starts from its own record. */
int lib_ulink_send_ntp_time_sync_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_ntp_time_sync_start_info *info);

/* Upgrade (module 9) */
int lib_ulink_send_upgrade_device_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Device start and end carry only the head, target start and end one int32_t, and partition start
   and end each a record. */
int lib_ulink_send_upgrade_target_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Partition start and end use two different record types. */
int lib_ulink_send_upgrade_partition_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_upgrade_partition_start_info *info);
int lib_ulink_send_upgrade_partition_end_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_upgrade_partition_end_info *info);
int lib_ulink_send_upgrade_target_end_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_upgrade_device_end_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* The result get is head-only; its answer carries a lib_ulink_upgrade_result_info record. */
int lib_ulink_send_upgrade_result_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_upgrade_result_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_upgrade_result_info *info);
/* Raw bytes; data type 0 or 4 only. */
int lib_ulink_send_upgrade_stream_data_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const uint8_t *data, int32_t length);
/* Status is head-only, and unlike the result it has no answer builder here. */
int lib_ulink_send_upgrade_status_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);

/* SD card (module 10) */
int lib_ulink_send_sdcard_info_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_sdcard_info_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_sdcard_info *info);
/* Format takes one int32_t. */
int lib_ulink_send_sdcard_format_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Record parameters are set with a record; the get below sends only the head. */
int lib_ulink_send_sdcard_record_param_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_sdcard_record_param_info *info);
int lib_ulink_send_sdcard_record_param_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Recording start and stop carry no value. */
int lib_ulink_send_sdcard_record_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_sdcard_record_stop_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_sdcard_record_status_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Both the record status answer and the error status answer below are a single int32_t. */
int lib_ulink_send_sdcard_record_status_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_sdcard_error_status_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_sdcard_error_status_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* The duration and support-parameter gets are head-only, with no answer builders. */
int lib_ulink_send_sdcard_record_duration_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
int lib_ulink_send_sdcard_record_support_param_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* Max duration is one int32_t; its get sends the head alone. */
int lib_ulink_send_sdcard_record_max_duration_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
int lib_ulink_send_sdcard_record_max_duration_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head);
/* The total count get carries an int32_t. */
int lib_ulink_send_sdcard_record_video_total_count_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const int32_t *value);
/* Among the get requests here, the video list is the only one that sends a record. */
int lib_ulink_send_sdcard_record_video_list_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_sdcard_record_video_list_info *info);
/* Deletion takes a record, so a null record makes it return -1. */
int lib_ulink_send_sdcard_record_video_delete_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_sdcard_record_video_delete_info *info);

#ifdef __cplusplus
}
#endif

#endif /* LIB_ULINK_SEND_CMD_H */
