/*
 * Stores tensors as DataBlob, pixel-major: each pixel's channels sit in a run rounded up to 16
 * bytes, and the runs lie back to back in one 16-byte-aligned block. create sizes and allocates
 * the block and zeroes the run tails. setFeatureData and setFilterData then copy planar,
 * channel-major sources into the runs, tracking magnitude maxima and the quantisation scale and
 * bias per group of channels, as the strategy vector sets out. The 3x3 unfold turns an interleaved
 * three-channel image into 27-channel pixels for a 1x1 convolution, and packGroupFilters
 * interleaves per-group filters into one blob per filter slot.
 */
#include "nuvra_cnn/data_blob.h"

#include "cnn_numeric.h"
#include "nuvra_cnn/cnn_error.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace nuvra_cnn_detail;

// Strategy takes three forms. Empty means one group of all channels. A negative first entry means
// fixed groups of -strategy[0] channels with any remainder left out, so -4 with 10 channels gives
// {0,4} and {4,4}. Otherwise each entry is a group size clipped to the channels left, so {3,5,4}
// with 10 channels gives {0,3}, {3,5} and {8,2}. Non-positive sizes give empty groups.
std::vector<QuantGroup> quant_channel_groups(const std::vector<int32_t> &strategy, int channels)
{
    std::vector<QuantGroup> groups;
    channels = std::max(channels, 0);
    if (strategy.empty()) {
        groups.push_back({0, channels});
    } else if (strategy[0] < 0) {
        // Negated in int64 so that an INT32_MIN entry does not overflow.
        const int64_t unit = -int64_t(strategy[0]);
        const int64_t count = channels / unit;
        groups.reserve(std::size_t(count));
        for (int64_t i = 0; i < count; ++i)
            groups.push_back({int(i * unit), int(unit)});
    } else {
        groups.reserve(strategy.size());
        int next = 0;
        for (int32_t size : strategy) {
            const int count = size > 0 ? std::min(size, channels - next) : 0;
            groups.push_back({next, count});
            next += count;
        }
    }
    return groups;
}

// Returns the number of entries quant_channel_groups would return.
int quant_group_count(const std::vector<int32_t> &strategy, int channels)
{
    if (strategy.empty())
        return 1;
    if (strategy[0] < 0)
        return int(std::max(channels, 0) / -int64_t(strategy[0]));
    return int(strategy.size());
}

bool is_per_tensor_quant(const std::vector<int32_t> &strategy, int channels)
{
    // Decided by the first entry alone.
    return strategy.empty() || strategy[0] == channels;
}

template <CnnElement T>
DataBlob<T>::DataBlob(int w, int h, int c)
{
    create(w, h, c);
}

template <CnnElement T>
DataBlob<T>::~DataBlob()
{
    clear();
}

