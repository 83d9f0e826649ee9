/*
 * Applies an activation to an int32 blob and writes either int32 results in the input's integer
 * units or dequantised floats. Each conversion method checks the kind and prepares the output. It
 * then builds per-channel factors from the input's scales: one scale for the _pkl forms, group
 * scales for the _pch forms. with_kind then picks a compile-time mapping, which map_elements
 * applies element by element while a tracker functor records maxima. The _pkl forms store one
 * maxValue; the _pch forms fill maxValuePerChannel and then call updateMaxValue. All four
 * conversion methods return 0, even after an error line.
 */
#include "nuvra_cnn/activation.h"

#include "cnn_numeric.h"
#include "nuvra_cnn/cnn_error.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

using namespace nuvra_cnn_detail;

namespace {

// Gives 0 below -10 and x itself from 10 up. In between it reads the table at steps of 1/1000 from
// -10, with the index truncated: x = 0.5 gives (0.5 + 10) * 1000 = 10500, so entry 10500 is read.
inline float silu_from_table(float x)
{
    if (x < -10.0f)
        return 0.0f;
    if (x < 10.0f)
        return SILU_TABLE[truncate_to_int32((static_cast<double>(x) + 10.0) * 1000.0)];
    return x;
}

// The float forms accept SILU as well; the integer forms test for SILU first, so it gets its own
// error line.
bool is_float_kind(int type)
{
    return type == ACTIVATE_FUNC_NONE || type == ACTIVATE_FUNC_RELU || type == ACTIVATE_FUNC_RELU6
        || type == ACTIVATE_FUNC_PRELU || type == ACTIVATE_FUNC_SILU;
}

bool is_int_kind(int type)
{
    return type == ACTIVATE_FUNC_NONE || type == ACTIVATE_FUNC_RELU || type == ACTIVATE_FUNC_RELU6
        || type == ACTIVATE_FUNC_PRELU;
}

// Largest magnitude of an int32 value, compared so that the most negative
// value (whose magnitude wraps) still counts as the largest.
void raise_magnitude(int32_t &current, int32_t v)
{
    const int32_t m = magnitude(v);
    if (magnitude_greater(m, current))
        current = m;
}

// Per-channel factors of one call. A[c]: the RELU6 bound in integer units;
// r[c]: the dequantisation factor; k[c]: PRELU's negative-side factor.
struct ChannelFactors
{
    // A[c] = trunc(6 * scale). An element q stands for q / s, so the real bound 6 is 6 * s units:
    // scale 20 gives A = 120.
    std::vector<int32_t> A;
    std::vector<float> r;
    // k[c] = slopes[c] * r[c], so a negative element reaches real units in one multiplication; it
    // is filled only for PRELU.
    std::vector<float> k;
};

// Maps the int32 element v of channel c. The kind is a template argument so
// that each element loop is compiled for one kind.
template <int Kind>
inline int32_t map_int(int32_t v, int c, const ChannelFactors &f, const float *slopes)
{
    if constexpr (Kind == ACTIVATE_FUNC_RELU) {
        return v > 0 ? v : 0;
    } else if constexpr (Kind == ACTIVATE_FUNC_RELU6) {
        const int32_t bound = f.A[std::size_t(c)];
        return v < 0 ? 0 : (v > bound ? bound : v);
    } else if constexpr (Kind == ACTIVATE_FUNC_PRELU) {
        // Negative values stay in integer units and are stored as v * slope + 0.499, truncated
        // toward zero: v = -10 with slope 0.25 gives -2.001, stored as -2.
        return v > 0 ? v : truncate_to_int32(static_cast<float>(v) * slopes[c] + 0.499f);
    } else {
        return v;
    }
}

template <int Kind>
inline float map_float(int32_t v, int c, const ChannelFactors &f)
{
    const float x = static_cast<float>(v);
    const float r = f.r[std::size_t(c)];
    if constexpr (Kind == ACTIVATE_FUNC_RELU) {
        const float t = x * r;
        return t > 0.0f ? t : 0.0f;
    } else if constexpr (Kind == ACTIVATE_FUNC_RELU6) {
        const float t = x * r;
        if (t < 0.0f)
            return 0.0f;
        // The comparison is done in double; results above 6 are clamped to 6 in real units.
        return static_cast<double>(t) > 6.0 ? 6.0f : t;
    } else if constexpr (Kind == ACTIVATE_FUNC_PRELU) {
        // v = 0 takes the positive branch. Negative values use k, which already includes r.
        return v >= 0 ? x * r : x * f.k[std::size_t(c)];
    } else if constexpr (Kind == ACTIVATE_FUNC_SILU) {
        return silu_from_table(x * r);
    } else {
        return x * r;
    }
}

// Calls body(kind) with the kind as a compile-time constant; kinds were
// checked by the caller.
template <typename Body>
void with_kind(int type, Body &&body)
{
    switch (type) {
    case ACTIVATE_FUNC_RELU:
        body(std::integral_constant<int, ACTIVATE_FUNC_RELU>{});
        break;
    case ACTIVATE_FUNC_RELU6:
        body(std::integral_constant<int, ACTIVATE_FUNC_RELU6>{});
        break;
    case ACTIVATE_FUNC_PRELU:
        body(std::integral_constant<int, ACTIVATE_FUNC_PRELU>{});
        break;
    case ACTIVATE_FUNC_SILU:
        body(std::integral_constant<int, ACTIVATE_FUNC_SILU>{});
        break;
    // NONE, and any kind not listed, runs the identity mapping; callers reject unsupported kinds
    // before this.
    default:
        body(std::integral_constant<int, ACTIVATE_FUNC_NONE>{});
        break;
    }
}

// Factors for every channel: from scale[0] for the per-tensor forms, from
// each channel's group scale for the per-channel forms.
ChannelFactors channel_factors(const DataBlob<int32_t> &in, bool perChannel, int type, const ActivateParam *param)
{
    // A negative channel count counts as 0 and gives empty factor vectors.
    const std::size_t channels = std::size_t(std::max(in.channels, 0));
    ChannelFactors f;
    std::vector<float> scales(channels, 0.0f);
    std::vector<float> inverse(channels, 0.0f);
    if (perChannel) {
        in.channelScales(scales.data());
        in.channelInverseScales(inverse.data());
    } else {
        std::fill(scales.begin(), scales.end(), value_or(in.scale, 0, 0.0f));
        std::fill(inverse.begin(), inverse.end(), inverse_scale(value_or(in.scale, 0, 0.0f)));
    }
    f.r = std::move(inverse);
    f.A.resize(channels);
    for (std::size_t c = 0; c < channels; ++c)
        f.A[c] = truncate_to_int32(6.0 * static_cast<double>(scales[c]));
    // Only PRELU reads param, which must then supply one slope per channel.
    if (type == ACTIVATE_FUNC_PRELU) {
        f.k.resize(channels);
        for (std::size_t c = 0; c < channels; ++c)
            f.k[c] = param->slopes[c] * f.r[c];
    }
    return f;
}

// Walks every element of `in`, writing map(v, c) to the same place of `out`
// and handing each written value to `seen(value, c)`, which is returned. (A
// functor taken by value keeps its running maxima out of memory that the
// element stores might alias.)
template <typename Out, typename Map, typename Seen>
Seen map_elements(const DataBlob<int32_t> &in, DataBlob<Out> &out, Map map, Seen seen)
{
    // Only the first `channels` elements of each pixel are visited. Each element is read before
    // its slot is written, which lets out be in itself.
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            const int32_t *from = in.pixel(x, y);
            Out *to = out.pixel(x, y);
            for (int c = 0; c < in.channels; ++c) {
                const Out v = map(from[c], c);
                to[c] = v;
                seen(v, c);
            }
        }
    }
    return seen;
}

