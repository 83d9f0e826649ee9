/* Parse handlers of the communication and streaming module (6). */
#include <stdio.h>
#include <string.h>

#include "lib_ulink_cmd_handler.h"

/* ---- device password ---- */

static const ulink_json_field k_password[] = {
    FIELD_INT(lib_ulink_device_password_info, is_have_device_password, "is_have_device_password"),
    FIELD_TEXT(lib_ulink_device_password_info, device_password, "device_password"),
};
/* Password set and verify pass ULINK_REPLY_PARSED where the audio record sets pass
   ULINK_REPLY_ALWAYS. In ulink_cmd_status_reply, PARSED returns -1 on a reply without JSON before
   any callback runs. */
ULINK_RECORD_SET(device_password_set, lib_ulink_device_password_info, k_password, ULINK_REPLY_PARSED,
                 ULINK_REQUEST_PARSED)

static const ulink_json_field k_password_verify[] = {
    FIELD_TEXT(lib_ulink_device_password_verify_info, device_password, "device_password"),
};
ULINK_RECORD_SET(device_password_verify_set, lib_ulink_device_password_verify_info, k_password_verify,
                 ULINK_REPLY_PARSED, ULINK_REQUEST_PARSED)

/* ---- network information ---- */

static const ulink_json_field k_sta_net[] = {
    FIELD_TEXT(lib_ulink_sta_net_info, ssid, "ssid"),
    FIELD_INT(lib_ulink_sta_net_info, connection_status, "connection_status"),
    FIELD_INT(lib_ulink_sta_net_info, band, "band"),
    FIELD_INT(lib_ulink_sta_net_info, channel, "channel"),
    FIELD_TEXT(lib_ulink_sta_net_info, gateway_ipv4, "gateway_ipv4"),
    FIELD_TEXT(lib_ulink_sta_net_info, local_ipv4, "local_ipv4"),
    FIELD_TEXT(lib_ulink_sta_net_info, local_ipv6, "local_ipv6"),
    FIELD_TEXT(lib_ulink_sta_net_info, subnet_mask, "subnet_mask"),
    FIELD_TEXT(lib_ulink_sta_net_info, dns1, "dns1"),
    FIELD_TEXT(lib_ulink_sta_net_info, dns2, "dns2"),
    FIELD_INT(lib_ulink_sta_net_info, rssi, "rssi"),
    FIELD_TEXT(lib_ulink_sta_net_info, mac_address, "mac_address"),
};
/* The same table is given twice, for parsing the reply and for building the answer, so one key
   list defines both directions. */
ULINK_RECORD_GET(sta_net_info_get, lib_ulink_sta_net_info, k_sta_net, ULINK_REPLY_ALWAYS, k_sta_net,
                 ULINK_ANSWER_LOG_DEBUG)

static const ulink_json_field k_ap_net[] = {
    FIELD_TEXT(lib_ulink_ap_net_info, ssid, "ssid"),
    FIELD_INT(lib_ulink_ap_net_info, band, "band"),
    FIELD_INT(lib_ulink_ap_net_info, channel, "channel"),
    FIELD_TEXT(lib_ulink_ap_net_info, gateway_ipv4, "gateway_ipv4"),
    FIELD_TEXT(lib_ulink_ap_net_info, local_ipv4, "local_ipv4"),
    FIELD_TEXT(lib_ulink_ap_net_info, local_ipv6, "local_ipv6"),
    FIELD_TEXT(lib_ulink_ap_net_info, subnet_mask, "subnet_mask"),
    FIELD_TEXT(lib_ulink_ap_net_info, dns1, "dns1"),
    FIELD_TEXT(lib_ulink_ap_net_info, dns2, "dns2"),
    FIELD_TEXT(lib_ulink_ap_net_info, mac_address, "mac_address"),
};
/* The AP table has no connection_status or rssi, which the station table carries. */
ULINK_RECORD_GET(ap_net_info_get, lib_ulink_ap_net_info, k_ap_net, ULINK_REPLY_ALWAYS, k_ap_net,
                 ULINK_ANSWER_LOG_DEBUG)

ULINK_INT_GET(wifi_operating_mode_get, "wifi_operating_mode", ULINK_REPLY_PARSED, ULINK_ANSWER_LOG_DEBUG)

