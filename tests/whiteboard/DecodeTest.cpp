// Decoding of the head with built matrices (distances, anchors, boxes,
// keypoints), the selection of the result, its rescaling, and the choice of
// one quadrilateral.
#include "WhiteboardTestSupport.h"

#include <cmath>

using cnn_test::expectErrors;
using cnn_test::StdoutCapture;
using whiteboard_test::matrixOf;
using whiteboard_test::valuesOf;
namespace wb = wbdetect;

namespace {

// The distance projection as the model holds it, and a head state on it.
class DistanceLayer
{
public:
    DistanceLayer()
    {
        // Weight i is i times the record's scale 4096/15, rounded, so weight 15 is 4096 and weight
        // 0 is 0.
        for (int i = 0; i < 16; ++i)
            m_weights[i] = int16_t(std::lround(double(i) * 4096.0 / 15.0));
        const ConvInfoStructPkl<int16_t> record(0, 1, 1, 16, 1, 1, 4096.0f / 15.0f, false, m_weights, &m_bias);
        init_convolution_param(&m_param, &record, 1);
    }
    const ConvolutionParam *param() const { return &m_param; }

private:
    int16_t m_weights[16];
    // A zero bias adds no offset, so a flat side decodes to exactly the mean of the bin values.
    int32_t m_bias = 0;
    ConvolutionParam m_param;
};

// Replaces the state's level grids with the test's own and rebuilds anchors and strides from them,
// so the anchor count is the total number of cells in these grids rather than in the model's
// grids.
wb::DetectHeadState headState(const ConvolutionParam *distance, const std::vector<std::array<int, 2>> &grids)
{
    wb::DetectHeadState state(1, {4, 3}, {64, 128, 256}, distance);
    state.level_grids = grids;
    wb::make_anchors(grids, state.first_stride, state.anchors, state.strides);
    return state;
}

TEST(WhiteboardDecode, DistancesAreTheExpectedBinOfEachSideAndMakeBoxes)
{
    // The distance projection computes the expected side length from its 16 bins. A peaked side
    // should decode to its peak bin, and a flat side to 7.5, the mean of bins 0 to 15.
    const DistanceLayer distance;
    // Two anchors in a 2 x 1 grid of stride 8: centres (0.5, 0.5), (1.5, 0.5).
    const wb::DetectHeadState state = headState(distance.param(), {{2, 1}});
    constexpr int A = 2;

    // Logits per (side, bin, anchor): a peak at one bin, or flat.
    const int peaks[A][4] = {{5, -1, 0, 15}, {-1, 5, 3, -1}};
    // Channel s * 16 + bin holds side s and that bin, with the anchor index varying fastest. For
    // anchor 1 side 1, peak 5 lands at (16 + 5) * 2 + 1 = 43. A logit of 20 against zeros leaves
    // the other bins negligible, hence the 0.005 tolerance.
    std::vector<float> logits(64 * A, 0.0f);
    for (int k = 0; k < A; ++k)
        for (int s = 0; s < 4; ++s)
            if (peaks[k][s] >= 0)
                logits[std::size_t((s * 16 + peaks[k][s]) * A + k)] = 20.0f;

    // Captured so that the final check can require that decoding prints nothing.
    StdoutCapture capture;
    const wb::Matrix d = wb::head_distances(state, matrixOf({1, 64, A}, logits));
    ASSERT_EQ(d.dims, (std::vector<int>{1, 4, A}));
    for (int k = 0; k < A; ++k)
        for (int s = 0; s < 4; ++s)
            EXPECT_NEAR(d.data[std::size_t(s * A + k)], peaks[k][s] >= 0 ? float(peaks[k][s]) : 7.5f, 0.005)
                << "anchor " << k << " side " << s;

    // Left 2, top 1, right 4, bottom 3 cells around anchor 1: corners
    // (-0.5, -0.5) and (5.5, 3.5), in pixels of stride 8.
    const wb::Matrix boxes = wb::boxes_from_distances(state, matrixOf({1, 4, A}, {0, 2, 0, 1, 0, 4, 0, 3}));
    ASSERT_EQ(boxes.dims, (std::vector<int>{1, 4, A}));
    // Distance rows are left, top, right, bottom, and output rows are centre x, centre y, width,
    // height. For anchor 1: cx = 1.5 + (4 - 2) / 2 = 2.5, cy = 0.5 + (3 - 1) / 2 = 1.5, w = 2 + 4
    // = 6, h = 1 + 3 = 4, all times the stride 8.
    EXPECT_EQ(boxes.data[1], 2.5f * 8);
    EXPECT_EQ(boxes.data[3], 1.5f * 8);
    EXPECT_EQ(boxes.data[5], 6.0f * 8);
    EXPECT_EQ(boxes.data[7], 4.0f * 8);
    EXPECT_EQ(boxes.data[0], 0.5f * 8); // the zero box of anchor 0 is its centre
    EXPECT_EQ(capture.text(), "");
}

TEST(WhiteboardDecode, AnchorsRunLevelByLevelRowByRow)
{
    wb::Matrix anchors;
    wb::Matrix strides;
    // Grids 64 x 36, 32 x 18 and 16 x 9 give 2304 + 576 + 144 = 3024 anchors. The stride starts at
    // 8 and doubles per level, and the call reports success with 0.
    EXPECT_EQ(wb::make_anchors({{64, 36}, {32, 18}, {16, 9}}, 8, anchors, strides), 0);
    // Row 0 holds the x of every anchor and row 1 the y, so y sits at offset 3024 in the data.
    ASSERT_EQ(anchors.dims, (std::vector<int>{2, 3024}));
    ASSERT_EQ(strides.dims, (std::vector<int>{1, 3024}));
    const struct
    {
        int k;
        float x, y, stride;
    } expected[] = {
        {0, 0.5f, 0.5f, 8},      {1, 1.5f, 0.5f, 8},       {64, 0.5f, 1.5f, 8},   {2303, 63.5f, 35.5f, 8},
        {2304, 0.5f, 0.5f, 16}, {2879, 31.5f, 17.5f, 16}, {2880, 0.5f, 0.5f, 32}, {3023, 15.5f, 8.5f, 32},
    };
    // Within a level, anchor k is row k / width and column k % width. For example, 2879 = 2304 +
    // 575 is the last cell (31, 17) of the second level.
    for (const auto &e : expected) {
        EXPECT_EQ(anchors.data[std::size_t(e.k)], e.x) << e.k;
        EXPECT_EQ(anchors.data[std::size_t(3024 + e.k)], e.y) << e.k;
        EXPECT_EQ(strides.data[std::size_t(e.k)], e.stride) << e.k;
    }
}

TEST(WhiteboardDecode, KeypointsAreOffsetsFromTheAnchorInStridesAndConfidencesSigmoids)
{
    const DistanceLayer distance;
    // Anchors (0.5, 0.5) and (1.5, 0.5) of stride 8, (0.5, 0.5) of stride 16.
    const wb::DetectHeadState state = headState(distance.param(), {{2, 1}, {1, 1}});
    constexpr int A = 3;
    // Raw channel 3j + v of anchor k: x, y, confidence of keypoint j.
    std::vector<float> raw(12 * A);
    // Each raw value c * 0.25 - k is distinct per channel and anchor, so a swapped row or anchor
    // index shows up as a mismatch.
    for (int c = 0; c < 12; ++c)
        for (int k = 0; k < A; ++k)
            raw[std::size_t(c * A + k)] = float(c) * 0.25f - float(k);
    const wb::Matrix decoded = wb::kpts_decode(state, matrixOf({1, 12, A}, raw));
    ASSERT_EQ(decoded.dims, (std::vector<int>{1, 12, A}));
    const float ax[A] = {0.5f, 1.5f, 0.5f};
    const float ay[A] = {0.5f, 0.5f, 0.5f};
    const float stride[A] = {8, 8, 16};
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < A; ++k) {
            auto rawOf = [&](int v) { return raw[std::size_t((3 * j + v) * A + k)]; };
            // Output rows 0 to 3 are keypoint x, 4 to 7 keypoint y, and 8 to 11 confidences. For
            // keypoint 0 of anchor 1, raw -1 gives (-2 + 1.5 - 0.5) * 8 = -8.
            EXPECT_FLOAT_EQ(decoded.data[std::size_t(j * A + k)], (rawOf(0) * 2 + ax[k] - 0.5f) * stride[k]);
            EXPECT_FLOAT_EQ(decoded.data[std::size_t((4 + j) * A + k)], (rawOf(1) * 2 + ay[k] - 0.5f) * stride[k]);
            EXPECT_FLOAT_EQ(decoded.data[std::size_t((8 + j) * A + k)], 1.0f / (1.0f + std::exp(-rawOf(2))));
        }
}

