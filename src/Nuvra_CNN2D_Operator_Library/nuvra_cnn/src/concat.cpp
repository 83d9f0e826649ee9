/*
 * Joins several feature maps of one width and height along the channel axis, pixel by pixel, each
 * input's channels following the previous input's. Every operator first checks the sizes through
 * output_size and the size-check macro, then picks a multiplier for each output channel, creates
 * the output and lets fill copy or requantize the channel runs. Float inputs going to integer
 * elements are quantized with one multiplier or one per group, taken from the inputs' recorded
 * maxima. Integer inputs of one type are copied when their scales agree and otherwise brought to
 * the scale of the input with the smallest scale, while float to float is a plain copy.
 */
#include "nuvra_cnn/concat.h"

#include "cnn_numeric.h"
#include "nuvra_cnn/cnn_error.h"
#include "nuvra_cnn/data_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace nuvra_cnn_detail;

// The shared bodies carry the operator's own name, so that every error line
// they print names concat_channel.
namespace nuvra_cnn_detail::concat {

namespace {

// Output width and height, taken from the first input, and the channel count summed over the
// inputs.
struct Size
{
    int W = 0;
    int H = 0;
    int C = 0;
};

// The size walk of every instance. `mismatch` is the first input that
// differs from the first in width or height, or null.
template <typename S>
Size output_size(const std::vector<DataBlob<S>> &inputs, const DataBlob<S> *&mismatch)
{
    Size size;
    mismatch = nullptr;
    // An empty input list leaves W and H at 0, which the size check then rejects.
    if (!inputs.empty()) {
        size.W = inputs[0].width;
        size.H = inputs[0].height;
    }
    // Channels are summed only up to the first mismatch, so size.C is partial whenever `mismatch`
    // is set.
    for (const DataBlob<S> &in : inputs) {
        if (in.width != size.W || in.height != size.H) {
            mismatch = &in;
            break;
        }
        size.C += in.channels;
    }
    return size;
}

// Reports a size the output cannot take and returns false from the calling
// operator, so that the error line carries its name.
#define NUVRA_CONCAT_CHECK_SIZE(inputs, size)                                                                    \
    do {                                                                                                         \
        const auto *mismatch_ = static_cast<decltype(&(inputs)[0])>(nullptr);                                   \
        size = output_size(inputs, mismatch_);                                                                   \
        if (mismatch_ != nullptr) {                                                                              \
            NUVRA_CNN_ERROR("The inputs must have the same size:(%d, %d)", mismatch_->width, mismatch_->height); \
            return false;                                                                                        \
        }                                                                                                        \
        if (size.W <= 0 || size.H <= 0 || size.C <= 0) {                                                         \
            NUVRA_CNN_ERROR("The size of the output is not correct: (%d, %d, %d)", size.W, size.H, size.C);     \
            return false;                                                                                        \
        }                                                                                                        \
    } while (false)

// The inputs' own groups, input after input.
template <typename S>
std::vector<int32_t> derived_groups(const std::vector<DataBlob<S>> &inputs)
{
    std::vector<int32_t> groups;
    // An input of 8 channels with strategy {-4} adds two groups of 4, one with {3, 5} adds 3 and
    // 5, and one with no strategy adds a single group of 8.
    for (const DataBlob<S> &in : inputs) {
        const std::vector<int32_t> &s = in.quant_channel_strategy;
        if (s.empty()) {
            groups.push_back(in.channels);
        } else if (s[0] >= 0) {
            groups.insert(groups.end(), s.begin(), s.end());
        } else {
            // A negative first entry means groups of -s[0] channels each. A negative channel count
            // counts as 0, and channels left over beyond whole groups add no group.
            const int64_t u = -int64_t(s[0]);
            groups.insert(groups.end(), std::size_t(std::max<int64_t>(in.channels, 0) / u), int32_t(u));
        }
    }
    return groups;
}

// The groups a request makes of C channels, or false when they do not
// cover the channels exactly.
bool request_groups(const std::vector<int32_t> &groups, int C, std::vector<QuantGroup> &out)
{
    if (groups.empty())
        return false;
    // A negative first entry asks for equal groups of -groups[0] channels, so C must split evenly:
    // {-4} passes with C = 12 and fails with C = 10.
    if (groups[0] < 0) {
        const int64_t u = -int64_t(groups[0]);
        if (C % u != 0)
            return false;
        out = quant_channel_groups(groups, C);
        return true;
    }
    // Otherwise every entry is a group size. The sizes must be non-negative and add up to C
    // exactly, e.g. {4, 8} for C = 12.
    int64_t total = 0;
    for (int32_t g : groups) {
        if (g < 0)
            return false;
        total += g;
    }
    if (total != C)
        return false;
    out = quant_channel_groups(groups, C);
    return true;
}

// Copies each input's channels of every pixel into the output, element by
// element through `store` (a plain copy when null).
template <typename S, typename D, typename Store>
void fill(const std::vector<DataBlob<S>> &inputs, DataBlob<D> &out, Store store)
{
    // `first` is the output channel where input i's run begins, so input i fills channels first ..
    // first + channels - 1 of every output pixel. The callback gets i and first so it can pick a
    // per-input ratio or a per-channel multiplier.
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            D *to = out.pixel(x, y);
            int first = 0;
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const S *from = inputs[i].pixel(x, y);
                store(i, first, from, to + first, inputs[i].channels);
                first += inputs[i].channels;
            }
        }
    }
}

