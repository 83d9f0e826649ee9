/*
 * Serializes outgoing ulink commands and responses and hands each one to lib_ulink_send_packet
 * tagged with a module, group and id triple. Most public builders pair a static const table of
 * struct members and JSON keys with a triple. send_record passes that table to send_fields, which
 * builds a cJSON object, runs an optional extra hook, prints the object, sends the text and frees
 * everything. Commands without values go through send_empty with no payload, and upgrade stream
 * data is sent as raw bytes. The only state is the read-only tables, so builders may be called in
 * any order.
 */
#include "lib_ulink_send_cmd.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cJSON.h>

#include "lib_ulink_json.h"

/* Hook that send_fields calls after the table fields are in root and before printing, so any keys
   it adds come after them. record is the same untyped pointer the table was read from, and the
   hook must cast it back to the type its builder received. */
typedef void (*add_extra_fn)(cJSON *root, const void *record);

/*
 * Builds the JSON object of a record's fields in key order, prints it in the
 * formatted form and sends the text without its terminating zero. trace, when
 * set, names the builder in a copy of the text written to standard output.
 */
static int send_fields(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head, uint8_t module,
                       uint8_t group, uint8_t id, const void *record, const ulink_json_field *fields, size_t count,
                       add_extra_fn add_extra, const char *trace)
{
    /* All three pointers are checked before anything is allocated, so a null argument returns -1
       without touching the link. data_type and the triple are passed on unchecked. */
    if (ulink == NULL || head == NULL || record == NULL)
        return -1;
    /* root owns every item added to it, so deleting it frees the whole tree. That is why each
       failure path from here on calls cJSON_Delete before returning. */
    cJSON *root = cJSON_CreateObject();
    if (root == NULL)
        return -1;
    /* A failed table write abandons the whole message rather than sending part of an object, and
       the extra hook is not run in that case. */
    if (!ulink_json_add_fields(root, record, fields, count)) {
        cJSON_Delete(root);
        return -1;
    }
    /* The hook returns nothing, so a failure inside it cannot stop the send; whatever it managed
       to add is printed. */
    if (add_extra != NULL)
        add_extra(root, record);
    /* cJSON_Print gives the indented, multi-line form as a heap string the caller must free, so
       the payload carries whitespace between keys. */
    char *text = cJSON_Print(root);
    if (text == NULL) {
        cJSON_Delete(root);
        return -1;
    }
    /* The traced text is the exact buffer that is sent, so standard output shows the payload as it
       goes out. */
    if (trace != NULL)
        printf("%s : %s\n", trace, text);
    /* The length comes from strlen, so the terminating zero is left off: a 40-character text sends
       40 bytes. The packet call's return value is passed back unchanged. */
    int result = lib_ulink_send_packet(ulink, head, data_type, module, group, id, (const uint8_t *)text,
                                       (uint32_t)strlen(text));
    /* text stays valid for the whole packet call and is released only after it returns; root is
       freed last. */
    free(text);
    cJSON_Delete(root);
    return result;
}

/* This is the common path for builders with a plain field table: no extra hook and no trace, so
   nothing is printed. */
static int send_record(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head, uint8_t module,
                       uint8_t group, uint8_t id, const void *record, const ulink_json_field *fields, size_t count)
{
    return send_fields(ulink, data_type, head, module, group, id, record, fields, count, NULL, NULL);
}

/* For commands with no values, no JSON object is built and the packet goes out with a null payload
   and length 0. Only ulink and head are checked, since there is no record. */
static int send_empty(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head, uint8_t module,
                      uint8_t group, uint8_t id)
{
    if (ulink == NULL || head == NULL)
        return -1;
    return lib_ulink_send_packet(ulink, head, data_type, module, group, id, NULL, 0);
}

/* A command without values. */
#define EMPTY_BUILDER(name, module, group, id)                                                             \
    int lib_ulink_send_##name(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head)       \
    {                                                                                                      \
        return send_empty(ulink, data_type, head, module, group, id);                                     \
    }

/* A command whose one value is an int32_t under one key. */
#define VALUE_BUILDER(name, module, group, id, key)                                                        \
    int lib_ulink_send_##name(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,       \
                              const int32_t *value)                                                        \
    {                                                                                                      \
        static const ulink_json_field fields[] = {FIELD_VALUE(key)};                                      \
        return send_record(ulink, data_type, head, module, group, id, value, fields, FIELD_COUNT(fields)); \
    }

/* ---- power ---- */

VALUE_BUILDER(power_manage_mode_set_cmd, 0, 0, 0, "power_manage_type")
EMPTY_BUILDER(power_manage_mode_get_cmd, 0, 0, 1)
VALUE_BUILDER(power_manage_mode_get_cmd_resp, 0, 0, 1, "power_manage_type")
EMPTY_BUILDER(battery_level_get_cmd, 0, 0, 2)

