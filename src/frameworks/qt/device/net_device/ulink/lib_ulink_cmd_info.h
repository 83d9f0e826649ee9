/*
 * Value records of the ulink commands. Fields are 32-bit signed integers,
 * 32-bit floats, unsigned 64-bit integers or zero-terminated texts in fixed
 * fields; the order of the fields is the record's own and need not be the
 * order of the JSON keys.
 */
#ifndef LIB_ULINK_CMD_INFO_H
#define LIB_ULINK_CMD_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Records that open with status_code carry a reply's status beside its value. Here and in the
   charge record the status comes first. */
typedef struct lib_ulink_battery_level_info {
    int32_t status_code;
    int32_t battery_level;
} lib_ulink_battery_level_info;

typedef struct lib_ulink_charge_status_info {
    int32_t status_code;
    int32_t charge_status;
} lib_ulink_charge_status_info;

typedef struct lib_ulink_auto_shutdown_time_info {
    int32_t is_enable;
    int32_t auto_shutdown_time;
} lib_ulink_auto_shutdown_time_info;

/* The texts are zero-terminated, so these fields hold at most 63 and 15 characters. */
typedef struct lib_ulink_identity_verify_info {
    char app_version[64];
    char app_operating_system[16];
} lib_ulink_identity_verify_info;

typedef struct lib_ulink_device_alias_info {
    /* At most 127 characters fit before the terminator. */
    char device_alias_name[128];
} lib_ulink_device_alias_info;

/* Sixteen bytes here, while lib_ulink_device_version_status_info keeps only nine. */
typedef struct lib_ulink_device_version_info {
    char device_version[16];
} lib_ulink_device_version_info;

typedef struct lib_ulink_led_light_switch_info {
    int32_t led_light_type;
    int32_t is_open;
} lib_ulink_led_light_switch_info;

typedef struct lib_ulink_led_light_brightness_info {
    int32_t led_light_type;
    int32_t brightness;
} lib_ulink_led_light_brightness_info;

typedef struct lib_ulink_key_short_func_info {
    int32_t key_type;
    int32_t action;
} lib_ulink_key_short_func_info;

typedef struct lib_ulink_motor_position_info {
    int32_t motor_type;
    /* Positions are floats, while motor_type stays an integer. */
    float position;
} lib_ulink_motor_position_info;

typedef struct lib_ulink_motor_current_position_info {
    int32_t motor_type;
    float current_position;
    float dst_position;
} lib_ulink_motor_current_position_info;

typedef struct lib_ulink_motor_relative_position_info {
    int32_t motor_type;
    float relative_position;
} lib_ulink_motor_relative_position_info;

/* Three floats with no motor_type field, unlike the single-motor records above. */
typedef struct lib_ulink_move_motor_with_one_key_info {
    float yaw;
    float pitch;
    float roll;
} lib_ulink_move_motor_with_one_key_info;

/* An integer mode comes first, then one float each in yaw, pitch, roll order. */
typedef struct lib_ulink_motor_default_position_info {
    int32_t default_position_mode;
    float default_yaw_position;
    float default_pitch_position;
    float default_roll_position;
} lib_ulink_motor_default_position_info;

/* The field order is horizontal, vertical, auto, while the image handlers' key list starts with
   is_auto_flip_open. That list maps each key to its field, so the two orders can differ. */
typedef struct lib_ulink_image_flip_switch_info {
    int32_t is_horizontal_flip_open;
    int32_t is_vertical_flip_open;
    int32_t is_auto_flip_open;
} lib_ulink_image_flip_switch_info;

/* The image handlers read and answer these five fields in this same order. */
typedef struct lib_ulink_image_meter_mode_info {
    int32_t metering_mode;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} lib_ulink_image_meter_mode_info;

/* Eleven integers in the same order as the key list of the image params set handler;
   white_balance_mode sits before white_balance. */
typedef struct lib_ulink_image_params_info {
    int32_t brightness;
    int32_t contrast;
    int32_t hue;
    int32_t saturation;
    int32_t sharpness;
    int32_t white_balance_mode;
    int32_t white_balance;
    int32_t backlight_compensation;
    int32_t gain;
    int32_t exposure_mode;
    int32_t exposure_time;
} lib_ulink_image_params_info;

typedef struct lib_ulink_gesture_recognition_info {
    int32_t gesture_type;
    int32_t is_enable;
} lib_ulink_gesture_recognition_info;

typedef struct lib_ulink_audio_gain_info {
    int32_t gain_type;
    int32_t gain_value;
} lib_ulink_audio_gain_info;

typedef struct lib_ulink_mic_pickup_info {
    int32_t mic_type;
    int32_t is_pickup;
} lib_ulink_mic_pickup_info;

