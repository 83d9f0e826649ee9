/* Receive side: the frame parser, fragment rebuild and packet processing. */
#include "lib_ulink.h"

#include <string.h>

#include "lib_ulink_internal.h"

enum parse_state {
    LS_IDLE = 0,     /* looking for a start code (after a low-speed frame) */
    LS_START_2 = 1,  /* 0xAA seen */
    LS_COLLECT = 2,
    LS_END_1 = 3,
    LS_END_2 = 4,
    HS_IDLE = 5,     /* looking for a start code (after a high-speed frame) */
    HS_START_2 = 6,  /* 0x55 seen */
    HS_COLLECT = 7,
    HS_END_1 = 8,
    HS_END_2 = 9
};

/* Header bytes of a high-speed packet or fragment. */
#define PKT_TYPE 4u
#define PKT_CMD 5u
#define PKT_GROUP 6u
#define PKT_ID 7u
#define PKT_FLAGS 8u
#define PKT_XOR8 9u
#define FRAG_CMD 9u
#define FRAG_FLAGS 12u

/* Low-speed header bytes. */
#define LS_CMD 2u
#define LS_DATA_FLAGS 3u
#define LS_CTRL_FLAGS 5u

/* A joined or decrypted packet: header, the largest payload, a zero byte. */
#define JOINED_PACKET_LEN (ULINK_PACKET_HEAD_LEN + ULINK_MAX_PAYLOAD_LEN + 1u)

static const char k_rebuild_func[] = "lib_ulink_fragment_packet_rebuild_process";

static int usable(const lib_ulink *ulink)
{
    return ulink != NULL && ulink->created == 1;
}

/* ---- packet processing ---------------------------------------------------- */

static int dispatch(lib_ulink *ulink, const uint8_t *packet)
{
    if (ulink->init_info.recv_cb != NULL) {
        uint16_t n = (uint16_t)(ulink_get_le16(packet) - ULINK_PACKET_HEAD_LEN);
        (void)ulink->init_info.recv_cb(ulink, packet[PKT_CMD] & ULINK_MODULE_MASK, packet[PKT_GROUP],
                                       packet[PKT_ID], (packet[PKT_FLAGS] >> 4) & 1u,
                                       packet + ULINK_PACKET_HEAD_LEN, n);
        return 0;
    }
    return ulink_cmd_table_dispatch(ulink, packet);
}

/*
 * Processes a packet given as its 10-byte header and its payload of n bytes.
 * whole, when not null, is the same packet in one piece with a zero byte
 * after the payload, handed on as it is when nothing needs rewriting.
 */
static int process_parts(lib_ulink *ulink, const uint8_t *head, const uint8_t *payload, uint32_t n,
                         const uint8_t *whole)
{
    uint8_t out[JOINED_PACKET_LEN];

    if ((head[PKT_TYPE] & ULINK_TYPE_ENCRYPTED_BIT) != 0 && n != 0) {
        if (ulink->crypto.enabled != 1) {
            lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "received encrypted packet but encryption not enabled\n");
            return -1;
        }
        uint32_t plain_len = 0;
        if (lib_ulink_aes_decrypt(&ulink->crypto, payload, n, out + ULINK_PACKET_HEAD_LEN, ULINK_MAX_PAYLOAD_LEN,
                                  &plain_len) != 0) {
            lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "decrypt failed, cipher_len: %d\n", (int)n);
            return -1;
        }
        memcpy(out, head, PKT_XOR8);
        ulink_put_le16(out, (uint16_t)(plain_len + ULINK_PACKET_HEAD_LEN));
        out[PKT_XOR8] = ulink_xor8_fast(out + ULINK_PACKET_HEAD_LEN, plain_len);
        out[ULINK_PACKET_HEAD_LEN + plain_len] = 0;
        return dispatch(ulink, out);
    }

    if (whole != NULL)
        return dispatch(ulink, whole);

    memcpy(out, head, ULINK_PACKET_HEAD_LEN);
    if (n != 0)
        memcpy(out + ULINK_PACKET_HEAD_LEN, payload, n);
    out[ULINK_PACKET_HEAD_LEN + n] = 0;
    return dispatch(ulink, out);
}

