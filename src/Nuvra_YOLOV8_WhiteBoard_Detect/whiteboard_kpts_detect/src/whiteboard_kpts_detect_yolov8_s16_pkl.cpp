// The whiteboard network (backbone, neck, head branches), the decoding of its
// head into the 17-row table, and the selection of the result.

#include "nuvra_cnn/cnn_error.h"
#include "nuvra_cnn/concat.h"
#include "nuvra_cnn/convolution_int16.h"
#include "nuvra_cnn/data_convert.h"
#include "nuvra_cnn/detection.h"
#include "nuvra_cnn/eltwise.h"
#include "nuvra_cnn/pooling.h"
#include "whiteboard_kpts_detect/whiteboard_kpts_detect_network.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace wbdetect {

namespace {

// Every convolution runs on an int16 input into a float output.
void conv(const DataBlob<int16_t> &in, const ConvolutionParam &layer, DataBlob<float> &out,
          int activation = ACTIVATE_FUNC_SILU)
{
    // Every convolution passes nullptr as the last argument.
    convolutionInt16WithActivation(in, layer, out, activation, nullptr);
}

// A float map requantised per tensor for the next convolution.
DataBlob<int16_t> quantise(const DataBlob<float> &f)
{
    DataBlob<int16_t> q;
    convert_datablob(f, q, {});
    return q;
}

// The two branches, the bottlenecks and the channel join of a CSP block.
void csp_join(const DataBlob<int16_t> &in, const ConvolutionParam *layers, int n, bool shortcut,
              DataBlob<int16_t> &joined)
{
    // f holds the two branch outputs and then one output per bottleneck, n + 2 maps joined in
    // order. For the first CSP with n = 1 that is 3 maps of 16 channels, the 48 inputs of its
    // layer {0, 1, 1, 48, 32}.
    std::vector<DataBlob<float>> f(std::size_t(n) + 2);
    conv(in, layers[0], f[0]);
    conv(in, layers[1], f[1]);
    DataBlob<int16_t> q;
    // An int16 copy of each bottleneck input is made only when a further bottleneck will use it.
    if (n > 0)
        q = quantise(f[1]);
    for (int i = 0; i < n; ++i) {
        // Bottleneck i uses layers 3 + 2i and 4 + 2i, and layer 2 is the convolution after the
        // join, so a block consumes 2n + 3 layers: 7 for n = 2.
        bottleneck_block(f[std::size_t(i) + 1], q, layers + 3 + 2 * i, f[std::size_t(i) + 2], shortcut);
        if (i < n - 1)
            q = quantise(f[std::size_t(i) + 2]);
    }
    concat_channel(f, &joined, {});
}

} // namespace

int csp_block(const DataBlob<int16_t> &in, const ConvolutionParam *layers, DataBlob<float> &out, int n,
              bool shortcut)
{
    DataBlob<int16_t> joined;
    csp_join(in, layers, n, shortcut, joined);
    conv(joined, layers[2], out);
    return 2 * n + 3;
}

int csp_block_to_int16(const DataBlob<int16_t> &in, const ConvolutionParam *layers, DataBlob<int16_t> &out, int n,
                       bool shortcut)
{
    DataBlob<float> f;
    csp_block(in, layers, f, n, shortcut);
    convert_datablob(f, out, {});
    return 2 * n + 3;
}

// Each row is widened to int16 with zero offsets into a packed buffer, which drops any row padding
// beyond width * 3 bytes, and then handed to the blob with 255.0f.
bool prepare_input(const uint8_t *rgb, int width, int height, int row_bytes, DataBlob<int16_t> &out)
{
    if (rgb == nullptr || width < 1 || height < 1 || row_bytes < width * 3)
        return false;
    const std::size_t row = std::size_t(width) * 3;
    std::vector<int16_t> widened(row * std::size_t(height));
    const int16_t offsets[3] = {0, 0, 0};
    for (int y = 0; y < height; ++y)
        UInt8ToInt16DataConvert(rgb + std::size_t(y) * std::size_t(row_bytes), widened.data() + std::size_t(y) * row,
                                offsets, int(row));
    return out.setFeatureDataFrom3x3S2P1to1x1S1P0FromImage(widened.data(), width, height, 3, int(row), 255.0f);
}

