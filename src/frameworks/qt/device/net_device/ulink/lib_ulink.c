/*
 * Manages ulink instances and builds outgoing frames. Create copies the owner's init info and sets
 * up payload encryption, enable and disable gate every send, and destroy frees the instance. Each
 * send function writes start codes, a little-endian length and a header that ends in a check value
 * and a payload XOR, then the payload and end codes, into a stack buffer and hands the finished
 * frame to the send callback. High-speed frames take their sequence number from send_seq, the
 * counter lib_ulink_next_seq also draws on; their payloads are encrypted first when encryption is
 * on and split into fragments when too long. Low-speed dispatch matches a packet against one fixed
 * entry.
 */
#include "lib_ulink.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lib_ulink_internal.h"

/* vsnprintf cuts longer lines to 1023 characters plus the terminator. */
#define LOG_LINE_MAX 1024

/* Encrypted payloads need room for the IV and a padding block on top of the
 * largest plain payload the link could still send. */
#define SEND_CIPHER_BUF_LEN (ULINK_MAX_PAYLOAD_LEN + 2u * LIB_ULINK_AES_BLOCK_LEN)

/* Low-speed callback entries. Nothing in the program registers a low-speed
 * handler, so both entries stay empty and match nothing. */
typedef int (*ulink_ls_callback)(lib_ulink *ulink, const uint8_t *packet);

/* A ctrl packet matches when cmd_value equals bits 5-7 of packet byte 2, module the bits
   ULINK_MODULE_MASK keeps of it, and group and id bytes 3 and 4. */
typedef struct ulink_ls_ctrl_entry {
    uint8_t cmd_value;
    uint8_t module;
    uint8_t group;
    uint8_t id;
    ulink_ls_callback callback;
} ulink_ls_ctrl_entry;

/* A data packet matches on the command byte alone, since its header has no group or id. */
typedef struct ulink_ls_data_entry {
    uint8_t cmd_value;
    uint8_t module;
    ulink_ls_callback callback;
} ulink_ls_data_entry;

static const ulink_ls_ctrl_entry g_ls_ctrl_entry = {0, 0, 0, 0, NULL};
static const ulink_ls_data_entry g_ls_data_entry = {0, 0, NULL};

static int usable(const lib_ulink *ulink)
{
    /* Lifecycle, sequence and send calls need created == 1; log, the check helpers and dispatch do
       not look at it. */
    return ulink != NULL && ulink->created == 1;
}

lib_ulink *lib_ulink_create(const lib_ulink_init_info *info)
{
    if (info == NULL)
        return NULL;
    /* calloc zero-fills the instance, so parser state, buffers, counters and the crypto context
       start at zero; rebuild_idle is the one field set to 1. */
    lib_ulink *ulink = (lib_ulink *)calloc(1, sizeof *ulink);
    if (ulink == NULL)
        return NULL;
    ulink->init_info = *info;
    ulink->created = 1;
    ulink->enabled = 0;
    ulink->send_seq = 0;
    ulink->parse_state = 0;
    ulink->rebuild_idle = 1;
    /* Only an encrypt_enable of exactly 1 turns encryption on; the key is copied whole into the
       crypto context, and crypto.enabled is set whatever the init call returns. */
    if (info->encrypt_enable == 1) {
        ulink->crypto.mode = info->encrypt_mode;
        memcpy(ulink->crypto.key, info->aes_key, sizeof ulink->crypto.key);
        ulink->crypto.enabled = 1;
        (void)lib_ulink_crypto_init(&ulink->crypto);
    }
    return ulink;
}

int lib_ulink_enable(lib_ulink *ulink)
{
    if (!usable(ulink))
        return -1;
    /* All four send functions refuse an instance whose enabled is not 1. */
    ulink->enabled = 1;
    return 0;
}

int lib_ulink_disable(lib_ulink *ulink)
{
    if (!usable(ulink))
        return -1;
    ulink->enabled = 0;
    return 0;
}

int lib_ulink_destroy(lib_ulink *ulink)
{
    if (!usable(ulink))
        return -1;
    ulink->enabled = 0;
    /* Deinit runs only for an instance created with encryption on. */
    if (ulink->crypto.enabled == 1)
        (void)lib_ulink_crypto_deinit(&ulink->crypto);
    /* created is cleared before the memory is released. */
    ulink->created = 0;
    free(ulink);
    return 0;
}

