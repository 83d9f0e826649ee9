/* Parse handlers of the SD-card module (10). */
#include <string.h>

#include "lib_ulink_cmd_handler.h"

/* Recording formats: at most this many list entries are read, although the
 * record holds more. */
#define SUPPORT_PARAM_READ_MAX 21

/* One table serves both directions in sdcard_info_get. It reads the device's reply into the record
   and writes the record back out when answering a request, so a key added here appears in both. */
static const ulink_json_field k_sdcard_info[] = {
    FIELD_INT(lib_ulink_sdcard_info, sdcard_is_mount, "sdcard_is_mount"),
    FIELD_INT(lib_ulink_sdcard_info, sdcard_file_system, "sdcard_file_system"),
    FIELD_U64(lib_ulink_sdcard_info, sdcard_total_space, "sdcard_total_space"),
    FIELD_U64(lib_ulink_sdcard_info, sdcard_used_space, "sdcard_used_space"),
};

/* As a reply, the JSON fills a zeroed record that goes to the receive callback. As a request, the
   callback fills the record for the asked-for card and the same four keys are answered from it. */
static int sdcard_info_get(ulink_cmd_ctx *c)
{
    lib_ulink_sdcard_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        /* A reply with no JSON body fails with -1, and the callback is never called. */
        if (c->root == NULL)
            return -1;
        ulink_json_read_fields(c->root, &record, k_sdcard_info, FIELD_COUNT(k_sdcard_info));
        return lib_ulink_receive_sdcard_info_get_cmd_resp(c->ulink, &record);
    }
    /* A request without a body skips the callback, so the answer carries the all-zero record. A
       body lacking "sdcard_id" asks for card 0. */
    if (c->root != NULL) {
        int32_t sdcard_id = 0;
        (void)ulink_json_get_int(c->root, "sdcard_id", &sdcard_id);
        (void)lib_ulink_receive_sdcard_info_get_cmd(c->ulink, sdcard_id, &record);
    }
    /* The answer is built from the record whatever the callback returned, since that result is
       discarded above. */
    return ulink_cmd_answer_fields(c, &record, k_sdcard_info, FIELD_COUNT(k_sdcard_info), ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(sdcard_info_get)

ULINK_INT_SET(sdcard_format_set, "sdcard_id", ULINK_REPLY_ALWAYS, ULINK_REQUEST_PARSED)

static const ulink_json_field k_record_param[] = {
    FIELD_INT(lib_ulink_sdcard_record_param_info, video_format, "video_format"),
    FIELD_INT(lib_ulink_sdcard_record_param_info, video_bitrate, "video_bitrate"),
    FIELD_INT(lib_ulink_sdcard_record_param_info, video_width, "video_width"),
    FIELD_INT(lib_ulink_sdcard_record_param_info, video_height, "video_height"),
    FIELD_INT(lib_ulink_sdcard_record_param_info, video_fps, "video_fps"),
    FIELD_INT(lib_ulink_sdcard_record_param_info, audio_format, "audio_format"),
    FIELD_INT(lib_ulink_sdcard_record_param_info, audio_bitrate, "audio_bitrate"),
    FIELD_INT(lib_ulink_sdcard_record_param_info, audio_channel, "audio_channel"),
};
/* The same k_record_param table reads a set request, and for the get it both reads the device's
   reply and writes the answer to a request. */
ULINK_RECORD_SET(sdcard_record_param_set, lib_ulink_sdcard_record_param_info, k_record_param, ULINK_REPLY_ALWAYS,
                 ULINK_REQUEST_ALWAYS)
ULINK_RECORD_GET(sdcard_record_param_get, lib_ulink_sdcard_record_param_info, k_record_param, ULINK_REPLY_ALWAYS,
                 k_record_param, ULINK_ANSWER_LOG_DEBUG)

ULINK_PLAIN_SET(sdcard_record_start_set, ULINK_REPLY_ALWAYS)
ULINK_PLAIN_SET(sdcard_record_stop_set, ULINK_REPLY_ALWAYS)
ULINK_INT_GET(sdcard_record_status_get, "is_open", ULINK_REPLY_ALWAYS, ULINK_ANSWER_LOG_DEBUG)
ULINK_INT_GET(sdcard_error_status_get, "error_code", ULINK_REPLY_ALWAYS, ULINK_ANSWER_LOG_DEBUG)
ULINK_INT_GET(sdcard_record_duration_get, "record_duration", ULINK_REPLY_ALWAYS, ULINK_ANSWER_LOG_DEBUG)

static const ulink_json_field k_support_entry[] = {
    FIELD_INT(lib_ulink_sdcard_support_param_entry, width, "width"),
    FIELD_INT(lib_ulink_sdcard_support_param_entry, height, "height"),
    FIELD_INT(lib_ulink_sdcard_support_param_entry, fps, "fps"),
    FIELD_INT(lib_ulink_sdcard_support_param_entry, default_bitrate, "default_bitrate"),
    FIELD_INT(lib_ulink_sdcard_support_param_entry, is_supported, "is_supported"),
};

/* Unlike sdcard_info_get, a reply without a body still reaches the callback, with a zeroed record.
   Reading and writing use different caps: at most SUPPORT_PARAM_READ_MAX entries come in, while
   the answer may list up to LIB_ULINK_SUPPORT_PARAM_MAX. */
static int sdcard_record_support_param_get(ulink_cmd_ctx *c)
{
    lib_ulink_sdcard_record_support_param_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        if (c->root == NULL)
            return lib_ulink_receive_sdcard_record_support_param_get_cmd_resp(c->ulink, &record);
        (void)ulink_json_get_int(c->root, "video_param_count", &record.video_param_count);
        /* If the list cannot be read, the handler returns -1 before the callback, even though
           video_param_count was already stored. A missing count key leaves the count at 0. */
        if (!ulink_json_read_record_list(c->root, "video_param_list", record.video_param_list,
                                         sizeof record.video_param_list[0], SUPPORT_PARAM_READ_MAX, k_support_entry,
                                         FIELD_COUNT(k_support_entry)))
            return -1;
        return lib_ulink_receive_sdcard_record_support_param_get_cmd_resp(c->ulink, &record);
    }

    (void)lib_ulink_receive_sdcard_record_support_param_get_cmd(c->ulink, &record);
    /* The answer is built by hand rather than with ulink_cmd_answer_fields because it holds a
       count plus a nested list of entry objects. */
    cJSON *root = cJSON_CreateObject();
    if (root == NULL)
        return -1;
    if (!ulink_json_add_record_list(root, "video_param_count", record.video_param_count, "video_param_list",
                                    record.video_param_list, sizeof record.video_param_list[0],
                                    LIB_ULINK_SUPPORT_PARAM_MAX, k_support_entry, FIELD_COUNT(k_support_entry))) {
        /* On a failed build the partly filled object is freed here. On success, root is handed to
           ulink_cmd_send_answer and is not deleted in this function. */
        cJSON_Delete(root);
        return -1;
    }
    return ulink_cmd_send_answer(c, root, ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(sdcard_record_support_param_get)

ULINK_INT_SET(sdcard_record_max_duration_set, "max_record_duration", ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)
ULINK_INT_GET(sdcard_record_max_duration_get, "max_record_duration", ULINK_REPLY_ALWAYS, ULINK_ANSWER_LOG_DEBUG)

static const ulink_json_field k_total_count[] = {
    FIELD_INT(lib_ulink_sdcard_video_total_count_info, sdcard_id, "sdcard_id"),
    FIELD_INT(lib_ulink_sdcard_video_total_count_info, video_total_count, "video_total_count"),
};

/* Reply and answer share k_total_count, so the answer echoes sdcard_id alongside the count. A
   request contributes only sdcard_id, which is 0 when the key is absent. */
static int sdcard_record_video_total_count_get(ulink_cmd_ctx *c)
{
    lib_ulink_sdcard_video_total_count_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        ulink_json_read_fields(c->root, &record, k_total_count, FIELD_COUNT(k_total_count));
        return lib_ulink_receive_sdcard_record_video_total_count_get_cmd_resp(c->ulink, &record);
    }
    int32_t sdcard_id = 0;
    (void)ulink_json_get_int(c->root, "sdcard_id", &sdcard_id);
    (void)lib_ulink_receive_sdcard_record_video_total_count_get_cmd(c->ulink, sdcard_id, &record);
    return ulink_cmd_answer_fields(c, &record, k_total_count, FIELD_COUNT(k_total_count), ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(sdcard_record_video_total_count_get)

/* ---- recorded videos ---- */

static void read_video_entry(const cJSON *item, lib_ulink_sdcard_video_entry *entry)
{
    /* Besides the four texts, this table also reads the 64-bit size. The narrower numeric fields
       are read one by one below because each needs its own cast. */
    static const ulink_json_field texts[] = {
        FIELD_TEXT(lib_ulink_sdcard_video_entry, video_name, "video_name"),
        FIELD_TEXT(lib_ulink_sdcard_video_entry, video_url, "video_url"),
        FIELD_TEXT(lib_ulink_sdcard_video_entry, jpg_url, "jpg_url"),
        FIELD_TEXT(lib_ulink_sdcard_video_entry, create_time, "create_time"),
        FIELD_U64(lib_ulink_sdcard_video_entry, size, "size"),
    };
    ulink_json_read_fields(item, entry, texts, FIELD_COUNT(texts));
    /* Each numeric key is optional; when it is absent, the field keeps the zero from the caller's
       memset. For a 16-bit field, a sent 70000 is stored as 70000 - 65536 = 4464. */
    int32_t v;
    /* The 16-bit fields keep the low bits of what was sent. */
    if (ulink_json_get_int(item, "fps", &v))
        entry->fps = (uint16_t)v;
    /* duration is 32-bit, so a value sent as -1 is stored as 4294967295. */
    if (ulink_json_get_int(item, "duration", &v))
        entry->duration = (uint32_t)v;
    if (ulink_json_get_int(item, "width", &v))
        entry->width = (uint16_t)v;
    if (ulink_json_get_int(item, "height", &v))
        entry->height = (uint16_t)v;
    if (ulink_json_get_int(item, "bitrate", &v))
        entry->bitrate = (uint16_t)v;
}

/* Builds one video object with ten keys. The first add that fails frees the partial object and
   returns NULL, so the caller never receives a half-filled entry. */
static cJSON *video_entry_json(const lib_ulink_sdcard_video_entry *entry)
{
    cJSON *item = cJSON_CreateObject();
    if (item == NULL)
        return NULL;
    /* size goes out as a double, which holds integers exactly only up to 2^53. */
    if (!ulink_json_add_text(item, "video_name", entry->video_name, sizeof entry->video_name) ||
        !ulink_json_add_text(item, "video_url", entry->video_url, sizeof entry->video_url) ||
        !ulink_json_add_text(item, "jpg_url", entry->jpg_url, sizeof entry->jpg_url) ||
        !ulink_json_add_text(item, "create_time", entry->create_time, sizeof entry->create_time) ||
        cJSON_AddNumberToObject(item, "width", entry->width) == NULL ||
        cJSON_AddNumberToObject(item, "height", entry->height) == NULL ||
        cJSON_AddNumberToObject(item, "bitrate", entry->bitrate) == NULL ||
        cJSON_AddNumberToObject(item, "fps", entry->fps) == NULL ||
        cJSON_AddNumberToObject(item, "size", (double)entry->size) == NULL ||
        cJSON_AddNumberToObject(item, "duration", entry->duration) == NULL) {
        cJSON_Delete(item);
        return NULL;
    }
    return item;
}

/* As a reply, the list head and up to LIB_ULINK_SDCARD_VIDEO_LIST_MAX entries are read. As a
   request, the card and index range go to the callback, and the answer holds the head plus the
   entries the range selects. */
static int sdcard_record_video_list_get(ulink_cmd_ctx *c)
{
    static const ulink_json_field list_head[] = {
        FIELD_INT(lib_ulink_sdcard_video_list, sdcard_id, "sdcard_id"),
        FIELD_INT(lib_ulink_sdcard_video_list, video_count, "video_count"),
        FIELD_INT(lib_ulink_sdcard_video_list, start_index, "start_index"),
        FIELD_INT(lib_ulink_sdcard_video_list, end_index, "end_index"),
    };
    lib_ulink_sdcard_video_list record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        /* A reply with no body still reaches the callback, with an all-zero record. */
        if (c->root == NULL)
            return lib_ulink_receive_sdcard_record_video_list_get_cmd_resp(c->ulink, &record);
        ulink_json_read_fields(c->root, &record, list_head, FIELD_COUNT(list_head));
        const cJSON *list = cJSON_GetObjectItem(c->root, "video_list");
        /* A missing or non-array "video_list" fails with -1 and skips the callback, even though
           the head fields were already read. */
        if (!cJSON_IsArray(list))
            return -1;
        int i = 0;
        const cJSON *item = NULL;
        cJSON_ArrayForEach(item, list)
        {
            if (i == LIB_ULINK_SDCARD_VIDEO_LIST_MAX)
                break;
            /* A non-object item still uses up its slot because i advances. So video_list[i] always
               matches position i of the JSON array, and a skipped slot stays zero. */
            if (cJSON_IsObject(item))
                read_video_entry(item, &record.video_list[i]);
            ++i;
        }
        return lib_ulink_receive_sdcard_record_video_list_get_cmd_resp(c->ulink, &record);
    }

    /* Only these three keys are taken from a request. Absent ones stay 0, so an empty request asks
       for card 0 with the range 0 to 0. */
    static const ulink_json_field request_fields[] = {
        FIELD_INT(lib_ulink_sdcard_record_video_list_info, sdcard_id, "sdcard_id"),
        FIELD_INT(lib_ulink_sdcard_record_video_list_info, start_index, "start_index"),
        FIELD_INT(lib_ulink_sdcard_record_video_list_info, end_index, "end_index"),
    };
    lib_ulink_sdcard_record_video_list_info request;
    memset(&request, 0, sizeof request);
    ulink_json_read_fields(c->root, &request, request_fields, FIELD_COUNT(request_fields));
    (void)lib_ulink_receive_sdcard_record_video_list_get_cmd(c->ulink, &request, &record);

    /* The answer carries the same four head keys as list_head, but with video_count first. */
    static const ulink_json_field answer_head[] = {
        FIELD_INT(lib_ulink_sdcard_video_list, video_count, "video_count"),
        FIELD_INT(lib_ulink_sdcard_video_list, sdcard_id, "sdcard_id"),
        FIELD_INT(lib_ulink_sdcard_video_list, start_index, "start_index"),
        FIELD_INT(lib_ulink_sdcard_video_list, end_index, "end_index"),
    };
    cJSON *root = cJSON_CreateObject();
    cJSON *list = NULL;
    if (root == NULL || !ulink_json_add_fields(root, &record, answer_head, FIELD_COUNT(answer_head)) ||
        (list = cJSON_AddArrayToObject(root, "video_list")) == NULL) {
        cJSON_Delete(root);
        return -1;
    }
    /* Entries start_index to end_index of the record, never more than it
     * holds. */
    int64_t count = (int64_t)record.end_index - (int64_t)record.start_index + 1;
    /* Example: start_index 3 and end_index 7 give 7 - 3 + 1 = 5 entries. Start_index 5 with
       end_index 2 gives -2, which is clamped to 0. The subtraction is done in 64 bits, so it
       cannot overflow for any pair of int-sized indexes. */
    if (count < 0)
        count = 0;
    if (count > LIB_ULINK_SDCARD_VIDEO_LIST_MAX)
        count = LIB_ULINK_SDCARD_VIDEO_LIST_MAX;
    /* Entries are taken from video_list[0] onward, not from video_list[start_index]. The indexes
       only decide how many are sent. */
    for (int64_t i = 0; i < count; ++i) {
        cJSON *entry = video_entry_json(&record.video_list[i]);
        if (entry == NULL) {
            cJSON_Delete(root);
            return -1;
        }
        cJSON_AddItemToArray(list, entry);
    }
    return ulink_cmd_send_answer(c, root, ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(sdcard_record_video_list_get)

static int sdcard_record_video_delete_set(ulink_cmd_ctx *c)
{
    /* These fields both read the device's reply and write our answer, so both carry sdcard_id,
       delete_video_count and status_code. */
    static const ulink_json_field result_fields[] = {
        FIELD_INT(lib_ulink_sdcard_video_delete_result_info, sdcard_id, "sdcard_id"),
        FIELD_INT(lib_ulink_sdcard_video_delete_result_info, delete_video_count, "delete_video_count"),
        FIELD_INT(lib_ulink_sdcard_video_delete_result_info, status_code, "status_code"),
    };
    lib_ulink_sdcard_video_delete_result_info result;
    memset(&result, 0, sizeof result);
    if (c->is_response) {
        ulink_json_read_fields(c->root, &result, result_fields, FIELD_COUNT(result_fields));
        return lib_ulink_receive_sdcard_record_video_delete_set_cmd_resp(c->ulink, &result);
    }
    const cJSON *list = c->root != NULL ? cJSON_GetObjectItem(c->root, "delete_video_list") : NULL;
    /* Without a "delete_video_list" array the callback is skipped, and the zeroed result is still
       answered. */
    if (cJSON_IsArray(list)) {
        static const ulink_json_field request_fields[] = {
            FIELD_INT(lib_ulink_sdcard_record_video_delete_info, sdcard_id, "sdcard_id"),
            FIELD_INT(lib_ulink_sdcard_record_video_delete_info, delete_video_count, "delete_video_count"),
        };
        lib_ulink_sdcard_record_video_delete_info request;
        memset(&request, 0, sizeof request);
        ulink_json_read_fields(c->root, &request, request_fields, FIELD_COUNT(request_fields));
        int i = 0;
        const cJSON *item = NULL;
        cJSON_ArrayForEach(item, list)
        {
            /* Names beyond LIB_ULINK_SDCARD_DELETE_MAX_VIDEOS are dropped. A non-object item
               leaves its slot empty but still advances i, so name i matches array position i.
               delete_video_count comes from its own key, not from counting the items. */
            if (i == LIB_ULINK_SDCARD_DELETE_MAX_VIDEOS)
                break;
            if (cJSON_IsObject(item))
                (void)ulink_json_get_text(item, "video_name", request.video_name[i], sizeof request.video_name[i]);
            ++i;
        }
        (void)lib_ulink_receive_sdcard_record_video_delete_set_cmd(c->ulink, &request, &result);
    }
    return ulink_cmd_answer_fields(c, &result, result_fields, FIELD_COUNT(result_fields), ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(sdcard_record_video_delete_set)
