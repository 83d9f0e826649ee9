/*
 * Implements pooling and upsampling on interleaved blobs. The operators are adaptive average
 * pooling to one pixel, three max poolings (2x2 stride 2, 3x3 stride 2 padding 1, 5x5 stride 1
 * padding 2), and bilinear and nearest upsampling by a factor. Each operator checks its input,
 * copies it so the output may be the input itself, re-creates the output at its new size and
 * carries scale and bias across. The max poolings share max_pool, which clips each window to the
 * image instead of reading padding. The upsamplers share start_upsampling for sizing and
 * precompute per-axis source tables, with weights in sixteenths for bilinear.
 */
#include "nuvra_cnn/pooling.h"

#include "cnn_numeric.h"
#include "nuvra_cnn/cnn_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace nuvra_cnn_detail;

namespace {

// Window rows or columns of one output position, clipped to the image.
struct Span
{
    int first = 0;
    int end = 0; // one past the last
};

// For every channel, the largest element of the window's pixels. The
// running maxima start as a copy of the window's first pixel.
template <typename T>
void max_of_window(const DataBlob<T> &in, Span rows, Span cols, T *running, T *out)
{
    const int C = in.channels;
    // max_of_window reads pixel (cols.first, rows.first) unconditionally, so each window must hold
    // at least one pixel; each operator's window lambda gives a non-empty span for every output
    // position its size formula allows.
    std::memcpy(static_cast<void *>(running), in.pixel(cols.first, rows.first), std::size_t(C) * sizeof(T));
    for (int y = rows.first; y < rows.end; ++y) {
        for (int x = cols.first; x < cols.end; ++x) {
            const T *p = in.pixel(x, y);
            for (int c = 0; c < C; ++c) {
                // A strict comparison keeps the earlier element on ties, and for float a NaN met
                // later never replaces the running maximum.
                if (p[c] > running[c])
                    running[c] = p[c];
            }
        }
    }
    std::memcpy(static_cast<void *>(out), running, std::size_t(C) * sizeof(T));
}

// The common walk of the max poolings: `window(o, size)` gives the clipped
// window of output position o along an axis of `size` input pixels.
template <typename T, typename Window>
void max_pool(const DataBlob<T> &in, DataBlob<T> &out, Window window)
{
    // The vector has at least one element, so data() has storage to point at even with zero
    // channels.
    std::vector<T> running(std::size_t(std::max(in.channels, 1)));
    // Column spans are the same for every output row, so they are computed once, while row spans
    // are computed per output row.
    std::vector<Span> cols(std::size_t(out.width));
    for (int x = 0; x < out.width; ++x)
        cols[std::size_t(x)] = window(x, in.width);
    for (int y = 0; y < out.height; ++y) {
        const Span rows = window(y, in.height);
        for (int x = 0; x < out.width; ++x)
            max_of_window(in, rows, cols[std::size_t(x)], running.data(), out.pixel(x, y));
    }
}

// Only scale and bias are copied here; the 5x5 pooling and the upsamplers copy maxValue
// separately.
template <typename T>
void copy_scale_bias(const DataBlob<T> &from, DataBlob<T> &to)
{
    to.scale = from.scale;
    to.bias = from.bias;
}

// One entry of an upsampling table: source index and the two weights in
// sixteenths of the source position and the next one.
struct Tap
{
    // w0 + w1 is 16 in every tap the code builds, including the default and the clamped ones.
    int index = 0;
    int w0 = 16;
    int w1 = 0;
};

Tap tap_from_position(float s, int inputSize)
{
    // For example, s = 2.3 gives x0 = 2 and f = 5 (4.8 rounded), so the tap is {2, 11, 5}; s =
    // 2.98 gives f = 16, which becomes {3, 16, 0}.
    const int x0 = truncate_to_int32(s);
    const int f = round_to_int32(static_cast<float>((s - static_cast<float>(x0)) * 16.0f));
    Tap t = f < 16 ? Tap{x0, 16 - f, f} : Tap{x0 + 1, 16, 0};
    // The positions never pass the last pixel; keep the table inside the
    // image whatever the arithmetic gave.
    if (t.index >= inputSize - 1 && (t.w1 != 0 || t.index > inputSize - 1))
        t = Tap{std::max(inputSize - 1, 0), 16, 0};
    // A negative index falls back to pixel 0 at full weight.
    if (t.index < 0)
        t = Tap{0, 16, 0};
    return t;
}

std::vector<Tap> bilinear_table(int inputSize, int outputSize, float factor, bool alignCorners)
{
    std::vector<Tap> table(std::size_t(std::max(outputSize, 0)));
    for (int i = 0; i < outputSize; ++i) {
        float s = 0.0f;
        // With aligned corners, the first and last outputs land on the first and last input
        // pixels: input 3 and output 5 give s = 0, 0.5, 1, 1.5, 2, so output 1 gets the tap {0, 8,
        // 8}.
        if (alignCorners) {
            // A single output would divide by zero below, so it takes pixel 0 instead.
            if (outputSize == 1) {
                table[std::size_t(i)] = Tap{0, 16, 0};
                continue;
            }
            s = static_cast<float>(inputSize - 1) * static_cast<float>(i) / static_cast<float>(outputSize - 1);
        } else {
            // Otherwise the half-pixel mapping uses factor itself rather than the size ratio, and
            // is clamped to [0, inputSize - 1]. With factor 2, output 0 maps to -0.25, clamped to
            // 0, and output 1 maps to 0.25, giving the tap {0, 12, 4}.
            const float t = static_cast<float>((static_cast<double>(i) + 0.5) / static_cast<double>(factor) - 0.5);
            const float upper =
                static_cast<float>(std::min(static_cast<double>(t), static_cast<double>(inputSize) - 1.0));
            s = std::max(0.0f, upper);
        }
        table[std::size_t(i)] = tap_from_position(s, inputSize);
    }
    return table;
}

std::vector<int> nearest_table(int inputSize, int outputSize)
{
    std::vector<int> table(std::size_t(std::max(outputSize, 0)), 0);
    // Zero or one output pixel maps entirely to source index 0, which also avoids dividing by
    // outputSize - 1 = 0.
    if (outputSize <= 1)
        return table;
    for (int i = 0; i < outputSize; ++i) {
        // The mapping matches aligned corners and ignores the factor: input 2 and output 4 give s
        // = 0, 1/3, 2/3 and 1 before rounding and clamping.
        const float s =
            static_cast<float>(i) * static_cast<float>(inputSize - 1) / static_cast<float>(outputSize - 1);
        table[std::size_t(i)] = std::clamp(round_to_int32(s), 0, std::max(inputSize - 1, 0));
    }
    return table;
}

// The checks and output creation shared by the upsamplers. The output size
// goes through the library's float-to-int helper, so a factor that is not a
// finite non-negative number gives a size that create refuses.
template <typename T>
bool start_upsampling(const DataBlob<T> &in, DataBlob<T> &out, float factor, int &outW, int &outH)
{
    // For example, width 3 and factor 1.5 give 4.5, which is floored to 4.
    outW = truncate_to_int32(std::floor(static_cast<float>(in.width) * factor));
    outH = truncate_to_int32(std::floor(static_cast<float>(in.height) * factor));
    if (!out.create(outW, outH, in.channels))
        return false;
    copy_scale_bias(in, out);
    // The input's maxValue still holds for the output, because both upsamplers only copy pixels or
    // take weighted averages with weights totalling one.
    out.maxValue = in.maxValue;
    return true;
}

} // namespace