int lib_ulink_next_seq(lib_ulink *ulink)
{
    if (!usable(ulink))
        return -1;
    /* Post-increment returns the current number, and the uint16_t wraps from 65535 to 0; every
       high-speed frame also draws from this counter, so each number is used once by either. */
    return ulink->send_seq++;
}

int lib_ulink_log(lib_ulink *ulink, uint32_t level, const char *format, ...)
{
    if (ulink == NULL || ulink->init_info.log_cb == NULL || format == NULL)
        return -1;
    if (level > LIB_ULINK_LOG_DEBUG)
        level = LIB_ULINK_LOG_DEBUG;
    char line[LOG_LINE_MAX];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (written < 0)
        line[0] = '\0';
    ulink->init_info.log_cb((lib_ulink_log_level_e)level, line);
    return 0;
}

int lib_ulink_xor4(uint8_t *out, const uint8_t *data, int32_t length)
{
    if (out == NULL || data == NULL)
        return -1;
    uint8_t x = length > 0 ? ulink_xor8_fast(data, (size_t)length) : 0;
    *out = (uint8_t)((x >> 4) ^ (x & 0x0Fu));
    return 0;
}

int lib_ulink_xor8(uint8_t *out, const uint8_t *data, int32_t length)
{
    if (out == NULL || data == NULL)
        return -1;
    *out = length > 0 ? ulink_xor8_fast(data, (size_t)length) : 0;
    return 0;
}

int lib_ulink_reverse_bytes(uint8_t *buffer, int32_t length)
{
    if (buffer == NULL || length < 0)
        return -1;
    /* For a length of 0 or 1, j never exceeds i and nothing moves. */
    for (int32_t i = 0, j = length - 1; i < j; ++i, --j) {
        uint8_t t = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = t;
    }
    return 0;
}

static int send_refused(const lib_ulink *ulink, const lib_ulink_head_info *head, const uint8_t *payload,
                        uint32_t length)
{
    /* A null payload is allowed only with length 0. */
    return ulink == NULL || head == NULL || (payload == NULL && length != 0) || ulink->created != 1 ||
           ulink->enabled != 1;
}

static void emit_frame(lib_ulink *ulink, const uint8_t *frame, uint16_t length)
{
    /* The callback receives a copy of init_info; without a callback the frame is dropped, but its
       sequence number is still consumed. */
    if (ulink->init_info.send_cb != NULL)
        (void)ulink->init_info.send_cb(ulink->init_info, frame, length);
}

int lib_ulink_send_fragment(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t data_type,
                            uint8_t module, uint8_t group, uint8_t id, const uint8_t *payload,
                            uint16_t length, uint8_t first, uint8_t last, uint16_t reserved1,
                            uint16_t reserved2)
{
    if (send_refused(ulink, head, payload, length))
        return -1;
    /* The frame must fit the peer's 1400-byte receive buffer. */
    if (length > ULINK_FRAGMENT_MAX_PAYLOAD)
        return -1;

    /* After the two start codes: length, sequence, type byte, two reserved words, command, group,
       id, flags with check, payload XOR, payload, two end codes. */
    uint8_t frame[ULINK_MAX_FRAME_LEN];
    uint8_t *p = frame + 2;
    frame[0] = ULINK_HS_START_CODE_1;
    frame[1] = ULINK_HS_START_CODE_2;
    /* The length field counts header and payload, not the start and end codes. */
    ulink_put_le16(p + 0, (uint16_t)(length + ULINK_FRAGMENT_HEAD_LEN));
    ulink_put_le16(p + 2, ulink->send_seq++);
    /* Data type in bits 5-7, last in bit 2, first in bit 1, plus the fragment bit; data_type 1
       with first set gives 0x22 with the fragment bit. */
    p[4] = (uint8_t)((data_type << 5) | ((last & 1u) << 2) | ((first & 1u) << 1) | ULINK_TYPE_FRAGMENT_BIT);
    ulink_put_le16(p + 5, reserved1);
    ulink_put_le16(p + 7, reserved2);
    p[9] = ulink_cmd_byte(head, module);
    p[10] = group;
    p[11] = id;
    p[12] = ulink_flags_byte(head);
    /* The check over the 12 bytes from length to flags is ORed into the flags byte, so it must be
       computed after every other header byte is written. */
    p[12] |= ulink_head_check(p, 12);
    /* The XOR covers the payload only; an empty payload gives 0. */
    p[13] = length ? ulink_xor8_fast(payload, length) : 0;
    if (length)
        memcpy(p + ULINK_FRAGMENT_HEAD_LEN, payload, length);
    uint8_t *end = p + ULINK_FRAGMENT_HEAD_LEN + length;
    end[0] = ULINK_HS_END_CODE_1;
    end[1] = ULINK_HS_END_CODE_2;
    /* The emitted length adds the start and end codes to the header and payload. */
    emit_frame(ulink, frame, (uint16_t)(length + ULINK_FRAGMENT_HEAD_LEN + ULINK_FRAME_CODES_LEN));
    return 0;
}

