/*
 * Reply callbacks for a program that links the link library without the
 * device layer: every reply is dropped. Link either this library or the
 * device layer, never both.
 */
#include <stddef.h>

#include "lib_ulink_receive_cmd.h"

/* The status argument is never read; the result depends on ulink alone, 0 for a non-null handle
   and -1 for null, so a failed status from the device gives the same return as a successful one. */
int lib_ulink_receive_power_manage_mode_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    /* The handle is only compared with NULL and never dereferenced, so any non-null pointer yields
       0, whatever state the link it points to is in. */
    return ulink != NULL ? 0 : -1;
}
/* A get reply delivers its value as power_manage_type. The cast to void discards it and only keeps
   the compiler from warning about an unused parameter. */
int lib_ulink_receive_power_manage_mode_get_cmd_resp(lib_ulink *ulink, int32_t power_manage_type)
{
    (void)power_manage_type;
    return ulink != NULL ? 0 : -1;
}
/* info may be NULL and the call still returns 0 for a non-null ulink, because the pointer is never
   dereferenced. The same holds for every record-taking reply in this file. */
int lib_ulink_receive_battery_level_get_cmd_resp(lib_ulink *ulink, const lib_ulink_battery_level_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
/* Nothing from the charge record is copied or kept, so the caller's info may go out of scope as
   soon as this returns. */
int lib_ulink_receive_charge_status_get_cmd_resp(lib_ulink *ulink, const lib_ulink_charge_status_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
/* The insert status arrives as a plain int32_t, not a record. Any value, negative ones included,
   gives the same result. */
int lib_ulink_receive_usb_insert_status_get_cmd_resp(lib_ulink *ulink, int32_t usb_insert_status)
{
    (void)usb_insert_status;
    return ulink != NULL ? 0 : -1;
}
/* Each set reply here that takes a single status follows one pattern: ignore the status and report
   only the outcome of the handle check. */
int lib_ulink_receive_auto_shutdown_time_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The shutdown-time get reply takes a record pointer, while its set reply above takes only a
   status; both are ignored alike. */
int lib_ulink_receive_auto_shutdown_time_get_cmd_resp(lib_ulink *ulink, const lib_ulink_auto_shutdown_time_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_usb_auto_power_on_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The enable flag is ignored, so a reply of 0 and a reply of 1 return the same code. */
int lib_ulink_receive_usb_auto_power_on_get_cmd_resp(lib_ulink *ulink, int32_t usb_auto_power_on_is_enable)
{
    (void)usb_auto_power_on_is_enable;
    return ulink != NULL ? 0 : -1;
}
/* Chip version and function status replies each take a const record. Neither record is read, so
   their contents never affect the return. */
int lib_ulink_receive_chip_version_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_chip_version_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_func_status_get_cmd_resp(lib_ulink *ulink, const lib_ulink_func_status_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
/* This reply takes a head record as well as a body. Both are ignored, and a null head is accepted
   just as a null info is, so only ulink decides the result. */
int lib_ulink_receive_device_basic_info_get_cmd_resp(lib_ulink *ulink,
                                                     const lib_ulink_head_info *head,
                                                     const lib_ulink_device_basic_info *info)
{
    (void)head; (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_device_alias_get_cmd_resp(lib_ulink *ulink,
                                                const lib_ulink_head_info *head,
                                                const lib_ulink_device_alias_info *info)
{
    (void)head; (void)info;
    return ulink != NULL ? 0 : -1;
}
/* The verification outcome is not acted on. A status reporting failure still returns 0 as long as
   ulink is set. */
int lib_ulink_receive_identity_verify_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The caller gets no sign of the device's factory-reset result beyond the handle check. */
int lib_ulink_receive_restore_factory_settings_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_device_alias_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* Unlike most set replies, the version set reply carries a record rather than a status; the get
   reply below uses the same record type, and both are ignored. */
int lib_ulink_receive_device_version_set_cmd_resp(lib_ulink *ulink, const lib_ulink_device_version_status_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_device_version_get_cmd_resp(lib_ulink *ulink, const lib_ulink_device_version_status_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_device_mode_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The mode arrives as a bare int32_t; no range is checked because the value is never used. */
int lib_ulink_receive_device_mode_get_cmd_resp(lib_ulink *ulink, int32_t mode_type)
{
    (void)mode_type;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_led_light_switch_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_led_light_switch_get_cmd_resp(lib_ulink *ulink, const lib_ulink_led_light_switch_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
/* The brightness set reply takes a result record type that differs from the get reply's record
   type below. Neither is dereferenced. */
int lib_ulink_receive_led_light_brightness_set_cmd_resp(lib_ulink *ulink,
                                                        const lib_ulink_led_light_brightness_result_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_led_light_brightness_get_cmd_resp(lib_ulink *ulink,
                                                        const lib_ulink_led_light_brightness_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_key_short_func_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The key-function get reply, like the device info and alias replies, takes a head plus a record;
   both are ignored. */
int lib_ulink_receive_key_short_func_get_cmd_resp(lib_ulink *ulink,
                                                  const lib_ulink_head_info *head,
                                                  const lib_ulink_key_short_func_info *info)
{
    (void)head; (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_privacy_mode_trigger_time_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The trigger time is taken as an int32_t and dropped without any check. */
int lib_ulink_receive_privacy_mode_trigger_time_get_cmd_resp(lib_ulink *ulink, int32_t auto_privacy_mode_trigger_time)
{
    (void)auto_privacy_mode_trigger_time;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_motor_position_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The current-position record for the motor is ignored. The set replies around it take only a
   status. */
int lib_ulink_receive_motor_position_get_cmd_resp(lib_ulink *ulink, const lib_ulink_motor_current_position_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_motor_relative_position_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_move_motor_with_one_key_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_motor_poweron_default_pos_mode_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_motor_poweron_default_pos_mode_get_cmd_resp(lib_ulink *ulink,
    const lib_ulink_motor_default_position_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
/* The flip get reply takes head and record, and the set reply below takes head plus a status int.
   All of them are ignored. */
int lib_ulink_receive_image_flip_switch_get_cmd_resp(lib_ulink *ulink,
                                                     const lib_ulink_head_info *head,
                                                     const lib_ulink_image_flip_switch_info *info)
{
    (void)head; (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_flip_switch_set_cmd_resp(lib_ulink *ulink,
                                                     const lib_ulink_head_info *head, int32_t status)
{
    (void)head; (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_default_power_line_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_meter_mode_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_meter_mode_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_meter_mode_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_brightness_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The brightness, contrast, hue, saturation, sharpness, white balance, backlight compensation,
   gain and exposure time get replies all take the same lib_ulink_image_range_info type, and each
   one ignores it in the same way. */
int lib_ulink_receive_image_brightness_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_contrast_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_contrast_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_hue_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_hue_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_saturation_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_saturation_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_sharpness_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_sharpness_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_white_balance_mode_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The white balance mode get reply gets a bare int, unlike the white balance value get reply
   further on, which gets a range record. */
int lib_ulink_receive_image_white_balance_mode_get_cmd_resp(lib_ulink *ulink, int32_t white_balance_mode)
{
    (void)white_balance_mode;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_white_balance_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_white_balance_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_backlight_compensation_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_backlight_compensation_get_cmd_resp(lib_ulink *ulink,
    const lib_ulink_image_range_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_gain_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_gain_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_exposure_mode_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_exposure_mode_get_cmd_resp(lib_ulink *ulink, int32_t exposure_mode)
{
    (void)exposure_mode;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_hdr_switch_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The HDR state flag is discarded. 0 and non-zero give the same return. */
int lib_ulink_receive_image_hdr_switch_get_cmd_resp(lib_ulink *ulink, int32_t hdr_is_open)
{
    (void)hdr_is_open;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_default_power_line_get_cmd_resp(lib_ulink *ulink, int32_t default_power_line)
{
    (void)default_power_line;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_exposure_time_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_exposure_time_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_image_restore_default_params_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_gesture_recognition_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_gesture_recognition_get_cmd_resp(lib_ulink *ulink,
                                                       const lib_ulink_gesture_recognition_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
/* The audio gain get reply takes a range record of its own type, separate from the image range
   record. */
int lib_ulink_receive_audio_gain_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_audio_gain_get_cmd_resp(lib_ulink *ulink, const lib_ulink_audio_gain_range_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_microphone_switch_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* This reply carries a head and the microphone type as an int. Both are discarded. */
int lib_ulink_receive_microphone_in_use_get_cmd_resp(lib_ulink *ulink,
                                                     const lib_ulink_head_info *head, int32_t mic_type)
{
    (void)head; (void)mic_type;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_mic_pickup_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_mic_pickup_get_cmd_resp(lib_ulink *ulink, const lib_ulink_mic_pickup_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_mic_mute_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_mic_mute_get_cmd_resp(lib_ulink *ulink, const lib_ulink_mic_mute_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_audio_mode_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_audio_mode_get_cmd_resp(lib_ulink *ulink, int32_t audio_mode)
{
    (void)audio_mode;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_agc_enable_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_agc_enable_get_cmd_resp(lib_ulink *ulink, int32_t is_enable)
{
    (void)is_enable;
    return ulink != NULL ? 0 : -1;
}
/* The station and access-point network replies each take their own record type. Neither is read. */
int lib_ulink_receive_sta_net_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_sta_net_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_ap_net_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_ap_net_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
/* The heartbeat reply has no payload parameter, so the handle check is its whole body. */
int lib_ulink_receive_heart_beat_get_cmd_resp(lib_ulink *ulink)
{
    
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rtmp_push_start_set_cmd_resp(lib_ulink *ulink, const lib_ulink_rtmp_push_result_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rtmp_push_stop_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The RTMP, RIST and RTSP status get replies share lib_ulink_push_status_info, and their AV info
   replies share lib_ulink_push_av_info. Every one is ignored alike. */
int lib_ulink_receive_rtmp_push_status_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_status_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rtmp_push_av_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_av_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rist_push_start_set_cmd_resp(lib_ulink *ulink, const lib_ulink_rist_push_result_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rist_push_stop_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rist_push_status_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_status_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rist_push_av_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_av_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rist_push_video_bitrate_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rtsp_push_start_set_cmd_resp(lib_ulink *ulink, const lib_ulink_rtsp_push_result_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rtsp_push_stop_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rtsp_push_status_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_status_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rtsp_push_av_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_push_av_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
/* The RTSP URL reply record is not read, so no string inside it is touched. */
int lib_ulink_receive_rtsp_push_url_get_cmd_resp(lib_ulink *ulink, const lib_ulink_rtsp_push_url_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rtsp_push_video_bitrate_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_rist_push_support_param_get_cmd_resp(lib_ulink *ulink,
                                                           const lib_ulink_rist_push_support_param_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
/* The discovery record is dropped, so nothing learned from the reply is stored. */
int lib_ulink_receive_device_discovery_get_cmd_resp(lib_ulink *ulink, const lib_ulink_device_discovery_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_disconnect_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_ntp_time_sync_start_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The card info record is ignored. The format, record-param and start/stop set replies that follow
   take only a status. */
int lib_ulink_receive_sdcard_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_sdcard_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_sdcard_format_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_sdcard_record_param_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_sdcard_record_param_get_cmd_resp(lib_ulink *ulink,
                                                       const lib_ulink_sdcard_record_param_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_sdcard_record_start_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_sdcard_record_stop_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_sdcard_record_status_get_cmd_resp(lib_ulink *ulink, int32_t is_open)
{
    (void)is_open;
    return ulink != NULL ? 0 : -1;
}
/* The card error code is discarded, so no error reported here reaches the caller through the
   return. */
int lib_ulink_receive_sdcard_error_status_get_cmd_resp(lib_ulink *ulink, int32_t error_code)
{
    (void)error_code;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_sdcard_record_duration_get_cmd_resp(lib_ulink *ulink, int32_t record_duration)
{
    (void)record_duration;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_sdcard_record_support_param_get_cmd_resp(lib_ulink *ulink,
    const lib_ulink_sdcard_record_support_param_info *info)
{
    (void)info;
    return ulink != NULL ? 0 : -1;
}
int lib_ulink_receive_sdcard_record_max_duration_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)status;
    return ulink != NULL ? 0 : -1;
}
/* The maximum duration is ignored, just as the current duration is in the reply above. */
int lib_ulink_receive_sdcard_record_max_duration_get_cmd_resp(lib_ulink *ulink, int32_t max_record_duration)
{
    (void)max_record_duration;
    return ulink != NULL ? 0 : -1;
}
