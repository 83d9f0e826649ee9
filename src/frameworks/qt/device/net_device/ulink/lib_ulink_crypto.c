/*
 * Encrypts and decrypts link payloads with AES-128-CBC through OpenSSL, each encrypted payload
 * being a 16-byte random IV followed by padded cipher text. The cipher object is fetched once per
 * process and shared by every call. The key-based functions build and free a cipher state per
 * call. The context-based ones first require an enabled AES-128-CBC context; decryption then
 * reuses the state lib_ulink_crypto_init keyed, or keys a state per call when there is none or the
 * key has changed since.
 */
#include "lib_ulink_crypto.h"

#include <limits.h>
#include <stddef.h>
#include <string.h>
#include <threads.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

/* The key's bytes come from the build setting TAVRO_ULINK_AES_KEY. */
#ifndef LIB_ULINK_AES_KEY_BYTES
#error "LIB_ULINK_AES_KEY_BYTES is not defined: the build sets it from TAVRO_ULINK_AES_KEY"
#endif
const uint8_t lib_ulink_default_aes_key[LIB_ULINK_AES_KEY_LEN] = {LIB_ULINK_AES_KEY_BYTES};

/* The cipher is looked up once per process: a lookup per packet would cost
 * more than encrypting a small payload. */
static EVP_CIPHER *g_aes_128_cbc;
static once_flag g_cipher_once = ONCE_FLAG_INIT;

static void fetch_cipher(void)
{
    g_aes_128_cbc = EVP_CIPHER_fetch(NULL, "AES-128-CBC", NULL);
}

/* call_once runs the fetch a single time even when first calls race; a failed fetch leaves NULL
   for the rest of the process, and every caller then returns -1. */
static const EVP_CIPHER *aes_128_cbc(void)
{
    call_once(&g_cipher_once, fetch_cipher);
    return g_aes_128_cbc;
}

/* Rounds plain_len down to a block multiple, then adds one IV and one block, since PKCS#7 always
   adds one to sixteen bytes. So 20 gives 16 + 16 + 16 = 48, 16 gives 16 + 32 = 48, and 0 gives 32.
   The mask works only because the block length is a power of two. */
uint32_t lib_ulink_aes_encrypted_len(uint32_t plain_len)
{
    return (plain_len & ~(LIB_ULINK_AES_BLOCK_LEN - 1u)) + LIB_ULINK_AES_IV_LEN + LIB_ULINK_AES_BLOCK_LEN;
}

static int ctx_usable(const lib_ulink_crypto_ctx *ctx)
{
    return ctx != NULL && ctx->enabled == 1 && ctx->mode == LIB_ULINK_ENCRYPT_MODE_AES_128_CBC;
}

int lib_ulink_aes_encrypt_with_key(const uint8_t key[LIB_ULINK_AES_KEY_LEN], const uint8_t *plain,
                                   uint32_t plain_len, uint8_t *out, uint32_t out_cap,
                                   uint32_t *out_len)
{
    if (key == NULL || plain == NULL || out == NULL || out_len == NULL)
        return -1;
    /* Keeps plain_len, and the padded result at most two blocks longer, within the int lengths
       OpenSSL takes. */
    if (plain_len > (uint32_t)INT_MAX - 2u * LIB_ULINK_AES_BLOCK_LEN)
        return -1;
    if (out_cap < lib_ulink_aes_encrypted_len(plain_len))
        return -1;
    const EVP_CIPHER *cipher = aes_128_cbc();
    if (cipher == NULL)
        return -1;

    /* The IV is drawn straight into the first 16 bytes of out, and the cipher text follows it, so
       len1 + len2 is the padded length, 32 for 20 plain bytes. */
    uint8_t *iv = out;
    if (RAND_bytes(iv, (int)LIB_ULINK_AES_IV_LEN) != 1)
        return -1;

    EVP_CIPHER_CTX *cctx = EVP_CIPHER_CTX_new();
    if (cctx == NULL)
        return -1;
    int ok = 0;
    int len1 = 0;
    int len2 = 0;
    uint8_t *body = out + LIB_ULINK_AES_IV_LEN;
    if (EVP_EncryptInit_ex2(cctx, cipher, key, iv, NULL) == 1 &&
        EVP_EncryptUpdate(cctx, body, &len1, plain, (int)plain_len) == 1 &&
        EVP_EncryptFinal_ex(cctx, body + len1, &len2) == 1) {
        ok = 1;
    }
    EVP_CIPHER_CTX_free(cctx);
    if (!ok)
        return -1;
    *out_len = LIB_ULINK_AES_IV_LEN + (uint32_t)len1 + (uint32_t)len2;
    return 0;
}

static int decrypt_input_usable(const uint8_t *in, uint32_t in_len, const uint8_t *out, uint32_t out_cap,
                                const uint32_t *out_len)
{
    if (in == NULL || out == NULL || out_len == NULL)
        return 0;
    /* A valid input is an IV plus at least one whole block, so at least 32 bytes. Plain text is
       never longer than the body, so out_cap needs only in_len - 16: 48 bytes in needs 32 bytes of
       room and yields 16 to 31 plain bytes. */
    if (in_len < LIB_ULINK_AES_IV_LEN + LIB_ULINK_AES_BLOCK_LEN || in_len % LIB_ULINK_AES_BLOCK_LEN != 0 ||
        in_len > (uint32_t)INT_MAX)
        return 0;
    return out_cap >= in_len - LIB_ULINK_AES_IV_LEN;
}

