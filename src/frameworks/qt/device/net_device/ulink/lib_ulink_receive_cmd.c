/*
 * The receive callbacks the library keeps: the peer's requests, which the
 * program does not serve, and the replies nobody uses.
 *
 * A request callback leaves its records untouched; its fixed result decides
 * the status of the answer. Power, upgrade, SD card, group 0 of the system
 * module and most of communication take a request as done (0); the device
 * mode, interaction, motor, image and audio modules, and the network
 * information and Wi-Fi mode queries, refuse it (-1).
 */
#include "lib_ulink_receive_cmd.h"

/* ==== Requests of the peer ==== */

/* ---- Power (module 0) ---- */

int lib_ulink_receive_power_manage_mode_set_cmd(lib_ulink *ulink, int32_t power_manage_type)
{
    (void)ulink; (void)power_manage_type;
    return 0;
}

/* Leaves *power_manage_type unwritten, so the value it holds on return is whatever it held on
   entry. A null pointer causes no fault here, because the pointer is never dereferenced. */
int lib_ulink_receive_power_manage_mode_get_cmd(lib_ulink *ulink, int32_t *power_manage_type)
{
    (void)ulink; (void)power_manage_type;
    /* Nothing is read from any stored power mode. This get does not echo a value given to the set
       callback above, since that callback keeps nothing. */
    return 0;
}

/* The battery answer record keeps the field values it came in with, and a null answer is accepted
   because nothing dereferences it. */
int lib_ulink_receive_battery_level_get_cmd(lib_ulink *ulink, lib_ulink_battery_level_info *answer)
{
    (void)ulink; (void)answer;
    /* The result depends on no battery reading, so repeated queries give the same result every
       time. */
    return 0;
}

/* The charge status answer is left untouched, with no field written. Callers get whatever the
   record held before the call. */
int lib_ulink_receive_charge_status_get_cmd(lib_ulink *ulink, lib_ulink_charge_status_info *answer)
{
    (void)ulink; (void)answer;
    return 0;
}

/* Reads no USB state and writes nothing through usb_insert_status. The outcome is the same whether
   the pointer is valid or null. */
int lib_ulink_receive_usb_insert_status_get_cmd(lib_ulink *ulink, int32_t *usb_insert_status)
{
    (void)ulink; (void)usb_insert_status;
    return 0;
}

/* The requested shutdown time is not stored. Setting it to 30, say, and then calling the matching
   get leaves the get's answer untouched rather than holding 30. */
int lib_ulink_receive_auto_shutdown_time_set_cmd(lib_ulink *ulink, const lib_ulink_auto_shutdown_time_info *request)
{
    (void)ulink; (void)request;
    /* Any request contents are taken as done, including fields the other side would treat as out
       of range, since none are checked. */
    return 0;
}

/* The answer record is not filled, so no shutdown time set earlier can appear here. The set and
   get callbacks share no state. */
int lib_ulink_receive_auto_shutdown_time_get_cmd(lib_ulink *ulink, lib_ulink_auto_shutdown_time_info *answer)
{
    (void)ulink; (void)answer;
    return 0;
}

/* Any int32_t is accepted as the enable flag, such as 0, 1 or 42. None is kept, so the matching
   get cannot report it back. */
int lib_ulink_receive_usb_auto_power_on_set_cmd(lib_ulink *ulink, int32_t usb_auto_power_on_is_enable)
{
    (void)ulink; (void)usb_auto_power_on_is_enable;
    return 0;
}

/* *usb_auto_power_on_is_enable keeps its entry value. No earlier set is reflected, because no
   callback in this group stores anything. */
int lib_ulink_receive_usb_auto_power_on_get_cmd(lib_ulink *ulink, int32_t *usb_auto_power_on_is_enable)
{
    (void)ulink; (void)usb_auto_power_on_is_enable;
    return 0;
}

/* ---- System (module 1) ---- */

int lib_ulink_receive_chip_version_info_get_cmd(lib_ulink *ulink, lib_ulink_chip_version_info *answer)
{
    (void)ulink; (void)answer;
    /* The chip version answer is left as handed in, so no version text is written into it here. */
    return 0;
}

/* The function status answer record stays unchanged, with every field keeping its entry value. */
int lib_ulink_receive_func_status_get_cmd(lib_ulink *ulink, lib_ulink_func_status_info *answer)
{
    (void)ulink; (void)answer;
    return 0;
}

/* Basic device info is not gathered, and the answer record is neither cleared nor filled. */
int lib_ulink_receive_device_basic_info_get_cmd(lib_ulink *ulink, lib_ulink_device_basic_info *answer)
{
    (void)ulink; (void)answer;
    /* Taken as done even though answer carries nothing new, so the peer gets a success status with
       unchanged contents. */
    return 0;
}

/* Reads no stored alias, so an alias sent through the alias set callback never shows up in this
   answer. */