template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t>
bool adaptive_avgpooling_c(const DataBlob<T> &input, DataBlob<T> &output)
{
    if (input.data == nullptr) {
        NUVRA_CNN_ERROR("The input data is null.");
        return false;
    }
    const int W = input.width;
    const int H = input.height;
    // Zero or negative sizes are rejected here, before count is used as a divisor below.
    if (W <= 0 || H <= 0) {
        NUVRA_CNN_ERROR("The size of the input is not correct. (%d,%d).", W, H);
        return false;
    }
    // Holds the input's block, should the output be the input itself.
    const DataBlob<T> in = input;
    const int C = in.channels;
    if (!output.create(1, 1, C))
        return false;
    // Scale and bias carry over unchanged, and maxValue is not set here.
    copy_scale_bias(in, output);

    // Each channel's total is an int32 accumulated with wrap_add rather than a widened sum.
    std::vector<int32_t> sums(std::size_t(std::max(C, 0)), 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const T *p = in.pixel(x, y);
            for (int c = 0; c < C; ++c)
                sums[std::size_t(c)] = wrap_add(sums[std::size_t(c)], int32_t(p[c]));
        }
    }
    // The division is done in int64 and truncates toward zero, so a total of -7 over 2 pixels
    // gives -3; the quotient is then narrowed to T through uint32.
    const int64_t count = int64_t(W) * int64_t(H);
    for (int c = 0; c < C; ++c)
        output.data[c] = static_cast<T>(static_cast<uint32_t>(int64_t(sums[std::size_t(c)]) / count));
    return true;
}

