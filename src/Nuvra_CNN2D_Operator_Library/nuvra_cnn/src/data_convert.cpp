/*
 * Converts DataBlob contents between float and integer element types, rescales int32 blobs into
 * narrower integers, and turns raw bytes into mean-subtracted integers. Float-to-integer
 * quantization takes each group's multiplier from the source's recorded maxima. Integer-to-float
 * dequantization multiplies by inverse scales and records per-channel maxima as it goes. Each blob
 * conversion follows the same order: settle the destination's channel strategy, re-create the
 * destination at the source's size, choose a per-tensor or per-group path, then hand one
 * multiplier or a per-channel array to a stride-aware pixel kernel. The DataBlob helpers at the
 * end expand group scales to one value per channel and flatten a blob.
 */
#include "nuvra_cnn/data_convert.h"

#include "cnn_numeric.h"
#include "nuvra_cnn/cnn_error.h"

#include <algorithm>
#include <cstring>

using namespace nuvra_cnn_detail;

namespace {

// Multiplier of channel c: one for all channels, or one per channel.
struct OneMultiplier
{
    float m;
    // Returns the same value for every channel index, so the kernels accept it where a per-channel
    // float array would otherwise go.
    float operator[](int) const { return m; }
};

// Walks width*height pixels as one flat run, where pixel p starts p*srcStride elements into src
// and p*dstStride into dst. Only the first channels elements of each pixel are touched. The pixel
// count is formed in ptrdiff_t so a large width*height is not multiplied in int.
template <typename S, typename D, typename Multipliers>
void quantize_kernel(const S *src, D *dst, int srcStride, int dstStride, Multipliers multiplier, int width,
                     int height, int channels)
{
    const std::ptrdiff_t pixels = std::ptrdiff_t(width) * height;
    for (std::ptrdiff_t p = 0; p < pixels; ++p) {
        const S *from = src + p * srcStride;
        D *to = dst + p * dstStride;
        for (int c = 0; c < channels; ++c)
            to[c] = store_rule<D>(static_cast<float>(from[c]), multiplier[c]);
    }
}

// Uses the same walk as quantize_kernel, but each value becomes float times its channel's
// multiplier, and maxima[c] rises to the largest absolute result seen for channel c. maxima must
// hold channels entries and start at the floor the caller wants; dequantize_blob sets them to 0.
template <typename S, typename Multipliers>
void dequantize_kernel(const S *src, float *dst, float *maxima, int srcStride, int dstStride, Multipliers multiplier,
                       int width, int height, int channels)
{
    const std::ptrdiff_t pixels = std::ptrdiff_t(width) * height;
    for (std::ptrdiff_t p = 0; p < pixels; ++p) {
        const S *from = src + p * srcStride;
        float *to = dst + p * dstStride;
        for (int c = 0; c < channels; ++c) {
            const float v = static_cast<float>(from[c]) * multiplier[c];
            to[c] = v;
            const float m = std::fabs(v);
            if (m > maxima[c])
                maxima[c] = m;
        }
    }
}

// Destination strategy from the argument: empty stays empty, a first element
// 0 copies the source's, anything else is taken as it is.
template <typename S>
std::vector<int32_t> destination_strategy(const DataBlob<S> &src, std::vector<int32_t> strategy)
{
    // E.g. {0, 5} yields the source's strategy and ignores the 5, while {} and {3} come back
    // unchanged.
    if (!strategy.empty() && strategy[0] == 0)
        return src.quant_channel_strategy;
    return strategy;
}

template <typename D>
int quantize_blob(const DataBlob<float> &src, DataBlob<D> &dst, std::vector<int32_t> strategy)
{
    dst.quant_channel_strategy = destination_strategy(src, std::move(strategy));
    // Tested against the channel count before re-creation (0 for a new blob).
    const bool perTensor = is_per_tensor_quant(dst.quant_channel_strategy, dst.channels);
    if (!dst.create(src.width, src.height, src.channels))
        return 0;
    const float K = quant_range_v<D>;
    const int srcStride = src.pixelElements();
    const int dstStride = dst.pixelElements();

    if (perTensor) {
        // A zero maximum keeps multiplier 0, so store_rule receives 0 for every value, and the
        // tensor is marked with the zero-group scale and bias instead of dividing by zero.
        const float largest = value_or(src.maxValue, 0, 0.0f);
        float multiplier = 0.0f;
        if (largest == 0.0f) {
            dst.scale.assign(1, kZeroGroupScale);
            dst.bias.assign(1, kZeroGroupBias);
        } else {
            // E.g. a largest magnitude of 4.0 gives multiplier K / 4, so a source value of 4.0
            // reaches store_rule with that multiplier; bias holds the same multiplier rounded to
            // int32.
            multiplier = K / largest;
            dst.scale.assign(1, multiplier);
            dst.bias.assign(1, round_to_int32(multiplier));
        }
        quantize_pkl(src.data, dst.data, srcStride, dstStride, multiplier, src.width, src.height, src.channels);
        return 0;
    }

    // Each group takes the largest per-channel maximum among its channels, and every channel in
    // the group shares the resulting multiplier. scale and bias therefore get one entry per group,
    // while multipliers gets one per channel.
    const std::vector<QuantGroup> groups = quant_channel_groups(dst.quant_channel_strategy, dst.channels);
    std::vector<float> multipliers(std::size_t(dst.channels), 0.0f);
    dst.scale.assign(groups.size(), kZeroGroupScale);
    dst.bias.assign(groups.size(), kZeroGroupBias);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        float largest = 0.0f;
        for (int k = 0; k < groups[g].count; ++k)
            largest = std::max(largest, value_or(src.maxValuePerChannel, std::size_t(groups[g].first + k), 0.0f));
        // An all-zero group keeps the zero-group scale and bias assigned above and leaves its
        // channels' multipliers at 0.
        if (largest == 0.0f)
            continue;
        const float s = K / largest;
        dst.scale[g] = s;
        dst.bias[g] = round_to_int32(s);
        for (int k = 0; k < groups[g].count; ++k)
            multipliers[std::size_t(groups[g].first + k)] = s;
    }
    quantize_pch(src.data, dst.data, srcStride, dstStride, multipliers.data(), src.width, src.height, src.channels);
    return 0;
}

