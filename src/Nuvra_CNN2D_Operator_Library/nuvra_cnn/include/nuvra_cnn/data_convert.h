#pragma once
// Conversions between the library's element types.
//
// Quantisation convention: an element q of a group with scale s stands for
// q / s. Quantising maps a group's largest magnitude onto K = 127 (int8),
// 255 (uint8) or 4096 (int16). Every real value x is stored with multiplier
// m as x * m + 0.499 in single precision, truncated toward zero, low bits
// kept and nothing clamped.

#include "nuvra_cnn/data_blob.h"

#include <cstdint>
#include <type_traits>
#include <vector>

// Quantisation range K of each integer element type: a group's largest
// magnitude is stored as K.
inline constexpr float QUANT_RANGE_INT8 = 127.0f;
inline constexpr float QUANT_RANGE_UINT8 = 255.0f;
inline constexpr float QUANT_RANGE_INT16 = 4096.0f;

template <typename T>
    requires std::is_same_v<T, int8_t> || std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t>
inline constexpr float quant_range_v = std::is_same_v<T, int8_t>    ? QUANT_RANGE_INT8
                                       : std::is_same_v<T, uint8_t> ? QUANT_RANGE_UINT8
                                                                    : QUANT_RANGE_INT16;

// Interleaved 3-colour bytes into network input: dst[i] = src[i] - means[i % 3]
// (the factor form multiplies src[i] first). False with an error line when a
// pointer is null; a count of 0 or less converts nothing.
bool UInt8ToInt16DataConvert(const uint8_t *src, int16_t *dst, const int16_t *means, int count);
bool UInt8ToInt16DataConvert(const uint8_t *src, int16_t *dst, const int16_t *means, int16_t factor, int count);
bool UInt8ToInt8DataConvert(const uint8_t *src, int8_t *dst, const int8_t *means, int count, bool halve);

// convert_datablob(src, dst, strategy): dst's quant_channel_strategy becomes
// empty for an empty strategy, a copy of src's for a first element 0, and a
// copy of the argument otherwise; dst is then re-created at src's geometry and
// filled. Always returns 0. Only these ten pairs exist.
int convert_datablob(const DataBlob<float> &src, DataBlob<int8_t> &dst, std::vector<int32_t> strategy);
int convert_datablob(const DataBlob<float> &src, DataBlob<uint8_t> &dst, std::vector<int32_t> strategy);
int convert_datablob(const DataBlob<float> &src, DataBlob<int16_t> &dst, std::vector<int32_t> strategy);
int convert_datablob(const DataBlob<int8_t> &src, DataBlob<float> &dst, std::vector<int32_t> strategy);
int convert_datablob(const DataBlob<uint8_t> &src, DataBlob<float> &dst, std::vector<int32_t> strategy);
int convert_datablob(const DataBlob<int16_t> &src, DataBlob<float> &dst, std::vector<int32_t> strategy);
int convert_datablob(const DataBlob<int32_t> &src, DataBlob<float> &dst, std::vector<int32_t> strategy);
int convert_datablob(const DataBlob<int32_t> &src, DataBlob<int8_t> &dst, std::vector<int32_t> strategy);
int convert_datablob(const DataBlob<int32_t> &src, DataBlob<uint8_t> &dst, std::vector<int32_t> strategy);
int convert_datablob(const DataBlob<int32_t> &src, DataBlob<int16_t> &dst, std::vector<int32_t> strategy);

// Element loops of the conversions. Strides are pixel strides in elements;
// only the first `channels` elements of each destination pixel are written.
// The _pkl kernels take one multiplier, the _pch kernels one per channel; the
// dequantising kernels raise maxima[c] to each channel's largest |value|.
void quantize_pkl(const float *src, int8_t *dst, int srcStride, int dstStride, float multiplier, int width,
                  int height, int channels);
void quantize_pkl(const float *src, uint8_t *dst, int srcStride, int dstStride, float multiplier, int width,
                  int height, int channels);
void quantize_pkl(const float *src, int16_t *dst, int srcStride, int dstStride, float multiplier, int width,
                  int height, int channels);
void quantize_pch(const float *src, int8_t *dst, int srcStride, int dstStride, const float *multipliers, int width,
                  int height, int channels);
void quantize_pch(const float *src, uint8_t *dst, int srcStride, int dstStride, const float *multipliers, int width,
                  int height, int channels);
void quantize_pch(const float *src, int16_t *dst, int srcStride, int dstStride, const float *multipliers, int width,
                  int height, int channels);

void dequantize_pkl(const int8_t *src, float *dst, float *maxima, int srcStride, int dstStride, float multiplier,
                    int width, int height, int channels);
void dequantize_pkl(const uint8_t *src, float *dst, float *maxima, int srcStride, int dstStride, float multiplier,
                    int width, int height, int channels);
void dequantize_pkl(const int16_t *src, float *dst, float *maxima, int srcStride, int dstStride, float multiplier,
                    int width, int height, int channels);
void dequantize_pkl(const int32_t *src, float *dst, float *maxima, int srcStride, int dstStride, float multiplier,
                    int width, int height, int channels);
void dequantize_pch(const int8_t *src, float *dst, float *maxima, int srcStride, int dstStride,
                    const float *multipliers, int width, int height, int channels);
void dequantize_pch(const uint8_t *src, float *dst, float *maxima, int srcStride, int dstStride,
                    const float *multipliers, int width, int height, int channels);
void dequantize_pch(const int16_t *src, float *dst, float *maxima, int srcStride, int dstStride,
                    const float *multipliers, int width, int height, int channels);
void dequantize_pch(const int32_t *src, float *dst, float *maxima, int srcStride, int dstStride,
                    const float *multipliers, int width, int height, int channels);

void requantize_pkl(const int32_t *src, int8_t *dst, int srcStride, int dstStride, float multiplier, int width,
                    int height, int channels);
void requantize_pkl(const int32_t *src, uint8_t *dst, int srcStride, int dstStride, float multiplier, int width,
                    int height, int channels);
void requantize_pkl(const int32_t *src, int16_t *dst, int srcStride, int dstStride, float multiplier, int width,
                    int height, int channels);
void requantize_pch(const int32_t *src, int8_t *dst, int srcStride, int dstStride, const float *multipliers,
                    int width, int height, int channels);
void requantize_pch(const int32_t *src, uint8_t *dst, int srcStride, int dstStride, const float *multipliers,
                    int width, int height, int channels);
void requantize_pch(const int32_t *src, int16_t *dst, int srcStride, int dstStride, const float *multipliers,
                    int width, int height, int channels);
