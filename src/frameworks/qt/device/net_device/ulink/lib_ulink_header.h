/*
 * Frame layout of the ulink protocol: start and end codes, header sizes and
 * the low-speed headers. The USB serial link carries the same low-speed
 * frames, so this header depends on nothing but <stdint.h>.
 */
#ifndef LIB_ULINK_HEADER_H
#define LIB_ULINK_HEADER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* High-speed frames: 0x55 0x66, packet, 0x77 0x88. */
#define ULINK_HS_START_CODE_1 0x55u
#define ULINK_HS_START_CODE_2 0x66u
#define ULINK_HS_END_CODE_1 0x77u
#define ULINK_HS_END_CODE_2 0x88u

/* Low-speed frames: 0xAA 0xBB, packet, 0xCC 0xDD. */
#define ULINK_LS_START_CODE_1 0xAAu
#define ULINK_LS_START_CODE_2 0xBBu
#define ULINK_LS_END_CODE_1 0xCCu
#define ULINK_LS_END_CODE_2 0xDDu

/* Two start and two end code bytes around every packet. */
#define ULINK_FRAME_CODES_LEN 4u

/* High-speed packet header (10 bytes) and fragment header (14 bytes). */
#define ULINK_PACKET_HEAD_LEN 10u
#define ULINK_FRAGMENT_HEAD_LEN 14u

/* No frame is longer than this, start and end codes included. */
#define ULINK_MAX_FRAME_LEN 1400u
/* Receive buffers of the two packet kinds (start and end codes excluded). */
#define ULINK_HS_PACKET_MAX_LEN 1400u
#define ULINK_LS_PACKET_MAX_LEN 256u

/* Largest payload of an unfragmented packet and of one fragment. */
#define ULINK_PACKET_MAX_PAYLOAD (ULINK_MAX_FRAME_LEN - ULINK_FRAME_CODES_LEN - ULINK_PACKET_HEAD_LEN)
#define ULINK_FRAGMENT_MAX_PAYLOAD (ULINK_MAX_FRAME_LEN - ULINK_FRAME_CODES_LEN - ULINK_FRAGMENT_HEAD_LEN)

/* Largest payload of one command, after encryption, and so of a rebuild. */
#define ULINK_MAX_PAYLOAD_LEN 13820u

/* Low-speed headers: a control header with its payload check is 7 bytes, a
 * data header 5 bytes. Module 31 in the command byte marks a data packet. */
#define ULINK_LS_CTRL_HEAD_LEN 7u
#define ULINK_LS_DATA_HEAD_LEN 5u
#define ULINK_LS_DATA_MODULE 31u

/* Type byte of a high-speed header: data type in bits 5-7, and for fragments
 * bit 0 (fragment), bit 1 (first) and bit 2 (last). */
#define ULINK_TYPE_FRAGMENT_BIT 0x01u
#define ULINK_TYPE_FIRST_BIT 0x02u
#define ULINK_TYPE_LAST_BIT 0x04u
#define ULINK_TYPE_ENCRYPTED_BIT 0x80u

/* Flags byte: check nibble in bits 0-3, response flag in bit 4, a 3-bit value
 * in bits 5-7. The command byte carries the module in bits 0-4 and a 3-bit
 * value in bits 5-7. */
#define ULINK_FLAGS_CHECK_MASK 0x0Fu
#define ULINK_FLAGS_RESPONSE_BIT 0x10u
#define ULINK_MODULE_MASK 0x1Fu

#if defined(_MSC_VER) || defined(__GNUC__) || defined(__clang__)
#pragma pack(push, 1)
#endif

/* Header of a low-speed control packet (the payload check byte and the
 * payload follow it). length is little-endian and counts header, check
 * byte and payload: payload length + 7. */
typedef struct ULINK_HEADER_T_CTRL {
    uint16_t length;
    uint8_t cmd;   /* module in bits 0-4, a 3-bit value in bits 5-7 */
    uint8_t group;
    uint8_t id;
    uint8_t flags; /* xor4 check in bits 0-3, response flag in bit 4 */
} ULINK_HEADER_T_CTRL;

#if defined(_MSC_VER) || defined(__GNUC__) || defined(__clang__)
#pragma pack(pop)
#endif

#ifdef __cplusplus
static_assert(sizeof(ULINK_HEADER_T_CTRL) == 6, "control header is 6 bytes on the wire");
#else
_Static_assert(sizeof(ULINK_HEADER_T_CTRL) == 6, "control header is 6 bytes on the wire");
#endif

#ifdef __cplusplus
}
#endif

#endif /* LIB_ULINK_HEADER_H */