// in and in_int16 must be the same map: the int16 copy feeds the first convolution, and the float
// copy is what the residual adds.
int bottleneck_block(const DataBlob<float> &in, const DataBlob<int16_t> &in_int16, const ConvolutionParam *layers,
                     DataBlob<float> &out, bool residual)
{
    DataBlob<float> a;
    conv(in_int16, layers[0], a);
    const DataBlob<int16_t> qa = quantise(a);
    if (residual) {
        DataBlob<float> b;
        conv(qa, layers[1], b);
        eltwise_add(in, b, out);
    } else {
        conv(qa, layers[1], out);
    }
    return 2;
}

// Three chained 5x5 stride-1 poolings, each on the previous one, are joined with the unpooled map:
// 4 * 128 = 512 channels, the inputs of layer {0, 1, 1, 512, 256}.
int sppf_block(const DataBlob<int16_t> &in, const ConvolutionParam *layers, DataBlob<float> &out)
{
    DataBlob<float> a;
    conv(in, layers[0], a);
    std::vector<DataBlob<int16_t>> pooled(4);
    pooled[0] = quantise(a);
    for (std::size_t i = 1; i < pooled.size(); ++i)
        maxpooling5x5s1p2_c(pooled[i - 1], pooled[i]);
    DataBlob<int16_t> joined;
    concat_channel(pooled, &joined, {});
    conv(joined, layers[1], out);
    return 2;
}

// The last convolution has no activation, so the branch outputs raw values.
int head_branch(const DataBlob<int16_t> &in, const ConvolutionParam *layers, DataBlob<float> &out)
{
    DataBlob<float> a;
    DataBlob<float> b;
    conv(in, layers[0], a);
    conv(quantise(a), layers[1], b);
    conv(quantise(b), layers[2], out, ACTIVATE_FUNC_NONE);
    return 3;
}

// Layers 0 to 30 are used: the stem 0 and 1, CSP 2 to 6, 7, CSP 8 to 14, 15, CSP 16 to 22, 23, CSP
// 24 to 28 and SPPF 29 and 30. The count 31 is returned so the neck starts at layer 31. P3, P4 and
// P5 go into slot 1 of each pair, and the neck fills slot 0.
int backbone_forward(const DataBlob<int16_t> &input, const ConvolutionParam *layers, BlobPair &p3, BlobPair &p4,
                     BlobPair &p5)
{
    DataBlob<float> f;
    conv(input, layers[0], f);
    conv(quantise(f), layers[1], f);
    DataBlob<int16_t> c2;
    csp_block_to_int16(quantise(f), layers + 2, c2, 1, true);
    conv(c2, layers[7], f);
    csp_block(quantise(f), layers + 8, p3[1], 2, true);
    conv(quantise(p3[1]), layers[15], f);
    csp_block(quantise(f), layers + 16, p4[1], 2, true);
    conv(quantise(p4[1]), layers[23], f);
    DataBlob<int16_t> c5;
    csp_block_to_int16(quantise(f), layers + 24, c5, 1, true);
    sppf_block(c5, layers + 29, p5[1]);
    return 31;
}

// Each join matches its layer's inputs: upsampled P5 (256) plus P4 (128) is 384; upsampled N4
// (128) plus P3 (64) is 192; the downsampled head 0 (64) plus N4 is 192; and the downsampled head
// 1 (128) plus P5 is 384. The neck uses 22 layers.
int neck_forward(BlobPair &p3, BlobPair &p4, BlobPair &p5, const ConvolutionParam *layers, HeadInputs &heads)
{
    DataBlob<int16_t> joined;
    upsample_nearest(&p5[1], &p4[0], 2.0f);
    concat_channel(std::vector<DataBlob<float>>(p4.begin(), p4.end()), &joined, {});
    DataBlob<float> n4;
    csp_block(joined, layers, n4, 1, false);

    upsample_nearest(&n4, &p3[0], 2.0f);
    concat_channel(std::vector<DataBlob<float>>(p3.begin(), p3.end()), &joined, {});
    csp_block_to_int16(joined, layers + 5, heads[0], 1, false);

    DataBlob<float> down;
    conv(heads[0], layers[10], down);
    concat_channel(std::vector<DataBlob<float>>{down, n4}, &joined, {});
    csp_block_to_int16(joined, layers + 11, heads[1], 1, false);

    conv(heads[1], layers[16], p5[0]);
    concat_channel(std::vector<DataBlob<float>>(p5.begin(), p5.end()), &joined, {});
    csp_block_to_int16(joined, layers + 17, heads[2], 1, false);
    return 22;
}

