/*
 * What every parse handler shares: the checks before a packet is read, the
 * reading of the status, and the sending of answers. Not part of the
 * library's interface.
 */
#ifndef LIB_ULINK_CMD_HANDLER_H
#define LIB_ULINK_CMD_HANDLER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cJSON.h>

#include "lib_ulink.h"
#include "lib_ulink_cmd.h"
#include "lib_ulink_json.h"
#include "lib_ulink_parse_cmd.h"
#include "lib_ulink_receive_cmd.h"

/* One packet being handled. */
typedef struct ulink_cmd_ctx {
    lib_ulink *ulink;
    lib_ulink_head_info head; /* as the packet carried it */
    uint8_t data_type;
    uint8_t module;
    uint8_t group;
    uint8_t id;
    int is_response;          /* the peer answers one of our requests */
    const uint8_t *payload;   /* followed by a zero byte */
    uint32_t payload_len;
    cJSON *root;              /* the parsed payload; null when it is not JSON */
} ulink_cmd_ctx;

typedef int (*ulink_cmd_body)(ulink_cmd_ctx *c);

/* Runs a JSON handler: refuses a null instance or packet and data types
 * other than 1 and 5 (each with its log line), parses the payload and frees
 * the parse after body. */
int ulink_cmd_run(lib_ulink *ulink, const uint8_t *packet, ulink_cmd_body body);
/* The same for a binary handler: data types 0 and 4, nothing parsed. */
int ulink_cmd_run_binary(lib_ulink *ulink, const uint8_t *packet, ulink_cmd_body body);

/* Defines lib_ulink_parse_<name>_cmd around the static body <name>. */
#define ULINK_CMD_HANDLER(name)                                                   \
    int lib_ulink_parse_##name##_cmd(lib_ulink *ulink, const uint8_t *packet)     \
    {                                                                             \
        return ulink_cmd_run(ulink, packet, name);                                \
    }

/* The number under "status_code", or 64 when it is missing, not a number
 * or the payload did not parse. */
int32_t ulink_cmd_status(const ulink_cmd_ctx *c);
/* 1 with *status set when the payload parsed and "status_code" is a
 * number. */
int ulink_cmd_has_status(const ulink_cmd_ctx *c, int32_t *status);

/* 32 for a callback result of 0 or more, else 64. */
int32_t ulink_status_of(int result);

/* How an answer is logged before it is sent. */
typedef enum ulink_answer_log {
    ULINK_ANSWER_LOG_DEBUG,      /* level 7 as "out put json : %s" */
    ULINK_ANSWER_LOG_ERR,        /* level 3 as "%s" */
    ULINK_ANSWER_LOG_DEBUG_PLAIN /* level 7 as "%s" */
} ulink_answer_log;

/* Prints root in the formatted form and sends it back as the answer: the
 * request's head info with the response flag set, its data type, module,
 * group and id. Takes root (which may be null: nothing is sent, -1). */
int ulink_cmd_send_answer(ulink_cmd_ctx *c, cJSON *root, ulink_answer_log log);
/* An answer made of the listed fields of record. */
int ulink_cmd_answer_fields(ulink_cmd_ctx *c, const void *record, const ulink_json_field *fields, size_t count,
                            ulink_answer_log log);
/* {"status_code": 32 or 64 by result}, logged at level 7. */
int ulink_cmd_answer_status(ulink_cmd_ctx *c, int result);
/* The same through lib_ulink_send_status_code_resp (logged at level 3). */
int ulink_cmd_answer_status_resp(ulink_cmd_ctx *c, int result);
/* An answer of raw bytes, not logged. */
int ulink_cmd_answer_raw(ulink_cmd_ctx *c, const uint8_t *payload, uint32_t length);

/* ---- Shapes of the commands that carry single integers ---- */

/* When a reply reaches its callback: always (a missing or unreadable status
 * is 64), only when the payload parsed, or only when the payload parsed and
 * the key is a number. */
typedef enum ulink_reply_mode {
    ULINK_REPLY_ALWAYS,
    ULINK_REPLY_PARSED,
    ULINK_REPLY_STRICT
} ulink_reply_mode;

/* When a request reaches its callback: always (with zeros when the payload
 * did not parse), or only when the payload parsed (failure otherwise). */
typedef enum ulink_request_mode {
    ULINK_REQUEST_ALWAYS,
    ULINK_REQUEST_PARSED
} ulink_request_mode;

typedef int (*ulink_status_reply_cb)(lib_ulink *ulink, int32_t status);
typedef int (*ulink_value_cb)(lib_ulink *ulink, int32_t value);
typedef int (*ulink_value_answer_cb)(lib_ulink *ulink, int32_t *value);
typedef int (*ulink_plain_request_cb)(lib_ulink *ulink);

