#pragma once
// Channel concatenation: output pixel (x, y) holds the channels of input 0's
// pixel (x, y), then input 1's, and so on. Every input must have the first
// one's width and height. Besides joining, the operator settles the
// quantisation of the result:
//
//   float to int8/uint8/int16 quantises on the way: an empty request gives
//     one multiplier K / (largest input maxValue); a non-empty one gives one
//     multiplier per group, from the inputs' joined maxValuePerChannel;
//   int8/uint8/int16 to the same type reconciles the inputs' scales: with an
//     empty request every input is brought onto the finest scale (inputs whose
//     first scales agree within 0.001 are copied as they are); with a request
//     starting with 0 the inputs keep their own groups and scales;
//   float to float joins and marks the result as real values.
//
// Grouping requests follow quant_channel_strategy, plus a first element 0
// meaning "keep the inputs' own groups" (the derived group list: one group
// per input with an empty strategy, an input's explicit sizes as they are, or
// channels / u groups of u for an input with -u).
//
// A group whose largest magnitude is 0 gets multiplier 0, scale 1.0 and
// bias 1. True when the output is complete; false (with an error line) means
// it must not be used.

#include "nuvra_cnn/data_blob.h"

#include <cstdint>
#include <vector>

bool concat_channel(const std::vector<DataBlob<float>> &inputs, DataBlob<int8_t> *output,
                    std::vector<int32_t> strategy);
bool concat_channel(const std::vector<DataBlob<float>> &inputs, DataBlob<uint8_t> *output,
                    std::vector<int32_t> strategy);
bool concat_channel(const std::vector<DataBlob<float>> &inputs, DataBlob<int16_t> *output,
                    std::vector<int32_t> strategy);

bool concat_channel(const std::vector<DataBlob<int8_t>> &inputs, DataBlob<int8_t> *output,
                    std::vector<int32_t> strategy);
bool concat_channel(const std::vector<DataBlob<uint8_t>> &inputs, DataBlob<uint8_t> *output,
                    std::vector<int32_t> strategy);
bool concat_channel(const std::vector<DataBlob<int16_t>> &inputs, DataBlob<int16_t> *output,
                    std::vector<int32_t> strategy);

bool concat_channel(const std::vector<DataBlob<float>> &inputs, DataBlob<float> *output);
