/* Parse handlers of the power, system, interaction, motor and upgrade
 * modules (0, 1, 2, 3 and 9). */
#include <string.h>

#include "lib_ulink_cmd_handler.h"

/* ---- power (module 0) ---- */

ULINK_INT_SET(power_manage_mode_set, "power_manage_type", ULINK_REPLY_PARSED, ULINK_REQUEST_PARSED)
ULINK_INT_GET(power_manage_mode_get, "power_manage_type", ULINK_REPLY_PARSED, ULINK_ANSWER_LOG_DEBUG)

static const ulink_json_field k_battery_reply[] = {
    FIELD_INT(lib_ulink_battery_level_info, status_code, "status_code"),
    FIELD_INT(lib_ulink_battery_level_info, battery_level, "battery_level"),
};
/* Same keys as k_battery_reply in another order. The reply table reads the device's reply, and
   this one writes the answer to a request. */
static const ulink_json_field k_battery_answer[] = {
    FIELD_INT(lib_ulink_battery_level_info, battery_level, "battery_level"),
    FIELD_INT(lib_ulink_battery_level_info, status_code, "status_code"),
};
/* Battery and charge answers log at the error level, while most other gets in this file log at
   debug. */
ULINK_RECORD_GET(battery_level_get, lib_ulink_battery_level_info, k_battery_reply, ULINK_REPLY_PARSED,
                 k_battery_answer, ULINK_ANSWER_LOG_ERR)

static const ulink_json_field k_charge_reply[] = {
    FIELD_INT(lib_ulink_charge_status_info, status_code, "status_code"),
    FIELD_INT(lib_ulink_charge_status_info, charge_status, "charge_status"),
};
/* As with the battery tables, only the key order differs from k_charge_reply. */
static const ulink_json_field k_charge_answer[] = {
    FIELD_INT(lib_ulink_charge_status_info, charge_status, "charge_status"),
    FIELD_INT(lib_ulink_charge_status_info, status_code, "status_code"),
};
ULINK_RECORD_GET(charge_status_get, lib_ulink_charge_status_info, k_charge_reply, ULINK_REPLY_PARSED,
                 k_charge_answer, ULINK_ANSWER_LOG_ERR)

ULINK_INT_GET(usb_insert_status_get, "usb_insert_status", ULINK_REPLY_PARSED, ULINK_ANSWER_LOG_DEBUG)

static const ulink_json_field k_auto_shutdown[] = {
    FIELD_INT(lib_ulink_auto_shutdown_time_info, is_enable, "is_enable"),
    FIELD_INT(lib_ulink_auto_shutdown_time_info, auto_shutdown_time, "auto_shutdown_time"),
};
/* Same keys as k_auto_shutdown in the opposite order, used only for the get answer. The set
   request and the get reply are both read with k_auto_shutdown. */
static const ulink_json_field k_auto_shutdown_answer[] = {
    FIELD_INT(lib_ulink_auto_shutdown_time_info, auto_shutdown_time, "auto_shutdown_time"),
    FIELD_INT(lib_ulink_auto_shutdown_time_info, is_enable, "is_enable"),
};
ULINK_RECORD_SET(auto_shutdown_time_set, lib_ulink_auto_shutdown_time_info, k_auto_shutdown, ULINK_REPLY_ALWAYS,
                 ULINK_REQUEST_ALWAYS)
ULINK_RECORD_GET(auto_shutdown_time_get, lib_ulink_auto_shutdown_time_info, k_auto_shutdown, ULINK_REPLY_ALWAYS,
                 k_auto_shutdown_answer, ULINK_ANSWER_LOG_DEBUG)

ULINK_INT_SET(usb_auto_power_on_set, "usb_auto_power_on_is_enable", ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)
ULINK_INT_GET(usb_auto_power_on_get, "usb_auto_power_on_is_enable", ULINK_REPLY_ALWAYS, ULINK_ANSWER_LOG_DEBUG)

/* ---- system (module 1) ---- */

