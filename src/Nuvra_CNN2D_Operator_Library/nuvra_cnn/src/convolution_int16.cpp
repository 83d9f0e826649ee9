/*
 * Runs int16 convolutions and fully connected layers into int32 accumulators, and optionally
 * activates and converts the result. convolutionInt16 checks the filters against the input and
 * classifies the layer as dense, group-of-four or depthwise from group_num and the channel count.
 * It then sizes the output and dispatches to a kernel; the dense kernels here share
 * dense_convolution. dense_convolution and LinearInt16 first call convolution_quant_setup, which
 * splits the input's quant groups into per-unit scales and biases through
 * channel_scale_bias_decomposition, writes the output's scale, bias and strategy, and returns the
 * constant each output channel starts from. The activation wrappers convolve into a temporary
 * int32 blob and then hand it to the activation and conversion routines.
 */
#include "nuvra_cnn/convolution_int16.h"

#include "cnn_numeric.h"
#include "conv_window.h"
#include "int16_simd.h"
#include "nuvra_cnn/cnn_error.h"
#include "nuvra_cnn/data_convert.h"

#include <algorithm>

using namespace nuvra_cnn_detail;

// Splits the channels into n = channels / unit units and gives each unit the scale and bias of the
// quant group that holds it, or returns -1 when a group does not split into whole units. Missing
// scale or bias entries read as 0. Example: 8 channels, unit 2 and strategy {-4} give d = 2 and n
// = 4, so units 0 and 1 take scale[0] and units 2 and 3 take scale[1].
template <CnnElement T>
int DataBlob<T>::channel_scale_bias_decomposition(int unit, std::vector<float> &unitScales,
                                                  std::vector<int32_t> &unitBiases) const
{
    // A unit of 0 or less never decomposes and falls through to the error, which reports the whole
    // channel count.
    const int n = unit > 0 ? channels / unit : 0;
    int groupChannel = channels;
    if (unit > 0) {
        if (quant_channel_strategy.empty()) {
            // No strategy means one group of all channels, so every unit shares scale[0] and
            // bias[0].
            if (channels >= unit && channels % unit == 0) {
                unitScales.assign(std::size_t(n), value_or(scale, 0, 0.0f));
                unitBiases.assign(std::size_t(n), value_or(bias, 0, 0));
                return n;
            }
        } else if (quant_channel_strategy[0] < 0) {
            const int64_t u = -int64_t(quant_channel_strategy[0]);
            groupChannel = int(u);
            if (u >= unit && u % unit == 0) {
                const int64_t d = u / unit;
                unitScales.resize(std::size_t(n));
                unitBiases.resize(std::size_t(n));
                for (int j = 0; j < n; ++j) {
                    unitScales[std::size_t(j)] = value_or(scale, std::size_t(j / d), 0.0f);
                    unitBiases[std::size_t(j)] = value_or(bias, std::size_t(j / d), 0);
                }
                return n;
            }
        } else {
            // Explicit group sizes must each be a whole number of units. Units are appended to the
            // vectors, so callers pass them in empty.
            for (std::size_t g = 0; g < quant_channel_strategy.size(); ++g) {
                const int32_t size = quant_channel_strategy[g];
                if (size < unit || size % unit != 0) {
                    NUVRA_CNN_ERROR("in feature group_channel:%d, channel_unit:%d, cannot decomposition", size, unit);
                    return -1;
                }
                unitScales.insert(unitScales.end(), std::size_t(size / unit), value_or(scale, g, 0.0f));
                unitBiases.insert(unitBiases.end(), std::size_t(size / unit), value_or(bias, g, 0));
            }
            return n;
        }
    }
    NUVRA_CNN_ERROR("in feature group_channel:%d, channel_unit:%d, cannot decomposition", groupChannel, unit);
    return -1;
}

// Instantiates the member for the five element types listed below.
#define NUVRA_DECOMPOSITION(T)                                                                                     \
    template int DataBlob<T>::channel_scale_bias_decomposition(int, std::vector<float> &, std::vector<int32_t> &)  \
        const;