template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, uint8_t> || std::same_as<T, int16_t>
    || std::same_as<T, float>
bool maxpooling2x2s2_c(const DataBlob<T> &input, DataBlob<T> &output)
{
    if (input.data == nullptr) {
        NUVRA_CNN_ERROR("The input data is null.");
        return false;
    }
    // This formula equals floor(W / 2): widths 4 and 5 both give two windows, [0,2) and [2,4), so
    // an odd last column is dropped, and width 1 gives 0, which is rejected.
    const int outW = truncate_to_int32(std::ceil((static_cast<float>(input.width) - 3.0f) * 0.5f)) + 1;
    const int outH = truncate_to_int32(std::ceil((static_cast<float>(input.height) - 3.0f) * 0.5f)) + 1;
    if (outW <= 0 || outH <= 0) {
        NUVRA_CNN_ERROR("The size of the output is not correct. (%d,%d).", outW, outH);
        return false;
    }
    const DataBlob<T> in = input;
    if (!output.create(outW, outH, in.channels))
        return false;
    copy_scale_bias(in, output);
    max_pool(in, output, [](int o, int size) { return Span{2 * o, std::min(2 * o + 2, size)}; });
    return true;
}

template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t>
bool maxpooling3x3s2p1_c(const DataBlob<T> &input, DataBlob<T> &output)
{
    if (input.data == nullptr) {
        NUVRA_CNN_ERROR("The input data is null.");
        return false;
    }
    // This is floor((W + 1) / 2): width 5 gives 3 outputs with windows [0,2), [1,4) and [3,5), and
    // the padding column is never read, so it contributes no element rather than a zero.
    const int outW = truncate_to_int32(std::floor((static_cast<float>(input.width) + 1.0f) * 0.5f));
    const int outH = truncate_to_int32(std::floor((static_cast<float>(input.height) + 1.0f) * 0.5f));
    if (outW <= 0 || outH <= 0) {
        NUVRA_CNN_ERROR("The size of the output is not correct. (%d,%d).", outW, outH);
        return false;
    }
    const DataBlob<T> in = input;
    if (!output.create(outW, outH, in.channels))
        return false;
    copy_scale_bias(in, output);
    max_pool(in, output, [](int o, int size) { return Span{std::max(2 * o - 1, 0), std::min(2 * o + 2, size)}; });
    return true;
}

template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t> || std::same_as<T, float>
bool maxpooling5x5s1p2_c(const DataBlob<T> &input, DataBlob<T> &output)
{
    if (input.data == nullptr) {
        NUVRA_CNN_ERROR("The input data is null.");
        return false;
    }
    if (input.width <= 0 || input.height <= 0) {
        NUVRA_CNN_ERROR("The size of the output is not correct. (%d,%d).", input.width, input.height);
        return false;
    }
    const DataBlob<T> in = input;
    if (!output.create(in.width, in.height, in.channels))
        return false;
    copy_scale_bias(in, output);
    // Unlike the two strided max poolings, this one keeps the input's maxValue.
    output.maxValue = in.maxValue;
    // The output has the input's size, and border outputs pool fewer pixels because their windows
    // are clipped.
    max_pool(in, output, [](int o, int size) { return Span{std::max(o - 2, 0), std::min(o + 3, size)}; });
    return true;
}

