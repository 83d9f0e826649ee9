/*
 * Payload encryption of the ulink protocol: AES-128-CBC with PKCS#7 padding
 * and a fresh random IV in front of every encrypted payload.
 */
#ifndef LIB_ULINK_CRYPTO_H
#define LIB_ULINK_CRYPTO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LIB_ULINK_AES_KEY_LEN 16u
#define LIB_ULINK_AES_BLOCK_LEN 16u
#define LIB_ULINK_AES_IV_LEN 16u

/* The only cipher mode the link knows. */
#define LIB_ULINK_ENCRYPT_MODE_AES_128_CBC 1

/*
 * The key every device speaks. It is built into the devices and into every
 * copy of the program alike, so it keeps the link's traffic from passive
 * listeners only: it proves nobody's identity and anyone holding a copy of
 * the program can read or forge frames. The network device layer may replace
 * it through its setting, whose default this is. Never log it.
 */
extern const uint8_t lib_ulink_default_aes_key[LIB_ULINK_AES_KEY_LEN];

struct evp_cipher_ctx_st;

/* Crypto context of one link instance, filled from its init info. */
typedef struct lib_ulink_crypto_ctx {
    int32_t mode;                        /* LIB_ULINK_ENCRYPT_MODE_AES_128_CBC */
    uint8_t key[LIB_ULINK_AES_KEY_LEN];
    int32_t enabled;                     /* 1 when encryption is on */
    /* Set by lib_ulink_crypto_init: a decryption state keyed once, so that a
     * packet costs its IV and its blocks only, with the key it was keyed
     * with. Null without init; each decryption then keys a state of its own. */
    struct evp_cipher_ctx_st *decryption;
    uint8_t decryption_key[LIB_ULINK_AES_KEY_LEN];
} lib_ulink_crypto_ctx;

/* Room an encrypted payload of plain_len bytes needs: IV plus padded text. */
uint32_t lib_ulink_aes_encrypted_len(uint32_t plain_len);

/* Writes IV and cipher text to out and their length to out_len; 0 or -1.
 * Refuses before drawing any random bytes when out_cap is too small. */
int lib_ulink_aes_encrypt(const lib_ulink_crypto_ctx *ctx, const uint8_t *plain, uint32_t plain_len,
                          uint8_t *out, uint32_t out_cap, uint32_t *out_len);

/* Takes IV and cipher text, writes the plain bytes and their length; 0 or -1.
 * A length that is not a multiple of the block size, shorter than IV plus
 * one block, or a bad padding is refused. The decryptions of one initialised
 * context run one at a time (the link's receive side is its only caller). */
int lib_ulink_aes_decrypt(const lib_ulink_crypto_ctx *ctx, const uint8_t *in, uint32_t in_len,
                          uint8_t *out, uint32_t out_cap, uint32_t *out_len);

/* The same operations with a bare key instead of a context. */
int lib_ulink_aes_encrypt_with_key(const uint8_t key[LIB_ULINK_AES_KEY_LEN], const uint8_t *plain,
                                   uint32_t plain_len, uint8_t *out, uint32_t out_cap,
                                   uint32_t *out_len);
int lib_ulink_aes_decrypt_with_key(const uint8_t key[LIB_ULINK_AES_KEY_LEN], const uint8_t *in,
                                   uint32_t in_len, uint8_t *out, uint32_t out_cap,
                                   uint32_t *out_len);

/* 0 for a context, -1 for null. init keys the context's decryption state
 * when the context is enabled (without one, decryptions key their own);
 * deinit frees it. */
int lib_ulink_crypto_init(lib_ulink_crypto_ctx *ctx);
int lib_ulink_crypto_deinit(lib_ulink_crypto_ctx *ctx);

#ifdef __cplusplus
}
#endif

#endif /* LIB_ULINK_CRYPTO_H */
