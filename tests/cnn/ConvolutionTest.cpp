/*
 * Checks convolutionInt16 against referenceConvolution, a plain loop that sums in wrapping 32-bit
 * arithmetic, over many generated layer shapes: dense layers, layers grouped by four channels,
 * depthwise layers, filters covering the whole input, and transposed layers. buildLayer and
 * buildInput turn a LayerCase into random filters and a random grouped input from the fixed-seed
 * generator, so each run sees the same numbers. Hand-built cases then pin how grouped filters map
 * to output channels, the transposed geometry, filters flagged all-zero, the output scales, each
 * refusal message, LinearInt16, the fused activation and conversion steps, and how
 * ConvInfoStructPkl descriptors are parsed into filter blobs.
 */
#include "CnnTestSupport.h"

#include <cstring>
#include <functional>
#include <memory>

using namespace cnn_test;

namespace {

// Dense gives one filter blob per output channel over all input channels; GroupOfFour splits the
// input into groups of four channels, each filter blob holding one bias entry per group; Depthwise
// uses one blob with one entry per channel.
enum class Kind { Dense, GroupOfFour, Depthwise };

// Index of the input quantisation group that holds channel c.
int inputGroupOf(const DataBlob<int16_t> &in, int c)
{
    // Three strategy forms: empty means one group, a negative first entry -n means groups of n
    // channels (with {-16}, channel 20 is in group 1), and otherwise the entries are group sizes
    // (with {8, 8}, channel 9 is in group 1).
    const std::vector<int32_t> &s = in.quant_channel_strategy;
    if (s.empty())
        return 0;
    if (s[0] < 0)
        return c / -s[0];
    int end = 0;
    for (std::size_t g = 0; g < s.size(); ++g) {
        end += s[g];
        if (c < end)
            return int(g);
    }
    // A channel past the sum of the listed sizes falls to the last group.
    return int(s.size()) - 1;
}

// Any product of two int16 values fits in int32, since -32768 * -32768 = 2^30; converting to
// uint32 makes the later sums wrap modulo 2^32 instead of overflowing a signed type.
uint32_t product(int16_t a, int16_t b)
{
    return uint32_t(int32_t(a) * int32_t(b));
}

// The convolution written as the plain loop of its definition, summing in
// wrapping 32-bit arithmetic: offset (filter bias x input integer scale of
// the output channel's unit) plus every product of the window that lies
// inside the input.
DataBlob<int32_t> referenceConvolution(const DataBlob<int16_t> &in, const ConvolutionParam &layer, Kind kind)
{
    const DataBlob<int16_t> &f0 = *layer.filters[0];
    const int G = layer.group_num;
    const int P = layer.filters_per_group;
    // Dense layers have one output channel per filter blob; grouped and depthwise ones have group
    // count times filters per group.
    const int outC = kind == Kind::Dense ? int(layer.filters.size()) : G * P;
    // Grouped or depthwise filters as large as the input with no padding yield a single output
    // pixel; dense layers are never taken this way.
    const bool whole = kind != Kind::Dense && !layer.transposed_flag && f0.width == in.width
        && f0.height == in.height && layer.pad == 0;
    int outW = 0;
    int outH = 0;
    // The transposed output is taken as twice the input in each direction, which fits the stride 2
    // of every transposed case here.
    if (layer.transposed_flag) {
        outW = 2 * in.width;
        outH = 2 * in.height;
    } else if (whole) {
        outW = outH = 1;
    } else {
        // For dense3x3_s2_odd, (5 + 2 - 3) / 2 + 1 = 3 columns and (3 + 2 - 3) / 2 + 1 = 2 rows.
        outW = (in.width + 2 * layer.pad - f0.width) / layer.stride + 1;
        outH = (in.height + 2 * layer.pad - f0.height) / layer.stride + 1;
    }
    DataBlob<int32_t> out(outW, outH, outC);
    for (int k = 0; k < outC; ++k) {
        // The filter blob, its unit and the input channels of output channel k.
        int filter = k;
        int unit = 0;
        int firstChannel = 0;
        int channelCount = in.channels;
        // Output channel k is unit * P + filter: with P = 3, k = 4 uses filter 1 on group 1, that
        // is input channels 4 to 7.
        if (kind == Kind::GroupOfFour) {
            filter = k % P;
            unit = k / P;
            firstChannel = 4 * unit;
            channelCount = 4;
        } else if (kind == Kind::Depthwise) {
            filter = 0;
            unit = k;
            firstChannel = k;
            channelCount = 1;
        }
        const DataBlob<int16_t> &F = *layer.filters[std::size_t(filter)];
        // The bias of the group holding the unit's first channel serves the whole unit, so each
        // unit is assumed to lie within one input group.
        const int32_t inputBias = in.bias[std::size_t(inputGroupOf(in, firstChannel))];
        // The offset is multiplied in uint32 so it wraps like the sum; biases of up to 70000 on
        // both sides can exceed 2^32.
        const uint32_t offset = uint32_t(F.bias[std::size_t(unit)]) * uint32_t(inputBias);
        for (int y = 0; y < outH; ++y) {
            for (int x = 0; x < outW; ++x) {
                uint32_t sum = offset;
                for (int ky = 0; ky < F.height; ++ky) {
                    for (int kx = 0; kx < F.width; ++kx) {
                        int ix = 0;
                        int iy = 0;
                        if (layer.transposed_flag) {
                            // Unflipped filter over the zero-dilated, zero-padded input.
                            const int mx = x + kx - layer.pad;
                            const int my = y + ky - layer.pad;
                            if (mx < 0 || my < 0 || mx % layer.stride != 0 || my % layer.stride != 0)
                                continue;
                            ix = mx / layer.stride;
                            iy = my / layer.stride;
                        } else {
                            // At output x = 0 with pad 1, tap kx = 0 reads column -1, which the
                            // bounds check below skips as zero padding.
                            ix = x * layer.stride - layer.pad + kx;
                            iy = y * layer.stride - layer.pad + ky;
                        }
                        if (ix < 0 || iy < 0 || ix >= in.width || iy >= in.height)
                            continue;
                        for (int c = firstChannel; c < firstChannel + channelCount; ++c)
                            sum += product(in.getValue(ix, iy, c), F.getValue(kx, ky, c));
                    }
                }
                // The wrapped unsigned sum converts back to int32, matching what the kernel
                // stores.
                out.pixel(x, y)[k] = int32_t(sum);
            }
        }
    }
    return out;
}

struct LayerCase
{
    const char *name;
    Kind kind;
    int W, H, C;
    // With kernel 0 the filter takes the input's width and height.
    int kernel; // 0: the filter covers the whole input
    int stride, pad;
    int filters; // dense: output channels; grouped: filters per group
    bool transposed = false;
    std::vector<int32_t> inputStrategy = {};
    // Sets perchannel_quant_flag, which the kernel reads to give each output channel its own
    // scale.
    bool perChannel = false;
};

// gtest prints a parameter through this overload, so failures name the case instead of dumping its
// bytes.
void PrintTo(const LayerCase &c, std::ostream *os)
{
    *os << c.name;
}

std::unique_ptr<ConvolutionParam> buildLayer(const LayerCase &lc)
{
    auto layer = std::make_unique<ConvolutionParam>();
    const int kw = lc.kernel == 0 ? lc.W : lc.kernel;
    const int kh = lc.kernel == 0 ? lc.H : lc.kernel;
    layer->stride = lc.stride;
    layer->pad = lc.pad;
    layer->transposed_flag = lc.transposed;
    layer->perchannel_quant_flag = lc.perChannel;
    switch (lc.kind) {
    case Kind::Dense:
        layer->group_num = 1;
        layer->filters_per_group = lc.filters;
        for (int i = 0; i < lc.filters; ++i)
            layer->filters.push_back(randomFilter(kw, kh, lc.C, 1));
        break;
    case Kind::GroupOfFour:
        // One group per four input channels; every blob keeps all C channels and one bias entry
        // per group.
        layer->group_num = lc.C / 4;
        layer->filters_per_group = lc.filters;
        for (int i = 0; i < lc.filters; ++i)
            layer->filters.push_back(randomFilter(kw, kh, lc.C, layer->group_num));
        break;
    case Kind::Depthwise:
        // A single blob holds one scale and bias entry per channel.
        layer->group_num = lc.C;
        layer->filters_per_group = 1;
        layer->filters.push_back(randomFilter(kw, kh, lc.C, lc.C));
        break;
    }
    return layer;
}

DataBlob<int16_t> buildInput(const LayerCase &lc)
{
    DataBlob<int16_t> in = randomInput(lc.W, lc.H, lc.C);
    in.quant_channel_strategy = lc.inputStrategy;
    // One scale and bias per input group as the library counts them; scales 256, 512 and so on
    // differ by group so a wrong group would show in the output scale, and the random biases are
    // wide enough to make offsets wrap.
    const int groups = int(quant_channel_groups(lc.inputStrategy, lc.C).size());
    in.scale.clear();
    in.bias.clear();
    for (int g = 0; g < groups; ++g) {
        in.scale.push_back(256.0f * float(g + 1));
        in.bias.push_back(std::uniform_int_distribution<int>(-70000, 70000)(rng()));
    }
    return in;
}

class ConvolutionAgainstReference : public testing::TestWithParam<LayerCase>
{
};

TEST_P(ConvolutionAgainstReference, EqualsTheWrappingReferenceLoop)
{
    const LayerCase &lc = GetParam();
    const std::unique_ptr<ConvolutionParam> layer = buildLayer(lc);
    const DataBlob<int16_t> in = buildInput(lc);
    DataBlob<int32_t> out;
    StdoutCapture capture;
    // Success must print nothing at all, and every element must equal the reference exactly, with
    // the tails of each pixel left zero.
    ASSERT_TRUE(convolutionInt16(in, *layer, out));
    EXPECT_EQ(capture.text(), "");

    const DataBlob<int32_t> expected = referenceConvolution(in, *layer, lc.kind);
    ASSERT_EQ(out.width, expected.width);
    ASSERT_EQ(out.height, expected.height);
    ASSERT_EQ(out.channels, expected.channels);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < out.channels; ++c)
                ASSERT_EQ(out.getValue(x, y, c), expected.getValue(x, y, c))
                    << "pixel (" << x << ", " << y << ") channel " << c;
    EXPECT_TRUE(tailsAreZero(out));