template <typename T>
void copy_run(std::size_t, int, const T *from, T *to, int count)
{
    std::memcpy(static_cast<void *>(to), from, std::size_t(count) * sizeof(T));
}

float multiplier_for(float K, float largest)
{
    // A maximum of 0 yields multiplier 0, so the group is stored as zeros instead of dividing by
    // zero.
    return largest == 0.0f ? 0.0f : K / largest;
}

} // namespace

// Quantizes float inputs into integer elements of type D, with one multiplier for all channels
// when `request` is empty and one per quant group otherwise.
template <typename D>
bool concat_channel(const std::vector<DataBlob<float>> &inputs, DataBlob<D> *output, std::vector<int32_t> request)
{
    if (output == nullptr) {
        NUVRA_CNN_ERROR_NO_EOL(": The input data is null.");
        return false;
    }
    Size size;
    NUVRA_CONCAT_CHECK_SIZE(inputs, size);
    // Each multiplier is K divided by a maximum, so a value equal to that maximum maps to K before
    // the store rule's rounding term.
    const float K = quant_range_v<D>;

    std::vector<float> multipliers(std::size_t(size.C), 0.0f);
    std::vector<float> scales;
    std::vector<int32_t> biases;
    std::vector<int32_t> strategy;
    if (request.empty()) {
        // One multiplier covers all channels, taken from the largest first maxValue entry over the
        // inputs. An input with no entry counts as 0, and since M starts at 0, negative entries
        // never lower it.
        float M = 0.0f;
        for (const DataBlob<float> &in : inputs) {
            const float v = value_or(in.maxValue, 0, 0.0f);
            if (v > M)
                M = v;
        }
        const float m = multiplier_for(K, M);
        std::fill(multipliers.begin(), multipliers.end(), m);
        // One scale and one bias are stored. For example, a maximum of 4 gives m = K / 4, scale m
        // and bias round(m), while a maximum of 0 gives multiplier 0 with scale 1 and bias 1.
        scales.assign(1, M == 0.0f ? kZeroGroupScale : m);
        biases.assign(1, M == 0.0f ? kZeroGroupBias : round_to_int32(m));
    } else {
        std::vector<float> channelMax;
        channelMax.reserve(std::size_t(size.C));
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const DataBlob<float> &in = inputs[i];
            // Each input must list a maximum for every one of its channels. Entries beyond its
            // channel count are skipped, so channelMax ends with exactly size.C entries in output
            // channel order.
            if (in.maxValuePerChannel.size() < std::size_t(std::max(in.channels, 0))) {
                NUVRA_CNN_ERROR("The channel maxima of input %d do not cover its %d channels", int(i), in.channels);
                return false;
            }
            channelMax.insert(channelMax.end(), in.maxValuePerChannel.begin(),
                              in.maxValuePerChannel.begin() + std::max(in.channels, 0));
        }
        // A request starting with 0 takes the inputs' own groups, and any other request is used as
        // given. Either way the groups must cover size.C channels.
        strategy = request[0] == 0 ? derived_groups(inputs) : request;
        std::vector<QuantGroup> groups;
        if (!request_groups(strategy, size.C, groups)) {
            NUVRA_CNN_ERROR("The quant groups do not cover the %d output channels", size.C);
            return false;
        }
        for (const QuantGroup &g : groups) {
            float largest = 0.0f;
            // largest starts at 0, so a group whose maxima are all negative gets multiplier 0.
            for (int k = 0; k < g.count; ++k)
                largest = std::max(largest, channelMax[std::size_t(g.first + k)]);
            const float m = multiplier_for(K, largest);
            for (int k = 0; k < g.count; ++k)
                multipliers[std::size_t(g.first + k)] = m;
            // One scale and one bias per group, in group order.
            scales.push_back(largest == 0.0f ? kZeroGroupScale : m);
            biases.push_back(largest == 0.0f ? kZeroGroupBias : round_to_int32(m));
        }
    }

    // The output is created only after every check has passed.
    if (!output->create(size.W, size.H, size.C))
        return false;
    // Each element becomes store_rule(x, multiplier of its output channel): with m = 25, x = 1.3
    // gives 1.3 * 25 + 0.499 = 32.999, stored as 32.
    fill(inputs, *output, [&multipliers](std::size_t, int first, const float *from, D *to, int count) {
        for (int c = 0; c < count; ++c)
            to[c] = store_rule<D>(from[c], multipliers[std::size_t(first + c)]);
    });
    output->scale = std::move(scales);
    output->bias = std::move(biases);
    // The strategy is written only for grouped requests.
    if (!request.empty())
        output->quant_channel_strategy = std::move(strategy);
    return true;
}