typedef struct lib_ulink_mic_mute_info {
    int32_t mic_type;
    int32_t is_mute;
} lib_ulink_mic_mute_info;

typedef struct lib_ulink_device_password_info {
    int32_t is_have_device_password;
    /* The password holds at most 63 characters before its terminator. */
    char device_password[64];
} lib_ulink_device_password_info;

typedef struct lib_ulink_device_password_verify_info {
    char device_password[64];
} lib_ulink_device_password_verify_info;

typedef struct lib_ulink_country_code_info {
    /* Eight bytes, so at most seven characters. */
    char country_code[8];
} lib_ulink_country_code_info;

typedef struct lib_ulink_rtmp_push_start_info {
    int32_t lens_id;
    /* The URL holds up to 511 characters and sits between lens_id and the video fields. The RIST
       record has the same order with a 128-byte URL, and the RTSP record has no URL, so the three
       layouts differ. */
    char rtmp_url[512];
    int32_t video_format;
    int32_t video_bitrate;
    int32_t video_width;
    int32_t video_height;
    int32_t video_fps;
    int32_t audio_format;
    int32_t audio_bitrate;
    int32_t audio_channel;
    int32_t audio_sample_rate;
} lib_ulink_rtmp_push_start_info;

typedef struct lib_ulink_rist_push_start_info {
    int32_t lens_id;
    char rist_url[128];
    int32_t video_format;
    int32_t video_bitrate;
    int32_t video_width;
    int32_t video_height;
    int32_t video_fps;
    int32_t audio_format;
    int32_t audio_bitrate;
    int32_t audio_channel;
    int32_t audio_sample_rate;
} lib_ulink_rist_push_start_info;

typedef struct lib_ulink_push_video_bitrate_info {
    int32_t stream_id;
    int32_t bitrate;
} lib_ulink_push_video_bitrate_info;

typedef struct lib_ulink_rtsp_push_start_info {
    int32_t lens_id;
    int32_t video_format;
    int32_t video_bitrate;
    int32_t video_width;
    int32_t video_height;
    int32_t video_fps;
    int32_t audio_format;
    int32_t audio_bitrate;
    int32_t audio_channel;
    int32_t audio_sample_rate;
} lib_ulink_rtsp_push_start_info;

typedef struct lib_ulink_ntp_time_sync_start_info {
    /* Sixteen bytes fit a dotted IPv4 address of up to 15 characters; the port is a separate
       integer. */
    char ntp_server_ip[16];
    int32_t ntp_server_port;
} lib_ulink_ntp_time_sync_start_info;

typedef struct lib_ulink_upgrade_partition_start_info {
    int32_t part_num;
    /* file_size is a signed 32-bit integer, so it cannot hold a size above 2147483647 bytes. */
    int32_t file_size;
    char file_name[256];
} lib_ulink_upgrade_partition_start_info;

typedef struct lib_ulink_upgrade_partition_end_info {
    int32_t ic_num;
    int32_t part_num;
    /* Thirty-three bytes fit a 32-character hexadecimal MD5 digest and its terminator. */
    char md5[33];
} lib_ulink_upgrade_partition_end_info;

typedef struct lib_ulink_upgrade_result_info {
    int32_t ic_num;
    int32_t update_result;
} lib_ulink_upgrade_result_info;

typedef struct lib_ulink_sdcard_info {
    int32_t sdcard_is_mount;
    int32_t sdcard_file_system;
    /* Both space counts are unsigned 64-bit, unlike the 32-bit file_size of the upgrade record. */
    uint64_t sdcard_total_space;
    uint64_t sdcard_used_space;
} lib_ulink_sdcard_info;

typedef struct lib_ulink_sdcard_record_param_info {
    int32_t video_format;
    int32_t video_bitrate;
    int32_t video_width;
    int32_t video_height;
    int32_t video_fps;
    int32_t audio_format;
    int32_t audio_bitrate;
    int32_t audio_channel;
} lib_ulink_sdcard_record_param_info;

typedef struct lib_ulink_sdcard_record_video_list_info {
    int32_t sdcard_id;
    int32_t start_index;
    int32_t end_index;
} lib_ulink_sdcard_record_video_list_info;

/* The delete record's name table takes 256 times 64, or 16384, bytes. */
#define LIB_ULINK_SDCARD_DELETE_MAX_VIDEOS 256
#define LIB_ULINK_SDCARD_VIDEO_NAME_LEN 64

/* delete_video_count names out of video_name are sent. */
typedef struct lib_ulink_sdcard_record_video_delete_info {
    int32_t sdcard_id;
    /* Only counts from 0 to 256 keep the sent names inside video_name. */
    int32_t delete_video_count;
    char video_name[LIB_ULINK_SDCARD_DELETE_MAX_VIDEOS][LIB_ULINK_SDCARD_VIDEO_NAME_LEN];
} lib_ulink_sdcard_record_video_delete_info;

