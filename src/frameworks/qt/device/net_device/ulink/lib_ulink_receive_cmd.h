/*
 * Receive callbacks of the ulink commands: what a parse handler calls once it
 * has read a packet.
 *
 * lib_ulink_receive_<command>_cmd is called when the peer sends the command
 * as a request. Its result chooses the status of the answer (0 or more: 32,
 * negative: 64), and it may fill the answer record it is given. The library
 * keeps all of them: none of the peer's requests is served, so each leaves
 * the records alone and returns a fixed result.
 *
 * lib_ulink_receive_<command>_cmd_resp is called with what the peer's reply
 * to one of our requests carried, and returns 0 (-1 for a null instance).
 * Replies that the program uses are delivered by the device layer above the
 * library, which defines those callbacks; a program that links the library
 * without that layer links ulink_reply_drop instead. The replies nobody uses
 * end in the library (see the end of this file).
 *
 * Records are only valid during the call.
 */
#ifndef LIB_ULINK_RECEIVE_CMD_H
#define LIB_ULINK_RECEIVE_CMD_H

#include <stdint.h>

#include "lib_ulink.h"
#include "lib_ulink_cmd_info.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Request callbacks (the peer asks) ================================== */

/* Power (module 0) */
int lib_ulink_receive_power_manage_mode_set_cmd(lib_ulink *ulink, int32_t power_manage_type);
/* The answer reads the mode through this pointer, so a handler that serves the request writes the
   current type here before returning zero or more. A negative result turns the answer status to 64
   whatever the pointer holds. */
int lib_ulink_receive_power_manage_mode_get_cmd(lib_ulink *ulink, int32_t *power_manage_type);
/* The handler fills the battery record the parse handler passes in; the record is valid only
   during the call, so a handler that keeps the level must copy it. */
int lib_ulink_receive_battery_level_get_cmd(lib_ulink *ulink, lib_ulink_battery_level_info *answer);
/* Same contract as the battery getter: write the charge record in place, and pick the answer
   status through the sign of the result. */
int lib_ulink_receive_charge_status_get_cmd(lib_ulink *ulink, lib_ulink_charge_status_info *answer);
/* A bare int32 out value rather than a record; the matching reply delivers the same value by
   value, not through a pointer. */
int lib_ulink_receive_usb_insert_status_get_cmd(lib_ulink *ulink, int32_t *usb_insert_status);
/* A set request that carries a whole record; the same record type comes back filled in the
   matching getter, so one layout serves both directions. */
int lib_ulink_receive_auto_shutdown_time_set_cmd(lib_ulink *ulink, const lib_ulink_auto_shutdown_time_info *request);
/* The answer record has the same type as the set request above, so a handler can echo the stored
   setting by copying the record it kept. */
int lib_ulink_receive_auto_shutdown_time_get_cmd(lib_ulink *ulink, lib_ulink_auto_shutdown_time_info *answer);
/* The flag arrives by value; nothing is written back, so the peer learns only success or failure
   from the answer status. */
int lib_ulink_receive_usb_auto_power_on_set_cmd(lib_ulink *ulink, int32_t usb_auto_power_on_is_enable);
/* Pairs with the setter above: the flag the getter writes here is the one the setter received. */
int lib_ulink_receive_usb_auto_power_on_get_cmd(lib_ulink *ulink, int32_t *usb_auto_power_on_is_enable);

/* System (module 1) */
int lib_ulink_receive_chip_version_info_get_cmd(lib_ulink *ulink, lib_ulink_chip_version_info *answer);
/* The handler fills the function status record; with a negative result the answer goes out with
   status 64 and the record's contents are not what the peer should rely on. */
int lib_ulink_receive_func_status_get_cmd(lib_ulink *ulink, lib_ulink_func_status_info *answer);
/* Unlike the reply to this command, the request callback gets no head record, so the handler
   cannot see packet header fields when it answers. */
int lib_ulink_receive_device_basic_info_get_cmd(lib_ulink *ulink, lib_ulink_device_basic_info *answer);
/* The alias getter and setter share one record type, so a stored alias can be written back
   verbatim. */
int lib_ulink_receive_device_alias_get_cmd(lib_ulink *ulink, lib_ulink_device_alias_info *answer);
/* One of the few requests that also gets the packet head, so a handler can judge the request by
   its header as well as by the verification record. */
int lib_ulink_receive_identity_verify_set_cmd(lib_ulink *ulink, const lib_ulink_head_info *head,
                                              const lib_ulink_identity_verify_info *request);
/* No payload: the request is the command alone, and the only thing the handler controls is the
   answer status through its result. */
int lib_ulink_receive_restore_factory_settings_set_cmd(lib_ulink *ulink);
int lib_ulink_receive_device_alias_set_cmd(lib_ulink *ulink, const lib_ulink_device_alias_info *request);
/* A set that also answers with a record: the handler receives the version string and writes the
   status record the peer reads back. The string pointer, like the records, should not be kept past
   the call. */
int lib_ulink_receive_device_version_set_cmd(lib_ulink *ulink, const char *device_version,
                                             lib_ulink_device_version_status_info *answer);
/* The getter fills the same status record type that the setter answers with, so both can share one
   piece of state. */
int lib_ulink_receive_device_version_get_cmd(lib_ulink *ulink, lib_ulink_device_version_status_info *answer);
/* The mode arrives by value; the getter below returns it through a pointer. */
int lib_ulink_receive_device_mode_set_cmd(lib_ulink *ulink, int32_t mode_type);
/* Out parameter for the current mode; zero or more from the callback sends it with status 32. */
int lib_ulink_receive_device_mode_get_cmd(lib_ulink *ulink, int32_t *mode_type);