int lib_ulink_process_packet(lib_ulink *ulink, const uint8_t *packet)
{
    if (!usable(ulink) || packet == NULL)
        return -1;
    uint16_t length = ulink_get_le16(packet);
    if (length < ULINK_PACKET_HEAD_LEN || length > ULINK_PACKET_HEAD_LEN + ULINK_MAX_PAYLOAD_LEN)
        return -1;
    return process_parts(ulink, packet, packet + ULINK_PACKET_HEAD_LEN, length - ULINK_PACKET_HEAD_LEN, packet);
}

/* ---- fragment rebuild ----------------------------------------------------- */

/* Waits for the next first fragment. */
static void rebuild_go_idle(lib_ulink *ulink)
{
    ulink->rebuild_last_seq = 0;
    ulink->rebuild_length = 0;
    ulink->rebuild_idle = 1;
}

int lib_ulink_reset_rebuild(lib_ulink *ulink)
{
    if (ulink == NULL)
        return -1;
    rebuild_go_idle(ulink);
    memset(ulink->rebuild_buffer, 0, sizeof ulink->rebuild_buffer);
    return 0;
}

/* Where the rebuild would put a fragment's piece of n bytes, or null when it
 * will not take the piece (ignored, refused or an error). Mirrors the
 * decisions of rebuild_fragment, which stay the same until it runs. */
static uint8_t *rebuild_slot(lib_ulink *ulink, const uint8_t *head, uint32_t n)
{
    const uint8_t type = head[PKT_TYPE];
    const int first = (type & ULINK_TYPE_FIRST_BIT) != 0;
    const int last = (type & ULINK_TYPE_LAST_BIT) != 0;
    if (first && last)
        return NULL;
    if (ulink->rebuild_idle)
        return first ? ulink->rebuild_buffer : NULL;
    if (first || ulink_get_le16(head + 2) != (uint16_t)(ulink->rebuild_last_seq + 1u) ||
        ulink->rebuild_length + n > ULINK_MAX_PAYLOAD_LEN)
        return NULL;
    return ulink->rebuild_buffer + ulink->rebuild_length;
}

/* Takes one checked fragment: its 14-byte header and its piece of n bytes,
 * which may already sit where the rebuild keeps it. */
static int rebuild_fragment(lib_ulink *ulink, const uint8_t *head, const uint8_t *piece, uint32_t n)
{
    const uint16_t seq = ulink_get_le16(head + 2);
    const uint8_t type = head[PKT_TYPE];
    const int first = (type & ULINK_TYPE_FIRST_BIT) != 0;
    const int last = (type & ULINK_TYPE_LAST_BIT) != 0;

    if (first && last) {
        lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "%s, wrong fragment flag\n", k_rebuild_func);
        return -1;
    }

    if (ulink->rebuild_idle) {
        if (!first)
            return 0;
        ulink->rebuild_last_seq = seq;
        ulink->rebuild_idle = 0;
        if (piece != ulink->rebuild_buffer)
            memmove(ulink->rebuild_buffer, piece, n);
        ulink->rebuild_length = n;
        return 0;
    }

    if (first)
        return 0;
    if (seq != (uint16_t)(ulink->rebuild_last_seq + 1u)) {
        lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "rebuild process, error seq num!!!\n");
        lib_ulink_reset_rebuild(ulink);
        return -1;
    }
    if (ulink->rebuild_length + n > ULINK_MAX_PAYLOAD_LEN) {
        lib_ulink_log(ulink, LIB_ULINK_LOG_ERR, "%s, over rebuild buf size\n", k_rebuild_func);
        lib_ulink_reset_rebuild(ulink);
        return -1;
    }
    uint8_t *slot = ulink->rebuild_buffer + ulink->rebuild_length;
    if (piece != slot)
        memmove(slot, piece, n);
    ulink->rebuild_last_seq = seq;
    ulink->rebuild_length += n;

    if (last) {
        uint8_t joined[ULINK_PACKET_HEAD_LEN];
        ulink_put_le16(joined, (uint16_t)(ulink->rebuild_length + ULINK_PACKET_HEAD_LEN));
        ulink_put_le16(joined + 2, seq);
        joined[PKT_TYPE] = type;
        memcpy(joined + PKT_CMD, head + FRAG_CMD, 4); /* command byte, group, id, flags */
        joined[PKT_XOR8] = 0;
        (void)process_parts(ulink, joined, ulink->rebuild_buffer, ulink->rebuild_length, NULL);
        /* A message taken whole leaves nothing to clear: the next one is
         * read only as far as its own pieces reach. A broken one is cleared
         * above, pieces collected past its length and all. */
        rebuild_go_idle(ulink);
    }
    return 0;
}

