/*
 * Checks the max-pooling, global average pooling and upsampling operators against hand traces and
 * against referenceMaxPool, a direct clipped-window max pool. A parameterised suite runs each
 * int16 max-pool variant over several input sizes through PoolCase entries holding a wrapper, the
 * window geometry and the expected output size. Further tests cover corner windows, comparison by
 * element type including NaN, truncation of the average, which quantisation lists each operator
 * copies or leaves alone, error reporting and return values on bad input, in-place pooling, and
 * the nearest and bilinear upsampling index and weight tables.
 */
#include "CnnTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace cnn_test;

namespace {

// Max pooling as usually defined: a k x k window at (x * s - p, y * s - p),
// positions outside the input left out.
template <typename T>
std::vector<T> referenceMaxPool(const DataBlob<T> &in, int k, int s, int p, int outW, int outH)
{
    // Values are pushed row by row, then column, then channel, the order the suite compares
    // against valuesOf of the operator's output.
    std::vector<T> out;
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x)
            for (int c = 0; c < in.channels; ++c) {
                // any marks whether the window has yielded an in-range pixel, so the first such
                // value seeds best; seeding with T(0) would give 0 for a window of negative
                // values.
                bool any = false;
                T best = T(0);
                for (int wy = y * s - p; wy < y * s - p + k; ++wy)
                    for (int wx = x * s - p; wx < x * s - p + k; ++wx) {
                        // Out-of-range positions are skipped, not read as zero padding, so a
                        // clipped window takes the maximum of its in-range pixels only.
                        if (wx < 0 || wy < 0 || wx >= in.width || wy >= in.height)
                            continue;
                        const T v = in.pixel(wx, wy)[c];
                        // The strict comparison keeps the first of equal values and never lets a
                        // NaN replace the running maximum.
                        if (!any || v > best)
                            best = v;
                        any = true;
                    }
                out.push_back(best);
            }
    return out;
}

// k, s and p give the window size, stride and padding for the reference; W, H and C give the input
// shape; outW and outH give the expected output size.
struct PoolCase
{
    const char *name;
    // Holds a wrapper around the operator under test, since the operators are templates that the
    // other tests also call on int8, uint8 and float.
    std::function<bool(const DataBlob<int16_t> &, DataBlob<int16_t> &)> pool;
    int k, s, p;
    int W, H, C;
    int outW, outH;
};

// Lets googletest print a failing case by its name instead of its raw bytes.
void PrintTo(const PoolCase &c, std::ostream *os)
{
    *os << c.name;
}

class CnnPoolingWindows : public testing::TestWithParam<PoolCase>
{
};

TEST_P(CnnPoolingWindows, MatchTheClippedWindowDefinition)
{
    const PoolCase &pc = GetParam();
    DataBlob<int16_t> in(pc.W, pc.H, pc.C);
    fillRandom(in);
    // The input's scale and bias are set so the test can check that the operator copies them to
    // the output.
    in.scale = {3.0f};
    in.bias = {3};
    DataBlob<int16_t> out;
    StdoutCapture capture;
    ASSERT_TRUE(pc.pool(in, out));
    EXPECT_EQ(capture.text(), "");
    ASSERT_EQ(out.width, pc.outW);
    ASSERT_EQ(out.height, pc.outH);
    ASSERT_EQ(out.channels, pc.C);
    EXPECT_EQ(valuesOf(out), referenceMaxPool(in, pc.k, pc.s, pc.p, pc.outW, pc.outH));
    EXPECT_TRUE(tailsAreZero(out));
    EXPECT_EQ(out.scale, in.scale);
    EXPECT_EQ(out.bias, in.bias);
}

// These plain functions pin the int16 overloads so they fit the std::function in PoolCase.
bool pool2(const DataBlob<int16_t> &in, DataBlob<int16_t> &out)
{
    return maxpooling2x2s2_c(in, out);
}
bool pool3(const DataBlob<int16_t> &in, DataBlob<int16_t> &out)
{
    return maxpooling3x3s2p1_c(in, out);
}
bool pool5(const DataBlob<int16_t> &in, DataBlob<int16_t> &out)
{
    return maxpooling5x5s1p2_c(in, out);
}