// Joins inputs that already hold element type S into an output of the same type.
template <typename S>
bool concat_channel(const std::vector<DataBlob<S>> &inputs, DataBlob<S> *output, std::vector<int32_t> request)
{
    if (output == nullptr) {
        NUVRA_CNN_ERROR_NO_EOL(": The input data is null.");
        return false;
    }
    Size size;
    NUVRA_CONCAT_CHECK_SIZE(inputs, size);

    bool sameScale = true;
    std::size_t finest = 0;
    // Without a request every input needs a scale, and only scale[0] takes part.
    if (request.empty()) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i].scale.empty()) {
                NUVRA_CNN_ERROR("The input %d has no scale", int(i));
                return false;
            }
        }
        const float s0 = inputs[0].scale[0];
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const float s = inputs[i].scale[0];
            // A scale within 0.001 of input 0's counts as equal. finest ends on the first input
            // with the smallest scale[0].
            if (static_cast<double>(std::fabs(s - s0)) > 0.001)
                sameScale = false;
            if (s < inputs[finest].scale[0])
                finest = i;
        }
    }

    if (!output->create(size.W, size.H, size.C))
        return false;

    // With equal scales the values are copied raw under input 0's scale and bias.
    if (request.empty() && sameScale) {
        output->scale = inputs[0].scale;
        output->bias = inputs[0].bias;
        fill(inputs, *output, copy_run<S>);
        return true;
    }
    if (request.empty()) {
        const DataBlob<S> &reference = inputs[finest];
        // ratio = reference scale / own scale, which is at most 1. With scales 4 and 2, the input
        // at scale 4 gets 0.5, and its value 7 becomes 7 * 0.5 + 0.499 = 3.999, stored as 3. The
        // reference input is copied unchanged.
        std::vector<float> ratios(inputs.size(), 1.0f);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            ratios[i] = reference.scale[0] / inputs[i].scale[0];
        output->scale = reference.scale;
        output->bias = reference.bias;
        fill(inputs, *output, [&ratios, finest](std::size_t i, int, const S *from, S *to, int count) {
            if (i == finest) {
                copy_run<S>(i, 0, from, to, count);
                return;
            }
            for (int c = 0; c < count; ++c)
                to[c] = store_rule<S>(static_cast<float>(from[c]), ratios[i]);
        });
        return true;
    }
    // Only a request starting with 0 goes on. Its values are copied as they are, and the output
    // keeps each input's groups, with the inputs' scales and biases appended input after input.
    if (request[0] != 0) {
        NUVRA_CNN_ERROR("quant mode not support");
        return false;
    }
    fill(inputs, *output, copy_run<S>);
    output->quant_channel_strategy = derived_groups(inputs);
    output->scale.clear();
    output->bias.clear();
    for (const DataBlob<S> &in : inputs) {
        output->scale.insert(output->scale.end(), in.scale.begin(), in.scale.end());
        output->bias.insert(output->bias.end(), in.bias.begin(), in.bias.end());
    }
    return true;
}