/* ---- records that parse handlers fill from what a peer sent ---- */

#define LIB_ULINK_CHIP_VERSION_MAX 10

typedef struct lib_ulink_chip_version_entry {
    char chip_name[32];
    int32_t chip_version;
} lib_ulink_chip_version_entry;

/* chip_count is what the peer said, also when it names more chips than the
 * ten entries hold. */
typedef struct lib_ulink_chip_version_info {
    /* Code that walks chip_version_info must stop at LIB_ULINK_CHIP_VERSION_MAX, because
       chip_count can be larger. */
    int32_t chip_count;
    lib_ulink_chip_version_entry chip_version_info[LIB_ULINK_CHIP_VERSION_MAX];
} lib_ulink_chip_version_info;

/* The same six flags appear, in this order, in lib_ulink_device_discovery_info. */
typedef struct lib_ulink_func_status_info {
    int32_t uvc_is_using;
    int32_t record_is_using;
    int32_t rtmp_stream_push_is_using;
    int32_t rist_stream_push_is_using;
    int32_t rtsp_stream_push_is_using;
    int32_t network_cmd_transfer_is_connected;
} lib_ulink_func_status_info;

typedef struct lib_ulink_device_basic_info {
    char device_name[128];
    char device_alias_name[128];
    char device_model[32];
    char device_id[64];
    char sn[32];
} lib_ulink_device_basic_info;

/* A device keeps at most 8 bytes of its version text. */
typedef struct lib_ulink_device_version_status_info {
    int32_t status_code;
    /* Eight characters and the terminator fill the nine bytes. */
    char device_version[9];
} lib_ulink_device_version_status_info;

typedef struct lib_ulink_led_light_brightness_result_info {
    /* The type comes before status_code here, the reverse of the records that open with
       status_code. */
    int32_t led_light_type;
    int32_t status_code;
} lib_ulink_led_light_brightness_result_info;

/* The value range of one image parameter. */
typedef struct lib_ulink_image_range_info {
    /* Same order as the image range key list, which also orders the answer: current, default, max,
       min. */
    int32_t current_value;
    int32_t default_value;
    int32_t max_value;
    int32_t min_value;
} lib_ulink_image_range_info;

typedef struct lib_ulink_audio_gain_range_info {
    int32_t gain_type;
    /* Default comes before current here, unlike the image range record. */
    int32_t gain_default_value;
    int32_t gain_cur_value;
    int32_t gain_max_value;
    int32_t gain_min_value;
} lib_ulink_audio_gain_range_info;

#if defined(_MSC_VER) || defined(__GNUC__) || defined(__clang__)
#pragma pack(push, 1)
#endif

/* Network information of the device's Wi-Fi station and access point, laid
 * out without padding. */
typedef struct lib_ulink_sta_net_info {
    char ssid[33];
    int32_t connection_status;
    int32_t band;
    int32_t channel;
    char gateway_ipv4[16];
    char local_ipv4[16];
    char local_ipv6[40];
    char subnet_mask[16];
    char dns1[16];
    char dns2[16];
    /* rssi lands at byte 165, after four 16-byte address texts, the 40-byte IPv6 text and the two
       DNS texts. */
    int32_t rssi;
    /* Eighteen bytes fit 17 characters and the terminator. */
    char mac_address[18];
} lib_ulink_sta_net_info;

typedef struct lib_ulink_ap_net_info {
    /* Without connection_status or rssi, band starts at byte 33, mac_address at byte 161, and the
       record takes 179 bytes. */
    char ssid[33];
    int32_t band;
    int32_t channel;
    char gateway_ipv4[16];
    char local_ipv4[16];
    char local_ipv6[40];
    char subnet_mask[16];
    char dns1[16];
    char dns2[16];
    char mac_address[18];
} lib_ulink_ap_net_info;

#if defined(_MSC_VER) || defined(__GNUC__) || defined(__clang__)
#pragma pack(pop)
#endif

/* What a device says about itself when it answers a discovery probe. */
typedef struct lib_ulink_device_discovery_info {
    /* Sixteen bytes fit a dotted IPv4 address of at most 15 characters. */
    char src_ip[16];
    char device_name[128];
    char device_model[32];
    char device_id[64];
    int32_t battery_level;
    int32_t charge_status;
    int32_t uvc_is_using;
    int32_t record_is_using;
    int32_t rtmp_stream_push_is_using;
    int32_t rist_stream_push_is_using;
    int32_t rtsp_stream_push_is_using;
    int32_t network_cmd_transfer_is_connected;
    /* This SSID text is 64 bytes, wider than the 33-byte ssid of the packed network records. */
    char wifi_ssid[64];
    int32_t wifi_rssi;
    int32_t is_ap_mode_open;
} lib_ulink_device_discovery_info;

