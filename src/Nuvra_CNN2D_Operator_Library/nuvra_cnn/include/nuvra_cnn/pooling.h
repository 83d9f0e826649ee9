#pragma once
// Spatial resampling: global average pooling, three fixed-geometry max
// poolings and two upsamplers. Input and output share the element type; the
// output is (re)created by the operator, which then copies some of the
// input's quantisation lists (scale and bias always, maxValue for the 5x5
// pooling and the upsamplers) and leaves the others as they were.
//
// A max-pooling window is clipped to the image, so padding never wins; the
// window's first pixel gives the start value and a later one replaces it only
// when strictly greater (a float NaN never replaces, and a NaN start stays).

#include "nuvra_cnn/data_blob.h"

#include <cstdint>

// Output 1 x 1: each channel's sum over all pixels in a wrapping int32
// accumulator, divided by width x height with truncation toward zero.
template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t>
bool adaptive_avgpooling_c(const DataBlob<T> &input, DataBlob<T> &output);

// 2 x 2, stride 2: output floor(W / 2) x floor(H / 2); an odd last column or
// row is dropped.
template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, uint8_t> || std::same_as<T, int16_t>
    || std::same_as<T, float>
bool maxpooling2x2s2_c(const DataBlob<T> &input, DataBlob<T> &output);

// 3 x 3, stride 2, one pixel of padding: output ceil(W / 2) x ceil(H / 2).
template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t>
bool maxpooling3x3s2p1_c(const DataBlob<T> &input, DataBlob<T> &output);

// 5 x 5, stride 1, two pixels of padding: output of the input's size.
template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t> || std::same_as<T, float>
bool maxpooling5x5s1p2_c(const DataBlob<T> &input, DataBlob<T> &output);

// Entries that run the routine above and report success whatever it
// returned; a failure shows only as its error line.
template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t>
bool adaptive_avgpooling(const DataBlob<T> &input, DataBlob<T> &output);
template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t>
bool maxpooling5x5s1p2(const DataBlob<T> &input, DataBlob<T> &output);
template <typename T>
    requires std::same_as<T, uint8_t>
bool maxpooling2x2s2(const DataBlob<T> &input, DataBlob<T> &output);

// Output floor(W x factor) x floor(H x factor). Bilinear weights are
// sixteenths; integer results are shifted right by 8 (rounding toward minus
// infinity). With align_corners the corner pixels of input and output
// coincide, otherwise pixel centres are mapped (clamped to the image).
// 0, or -1 when a blob is missing or has no data, or the output cannot be
// created.
template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t> || std::same_as<T, float>
int upsample_bilinear(const DataBlob<T> *input, DataBlob<T> *output, float factor, bool align_corners);

// Corner-aligned nearest neighbour: output column i copies input column
// round(i * (W - 1) / (outW - 1)), rows likewise; whole pixel runs are copied.
template <typename T>
    requires std::same_as<T, int8_t> || std::same_as<T, int16_t> || std::same_as<T, float>
int upsample_nearest(const DataBlob<T> *input, DataBlob<T> *output, float factor);