int lib_ulink_fragment_packet_rebuild_process(lib_ulink *ulink, const uint8_t *packet)
{
    if (!usable(ulink) || packet == NULL)
        return -1;
    uint16_t length = ulink_get_le16(packet);
    if (length < ULINK_FRAGMENT_HEAD_LEN || length > ULINK_HS_PACKET_MAX_LEN)
        return -1;
    return rebuild_fragment(ulink, packet, packet + ULINK_FRAGMENT_HEAD_LEN, length - ULINK_FRAGMENT_HEAD_LEN);
}

/* ---- low-speed packets ---------------------------------------------------- */

static int ls_is_data(const lib_ulink *ulink)
{
    return ulink->function_type == ULINK_LS_DATA_MODULE;
}

static void ls_collect(lib_ulink *ulink, uint8_t byte)
{
    uint8_t *buf = ulink->low_speed_packet;
    const uint16_t idx = ulink->packet_index;
    buf[idx] = byte;

    if (idx == 1) {
        uint16_t length = ulink_get_le16(buf);
        if (length < 2 || length > ULINK_LS_PACKET_MAX_LEN) {
            lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "packet length[%d] out of range, drop\n", (int)length);
            ulink->parse_state = LS_IDLE;
            return;
        }
    }
    if (idx == LS_CMD)
        ulink->function_type = byte & ULINK_MODULE_MASK;
    if (idx >= LS_CMD) {
        const int data = ls_is_data(ulink);
        const uint16_t flags_at = data ? LS_DATA_FLAGS : LS_CTRL_FLAGS;
        if (idx == flags_at) {
            uint8_t calc = ulink_head_check(buf, flags_at);
            uint8_t obj = buf[flags_at] & ULINK_FLAGS_CHECK_MASK;
            if (calc != obj) {
                lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING,
                              data ? "data packet head xor fail, calc:0x%hhX, obj:0x%hhX\n"
                                   : "ctrl packet head xor fail, calc:0x%hhX, obj:0x%hhX\n",
                              calc, obj);
                ulink->parse_state = LS_IDLE;
                return;
            }
        }
    }

    const uint16_t count = (uint16_t)(idx + 1u);
    ulink->packet_index = count;
    if (count >= 2 && (count == ulink_get_le16(buf) || count >= ULINK_LS_PACKET_MAX_LEN)) {
        const uint16_t head_len = ls_is_data(ulink) ? ULINK_LS_DATA_HEAD_LEN : ULINK_LS_CTRL_HEAD_LEN;
        if (count < head_len) {
            lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "packet recv finish fail, packet_index[%d]\n", (int)count);
            ulink->parse_state = LS_IDLE;
        } else {
            ulink->parse_state = LS_END_1;
        }
    }
}

static void ls_finish(lib_ulink *ulink)
{
    const uint8_t *buf = ulink->low_speed_packet;
    const int data = ls_is_data(ulink);
    const uint16_t head_len = data ? ULINK_LS_DATA_HEAD_LEN : ULINK_LS_CTRL_HEAD_LEN;
    const uint16_t length = ulink_get_le16(buf);
    const uint8_t calc = ulink_xor8_fast(buf + head_len, (size_t)(length - head_len));
    const uint8_t obj = buf[head_len - 1u];
    if (data) {
        if (calc == obj) {
            (void)lib_ulink_dispatch_data(ulink, buf);
            lib_ulink_log(ulink, LIB_ULINK_LOG_DEBUG, "data packet recv finish...\n");
        } else {
            lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "data packet data xor8 fail, calc:0x%hhX, obj:0x%hhX\n",
                          calc, obj);
        }
    } else {
        if (calc == obj) {
            (void)lib_ulink_dispatch_ctrl(ulink, buf);
            lib_ulink_log(ulink, LIB_ULINK_LOG_DEBUG, "ctrl packet recv finish...\n");
        } else {
            lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "ctrl packet data xor8 fail, calc:0x%hhX, obj:0x%hhX\n",
                          calc, obj);
        }
    }
}

