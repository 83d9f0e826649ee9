/*
 * Post-processes detection head output. Each anchor is read from channel-major data and kept if
 * its score beats a threshold; the kept boxes then pass through per-class non-maximum suppression,
 * and the survivors are packed into a flat float result. suppress sorts boxes by class and score,
 * records where each class's run ends, and zeroes the score of any later box in the same run that
 * overlaps too much; boxes are never removed. The result begins with a row count stored as int32
 * bits in the first float, followed by fixed-width rows. Two stream printers format vectors and
 * keypoint boxes.
 */
#include "nuvra_cnn/detection.h"

#include "nuvra_cnn/cnn_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Class ascending, then score descending. A NaN score ranks below every
// other, which keeps the order a strict weak ordering.
bool sorts_before(const ObjectBox &a, const ObjectBox &b)
{
    if (a.class_id != b.class_id)
        return a.class_id < b.class_id;
    const float inf = std::numeric_limits<float>::infinity();
    const float sa = std::isnan(a.score) ? -inf : a.score;
    const float sb = std::isnan(b.score) ? -inf : b.score;
    return sa > sb;
}

// Returns -1 for an empty input and 0 otherwise; both callers below ignore the result. Sorting by
// score means each box is compared only with later, lower-scored boxes of its class.
template <typename Box>
int suppress(Box *boxes, int count, float t)
{
    if (count < 1)
        return -1;
    std::stable_sort(boxes, boxes + count, [](const Box &a, const Box &b) { return sorts_before(a, b); });

    // Walking backwards, end resets at each class boundary, so class_end is the last index of the
    // box's class; e.g. classes {0, 0, 1} give {1, 1, 2}.
    int end = count - 1;
    for (int i = count - 1; i >= 0; --i) {
        if (i < count - 1 && boxes[i].class_id != boxes[i + 1].class_id)
            end = i;
        boxes[i].class_end = end;
    }

    const float widen = 1.0f + t;
    for (int i = 0; i < count; ++i) {
        Box &b = boxes[i];
        const float halfW = b.w / 2.0f;
        const float halfH = b.h / 2.0f;
        b.x1 = (b.cx - halfW) * widen;
        b.x2 = (b.cx + halfW) * widen;
        b.y1 = b.cy - halfH;
        b.y2 = b.cy + halfH;
        b.overlap_limit = t * b.w * b.h;
    }

    for (int i = 0; i < count; ++i) {
        const Box &a = boxes[i];
        // A box already zeroed, or with zero width or height, suppresses nothing, so a suppressed
        // box cannot knock out others.
        if (a.score == 0.0f || a.w == 0.0f || a.h == 0.0f)
            continue;
        for (int j = i + 1; j <= a.class_end; ++j) {
            Box &b = boxes[j];
            const float ow = std::max(std::min(a.x2, b.x2) - std::max(a.x1, b.x1), 0.0f);
            const float oh = std::max(std::min(a.y2, b.y2) - std::max(a.y1, b.y1), 0.0f);
            // Suppression fires when the intersection of the edges computed above exceeds t times
            // the sum of both areas; e.g. t = 0.5 and two boxes of area 100 need an intersection
            // above 100.
            if (ow * oh > a.overlap_limit + b.overlap_limit)
                b.score = 0.0f;
        }
    }
    return 0;
}

void store_int(float *at, int32_t value)
{
    // Copies the int32 bit pattern into a float slot, so a reader must copy it back as int32
    // rather than read the float value.
    std::memcpy(at, &value, sizeof value);
}

// Channel ch of anchor k.
inline float head_value(const float *data, int N, int ch, int k)
{
    // Data is laid out channel-major with N anchors per channel; e.g. N = 100, channel 2 and
    // anchor 5 read index 205.
    return data[std::size_t(ch) * std::size_t(N) + std::size_t(k)];
}

template <typename Box>
void fill_box(Box &box, const float *data, int N, int k)
{
    box.cx = head_value(data, N, 0, k);
    box.cy = head_value(data, N, 1, k);
    box.w = head_value(data, N, 2, k);
    box.h = head_value(data, N, 3, k);
    box.anchor = k;
}

// The first five elements of a row.
void write_box(float *row, const ObjectBox &box)
{
    // Converts the centre to the top-left corner; e.g. cx 50 with w 20 gives 40.
    row[0] = box.cx - box.w / 2.0f;
    row[1] = box.cy - box.h / 2.0f;
    row[2] = box.w;
    row[3] = box.h;
    row[4] = box.score;
}

} // namespace

int nmsObjectBoxes(ObjectBox *boxes, int count, float iouThreshold)
{
    return suppress(boxes, count, iouThreshold);
}