int lib_ulink_send_battery_level_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_battery_level_info *info)
{
    /* The table lists status_code before battery_level, and that is the key order in the JSON. The
       response reuses triple 0,0,2 from the empty battery_level_get_cmd request above it. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_battery_level_info, status_code, "status_code"),
        FIELD_INT(lib_ulink_battery_level_info, battery_level, "battery_level"),
    };
    return send_record(ulink, data_type, head, 0, 0, 2, info, fields, FIELD_COUNT(fields));
}

EMPTY_BUILDER(charge_status_get_cmd, 0, 0, 3)

int lib_ulink_send_charge_status_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_charge_status_info *info)
{
    /* The charge response sits on 0,0,3, the same triple as its request, with status_code first. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_charge_status_info, status_code, "status_code"),
        FIELD_INT(lib_ulink_charge_status_info, charge_status, "charge_status"),
    };
    return send_record(ulink, data_type, head, 0, 0, 3, info, fields, FIELD_COUNT(fields));
}

/* The insert request is empty and its response is one int under usb_insert_status. Both use 0,0,4. */
EMPTY_BUILDER(usb_insert_status_get_cmd, 0, 0, 4)
VALUE_BUILDER(usb_insert_status_get_cmd_resp, 0, 0, 4, "usb_insert_status")

int lib_ulink_send_auto_shutdown_time_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_auto_shutdown_time_info *info)
{
    /* The shutdown-time set on 0,0,5 sends two keys, while its get request uses the next id, 6.
       Set and get therefore differ in id here, unlike a request and its response, which share one. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_auto_shutdown_time_info, auto_shutdown_time, "auto_shutdown_time"),
        FIELD_INT(lib_ulink_auto_shutdown_time_info, is_enable, "is_enable"),
    };
    return send_record(ulink, data_type, head, 0, 0, 5, info, fields, FIELD_COUNT(fields));
}

/* The USB auto power-on set on 0,0,7 sends one flag, and its get on 0,0,8 sends nothing. */
EMPTY_BUILDER(auto_shutdown_time_get_cmd, 0, 0, 6)
VALUE_BUILDER(usb_auto_power_on_set_cmd, 0, 0, 7, "usb_auto_power_on_is_enable")
EMPTY_BUILDER(usb_auto_power_on_get_cmd, 0, 0, 8)

/* ---- system ---- */

EMPTY_BUILDER(chip_version_info_get_cmd, 1, 0, 0)
EMPTY_BUILDER(func_status_get_cmd, 1, 0, 2)
EMPTY_BUILDER(device_basic_info_get_cmd, 1, 0, 3)
EMPTY_BUILDER(device_alias_get_cmd, 1, 0, 4)

int lib_ulink_send_identity_verify_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_identity_verify_info *info)
{
    /* FIELD_TEXT entries write string members. Identity verification sends app_version and then
       app_operating_system on 1,0,5. */
    static const ulink_json_field fields[] = {
        FIELD_TEXT(lib_ulink_identity_verify_info, app_version, "app_version"),
        FIELD_TEXT(lib_ulink_identity_verify_info, app_operating_system, "app_operating_system"),
    };
    return send_record(ulink, data_type, head, 1, 0, 5, info, fields, FIELD_COUNT(fields));
}

/* The factory reset request on 1,0,6 has no payload at all. */
EMPTY_BUILDER(restore_factory_settings_set_cmd, 1, 0, 6)

int lib_ulink_send_device_alias_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_device_alias_info *info)
{
    /* The alias set on 1,0,7 sends a single text key. */
    static const ulink_json_field fields[] = {
        FIELD_TEXT(lib_ulink_device_alias_info, device_alias_name, "device_alias_name"),
    };
    return send_record(ulink, data_type, head, 1, 0, 7, info, fields, FIELD_COUNT(fields));
}


int lib_ulink_send_device_version_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_device_version_info *info)
{
    /* The version set uses id 12, and the get below uses id 13 in the same group. */
    static const ulink_json_field fields[] = {
        FIELD_TEXT(lib_ulink_device_version_info, device_version, "device_version"),
    };
    return send_record(ulink, data_type, head, 1, 0, 12, info, fields, FIELD_COUNT(fields));
}

/* Device mode get is 1,1,0 and set is 1,1,1, each with a response on the same triple. The set
   response carries status_code rather than mode_type. */
EMPTY_BUILDER(device_version_get_cmd, 1, 0, 13)
EMPTY_BUILDER(device_mode_get_cmd, 1, 1, 0)
VALUE_BUILDER(device_mode_get_cmd_resp, 1, 1, 0, "mode_type")
VALUE_BUILDER(device_mode_set_cmd, 1, 1, 1, "mode_type")
VALUE_BUILDER(device_mode_set_cmd_resp, 1, 1, 1, "status_code")

/* ---- interaction ---- */


int lib_ulink_send_led_light_switch_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_led_light_switch_info *info)
{
    /* The LED switch set on 2,0,6 and the get response on 2,0,7 build identical tables from the
       same struct type. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_led_light_switch_info, led_light_type, "led_light_type"),
        FIELD_INT(lib_ulink_led_light_switch_info, is_open, "is_open"),
    };
    return send_record(ulink, data_type, head, 2, 0, 6, info, fields, FIELD_COUNT(fields));
}

/* The get request sends only led_light_type, which selects the light being asked about. */
VALUE_BUILDER(led_light_switch_get_cmd, 2, 0, 7, "led_light_type")

int lib_ulink_send_led_light_switch_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_led_light_switch_info *info)
{
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_led_light_switch_info, led_light_type, "led_light_type"),
        FIELD_INT(lib_ulink_led_light_switch_info, is_open, "is_open"),
    };
    return send_record(ulink, data_type, head, 2, 0, 7, info, fields, FIELD_COUNT(fields));
}