/* ---- high-speed packets --------------------------------------------------- */

static uint16_t hs_head_len(const lib_ulink *ulink)
{
    return ulink->is_fragment ? ULINK_FRAGMENT_HEAD_LEN : ULINK_PACKET_HEAD_LEN;
}

static void hs_complete(lib_ulink *ulink, uint16_t count)
{
    /* is_fragment is this packet's own once byte 4 is stored. */
    const uint16_t head_len = count > PKT_TYPE ? hs_head_len(ulink) : ULINK_PACKET_HEAD_LEN;
    if (count < head_len) {
        lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "packet recv finish fail, packet_index[%d]\n", (int)count);
        ulink->parse_state = HS_IDLE;
    } else {
        ulink->parse_state = HS_END_1;
    }
}

/* Takes the next bytes of a high-speed packet; returns how many it consumed
 * (at least one). Header bytes are taken one at a time for their checks; the
 * payload after a good header is copied in one run. */
static inline uint32_t hs_collect_step(lib_ulink *ulink, const uint8_t *data, uint32_t avail)
{
    uint8_t *buf = ulink->high_speed_packet;
    const uint16_t idx = ulink->packet_index;

    if (idx > PKT_TYPE) {
        const uint16_t head_len = hs_head_len(ulink);
        if (idx >= head_len) {
            const uint16_t length = ulink_get_le16(buf);
            if (idx == head_len) {
                /* A piece the rebuild will take is collected straight into
                 * its place there; it counts only once its check passes and
                 * the rebuild takes it. */
                uint8_t *slot = ulink->is_fragment ? rebuild_slot(ulink, buf, (uint32_t)(length - head_len)) : NULL;
                ulink->payload_dest = slot != NULL ? slot : buf + head_len;
            }
            uint32_t n = (uint32_t)(length - idx);
            if (n > avail)
                n = avail;
            ulink->payload_xor ^= ulink_copy_xor8(ulink->payload_dest + (idx - head_len), data, n);
            ulink->packet_index = (uint16_t)(idx + n);
            if (ulink->packet_index == length)
                hs_complete(ulink, ulink->packet_index);
            return n;
        }
        /* Module 31 is the low-speed data kind: it has no high-speed form. */
        const uint16_t module_at = ulink->is_fragment ? FRAG_CMD : PKT_CMD;
        if (idx > module_at && ulink->function_type == ULINK_LS_DATA_MODULE) {
            lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "high speed is not define data function type\n");
            ulink->parse_state = HS_IDLE;
            return 1;
        }
    }

    const uint8_t byte = data[0];
    buf[idx] = byte;

    if (idx == 1) {
        const uint16_t length = (uint16_t)(buf[0] | (byte << 8));
        /* A length the buffer cannot hold would make the checks read bytes
         * that never arrived: drop it and look for the next start code. */
        if (length < 2 || length > ULINK_HS_PACKET_MAX_LEN) {
            lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "packet length[%d] out of range, drop\n", (int)length);
            ulink->parse_state = HS_IDLE;
            return 1;
        }
    } else if (idx == PKT_TYPE) {
        ulink->is_fragment = byte & ULINK_TYPE_FRAGMENT_BIT;
    } else if (idx > PKT_TYPE) {
        const uint16_t module_at = ulink->is_fragment ? FRAG_CMD : PKT_CMD;
        const uint16_t flags_at = ulink->is_fragment ? FRAG_FLAGS : PKT_FLAGS;
        if (idx == module_at) {
            ulink->function_type = byte & ULINK_MODULE_MASK;
        } else if (idx == flags_at) {
            uint8_t calc = ulink_head_check(buf, flags_at);
            uint8_t obj = byte & ULINK_FLAGS_CHECK_MASK;
            if (calc != obj) {
                lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "data packet head xor fail, calc:0x%hhX, obj:0x%hhX\n",
                              calc, obj);
                ulink->parse_state = HS_IDLE;
                return 1;
            }
        }
    }

    const uint16_t count = (uint16_t)(idx + 1u);
    ulink->packet_index = count;
    if (count >= 2 && (count == ulink_get_le16(buf) || count >= ULINK_HS_PACKET_MAX_LEN))
        hs_complete(ulink, count);
    return 1;
}