TEST(WhiteboardDecode, AFailedStepGivesAnEmptyTableAndNoBoard)
{
    // No model in this process: every branch convolution refuses its layer.
    wb::DetectHeadState state(1, {4, 3}, {64, 128, 256}, wb::model_layers() + wb::kDistanceLayer);
    wb::HeadInputs heads;
    const int channels[3] = {64, 128, 256};
    for (int l = 0; l < 3; ++l) {
        heads[std::size_t(l)] = DataBlob<int16_t>(16 >> l, 8 >> l, channels[l]);
        cnn_test::fillRandom(heads[std::size_t(l)], -4096, 4096);
        heads[std::size_t(l)].scale = {4096.0f};
        heads[std::size_t(l)].bias = {4096};
    }
    // A non-empty table beforehand shows that the failed decode clears it rather than leaving
    // stale values.
    wb::Matrix table = matrixOf({1, 1, 1}, {1.0f});
    {
        StdoutCapture capture;
        EXPECT_EQ(wb::detect_head_decode(state, table, heads), -1);
        EXPECT_FALSE(capture.errors().empty());
    }
    EXPECT_EQ(table.data, nullptr);

    // The whole run reports no board, and prints nothing per frame.
    const std::vector<uint8_t> image = whiteboard_test::boardScene(128, 64);
    // A nonzero starting count proves that the run writes 0, instead of only leaving the count
    // alone.
    WhiteboardDetectResult result{};
    result.count = 3;
    StdoutCapture capture;
    wb::whiteboard_detect_yolov8_inference(image.data(), state, &result, 128, 64, 128 * 3);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(capture.text(), "");
}