int lib_ulink_send_led_light_brightness_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_led_light_brightness_info *info)
{
    /* The brightness set puts brightness first. The get response below uses the same struct type
       but puts led_light_type first, so the two texts differ only in key order. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_led_light_brightness_info, brightness, "brightness"),
        FIELD_INT(lib_ulink_led_light_brightness_info, led_light_type, "led_light_type"),
    };
    return send_record(ulink, data_type, head, 2, 0, 8, info, fields, FIELD_COUNT(fields));
}

VALUE_BUILDER(led_light_brightness_get_cmd, 2, 0, 9, "led_light_type")

int lib_ulink_send_led_light_brightness_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_led_light_brightness_info *info)
{
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_led_light_brightness_info, led_light_type, "led_light_type"),
        FIELD_INT(lib_ulink_led_light_brightness_info, brightness, "brightness"),
    };
    return send_record(ulink, data_type, head, 2, 0, 9, info, fields, FIELD_COUNT(fields));
}

/* The interaction switch set on 2,0,10 carries is_open, and its get on id 11 carries nothing. */
VALUE_BUILDER(interaction_switch_set_cmd, 2, 0, 10, "is_open")
EMPTY_BUILDER(interaction_switch_get_cmd, 2, 0, 11)

int lib_ulink_send_key_short_func_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_key_short_func_info *info)
{
    /* The short-key function set sits in group 3, with key_type before action. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_key_short_func_info, key_type, "key_type"),
        FIELD_INT(lib_ulink_key_short_func_info, action, "action"),
    };
    return send_record(ulink, data_type, head, 2, 3, 0, info, fields, FIELD_COUNT(fields));
}

/* The key function get selects by key_type. The privacy trigger time set and get move to group 5. */
VALUE_BUILDER(key_short_func_get_cmd, 2, 3, 1, "key_type")
VALUE_BUILDER(privacy_mode_trigger_time_set_cmd, 2, 5, 0, "auto_privacy_mode_trigger_time")
EMPTY_BUILDER(privacy_mode_trigger_time_get_cmd, 2, 5, 1)

/* ---- motor ---- */


int lib_ulink_send_motor_position_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_motor_position_info *info)
{
    /* FIELD_FLOAT writes position as a floating value, while motor_type stays an int. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_motor_position_info, motor_type, "motor_type"),
        FIELD_FLOAT(lib_ulink_motor_position_info, position, "position"),
    };
    return send_record(ulink, data_type, head, 3, 1, 0, info, fields, FIELD_COUNT(fields));
}

/* The position get sends only motor_type. Its response below uses the same triple, 3,1,1. */
VALUE_BUILDER(motor_position_get_cmd, 3, 1, 1, "motor_type")

int lib_ulink_send_motor_position_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_motor_current_position_info *info)
{
    /* The response has three entries: the two float positions come before the int motor_type. */
    static const ulink_json_field fields[] = {
        FIELD_FLOAT(lib_ulink_motor_current_position_info, current_position, "current_position"),
        FIELD_FLOAT(lib_ulink_motor_current_position_info, dst_position, "dst_position"),
        FIELD_INT(lib_ulink_motor_current_position_info, motor_type, "motor_type"),
    };
    return send_record(ulink, data_type, head, 3, 1, 1, info, fields, FIELD_COUNT(fields));
}


int lib_ulink_send_motor_relative_position_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_motor_relative_position_info *info)
{
    /* The relative move uses id 19 and sends an offset rather than the absolute position that id 0
       sends. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_motor_relative_position_info, motor_type, "motor_type"),
        FIELD_FLOAT(lib_ulink_motor_relative_position_info, relative_position, "relative_position"),
    };
    return send_record(ulink, data_type, head, 3, 1, 19, info, fields, FIELD_COUNT(fields));
}


int lib_ulink_send_move_motor_with_one_key_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_move_motor_with_one_key_info *info)
{
    /* The one-key move on id 20 sends three floats in pitch, roll, yaw order. */
    static const ulink_json_field fields[] = {
        FIELD_FLOAT(lib_ulink_move_motor_with_one_key_info, pitch, "pitch"),
        FIELD_FLOAT(lib_ulink_move_motor_with_one_key_info, roll, "roll"),
        FIELD_FLOAT(lib_ulink_move_motor_with_one_key_info, yaw, "yaw"),
    };
    return send_record(ulink, data_type, head, 3, 1, 20, info, fields, FIELD_COUNT(fields));
}

/* The default position mode set uses id 25 and its get uses id 26. The get response below shares
   id 26. */
VALUE_BUILDER(motor_poweron_default_pos_mode_set_cmd, 3, 1, 25, "default_position_mode")
EMPTY_BUILDER(motor_poweron_default_pos_mode_get_cmd, 3, 1, 26)