// Running maxima of the written values.
struct LargestValue
{
    // Starts at 0, so the recorded maximum is never negative; it serves RELU and RELU6, whose
    // results are never negative.
    int32_t value = 0;
    void operator()(int32_t v, int) { value = std::max(value, v); }
};

struct LargestMagnitude
{
    int32_t value = 0;
    void operator()(int32_t v, int) { raise_magnitude(value, v); }
};

// PRELU's maximum, accumulated in single precision.
struct LargestMagnitudeAsFloat
{
    // Accumulates |v| in single precision; the caller truncates the result back to int32.
    float value = 0.0f;
    void operator()(int32_t v, int) { value = std::max(value, std::fabs(static_cast<float>(v))); }
};

struct LargestFloatMagnitude
{
    float value = 0.0f;
    void operator()(float v, int) { value = std::max(value, std::fabs(v)); }
};

// Per channel, into an array of one entry per channel.
struct ChannelMagnitudes
{
    // Points at caller-owned storage with one entry per channel, each starting at 0.
    int32_t *value;
    void operator()(int32_t v, int c) { raise_magnitude(value[c], v); }
};

struct ChannelFloatMagnitudes
{
    float *value;
    void operator()(float v, int c) { value[c] = std::max(value[c], std::fabs(v)); }
};