static int chip_version_info_get(ulink_cmd_ctx *c)
{
    /* As a reply, chip_count and up to LIB_ULINK_CHIP_VERSION_MAX entries are read into the
       record. As a request, the callback fills the record, and the count and list are answered. */
    lib_ulink_chip_version_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        /* A reply with no body still reaches the callback with an empty record. A reply whose
           "chip_version_info" is not an array fails with -1 instead. */
        if (c->root == NULL)
            return lib_ulink_receive_chip_version_info_get_cmd_resp(c->ulink, &record);
        (void)ulink_json_get_int(c->root, "chip_count", &record.chip_count);
        const cJSON *list = cJSON_GetObjectItem(c->root, "chip_version_info");
        if (!cJSON_IsArray(list))
            return -1;
        /* stored counts only the kept entries, so skipped items leave no gaps. With items [bad, A,
           B], A lands in slot 0 and B in slot 1. chip_count is still taken from its own key and
           may differ from stored. */
        int stored = 0;
        const cJSON *item = NULL;
        cJSON_ArrayForEach(item, list)
        {
            if (stored == LIB_ULINK_CHIP_VERSION_MAX)
                break;
            if (!cJSON_IsObject(item))
                continue;
            const cJSON *version = cJSON_GetObjectItem(item, "chip_version");
            lib_ulink_chip_version_entry *entry = &record.chip_version_info[stored];
            /* An entry is kept only when chip_version is a number and chip_name copies as text.
               The version is checked first, so a non-numeric version skips the name copy entirely. */
            if (!cJSON_IsNumber(version) ||
                !ulink_json_copy_text(cJSON_GetObjectItem(item, "chip_name"), entry->chip_name,
                                      sizeof entry->chip_name))
                continue;
            /* valueint is cJSON's integer view of the number, so a fractional version loses its
               fraction. */
            entry->chip_version = version->valueint;
            ++stored;
        }
        return lib_ulink_receive_chip_version_info_get_cmd_resp(c->ulink, &record);
    }

    (void)lib_ulink_receive_chip_version_info_get_cmd(c->ulink, &record);
    /* Inside each answered entry object, chip_name is written before chip_version. */
    static const ulink_json_field entry_fields[] = {
        FIELD_TEXT(lib_ulink_chip_version_entry, chip_name, "chip_name"),
        FIELD_INT(lib_ulink_chip_version_entry, chip_version, "chip_version"),
    };
    cJSON *root = cJSON_CreateObject();
    if (root == NULL)
        return -1;
    if (!ulink_json_add_record_list(root, "chip_count", record.chip_count, "chip_version_info",
                                    record.chip_version_info, sizeof record.chip_version_info[0],
                                    LIB_ULINK_CHIP_VERSION_MAX, entry_fields, FIELD_COUNT(entry_fields))) {
        /* Frees the partial answer. On success, root passes to ulink_cmd_send_answer instead. */
        cJSON_Delete(root);
        return -1;
    }
    return ulink_cmd_send_answer(c, root, ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(chip_version_info_get)

static const ulink_json_field k_func_status_reply[] = {
    FIELD_INT(lib_ulink_func_status_info, network_cmd_transfer_is_connected, "network_cmd_transfer_is_connected"),
    FIELD_INT(lib_ulink_func_status_info, record_is_using, "record_is_using"),
    FIELD_INT(lib_ulink_func_status_info, rist_stream_push_is_using, "rist_stream_push_is_using"),
    FIELD_INT(lib_ulink_func_status_info, rtmp_stream_push_is_using, "rtmp_stream_push_is_using"),
    FIELD_INT(lib_ulink_func_status_info, rtsp_stream_push_is_using, "rtsp_stream_push_is_using"),
    FIELD_INT(lib_ulink_func_status_info, uvc_is_using, "uvc_is_using"),
};
/* One table both reads the reply and writes the answer, so the six flags keep the same keys and
   order in both directions. */
ULINK_RECORD_GET(func_status_get, lib_ulink_func_status_info, k_func_status_reply, ULINK_REPLY_ALWAYS,
                 k_func_status_reply, ULINK_ANSWER_LOG_DEBUG)

/* Texts that a few system replies carry, looked up in any letter case. A
 * key whose item is not text counts as missing. */
typedef struct text_key {
    /* JSON key, looked up with cJSON_GetObjectItem, which ignores letter case. */
    const char *key;
    /* Byte offset of the destination text inside the record, as given by offsetof. */
    size_t offset;
    /* Full size of the destination array, used as the copy limit. */
    size_t size;
} text_key;

/* For each key, the text is copied to record plus offset within size bytes. A failure is only
   logged with the handler name and the loop continues, so one bad key never stops the others or
   fails the call. */
static void read_texts_any_case(ulink_cmd_ctx *c, const char *handler, void *record, const text_key *keys,
                                size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        char *field = (char *)record + keys[i].offset;
        if (!ulink_json_copy_text(cJSON_GetObjectItem(c->root, keys[i].key), field, keys[i].size))
            lib_ulink_log(c->ulink, LIB_ULINK_LOG_ERR, "%s, json get %s is failed\n", handler, keys[i].key);
    }
}