// --- selection

struct Board
{
    // Centre, size and score of one candidate, as stored in the first five table rows.
    float cx, cy, w, h, score;
};

// A table of one anchor per board; keypoint j of board b at (b + j, 10 b +
// j), confidence j / 4.
std::vector<float> tableOf(const std::vector<Board> &boards)
{
    // Seventeen rows per anchor: cx, cy, w, h, score, four keypoint x, four keypoint y, and four
    // keypoint confidences. The anchor index varies fastest within each row.
    const std::size_t A = boards.size();
    std::vector<float> t(17 * A, 0.0f);
    for (std::size_t k = 0; k < A; ++k) {
        const Board &b = boards[k];
        const float values[5] = {b.cx, b.cy, b.w, b.h, b.score};
        for (std::size_t r = 0; r < 5; ++r)
            t[r * A + k] = values[r];
        for (std::size_t j = 0; j < 4; ++j) {
            t[(5 + j) * A + k] = float(k + j);
            t[(9 + j) * A + k] = float(10 * k + j);
            t[(13 + j) * A + k] = float(j) / 4.0f;
        }
    }
    return t;
}

WhiteboardDetectResult filledResult(float value)
{
    // Every slot starts at the given value and the count at -5, so a test can tell written fields
    // from untouched ones.
    WhiteboardDetectResult r;
    float *f = &r.keypoints[0][0][0];
    // Taking sizeof of the whole three-dimensional array covers every slot and keypoint in a
    // single fill.
    std::fill(f, f + sizeof r.keypoints / sizeof(float), value);
    std::fill(&r.keypoint_scores[0][0], &r.keypoint_scores[0][0] + WHITEBOARD_DETECT_MAX_SLOTS * 4, value);
    std::fill(&r.boxes[0][0], &r.boxes[0][0] + WHITEBOARD_DETECT_MAX_SLOTS * 4, value);
    std::fill(r.scores, r.scores + WHITEBOARD_DETECT_MAX_SLOTS, value);
    r.count = -5;
    return r;
}

