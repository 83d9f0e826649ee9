/* Parse handlers of the audio module (5). */
#include <string.h>

#include "lib_ulink_cmd_handler.h"

static const ulink_json_field k_gain_request[] = {
    FIELD_INT(lib_ulink_audio_gain_info, gain_type, "gain_type"),
    FIELD_INT(lib_ulink_audio_gain_info, gain_value, "gain_value"),
};
ULINK_RECORD_SET(audio_gain_set, lib_ulink_audio_gain_info, k_gain_request, ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)

static int audio_gain_get(ulink_cmd_ctx *c)
{
    /* One table serves both directions, so a parsed reply and a sent answer carry the same five
       keys in the same order. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_audio_gain_range_info, gain_type, "gain_type"),
        FIELD_INT(lib_ulink_audio_gain_range_info, gain_default_value, "gain_default_value"),
        FIELD_INT(lib_ulink_audio_gain_range_info, gain_cur_value, "gain_cur_value"),
        FIELD_INT(lib_ulink_audio_gain_range_info, gain_max_value, "gain_max_value"),
        FIELD_INT(lib_ulink_audio_gain_range_info, gain_min_value, "gain_min_value"),
    };
    lib_ulink_audio_gain_range_info record;
    /* Any field that the reader or callback does not write stays 0. On a request, every field
       except gain_type starts at 0 before the callback fills the record. */
    memset(&record, 0, sizeof record);
    /* A peer's reply goes only to the resp callback and nothing is sent back. A request is
       answered with a JSON object built from the record. */
    if (c->is_response) {
        ulink_json_read_fields(c->root, &record, fields, FIELD_COUNT(fields));
        return lib_ulink_receive_audio_gain_get_cmd_resp(c->ulink, &record);
    }
    /* The requested gain type lands in the record the answer is made of. */
    (void)ulink_json_get_int(c->root, "gain_type", &record.gain_type);
    (void)lib_ulink_receive_audio_gain_get_cmd(c->ulink, &record);
    /* The callback's return value is ignored, so the answer is sent even when the callback fails,
       with whatever the record holds. */
    return ulink_cmd_answer_fields(c, &record, fields, FIELD_COUNT(fields), ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(audio_gain_get)

static int microphone_switch_set(ulink_cmd_ctx *c)
{
    /* In strict mode, ulink_cmd_status_reply returns -1 without calling the callback when the
       reply has no "status_code". */
    if (c->is_response)
        return ulink_cmd_status_reply(c, ULINK_REPLY_STRICT, lib_ulink_receive_microphone_switch_set_cmd_resp);
    /* mic_type stays 0 when the request lacks the key or has no JSON. */
    int32_t mic_type = 0;
    (void)ulink_json_get_int(c->root, "mic_type", &mic_type);
    /* The answer goes through lib_ulink_send_status_code_resp instead of a JSON object. It carries
       SUCCESS when the callback returns 0 or more, and FAIL otherwise. */
    return ulink_cmd_answer_status_resp(c, lib_ulink_receive_microphone_switch_set_cmd(c->ulink, mic_type));
}
ULINK_CMD_HANDLER(microphone_switch_set)

static int microphone_in_use_get(ulink_cmd_ctx *c)
{
    int32_t mic_type = 0;
    if (c->is_response) {
        /* Unlike the other gets here, a reply without "mic_type" is dropped with -1 and the
           callback never runs. */
        if (!ulink_json_get_int(c->root, "mic_type", &mic_type))
            return -1;
        return lib_ulink_receive_microphone_in_use_get_cmd_resp(c->ulink, &c->head, mic_type);
    }
    (void)lib_ulink_receive_microphone_in_use_get_cmd(c->ulink, &c->head, &mic_type);
    /* The record pointer is the int itself rather than a struct, so the table holds one key-only
       entry. This answer is logged at error level. */
    static const ulink_json_field answer[] = {FIELD_VALUE("mic_type")};
    return ulink_cmd_answer_fields(c, &mic_type, answer, FIELD_COUNT(answer), ULINK_ANSWER_LOG_ERR);
}
ULINK_CMD_HANDLER(microphone_in_use_get)

static const ulink_json_field k_pickup[] = {
    FIELD_INT(lib_ulink_mic_pickup_info, mic_type, "mic_type"),
    FIELD_INT(lib_ulink_mic_pickup_info, is_pickup, "is_pickup"),
};
ULINK_RECORD_SET(mic_pickup_set, lib_ulink_mic_pickup_info, k_pickup, ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)

static int mic_pickup_get(ulink_cmd_ctx *c)
{
    lib_ulink_mic_pickup_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        /* The reply is read with k_pickup, the same table the set uses. */
        ulink_json_read_fields(c->root, &record, k_pickup, FIELD_COUNT(k_pickup));
        return lib_ulink_receive_mic_pickup_get_cmd_resp(c->ulink, &record);
    }
    /* Only mic_type is taken from the request; everything else in the answer comes from the record
       the callback fills. */
    int32_t mic_type = 0;
    (void)ulink_json_get_int(c->root, "mic_type", &mic_type);
    (void)lib_ulink_receive_mic_pickup_get_cmd(c->ulink, mic_type, &record);
    /* is_pickup comes before mic_type here, the reverse of k_pickup, so answer key order differs
       from the set table. */
    static const ulink_json_field answer[] = {
        FIELD_INT(lib_ulink_mic_pickup_info, is_pickup, "is_pickup"),
        FIELD_INT(lib_ulink_mic_pickup_info, mic_type, "mic_type"),
    };
    return ulink_cmd_answer_fields(c, &record, answer, FIELD_COUNT(answer), ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(mic_pickup_get)

static const ulink_json_field k_mute[] = {
    FIELD_INT(lib_ulink_mic_mute_info, mic_type, "mic_type"),
    FIELD_INT(lib_ulink_mic_mute_info, is_mute, "is_mute"),
};
ULINK_RECORD_SET(mic_mute_set, lib_ulink_mic_mute_info, k_mute, ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)

static int mic_mute_get(ulink_cmd_ctx *c)
{
    lib_ulink_mic_mute_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        ulink_json_read_fields(c->root, &record, k_mute, FIELD_COUNT(k_mute));
        return lib_ulink_receive_mic_mute_get_cmd_resp(c->ulink, &record);
    }
    int32_t mic_type = 0;
    (void)ulink_json_get_int(c->root, "mic_type", &mic_type);
    (void)lib_ulink_receive_mic_mute_get_cmd(c->ulink, mic_type, &record);
    /* As in mic_pickup_get, the answer lists the flag before mic_type, the reverse of k_mute. */
    static const ulink_json_field answer[] = {
        FIELD_INT(lib_ulink_mic_mute_info, is_mute, "is_mute"),
        FIELD_INT(lib_ulink_mic_mute_info, mic_type, "mic_type"),
    };
    return ulink_cmd_answer_fields(c, &record, answer, FIELD_COUNT(answer), ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(mic_mute_get)

ULINK_INT_SET(audio_mode_set, "audio_mode", ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)
ULINK_INT_GET(audio_mode_get, "audio_mode", ULINK_REPLY_ALWAYS, ULINK_ANSWER_LOG_DEBUG)
ULINK_INT_SET(agc_enable_set, "is_enable", ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)
ULINK_INT_GET(agc_enable_get, "is_enable", ULINK_REPLY_ALWAYS, ULINK_ANSWER_LOG_DEBUG)