/* No checks here: lib_ulink_send_packet has already validated the instance and kept length within
   ULINK_PACKET_MAX_PAYLOAD. */
static int send_single(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t data_type,
                       uint8_t module, uint8_t group, uint8_t id, const uint8_t *payload, uint16_t length)
{
    uint8_t frame[ULINK_MAX_FRAME_LEN];
    uint8_t *p = frame + 2;
    frame[0] = ULINK_HS_START_CODE_1;
    frame[1] = ULINK_HS_START_CODE_2;
    ulink_put_le16(p + 0, (uint16_t)(length + ULINK_PACKET_HEAD_LEN));
    ulink_put_le16(p + 2, ulink->send_seq++);
    /* The type byte of a single packet carries only the data type, with no fragment, first or last
       bits. */
    p[4] = (uint8_t)(data_type << 5);
    p[5] = ulink_cmd_byte(head, module);
    p[6] = group;
    p[7] = id;
    p[8] = ulink_flags_byte(head);
    p[8] |= ulink_head_check(p, 8);
    p[9] = length ? ulink_xor8_fast(payload, length) : 0;
    if (length)
        memcpy(p + ULINK_PACKET_HEAD_LEN, payload, length);
    uint8_t *end = p + ULINK_PACKET_HEAD_LEN + length;
    end[0] = ULINK_HS_END_CODE_1;
    end[1] = ULINK_HS_END_CODE_2;
    emit_frame(ulink, frame, (uint16_t)(length + ULINK_PACKET_HEAD_LEN + ULINK_FRAME_CODES_LEN));
    return 0;
}

int lib_ulink_send_packet(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t data_type,
                          uint8_t module, uint8_t group, uint8_t id, const uint8_t *payload,
                          uint32_t length)
{
    if (send_refused(ulink, head, payload, length))
        return -1;

    uint8_t cipher[SEND_CIPHER_BUF_LEN];
    /* Any data type of 4 or more is encrypted, not only the two encrypted types defined, and an
       empty payload is sent plain. */
    if (ulink->crypto.enabled == 1 && data_type >= LIB_ULINK_DATA_TYPE_BINARY_ENCRYPTED && payload != NULL &&
        length != 0) {
        uint32_t cipher_len = 0;
        if (lib_ulink_aes_encrypt(&ulink->crypto, payload, length, cipher, sizeof cipher, &cipher_len) != 0) {
            lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "encrypt failed, dat_len: %d\n", (int)length);
            return -1;
        }
        payload = cipher;
        length = cipher_len;
    }

    /* Checked after encryption, so the limit applies to the ciphertext, which is longer than the
       plain payload. */
    if (length > ULINK_MAX_PAYLOAD_LEN) {
        lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "send data too big : %d\n", (int)length);
        return -1;
    }

    /* Payloads up to the single-packet limit go out as one frame; longer ones are split below. */
    if (length <= ULINK_PACKET_MAX_PAYLOAD)
        return send_single(ulink, head, data_type, module, group, id, payload, (uint16_t)length);

    int result = 0;
    uint32_t offset = 0;
    /* A 3000-byte payload goes out as fragments of 1382 (first), 1382 and 236 (last), each with
       its own sequence number. */
    while (offset < length) {
        uint32_t remaining = length - offset;
        uint8_t first = offset == 0;
        uint8_t last = remaining <= ULINK_FRAGMENT_MAX_PAYLOAD;
        uint16_t piece = (uint16_t)(last ? remaining : ULINK_FRAGMENT_MAX_PAYLOAD);
        result = lib_ulink_send_fragment(ulink, head, data_type, module, group, id, payload + offset, piece,
                                         first, last, 0, 0);
        /* A failing fragment stops the loop; fragments already emitted are not taken back. */
        if (result < 0)
            return result;
        offset += piece;
    }
    return result;
}