    // Output quantisation: products of input and filter scales.
    const DataBlob<int16_t> &f0 = *layer->filters[0];
    // A per-channel layer marks the output {-1} with one scale per output channel; otherwise one
    // scale is input scale times the first filter's first scale, 0.5 from randomFilter.
    if (lc.perChannel) {
        EXPECT_EQ(out.quant_channel_strategy, std::vector<int32_t>{-1});
        ASSERT_EQ(out.scale.size(), std::size_t(out.channels));
    } else {
        EXPECT_TRUE(out.quant_channel_strategy.empty());
        EXPECT_EQ(out.scale, std::vector<float>{in.scale[0] * f0.scale[0]});
        EXPECT_EQ(out.bias.size(), 1u);
    }
}

// Fields in order: name, kind, width, height, channels, kernel, stride, pad, filters, then
// optionally transposed, input strategy and per-channel flag.
INSTANTIATE_TEST_SUITE_P(
    Layers, ConvolutionAgainstReference,
    testing::Values(LayerCase{"dense1x1_stem", Kind::Dense, 5, 4, 27, 1, 1, 0, 6},
                    LayerCase{"dense1x1", Kind::Dense, 3, 3, 16, 1, 1, 0, 5},
                    LayerCase{"dense3x3_s1", Kind::Dense, 6, 5, 12, 3, 1, 1, 5},
                    LayerCase{"dense3x3_s2_odd", Kind::Dense, 5, 3, 8, 3, 2, 1, 4},
                    LayerCase{"dense3x3_s2_even", Kind::Dense, 6, 6, 20, 3, 2, 1, 3},
                    LayerCase{"dense3x3_s1_one_pixel", Kind::Dense, 1, 1, 8, 3, 1, 1, 2},
                    LayerCase{"dense5x5_small", Kind::Dense, 2, 2, 8, 5, 1, 2, 3},
                    LayerCase{"dense5x5", Kind::Dense, 7, 6, 3, 5, 1, 2, 4},
                    LayerCase{"dense3x3_perchannel", Kind::Dense, 4, 3, 8, 3, 1, 1, 3, false, {}, true},
                    LayerCase{"group4_s1", Kind::GroupOfFour, 5, 4, 8, 3, 1, 1, 3},
                    LayerCase{"group4_s2_odd_groups", Kind::GroupOfFour, 5, 5, 12, 3, 2, 1, 2},
                    LayerCase{"group4_s2_grouped_input", Kind::GroupOfFour, 6, 3, 16, 3, 2, 1, 2, false, {8, 8}, true},
                    LayerCase{"depthwise_s1_2x2", Kind::Depthwise, 2, 2, 16, 3, 1, 1, 1},
                    LayerCase{"depthwise_s2_5x5", Kind::Depthwise, 5, 5, 12, 3, 2, 1, 1},
                    LayerCase{"depthwise_s2_6x6", Kind::Depthwise, 6, 6, 8, 3, 2, 1, 1, false, {-1}, true},
                    LayerCase{"depthwise_1x1_input", Kind::Depthwise, 1, 1, 8, 3, 1, 1, 1},
                    LayerCase{"depthwise_whole_input", Kind::Depthwise, 4, 4, 16, 0, 3, 0, 1},
                    LayerCase{"group4_whole_input", Kind::GroupOfFour, 3, 2, 8, 0, 1, 0, 2},
                    LayerCase{"group4_whole_one_pixel", Kind::GroupOfFour, 1, 1, 8, 0, 1, 0, 1},
                    LayerCase{"transposed_2x2", Kind::Dense, 2, 2, 8, 5, 2, 2, 3, true},
                    LayerCase{"transposed_3x2", Kind::Dense, 3, 2, 12, 5, 2, 2, 2, true}),
    [](const testing::TestParamInfo<LayerCase> &info) { return std::string(info.param.name); });