// The 2 x 2 stride-2 pool gives floor(W / 2), so 5 gives 2 and 7 gives 3; the padded 3 x 3
// stride-2 pool gives (W + 1) / 2 rounded down, so 5 gives 3, 4 gives 2 and 1 gives 1; the padded
// 5 x 5 stride-1 pool keeps the size.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CnnPoolingWindows,
    testing::Values(PoolCase{"p2_4x4", pool2, 2, 2, 0, 4, 4, 3, 2, 2}, //
                    PoolCase{"p2_5x5", pool2, 2, 2, 0, 5, 5, 9, 2, 2}, //
                    PoolCase{"p2_7x2", pool2, 2, 2, 0, 7, 2, 8, 3, 1}, //
                    PoolCase{"p3_5x5", pool3, 3, 2, 1, 5, 5, 3, 3, 3}, //
                    PoolCase{"p3_6x4", pool3, 3, 2, 1, 6, 4, 17, 3, 2}, //
                    PoolCase{"p3_1x1", pool3, 3, 2, 1, 1, 1, 2, 1, 1}, //
                    PoolCase{"p5_6x5", pool5, 5, 1, 2, 6, 5, 5, 6, 5}, //
                    PoolCase{"p5_2x1", pool5, 5, 1, 2, 2, 1, 8, 2, 1}),
    [](const testing::TestParamInfo<PoolCase> &info) { return std::string(info.param.name); });

TEST(CnnPooling, CornerWindowsSeeOnlyTheirClippedBlock)
{
    // 5 x 5, one channel, values 10 * y + x: the largest value of a window is
    // its bottom-right pixel.
    std::vector<int16_t> values;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            values.push_back(int16_t(10 * y + x));
    const DataBlob<int16_t> in = blobOf(5, 5, 1, values);

    DataBlob<int16_t> out3;
    ASSERT_TRUE(maxpooling3x3s2p1_c(in, out3));
    EXPECT_EQ(out3.getValue(0, 0, 0), 11); // rows 0-1, columns 0-1 only
    // Output column 2 covers input columns 3 to 5, clipped to 3 and 4, over rows 0 and 1, so its
    // maximum is 14.
    EXPECT_EQ(out3.getValue(2, 0, 0), 14);
    EXPECT_EQ(out3.getValue(2, 2, 0), 44);

    DataBlob<int16_t> out5;
    ASSERT_TRUE(maxpooling5x5s1p2_c(in, out5));
    EXPECT_EQ(out5.getValue(0, 0, 0), 22); // the 3 x 3 corner block
    // Output column 4 covers columns 2 to 6, clipped to 2 to 4, over rows 0 to 2, giving 24.
    EXPECT_EQ(out5.getValue(4, 0, 0), 24);

    DataBlob<int16_t> out2;
    ASSERT_TRUE(maxpooling2x2s2_c(in, out2));
    EXPECT_EQ(valuesOf(out2), (std::vector<int16_t>{11, 13, 31, 33})); // last row and column dropped
}

TEST(CnnPooling, ComparesByTheElementTypesOwnOrder)
{
    const DataBlob<int8_t> s8 = blobOf<int8_t>(2, 2, 1, {-128, 127, -1, -128});
    DataBlob<int8_t> s8out;
    ASSERT_TRUE(maxpooling2x2s2_c(s8, s8out));
    // Signed comparison puts 127 above -1 and -128.
    EXPECT_EQ(s8out.getValue(0, 0, 0), 127);

    const DataBlob<uint8_t> u8 = blobOf<uint8_t>(2, 2, 1, {0x7F, 0x80, 0x00, 0x7F});
    DataBlob<uint8_t> u8out;
    // Read unsigned, 0x80 is 128 and exceeds 0x7F.
    ASSERT_TRUE(maxpooling2x2s2(u8, u8out));
    EXPECT_EQ(u8out.getValue(0, 0, 0), 0x80);

    // A NaN never replaces the running maximum, and a NaN start stays.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const DataBlob<float> f = blobOf<float>(4, 2, 1, {1.0f, nan, nan, 5.0f, 2.0f, 0.5f, 7.0f, 1.0f});
    DataBlob<float> fout;
    ASSERT_TRUE(maxpooling2x2s2_c(f, fout));
    // The first window starts at 1.0, skips its NaN, and the larger 2.0 wins.
    EXPECT_EQ(fout.getValue(0, 0, 0), 2.0f);
    EXPECT_TRUE(std::isnan(fout.getValue(1, 0, 0)));
}

