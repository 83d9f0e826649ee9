/* Byte XOR over payloads: the check value of every packet sent and received.
 * With AES-NI a payload decrypts at several bytes per cycle, so a byte loop
 * here would cost more than the cipher; the XOR is folded from wide words
 * instead, 32 bytes at a time where the processor has AVX2. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "lib_ulink_internal.h"

static uint8_t fold64(uint64_t acc)
{
    acc ^= acc >> 32;
    acc ^= acc >> 16;
    acc ^= acc >> 8;
    return (uint8_t)acc;
}

/* What is left from offset i after the wide loops: whole words into acc,
 * then the last bytes one by one. */
static inline uint8_t xor8_tail(const uint8_t *data, size_t i, size_t length, uint64_t acc)
{
    for (; i + 8u <= length; i += 8u) {
        uint64_t w;
        memcpy(&w, data + i, sizeof w);
        acc ^= w;
    }
    uint8_t x = fold64(acc);
    for (; i < length; ++i)
        x ^= data[i];
    return x;
}

/* The same, copying what it reads. */
static inline uint8_t copy_xor8_tail(uint8_t *dst, const uint8_t *src, size_t i, size_t length, uint64_t acc)
{
    for (; i + 8u <= length; i += 8u) {
        uint64_t w;
        memcpy(&w, src + i, sizeof w);
        memcpy(dst + i, &w, sizeof w);
        acc ^= w;
    }
    uint8_t x = fold64(acc);
    for (; i < length; ++i) {
        dst[i] = src[i];
        x ^= src[i];
    }
    return x;
}

#if defined(__GNUC__) || defined(__clang__)
#define ULINK_VECTORS 1
typedef uint64_t ulink_v16 __attribute__((vector_size(16)));
#else
#define ULINK_VECTORS 0
#endif

#if ULINK_VECTORS && (defined(__x86_64__) || defined(__i386__))
#define ULINK_AVX2 1
typedef uint64_t ulink_v32 __attribute__((vector_size(32)));

__attribute__((target("avx2"))) static uint8_t xor8_avx2(const uint8_t *data, size_t length)
{
    ulink_v32 a0 = {0}, a1 = {0};
    size_t i = 0;
    for (; i + 64u <= length; i += 64u) {
        ulink_v32 w0, w1;
        memcpy(&w0, data + i, sizeof w0);
        memcpy(&w1, data + i + 32u, sizeof w1);
        a0 ^= w0;
        a1 ^= w1;
    }
    a0 ^= a1;
    uint64_t acc = a0[0] ^ a0[1] ^ a0[2] ^ a0[3];
    return xor8_tail(data, i, length, acc);
}

__attribute__((target("avx2"))) static uint8_t copy_xor8_avx2(uint8_t *dst, const uint8_t *src, size_t length)
{
    ulink_v32 a0 = {0}, a1 = {0};
    size_t i = 0;
    for (; i + 64u <= length; i += 64u) {
        ulink_v32 w0, w1;
        memcpy(&w0, src + i, sizeof w0);
        memcpy(&w1, src + i + 32u, sizeof w1);
        memcpy(dst + i, &w0, sizeof w0);
        memcpy(dst + i + 32u, &w1, sizeof w1);
        a0 ^= w0;
        a1 ^= w1;
    }
    a0 ^= a1;
    uint64_t acc = a0[0] ^ a0[1] ^ a0[2] ^ a0[3];
    return copy_xor8_tail(dst, src, i, length, acc);
}

/* Short runs (headers, small payloads) are not worth the switch. */
static int use_avx2(size_t length)
{
    return length >= 256u && __builtin_cpu_supports("avx2");
}
#else
#define ULINK_AVX2 0
#endif

uint8_t ulink_xor8_fast(const uint8_t *data, size_t length)
{
#if ULINK_AVX2
    if (use_avx2(length))
        return xor8_avx2(data, length);
#endif
    uint64_t acc = 0;
    size_t i = 0;
#if ULINK_VECTORS
    ulink_v16 a0 = {0}, a1 = {0}, a2 = {0}, a3 = {0};
    for (; i + 64u <= length; i += 64u) {
        ulink_v16 w0, w1, w2, w3;
        memcpy(&w0, data + i, sizeof w0);
        memcpy(&w1, data + i + 16u, sizeof w1);
        memcpy(&w2, data + i + 32u, sizeof w2);
        memcpy(&w3, data + i + 48u, sizeof w3);
        a0 ^= w0;
        a1 ^= w1;
        a2 ^= w2;
        a3 ^= w3;
    }
    a0 ^= a1 ^ a2 ^ a3;
    acc = a0[0] ^ a0[1];
#endif
    return xor8_tail(data, i, length, acc);
}

uint8_t ulink_copy_xor8(uint8_t *dst, const uint8_t *src, size_t length)
{
#if ULINK_AVX2
    if (use_avx2(length))
        return copy_xor8_avx2(dst, src, length);
#endif
    uint64_t acc = 0;
    size_t i = 0;
#if ULINK_VECTORS
    ulink_v16 a0 = {0}, a1 = {0};
    for (; i + 32u <= length; i += 32u) {
        ulink_v16 w0, w1;
        memcpy(&w0, src + i, sizeof w0);
        memcpy(&w1, src + i + 16u, sizeof w1);
        memcpy(dst + i, &w0, sizeof w0);
        memcpy(dst + i + 16u, &w1, sizeof w1);
        a0 ^= w0;
        a1 ^= w1;
    }
    a0 ^= a1;
    acc = a0[0] ^ a0[1];
#endif
    return copy_xor8_tail(dst, src, i, length, acc);
}