/* sizeof on the cast null pointer is not evaluated. It only yields the member's declared size. */
#define TEXT_KEY(type, member, key) {key, offsetof(type, member), sizeof(((type *)0)->member)}

/* Replies are read leniently with read_texts_any_case, and the callback runs even if texts are
   missing. Requests are answered with four of the five texts: device_alias_name is read from
   replies but not sent in the answer. */
static int device_basic_info_get(ulink_cmd_ctx *c)
{
    /* Used only as the prefix of log lines. */
    static const char handler[] = "lib_ulink_parse_device_basic_info_get_cmd";
    lib_ulink_device_basic_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        if (c->root == NULL) {
            lib_ulink_log(c->ulink, LIB_ULINK_LOG_ERR, "%s, json data parse json item is failed\n", handler);
            return -1;
        }
        static const text_key keys[] = {
            TEXT_KEY(lib_ulink_device_basic_info, device_name, "device_name"),
            TEXT_KEY(lib_ulink_device_basic_info, device_alias_name, "device_alias_name"),
            TEXT_KEY(lib_ulink_device_basic_info, device_model, "device_model"),
            TEXT_KEY(lib_ulink_device_basic_info, device_id, "device_id"),
            TEXT_KEY(lib_ulink_device_basic_info, sn, "sn"),
        };
        read_texts_any_case(c, handler, &record, keys, FIELD_COUNT(keys));
        /* Unlike most handlers here, the packet head is passed to the callback along with the
           record. */
        return lib_ulink_receive_device_basic_info_get_cmd_resp(c->ulink, &c->head, &record);
    }
    (void)lib_ulink_receive_device_basic_info_get_cmd(c->ulink, &record);
    static const ulink_json_field answer[] = {
        FIELD_TEXT(lib_ulink_device_basic_info, device_name, "device_name"),
        FIELD_TEXT(lib_ulink_device_basic_info, device_model, "device_model"),
        FIELD_TEXT(lib_ulink_device_basic_info, device_id, "device_id"),
        FIELD_TEXT(lib_ulink_device_basic_info, sn, "sn"),
    };
    /* The callback's result is ignored, and whatever it left in the record is answered. */
    return ulink_cmd_answer_fields(c, &record, answer, FIELD_COUNT(answer), ULINK_ANSWER_LOG_ERR);
}
ULINK_CMD_HANDLER(device_basic_info_get)

static const ulink_json_field k_alias[] = {
    FIELD_TEXT(lib_ulink_device_alias_info, device_alias_name, "device_alias_name"),
};

/* Follows the device_basic_info_get pattern for the single alias text. The answer uses k_alias,
   which device_alias_set also uses to read set requests. */