TEST(CnnPooling, GlobalAverageTruncatesTowardZero)
{
    DataBlob<int8_t> in = blobOf<int8_t>(1, 2, 2, {-3, 100, -2, 101});
    in.scale = {2.5f};
    in.bias = {3};
    DataBlob<int8_t> out;
    ASSERT_TRUE(adaptive_avgpooling_c(in, out));
    EXPECT_EQ(out.width, 1);
    EXPECT_EQ(out.height, 1);
    // Channel 0 averages (-3 - 2) / 2 = -2.5, truncated to -2; channel 1 averages 201 / 2 = 100.5,
    // truncated to 100.
    EXPECT_EQ(valuesOf(out), (std::vector<int8_t>{-2, 100}));
    EXPECT_EQ(out.scale, in.scale);
    EXPECT_EQ(out.bias, in.bias);

    // int16 sums beyond 16 bits stay exact in the 32-bit accumulator.
    const DataBlob<int16_t> wide = blobOf<int16_t>(3, 1, 1, {32767, 32767, 32766});
    DataBlob<int16_t> wideOut;
    ASSERT_TRUE(adaptive_avgpooling(wide, wideOut));
    // 98300 / 3 is 32766.67, which truncates to 32766.
    EXPECT_EQ(wideOut.getValue(0, 0, 0), 32766);
}

TEST(CnnPooling, QuantisationListsFollowEachOperator)
{
    DataBlob<int16_t> in(4, 4, 2);
    fillRandom(in);
    in.scale = {7.0f};
    in.bias = {7};
    in.maxValue = {300};
    in.quant_channel_strategy = {2};
    in.maxValuePerChannel = {300, 2};

    DataBlob<int16_t> out5;
    // A preset per-channel list shows whether the operator writes one.
    out5.maxValuePerChannel = {9};
    ASSERT_TRUE(maxpooling5x5s1p2(in, out5));
    EXPECT_EQ(out5.maxValue, in.maxValue);
    EXPECT_EQ(out5.scale, in.scale);
    EXPECT_TRUE(out5.quant_channel_strategy.empty());
    EXPECT_EQ(out5.maxValuePerChannel, std::vector<int16_t>{9}); // not touched

    DataBlob<int16_t> out2;
    out2.maxValue = {1};
    ASSERT_TRUE(maxpooling2x2s2_c(in, out2));
    // maxpooling2x2s2_c keeps the output's own maxValue but still copies the input's bias.
    EXPECT_EQ(out2.maxValue, std::vector<int16_t>{1});
    EXPECT_EQ(out2.bias, in.bias);
}

