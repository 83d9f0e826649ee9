#pragma once
// Integer and float helpers shared by the library's operations. Every float
// to int32 conversion goes through these, so NaN, infinities and values
// outside the int32 range give INT32_MIN on every compiler and machine (the
// value the x86 conversion instruction produces) instead of undefined
// behaviour.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace nuvra_cnn_detail {

inline int32_t truncate_to_int32(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Nearest integer, halves away from zero.
inline int32_t round_to_int32(double v)
{
    return truncate_to_int32(std::round(v));
}

// Two's-complement wrap-around arithmetic on int32.
inline int32_t wrap_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrap_mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// |v| computed in int32 and converted to T: -128 stays -128 in int8, and the
// most negative int32 stays itself.
template <typename T>
inline T magnitude(T v)
{
    if constexpr (std::is_same_v<T, float>) {
        return std::fabs(v);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        return v;
    } else {
        const int32_t i = static_cast<int32_t>(v);
        return static_cast<T>(i < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(i)) : i);
    }
}

// True when magnitude a exceeds magnitude b. Signed magnitudes compare as
// unsigned, so the one that wrapped (-128 in int8, the most negative int32)
// still counts as the largest.
template <typename T>
inline bool magnitude_greater(T a, T b)
{
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, uint8_t>)
        return a > b;
    else
        return static_cast<std::make_unsigned_t<T>>(a) > static_cast<std::make_unsigned_t<T>>(b);
}

// The store rule of every conversion into an integer element: x * m + 0.499
// in single precision, truncated toward zero, low bits kept, nothing clamped.
template <typename T>
inline T store_rule(float x, float m)
{
    const float y = x * m + 0.499f;
    return static_cast<T>(static_cast<uint32_t>(truncate_to_int32(y)));
}

// A group whose largest magnitude is 0 holds only zeros: it is stored with
// multiplier 0 and keeps a neutral scale, so that a later 1 / scale stays
// finite.
inline constexpr float kZeroGroupScale = 1.0f;
inline constexpr int32_t kZeroGroupBias = 1;

template <typename V>
inline V value_or(const std::vector<V> &list, std::size_t i, V fallback)
{
    return i < list.size() ? list[i] : fallback;
}

// 1 / s computed in double and kept in single precision.
inline float inverse_scale(float s)
{
    return static_cast<float>(1.0 / static_cast<double>(s));
}

} // namespace nuvra_cnn_detail
