#pragma once
// Element-wise addition, the residual shortcut of a network: out takes a's
// geometry; channels below b's channel count hold a + b, the rest a alone.
// b must have a's width and height and at most a's channels.
//
// Integer blobs are brought onto one output scale: with per-tensor inputs
// and output the scale is K / (K / scale_a + K / scale_b) and the elements
// are rescaled directly; otherwise the sums are formed in real values and
// quantised per tensor. Float blobs record the largest magnitudes of the
// result (one per tensor, or per channel when out is quantised per group).
//
// The _relu forms store 0 for negative results. out may be a or b itself.
// 0, or -1 (with an error line, out untouched) when b does not
// fit a or an input has no data.

#include "nuvra_cnn/data_blob.h"

#include <cstdint>

int eltwise_add(const DataBlob<int8_t> &a, const DataBlob<int8_t> &b, DataBlob<int8_t> &out);
int eltwise_add(const DataBlob<uint8_t> &a, const DataBlob<uint8_t> &b, DataBlob<uint8_t> &out);
int eltwise_add(const DataBlob<int16_t> &a, const DataBlob<int16_t> &b, DataBlob<int16_t> &out);
int eltwise_add(const DataBlob<float> &a, const DataBlob<float> &b, DataBlob<float> &out);

int eltwise_add_relu(const DataBlob<int8_t> &a, const DataBlob<int8_t> &b, DataBlob<int8_t> &out);
int eltwise_add_relu(const DataBlob<uint8_t> &a, const DataBlob<uint8_t> &b, DataBlob<uint8_t> &out);
int eltwise_add_relu(const DataBlob<int16_t> &a, const DataBlob<int16_t> &b, DataBlob<int16_t> &out);
int eltwise_add_relu(const DataBlob<float> &a, const DataBlob<float> &b, DataBlob<float> &out);