/* Interaction (module 2) */
int lib_ulink_receive_led_light_switch_set_cmd(lib_ulink *ulink, const lib_ulink_led_light_switch_info *request);
/* The type argument selects which light the peer asks about; the answer record is the same type
   the setter takes, so one stored record per light type is enough to serve both. */
int lib_ulink_receive_led_light_switch_get_cmd(lib_ulink *ulink, int32_t led_light_type,
                                               lib_ulink_led_light_switch_info *answer);
/* The reply to our own brightness set arrives as a separate result record, not as this request
   record. */
int lib_ulink_receive_led_light_brightness_set_cmd(lib_ulink *ulink,
                                                   const lib_ulink_led_light_brightness_info *request);
/* As with the switch getter, the requested light type arrives as its own argument and the handler
   fills the matching record. */
int lib_ulink_receive_led_light_brightness_get_cmd(lib_ulink *ulink, int32_t led_light_type,
                                                   lib_ulink_led_light_brightness_info *answer);
/* The switch state arrives by value; the replies to our own requests for this pair are among the
   callbacks that return -1. */
int lib_ulink_receive_interaction_switch_set_cmd(lib_ulink *ulink, int32_t is_open);
/* Out value for the switch state; writing it matters only when the callback returns zero or more. */
int lib_ulink_receive_interaction_switch_get_cmd(lib_ulink *ulink, int32_t *is_open);
/* The getter below takes the key type as a selector, so a handler keeps one setting per key type. */
int lib_ulink_receive_key_short_func_set_cmd(lib_ulink *ulink, const lib_ulink_key_short_func_info *request);
/* The key type selects the entry; the reply to our own getter carries the head as well, while this
   request does not. */
int lib_ulink_receive_key_short_func_get_cmd(lib_ulink *ulink, int32_t key_type,
                                             lib_ulink_key_short_func_info *answer);
/* The trigger time arrives by value with no record around it. */
int lib_ulink_receive_privacy_mode_trigger_time_set_cmd(lib_ulink *ulink, int32_t auto_privacy_mode_trigger_time);
/* Out value for the trigger time; the matching reply delivers it by value. */
int lib_ulink_receive_privacy_mode_trigger_time_get_cmd(lib_ulink *ulink, int32_t *auto_privacy_mode_trigger_time);

/* Motor (module 3) */
int lib_ulink_receive_motor_position_set_cmd(lib_ulink *ulink, const lib_ulink_motor_position_info *request);
/* The setter takes a position record but the getter answers with a current-position record of a
   different type, so a stored setter record cannot simply be copied into the answer. */
int lib_ulink_receive_motor_position_get_cmd(lib_ulink *ulink, int32_t motor_type,
                                             lib_ulink_motor_current_position_info *answer);
/* A relative move has its own record type, distinct from the absolute position record of the
   setter above. */
int lib_ulink_receive_motor_relative_position_set_cmd(lib_ulink *ulink,
                                                      const lib_ulink_motor_relative_position_info *request);
/* A one-key move request; nothing is answered beyond the status chosen by the result. */
int lib_ulink_receive_move_motor_with_one_key_set_cmd(lib_ulink *ulink,
                                                      const lib_ulink_move_motor_with_one_key_info *request);
/* The setter gets a bare mode, but the getter below answers with a whole default position record. */
int lib_ulink_receive_motor_poweron_default_pos_mode_set_cmd(lib_ulink *ulink, int32_t default_position_mode);
/* The answer record is wider than the int32 the setter receives, so a handler must fill all fields
   it is expected to report. */
int lib_ulink_receive_motor_poweron_default_pos_mode_get_cmd(lib_ulink *ulink,
                                                             lib_ulink_motor_default_position_info *answer);

/* Image (module 4) */
int lib_ulink_receive_image_flip_switch_get_cmd(lib_ulink *ulink, const lib_ulink_head_info *head,
                                                lib_ulink_image_flip_switch_info *answer);
/* The setter has no head argument, while the getter above and both flip replies do. */
int lib_ulink_receive_image_flip_switch_set_cmd(lib_ulink *ulink, const lib_ulink_image_flip_switch_info *request);
/* Its getter is declared further down, among the HDR callbacks, not next to it. */
int lib_ulink_receive_image_default_power_line_set_cmd(lib_ulink *ulink, int32_t default_power_line);
/* Meter mode is one of the image settings whose setter and getter share a record type. */
int lib_ulink_receive_image_meter_mode_set_cmd(lib_ulink *ulink, const lib_ulink_image_meter_mode_info *request);
/* Fill the same record layout the setter received. */
int lib_ulink_receive_image_meter_mode_get_cmd(lib_ulink *ulink, lib_ulink_image_meter_mode_info *answer);
/* Brightness, contrast, hue, saturation, sharpness, white balance, backlight compensation, gain
   and exposure time all follow one shape: the setter gets one int32, the getter answers with an
   image range record. */
int lib_ulink_receive_image_brightness_set_cmd(lib_ulink *ulink, int32_t brightness);
/* The range record is shared by every image range getter, so one helper can fill it for all of
   them. */