int lib_ulink_send_motor_poweron_default_pos_mode_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_motor_default_position_info *info)
{
    /* The response sends the int mode first, then the yaw, pitch and roll floats in that order. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_motor_default_position_info, default_position_mode, "default_position_mode"),
        FIELD_FLOAT(lib_ulink_motor_default_position_info, default_yaw_position, "default_yaw_position"),
        FIELD_FLOAT(lib_ulink_motor_default_position_info, default_pitch_position, "default_pitch_position"),
        FIELD_FLOAT(lib_ulink_motor_default_position_info, default_roll_position, "default_roll_position"),
    };
    return send_record(ulink, data_type, head, 3, 1, 26, info, fields, FIELD_COUNT(fields));
}


/* ---- image ---- */

EMPTY_BUILDER(image_flip_switch_get_cmd, 4, 0, 2)

int lib_ulink_send_image_flip_switch_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_image_flip_switch_info *info)
{
    /* This table matches the set table below entry for entry. Only the id differs: 2 for the get
       response and 3 for the set. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_image_flip_switch_info, is_auto_flip_open, "is_auto_flip_open"),
        FIELD_INT(lib_ulink_image_flip_switch_info, is_horizontal_flip_open, "is_horizontal_flip_open"),
        FIELD_INT(lib_ulink_image_flip_switch_info, is_vertical_flip_open, "is_vertical_flip_open"),
    };
    return send_record(ulink, data_type, head, 4, 0, 2, info, fields, FIELD_COUNT(fields));
}


int lib_ulink_send_image_flip_switch_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_image_flip_switch_info *info)
{
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_image_flip_switch_info, is_auto_flip_open, "is_auto_flip_open"),
        FIELD_INT(lib_ulink_image_flip_switch_info, is_horizontal_flip_open, "is_horizontal_flip_open"),
        FIELD_INT(lib_ulink_image_flip_switch_info, is_vertical_flip_open, "is_vertical_flip_open"),
    };
    return send_record(ulink, data_type, head, 4, 0, 3, info, fields, FIELD_COUNT(fields));
}

/* The flip set response on 4,0,3 carries only status_code. The default power line set uses id 8,
   while its get is much later at id 36. */
VALUE_BUILDER(image_flip_switch_set_cmd_resp, 4, 0, 3, "status_code")
VALUE_BUILDER(image_default_power_line_set_cmd, 4, 0, 8, "default_power_line")

int lib_ulink_send_image_meter_mode_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_image_meter_mode_info *info)
{
    /* Meter mode sends the mode followed by the four ints x, y, width and height, in that order. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_image_meter_mode_info, metering_mode, "metering_mode"),
        FIELD_INT(lib_ulink_image_meter_mode_info, x, "x"),
        FIELD_INT(lib_ulink_image_meter_mode_info, y, "y"),
        FIELD_INT(lib_ulink_image_meter_mode_info, width, "width"),
        FIELD_INT(lib_ulink_image_meter_mode_info, height, "height"),
    };
    return send_record(ulink, data_type, head, 4, 0, 12, info, fields, FIELD_COUNT(fields));
}

/* The pairs below alternate set and get on consecutive ids, with each set on an even id from 14 to
   34 and its get on the next odd id. For example, hue set is 4,0,18 and hue get is 4,0,19.
   Exposure time then breaks the pattern with set on 37 and get on 38. */
EMPTY_BUILDER(image_meter_mode_get_cmd, 4, 0, 13)
VALUE_BUILDER(image_brightness_set_cmd, 4, 0, 14, "brightness")
EMPTY_BUILDER(image_brightness_get_cmd, 4, 0, 15)
VALUE_BUILDER(image_contrast_set_cmd, 4, 0, 16, "contrast")
EMPTY_BUILDER(image_contrast_get_cmd, 4, 0, 17)
VALUE_BUILDER(image_hue_set_cmd, 4, 0, 18, "hue")
EMPTY_BUILDER(image_hue_get_cmd, 4, 0, 19)
VALUE_BUILDER(image_saturation_set_cmd, 4, 0, 20, "saturation")
EMPTY_BUILDER(image_saturation_get_cmd, 4, 0, 21)
VALUE_BUILDER(image_sharpness_set_cmd, 4, 0, 22, "sharpness")
EMPTY_BUILDER(image_sharpness_get_cmd, 4, 0, 23)
VALUE_BUILDER(image_white_balance_mode_set_cmd, 4, 0, 24, "white_balance_mode")
EMPTY_BUILDER(image_white_balance_mode_get_cmd, 4, 0, 25)
VALUE_BUILDER(image_white_balance_set_cmd, 4, 0, 26, "white_balance")
EMPTY_BUILDER(image_white_balance_get_cmd, 4, 0, 27)
VALUE_BUILDER(image_backlight_compensation_set_cmd, 4, 0, 28, "backlight_compensation")
EMPTY_BUILDER(image_backlight_compensation_get_cmd, 4, 0, 29)
VALUE_BUILDER(image_gain_set_cmd, 4, 0, 30, "gain")
EMPTY_BUILDER(image_gain_get_cmd, 4, 0, 31)
VALUE_BUILDER(image_exposure_mode_set_cmd, 4, 0, 32, "exposure_mode")
EMPTY_BUILDER(image_exposure_mode_get_cmd, 4, 0, 33)
VALUE_BUILDER(image_hdr_switch_set_cmd, 4, 0, 34, "hdr_is_open")
EMPTY_BUILDER(image_hdr_switch_get_cmd, 4, 0, 35)
EMPTY_BUILDER(image_default_power_line_get_cmd, 4, 0, 36)
VALUE_BUILDER(image_exposure_time_set_cmd, 4, 0, 37, "exposure_time")
EMPTY_BUILDER(image_exposure_time_get_cmd, 4, 0, 38)
EMPTY_BUILDER(image_restore_default_params_set_cmd, 4, 0, 39)

int lib_ulink_send_image_params_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_image_params_info *info)
{
    /* The combined set on id 40 sends eleven keys in one message, the same keys the single-value
       setters above send one at a time. hdr_is_open is not among them. */
    static const ulink_json_field fields[] = {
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
    return send_record(ulink, data_type, head, 4, 0, 40, info, fields, FIELD_COUNT(fields));
}


int lib_ulink_send_gesture_recognition_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_gesture_recognition_info *info)
{
    /* Gesture set uses group 2 of module 4 and sends gesture_type then is_enable. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_gesture_recognition_info, gesture_type, "gesture_type"),
        FIELD_INT(lib_ulink_gesture_recognition_info, is_enable, "is_enable"),
    };
    return send_record(ulink, data_type, head, 4, 2, 0, info, fields, FIELD_COUNT(fields));
}

/* The set response returns status_code on the set's triple. The get request selects by
   gesture_type on id 1. */
VALUE_BUILDER(gesture_recognition_set_cmd_resp, 4, 2, 0, "status_code")
VALUE_BUILDER(gesture_recognition_get_cmd, 4, 2, 1, "gesture_type")

int lib_ulink_send_gesture_recognition_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_gesture_recognition_info *info)
{
    /* The get response reuses the set's field list on 4,2,1. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_gesture_recognition_info, gesture_type, "gesture_type"),
        FIELD_INT(lib_ulink_gesture_recognition_info, is_enable, "is_enable"),
    };
    return send_record(ulink, data_type, head, 4, 2, 1, info, fields, FIELD_COUNT(fields));
}


/* ---- audio ---- */


int lib_ulink_send_audio_gain_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_audio_gain_info *info)
{
    /* Audio gain set on 5,0,0 sends the gain type and its value. The get below selects by
       gain_type alone. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_audio_gain_info, gain_type, "gain_type"),
        FIELD_INT(lib_ulink_audio_gain_info, gain_value, "gain_value"),
    };
    return send_record(ulink, data_type, head, 5, 0, 0, info, fields, FIELD_COUNT(fields));
}

/* The microphone switch set on 5,1,0 sends mic_type. The in-use get and its response share 5,1,1,
   and the response carries the mic_type in use. */
VALUE_BUILDER(audio_gain_get_cmd, 5, 0, 1, "gain_type")
VALUE_BUILDER(microphone_switch_set_cmd, 5, 1, 0, "mic_type")
EMPTY_BUILDER(microphone_in_use_get_cmd, 5, 1, 1)
VALUE_BUILDER(microphone_in_use_get_cmd_resp, 5, 1, 1, "mic_type")

int lib_ulink_send_mic_pickup_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_mic_pickup_info *info)
{
    /* Pickup set on id 2 and the mute set below on id 4 each pair mic_type with a flag. Their gets
       on ids 3 and 5 send only mic_type. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_mic_pickup_info, mic_type, "mic_type"),
        FIELD_INT(lib_ulink_mic_pickup_info, is_pickup, "is_pickup"),
    };
    return send_record(ulink, data_type, head, 5, 1, 2, info, fields, FIELD_COUNT(fields));
}

VALUE_BUILDER(mic_pickup_get_cmd, 5, 1, 3, "mic_type")

int lib_ulink_send_mic_mute_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_mic_mute_info *info)
{
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_mic_mute_info, mic_type, "mic_type"),
        FIELD_INT(lib_ulink_mic_mute_info, is_mute, "is_mute"),
    };
    return send_record(ulink, data_type, head, 5, 1, 4, info, fields, FIELD_COUNT(fields));
}

/* Audio mode and AGC move to group 2, with set and get on consecutive ids. */
VALUE_BUILDER(mic_mute_get_cmd, 5, 1, 5, "mic_type")
VALUE_BUILDER(audio_mode_set_cmd, 5, 2, 0, "audio_mode")
EMPTY_BUILDER(audio_mode_get_cmd, 5, 2, 1)
VALUE_BUILDER(agc_enable_set_cmd, 5, 2, 2, "is_enable")
EMPTY_BUILDER(agc_enable_get_cmd, 5, 2, 3)

/* ---- communication and streaming ---- */


int lib_ulink_send_device_password_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_device_password_info *info)
{
    /* Password set sends the int presence flag first, then the password text, on 6,1,1. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_device_password_info, is_have_device_password, "is_have_device_password"),
        FIELD_TEXT(lib_ulink_device_password_info, device_password, "device_password"),
    };
    return send_record(ulink, data_type, head, 6, 1, 1, info, fields, FIELD_COUNT(fields));
}


int lib_ulink_send_device_password_verify_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_device_password_verify_info *info)
{
    /* Verification on 6,1,2 sends only the password text. */
    static const ulink_json_field fields[] = {
        FIELD_TEXT(lib_ulink_device_password_verify_info, device_password, "device_password"),
    };
    return send_record(ulink, data_type, head, 6, 1, 2, info, fields, FIELD_COUNT(fields));
}