TEST(WhiteboardDecode, SelectionKeepsTheTwoBestSeparateBoards)
{
    const struct
    {
        const char *name;
        std::vector<Board> boards;
        std::vector<int> kept; // board indices, best first
    } cases[] = {
        {"nothing above 0.25", {{20, 20, 10, 10, 0.25f}, {60, 20, 10, 10, 0.1f}}, {}},
        {"three boards", {{20, 20, 10, 10, 0.6f}, {60, 20, 10, 10, 0.9f}, {100, 20, 10, 10, 0.8f}}, {1, 2}},
        // y ranges [0, 10] and [0, 6.875] over one x range: IoU 0.6875.
        {"IoU below 0.7", {{8, 5, 16, 10, 0.9f}, {8, 3.4375f, 16, 6.875f, 0.8f}}, {0, 1}},
        // [0, 10] and [0, 7.5]: IoU 0.75.
        {"IoU above 0.7", {{8, 5, 16, 10, 0.8f}, {8, 3.75f, 16, 7.5f, 0.9f}}, {1}},
        {"zero-size box", {{8, 5, 0, 10, 0.9f}, {8, 5, 16, 10, 0.8f}}, {0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> table = tableOf(c.boards);
        WhiteboardDetectResult r = filledResult(77.0f);
        // Passes the anchor count and the row count 17 that match the layout built by tableOf.
        EXPECT_EQ(wb::detect_postprocess(table.data(), &r, int(c.boards.size()), 17), 0);
        ASSERT_EQ(r.count, int(c.kept.size()));
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            const int k = c.kept[i];
            const Board &b = c.boards[std::size_t(k)];
            EXPECT_EQ(r.scores[i], b.score);
            // Boxes come out as top-left corner plus width and height, converted from the table's
            // centre form.
            EXPECT_EQ(r.boxes[i][0], b.cx - b.w * 0.5f);
            EXPECT_EQ(r.boxes[i][1], b.cy - b.h * 0.5f);
            EXPECT_EQ(r.boxes[i][2], b.w);
            EXPECT_EQ(r.boxes[i][3], b.h);
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(r.keypoints[i][j][0], float(k + j));
                EXPECT_EQ(r.keypoints[i][j][1], float(10 * k + j));
                EXPECT_EQ(r.keypoint_scores[i][j], float(j) / 4.0f);
            }
        }
        // The slots after the count keep what they held.
        EXPECT_EQ(r.scores[c.kept.size()], 77.0f);
        EXPECT_EQ(r.keypoints[c.kept.size()][3][1], 77.0f);
        // Index 31 is the last slot checked, and it keeps its fill value in every case.
        EXPECT_EQ(r.boxes[31][3], 77.0f);
    }
}

TEST(WhiteboardDecode, RescalingScalesCoordinatesOfTheCountedSlotsOnly)
{
    WhiteboardDetectResult src = filledResult(0.0f);
    src.count = 1;
    src.scores[0] = 0.7f;
    const float box[4] = {10, 20, 30, 40};
    std::copy(box, box + 4, src.boxes[0]);
    for (int j = 0; j < 4; ++j) {
        src.keypoints[0][j][0] = float(j);
        src.keypoints[0][j][1] = float(10 * j);
        src.keypoint_scores[0][j] = 0.1f * float(j);
    }
    WhiteboardDetectResult dst = filledResult(5.0f);
    // The arguments are destination, source, x scale and y scale. Box {10, 20, 30, 40} becomes
    // {20, 10, 60, 20}: x and width are doubled, y and height are halved, and scores are copied
    // unchanged.
    EXPECT_EQ(rescale_detect_result(&dst, &src, 2.0f, 0.5f), 0);
    EXPECT_EQ(dst.count, 1);
    EXPECT_EQ(dst.scores[0], 0.7f);
    EXPECT_EQ(dst.boxes[0][0], 20.0f);
    EXPECT_EQ(dst.boxes[0][1], 10.0f);
    EXPECT_EQ(dst.boxes[0][2], 60.0f);
    EXPECT_EQ(dst.boxes[0][3], 20.0f);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(dst.keypoints[0][j][0], 2.0f * float(j));
        EXPECT_EQ(dst.keypoints[0][j][1], 5.0f * float(j));
        EXPECT_EQ(dst.keypoint_scores[0][j], 0.1f * float(j));
    }
    // Slot 1 lies beyond the count of 1, so it keeps the destination's fill.
    EXPECT_EQ(dst.scores[1], 5.0f);

    // Count 0 (or below): only the count.
    for (int count : {0, -3}) {
        src.count = count;
        WhiteboardDetectResult untouched = filledResult(5.0f);
        EXPECT_EQ(rescale_detect_result(&untouched, &src, 2.0f, 0.5f), 0);
        EXPECT_EQ(untouched.count, count);
        EXPECT_EQ(untouched.scores[0], 5.0f);
        EXPECT_EQ(untouched.boxes[0][0], 5.0f);
        EXPECT_EQ(untouched.keypoints[0][0][0], 5.0f);
    }
    // A null destination or a null source returns -1.
    EXPECT_EQ(rescale_detect_result(nullptr, &src, 1, 1), -1);
    EXPECT_EQ(rescale_detect_result(&dst, nullptr, 1, 1), -1);
}