int lib_ulink_receive_device_alias_get_cmd(lib_ulink *ulink, lib_ulink_device_alias_info *answer)
{
    (void)ulink; (void)answer;
    return 0;
}

/* Both head and request are ignored. Any identity payload, matching or not, gives the same 0, so
   no verification takes place in this callback. */
int lib_ulink_receive_identity_verify_set_cmd(lib_ulink *ulink,
                                              const lib_ulink_head_info *head,
                                              const lib_ulink_identity_verify_info *request)
{
    (void)ulink; (void)head; (void)request;
    return 0;
}

/* No settings are reset here, because the callback holds no state to restore, and the result does
   not depend on the device. */
int lib_ulink_receive_restore_factory_settings_set_cmd(lib_ulink *ulink)
{
    (void)ulink;
    return 0;
}

/* The alias request is dropped. A following alias get leaves its answer untouched, so the new
   alias cannot be read back through it. */
int lib_ulink_receive_device_alias_set_cmd(lib_ulink *ulink, const lib_ulink_device_alias_info *request)
{
    (void)ulink; (void)request;
    return 0;
}

/* device_version is never read, so no length limit or terminator rule is enforced here. The status
   answer is not written either. */
int lib_ulink_receive_device_version_set_cmd(lib_ulink *ulink,
                                             const char *device_version,
                                             lib_ulink_device_version_status_info *answer)
{
    (void)ulink; (void)device_version; (void)answer;
    /* Every version string, including an empty one, is taken as done with the same 0. */
    return 0;
}

/* The version status answer is not filled, whatever version set was called before. */
int lib_ulink_receive_device_version_get_cmd(lib_ulink *ulink, lib_ulink_device_version_status_info *answer)
{
    (void)ulink; (void)answer;
    return 0;
}

/* Device mode is the only part of the system group that returns -1. Changing it to 0 would mark
   mode requests done while still storing no mode_type. */
int lib_ulink_receive_device_mode_set_cmd(lib_ulink *ulink, int32_t mode_type)
{
    (void)ulink; (void)mode_type;
    return -1;
}

/* *mode_type is left unwritten. Together with the -1 result, the get and the set stay consistent
   in refusing mode requests. */
int lib_ulink_receive_device_mode_get_cmd(lib_ulink *ulink, int32_t *mode_type)
{
    (void)ulink; (void)mode_type;
    return -1;
}

/* ---- Interaction (module 2) ---- */

int lib_ulink_receive_led_light_switch_set_cmd(lib_ulink *ulink, const lib_ulink_led_light_switch_info *request)
{
    (void)ulink; (void)request;
    return -1;
}

/* led_light_type selects nothing here: every type, known or not, gives the same -1, and answer is
   not filled. */
int lib_ulink_receive_led_light_switch_get_cmd(lib_ulink *ulink,
                                               int32_t led_light_type, lib_ulink_led_light_switch_info *answer)
{
    (void)ulink; (void)led_light_type; (void)answer;
    return -1;
}

/* The brightness request is not read. Any brightness value is refused in the same way, with no
   range check taking part. */
int lib_ulink_receive_led_light_brightness_set_cmd(lib_ulink *ulink,
                                                   const lib_ulink_led_light_brightness_info *request)
{
    (void)ulink; (void)request;
    return -1;
}

/* The answer record is untouched for every led_light_type. */
int lib_ulink_receive_led_light_brightness_get_cmd(lib_ulink *ulink,
                                                   int32_t led_light_type,
                                                   lib_ulink_led_light_brightness_info *answer)
{
    (void)ulink; (void)led_light_type; (void)answer;
    return -1;
}

/* is_open is not examined, so opening (1) and closing (0) both end in the same refusal. */
int lib_ulink_receive_interaction_switch_set_cmd(lib_ulink *ulink, int32_t is_open)
{
    (void)ulink; (void)is_open;
    return -1;
}

/* *is_open keeps its entry value. The interaction switch response callback further down is refused
   likewise. */
int lib_ulink_receive_interaction_switch_get_cmd(lib_ulink *ulink, int32_t *is_open)
{
    (void)ulink; (void)is_open;
    return -1;
}

/* The key function request is refused before any field is looked at, so malformed and well-formed
   requests cannot be told apart. */
int lib_ulink_receive_key_short_func_set_cmd(lib_ulink *ulink, const lib_ulink_key_short_func_info *request)
{
    (void)ulink; (void)request;
    return -1;
}

/* key_type is ignored, and the answer record keeps whatever it held on entry. */
int lib_ulink_receive_key_short_func_get_cmd(lib_ulink *ulink,
                                             int32_t key_type, lib_ulink_key_short_func_info *answer)
{
    (void)ulink; (void)key_type; (void)answer;
    return -1;
}

/* Any trigger time is refused, including 0 and negative values, because nothing compares it
   against a range. */
int lib_ulink_receive_privacy_mode_trigger_time_set_cmd(lib_ulink *ulink, int32_t auto_privacy_mode_trigger_time)
{
    (void)ulink; (void)auto_privacy_mode_trigger_time;
    return -1;
}