// A filter blob of zeros with the given scale and bias entries.
DataBlob<int16_t> *zeroFilter(int w, int h, int c, const std::vector<int32_t> &biases)
{
    // The whole buffer is cleared, tails included, so only taps set afterwards are non-zero; each
    // bias gets scale 1.
    auto *f = new DataBlob<int16_t>(w, h, c);
    std::memset(static_cast<void *>(f->data), 0, std::size_t(f->pixelStride) * std::size_t(w) * std::size_t(h));
    f->scale.assign(biases.size(), 1.0f);
    f->bias = biases;
    return f;
}

TEST(Convolution, GroupedByFourMapsGroupsAndFiltersToOutputChannels)
{
    // G = 2, P = 3 over 8 channels, one pixel: only the centre tap counts.
    DataBlob<int16_t> in = blobOf<int16_t>(1, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    in.scale = {1.0f};
    in.bias = {1};
    ConvolutionParam layer;
    layer.group_num = 2;
    layer.filters_per_group = 3;
    layer.stride = 1;
    layer.pad = 1;
    for (int j = 0; j < 3; ++j) {
        // Filter j carries bias 1000 + j for group 0 and 2000 + j for group 1, so each output
        // value shows which filter and group produced it.
        DataBlob<int16_t> *f = zeroFilter(3, 3, 8, {1000 + j, 2000 + j});
        for (int c = 0; c < 8; ++c)
            f->pixel(1, 1)[c] = int16_t(j + 1);
        layer.filters.push_back(f);
    }
    DataBlob<int32_t> out;
    ASSERT_TRUE(convolutionInt16(in, layer, out));
    // Channels 0-2: input 0-3 (sum 10) with filters 0, 1, 2; channels 3-5:
    // input 4-7 (sum 26) with the same filters.
    EXPECT_EQ(valuesOf(out), (std::vector<int32_t>{1000 + 10, 1001 + 20, 1002 + 30, 2000 + 26, 2001 + 52, 2002 + 78}));
}

TEST(Convolution, TransposedSlidesTheUnflippedFilterOverTheSpreadInput)
{
    // 2 x 2 input spread over an 8 x 8 map at (2, 2), (4, 2), (2, 4), (4, 4).
    DataBlob<int16_t> in(2, 2, 8);
    std::memset(static_cast<void *>(in.data), 0, std::size_t(in.pixelStride) * 4);
    in.pixel(0, 0)[0] = 1;
    in.pixel(1, 0)[0] = 2;
    in.pixel(0, 1)[0] = 3;
    in.pixel(1, 1)[0] = 4;
    in.scale = {1.0f};
    in.bias = {1};
    ConvolutionParam layer;
    layer.group_num = 1;
    layer.filters_per_group = 2;
    layer.stride = 2;
    layer.pad = 2;
    layer.transposed_flag = true;
    for (int k = 0; k < 2; ++k) {
        // F_k(column c, row r) = (k + 1) * (10 r + c + 1) on channel 0.
        DataBlob<int16_t> *f = zeroFilter(5, 5, 8, {7 * k});
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                f->pixel(c, r)[0] = int16_t((k + 1) * (10 * r + c + 1));
        layer.filters.push_back(f);
    }
    DataBlob<int32_t> out;
    // A 5x5 filter at stride 2 with pad 2 over a 2 x 2 input gives a 4 x 4 output.
    ASSERT_TRUE(convolutionInt16(in, layer, out));
    ASSERT_EQ(out.width, 4);
    ASSERT_EQ(out.height, 4);
    for (int k = 0; k < 2; ++k) {
        // in(0,0) F(2,2) + in(1,0) F(4,2) + in(0,1) F(2,4) + in(1,1) F(4,4)
        EXPECT_EQ(out.getValue(0, 0, k), 7 * k + (k + 1) * (1 * 23 + 2 * 25 + 3 * 43 + 4 * 45));
        // Only in(1,1) reaches the last window, through F(1,1).
        EXPECT_EQ(out.getValue(3, 3, k), 7 * k + (k + 1) * 4 * 12);
    }
}

TEST(Convolution, ZeroFilterGivesItsOffsetEverywhere)
{
    DataBlob<int16_t> in = randomInput(4, 3, 8, 5);
    ConvolutionParam layer;
    layer.group_num = 1;
    layer.stride = 1;
    layer.pad = 1;
    for (int32_t bias : {3, 65536}) {
        auto *f = new DataBlob<int16_t>(3, 3, 8);
        std::memset(static_cast<void *>(f->data), 0, std::size_t(f->pixelStride) * 9);
        // The flag is set by hand here, so the kernel is told the filter is zero rather than
        // finding it out.
        f->all_zero_flag = true;
        f->scale = {1.0f};
        f->bias = {bias};
        layer.filters.push_back(f);
    }
    // The flag is trusted: the kernel spends no multiply-adds on the filter.
    layer.filters.push_back(randomFilter(3, 3, 8, 1));
    layer.filters.back()->bias = {-1};
    layer.filters.back()->all_zero_flag = true;
    // Set after randomInput, so every offset uses input bias 65536.
    in.bias = {65536};
    DataBlob<int32_t> out;
    ASSERT_TRUE(convolutionInt16(in, layer, out));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // 3 * 65536 is the first filter's offset; the third filter gives -1 * 65536 even
            // though its weights are random, because only its flag is read.
            EXPECT_EQ(out.getValue(x, y, 0), 3 * 65536);
            EXPECT_EQ(out.getValue(x, y, 1), 0); // 65536 * 65536 wraps to 0
            EXPECT_EQ(out.getValue(x, y, 2), -65536);
        }
    }
}