NUVRA_DECOMPOSITION(int8_t)
NUVRA_DECOMPOSITION(uint8_t)
NUVRA_DECOMPOSITION(int16_t)
NUVRA_DECOMPOSITION(int32_t)
NUVRA_DECOMPOSITION(float)
#undef NUVRA_DECOMPOSITION

int convolution_quant_setup(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output,
                            std::vector<int32_t> &offsets)
{
    // Fills the output's quant fields and `offsets`, the per-output-channel constant each
    // accumulator starts from. It returns 0, or -1 when the input's groups cannot be split into
    // units. The unit size comes from filters[0]'s channel count alone.
    const int filterChannels = layer.filters.empty() ? 0 : layer.filters[0]->channels;
    // A dense layer's unit is the whole input, a grouped-by-four layer's four
    // channels, a depthwise layer's one channel.
    const int unit = layer.group_num != 0 ? filterChannels / layer.group_num : 0;
    std::vector<float> unitScales;
    std::vector<int32_t> unitBiases;
    const int n = input.channel_scale_bias_decomposition(unit, unitScales, unitBiases);
    if (n == -1)
        return -1;

    // Output channel k = j * F + i belongs to filter i and unit j.
    const std::size_t F = layer.filters.size();
    // units is n clamped to zero or more for the size arithmetic below.
    const std::size_t units = std::size_t(std::max(n, 0));
    const std::size_t outChannels = std::size_t(std::max(output.channels, 0));
    // The size covers every output channel and every j * F + i written below, whichever is larger,
    // and entries not written stay 0. Example: F = 2 filters and 3 units give k = 0 .. 5, with
    // filter 1 of unit 2 at k = 2 * 2 + 1 = 5.
    offsets.assign(std::max(outChannels, F * units), 0);
    // Per channel, output channel k gets filter i's j-th scale times unit j's scale and bias
    // round(scale), and the strategy {-1} marks groups of one channel. A k past the output's
    // channels gets only an offset.
    if (layer.perchannel_quant_flag) {
        output.scale.assign(outChannels, 0.0f);
        output.bias.assign(outChannels, 0);
        for (std::size_t i = 0; i < F; ++i) {
            const DataBlob<int16_t> &filter = *layer.filters[i];
            for (std::size_t j = 0; j < units; ++j) {
                const std::size_t k = j * F + i;
                const float s = value_or(filter.scale, j, 0.0f) * value_or(unitScales, j, 0.0f);
                if (k < outChannels) {
                    output.scale[k] = s;
                    output.bias[k] = round_to_int32(s);
                }
                // The offset is the wrapped product of the filter's j-th bias and the unit's bias.
                offsets[k] = wrap_mul(value_or(filter.bias, j, 0), value_or(unitBiases, j, 0));
            }
        }
        output.quant_channel_strategy.assign(1, -1);
    } else {
        const float s = value_or(unitScales, 0, 0.0f)
            * (layer.filters.empty() ? 0.0f : value_or(layer.filters[0]->scale, 0, 0.0f));
        output.scale.assign(1, s);
        output.bias.assign(1, round_to_int32(s));
        for (std::size_t i = 0; i < F; ++i) {
            const DataBlob<int16_t> &filter = *layer.filters[i];
            for (std::size_t j = 0; j < units; ++j)
                offsets[j * F + i] = wrap_mul(value_or(unitBiases, j, 0), value_or(filter.bias, j, 0));
        }
        output.quant_channel_strategy.clear();
    }
    return 0;
}

namespace {

// Adds four filters' sums to output elements k0 .. k3 of one pixel.
inline void add_sums(int32_t *out, const int *k, int count, const int32_t *sums)
{
    // Only the first count entries are used, so the padded filter slots of a short batch add
    // nothing.
    for (int f = 0; f < count; ++f)
        out[k[f]] = wrap_add(out[k[f]], sums[f]);
}

#if defined(__SSE2__)

// Lane sums of four accumulators, one total per accumulator.
inline __m128i combine4(__m128i a, __m128i b, __m128i c, __m128i d)
{
    // ab holds (a0+a2, b0+b2, a1+a3, b1+b3) and cd the same for c and d. The 64-bit unpacks line
    // up the halves, so the final add gives (sum of a, sum of b, sum of c, sum of d).
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

inline void add_sums(int32_t *out, const int *k, int count, __m128i sums)
{
    // Active indices rise strictly, so k[3] == k[0] + 3 means four consecutive outputs, and one
    // unaligned load, add and store covers them; the vector add wraps like wrap_add. Any other
    // case goes through the scalar add.
    if (count == 4 && k[3] == k[0] + 3) {
        auto *p = reinterpret_cast<__m128i *>(out + k[0]);
        _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), sums));
        return;
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), sums);
    add_sums(out, k, count, lanes);
}

