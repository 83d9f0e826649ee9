// The detector's float tensor: broadcasting arithmetic, joining and
// splitting, views, permutations, softmax and sigmoid, the conversions to and
// from blobs, and the CSP block.
#include "WhiteboardTestSupport.h"

#include <cmath>
#include <numeric>

using cnn_test::expectErrors;
using cnn_test::StdoutCapture;
namespace wb = wbdetect;
using whiteboard_test::matrixOf;
using whiteboard_test::valuesOf;

namespace {

// Returns n consecutive floats starting at from, so iota(3, 10) is {10, 11, 12}; every element
// gets a distinct value, and an element that lands in the wrong place shows up in the comparisons.
std::vector<float> iota(int n, float from = 0.0f)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Shapes {1, 3, 1} and {2, 1, 4} are aligned from the last axis, and each axis of size 1 stretches
// to the other's size, giving {2, 3, 4}. Element (i, j, k) is therefore a[j] + b[i * 4 + k]; for
// example, (1, 2, 3) is 3 + b[7] = 3 + 17 = 20.
TEST(WhiteboardMatrix, BroadcastingFollowsTheTrailingDimensions)
{
    // Nothing may be printed here, not even for the mismatched pair, which fails only by returning
    // an empty matrix.
    StdoutCapture capture;
    const wb::Matrix a = matrixOf({1, 3, 1}, {1, 2, 3});
    const wb::Matrix b = matrixOf({2, 1, 4}, iota(8, 10.0f));
    const wb::Matrix sum = a + b;
    ASSERT_EQ(sum.dims, (std::vector<int>{2, 3, 4}));
    ASSERT_EQ(sum.total, 24);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(sum.data[std::size_t((i * 3 + j) * 4 + k)], a.data[std::size_t(j)] + b.data[std::size_t(i * 4 + k)]);

    // Ranks that differ: a 2 x A matrix against a 1 x 2 x A one.
    const wb::Matrix anchors = matrixOf({2, 3}, {0.5f, 1.5f, 2.5f, 0.5f, 0.5f, 0.5f});
    const wb::Matrix offsets = matrixOf({1, 2, 3}, {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f});
    // The rank-2 operand is taken as {1, 2, 3}, so the result has the larger rank. The first
    // element is 0.5 - 0.25 = 0.25 and the last is 0.5 - 8 = -7.5.
    const wb::Matrix shifted = anchors - offsets;
    EXPECT_EQ(shifted.dims, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(valuesOf(shifted), (std::vector<float>{0.25f, 1.0f, 1.5f, -1.5f, -3.5f, -7.5f}));

    // Equal shapes of rank 2 take the flat loop; {2, 3} and {4, 3} do not fit.
    const wb::Matrix m23 = matrixOf({2, 3}, iota(6));
    EXPECT_EQ(valuesOf(m23 * m23), (std::vector<float>{0, 1, 4, 9, 16, 25}));
    // The trailing axes, 3 and 3, agree, but 2 against 4 has neither side equal to 1, so no result
    // shape exists. The sum comes back with null data and a total of 0.
    const wb::Matrix none = m23 + matrixOf({4, 3}, iota(12));
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(capture.text(), "");
}

// Subtracting in both directions gives opposite signs, so the left operand stays on the left. Each
// scalar form applies to every element and keeps the shape.
TEST(WhiteboardMatrix, OperationsKeepOperandOrder)
{
    const wb::Matrix fives = matrixOf({1, 2, 2}, {5, 5, 5, 5});
    const wb::Matrix threes = matrixOf({1, 2, 2}, {3, 3, 3, 3});
    EXPECT_EQ(valuesOf(fives - threes), (std::vector<float>{2, 2, 2, 2}));
    EXPECT_EQ(valuesOf(threes - fives), (std::vector<float>{-2, -2, -2, -2}));

    const wb::Matrix m = matrixOf({1, 1, 3}, {1, 2, 4});
    EXPECT_EQ(valuesOf(m * 0.5f), (std::vector<float>{0.5f, 1, 2}));
    EXPECT_EQ(valuesOf(m - 0.5f), (std::vector<float>{0.5f, 1.5f, 3.5f}));
    EXPECT_EQ(valuesOf(m / 4.0f), (std::vector<float>{0.25f, 0.5f, 1}));
    EXPECT_EQ((m * 2.0f).dims, m.dims);
}

TEST(WhiteboardMatrix, ConcatJoinsRunsAlongTheAxis)
{
    StdoutCapture capture;
    const wb::Matrix big = matrixOf({1, 64, 80}, iota(64 * 80));
    const wb::Matrix small = matrixOf({1, 1, 80}, iota(80, 10000.0f));
    // Axis 0 has size 1, so the join along axis 1 is simply big's 5120 values followed by small's
    // 80.
    const wb::Matrix rows = wb::concat({big, small}, 1);
    ASSERT_EQ(rows.dims, (std::vector<int>{1, 65, 80}));
    std::vector<float> expected = valuesOf(big);
    const std::vector<float> tail = valuesOf(small);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(valuesOf(rows), expected);

    const wb::Matrix left = matrixOf({1, 4, 10}, iota(40));
    const wb::Matrix right = matrixOf({1, 4, 20}, iota(80, 100.0f));
    // Along axis 2, each of the 4 rows is 10 values of left followed by 20 of right.
    const wb::Matrix wide = wb::concat({left, right}, 2);
    ASSERT_EQ(wide.dims, (std::vector<int>{1, 4, 30}));
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 30; ++k)
            EXPECT_EQ(wide.data[std::size_t(r * 30 + k)], k < 10 ? float(r * 10 + k) : float(100 + r * 20 + k - 10));
    EXPECT_EQ(capture.text(), "");
}

// Each refusal returns a matrix with null data and prints one error line tagged concat, in call
// order.
TEST(WhiteboardMatrix, ConcatRefusesBadAxesEmptyListsAndMismatchedSizes)
{
    const wb::Matrix a = matrixOf({1, 2, 3}, iota(6));
    const wb::Matrix b = matrixOf({1, 3, 3}, iota(9));
    StdoutCapture capture;
    // Axis 3 lies past the rank-3 inputs, and -1 is not read as counting from the end, so both
    // calls give the same message.
    for (int axis : {3, -1}) {
        const wb::Matrix r = wb::concat({a, a}, axis);
        EXPECT_EQ(r.data, nullptr);
        EXPECT_TRUE(r.dims.empty());
    }
    EXPECT_EQ(wb::concat({}, 0).data, nullptr);
    // When joining along axis 2, the other axes must agree, but a has 2 at axis 1 where b has 3;
    // the message reports that pair.
    EXPECT_EQ(wb::concat({a, b}, 2).data, nullptr);
    // A default-constructed matrix counts as null input and gives the same message as an empty
    // list.
    EXPECT_EQ(wb::concat({a, wb::Matrix()}, 1).data, nullptr);
    expectErrors(capture, {{"concat", "axis should less than :3 "},
                           {"concat", "axis should less than :3 "},
                           {"concat", "input null "},
                           {"concat", "The inputs must have the same size:(3, 2)"},
                           {"concat", "input null "}});
}

TEST(WhiteboardMatrix, SplitAppendsItsPartsOrRefusesLengthsThatDoNotAddUp)
{
    constexpr int N = 7;
    const wb::Matrix joined = matrixOf({1, 65, N}, iota(65 * N));
    // The vector starts with one empty entry, which shows that split appends its parts after
    // existing content instead of clearing the vector.
    std::vector<wb::Matrix> out = {wb::Matrix()};
    {
        StdoutCapture capture;
        // The lengths 64 and 1 along axis 1 add up to the axis size of 65, so the call succeeds.
        EXPECT_EQ(wb::split(joined, out, std::vector<int>{64, 1}, 1), 0);
        EXPECT_EQ(capture.text(), "");
    }
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].data, nullptr);
    EXPECT_EQ(out[1].dims, (std::vector<int>{1, 64, N}));
    EXPECT_EQ(valuesOf(out[1]), iota(64 * N));
    EXPECT_EQ(out[2].dims, (std::vector<int>{1, 1, N}));
    // The second part begins at row 64, so its first value is 64 * 7 = 448.
    EXPECT_EQ(valuesOf(out[2]), iota(N, 64.0f * N));

    // Along the first axis of a 2 x A matrix: the x row and the y row.
    std::vector<wb::Matrix> rows;
    // Passing an int instead of a list of lengths asks for equal parts: 2 rows become 2 parts of
    // one row each.
    EXPECT_EQ(wb::split(matrixOf({2, 3}, iota(6)), rows, 2, 0), 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].dims, (std::vector<int>{1, 3}));
    EXPECT_EQ(valuesOf(rows[1]), (std::vector<float>{3, 4, 5}));

    StdoutCapture capture;
    std::vector<wb::Matrix> refused;
    // 64 + 0 = 64 falls short of 65, so split returns -1 and appends nothing.
    EXPECT_EQ(wb::split(joined, refused, std::vector<int>{64, 0}, 1), -1);
    // 5 into 2 equal parts: lengths {2, 2}, refused, yet 0.
    EXPECT_EQ(wb::split(matrixOf({1, 5, 2}, iota(10)), refused, 2, 1), 0);
    EXPECT_TRUE(refused.empty());
    expectErrors(capture, {{"split", "concat_axis_len:64, src_mat.dims[axis]:65"},
                           {"split", "concat_axis_len:4, src_mat.dims[axis]:5"}});
}