template <CnnElement T>
bool DataBlob<T>::create(int w, int h, int c)
{
    // Pixel run: the channels raised to whole 16-byte vectors.
    const int64_t runBytes = (int64_t(c) * int64_t(sizeof(T)) + 15) / 16 * 16;
    int64_t blockBytes = 0;
    bool sizeOk = w >= 0 && h >= 0 && c >= 0 && runBytes <= std::numeric_limits<int32_t>::max();
    if (sizeOk) {
        int64_t pixels = 0;
        // The extra 16 bytes are alignment slack. Example: 3 int16 channels take 6 bytes, padded
        // to a 16-byte, 8-element run, so a 4x2 blob needs 8 * 16 + 16 = 144 bytes.
        sizeOk = !__builtin_mul_overflow(int64_t(w), int64_t(h), &pixels)
            && !__builtin_mul_overflow(pixels, runBytes, &blockBytes)
            && !__builtin_add_overflow(blockBytes, int64_t(16), &blockBytes)
            && uint64_t(blockBytes) <= std::numeric_limits<std::size_t>::max();
    }
    // The previous block goes first: a failed create leaves the blob empty
    // anyway, and a same-sized block can then be handed straight back.
    buffer.reset();
    data = nullptr;
    void *block = sizeOk ? std::malloc(std::size_t(blockBytes)) : nullptr;
    if (block == nullptr) {
        NUVRA_CNN_ERROR("Failed to alloc memeory for uint8 data blob: %d * %d * %d", w, h, c);
        // Never leave a geometry that the block cannot hold.
        width = height = channels = pixelStride = 0;
        return false;
    }

    width = w;
    height = h;
    channels = c;
    // pixelStride holds the run's length in bytes, not elements.
    pixelStride = int32_t(runBytes);
    buffer.reset(block, std::free);
    // First 16-byte boundary strictly above the block's start.
    const auto start = reinterpret_cast<uintptr_t>(block);
    // When the block is already aligned, data sits a full 16 bytes in, which the slack added above
    // allows.
    data = reinterpret_cast<T *>((start + 16) & ~uintptr_t(15));

    const int runElements = pixelElements();
    // Only the tail past the channels is zeroed, so loads of a whole run read zeros there. The
    // channel elements stay uninitialised until filled.
    if (runElements > c) {
        const std::size_t tailBytes = std::size_t(runElements - c) * sizeof(T);
        const int64_t pixels = int64_t(w) * h;
        T *tail = data + c;
        for (int64_t p = 0; p < pixels; ++p, tail += runElements)
            std::memset(static_cast<void *>(tail), 0, tailBytes);
    }
    return true;
}

template <CnnElement T>
void DataBlob<T>::clear()
{
    // Resets metadata and geometry only. The block stays with buffer, which create gave std::free
    // as its deleter.
    quant_channel_strategy.clear();
    maxValue.clear();
    scale.clear();
    bias.clear();
    maxValuePerChannel.clear();
    width = height = channels = pixelStride = 0;
}

template <CnnElement T>
T DataBlob<T>::getValue(int x, int y, int c) const
{
    // Out-of-range coordinates, or a blob without data, read as zero.
    if (data == nullptr || x < 0 || y < 0 || c < 0 || x >= width || y >= height || c >= channels)
        return T(0);
    return pixel(x, y)[c];
}

template <CnnElement T>
bool DataBlob<T>::updateMaxValue()
{
    // perChannel passes T(0) as the fallback for channels without an entry. In the per-tensor
    // case, maxValue[0] starts from channel 0's value.
    auto perChannel = [this](int c) { return value_or(maxValuePerChannel, std::size_t(c), T(0)); };
    if (quant_channel_strategy.empty()) {
        maxValue.resize(1);
        maxValue[0] = perChannel(0);
        for (int c = 0; c < channels; ++c)
            maxValue[0] = std::max(maxValue[0], perChannel(c));
        return true;
    }
    // Entries already present keep their value and are only raised.
    const std::vector<QuantGroup> groups = quant_channel_groups(quant_channel_strategy, channels);
    maxValue.resize(groups.size(), T(0));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (int k = 0; k < groups[g].count; ++k)
            maxValue[g] = std::max(maxValue[g], perChannel(groups[g].first + k));
    }
    return true;
}

