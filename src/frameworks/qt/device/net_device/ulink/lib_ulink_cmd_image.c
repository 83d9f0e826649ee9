/* Parse handlers of the image module (4). */
#include <string.h>

#include "lib_ulink_cmd_handler.h"

/* The range of a parameter, answered in this key order. */
static const ulink_json_field k_range[] = {
    FIELD_INT(lib_ulink_image_range_info, current_value, "current_value"),
    FIELD_INT(lib_ulink_image_range_info, default_value, "default_value"),
    FIELD_INT(lib_ulink_image_range_info, max_value, "max_value"),
    FIELD_INT(lib_ulink_image_range_info, min_value, "min_value"),
};

/* One parameter: a set with its one key, and a get of its range. */
#define IMAGE_PARAMETER(subject, key)                                                                       \
    ULINK_INT_SET(image_##subject##_set, key, ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)                     \
    ULINK_RECORD_GET(image_##subject##_get, lib_ulink_image_range_info, k_range, ULINK_REPLY_ALWAYS, k_range, \
                     ULINK_ANSWER_LOG_DEBUG)

/* One parameter whose get carries the single value. */
#define IMAGE_SINGLE_PARAMETER(subject, key)                                                                \
    ULINK_INT_SET(image_##subject##_set, key, ULINK_REPLY_ALWAYS, ULINK_REQUEST_ALWAYS)                     \
    ULINK_INT_GET(image_##subject##_get, key, ULINK_REPLY_ALWAYS, ULINK_ANSWER_LOG_DEBUG)

/* Each line makes a set and a get command. The set's reply always reaches its callback, as 64 when
   status_code is missing, and its request reaches the callback even when the payload did not
   parse. The get reads the reply's four range keys into a zeroed record. It answers with the
   record its request callback filled, in k_range key order at level 7, and that callback's own
   result is ignored. */
IMAGE_PARAMETER(brightness, "brightness")
IMAGE_PARAMETER(contrast, "contrast")
IMAGE_PARAMETER(hue, "hue")
IMAGE_PARAMETER(saturation, "saturation")
IMAGE_PARAMETER(sharpness, "sharpness")
IMAGE_PARAMETER(white_balance, "white_balance")
IMAGE_PARAMETER(backlight_compensation, "backlight_compensation")
IMAGE_PARAMETER(gain, "gain")
IMAGE_PARAMETER(exposure_time, "exposure_time")
IMAGE_SINGLE_PARAMETER(white_balance_mode, "white_balance_mode")
IMAGE_SINGLE_PARAMETER(default_power_line, "default_power_line")
IMAGE_SINGLE_PARAMETER(exposure_mode, "exposure_mode")
IMAGE_SINGLE_PARAMETER(hdr_switch, "hdr_is_open")

static const ulink_json_field k_flip[] = {
    FIELD_INT(lib_ulink_image_flip_switch_info, is_auto_flip_open, "is_auto_flip_open"),
    FIELD_INT(lib_ulink_image_flip_switch_info, is_horizontal_flip_open, "is_horizontal_flip_open"),
    FIELD_INT(lib_ulink_image_flip_switch_info, is_vertical_flip_open, "is_vertical_flip_open"),
};

/* Unlike ULINK_RECORD_GET, both callbacks also get the packet's head info, a reply that did not
   parse is refused, and a request is never answered. */
static int image_flip_switch_get(ulink_cmd_ctx *c)
{
    lib_ulink_image_flip_switch_info record;
    /* Zeroing means keys absent from a reply stay 0, and the request callback starts from zeros. */
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        /* A reply whose payload was not JSON returns -1 without calling the callback. */
        if (c->root == NULL)
            return -1;
        /* Fields are matched by key, so k_flip, which lists is_auto_flip_open first, need not
           follow the record's field order. */
        ulink_json_read_fields(c->root, &record, k_flip, FIELD_COUNT(k_flip));
        return lib_ulink_receive_image_flip_switch_get_cmd_resp(c->ulink, &c->head, &record);
    }
    /* The peer's request is taken but not answered. */
    return lib_ulink_receive_image_flip_switch_get_cmd(c->ulink, &c->head, &record);
}
/* The generated lib_ulink_parse_image_flip_switch_get_cmd goes through ulink_cmd_run, so only data
   types 1 and 5 get this far. */
ULINK_CMD_HANDLER(image_flip_switch_get)

static int image_flip_switch_set(ulink_cmd_ctx *c)
{
    if (c->is_response) {
        int32_t status;
        /* This is stricter than ulink_cmd_status_reply in ALWAYS mode: a reply without a numeric
           status_code is dropped with -1 rather than passed on as 64. */
        if (!ulink_cmd_has_status(c, &status))
            return -1;
        return lib_ulink_receive_image_flip_switch_set_cmd_resp(c->ulink, &c->head, status);
    }
    /* No parse check comes before the request is read, and the callback sees the zeroed record for
       any key that is missing. */
    lib_ulink_image_flip_switch_info request;
    memset(&request, 0, sizeof request);
    ulink_json_read_fields(c->root, &request, k_flip, FIELD_COUNT(k_flip));
    /* The callback gets no head info here. A result of 0 or more is answered with status 32,
       anything below with 64. */
    return ulink_cmd_answer_status(c, lib_ulink_receive_image_flip_switch_set_cmd(c->ulink, &request));
}
ULINK_CMD_HANDLER(image_flip_switch_set)

static const ulink_json_field k_meter[] = {
    FIELD_INT(lib_ulink_image_meter_mode_info, metering_mode, "metering_mode"),
    FIELD_INT(lib_ulink_image_meter_mode_info, x, "x"),
    FIELD_INT(lib_ulink_image_meter_mode_info, y, "y"),
    FIELD_INT(lib_ulink_image_meter_mode_info, width, "width"),
    FIELD_INT(lib_ulink_image_meter_mode_info, height, "height"),
};
/* One five-key list reads the set request, reads the get reply and orders the get answer. */
ULINK_RECORD_SET(image_meter_mode_set, lib_ulink_image_meter_mode_info, k_meter, ULINK_REPLY_ALWAYS,
                 ULINK_REQUEST_ALWAYS)
ULINK_RECORD_GET(image_meter_mode_get, lib_ulink_image_meter_mode_info, k_meter, ULINK_REPLY_ALWAYS, k_meter,
                 ULINK_ANSWER_LOG_DEBUG)

ULINK_PLAIN_SET(image_restore_default_params_set, ULINK_REPLY_ALWAYS)

static const ulink_json_field k_all_params[] = {
    FIELD_INT(lib_ulink_image_params_info, brightness, "brightness"),
    FIELD_INT(lib_ulink_image_params_info, contrast, "contrast"),
    FIELD_INT(lib_ulink_image_params_info, hue, "hue"),
    FIELD_INT(lib_ulink_image_params_info, saturation, "saturation"),
    FIELD_INT(lib_ulink_image_params_info, sharpness, "sharpness"),
    FIELD_INT(lib_ulink_image_params_info, white_balance_mode, "white_balance_mode"),
    FIELD_INT(lib_ulink_image_params_info, white_balance, "white_balance"),
    FIELD_INT(lib_ulink_image_params_info, backlight_compensation, "backlight_compensation"),
    FIELD_INT(lib_ulink_image_params_info, gain, "gain"),
    FIELD_INT(lib_ulink_image_params_info, exposure_mode, "exposure_mode"),
    FIELD_INT(lib_ulink_image_params_info, exposure_time, "exposure_time"),
};
/* All eleven keys fill one record for a single callback, and the answer is only the status, 32 or
   64. */
ULINK_RECORD_SET(image_params_set, lib_ulink_image_params_info, k_all_params, ULINK_REPLY_ALWAYS,
                 ULINK_REQUEST_ALWAYS)

static const ulink_json_field k_gesture[] = {
    FIELD_INT(lib_ulink_gesture_recognition_info, gesture_type, "gesture_type"),
    FIELD_INT(lib_ulink_gesture_recognition_info, is_enable, "is_enable"),
};

/* The reply follows ULINK_REPLY_ALWAYS, but a request goes to its callback without any answer, and
   the callback's result is returned as it is. */
static int gesture_recognition_set(ulink_cmd_ctx *c)
{
    if (c->is_response)
        return ulink_cmd_status_reply(c, ULINK_REPLY_ALWAYS, lib_ulink_receive_gesture_recognition_set_cmd_resp);
    lib_ulink_gesture_recognition_info request;
    memset(&request, 0, sizeof request);
    ulink_json_read_fields(c->root, &request, k_gesture, FIELD_COUNT(k_gesture));
    /* Taken without an answer. */
    return lib_ulink_receive_gesture_recognition_set_cmd(c->ulink, &request);
}
ULINK_CMD_HANDLER(gesture_recognition_set)

static int gesture_recognition_get(ulink_cmd_ctx *c)
{
    lib_ulink_gesture_recognition_info record;
    memset(&record, 0, sizeof record);
    if (c->is_response) {
        /* The reply side reads keys without checking c->root first; the record starts zeroed. */
        ulink_json_read_fields(c->root, &record, k_gesture, FIELD_COUNT(k_gesture));
        return lib_ulink_receive_gesture_recognition_get_cmd_resp(c->ulink, &record);
    }
    /* A request, unlike the reply, needs a parsed payload. */
    if (c->root == NULL)
        return -1;
    /* Only gesture_type is read from the request: it starts at 0 and the lookup's result is not
       checked. */
    int32_t gesture_type = 0;
    (void)ulink_json_get_int(c->root, "gesture_type", &gesture_type);
    /* Taken without an answer. */
    return lib_ulink_receive_gesture_recognition_get_cmd(c->ulink, gesture_type, &record);
}
ULINK_CMD_HANDLER(gesture_recognition_get)