template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t>
bool adaptive_avgpooling(const DataBlob<T> &input, DataBlob<T> &output)
{
    // Forwards to the portable version; that result is not passed on, and the return is always
    // true.
    adaptive_avgpooling_c(input, output);
    return true;
}

template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t>
bool maxpooling5x5s1p2(const DataBlob<T> &input, DataBlob<T> &output)
{
    // Forwards to maxpooling5x5s1p2_c in the same way as adaptive_avgpooling.
    maxpooling5x5s1p2_c(input, output);
    return true;
}

template <typename T>
    requires std::same_as<T, uint8_t>
bool maxpooling2x2s2(const DataBlob<T> &input, DataBlob<T> &output)
{
    // Only uint8_t is accepted here; it is forwarded to maxpooling2x2s2_c, and the return is
    // always true.
    maxpooling2x2s2_c(input, output);
    return true;
}

template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t> || std::same_as<T, float>
int upsample_bilinear(const DataBlob<T> *input, DataBlob<T> *output, float factor, bool align_corners)
{
    if (input == nullptr || output == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return -1;
    }
    if (input->data == nullptr) {
        NUVRA_CNN_ERROR("The input data is null.");
        return -1;
    }
    // The input is held by copy, as in adaptive_avgpooling_c, so output may be the same blob as
    // input.
    const DataBlob<T> in = *input;
    int outW = 0;
    int outH = 0;
    if (!start_upsampling(in, *output, factor, outW, outH))
        return -1;
    // Columns map along the width and rows along the height, and both tables use the same factor
    // and corner mode.
    const std::vector<Tap> columns = bilinear_table(in.width, outW, factor, align_corners);
    const std::vector<Tap> rows = bilinear_table(in.height, outH, factor, align_corners);
    const int C = in.channels;

    for (int y = 0; y < outH; ++y) {
        const Tap &r = rows[std::size_t(y)];
        for (int x = 0; x < outW; ++x) {
            const Tap &col = columns[std::size_t(x)];
            // A term whose weight is 0 is skipped, so no pixel beyond the
            // last column or row is ever read.
            const int weights[4] = {col.w0 * r.w0, col.w1 * r.w0, col.w0 * r.w1, col.w1 * r.w1};
            const T *src[4] = {in.pixel(col.index, r.index), nullptr, nullptr, nullptr};
            if (weights[1] != 0)
                src[1] = in.pixel(col.index + 1, r.index);
            if (weights[2] != 0)
                src[2] = in.pixel(col.index, r.index + 1);
            if (weights[3] != 0)
                src[3] = in.pixel(col.index + 1, r.index + 1);
            T *out = output->pixel(x, y);
            for (int c = 0; c < C; ++c) {
                if constexpr (std::is_same_v<T, float>) {
                    float sum = 0.0f;
                    for (int k = 0; k < 4; ++k) {
                        if (weights[k] != 0)
                            sum += static_cast<float>(weights[k]) * src[k][c];
                    }
                    // Multiplying by 0.00390625, which is 1/256, divides out the total weight.
                    out[c] = sum * 0.00390625f;
                } else {
                    int32_t sum = 0;
                    for (int k = 0; k < 4; ++k) {
                        if (weights[k] != 0)
                            sum += weights[k] * int32_t(src[k][c]);
                    }
                    // For example, column tap {0, 12, 4} with row tap {0, 16, 0} gives weights 192
                    // and 64, so pixels 10 and 20 sum to 3200, which the shift by 8 turns into 12.
                    // The result stays within T's range because the weights total 256.
                    out[c] = static_cast<T>(sum >> 8);
                }
            }
        }
    }
    return 0;
}