/* *auto_privacy_mode_trigger_time is never written. */
int lib_ulink_receive_privacy_mode_trigger_time_get_cmd(lib_ulink *ulink, int32_t *auto_privacy_mode_trigger_time)
{
    (void)ulink; (void)auto_privacy_mode_trigger_time;
    return -1;
}

/* ---- Motor (module 3) ---- */

int lib_ulink_receive_motor_position_set_cmd(lib_ulink *ulink, const lib_ulink_motor_position_info *request)
{
    (void)ulink; (void)request;
    /* No motor is moved and the target position is not read. Each motor request in this group ends
       in -1. */
    return -1;
}

/* motor_type selects nothing, so the current position answer stays unfilled for every motor. */
int lib_ulink_receive_motor_position_get_cmd(lib_ulink *ulink,
                                             int32_t motor_type, lib_ulink_motor_current_position_info *answer)
{
    (void)ulink; (void)motor_type; (void)answer;
    return -1;
}

/* A relative move request is refused without its offset being read, so a zero offset and a large
   one behave alike. */
int lib_ulink_receive_motor_relative_position_set_cmd(lib_ulink *ulink,
                                                      const lib_ulink_motor_relative_position_info *request)
{
    (void)ulink; (void)request;
    return -1;
}

/* The one-key move request is not read and no motor is commanded. */
int lib_ulink_receive_move_motor_with_one_key_set_cmd(lib_ulink *ulink,
                                                      const lib_ulink_move_motor_with_one_key_info *request)
{
    (void)ulink; (void)request;
    return -1;
}

/* default_position_mode is not kept, so the get counterpart has nothing it could return. */
int lib_ulink_receive_motor_poweron_default_pos_mode_set_cmd(lib_ulink *ulink, int32_t default_position_mode)
{
    (void)ulink; (void)default_position_mode;
    return -1;
}

