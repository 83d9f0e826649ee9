/*
 * Adds two blobs element by element, optionally clamping negatives to zero, for int8, uint8, int16
 * and float elements. Each public function first checks the shapes with inputs_fit. add then
 * copies both inputs and picks a path: float sums directly; integers either go through a
 * per-tensor path that rescales both inputs into one shared output scale, or through a per-group
 * path that forms real sums in a float blob and converts them into out. Channels of a beyond b's
 * count take a's value alone. Each path records the output's maximum magnitudes on out.
 */
#include "nuvra_cnn/eltwise.h"

#include "cnn_numeric.h"
#include "nuvra_cnn/cnn_error.h"
#include "nuvra_cnn/data_convert.h"

#include <algorithm>
#include <cmath>

using namespace nuvra_cnn_detail;

namespace {

// b is read at its own width and pixel stride for a's pixels and channels
// below its own count: it must cover a's width and height and have no more
// channels than a.
template <typename T>
bool inputs_fit(const DataBlob<T> &a, const DataBlob<T> &b)
{
    // A 4x4x8 a with a 4x4x3 b fits, with channels 3 to 7 taking a alone; a 3x4x8 b does not fit.
    return a.data != nullptr && b.data != nullptr && b.width >= a.width && b.height >= a.height
        && b.channels <= a.channels;
}

template <typename T>
T store_sum(float y)
{
    // The truncated int32 is narrowed through uint32, so a sum beyond T's range keeps its low bits
    // instead of saturating; for int8_t, 130 becomes -126.
    return static_cast<T>(static_cast<uint32_t>(truncate_to_int32(y)));
}

template <typename T, bool Relu>
void add_integer_per_tensor(const DataBlob<T> &a, const DataBlob<T> &b, DataBlob<T> &out)
{
    // Algebraically f is sa*sb/(sa+sb), with K cancelling, and ma + mb = 1. For example, sa = 2
    // and sb = 6 give f = 1.5, ma = 0.75 and mb = 0.25, so a stored 8 and a stored 12 sum to
    // 8*0.75 + 12*0.25 = 9.
    const float K = quant_range_v<T>;
    // Only the first scale of each input is used; value_or is given 0.0f as its fallback.
    const float sa = value_or(a.scale, 0, 0.0f);
    const float sb = value_or(b.scale, 0, 0.0f);
    const float f = K / ((K / sb) + (K / sa));
    const float ma = f / sa;
    const float mb = f / sb;
    // If create fails, out gets neither the new scale nor the new maxValue.
    if (!out.create(a.width, a.height, a.channels))
        return;
    out.scale.assign(1, f);
    out.bias.assign(1, round_to_int32(f));

    const int Cb = b.channels;
    T largest = T(0);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const T *pa = a.pixel(x, y);
            const T *pb = b.pixel(x, y);
            T *po = out.pixel(x, y);
            for (int c = 0; c < a.channels; ++c) {
                const float sum = c < Cb ? static_cast<float>(pb[c]) * mb + static_cast<float>(pa[c]) * ma
                                         : static_cast<float>(pa[c]) * ma;
                // The 0.499 offset is added before conversion, just as the per-group path adds it
                // to the real sums.
                T v = store_sum<T>(sum + 0.499f);
                if constexpr (Relu) {
                    // A uint8_t value is never negative, so ReLU has nothing to clamp for that
                    // type; with ReLU on, maxValue is not assigned here at all.
                    if constexpr (!std::is_same_v<T, uint8_t>) {
                        if (v < 0)
                            v = 0;
                    }
                } else {
                    // magnitude and magnitude_greater decide the tracked maximum, which becomes
                    // the only entry of maxValue.
                    const T m = magnitude(v);
                    if (magnitude_greater(m, largest))
                        largest = m;
                }
                po[c] = v;
            }
        }
    }
    if constexpr (!Relu)
        out.maxValue.assign(1, largest);
}

// Per-group inputs or output: the sums are formed in real values and then
// quantised per tensor.
template <typename T, bool Relu>
void add_integer_per_group(const DataBlob<T> &a, const DataBlob<T> &b, DataBlob<T> &out)
{
    // channelInverseScales fills one factor per channel, and multiplying a stored value by that
    // factor gives the real value that is summed.
    std::vector<float> ra(std::size_t(a.channels), 0.0f);
    std::vector<float> rb(std::size_t(b.channels), 0.0f);
    a.channelInverseScales(ra.data());
    b.channelInverseScales(rb.data());

    DataBlob<float> sums;
    // If sums cannot be created, out is left untouched, because nothing has written to it yet.
    if (!sums.create(a.width, a.height, a.channels))
        return;
    std::vector<float> largest(std::size_t(a.channels), 0.0f);
    const int Cb = b.channels;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const T *pa = a.pixel(x, y);
            const T *pb = b.pixel(x, y);
            float *ps = sums.pixel(x, y);
            for (int c = 0; c < a.channels; ++c) {
                const std::size_t i = std::size_t(c);
                const float real = c < Cb ? static_cast<float>(pa[c]) * ra[i] + static_cast<float>(pb[c]) * rb[i]
                                          : static_cast<float>(pa[c]) * ra[i];
                float t = real + 0.499f;
                // ReLU is applied after the 0.499 offset, so a real sum of -0.3 is kept as 0.199
                // and only sums below -0.499 become 0.
                if (Relu && t < 0.0f)
                    t = 0.0f;
                ps[c] = t;
                if (std::fabs(t) > largest[i])
                    largest[i] = std::fabs(t);
            }
        }
    }
    // The per-channel maxima and the overall maximum from updateMaxValue are stored on sums before
    // convert_datablob reads sums into out.
    sums.maxValuePerChannel = std::move(largest);
    sums.updateMaxValue();
    convert_datablob(sums, out, {});
}

