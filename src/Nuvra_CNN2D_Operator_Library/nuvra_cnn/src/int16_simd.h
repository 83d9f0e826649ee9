#pragma once
// Vector building blocks of the int16 convolution kernels. Every sum is a
// two's-complement int32 sum that wraps on overflow, so the order in which
// lanes are added never changes a result.
//
// Lengths are in int16 elements and multiples of 8 (one 16-byte vector),
// which the blob layout guarantees for whole pixel runs.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nuvra_cnn_detail {

#if defined(__SSE2__)

inline __m128i load8(const int16_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline int32_t horizontal_sum(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

// Lane sums of a[i] * b[i]: lane l holds the products of elements 2l, 2l + 1
// of every vector. (pmaddwd forms each pair's sum exactly and keeps its low
// 32 bits, the wrap-around result.)
inline __m128i madd_run(const int16_t *a, const int16_t *b, std::ptrdiff_t n, __m128i acc)
{
    for (std::ptrdiff_t i = 0; i < n; i += 8)
        acc = _mm_add_epi32(acc, _mm_madd_epi16(load8(a + i), load8(b + i)));
    return acc;
}

inline int32_t dot_run(const int16_t *a, const int16_t *b, std::ptrdiff_t n)
{
    return horizontal_sum(madd_run(a, b, n, _mm_setzero_si128()));
}

// acc[i] += a[i] * b[i] for i < n, each product a full int32.
inline void multiply_accumulate_run(const int16_t *a, const int16_t *b, std::ptrdiff_t n, int32_t *acc)
{
    for (std::ptrdiff_t i = 0; i < n; i += 8) {
        const __m128i x = load8(a + i);
        const __m128i y = load8(b + i);
        const __m128i lo = _mm_mullo_epi16(x, y);
        const __m128i hi = _mm_mulhi_epi16(x, y);
        auto *out = reinterpret_cast<__m128i *>(acc + i);
        _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), _mm_unpacklo_epi16(lo, hi)));
        _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), _mm_unpackhi_epi16(lo, hi)));
    }
}

// Sums of one 8-element block: channels 0-3 and channels 4-7.
inline void block_pair_sums(__m128i acc, int32_t &low, int32_t &high)
{
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), acc);
    low = int32_t(uint32_t(lanes[0]) + uint32_t(lanes[1]));
    high = int32_t(uint32_t(lanes[2]) + uint32_t(lanes[3]));
}

#else

inline int32_t dot_run(const int16_t *a, const int16_t *b, std::ptrdiff_t n)
{
    uint32_t sum = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i)
        sum += uint32_t(int32_t(a[i]) * int32_t(b[i]));
    return int32_t(sum);
}

inline void multiply_accumulate_run(const int16_t *a, const int16_t *b, std::ptrdiff_t n, int32_t *acc)
{
    for (std::ptrdiff_t i = 0; i < n; ++i)
        acc[i] = int32_t(uint32_t(acc[i]) + uint32_t(int32_t(a[i]) * int32_t(b[i])));
}

#endif

// Dot product of any length: whole vectors, then the remaining elements.
inline int32_t dot_any(const int16_t *a, const int16_t *b, std::ptrdiff_t n)
{
    const std::ptrdiff_t whole = n / 8 * 8;
    uint32_t sum = uint32_t(dot_run(a, b, whole));
    for (std::ptrdiff_t i = whole; i < n; ++i)
        sum += uint32_t(int32_t(a[i]) * int32_t(b[i]));
    return int32_t(sum);
}

} // namespace nuvra_cnn_detail