static int device_alias_get(ulink_cmd_ctx *c)
{
    static const char handler[] = "lib_ulink_parse_device_alias_get_cmd";
    lib_ulink_device_alias_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        if (c->root == NULL) {
            lib_ulink_log(c->ulink, LIB_ULINK_LOG_ERR, "%s, json data parse json item is failed\n", handler);
            return -1;
        }
        static const text_key keys[] = {
            TEXT_KEY(lib_ulink_device_alias_info, device_alias_name, "device_alias_name"),
        };
        read_texts_any_case(c, handler, &record, keys, FIELD_COUNT(keys));
        return lib_ulink_receive_device_alias_get_cmd_resp(c->ulink, &c->head, &record);
    }
    (void)lib_ulink_receive_device_alias_get_cmd(c->ulink, &record);
    return ulink_cmd_answer_fields(c, &record, k_alias, FIELD_COUNT(k_alias), ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(device_alias_get)

/* Reads one identity text (any letter case); logs and fails when it is
 * missing or not text. */
static int read_identity_text(ulink_cmd_ctx *c, const char *handler, const char *key, const char *missing_name,
                              char *field, size_t size)
{
    /* The log tells two failures apart. A missing key reports missing_name, while an item that is
       not text reports the key itself, for example "app version" versus "app_version". */
    const cJSON *item = cJSON_GetObjectItem(c->root, key);
    if (item == NULL) {
        lib_ulink_log(c->ulink, LIB_ULINK_LOG_ERR, "%s, json get %s is failed\n", handler, missing_name);
        return 0;
    }
    if (!ulink_json_copy_text(item, field, size)) {
        lib_ulink_log(c->ulink, LIB_ULINK_LOG_ERR, "%s, %s is NULL\n", handler, key);
        return 0;
    }
    /* Returns 1 when the text was copied and 0 after logging a failure. */
    return 1;
}

/* A reply hands status_code to the callback. A request must carry both identity texts, and every
   outcome, including a missing body, is answered with a status. */
static int identity_verify_set(ulink_cmd_ctx *c)
{
    static const char handler[] = "lib_ulink_parse_identity_verify_set_cmd";
    if (c->is_response) {
        const cJSON *status = c->root != NULL ? cJSON_GetObjectItem(c->root, "status_code") : NULL;
        /* A missing status_code fails with -1. A present item that is not a number gives valueint
           0. */
        if (status == NULL)
            return -1;
        return lib_ulink_receive_identity_verify_set_cmd_resp(c->ulink, status->valueint);
    }
    lib_ulink_identity_verify_info record;
    memset(&record, 0, sizeof record);
    if (c->root == NULL) {
        lib_ulink_log(c->ulink, LIB_ULINK_LOG_ERR, "%s, json data parse json item is failed\n", handler);
        return ulink_cmd_answer_status_resp(c, -1);
    }
    /* app_version is checked first. If it fails, app_operating_system is never read and the
       answered status is -1. */
    if (!read_identity_text(c, handler, "app_version", "app version", record.app_version,
                            sizeof record.app_version) ||
        !read_identity_text(c, handler, "app_operating_system", "app_operating_system",
                            record.app_operating_system, sizeof record.app_operating_system))
        return ulink_cmd_answer_status_resp(c, -1);
    /* The callback's result, computed with the packet head and the record, becomes the answered
       status. */
    return ulink_cmd_answer_status_resp(c, lib_ulink_receive_identity_verify_set_cmd(c->ulink, &c->head, &record));
}
ULINK_CMD_HANDLER(identity_verify_set)

static int restore_factory_settings_set(ulink_cmd_ctx *c)
{
    if (c->is_response) {
        /* Any letter case, and whatever the item holds: a non-number counts
         * as 0. */
        const cJSON *status = c->root != NULL ? cJSON_GetObjectItem(c->root, "status_code") : NULL;
        if (status == NULL)
            return -1;
        return lib_ulink_receive_restore_factory_settings_set_cmd_resp(c->ulink, status->valueint);
    }
    /* A request carries no fields here, so the callback's result is answered directly as the
       status. */
    return ulink_cmd_answer_status_resp(c, lib_ulink_receive_restore_factory_settings_set_cmd(c->ulink));
}
ULINK_CMD_HANDLER(restore_factory_settings_set)

ULINK_RECORD_SET(device_alias_set, lib_ulink_device_alias_info, k_alias, ULINK_REPLY_PARSED, ULINK_REQUEST_PARSED)

static const ulink_json_field k_device_version_reply[] = {
    FIELD_INT(lib_ulink_device_version_status_info, status_code, "status_code"),
    FIELD_TEXT(lib_ulink_device_version_status_info, device_version, "device_version"),
};

/* Builds an object with "status_code" and "device_version" and sends it. If an add fails, the
   object is freed and -1 is returned without sending anything. */
static int answer_device_version(ulink_cmd_ctx *c, int32_t status, const char *version)
{
    cJSON *root = cJSON_CreateObject();
    if (root == NULL)
        return -1;
    if (cJSON_AddNumberToObject(root, "status_code", status) == NULL ||
        cJSON_AddStringToObject(root, "device_version", version) == NULL) {
        cJSON_Delete(root);
        return -1;
    }
    return ulink_cmd_send_answer(c, root, ULINK_ANSWER_LOG_ERR);
}

static int device_version_set(ulink_cmd_ctx *c)
{
    lib_ulink_device_version_status_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        if (c->root == NULL)
            return -1;
        ulink_json_read_fields(c->root, &record, k_device_version_reply, FIELD_COUNT(k_device_version_reply));
        return lib_ulink_receive_device_version_set_cmd_resp(c->ulink, &record);
    }
    /* A request with no body skips the callback and answers the fail status with an empty version. */
    if (c->root == NULL)
        return answer_device_version(c, LIB_ULINK_STATUS_CODE_FAIL, "");
    /* Zero-initialised and sized like the record's field, so a missing "device_version" key passes
       an empty string to the callback. */
    char version[sizeof record.device_version] = {0};
    (void)ulink_json_get_text(c->root, "device_version", version, sizeof version);
    const int result = lib_ulink_receive_device_version_set_cmd(c->ulink, version, &record);
    /* The callback may fill the whole array. Forcing the last byte to NUL keeps the text
       terminated before cJSON_AddStringToObject reads it. */
    record.device_version[sizeof record.device_version - 1] = '\0';
    return answer_device_version(c, ulink_status_of(result), record.device_version);
}
ULINK_CMD_HANDLER(device_version_set)

