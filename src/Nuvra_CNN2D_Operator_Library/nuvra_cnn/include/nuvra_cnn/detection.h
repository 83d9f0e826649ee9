#pragma once
// Decoding of YOLOv8 detection heads: candidates above a score threshold,
// non-maximum suppression per class, and a flat float array of result rows.
//
// Head output: floats, channel-major; channel ch of anchor k is element
// ch * N + k. Channels 0-3 are the box (centre x, centre y, width, height),
// channel 4 the first class score (box head) or the detection score
// (keypoint head), then further class scores or the keypoint values.
//
// Result array: element 0 holds the row count R as an int32 bit pattern;
// row i starts at element 1 + i * rowWidth with x0, y0, w, h, score, then
// the class index as an int32 bit pattern (box head, rowWidth 6) or the
// keypoint values (keypoint head). The caller provides room for
// 1 + R * rowWidth elements; R never exceeds the anchor count. Only
// records scoring at least 0.24 become rows.

#include <cstdint>
#include <ostream>
#include <vector>

// One candidate. The corner and overlap members are written by the
// suppression: x1, x2 = (cx -+ w/2) * (1 + IoU threshold), y1, y2 =
// cy -+ h/2, overlap_limit = IoU threshold * w * h, so that the overlap test
// of two boxes is intersection x (1 + t) > t x (area sum), i.e. IoU > t.
struct ObjectBox
{
    float cx = 0.0f;
    float cy = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    float overlap_limit = 0.0f;
    float score = 0.0f;  // 0 once suppressed
    int32_t class_id = 0;
    int32_t anchor = 0;    // anchor index the box came from
    int32_t class_end = 0; // after sorting: index of the class's last record
};

struct KeypointObjectBox : ObjectBox
{
    std::vector<float> keypoints; // 3 values per keypoint
};

// Score rows are written for: records suppressed to 0 and weak candidates
// of a low threshold take part in the suppression but give no row.
inline constexpr float YOLOV8_MIN_ROW_SCORE = 0.24f;

// Box head: C = 4 + number of classes channels per anchor. Always 0, or -1
// with an error line for a null pointer or fewer than 4 channels.
int yolov8BoxPostprocess(const float *data, float *result, int N, int C, float scoreThreshold,
                         float iouThreshold);

// Keypoint head: rowWidth = channels per anchor = 5 + 3 x keypoints. Always
// 0, or -1 with an error line for a null pointer or a rowWidth below 5.
int yolov8KeypointPostprocess(const float *data, float *result, int N, int rowWidth, float scoreThreshold,
                              float iouThreshold);

// Sorts the records by class ascending, then score descending, and sets the
// score of every record whose IoU with a stronger unsuppressed record of its
// class exceeds the threshold to 0. A record of zero width or height, or
// zero score, suppresses nothing. 0, or -1 when count < 1.
int nmsObjectBoxes(ObjectBox *boxes, int count, float iouThreshold);
int nmsKeypointObjectBoxes(KeypointObjectBox *boxes, int count, float iouThreshold);

// Debug output: "v size:", "v capacity:" and the elements, each followed
// by ",".
std::ostream &operator<<(std::ostream &os, const std::vector<float> &v);
// Debug output: the box corners and the keypoints.
std::ostream &operator<<(std::ostream &os, const KeypointObjectBox &box);
