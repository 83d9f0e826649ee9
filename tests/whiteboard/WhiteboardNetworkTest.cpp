// The whiteboard network on the synthetic model: the prepared input, the
// shapes of its maps, and every stage against the network computed in double
// precision. Each reference stage starts from the int16 path's own input to
// that stage, so the comparison measures one stage's error at a time.
#include "WhiteboardTestSupport.h"

#include <cmath>

using cnn_test::StdoutCapture;
using reference::Tensor;
using whiteboard_test::ModelLayer;
using whiteboard_test::ReferenceWhiteboard;

namespace {

constexpr uint32_t kSeed = 5;

// The int16 path of one image, kept stage by stage.
struct NetworkRun
{
    DataBlob<int16_t> input;
    wbdetect::BlobPair p3, p4, p5;
    wbdetect::HeadInputs heads;
    wbdetect::Matrix table;
};

void runNetwork(const std::vector<uint8_t> &image, int width, int height, NetworkRun &run)
{
    StdoutCapture capture;
    ASSERT_TRUE(wbdetect::prepare_input(image.data(), width, height, width * 3, run.input));
    const ConvolutionParam *layers = wbdetect::model_layers();
    ASSERT_EQ(wbdetect::backbone_forward(run.input, layers, run.p3, run.p4, run.p5), 31);
    ASSERT_EQ(wbdetect::neck_forward(run.p3, run.p4, run.p5, layers + 31, run.heads), 22);
    wbdetect::DetectHeadState state(1, {4, 3}, {64, 128, 256}, layers + wbdetect::kDistanceLayer);
    ASSERT_EQ(wbdetect::detect_head_decode(state, run.table, run.heads), 0);
    EXPECT_EQ(capture.text(), "");
}

Tensor imageTensor(const std::vector<uint8_t> &image, int width, int height)
{
    Tensor t(width, height, 3);
    for (std::size_t i = 0; i < image.size(); ++i)
        t.v[i] = double(image[i]) / 255.0;
    return t;
}

std::array<Tensor, 3> headTensors(const wbdetect::HeadInputs &heads)
{
    return {reference::tensorOf(heads[0], heads[0].scale[0]), reference::tensorOf(heads[1], heads[1].scale[0]),
            reference::tensorOf(heads[2], heads[2].scale[0])};
}

// Stage output against its reference: the largest difference stays within
// 1.5% of the reference's range (int16 steps and the SiLU table's grid are
// modelled; what remains is the requantisation of every map).
void expectAgreement(const char *stage, const reference::Agreement &a)
{
    constexpr double tolerance = 0.015;
    EXPECT_TRUE(a.sameShape) << stage;
    EXPECT_GT(a.range, 0.1) << stage;
    EXPECT_LT(a.worst, tolerance * a.range) << stage << ": " << a.worst << " of " << a.range;
}

// The decoded table against its reference. A coordinate's error follows
// the size of the activations it comes from, which differ between the
// three levels: within each level, every coordinate lies within 1% of the
// level's range of that row plus half a pixel; every score and confidence
// within `probability`.
void expectTableAgreement(const wbdetect::Matrix &table, const std::vector<double> &expected,
                          const wbdetect::HeadInputs &heads, double probability)
{
    const int A = int(expected.size() / 17);
    ASSERT_EQ(table.dims, (std::vector<int>{1, 17, A}));
    for (int row = 0; row < 17; ++row) {
        const bool isProbability = row == 4 || row >= 13;
        int first = 0;
        for (const DataBlob<int16_t> &level : heads) {
            const int end = first + level.width * level.height;
            double worst = 0.0;
            double range = 0.0;
            for (int k = first; k < end; ++k) {
                const std::size_t i = std::size_t(row) * std::size_t(A) + std::size_t(k);
                worst = std::max(worst, std::fabs(double(table.data[i]) - expected[i]));
                range = std::max(range, std::fabs(expected[i]));
            }
            EXPECT_LT(worst, isProbability ? probability : 0.01 * range + 0.5)
                << "row " << row << " anchors " << first << "-" << end - 1 << " range " << range;
            first = end;
        }
    }
}

TEST(WhiteboardNetwork, AWhiteImageUnfoldsWithZerosAboveAndLeftOfIt)
{
    constexpr int W = 8;
    constexpr int H = 6;
    const std::vector<uint8_t> white(W * H * 3, 255);
    DataBlob<int16_t> input;
    ASSERT_TRUE(wbdetect::prepare_input(white.data(), W, H, W * 3, input));
    ASSERT_EQ(input.width, 4);
    ASSERT_EQ(input.height, 3);
    ASSERT_EQ(input.channels, 27);
    EXPECT_EQ(input.scale, std::vector<float>{255.0f});
    EXPECT_EQ(input.bias, std::vector<int32_t>{255});
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 3; ++l)
                for (int m = 0; m < 3; ++m)
                    for (int c = 0; c < 3; ++c) {
                        const bool outside = (i == 0 && l == 0) || (k == 0 && m == 0);
                        EXPECT_EQ(input.pixel(k, i)[l * 9 + m * 3 + c], outside ? 0 : 255)
                            << "pixel " << k << ", " << i << " channel " << l * 9 + m * 3 + c;
                    }