static int device_version_get(ulink_cmd_ctx *c)
{
    lib_ulink_device_version_status_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        if (c->root == NULL)
            return -1;
        ulink_json_read_fields(c->root, &record, k_device_version_reply, FIELD_COUNT(k_device_version_reply));
        return lib_ulink_receive_device_version_get_cmd_resp(c->ulink, &record);
    }
    const int result = lib_ulink_receive_device_version_get_cmd(c->ulink, &record);
    /* Same forced termination as in device_version_set, before the version is answered. */
    record.device_version[sizeof record.device_version - 1] = '\0';
    return answer_device_version(c, ulink_status_of(result), record.device_version);
}
ULINK_CMD_HANDLER(device_version_get)

ULINK_INT_SET(device_mode_set, "mode_type", ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)

static int device_mode_get(ulink_cmd_ctx *c)
{
    /* A reply without "mode_type" reports 0 to the callback. */
    int32_t mode_type = 0;
    if (c->is_response) {
        (void)ulink_json_get_int(c->root, "mode_type", &mode_type);
        return lib_ulink_receive_device_mode_get_cmd_resp(c->ulink, mode_type);
    }
    /* The peer's request is taken but not answered. */
    return lib_ulink_receive_device_mode_get_cmd(c->ulink, &mode_type);
}
ULINK_CMD_HANDLER(device_mode_get)

/* ---- interaction (module 2) ---- */

static const ulink_json_field k_led_switch[] = {
    FIELD_INT(lib_ulink_led_light_switch_info, led_light_type, "led_light_type"),
    FIELD_INT(lib_ulink_led_light_switch_info, is_open, "is_open"),
};
ULINK_RECORD_SET(led_light_switch_set, lib_ulink_led_light_switch_info, k_led_switch, ULINK_REPLY_ALWAYS,
                 ULINK_REQUEST_ALWAYS)

static int led_light_switch_get(ulink_cmd_ctx *c)
{
    lib_ulink_led_light_switch_info record;
    memset(&record, 0, sizeof record);
    /* A reply is read into a zeroed record. A request passes led_light_type (0 when absent) to the
       callback and returns its result, and no answer is built in this function. */
    if (c->is_response) {
        ulink_json_read_fields(c->root, &record, k_led_switch, FIELD_COUNT(k_led_switch));
        return lib_ulink_receive_led_light_switch_get_cmd_resp(c->ulink, &record);
    }
    /* A request without a body returns -1 before the callback runs. */
    if (c->root == NULL)
        return -1;
    int32_t led_light_type = 0;
    (void)ulink_json_get_int(c->root, "led_light_type", &led_light_type);
    return lib_ulink_receive_led_light_switch_get_cmd(c->ulink, led_light_type, &record);
}
ULINK_CMD_HANDLER(led_light_switch_get)

static const ulink_json_field k_led_brightness[] = {
    FIELD_INT(lib_ulink_led_light_brightness_info, brightness, "brightness"),
    FIELD_INT(lib_ulink_led_light_brightness_info, led_light_type, "led_light_type"),
};

