/*
 * Pins concat_channel, which joins blobs of the same width and height along the channel axis.
 * Float inputs written to an integer type are quantised with a scale drawn from the inputs'
 * maxima, either one scale for the whole tensor or one per group chosen by the grouping argument;
 * integer inputs of the same type are rescaled onto the smallest input scale; float into float is
 * copied pixel by pixel. floatPixel and quantPixel build one-pixel inputs whose maxima or scales
 * are set by hand, so every expected number is derived from them. The last test checks that each
 * refusal prints its line and leaves the output as it was.
 */
#include "CnnTestSupport.h"

using namespace cnn_test;

namespace {

// A 1 x 1 float blob of `values` whose maxima are given.
DataBlob<float> floatPixel(const std::vector<float> &values, float maxValue, std::vector<float> perChannel = {})
{
    // Concatenation reads these maxima rather than the values to pick quantisation scales, so they
    // are set explicitly and may differ from the data.
    DataBlob<float> blob = blobOf<float>(1, 1, int(values.size()), values);
    blob.maxValue = {maxValue};
    blob.maxValuePerChannel = std::move(perChannel);
    return blob;
}

template <typename T>
DataBlob<T> quantPixel(const std::vector<T> &values, float scale)
{
    DataBlob<T> blob = blobOf<T>(1, 1, int(values.size()), values);
    blob.scale = {scale};
    // The bias is the scale rounded to the nearest integer, the pairing the assertions below
    // expect.
    blob.bias = {int32_t(std::lround(scale))};
    return blob;
}

TEST(CnnConcat, FloatToInt16QuantisesOntoTheLargestMaximum)
{
    const std::vector<DataBlob<float>> inputs = {floatPixel({1.0f, -0.3f}, 2.0f),
                                                 floatPixel({0.5f / 512.0f, 0.001f, -8.0f}, 8.0f)};
    DataBlob<int16_t> out;
    // A strategy already on the output is left in place when no grouping is requested.
    out.quant_channel_strategy = {5};
    StdoutCapture capture;
    ASSERT_TRUE(concat_channel(inputs, &out, {}));
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(out.channels, 5);
    // The scale comes from the larger maximum, 8, and 8 * 512 = 4096 is the full int16 range this
    // quantisation targets.
    EXPECT_EQ(out.scale, std::vector<float>{512.0f});
    EXPECT_EQ(out.bias, std::vector<int32_t>{512});
    // -153.6 + 0.499 truncates to -153; a product of exactly 0.5 gives 0 and
    // 0.512 gives 1.
    EXPECT_EQ(valuesOf(out), (std::vector<int16_t>{512, -153, 0, 1, -4095}));
    EXPECT_EQ(out.quant_channel_strategy, std::vector<int32_t>{5}); // not touched
    EXPECT_TRUE(tailsAreZero(out));

    DataBlob<int8_t> i8;
    ASSERT_TRUE(concat_channel(inputs, &i8, {}));
    // The same inputs scale onto 127 for int8 and 255 for uint8; the uint8 bias 32 is 255 / 8 =
    // 31.875 rounded.
    EXPECT_EQ(i8.scale, std::vector<float>{127.0f / 8.0f});
    DataBlob<uint8_t> u8;
    ASSERT_TRUE(concat_channel(inputs, &u8, {}));
    EXPECT_EQ(u8.scale, std::vector<float>{255.0f / 8.0f});
    EXPECT_EQ(u8.bias, std::vector<int32_t>{32});
}

TEST(CnnConcat, GroupingRequestsSetOneScalePerGroup)
{
    const std::vector<DataBlob<float>> inputs = {floatPixel({1.0f, 2.0f, 4.0f}, 4.0f, {1.0f, 2.0f, 4.0f}),
                                                 floatPixel({8.0f, 0.5f, 0.25f}, 8.0f, {8.0f, 0.5f, 0.25f})};
    DataBlob<int16_t> out;
    ASSERT_TRUE(concat_channel(inputs, &out, {-2}));
    EXPECT_EQ(out.quant_channel_strategy, std::vector<int32_t>{-2});
    // Groups {1, 2}, {4, 8} (spanning both inputs), {0.5, 0.25}.
    EXPECT_EQ(out.scale, (std::vector<float>{2048.0f, 512.0f, 8192.0f}));
    EXPECT_EQ(out.bias, (std::vector<int32_t>{2048, 512, 8192}));
    // Every value lands on 2048 or 4096: 2 * 2048, 4 * 512, 8 * 512 and 0.5 * 8192, among others.
    EXPECT_EQ(valuesOf(out), (std::vector<int16_t>{2048, 4096, 2048, 4096, 4096, 2048}));

    // A reused output gets fresh lists, one entry per group.
    ASSERT_TRUE(concat_channel(inputs, &out, {4, 2}));
    EXPECT_EQ(out.quant_channel_strategy, (std::vector<int32_t>{4, 2}));
    EXPECT_EQ(out.scale, (std::vector<float>{512.0f, 8192.0f}));

    // [0]: the inputs' own groups, here [1, 1, 1] and one group of five.
    DataBlob<float> perChannel = floatPixel({1.0f, 2.0f, 4.0f}, 4.0f, {1.0f, 2.0f, 4.0f});
    perChannel.quant_channel_strategy = {-1};
    const std::vector<DataBlob<float>> mixed = {perChannel,
                                                floatPixel({1, 1, 1, 1, 2}, 2.0f, {1.0f, 1.0f, 1.0f, 1.0f, 2.0f})};
    DataBlob<int8_t> derived;
    ASSERT_TRUE(concat_channel(mixed, &derived, {0}));
    EXPECT_EQ(derived.quant_channel_strategy, (std::vector<int32_t>{1, 1, 1, 5}));
    // For int8 each scale is 127 over the group maximum: 127 / 1, 127 / 2, 127 / 4, and 127 / 2
    // for the five-channel group whose maximum is 2.
    EXPECT_EQ(derived.scale, (std::vector<float>{127.0f, 63.5f, 31.75f, 63.5f}));
    // The biases round 63.5 up to 64 and 31.75 to 32.
    EXPECT_EQ(derived.bias, (std::vector<int32_t>{127, 64, 32, 64}));
}

TEST(CnnConcat, ZeroMaximumFollowsTheZeroGroupRule)
{
    const std::vector<DataBlob<float>> zeros = {floatPixel({0.0f, 0.0f}, 0.0f, {0.0f, 0.0f}),
                                                floatPixel({3.0f}, 3.0f, {3.0f})};
    DataBlob<int16_t> perTensor;
    ASSERT_TRUE(concat_channel(std::vector<DataBlob<float>>{zeros[0]}, &perTensor, {}));
    // A group whose maximum is 0 gets scale 1 and bias 1 instead of a division by zero.
    EXPECT_EQ(perTensor.scale, std::vector<float>{1.0f});
    EXPECT_EQ(perTensor.bias, std::vector<int32_t>{1});
    EXPECT_EQ(valuesOf(perTensor), (std::vector<int16_t>{0, 0}));

    DataBlob<int16_t> grouped;
    ASSERT_TRUE(concat_channel(zeros, &grouped, {0}));
    // Grouping by the inputs' own groups keeps the zero group at 1, while the other gets 4096 / 3
    // = 1365.33, whose bias rounds to 1365.
    EXPECT_EQ(grouped.scale, (std::vector<float>{1.0f, 4096.0f / 3.0f}));
    EXPECT_EQ(grouped.bias, (std::vector<int32_t>{1, 1365}));
}

TEST(CnnConcat, SameTypeReconcilesScalesOntoTheFinest)
{
    struct Case
    {
        float s0, s1;
        std::vector<int16_t> expected; // input 0 holds 301, -301; input 1 holds 7
        float scale;
    };
    // The output takes the smaller of the two scales: with 100 and 50, 301 * 0.5 = 150.5 plus
    // 0.499 truncates to 150, and -150.5 plus 0.499 truncates to -150.
    const Case cases[] = {
        {100.0f, 50.0f, {150, -150, 7}, 50.0f},
        {100.0f, 100.0005f, {301, -301, 7}, 100.0f},
        {100.0f, 99.9f, {int16_t(int(301.0f * (99.9f / 100.0f) + 0.499f)), -300, 7}, 99.9f},
        {50.0f, 100.0f, {301, -301, 3}, 50.0f}, // 7 * 0.5 + 0.499 = 3.999
    };
    for (const Case &c : cases) {
        const std::vector<DataBlob<int16_t>> inputs = {quantPixel<int16_t>({301, -301}, c.s0),
                                                       quantPixel<int16_t>({7}, c.s1)};
        DataBlob<int16_t> out;
        StdoutCapture capture;
        ASSERT_TRUE(concat_channel(inputs, &out, {}));
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(valuesOf(out), c.expected) << c.s0 << " / " << c.s1;
        EXPECT_EQ(out.scale, std::vector<float>{c.scale}) << c.s0 << " / " << c.s1;
        EXPECT_TRUE(out.quant_channel_strategy.empty());
    }

    // uint8 elements are read unsigned.
    const std::vector<DataBlob<uint8_t>> u8 = {quantPixel<uint8_t>({200}, 20.0f), quantPixel<uint8_t>({9}, 10.0f)};
    DataBlob<uint8_t> u8out;
    ASSERT_TRUE(concat_channel(u8, &u8out, {}));
    EXPECT_EQ(valuesOf(u8out), (std::vector<uint8_t>{100, 9}));
}

TEST(CnnConcat, SameTypeKeepsTheInputsGroupsOnRequest)
{
    DataBlob<int8_t> a = quantPixel<int8_t>({1, 2, 3, 4}, 10.0f);
    a.quant_channel_strategy = {-2};
    a.scale = {10.0f, 20.0f};
    a.bias = {10, 20};
    const DataBlob<int8_t> b = quantPixel<int8_t>({5}, 30.0f);
    DataBlob<int8_t> out;
    out.scale = {99.0f};
    ASSERT_TRUE(concat_channel(std::vector<DataBlob<int8_t>>{a, b}, &out, {0}));
    EXPECT_EQ(valuesOf(out), (std::vector<int8_t>{1, 2, 3, 4, 5}));
    // Request {0} keeps each input's own groups: {-2} over four channels gives two groups of 2,
    // and the second input adds one group of 1; the scales follow them and replace the 99 left on
    // the output.
    EXPECT_EQ(out.quant_channel_strategy, (std::vector<int32_t>{2, 2, 1}));
    EXPECT_EQ(out.scale, (std::vector<float>{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(out.bias, (std::vector<int32_t>{10, 20, 30}));

    StdoutCapture capture;
    EXPECT_FALSE(concat_channel(std::vector<DataBlob<int8_t>>{a, b}, &out, {-1}));
    // Groups of one channel are refused when inputs and output share a type.
    expectErrors(capture, {{"concat_channel", "quant mode not support"}});
}

TEST(CnnConcat, FloatToFloatJoinsPixelByPixel)
{
    DataBlob<float> a = blobOf<float>(2, 1, 3, {1, 2, 3, 4, 5, 6});
    a.maxValue = {6.0f};
    DataBlob<float> b = blobOf<float>(2, 1, 2, {-7, 8, 9, -10});
    b.maxValue = {10.0f};
    DataBlob<float> out;
    out.quant_channel_strategy = {-1};
    ASSERT_TRUE(concat_channel(std::vector<DataBlob<float>>{a, b}, &out));
    // Each output pixel holds input a's channels followed by input b's for the same pixel.
    EXPECT_EQ(valuesOf(out), (std::vector<float>{1, 2, 3, -7, 8, 4, 5, 6, 9, -10}));
    // A float output gets scale and bias 1 and the larger of the two maxima.
    EXPECT_EQ(out.scale, std::vector<float>{1.0f});
    EXPECT_EQ(out.bias, std::vector<int32_t>{1});
    EXPECT_EQ(out.maxValue, std::vector<float>{10.0f});
    EXPECT_EQ(out.quant_channel_strategy, std::vector<int32_t>{-1});
    EXPECT_TRUE(tailsAreZero(out));
}

TEST(CnnConcat, RefusalsLeaveTheOutputAlone)
{
    DataBlob<float> out(3, 3, 1);
    const float *before = out.data;
    {
        StdoutCapture capture;
        const std::vector<DataBlob<float>> mismatched = {DataBlob<float>(40, 40, 2), DataBlob<float>(40, 20, 2)};
        EXPECT_FALSE(concat_channel(mismatched, &out));
        EXPECT_FALSE(concat_channel(std::vector<DataBlob<float>>{}, &out));
        // The mismatch message names the first input whose size differs, (40, 20); an empty input
        // list is reported through the output size (0, 0, 0).
        expectErrors(capture, {{"concat_channel", "The inputs must have the same size:(40, 20)"},
                               {"concat_channel", "The size of the output is not correct: (0, 0, 0)"}});
    }
    {
        // Groups that do not cover the channels, and missing channel maxima.
        const std::vector<DataBlob<float>> inputs = {floatPixel({1.0f, 2.0f, 3.0f}, 3.0f, {1.0f, 2.0f, 3.0f})};
        DataBlob<int16_t> q(3, 3, 1);
        StdoutCapture capture;
        // {-2} does not divide three channels, {1, 1} covers only two of them, and the last call
        // groups one channel of an input that has no per-channel maxima.
        EXPECT_FALSE(concat_channel(inputs, &q, {-2}));
        EXPECT_FALSE(concat_channel(inputs, &q, {1, 1}));
        EXPECT_FALSE(concat_channel(std::vector<DataBlob<float>>{floatPixel({1.0f}, 1.0f)}, &q, {1}));
        const std::vector<ErrorLine> lines = capture.errors();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(q.width, 3);
    }
    {
        StdoutCapture capture;
        EXPECT_FALSE(concat_channel(std::vector<DataBlob<float>>{DataBlob<float>(1, 1, 1)}, nullptr));
        // This one message has no line end.
        EXPECT_EQ(capture.text().find("[TAVRO_ERROR]["), 0u);
        EXPECT_EQ(capture.text().substr(capture.text().find("] ") + 2), ": The input data is null.");
    }
    EXPECT_EQ(out.width, 3);
    // The same data pointer shows that no refusal reallocated the output.
    EXPECT_EQ(out.data, before);
}

} // namespace
