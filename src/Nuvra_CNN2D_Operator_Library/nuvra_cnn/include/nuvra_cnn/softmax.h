#pragma once
// Float operations for network heads: softmax in three forms, prior boxes,
// L2 normalisation of a whole blob, and box geometry.
//
// A box is four floats x1, y1, x2, y2 (left, top, right, bottom) in
// continuous coordinates: its width is x2 - x1.

#include "nuvra_cnn/data_blob.h"

#include <type_traits>

// Two-class probabilities along the channels of a 1 x 1 blob, pair by pair
// (channels 0-1, 2-3, ...), in place. An odd last channel is paired with the
// first tail element (0), which receives the partner probability.
bool softmax1vector2class(DataBlob<float> *blob);

// Softmax over each run of N consecutive channels of a 1 x 1 blob, in
// place; the channel count must be a multiple of N.
bool softmax1vectorNclass(DataBlob<float> *blob, int N);

// Softmax over the channels of every pixel into `output` (created here with
// the input's geometry; its quantisation lists are not touched).
bool softmaxNclass(const DataBlob<float> *input, DataBlob<float> *output);

// One box per size centred on every cell of the input's grid, normalised by
// the image size: channels 4k .. 4k + 3 of pixel (x, y) hold box k. Only
// the input's size is read. The output's maxValue becomes [0].
bool priorbox(const DataBlob<float> *input, int imageWidth, int imageHeight, int step, int numSizes,
              const float *sizes, DataBlob<float> *output);

// Every element divided by the L2 norm of the whole blob. An all-zero input
// gives an all-zero output.
bool l2_normalize(const DataBlob<float> *input, DataBlob<float> *output);

// The overlap of two boxes; (0, 0, 0, 0) when they are apart. Boxes that
// only touch give an overlap of zero width or height.
void box_intersection(const float *a, const float *b, float *result);

// Intersection over union; 0 when the overlap has no area.
float box_iou(const float *a, const float *b);

// Sort predicate that puts the largest first: true when the first member of
// a (a float) is greater than that of b.
template <typename Record>
    requires std::is_standard_layout_v<Record>
bool first_float_greater(const Record &a, const Record &b)
{
    // A standard-layout record shares its address with its first member.
    return *reinterpret_cast<const float *>(&a) > *reinterpret_cast<const float *>(&b);
}