int lib_ulink_receive_image_brightness_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer);
/* Same shape as the brightness pair: a single value in, a range record out. */
int lib_ulink_receive_image_contrast_set_cmd(lib_ulink *ulink, int32_t contrast);
/* Answers with the shared image range record. */
int lib_ulink_receive_image_contrast_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer);
/* A single hue value in; the getter answers with a range record. */
int lib_ulink_receive_image_hue_set_cmd(lib_ulink *ulink, int32_t hue);
/* Shared range record, filled in place. */
int lib_ulink_receive_image_hue_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer);
/* A single saturation value in. */
int lib_ulink_receive_image_saturation_set_cmd(lib_ulink *ulink, int32_t saturation);
/* Shared range record, filled in place. */
int lib_ulink_receive_image_saturation_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer);
/* A single sharpness value in. */
int lib_ulink_receive_image_sharpness_set_cmd(lib_ulink *ulink, int32_t sharpness);
/* Shared range record, filled in place. */
int lib_ulink_receive_image_sharpness_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer);
/* The white balance mode is separate from the white balance value below; the mode getter answers
   with a bare int32, not a range record. */
int lib_ulink_receive_image_white_balance_mode_set_cmd(lib_ulink *ulink, int32_t white_balance_mode);
/* Out value for the mode, unlike the range record the white balance value getter fills. */
int lib_ulink_receive_image_white_balance_mode_get_cmd(lib_ulink *ulink, int32_t *white_balance_mode);
/* A single white balance value in. */
int lib_ulink_receive_image_white_balance_set_cmd(lib_ulink *ulink, int32_t white_balance);
/* Shared range record, filled in place. */
int lib_ulink_receive_image_white_balance_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer);
/* A single compensation value in. */
int lib_ulink_receive_image_backlight_compensation_set_cmd(lib_ulink *ulink, int32_t backlight_compensation);
/* Shared range record, filled in place. */
int lib_ulink_receive_image_backlight_compensation_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer);
/* A single gain value in. */
int lib_ulink_receive_image_gain_set_cmd(lib_ulink *ulink, int32_t gain);
/* Shared range record, filled in place. */
int lib_ulink_receive_image_gain_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer);
/* The exposure mode, like the white balance mode, answers with a bare int32. */
int lib_ulink_receive_image_exposure_mode_set_cmd(lib_ulink *ulink, int32_t exposure_mode);
/* Out value for the exposure mode. */
int lib_ulink_receive_image_exposure_mode_get_cmd(lib_ulink *ulink, int32_t *exposure_mode);
/* The HDR flag arrives by value. */
int lib_ulink_receive_image_hdr_switch_set_cmd(lib_ulink *ulink, int32_t hdr_is_open);
/* Out value for the HDR flag. */
int lib_ulink_receive_image_hdr_switch_get_cmd(lib_ulink *ulink, int32_t *hdr_is_open);
/* The getter for the power line setter declared near the top of this group. */
int lib_ulink_receive_image_default_power_line_get_cmd(lib_ulink *ulink, int32_t *default_power_line);
/* A single exposure time value in; answered through a range record below. */
int lib_ulink_receive_image_exposure_time_set_cmd(lib_ulink *ulink, int32_t exposure_time);
/* Shared range record, filled in place. */
int lib_ulink_receive_image_exposure_time_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer);
/* No payload: the handler sees only the command and answers by its result. */
int lib_ulink_receive_image_restore_default_params_set_cmd(lib_ulink *ulink);
/* A whole image parameter record in one request; the reply to our own request of this kind is one
   of the callbacks that return -1. */
int lib_ulink_receive_image_params_set_cmd(lib_ulink *ulink, const lib_ulink_image_params_info *request);
/* The getter below selects by gesture type, so settings are kept per type. */
int lib_ulink_receive_gesture_recognition_set_cmd(lib_ulink *ulink,
                                                  const lib_ulink_gesture_recognition_info *request);
/* The gesture type selects which entry the handler writes into the answer record. */
int lib_ulink_receive_gesture_recognition_get_cmd(lib_ulink *ulink, int32_t gesture_type,
                                                  lib_ulink_gesture_recognition_info *answer);

/* Audio (module 5) */
int lib_ulink_receive_audio_gain_set_cmd(lib_ulink *ulink, const lib_ulink_audio_gain_info *request);
/* The requested gain_type arrives in the answer record itself. */
int lib_ulink_receive_audio_gain_get_cmd(lib_ulink *ulink, lib_ulink_audio_gain_range_info *answer);
/* The setter takes the microphone type to switch to; the getter below reads back the one in use. */
int lib_ulink_receive_microphone_switch_set_cmd(lib_ulink *ulink, int32_t mic_type);
/* The head comes with this getter, so a handler can read packet header fields while it writes the
   type in use. */
int lib_ulink_receive_microphone_in_use_get_cmd(lib_ulink *ulink, const lib_ulink_head_info *head,
                                                int32_t *mic_type);
/* The getter below selects by microphone type, so pickup settings are kept per type. */
int lib_ulink_receive_mic_pickup_set_cmd(lib_ulink *ulink, const lib_ulink_mic_pickup_info *request);
/* The microphone type is a selector; the answer is the same record type the setter takes. */
int lib_ulink_receive_mic_pickup_get_cmd(lib_ulink *ulink, int32_t mic_type, lib_ulink_mic_pickup_info *answer);
/* Mute follows the pickup pattern: a record in, and a getter keyed by microphone type. */
int lib_ulink_receive_mic_mute_set_cmd(lib_ulink *ulink, const lib_ulink_mic_mute_info *request);
/* Fill the mute record for the microphone type given. */
int lib_ulink_receive_mic_mute_get_cmd(lib_ulink *ulink, int32_t mic_type, lib_ulink_mic_mute_info *answer);
/* The audio mode arrives by value. */
int lib_ulink_receive_audio_mode_set_cmd(lib_ulink *ulink, int32_t audio_mode);
/* Out value for the audio mode. */
int lib_ulink_receive_audio_mode_get_cmd(lib_ulink *ulink, int32_t *audio_mode);
/* The automatic gain control flag arrives by value. */
int lib_ulink_receive_agc_enable_set_cmd(lib_ulink *ulink, int32_t is_enable);
/* Out value for the flag. */
int lib_ulink_receive_agc_enable_get_cmd(lib_ulink *ulink, int32_t *is_enable);