template <CnnElement T>
bool DataBlob<T>::setFeatureData(const T *src, const float *scales, int w, int h, int c,
                                 std::vector<int32_t> strategy)
{
    // Float data needs no scales and ignores the strategy, taking scale 1 and bias 1. Other types
    // take one scale per quantisation group, so scales needs that many entries.
    constexpr bool isFloat = std::is_same_v<T, float>;
    if (src == nullptr || (!isFloat && scales == nullptr)) {
        NUVRA_CNN_ERROR("The input image data is null.");
        return false;
    }
    if (w != width || h != height || c != channels) {
        NUVRA_CNN_ERROR("The dimension of the data can not match that of the Blob");
        return false;
    }

    if constexpr (isFloat) {
        quant_channel_strategy.clear();
    } else {
        quant_channel_strategy = std::move(strategy);
    }
    if (quant_channel_strategy.empty()) {
        maxValue.resize(1);
        scale.resize(1);
        bias.resize(1);
    }
    // resize keeps entries from an earlier call, so the per-channel maxima only rise across calls.
    maxValuePerChannel.resize(std::size_t(c), T(0));

    const std::ptrdiff_t plane = std::ptrdiff_t(w) * h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            T *run = pixel(x, y);
            // The source is planar: element (x, y, ch) sits at ch * w * h + y * w + x. For
            // example, w 4 and h 2 put (1, 1, 2) at 21.
            const T *from = src + std::ptrdiff_t(y) * w + x;
            for (int ch = 0; ch < c; ++ch) {
                const T v = from[ch * plane];
                run[ch] = v;
                const T m = magnitude(v);
                if (magnitude_greater(m, maxValuePerChannel[ch]))
                    maxValuePerChannel[ch] = m;
            }
        }
    }

    if constexpr (isFloat) {
        scale[0] = 1.0f;
        bias[0] = 1;
    } else {
        const int groups = quant_group_count(quant_channel_strategy, c);
        scale.resize(std::size_t(std::max(groups, 0)));
        bias.resize(std::size_t(std::max(groups, 0)));
        for (int i = 0; i < groups; ++i) {
            scale[i] = scales[i];
            // bias holds each scale rounded to an integer.
            bias[i] = round_to_int32(scales[i]);
        }
    }
    updateMaxValue();
    return true;
}

template <CnnElement T>
bool DataBlob<T>::setFilterData(const T *src, int filterBias, float filterScale, int w, int h, int c)
{
    if (src == nullptr) {
        NUVRA_CNN_ERROR("The input image data is null.");
        return false;
    }
    if (w != width || h != height || c != channels) {
        NUVRA_CNN_ERROR("The dimension of the data can not match that of the Blob");
        return false;
    }
    // A filter keeps one maximum over all its channels, with per-tensor scale and bias.
    T largest = T(0);
    const std::ptrdiff_t plane = std::ptrdiff_t(w) * h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            T *run = pixel(x, y);
            const T *from = src + std::ptrdiff_t(y) * w + x;
            for (int ch = 0; ch < c; ++ch) {
                const T v = from[ch * plane];
                run[ch] = v;
                const T m = magnitude(v);
                if (magnitude_greater(m, largest))
                    largest = m;
            }
        }
    }
    maxValue.assign(1, largest);
    scale.assign(1, filterScale);
    bias.assign(1, filterBias);
    return true;
}

// The checks run in the two public operations, so that their error lines
// carry their own names; this is the shared remainder.
template <CnnElement T>
bool DataBlob<T>::unfold3x3FromImage(const T *image, int w, int h, int rowStride, float imageScale, int stride)
{
    // Stride 2 keeps every second pixel starting at 0, so w 5 gives outputs centred on 0, 2 and 4.
    const int outW = stride == 1 ? w : (w + 1) / 2;
    const int outH = stride == 1 ? h : (h + 1) / 2;
    if (!create(outW, outH, 27))
        return false; // create reported it; nothing may be written
    // create zeroes only the run tails, so the whole block is cleared here, leaving taps beyond
    // the image, in the padding of 1, at zero.
    std::memset(static_cast<void *>(data), 0, std::size_t(pixelStride) * std::size_t(outW) * std::size_t(outH));

    for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
            T *run = pixel(x, y);
            const int cx = x * stride;
            const int cy = y * stride;
            for (int dy = 0; dy < 3; ++dy) {
                const int iy = cy + dy - 1;
                if (iy < 0 || iy >= h)
                    continue;
                for (int dx = 0; dx < 3; ++dx) {
                    const int ix = cx + dx - 1;
                    if (ix < 0 || ix >= w)
                        continue;
                    // Image rows are rowStride elements apart, with three interleaved values per
                    // pixel. Tap (dy, dx) fills channels 9 * dy + 3 * dx through 9 * dy + 3 * dx +
                    // 2.
                    const T *from = image + std::ptrdiff_t(iy) * rowStride + std::ptrdiff_t(ix) * 3;
                    T *to = run + 9 * dy + 3 * dx;
                    to[0] = from[0];
                    to[1] = from[1];
                    to[2] = from[2];
                }
            }
        }
    }
    scale.assign(1, imageScale);
    // Bias truncates the scale here, where setFeatureData rounds it.
    bias.assign(1, truncate_to_int32(imageScale));
    return true;
}