static const ulink_json_field k_country[] = {
    FIELD_TEXT(lib_ulink_country_code_info, country_code, "country_code"),
};
ULINK_RECORD_GET(country_code_get, lib_ulink_country_code_info, k_country, ULINK_REPLY_ALWAYS, k_country,
                 ULINK_ANSWER_LOG_DEBUG)

/* ---- heartbeat: no payload in either direction ---- */

static int heart_beat_get(ulink_cmd_ctx *c)
{
    /* A heartbeat reply goes straight to its callback with no payload read, even if one arrived. */
    if (c->is_response)
        return lib_ulink_receive_heart_beat_get_cmd_resp(c->ulink);
    (void)lib_ulink_receive_heart_beat_get_cmd(c->ulink);
    /* The answer is a packet with an empty payload, sent under the request's head with is_response
       set by answer_head. */
    return ulink_cmd_answer_raw(c, NULL, 0);
}
ULINK_CMD_HANDLER(heart_beat_get)

/* ---- stream pushes ---- */

/*
 * Reads a push request whose keys must all be present, in order. Returns 1
 * when every key was read; otherwise 0, and with log_missing the first
 * missing key is reported straight to the instance's log callback.
 */
static int read_push_request(ulink_cmd_ctx *c, void *record, const ulink_json_field *fields, size_t count,
                             int log_missing)
{
    /* Without JSON no key can be read, so the request fails here without logging, whatever
       log_missing says. */
    if (c->root == NULL)
        return 0;
    for (size_t i = 0; i < count; ++i) {
        /* Each field's offset locates its member inside the caller's record. For text fields, size
           bounds the copy to that member's buffer. */
        char *at = (char *)record + fields[i].offset;
        int taken;
        if (fields[i].kind == FIELD_KIND_TEXT) {
            taken = ulink_json_get_text(c->root, fields[i].key, at, fields[i].size);
        } else {
            int32_t v = 0;
            taken = ulink_json_get_int(c->root, fields[i].key, &v);
            /* The int is copied even when the key is missing, so the member is written with 0
               before the early return. */
            memcpy(at, &v, sizeof v);
        }
        /* Reading stops at the first missing key, and later members keep their zeroed values. With
           log_missing set and "rist_url" absent, the log line is "rist_url is NULL". */
        if (!taken) {
            if (log_missing && c->ulink->init_info.log_cb != NULL) {
                /* snprintf truncates a long key to fit the 64-byte line rather than overflowing
                   it. */
                char line[64];
                (void)snprintf(line, sizeof line, "%s is NULL\n", fields[i].key);
                c->ulink->init_info.log_cb(LIB_ULINK_LOG_ERR, line);
            }
            return 0;
        }
    }
    return 1;
}

/* Expands to nine integer field entries separated by commas, so it can sit inside each push-start
   request table's initializer. */
#define PUSH_AV_FIELDS(type)                                                                                \
    FIELD_INT(type, video_format, "video_format"), FIELD_INT(type, video_bitrate, "video_bitrate"),         \
        FIELD_INT(type, video_width, "video_width"), FIELD_INT(type, video_height, "video_height"),         \
        FIELD_INT(type, video_fps, "video_fps"), FIELD_INT(type, audio_format, "audio_format"),             \
        FIELD_INT(type, audio_bitrate, "audio_bitrate"), FIELD_INT(type, audio_channel, "audio_channel"),   \
        FIELD_INT(type, audio_sample_rate, "audio_sample_rate")

/* For a reply, the status comes from status_code (FAIL when absent) and is forced to FAIL when
   rtmp_stream_id is missing. A request is answered with a status and the stream id that the
   callback wrote. */