TEST(Convolution, QuantSetupSplitsInputGroupsIntoUnits)
{
    // Depthwise over 32 channels quantised in two groups of 16.
    {
        LayerCase lc{"", Kind::Depthwise, 3, 3, 32, 3, 1, 1, 1, false, {-16}, true};
        auto layer = buildLayer(lc);
        DataBlob<int16_t> in = buildInput(lc);
        in.scale = {2.0f, 3.0f};
        for (int c = 0; c < 32; ++c)
            layer->filters[0]->scale[std::size_t(c)] = 1.0f;
        DataBlob<int32_t> out;
        ASSERT_TRUE(convolutionInt16(in, *layer, out));
        for (int c = 0; c < 32; ++c)
            EXPECT_EQ(out.scale[std::size_t(c)], c < 16 ? 2.0f : 3.0f) << c;
    }
    // Product scales of +-2.5 round half away from zero.
    {
        LayerCase lc{"", Kind::Dense, 2, 2, 8, 1, 1, 0, 2, false, {}, true};
        auto layer = buildLayer(lc);
        layer->filters[0]->scale = {2.5f};
        layer->filters[1]->scale = {-2.5f};
        DataBlob<int16_t> in = buildInput(lc);
        in.scale = {1.0f};
        DataBlob<int32_t> out;
        ASSERT_TRUE(convolutionInt16(in, *layer, out));
        EXPECT_EQ(out.scale, (std::vector<float>{2.5f, -2.5f}));
        // Per-channel biases are the product scales rounded, here with input scale 1.
        EXPECT_EQ(out.bias, (std::vector<int32_t>{3, -3}));
        EXPECT_EQ(out.quant_channel_strategy, std::vector<int32_t>{-1});
    }
}