int nmsKeypointObjectBoxes(KeypointObjectBox *boxes, int count, float iouThreshold)
{
    return suppress(boxes, count, iouThreshold);
}

// Channels 0 to 3 hold cx, cy, w and h, and channels 4 to C-1 hold one score per class. result
// needs room for 1 + 6 * rows floats, and rows can reach N.
int yolov8BoxPostprocess(const float *data, float *result, int N, int C, float scoreThreshold, float iouThreshold)
{
    if (data == nullptr || result == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return -1;
    }
    if (C < 4) {
        NUVRA_CNN_ERROR("The head must have at least 4 channels, not %d", C);
        return -1;
    }
    std::vector<ObjectBox> boxes;
    for (int k = 0; k < N; ++k) {
        // Because best starts at 0, only positive scores pick a class. Ties keep the lower class,
        // and with C = 4 no class channel is read.
        float best = 0.0f;
        int32_t bestClass = 0;
        for (int i = 0; i <= C - 5; ++i) {
            const float s = head_value(data, N, 4 + i, k);
            if (s > best) {
                best = s;
                bestClass = i;
            }
        }
        if (!(best > scoreThreshold))
            continue;
        ObjectBox box;
        fill_box(box, data, N, k);
        box.score = best;
        box.class_id = bestClass;
        boxes.push_back(box);
    }
    nmsObjectBoxes(boxes.data(), int(boxes.size()), iouThreshold);

    constexpr int kRowWidth = 6;
    int32_t rows = 0;
    // Boxes zeroed by suppression stay in the vector and are skipped here if below
    // YOLOV8_MIN_ROW_SCORE. Written rows are packed with no gaps.
    for (const ObjectBox &box : boxes) {
        if (box.score < YOLOV8_MIN_ROW_SCORE)
            continue;
        float *row = result + 1 + std::size_t(rows) * kRowWidth;
        write_box(row, box);
        store_int(row + 5, box.class_id);
        ++rows;
    }
    store_int(result, rows);
    return 0;
}

int yolov8KeypointPostprocess(const float *data, float *result, int N, int rowWidth, float scoreThreshold,
                              float iouThreshold)
{
    if (data == nullptr || result == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return -1;
    }
    if (rowWidth < 5) {
        NUVRA_CNN_ERROR("The row width must be at least 5, not %d", rowWidth);
        return -1;
    }
    // Keypoint channels start at 5 and are read in whole triples; e.g. rowWidth 56 gives 51
    // values, and so does 57.
    const int values = 3 * ((rowWidth - 5) / 3);
    std::vector<KeypointObjectBox> boxes;
    for (int k = 0; k < N; ++k) {
        const float score = head_value(data, N, 4, k);
        if (!(score > scoreThreshold))
            continue;
        KeypointObjectBox box;
        fill_box(box, data, N, k);
        box.score = score;
        // Every box is class 0, so suppression treats all of them as one class.
        box.class_id = 0;
        box.keypoints.resize(std::size_t(values));
        for (int v = 0; v < values; ++v)
            box.keypoints[std::size_t(v)] = head_value(data, N, 5 + v, k);
        boxes.push_back(std::move(box));
    }
    nmsKeypointObjectBoxes(boxes.data(), int(boxes.size()), iouThreshold);

    int32_t rows = 0;
    for (const KeypointObjectBox &box : boxes) {
        if (box.score < YOLOV8_MIN_ROW_SCORE)
            continue;
        // Rows are rowWidth floats apart; positions past 5 + values are left unwritten.
        float *row = result + 1 + std::size_t(rows) * std::size_t(rowWidth);
        write_box(row, box);
        std::copy(box.keypoints.begin(), box.keypoints.end(), row + 5);
        ++rows;
    }
    store_int(result, rows);
    return 0;
}

std::ostream &operator<<(std::ostream &os, const std::vector<float> &v)
{
    // Prints size and capacity, then each element followed by a comma.
    os << "v size:" << v.size() << "\n";
    os << "v capacity:" << v.capacity() << "\n";
    for (float e : v)
        os << e << ",";
    return os;
}

std::ostream &operator<<(std::ostream &os, const KeypointObjectBox &box)
{
    // Computes the corners in double from the stored centre and size.
    const double cx = box.cx;
    const double cy = box.cy;
    const double w = box.w;
    const double h = box.h;
    os << "huaman box: " << "p0: (" << cx - w / 2 << "," << cy - h / 2 << "), p1: (" << cx + w / 2 << ","
       << cy + h / 2 << ")" << "\n";
    os << "huaman kpts:" << box.keypoints << "\n";
    return os;
}
