/*
 * Runs one received command packet through a handler body and sends any answer. begin decodes the
 * packet header into a ulink_cmd_ctx. ulink_cmd_run accepts JSON data types, parses the payload
 * into c->root and deletes it after the body returns; ulink_cmd_run_binary accepts binary types
 * and parses nothing. Bodies branch on is_response: a reply from the peer goes to a resp callback,
 * while a request calls the local callback and is answered. The ulink_cmd_answer_* helpers send
 * that answer with the request's data type, module, group and id.
 */
#include "lib_ulink_cmd_handler.h"

#include <stdlib.h>
#include <string.h>

#include "lib_ulink_internal.h"

/* Header bytes of a complete high-speed packet. */
#define PKT_TYPE 4u
#define PKT_CMD 5u
#define PKT_GROUP 6u
#define PKT_ID 7u
#define PKT_FLAGS 8u

/* Most header bytes pack a value in their top three bits, read with >>5; for example a flags byte
   of 0xA0 gives flags_value 5. The module is the cmd byte's low bits under ULINK_MODULE_MASK. */
static int begin(ulink_cmd_ctx *c, lib_ulink *ulink, const uint8_t *packet)
{
    if (ulink == NULL || packet == NULL) {
        lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "ulink_instance or packet is null\n");
        return -1;
    }
    /* Zeroing leaves root NULL, so a body sees no JSON unless ulink_cmd_run parses one. */
    memset(c, 0, sizeof *c);
    c->ulink = ulink;
    c->head.flags_value = packet[PKT_FLAGS] >> 5;
    c->head.cmd_value = packet[PKT_CMD] >> 5;
    c->head.is_response = (packet[PKT_FLAGS] & ULINK_FLAGS_RESPONSE_BIT) ? 1 : 0;
    c->data_type = (uint8_t)(packet[PKT_TYPE] >> 5);
    c->module = (uint8_t)(packet[PKT_CMD] & ULINK_MODULE_MASK);
    c->group = packet[PKT_GROUP];
    c->id = packet[PKT_ID];
    c->is_response = c->head.is_response;
    const uint16_t length = ulink_get_le16(packet);
    c->payload = packet + ULINK_PACKET_HEAD_LEN;
    /* The length field counts the header too. A length at or below ULINK_PACKET_HEAD_LEN gives 0
       rather than letting the unsigned subtraction wrap. */
    c->payload_len = length > ULINK_PACKET_HEAD_LEN ? (uint32_t)(length - ULINK_PACKET_HEAD_LEN) : 0u;
    return 0;
}

int ulink_cmd_run(lib_ulink *ulink, const uint8_t *packet, ulink_cmd_body body)
{
    ulink_cmd_ctx c;
    if (begin(&c, ulink, packet) != 0)
        return -1;
    if (c.data_type != LIB_ULINK_DATA_TYPE_JSON && c.data_type != LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED) {
        lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "error data type , %d\n", c.data_type);
        return -1;
    }
    /* An empty payload leaves root NULL. So does a payload that fails to parse, since
       cJSON_ParseWithLength returns NULL on error. Bodies cannot tell these two cases apart. */
    if (c.payload_len > 0)
        c.root = cJSON_ParseWithLength((const char *)c.payload, c.payload_len);
    const int result = body(&c);
    /* cJSON_Delete accepts NULL, so this runs on every path. A body must not keep root or anything
       inside it after returning. */
    cJSON_Delete(c.root);
    return result;
}

int ulink_cmd_run_binary(lib_ulink *ulink, const uint8_t *packet, ulink_cmd_body body)
{
    ulink_cmd_ctx c;
    if (begin(&c, ulink, packet) != 0)
        return -1;
    if (c.data_type != LIB_ULINK_DATA_TYPE_BINARY && c.data_type != LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED) {
        lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "error data type , %d\n", c.data_type);
        return -1;
    }
    return body(&c);
}

int32_t ulink_cmd_status(const ulink_cmd_ctx *c)
{
    /* A missing key or missing JSON counts as FAIL. */
    int32_t status = LIB_ULINK_STATUS_CODE_FAIL;
    (void)ulink_json_get_int(c->root, "status_code", &status);
    return status;
}

int ulink_cmd_has_status(const ulink_cmd_ctx *c, int32_t *status)
{
    /* Unlike ulink_cmd_status, this lets the caller tell an absent status_code from a sent FAIL. */
    return ulink_json_get_int(c->root, "status_code", status);
}

int32_t ulink_status_of(int result)
{
    return result >= 0 ? LIB_ULINK_STATUS_CODE_SUCCESS : LIB_ULINK_STATUS_CODE_FAIL;
}

static lib_ulink_head_info answer_head(const ulink_cmd_ctx *c)
{
    lib_ulink_head_info head = c->head;
    /* The copy keeps the request's flags and cmd values; only is_response changes. */
    head.is_response = 1;
    return head;
}

/* Takes ownership of root: after the NULL check it is deleted on every path, including when
   printing fails. */