/* The device's reply and our answer to its request have the same fields. */
static const ulink_json_field k_led_brightness_result[] = {
    FIELD_INT(lib_ulink_led_light_brightness_result_info, status_code, "status_code"),
    FIELD_INT(lib_ulink_led_light_brightness_result_info, led_light_type, "led_light_type"),
};

static int led_light_brightness_set(ulink_cmd_ctx *c)
{
    if (c->is_response) {
        lib_ulink_led_light_brightness_result_info result;
        memset(&result, 0, sizeof result);
        ulink_json_read_fields(c->root, &result, k_led_brightness_result, FIELD_COUNT(k_led_brightness_result));
        return lib_ulink_receive_led_light_brightness_set_cmd_resp(c->ulink, &result);
    }
    lib_ulink_led_light_brightness_info request;
    memset(&request, 0, sizeof request);
    ulink_json_read_fields(c->root, &request, k_led_brightness, FIELD_COUNT(k_led_brightness));
    /* The answer echoes the requested led_light_type and turns the callback's return into
       status_code through ulink_status_of. */
    lib_ulink_led_light_brightness_result_info answer = {
        .led_light_type = request.led_light_type,
        .status_code = ulink_status_of(lib_ulink_receive_led_light_brightness_set_cmd(c->ulink, &request)),
    };
    return ulink_cmd_answer_fields(c, &answer, k_led_brightness_result, FIELD_COUNT(k_led_brightness_result),
                                   ULINK_ANSWER_LOG_DEBUG);
}
ULINK_CMD_HANDLER(led_light_brightness_set)

static int led_light_brightness_get(ulink_cmd_ctx *c)
{
    /* A reply carries both brightness and type. A request carries only the type, so just
       led_light_type is read before the callback fills the record. */
    lib_ulink_led_light_brightness_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        ulink_json_read_fields(c->root, &record, k_led_brightness, FIELD_COUNT(k_led_brightness));
        return lib_ulink_receive_led_light_brightness_get_cmd_resp(c->ulink, &record);
    }
    if (c->root == NULL)
        return -1;
    int32_t led_light_type = 0;
    (void)ulink_json_get_int(c->root, "led_light_type", &led_light_type);
    return lib_ulink_receive_led_light_brightness_get_cmd(c->ulink, led_light_type, &record);
}
ULINK_CMD_HANDLER(led_light_brightness_get)

ULINK_INT_SET(interaction_switch_set, "is_open", ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)
ULINK_INT_GET(interaction_switch_get, "is_open", ULINK_REPLY_ALWAYS, ULINK_ANSWER_LOG_DEBUG)

static int key_short_func_set(ulink_cmd_ctx *c)
{
    /* Replies go through the shared status path in strict mode. Requests are answered with the
       callback's result as the status. */
    if (c->is_response)
        return ulink_cmd_status_reply(c, ULINK_REPLY_STRICT, lib_ulink_receive_key_short_func_set_cmd_resp);
    static const ulink_json_field request_fields[] = {
        FIELD_INT(lib_ulink_key_short_func_info, key_type, "key_type"),
        FIELD_INT(lib_ulink_key_short_func_info, action, "action"),
    };
    lib_ulink_key_short_func_info request;
    memset(&request, 0, sizeof request);
    /* key_type and action stay 0 when their keys are absent. */
    ulink_json_read_fields(c->root, &request, request_fields, FIELD_COUNT(request_fields));
    return ulink_cmd_answer_status_resp(c, lib_ulink_receive_key_short_func_set_cmd(c->ulink, &request));
}
ULINK_CMD_HANDLER(key_short_func_set)

static int key_short_func_get(ulink_cmd_ctx *c)
{
    lib_ulink_key_short_func_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        /* A reply without an integer "action" fails with -1, and the callback is not called.
           Otherwise the packet head goes along with the record. */
        if (!ulink_json_get_int(c->root, "action", &record.action))
            return -1;
        return lib_ulink_receive_key_short_func_get_cmd_resp(c->ulink, &c->head, &record);
    }
    int32_t key_type = 0;
    (void)ulink_json_get_int(c->root, "key_type", &key_type);
    (void)lib_ulink_receive_key_short_func_get_cmd(c->ulink, key_type, &record);
    /* Only action is answered; key_type is not echoed back. */
    static const ulink_json_field answer[] = {FIELD_INT(lib_ulink_key_short_func_info, action, "action")};
    return ulink_cmd_answer_fields(c, &record, answer, FIELD_COUNT(answer), ULINK_ANSWER_LOG_ERR);
}
ULINK_CMD_HANDLER(key_short_func_get)