/* Communication and streaming (module 6) */
int lib_ulink_receive_device_password_set_cmd(lib_ulink *ulink, const lib_ulink_device_password_info *request);
/* Verification has its own record type, distinct from the record that sets the password. */
int lib_ulink_receive_device_password_verify_set_cmd(lib_ulink *ulink,
                                                     const lib_ulink_device_password_verify_info *request);
/* The handler fills the station network record in place. */
int lib_ulink_receive_sta_net_info_get_cmd(lib_ulink *ulink, lib_ulink_sta_net_info *answer);
/* The access point record is a different type from the station record above. */
int lib_ulink_receive_ap_net_info_get_cmd(lib_ulink *ulink, lib_ulink_ap_net_info *answer);
/* Out value for the mode; the reply to our own request for it is one of the callbacks that return
   -1. */
int lib_ulink_receive_wifi_operating_mode_get_cmd(lib_ulink *ulink, int32_t *wifi_operating_mode);
/* The handler fills the country code record; the reply to our own request for it ends in the
   library. */
int lib_ulink_receive_country_code_get_cmd(lib_ulink *ulink, lib_ulink_country_code_info *answer);
/* No argument but the instance: the answer depends only on the result, zero or more for status 32. */
int lib_ulink_receive_heart_beat_get_cmd(lib_ulink *ulink);
/* The stream id written here is the value the peer later passes to stop and audio/video info
   requests for this stream. */
int lib_ulink_receive_rtmp_push_start_set_cmd(lib_ulink *ulink, const lib_ulink_head_info *head,
                                              const lib_ulink_rtmp_push_start_info *request, int32_t *rtmp_stream_id);
/* Takes the id that the start request answered with. */
int lib_ulink_receive_rtmp_push_stop_set_cmd(lib_ulink *ulink, int32_t rtmp_stream_id);
/* The argument named status is the answer record; the same push status type serves RTMP, RIST and
   RTSP. */
int lib_ulink_receive_rtmp_push_status_get_cmd(lib_ulink *ulink, lib_ulink_push_status_info *status);
/* Selects the stream by the id from the start request and fills the audio/video record for it. */
int lib_ulink_receive_rtmp_push_av_info_get_cmd(lib_ulink *ulink, int32_t rtmp_stream_id,
                                                lib_ulink_push_av_info *answer);
/* Unlike RTMP, a RIST start answers with a whole result record rather than a bare stream id. */
int lib_ulink_receive_rist_push_start_set_cmd(lib_ulink *ulink, const lib_ulink_head_info *head,
                                              const lib_ulink_rist_push_start_info *request,
                                              lib_ulink_rist_push_result_info *answer);
/* Takes the RIST stream id the peer holds from the start answer. */
int lib_ulink_receive_rist_push_stop_set_cmd(lib_ulink *ulink, int32_t rist_stream_id);
/* Fills the push status record shared with RTMP and RTSP. */
int lib_ulink_receive_rist_push_status_get_cmd(lib_ulink *ulink, lib_ulink_push_status_info *status);
/* Selects the stream by its RIST id and fills the shared audio/video record. */
int lib_ulink_receive_rist_push_av_info_get_cmd(lib_ulink *ulink, int32_t rist_stream_id,
                                                lib_ulink_push_av_info *answer);
/* The bitrate record type is shared with the RTSP bitrate setter; both get the head as well. */
int lib_ulink_receive_rist_push_video_bitrate_set_cmd(lib_ulink *ulink, const lib_ulink_head_info *head,
                                                      const lib_ulink_push_video_bitrate_info *request);
/* RTSP start also answers with a result record, its own type. */
int lib_ulink_receive_rtsp_push_start_set_cmd(lib_ulink *ulink, const lib_ulink_head_info *head,
                                              const lib_ulink_rtsp_push_start_info *request,
                                              lib_ulink_rtsp_push_result_info *answer);
/* Takes the RTSP stream id from the start answer. */
int lib_ulink_receive_rtsp_push_stop_set_cmd(lib_ulink *ulink, int32_t rtsp_stream_id);
/* Fills the push status record shared with RTMP and RIST. */
int lib_ulink_receive_rtsp_push_status_get_cmd(lib_ulink *ulink, lib_ulink_push_status_info *status);
/* Selects the stream by its RTSP id. */
int lib_ulink_receive_rtsp_push_av_info_get_cmd(lib_ulink *ulink, int32_t rtsp_stream_id,
                                                lib_ulink_push_av_info *answer);
/* The URL getter needs both the head and the stream id, and writes the URL record for that stream. */
int lib_ulink_receive_rtsp_push_url_get_cmd(lib_ulink *ulink, const lib_ulink_head_info *head,
                                            int32_t rtsp_stream_id, lib_ulink_rtsp_push_url_info *answer);
/* Same bitrate record as the RIST setter; only the protocol differs. */
int lib_ulink_receive_rtsp_push_video_bitrate_set_cmd(lib_ulink *ulink, const lib_ulink_head_info *head,
                                                      const lib_ulink_push_video_bitrate_info *request);
/* The handler fills the record of parameters a RIST push can take. */
int lib_ulink_receive_rist_push_support_param_get_cmd(lib_ulink *ulink,
                                                      lib_ulink_rist_push_support_param_info *answer);