// Dequantizes by multiplying each integer by its channel's inverse scale. dst gets scale 1 and
// bias 1, and its maxima are rebuilt from the converted values rather than copied from src.
template <typename S>
int dequantize_blob(const DataBlob<S> &src, DataBlob<float> &dst, std::vector<int32_t> strategy)
{
    dst.quant_channel_strategy = destination_strategy(src, std::move(strategy));
    if (!dst.create(src.width, src.height, src.channels))
        return 0;
    const std::size_t channels = std::size_t(src.channels);
    dst.maxValue.assign(1, 0.0f);
    dst.maxValuePerChannel.assign(channels, 0.0f);
    dst.bias.assign(1, 1);
    dst.scale.assign(1, 1.0f);

    std::vector<float> multipliers(channels, 0.0f);
    // A per-group source expands its group scales to one inverse per channel, while a per-tensor
    // source uses the inverse of scale[0] for every channel. Both cases then feed the same
    // per-channel kernel.
    if (!is_per_tensor_quant(src.quant_channel_strategy, src.channels))
        src.channelInverseScales(multipliers.data());
    else
        std::fill(multipliers.begin(), multipliers.end(), inverse_scale(value_or(src.scale, 0, 0.0f)));
    dequantize_pch(src.data, dst.data, dst.maxValuePerChannel.data(), src.pixelElements(), dst.pixelElements(),
                   multipliers.data(), src.width, src.height, src.channels);
    // Called only after dequantize_pch has filled maxValuePerChannel.
    dst.updateMaxValue();
    return 0;
}

