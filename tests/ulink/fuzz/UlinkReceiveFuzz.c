/*
 * libFuzzer target for the ulink receive side: frame parser, fragment
 * rebuild, decryption and dispatch.
 *
 * Input: one mode byte, then the byte stream. Mode bit 7 turns encryption
 * off, bit 6 takes packets through the receive callback instead of the
 * command table, bits 0-5 give the size of each receive call (0: all at
 * once, up to the per-call limit).
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "lib_ulink.h"

static volatile uint8_t g_sink;

static int on_send(lib_ulink_init_info info, const uint8_t *frame, uint16_t length)
{
    (void)info;
    if (length > 0)
        g_sink ^= frame[0] ^ frame[length - 1u];
    return 0;
}

static void on_log(lib_ulink_log_level_e level, const char *text)
{
    (void)level;
    g_sink ^= (uint8_t)strlen(text);
}

static int on_receive(lib_ulink *ulink, uint8_t module, uint8_t group, uint8_t id, uint8_t is_response,
                      const uint8_t *payload, uint16_t length)
{
    (void)ulink;
    uint8_t x = (uint8_t)(module ^ group ^ id ^ is_response);
    /* Read every payload byte and the zero after it, so the sanitizer sees
     * any packet that claims more than it holds. */
    for (uint16_t i = 0; i <= length; ++i)
        x ^= payload[i];
    g_sink ^= x;
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    lib_ulink_init_info info;
    memset(&info, 0, sizeof info);
    info.user_index = 1;
    info.send_cb = on_send;
    info.log_cb = on_log;
    memcpy(info.aes_key, lib_ulink_default_aes_key, sizeof info.aes_key);
    info.encrypt_enable = (mode & 0x80u) ? 0 : 1;
    info.encrypt_mode = LIB_ULINK_ENCRYPT_MODE_AES_128_CBC;
    info.recv_cb = (mode & 0x40u) ? on_receive : NULL;

    lib_ulink *ulink = lib_ulink_create(&info);
    if (ulink == NULL)
        return 0;
    lib_ulink_enable(ulink);

    size_t chunk = mode & 0x3Fu;
    if (chunk == 0)
        chunk = LIB_ULINK_RECEIVE_MAX_LEN;
    for (size_t off = 0; off < size; off += chunk) {
        size_t n = size - off < chunk ? size - off : chunk;
        lib_ulink_receive_data(ulink, data + off, (uint16_t)n);
    }
    lib_ulink_destroy(ulink);
    return 0;
}