// num_outputs is 4 * 16 box bins plus the classes, 65 for one class. Branch entry i points at
// distance + 1 + 3i, following the table order: entries 0 to 2 are the class branches, 3 to 5 the
// box branches and 6 to 8 the keypoint branches, one per level.
DetectHeadState::DetectHeadState(int classes, const std::vector<int> &keypoint_shape,
                                 const std::vector<int> &channels, const ConvolutionParam *distance)
    : num_classes(classes), num_levels(int(channels.size())), num_outputs(4 * 16 + classes),
      num_keypoints(keypoint_shape.size() > 0 ? keypoint_shape[0] : 0),
      keypoint_values(keypoint_shape.size() > 1 ? keypoint_shape[1] : 0), distance_layer(distance),
      level_grids(channels.size(), std::array<int, 2>{0, 0})
{
    keypoint_channels = num_keypoints * keypoint_values;
    if (distance != nullptr) {
        for (std::size_t i = 0; i < branch_layers.size(); ++i)
            branch_layers[i] = distance + 1 + 3 * i;
    }
}

// Anchors are a 2 x count matrix with a row of x centres and a row of y centres at cell middles (x
// + 0.5), listed level by level in row-major cell order, matching join_levels. Level l uses the
// stride first_stride << l.
int make_anchors(const std::vector<std::array<int, 2>> &grids, int first_stride, Matrix &anchors, Matrix &strides)
{
    int count = 0;
    for (const std::array<int, 2> &g : grids)
        count += g[0] * g[1];
    auto *centres = new float[2 * std::size_t(count)];
    auto *steps = new float[std::size_t(count)];
    int k = 0;
    for (std::size_t l = 0; l < grids.size(); ++l) {
        const float stride = float(first_stride << l);
        for (int y = 0; y < grids[l][1]; ++y) {
            for (int x = 0; x < grids[l][0]; ++x, ++k) {
                centres[k] = float(x) + 0.5f;
                centres[count + k] = float(y) + 0.5f;
                steps[k] = stride;
            }
        }
    }
    anchors.set_data({2, count}, centres);
    strides.set_data({1, count}, steps);
    return 0;
}

// Works only on 3-D matrices and returns an empty one on bad arguments; starts and ends are
// clamped into the axis. For example, axis 1 of size 12 with start 0 and step 3 gives (12 + 2) / 3
// = 4 rows: 0, 3, 6 and 9.
Matrix strided_slice(const Matrix &in, Matrix &out, const std::vector<int> &starts, const std::vector<int> &ends,
                     const std::vector<int> &axes, const std::vector<int> &steps)
{
    out = Matrix();
    if (in.dims.size() != 3 || in.data == nullptr || starts.size() != axes.size() || ends.size() != axes.size()
        || steps.size() != axes.size())
        return out;
    int start[3] = {0, 0, 0};
    int end[3] = {in.dims[0], in.dims[1], in.dims[2]};
    int step[3] = {1, 1, 1};
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const int a = axes[i];
        if (a < 0 || a > 2 || steps[i] < 1)
            return out;
        start[a] = std::clamp(starts[i], 0, in.dims[std::size_t(a)]);
        end[a] = std::clamp(ends[i], start[a], in.dims[std::size_t(a)]);
        step[a] = steps[i];
    }
    std::vector<int> shape(3);
    for (int a = 0; a < 3; ++a)
        shape[std::size_t(a)] = (end[a] - start[a] + step[a] - 1) / step[a];
    Matrix r(shape);
    float *to = r.data.get();
    for (int i0 = start[0]; i0 < end[0]; i0 += step[0])
        for (int i1 = start[1]; i1 < end[1]; i1 += step[1])
            for (int i2 = start[2]; i2 < end[2]; i2 += step[2])
                *to++ = in.data[(std::size_t(i0) * std::size_t(in.dims[1]) + std::size_t(i1))
                                    * std::size_t(in.dims[2])
                                + std::size_t(i2)];
    out = r;
    return out;
}