TEST(CnnPooling, FailuresLeaveTheOutputAndThePublicEntriesStillSucceed)
{
    DataBlob<int16_t> previous(3, 3, 1);
    previous.scale = {42.0f};
    // The data pointer is kept to show that failed calls do not reallocate the output.
    const int16_t *previousData = previous.data;

    {
        const DataBlob<int16_t> narrow(1, 4, 2);
        StdoutCapture capture;
        EXPECT_FALSE(maxpooling2x2s2_c(narrow, previous));
        // Width 1 pooled by 2 gives output width 0, which is refused with the size (0, 2).
        expectErrors(capture, {{"maxpooling2x2s2_c", "The size of the output is not correct. (0,2)."}});
    }
    {
        const DataBlob<int16_t> empty;
        StdoutCapture capture;
        EXPECT_FALSE(maxpooling3x3s2p1_c(empty, previous));
        // The public 5 x 5 and average entries return true on an empty input, yet print the error
        // of the _c function they call.
        EXPECT_TRUE(maxpooling5x5s1p2(empty, previous));
        EXPECT_TRUE(adaptive_avgpooling(empty, previous));
        expectErrors(capture, {{"maxpooling3x3s2p1_c", "The input data is null."},
                               {"maxpooling5x5s1p2_c", "The input data is null."},
                               {"adaptive_avgpooling_c", "The input data is null."}});
    }
    {
        DataBlob<int16_t> flat(4, 4, 1);
        flat.create(0, 3, 1); // created, but without pixels
        StdoutCapture capture;
        EXPECT_FALSE(maxpooling5x5s1p2_c(flat, previous));
        EXPECT_FALSE(adaptive_avgpooling_c(flat, previous));
        // On a zero-width input the 5 x 5 pool reports the output size while the average pool
        // reports the input size.
        expectErrors(capture, {{"maxpooling5x5s1p2_c", "The size of the output is not correct. (0,3)."},
                               {"adaptive_avgpooling_c", "The size of the input is not correct. (0,3)."}});
    }
    // None of the refused calls changed the output's size, storage or scale.
    EXPECT_EQ(previous.width, 3);
    EXPECT_EQ(previous.data, previousData);
    EXPECT_EQ(previous.scale, std::vector<float>{42.0f});
}

TEST(CnnPooling, ChainedPoolingMayWriteIntoItsInput)
{
    DataBlob<int16_t> blob(6, 4, 3);
    fillRandom(blob);
    DataBlob<int16_t> once;
    // The out-of-place result is computed first, before the in-place call overwrites blob.
    ASSERT_TRUE(maxpooling5x5s1p2_c(blob, once));
    ASSERT_TRUE(maxpooling5x5s1p2_c(blob, blob));
    EXPECT_EQ(valuesOf(blob), valuesOf(once));
}

TEST(CnnUpsample, NearestIndexTableIsCornerAligned)
{
    std::vector<int16_t> values;
    for (int x = 0; x < 20; ++x)
        values.push_back(int16_t(x));
    DataBlob<int16_t> in = blobOf(20, 1, 1, values);
    in.scale = {8.0f};
    in.bias = {8};
    in.maxValue = {19};
    DataBlob<int16_t> out;
    ASSERT_EQ(upsample_nearest(&in, &out, 2.0f), 0);
    ASSERT_EQ(out.width, 40);
    ASSERT_EQ(out.height, 2);
    for (int x = 0; x < 40; ++x) {
        // Corner-aligned nearest sampling maps output column x onto input x * 19 / 39, rounded to
        // nearest, since the ends 0 and 39 meet input columns 0 and 19.
        const int expected = int(std::lround(double(x) * 19.0 / 39.0));
        EXPECT_EQ(out.getValue(x, 0, 0), expected) << x;
        EXPECT_EQ(out.getValue(x, 1, 0), expected) << x;
    }
    // Column 1 maps to 0.49, which rounds to 0; column 2 maps to 0.97, which rounds to 1.
    EXPECT_EQ(out.getValue(1, 0, 0), 0);
    EXPECT_EQ(out.getValue(2, 0, 0), 1);
    EXPECT_EQ(out.getValue(39, 0, 0), 19);
    EXPECT_EQ(out.scale, in.scale);
    EXPECT_EQ(out.bias, in.bias);
    EXPECT_EQ(out.maxValue, in.maxValue);

    // A single output column takes column 0; whole pixel runs are copied.
    DataBlob<float> f = blobOf<float>(3, 2, 5, std::vector<float>(30, 0.0f));
    f.pixel(0, 1)[4] = 2.5f;
    DataBlob<float> fout;
    ASSERT_EQ(upsample_nearest(&f, &fout, 0.5f), 0);
    ASSERT_EQ(fout.width, 1);
    ASSERT_EQ(fout.height, 1);
    // The output pixel copies all five channels of input pixel (0, 0), so channel 4 is 0, not 2.5.
    EXPECT_EQ(fout.getValue(0, 0, 4), 0.0f);
    EXPECT_TRUE(tailsAreZero(fout));
}