#endif

// One output value per (pixel, filter) of a dense layer: the window's rows
// are clipped to the input, and each clipped row is one contiguous run of
// pixel runs in input and filter alike. Four filters share each input load,
// and two neighbouring pixels with the same window shape share each filter
// load.
bool dense_convolution(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output,
                       int kernelSize)
{
    // Each output pixel starts from these offsets, which are all that an all-zero filter
    // contributes.
    std::vector<int32_t> offsets;
    if (convolution_quant_setup(input, layer, output, offsets) != 0)
        return false;

    const int E = input.pixelElements();
    const int outChannels = output.channels;
    const int stride = layer.stride;
    const int pad = layer.pad;
    // Distance in input elements between the windows of output pixels x and x + 1 on one row.
    const std::ptrdiff_t pixelStep = std::ptrdiff_t(stride) * E;

    // Filters that need multiply-adds; a flagged all-zero filter gives its
    // offset alone.
    std::vector<int> active;
    // Filter k yields output channel k, so the layer needs a filter for each output channel.
    for (int k = 0; k < outChannels; ++k) {
        if (!layer.filters[std::size_t(k)]->all_zero_flag)
            active.push_back(k);
    }
    // Column windows depend only on x, so they are computed once, and row windows once per output
    // row. Example: kernel 3, stride 1 and pad 1 at y = 0 give start -1, first 0 and tap 1, so the
    // clipped top kernel row is skipped.
    const std::vector<WindowSpan> columns = window_spans(output.width, input.width, kernelSize, stride, pad);

    for (int y = 0; y < output.height; ++y) {
        const WindowSpan rows = window_span(y, input.height, kernelSize, stride, pad);
        // Every output pixel of the row is set to the offsets before any sums are added.
        for (int x = 0; x < output.width; ++x)
            std::copy(offsets.begin(), offsets.begin() + outChannels, output.pixel(x, y));

        for (std::size_t a = 0; a < active.size(); a += 4) {
            // A last batch of fewer than four filters repeats its last filter in the spare slots,
            // so all four loads stay valid. With six active filters the second batch is
            // {active[4], active[5], active[5], active[5]} with count 2, and only two sums are
            // added.
            const int count = int(std::min<std::size_t>(4, active.size() - a));
            int k[4];
            const int16_t *filter[4];
            for (int f = 0; f < 4; ++f) {
                k[f] = active[a + std::size_t(std::min(f, count - 1))];
                filter[f] = layer.filters[std::size_t(k[f])]->data;
            }
            for (int x = 0; x < output.width;) {
                const WindowSpan &cols = columns[std::size_t(x)];
                const std::ptrdiff_t runLength = std::ptrdiff_t(cols.count) * E;
#if defined(__SSE2__)
                // Pixel x + 1 can share the filter loads only when its window has the same clipped
                // width and first tap, and so the same filter columns. Its window starts pixelStep
                // further along the same input row.
                const bool pair = x + 1 < output.width && columns[std::size_t(x) + 1].count == cols.count
                    && columns[std::size_t(x) + 1].tap == cols.tap;
                if (pair) {
                    __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0;
                    __m128i b0 = a0, b1 = a0, b2 = a0, b3 = a0;
                    for (int r = 0; r < rows.count; ++r) {
                        const int16_t *in0 = input.pixel(cols.first, rows.first + r);
                        const int16_t *in1 = in0 + pixelStep;
                        // Filter offset of the first tap inside the window on kernel row rows.tap
                        // + r, for a kernel stored row by row with kernelSize taps per row and E
                        // elements per tap. Example: a 3x3 with its top row clipped (rows.tap =
                        // 1), r = 0 and cols.tap = 0 gives (1 * 3 + 0) * E = 3E.
                        const std::ptrdiff_t f0 = (std::ptrdiff_t(rows.tap + r) * kernelSize + cols.tap) * E;
                        const int16_t *w0 = filter[0] + f0;
                        const int16_t *w1 = filter[1] + f0;
                        const int16_t *w2 = filter[2] + f0;
                        const int16_t *w3 = filter[3] + f0;
                        // _mm_madd_epi16 multiplies eight int16 pairs and adds neighbouring
                        // products into four int32 lanes. The accumulators add with wrap-around,
                        // and each filter's total is the lane sum that combine4 forms.
                        for (std::ptrdiff_t i = 0; i < runLength; i += 8) {
                            const __m128i v0 = load8(in0 + i);
                            const __m128i v1 = load8(in1 + i);
                            __m128i w = load8(w0 + i);
                            a0 = _mm_add_epi32(a0, _mm_madd_epi16(v0, w));
                            b0 = _mm_add_epi32(b0, _mm_madd_epi16(v1, w));
                            w = load8(w1 + i);
                            a1 = _mm_add_epi32(a1, _mm_madd_epi16(v0, w));
                            b1 = _mm_add_epi32(b1, _mm_madd_epi16(v1, w));
                            w = load8(w2 + i);
                            a2 = _mm_add_epi32(a2, _mm_madd_epi16(v0, w));
                            b2 = _mm_add_epi32(b2, _mm_madd_epi16(v1, w));
                            w = load8(w3 + i);
                            a3 = _mm_add_epi32(a3, _mm_madd_epi16(v0, w));
                            b3 = _mm_add_epi32(b3, _mm_madd_epi16(v1, w));
                        }
                    }
                    add_sums(output.pixel(x, y), k, count, combine4(a0, a1, a2, a3));
                    add_sums(output.pixel(x + 1, y), k, count, combine4(b0, b1, b2, b3));
                    // Both pixels are done, so x advances by two.
                    x += 2;
                    continue;
                }
                // A single pixel takes the same four-filter accumulation without a partner.
                __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0;
                for (int r = 0; r < rows.count; ++r) {
                    const int16_t *in = input.pixel(cols.first, rows.first + r);
                    const std::ptrdiff_t f0 = (std::ptrdiff_t(rows.tap + r) * kernelSize + cols.tap) * E;
                    for (std::ptrdiff_t i = 0; i < runLength; i += 8) {
                        const __m128i v = load8(in + i);
                        a0 = _mm_add_epi32(a0, _mm_madd_epi16(v, load8(filter[0] + f0 + i)));
                        a1 = _mm_add_epi32(a1, _mm_madd_epi16(v, load8(filter[1] + f0 + i)));
                        a2 = _mm_add_epi32(a2, _mm_madd_epi16(v, load8(filter[2] + f0 + i)));
                        a3 = _mm_add_epi32(a3, _mm_madd_epi16(v, load8(filter[3] + f0 + i)));
                    }
                }
                add_sums(output.pixel(x, y), k, count, combine4(a0, a1, a2, a3));
#else
                // Without SSE2 each filter's total is summed in uint32 so that it wraps like the
                // vector path.
                int32_t sums[4];
                for (int f = 0; f < 4; ++f) {
                    uint32_t sum = 0;
                    for (int r = 0; r < rows.count; ++r) {
                        const int16_t *in = input.pixel(cols.first, rows.first + r);
                        const std::ptrdiff_t f0 = (std::ptrdiff_t(rows.tap + r) * kernelSize + cols.tap) * E;
                        sum += uint32_t(dot_run(in, filter[f] + f0, runLength));
                    }
                    sums[f] = int32_t(sum);
                }
                add_sums(output.pixel(x, y), k, count, sums);
#endif
                ++x;
            }
        }
    }
    return true;
}

} // namespace