// A softmax along axis 0 of {16, 4, A} normalises, for each (j, k), the 16 values that lie 4 * A
// floats apart. Each result is checked against a double-precision exp-over-sum to within 1e-6.
TEST(WhiteboardMatrix, SoftmaxNormalisesAlongItsAxisAndSigmoidSquashes)
{
    constexpr int A = 5;
    std::vector<float> values(16 * 4 * A);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::sin(float(i)) * 3.0f;
    const wb::Matrix m = matrixOf({16, 4, A}, values);
    const wb::Matrix p = wb::softmax(m, 0);
    ASSERT_EQ(p.dims, m.dims);
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < A; ++k) {
            double sum = 0.0;
            for (int i = 0; i < 16; ++i)
                sum += std::exp(double(values[std::size_t((i * 4 + j) * A + k)]));
            for (int i = 0; i < 16; ++i) {
                const std::size_t at = std::size_t((i * 4 + j) * A + k);
                EXPECT_NEAR(p.data[at], std::exp(double(values[at])) / sum, 1e-6);
            }
        }

    // softmax_row works on a raw run of n floats. In the first row, e^(ln 3) = 3 against e^0 = 1
    // gives 3/4 and 1/4. A single element always normalises to 1.
    const struct
    {
        std::vector<float> in;
        std::vector<float> out;
    } rows[] = {
        {{0.0f, std::log(3.0f)}, {0.25f, 0.75f}},
        {{42.0f}, {1.0f}},
        // e^100 overflows a float: the row is taken relative to its maximum.
        {{100.0f, 100.0f + std::log(3.0f)}, {0.25f, 0.75f}},
    };
    for (const auto &row : rows) {
        std::vector<float> out(row.in.size());
        // The output buffer is separate from the input and sized to match it; the length is passed
        // as n.
        wb::softmax_row(row.in.data(), out.data(), int(row.in.size()));
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], row.out[i], 1e-6) << row.in[0];
    }

    EXPECT_EQ(valuesOf(wb::sigmoid(matrixOf({1, 1, 3}, {-100.0f, 0.0f, 100.0f}))),
              (std::vector<float>{0.0f, 0.5f, 1.0f}));
}

