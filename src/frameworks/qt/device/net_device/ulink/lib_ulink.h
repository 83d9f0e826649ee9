/*
 * ulink: the frame protocol spoken with network devices.
 *
 * One instance serves one byte stream. The library owns no socket and no
 * thread and takes no lock: its owner hands it received bytes and gets
 * finished frames back through the send callback. Sending and parsing of
 * one instance must each be driven by one thread at a time.
 *
 * Every function returns 0 for success and -1 for failure unless its comment
 * says otherwise.
 */
#ifndef LIB_ULINK_H
#define LIB_ULINK_H

#include <stdint.h>

#include "lib_ulink_crypto.h"
#include "lib_ulink_header.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) || defined(__clang__)
#define LIB_ULINK_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define LIB_ULINK_PRINTF_FORMAT(fmt, args)
#endif

/* Log levels in syslog order: 0 most severe, 7 debug. */
typedef enum lib_ulink_log_level_e {
    LIB_ULINK_LOG_EMERG = 0,
    LIB_ULINK_LOG_ALERT = 1,
    LIB_ULINK_LOG_CRIT = 2,
    LIB_ULINK_LOG_ERR = 3,
    LIB_ULINK_LOG_WARNING = 4,
    LIB_ULINK_LOG_NOTICE = 5,
    LIB_ULINK_LOG_INFO = 6,
    LIB_ULINK_LOG_DEBUG = 7
} lib_ulink_log_level_e;

/* Data types of a high-speed payload (bits 5-7 of the type byte). Bit 2 of
 * the data type marks an encrypted payload. */
#define LIB_ULINK_DATA_TYPE_BINARY 0u
#define LIB_ULINK_DATA_TYPE_JSON 1u
#define LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED 4u
#define LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED 5u

/* Largest input of one lib_ulink_receive_data call. */
#define LIB_ULINK_RECEIVE_MAX_LEN 13830u

struct lib_ulink;
struct lib_ulink_init_info;

/* Transmits one frame; the frame lives only during the call. The result is
 * not read. */
typedef int (*lib_ulink_send_cb)(struct lib_ulink_init_info info, const uint8_t *frame,
                                 uint16_t length);
/* Receives one zero-terminated log line. */
typedef void (*lib_ulink_log_cb)(lib_ulink_log_level_e level, const char *text);
/* Receives one complete packet's payload in place of the command table. The
 * result is not read. */
typedef int (*lib_ulink_recv_cb)(struct lib_ulink *ulink, uint8_t module, uint8_t group, uint8_t id,
                                 uint8_t is_response, const uint8_t *payload, uint16_t length);

/* What the owner gives an instance; copied at creation. */
typedef struct lib_ulink_init_info {
    int32_t user_index;    /* the owner's key, by which the callbacks find it */
    int32_t reserved;      /* always 0 */
    lib_ulink_send_cb send_cb;
    lib_ulink_log_cb log_cb; /* null: the instance logs nothing */
    void *user_data;       /* not read by the library */
    uint8_t aes_key[LIB_ULINK_AES_KEY_LEN];
    int32_t encrypt_enable; /* 1 turns payload encryption on */
    int32_t encrypt_mode;   /* LIB_ULINK_ENCRYPT_MODE_AES_128_CBC */
    lib_ulink_recv_cb recv_cb; /* null: packets go through the command table */
} lib_ulink_init_info;

/* Header values of one command beside module, group and id. Only the low
 * three bits of the two values and the low bit of is_response reach the
 * wire. Requests of the program carry all three as 0. */
typedef struct lib_ulink_head_info {
    int32_t flags_value; /* bits 5-7 of the flags byte */
    int32_t cmd_value;   /* bits 5-7 of the command byte */
    int32_t is_response; /* bit 4 of the flags byte */
} lib_ulink_head_info;

