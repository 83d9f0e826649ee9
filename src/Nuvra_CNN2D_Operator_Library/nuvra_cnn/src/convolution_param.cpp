/*
 * Turns a layer's planar int16 weights into the filter blobs that ConvolutionParam holds as raw
 * pointers and deletes when destroyed. A 3x3 layer on three input channels with one group is
 * rebuilt as 27-channel 1x1 filters, to run on the image unfolded by DataBlob. Other single-group
 * layers get one blob per output channel. Grouped layers load one blob per output channel, then
 * packGroupFilters merges filter j of every group into one blob. Each resulting filter is then
 * flagged when all its weights are zero.
 */
#include "nuvra_cnn/convolution.h"

#include "nuvra_cnn/cnn_error.h"

#include <cstdio>
#include <cstring>
#include <memory>

ConvolutionParam::~ConvolutionParam()
{
    for (DataBlob<int16_t> *&filter : filters) {
        delete filter;
        filter = nullptr;
    }
}

namespace {

// A filter blob of the given geometry loaded from a planar kernel. Its
// elements start zeroed, so a kernel whose weights are missing (reported by
// setFilterData) is an all-zero filter rather than undefined memory.
std::unique_ptr<DataBlob<int16_t>> load_filter(const int16_t *kernel, int32_t bias, float scale, int size,
                                               int channels)
{
    auto blob = std::make_unique<DataBlob<int16_t>>();
    // Zeroes pixelStride bytes per pixel, padding tails included, and is skipped when create
    // failed and data is null. On a null kernel setFilterData returns false before assigning scale
    // and bias, and the blob keeps these zeros.
    if (blob->create(size, size, channels)) {
        std::memset(static_cast<void *>(blob->data), 0,
                    std::size_t(blob->pixelStride) * std::size_t(size) * std::size_t(size));
    }
    blob->setFilterData(kernel, bias, scale, size, size, channels);
    return blob;
}

bool all_weights_zero(const DataBlob<int16_t> &filter)
{
    // Null data, as after a failed create, counts as all zero. The count covers the padding tails,
    // which create zeroes.
    if (filter.data == nullptr)
        return true;
    const std::size_t count = std::size_t(filter.width) * std::size_t(filter.height) * filter.pixelElements();
    for (std::size_t i = 0; i < count; ++i) {
        if (filter.data[i] != 0)
            return false;
    }
    return true;
}

} // namespace

template <typename T>
int ConvInfoStructPkl<T>::convolution_param_parse(ConvolutionParam &param) const
{
    static_assert(std::is_same_v<T, int16_t>, "the convolution runs on int16 filters");

    param.perchannel_quant_flag = false;
    param.scale.assign(1, this->scale);
    param.group_num = this->group_num;
    // Output channel o belongs to group o / filters_per_group. A group_num of 0 or less gives 0
    // here and is rejected further down.
    param.filters_per_group = this->group_num > 0 ? this->output_channel / this->group_num : 0;
    param.transposed_flag = this->transposed_flag;

    const int k = this->kernel_size;
    const std::size_t kernelArea = std::size_t(k > 0 ? k : 0) * std::size_t(k > 0 ? k : 0);
    // Weights are planar per output: output o starts at o * k * k * channels. For example, k 3
    // with 3 channels puts output 2 at element 54. Null weights give a null kernel and so an
    // all-zero filter.
    auto kernelOf = [this, kernelArea](int o, int channels) -> const T * {
        if (this->weights == nullptr)
            return nullptr;
        return this->weights + std::size_t(o) * kernelArea * std::size_t(channels);
    };

    if (k == 3 && this->input_channel == 3 && this->group_num == 1) {
        // Fed the 27-channel unfolded image: runs as a 1x1 convolution.
        param.pad = 0;
        param.stride = 1;
        // The unfolded image already carries the 3x3 window and its padding, hence pad 0 and
        // stride 1. Each 3x3x3 kernel is handed to blob2vector to fill flat, and kernel is freed
        // at the end of the iteration.
        for (int o = 0; o < this->output_channel; ++o) {
            std::unique_ptr<DataBlob<int16_t>> kernel = load_filter(kernelOf(o, 3), this->bias[o], this->scale, 3, 3);
            auto flat = std::make_unique<DataBlob<int16_t>>();
            kernel->blob2vector(flat.get());
            param.filters.push_back(flat.release());
        }
    } else {
        param.pad = this->pad;
        param.stride = this->stride;
        if (this->group_num == 1) {
            for (int o = 0; o < this->output_channel; ++o)
                param.filters.push_back(
                    load_filter(kernelOf(o, this->input_channel), this->bias[o], this->scale, k, this->input_channel)
                        .release());
        } else {
            // The group_num < 1 test comes first, so the modulo never divides by zero.
            if (this->group_num < 1 || this->input_channel % this->group_num != 0) {
                NUVRA_CNN_ERROR("input channel:%d cannot be divided by:%d ", this->input_channel, this->group_num);
                return -1;
            }
            const int groupChannels = this->input_channel / this->group_num;
            // perChannel owns the loaded blobs until the end of this block. packGroupFilters
            // copies their weights, bias and scale, so the packed filters outlive them.
            std::vector<std::unique_ptr<DataBlob<int16_t>>> perChannel;
            std::vector<DataBlob<int16_t> *> sources;
            for (int o = 0; o < this->output_channel; ++o) {
                perChannel.push_back(
                    load_filter(kernelOf(o, groupChannels), this->bias[o], this->scale, k, groupChannels));
                sources.push_back(perChannel.back().get());
            }
            packGroupFilters(std::move(sources), param.filters_per_group, this->group_num, param.filters);
        }
    }

    for (std::size_t i = 0; i < param.filters.size(); ++i) {
        DataBlob<int16_t> &filter = *param.filters[i];
        filter.all_zero_flag = all_weights_zero(filter);
        // Indices of all-zero filters are printed comma-separated, with no newline.
        if (filter.all_zero_flag)
            std::printf("%d, ", int(i));
    }
    return 0;
}

template struct ConvInfoStructPkl<int16_t>;