template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t> || std::same_as<T, float>
int upsample_nearest(const DataBlob<T> *input, DataBlob<T> *output, float factor)
{
    if (input == nullptr || output == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return -1;
    }
    if (input->data == nullptr) {
        NUVRA_CNN_ERROR("The input data is null.");
        return -1;
    }
    const DataBlob<T> in = *input;
    int outW = 0;
    int outH = 0;
    if (!start_upsampling(in, *output, factor, outW, outH))
        return -1;
    const std::vector<int> columns = nearest_table(in.width, outW);
    const std::vector<int> rows = nearest_table(in.height, outH);
    // Each output pixel receives a memcpy from its source pixel of this length, which is the
    // smaller of the two blobs' pixelStride values.
    const std::size_t run = std::size_t(std::min(in.pixelStride, output->pixelStride));
    for (int y = 0; y < outH; ++y) {
        const int sourceRow = rows[std::size_t(y)];
        for (int x = 0; x < outW; ++x)
            std::memcpy(static_cast<void *>(output->pixel(x, y)), in.pixel(columns[std::size_t(x)], sourceRow), run);
    }
    return 0;
}

// These lines instantiate each operator for exactly the element types its requires clause accepts.
template bool adaptive_avgpooling_c<int8_t>(const DataBlob<int8_t> &, DataBlob<int8_t> &);
template bool adaptive_avgpooling_c<int16_t>(const DataBlob<int16_t> &, DataBlob<int16_t> &);
template bool maxpooling2x2s2_c<int8_t>(const DataBlob<int8_t> &, DataBlob<int8_t> &);
template bool maxpooling2x2s2_c<uint8_t>(const DataBlob<uint8_t> &, DataBlob<uint8_t> &);
template bool maxpooling2x2s2_c<int16_t>(const DataBlob<int16_t> &, DataBlob<int16_t> &);
template bool maxpooling2x2s2_c<float>(const DataBlob<float> &, DataBlob<float> &);
template bool maxpooling3x3s2p1_c<int8_t>(const DataBlob<int8_t> &, DataBlob<int8_t> &);
template bool maxpooling3x3s2p1_c<int16_t>(const DataBlob<int16_t> &, DataBlob<int16_t> &);
template bool maxpooling5x5s1p2_c<int8_t>(const DataBlob<int8_t> &, DataBlob<int8_t> &);
template bool maxpooling5x5s1p2_c<int16_t>(const DataBlob<int16_t> &, DataBlob<int16_t> &);
template bool maxpooling5x5s1p2_c<float>(const DataBlob<float> &, DataBlob<float> &);
template bool adaptive_avgpooling<int8_t>(const DataBlob<int8_t> &, DataBlob<int8_t> &);
template bool adaptive_avgpooling<int16_t>(const DataBlob<int16_t> &, DataBlob<int16_t> &);
template bool maxpooling5x5s1p2<int8_t>(const DataBlob<int8_t> &, DataBlob<int8_t> &);
template bool maxpooling5x5s1p2<int16_t>(const DataBlob<int16_t> &, DataBlob<int16_t> &);
template bool maxpooling2x2s2<uint8_t>(const DataBlob<uint8_t> &, DataBlob<uint8_t> &);
template int upsample_bilinear<int8_t>(const DataBlob<int8_t> *, DataBlob<int8_t> *, float, bool);
template int upsample_bilinear<int16_t>(const DataBlob<int16_t> *, DataBlob<int16_t> *, float, bool);
template int upsample_bilinear<float>(const DataBlob<float> *, DataBlob<float> *, float, bool);
template int upsample_nearest<int8_t>(const DataBlob<int8_t> *, DataBlob<int8_t> *, float);
template int upsample_nearest<int16_t>(const DataBlob<int16_t> *, DataBlob<int16_t> *, float);
template int upsample_nearest<float>(const DataBlob<float> *, DataBlob<float> *, float);