/* Decrypts with a state that holds the cipher already; key null keeps the
 * state's key, and the IV starts the message afresh either way. */
static int decrypt_with_state(EVP_CIPHER_CTX *cctx, const EVP_CIPHER *cipher, const uint8_t *key,
                              const uint8_t *in, uint32_t in_len, uint8_t *out, uint32_t *out_len)
{
    int len1 = 0;
    int len2 = 0;
    const uint8_t *body = in + LIB_ULINK_AES_IV_LEN;
    const int body_len = (int)(in_len - LIB_ULINK_AES_IV_LEN);
    /* A null cipher and key keep what the state already holds, while the first 16 bytes of in
       always reset the IV. Final fails on bad padding, and out_len is then left unset. */
    if (EVP_DecryptInit_ex2(cctx, cipher, key, in, NULL) != 1 ||
        EVP_DecryptUpdate(cctx, out, &len1, body, body_len) != 1 ||
        EVP_DecryptFinal_ex(cctx, out + len1, &len2) != 1)
        return -1;
    *out_len = (uint32_t)len1 + (uint32_t)len2;
    return 0;
}

int lib_ulink_aes_decrypt_with_key(const uint8_t key[LIB_ULINK_AES_KEY_LEN], const uint8_t *in,
                                   uint32_t in_len, uint8_t *out, uint32_t out_cap,
                                   uint32_t *out_len)
{
    if (key == NULL || !decrypt_input_usable(in, in_len, out, out_cap, out_len))
        return -1;
    const EVP_CIPHER *cipher = aes_128_cbc();
    if (cipher == NULL)
        return -1;

    EVP_CIPHER_CTX *cctx = EVP_CIPHER_CTX_new();
    if (cctx == NULL)
        return -1;
    const int result = decrypt_with_state(cctx, cipher, key, in, in_len, out, out_len);
    EVP_CIPHER_CTX_free(cctx);
    return result;
}

int lib_ulink_aes_encrypt(const lib_ulink_crypto_ctx *ctx, const uint8_t *plain, uint32_t plain_len,
                          uint8_t *out, uint32_t out_cap, uint32_t *out_len)
{
    if (!ctx_usable(ctx))
        return -1;
    return lib_ulink_aes_encrypt_with_key(ctx->key, plain, plain_len, out, out_cap, out_len);
}

int lib_ulink_aes_decrypt(const lib_ulink_crypto_ctx *ctx, const uint8_t *in, uint32_t in_len,
                          uint8_t *out, uint32_t out_cap, uint32_t *out_len)
{
    if (!ctx_usable(ctx))
        return -1;
    /* Keying a state costs about as much as decrypting a kilobyte: a link
     * keys its state once, and only a key changed since needs it again. */
    if (ctx->decryption == NULL || memcmp(ctx->decryption_key, ctx->key, LIB_ULINK_AES_KEY_LEN) != 0)
        return lib_ulink_aes_decrypt_with_key(ctx->key, in, in_len, out, out_cap, out_len);
    /* The cached-state path repeats the input checks here, because it bypasses
       lib_ulink_aes_decrypt_with_key, which makes them on the other path. */
    if (!decrypt_input_usable(in, in_len, out, out_cap, out_len))
        return -1;
    return decrypt_with_state(ctx->decryption, NULL, NULL, in, in_len, out, out_len);
}

int lib_ulink_crypto_init(lib_ulink_crypto_ctx *ctx)
{
    if (ctx == NULL)
        return -1;
    /* Any earlier state is freed first, so calling init again rekeys; decryption must be null or a
       valid state beforehand. */
    EVP_CIPHER_CTX_free(ctx->decryption);
    ctx->decryption = NULL;
    /* A disabled or non-AES context, a failed fetch, or any failure below leaves decryption null
       and still returns 0, so each packet is then keyed on its own. */
    const EVP_CIPHER *cipher = ctx_usable(ctx) ? aes_128_cbc() : NULL;
    if (cipher == NULL)
        return 0;
    /* Without a state of its own the context still decrypts, keying one per
     * packet. */
    EVP_CIPHER_CTX *cctx = EVP_CIPHER_CTX_new();
    if (cctx == NULL)
        return 0;
    if (EVP_DecryptInit_ex2(cctx, cipher, ctx->key, NULL, NULL) != 1) {
        EVP_CIPHER_CTX_free(cctx);
        return 0;
    }
    /* The key is copied so that lib_ulink_aes_decrypt can tell when ctx->key has changed since
       this state was keyed. */
    memcpy(ctx->decryption_key, ctx->key, LIB_ULINK_AES_KEY_LEN);
    ctx->decryption = cctx;
    return 0;
}

int lib_ulink_crypto_deinit(lib_ulink_crypto_ctx *ctx)
{
    if (ctx == NULL)
        return -1;
    EVP_CIPHER_CTX_free(ctx->decryption);
    ctx->decryption = NULL;
    /* Only the copied key is wiped; ctx->key is left as it is. */
    OPENSSL_cleanse(ctx->decryption_key, sizeof ctx->decryption_key);
    return 0;
}