// The dense kernels differ only in kernel size. convolutionInt16 checks stride and pad and creates
// the output before calling them.
bool convolution1x1Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output)
{
    return dense_convolution(input, layer, output, 1);
}

bool convolution3x3Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output)
{
    return dense_convolution(input, layer, output, 3);
}

bool convolution5x5Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output)
{
    return dense_convolution(input, layer, output, 5);
}

bool convolutionInt16(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output)
{
    // Validates the layer, picks its kind, creates the output and dispatches to the kernel for
    // that filter size and kind.
    if (input.data == nullptr) {
        NUVRA_CNN_ERROR(": The input data is null .");
        return false;
    }
    if (layer.filters.empty()) {
        NUVRA_CNN_ERROR(": There is not filters .");
        return false;
    }
    enum class Kind { Dense, GroupOfFour, Depthwise };
    const int C = input.channels;
    const int G = layer.group_num;
    Kind kind;
    // G == 1 is tested first, so a single group is dense even when C is 4 or 1.
    if (G == 1) {
        kind = Kind::Dense;
    } else if (G > 0 && C == 4 * G) {
        kind = Kind::GroupOfFour;
    } else if (G > 0 && C == G) {
        kind = Kind::Depthwise;
    } else {
        NUVRA_CNN_ERROR("group num :%d, input chnnel :%d. not match", G, C);
        return false;
    }
    const int P = layer.filters_per_group;
    // Dense layers give one output per filter, and grouped ones give G * filters_per_group.
    const int outChannels = kind == Kind::Dense ? int(layer.filters.size()) : G * P;
    // The grouped kernels read filters 0 .. filters_per_group - 1, and the
    // depthwise ones produce one output channel per input channel.
    if (kind == Kind::Depthwise && P != 1) {
        NUVRA_CNN_ERROR("group num :%d, input chnnel :%d. not match", G, C);
        return false;
    }
    if (kind == Kind::GroupOfFour && (P < 1 || std::size_t(P) > layer.filters.size())) {
        NUVRA_CNN_ERROR(": There is not filters .");
        return false;
    }

    const DataBlob<int16_t> &first = *layer.filters[0];
    // Every filter must match filters[0] in size, and filters[0] must have the input's channel
    // count. So a group-of-four filter spans all C channels, and convolution_quant_setup takes
    // units of C / G = 4.
    for (std::size_t i = 1; i < layer.filters.size(); ++i) {
        const DataBlob<int16_t> &f = *layer.filters[i];
        if (f.width != first.width || f.height != first.height || f.channels != first.channels) {
            NUVRA_CNN_ERROR(": The filters must be the same size.");
            return false;
        }
    }
    if (first.channels != C) {
        NUVRA_CNN_ERROR(":The number of channels of filters must be the same with the input data. %d vs %d",
                        first.channels, C);
        return false;
    }

    const int kw = first.width;
    const int kh = first.height;
    const int W = input.width;
    const int H = input.height;
    const int stride = layer.stride;
    const int pad = layer.pad;
    int outW = 0;
    int outH = 0;
    if (layer.transposed_flag) {
        // The transposed kernel spreads the input over a map with stride - 1
        // empty cells between pixels and slides a dense 5x5 window over it.
        if (G != 1) {
            NUVRA_CNN_ERROR("group num :%d, input chnnel :%d. not match", G, C);
            return false;
        }
        if (kw != 5 || kh != 5) {
            NUVRA_CNN_ERROR(":  Unsported filter size.");
            return false;
        }
        if (stride < 1 || pad < 0) {
            NUVRA_CNN_ERROR(":  Unspported filter stride=%d, or pad=%d", stride, pad);
            return false;
        }
        // The output is twice the input in each axis, so 10x6 gives 20x12.
        outW = 2 * W;
        outH = 2 * H;
    } else if (kw == W && kh == H && pad == 0 && kind != Kind::Dense) {
        if (!output.create(1, 1, outChannels))
            return false;
        if (kind == Kind::Depthwise)
            return depthwise_adaptive_convolutionInt16(input, layer, output);
        return group4_adaptive_convolutionInt16(input, layer, output);
    } else if (kw == 1) {
        if (kh != 1) {
            NUVRA_CNN_ERROR(":  Unsported filter size.");
            return false;
        }
        if (stride != 1) {
            NUVRA_CNN_ERROR(": Onle stride = 1 is supported for 1x1 filters");
            return false;
        }
        if (pad != 0) {
            NUVRA_CNN_ERROR(": Onle pad = 0 is supported for 1x1 filters");
            return false;
        }
        // The dense kernel needs one filter blob per output channel.
        if (kind != Kind::Dense) {
            NUVRA_CNN_ERROR(":  Unsported filter size.");
            return false;
        }
        outW = W;
        outH = H;
    } else if (kw == 3) {
        if (kh != 3) {
            NUVRA_CNN_ERROR(":  Unsported filter size.");
            return false;
        }
        if (stride == 1 && pad == 1) {
            outW = W;
            outH = H;
        } else if (stride == 2 && pad == 1) {
            // Stride 2 with pad 1 halves the size, rounding up: W = 7 gives 4, the same as (7 + 2
            // - 3) / 2 + 1.
            outW = (W + 1) / 2;
            outH = (H + 1) / 2;
        } else {
            NUVRA_CNN_ERROR(":  Unspported filter stride=%d, or pad=%d", stride, pad);
            NUVRA_CNN_ERROR(": For 3x3 filters, only pad=1 and stride={1,2} are supported.");
            return false;
        }
    } else if (kw == 5) {
        if (kh != 5) {
            NUVRA_CNN_ERROR(":  Unsported filter size.");
            return false;
        }
        if (stride == 1 && pad == 2) {
            outW = W;
            outH = H;
        } else {
            NUVRA_CNN_ERROR(":  Unspported filter stride=%d, or pad=%d", stride, pad);
            NUVRA_CNN_ERROR(": For 5x5 filters, only pad=2 and stride={1} are supported.");
            return false;
        }
        // 5x5 filters are supported only for dense layers.
        if (kind != Kind::Dense) {
            NUVRA_CNN_ERROR(":  Unsported filter size.");
            return false;
        }
    } else {
        NUVRA_CNN_ERROR(":  Unsported filter size.");
        return false;
    }

    // An input of zero width or height ends here.
    if (outW < 1 || outH < 1) {
        NUVRA_CNN_ERROR(": The size of the output is not correct. ( %d, %d)", outW, outH);
        return false;
    }
    // The output is created before dispatch, so every kernel writes into a blob of outW x outH x
    // outChannels.
    if (!output.create(outW, outH, outChannels))
        return false;

    if (layer.transposed_flag)
        return transposed_convolution5x5Int16(input, layer, output);
    if (kw == 1)
        return convolution1x1Int16(input, layer, output);
    if (kw == 5)
        return convolution5x5Int16(input, layer, output);
    // Only 3x3 layers remain, and their kind picks the kernel.
    switch (kind) {
    case Kind::GroupOfFour:
        return group4_convolution3x3Int16(input, layer, output);
    case Kind::Depthwise:
        return depthwise_convolution3x3Int16(input, layer, output);
    default:
        return convolution3x3Int16(input, layer, output);
    }
}