// Float to float: values are copied, scale and bias are set to 1, and maxValue is the largest
// first maxValue entry of the inputs, at least 0.
bool concat_channel(const std::vector<DataBlob<float>> &inputs, DataBlob<float> *output)
{
    if (output == nullptr) {
        NUVRA_CNN_ERROR_NO_EOL(": The input data is null.");
        return false;
    }
    Size size;
    NUVRA_CONCAT_CHECK_SIZE(inputs, size);
    float M = 0.0f;
    for (const DataBlob<float> &in : inputs) {
        const float v = value_or(in.maxValue, 0, 0.0f);
        if (v > M)
            M = v;
    }
    if (!output->create(size.W, size.H, size.C))
        return false;
    fill(inputs, *output, copy_run<float>);
    output->scale.assign(1, 1.0f);
    output->bias.assign(1, 1);
    output->maxValue.assign(1, M);
    return true;
}

} // namespace nuvra_cnn_detail::concat

// The public overloads forward to the body whose element types match. Float inputs with an integer
// output take the first body, same-type integer inputs the second, and float to float without a
// strategy the third.
bool concat_channel(const std::vector<DataBlob<float>> &inputs, DataBlob<int8_t> *output,
                    std::vector<int32_t> strategy)
{
    return concat::concat_channel(inputs, output, std::move(strategy));
}
bool concat_channel(const std::vector<DataBlob<float>> &inputs, DataBlob<uint8_t> *output,
                    std::vector<int32_t> strategy)
{
    return concat::concat_channel(inputs, output, std::move(strategy));
}
bool concat_channel(const std::vector<DataBlob<float>> &inputs, DataBlob<int16_t> *output,
                    std::vector<int32_t> strategy)
{
    return concat::concat_channel(inputs, output, std::move(strategy));
}
bool concat_channel(const std::vector<DataBlob<int8_t>> &inputs, DataBlob<int8_t> *output,
                    std::vector<int32_t> strategy)
{
    return concat::concat_channel(inputs, output, std::move(strategy));
}
bool concat_channel(const std::vector<DataBlob<uint8_t>> &inputs, DataBlob<uint8_t> *output,
                    std::vector<int32_t> strategy)
{
    return concat::concat_channel(inputs, output, std::move(strategy));
}
bool concat_channel(const std::vector<DataBlob<int16_t>> &inputs, DataBlob<int16_t> *output,
                    std::vector<int32_t> strategy)
{
    return concat::concat_channel(inputs, output, std::move(strategy));
}
bool concat_channel(const std::vector<DataBlob<float>> &inputs, DataBlob<float> *output)
{
    return concat::concat_channel(inputs, output);
}