static int rtmp_push_start_set(ulink_cmd_ctx *c)
{
    if (c->is_response) {
        /* A reply without JSON returns -1 and the callback never sees it. */
        if (c->root == NULL)
            return -1;
        lib_ulink_rtmp_push_result_info result;
        memset(&result, 0, sizeof result);
        result.status_code = ulink_cmd_status(c);
        if (!ulink_json_get_int(c->root, "rtmp_stream_id", &result.rtmp_stream_id))
            result.status_code = LIB_ULINK_STATUS_CODE_FAIL;
        return lib_ulink_receive_rtmp_push_start_set_cmd_resp(c->ulink, &result);
    }
    static const ulink_json_field request_fields[] = {
        FIELD_INT(lib_ulink_rtmp_push_start_info, lens_id, "lens_id"),
        FIELD_TEXT(lib_ulink_rtmp_push_start_info, rtmp_url, "rtmp_url"),
        PUSH_AV_FIELDS(lib_ulink_rtmp_push_start_info),
    };
    lib_ulink_rtmp_push_start_info request;
    memset(&request, 0, sizeof request);
    lib_ulink_rtmp_push_result_info answer;
    memset(&answer, 0, sizeof answer);
    /* result stays -1 when any request key is missing. The callback then never runs, and the
       answer carries FAIL with rtmp_stream_id 0. */
    int result = -1;
    /* RTMP passes log_missing 0, so a missing key is not reported. */
    if (read_push_request(c, &request, request_fields, FIELD_COUNT(request_fields), 0))
        result = lib_ulink_receive_rtmp_push_start_set_cmd(c->ulink, &c->head, &request, &answer.rtmp_stream_id);
    /* ulink_status_of maps 0 or more to SUCCESS and a negative result to FAIL. */
    answer.status_code = ulink_status_of(result);
    static const ulink_json_field answer_fields[] = {
        FIELD_INT(lib_ulink_rtmp_push_result_info, status_code, "status_code"),
        FIELD_INT(lib_ulink_rtmp_push_result_info, rtmp_stream_id, "rtmp_stream_id"),
    };
    /* Unlike the RIST and RTSP starts, this answer is logged at error level. */
    return ulink_cmd_answer_fields(c, &answer, answer_fields, FIELD_COUNT(answer_fields), ULINK_ANSWER_LOG_ERR);
}
ULINK_CMD_HANDLER(rtmp_push_start_set)