struct ErrorCase
{
    const char *name;
    // Applied to a valid input and layer to produce exactly one refusal.
    std::function<void(DataBlob<int16_t> &, ConvolutionParam &)> change;
    std::vector<std::pair<std::string, std::string>> lines;
    // False where the output is not checked after the failure.
    bool outputUntouched = true;
};

void setFilters(ConvolutionParam &layer, int count, int w, int h, int c, int units = 1)
{
    // The current filter blobs are freed before the new random ones replace them.
    for (DataBlob<int16_t> *f : layer.filters)
        delete f;
    layer.filters.clear();
    for (int i = 0; i < count; ++i)
        layer.filters.push_back(randomFilter(w, h, c, units));
}

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConvolutionErrors : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(ConvolutionErrors, PrintsItsLineAndFails)
{
    // A valid dense 3x3 layer over a 4 x 4 x 8 input, then one change.
    DataBlob<int16_t> in = randomInput(4, 4, 8);
    ConvolutionParam layer;
    layer.group_num = 1;
    layer.filters_per_group = 2;
    layer.stride = 1;
    layer.pad = 1;
    setFilters(layer, 2, 3, 3, 8);
    GetParam().change(in, layer);

    DataBlob<int32_t> out(1, 1, 1);
    // A one-pixel output with scale 42 makes any write by a failed call visible.
    out.scale = {42.0f};
    StdoutCapture capture;
    EXPECT_FALSE(convolutionInt16(in, layer, out));
    expectErrors(capture, GetParam().lines);
    if (GetParam().outputUntouched) {
        EXPECT_EQ(out.width, 1);
        EXPECT_EQ(out.channels, 1);
        EXPECT_EQ(out.scale, std::vector<float>{42.0f});
    }
}

// The exact text the library prints, compared character by character.
const std::string kConv = "convolutionInt16";
const std::string kSize = ":  Unsported filter size.";

// A 3x3 filter with pad 0 prints two lines, and a dense 3x3 filter over a 3 x 3 input is refused
// the same way, unlike the grouped whole-input cases; the empty-output case shows height (5 + 2 -
// 3) / 2 + 1 = 3.
INSTANTIATE_TEST_SUITE_P(
    Checks, ConvolutionErrors,
    testing::Values(
        ErrorCase{"no_input_data", [](auto &in, auto &) { in = DataBlob<int16_t>(); },
                  {{kConv, ": The input data is null ."}}},
        ErrorCase{"no_filters", [](auto &, auto &l) { setFilters(l, 0, 3, 3, 8); },
                  {{kConv, ": There is not filters ."}}},
        ErrorCase{"group_mismatch", [](auto &, auto &l) { l.group_num = 3; },
                  {{kConv, "group num :3, input chnnel :8. not match"}}},
        ErrorCase{"filter_sizes_differ",
                  [](auto &, auto &l) { l.filters.push_back(randomFilter(1, 1, 8, 1)); },
                  {{kConv, ": The filters must be the same size."}}},
        ErrorCase{"filter_channels", [](auto &, auto &l) { setFilters(l, 2, 3, 3, 4); },
                  {{kConv, ":The number of channels of filters must be the same with the input data. 4 vs 8"}}},
        ErrorCase{"1x1_stride",
                  [](auto &, auto &l) {
                      setFilters(l, 2, 1, 1, 8);
                      l.stride = 2;
                  },
                  {{kConv, ": Onle stride = 1 is supported for 1x1 filters"}}},
        ErrorCase{"1x1_pad", [](auto &, auto &l) { setFilters(l, 2, 1, 1, 8); },
                  {{kConv, ": Onle pad = 0 is supported for 1x1 filters"}}},
        ErrorCase{"3x3_pad0", [](auto &, auto &l) { l.pad = 0; },
                  {{kConv, ":  Unspported filter stride=1, or pad=0"},
                   {kConv, ": For 3x3 filters, only pad=1 and stride={1,2} are supported."}}},
        ErrorCase{"dense_filter_covering_input",
                  [](auto &in, auto &l) {
                      in = randomInput(3, 3, 8);
                      l.pad = 0;
                  },
                  {{kConv, ":  Unspported filter stride=1, or pad=0"},
                   {kConv, ": For 3x3 filters, only pad=1 and stride={1,2} are supported."}}},
        ErrorCase{"5x5_stride2",
                  [](auto &, auto &l) {
                      setFilters(l, 2, 5, 5, 8);
                      l.stride = 2;
                      l.pad = 2;
                  },
                  {{kConv, ":  Unspported filter stride=2, or pad=2"},
                   {kConv, ": For 5x5 filters, only pad=2 and stride={1} are supported."}}},
        ErrorCase{"3x1_filter", [](auto &, auto &l) { setFilters(l, 2, 3, 1, 8); }, {{kConv, kSize}}},
        ErrorCase{"7x7_filter", [](auto &, auto &l) { setFilters(l, 2, 7, 7, 8); }, {{kConv, kSize}}},
        ErrorCase{"empty_output",
                  [](auto &in, auto &l) {
                      in = randomInput(0, 5, 8);
                      l.stride = 2;
                  },
                  {{kConv, ": The size of the output is not correct. ( 0, 3)"}}},
        ErrorCase{"grouped_1x1",
                  [](auto &, auto &l) {
                      l.group_num = 2;
                      setFilters(l, 2, 1, 1, 8, 2);
                      l.pad = 0;
                  },
                  {{kConv, kSize}}},
        ErrorCase{"depthwise_several_per_group",
                  [](auto &, auto &l) {
                      // Eight groups match the eight channels, yet two filters per group still
                      // give the group-mismatch message.
                      l.group_num = 8;
                      l.filters_per_group = 2;
                  },
                  {{kConv, "group num :8, input chnnel :8. not match"}}},
        ErrorCase{"transposed_3x3", [](auto &, auto &l) { l.transposed_flag = true; }, {{kConv, kSize}}},
        ErrorCase{"input_groups_not_whole_units",
                  [](auto &in, auto &) {
                      // Groups of one channel cannot be split into the layer's 8-channel units,
                      // and the refusal comes from the decomposition step rather than from
                      // convolutionInt16.
                      in.quant_channel_strategy = {-1};
                      in.scale.assign(8, 1.0f);
                      in.bias.assign(8, 1);
                  },
                  {{"channel_scale_bias_decomposition",
                    "in feature group_channel:1, channel_unit:8, cannot decomposition"}},
                  false}),
    [](const testing::TestParamInfo<ErrorCase> &info) { return std::string(info.param.name); });