    // Rows longer than the image: only each row's pixels are read.
    std::vector<uint8_t> padded((W * 3 + 5) * H, 0);
    for (int y = 0; y < H; ++y)
        std::fill_n(padded.begin() + y * (W * 3 + 5), W * 3, uint8_t(255));
    DataBlob<int16_t> fromPadded;
    ASSERT_TRUE(wbdetect::prepare_input(padded.data(), W, H, W * 3 + 5, fromPadded));
    EXPECT_EQ(cnn_test::valuesOf(fromPadded), cnn_test::valuesOf(input));
}

TEST(WhiteboardNetwork, EveryStageAgreesWithTheReferenceAtASmallSize)
{
    constexpr int W = 128;
    constexpr int H = 64;
    const std::vector<ModelLayer> layers = whiteboard_test::initSyntheticModel(kSeed);
    ASSERT_TRUE(wbdetect::model_ready());
    const std::vector<uint8_t> image = whiteboard_test::boardScene(W, H);
    NetworkRun run;
    runNetwork(image, W, H, run);

    const ReferenceWhiteboard ref(layers);
    const Tensor p3 = reference::tensorOf(run.p3[1]);
    const Tensor p4 = reference::tensorOf(run.p4[1]);
    const Tensor p5 = reference::tensorOf(run.p5[1]);
    expectAgreement("P3", reference::compare(run.p3[1], ref.p3(imageTensor(image, W, H))));
    expectAgreement("P4", reference::compare(run.p4[1], ref.p4(p3)));
    expectAgreement("P5", reference::compare(run.p5[1], ref.p5(p4)));
    EXPECT_EQ(run.p3[1].width, 16);
    EXPECT_EQ(run.p4[1].width, 8);
    EXPECT_EQ(run.p5[1].width, 4);

    const std::array<Tensor, 3> heads = ref.heads(p3, p4, p5);
    for (int l = 0; l < 3; ++l)
        expectAgreement("head input",
                        reference::compare(run.heads[std::size_t(l)], heads[std::size_t(l)],
                                           run.heads[std::size_t(l)].scale[0]));
    expectTableAgreement(run.table, ref.table(headTensors(run.heads)), run.heads, 0.005);
}

TEST(WhiteboardNetwork, AtTheTaskSizeTheHeadsAndTheTableHaveTheirShapesAndAgree)
{
    constexpr int W = 512;
    constexpr int H = 288;
    const std::vector<ModelLayer> layers = whiteboard_test::initSyntheticModel(kSeed);
    ASSERT_TRUE(wbdetect::model_ready());
    NetworkRun run;
    runNetwork(whiteboard_test::boardScene(W, H), W, H, run);

    const int shapes[3][3] = {{64, 36, 64}, {32, 18, 128}, {16, 9, 256}};
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(run.heads[std::size_t(l)].width, shapes[l][0]);
        EXPECT_EQ(run.heads[std::size_t(l)].height, shapes[l][1]);
        EXPECT_EQ(run.heads[std::size_t(l)].channels, shapes[l][2]);
    }
    const ReferenceWhiteboard ref(layers);
    // Larger maps carry larger activations, so the coarser requantisation
    // shows in the scores.
    expectTableAgreement(run.table, ref.table(headTensors(run.heads)), run.heads, 0.05);
}

} // namespace