int lib_ulink_send_ctrl_packet(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t module,
                               uint8_t group, uint8_t id, const uint8_t *payload, uint16_t length)
{
    if (send_refused(ulink, head, payload, length))
        return -1;
    /* The receiver's low-speed buffer holds 256 bytes, header included. */
    if (length > ULINK_LS_PACKET_MAX_LEN - ULINK_LS_CTRL_HEAD_LEN)
        return -1;

    /* Low-speed frames carry no sequence number, so send_seq is left untouched. */
    uint8_t frame[ULINK_LS_PACKET_MAX_LEN + ULINK_FRAME_CODES_LEN];
    uint8_t *p = frame + 2;
    frame[0] = ULINK_LS_START_CODE_1;
    frame[1] = ULINK_LS_START_CODE_2;
    /* The length counts the payload and the ctrl header of command, group, id, flags and payload
       XOR. */
    ulink_put_le16(p + 0, (uint16_t)(length + ULINK_LS_CTRL_HEAD_LEN));
    p[2] = ulink_cmd_byte(head, module);
    p[3] = group;
    p[4] = id;
    p[5] = ulink_flags_byte(head);
    p[5] |= ulink_head_check(p, 5);
    p[6] = length ? ulink_xor8_fast(payload, length) : 0;
    if (length)
        memcpy(p + ULINK_LS_CTRL_HEAD_LEN, payload, length);
    uint8_t *end = p + ULINK_LS_CTRL_HEAD_LEN + length;
    end[0] = ULINK_LS_END_CODE_1;
    end[1] = ULINK_LS_END_CODE_2;
    emit_frame(ulink, frame, (uint16_t)(length + ULINK_LS_CTRL_HEAD_LEN + ULINK_FRAME_CODES_LEN));
    return 0;
}

int lib_ulink_send_data_packet(lib_ulink *ulink, const lib_ulink_head_info *head, uint8_t module,
                               const uint8_t *payload, uint16_t length)
{
    if (send_refused(ulink, head, payload, length))
        return -1;
    /* The data header lacks group and id, so a data packet can hold two payload bytes more than a
       ctrl packet. */
    if (length > ULINK_LS_PACKET_MAX_LEN - ULINK_LS_DATA_HEAD_LEN)
        return -1;

    uint8_t frame[ULINK_LS_PACKET_MAX_LEN + ULINK_FRAME_CODES_LEN];
    uint8_t *p = frame + 2;
    frame[0] = ULINK_LS_START_CODE_1;
    frame[1] = ULINK_LS_START_CODE_2;
    ulink_put_le16(p + 0, (uint16_t)(length + ULINK_LS_DATA_HEAD_LEN));
    p[2] = ulink_cmd_byte(head, module);
    p[3] = ulink_flags_byte(head);
    p[3] |= ulink_head_check(p, 3);
    p[4] = length ? ulink_xor8_fast(payload, length) : 0;
    if (length)
        memcpy(p + ULINK_LS_DATA_HEAD_LEN, payload, length);
    uint8_t *end = p + ULINK_LS_DATA_HEAD_LEN + length;
    end[0] = ULINK_LS_END_CODE_1;
    end[1] = ULINK_LS_END_CODE_2;
    emit_frame(ulink, frame, (uint16_t)(length + ULINK_LS_DATA_HEAD_LEN + ULINK_FRAME_CODES_LEN));
    return 0;
}

int lib_ulink_dispatch_ctrl(lib_ulink *ulink, const uint8_t *packet)
{
    if (ulink == NULL || packet == NULL)
        return -1;
    /* Both dispatch functions use one static entry, whose null callback returns -1 before any
       comparison. */
    const ulink_ls_ctrl_entry *e = &g_ls_ctrl_entry;
    if (e->callback == NULL)
        return -1;
    /* The packet starts at its length field, without start codes, so the command is byte 2, group
       byte 3 and id byte 4, as the send layout places them. */
    if (e->cmd_value != (packet[2] >> 5) || e->module != (packet[2] & ULINK_MODULE_MASK) ||
        e->group != packet[3] || e->id != packet[4])
        return -1;
    return e->callback(ulink, packet);
}

int lib_ulink_dispatch_data(lib_ulink *ulink, const uint8_t *packet)
{
    if (ulink == NULL || packet == NULL)
        return -1;
    const ulink_ls_data_entry *e = &g_ls_data_entry;
    if (e->callback == NULL)
        return -1;
    if (e->cmd_value != (packet[2] >> 5) || e->module != (packet[2] & ULINK_MODULE_MASK))
        return -1;
    return e->callback(ulink, packet);
}
