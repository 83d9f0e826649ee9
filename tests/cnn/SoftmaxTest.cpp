/*
 * Checks the CNN helpers from the test support header: two-class and N-class softmax over
 * channels, refusals of bad shapes and null pointers, prior-box generation, L2 normalisation and
 * the box overlap helpers. Each test builds small blobs with blobOf, runs one routine and compares
 * every resulting value, including the padded tail where it matters. Refusals are checked through
 * captured standard output, which must hold one function-name and message pair per refused call.
 */
#include "CnnTestSupport.h"

#include <cmath>

using namespace cnn_test;

namespace {

TEST(CnnSoftmax, TwoClassPairsAlongTheChannels)
{
    // Channels pair up as (0,1) and (2,3); the pair (1000, 0) comes out as exactly 1 and 0, so the
    // large logit does not turn into NaN.
    DataBlob<float> blob = blobOf<float>(1, 1, 4, {0.0f, 0.0f, 1000.0f, 0.0f});
    ASSERT_TRUE(softmax1vector2class(&blob));
    EXPECT_EQ(valuesOf(blob), (std::vector<float>{0.5f, 0.5f, 1.0f, 0.0f}));

    // An odd channel count pairs the last channel with the zero tail element,
    // which receives the partner probability.
    DataBlob<float> odd = blobOf<float>(1, 1, 3, {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(softmax1vector2class(&odd));
    EXPECT_EQ(odd.getValue(0, 0, 2), 0.5f);
    EXPECT_EQ(odd.data[3], 0.5f);
}

TEST(CnnSoftmax, NClassNormalisesEachGroup)
{
    // Two groups of three channels: (0,0,0) gives a third each, and (1,2,3) gives e^-2/s, e^-1/s
    // and 1/s with s = e^-2 + e^-1 + 1 ≈ 1.503, so v[3] ≈ 0.090 and v[5] ≈ 0.665.
    DataBlob<float> blob = blobOf<float>(1, 1, 6, {0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(softmax1vectorNclass(&blob, 3));
    const std::vector<float> v = valuesOf(blob);
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(v[std::size_t(c)], 1.0f / 3.0f);
    const double s = std::exp(-2.0) + std::exp(-1.0) + 1.0;
    EXPECT_NEAR(v[3], std::exp(-2.0) / s, 1e-6);
    EXPECT_NEAR(v[5], 1.0 / s, 1e-6);

    // Per pixel, without subtracting the maximum: (0, ln 3) gives (0.25, 0.75).
    const DataBlob<float> in = blobOf<float>(2, 1, 2, {0.0f, std::log(3.0f), 5.0f, 5.0f});
    DataBlob<float> out;
    // The output starts with a scale of 7 so that the last check can show softmaxNclass leaves
    // this field as it was.
    out.scale = {7.0f};
    ASSERT_TRUE(softmaxNclass(&in, &out));
    EXPECT_FLOAT_EQ(out.getValue(0, 0, 0), 0.25f);
    EXPECT_FLOAT_EQ(out.getValue(0, 0, 1), 0.75f);
    EXPECT_FLOAT_EQ(out.getValue(1, 0, 0), 0.5f);
    EXPECT_EQ(out.scale, std::vector<float>{7.0f});

    // Values beyond expf's range still give probabilities.
    const DataBlob<float> large = blobOf<float>(1, 1, 2, {200.0f, 200.0f});
    // out is reused here; its values are replaced by the two-channel result, so only two values
    // remain.
    ASSERT_TRUE(softmaxNclass(&large, &out));
    EXPECT_EQ(valuesOf(out), (std::vector<float>{0.5f, 0.5f}));
}

TEST(CnnSoftmax, RefusalsChangeNothing)
{
    // wide has two pixels, so it is not Cx1x1; single has 5 channels, which is not a multiple of 2
    // classes.
    DataBlob<float> wide = blobOf<float>(2, 1, 2, {1.0f, 2.0f, 3.0f, 4.0f});
    DataBlob<float> single = blobOf<float>(1, 1, 5, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
    StdoutCapture capture;
    EXPECT_FALSE(softmax1vector2class(&wide));
    EXPECT_FALSE(softmax1vector2class(nullptr));
    EXPECT_FALSE(softmax1vectorNclass(&single, 2));
    EXPECT_FALSE(softmaxNclass(&single, nullptr));
    expectErrors(capture, {{"softmax1vector2class", "The input data must be Cx1x1."},
                           {"softmax1vector2class", "null pointer"},
                           {"softmax1vectorNclass", "The channels (5) must be a multiple of the classes (2)."},
                           {"softmaxNclass", "null pointer"}});
    // Both inputs are unchanged after the refused calls.
    EXPECT_EQ(valuesOf(wide), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(valuesOf(single), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));
}

TEST(CnnSoftmax, PriorBoxesAreNormalisedAroundEachCell)
{
    const DataBlob<float> grid(2, 1, 7);
    const float sizes[] = {16.0f, 32.0f};
    DataBlob<float> out;
    // Worked for cell 0: its centre is (8, 8) with 16 between cells; the 16-wide box spans 0..16,
    // divided by 64 in x and 32 in y, giving (0, 0, 0.25, 0.5), and the 32-wide box spans -8..24,
    // giving (-0.125, -0.25, 0.375, 0.75) without clipping. Cell 1 is centred at x = 24. Channels
    // are 2 sizes times 4 coordinates.
    ASSERT_TRUE(priorbox(&grid, 64, 32, 16, 2, sizes, &out));
    ASSERT_EQ(out.channels, 8);
    EXPECT_EQ(out.maxValue, std::vector<float>{0.0f});
    EXPECT_EQ(valuesOf(out), (std::vector<float>{0.0f, 0.0f, 0.25f, 0.5f, -0.125f, -0.25f, 0.375f, 0.75f,  //
                                                 0.25f, 0.0f, 0.5f, 0.5f, 0.125f, -0.25f, 0.625f, 0.75f}));

    StdoutCapture capture;
    // A null sizes pointer is refused even when the count is one.
    EXPECT_FALSE(priorbox(&grid, 64, 32, 16, 1, nullptr, &out));
    expectErrors(capture, {{"priorbox", "null pointer"}});
}

TEST(CnnSoftmax, L2NormaliseDividesByTheWholeNorm)
{
    // The two values sit in different pixels, so dividing both by 5 = sqrt(9 + 16) shows the norm
    // is taken over the whole blob, not per pixel.
    const DataBlob<float> in = blobOf<float>(2, 1, 1, {3.0f, -4.0f});
    DataBlob<float> out;
    ASSERT_TRUE(l2_normalize(&in, &out));
    EXPECT_EQ(valuesOf(out), (std::vector<float>{0.6f, -0.8f}));
    EXPECT_TRUE(tailsAreZero(out));

    // An all-zero input gives zeros rather than a division by zero.
    const DataBlob<float> zeros = blobOf<float>(2, 1, 1, {0.0f, 0.0f});
    ASSERT_TRUE(l2_normalize(&zeros, &out));
    EXPECT_EQ(valuesOf(out), (std::vector<float>{0.0f, 0.0f}));
}

TEST(CnnSoftmax, BoxOverlaps)
{
    const float a[] = {0, 0, 2, 2};
    const float b[] = {1, 1, 3, 3};
    // The overlap is the unit square (1,1)-(2,2); the union is 4 + 4 - 1 = 7, giving 1/7.
    EXPECT_FLOAT_EQ(box_iou(a, b), 1.0f / 7.0f);
    float i[4];
    box_intersection(a, b, i);
    EXPECT_EQ(std::vector<float>(i, i + 4), (std::vector<float>{1, 1, 2, 2}));

    const float left[] = {0, 0, 1, 1};
    const float right[] = {1, 0, 2, 1};
    EXPECT_EQ(box_iou(left, right), 0.0f);
    box_intersection(left, right, i);
    EXPECT_EQ(std::vector<float>(i, i + 4), (std::vector<float>{1, 0, 1, 1})); // touching: zero width
    const float far[] = {5, 5, 6, 6};
    // Boxes that do not meet give an all-zero intersection rather than an inverted box.
    box_intersection(a, far, i);
    EXPECT_EQ(std::vector<float>(i, i + 4), (std::vector<float>{0, 0, 0, 0}));

    struct Scored
    {
        float score;
        int index;
    };
    std::vector<Scored> records = {{0.2f, 0}, {0.9f, 1}, {0.5f, 2}};
    std::sort(records.begin(), records.end(), first_float_greater<Scored>);
    EXPECT_EQ(records[0].index, 1);
    EXPECT_EQ(records[2].index, 0);
    // The comparison is strict, so an element is not greater than itself, as std::sort requires.
    EXPECT_FALSE(first_float_greater(records[0], records[0]));
}

} // namespace