// Each blob pixel holds more floats than its 5 channels, so blobToMatrix must read only the first
// channels of each pixel and lay them out as planes {channels, height, width}. If the -1 tail
// markers leaked in, the comparison would fail.
TEST(WhiteboardMatrix, BlobsBecomePlanarWithoutTheirPixelTails)
{
    // 5 channels occupy 8 floats per pixel; fill the tails with markers.
    DataBlob<float> blob(3, 2, 5);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            for (int c = 0; c < 5; ++c)
                blob.pixel(x, y)[c] = float(100 * c + 10 * y + x);
            for (int e = 5; e < blob.pixelElements(); ++e)
                blob.pixel(x, y)[e] = -1.0f;
        }
    const wb::Matrix m = wb::blobToMatrix(blob);
    ASSERT_EQ(m.dims, (std::vector<int>{5, 2, 3}));
    for (int c = 0; c < 5; ++c)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(m.data[std::size_t((c * 2 + y) * 3 + x)], float(100 * c + 10 * y + x));

    // After negation the stored values run from 0 down to -412. A maxValue of 412 therefore
    // records the largest magnitude, not the largest signed value, and the conversion fixes scale
    // at 1 and bias at 1.
    const DataBlob<float> back = wb::matrixToBlob(m * -1.0f);
    ASSERT_EQ(back.width, 3);
    ASSERT_EQ(back.height, 2);
    ASSERT_EQ(back.channels, 5);
    EXPECT_EQ(back.pixel(2, 1)[4], -412.0f);
    EXPECT_EQ(back.maxValue, std::vector<float>{412.0f});
    EXPECT_EQ(back.scale, std::vector<float>{1.0f});
    EXPECT_EQ(back.bias, std::vector<int32_t>{1});
}