namespace {

// The branch output of each level as 1 x C x (H W), joined along the anchors.
template <typename LevelMap>
Matrix join_levels(int levels, LevelMap level_map, std::vector<std::array<int, 2>> *grids = nullptr)
{
    std::vector<Matrix> views;
    for (int l = 0; l < levels; ++l) {
        const DataBlob<float> map = level_map(l);
        const Matrix planar = blobToMatrix(map);
        if (planar.empty())
            return {};
        if (grids != nullptr)
            grids->push_back({map.width, map.height});
        views.push_back(planar.reshape({1, planar.dims[0], planar.dims[1] * planar.dims[2]}, false));
    }
    return concat(views, 2);
}

} // namespace

Matrix box_cls_head_decode(DetectHeadState &state, const HeadInputs &heads)
{
    std::vector<std::array<int, 2>> grids;
    const Matrix joined = join_levels(
        state.num_levels,
        [&](int l) {
            DataBlob<float> box;
            DataBlob<float> cls;
            DataBlob<float> both;
            // Box channels come before class channels, so the split below finds 4 * reg_max box
            // rows and then the class rows.
            head_branch(heads[std::size_t(l)], state.branch_layers[std::size_t(3 + l)], box);
            head_branch(heads[std::size_t(l)], state.branch_layers[std::size_t(l)], cls);
            concat_channel(std::vector<DataBlob<float>>{box, cls}, &both);
            return both;
        },
        &grids);
    if (joined.empty())
        return {};
    // The cached grids start as {0, 0} per level, so the first call always builds anchors; later
    // calls rebuild them only when the level 0 grid changes with the input size.
    if (state.level_grids.empty() || grids[0] != state.level_grids[0]) {
        state.level_grids = grids;
        make_anchors(state.level_grids, state.first_stride, state.anchors, state.strides);
    }
    const int A = joined.dims[2];
    // Anchors must cover exactly the joined anchor count, two values each.
    if (state.anchors.total != 2 * A)
        return {};

    std::vector<Matrix> parts;
    if (split(joined, parts, std::vector<int>{4 * state.reg_max, state.num_classes}, 1) != 0)
        return {};
    const Matrix boxes = boxes_from_distances(state, head_distances(state, parts[0]));
    // The result is 1 x (4 + classes) x A: centre x, centre y, width and height in input pixels,
    // then the class scores.
    return concat({boxes, sigmoid(parts[1])}, 1);
}

// The reshape to 4 x reg_max x A and the transpose put the bins on axis 0, so the softmax
// normalises each side's distribution. The projection layer then sums each probability times its
// bin index: all mass on bin 3 gives a distance of 3 cells.
Matrix head_distances(const DetectHeadState &state, const Matrix &box_part)
{
    if (box_part.dims.size() != 3 || state.distance_layer == nullptr)
        return {};
    // The expected bin of each side's distribution, by the int16 projection.
    const int A = box_part.dims[2];
    const Matrix bins = box_part.reshape({4, state.reg_max, A}, false).transpose({1, 0, 2});
    const DataBlob<float> probabilities = matrixToBlob(softmax(bins, 0));
    DataBlob<int16_t> quantised;
    convert_datablob(probabilities, quantised, {});
    DataBlob<float> projected;
    conv(quantised, *state.distance_layer, projected, ACTIVATE_FUNC_NONE);
    return blobToMatrix(projected).reshape({1, 4, A}, false);
}

Matrix boxes_from_distances(const DetectHeadState &state, const Matrix &distances)
{
    std::vector<Matrix> halves;
    split(distances, halves, 2, 1);
    if (halves.size() != 2)
        return {};
    const Matrix corner1 = state.anchors - halves[0];
    const Matrix corner2 = state.anchors + halves[1];
    const Matrix centre = (corner1 + corner2) * 0.5f;
    const Matrix size = corner2 - corner1;
    return concat({centre, size}, 1) * state.strides;
}

Matrix kpt_head(const DetectHeadState &state, const HeadInputs &heads)
{
    return join_levels(state.num_levels, [&](int l) {
        DataBlob<float> raw;
        head_branch(heads[std::size_t(l)], state.branch_layers[std::size_t(6 + l)], raw);
        return raw;
    });
}

