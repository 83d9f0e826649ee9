/*
 * Tests the keypoint and box head postprocessing, the object-box suppression routine and the
 * stream printers. Helpers build a channel-major head from per-anchor rows and call the
 * postprocess with a result array prefilled with -7, so untouched slots show. They then read the
 * row count, stored as int32 bits in result[0], and split the floats after it into rows.
 * Expectations cover the IoU and score thresholds, a 0.24 row floor, ordering by class and score,
 * and refusals of sizes that would overrun the arrays.
 */
#include "CnnTestSupport.h"

#include <cstring>
#include <sstream>

using namespace cnn_test;

namespace {

// A head output built anchor by anchor: anchors[k] holds anchor k's
// channels; the head stores them channel-major.
std::vector<float> headOf(const std::vector<std::vector<float>> &anchors)
{
    const std::size_t N = anchors.size();
    const std::size_t C = anchors.empty() ? 0 : anchors[0].size();
    std::vector<float> head(N * C, 0.0f);
    for (std::size_t k = 0; k < N; ++k)
        for (std::size_t ch = 0; ch < C; ++ch)
            head[ch * N + k] = anchors[k][ch];
    return head;
}

int32_t intAt(const std::vector<float> &result, std::size_t i)
{
    int32_t v = 0;
    // The count is an int32 bit pattern inside a float slot, and memcpy reads it without
    // converting. Rows start after that slot.
    std::memcpy(&v, &result[i], sizeof v);
    return v;
}

// Rows of a result array of the given width.
std::vector<std::vector<float>> rowsOf(const std::vector<float> &result, int width)
{
    std::vector<std::vector<float>> rows;
    for (int32_t r = 0; r < intAt(result, 0); ++r) {
        const auto first = result.begin() + 1 + std::ptrdiff_t(r) * width;
        rows.emplace_back(first, first + width);
    }
    return rows;
}

// A keypoint anchor: box, score and one keypoint (x, y, visibility).
std::vector<float> person(float cx, float cy, float w, float h, float score, float tag)
{
    // The keypoint values follow from tag, so a result row can be traced back to the anchor it
    // came from.
    return {cx, cy, w, h, score, tag, tag + 1, tag + 2};
}

struct Decoded
{
    std::vector<std::vector<float>> rows;
    std::vector<float> result;
};

Decoded decodeKeypoints(const std::vector<std::vector<float>> &anchors, float scoreThreshold, float iou)
{
    const std::vector<float> head = headOf(anchors);
    Decoded d;
    // Leaves room after the count for every anchor's row, plus four extra slots.
    d.result.assign(1 + anchors.size() * 8 + 4, -7.0f); // -7 marks untouched elements
    EXPECT_EQ(yolov8KeypointPostprocess(head.data(), d.result.data(), int(anchors.size()), 8, scoreThreshold, iou),
              0);
    d.rows = rowsOf(d.result, 8);
    return d;
}

TEST(CnnDetection, OverlapSuppressionFollowsTheIouThreshold)
{
    // IoU of A and B: 300 / 500 = 0.6.
    const std::vector<std::vector<float>> anchors = {person(55, 50, 20, 20, 0.8f, 20),
                                                     person(50, 50, 20, 20, 0.9f, 10)};
    // A spans x 45 to 65 and B spans 40 to 60 over the same y range, giving an overlap of 15 * 20
    // = 300 and a union of 400 + 400 - 300. At 0.7 both boxes stay.
    const Decoded loose = decodeKeypoints(anchors, 0.25f, 0.7f);
    ASSERT_EQ(loose.rows.size(), 2u);
    // Rows come out by descending score, with the centre turned into the top-left corner: 50 - 20
    // / 2 = 40.
    EXPECT_EQ(loose.rows[0], (std::vector<float>{40, 40, 20, 20, 0.9f, 10, 11, 12}));
    EXPECT_EQ(loose.rows[1], (std::vector<float>{45, 40, 20, 20, 0.8f, 20, 21, 22}));

    // 0.6 exceeds 0.5, so the weaker box is dropped.
    const Decoded strict = decodeKeypoints(anchors, 0.25f, 0.5f);
    ASSERT_EQ(strict.rows.size(), 1u);
    EXPECT_EQ(strict.rows[0][4], 0.9f);
    EXPECT_EQ(strict.result[1 + 8], -7.0f); // no second row written

    // Identical boxes: only the stronger one stays.
    const Decoded same = decodeKeypoints({person(5, 5, 4, 4, 0.8f, 1), person(5, 5, 4, 4, 0.9f, 2)}, 0.25f, 0.7f);
    ASSERT_EQ(same.rows.size(), 1u);
    EXPECT_EQ(same.rows[0][4], 0.9f);
    // Keypoint tag 2 confirms the surviving row belongs to the 0.9 anchor.
    EXPECT_EQ(same.rows[0][5], 2.0f);
}

TEST(CnnDetection, ScoreThresholdAndTheRowFloor)
{
    // A score equal to the threshold is no candidate; nothing above it
    // writes only the count.
    const Decoded none = decodeKeypoints({person(5, 5, 4, 4, 0.25f, 1), person(50, 5, 4, 4, 0.1f, 1)}, 0.25f, 0.7f);
    EXPECT_EQ(intAt(none.result, 0), 0);
    EXPECT_EQ(none.result[1], -7.0f);

    // Candidates below 0.24 take part in the suppression but give no row.
    const Decoded weak = decodeKeypoints({person(5, 5, 4, 4, 0.2f, 1),      // suppresses the next
                                          person(5, 5, 4, 4, 0.15f, 2),     // suppressed
                                          person(50, 50, 4, 4, 0.24f, 3),   // kept: at the floor
                                          person(90, 90, 4, 4, 0.9f, 4)},
                                         0.1f, 0.7f);
    // The 0.2 box sits below the 0.24 floor itself, so only 0.9 and 0.24 appear, in descending
    // order.
    ASSERT_EQ(weak.rows.size(), 2u);
    EXPECT_EQ(weak.rows[0][4], 0.9f);
    EXPECT_EQ(weak.rows[1][4], 0.24f);
}

TEST(CnnDetection, ZeroWidthBoxesSuppressNothing)
{
    ObjectBox boxes[2];
    boxes[0].cx = 10;
    boxes[0].cy = 10;
    boxes[0].w = 0;
    boxes[0].h = 10;
    boxes[0].score = 0.9f;
    boxes[1] = boxes[0];
    boxes[1].score = 0.8f;
    boxes[1].anchor = 1;
    // Identical zero-width boxes with threshold 0: the weaker box keeps its score, so nothing is
    // suppressed. An empty list is refused with -1.
    EXPECT_EQ(nmsObjectBoxes(boxes, 2, 0.0f), 0);
    EXPECT_EQ(boxes[1].score, 0.8f);
    EXPECT_EQ(nmsObjectBoxes(boxes, 0, 0.5f), -1);

    // The suppression's working members.
    ObjectBox one;
    one.cx = 10;
    one.cy = 20;
    one.w = 4;
    one.h = 6;
    one.score = 0.5f;
    // Even for a single box the call fills in the working members checked below, and class_end
    // stays 0.
    EXPECT_EQ(nmsObjectBoxes(&one, 1, 0.5f), 0);
    EXPECT_EQ(one.x1, 12.0f);
    EXPECT_EQ(one.x2, 18.0f);
    EXPECT_EQ(one.y1, 17.0f);
    EXPECT_EQ(one.y2, 23.0f);
    EXPECT_EQ(one.overlap_limit, 12.0f);
    EXPECT_EQ(one.class_end, 0);
}

TEST(CnnDetection, BoxHeadSortsByClassThenScore)
{
    // Channels: box 4, then three class scores.
    const std::vector<std::vector<float>> anchors = {
        {10, 10, 4, 4, 0.1f, 0.7f, 0.7f}, // class 1 (tie keeps the lower class)
        {10, 10, 4, 4, 0.6f, 0.2f, 0.0f}, // class 0, same box: not suppressed across classes
        {30, 30, 4, 4, 0.0f, 0.9f, 0.1f}, // class 1, stronger
        {60, 60, 4, 4, 0.3f, 0.0f, 0.5f}, // class 2
        {90, 90, 4, 4, -1.0f, -0.5f, 0.0f}, // no positive score: never a candidate
    };
    const std::vector<float> head = headOf(anchors);
    std::vector<float> result(1 + anchors.size() * 6, -7.0f);
    EXPECT_EQ(yolov8BoxPostprocess(head.data(), result.data(), int(anchors.size()), 7, 0.25f, 0.7f), 0);
    const std::vector<std::vector<float>> rows = rowsOf(result, 6);
    ASSERT_EQ(rows.size(), 4u);
    const float expectedScores[] = {0.6f, 0.9f, 0.7f, 0.5f};
    const int32_t expectedClasses[] = {0, 1, 1, 2};
    // Rows are grouped by ascending class, with descending score within a class. Row width 6 holds
    // the box, the score and the class index as an int32 bit pattern in slot 5.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r][4], expectedScores[r]) << r;
        int32_t cls = 0;
        std::memcpy(&cls, &rows[r][5], sizeof cls);
        EXPECT_EQ(cls, expectedClasses[r]) << r;
    }
    // Anchor 1's centre (10, 10) and size 4 give the top-left corner (8, 8).
    EXPECT_EQ(rows[0][0], 8.0f);
    EXPECT_EQ(rows[0][1], 8.0f);
}