// Gives a separate output the input's geometry and values; the in-place
// case needs nothing.
bool prepare_int_output(DataBlob<int32_t> &in, DataBlob<int32_t> &out)
{
    // In place, the geometry already matches. A separate output is created at the input's width,
    // height and channels, and a failed create stops the operation before any mapping.
    if (&out == &in)
        return true;
    return out.create(in.width, in.height, in.channels);
}

// The results keep the input's integer units, so scale and bias carry over unchanged; in place
// they are already there.
void copy_quantisation(const DataBlob<int32_t> &in, DataBlob<int32_t> &out)
{
    if (&out == &in)
        return;
    out.scale = in.scale;
    out.bias = in.bias;
}

} // namespace

// Public form of the table lookup: 0 below -10, x itself from 10 up.
float silu_lookup(float x)
{
    return silu_from_table(x);
}

// maxValue is reset to [0] first, so a rejected kind or a failed create leaves it at 0 with no
// element mapped; these paths still return 0.
template <CnnElement T>
int DataBlob<T>::convert_activate_pkl(DataBlob<int32_t> &output, int type, const ActivateParam *param)
    requires std::same_as<T, int32_t>
{
    output.maxValue.assign(1, 0);
    if (type == ACTIVATE_FUNC_SILU) {
        NUVRA_CNN_ERROR("ACTIVATE_FUNC_SILU cannot output int datablob");
        return 0;
    }
    if (!is_int_kind(type)) {
        NUVRA_CNN_ERROR("activate func type:%d not support", type);
        return 0;
    }
    if (!prepare_int_output(*this, output))
        return 0;
    const ChannelFactors f = channel_factors(*this, false, type, param);
    const float *slopes = param != nullptr ? param->slopes : nullptr;
    with_kind(type, [&](auto kind) {
        auto map = [&](int32_t v, int c) { return map_int<kind()>(v, c, f, slopes); };
        // The recorded maximum depends on the kind. NONE keeps signed results and tracks the
        // largest magnitude with the wrap-safe comparison. PRELU tracks |value| as a float and
        // truncates it back. RELU and RELU6 track the largest value.
        if constexpr (kind() == ACTIVATE_FUNC_NONE)
            output.maxValue[0] = map_elements(*this, output, map, LargestMagnitude{}).value;
        else if constexpr (kind() == ACTIVATE_FUNC_PRELU)
            output.maxValue[0] = truncate_to_int32(map_elements(*this, output, map, LargestMagnitudeAsFloat{}).value);
        else
            output.maxValue[0] = map_elements(*this, output, map, LargestValue{}).value;
    });
    copy_quantisation(*this, output);
    return 0;
}