/* One link instance. Created zero-filled by lib_ulink_create. */
typedef struct lib_ulink {
    uint8_t created;
    uint8_t enabled;
    uint16_t packet_index;  /* parser: bytes stored of the packet being collected */
    uint32_t function_type; /* parser: module of the packet being collected */
    lib_ulink_init_info init_info;
    uint32_t parse_state;   /* parser state 0-9 */
    uint8_t is_fragment;    /* parser: the high-speed packet is a fragment */
    uint8_t low_speed_packet[ULINK_LS_PACKET_MAX_LEN];
    /* One byte more than a packet: handlers read JSON payloads as
     * zero-terminated text, so a zero follows the payload of a full packet. */
    uint8_t high_speed_packet[ULINK_HS_PACKET_MAX_LEN + 1];
    uint16_t send_seq;      /* sequence number of the next frame sent */
    uint8_t rebuild_buffer[ULINK_MAX_PAYLOAD_LEN];
    uint32_t rebuild_length;
    uint16_t rebuild_last_seq;
    uint8_t rebuild_idle;
    lib_ulink_crypto_ctx crypto;
    /* Parser: where the payload of the high-speed packet being collected
     * goes (a fragment that the rebuild will take goes straight into the
     * rebuild buffer), and the XOR of the payload bytes collected so far. */
    uint8_t *payload_dest;
    uint8_t payload_xor;
} lib_ulink;

/* Instance lifecycle. create returns null for a null info or when memory
 * runs out; the new instance is not enabled. */
lib_ulink *lib_ulink_create(const lib_ulink_init_info *info);
int lib_ulink_enable(lib_ulink *ulink);
int lib_ulink_disable(lib_ulink *ulink);
int lib_ulink_destroy(lib_ulink *ulink);

/* Returns the next sequence number (0-65535) and advances it; -1 for an
 * instance that is null or not created. */
int lib_ulink_next_seq(lib_ulink *ulink);

/* Sends one command, encrypting a non-empty payload of data type 4 or more
 * when encryption is on and splitting payloads over 1386 bytes into
 * fragments. */
int lib_ulink_send_packet(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t data_type,
                          uint8_t module, uint8_t group, uint8_t id, const uint8_t *payload,
                          uint32_t length);
/* Writes one fragment frame of at most 1382 payload bytes. */
int lib_ulink_send_fragment(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t data_type,
                            uint8_t module, uint8_t group, uint8_t id, const uint8_t *payload,
                            uint16_t length, uint8_t first, uint8_t last, uint16_t reserved1,
                            uint16_t reserved2);
/* Low-speed frames; a packet longer than 256 bytes is refused. */
int lib_ulink_send_ctrl_packet(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t module,
                               uint8_t group, uint8_t id, const uint8_t *payload, uint16_t length);
int lib_ulink_send_data_packet(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t module,
                               const uint8_t *payload, uint16_t length);

/* Match a low-speed packet against the library's low-speed callback entry
 * and return the callback's result; -1 without a match or a callback. */
int lib_ulink_dispatch_ctrl(lib_ulink *ulink, const uint8_t *packet);
int lib_ulink_dispatch_data(lib_ulink *ulink, const uint8_t *packet);

/* Receive side. receive_data consumes all bytes, dispatching every packet
 * completed on the way, and keeps its state between calls; -1 (nothing
 * consumed) for a null instance or data, an instance that is not created or
 * not enabled, or more than 13830 bytes. */
int lib_ulink_receive_data(lib_ulink *ulink, const uint8_t *data, uint16_t length);
/* Decrypts when needed and dispatches one complete high-speed packet: the
 * 10-byte header, the payload its length field counts and a zero byte after
 * it. Returns the handler's result, 0 after the receive callback, -1 on
 * failure. */
int lib_ulink_process_packet(lib_ulink *ulink, const uint8_t *packet);
/* Takes one checked fragment packet (14-byte header and piece). */
int lib_ulink_fragment_packet_rebuild_process(lib_ulink *ulink, const uint8_t *packet);
/* Drops a half-collected fragmented packet. */
int lib_ulink_reset_rebuild(lib_ulink *ulink);

/* Check values: xor4 folds all 4-bit halves, xor8 all bytes; 0 for a length
 * of 0 or less. */
int lib_ulink_xor4(uint8_t *out, const uint8_t *data, int32_t length);
int lib_ulink_xor8(uint8_t *out, const uint8_t *data, int32_t length);
int lib_ulink_reverse_bytes(uint8_t *buffer, int32_t length);

/* Formats a line (cut at 1023 bytes) and hands it to the log callback; a
 * level above 7 is logged as 7. */
int lib_ulink_log(lib_ulink *ulink, uint32_t level, const char *format, ...)
    LIB_ULINK_PRINTF_FORMAT(3, 4);

#ifdef __cplusplus
}
#endif

#endif /* LIB_ULINK_H */