/* Takes a whole header that arrived in one piece and passes every check,
 * leaving the parser exactly as the byte-by-byte path would; returns 0
 * (nothing taken) for anything else, which the byte path then handles with
 * its log lines. */
static uint32_t hs_take_good_header(lib_ulink *ulink, const uint8_t *data, uint32_t avail)
{
    if (avail < ULINK_FRAGMENT_HEAD_LEN)
        return 0;
    const uint16_t length = ulink_get_le16(data);
    const int fragment = (data[PKT_TYPE] & ULINK_TYPE_FRAGMENT_BIT) != 0;
    const uint16_t head_len = fragment ? ULINK_FRAGMENT_HEAD_LEN : ULINK_PACKET_HEAD_LEN;
    const uint16_t module_at = fragment ? FRAG_CMD : PKT_CMD;
    const uint16_t flags_at = fragment ? FRAG_FLAGS : PKT_FLAGS;
    if (length < head_len || length > ULINK_HS_PACKET_MAX_LEN)
        return 0;
    if ((data[module_at] & ULINK_MODULE_MASK) == ULINK_LS_DATA_MODULE)
        return 0;
    if (ulink_head_check(data, flags_at) != (data[flags_at] & ULINK_FLAGS_CHECK_MASK))
        return 0;
    memcpy(ulink->high_speed_packet, data, head_len);
    ulink->is_fragment = (uint8_t)fragment;
    ulink->function_type = data[module_at] & ULINK_MODULE_MASK;
    ulink->packet_index = head_len;
    if (length == head_len)
        hs_complete(ulink, head_len);
    return head_len;
}

/* Collects while the packet lasts, so that a frame costs a few state
 * changes rather than one per header byte. */
static uint32_t hs_collect(lib_ulink *ulink, const uint8_t *data, uint32_t avail)
{
    uint32_t used = 0;
    if (ulink->packet_index == 0)
        used = hs_take_good_header(ulink, data, avail);
    while (used < avail && ulink->parse_state == HS_COLLECT)
        used += hs_collect_step(ulink, data + used, avail - used);
    return used;
}

static void hs_finish(lib_ulink *ulink)
{
    uint8_t *buf = ulink->high_speed_packet;
    const uint16_t head_len = hs_head_len(ulink);
    const uint16_t length = ulink_get_le16(buf);
    const uint32_t n = (uint32_t)(length - head_len);
    /* An empty payload never reached the copy that sets its place. */
    uint8_t *payload = n != 0 ? ulink->payload_dest : buf + head_len;
    const uint8_t calc = ulink->payload_xor;
    const uint8_t obj = buf[head_len - 1u];
    if (calc != obj) {
        lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "ctrl packet data xor8 fail, calc:0x%hhX, obj:0x%hhX\n", calc,
                      obj);
        return;
    }
    if (ulink->is_fragment) {
        (void)rebuild_fragment(ulink, buf, payload, n);
    } else {
        buf[length] = 0;
        (void)process_parts(ulink, buf, payload, n, buf);
    }
}

/* ---- the byte stream ------------------------------------------------------ */

static void hs_start(lib_ulink *ulink)
{
    ulink->packet_index = 0;
    ulink->payload_xor = 0;
    ulink->parse_state = HS_COLLECT;
}

/* A whole high-speed frame, from its start codes at data to its end codes
 * within avail, with a header that passes every check: taken in one go, the
 * same steps as byte by byte without a state change per start and end code
 * byte, the parser ending in the state the byte path leaves. Returns the
 * bytes taken, or 0 (nothing changed) for anything else, which the byte path
 * then handles with its log lines. */