TEST(Convolution, LinearIsTheDotProductOfWholeVectors)
{
    DataBlob<int16_t> in = randomInput(1, 1, 64, 7);
    ConvolutionParam layer;
    layer.group_num = 1;
    setFilters(layer, 10, 1, 1, 64);
    DataBlob<int32_t> out(1, 1, 10);
    ASSERT_TRUE(LinearInt16(in, layer, out));
    for (int k = 0; k < 10; ++k) {
        const DataBlob<int16_t> &f = *layer.filters[std::size_t(k)];
        // Each output is the filter bias times the input bias 7 plus the dot product over all 64
        // channels, wrapping like the reference.
        uint32_t sum = uint32_t(f.bias[0]) * 7u;
        for (int c = 0; c < 64; ++c)
            sum += product(in.data[c], f.data[c]);
        EXPECT_EQ(out.data[k], int32_t(sum)) << k;
    }

    // An input two pixels wide no longer matches the 1x1 filters and is refused.
    DataBlob<int16_t> other = randomInput(2, 1, 64);
    StdoutCapture capture;
    EXPECT_FALSE(LinearInt16(other, layer, out));
    expectErrors(capture, {{"LinearInt16", ": The filters size is not same with inputData ."}});
}

TEST(Convolution, LayerStepsActivateAndConvertTheAccumulators)
{
    LayerCase lc{"", Kind::Dense, 5, 4, 16, 3, 1, 1, 4};
    const auto layer = buildLayer(lc);
    DataBlob<int16_t> in = buildInput(lc);
    DataBlob<int32_t> acc;
    ASSERT_TRUE(convolutionInt16(in, *layer, acc));

    // Values, scales and maxima must all match between the fused call and the manual steps.
    auto expectSame = [](const auto &a, const auto &b) {
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.channels, b.channels);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                for (int c = 0; c < a.channels; ++c)
                    ASSERT_EQ(a.getValue(x, y, c), b.getValue(x, y, c));
        EXPECT_EQ(a.scale, b.scale);
        EXPECT_EQ(a.maxValue, b.maxValue);
    };

    // Per-tensor float SiLU: the detector's step.
    DataBlob<float> stepped;
    ASSERT_TRUE(convolutionInt16WithActivation(in, *layer, stepped, ACTIVATE_FUNC_SILU, nullptr));
    // The activation runs on a copy so acc keeps the raw accumulators for the later comparisons.
    DataBlob<int32_t> manual = acc;
    DataBlob<float> expected;
    manual.convert_activate_pkl(expected, ACTIVATE_FUNC_SILU, nullptr);
    expectSame(stepped, expected);

    // SiLU then quantisation into int16.
    DataBlob<int16_t> converted;
    ASSERT_TRUE(convolutionInt16WithActivationAndConvert(in, *layer, converted, ACTIVATE_FUNC_SILU, nullptr, {}));
    DataBlob<int16_t> expectedInt;
    convert_datablob(expected, expectedInt, {});
    expectSame(converted, expectedInt);

    // RELU on the accumulators in place, then requantisation into int8.
    DataBlob<int8_t> relu8;
    ASSERT_TRUE(convolutionInt16WithActivationAndConvert(in, *layer, relu8, ACTIVATE_FUNC_RELU, nullptr, {}));
    // Both the fused RELU step and its manual form read from copies of the accumulators.
    DataBlob<int32_t> relu = acc;
    DataBlob<int32_t> reluCopy;
    relu.convert_activate_pkl(reluCopy, ACTIVATE_FUNC_RELU, nullptr);
    DataBlob<int8_t> expected8;
    convert_datablob(reluCopy, expected8, {});
    expectSame(relu8, expected8);

    // Per-channel forms over a per-channel layer.
    layer->perchannel_quant_flag = true;
    DataBlob<int32_t> accPch;
    ASSERT_TRUE(convolutionInt16(in, *layer, accPch));
    DataBlob<float> pchStepped;
    ASSERT_TRUE(convolutionInt16WithActivationPch(in, *layer, pchStepped, ACTIVATE_FUNC_RELU6, nullptr));
    DataBlob<float> pchExpected;
    accPch.convert_activate_pch(pchExpected, ACTIVATE_FUNC_RELU6, nullptr);
    expectSame(pchStepped, pchExpected);
    DataBlob<int16_t> pchConverted;
    // With request {0} the int16 output keeps the per-channel grouping of the accumulators, one
    // scale per output channel.
    ASSERT_TRUE(
        convolutionInt16WithActivationPchAndConvert(in, *layer, pchConverted, ACTIVATE_FUNC_NONE, nullptr, {0}));
    EXPECT_EQ(pchConverted.quant_channel_strategy, std::vector<int32_t>{-1});
    EXPECT_EQ(pchConverted.scale.size(), 4u);

    // A failing convolution runs no activation; a refused activation still
    // counts as success.
    StdoutCapture capture;
    DataBlob<float> untouched(1, 1, 1);
    // Only the convolution's line is printed, so no activation ran after the failed convolution.
    EXPECT_FALSE(convolutionInt16WithActivation(DataBlob<int16_t>(), *layer, untouched, ACTIVATE_FUNC_SILU, nullptr));
    // The refused activation returns true overall and leaves the output at its one-pixel size.
    EXPECT_TRUE(convolutionInt16WithActivation(in, *layer, untouched, 4, nullptr));
    expectErrors(capture, {{"convolutionInt16", ": The input data is null ."},
                           {"convert_activate_pkl", "activate func type:4 not support"}});
    EXPECT_EQ(untouched.width, 1);
}

