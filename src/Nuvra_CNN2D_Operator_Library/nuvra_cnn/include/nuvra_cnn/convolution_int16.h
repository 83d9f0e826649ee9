#pragma once
// Quantised 16-bit convolution: int16 features and filters, wrapping int32
// accumulators, and the layer steps that add the activation.
//
// Each output value is the output channel's accumulator offset (filter bias
// times the input's integer scale) plus the sum of input x filter products,
// all in two's-complement 32-bit arithmetic that wraps and never saturates.
// The output's scale is the product of the input's and the filters' scales.

#include "nuvra_cnn/activation.h"
#include "nuvra_cnn/convolution.h"
#include "nuvra_cnn/data_blob.h"

#include <cstdint>
#include <vector>

// Convolves `input` with the layer into `output` (created here). The layer
// is dense (group_num 1), grouped by four (input channels = 4 * group_num)
// or depthwise (input channels = group_num); kernels 1x1 (stride 1, pad 0),
// 3x3 (pad 1, stride 1 or 2), 5x5 (pad 2, stride 1), a grouped filter that
// covers the whole input with pad 0, or the transposed 5x5 layer.
bool convolutionInt16(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output);

// Fully connected: output (created by the caller as 1 x 1 x N) element k is
// filter k's dot product with the input's first height * width * channels
// storage elements, plus its offset.
bool LinearInt16(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output);

// Layer steps: convolution, then convert_activate_pkl (per-tensor) or
// convert_activate_pch (per-group) into `output`. True when the convolution
// succeeded; the activation reports its own refusals.
bool convolutionInt16WithActivation(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                    DataBlob<int32_t> &output, int type, const ActivateParam *param);
bool convolutionInt16WithActivation(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                    DataBlob<float> &output, int type, const ActivateParam *param);
bool convolutionInt16WithActivationPch(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                       DataBlob<int32_t> &output, int type, const ActivateParam *param);
bool convolutionInt16WithActivationPch(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                       DataBlob<float> &output, int type, const ActivateParam *param);

// Layer steps that end in convert_datablob into `destination` with `strategy`.
// SiLU (and kind 7) go through a float activation; every other kind through
// the int32 activation in place followed by requantisation.
bool convolutionInt16WithActivationAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                              DataBlob<int8_t> &destination, int type, const ActivateParam *param,
                                              std::vector<int32_t> strategy);
bool convolutionInt16WithActivationAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                              DataBlob<uint8_t> &destination, int type, const ActivateParam *param,
                                              std::vector<int32_t> strategy);
bool convolutionInt16WithActivationAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                              DataBlob<int16_t> &destination, int type, const ActivateParam *param,
                                              std::vector<int32_t> strategy);
bool convolutionInt16WithActivationPchAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                                 DataBlob<int8_t> &destination, int type,
                                                 const ActivateParam *param, std::vector<int32_t> strategy);
bool convolutionInt16WithActivationPchAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                                 DataBlob<uint8_t> &destination, int type,
                                                 const ActivateParam *param, std::vector<int32_t> strategy);
bool convolutionInt16WithActivationPchAndConvert(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                                 DataBlob<int16_t> &destination, int type,
                                                 const ActivateParam *param, std::vector<int32_t> strategy);

// Internal steps, run by the kernels; exposed for the layer types built on them.

// Output scale, bias and strategy, and one accumulator offset per output
// channel. 0, or -1 when the input's groups cannot be split into the
// layer's units.
int convolution_quant_setup(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output,
                            std::vector<int32_t> &offsets);

// Kernels: each finds its output created by convolutionInt16.
bool convolution1x1Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output);
bool convolution3x3Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output);
bool convolution5x5Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer, DataBlob<int32_t> &output);
bool depthwise_convolution3x3Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                   DataBlob<int32_t> &output);
bool group4_convolution3x3Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                DataBlob<int32_t> &output);
bool depthwise_adaptive_convolutionInt16(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                         DataBlob<int32_t> &output);
bool group4_adaptive_convolutionInt16(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                      DataBlob<int32_t> &output);
bool transposed_convolution5x5Int16(const DataBlob<int16_t> &input, const ConvolutionParam &layer,
                                    DataBlob<int32_t> &output);