bool LinearInt16(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output)
{
    // N comes from the output as it already stands, so the caller creates the output before this
    // call. Output element k is offsets[k] plus the dot product of the whole input with filter k.
    const int N = output.channels;
    // Every filter an output element uses must match the input.
    bool filtersMatch = !layer.filters.empty() && layer.filters.size() >= std::size_t(std::max(N, 0));
    // At least one filter is checked, even when N is 0.
    for (std::size_t k = 0; filtersMatch && k < std::max<std::size_t>(1, std::size_t(std::max(N, 0))); ++k) {
        const DataBlob<int16_t> &f = *layer.filters[k];
        filtersMatch = f.channels == input.channels && f.width == input.width && f.height == input.height;
    }
    if (!filtersMatch) {
        NUVRA_CNN_ERROR(": The filters size is not same with inputData .");
        return false;
    }
    std::vector<int32_t> offsets;
    if (convolution_quant_setup(input, layer, output, offsets) != 0)
        return false;
    // The dot product runs over height * width * channels elements as one run, and an all-zero
    // filter contributes 0.
    const std::ptrdiff_t K = std::ptrdiff_t(input.height) * input.width * input.channels;
    for (int k = 0; k < N; ++k) {
        const DataBlob<int16_t> &f = *layer.filters[std::size_t(k)];
        const int32_t sum = f.all_zero_flag ? 0 : dot_any(input.data, f.data, K);
        output.data[k] = wrap_add(offsets[std::size_t(k)], sum);
    }
    return true;
}