TEST(CnnUpsample, BilinearHalfPixelWeightsInSixteenths)
{
    // Columns 0, 160, 320, 480: a column's weights (w0, w1) show as
    // (w0 * left + w1 * right) / 16.
    DataBlob<int16_t> in = blobOf<int16_t>(4, 1, 1, {0, 160, 320, 480});
    DataBlob<int16_t> out;
    ASSERT_EQ(upsample_bilinear(&in, &out, 2.0f, false), 0);
    ASSERT_EQ(out.width, 8);
    ASSERT_EQ(out.height, 2);
    // 0 (clamped from -0.25), 0.25 (12, 4), 0.75 (4, 12), ..., 3 (clamped, 16 / 0).
    const std::vector<int16_t> row = {0, 40, 120, 200, 280, 360, 440, 480};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(out.getValue(x, y, 0), row[std::size_t(x)]) << x << ", " << y;

    // Corner-aligned: the last output column is the last input column.
    DataBlob<int16_t> aligned;
    ASSERT_EQ(upsample_bilinear(&in, &aligned, 2.0f, true), 0);
    EXPECT_EQ(aligned.getValue(0, 0, 0), 0);
    EXPECT_EQ(aligned.getValue(7, 0, 0), 480);
    // Column 1 maps to 3 / 7 = 0.43: weights 9 and 7.
    EXPECT_EQ(aligned.getValue(1, 0, 0), (7 * 160) / 16);
}

TEST(CnnUpsample, IntegerResultsRoundTowardMinusInfinity)
{
    // Width 2 to 3, corner-aligned: the middle column weighs both by 8.
    const DataBlob<int8_t> i8 = blobOf<int8_t>(2, 1, 1, {-1, 0});
    DataBlob<int8_t> i8out;
    ASSERT_EQ(upsample_bilinear(&i8, &i8out, 1.5f, true), 0);
    ASSERT_EQ(i8out.width, 3);
    // (-1 * 8 + 0 * 8) / 16 is -0.5, which the integer path floors to -1.
    EXPECT_EQ(i8out.getValue(1, 0, 0), -1);

    const DataBlob<float> f = blobOf<float>(2, 1, 1, {-1.0f, 0.0f});
    DataBlob<float> fout;
    ASSERT_EQ(upsample_bilinear(&f, &fout, 1.5f, true), 0);
    // The float path keeps the exact -0.5.
    EXPECT_EQ(fout.getValue(1, 0, 0), -0.5f);
}

TEST(CnnUpsample, MissingBlobsAreRefusedUntouched)
{
    DataBlob<float> in(2, 2, 1);
    DataBlob<float> out(5, 5, 1);
    out.scale = {3.0f};
    const DataBlob<float> empty;
    {
        StdoutCapture capture;
        // Null blob pointers and an empty input each return -1 with their own message.
        EXPECT_EQ(upsample_nearest<float>(nullptr, &out, 2.0f), -1);
        EXPECT_EQ(upsample_bilinear<float>(&in, nullptr, 2.0f, false), -1);
        EXPECT_EQ(upsample_nearest(&empty, &out, 2.0f), -1);
        expectErrors(capture, {{"upsample_nearest", "null pointer"},
                               {"upsample_bilinear", "null pointer"},
                               {"upsample_nearest", "The input data is null."}});
    }
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.scale, std::vector<float>{3.0f});

    // A factor that gives no real size fails where the output is created.
    StdoutCapture capture;
    EXPECT_EQ(upsample_bilinear(&in, &out, std::numeric_limits<float>::quiet_NaN(), false), -1);
    const std::vector<ErrorLine> lines = capture.errors();
    ASSERT_EQ(lines.size(), 1u);
    // A NaN factor passes the argument checks; the error comes from create, not from
    // upsample_bilinear.
    EXPECT_EQ(lines[0].function, "create");
}

} // namespace