template <CnnElement T>
bool DataBlob<T>::setFeatureDataFrom3x3S1P1to1x1S1P0FromImage(const T *image, int w, int h, int imageChannels,
                                                               int rowStride, float imageScale)
    requires CnnUnfoldElement<T>
{
    if (image == nullptr) {
        NUVRA_CNN_ERROR("The input image data is null.");
        return false;
    }
    if (imageChannels != 3) {
        NUVRA_CNN_ERROR("The input image must be a 3-channel RGB image.");
        return false;
    }
    return unfold3x3FromImage(image, w, h, rowStride, imageScale, 1);
}

template <CnnElement T>
bool DataBlob<T>::setFeatureDataFrom3x3S2P1to1x1S1P0FromImage(const T *image, int w, int h, int imageChannels,
                                                               int rowStride, float imageScale)
    requires CnnUnfoldElement<T>
{
    if (image == nullptr) {
        NUVRA_CNN_ERROR("The input image data is null.");
        return false;
    }
    if (imageChannels != 3) {
        NUVRA_CNN_ERROR("The input image must be a 3-channel RGB image.");
        return false;
    }
    return unfold3x3FromImage(image, w, h, rowStride, imageScale, 2);
}

// For each filter slot i, builds one blob whose channels g * c to g * c + c - 1 hold group g's
// filter, taken from sources[i + g * filtersPerGroup]. For example, 2 filters per group and 3
// groups put sources 1, 3 and 5 into slot 1. Bias and scale get one entry per group, from each
// source's first entry. The new blobs go to whoever owns packed, and the sources are not freed
// here.
template <CnnGroupFilterElement T>
bool packGroupFilters(std::vector<DataBlob<T> *> sources, int filtersPerGroup, int group_num,
                      std::vector<DataBlob<T> *> &packed)
{
    for (int i = 0; i < filtersPerGroup; ++i) {
        const DataBlob<T> &first = *sources[std::size_t(i)];
        const int c = first.channels;
        auto *blob = new DataBlob<T>();
        blob->create(first.width, first.height, c * group_num);
        blob->bias.resize(std::size_t(group_num));
        blob->scale.resize(std::size_t(group_num));
        for (int g = 0; g < group_num; ++g) {
            const DataBlob<T> &source = *sources[std::size_t(i + g * filtersPerGroup)];
            // A failed create leaves data null; the blob is still pushed, with zero geometry and
            // no weights.
            if (blob->data != nullptr) {
                for (int y = 0; y < blob->height; ++y) {
                    for (int x = 0; x < blob->width; ++x)
                        std::memcpy(blob->pixel(x, y) + g * c, source.pixel(x, y), std::size_t(c) * sizeof(T));
                }
            }
            blob->bias[std::size_t(g)] = value_or(source.bias, 0, 0);
            blob->scale[std::size_t(g)] = value_or(source.scale, 0, 0.0f);
        }
        packed.push_back(blob);
    }
    sources.clear();
    sources.shrink_to_fit();
    return true;
}

template class DataBlob<int8_t>;
template class DataBlob<uint8_t>;
template class DataBlob<int16_t>;
template class DataBlob<int32_t>;
template class DataBlob<float>;

// Group packing exists only for int8 and int16 elements.
template bool packGroupFilters<int8_t>(std::vector<DataBlob<int8_t> *>, int, int, std::vector<DataBlob<int8_t> *> &);
template bool packGroupFilters<int16_t>(std::vector<DataBlob<int16_t> *>, int, int,
                                        std::vector<DataBlob<int16_t> *> &);
