// A small detector network run end to end the way the whiteboard detector
// runs its own: bytes widened to int16, the first layer unfolded from the
// image, every layer a convolution with float output quantised back to
// int16, a shortcut addition, chained 5 x 5 poolings joined by
// concatenation, nearest upsampling, and the keypoint head decoded. The
// result is compared with the same network computed in double precision.

#include "CnnTestSupport.h"
#include "support/ReferenceNetwork.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace cnn_test;
using reference::Tensor;

namespace {

constexpr float kWeightScale = 1024.0f;

// One layer's descriptor data, kept alive for the descriptor table.
struct LayerData
{
    int pad, stride, kernel, in, out;
    std::vector<int16_t> weights; // out x in x kernel x kernel, planar
    std::vector<int32_t> bias;
};

LayerData makeLayer(int pad, int stride, int kernel, int in, int out, std::mt19937 &engine,
                    const std::vector<float> &biasOverride = {})
{
    LayerData l{pad, stride, kernel, in, out, {}, {}};
    const float spread = 1.6f / std::sqrt(float(in * kernel * kernel));
    std::uniform_real_distribution<float> w(-spread, spread);
    std::uniform_real_distribution<float> b(-0.2f, 0.2f);
    for (int i = 0; i < out * in * kernel * kernel; ++i)
        l.weights.push_back(int16_t(std::lround(w(engine) * kWeightScale)));
    for (int o = 0; o < out; ++o) {
        const float real = o < int(biasOverride.size()) ? biasOverride[std::size_t(o)] : b(engine);
        l.bias.push_back(int32_t(std::lround(real * kWeightScale)));
    }
    return l;
}

reference::ConvLayer view(const LayerData &l)
{
    return {l.pad, l.stride, l.kernel, l.in, l.out, kWeightScale, l.weights.data(), l.bias.data()};
}

reference::Agreement compare(const DataBlob<float> &blob, const reference::Tensor &ref)
{
    const reference::Agreement a = reference::compare(blob, ref);
    EXPECT_TRUE(a.sameShape) << blob.width << " x " << blob.height << " x " << blob.channels;
    return a;
}

int32_t rowCount(const std::vector<float> &result)
{
    int32_t n = 0;
    std::memcpy(&n, result.data(), sizeof n);
    return n;
}

TEST(CnnNetwork, MiniDetectorMatchesItsFloatReference)
{
    constexpr int kSide = 24;
    std::mt19937 engine(7);

    // Layer table: stem 3x3/2, 3x3/2, bottleneck 3x3, 1x1 before the
    // poolings, 1x1 before the upsampling, and the 17-channel head (box 4,
    // score 1, four keypoints). The head's biases put its boxes inside the
    // map and its scores around the threshold.
    std::vector<LayerData> layers;
    layers.push_back(makeLayer(1, 2, 3, 3, 8, engine));
    layers.push_back(makeLayer(1, 2, 3, 8, 8, engine));
    layers.push_back(makeLayer(1, 1, 3, 8, 8, engine));
    layers.push_back(makeLayer(0, 1, 1, 8, 4, engine));
    layers.push_back(makeLayer(0, 1, 1, 16, 8, engine));
    layers.push_back(makeLayer(0, 1, 1, 16, 17, engine, {6.0f, 6.0f, 3.0f, 3.0f, 0.3f}));

    std::vector<ConvInfoStructPkl<int16_t>> table;
    table.reserve(layers.size());
    for (const LayerData &l : layers)
        table.emplace_back(l.pad, l.stride, l.kernel, l.in, 1, l.out, kWeightScale, false, l.weights.data(),
                           l.bias.data());
    ConvolutionParam params[6];
    {
        StdoutCapture capture;
        ASSERT_EQ(init_convolution_param(params, table.data(), 6), 0);
        EXPECT_EQ(capture.text(), "");
    }

    // The frame: 24-bit RGB bytes.
    std::vector<uint8_t> frame(std::size_t(kSide) * kSide * 3);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(std::uniform_int_distribution<int>(0, 255)(engine));

    StdoutCapture capture;
    std::vector<int16_t> widened(frame.size());
    const int16_t means[3] = {0, 0, 0};
    ASSERT_TRUE(UInt8ToInt16DataConvert(frame.data(), widened.data(), means, int(frame.size())));
    DataBlob<int16_t> x0;
    ASSERT_TRUE(x0.setFeatureDataFrom3x3S2P1to1x1S1P0FromImage(widened.data(), kSide, kSide, 3, kSide * 3, 255.0f));

    DataBlob<float> f0, f1, f2, f3, f4, f5, up, head;
    DataBlob<int16_t> q0, q1, q3, q4, p1, p2, p3, spp, joined;
    ASSERT_TRUE(convolutionInt16WithActivation(x0, params[0], f0, ACTIVATE_FUNC_SILU, nullptr));
    convert_datablob(f0, q0, {});
    ASSERT_TRUE(convolutionInt16WithActivation(q0, params[1], f1, ACTIVATE_FUNC_SILU, nullptr));
    convert_datablob(f1, q1, {});
    ASSERT_TRUE(convolutionInt16WithActivation(q1, params[2], f2, ACTIVATE_FUNC_SILU, nullptr));
    EXPECT_EQ(eltwise_add(f1, f2, f3), 0);
    convert_datablob(f3, q3, {});
    ASSERT_TRUE(convolutionInt16WithActivation(q3, params[3], f4, ACTIVATE_FUNC_SILU, nullptr));
    convert_datablob(f4, q4, {});
    EXPECT_TRUE(maxpooling5x5s1p2(q4, p1));
    EXPECT_TRUE(maxpooling5x5s1p2(p1, p2));
    EXPECT_TRUE(maxpooling5x5s1p2(p2, p3));
    ASSERT_TRUE(concat_channel(std::vector<DataBlob<int16_t>>{q4, p1, p2, p3}, &spp, {}));
    ASSERT_TRUE(convolutionInt16WithActivation(spp, params[4], f5, ACTIVATE_FUNC_SILU, nullptr));
    ASSERT_EQ(upsample_nearest(&f5, &up, 2.0f), 0);
    ASSERT_TRUE(concat_channel(std::vector<DataBlob<float>>{f0, up}, &joined, {}));
    ASSERT_TRUE(convolutionInt16WithActivation(joined, params[5], head, ACTIVATE_FUNC_NONE, nullptr));
    DataBlob<float> outputs;
    ASSERT_TRUE(concat_channel(std::vector<DataBlob<float>>{head}, &outputs));
    const Matrix<float> planar = blobToMatrix(outputs);
    EXPECT_EQ(capture.text(), "");

    // The reference network on the same frame and weights.
    Tensor image(kSide, kSide, 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < 3; ++c)
                image.at(x, y, c) = double(frame[image.index(x, y, c)]) / 255.0;
    const Tensor r0 = reference::conv(image, view(layers[0]), reference::silu);
    const Tensor r1 = reference::conv(r0, view(layers[1]), reference::silu);
    const Tensor r3 = reference::add(r1, reference::conv(r1, view(layers[2]), reference::silu));
    const Tensor r4 = reference::conv(r3, view(layers[3]), reference::silu);
    const Tensor rp1 = reference::pool5(r4);
    const Tensor rp2 = reference::pool5(rp1);
    const Tensor rp3 = reference::pool5(rp2);
    const Tensor r5 = reference::conv(reference::concat({&r4, &rp1, &rp2, &rp3}), view(layers[4]), reference::silu);
    const Tensor rup = reference::upsample2(r5);
    const Tensor rhead = reference::conv(reference::concat({&r0, &rup}), view(layers[5]), nullptr);

    // Shapes along the way, and agreement within the int16 and SiLU-table
    // precision at the stem, the bottleneck, the upsampled branch and the head.
    EXPECT_EQ(spp.width, 6);
    EXPECT_EQ(spp.channels, 16);
    EXPECT_EQ(joined.width, 12);
    EXPECT_EQ(joined.channels, 16);
    const struct
    {
        const char *name;
        const DataBlob<float> &blob;
        const Tensor &ref;
    } checkpoints[] = {{"stem", f0, r0}, {"bottleneck", f3, r3}, {"upsampled", up, rup}, {"head", head, rhead}};
    for (const auto &cp : checkpoints) {
        const reference::Agreement a = compare(cp.blob, cp.ref);
        EXPECT_GT(a.range, 0.1) << cp.name;
        EXPECT_LT(a.worst, 0.01 * a.range) << cp.name << ": " << a.worst << " of " << a.range;
    }
    const reference::Agreement headAgreement = compare(head, rhead);
    ASSERT_EQ(head.maxValue.size(), 1u);
    EXPECT_NEAR(head.maxValue[0], headAgreement.range, 0.01 * headAgreement.range);

    // The planar head: (channel, row, column).
    ASSERT_EQ(planar.dims, (std::vector<int32_t>{17, 12, 12}));
    for (int c = 0; c < 17; ++c)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(planar.at(c, y, x), head.pixel(x, y)[c]);

    // Decoding the head as the detector does, and the reference head alike.
    constexpr int kAnchors = 144;
    std::vector<float> result(1 + kAnchors * 17, 0.0f);
    ASSERT_EQ(yolov8KeypointPostprocess(planar.data.get(), result.data(), kAnchors, 17, 0.25f, 0.7f), 0);
    std::vector<float> refHead(17 * kAnchors);
    for (int c = 0; c < 17; ++c)
        for (int k = 0; k < kAnchors; ++k)
            refHead[std::size_t(c) * kAnchors + std::size_t(k)] = float(rhead.at(k % 12, k / 12, c));
    std::vector<float> refResult(result.size(), 0.0f);
    ASSERT_EQ(yolov8KeypointPostprocess(refHead.data(), refResult.data(), kAnchors, 17, 0.25f, 0.7f), 0);

    // Every row is an anchor of the quantised head above the threshold, in
    // descending score order; the strongest detection is the reference's.
    const int32_t rows = rowCount(result);
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, kAnchors);
    ASSERT_GT(rowCount(refResult), 0);
    for (int32_t r = 0; r < rows; ++r) {
        const float *row = result.data() + 1 + std::size_t(r) * 17;
        EXPECT_GT(row[4], 0.25f);
        if (r > 0) {
            EXPECT_GE(row[4 - 17], row[4]);
        }
        bool found = false;
        for (int k = 0; k < kAnchors && !found; ++k) {
            auto h = [&](int c) { return planar.data[std::size_t(c) * kAnchors + std::size_t(k)]; };
            found = h(4) == row[4] && h(0) - h(2) / 2.0f == row[0] && h(1) - h(3) / 2.0f == row[1] && h(2) == row[2]
                && h(3) == row[3];
            for (int c = 5; c < 17 && found; ++c)
                found = h(c) == row[c];
        }
        EXPECT_TRUE(found) << "row " << r;
    }
    for (int e = 0; e < 17; ++e)
        EXPECT_NEAR(result[1 + std::size_t(e)], refResult[1 + std::size_t(e)], 0.01 * headAgreement.range) << e;
}

} // namespace
