#pragma once
// DataBlob: the tensor every operator of the library reads and writes.
//
// Elements are interleaved pixel by pixel; each pixel's channels start on a
// 16-byte boundary and are followed by zero elements up to the next boundary,
// so kernels may load and store whole 16-byte vectors of a pixel without
// caring where its channels end. The quantisation lists say how the stored
// integers map to real values: a stored element q of a group with scale s
// stands for q / s.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ActivateParam;

// The five element types the library is built for.
template <typename T>
concept CnnElement = std::same_as<T, int8_t> || std::same_as<T, uint8_t> || std::same_as<T, int16_t>
    || std::same_as<T, int32_t> || std::same_as<T, float>;

// Element types of blobs an 8-bit or 16-bit image can be unfolded into.
template <typename T>
concept CnnUnfoldElement = std::same_as<T, int8_t> || std::same_as<T, uint8_t> || std::same_as<T, int16_t>;

// Element types of grouped convolution filters.
template <typename T>
concept CnnGroupFilterElement = std::same_as<T, int8_t> || std::same_as<T, int16_t>;

// One quantisation group: `count` consecutive channels from `first`.
struct QuantGroup
{
    int first = 0;
    int count = 0;
};

// The groups `strategy` makes of `channels` channels: empty is one group of
// all channels; a first element -u makes channels / u groups of u channels
// (the rest belong to no group); otherwise element j is the size of group j,
// a size of 0 or less covering no channel. Groups never reach past `channels`.
std::vector<QuantGroup> quant_channel_groups(const std::vector<int32_t> &strategy, int channels);

// Number of quantisation groups of `strategy` over `channels` channels.
int quant_group_count(const std::vector<int32_t> &strategy, int channels);

// True when `strategy` quantises `channels` channels as one tensor: empty, or
// its first element equals the channel count.
bool is_per_tensor_quant(const std::vector<int32_t> &strategy, int channels);

template <CnnElement T>
class DataBlob
{
public:
    std::vector<int32_t> quant_channel_strategy;
    std::vector<T> maxValue;
    std::vector<float> scale;
    std::vector<int32_t> bias;
    std::vector<T> maxValuePerChannel;
    std::shared_ptr<void> buffer; // released with free() by its last sharer
    T *data = nullptr;            // 16-byte aligned, inside buffer's block
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t pixelStride = 0; // bytes from one pixel's first element to the next's
    bool all_zero_flag = false;

    DataBlob() = default;
    DataBlob(int width, int height, int channels);
    // A copy shares the element block: writes through one show through the other.
    DataBlob(const DataBlob &) = default;
    DataBlob &operator=(const DataBlob &) = default;
    ~DataBlob();

    // Elements of one pixel run (channels plus the zero tail).
    int pixelElements() const { return pixelStride / int(sizeof(T)); }
    T *pixel(int x, int y) { return data + (std::ptrdiff_t(y) * width + x) * pixelElements(); }
    const T *pixel(int x, int y) const { return data + (std::ptrdiff_t(y) * width + x) * pixelElements(); }

    bool create(int width, int height, int channels);
    void clear();
    T getValue(int x, int y, int c) const;
    bool updateMaxValue();

    // The quantisation lists as five text lines: quant_channel_strategy,
    // maxValue, maxValuePerChannel, scale, bias.
    std::string quantParamsToString() const;

    // Planar source: element (x, y, c) at src[(c * height + y) * width + x].
    // The float form ignores `scales` and `strategy`.
    bool setFeatureData(const T *src, const float *scales, int width, int height, int channels,
                        std::vector<int32_t> strategy);
    bool setFilterData(const T *src, int bias, float scale, int width, int height, int channels);

    // Unfold an interleaved 3-channel image so that a 3x3, pad-1 convolution
    // of stride 1 or 2 over it runs as a 1x1 convolution over the 27 channels.
    bool setFeatureDataFrom3x3S1P1to1x1S1P0FromImage(const T *image, int width, int height, int imageChannels,
                                                     int rowStride, float scale)
        requires CnnUnfoldElement<T>;
    bool setFeatureDataFrom3x3S2P1to1x1S1P0FromImage(const T *image, int width, int height, int imageChannels,
                                                     int rowStride, float scale)
        requires CnnUnfoldElement<T>;

    // Flatten into one pixel of width * height * channels elements (dst != this).
    bool blob2vector(DataBlob<T> *dst) const
        requires(!std::same_as<T, uint8_t>);
    // Each channel's group scale, or its reciprocal, into out[channels].
    void channelInverseScales(float *out) const
        requires(!std::same_as<T, float>);
    void channelScales(float *out) const
        requires std::same_as<T, int32_t>;

    // Split the quantisation groups into units of `unit` channels.
    int channel_scale_bias_decomposition(int unit, std::vector<float> &unitScales,
                                         std::vector<int32_t> &unitBiases) const;

    // Activation of an accumulator blob (see activation.h). The int32 output
    // may be this blob itself.
    int convert_activate_pkl(DataBlob<int32_t> &output, int type, const ActivateParam *param)
        requires std::same_as<T, int32_t>;
    int convert_activate_pkl(DataBlob<float> &output, int type, const ActivateParam *param)
        requires std::same_as<T, int32_t>;
    int convert_activate_pch(DataBlob<int32_t> &output, int type, const ActivateParam *param)
        requires std::same_as<T, int32_t>;
    int convert_activate_pch(DataBlob<float> &output, int type, const ActivateParam *param)
        requires std::same_as<T, int32_t>;

private:
    bool unfold3x3FromImage(const T *image, int width, int height, int rowStride, float scale, int stride);
};

// Regroup a grouped layer's filters: sources holds filtersPerGroup * group_num
// blobs of one geometry, group by group; each packed blob i holds, in channel
// range g * C ... g * C + C - 1, source i + g * filtersPerGroup. The source
// blobs stay with their owner.
template <CnnGroupFilterElement T>
bool packGroupFilters(std::vector<DataBlob<T> *> sources, int filtersPerGroup, int group_num,
                      std::vector<DataBlob<T> *> &packed);

extern template class DataBlob<int8_t>;
extern template class DataBlob<uint8_t>;
extern template class DataBlob<int16_t>;
extern template class DataBlob<int32_t>;
extern template class DataBlob<float>;