/* The default position answer record is left with its entry values. */
int lib_ulink_receive_motor_poweron_default_pos_mode_get_cmd(lib_ulink *ulink,
    lib_ulink_motor_default_position_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

/* ---- Image (module 4) ---- */

int lib_ulink_receive_image_flip_switch_get_cmd(lib_ulink *ulink,
                                                const lib_ulink_head_info *head,
                                                lib_ulink_image_flip_switch_info *answer)
{
    (void)ulink; (void)head; (void)answer;
    /* head is ignored along with the rest. The flip switch answer is not written. */
    return -1;
}

/* Flip settings are refused without being read, so every flip combination behaves the same. */
int lib_ulink_receive_image_flip_switch_set_cmd(lib_ulink *ulink, const lib_ulink_image_flip_switch_info *request)
{
    (void)ulink; (void)request;
    return -1;
}

/* The default power line set and get keep no shared value. Their order in the file does not
   matter, since neither touches state. */
int lib_ulink_receive_image_default_power_line_set_cmd(lib_ulink *ulink, int32_t default_power_line)
{
    (void)ulink; (void)default_power_line;
    return -1;
}

/* The meter mode request is refused unread, and its get below leaves the answer untouched. */
int lib_ulink_receive_image_meter_mode_set_cmd(lib_ulink *ulink, const lib_ulink_image_meter_mode_info *request)
{
    (void)ulink; (void)request;
    return -1;
}

int lib_ulink_receive_image_meter_mode_get_cmd(lib_ulink *ulink, lib_ulink_image_meter_mode_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

/* Image range setters such as brightness, contrast, hue, saturation and sharpness all refuse every
   value, so a value of 0, 50 or 255 gives the same -1. */
int lib_ulink_receive_image_brightness_set_cmd(lib_ulink *ulink, int32_t brightness)
{
    (void)ulink; (void)brightness;
    return -1;
}

/* Range getters in this group leave the lib_ulink_image_range_info answer unfilled, so no minimum,
   maximum or current value is supplied. */
int lib_ulink_receive_image_brightness_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

int lib_ulink_receive_image_contrast_set_cmd(lib_ulink *ulink, int32_t contrast)
{
    (void)ulink; (void)contrast;
    return -1;
}

int lib_ulink_receive_image_contrast_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

int lib_ulink_receive_image_hue_set_cmd(lib_ulink *ulink, int32_t hue)
{
    (void)ulink; (void)hue;
    return -1;
}

int lib_ulink_receive_image_hue_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

int lib_ulink_receive_image_saturation_set_cmd(lib_ulink *ulink, int32_t saturation)
{
    (void)ulink; (void)saturation;
    return -1;
}

int lib_ulink_receive_image_saturation_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

int lib_ulink_receive_image_sharpness_set_cmd(lib_ulink *ulink, int32_t sharpness)
{
    (void)ulink; (void)sharpness;
    return -1;
}

int lib_ulink_receive_image_sharpness_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

/* white_balance_mode is ignored, so auto and manual modes, whatever their codes, are refused
   alike. */
int lib_ulink_receive_image_white_balance_mode_set_cmd(lib_ulink *ulink, int32_t white_balance_mode)
{
    (void)ulink; (void)white_balance_mode;
    return -1;
}

int lib_ulink_receive_image_white_balance_mode_get_cmd(lib_ulink *ulink, int32_t *white_balance_mode)
{
    (void)ulink; (void)white_balance_mode;
    return -1;
}

int lib_ulink_receive_image_white_balance_set_cmd(lib_ulink *ulink, int32_t white_balance)
{
    (void)ulink; (void)white_balance;
    return -1;
}

/* The white balance range answer is untouched. */
int lib_ulink_receive_image_white_balance_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

int lib_ulink_receive_image_backlight_compensation_set_cmd(lib_ulink *ulink, int32_t backlight_compensation)
{
    (void)ulink; (void)backlight_compensation;
    return -1;
}

int lib_ulink_receive_image_backlight_compensation_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

/* Any gain value is refused, and the gain getter below does not report a range for it. */
int lib_ulink_receive_image_gain_set_cmd(lib_ulink *ulink, int32_t gain)
{
    (void)ulink; (void)gain;
    return -1;
}

int lib_ulink_receive_image_gain_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

/* The exposure mode set and the exposure time set keep no state, so no pairing between mode and
   time is enforced. */
int lib_ulink_receive_image_exposure_mode_set_cmd(lib_ulink *ulink, int32_t exposure_mode)
{
    (void)ulink; (void)exposure_mode;
    return -1;
}

int lib_ulink_receive_image_exposure_mode_get_cmd(lib_ulink *ulink, int32_t *exposure_mode)
{
    (void)ulink; (void)exposure_mode;
    return -1;
}

/* hdr_is_open is not read, so enabling and disabling HDR both end in -1. */
int lib_ulink_receive_image_hdr_switch_set_cmd(lib_ulink *ulink, int32_t hdr_is_open)
{
    (void)ulink; (void)hdr_is_open;
    return -1;
}

int lib_ulink_receive_image_hdr_switch_get_cmd(lib_ulink *ulink, int32_t *hdr_is_open)
{
    (void)ulink; (void)hdr_is_open;
    return -1;
}

/* *default_power_line is never written, so a caller reading it after this call sees its own entry
   value. */
int lib_ulink_receive_image_default_power_line_get_cmd(lib_ulink *ulink, int32_t *default_power_line)
{
    (void)ulink; (void)default_power_line;
    return -1;
}

int lib_ulink_receive_image_exposure_time_set_cmd(lib_ulink *ulink, int32_t exposure_time)
{
    (void)ulink; (void)exposure_time;
    return -1;
}

/* The exposure time range answer is not filled. */
int lib_ulink_receive_image_exposure_time_get_cmd(lib_ulink *ulink, lib_ulink_image_range_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

/* No image parameters are kept here, so there is nothing to restore, and the request is refused. */
int lib_ulink_receive_image_restore_default_params_set_cmd(lib_ulink *ulink)
{
    (void)ulink;
    return -1;
}

/* The bulk image parameter request is not read, so none of its fields is applied, even partly. */
int lib_ulink_receive_image_params_set_cmd(lib_ulink *ulink, const lib_ulink_image_params_info *request)
{
    (void)ulink; (void)request;
    return -1;
}

/* Gesture recognition sits in the image group and shares its refusal. The request is not examined. */
int lib_ulink_receive_gesture_recognition_set_cmd(lib_ulink *ulink, const lib_ulink_gesture_recognition_info *request)
{
    (void)ulink; (void)request;
    return -1;
}

/* gesture_type is ignored, and the answer stays as handed in. */
int lib_ulink_receive_gesture_recognition_get_cmd(lib_ulink *ulink,
                                                  int32_t gesture_type, lib_ulink_gesture_recognition_info *answer)
{
    (void)ulink; (void)gesture_type; (void)answer;
    return -1;
}

/* ---- Audio (module 5) ---- */

int lib_ulink_receive_audio_gain_set_cmd(lib_ulink *ulink, const lib_ulink_audio_gain_info *request)
{
    (void)ulink; (void)request;
    /* The audio gain request is refused unread, and the gain range getter below supplies no range. */
    return -1;
}

int lib_ulink_receive_audio_gain_get_cmd(lib_ulink *ulink, lib_ulink_audio_gain_range_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

/* mic_type is not checked, so every microphone selection is refused in the same way. */
int lib_ulink_receive_microphone_switch_set_cmd(lib_ulink *ulink, int32_t mic_type)
{
    (void)ulink; (void)mic_type;
    return -1;
}

/* head and mic_type are ignored, and *mic_type keeps its entry value. */
int lib_ulink_receive_microphone_in_use_get_cmd(lib_ulink *ulink, const lib_ulink_head_info *head, int32_t *mic_type)
{
    (void)ulink; (void)head; (void)mic_type;
    return -1;
}

/* Pickup settings are refused without any field being read. */
int lib_ulink_receive_mic_pickup_set_cmd(lib_ulink *ulink, const lib_ulink_mic_pickup_info *request)
{
    (void)ulink; (void)request;
    return -1;
}

/* mic_type selects nothing, and the pickup answer is left untouched. */
int lib_ulink_receive_mic_pickup_get_cmd(lib_ulink *ulink, int32_t mic_type, lib_ulink_mic_pickup_info *answer)
{
    (void)ulink; (void)mic_type; (void)answer;
    return -1;
}

/* Mute requests are refused regardless of the mute state they carry. */
int lib_ulink_receive_mic_mute_set_cmd(lib_ulink *ulink, const lib_ulink_mic_mute_info *request)
{
    (void)ulink; (void)request;
    return -1;
}

int lib_ulink_receive_mic_mute_get_cmd(lib_ulink *ulink, int32_t mic_type, lib_ulink_mic_mute_info *answer)
{
    (void)ulink; (void)mic_type; (void)answer;
    return -1;
}

/* audio_mode is not kept, so the get below has nothing to report and leaves its output unwritten. */
int lib_ulink_receive_audio_mode_set_cmd(lib_ulink *ulink, int32_t audio_mode)
{
    (void)ulink; (void)audio_mode;
    return -1;
}

int lib_ulink_receive_audio_mode_get_cmd(lib_ulink *ulink, int32_t *audio_mode)
{
    (void)ulink; (void)audio_mode;
    return -1;
}

/* Both enabling and disabling AGC return -1. */
int lib_ulink_receive_agc_enable_set_cmd(lib_ulink *ulink, int32_t is_enable)
{
    (void)ulink; (void)is_enable;
    return -1;
}

int lib_ulink_receive_agc_enable_get_cmd(lib_ulink *ulink, int32_t *is_enable)
{
    (void)ulink; (void)is_enable;
    return -1;
}

/* ---- Communication and streaming (module 6) ---- */

int lib_ulink_receive_device_password_set_cmd(lib_ulink *ulink, const lib_ulink_device_password_info *request)
{
    (void)ulink; (void)request;
    return 0;
}

/* Verification does not read the request, so any password given is taken as done, including one
   never set through the password set callback. */
int lib_ulink_receive_device_password_verify_set_cmd(lib_ulink *ulink,
                                                     const lib_ulink_device_password_verify_info *request)
{
    (void)ulink; (void)request;
    return 0;
}

/* Station network info is refused and the answer record is not filled, as is the AP query below. */
int lib_ulink_receive_sta_net_info_get_cmd(lib_ulink *ulink, lib_ulink_sta_net_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

int lib_ulink_receive_ap_net_info_get_cmd(lib_ulink *ulink, lib_ulink_ap_net_info *answer)
{
    (void)ulink; (void)answer;
    return -1;
}

/* *wifi_operating_mode is left unwritten. The Wi-Fi mode response callback further down also
   returns -1. */
int lib_ulink_receive_wifi_operating_mode_get_cmd(lib_ulink *ulink, int32_t *wifi_operating_mode)
{
    (void)ulink; (void)wifi_operating_mode;
    return -1;
}

/* Unlike the neighbouring network queries this one is taken as done, even though the country code
   answer is left unfilled. */
int lib_ulink_receive_country_code_get_cmd(lib_ulink *ulink, lib_ulink_country_code_info *answer)
{
    (void)ulink; (void)answer;
    return 0;
}

/* No heartbeat time is kept, so each heartbeat stands alone and none can be seen as missed. */
int lib_ulink_receive_heart_beat_get_cmd(lib_ulink *ulink)
{
    (void)ulink;
    return 0;
}

/* *rtmp_stream_id is not written. A caller that passes the returned id to the stop or av info
   callbacks passes its own entry value. */
int lib_ulink_receive_rtmp_push_start_set_cmd(lib_ulink *ulink,
                                              const lib_ulink_head_info *head,
                                              const lib_ulink_rtmp_push_start_info *request, int32_t *rtmp_stream_id)
{
    (void)ulink; (void)head; (void)request; (void)rtmp_stream_id;
    return 0;
}

/* Any stream id, including one no start ever produced, is taken as done because no stream table
   exists here. */
int lib_ulink_receive_rtmp_push_stop_set_cmd(lib_ulink *ulink, int32_t rtmp_stream_id)
{
    (void)ulink; (void)rtmp_stream_id;
    return 0;
}

/* The push status record keeps its entry contents. */
int lib_ulink_receive_rtmp_push_status_get_cmd(lib_ulink *ulink, lib_ulink_push_status_info *status)
{
    (void)ulink; (void)status;
    return 0;
}

/* rtmp_stream_id is ignored, and the av info answer is not filled for any stream. */
int lib_ulink_receive_rtmp_push_av_info_get_cmd(lib_ulink *ulink,
                                                int32_t rtmp_stream_id, lib_ulink_push_av_info *answer)
{
    (void)ulink; (void)rtmp_stream_id; (void)answer;
    return 0;
}

/* The RIST start request is not read, and the result answer stays as handed in, so no stream id is
   produced. */
int lib_ulink_receive_rist_push_start_set_cmd(lib_ulink *ulink,
                                              const lib_ulink_head_info *head,
                                              const lib_ulink_rist_push_start_info *request,
                                              lib_ulink_rist_push_result_info *answer)
{
    (void)ulink; (void)head; (void)request; (void)answer;
    return 0;
}

/* Stopping any rist_stream_id is taken as done, whether or not a stream was started. */
int lib_ulink_receive_rist_push_stop_set_cmd(lib_ulink *ulink, int32_t rist_stream_id)
{
    (void)ulink; (void)rist_stream_id;
    return 0;
}

int lib_ulink_receive_rist_push_status_get_cmd(lib_ulink *ulink, lib_ulink_push_status_info *status)
{
    (void)ulink; (void)status;
    return 0;
}

int lib_ulink_receive_rist_push_av_info_get_cmd(lib_ulink *ulink,
                                                int32_t rist_stream_id, lib_ulink_push_av_info *answer)
{
    (void)ulink; (void)rist_stream_id; (void)answer;
    return 0;
}

/* The bitrate request is not applied, so a bitrate of 0 and one of 8000 are treated alike. */
int lib_ulink_receive_rist_push_video_bitrate_set_cmd(lib_ulink *ulink,
                                                      const lib_ulink_head_info *head,
                                                      const lib_ulink_push_video_bitrate_info *request)
{
    (void)ulink; (void)head; (void)request;
    return 0;
}

/* RTSP start mirrors RIST start: head and request are ignored, and the result answer is left
   unfilled. */
int lib_ulink_receive_rtsp_push_start_set_cmd(lib_ulink *ulink,
                                              const lib_ulink_head_info *head,
                                              const lib_ulink_rtsp_push_start_info *request,
                                              lib_ulink_rtsp_push_result_info *answer)
{
    (void)ulink; (void)head; (void)request; (void)answer;
    return 0;
}

/* Like the other stop callbacks, every id is accepted and no stream is torn down. */
int lib_ulink_receive_rtsp_push_stop_set_cmd(lib_ulink *ulink, int32_t rtsp_stream_id)
{
    (void)ulink; (void)rtsp_stream_id;
    return 0;
}

int lib_ulink_receive_rtsp_push_status_get_cmd(lib_ulink *ulink, lib_ulink_push_status_info *status)
{
    (void)ulink; (void)status;
    return 0;
}

/* The av info answer is not written for any rtsp_stream_id. */
int lib_ulink_receive_rtsp_push_av_info_get_cmd(lib_ulink *ulink,
                                                int32_t rtsp_stream_id, lib_ulink_push_av_info *answer)
{
    (void)ulink; (void)rtsp_stream_id; (void)answer;
    return 0;
}

/* No URL is built, and the URL answer record keeps its entry contents for every stream id. */
int lib_ulink_receive_rtsp_push_url_get_cmd(lib_ulink *ulink,
                                            const lib_ulink_head_info *head, int32_t rtsp_stream_id,
                                            lib_ulink_rtsp_push_url_info *answer)
{
    (void)ulink; (void)head; (void)rtsp_stream_id; (void)answer;
    return 0;
}

/* The bitrate request is ignored here, as it is for RIST. */
int lib_ulink_receive_rtsp_push_video_bitrate_set_cmd(lib_ulink *ulink,
                                                      const lib_ulink_head_info *head,
                                                      const lib_ulink_push_video_bitrate_info *request)
{
    (void)ulink; (void)head; (void)request;
    return 0;
}

/* The supported parameter answer is not filled, so no capability list is reported through it. */
int lib_ulink_receive_rist_push_support_param_get_cmd(lib_ulink *ulink,
                                                      lib_ulink_rist_push_support_param_info *answer)
{
    (void)ulink; (void)answer;
    return 0;
}

/* Discovery answers are left untouched, so the record returned holds only what it held on entry. */
int lib_ulink_receive_device_discovery_get_cmd(lib_ulink *ulink,
                                               const lib_ulink_head_info *head,
                                               lib_ulink_device_discovery_info *answer)
{
    (void)ulink; (void)head; (void)answer;
    return 0;
}

/* No connection state is released, since the callback keeps none. */
int lib_ulink_receive_disconnect_set_cmd(lib_ulink *ulink)
{
    (void)ulink;
    return 0;
}

/* The sync request is not read and no clock is set. */
int lib_ulink_receive_ntp_time_sync_start_set_cmd(lib_ulink *ulink, const lib_ulink_ntp_time_sync_start_info *request)
{
    (void)ulink; (void)request;
    return 0;
}

/* ---- Upgrade (module 9) ---- */

int lib_ulink_receive_upgrade_device_start_set_cmd(lib_ulink *ulink)
{
    (void)ulink;
    /* Upgrade start, target, partition and end callbacks keep no progress flags, so they can come
       in any order or repeat, and each is taken as done. */
    return 0;
}

/* ic_num is ignored, so any target number, negative ones included, is accepted. */
int lib_ulink_receive_upgrade_target_start_set_cmd(lib_ulink *ulink, int32_t ic_num)
{
    (void)ulink; (void)ic_num;
    return 0;
}

/* The partition start request is not examined, so its fields pass no size or offset checks. */
int lib_ulink_receive_upgrade_partition_start_set_cmd(lib_ulink *ulink,
                                                      const lib_ulink_upgrade_partition_start_info *request)
{
    (void)ulink; (void)request;
    return 0;
}

/* Partition end does not check that a partition start came first. */
int lib_ulink_receive_upgrade_partition_end_set_cmd(lib_ulink *ulink,
                                                    const lib_ulink_upgrade_partition_end_info *request)
{
    (void)ulink; (void)request;
    return 0;
}

/* Target end accepts any ic_num, even one that differs from the one given at target start. */
int lib_ulink_receive_upgrade_target_end_set_cmd(lib_ulink *ulink, int32_t ic_num)
{
    (void)ulink; (void)ic_num;
    return 0;
}

int lib_ulink_receive_upgrade_device_end_set_cmd(lib_ulink *ulink)
{
    (void)ulink;
    return 0;
}

/* The upgrade result answer stays unfilled, whatever data was streamed before. */
int lib_ulink_receive_upgrade_result_get_cmd(lib_ulink *ulink, lib_ulink_upgrade_result_info *answer)
{
    (void)ulink; (void)answer;
    return 0;
}

/* data is never read. A null data with length 0 or with length 4096 causes no fault here, and
   every length gives the same 0. */
int lib_ulink_receive_upgrade_stream_data_set_cmd(lib_ulink *ulink, const uint8_t *data, uint32_t length)
{
    (void)ulink; (void)data; (void)length;
    return 0;
}

/* *update_status keeps its entry value, so no progress is reported. */
int lib_ulink_receive_upgrade_status_get_cmd(lib_ulink *ulink, int32_t *update_status)
{
    (void)ulink; (void)update_status;
    return 0;
}

/* ---- SD card (module 10) ---- */

int lib_ulink_receive_sdcard_info_get_cmd(lib_ulink *ulink, int32_t sdcard_id, lib_ulink_sdcard_info *answer)
{
    (void)ulink; (void)sdcard_id; (void)answer;
    return 0;
}

/* No card is formatted. The request counts as done for every sdcard_id. */
int lib_ulink_receive_sdcard_format_set_cmd(lib_ulink *ulink, int32_t sdcard_id)
{
    (void)ulink; (void)sdcard_id;
    return 0;
}

/* Record parameters are not stored, so the get below cannot return them. */
int lib_ulink_receive_sdcard_record_param_set_cmd(lib_ulink *ulink, const lib_ulink_sdcard_record_param_info *request)
{
    (void)ulink; (void)request;
    return 0;
}

int lib_ulink_receive_sdcard_record_param_get_cmd(lib_ulink *ulink, lib_ulink_sdcard_record_param_info *answer)
{
    (void)ulink; (void)answer;
    return 0;
}

/* Start and stop keep no recording flag, so the status getter below leaves *is_open as it was
   handed in. */
int lib_ulink_receive_sdcard_record_start_set_cmd(lib_ulink *ulink)
{
    (void)ulink;
    return 0;
}

int lib_ulink_receive_sdcard_record_stop_set_cmd(lib_ulink *ulink)
{
    (void)ulink;
    return 0;
}

int lib_ulink_receive_sdcard_record_status_get_cmd(lib_ulink *ulink, int32_t *is_open)
{
    (void)ulink; (void)is_open;
    return 0;
}

/* *error_code is not written, so no error can be reported through it. */
int lib_ulink_receive_sdcard_error_status_get_cmd(lib_ulink *ulink, int32_t *error_code)
{
    (void)ulink; (void)error_code;
    return 0;
}

/* *record_duration stays at its entry value, with no elapsed time measured. */
int lib_ulink_receive_sdcard_record_duration_get_cmd(lib_ulink *ulink, int32_t *record_duration)
{
    (void)ulink; (void)record_duration;
    return 0;
}

/* The supported parameter answer record is left untouched. */
int lib_ulink_receive_sdcard_record_support_param_get_cmd(lib_ulink *ulink,
                                                          lib_ulink_sdcard_record_support_param_info *answer)
{
    (void)ulink; (void)answer;
    return 0;
}

/* max_record_duration is not validated or kept, so 0, negative and very large values are all taken
   as done. */
int lib_ulink_receive_sdcard_record_max_duration_set_cmd(lib_ulink *ulink, int32_t max_record_duration)
{
    (void)ulink; (void)max_record_duration;
    return 0;
}

int lib_ulink_receive_sdcard_record_max_duration_get_cmd(lib_ulink *ulink, int32_t *max_record_duration)
{
    (void)ulink; (void)max_record_duration;
    return 0;
}

/* sdcard_id selects nothing, and the total count answer is not filled. */
int lib_ulink_receive_sdcard_record_video_total_count_get_cmd(lib_ulink *ulink,
    int32_t sdcard_id, lib_ulink_sdcard_video_total_count_info *answer)
{
    (void)ulink; (void)sdcard_id; (void)answer;
    return 0;
}

/* The list request, with whatever range it holds, is not read, and the list answer stays as handed
   in. */
int lib_ulink_receive_sdcard_record_video_list_get_cmd(lib_ulink *ulink,
                                                       const lib_ulink_sdcard_record_video_list_info *request,
                                                       lib_ulink_sdcard_video_list *answer)
{
    (void)ulink; (void)request; (void)answer;
    return 0;
}

/* No recording is deleted, yet the request is taken as done and the result answer is left
   unfilled. */
int lib_ulink_receive_sdcard_record_video_delete_set_cmd(lib_ulink *ulink,
                                                         const lib_ulink_sdcard_record_video_delete_info *request,
                                                         lib_ulink_sdcard_video_delete_result_info *answer)
{
    (void)ulink; (void)request; (void)answer;
    return 0;
}

/* ==== Replies nobody uses ==== */

/* ---- Interaction (module 2) ---- */

int lib_ulink_receive_interaction_switch_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)ulink; (void)status;
    return -1;
}

/* is_open is not used, whether it holds 0 or 1. */
int lib_ulink_receive_interaction_switch_get_cmd_resp(lib_ulink *ulink, int32_t is_open)
{
    (void)ulink; (void)is_open;
    return -1;
}

/* ---- Image (module 4) ---- */

int lib_ulink_receive_image_params_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)ulink; (void)status;
    return -1;
}

/* ---- Communication and streaming (module 6) ---- */

int lib_ulink_receive_wifi_operating_mode_get_cmd_resp(lib_ulink *ulink, int32_t wifi_operating_mode)
{
    (void)ulink; (void)wifi_operating_mode;
    return -1;
}

/* The status of a password set is not acted on, so a failing status is not told apart from a
   passing one. */
int lib_ulink_receive_device_password_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)ulink; (void)status;
    return 0;
}