typedef struct lib_ulink_rtmp_push_result_info {
    int32_t status_code;
    int32_t rtmp_stream_id;
} lib_ulink_rtmp_push_result_info;

/* Unlike the RTMP result, the RIST result carries a URL after its stream id. The RTSP result puts
   its URL before the id. */
typedef struct lib_ulink_rist_push_result_info {
    int32_t status_code;
    int32_t rist_stream_id;
    char rist_url[128];
} lib_ulink_rist_push_result_info;

typedef struct lib_ulink_rtsp_push_result_info {
    int32_t status_code;
    char rtsp_url[128];
    int32_t rtsp_stream_id;
} lib_ulink_rtsp_push_result_info;

typedef struct lib_ulink_push_status_info {
    int32_t is_open;
    int32_t stream_id;
} lib_ulink_push_status_info;

/* status_code, followed by the same ten integers in the same order as
   lib_ulink_rtsp_push_start_info. */
typedef struct lib_ulink_push_av_info {
    int32_t status_code;
    int32_t lens_id;
    int32_t video_format;
    int32_t video_bitrate;
    int32_t video_width;
    int32_t video_height;
    int32_t video_fps;
    int32_t audio_format;
    int32_t audio_bitrate;
    int32_t audio_channel;
    int32_t audio_sample_rate;
} lib_ulink_push_av_info;

typedef struct lib_ulink_rtsp_push_url_info {
    int32_t status_code;
    char rtsp_url[128];
} lib_ulink_rtsp_push_url_info;

/* Both support lists below hold thirty entries. */
#define LIB_ULINK_SUPPORT_PARAM_MAX 30

typedef struct lib_ulink_rist_support_param_entry {
    int32_t width;
    int32_t height;
    int32_t fps;
    int32_t max_bitrate;
    int32_t default_bitrate;
    int32_t min_bitrate;
    int32_t is_supported;
} lib_ulink_rist_support_param_entry;

/* video_param_count is what the peer said, also when it exceeds the
 * entries. */
typedef struct lib_ulink_rist_push_support_param_info {
    /* Clamp video_param_count to LIB_ULINK_SUPPORT_PARAM_MAX before walking video_param_list. */
    int32_t video_param_count;
    lib_ulink_rist_support_param_entry video_param_list[LIB_ULINK_SUPPORT_PARAM_MAX];
} lib_ulink_rist_push_support_param_info;

/* This entry lacks the max and min bitrates of the RIST entry. */
typedef struct lib_ulink_sdcard_support_param_entry {
    int32_t width;
    int32_t height;
    int32_t fps;
    int32_t default_bitrate;
    int32_t is_supported;
} lib_ulink_sdcard_support_param_entry;

typedef struct lib_ulink_sdcard_record_support_param_info {
    int32_t video_param_count;
    lib_ulink_sdcard_support_param_entry video_param_list[LIB_ULINK_SUPPORT_PARAM_MAX];
} lib_ulink_sdcard_record_support_param_info;

typedef struct lib_ulink_sdcard_video_total_count_info {
    int32_t sdcard_id;
    int32_t video_total_count;
} lib_ulink_sdcard_video_total_count_info;

typedef struct lib_ulink_sdcard_video_entry {
    char video_name[LIB_ULINK_SDCARD_VIDEO_NAME_LEN];
    char video_url[64];
    char jpg_url[128];
    char create_time[32];
    /* size is 64-bit, while the four fields after duration are 16-bit and cannot hold values above
       65535. */
    uint64_t size;
    uint32_t duration;
    uint16_t width;
    uint16_t height;
    uint16_t fps;
    uint16_t bitrate;
} lib_ulink_sdcard_video_entry;

/* A video list holds at most 128 entries. */
#define LIB_ULINK_SDCARD_VIDEO_LIST_MAX 128

typedef struct lib_ulink_sdcard_video_list {
    int32_t sdcard_id;
    int32_t video_count;
    /* start_index and end_index sit beside video_count, matching the span asked for in
       lib_ulink_sdcard_record_video_list_info. */
    int32_t start_index;
    int32_t end_index;
    lib_ulink_sdcard_video_entry video_list[LIB_ULINK_SDCARD_VIDEO_LIST_MAX];
} lib_ulink_sdcard_video_list;

typedef struct lib_ulink_sdcard_video_delete_result_info {
    int32_t sdcard_id;
    /* The result repeats the card id and the count beside the status. */
    int32_t delete_video_count;
    int32_t status_code;
} lib_ulink_sdcard_video_delete_result_info;

#ifdef __cplusplus
}
#endif

#endif /* LIB_ULINK_CMD_INFO_H */
