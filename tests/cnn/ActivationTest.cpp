/*
 * Pins the activation step on 32-bit accumulator blobs: the SiLU table and lookup, per-tensor
 * activation into integer and float outputs, the refused combinations, and the per-channel form
 * that reads each quantisation group's scale. Every input comes from accumulators, which builds a
 * one-row blob with a given scale list and bias entries equal to the rounded scales. Expected
 * values are worked out by hand from those scales, so they show the rounding and clipping rules
 * directly.
 */
#include "CnnTestSupport.h"

#include <cmath>

using namespace cnn_test;

namespace {

// A 1-pixel-high accumulator blob of one channel per value list entry.
DataBlob<int32_t> accumulators(const std::vector<std::vector<int32_t>> &pixels, std::vector<float> scale)
{
    // The channel count comes from the first pixel's list, so every list must have that length and
    // the outer list must not be empty.
    const int channels = int(pixels[0].size());
    DataBlob<int32_t> blob(int(pixels.size()), 1, channels);
    for (int x = 0; x < blob.width; ++x)
        for (int c = 0; c < channels; ++c)
            blob.pixel(x, 0)[c] = pixels[std::size_t(x)][std::size_t(c)];
    blob.scale = std::move(scale);
    // Each bias is its scale rounded to the nearest integer: 3.0 gives 3 and 10.05 gives 10.
    for (float s : blob.scale)
        blob.bias.push_back(int32_t(std::lround(s)));
    return blob;
}

TEST(Activation, SiluTableAndLookup)
{
    // Index i holds SiLU at t = -10 + i / 1000, so index 10000 is t = 0 and index 19999 is t =
    // 9.999.
    EXPECT_EQ(SILU_TABLE[0], -0.000454f);
    EXPECT_EQ(SILU_TABLE[10000], 0.0f);
    EXPECT_EQ(SILU_TABLE[19999], 9.998546f);
    for (int i = 0; i < SILU_TABLE_SIZE; ++i) {
        const double t = -10.0 + i / 1000.0;
        ASSERT_NEAR(SILU_TABLE[i], t / (1.0 + std::exp(-t)), 0.000002) << i;
    }
    // Below -10 the lookup gives 0, from 10 upward it returns x itself, and in between it takes
    // the entry at (x + 10) * 1000 truncated: 1.5 gives index 11500, and 9.9999 gives 19999.9,
    // truncated to 19999.
    EXPECT_EQ(silu_lookup(-10.5f), 0.0f);
    EXPECT_EQ(silu_lookup(-10.0f), -0.000454f);
    EXPECT_EQ(silu_lookup(0.0f), 0.0f);
    EXPECT_EQ(silu_lookup(9.9999f), SILU_TABLE[19999]);
    EXPECT_EQ(silu_lookup(1.5f), SILU_TABLE[11500]);
    EXPECT_EQ(silu_lookup(10.0f), 10.0f);
    EXPECT_EQ(silu_lookup(25.0f), 25.0f);
}

TEST(Activation, IntegerOutputPerTensor)
{
    // PRELU with slope 0.1, into a separate blob that receives scale and bias.
    const float slopes[] = {0.1f};
    const ActivateParam prelu{slopes};
    DataBlob<int32_t> in = accumulators({{-25}, {-26}, {-4}, {7}}, {3.0f});
    DataBlob<int32_t> out;
    EXPECT_EQ(in.convert_activate_pkl(out, ACTIVATE_FUNC_PRELU, &prelu), 0);
    // Integer PRELU truncates toward zero: -25 * 0.1 = -2.5 and -26 * 0.1 = -2.6 both give -2, and
    // -4 * 0.1 = -0.4 gives 0; positive values pass through unchanged.
    EXPECT_EQ(out.getValue(0, 0, 0), -2);
    EXPECT_EQ(out.getValue(1, 0, 0), -2);
    EXPECT_EQ(out.getValue(2, 0, 0), 0);
    EXPECT_EQ(out.getValue(3, 0, 0), 7);
    EXPECT_EQ(out.maxValue, std::vector<int32_t>{7});
    EXPECT_EQ(out.scale, std::vector<float>{3.0f});
    // The separate output receives the input's scale and bias unchanged, while the input's values
    // stay as they were.
    EXPECT_EQ(out.bias, std::vector<int32_t>{3});
    EXPECT_EQ(in.getValue(0, 0, 0), -25);

    // RELU6 in place: A = 6 * 10.05 truncated = 60.
    DataBlob<int32_t> six = accumulators({{75}, {-3}, {59}}, {10.05f});
    six.convert_activate_pkl(six, ACTIVATE_FUNC_RELU6, nullptr);
    EXPECT_EQ(six.getValue(0, 0, 0), 60);
    EXPECT_EQ(six.getValue(1, 0, 0), 0);
    EXPECT_EQ(six.getValue(2, 0, 0), 59);
    // maxValue records the clipped bound 60, not the raw 75.
    EXPECT_EQ(six.maxValue, std::vector<int32_t>{60});

    // RELU keeps the largest output value; NONE records the largest magnitude.
    DataBlob<int32_t> relu = accumulators({{-90}, {12}}, {1.0f});
    relu.convert_activate_pkl(relu, ACTIVATE_FUNC_RELU, nullptr);
    EXPECT_EQ(relu.getValue(0, 0, 0), 0);
    EXPECT_EQ(relu.maxValue, std::vector<int32_t>{12});
    DataBlob<int32_t> none = accumulators({{-90}, {12}}, {1.0f});
    none.convert_activate_pkl(none, ACTIVATE_FUNC_NONE, nullptr);
    EXPECT_EQ(none.getValue(0, 0, 0), -90);
    // With no activation the magnitude of -90 wins over 12.
    EXPECT_EQ(none.maxValue, std::vector<int32_t>{90});

    // NONE into a separate blob copies the values rather than leaving the
    // output unfilled.
    DataBlob<int32_t> copy;
    none.convert_activate_pkl(copy, ACTIVATE_FUNC_NONE, nullptr);
    EXPECT_EQ(copy.width, 2);
    EXPECT_EQ(copy.getValue(0, 0, 0), -90);
    EXPECT_EQ(copy.maxValue, std::vector<int32_t>{90});
    EXPECT_EQ(copy.scale, std::vector<float>{1.0f});
}

TEST(Activation, FloatOutputPerTensor)
{
    DataBlob<int32_t> in = accumulators({{13}, {11}, {-3}}, {2.0f});
    DataBlob<float> out;
    in.convert_activate_pkl(out, ACTIVATE_FUNC_RELU6, nullptr);
    // Float output divides by the scale first: 13 / 2 = 6.5 clips to 6, 11 / 2 = 5.5 stays, and -3
    // / 2 goes to 0.
    EXPECT_EQ(out.getValue(0, 0, 0), 6.0f);
    EXPECT_EQ(out.getValue(1, 0, 0), 5.5f);
    EXPECT_EQ(out.getValue(2, 0, 0), 0.0f);
    EXPECT_EQ(out.maxValue, std::vector<float>{6.0f});
    EXPECT_TRUE(out.scale.empty()); // quantisation lists are not touched

    DataBlob<int32_t> silu = accumulators({{150}, {-2000}}, {100.0f});
    silu.convert_activate_pkl(out, ACTIVATE_FUNC_SILU, nullptr);
    // 150 / 100 = 1.5 reads table index 11500.
    EXPECT_EQ(out.getValue(0, 0, 0), SILU_TABLE[11500]);
    EXPECT_EQ(out.getValue(1, 0, 0), 0.0f); // x = -20 lies below the table
    EXPECT_EQ(out.maxValue, std::vector<float>{SILU_TABLE[11500]});

    const float slopes[] = {0.25f};
    const ActivateParam prelu{slopes};
    DataBlob<int32_t> p = accumulators({{-8}, {4}}, {2.0f});
    p.convert_activate_pkl(out, ACTIVATE_FUNC_PRELU, &prelu);
    // Float PRELU divides and then applies the slope: -8 / 2 * 0.25 = -1, and 4 / 2 = 2 is left as
    // it is.
    EXPECT_EQ(out.getValue(0, 0, 0), -1.0f);
    EXPECT_EQ(out.getValue(1, 0, 0), 2.0f);

    DataBlob<int32_t> negative = accumulators({{-5}, {-1}}, {1.0f});
    negative.convert_activate_pkl(out, ACTIVATE_FUNC_RELU, nullptr);
    EXPECT_EQ(out.getValue(0, 0, 0), 0.0f);
    EXPECT_EQ(out.getValue(1, 0, 0), 0.0f);
    // With every value clipped to zero, the recorded maximum is zero rather than left from the
    // earlier calls on this output.
    EXPECT_EQ(out.maxValue, std::vector<float>{0.0f});
}

TEST(Activation, RefusedKindsPrintTheirLineAndReturnZero)
{
    DataBlob<int32_t> in = accumulators({{-5}, {9}}, {1.0f});
    in.maxValue = {123};
    DataBlob<float> f;
    DataBlob<int32_t> i;
    StdoutCapture capture;
    // SiLU cannot produce integers, and kinds 4, 5 and 7 are not supported; each refusal prints
    // one error line yet still returns 0.
    EXPECT_EQ(in.convert_activate_pkl(in, ACTIVATE_FUNC_SILU, nullptr), 0);
    EXPECT_EQ(in.convert_activate_pkl(f, 4, nullptr), 0);
    EXPECT_EQ(in.convert_activate_pkl(i, 7, nullptr), 0);
    EXPECT_EQ(in.convert_activate_pch(i, ACTIVATE_FUNC_SILU, nullptr), 0);
    EXPECT_EQ(in.convert_activate_pch(f, 5, nullptr), 0);
    expectErrors(capture, {{"convert_activate_pkl", "ACTIVATE_FUNC_SILU cannot output int datablob"},
                           {"convert_activate_pkl", "activate func type:4 not support"},
                           {"convert_activate_pkl", "activate func type:7 not support"},
                           {"convert_activate_pch", "ACTIVATE_FUNC_SILU cannot output int datablob"},
                           {"convert_activate_pch", "activate func type:5 not support"}});
    // The first call used the input as its own output, so the refusal still reset maxValue to a
    // single zero while the values stayed in place.
    EXPECT_EQ(in.maxValue, std::vector<int32_t>{0});
    EXPECT_EQ(in.getValue(0, 0, 0), -5);
    EXPECT_EQ(f.maxValue, std::vector<float>{0.0f});
    // The float output is never allocated by a refused call, but its maxValue is still set to a
    // single zero.
    EXPECT_EQ(f.data, nullptr);
}

TEST(Activation, PerChannelFormsUseEachGroupsScale)
{
    DataBlob<int32_t> in = accumulators({{4, 8, 8, 16}, {-4, 2, -12, 4}}, {2.0f, 4.0f});
    // A strategy of {-2} means groups of two channels, so scale 2 covers channels 0 and 1 and
    // scale 4 covers channels 2 and 3.
    in.quant_channel_strategy = {-2};
    DataBlob<float> out;
    out.quant_channel_strategy = {-1};
    in.convert_activate_pch(out, ACTIVATE_FUNC_NONE, nullptr);
    // Each channel is divided by its group's scale: 4 / 2, 8 / 2, 8 / 4, 16 / 4, and at pixel 1
    // channel 2 gives -12 / 4 = -3.
    EXPECT_EQ(out.getValue(0, 0, 0), 2.0f);
    EXPECT_EQ(out.getValue(0, 0, 1), 4.0f);
    EXPECT_EQ(out.getValue(0, 0, 2), 2.0f);
    EXPECT_EQ(out.getValue(0, 0, 3), 4.0f);
    EXPECT_EQ(out.getValue(1, 0, 2), -3.0f);
    EXPECT_TRUE(out.quant_channel_strategy.empty());
    // Per-channel maxima are magnitudes over both pixels: channel 2 takes |-12 / 4| = 3 over 8 / 4
    // = 2; maxValue is the largest of them.
    EXPECT_EQ(out.maxValuePerChannel, (std::vector<float>{2.0f, 4.0f, 3.0f, 4.0f}));
    EXPECT_EQ(out.maxValue, std::vector<float>{4.0f});

    // Integer form: RELU6 bound per group (12 and 24), maxima per channel,
    // strategy copied and maxValue per group.
    DataBlob<int32_t> six = accumulators({{20, 5, 30, -1}}, {2.0f, 4.0f});
    six.quant_channel_strategy = {-2};
    DataBlob<int32_t> clipped;
    six.convert_activate_pch(clipped, ACTIVATE_FUNC_RELU6, nullptr);
    // The RELU6 bound is 6 times the group scale, 12 for channels 0 and 1 and 24 for channels 2
    // and 3: 20 clips to 12, 30 to 24, 5 stays and -1 goes to 0.
    EXPECT_EQ(clipped.getValue(0, 0, 0), 12);
    EXPECT_EQ(clipped.getValue(0, 0, 2), 24);
    EXPECT_EQ(clipped.getValue(0, 0, 3), 0);
    EXPECT_EQ(clipped.maxValuePerChannel, (std::vector<int32_t>{12, 5, 24, 0}));
    EXPECT_EQ(clipped.quant_channel_strategy, std::vector<int32_t>{-2});
    EXPECT_EQ(clipped.maxValue, (std::vector<int32_t>{12, 24}));
    EXPECT_EQ(clipped.scale, (std::vector<float>{2.0f, 4.0f}));
}

} // namespace
