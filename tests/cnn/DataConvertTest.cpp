/*
 * Checks conversions between DataBlob element types: quantising float to integer, dequantising
 * integer to float, requantising int32 accumulators, flattening with blob2vector, and the byte
 * converters. Small blobs are built by hand and converted. Their scale, bias, maxima and stored
 * values are compared with numbers worked through the store rule: add 0.499, truncate toward zero,
 * keep the low bits. The strategy argument to convert_datablob decides the destination grouping,
 * which sets how many scales it holds.
 */
#include "CnnTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace cnn_test;

namespace {

// A 1-pixel-high float blob holding `values` in one channel per element,
// with the maxima a dequantisation would record.
DataBlob<float> floatBlob(const std::vector<std::vector<float>> &pixels)
{
    // pixels must not be empty. Each inner vector becomes one pixel along the width, and its
    // length is the channel count.
    const int channels = int(pixels[0].size());
    DataBlob<float> blob(int(pixels.size()), 1, channels);
    blob.maxValuePerChannel.assign(std::size_t(channels), 0.0f);
    for (int x = 0; x < blob.width; ++x) {
        for (int c = 0; c < channels; ++c) {
            const float v = pixels[std::size_t(x)][std::size_t(c)];
            blob.pixel(x, 0)[c] = v;
            blob.maxValuePerChannel[std::size_t(c)] = std::max(blob.maxValuePerChannel[std::size_t(c)], std::fabs(v));
        }
    }
    blob.updateMaxValue();
    return blob;
}

TEST(DataConvert, StoreRuleTruncatesAfterAdding0499AndWraps)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x;
        int8_t i8;
        uint8_t u8;
        int16_t i16;
    };
    // Each row traces x + 0.499 truncated toward zero, then the type's low bits. For example, -2.6
    // gives -2.101, so -2, which is stored as 254 in uint8. 130 wraps to -126 in int8. 40000 keeps
    // 64 in eight bits and becomes 40000 - 65536 = -25536 in int16. Values beyond int32, infinity
    // and NaN all store 0.
    const Case cases[] = {
        {2.6f, 3, 3, 3},          {2.5f, 2, 2, 2},        {-0.4f, 0, 0, 0},
        {-2.6f, -2, 254, -2},     {130.0f, -126, 130, 130}, {40000.0f, 64, 64, -25536},
        {3e9f, 0, 0, 0},          {inf, 0, 0, 0},         {nan, 0, 0, 0},
    };
    for (const Case &c : cases) {
        int8_t i8 = 99;
        uint8_t u8 = 99;
        int16_t i16 = 99;
        quantize_pkl(&c.x, &i8, 1, 1, 1.0f, 1, 1, 1);
        quantize_pkl(&c.x, &u8, 1, 1, 1.0f, 1, 1, 1);
        quantize_pkl(&c.x, &i16, 1, 1, 1.0f, 1, 1, 1);
        EXPECT_EQ(i8, c.i8) << c.x;
        EXPECT_EQ(u8, c.u8) << c.x;
        EXPECT_EQ(i16, c.i16) << c.x;
    }
    // Integer sources enter the same rule through float.
    const int32_t q = -1000;
    int8_t out = 0;
    // -1000 times 0.127 is -127. Adding 0.499 gives -126.501, which truncates to -126, not -127.
    requantize_pkl(&q, &out, 1, 1, 0.127f, 1, 1, 1);
    EXPECT_EQ(out, -126);
}

TEST(DataConvert, QuantisesPerTensorOntoEachTypesRange)
{
    // The maximum is 8, so each type maps it to its top: int16 to 4096 with scale 512, int8 to 127
    // with 15.875, and uint8 to 255 with 31.875. The bias is the scale rounded to an integer.
    const DataBlob<float> src = floatBlob({{8.0f}, {-8.0f}, {0.001f}, {0.0005f}});
    DataBlob<int16_t> i16;
    EXPECT_EQ(convert_datablob(src, i16, {}), 0);
    EXPECT_EQ(i16.scale, std::vector<float>{512.0f});
    EXPECT_EQ(i16.bias, std::vector<int32_t>{512});
    EXPECT_EQ(i16.getValue(0, 0, 0), 4096);
    // -8 * 512 + 0.499 = -4095.501, truncated to -4095. 0.001 * 512 + 0.499 = 1.011 stores 1,
    // while 0.0005 gives 0.755 and stores 0.
    EXPECT_EQ(i16.getValue(1, 0, 0), -4095);
    EXPECT_EQ(i16.getValue(2, 0, 0), 1);
    EXPECT_EQ(i16.getValue(3, 0, 0), 0);
    EXPECT_TRUE(i16.quant_channel_strategy.empty());
    EXPECT_TRUE(tailsAreZero(i16));

    DataBlob<int8_t> i8;
    convert_datablob(src, i8, {});
    EXPECT_EQ(i8.scale, std::vector<float>{15.875f});
    EXPECT_EQ(i8.bias, std::vector<int32_t>{16});
    DataBlob<uint8_t> u8;
    convert_datablob(src, u8, {});
    EXPECT_EQ(u8.scale, std::vector<float>{31.875f});
    EXPECT_EQ(u8.bias, std::vector<int32_t>{32});
}