// Rescales int32 values into D. The per-tensor path applies only when both source and destination
// are per-tensor. Otherwise every channel gets its own multiplier in F, so channels with different
// source scales land on one shared scale per destination group.
template <typename D>
int requantize_blob(const DataBlob<int32_t> &src, DataBlob<D> &dst, std::vector<int32_t> strategy)
{
    dst.quant_channel_strategy = destination_strategy(src, std::move(strategy));
    const bool perTensor = is_per_tensor_quant(src.quant_channel_strategy, src.channels)
        && is_per_tensor_quant(dst.quant_channel_strategy, dst.channels);
    if (!dst.create(src.width, src.height, src.channels))
        return 0;
    const float K = quant_range_v<D>;
    const int srcStride = src.pixelElements();
    const int dstStride = dst.pixelElements();

    if (perTensor) {
        // The integer maximum maps to K. The new scale is f times the source scale, and the source
        // bias is carried through the same factor. E.g. largest 1000 gives f = K / 1000, and a
        // source bias of 500 becomes round_to_int32(500 * K / 1000).
        const int32_t largest = value_or(src.maxValue, 0, 0);
        float f = 0.0f;
        if (largest == 0) {
            dst.scale.assign(1, kZeroGroupScale);
            dst.bias.assign(1, kZeroGroupBias);
        } else {
            f = K / static_cast<float>(largest);
            dst.scale.assign(1, f * value_or(src.scale, 0, 0.0f));
            dst.bias.assign(1, round_to_int32(static_cast<float>(value_or(src.bias, 0, 0)) * f));
        }
        requantize_pkl(src.data, dst.data, srcStride, dstStride, f, src.width, src.height, src.channels);
        return 0;
    }

    // Each destination group gets the scale K / (largest real magnitude among
    // its channels); each channel's multiplier carries its values from the
    // source scale to that group scale.
    const std::size_t channels = std::size_t(src.channels);
    // A holds each channel's source scale, M its integer maximum, and B = A / M. The smallest B in
    // a group belongs to the channel with the largest real magnitude.
    std::vector<float> A(channels, 0.0f);
    src.channelScales(A.data());
    std::vector<float> M(channels, 0.0f);
    std::vector<float> B(channels, 0.0f);
    for (std::size_t c = 0; c < channels; ++c) {
        M[c] = static_cast<float>(value_or(src.maxValuePerChannel, c, 0));
        B[c] = A[c] / M[c];
    }
    // A per-tensor destination fed by a per-channel source is handled as one group spanning all
    // channels.
    const std::vector<QuantGroup> groups = is_per_tensor_quant(dst.quant_channel_strategy, dst.channels)
        ? std::vector<QuantGroup>{{0, dst.channels}}
        : quant_channel_groups(dst.quant_channel_strategy, dst.channels);
    std::vector<float> F(channels, 0.0f); // a channel whose maximum is 0 keeps multiplier 0
    dst.scale.assign(groups.size(), kZeroGroupScale);
    dst.bias.assign(groups.size(), kZeroGroupBias);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const int first = groups[g].first;
        const int end = first + groups[g].count;
        bool any = false;
        float mg = 0.0f;
        // mg is the smallest B among the group's channels with a non-zero maximum; channels whose
        // maximum is zero are skipped so they cannot set it.
        for (int c = first; c < end; ++c) {
            if (M[std::size_t(c)] == 0.0f)
                continue;
            mg = any ? std::min(mg, B[std::size_t(c)]) : B[std::size_t(c)];
            any = true;
        }
        // A group whose channels all have maximum 0 keeps the zero-group scale and bias, and its
        // channels keep multiplier 0.
        if (!any)
            continue;
        int scaleChannel = -1;
        for (int c = first; c < end; ++c) {
            const std::size_t i = std::size_t(c);
            if (M[i] == 0.0f)
                continue;
            // F[i] works out to K * mg / A[i], so every channel lands on the group scale K * mg.
            // E.g. A = {2, 4} and M = {100, 100} give B = {0.02, 0.04} and mg = 0.02, so F =
            // {0.01K, 0.005K}. Channel 0's 100 then becomes K, channel 1's 100 becomes 0.5K, and
            // the group scale is 2 * 0.01K = 0.02K.
            const float E = (K * mg) / B[i];
            F[i] = E / M[i];
            if (scaleChannel < 0)
                scaleChannel = c;
        }
        // The group's first channel, or its first non-zero one when the first
        // holds only zeros.
        const std::size_t c0 = std::size_t(scaleChannel);
        // A[c0] * F[c0] equals K * mg for any non-zero channel, so the choice of channel changes
        // the value only by float rounding.
        dst.scale[g] = A[c0] * F[c0];
        dst.bias[g] = round_to_int32(dst.scale[g]);
    }
    requantize_pch(src.data, dst.data, srcStride, dstStride, F.data(), src.width, src.height, src.channels);
    return 0;
}

// Computes factor * byte - means[i % 3] for each element, so means is read at indexes 0 to 2 in
// rotation. halve divides with truncation toward zero: byte 200 with mean 131 gives 69 then 34,
// and -3 gives -1. The cast through uint32_t keeps the low bits of v, so results outside T's range
// wrap rather than clamp. Fails only on a null pointer; count <= 0 writes nothing and succeeds.
template <typename T>
bool convert_bytes(const uint8_t *src, T *dst, const T *means, int count, int32_t factor, bool halve)
{
    if (src == nullptr || dst == nullptr || means == nullptr)
        return false;
    for (int i = 0; i < count; ++i) {
        int32_t v = factor * int32_t(src[i]) - int32_t(means[i % 3]);
        if (halve)
            v /= 2;
        dst[i] = static_cast<T>(static_cast<uint32_t>(v));
    }
    return true;
}

} // namespace