/* A reply whose only content is the status. */
int ulink_cmd_status_reply(ulink_cmd_ctx *c, ulink_reply_mode mode, ulink_status_reply_cb reply);

/* A set command with one integer key: status reply; the request is answered
 * {"status_code"} at level 7. */
int ulink_cmd_int_set(ulink_cmd_ctx *c, const char *key, ulink_reply_mode reply_mode,
                      ulink_request_mode request_mode, ulink_status_reply_cb reply, ulink_value_cb request);
/* A set command without keys. */
int ulink_cmd_plain_set(ulink_cmd_ctx *c, ulink_reply_mode reply_mode, ulink_status_reply_cb reply,
                        ulink_plain_request_cb request);
/* A get command whose reply and answer carry one integer key (reply mode
 * ALWAYS or PARSED). */
int ulink_cmd_int_get(ulink_cmd_ctx *c, const char *key, ulink_reply_mode reply_mode, ulink_value_cb reply,
                      ulink_value_answer_cb request, ulink_answer_log log);

/* ---- Handler makers for the commands of the common shapes ----
 * Each defines the body <name> and lib_ulink_parse_<name>_cmd around it,
 * calling lib_ulink_receive_<name>_cmd and lib_ulink_receive_<name>_cmd_resp. */

/* Set command with one integer key. */
#define ULINK_INT_SET(name, key, reply_mode, request_mode)                                                  \
    static int name(ulink_cmd_ctx *c)                                                                       \
    {                                                                                                       \
        return ulink_cmd_int_set(c, key, reply_mode, request_mode, lib_ulink_receive_##name##_cmd_resp,     \
                                 lib_ulink_receive_##name##_cmd);                                           \
    }                                                                                                       \
    ULINK_CMD_HANDLER(name)

/* Set command without keys. */
#define ULINK_PLAIN_SET(name, reply_mode)                                                                   \
    static int name(ulink_cmd_ctx *c)                                                                       \
    {                                                                                                       \
        return ulink_cmd_plain_set(c, reply_mode, lib_ulink_receive_##name##_cmd_resp,                      \
                                   lib_ulink_receive_##name##_cmd);                                         \
    }                                                                                                       \
    ULINK_CMD_HANDLER(name)

/* Get command with one integer key in the reply and the answer. */
#define ULINK_INT_GET(name, key, reply_mode, log)                                                           \
    static int name(ulink_cmd_ctx *c)                                                                       \
    {                                                                                                       \
        return ulink_cmd_int_get(c, key, reply_mode, lib_ulink_receive_##name##_cmd_resp,                   \
                                 lib_ulink_receive_##name##_cmd, log);                                      \
    }                                                                                                       \
    ULINK_CMD_HANDLER(name)

/* Set command whose request keys fill a record: status reply, status
 * answer logged at level 7. */
#define ULINK_RECORD_SET(name, type, request_fields, reply_mode, request_mode)                              \
    static int name(ulink_cmd_ctx *c)                                                                       \
    {                                                                                                       \
        if (c->is_response)                                                                                 \
            return ulink_cmd_status_reply(c, reply_mode, lib_ulink_receive_##name##_cmd_resp);              \
        if ((request_mode) == ULINK_REQUEST_PARSED && c->root == NULL)                                      \
            return ulink_cmd_answer_status(c, -1);                                                          \
        type record;                                                                                        \
        memset(&record, 0, sizeof record);                                                                  \
        ulink_json_read_fields(c->root, &record, request_fields, FIELD_COUNT(request_fields));              \
        return ulink_cmd_answer_status(c, lib_ulink_receive_##name##_cmd(c->ulink, &record));               \
    }                                                                                                       \
    ULINK_CMD_HANDLER(name)

/* Get command whose reply keys fill a record (reply mode ALWAYS or PARSED)
 * and whose answer carries answer_fields of the record the request callback
 * was given. */
#define ULINK_RECORD_GET(name, type, reply_fields, reply_mode, answer_fields, log)                          \
    static int name(ulink_cmd_ctx *c)                                                                       \
    {                                                                                                       \
        type record;                                                                                        \
        memset(&record, 0, sizeof record);                                                                  \
        if (c->is_response) {                                                                               \
            if ((reply_mode) != ULINK_REPLY_ALWAYS && c->root == NULL)                                      \
                return -1;                                                                                  \
            ulink_json_read_fields(c->root, &record, reply_fields, FIELD_COUNT(reply_fields));              \
            return lib_ulink_receive_##name##_cmd_resp(c->ulink, &record);                                  \
        }                                                                                                   \
        (void)lib_ulink_receive_##name##_cmd(c->ulink, &record);                                            \
        return ulink_cmd_answer_fields(c, &record, answer_fields, FIELD_COUNT(answer_fields), log);        \
    }                                                                                                       \
    ULINK_CMD_HANDLER(name)

#endif /* LIB_ULINK_CMD_HANDLER_H */