TEST(WhiteboardMatrix, ReshapeSharesUnlessAskedToCopyAndTransposePermutes)
{
    constexpr int A = 3;
    const wb::Matrix m = matrixOf({4, 16, A}, iota(4 * 16 * A));
    // With false, the result shares m's buffer, which the equal data pointers confirm.
    const wb::Matrix view = m.reshape({1, 64, A}, false);
    EXPECT_EQ(view.dims, (std::vector<int>{1, 64, A}));
    EXPECT_EQ(view.data.get(), m.data.get());
    const wb::Matrix copy = m.reshape({1, 64, A}, true);
    EXPECT_NE(copy.data.get(), m.data.get());
    EXPECT_EQ(valuesOf(copy), valuesOf(m));
    // 63 * 3 elements do not match m's 64 * 3, so the reshape gives null data.
    EXPECT_EQ(m.reshape({1, 63, A}, false).data, nullptr);

    // (side, bin, anchor) -> (bin, side, anchor), and a rotation of the axes.
    const wb::Matrix t = m.transpose({1, 0, 2});
    ASSERT_EQ(t.dims, (std::vector<int>{16, 4, A}));
    const wb::Matrix r = m.transpose({2, 0, 1});
    ASSERT_EQ(r.dims, (std::vector<int>{A, 4, 16}));
    for (int s = 0; s < 4; ++s)
        for (int b = 0; b < 16; ++b)
            for (int k = 0; k < A; ++k) {
                const float v = m.data[std::size_t((s * 16 + b) * A + k)];
                EXPECT_EQ(t.data[std::size_t((b * 4 + s) * A + k)], v);
                EXPECT_EQ(r.data[std::size_t((k * 4 + s) * 16 + b)], v);
            }
}

// --- CSP block

struct LayerData
{
    // Holds one convolution's geometry, its int16 weights (out * in * kernel * kernel of them) and
    // one int32 bias per output channel.
    int pad, stride, kernel, in, out;
    std::vector<int16_t> weights;
    std::vector<int32_t> bias;
};

// The same weight scale goes into the int16 layer table and into the reference layers, so both
// read the same fixed-point weights.
constexpr float kScale = 2048.0f;

// The padding of kernel / 2 with stride 1 keeps the spatial size; a 3 x 3 layer gets pad 1.
// Weights fall in ±700 and biases in ±300, drawn from the caller's engine, so each case is
// reproducible from its seed.
LayerData randomLayer(int kernel, int in, int out, std::mt19937 &engine)
{
    LayerData l{kernel / 2, 1, kernel, in, out, {}, {}};
    std::uniform_int_distribution<int> w(-700, 700);
    std::uniform_int_distribution<int> b(-300, 300);
    for (int i = 0; i < out * in * kernel * kernel; ++i)
        l.weights.push_back(int16_t(w(engine)));
    for (int o = 0; o < out; ++o)
        l.bias.push_back(b(engine));
    return l;
}

reference::ConvLayer view(const LayerData &l)
{
    // The view holds pointers into l's vectors, so l must outlive every use of the view.
    return {l.pad, l.stride, l.kernel, l.in, l.out, kScale, l.weights.data(), l.bias.data()};
}