/* Discovery gets the head, so a handler can look at the prober's packet header while it fills the
   discovery record. */
int lib_ulink_receive_device_discovery_get_cmd(lib_ulink *ulink, const lib_ulink_head_info *head,
                                               lib_ulink_device_discovery_info *answer);
/* No payload; the handler answers through its result alone. */
int lib_ulink_receive_disconnect_set_cmd(lib_ulink *ulink);
/* The sync start record is the only input; nothing is written back. */
int lib_ulink_receive_ntp_time_sync_start_set_cmd(lib_ulink *ulink,
                                                  const lib_ulink_ntp_time_sync_start_info *request);

/* Upgrade (module 9) */
int lib_ulink_receive_upgrade_device_start_set_cmd(lib_ulink *ulink);
/* The target start and target end requests both carry ic_num, so a handler can pair them by that
   number. */
int lib_ulink_receive_upgrade_target_start_set_cmd(lib_ulink *ulink, int32_t ic_num);
/* Partition start and end each carry their own record type. */
int lib_ulink_receive_upgrade_partition_start_set_cmd(lib_ulink *ulink,
                                                      const lib_ulink_upgrade_partition_start_info *request);
/* Closes the partition that the start request opened; the two records differ in type. */
int lib_ulink_receive_upgrade_partition_end_set_cmd(lib_ulink *ulink,
                                                    const lib_ulink_upgrade_partition_end_info *request);
/* Carries the same ic_num as the matching target start. */
int lib_ulink_receive_upgrade_target_end_set_cmd(lib_ulink *ulink, int32_t ic_num);
/* No payload, like the device start request. */
int lib_ulink_receive_upgrade_device_end_set_cmd(lib_ulink *ulink);
int lib_ulink_receive_upgrade_result_get_cmd(lib_ulink *ulink, lib_ulink_upgrade_result_info *answer);
/* One chunk of upgrade data: length counts the bytes at data. The declaration says nothing of
   ownership, so a handler that needs the bytes after returning must copy them. */
int lib_ulink_receive_upgrade_stream_data_set_cmd(lib_ulink *ulink, const uint8_t *data, uint32_t length);
/* Out value for the upgrade status; the result record of the getter above is a separate query. */
int lib_ulink_receive_upgrade_status_get_cmd(lib_ulink *ulink, int32_t *update_status);

/* SD card (module 10) */
int lib_ulink_receive_sdcard_info_get_cmd(lib_ulink *ulink, int32_t sdcard_id, lib_ulink_sdcard_info *answer);
/* The card is chosen by id; nothing is answered but the status. */
int lib_ulink_receive_sdcard_format_set_cmd(lib_ulink *ulink, int32_t sdcard_id);
/* The getter below answers with the same record type, so a stored setting can be echoed. */
int lib_ulink_receive_sdcard_record_param_set_cmd(lib_ulink *ulink, const lib_ulink_sdcard_record_param_info *request);
/* Fills the record parameter record the setter takes. */
int lib_ulink_receive_sdcard_record_param_get_cmd(lib_ulink *ulink, lib_ulink_sdcard_record_param_info *answer);
/* No payload; start and stop differ only in the command. */
int lib_ulink_receive_sdcard_record_start_set_cmd(lib_ulink *ulink);
/* No payload. */
int lib_ulink_receive_sdcard_record_stop_set_cmd(lib_ulink *ulink);
/* Out value: whether recording is on. */
int lib_ulink_receive_sdcard_record_status_get_cmd(lib_ulink *ulink, int32_t *is_open);
/* Out value for the card's error code. */
int lib_ulink_receive_sdcard_error_status_get_cmd(lib_ulink *ulink, int32_t *error_code);
/* Out value for the current record duration. */
int lib_ulink_receive_sdcard_record_duration_get_cmd(lib_ulink *ulink, int32_t *record_duration);
/* Fills the record of supported recording parameters. */
int lib_ulink_receive_sdcard_record_support_param_get_cmd(lib_ulink *ulink,
                                                          lib_ulink_sdcard_record_support_param_info *answer);
/* The maximum duration arrives by value; the getter below returns it through a pointer. */
int lib_ulink_receive_sdcard_record_max_duration_set_cmd(lib_ulink *ulink, int32_t max_record_duration);
/* Out value for the maximum duration. */
int lib_ulink_receive_sdcard_record_max_duration_get_cmd(lib_ulink *ulink, int32_t *max_record_duration);
/* The card is chosen by id and the count goes into the answer record. */
int lib_ulink_receive_sdcard_record_video_total_count_get_cmd(lib_ulink *ulink, int32_t sdcard_id,
                                                              lib_ulink_sdcard_video_total_count_info *answer);
/* The answer lists the entries start_index to end_index of the answer
 * record, at most LIB_ULINK_SDCARD_VIDEO_LIST_MAX of them. */
int lib_ulink_receive_sdcard_record_video_list_get_cmd(lib_ulink *ulink,
                                                       const lib_ulink_sdcard_record_video_list_info *request,
                                                       lib_ulink_sdcard_video_list *answer);
/* The delete request and its result are separate record types; the result is what the peer reads
   back. */
int lib_ulink_receive_sdcard_record_video_delete_set_cmd(lib_ulink *ulink,
                                                         const lib_ulink_sdcard_record_video_delete_info *request,
                                                         lib_ulink_sdcard_video_delete_result_info *answer);

/* ==== Reply callbacks delivered by the device layer ====================== */

/* Power (module 0) */
int lib_ulink_receive_power_manage_mode_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The getter's reply carries the value itself, where the request callback writes through a
   pointer. */