// Raw rows are interleaved per keypoint; with 3 values, rows 0, 3, 6 and 9 are x, rows 1, 4, 7 and
// 10 are y, and rows 2, 5, 8 and 11 are confidences. Each coordinate is (2 * raw + anchor - 0.5) *
// stride, so raw 0.25 at anchor 10.5 and stride 8 gives 84. The output rows are four x values,
// then four y values, then four sigmoid scores.
Matrix kpts_decode(const DetectHeadState &state, const Matrix &raw)
{
    const int channels = state.keypoint_channels;
    const int values = state.keypoint_values;
    Matrix xs;
    Matrix ys;
    Matrix confidences;
    strided_slice(raw, xs, {0}, {channels}, {1}, {values});
    strided_slice(raw, ys, {1}, {channels}, {1}, {values});
    strided_slice(raw, confidences, {2}, {channels}, {1}, {values});
    std::vector<Matrix> centres;
    split(state.anchors, centres, 2, 0);
    if (centres.size() != 2)
        return {};
    const Matrix x = (xs * 2.0f + (centres[0] - 0.5f)) * state.strides;
    const Matrix y = (ys * 2.0f + (centres[1] - 0.5f)) * state.strides;
    return concat({x, y, sigmoid(confidences)}, 1);
}

int detect_head_decode(DetectHeadState &state, Matrix &out, const HeadInputs &heads)
{
    const Matrix boxes = box_cls_head_decode(state, heads);
    const Matrix keypoints = boxes.empty() ? Matrix() : kpts_decode(state, kpt_head(state, heads));
    // Four box rows, one class score and twelve keypoint rows make the 17-row table that inference
    // checks.
    out = boxes.empty() || keypoints.empty() ? Matrix() : concat({boxes, keypoints}, 1);
    return out.empty() ? -1 : 0;
}

// The scratch buffer starts with an int32 count stored in its first float, followed by rows of
// `attributes` floats. At most two detections are copied, and every failure leaves a count of 0
// while still returning 0.
int detect_postprocess(const float *table, WhiteboardDetectResult *result, int anchors, int attributes)
{
    // The fixed 16 MiB list of the original sizing, or more for a larger
    // table, so that every anchor fits.
    const std::size_t entries = std::max<std::size_t>(std::size_t(4) << 20,
                                                      1 + std::size_t(attributes) * std::size_t(anchors));
    std::unique_ptr<float[]> scratch(new (std::nothrow) float[entries]);
    if (scratch == nullptr || attributes < kTableRows
        || yolov8KeypointPostprocess(table, scratch.get(), anchors, attributes, kScoreThreshold, kOverlapThreshold)
            != 0) {
        result->count = 0;
        return 0;
    }
    int32_t n = 0;
    std::memcpy(&n, scratch.get(), sizeof n);
    const int count = std::clamp(n, 0, 2);
    result->count = count;
    for (int i = 0; i < count; ++i) {
        const float *row = scratch.get() + 1 + std::size_t(i) * std::size_t(attributes);
        for (int v = 0; v < 4; ++v)
            result->boxes[i][v] = row[v];
        result->scores[i] = row[4];
        for (int j = 0; j < WHITEBOARD_DETECT_KEYPOINTS; ++j) {
            result->keypoints[i][j][0] = row[5 + j];
            result->keypoints[i][j][1] = row[9 + j];
            result->keypoint_scores[i][j] = row[13 + j];
        }
    }
    return 0;
}

// Returns false on every path; the outcome is result->count, which is 0 unless detections were
// found.
bool whiteboard_detect_yolov8_inference(const uint8_t *rgb, DetectHeadState &state, WhiteboardDetectResult *result,
                                        int width, int height, int row_bytes)
{
    if (result == nullptr)
        return false;
    result->count = 0;
    if (!model_ready() || state.distance_layer == nullptr)
        return false;
    try {
        DataBlob<int16_t> input;
        if (!prepare_input(rgb, width, height, row_bytes, input))
            return false;
        const ConvolutionParam *layers = model_layers();
        BlobPair p3;
        BlobPair p4;
        BlobPair p5;
        const int next = backbone_forward(input, layers, p3, p4, p5);
        HeadInputs heads;
        neck_forward(p3, p4, p5, layers + next, heads);
        Matrix table;
        if (detect_head_decode(state, table, heads) != 0 || table.dims[1] != kTableRows)
            return false;
        detect_postprocess(table.data.get(), result, table.dims[2], kTableRows);
    } catch (const std::bad_alloc &) {
        result->count = 0;
    }
    return false;
}

} // namespace wbdetect

using namespace wbdetect;

namespace {

// Toward zero; 0 for a value no int holds (a record's NaN, say).
int truncate_to_int(float v)
{
    // 2147483520 is the largest float below 2^31, so int(v) is defined for everything that passes.
    return std::isfinite(v) && std::fabs(v) < 2147483520.0f ? int(v) : 0;
}

} // namespace