ULINK_INT_SET(privacy_mode_trigger_time_set, "auto_privacy_mode_trigger_time", ULINK_REPLY_ALWAYS,
              ULINK_REQUEST_ALWAYS)
ULINK_INT_GET(privacy_mode_trigger_time_get, "auto_privacy_mode_trigger_time", ULINK_REPLY_ALWAYS,
              ULINK_ANSWER_LOG_DEBUG)

/* ---- motor (module 3) ---- */

static const ulink_json_field k_motor_position[] = {
    FIELD_INT(lib_ulink_motor_position_info, motor_type, "motor_type"),
    FIELD_FLOAT(lib_ulink_motor_position_info, position, "position"),
};
ULINK_RECORD_SET(motor_position_set, lib_ulink_motor_position_info, k_motor_position, ULINK_REPLY_ALWAYS,
                 ULINK_REQUEST_ALWAYS)

static int motor_position_get(ulink_cmd_ctx *c)
{
    /* A reply carries the current and target positions. A request names only motor_type (0 when
       absent), and the callback's result is returned with no answer built here. */
    lib_ulink_motor_current_position_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        static const ulink_json_field reply[] = {
            FIELD_INT(lib_ulink_motor_current_position_info, motor_type, "motor_type"),
            FIELD_FLOAT(lib_ulink_motor_current_position_info, current_position, "current_position"),
            FIELD_FLOAT(lib_ulink_motor_current_position_info, dst_position, "dst_position"),
        };
        ulink_json_read_fields(c->root, &record, reply, FIELD_COUNT(reply));
        return lib_ulink_receive_motor_position_get_cmd_resp(c->ulink, &record);
    }
    int32_t motor_type = 0;
    (void)ulink_json_get_int(c->root, "motor_type", &motor_type);
    return lib_ulink_receive_motor_position_get_cmd(c->ulink, motor_type, &record);
}
ULINK_CMD_HANDLER(motor_position_get)

static const ulink_json_field k_motor_relative[] = {
    FIELD_INT(lib_ulink_motor_relative_position_info, motor_type, "motor_type"),
    FIELD_FLOAT(lib_ulink_motor_relative_position_info, relative_position, "relative_position"),
};
ULINK_RECORD_SET(motor_relative_position_set, lib_ulink_motor_relative_position_info, k_motor_relative,
                 ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)

static const ulink_json_field k_one_key[] = {
    FIELD_FLOAT(lib_ulink_move_motor_with_one_key_info, pitch, "pitch"),
    FIELD_FLOAT(lib_ulink_move_motor_with_one_key_info, roll, "roll"),
    FIELD_FLOAT(lib_ulink_move_motor_with_one_key_info, yaw, "yaw"),
};
ULINK_RECORD_SET(move_motor_with_one_key_set, lib_ulink_move_motor_with_one_key_info, k_one_key, ULINK_REPLY_ALWAYS,
                 ULINK_REQUEST_ALWAYS)

ULINK_INT_SET(motor_poweron_default_pos_mode_set, "default_position_mode", ULINK_REPLY_PARSED, ULINK_REQUEST_PARSED)

static const ulink_json_field k_default_position[] = {
    FIELD_INT(lib_ulink_motor_default_position_info, default_position_mode, "default_position_mode"),
    FIELD_FLOAT(lib_ulink_motor_default_position_info, default_yaw_position, "default_yaw_position"),
    FIELD_FLOAT(lib_ulink_motor_default_position_info, default_pitch_position, "default_pitch_position"),
    FIELD_FLOAT(lib_ulink_motor_default_position_info, default_roll_position, "default_roll_position"),
};
/* The same table reads the reply and writes the answer, so the four default-position keys match in
   both directions. */
ULINK_RECORD_GET(motor_poweron_default_pos_mode_get, lib_ulink_motor_default_position_info, k_default_position,
                 ULINK_REPLY_PARSED, k_default_position, ULINK_ANSWER_LOG_DEBUG)

/* ---- upgrade (module 9) ---- */