int lib_ulink_receive_power_manage_mode_get_cmd_resp(lib_ulink *ulink, int32_t power_manage_type);
/* The record is valid only during the call; copy it to keep it. */
int lib_ulink_receive_battery_level_get_cmd_resp(lib_ulink *ulink, const lib_ulink_battery_level_info *info);
/* Same lifetime rule as the battery reply. */
int lib_ulink_receive_charge_status_get_cmd_resp(lib_ulink *ulink, const lib_ulink_charge_status_info *info);
/* The value arrives directly, not in a record. */
int lib_ulink_receive_usb_insert_status_get_cmd_resp(lib_ulink *ulink, int32_t usb_insert_status);
/* The status is whatever the peer answered for our set request. */
int lib_ulink_receive_auto_shutdown_time_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Same record type as the auto shutdown setter request. */
int lib_ulink_receive_auto_shutdown_time_get_cmd_resp(lib_ulink *ulink, const lib_ulink_auto_shutdown_time_info *info);
/* Status of our setter request. */
int lib_ulink_receive_usb_auto_power_on_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The flag comes by value. */
int lib_ulink_receive_usb_auto_power_on_get_cmd_resp(lib_ulink *ulink, int32_t usb_auto_power_on_is_enable);

/* System (module 1) */
int lib_ulink_receive_chip_version_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_chip_version_info *info);
/* Read the record during the call only. */
int lib_ulink_receive_func_status_get_cmd_resp(lib_ulink *ulink, const lib_ulink_func_status_info *info);
/* Unlike the request for this command, the reply also brings the packet head. */
int lib_ulink_receive_device_basic_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *head,
                                                     const lib_ulink_device_basic_info *info);
/* The alias reply carries the head too. */
int lib_ulink_receive_device_alias_get_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *head,
                                                const lib_ulink_device_alias_info *info);
/* The identity check of a new link. */
int lib_ulink_receive_identity_verify_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The status of our factory reset request. */
int lib_ulink_receive_restore_factory_settings_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The status of our alias set. */
int lib_ulink_receive_device_alias_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The set reply brings the version status record, not a bare status. */
int lib_ulink_receive_device_version_set_cmd_resp(lib_ulink *ulink, const lib_ulink_device_version_status_info *info);
/* Same record type as the set reply above. */
int lib_ulink_receive_device_version_get_cmd_resp(lib_ulink *ulink, const lib_ulink_device_version_status_info *info);
/* The status of our mode set. */
int lib_ulink_receive_device_mode_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The mode arrives by value. */
int lib_ulink_receive_device_mode_get_cmd_resp(lib_ulink *ulink, int32_t mode_type);

/* Interaction (module 2) */
int lib_ulink_receive_led_light_switch_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The switch reply record names the light type it describes, as the request getter is keyed by
   light type. */
int lib_ulink_receive_led_light_switch_get_cmd_resp(lib_ulink *ulink, const lib_ulink_led_light_switch_info *info);
/* Our brightness set is answered with a result record of its own type, not the brightness record
   itself. */
int lib_ulink_receive_led_light_brightness_set_cmd_resp(lib_ulink *ulink,
                                                        const lib_ulink_led_light_brightness_result_info *info);
/* The brightness record as the peer reported it. */
int lib_ulink_receive_led_light_brightness_get_cmd_resp(lib_ulink *ulink,
                                                        const lib_ulink_led_light_brightness_info *info);
/* The status of our key function set. */
int lib_ulink_receive_key_short_func_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The key function reply carries the head as well as the record. */
int lib_ulink_receive_key_short_func_get_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *head,
                                                  const lib_ulink_key_short_func_info *info);
/* The status of our trigger time set. */
int lib_ulink_receive_privacy_mode_trigger_time_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The trigger time arrives by value. */
int lib_ulink_receive_privacy_mode_trigger_time_get_cmd_resp(lib_ulink *ulink, int32_t auto_privacy_mode_trigger_time);

/* Motor (module 3) */
int lib_ulink_receive_motor_position_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The answer is the current-position record, not the position record we set. */
int lib_ulink_receive_motor_position_get_cmd_resp(lib_ulink *ulink, const lib_ulink_motor_current_position_info *info);
/* The status of our relative move. */
int lib_ulink_receive_motor_relative_position_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The status of our one-key move. */
int lib_ulink_receive_move_motor_with_one_key_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The status of our default position mode set. */
int lib_ulink_receive_motor_poweron_default_pos_mode_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The whole default position record, wider than the mode we set. */
int lib_ulink_receive_motor_poweron_default_pos_mode_get_cmd_resp(lib_ulink *ulink,
                                                                  const lib_ulink_motor_default_position_info *info);

/* Image (module 4) */
int lib_ulink_receive_image_flip_switch_get_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *head,
                                                     const lib_ulink_image_flip_switch_info *info);