// count is copied as given, but only min(count, slots) entries are scaled, so x 100 with sx 3
// becomes 300. Scores are copied unchanged.
int rescale_detect_result(WhiteboardDetectResult *dst, const WhiteboardDetectResult *src, float sx, float sy)
{
    if (dst == nullptr || src == nullptr)
        return -1;
    dst->count = src->count;
    const int count = std::min(src->count, int32_t(WHITEBOARD_DETECT_MAX_SLOTS));
    for (int i = 0; i < count; ++i) {
        dst->scores[i] = src->scores[i];
        dst->boxes[i][0] = src->boxes[i][0] * sx;
        dst->boxes[i][1] = src->boxes[i][1] * sy;
        dst->boxes[i][2] = src->boxes[i][2] * sx;
        dst->boxes[i][3] = src->boxes[i][3] * sy;
        for (int j = 0; j < WHITEBOARD_DETECT_KEYPOINTS; ++j) {
            dst->keypoint_scores[i][j] = src->keypoint_scores[i][j];
            dst->keypoints[i][j][0] = src->keypoints[i][j][0] * sx;
            dst->keypoints[i][j][1] = src->keypoints[i][j][1] * sy;
        }
    }
    return 0;
}

int whiteboard_detect_get_optimal_result(const WhiteboardDetectResult *result, OptimalQuad *out, int width,
                                         int height)
{
    if (result == nullptr || out == nullptr) {
        NUVRA_CNN_ERROR("null pointer ");
        return -1;
    }
    if (result->count <= 0) {
        out->found = 0;
        return 0;
    }
    out->found = 1;

    const int count = std::min(result->count, int32_t(WHITEBOARD_DETECT_MAX_SLOTS));
    int sizes[WHITEBOARD_DETECT_MAX_SLOTS];
    float distances[WHITEBOARD_DETECT_MAX_SLOTS];
    int largest = 0;
    // Integer halving: a width of 641 puts the centre at 320.
    const float cx = float(width / 2);
    const float cy = float(height / 2);
    for (int i = 0; i < count; ++i) {
        const float(*p)[2] = result->keypoints[i];
        auto side = [p](int a, int b) {
            const float dx = p[b][0] - p[a][0];
            const float dy = p[b][1] - p[a][1];
            return truncate_to_int(std::sqrt(dx * dx + dy * dy));
        };
        // A quadrilateral's size is the mean of sides 1-2 and 3-0 plus the mean of sides 0-1 and
        // 2-3, each in whole pixels.
        sizes[i] = (side(1, 2) + side(3, 0)) / 2 + (side(0, 1) + side(2, 3)) / 2;
        const float mx = (p[0][0] + p[1][0] + p[2][0] + p[3][0]) / 4.0f;
        const float my = (p[0][1] + p[1][1] + p[2][1] + p[3][1]) / 4.0f;
        distances[i] = std::sqrt((mx - cx) * (mx - cx) + (my - cy) * (my - cy));
        largest = std::max(largest, sizes[i]);
    }

    int choice = -1;
    int best = 0;
    for (int i = 0; i < count; ++i) {
        // Only quads larger than 80% of the largest take part: with sizes 500 and 390 the
        // threshold is 400, so 390 is skipped. With the largest at 0, none pass.
        if (!(double(sizes[i]) > 0.8 * double(largest)))
            continue;
        // Among the candidates, the quad whose keypoint centroid lies nearest the image centre
        // wins; best holds that distance truncated to an int.
        if (choice < 0 || distances[i] < float(best)) {
            choice = i;
            best = truncate_to_int(distances[i]);
        }
    }
    if (choice < 0) {
        // Every quadrilateral is degenerate: nothing to choose.
        out->found = 0;
        return 0;
    }
    for (int j = 0; j < WHITEBOARD_DETECT_KEYPOINTS; ++j) {
        // Each point is rounded to the nearest pixel before it is converted to int.
        out->points[j].x = truncate_to_int(std::round(result->keypoints[choice][j][0]));
        out->points[j].y = truncate_to_int(std::round(result->keypoints[choice][j][1]));
    }
    return 0;
}

int clamp_point(const PointI *src, PointI *dst, int width, int height)
{
    return clip_point_to_image(src, dst, width, height);
}