template <typename T, bool Relu>
void add_integer(const DataBlob<T> &a, const DataBlob<T> &b, DataBlob<T> &out)
{
    // out's channels as they stand before it is re-created.
    const bool perTensor = is_per_tensor_quant(a.quant_channel_strategy, a.channels)
        && is_per_tensor_quant(b.quant_channel_strategy, b.channels)
        && is_per_tensor_quant(out.quant_channel_strategy, out.channels);
    // A per-group strategy on any one of the three blobs sends every channel down the per-group
    // path.
    if (perTensor)
        add_integer_per_tensor<T, Relu>(a, b, out);
    else
        add_integer_per_group<T, Relu>(a, b, out);
}

template <bool Relu>
void add_float(const DataBlob<float> &a, const DataBlob<float> &b, DataBlob<float> &out)
{
    // As in the integer path, out's strategy is read before create; here it only decides how the
    // maxima are stored, and no scale is set.
    const bool perTensor = is_per_tensor_quant(out.quant_channel_strategy, out.channels);
    if (!out.create(a.width, a.height, a.channels))
        return;
    std::vector<float> largest(std::size_t(a.channels), 0.0f);
    const int Cb = b.channels;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const float *pa = a.pixel(x, y);
            const float *pb = b.pixel(x, y);
            float *po = out.pixel(x, y);
            for (int c = 0; c < a.channels; ++c) {
                // Channels past b's count copy a's value.
                float v = c < Cb ? pa[c] + pb[c] : pa[c];
                if (Relu)
                    v = v > 0.0f ? v : 0.0f;
                po[c] = v;
                if (std::fabs(v) > largest[std::size_t(c)])
                    largest[std::size_t(c)] = std::fabs(v);
            }
        }
    }
    // Per tensor, the single maxValue is the largest channel maximum, so channel maxima 2.5 and
    // 4.0 give 4.0.
    if (perTensor) {
        float m = 0.0f;
        for (float v : largest)
            m = std::max(m, v);
        out.maxValue.assign(1, m);
    } else {
        out.maxValuePerChannel = std::move(largest);
        out.updateMaxValue();
    }
}

// The inputs are held by copies (sharing their blocks), so that out may be
// one of them without losing its elements when it is re-created.
template <typename T, bool Relu>
void add(const DataBlob<T> &a, const DataBlob<T> &b, DataBlob<T> &out)
{
    const DataBlob<T> A = a;
    const DataBlob<T> B = b;
    if constexpr (std::is_same_v<T, float>)
        add_float<Relu>(A, B, out);
    else
        add_integer<T, Relu>(A, B, out);
}

} // namespace

// Each expansion defines one overload; a misfit is reported with both shapes and returns -1, and
// otherwise the result is 0.
#define NUVRA_ELTWISE(NAME, T, RELU)                                                                               \
    int NAME(const DataBlob<T> &a, const DataBlob<T> &b, DataBlob<T> &out)                                         \
    {                                                                                                              \
        if (!inputs_fit(a, b)) {                                                                                   \
            NUVRA_CNN_ERROR("The inputs do not fit: (%d, %d, %d) and (%d, %d, %d)", a.width, a.height, a.channels, \
                            b.width, b.height, b.channels);                                                        \
            return -1;                                                                                             \
        }                                                                                                          \
        add<T, RELU>(a, b, out);                                                                                   \
        return 0;                                                                                                  \
    }

// Overloads exist only for int8_t, uint8_t, int16_t and float, each with and without ReLU; there
// is no int32_t overload.
NUVRA_ELTWISE(eltwise_add, int8_t, false)
NUVRA_ELTWISE(eltwise_add, uint8_t, false)
NUVRA_ELTWISE(eltwise_add, int16_t, false)
NUVRA_ELTWISE(eltwise_add, float, false)
NUVRA_ELTWISE(eltwise_add_relu, int8_t, true)
NUVRA_ELTWISE(eltwise_add_relu, uint8_t, true)
NUVRA_ELTWISE(eltwise_add_relu, int16_t, true)
NUVRA_ELTWISE(eltwise_add_relu, float, true)
