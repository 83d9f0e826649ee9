/*
 * Exercises element-wise addition, plain and with ReLU, on quantised int16, int8 and uint8 blobs
 * and on float blobs, checking the values, scale, bias and maxima written into the output. Each
 * quantised input comes from quantised(), which attaches one scale and a bias equal to that scale
 * rounded, and each test traces the expected output scale and rounding by hand. Later cases cover
 * a second input with fewer channels, per-group inputs, grouped float outputs, in-place addition,
 * and the -1 returned when the second input's shape does not fit.
 */
#include "CnnTestSupport.h"

using namespace cnn_test;

namespace {

// Builds a w x 1 x c blob of values with a one-entry scale list and a bias of the scale rounded to
// nearest, so 2048.0f gives bias 2048.
template <typename T>
DataBlob<T> quantised(int w, int c, const std::vector<T> &values, float scale)
{
    DataBlob<T> blob = blobOf<T>(w, 1, c, values);
    blob.scale = {scale};
    blob.bias = {int32_t(std::lround(scale))};
    return blob;
}

TEST(CnnEltwise, Int16InputsMeetOnTheCommonScale)
{
    // Real ranges 1.0 and 2.0: the output scale is 4096 / 3.
    const DataBlob<int16_t> a = quantised<int16_t>(3, 1, {4096, -4096, 0}, 4096.0f);
    const DataBlob<int16_t> b = quantised<int16_t>(3, 1, {4096, -4096, -1}, 2048.0f);
    DataBlob<int16_t> out;
    // Captures standard output so the test can assert that a successful call prints nothing.
    StdoutCapture capture;
    EXPECT_EQ(eltwise_add(a, b, out), 0);
    EXPECT_EQ(capture.text(), "");
    // The real ranges sum to 4096 / 2048 + 4096 / 4096 = 3, so f is about 1365.33 and the expected
    // bias is its rounding, 1365.
    const float f = 4096.0f / (4096.0f / 2048.0f + 4096.0f / 4096.0f);
    EXPECT_EQ(out.scale, std::vector<float>{f});
    EXPECT_EQ(out.bias, std::vector<int32_t>{1365});
    // 1365.33 + 2730.67 + 0.499 -> 4096; the negative sum truncates toward
    // zero; -0.667 + 0.499 -> 0.
    EXPECT_EQ(valuesOf(out), (std::vector<int16_t>{4096, -4095, 0}));
    EXPECT_EQ(out.maxValue, std::vector<int16_t>{4096});
    // Per-tensor inputs leave the output without a group strategy list.
    EXPECT_TRUE(out.quant_channel_strategy.empty());
}

TEST(CnnEltwise, Int8CasesOnEqualScales)
{
    // Equal scales s give s / 2: 127 + 127 is stored as 127. b has one
    // channel, so a's second channel appears alone at half its value.
    const DataBlob<int8_t> a = quantised<int8_t>(2, 2, {127, 100, -6, -7}, 127.0f);
    const DataBlob<int8_t> b = quantised<int8_t>(2, 1, {127, -5}, 127.0f);
    DataBlob<int8_t> sum;
    EXPECT_EQ(eltwise_add(a, b, sum), 0);
    // 127 / 2 = 63.5, and the bias is 63.5 rounded away from zero, 64.
    EXPECT_EQ(sum.scale, std::vector<float>{63.5f});
    EXPECT_EQ(sum.bias, std::vector<int32_t>{64});
    // -6 and -5 give -11 / 127 * 63.5 = -5.5, plus 0.499, which truncates to -5; a's lone -7 gives
    // -3.5 + 0.499, truncated to -3.
    EXPECT_EQ(valuesOf(sum), (std::vector<int8_t>{127, 50, -5, -3}));
    EXPECT_EQ(sum.maxValue, std::vector<int8_t>{127});

    DataBlob<int8_t> relu;
    // The output's maxValue is preset so the test can show that the ReLU variant does not
    // overwrite it.
    relu.maxValue = {11};
    EXPECT_EQ(eltwise_add_relu(a, b, relu), 0);
    EXPECT_EQ(valuesOf(relu), (std::vector<int8_t>{127, 50, 0, 0}));
    EXPECT_EQ(relu.maxValue, std::vector<int8_t>{11}); // left as it was

    // uint8 elements are read unsigned: 127.5 + 125 + 0.499.
    const DataBlob<uint8_t> ua = quantised<uint8_t>(1, 1, {250}, 255.0f);
    const DataBlob<uint8_t> ub = quantised<uint8_t>(1, 1, {255}, 255.0f);
    DataBlob<uint8_t> uout;
    EXPECT_EQ(eltwise_add_relu(ua, ub, uout), 0);
    // 252.999 truncates to 252, not 253.
    EXPECT_EQ(valuesOf(uout), std::vector<uint8_t>{252});
}

TEST(CnnEltwise, PerGroupInputsGiveAPerTensorOutput)
{
    DataBlob<int16_t> a = quantised<int16_t>(1, 2, {1000, -2000}, 1.0f);
    a.quant_channel_strategy = {-1};
    a.scale = {1000.0f, 1000.0f};
    a.bias = {1000, 1000};
    const DataBlob<int16_t> b = quantised<int16_t>(1, 2, {500, 500}, 500.0f);
    DataBlob<int16_t> out;
    // The output starts with a per-group strategy, which the call is expected to clear.
    out.quant_channel_strategy = {-1};
    EXPECT_EQ(eltwise_add(a, b, out), 0);
    // Real sums 2.0 + 0.499 and -1.0 + 0.499; the larger magnitude maps onto
    // 4096, and the quantisation adds its own 0.499.
    EXPECT_TRUE(out.quant_channel_strategy.empty());
    // The larger magnitude 2.499 maps onto 4096, so m is 4096 / 2.499.
    const float m = 4096.0f / 2.499f;
    EXPECT_EQ(out.scale, std::vector<float>{m});
    // The expected values use the same float arithmetic as the operator, so exact equality holds.
    EXPECT_EQ(valuesOf(out), (std::vector<int16_t>{int16_t(int(2.499f * m + 0.499f)),
                                                   int16_t(int((-1.0f + 0.499f) * m + 0.499f))}));

    DataBlob<int16_t> relu;
    relu.quant_channel_strategy = {-1};
    EXPECT_EQ(eltwise_add_relu(a, b, relu), 0);
    // The second real sum, -1.0 + 0.499, is negative, so ReLU stores 0.
    EXPECT_EQ(valuesOf(relu)[1], 0);
}

TEST(CnnEltwise, FloatSumsRecordTheirMagnitudes)
{
    const DataBlob<float> a = blobOf<float>(1, 1, 2, {1.5f, -3.0f});
    const DataBlob<float> b = blobOf<float>(1, 1, 2, {0.5f, 1.0f});
    DataBlob<float> out;
    EXPECT_EQ(eltwise_add(a, b, out), 0);
    EXPECT_EQ(valuesOf(out), (std::vector<float>{2.0f, -2.0f}));
    EXPECT_EQ(out.maxValue, std::vector<float>{2.0f});
    DataBlob<float> relu;
    EXPECT_EQ(eltwise_add_relu(a, b, relu), 0);
    EXPECT_EQ(valuesOf(relu), (std::vector<float>{2.0f, 0.0f}));
    EXPECT_EQ(relu.maxValue, std::vector<float>{2.0f});

    // A grouped output records per-channel maxima and its groups' maxima.
    const DataBlob<float> wide = blobOf<float>(2, 1, 3, {1, -6, 2, 3, 4, -5});
    const DataBlob<float> narrow = blobOf<float>(2, 1, 1, {1, -1});
    DataBlob<float> grouped;
    // The maxima show {1, 2} read as group sizes: channel 0 alone, then channels 1 and 2 together.
    grouped.quant_channel_strategy = {1, 2};
    EXPECT_EQ(eltwise_add(wide, narrow, grouped), 0);
    // narrow's single channel is added into channel 0 only: 1 + 1 and 3 - 1; the other channels
    // pass through.
    EXPECT_EQ(valuesOf(grouped), (std::vector<float>{2, -6, 2, 2, 4, -5}));
    // Per-channel magnitudes are 2 for channel 0, 6 for channel 1 from -6, and 5 for channel 2
    // from -5; the groups' maxima are 2 and max(6, 5).
    EXPECT_EQ(grouped.maxValuePerChannel, (std::vector<float>{2, 6, 5}));
    EXPECT_EQ(grouped.maxValue, (std::vector<float>{2, 6}));

    // The output may be one of the inputs.
    DataBlob<float> acc = blobOf<float>(1, 1, 2, {1.5f, -3.0f});
    // acc is passed as both the first input and the output.
    EXPECT_EQ(eltwise_add(acc, b, acc), 0);
    EXPECT_EQ(valuesOf(acc), (std::vector<float>{2.0f, -2.0f}));
}

TEST(CnnEltwise, RefusesASecondInputThatDoesNotFit)
{
    const DataBlob<float> a(2, 2, 2);
    DataBlob<float> out(1, 1, 1);
    StdoutCapture capture;
    // A second input with more channels than the first is refused, though fewer were accepted
    // earlier.
    EXPECT_EQ(eltwise_add(a, DataBlob<float>(2, 2, 3), out), -1);
    EXPECT_EQ(eltwise_add_relu(a, DataBlob<float>(2, 1, 2), out), -1);
    // A default blob is reported with the shape (0, 0, 0).
    EXPECT_EQ(eltwise_add(a, DataBlob<float>(), out), -1);
    expectErrors(capture, {{"eltwise_add", "The inputs do not fit: (2, 2, 2) and (2, 2, 3)"},
                           {"eltwise_add_relu", "The inputs do not fit: (2, 2, 2) and (2, 1, 2)"},
                           {"eltwise_add", "The inputs do not fit: (2, 2, 2) and (0, 0, 0)"}});
    // A refused call leaves the preset output as it was.
    EXPECT_EQ(out.width, 1);
}

} // namespace
