#pragma once
// Convolution layers as a network's layer table describes them
// (ConvInfoStruct), and in the parsed form the int16 convolution runs
// (ConvolutionParam).

#include "nuvra_cnn/cnn_error.h"
#include "nuvra_cnn/data_blob.h"

#include <cstdint>
#include <string>
#include <vector>

// One parsed convolution layer. It owns its filter blobs.
struct ConvolutionParam
{
    std::vector<DataBlob<int16_t> *> filters;
    std::vector<float> scale; // the layer's weight scale, one entry
    int32_t pad = 0;
    int32_t stride = 0;
    int32_t filters_per_group = 0;
    int32_t group_num = 0;
    bool transposed_flag = false;
    bool perchannel_quant_flag = false;

    ConvolutionParam() = default;
    ConvolutionParam(const ConvolutionParam &) = delete;
    ConvolutionParam &operator=(const ConvolutionParam &) = delete;
    ~ConvolutionParam();

    // stride, pad, group_num, perchannel_quant_flag and scale as text lines.
    std::string convParamsToString() const;
};

// One layer of a network's layer table: geometry, quantised weights and
// biases, and the weight scale (stored weight = real weight * scale).
// `weights` holds output_channel kernels one after the other, each planar:
// input channel, then row, then column, over input_channel / group_num
// channels. `bias` holds one integer bias per output channel.
template <typename T>
struct ConvInfoStruct
{
    int32_t pad;
    int32_t stride;
    int32_t kernel_size;
    int32_t input_channel;
    int32_t group_num;
    int32_t output_channel;
    float scale;
    bool transposed_flag;
    const T *weights;
    const int32_t *bias;

    constexpr ConvInfoStruct(int32_t pad, int32_t stride, int32_t kernel_size, int32_t input_channel,
                             int32_t group_num, int32_t output_channel, float scale, bool transposed_flag,
                             const T *weights, const int32_t *bias)
        : pad(pad), stride(stride), kernel_size(kernel_size), input_channel(input_channel), group_num(group_num),
          output_channel(output_channel), scale(scale), transposed_flag(transposed_flag), weights(weights), bias(bias)
    {
    }

    // Fills `param`, which starts default-constructed; 0, or -1 when the
    // layer cannot be converted.
    virtual int convolution_param_parse(ConvolutionParam &param) const = 0;

protected:
    // Layer tables are static data; nothing is destroyed through the base.
    ~ConvInfoStruct() = default;
};

// The descriptor of layer tables compiled into the program.
//
// Its parse builds int16 filter blobs: a 3x3 layer on 3 input channels with
// one group becomes a 1x1 layer over the 27-channel unfolded image (pad 0,
// stride 1, filters of 1 x 1 x 27 in the unfolding's channel order); other
// dense layers get one kernel_size x kernel_size x input_channel blob per
// output channel; grouped layers get filters_per_group packed blobs
// (packGroupFilters). Every filter whose weights are all zero is flagged
// (all_zero_flag) and its index printed as "%d, ".
template <typename T>
struct ConvInfoStructPkl : ConvInfoStruct<T>
{
    using ConvInfoStruct<T>::ConvInfoStruct;

    int convolution_param_parse(ConvolutionParam &param) const override;
};

extern template struct ConvInfoStructPkl<int16_t>;

// Parses `count` descriptors into the records at `params`, in order; a layer
// that fails does not stop the others. 0, or -1 when a pointer is null.
template <typename Descriptor>
int init_convolution_param(ConvolutionParam *params, const Descriptor *descriptors, int count)
{
    if (params == nullptr || descriptors == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return -1;
    }
    for (int i = 0; i < count; ++i)
        descriptors[i].convolution_param_parse(params[i]);
    return 0;
}