/* The flip set reply carries the head together with the status. */
int lib_ulink_receive_image_flip_switch_set_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *head, int32_t status);
/* The status of our power line set. */
int lib_ulink_receive_image_default_power_line_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The status of our meter mode set. */
int lib_ulink_receive_image_meter_mode_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The meter mode record as reported. */
int lib_ulink_receive_image_meter_mode_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_meter_mode_info *info);
/* Each image range pair below answers a set with a status and a get with the shared range record. */
int lib_ulink_receive_image_brightness_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Range record, valid only during the call. */
int lib_ulink_receive_image_brightness_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info);
/* Status of our contrast set. */
int lib_ulink_receive_image_contrast_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Range record for contrast. */
int lib_ulink_receive_image_contrast_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info);
/* Status of our hue set. */
int lib_ulink_receive_image_hue_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Range record for hue. */
int lib_ulink_receive_image_hue_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info);
/* Status of our saturation set. */
int lib_ulink_receive_image_saturation_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Range record for saturation. */
int lib_ulink_receive_image_saturation_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info);
/* Status of our sharpness set. */
int lib_ulink_receive_image_sharpness_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Range record for sharpness. */
int lib_ulink_receive_image_sharpness_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info);
/* Status of our white balance mode set. */
int lib_ulink_receive_image_white_balance_mode_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The mode comes by value, not as a range record. */
int lib_ulink_receive_image_white_balance_mode_get_cmd_resp(lib_ulink *ulink, int32_t white_balance_mode);
/* Status of our white balance set. */
int lib_ulink_receive_image_white_balance_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Range record for white balance. */
int lib_ulink_receive_image_white_balance_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info);
/* Status of our compensation set. */
int lib_ulink_receive_image_backlight_compensation_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Range record for backlight compensation. */
int lib_ulink_receive_image_backlight_compensation_get_cmd_resp(lib_ulink *ulink,
                                                                const lib_ulink_image_range_info *info);
/* Status of our gain set. */
int lib_ulink_receive_image_gain_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Range record for gain. */
int lib_ulink_receive_image_gain_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info);
/* Status of our exposure mode set. */
int lib_ulink_receive_image_exposure_mode_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The exposure mode comes by value. */
int lib_ulink_receive_image_exposure_mode_get_cmd_resp(lib_ulink *ulink, int32_t exposure_mode);
/* Status of our HDR set. */
int lib_ulink_receive_image_hdr_switch_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The HDR flag comes by value. */
int lib_ulink_receive_image_hdr_switch_get_cmd_resp(lib_ulink *ulink, int32_t hdr_is_open);
/* The power line value comes by value. */
int lib_ulink_receive_image_default_power_line_get_cmd_resp(lib_ulink *ulink, int32_t default_power_line);
/* Status of our exposure time set. */
int lib_ulink_receive_image_exposure_time_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Range record for exposure time. */
int lib_ulink_receive_image_exposure_time_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info);
/* Status of our restore request. */
int lib_ulink_receive_image_restore_default_params_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Status of our gesture set. */
int lib_ulink_receive_gesture_recognition_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The gesture record as reported. */
int lib_ulink_receive_gesture_recognition_get_cmd_resp(lib_ulink *ulink,
                                                       const lib_ulink_gesture_recognition_info *info);

/* Audio (module 5) */
int lib_ulink_receive_audio_gain_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The gain range record as reported. */
int lib_ulink_receive_audio_gain_get_cmd_resp(lib_ulink *ulink, const lib_ulink_audio_gain_range_info *info);
/* Status of our switch request. */
int lib_ulink_receive_microphone_switch_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The microphone in use arrives with the head. */
int lib_ulink_receive_microphone_in_use_get_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *head,
                                                     int32_t mic_type);
/* Status of our pickup set. */
int lib_ulink_receive_mic_pickup_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The pickup record as reported. */
int lib_ulink_receive_mic_pickup_get_cmd_resp(lib_ulink *ulink, const lib_ulink_mic_pickup_info *info);
/* Status of our mute set. */
int lib_ulink_receive_mic_mute_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The mute record as reported. */
int lib_ulink_receive_mic_mute_get_cmd_resp(lib_ulink *ulink, const lib_ulink_mic_mute_info *info);
/* Status of our audio mode set. */
int lib_ulink_receive_audio_mode_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The audio mode comes by value. */
int lib_ulink_receive_audio_mode_get_cmd_resp(lib_ulink *ulink, int32_t audio_mode);
/* Status of our gain control set. */
int lib_ulink_receive_agc_enable_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The flag comes by value. */
int lib_ulink_receive_agc_enable_get_cmd_resp(lib_ulink *ulink, int32_t is_enable);

/* Communication and streaming (module 6) */
int lib_ulink_receive_sta_net_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_sta_net_info *info);
/* The access point record, valid only during the call. */
int lib_ulink_receive_ap_net_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_ap_net_info *info);
/* The heartbeat of a link; the payload is not looked at. */
int lib_ulink_receive_heart_beat_get_cmd_resp(lib_ulink *ulink);
/* Our start request is answered with a result record, whereas the matching request callback
   answers with a bare stream id. */
int lib_ulink_receive_rtmp_push_start_set_cmd_resp(lib_ulink *ulink, const lib_ulink_rtmp_push_result_info *info);
/* Status of our RTMP stop. */
int lib_ulink_receive_rtmp_push_stop_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Push status record for RTMP. */
int lib_ulink_receive_rtmp_push_status_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_status_info *info);
/* Audio/video record for an RTMP stream. */
int lib_ulink_receive_rtmp_push_av_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_av_info *info);
/* The RIST result record, the same type the request callback fills. */
int lib_ulink_receive_rist_push_start_set_cmd_resp(lib_ulink *ulink, const lib_ulink_rist_push_result_info *info);
/* Status of our RIST stop. */
int lib_ulink_receive_rist_push_stop_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Push status record for RIST. */
int lib_ulink_receive_rist_push_status_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_status_info *info);
/* Audio/video record for a RIST stream. */
int lib_ulink_receive_rist_push_av_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_av_info *info);
/* Status of our RIST bitrate set. */
int lib_ulink_receive_rist_push_video_bitrate_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The RTSP result record, the same type the request callback fills. */
int lib_ulink_receive_rtsp_push_start_set_cmd_resp(lib_ulink *ulink, const lib_ulink_rtsp_push_result_info *info);
/* Status of our RTSP stop. */
int lib_ulink_receive_rtsp_push_stop_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Push status record for RTSP. */
int lib_ulink_receive_rtsp_push_status_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_status_info *info);
/* Audio/video record for an RTSP stream. */
int lib_ulink_receive_rtsp_push_av_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_av_info *info);
/* The URL record of an RTSP stream. */
int lib_ulink_receive_rtsp_push_url_get_cmd_resp(lib_ulink *ulink, const lib_ulink_rtsp_push_url_info *info);
/* Status of our RTSP bitrate set. */
int lib_ulink_receive_rtsp_push_video_bitrate_set_cmd_resp(lib_ulink *ulink, int32_t status);
int lib_ulink_receive_rist_push_support_param_get_cmd_resp(lib_ulink *ulink,
                                                           const lib_ulink_rist_push_support_param_info *info);