/* The network info and Wi-Fi mode requests in group 2 carry no values. The country code get on id
   13 has a text-only response below. */
EMPTY_BUILDER(sta_net_info_get_cmd, 6, 2, 10)
EMPTY_BUILDER(ap_net_info_get_cmd, 6, 2, 11)
EMPTY_BUILDER(wifi_operating_mode_get_cmd, 6, 2, 12)
EMPTY_BUILDER(country_code_get_cmd, 6, 2, 13)

int lib_ulink_send_country_code_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_country_code_info *info)
{
    static const ulink_json_field fields[] = {
        FIELD_TEXT(lib_ulink_country_code_info, country_code, "country_code"),
    };
    return send_record(ulink, data_type, head, 6, 2, 13, info, fields, FIELD_COUNT(fields));
}

/* The heartbeat on 6,3,0 is an empty packet. */
EMPTY_BUILDER(heart_beat_get_cmd, 6, 3, 0)

int lib_ulink_send_rtmp_push_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_rtmp_push_start_info *info)
{
    /* The table has eleven entries in alphabetical key order, with the text rtmp_url among the
       ints. The JSON follows the same order. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_rtmp_push_start_info, audio_bitrate, "audio_bitrate"),
        FIELD_INT(lib_ulink_rtmp_push_start_info, audio_channel, "audio_channel"),
        FIELD_INT(lib_ulink_rtmp_push_start_info, audio_format, "audio_format"),
        FIELD_INT(lib_ulink_rtmp_push_start_info, audio_sample_rate, "audio_sample_rate"),
        FIELD_INT(lib_ulink_rtmp_push_start_info, lens_id, "lens_id"),
        FIELD_TEXT(lib_ulink_rtmp_push_start_info, rtmp_url, "rtmp_url"),
        FIELD_INT(lib_ulink_rtmp_push_start_info, video_bitrate, "video_bitrate"),
        FIELD_INT(lib_ulink_rtmp_push_start_info, video_format, "video_format"),
        FIELD_INT(lib_ulink_rtmp_push_start_info, video_fps, "video_fps"),
        FIELD_INT(lib_ulink_rtmp_push_start_info, video_height, "video_height"),
        FIELD_INT(lib_ulink_rtmp_push_start_info, video_width, "video_width"),
    };
    return send_record(ulink, data_type, head, 6, 4, 0, info, fields, FIELD_COUNT(fields));
}

/* Stop, status and AV info each take the stream id as their only value, on ids 1, 2 and 3. */
VALUE_BUILDER(rtmp_push_stop_set_cmd, 6, 4, 1, "rtmp_stream_id")
VALUE_BUILDER(rtmp_push_status_get_cmd, 6, 4, 2, "rtmp_stream_id")
VALUE_BUILDER(rtmp_push_av_info_get_cmd, 6, 4, 3, "rtmp_stream_id")

int lib_ulink_send_rist_push_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_rist_push_start_info *info)
{
    /* The RIST start has the same shape as the RTMP start, with rist_url in place of rtmp_url, on
       id 4. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_rist_push_start_info, audio_bitrate, "audio_bitrate"),
        FIELD_INT(lib_ulink_rist_push_start_info, audio_channel, "audio_channel"),
        FIELD_INT(lib_ulink_rist_push_start_info, audio_format, "audio_format"),
        FIELD_INT(lib_ulink_rist_push_start_info, audio_sample_rate, "audio_sample_rate"),
        FIELD_INT(lib_ulink_rist_push_start_info, lens_id, "lens_id"),
        FIELD_TEXT(lib_ulink_rist_push_start_info, rist_url, "rist_url"),
        FIELD_INT(lib_ulink_rist_push_start_info, video_bitrate, "video_bitrate"),
        FIELD_INT(lib_ulink_rist_push_start_info, video_format, "video_format"),
        FIELD_INT(lib_ulink_rist_push_start_info, video_fps, "video_fps"),
        FIELD_INT(lib_ulink_rist_push_start_info, video_height, "video_height"),
        FIELD_INT(lib_ulink_rist_push_start_info, video_width, "video_width"),
    };
    return send_record(ulink, data_type, head, 6, 4, 4, info, fields, FIELD_COUNT(fields));
}

/* The RIST stop, status and AV info requests on ids 5, 6 and 7 each send rist_stream_id. */
VALUE_BUILDER(rist_push_stop_set_cmd, 6, 4, 5, "rist_stream_id")
VALUE_BUILDER(rist_push_status_get_cmd, 6, 4, 6, "rist_stream_id")
VALUE_BUILDER(rist_push_av_info_get_cmd, 6, 4, 7, "rist_stream_id")

int lib_ulink_send_rist_push_video_bitrate_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_push_video_bitrate_info *info)
{
    /* The struct member stream_id is written under rist_stream_id. The RTSP builder below writes
       the same member under rtsp_stream_id, so one struct type serves both. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_push_video_bitrate_info, stream_id, "rist_stream_id"),
        FIELD_INT(lib_ulink_push_video_bitrate_info, bitrate, "bitrate"),
    };
    return send_record(ulink, data_type, head, 6, 4, 8, info, fields, FIELD_COUNT(fields));
}


int lib_ulink_send_rtsp_push_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_rtsp_push_start_info *info)
{
    /* The RTSP start has ten entries and no URL key. The URL is fetched separately with the url
       get on id 13. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_rtsp_push_start_info, audio_bitrate, "audio_bitrate"),
        FIELD_INT(lib_ulink_rtsp_push_start_info, audio_channel, "audio_channel"),
        FIELD_INT(lib_ulink_rtsp_push_start_info, audio_format, "audio_format"),
        FIELD_INT(lib_ulink_rtsp_push_start_info, audio_sample_rate, "audio_sample_rate"),
        FIELD_INT(lib_ulink_rtsp_push_start_info, lens_id, "lens_id"),
        FIELD_INT(lib_ulink_rtsp_push_start_info, video_bitrate, "video_bitrate"),
        FIELD_INT(lib_ulink_rtsp_push_start_info, video_format, "video_format"),
        FIELD_INT(lib_ulink_rtsp_push_start_info, video_fps, "video_fps"),
        FIELD_INT(lib_ulink_rtsp_push_start_info, video_height, "video_height"),
        FIELD_INT(lib_ulink_rtsp_push_start_info, video_width, "video_width"),
    };
    return send_record(ulink, data_type, head, 6, 4, 9, info, fields, FIELD_COUNT(fields));
}

/* The RTSP stop, status, AV info and URL requests on ids 10 to 13 each send rtsp_stream_id. */
VALUE_BUILDER(rtsp_push_stop_set_cmd, 6, 4, 10, "rtsp_stream_id")
VALUE_BUILDER(rtsp_push_status_get_cmd, 6, 4, 11, "rtsp_stream_id")
VALUE_BUILDER(rtsp_push_av_info_get_cmd, 6, 4, 12, "rtsp_stream_id")
VALUE_BUILDER(rtsp_push_url_get_cmd, 6, 4, 13, "rtsp_stream_id")

int lib_ulink_send_rtsp_push_video_bitrate_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_push_video_bitrate_info *info)
{
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_push_video_bitrate_info, stream_id, "rtsp_stream_id"),
        FIELD_INT(lib_ulink_push_video_bitrate_info, bitrate, "bitrate"),
    };
    return send_record(ulink, data_type, head, 6, 4, 14, info, fields, FIELD_COUNT(fields));
}