namespace {

// Convolves into a temporary int32 blob, then activates and converts it into `output` per channel
// or per layer. It returns false only when the convolution fails.
template <typename Out>
bool convolve_then_activate(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<Out> &output,
                            int type, const ActivateParam *param, bool perChannel)
{
    DataBlob<int32_t> accumulators;
    if (!convolutionInt16(input, layer, accumulators))
        return false;
    if (perChannel)
        accumulators.convert_activate_pch(output, type, param);
    else
        accumulators.convert_activate_pkl(output, type, param);
    return true;
}

template <typename D>
bool convolve_activate_convert(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<D> &destination,
                               int type, const ActivateParam *param, std::vector<int32_t> strategy, bool perChannel)
{
    DataBlob<int32_t> accumulators;
    if (!convolutionInt16(input, layer, accumulators))
        return false;
    // SiLU has no integer form: it (and kind 7) goes through real values.
    if (type == ACTIVATE_FUNC_SILU || type == 7) {
        DataBlob<float> activated;
        if (perChannel)
            accumulators.convert_activate_pch(activated, type, param);
        else
            accumulators.convert_activate_pkl(activated, type, param);
        convert_datablob(activated, destination, std::move(strategy));
    } else {
        // Other activations run in place on the accumulators, which are then converted to the
        // destination under `strategy`.
        if (perChannel)
            accumulators.convert_activate_pch(accumulators, type, param);
        else
            accumulators.convert_activate_pkl(accumulators, type, param);
        convert_datablob(accumulators, destination, std::move(strategy));
    }
    return true;
}

} // namespace