// --- the optimal quadrilateral

struct Quad
{
    float cx, cy, w, h; // an axis-aligned rectangle, corners clockwise from top-left
};

WhiteboardDetectResult detectionsOf(const std::vector<Quad> &quads)
{
    // Only the keypoints and the count are set; boxes and scores stay zero.
    WhiteboardDetectResult r = filledResult(0.0f);
    r.count = int(quads.size());
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const Quad &q = quads[i];
        const float xs[4] = {q.cx - q.w / 2, q.cx + q.w / 2, q.cx + q.w / 2, q.cx - q.w / 2};
        const float ys[4] = {q.cy - q.h / 2, q.cy - q.h / 2, q.cy + q.h / 2, q.cy + q.h / 2};
        for (int j = 0; j < 4; ++j) {
            r.keypoints[i][j][0] = xs[j];
            r.keypoints[i][j][1] = ys[j];
        }
    }
    return r;
}

TEST(WhiteboardDecode, TheOptimalQuadIsTheNearlyLargestNearestTheCentre)
{
    // A 200 x 100 image: centre (100, 50). A w x h rectangle has size w + h.
    const struct
    {
        const char *name;
        std::vector<Quad> quads;
        int found;
        std::array<PointI, 4> points; // when found
    } cases[] = {
        // 79 is not above 0.8 x 100, however central it is.
        {"size 79 against 100", {{130.5f, 50, 50, 50}, {100, 50, 40, 39}}, 1, {{{106, 25}, {156, 25}, {156, 75}, {106, 75}}}},
        // 10.3 is not below the first's truncated 10.
        {"distances 10.7 and 10.3", {{110.7f, 50, 50, 50}, {100, 60.3f, 50, 50}}, 1, {{{86, 25}, {136, 25}, {136, 75}, {86, 75}}}},
        {"distances 10.7 and 9.9", {{110.7f, 50, 50, 50}, {100, 59.9f, 50, 50}}, 1, {{{75, 35}, {125, 35}, {125, 85}, {75, 85}}}},
        {"halves round away from zero", {{24.5f, 24.5f, 50, 50}}, 1, {{{-1, -1}, {50, -1}, {50, 50}, {-1, 50}}}},
        {"no detection", {}, 0, {}},
        {"only degenerate quads", {{40, 40, 0, 0}, {60, 60, 0, 0}}, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const WhiteboardDetectResult r = detectionsOf(c.quads);
        // Pre-filled with -7 points and found 9, so the checks show that found is always written
        // and the points only when a quad is found.
        OptimalQuad out;
        for (PointI &p : out.points)
            p = {-7, -7};
        out.found = 9;
        EXPECT_EQ(whiteboard_detect_get_optimal_result(&r, &out, 200, 100), 0);
        EXPECT_EQ(out.found, c.found);
        for (int j = 0; j < 4; ++j) {
            const PointI expected = c.found ? c.points[std::size_t(j)] : PointI{-7, -7};
            EXPECT_EQ(out.points[j].x, expected.x) << j;
            EXPECT_EQ(out.points[j].y, expected.y) << j;
        }
    }

    StdoutCapture capture;
    OptimalQuad out;
    const WhiteboardDetectResult r = detectionsOf({});
    EXPECT_EQ(whiteboard_detect_get_optimal_result(nullptr, &out, 200, 100), -1);
    EXPECT_EQ(whiteboard_detect_get_optimal_result(&r, nullptr, 200, 100), -1);
    // Each null argument returns -1 and prints one error naming the function.
    expectErrors(capture, {{"whiteboard_detect_get_optimal_result", "null pointer "},
                           {"whiteboard_detect_get_optimal_result", "null pointer "}});
}

TEST(WhiteboardDecode, ClampPointKeepsAPointInsideTheImage)
{
    const struct
    {
        PointI in, out;
    } cases[] = {{{-5, 3}, {0, 3}}, {{250, 120}, {199, 99}}, {{10, -1}, {10, 0}}, {{199, 99}, {199, 99}}};
    for (const auto &c : cases) {
        PointI out{};
        EXPECT_EQ(clamp_point(&c.in, &out, 200, 100), 0);
        EXPECT_EQ(out.x, c.out.x);
        EXPECT_EQ(out.y, c.out.y);
    }
}

} // namespace
