/*
 * The command table: every command the link understands when it arrives,
 * named by module, group and id, with the parse handler of its payload.
 */
#ifndef LIB_ULINK_CMD_H
#define LIB_ULINK_CMD_H

#include <stdint.h>

#include "lib_ulink.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes under "status_code", in both directions. */
#define LIB_ULINK_STATUS_CODE_SUCCESS 32
#define LIB_ULINK_STATUS_CODE_FAIL 64

/* Modules (bits 0-4 of the command byte). 7 and 8 have no commands. */
typedef enum lib_ulink_module_e {
    LIB_ULINK_MODULE_POWER = 0,
    LIB_ULINK_MODULE_SYSTEM = 1,
    LIB_ULINK_MODULE_INTERACTION = 2,
    LIB_ULINK_MODULE_MOTOR = 3,
    LIB_ULINK_MODULE_IMAGE = 4,
    LIB_ULINK_MODULE_AUDIO = 5,
    LIB_ULINK_MODULE_COMMUNICATION = 6,
    LIB_ULINK_MODULE_UPGRADE = 9,
    LIB_ULINK_MODULE_SDCARD = 10
} lib_ulink_module_e;

/* A parse handler takes a complete packet: the 10-byte header, the plain
 * payload and a zero byte after it. 0 or more for success. */
typedef int (*lib_ulink_cmd_handler)(lib_ulink *ulink, const uint8_t *packet);

typedef struct lib_ulink_cmd_entry {
    uint8_t value;  /* the 3-bit command value; 0 in every row */
    uint8_t module;
    uint8_t group;
    uint8_t id;
    lib_ulink_cmd_handler handler;
} lib_ulink_cmd_entry;

#define LIB_ULINK_CMD_TABLE_SIZE 132

extern const lib_ulink_cmd_entry lib_ulink_cmd_table[LIB_ULINK_CMD_TABLE_SIZE];

/* First row with this key, or null. */
const lib_ulink_cmd_entry *lib_ulink_find_cmd_entry(uint8_t value, uint8_t module, uint8_t group, uint8_t id);

/* Answers a request of the peer with {"status_code": status}, flagged as a
 * response; returns the send result. */
int lib_ulink_send_status_code_resp(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t data_type,
                                    uint8_t module, uint8_t group, uint8_t id, int32_t status);

#ifdef __cplusplus
}
#endif

#endif /* LIB_ULINK_CMD_H */