// These wrappers use the per-layer conversion; the Pch forms below use the per-channel one.
bool convolutionInt16WithActivation(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                    DataBlob<int32_t> &output, int type, const ActivateParam *param)
{
    return convolve_then_activate(input, layer, output, type, param, false);
}

bool convolutionInt16WithActivation(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                    DataBlob<float> &output, int type, const ActivateParam *param)
{
    return convolve_then_activate(input, layer, output, type, param, false);
}

bool convolutionInt16WithActivationPch(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                       DataBlob<int32_t> &output, int type, const ActivateParam *param)
{
    return convolve_then_activate(input, layer, output, type, param, true);
}

bool convolutionInt16WithActivationPch(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                       DataBlob<float> &output, int type, const ActivateParam *param)
{
    return convolve_then_activate(input, layer, output, type, param, true);
}

// Convolves, activates and converts to int8, uint8 or int16 elements under the requested group
// strategy, with per-layer activation.
bool convolutionInt16WithActivationAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                              DataBlob<int8_t> &destination, int type, const ActivateParam *param,
                                              std::vector<int32_t> strategy)
{
    return convolve_activate_convert(input, layer, destination, type, param, std::move(strategy), false);
}

bool convolutionInt16WithActivationAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                              DataBlob<uint8_t> &destination, int type, const ActivateParam *param,
                                              std::vector<int32_t> strategy)
{
    return convolve_activate_convert(input, layer, destination, type, param, std::move(strategy), false);
}

bool convolutionInt16WithActivationAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                              DataBlob<int16_t> &destination, int type, const ActivateParam *param,
                                              std::vector<int32_t> strategy)
{
    return convolve_activate_convert(input, layer, destination, type, param, std::move(strategy), false);
}

// Per-channel versions of the three converting overloads above.
bool convolutionInt16WithActivationPchAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                                 DataBlob<int8_t> &destination, int type,
                                                 const ActivateParam *param, std::vector<int32_t> strategy)
{
    return convolve_activate_convert(input, layer, destination, type, param, std::move(strategy), true);
}

bool convolutionInt16WithActivationPchAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                                 DataBlob<uint8_t> &destination, int type,
                                                 const ActivateParam *param, std::vector<int32_t> strategy)
{
    return convolve_activate_convert(input, layer, destination, type, param, std::move(strategy), true);
}

bool convolutionInt16WithActivationPchAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                                 DataBlob<int16_t> &destination, int type,
                                                 const ActivateParam *param, std::vector<int32_t> strategy)
{
    return convolve_activate_convert(input, layer, destination, type, param, std::move(strategy), true);
}