static uint32_t hs_take_whole_frame(lib_ulink *ulink, const uint8_t *data, uint32_t avail)
{
    if (avail < 2u + ULINK_FRAGMENT_HEAD_LEN || data[1] != ULINK_HS_START_CODE_2)
        return 0;
    const uint32_t length = ulink_get_le16(data + 2);
    if (avail < 2u + length + 2u || data[2u + length] != ULINK_HS_END_CODE_1 ||
        data[3u + length] != ULINK_HS_END_CODE_2)
        return 0;
    const uint32_t head = hs_take_good_header(ulink, data + 2, avail - 2u);
    if (head == 0)
        return 0;
    ulink->payload_xor = 0;
    if (head < length) {
        ulink->parse_state = HS_COLLECT;
        (void)hs_collect_step(ulink, data + 2 + head, length - head);
    }
    ulink->parse_state = HS_IDLE;
    hs_finish(ulink);
    return 2u + length + 2u;
}

int lib_ulink_receive_data(lib_ulink *ulink, const uint8_t *data, uint16_t length)
{
    if (!usable(ulink) || ulink->enabled != 1 || data == NULL || length > LIB_ULINK_RECEIVE_MAX_LEN)
        return -1;

    uint32_t i = 0;
    while (i < length) {
        const uint8_t byte = data[i];
        switch (ulink->parse_state) {
        case LS_IDLE:
        case HS_IDLE:
            if (byte == ULINK_HS_START_CODE_1) {
                const uint32_t taken = hs_take_whole_frame(ulink, data + i, length - i);
                if (taken != 0) {
                    i += taken;
                    break;
                }
            }
            if (byte == ULINK_LS_START_CODE_1)
                ulink->parse_state = LS_START_2;
            else if (byte == ULINK_HS_START_CODE_1)
                ulink->parse_state = HS_START_2;
            ++i;
            break;
        case LS_START_2:
            if (byte == ULINK_LS_START_CODE_2) {
                ulink->packet_index = 0;
                ulink->parse_state = LS_COLLECT;
            } else {
                lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "second start code[0x%hhX] != 0x%hhX, fail\n", byte,
                              (uint8_t)ULINK_LS_START_CODE_2);
                ulink->parse_state = LS_IDLE;
            }
            ++i;
            break;
        case HS_START_2:
            if (byte == ULINK_HS_START_CODE_2) {
                hs_start(ulink);
            } else {
                lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "second start code[0x%hhX] != 0x%hhX, fail\n", byte,
                              (uint8_t)ULINK_HS_START_CODE_2);
                ulink->parse_state = HS_IDLE;
            }
            ++i;
            break;
        case LS_COLLECT:
            ls_collect(ulink, byte);
            ++i;
            break;
        case HS_COLLECT:
            i += hs_collect(ulink, data + i, length - i);
            break;
        case LS_END_1:
            if (byte == ULINK_LS_END_CODE_1) {
                ulink->parse_state = LS_END_2;
            } else {
                lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "first end code[0x%hhX] != 0x%hhX, fail\n", byte,
                              (uint8_t)ULINK_LS_END_CODE_1);
                ulink->parse_state = LS_IDLE;
            }
            ++i;
            break;
        case HS_END_1:
            if (byte == ULINK_HS_END_CODE_1) {
                ulink->parse_state = HS_END_2;
            } else {
                lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "first end code[0x%hhX] != 0x%hhX, fail\n", byte,
                              (uint8_t)ULINK_HS_END_CODE_1);
                ulink->parse_state = HS_IDLE;
            }
            ++i;
            break;
        case LS_END_2:
            ulink->parse_state = LS_IDLE;
            if (byte == ULINK_LS_END_CODE_2)
                ls_finish(ulink);
            else
                lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "second end code[0x%hhX] != 0x%hhX, fail\n", byte,
                              (uint8_t)ULINK_LS_END_CODE_2);
            ++i;
            break;
        case HS_END_2:
            ulink->parse_state = HS_IDLE;
            if (byte == ULINK_HS_END_CODE_2)
                hs_finish(ulink);
            else
                lib_ulink_log(ulink, LIB_ULINK_LOG_WARNING, "second end code[0x%hhX] != 0x%hhX, fail\n", byte,
                              (uint8_t)ULINK_HS_END_CODE_2);
            ++i;
            break;
        default:
            ulink->parse_state = LS_IDLE;
            ++i;
            break;
        }
    }
    return 0;
}