// A kernel of `channels` planar channels: weight (channel, row, column).
std::vector<int16_t> planarKernels(int count, int size, int channels)
{
    // Weights are laid out per kernel, then per channel, then row by row, and stay within ±4096.
    std::vector<int16_t> w(std::size_t(count * size * size * channels));
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = randomInt16(-4096, 4096);
    return w;
}

TEST(ConvolutionLayers, FirstLayerRunsAsOneByOneOverTheUnfoldedImage)
{
    const std::vector<int16_t> weights = planarKernels(4, 3, 3);
    const int32_t biases[] = {1, -2, 300, 0};
    const ConvInfoStructPkl<int16_t> stem(1, 2, 3, 3, 1, 4, 512.0f, false, weights.data(), biases);
    ConvolutionParam param;
    // The stem descriptor parses to pad 0 and stride 1 with filters of 27 channels, so it runs as
    // a 1x1 convolution over unfolded input.
    ASSERT_EQ(stem.convolution_param_parse(param), 0);
    EXPECT_EQ(param.pad, 0);
    EXPECT_EQ(param.stride, 1);
    EXPECT_EQ(param.scale, std::vector<float>{512.0f});
    EXPECT_EQ(param.filters_per_group, 4);
    ASSERT_EQ(param.filters.size(), 4u);
    for (int o = 0; o < 4; ++o) {
        const DataBlob<int16_t> &f = *param.filters[std::size_t(o)];
        ASSERT_EQ(f.width, 1);
        ASSERT_EQ(f.channels, 27);
        EXPECT_EQ(f.bias, std::vector<int32_t>{biases[o]});
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                for (int colour = 0; colour < 3; ++colour)
                    EXPECT_EQ(f.getValue(0, 0, 9 * row + 3 * col + colour),
                              weights[std::size_t(o * 27 + colour * 9 + row * 3 + col)]);
    }

    // Unfolded 7 x 5 image through the parsed stem equals a direct 3x3,
    // stride-2, pad-1 convolution over the image.
    const int W = 7, H = 5;
    std::vector<uint8_t> rgb(std::size_t(W * H * 3));
    for (uint8_t &b : rgb)
        b = uint8_t(std::uniform_int_distribution<int>(0, 255)(rng()));
    std::vector<int16_t> widened(rgb.size());
    const int16_t means[] = {0, 0, 0};
    ASSERT_TRUE(UInt8ToInt16DataConvert(rgb.data(), widened.data(), means, int(rgb.size())));
    DataBlob<int16_t> unfolded;
    // Each unfolded pixel gathers the 3x3 window a stride-2, pad-1 convolution would read, which
    // is what lets the 1x1 stem reproduce it.
    ASSERT_TRUE(unfolded.setFeatureDataFrom3x3S2P1to1x1S1P0FromImage(widened.data(), W, H, 3, W * 3, 255.0f));
    DataBlob<int32_t> viaStem;
    ASSERT_TRUE(convolutionInt16(unfolded, param, viaStem));

    DataBlob<int16_t> image(W, H, 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k)
                image.pixel(x, y)[k] = widened[std::size_t((y * W + x) * 3 + k)];
    image.scale = {255.0f};
    image.bias = {255};
    ConvolutionParam direct;
    direct.group_num = 1;
    direct.stride = 2;
    direct.pad = 1;
    for (int o = 0; o < 4; ++o) {
        auto *f = new DataBlob<int16_t>(3, 3, 3);
        f->setFilterData(weights.data() + o * 27, biases[o], 512.0f, 3, 3, 3);
        direct.filters.push_back(f);
    }
    const DataBlob<int32_t> expected = referenceConvolution(image, direct, Kind::Dense);
    // A 7 x 5 image gives (7 + 2 - 3) / 2 + 1 = 4 columns and (5 + 2 - 3) / 2 + 1 = 3 rows.
    ASSERT_EQ(viaStem.width, 4);
    ASSERT_EQ(viaStem.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            for (int o = 0; o < 4; ++o)
                EXPECT_EQ(viaStem.getValue(x, y, o), expected.getValue(x, y, o));
    // The output scale is the image scale 255 times the stem's 512.
    EXPECT_EQ(viaStem.scale, std::vector<float>{255.0f * 512.0f});
}

TEST(ConvolutionLayers, DenseAndGroupedDescriptors)
{
    const std::vector<int16_t> dense = planarKernels(2, 3, 8);
    const std::vector<int16_t> grouped = planarKernels(12, 3, 2);
    std::vector<int32_t> biases(12);
    for (int i = 0; i < 12; ++i)
        biases[std::size_t(i)] = 10 * i;
    const ConvInfoStructPkl<int16_t> table[] = {
        {1, 2, 3, 16, 3, 6, 1.0f, false, grouped.data(), biases.data()}, // 16 channels, 3 groups
        {1, 1, 3, 8, 1, 2, 2.0f, false, dense.data(), biases.data()},
        {1, 2, 3, 8, 4, 12, 4.0f, false, grouped.data(), biases.data()},
    };
    ConvolutionParam params[3];
    StdoutCapture capture;
    // The whole table reports 0 even though its first entry failed to parse; the other two entries
    // are still parsed.
    EXPECT_EQ(init_convolution_param(params, table, 3), 0);
    expectErrors(capture, {{"convolution_param_parse", "input channel:16 cannot be divided by:3 "}});

    // The failed entry keeps the group count and stride it read but gets no filters.
    EXPECT_TRUE(params[0].filters.empty());
    EXPECT_EQ(params[0].group_num, 3);
    EXPECT_EQ(params[0].stride, 2);

    ASSERT_EQ(params[1].filters.size(), 2u);
    EXPECT_EQ(params[1].pad, 1);
    const DataBlob<int16_t> &d = *params[1].filters[1];
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.channels, 8);
    // Filter 1 starts at 72 = 8 * 9 in the planar table; value (x 2, y 1, channel 5) comes from 72
    // + 5 * 9 + 1 * 3 + 2.
    EXPECT_EQ(d.getValue(2, 1, 5), dense[std::size_t(72 + 5 * 9 + 1 * 3 + 2)]);
    EXPECT_EQ(d.bias, std::vector<int32_t>{10});

    // 12 outputs in 4 groups: 3 packed blobs of 8 channels, 4 entries each.
    const ConvolutionParam &g = params[2];
    EXPECT_EQ(g.filters_per_group, 3);
    EXPECT_EQ(g.group_num, 4);
    // Blob j holds filter j of every group, so output o = group * 3 + j takes its bias from entry
    // group of blob j.
    ASSERT_EQ(g.filters.size(), 3u);
    for (int j = 0; j < 3; ++j) {
        const DataBlob<int16_t> &f = *g.filters[std::size_t(j)];
        EXPECT_EQ(f.channels, 8);
        ASSERT_EQ(f.bias.size(), 4u);
        for (int group = 0; group < 4; ++group) {
            const int o = group * 3 + j;
            EXPECT_EQ(f.bias[std::size_t(group)], 10 * o);
            EXPECT_EQ(f.scale[std::size_t(group)], 4.0f);
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(f.getValue(1, 2, group * 2 + c), grouped[std::size_t(o * 18 + c * 9 + 2 * 3 + 1)]);
        }
    }
}

