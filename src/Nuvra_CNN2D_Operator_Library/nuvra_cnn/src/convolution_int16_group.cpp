// Kernels of the layers that are not plain dense 1x1, 3x3 or 5x5
// convolutions: depthwise and grouped-by-four 3x3 layers, grouped layers whose
// filter covers the whole input, and the transposed 5x5 layer.
#include "nuvra_cnn/convolution_int16.h"

#include "cnn_numeric.h"
#include "conv_window.h"
#include "int16_simd.h"
#include "nuvra_cnn/cnn_error.h"

#include <algorithm>
#include <cstring>

using namespace nuvra_cnn_detail;

namespace {

// Writes a depthwise output pixel: the accumulated run plus the offsets
// (zero beyond the channels), so the output's tail comes out zero.
void store_depthwise_run(const std::vector<int32_t> &acc, const std::vector<int32_t> &offsets, int channels,
                         int32_t *out, int outElements)
{
    for (int e = 0; e < outElements; ++e)
        out[e] = wrap_add(acc[std::size_t(e)], e < channels ? offsets[std::size_t(e)] : 0);
}

// Sums of one grouped-by-four block (channels 8b .. 8b + 7) over the taps
// listed, for filter j: `low` for the block's first group, `high` for its
// second.
struct BlockSums
{
    int32_t low = 0;
    int32_t high = 0;
};

#if !defined(__SSE2__)
// Scalar counterpart of the SSE2 block step: channels 0-3 of the block feed low and 4-7 feed high.
// Each int16 product fits in int32, but sums are kept in uint32 so that totals passing the int32
// range wrap modulo 2^32 instead of being undefined signed overflow.
void add_block_products(const int16_t *in, const int16_t *filter, BlockSums &sums)
{
    uint32_t low = 0;
    uint32_t high = 0;
    for (int c = 0; c < 4; ++c)
        low += uint32_t(int32_t(in[c]) * int32_t(filter[c]));
    for (int c = 4; c < 8; ++c)
        high += uint32_t(int32_t(in[c]) * int32_t(filter[c]));
    sums.low = int32_t(uint32_t(sums.low) + low);
    sums.high = int32_t(uint32_t(sums.high) + high);
}
#endif

// Writes the two groups of block b for filter slot j; an odd last group is
// paired with the zero tail, whose outputs do not exist.
void store_block(int32_t *out, const std::vector<int32_t> &offsets, int block, int j, int groups, int perGroup,
                 const BlockSums &sums)
{
    // Groups sit in pairs per 8-element block, so block b holds groups 2b and 2b+1, and output
    // channel g * perGroup + j belongs to group g. Example: groups 5, perGroup 3, block 2 and j 1
    // write out[13] and skip group 5, which does not exist.
    const int g0 = 2 * block;
    const int g1 = g0 + 1;
    out[g0 * perGroup + j] = wrap_add(offsets[std::size_t(g0 * perGroup + j)], sums.low);
    if (g1 < groups)
        out[g1 * perGroup + j] = wrap_add(offsets[std::size_t(g1 * perGroup + j)], sums.high);
}

} // namespace

// Each output pixel sums input times weight per channel element over the 3x3 window, where the
// single filter blob holds one weight run per tap. convolution_quant_setup fills offsets, which
// are added per channel at the end; a nonzero result returns false without computing.
bool depthwise_convolution3x3Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                   DataBlob<int32_t> &output)
{
    std::vector<int32_t> offsets;
    if (convolution_quant_setup(input, layer, output, offsets) != 0)
        return false;
    const DataBlob<int16_t> &filter = *layer.filters[0];
    const int E = input.pixelElements();
    const int outElements = output.pixelElements();
    std::vector<int32_t> acc(static_cast<std::size_t>(E), 0);
    // Column spans depend only on x, so they are built once; the row span is taken per y. A span
    // gives the first input cell, the first filter tap and how many taps fall inside the input, so
    // border windows simply use fewer taps.
    const std::vector<WindowSpan> columns = window_spans(output.width, input.width, 3, layer.stride, 1);
    for (int y = 0; y < output.height; ++y) {
        const WindowSpan rows = window_span(y, input.height, 3, layer.stride, 1);
        for (int x = 0; x < output.width; ++x) {
            const WindowSpan &cols = columns[std::size_t(x)];
            // Cleared per output pixel; otherwise sums from the previous window would carry over.
            std::fill(acc.begin(), acc.end(), 0);
            for (int r = 0; r < rows.count; ++r) {
                for (int c = 0; c < cols.count; ++c) {
                    multiply_accumulate_run(input.pixel(cols.first + c, rows.first + r),
                                            filter.pixel(cols.tap + c, rows.tap + r), E, acc.data());
                }
            }
            store_depthwise_run(acc, offsets, output.channels, output.pixel(x, y), outElements);
        }
    }
    return true;
}