// Dequantises with the per-tensor inverse scale and applies the kind in real units. maxValue holds
// the largest |result|, or 0 when nothing is written; the output's other quantisation lists are
// not set here.
template <CnnElement T>
int DataBlob<T>::convert_activate_pkl(DataBlob<float> &output, int type, const ActivateParam *param)
    requires std::same_as<T, int32_t>
{
    output.maxValue.assign(1, 0.0f);
    if (!is_float_kind(type)) {
        NUVRA_CNN_ERROR("activate func type:%d not support", type);
        return 0;
    }
    if (!output.create(width, height, channels))
        return 0;
    const ChannelFactors f = channel_factors(*this, false, type, param);
    with_kind(type, [&](auto kind) {
        output.maxValue[0] =
            map_elements(*this, output, [&](int32_t v, int c) { return map_float<kind()>(v, c, f); },
                         LargestFloatMagnitude{})
                .value;
    });
    return 0;
}

// Error paths skip the mapping, but they still copy the input's quant_channel_strategy to a
// separate output and call updateMaxValue. maxValuePerChannel receives each channel's largest
// magnitude.
template <CnnElement T>
int DataBlob<T>::convert_activate_pch(DataBlob<int32_t> &output, int type, const ActivateParam *param)
    requires std::same_as<T, int32_t>
{
    if (type == ACTIVATE_FUNC_SILU) {
        NUVRA_CNN_ERROR("ACTIVATE_FUNC_SILU cannot output int datablob");
    } else if (!is_int_kind(type)) {
        NUVRA_CNN_ERROR("activate func type:%d not support", type);
    } else if (prepare_int_output(*this, output)) {
        const ChannelFactors f = channel_factors(*this, true, type, param);
        const float *slopes = param != nullptr ? param->slopes : nullptr;
        std::vector<int32_t> largest(std::size_t(channels), 0);
        with_kind(type, [&](auto kind) {
            map_elements(*this, output, [&](int32_t v, int c) { return map_int<kind()>(v, c, f, slopes); },
                         ChannelMagnitudes{largest.data()});
        });
        output.maxValuePerChannel = std::move(largest);
        copy_quantisation(*this, output);
    }
    if (&output != this)
        output.quant_channel_strategy = quant_channel_strategy;
    output.updateMaxValue();
    return 0;
}

// quant_channel_strategy is cleared first, even when the kind is rejected. Each channel's largest
// |result| goes to maxValuePerChannel before updateMaxValue runs.
template <CnnElement T>
int DataBlob<T>::convert_activate_pch(DataBlob<float> &output, int type, const ActivateParam *param)
    requires std::same_as<T, int32_t>
{
    output.quant_channel_strategy.clear();
    if (!is_float_kind(type)) {
        NUVRA_CNN_ERROR("activate func type:%d not support", type);
        return 0;
    }
    if (!output.create(width, height, channels))
        return 0;
    const ChannelFactors f = channel_factors(*this, true, type, param);
    std::vector<float> largest(std::size_t(channels), 0.0f);
    with_kind(type, [&](auto kind) {
        map_elements(*this, output, [&](int32_t v, int c) { return map_float<kind()>(v, c, f); },
                     ChannelFloatMagnitudes{largest.data()});
    });
    output.maxValuePerChannel = std::move(largest);
    output.updateMaxValue();
    return 0;
}

// These member templates are instantiated only for int32 input, with int32 and float outputs.
template int DataBlob<int32_t>::convert_activate_pkl(DataBlob<int32_t> &, int, const ActivateParam *);
template int DataBlob<int32_t>::convert_activate_pkl(DataBlob<float> &, int, const ActivateParam *);
template int DataBlob<int32_t>::convert_activate_pch(DataBlob<int32_t> &, int, const ActivateParam *);
template int DataBlob<int32_t>::convert_activate_pch(DataBlob<float> &, int, const ActivateParam *);
