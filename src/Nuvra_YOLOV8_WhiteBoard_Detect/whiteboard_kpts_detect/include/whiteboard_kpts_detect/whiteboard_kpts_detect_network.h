#pragma once
// The detector's inside, for the library's own units and its tests: the
// parsed model, the network blocks, the decoding of the head, the selection
// of the result and the task record.

#include "nuvra_cnn/convolution.h"
#include "nuvra_cnn/data_blob.h"
#include "nuvra_cnn/matrix.h"
#include "whiteboard_kpts_detect/whiteboard_kpts_detect.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace wbdetect {

inline constexpr int kModelLayers = 81;
inline constexpr int kDistanceLayer = 53;
inline constexpr int kTableRows = 17; // box 4, score 1, keypoints 12
inline constexpr float kScoreThreshold = 0.25f;
inline constexpr float kOverlapThreshold = 0.7f;

// --- model

// Geometry of one layer as the network needs it.
struct LayerGeometry
{
    int pad, stride, kernel, input_channels, output_channels;
};
extern const LayerGeometry kLayerGeometry[kModelLayers];

// The 81 parsed layers; all empty until a model has been loaded.
const ConvolutionParam *model_layers();
// True once a model has been loaded and parsed.
bool model_ready();

// --- network

using BlobPair = std::array<DataBlob<float>, 2>;
using HeadInputs = std::array<DataBlob<int16_t>, 3>;

// The stem's input: the int16 image unfolded for a stride-2 3 x 3 layer,
// ((W + 1) / 2) x ((H + 1) / 2) x 27, scale 255.
bool prepare_input(const uint8_t *rgb, int width, int height, int row_bytes, DataBlob<int16_t> &out);

int bottleneck_block(const DataBlob<float> &in, const DataBlob<int16_t> &in_int16, const ConvolutionParam *layers,
                     DataBlob<float> &out, bool residual);
int sppf_block(const DataBlob<int16_t> &in, const ConvolutionParam *layers, DataBlob<float> &out);
int head_branch(const DataBlob<int16_t> &in, const ConvolutionParam *layers, DataBlob<float> &out);
// Layers 0-30; P3, P4 and P5 in the second element of each pair. Returns 31.
int backbone_forward(const DataBlob<int16_t> &input, const ConvolutionParam *layers, BlobPair &p3, BlobPair &p4,
                     BlobPair &p5);
// Layers 31-52 (layers points at 31); the first element of each pair
// receives the map joined to the backbone map. Returns 22.
int neck_forward(BlobPair &p3, BlobPair &p4, BlobPair &p5, const ConvolutionParam *layers, HeadInputs &heads);

// --- decoding

struct DetectHeadState
{
    int reg_max = 16;
    int num_classes = 0;
    int num_levels = 0;
    int num_outputs = 0;
    int first_stride = 8;
    int num_keypoints = 0;
    int keypoint_values = 0;
    int keypoint_channels = 0;
    const ConvolutionParam *distance_layer = nullptr;
    // First layer of each branch: class of levels 0-2, box, keypoints.
    std::array<const ConvolutionParam *, 9> branch_layers{};
    Matrix anchors; // 2 x A: x row, y row, in grid units
    Matrix strides; // 1 x A
    std::vector<std::array<int, 2>> level_grids;

    DetectHeadState(int classes, const std::vector<int> &keypoint_shape, const std::vector<int> &channels,
                    const ConvolutionParam *distance);
};

int make_anchors(const std::vector<std::array<int, 2>> &grids, int first_stride, Matrix &anchors, Matrix &strides);
Matrix strided_slice(const Matrix &in, Matrix &out, const std::vector<int> &starts, const std::vector<int> &ends,
                     const std::vector<int> &axes, const std::vector<int> &steps);
// 1 x 5 x A: box centre and size in input pixels, score.
Matrix box_cls_head_decode(DetectHeadState &state, const HeadInputs &heads);
// 1 x 4 x A expected distances (left, top, right, bottom) in grid cells
// from the 1 x 64 x A box channels (side after side, 16 bins each).
Matrix head_distances(const DetectHeadState &state, const Matrix &box_part);
// 1 x 4 x A box centre x, y, width, height in input pixels.
Matrix boxes_from_distances(const DetectHeadState &state, const Matrix &distances);
// 1 x 12 x A raw keypoint channels of the three levels.
Matrix kpt_head(const DetectHeadState &state, const HeadInputs &heads);
// 1 x 12 x A: keypoint x, y in input pixels, confidences.
Matrix kpts_decode(const DetectHeadState &state, const Matrix &raw);
// The 1 x 17 x A table; 0, or -1 (out empty) when a step failed.
int detect_head_decode(DetectHeadState &state, Matrix &out, const HeadInputs &heads);
// Selection of the table (attribute-major) into at most two slots.
int detect_postprocess(const float *table, WhiteboardDetectResult *result, int anchors, int attributes);
// One detection on a W x H RGB image; count 0 without a model or when a
// step fails. Returns false, as every caller ignores it.
bool whiteboard_detect_yolov8_inference(const uint8_t *rgb, DetectHeadState &state, WhiteboardDetectResult *result,
                                        int width, int height, int row_bytes);

} // namespace wbdetect

// --- task

// One frame: pixels, the size of the frame they came from, its format code.
struct FrameHolder
{
    uint8_t *data;
    uint32_t width;
    uint32_t height;
    int32_t format;
};

using PutFrameFn = int (*)(FrameHolder *slot, const ImagePlanes *planes, int width, int height, int format,
                           int net_width, int net_height);
using GetFrameFn = int (*)(const FrameHolder *slot, FrameHolder *network, int net_width, int net_height);
using AllocFrameFn = FrameHolder *(*)(std::size_t bytes);
using FreeFrameFn = void (*)(FrameHolder *slot);

struct WhiteboardDetectTask
{
    FrameHolder *slot = nullptr; // null once woken for shutdown
    PutFrameFn put_frame = nullptr;
    GetFrameFn get_frame = nullptr;
    AllocFrameFn alloc_frame = nullptr;
    FreeFrameFn free_frame = nullptr;
    int32_t ready = 0;
    int32_t waiting = 0;
    std::mutex mutex;
    std::condition_variable cond;
    FrameHolder network{nullptr, 0, 0, 0};
    wbdetect::DetectHeadState head;
    int32_t width = 0;
    int32_t height = 0;

    WhiteboardDetectTask(int w, int h);
};