// Subtracts the per-position mean with factor 1 and no halving; a null pointer is the only failure
// reported.
bool UInt8ToInt16DataConvert(const uint8_t *src, int16_t *dst, const int16_t *means, int count)
{
    if (!convert_bytes(src, dst, means, count, 1, false)) {
        NUVRA_CNN_ERROR("null pointer");
        return false;
    }
    return true;
}

// Multiplies each byte by factor before subtracting the mean; e.g. factor 2, byte 100 and mean 50
// give 150.
bool UInt8ToInt16DataConvert(const uint8_t *src, int16_t *dst, const int16_t *means, int16_t factor, int count)
{
    if (!convert_bytes(src, dst, means, count, factor, false)) {
        NUVRA_CNN_ERROR("null pointer");
        return false;
    }
    return true;
}

// With halve, a difference of 255 becomes 127 and fits int8; without it, values above 127 wrap.
bool UInt8ToInt8DataConvert(const uint8_t *src, int8_t *dst, const int8_t *means, int count, bool halve)
{
    if (!convert_bytes(src, dst, means, count, 1, halve)) {
        NUVRA_CNN_ERROR("null pointer");
        return false;
    }
    return true;
}

// The float-to-integer overloads forward to quantize_blob.
int convert_datablob(const DataBlob<float> &src, DataBlob<int8_t> &dst, std::vector<int32_t> strategy)
{
    return quantize_blob(src, dst, std::move(strategy));
}
int convert_datablob(const DataBlob<float> &src, DataBlob<uint8_t> &dst, std::vector<int32_t> strategy)
{
    return quantize_blob(src, dst, std::move(strategy));
}
int convert_datablob(const DataBlob<float> &src, DataBlob<int16_t> &dst, std::vector<int32_t> strategy)
{
    return quantize_blob(src, dst, std::move(strategy));
}
// The integer-to-float overloads, int32 included, forward to dequantize_blob.
int convert_datablob(const DataBlob<int8_t> &src, DataBlob<float> &dst, std::vector<int32_t> strategy)
{
    return dequantize_blob(src, dst, std::move(strategy));
}
int convert_datablob(const DataBlob<uint8_t> &src, DataBlob<float> &dst, std::vector<int32_t> strategy)
{
    return dequantize_blob(src, dst, std::move(strategy));
}
int convert_datablob(const DataBlob<int16_t> &src, DataBlob<float> &dst, std::vector<int32_t> strategy)
{
    return dequantize_blob(src, dst, std::move(strategy));
}
int convert_datablob(const DataBlob<int32_t> &src, DataBlob<float> &dst, std::vector<int32_t> strategy)
{
    return dequantize_blob(src, dst, std::move(strategy));
}
// The int32-to-narrower overloads forward to requantize_blob.
int convert_datablob(const DataBlob<int32_t> &src, DataBlob<int8_t> &dst, std::vector<int32_t> strategy)
{
    return requantize_blob(src, dst, std::move(strategy));
}
int convert_datablob(const DataBlob<int32_t> &src, DataBlob<uint8_t> &dst, std::vector<int32_t> strategy)
{
    return requantize_blob(src, dst, std::move(strategy));
}
int convert_datablob(const DataBlob<int32_t> &src, DataBlob<int16_t> &dst, std::vector<int32_t> strategy)
{
    return requantize_blob(src, dst, std::move(strategy));
}

// Each expansion defines a pair of overloads for one source and destination type. PKL wraps its
// single multiplier in OneMultiplier, and PCH passes the per-channel array straight through. The
// repeated names resolve by pointer types.
#define NUVRA_QUANTIZE_KERNELS(S, D, PKL, PCH)                                                                     \
    void PKL(const S *src, D *dst, int srcStride, int dstStride, float multiplier, int width, int height,          \
             int channels)                                                                                         \
    {                                                                                                              \
        quantize_kernel(src, dst, srcStride, dstStride, OneMultiplier{multiplier}, width, height, channels);       \
    }                                                                                                              \
    void PCH(const S *src, D *dst, int srcStride, int dstStride, const float *multipliers, int width, int height,  \
             int channels)                                                                                         \
    {                                                                                                              \
        quantize_kernel(src, dst, srcStride, dstStride, multipliers, width, height, channels);                     \
    }