// Input channels come in groups of four, and filters[j] is read as a blob holding filter j of
// every group at channels 4g to 4g + 3, the layout packGroupFilters produces. Each 8-element block
// b therefore pairs groups 2b and 2b+1, and one pass over the block gives both sums. Example: 5
// groups give 3 blocks, the last reading the run's zero tail as its high half.
bool group4_convolution3x3Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                DataBlob<int32_t> &output)
{
    std::vector<int32_t> offsets;
    if (convolution_quant_setup(input, layer, output, offsets) != 0)
        return false;
    const int groups = layer.group_num;
    const int perGroup = layer.filters_per_group;
    const int blocks = (groups + 1) / 2;
    const std::vector<WindowSpan> columns = window_spans(output.width, input.width, 3, layer.stride, 1);
    for (int y = 0; y < output.height; ++y) {
        const WindowSpan rows = window_span(y, input.height, 3, layer.stride, 1);
        for (int x = 0; x < output.width; ++x) {
            const WindowSpan &cols = columns[std::size_t(x)];
            int32_t *out = output.pixel(x, y);
            for (int b = 0; b < blocks; ++b) {
                for (int j = 0; j < perGroup; ++j) {
                    const DataBlob<int16_t> &filter = *layer.filters[std::size_t(j)];
                    BlockSums sums;
#if defined(__SSE2__)
                    __m128i acc = _mm_setzero_si128();
                    for (int r = 0; r < rows.count; ++r) {
                        for (int c = 0; c < cols.count; ++c) {
                            // 8 * b moves to block b. With four channels per group, the
                            // 16-byte-rounded run holds exactly 8 * blocks elements, so the last
                            // load ends at the run's end.
                            const int16_t *in = input.pixel(cols.first + c, rows.first + r) + 8 * b;
                            const int16_t *f = filter.pixel(cols.tap + c, rows.tap + r) + 8 * b;
                            // _mm_madd_epi16 multiplies the eight lanes and adds neighbouring
                            // pairs, so int32 lanes 0-1 carry channels 0-3 and lanes 2-3 carry
                            // channels 4-7, the same split as add_block_products; _mm_add_epi32
                            // wraps on overflow.
                            acc = _mm_add_epi32(acc, _mm_madd_epi16(load8(in), load8(f)));
                        }
                    }
                    block_pair_sums(acc, sums.low, sums.high);
#else
                    for (int r = 0; r < rows.count; ++r) {
                        for (int c = 0; c < cols.count; ++c) {
                            add_block_products(input.pixel(cols.first + c, rows.first + r) + 8 * b,
                                               filter.pixel(cols.tap + c, rows.tap + r) + 8 * b, sums);
                        }
                    }
#endif
                    store_block(out, offsets, b, j, groups, perGroup, sums);
                }
            }
        }
    }
    return true;
}

// The filter spans the whole input, so there is one output pixel, and every input pixel meets the
// filter pixel at the same index. Pixel runs lie back to back, E elements apart, which lets both
// blobs be walked as one flat array of width * height runs.
bool depthwise_adaptive_convolutionInt16(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                         DataBlob<int32_t> &output)
{
    std::vector<int32_t> offsets;
    if (convolution_quant_setup(input, layer, output, offsets) != 0)
        return false;
    const DataBlob<int16_t> &filter = *layer.filters[0];
    const int E = input.pixelElements();
    std::vector<int32_t> acc(std::size_t(E), 0);
    const std::ptrdiff_t pixels = std::ptrdiff_t(input.width) * input.height;
    for (std::ptrdiff_t p = 0; p < pixels; ++p)
        multiply_accumulate_run(input.data + p * E, filter.data + p * E, E, acc.data());
    store_depthwise_run(acc, offsets, output.channels, output.data, output.pixelElements());
    return true;
}