static int rist_push_start_set(ulink_cmd_ctx *c)
{
    /* The same zeroed record is the reply handed to the resp callback, or the answer filled by the
       request callback. */
    lib_ulink_rist_push_result_info result;
    memset(&result, 0, sizeof result);
    if (c->is_response) {
        if (c->root == NULL)
            return -1;
        result.status_code = ulink_cmd_status(c);
        /* Both the id and the URL must be present. If either is missing the status becomes FAIL,
           but whatever was read still reaches the callback. */
        if (!ulink_json_get_int(c->root, "rist_stream_id", &result.rist_stream_id) ||
            !ulink_json_get_text(c->root, "rist_url", result.rist_url, sizeof result.rist_url))
            result.status_code = LIB_ULINK_STATUS_CODE_FAIL;
        return lib_ulink_receive_rist_push_start_set_cmd_resp(c->ulink, &result);
    }
    static const ulink_json_field request_fields[] = {
        FIELD_INT(lib_ulink_rist_push_start_info, lens_id, "lens_id"),
        FIELD_TEXT(lib_ulink_rist_push_start_info, rist_url, "rist_url"),
        PUSH_AV_FIELDS(lib_ulink_rist_push_start_info),
    };
    lib_ulink_rist_push_start_info request;
    memset(&request, 0, sizeof request);
    int outcome = -1;
    /* RIST is the only push start that logs the first missing request key. */
    if (read_push_request(c, &request, request_fields, FIELD_COUNT(request_fields), 1))
        outcome = lib_ulink_receive_rist_push_start_set_cmd(c->ulink, &c->head, &request, &result);
    /* Any status_code the callback wrote into result is replaced by one derived from its return
       value. */
    result.status_code = ulink_status_of(outcome);
    static const ulink_json_field answer_fields[] = {
        FIELD_INT(lib_ulink_rist_push_result_info, status_code, "status_code"),
        FIELD_INT(lib_ulink_rist_push_result_info, rist_stream_id, "rist_stream_id"),
        FIELD_TEXT(lib_ulink_rist_push_result_info, rist_url, "rist_url"),
    };
    return ulink_cmd_answer_fields(c, &result, answer_fields, FIELD_COUNT(answer_fields), ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(rist_push_start_set)

static int rtsp_push_start_set(ulink_cmd_ctx *c)
{
    lib_ulink_rtsp_push_result_info result;
    memset(&result, 0, sizeof result);
    if (c->is_response) {
        if (c->root == NULL)
            return -1;
        result.status_code = ulink_cmd_status(c);
        if (!ulink_json_get_int(c->root, "rtsp_stream_id", &result.rtsp_stream_id) ||
            !ulink_json_get_text(c->root, "rtsp_url", result.rtsp_url, sizeof result.rtsp_url))
            result.status_code = LIB_ULINK_STATUS_CODE_FAIL;
        return lib_ulink_receive_rtsp_push_start_set_cmd_resp(c->ulink, &result);
    }
    /* This request has no URL key; the URL travels back in the answer. */
    static const ulink_json_field request_fields[] = {
        FIELD_INT(lib_ulink_rtsp_push_start_info, lens_id, "lens_id"),
        PUSH_AV_FIELDS(lib_ulink_rtsp_push_start_info),
    };
    lib_ulink_rtsp_push_start_info request;
    memset(&request, 0, sizeof request);
    /* The answer carries the status the request callback wrote, not one
     * made from its result. */
    if (read_push_request(c, &request, request_fields, FIELD_COUNT(request_fields), 0))
        (void)lib_ulink_receive_rtsp_push_start_set_cmd(c->ulink, &c->head, &request, &result);
    /* If a request key was missing, the callback never ran and the answer carries the zeroed
       record: status_code 0, stream id 0 and an empty URL. */
    static const ulink_json_field answer_fields[] = {
        FIELD_INT(lib_ulink_rtsp_push_result_info, status_code, "status_code"),
        FIELD_INT(lib_ulink_rtsp_push_result_info, rtsp_stream_id, "rtsp_stream_id"),
        FIELD_TEXT(lib_ulink_rtsp_push_result_info, rtsp_url, "rtsp_url"),
    };
    return ulink_cmd_answer_fields(c, &result, answer_fields, FIELD_COUNT(answer_fields), ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(rtsp_push_start_set)

/* Stop: the reply needs a numeric status; the request its stream id. */
#define PUSH_STOP(protocol)                                                                                 \
    static int protocol##_push_stop_set(ulink_cmd_ctx *c)                                                   \
    {                                                                                                       \
        if (c->is_response)                                                                                 \
            return ulink_cmd_status_reply(c, ULINK_REPLY_STRICT,                                            \
                                          lib_ulink_receive_##protocol##_push_stop_set_cmd_resp);           \
        int result = -1;                                                                                    \
        int32_t stream_id = 0;                                                                              \
        if (ulink_json_get_int(c->root, #protocol "_stream_id", &stream_id))                                \
            result = lib_ulink_receive_##protocol##_push_stop_set_cmd(c->ulink, stream_id);                \
        return ulink_cmd_answer_status_resp(c, result);                                                     \
    }                                                                                                       \
    ULINK_CMD_HANDLER(protocol##_push_stop_set)

/* Status: the reply needs a numeric "is_open". */
#define PUSH_STATUS(protocol, log)                                                                          \
    static int protocol##_push_status_get(ulink_cmd_ctx *c)                                                 \
    {                                                                                                       \
        lib_ulink_push_status_info record;                                                                  \
        memset(&record, 0, sizeof record);                                                                  \
        if (c->is_response) {                                                                               \
            if (!ulink_json_get_int(c->root, "is_open", &record.is_open))                                   \
                return -1;                                                                                  \
            return lib_ulink_receive_##protocol##_push_status_get_cmd_resp(c->ulink, &record);             \
        }                                                                                                   \
        if (ulink_json_get_int(c->root, #protocol "_stream_id", &record.stream_id))                         \
            (void)lib_ulink_receive_##protocol##_push_status_get_cmd(c->ulink, &record);                   \
        static const ulink_json_field answer[] = {FIELD_INT(lib_ulink_push_status_info, is_open, "is_open")}; \
        return ulink_cmd_answer_fields(c, &record, answer, FIELD_COUNT(answer), log);                      \
    }                                                                                                       \
    ULINK_CMD_HANDLER(protocol##_push_status_get)

static const ulink_json_field k_av_info_reply[] = {
    FIELD_INT(lib_ulink_push_av_info, lens_id, "lens_id"),
    FIELD_INT(lib_ulink_push_av_info, audio_bitrate, "audio_bitrate"),
    FIELD_INT(lib_ulink_push_av_info, audio_channel, "audio_channel"),
    FIELD_INT(lib_ulink_push_av_info, audio_format, "audio_format"),
    FIELD_INT(lib_ulink_push_av_info, audio_sample_rate, "audio_sample_rate"),
    FIELD_INT(lib_ulink_push_av_info, status_code, "status_code"),
    FIELD_INT(lib_ulink_push_av_info, video_bitrate, "video_bitrate"),
    FIELD_INT(lib_ulink_push_av_info, video_format, "video_format"),
    FIELD_INT(lib_ulink_push_av_info, video_fps, "video_fps"),
    FIELD_INT(lib_ulink_push_av_info, video_height, "video_height"),
    FIELD_INT(lib_ulink_push_av_info, video_width, "video_width"),
};
/* The RTMP answer puts the status first. */
static const ulink_json_field k_av_info_rtmp_answer[] = {
    FIELD_INT(lib_ulink_push_av_info, status_code, "status_code"),
    FIELD_INT(lib_ulink_push_av_info, lens_id, "lens_id"),
    FIELD_INT(lib_ulink_push_av_info, audio_bitrate, "audio_bitrate"),
    FIELD_INT(lib_ulink_push_av_info, audio_channel, "audio_channel"),
    FIELD_INT(lib_ulink_push_av_info, audio_format, "audio_format"),
    FIELD_INT(lib_ulink_push_av_info, audio_sample_rate, "audio_sample_rate"),
    FIELD_INT(lib_ulink_push_av_info, video_bitrate, "video_bitrate"),
    FIELD_INT(lib_ulink_push_av_info, video_format, "video_format"),
    FIELD_INT(lib_ulink_push_av_info, video_fps, "video_fps"),
    FIELD_INT(lib_ulink_push_av_info, video_height, "video_height"),
    FIELD_INT(lib_ulink_push_av_info, video_width, "video_width"),
};

/* A reply must carry JSON and is read with k_av_info_reply. A request calls the callback only when
   "<protocol>_stream_id" is present, for example "rist_stream_id"; otherwise it answers with the
   zeroed record. The answer table is a parameter so that RTMP can put status_code first. */
#define PUSH_AV_INFO(protocol, answer_fields)                                                               \
    static int protocol##_push_av_info_get(ulink_cmd_ctx *c)                                                \
    {                                                                                                       \
        lib_ulink_push_av_info record;                                                                      \
        memset(&record, 0, sizeof record);                                                                  \
        if (c->is_response) {                                                                               \
            if (c->root == NULL)                                                                            \
                return -1;                                                                                  \
            ulink_json_read_fields(c->root, &record, k_av_info_reply, FIELD_COUNT(k_av_info_reply));        \
            return lib_ulink_receive_##protocol##_push_av_info_get_cmd_resp(c->ulink, &record);            \
        }                                                                                                   \
        int32_t stream_id = 0;                                                                              \
        if (ulink_json_get_int(c->root, #protocol "_stream_id", &stream_id))                                \
            (void)lib_ulink_receive_##protocol##_push_av_info_get_cmd(c->ulink, stream_id, &record);       \
        return ulink_cmd_answer_fields(c, &record, answer_fields, FIELD_COUNT(answer_fields),               \
                                       ULINK_ANSWER_LOG_DEBUG);                                             \
    }                                                                                                       \
    ULINK_CMD_HANDLER(protocol##_push_av_info_get)

/* Bitrate: the reply reaches its callback once the payload parsed. */
#define PUSH_BITRATE(protocol)                                                                              \
    static int protocol##_push_video_bitrate_set(ulink_cmd_ctx *c)                                          \
    {                                                                                                       \
        if (c->is_response)                                                                                 \
            return ulink_cmd_status_reply(c, ULINK_REPLY_PARSED,                                            \
                                          lib_ulink_receive_##protocol##_push_video_bitrate_set_cmd_resp); \
        static const ulink_json_field fields[] = {                                                          \
            FIELD_INT(lib_ulink_push_video_bitrate_info, stream_id, #protocol "_stream_id"),                \
            FIELD_INT(lib_ulink_push_video_bitrate_info, bitrate, "bitrate"),                               \
        };                                                                                                  \
        lib_ulink_push_video_bitrate_info request;                                                          \
        memset(&request, 0, sizeof request);                                                                \
        ulink_json_read_fields(c->root, &request, fields, FIELD_COUNT(fields));                             \
        return ulink_cmd_answer_status_resp(                                                                \
            c, lib_ulink_receive_##protocol##_push_video_bitrate_set_cmd(c->ulink, &c->head, &request));   \
    }                                                                                                       \
    ULINK_CMD_HANDLER(protocol##_push_video_bitrate_set)

/* Each line defines one static handler followed by its ULINK_CMD_HANDLER line; rtmp gets no
   bitrate handler. Stop replies must carry status_code. A stop request without its stream id
   answers FAIL without calling the callback. A status request without one skips the callback and
   answers is_open 0. */
PUSH_STOP(rtmp)
PUSH_STATUS(rtmp, ULINK_ANSWER_LOG_ERR)
PUSH_AV_INFO(rtmp, k_av_info_rtmp_answer)
PUSH_STOP(rist)
PUSH_STATUS(rist, ULINK_ANSWER_LOG_DEBUG)
PUSH_AV_INFO(rist, k_av_info_reply)
PUSH_BITRATE(rist)
PUSH_STOP(rtsp)
PUSH_STATUS(rtsp, ULINK_ANSWER_LOG_DEBUG)
PUSH_AV_INFO(rtsp, k_av_info_reply)
PUSH_BITRATE(rtsp)

static const ulink_json_field k_rtsp_url[] = {
    FIELD_INT(lib_ulink_rtsp_push_url_info, status_code, "status_code"),
    FIELD_TEXT(lib_ulink_rtsp_push_url_info, rtsp_url, "rtsp_url"),
};

static int rtsp_push_url_get(ulink_cmd_ctx *c)
{
    lib_ulink_rtsp_push_url_info record;
    memset(&record, 0, sizeof record);
    /* The reply needs JSON; the same k_rtsp_url table is used to read it and later to build the
       answer. */
    if (c->is_response) {
        if (c->root == NULL)
            return -1;
        ulink_json_read_fields(c->root, &record, k_rtsp_url, FIELD_COUNT(k_rtsp_url));
        return lib_ulink_receive_rtsp_push_url_get_cmd_resp(c->ulink, &record);
    }
    /* stream_id stays 0 when the key is missing, and the callback runs anyway. */
    int32_t stream_id = 0;
    (void)ulink_json_get_int(c->root, "rtsp_stream_id", &stream_id);
    (void)lib_ulink_receive_rtsp_push_url_get_cmd(c->ulink, &c->head, stream_id, &record);
    return ulink_cmd_answer_fields(c, &record, k_rtsp_url, FIELD_COUNT(k_rtsp_url), ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(rtsp_push_url_get)

static int rist_push_support_param_get(ulink_cmd_ctx *c)
{
    lib_ulink_rist_push_support_param_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        /* Unlike the other replies here, one without JSON still reaches the callback, with a
           zeroed record whose count is 0 and whose list is empty. */
        if (c->root == NULL)
            return lib_ulink_receive_rist_push_support_param_get_cmd_resp(c->ulink, &record);
        static const ulink_json_field entry_fields[] = {
            FIELD_INT(lib_ulink_rist_support_param_entry, width, "width"),
            FIELD_INT(lib_ulink_rist_support_param_entry, height, "height"),
            FIELD_INT(lib_ulink_rist_support_param_entry, fps, "fps"),
            FIELD_INT(lib_ulink_rist_support_param_entry, default_bitrate, "default_bitrate"),
            FIELD_INT(lib_ulink_rist_support_param_entry, max_bitrate, "max_bitrate"),
            FIELD_INT(lib_ulink_rist_support_param_entry, min_bitrate, "min_bitrate"),
            FIELD_INT(lib_ulink_rist_support_param_entry, is_supported, "is_supported"),
        };
        (void)ulink_json_get_int(c->root, "video_param_count", &record.video_param_count);
        /* The count and the list are separate keys, with the list read into at most
           LIB_ULINK_SUPPORT_PARAM_MAX entries. If the list read fails, the reply is dropped with
           -1 after the count was already read. */
        if (!ulink_json_read_record_list(c->root, "video_param_list", record.video_param_list,
                                         sizeof record.video_param_list[0], LIB_ULINK_SUPPORT_PARAM_MAX, entry_fields,
                                         FIELD_COUNT(entry_fields)))
            return -1;
        return lib_ulink_receive_rist_push_support_param_get_cmd_resp(c->ulink, &record);
    }

    (void)lib_ulink_receive_rist_push_support_param_get_cmd(c->ulink, &record);
    /* The answer lists max and min bitrate before the default, unlike the reply table. */
    static const ulink_json_field answer_entry[] = {
        FIELD_INT(lib_ulink_rist_support_param_entry, width, "width"),
        FIELD_INT(lib_ulink_rist_support_param_entry, height, "height"),
        FIELD_INT(lib_ulink_rist_support_param_entry, fps, "fps"),
        FIELD_INT(lib_ulink_rist_support_param_entry, max_bitrate, "max_bitrate"),
        FIELD_INT(lib_ulink_rist_support_param_entry, min_bitrate, "min_bitrate"),
        FIELD_INT(lib_ulink_rist_support_param_entry, default_bitrate, "default_bitrate"),
        FIELD_INT(lib_ulink_rist_support_param_entry, is_supported, "is_supported"),
    };
    /* The object is built by hand because the answer is a count plus an array of records, which
       ulink_cmd_answer_fields does not build. */
    cJSON *root = cJSON_CreateObject();
    if (root == NULL)
        return -1;
    if (!ulink_json_add_record_list(root, "video_param_count", record.video_param_count, "video_param_list",
                                    record.video_param_list, sizeof record.video_param_list[0],
                                    LIB_ULINK_SUPPORT_PARAM_MAX, answer_entry, FIELD_COUNT(answer_entry))) {
        /* root is freed here because ulink_cmd_send_answer, which otherwise takes ownership and
           deletes it, is not reached on this path. */
        cJSON_Delete(root);
        return -1;
    }
    return ulink_cmd_send_answer(c, root, ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(rist_push_support_param_get)

/* ---- discovery, disconnection, time ---- */

static const ulink_json_field k_discovery[] = {
    FIELD_TEXT(lib_ulink_device_discovery_info, src_ip, "src_ip"),
    FIELD_TEXT(lib_ulink_device_discovery_info, device_name, "device_name"),
    FIELD_TEXT(lib_ulink_device_discovery_info, device_model, "device_model"),
    FIELD_TEXT(lib_ulink_device_discovery_info, device_id, "device_id"),
    FIELD_INT(lib_ulink_device_discovery_info, battery_level, "battery_level"),
    FIELD_INT(lib_ulink_device_discovery_info, charge_status, "charge_status"),
    FIELD_INT(lib_ulink_device_discovery_info, uvc_is_using, "uvc_is_using"),
    FIELD_INT(lib_ulink_device_discovery_info, record_is_using, "record_is_using"),
    FIELD_INT(lib_ulink_device_discovery_info, rtmp_stream_push_is_using, "rtmp_stream_push_is_using"),
    FIELD_INT(lib_ulink_device_discovery_info, rist_stream_push_is_using, "rist_stream_push_is_using"),
    FIELD_INT(lib_ulink_device_discovery_info, rtsp_stream_push_is_using, "rtsp_stream_push_is_using"),
    FIELD_INT(lib_ulink_device_discovery_info, network_cmd_transfer_is_connected,
              "network_cmd_transfer_is_connected"),
    FIELD_TEXT(lib_ulink_device_discovery_info, wifi_ssid, "wifi_ssid"),
    FIELD_INT(lib_ulink_device_discovery_info, wifi_rssi, "wifi_rssi"),
    FIELD_INT(lib_ulink_device_discovery_info, is_ap_mode_open, "is_ap_mode_open"),
};

static int device_discovery_get(ulink_cmd_ctx *c)
{
    lib_ulink_device_discovery_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        if (c->root == NULL)
            return -1;
        ulink_json_read_fields(c->root, &record, k_discovery, FIELD_COUNT(k_discovery));
        return lib_ulink_receive_device_discovery_get_cmd_resp(c->ulink, &record);
    }
    (void)lib_ulink_receive_device_discovery_get_cmd(c->ulink, &c->head, &record);
    /* DEBUG_PLAIN logs the answer JSON at debug level without the "out put json" prefix that
       ULINK_ANSWER_LOG_DEBUG adds. */
    return ulink_cmd_answer_fields(c, &record, k_discovery, FIELD_COUNT(k_discovery), ULINK_ANSWER_LOG_DEBUG_PLAIN);
}
ULINK_CMD_HANDLER(device_discovery_get)

ULINK_PLAIN_SET(disconnect_set, ULINK_REPLY_ALWAYS)

static const ulink_json_field k_ntp[] = {
    FIELD_TEXT(lib_ulink_ntp_time_sync_start_info, ntp_server_ip, "ntp_server_ip"),
    FIELD_INT(lib_ulink_ntp_time_sync_start_info, ntp_server_port, "ntp_server_port"),
};
/* Pairs the NTP server address text with its integer port; the reply uses ULINK_REPLY_ALWAYS like
   the audio record sets. */
ULINK_RECORD_SET(ntp_time_sync_start_set, lib_ulink_ntp_time_sync_start_info, k_ntp, ULINK_REPLY_ALWAYS,
                 ULINK_REQUEST_ALWAYS)