// quantize_* take float sources and requantize_* take int32 sources, each for three destination
// types.
NUVRA_QUANTIZE_KERNELS(float, int8_t, quantize_pkl, quantize_pch)
NUVRA_QUANTIZE_KERNELS(float, uint8_t, quantize_pkl, quantize_pch)
NUVRA_QUANTIZE_KERNELS(float, int16_t, quantize_pkl, quantize_pch)
NUVRA_QUANTIZE_KERNELS(int32_t, int8_t, requantize_pkl, requantize_pch)
NUVRA_QUANTIZE_KERNELS(int32_t, uint8_t, requantize_pkl, requantize_pch)
NUVRA_QUANTIZE_KERNELS(int32_t, int16_t, requantize_pkl, requantize_pch)

#define NUVRA_DEQUANTIZE_KERNELS(S)                                                                                \
    void dequantize_pkl(const S *src, float *dst, float *maxima, int srcStride, int dstStride, float multiplier,   \
                        int width, int height, int channels)                                                       \
    {                                                                                                              \
        dequantize_kernel(src, dst, maxima, srcStride, dstStride, OneMultiplier{multiplier}, width, height,        \
                          channels);                                                                               \
    }                                                                                                              \
    void dequantize_pch(const S *src, float *dst, float *maxima, int srcStride, int dstStride,                     \
                        const float *multipliers, int width, int height, int channels)                             \
    {                                                                                                              \
        dequantize_kernel(src, dst, maxima, srcStride, dstStride, multipliers, width, height, channels);           \
    }

NUVRA_DEQUANTIZE_KERNELS(int8_t)
NUVRA_DEQUANTIZE_KERNELS(uint8_t)
NUVRA_DEQUANTIZE_KERNELS(int16_t)
NUVRA_DEQUANTIZE_KERNELS(int32_t)

template <CnnElement T>
void DataBlob<T>::channelInverseScales(float *out) const
    requires(!std::same_as<T, float>)
{
    // Expands group scales into one inverse scale per channel. out must hold channels floats, and
    // only channels covered by a group are written.
    const std::vector<QuantGroup> groups = quant_channel_groups(quant_channel_strategy, channels);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const float r = inverse_scale(value_or(scale, g, 0.0f));
        for (int k = 0; k < groups[g].count; ++k)
            out[groups[g].first + k] = r;
    }
}

template <CnnElement T>
void DataBlob<T>::channelScales(float *out) const
    requires std::same_as<T, int32_t>
{
    const std::vector<QuantGroup> groups = quant_channel_groups(quant_channel_strategy, channels);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // Repeats the same expansion without inversion; requantize_blob uses it to get each
        // channel's source scale.
        const float s = value_or(scale, g, 0.0f);
        for (int k = 0; k < groups[g].count; ++k)
            out[groups[g].first + k] = s;
    }
}

// Flattens the blob into a 1x1 blob of width*height*channels elements, copying channels elements
// per pixel in row-major order. Only per-tensor blobs are accepted, and scale, bias and maxValue
// are copied unchanged.
template <CnnElement T>
bool DataBlob<T>::blob2vector(DataBlob<T> *dst) const
    requires(!std::same_as<T, uint8_t>)
{
    if (data == nullptr || dst == nullptr) {
        NUVRA_CNN_ERROR(" The input or output data is null.");
        return false;
    }
    if (!is_per_tensor_quant(quant_channel_strategy, channels)) {
        NUVRA_CNN_ERROR("not support pch quant datablob");
        return false;
    }
    if (!dst->create(1, 1, width * height * channels))
        return false;
    dst->scale = scale;
    dst->bias = bias;
    dst->maxValue = maxValue;
    T *to = dst->data;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::memcpy(to, pixel(x, y), std::size_t(channels) * sizeof(T));
            to += channels;
        }
    }
    return true;
}

// Instantiates the constrained members for the element types their requires clauses allow; uint8_t
// has no blob2vector, and float has no scale helpers.
template void DataBlob<int8_t>::channelInverseScales(float *) const;
template void DataBlob<uint8_t>::channelInverseScales(float *) const;
template void DataBlob<int16_t>::channelInverseScales(float *) const;
template void DataBlob<int32_t>::channelInverseScales(float *) const;
template void DataBlob<int32_t>::channelScales(float *) const;
template bool DataBlob<int8_t>::blob2vector(DataBlob<int8_t> *) const;
template bool DataBlob<int16_t>::blob2vector(DataBlob<int16_t> *) const;
template bool DataBlob<int32_t>::blob2vector(DataBlob<int32_t> *) const;
template bool DataBlob<float>::blob2vector(DataBlob<float> *) const;