/* The RIST support query on id 16, discovery on 6,5,0 and disconnect on 6,6,0 carry no values. */
EMPTY_BUILDER(rist_push_support_param_get_cmd, 6, 4, 16)
EMPTY_BUILDER(device_discovery_get_cmd, 6, 5, 0)
EMPTY_BUILDER(disconnect_set_cmd, 6, 6, 0)

int lib_ulink_send_ntp_time_sync_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_ntp_time_sync_start_info *info)
{
    /* NTP start sends the server IP as text and the port as an int. */
    static const ulink_json_field fields[] = {
        FIELD_TEXT(lib_ulink_ntp_time_sync_start_info, ntp_server_ip, "ntp_server_ip"),
        FIELD_INT(lib_ulink_ntp_time_sync_start_info, ntp_server_port, "ntp_server_port"),
    };
    return send_record(ulink, data_type, head, 6, 7, 0, info, fields, FIELD_COUNT(fields));
}


/* ---- upgrade ---- */

EMPTY_BUILDER(upgrade_device_start_set_cmd, 9, 0, 0)
VALUE_BUILDER(upgrade_target_start_set_cmd, 9, 0, 1, "ic_num")

int lib_ulink_send_upgrade_partition_start_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_upgrade_partition_start_info *info)
{
    /* Partition start sends size and number as ints, then the file name as text, on 9,0,2. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_upgrade_partition_start_info, file_size, "file_size"),
        FIELD_INT(lib_ulink_upgrade_partition_start_info, part_num, "part_num"),
        FIELD_TEXT(lib_ulink_upgrade_partition_start_info, file_name, "file_name"),
    };
    return send_record(ulink, data_type, head, 9, 0, 2, info, fields, FIELD_COUNT(fields));
}


int lib_ulink_send_upgrade_partition_end_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_upgrade_partition_end_info *info)
{
    /* Partition end on 9,0,3 sends the md5 text between the two ints. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_upgrade_partition_end_info, ic_num, "ic_num"),
        FIELD_TEXT(lib_ulink_upgrade_partition_end_info, md5, "md5"),
        FIELD_INT(lib_ulink_upgrade_partition_end_info, part_num, "part_num"),
    };
    return send_record(ulink, data_type, head, 9, 0, 3, info, fields, FIELD_COUNT(fields));
}

/* Target end repeats the ic_num that target start sent. Device end and the result get carry
   nothing. */
VALUE_BUILDER(upgrade_target_end_set_cmd, 9, 0, 4, "ic_num")
EMPTY_BUILDER(upgrade_device_end_set_cmd, 9, 0, 5)
EMPTY_BUILDER(upgrade_result_get_cmd, 9, 0, 6)

int lib_ulink_send_upgrade_result_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_upgrade_result_info *info)
{
    /* The result response reuses 9,0,6 and pairs ic_num with update_result. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_upgrade_result_info, ic_num, "ic_num"),
        FIELD_INT(lib_ulink_upgrade_result_info, update_result, "update_result"),
    };
    return send_record(ulink, data_type, head, 9, 0, 6, info, fields, FIELD_COUNT(fields));
}


int lib_ulink_send_upgrade_stream_data_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const uint8_t *data, int32_t length)
{
    /* A length of zero or below is rejected here, so the uint32_t cast below never turns a
       negative count into a huge size. */
    if (ulink == NULL || head == NULL || data == NULL || length <= 0)
        return -1;
    /* Only the two binary data types pass. The JSON builders, in contrast, forward data_type
       without looking at it. */
    if (data_type != LIB_ULINK_DATA_TYPE_BINARY && data_type != LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED)
        return -1;
    /* The bytes go out as given, with no JSON. For example, a length of 4096 sends 4096 bytes on
       9,0,7. */
    return lib_ulink_send_packet(ulink, head, data_type, 9, 0, 7, data, (uint32_t)length);
}