// The block reads its layers in this order: 0 and 1 are the 1 x 1 branches from C to half, 2 is
// the 1 x 1 output over the joined channels, and 2n 3 x 3 layers follow, two per bottleneck. Both
// variants must report that they used 2n + 3 layers, for example 7 when n = 2.
TEST(WhiteboardMatrix, CspBlockJoinsItsBranchesAndBottlenecks)
{
    constexpr int C = 8;
    constexpr int half = 4;
    const struct
    {
        int n;
        bool shortcut;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.n);
        std::mt19937 engine(11 + cs.n);
        std::vector<LayerData> layers;
        layers.push_back(randomLayer(1, C, half, engine));
        layers.push_back(randomLayer(1, C, half, engine));
        // The output layer takes the two branches plus one half-width tensor per bottleneck; for n
        // = 2 that is 4 * 4 = 16 input channels.
        layers.push_back(randomLayer(1, (2 + cs.n) * half, 6, engine));
        for (int i = 0; i < 2 * cs.n; ++i)
            layers.push_back(randomLayer(3, half, half, engine));
        std::vector<ConvInfoStructPkl<int16_t>> table;
        for (const LayerData &l : layers)
            table.emplace_back(l.pad, l.stride, l.kernel, l.in, 1, l.out, kScale, false, l.weights.data(),
                               l.bias.data());
        std::vector<ConvolutionParam> params(layers.size());
        // init_convolution_param turns each table entry into a ConvolutionParam; 0 means every
        // entry was accepted.
        ASSERT_EQ(init_convolution_param(params.data(), table.data(), int(table.size())), 0);

        DataBlob<int16_t> input(5, 4, C);
        cnn_test::fillRandom(input, -4096, 4096);
        // The fixed-point input is read back by the reference with the same divisor of 4096.
        input.scale = {4096.0f};
        input.bias = {4096};

        StdoutCapture capture;
        DataBlob<float> out;
        EXPECT_EQ(wb::csp_block(input, params.data(), out, cs.n, cs.shortcut), 2 * cs.n + 3);
        DataBlob<int16_t> out16;
        EXPECT_EQ(wb::csp_block_to_int16(input, params.data(), out16, cs.n, cs.shortcut), 2 * cs.n + 3);
        EXPECT_EQ(capture.text(), "");

        // The block in double precision: f0, f1, the bottleneck chain, the
        // join and the output layer.
        const reference::Tensor x = reference::tensorOf(input, 4096.0);
        // Each bottleneck starts from the last tensor in f. The chain therefore grows from the
        // second branch and never from the first.
        std::vector<reference::Tensor> f = {reference::conv(x, view(layers[0]), reference::siluOnGrid),
                                            reference::conv(x, view(layers[1]), reference::siluOnGrid)};
        for (int i = 0; i < cs.n; ++i) {
            const reference::Tensor t =
                reference::conv(f.back(), view(layers[std::size_t(3 + 2 * i)]), reference::siluOnGrid);
            const reference::Tensor u = reference::conv(t, view(layers[std::size_t(4 + 2 * i)]), reference::siluOnGrid);
            // With a shortcut, the bottleneck's output is added to its own input before it joins
            // the list.
            f.push_back(cs.shortcut ? reference::add(f.back(), u) : u);
        }
        std::vector<const reference::Tensor *> parts;
        for (const reference::Tensor &t : f)
            parts.push_back(&t);
        const reference::Tensor expected =
            reference::conv(reference::concat(parts), view(layers[2]), reference::siluOnGrid);

        // The float output must match the reference's shape, the reference must span more than
        // 0.1, and the worst error must stay under 1% of that span. The int16 output is compared
        // after dividing by its own single scale.
        const reference::Agreement a = reference::compare(out, expected);
        ASSERT_TRUE(a.sameShape);
        EXPECT_GT(a.range, 0.1);
        EXPECT_LT(a.worst, 0.01 * a.range) << a.worst << " of " << a.range;
        ASSERT_EQ(out16.scale.size(), 1u);
        const reference::Agreement a16 = reference::compare(out16, expected, out16.scale[0]);
        EXPECT_LT(a16.worst, 0.01 * a16.range) << a16.worst << " of " << a16.range;
    }
}

} // namespace
