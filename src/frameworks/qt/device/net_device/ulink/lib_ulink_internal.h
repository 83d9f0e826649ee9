/* Helpers shared by the library's sources; not part of its interface. */
#ifndef LIB_ULINK_INTERNAL_H
#define LIB_ULINK_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "lib_ulink.h"

/* XOR of all bytes, and a copy that returns the XOR of what it copied.
 * Payload checks run over every byte sent and received, so both work on wide
 * words (lib_ulink_xor.c). */
uint8_t ulink_xor8_fast(const uint8_t *data, size_t length);
uint8_t ulink_copy_xor8(uint8_t *dst, const uint8_t *src, size_t length);

/* Header check: xor4 of the bytes before the flags byte and the flags byte's
 * high half, the flags byte's own check nibble counted as 0. */
static inline uint8_t ulink_head_check(const uint8_t *head, size_t flags_offset)
{
    uint8_t x = (uint8_t)(head[flags_offset] & 0xF0u);
    for (size_t i = 0; i < flags_offset; ++i)
        x ^= head[i];
    return (uint8_t)((x >> 4) ^ (x & 0x0Fu));
}

static inline uint16_t ulink_get_le16(const uint8_t *p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

static inline void ulink_put_le16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v & 0xFFu);
    p[1] = (uint8_t)(v >> 8);
}

/* Flags byte of a header without its check nibble. */
static inline uint8_t ulink_flags_byte(const lib_ulink_head_info *head)
{
    return (uint8_t)((((uint32_t)head->is_response & 1u) << 4) |
                     (((uint32_t)head->flags_value & 7u) << 5));
}

/* Command byte: a 3-bit value over the module. */
static inline uint8_t ulink_cmd_byte(const lib_ulink_head_info *head, uint8_t module)
{
    return (uint8_t)((((uint32_t)head->cmd_value & 7u) << 5) | (module & ULINK_MODULE_MASK));
}

/* Looks a complete packet up in the command table and calls its handler. */
int ulink_cmd_table_dispatch(lib_ulink *ulink, const uint8_t *packet);

#endif /* LIB_ULINK_INTERNAL_H */