EMPTY_BUILDER(upgrade_status_get_cmd, 9, 0, 8)

/* ---- sd card ---- */

VALUE_BUILDER(sdcard_info_get_cmd, 10, 0, 0, "sdcard_id")

int lib_ulink_send_sdcard_info_get_cmd_resp(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_sdcard_info *info)
{
    /* FIELD_U64 carries the total and used space as 64-bit values, while the mount flag and file
       system stay ints. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_sdcard_info, sdcard_is_mount, "sdcard_is_mount"),
        FIELD_INT(lib_ulink_sdcard_info, sdcard_file_system, "sdcard_file_system"),
        FIELD_U64(lib_ulink_sdcard_info, sdcard_total_space, "sdcard_total_space"),
        FIELD_U64(lib_ulink_sdcard_info, sdcard_used_space, "sdcard_used_space"),
    };
    return send_record(ulink, data_type, head, 10, 0, 0, info, fields, FIELD_COUNT(fields));
}

/* Format takes the card id as its only value on id 1, as the info get on id 0 does. */
VALUE_BUILDER(sdcard_format_set_cmd, 10, 0, 1, "sdcard_id")

int lib_ulink_send_sdcard_record_param_set_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_sdcard_record_param_info *info)
{
    /* Record parameters are eight ints, video first and then audio. The get on id 3 carries
       nothing. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_sdcard_record_param_info, video_format, "video_format"),
        FIELD_INT(lib_ulink_sdcard_record_param_info, video_bitrate, "video_bitrate"),
        FIELD_INT(lib_ulink_sdcard_record_param_info, video_width, "video_width"),
        FIELD_INT(lib_ulink_sdcard_record_param_info, video_height, "video_height"),
        FIELD_INT(lib_ulink_sdcard_record_param_info, video_fps, "video_fps"),
        FIELD_INT(lib_ulink_sdcard_record_param_info, audio_format, "audio_format"),
        FIELD_INT(lib_ulink_sdcard_record_param_info, audio_bitrate, "audio_bitrate"),
        FIELD_INT(lib_ulink_sdcard_record_param_info, audio_channel, "audio_channel"),
    };
    return send_record(ulink, data_type, head, 10, 0, 2, info, fields, FIELD_COUNT(fields));
}

/* Start, stop, status, error and duration requests carry nothing. The status and error responses
   each return one int on their request's triple. */
EMPTY_BUILDER(sdcard_record_param_get_cmd, 10, 0, 3)
EMPTY_BUILDER(sdcard_record_start_set_cmd, 10, 0, 4)
EMPTY_BUILDER(sdcard_record_stop_set_cmd, 10, 0, 5)
EMPTY_BUILDER(sdcard_record_status_get_cmd, 10, 0, 6)
VALUE_BUILDER(sdcard_record_status_get_cmd_resp, 10, 0, 6, "is_open")
EMPTY_BUILDER(sdcard_error_status_get_cmd, 10, 0, 7)
VALUE_BUILDER(sdcard_error_status_get_cmd_resp, 10, 0, 7, "error_code")
EMPTY_BUILDER(sdcard_record_duration_get_cmd, 10, 0, 8)
EMPTY_BUILDER(sdcard_record_support_param_get_cmd, 10, 0, 9)
VALUE_BUILDER(sdcard_record_max_duration_set_cmd, 10, 0, 10, "max_record_duration")
EMPTY_BUILDER(sdcard_record_max_duration_get_cmd, 10, 0, 11)

int lib_ulink_send_sdcard_record_video_total_count_get_cmd(lib_ulink *ulink, uint8_t data_type,
    const lib_ulink_head_info *head, const int32_t *value)
{
    /* This goes through send_fields with a trace name instead of using VALUE_BUILDER, so the JSON
       is also printed to standard output before it is sent. */
    static const ulink_json_field fields[] = {FIELD_VALUE("sdcard_id")};
    return send_fields(ulink, data_type, head, 10, 0, 12, value, fields, FIELD_COUNT(fields), NULL,
                       "lib_ulink_send_sdcard_record_video_total_count_get_cmd");
}


int lib_ulink_send_sdcard_record_video_list_get_cmd(lib_ulink *ulink, uint8_t data_type, const lib_ulink_head_info *head,
    const lib_ulink_sdcard_record_video_list_info *info)
{
    /* The list request sends the card id and the start and end indexes, in that order. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_sdcard_record_video_list_info, sdcard_id, "sdcard_id"),
        FIELD_INT(lib_ulink_sdcard_record_video_list_info, start_index, "start_index"),
        FIELD_INT(lib_ulink_sdcard_record_video_list_info, end_index, "end_index"),
    };
    return send_record(ulink, data_type, head, 10, 0, 13, info, fields, FIELD_COUNT(fields));
}


/* Adds {"video_name": name} per video to a "delete_video_list" array. */
static void add_delete_list(cJSON *root, const void *record)
{
    /* Within this file the hook is passed only by the delete builder below, so record points at a
       delete info struct. */
    const lib_ulink_sdcard_record_video_delete_info *info = (const lib_ulink_sdcard_record_video_delete_info *)record;
    /* The array is added before the count is looked at, so a count of zero or below still sends an
       empty delete_video_list. */
    cJSON *list = cJSON_AddArrayToObject(root, "delete_video_list");
    if (list == NULL)
        return;
    /* The count comes from the caller; never read past the names the record
     * holds. */
    int32_t count = info->delete_video_count;
    /* A count above the limit is cut to the limit, and a negative count makes the loop run zero
       times. */
    if (count > LIB_ULINK_SDCARD_DELETE_MAX_VIDEOS)
        count = LIB_ULINK_SDCARD_DELETE_MAX_VIDEOS;
    for (int32_t i = 0; i < count; ++i) {
        cJSON *item = cJSON_CreateObject();
        /* An item that cannot be created is skipped and the remaining names are still processed,
           so the array can hold fewer entries than the count. */
        if (item == NULL)
            continue;
        /* sizeof gives the size of one name slot, which tells the helper how many bytes that entry
           holds. A failed add frees the item before moving on. */
        if (!ulink_json_add_text(item, "video_name", info->video_name[i], sizeof info->video_name[i])) {
            cJSON_Delete(item);
            continue;
        }
        /* Once added, the item belongs to the array and is freed when send_fields deletes root. */
        cJSON_AddItemToArray(list, item);
    }
}

int lib_ulink_send_sdcard_record_video_delete_set_cmd(lib_ulink *ulink, uint8_t data_type,
    const lib_ulink_head_info *head, const lib_ulink_sdcard_record_video_delete_info *info)
{
    /* The two table keys come first, and then the hook appends delete_video_list.
       delete_video_count carries the record's count as given, while the array is capped at the
       limit. */
    static const ulink_json_field fields[] = {
        FIELD_INT(lib_ulink_sdcard_record_video_delete_info, delete_video_count, "delete_video_count"),
        FIELD_INT(lib_ulink_sdcard_record_video_delete_info, sdcard_id, "sdcard_id"),
    };
    /* A trace name is passed, so the full text, list included, is printed before it is sent. */
    return send_fields(ulink, data_type, head, 10, 0, 14, info, fields, FIELD_COUNT(fields), add_delete_list,
                       "lib_ulink_send_sdcard_record_video_delete_set_cmd");
}