int ulink_cmd_send_answer(ulink_cmd_ctx *c, cJSON *root, ulink_answer_log log)
{
    if (root == NULL)
        return -1;
    char *text = cJSON_Print(root);
    if (text == NULL) {
        cJSON_Delete(root);
        return -1;
    }
    switch (log) {
    case ULINK_ANSWER_LOG_DEBUG:
        lib_ulink_log(c->ulink, LIB_ULINK_LOG_DEBUG, "out put json : %s", text);
        break;
    case ULINK_ANSWER_LOG_ERR:
        lib_ulink_log(c->ulink, LIB_ULINK_LOG_ERR, "%s", text);
        break;
    case ULINK_ANSWER_LOG_DEBUG_PLAIN:
        lib_ulink_log(c->ulink, LIB_ULINK_LOG_DEBUG, "%s", text);
        break;
    }
    const lib_ulink_head_info head = answer_head(c);
    const int result = lib_ulink_send_packet(c->ulink, &head, c->data_type, c->module, c->group, c->id,
                                             (const uint8_t *)text, (uint32_t)strlen(text));
    free(text);
    cJSON_Delete(root);
    return result;
}

int ulink_cmd_answer_fields(ulink_cmd_ctx *c, const void *record, const ulink_json_field *fields, size_t count,
                            ulink_answer_log log)
{
    cJSON *root = cJSON_CreateObject();
    if (root == NULL)
        return -1;
    if (!ulink_json_add_fields(root, record, fields, count)) {
        cJSON_Delete(root);
        return -1;
    }
    return ulink_cmd_send_answer(c, root, log);
}

int ulink_cmd_answer_status(ulink_cmd_ctx *c, int result)
{
    const int32_t status = ulink_status_of(result);
    static const ulink_json_field fields[] = {FIELD_VALUE("status_code")};
    return ulink_cmd_answer_fields(c, &status, fields, FIELD_COUNT(fields), ULINK_ANSWER_LOG_DEBUG);
}

int ulink_cmd_answer_status_resp(ulink_cmd_ctx *c, int result)
{
    /* Sent with the request's own head, not the flipped copy that answer_head makes. */
    return lib_ulink_send_status_code_resp(c->ulink, &c->head, c->data_type, c->module, c->group, c->id,
                                           ulink_status_of(result));
}

int ulink_cmd_answer_raw(ulink_cmd_ctx *c, const uint8_t *payload, uint32_t length)
{
    const lib_ulink_head_info head = answer_head(c);
    return lib_ulink_send_packet(c->ulink, &head, c->data_type, c->module, c->group, c->id, payload, length);
}

/* ALWAYS calls the callback even without JSON, passing FAIL when status_code is absent. PARSED
   first returns -1 when there is no JSON. STRICT returns -1 unless status_code is present and
   passes the sent value through. */
int ulink_cmd_status_reply(ulink_cmd_ctx *c, ulink_reply_mode mode, ulink_status_reply_cb reply)
{
    int32_t status = LIB_ULINK_STATUS_CODE_FAIL;
    switch (mode) {
    case ULINK_REPLY_ALWAYS:
        break;
    case ULINK_REPLY_PARSED:
        if (c->root == NULL)
            return -1;
        break;
    case ULINK_REPLY_STRICT:
        if (!ulink_cmd_has_status(c, &status))
            return -1;
        return reply(c->ulink, status);
    }
    return reply(c->ulink, ulink_cmd_status(c));
}

int ulink_cmd_int_set(ulink_cmd_ctx *c, const char *key, ulink_reply_mode reply_mode,
                      ulink_request_mode request_mode, ulink_status_reply_cb reply, ulink_value_cb request)
{
    if (c->is_response)
        return ulink_cmd_status_reply(c, reply_mode, reply);
    /* With ULINK_REQUEST_PARSED, a request without JSON is answered FAIL and the callback never
       runs. */
    if (request_mode == ULINK_REQUEST_PARSED && c->root == NULL)
        return ulink_cmd_answer_status(c, -1);
    int32_t value = 0;
    (void)ulink_json_get_int(c->root, key, &value);
    return ulink_cmd_answer_status(c, request(c->ulink, value));
}

int ulink_cmd_plain_set(ulink_cmd_ctx *c, ulink_reply_mode reply_mode, ulink_status_reply_cb reply,
                        ulink_plain_request_cb request)
{
    if (c->is_response)
        return ulink_cmd_status_reply(c, reply_mode, reply);
    return ulink_cmd_answer_status(c, request(c->ulink));
}

int ulink_cmd_int_get(ulink_cmd_ctx *c, const char *key, ulink_reply_mode reply_mode, ulink_value_cb reply,
                      ulink_value_answer_cb request, ulink_answer_log log)
{
    int32_t value = 0;
    if (c->is_response) {
        /* Modes other than ALWAYS drop a reply without JSON; with ALWAYS the callback gets 0. */
        if (reply_mode != ULINK_REPLY_ALWAYS && c->root == NULL)
            return -1;
        (void)ulink_json_get_int(c->root, key, &value);
        return reply(c->ulink, value);
    }
    (void)request(c->ulink, &value);
    /* The table is not static because its key changes from call to call. */
    const ulink_json_field fields[] = {FIELD_VALUE(key)};
    return ulink_cmd_answer_fields(c, &value, fields, FIELD_COUNT(fields), log);
}