ULINK_PLAIN_SET(upgrade_device_start_set, ULINK_REPLY_ALWAYS)
ULINK_INT_SET(upgrade_target_start_set, "ic_num", ULINK_REPLY_ALWAYS, ULINK_REQUEST_PARSED)

static const ulink_json_field k_partition_start[] = {
    FIELD_INT(lib_ulink_upgrade_partition_start_info, part_num, "part_num"),
    FIELD_INT(lib_ulink_upgrade_partition_start_info, file_size, "file_size"),
    FIELD_TEXT(lib_ulink_upgrade_partition_start_info, file_name, "file_name"),
};
ULINK_RECORD_SET(upgrade_partition_start_set, lib_ulink_upgrade_partition_start_info, k_partition_start,
                 ULINK_REPLY_ALWAYS, ULINK_REQUEST_PARSED)

static const ulink_json_field k_partition_end[] = {
    FIELD_INT(lib_ulink_upgrade_partition_end_info, ic_num, "ic_num"),
    FIELD_INT(lib_ulink_upgrade_partition_end_info, part_num, "part_num"),
    FIELD_TEXT(lib_ulink_upgrade_partition_end_info, md5, "md5"),
};
ULINK_RECORD_SET(upgrade_partition_end_set, lib_ulink_upgrade_partition_end_info, k_partition_end,
                 ULINK_REPLY_ALWAYS, ULINK_REQUEST_PARSED)

ULINK_INT_SET(upgrade_target_end_set, "ic_num", ULINK_REPLY_ALWAYS, ULINK_REQUEST_PARSED)
ULINK_PLAIN_SET(upgrade_device_end_set, ULINK_REPLY_ALWAYS)

static const ulink_json_field k_upgrade_result[] = {
    FIELD_INT(lib_ulink_upgrade_result_info, ic_num, "ic_num"),
    FIELD_INT(lib_ulink_upgrade_result_info, update_result, "update_result"),
};
ULINK_RECORD_GET(upgrade_result_get, lib_ulink_upgrade_result_info, k_upgrade_result, ULINK_REPLY_ALWAYS,
                 k_upgrade_result, ULINK_ANSWER_LOG_DEBUG)

/* Raw bytes instead of JSON; the status in both directions is a 32-bit
 * little-endian number. */
static int upgrade_stream_data_set(ulink_cmd_ctx *c)
{
    /* A payload of 0 bytes, or one longer than ULINK_MAX_PAYLOAD_LEN, counts as invalid in both
       directions. */
    const int valid = c->payload_len >= 1 && c->payload_len <= ULINK_MAX_PAYLOAD_LEN;
    if (c->is_response) {
        /* A status needs all four bytes; a shorter reply carries none. */
        if (!valid || c->payload_len < 4)
            return -1;
        /* Bytes are combined least significant first. Bytes 02 01 00 00 give 0x00000102, which is
           258. */
        const uint8_t *p = c->payload;
        const uint32_t status = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                                ((uint32_t)p[3] << 24);
        return lib_ulink_receive_upgrade_stream_data_set_cmd_resp(c->ulink, (int32_t)status);
    }
    /* An invalid request payload skips the callback and answers the status derived from -1. */
    int result = -1;
    if (valid)
        result = lib_ulink_receive_upgrade_stream_data_set_cmd(c->ulink, c->payload, c->payload_len);
    const uint32_t status = (uint32_t)ulink_status_of(result);
    /* The status is split back in the same byte order, so 258 goes out as 02 01 00 00. */
    const uint8_t answer[4] = {(uint8_t)(status & 0xFFu), (uint8_t)((status >> 8) & 0xFFu),
                               (uint8_t)((status >> 16) & 0xFFu), (uint8_t)(status >> 24)};
    return ulink_cmd_answer_raw(c, answer, sizeof answer);
}

/* Public entry for this command. It runs through ulink_cmd_run_binary with the raw-byte handler
   above, because this payload is not JSON. */
int lib_ulink_parse_upgrade_stream_data_set_cmd(lib_ulink *ulink, const uint8_t *packet)
{
    return ulink_cmd_run_binary(ulink, packet, upgrade_stream_data_set);
}

ULINK_INT_GET(upgrade_status_get, "update_status", ULINK_REPLY_ALWAYS, ULINK_ANSWER_LOG_DEBUG)