// Grouped form of the whole-input filter: it uses the same block pairing as
// group4_convolution3x3Int16 but sums over every pixel into one output pixel. The geometry of
// filters[0] is compared with the input before convolution_quant_setup, so a mismatch returns
// false without computing.
bool group4_adaptive_convolutionInt16(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                      DataBlob<int32_t> &output)
{
    const DataBlob<int16_t> &first = *layer.filters[0];
    if (first.channels != input.channels || first.width != input.width || first.height != input.height) {
        NUVRA_CNN_ERROR(": The filters size is not same with inputData .");
        return false;
    }
    std::vector<int32_t> offsets;
    if (convolution_quant_setup(input, layer, output, offsets) != 0)
        return false;
    const int groups = layer.group_num;
    const int perGroup = layer.filters_per_group;
    const int blocks = (groups + 1) / 2;
    const int E = input.pixelElements();
    const std::ptrdiff_t pixels = std::ptrdiff_t(input.width) * input.height;
    for (int b = 0; b < blocks; ++b) {
        for (int j = 0; j < perGroup; ++j) {
            const DataBlob<int16_t> &filter = *layer.filters[std::size_t(j)];
            BlockSums sums;
#if defined(__SSE2__)
            __m128i acc = _mm_setzero_si128();
            for (std::ptrdiff_t p = 0; p < pixels; ++p)
                acc = _mm_add_epi32(acc, _mm_madd_epi16(load8(input.data + p * E + 8 * b),
                                                        load8(filter.data + p * E + 8 * b)));
            block_pair_sums(acc, sums.low, sums.high);
#else
            for (std::ptrdiff_t p = 0; p < pixels; ++p)
                add_block_products(input.data + p * E + 8 * b, filter.data + p * E + 8 * b, sums);
#endif
            store_block(output.data, offsets, b, j, groups, perGroup, sums);
        }
    }
    return true;
}

// Each output pixel is a plain 5x5 window over the spread map, with its top-left cell at (x, y).
// Filled cells become taps, and each output channel k sums dot_run over them with filters[k],
// whose pixel (c, r) lies (r * 5 + c) * E elements in.
bool transposed_convolution5x5Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                    DataBlob<int32_t> &output)
{
    std::vector<int32_t> offsets;
    if (convolution_quant_setup(input, layer, output, offsets) != 0)
        return false;
    const int W = input.width;
    const int H = input.height;
    const int s = layer.stride;
    const int pad = layer.pad;
    const int E = input.pixelElements();

    // Input pixels spread over a map with s - 1 empty cells between
    // neighbours and `pad` empty cells around; -1 marks an empty cell.
    const int mapW = 2 * pad + s * W;
    // Example: W 3, s 2 and pad 2 give mapW 10, with input columns at map cells 2, 4 and 6. Output
    // x 0 then covers cells 0-4 and meets input columns 0 and 1 at filter columns 2 and 4.
    const int mapH = 2 * pad + s * H;
    std::vector<int32_t> map(std::size_t(mapW) * std::size_t(mapH), -1);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
            map[std::size_t(pad + y * s) * std::size_t(mapW) + std::size_t(pad + x * s)] = y * W + x;
    }

    struct Tap
    {
        const int16_t *in;
        std::ptrdiff_t filterOffset;
    };
    // At most 25 map cells fall in one window, so the fixed array always has room.
    Tap taps[25];
    const int outChannels = output.channels;
    for (int y = 0; y < output.height; ++y) {
        for (int x = 0; x < output.width; ++x) {
            int tapCount = 0;
            for (int r = 0; r < 5; ++r) {
                const int my = y + r;
                // Cells past the map's edge are treated as empty, so the row and column loops stop
                // there.
                if (my >= mapH)
                    break;
                for (int c = 0; c < 5; ++c) {
                    const int mx = x + c;
                    if (mx >= mapW)
                        break;
                    const int32_t m = map[std::size_t(my) * std::size_t(mapW) + std::size_t(mx)];
                    if (m >= 0)
                        taps[tapCount++] = {input.data + std::ptrdiff_t(m) * E, (std::ptrdiff_t(r) * 5 + c) * E};
                }
            }
            int32_t *out = output.pixel(x, y);
            for (int k = 0; k < outChannels; ++k) {
                const int16_t *filter = layer.filters[std::size_t(k)]->data;
                // Accumulated in uint32 so that sums beyond the int32 range wrap instead of
                // overflowing signed arithmetic.
                uint32_t sum = 0;
                for (int t = 0; t < tapCount; ++t)
                    sum += uint32_t(dot_run(taps[t].in, filter + taps[t].filterOffset, E));
                out[k] = wrap_add(offsets[std::size_t(k)], int32_t(sum));
            }
        }
    }
    return true;
}