TEST(ConvolutionLayers, ZeroFiltersAreFlaggedAndNamed)
{
    std::vector<int16_t> weights(3 * 9 * 4, 0);
    // Each filter has 36 weights, 9 taps over 4 channels, so index 36 + 17 falls inside filter 1.
    weights[1 * 36 + 17] = 5; // filter 1 has one non-zero weight
    const int32_t biases[] = {1, 2, 3};
    const ConvInfoStructPkl<int16_t> layer(1, 1, 3, 4, 1, 3, 1.0f, false, weights.data(), biases);
    ConvolutionParam param;
    StdoutCapture capture;
    EXPECT_EQ(init_convolution_param(&param, &layer, 1), 0);
    // The indices of the all-zero filters are printed, each followed by a comma and a space.
    EXPECT_EQ(capture.text(), "0, 2, ");
    EXPECT_TRUE(param.filters[0]->all_zero_flag);
    EXPECT_FALSE(param.filters[1]->all_zero_flag);
    EXPECT_TRUE(param.filters[2]->all_zero_flag);
}

TEST(ConvolutionLayers, InitRefusesNullTablesAndSkipsEmptyCounts)
{
    const int32_t bias[] = {0};
    const int16_t weight[] = {1};
    const ConvInfoStructPkl<int16_t> layer(0, 1, 1, 1, 1, 1, 1.0f, false, weight, bias);
    ConvolutionParam param;
    StdoutCapture capture;
    // A null descriptor table or a null parameter array returns -1 with a "null pointer" line.
    EXPECT_EQ(init_convolution_param(&param, static_cast<const ConvInfoStructPkl<int16_t> *>(nullptr), 1), -1);
    EXPECT_EQ(init_convolution_param(static_cast<ConvolutionParam *>(nullptr), &layer, 1), -1);
    // Counts of zero or below return 0 without printing and leave the parameter's filters empty.
    EXPECT_EQ(init_convolution_param(&param, &layer, 0), 0);
    EXPECT_EQ(init_convolution_param(&param, &layer, -3), 0);
    expectErrors(capture, {{"init_convolution_param", "null pointer"}, {"init_convolution_param", "null pointer"}});
    EXPECT_TRUE(param.filters.empty());
}

} // namespace