TEST(DataConvert, StrategyArgumentDecidesTheDestinationGroups)
{
    DataBlob<float> src = floatBlob({{1.0f, -3.0f}, {0.5f, 1.5f}});
    src.quant_channel_strategy = {1, 1};

    DataBlob<int8_t> perGroup;
    convert_datablob(src, perGroup, {1, 1});
    EXPECT_EQ(perGroup.quant_channel_strategy, (std::vector<int32_t>{1, 1}));
    ASSERT_EQ(perGroup.scale.size(), 2u);
    // Group maxima 1 and 3 give scales 127 and 127 / 3 = 42.333, with biases 127 and 42.
    EXPECT_EQ(perGroup.scale[0], 127.0f);
    EXPECT_FLOAT_EQ(perGroup.scale[1], 127.0f / 3.0f);
    EXPECT_EQ(perGroup.bias, (std::vector<int32_t>{127, 42}));
    EXPECT_EQ(perGroup.getValue(0, 0, 1), -126); // -127 + 0.499, toward zero
    EXPECT_EQ(perGroup.getValue(1, 0, 1), 63); // 1.5 * 42.333 + 0.499

    DataBlob<int8_t> copied;
    // {0} keeps the source grouping and {-1} gives one scale per channel. An empty argument uses
    // the larger maximum, 3, for a single scale.
    convert_datablob(src, copied, {0});
    EXPECT_EQ(copied.quant_channel_strategy, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(copied.scale.size(), 2u);

    DataBlob<int8_t> perChannel;
    convert_datablob(src, perChannel, {-1});
    EXPECT_EQ(perChannel.quant_channel_strategy, std::vector<int32_t>{-1});
    EXPECT_EQ(perChannel.scale.size(), 2u);

    DataBlob<int8_t> perTensor;
    convert_datablob(src, perTensor, {});
    EXPECT_EQ(perTensor.scale, std::vector<float>{127.0f / 3.0f});

    // A new destination has 0 channels: [2] takes the group path, whose
    // maximum comes from the channel maxima, not from maxValue.
    DataBlob<float> stale = src;
    stale.maxValue = {100.0f};
    DataBlob<int16_t> fresh;
    convert_datablob(stale, fresh, {2});
    EXPECT_EQ(fresh.scale, std::vector<float>{4096.0f / 3.0f});
    // A destination that already has the source's two channels takes its scale from the stale
    // maxValue instead: 4096 / 100 = 40.96.
    DataBlob<int16_t> sameCount(1, 1, 2);
    convert_datablob(stale, sameCount, {2});
    EXPECT_EQ(sameCount.scale, std::vector<float>{40.96f});
}

TEST(DataConvert, ZeroMaximumStoresZerosWithAFiniteScale)
{
    // Zero maxima must still give a nonzero scale with a finite reciprocal, and every stored value
    // must be zero, both per-tensor and per-channel.
    const DataBlob<float> zeros = floatBlob({{0.0f, 0.0f}, {0.0f, 0.0f}});
    DataBlob<int16_t> q;
    convert_datablob(zeros, q, {});
    DataBlob<int16_t> qg;
    convert_datablob(zeros, qg, {-1});

    DataBlob<int32_t> acc(2, 1, 2);
    std::memset(static_cast<void *>(acc.data), 0, std::size_t(acc.pixelStride) * 2);
    acc.scale = {3.0f};
    acc.bias = {3};
    acc.maxValue = {0};
    acc.maxValuePerChannel = {0, 0};
    DataBlob<int8_t> r;
    convert_datablob(acc, r, {});
    acc.quant_channel_strategy = {-1};
    acc.scale = {3.0f, 5.0f};
    DataBlob<int8_t> rg;
    convert_datablob(acc, rg, {-1});

    auto check = [](const auto &blob, std::size_t groups) {
        ASSERT_EQ(blob.scale.size(), groups);
        for (float s : blob.scale) {
            EXPECT_NE(s, 0.0f);
            EXPECT_TRUE(std::isfinite(1.0f / s));
        }
        for (int x = 0; x < blob.width; ++x)
            for (int c = 0; c < blob.channels; ++c)
                EXPECT_EQ(blob.getValue(x, 0, c), 0);
    };
    check(q, 1);
    check(qg, 2);
    check(r, 1);
    check(rg, 2);
}

TEST(DataConvert, DequantisesToRealValuesWithMaxima)
{
    // Scale 4096 maps 4096 to 1.0 and -2048 to -0.5. The channel maxima are the largest
    // magnitudes, 1 and 0.5, and a float result records unit scale and bias 1.
    DataBlob<int16_t> src(2, 1, 2);
    src.pixel(0, 0)[0] = 4096;
    src.pixel(0, 0)[1] = -2048;
    src.pixel(1, 0)[0] = -1024;
    src.pixel(1, 0)[1] = 1024;
    src.scale = {4096.0f};
    src.bias = {4096};
    DataBlob<float> out;
    convert_datablob(src, out, {});
    EXPECT_EQ(out.getValue(0, 0, 0), 1.0f);
    EXPECT_EQ(out.getValue(0, 0, 1), -0.5f);
    EXPECT_EQ(out.maxValuePerChannel, (std::vector<float>{1.0f, 0.5f}));
    EXPECT_EQ(out.maxValue, std::vector<float>{1.0f});
    EXPECT_EQ(out.scale, std::vector<float>{1.0f});
    EXPECT_EQ(out.bias, std::vector<int32_t>{1});

    // Per-group source: each channel divided by its group's scale.
    src.quant_channel_strategy = {-1};
    // Channel 1 now divides by 1024, so -2048 becomes -2.0 and its group maximum is 2.
    src.scale = {4096.0f, 1024.0f};
    DataBlob<float> grouped;
    convert_datablob(src, grouped, {-1});
    EXPECT_EQ(grouped.getValue(0, 0, 1), -2.0f);
    EXPECT_EQ(grouped.getValue(1, 0, 0), -0.25f);
    EXPECT_EQ(grouped.maxValue, (std::vector<float>{1.0f, 2.0f}));
}

TEST(DataConvert, RequantisesAccumulatorsPerTensorAndPerGroup)
{
    DataBlob<int32_t> acc(2, 1, 1);
    acc.pixel(0, 0)[0] = 1000;
    acc.pixel(1, 0)[0] = -1000;
    acc.maxValue = {1000};
    acc.scale = {2.0f};
    acc.bias = {2};
    DataBlob<int8_t> out;
    convert_datablob(acc, out, {});
    // The real maximum is 1000 / 2 = 500, so the int8 scale is 127 / 500 = 0.254, which rounds to
    // bias 0. Accumulators are multiplied by 0.254 / 2 = 0.127, so 1000 stores 127, and -1000
    // gives -126.501, stored as -126.
    EXPECT_FLOAT_EQ(out.scale[0], 0.254f);
    EXPECT_EQ(out.bias, std::vector<int32_t>{0});
    EXPECT_EQ(out.getValue(0, 0, 0), 127);
    EXPECT_EQ(out.getValue(1, 0, 0), -126);

    // Per-channel source scales into pairs of channels: each pair shares K
    // divided by the larger real magnitude of the two.
    DataBlob<int32_t> pc(1, 1, 4);
    const int32_t values[] = {100, -400, 50, 300};
    for (int c = 0; c < 4; ++c)
        pc.pixel(0, 0)[c] = values[c];
    pc.quant_channel_strategy = {-1};
    pc.scale = {10.0f, 20.0f, 1.0f, 100.0f}; // real magnitudes 10, 20, 50, 3
    pc.maxValuePerChannel = {100, 400, 50, 300};
    DataBlob<int16_t> pairs;
    // {-2} asks for groups of two channels. The pairs (10, 20) and (50, 3) have maxima 20 and 50,
    // giving scales 4096 / 20 = 204.8 and 4096 / 50 = 81.92, with biases rounded to 205 and 82.
    convert_datablob(pc, pairs, {-2});
    ASSERT_EQ(pairs.scale.size(), 2u);
    EXPECT_FLOAT_EQ(pairs.scale[0], 4096.0f / 20.0f);
    EXPECT_FLOAT_EQ(pairs.scale[1], 4096.0f / 50.0f);
    EXPECT_EQ(pairs.bias, (std::vector<int32_t>{205, 82}));
    EXPECT_EQ(pairs.getValue(0, 0, 0), 2048); // 10 real * 204.8
    // -20 real * 204.8 = -4096, and adding 0.499 truncates to -4095. Channel 2 is 50 * 81.92 =
    // 4096 exactly.
    EXPECT_EQ(pairs.getValue(0, 0, 1), -4095);
    EXPECT_EQ(pairs.getValue(0, 0, 2), 4096);
    EXPECT_EQ(pairs.getValue(0, 0, 3), 246); // 3 real * 81.92
}

TEST(DataConvert, Blob2VectorFlattensPixelByPixel)
{
    DataBlob<int16_t> src(2, 2, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c)
                src.pixel(x, y)[c] = int16_t(100 * y + 10 * x + c);
    src.scale = {7.0f};
    src.bias = {7};
    src.maxValue = {111};
    DataBlob<int16_t> flat;
    // Each element holds 100y + 10x + c, so the flat order reads rows, then pixels, then channels.
    // All 12 values become channels of one pixel, with scale, bias and maxValue carried over.
    ASSERT_TRUE(src.blob2vector(&flat));
    ASSERT_EQ(flat.width, 1);
    ASSERT_EQ(flat.channels, 12);
    const int16_t expected[] = {0, 1, 2, 10, 11, 12, 100, 101, 102, 110, 111, 112};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(flat.getValue(0, 0, i), expected[i]);
    EXPECT_EQ(flat.scale, std::vector<float>{7.0f});
    EXPECT_EQ(flat.bias, std::vector<int32_t>{7});
    EXPECT_EQ(flat.maxValue, std::vector<int16_t>{111});

    DataBlob<int16_t> untouched(1, 1, 1);
    StdoutCapture capture;
    // An empty source, a null destination and a per-channel source each fail with a logged error.
    // Each leaves the destination's channel count at 1.
    EXPECT_FALSE(DataBlob<int16_t>().blob2vector(&untouched));
    EXPECT_FALSE(src.blob2vector(nullptr));
    src.quant_channel_strategy = {-1};
    EXPECT_FALSE(src.blob2vector(&untouched));
    expectErrors(capture, {{"blob2vector", " The input or output data is null."},
                           {"blob2vector", " The input or output data is null."},
                           {"blob2vector", "not support pch quant datablob"}});
    EXPECT_EQ(untouched.channels, 1);
}

TEST(DataConvert, ByteConvertersSubtractCycledMeans)
{
    // Element i subtracts means[i mod 3] here. With halving, the difference is divided by two
    // toward zero before the low bits are stored.
    const uint8_t src[] = {255, 255, 0, 10};
    const int8_t means8[] = {-1, 1, 5};
    int8_t halved[4] = {};
    ASSERT_TRUE(UInt8ToInt8DataConvert(src, halved, means8, 4, true));
    EXPECT_EQ(halved[0], -128); // (255 + 1) / 2 = 128, low 8 bits
    EXPECT_EQ(halved[1], 127);
    EXPECT_EQ(halved[2], -2); // -5 / 2 toward zero
    EXPECT_EQ(halved[3], 5);  // mean index cycles back to -1
    int8_t plain[4] = {};
    ASSERT_TRUE(UInt8ToInt8DataConvert(src, plain, means8, 4, false));
    EXPECT_EQ(plain[0], 0); // 256 wraps

    const int16_t means16[] = {0, 100, -3};
    int16_t widened[4] = {};
    ASSERT_TRUE(UInt8ToInt16DataConvert(src, widened, means16, 4));
    EXPECT_EQ(widened[1], 155);
    EXPECT_EQ(widened[2], 3);
    // Element 1 stores 255 - 100 = 155. The extra argument multiplies the difference, so (255 - 0)
    // * 200 = 51000, which wraps to 51000 - 65536.
    ASSERT_TRUE(UInt8ToInt16DataConvert(src, widened, means16, int16_t(200), 4));
    EXPECT_EQ(widened[0], int16_t(51000 - 65536));
    EXPECT_EQ(widened[3], 2000);

    int16_t untouched[1] = {7};
    StdoutCapture capture;
    // A zero count succeeds without writing. A null means or a null source fails and logs, and it
    // also leaves the output untouched.
    EXPECT_TRUE(UInt8ToInt16DataConvert(src, untouched, means16, 0));
    EXPECT_FALSE(UInt8ToInt16DataConvert(src, untouched, nullptr, 1));
    EXPECT_FALSE(UInt8ToInt8DataConvert(nullptr, halved, means8, 1, false));
    expectErrors(capture, {{"UInt8ToInt16DataConvert", "null pointer"}, {"UInt8ToInt8DataConvert", "null pointer"}});
    EXPECT_EQ(untouched[0], 7);
}

} // namespace