int lib_ulink_receive_device_password_verify_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)ulink; (void)status;
    return 0;
}

/* info is not read, so the country code the peer sends is not kept. */
int lib_ulink_receive_country_code_get_cmd_resp(lib_ulink *ulink, const lib_ulink_country_code_info *info)
{
    (void)ulink; (void)info;
    return 0;
}

/* ---- Upgrade (module 9) ---- */

int lib_ulink_receive_upgrade_device_start_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)ulink; (void)status;
    return 0;
}

int lib_ulink_receive_upgrade_target_start_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)ulink; (void)status;
    return 0;
}

int lib_ulink_receive_upgrade_partition_start_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)ulink; (void)status;
    return 0;
}

int lib_ulink_receive_upgrade_partition_end_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)ulink; (void)status;
    return 0;
}

int lib_ulink_receive_upgrade_target_end_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)ulink; (void)status;
    return 0;
}

int lib_ulink_receive_upgrade_device_end_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)ulink; (void)status;
    return 0;
}

/* The upgrade result info is not examined. */
int lib_ulink_receive_upgrade_result_get_cmd_resp(lib_ulink *ulink, const lib_ulink_upgrade_result_info *info)
{
    (void)ulink; (void)info;
    return 0;
}

/* Stream data responses are not counted, so no pacing of further data depends on them. */
int lib_ulink_receive_upgrade_stream_data_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    (void)ulink; (void)status;
    return 0;
}

/* update_status is discarded whatever its value. */
int lib_ulink_receive_upgrade_status_get_cmd_resp(lib_ulink *ulink, int32_t update_status)
{
    (void)ulink; (void)update_status;
    return 0;
}

/* ---- SD card (module 10) ---- */

int lib_ulink_receive_sdcard_record_video_total_count_get_cmd_resp(lib_ulink *ulink,
    const lib_ulink_sdcard_video_total_count_info *info)
{
    (void)ulink; (void)info;
    return 0;
}

/* The video list sent by the peer is ignored entry by entry, with no copy kept. */
int lib_ulink_receive_sdcard_record_video_list_get_cmd_resp(lib_ulink *ulink, const lib_ulink_sdcard_video_list *info)
{
    (void)ulink; (void)info;
    return 0;
}

/* Delete results are not read, so no local list is changed by them. */
int lib_ulink_receive_sdcard_record_video_delete_set_cmd_resp(lib_ulink *ulink,
    const lib_ulink_sdcard_video_delete_result_info *info)
{
    (void)ulink; (void)info;
    return 0;
}