TEST(CnnDetection, RefusesWhatWouldOverrunTheArrays)
{
    float head[8] = {};
    float result[8] = {};
    StdoutCapture capture;
    // Keypoint rows need at least 5 floats and box heads at least 4 channels. A null head also
    // fails. Each case returns -1 with a logged message.
    EXPECT_EQ(yolov8KeypointPostprocess(head, result, 1, 4, 0.25f, 0.7f), -1);
    EXPECT_EQ(yolov8BoxPostprocess(head, result, 1, 3, -1.0f, 0.7f), -1);
    EXPECT_EQ(yolov8BoxPostprocess(nullptr, result, 1, 6, 0.25f, 0.7f), -1);
    expectErrors(capture, {{"yolov8KeypointPostprocess", "The row width must be at least 5, not 4"},
                           {"yolov8BoxPostprocess", "The head must have at least 4 channels, not 3"},
                           {"yolov8BoxPostprocess", "null pointer"}});
}

TEST(CnnDetection, StreamOutputs)
{
    std::vector<float> v;
    v.reserve(4);
    v.push_back(1.5f);
    v.push_back(-2.0f);
    std::ostringstream list;
    list << v;
    // Reserving fixes the reported capacity. The printer writes size and capacity lines, then each
    // element followed by a comma.
    EXPECT_EQ(list.str(), "v size:2\nv capacity:4\n1.5,-2,");

    KeypointObjectBox box;
    box.cx = 10.0f;
    box.cy = 20.0f;
    box.w = 5.0f;
    box.h = 3.0f;
    box.keypoints = {1.0f, 2.0f, 0.5f};
    box.keypoints.shrink_to_fit();
    std::ostringstream text;
    text << box;
    // The box prints its corners as the centre minus and plus half the size: (10 - 2.5, 20 - 1.5)
    // and (12.5, 21.5). The keypoints then go through the vector printer.
    EXPECT_EQ(text.str(), "huaman box: p0: (7.5,18.5), p1: (12.5,21.5)\n"
                          "huaman kpts:v size:3\nv capacity:3\n1,2,0.5,\n");
}

} // namespace