/* A device that answered a discovery probe; -1 for a null record. */
int lib_ulink_receive_device_discovery_get_cmd_resp(lib_ulink *ulink, const lib_ulink_device_discovery_info *info);
/* Status of our disconnect request. */
int lib_ulink_receive_disconnect_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Status of our time sync start. */
int lib_ulink_receive_ntp_time_sync_start_set_cmd_resp(lib_ulink *ulink, int32_t status);

/* SD card (module 10) */
int lib_ulink_receive_sdcard_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_sdcard_info *info);
/* Status of our format request. */
int lib_ulink_receive_sdcard_format_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Status of our record parameter set. */
int lib_ulink_receive_sdcard_record_param_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The record parameter record as reported. */
int lib_ulink_receive_sdcard_record_param_get_cmd_resp(lib_ulink *ulink, const lib_ulink_sdcard_record_param_info *info);
/* Status of our start request. */
int lib_ulink_receive_sdcard_record_start_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Status of our stop request. */
int lib_ulink_receive_sdcard_record_stop_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Whether recording is on, by value. */
int lib_ulink_receive_sdcard_record_status_get_cmd_resp(lib_ulink *ulink, int32_t is_open);
/* The card error code, by value. */
int lib_ulink_receive_sdcard_error_status_get_cmd_resp(lib_ulink *ulink, int32_t error_code);
/* The current duration, by value. */
int lib_ulink_receive_sdcard_record_duration_get_cmd_resp(lib_ulink *ulink, int32_t record_duration);
/* The supported parameter record as reported. */
int lib_ulink_receive_sdcard_record_support_param_get_cmd_resp(lib_ulink *ulink,
                                                               const lib_ulink_sdcard_record_support_param_info *info);
/* Status of our maximum duration set. */
int lib_ulink_receive_sdcard_record_max_duration_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The maximum duration, by value. */
int lib_ulink_receive_sdcard_record_max_duration_get_cmd_resp(lib_ulink *ulink, int32_t max_record_duration);

/* ==== Reply callbacks that deliver nothing (kept by the library) ========= */

/* These return -1. */
int lib_ulink_receive_interaction_switch_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The interaction switch replies, set and get, both end here with -1. */
int lib_ulink_receive_interaction_switch_get_cmd_resp(lib_ulink *ulink, int32_t is_open);
/* The reply to a whole image parameter set ends here. */
int lib_ulink_receive_image_params_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The operating mode our request asked for is not delivered. */
int lib_ulink_receive_wifi_operating_mode_get_cmd_resp(lib_ulink *ulink, int32_t wifi_operating_mode);

/* These return 0. */
int lib_ulink_receive_device_password_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Password and verify replies both end here. */
int lib_ulink_receive_device_password_verify_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The country code record is not delivered. */
int lib_ulink_receive_country_code_get_cmd_resp(lib_ulink *ulink, const lib_ulink_country_code_info *info);
/* Every upgrade reply from here to the status getter ends in the library, so a program learns
   nothing of an upgrade's progress through these callbacks. */
int lib_ulink_receive_upgrade_device_start_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Status of a target start, dropped. */
int lib_ulink_receive_upgrade_target_start_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Status of a partition start, dropped. */
int lib_ulink_receive_upgrade_partition_start_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Status of a partition end, dropped. */
int lib_ulink_receive_upgrade_partition_end_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Status of a target end, dropped. */
int lib_ulink_receive_upgrade_target_end_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* Status of a device end, dropped. */
int lib_ulink_receive_upgrade_device_end_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The upgrade result record is not delivered. */
int lib_ulink_receive_upgrade_result_get_cmd_resp(lib_ulink *ulink, const lib_ulink_upgrade_result_info *info);
/* The status of each data chunk is dropped. */
int lib_ulink_receive_upgrade_stream_data_set_cmd_resp(lib_ulink *ulink, int32_t status);
/* The upgrade status value is dropped. */
int lib_ulink_receive_upgrade_status_get_cmd_resp(lib_ulink *ulink, int32_t update_status);
/* The video count record is not delivered. */
int lib_ulink_receive_sdcard_record_video_total_count_get_cmd_resp(lib_ulink *ulink,
                                                                   const lib_ulink_sdcard_video_total_count_info *info);
/* The same list type the request callback answers with; not delivered. */
int lib_ulink_receive_sdcard_record_video_list_get_cmd_resp(lib_ulink *ulink, const lib_ulink_sdcard_video_list *info);
/* The delete result record is not delivered. */
int lib_ulink_receive_sdcard_record_video_delete_set_cmd_resp(lib_ulink *ulink,
                                                              const lib_ulink_sdcard_video_delete_result_info *info);

#ifdef __cplusplus
}
#endif

#endif /* LIB_ULINK_RECEIVE_CMD_H */
