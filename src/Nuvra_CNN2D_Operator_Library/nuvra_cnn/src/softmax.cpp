/*
 * Post-processing for CNN outputs held in DataBlob<float>. It covers softmax over channel groups
 * of a Cx1x1 vector (in place) or over each pixel's channels (into an output blob), prior boxes
 * laid on a feature map's grid, one L2 normalisation over a whole blob, and the intersection and
 * IoU of corner-form boxes. Each blob function reports a bad argument through NUVRA_CNN_ERROR and
 * returns false. It also returns false, with no message of its own, when the output's create
 * fails. Functions that write an output copy the input blob first, then create the output, then
 * read only through the copy.
 */
#include "nuvra_cnn/softmax.h"

#include "nuvra_cnn/cnn_error.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <vector>

// Softmax of each adjacent channel pair (0,1), (2,3) and so on, in place. Subtracting the larger
// value of the pair keeps both exponentials at or below 1, so neither can overflow. For example, a
// = 1000 and b = 998 give ea = 1 and eb = e^-2 ≈ 0.135, hence 0.881 and 0.119.
bool softmax1vector2class(DataBlob<float> *blob)
{
    if (blob == nullptr || blob->data == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return false;
    }
    if (blob->width != 1 || blob->height != 1) {
        NUVRA_CNN_ERROR("The input data must be Cx1x1.");
        return false;
    }
    float *v = blob->data;
    for (int i = 0; i < blob->channels; i += 2) {
        const float a = v[i];
        const float b = v[i + 1];
        const float m = b > a ? b : a;
        const float ea = std::exp(a - m);
        const float eb = std::exp(b - m);
        v[i] = ea / (eb + ea);
        v[i + 1] = eb / (eb + ea);
    }
    return true;
}

// Softmax of each run of N consecutive channels, in place; with 6 channels and N = 3 the groups
// are channels 0..2 and 3..5.
bool softmax1vectorNclass(DataBlob<float> *blob, int N)
{
    if (blob == nullptr || blob->data == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return false;
    }
    if (blob->width != 1 || blob->height != 1) {
        NUVRA_CNN_ERROR("The input data must be Cx1x1.");
        return false;
    }
    // A last partial group would run past the channels.
    if (N < 1 || blob->channels % N != 0) {
        NUVRA_CNN_ERROR("The channels (%d) must be a multiple of the classes (%d).", blob->channels, N);
        return false;
    }
    float *v = blob->data;
    // Scratch for one group's exponentials, reused by every group; v can't be overwritten until
    // the group's sum s is known.
    std::vector<float> e(std::size_t(N), 0.0f);
    for (int g = 0; g < blob->channels; g += N) {
        // The group's maximum is subtracted before exp, so its largest term is exactly 1 and s is
        // at least 1.
        float m = v[g];
        for (int k = 1; k < N; ++k) {
            if (v[g + k] > m)
                m = v[g + k];
        }
        float s = 0.0f;
        for (int k = 0; k < N; ++k) {
            e[std::size_t(k)] = std::exp(v[g + k] - m);
            s += e[std::size_t(k)];
        }
        for (int k = 0; k < N; ++k)
            v[g + k] = e[std::size_t(k)] / s;
    }
    return true;
}

// Softmax across the channels of every pixel, written into output, which create sizes to the
// input's width, height and channels.
bool softmaxNclass(const DataBlob<float> *input, DataBlob<float> *output)
{
    if (input == nullptr || output == nullptr || input->data == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return false;
    }
    // Holds the input's block, should the output be the input itself.
    const DataBlob<float> in = *input;
    if (!output->create(in.width, in.height, in.channels))
        return false;
    const int C = in.channels;
    // One slot per channel; a negative channel count gives an empty vector, and the channel loops
    // then do nothing.
    std::vector<float> e(std::size_t(std::max(C, 0)), 0.0f);
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            const float *p = in.pixel(x, y);
            float *q = output->pixel(x, y);
            float s = 0.0f;
            // exp is taken without subtracting the maximum; the slower max pass runs only when
            // this sum overflows.
            for (int k = 0; k < C; ++k) {
                e[std::size_t(k)] = std::exp(p[k]);
                s += e[std::size_t(k)];
            }
            // Example: channels {1000, 0} give exp(1000) = inf, so the pass repeats with m = 1000.
            // That yields e = {1, 0}, s = 1 and output {1, 0}.
            if (std::isinf(s)) {
                // expf overflowed: the same probabilities relative to the
                // pixel's largest value.
                float m = p[0];
                for (int k = 1; k < C; ++k)
                    m = std::max(m, p[k]);
                s = 0.0f;
                for (int k = 0; k < C; ++k) {
                    e[std::size_t(k)] = std::exp(p[k] - m);
                    s += e[std::size_t(k)];
                }
            }
            for (int k = 0; k < C; ++k)
                q[k] = e[std::size_t(k)] / s;
        }
    }
    return true;
}

// Lays numSizes square boxes centred on each input cell, as (x0, y0, x1, y1) divided by the image
// size. Only the input's width and height are used, never its values.
bool priorbox(const DataBlob<float> *input, int imageWidth, int imageHeight, int step, int numSizes,
              const float *sizes, DataBlob<float> *output)
{
    if (input == nullptr || input->data == nullptr || sizes == nullptr || output == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return false;
    }
    const int W = input->width;
    const int H = input->height;
    // A count whose channels overflow is one that create refuses.
    const int64_t channels = 4 * int64_t(numSizes);
    if (!output->create(W, H, channels <= INT32_MAX ? int(channels) : -1))
        return false;
    output->maxValue.assign(1, 0.0f);
    const float fw = static_cast<float>(imageWidth);
    const float fh = static_cast<float>(imageHeight);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Cell centres sit half a step in: with step 8, cell x = 0 is centred at 4 and x = 1
            // at 12.
            const float cx = (static_cast<float>(x) + 0.5f) * static_cast<float>(step);
            const float cy = (static_cast<float>(y) + 0.5f) * static_cast<float>(step);
            float *q = output->pixel(x, y);
            for (int k = 0; k < numSizes; ++k) {
                // Example: size 16 at cx = 4 on a 320-wide image gives x0 = -4 / 320 = -0.0125 and
                // x1 = 12 / 320 = 0.0375. Boxes at the border are not clipped to 0..1.
                const float h = 0.5f * sizes[k];
                q[4 * k + 0] = (cx - h) / fw;
                q[4 * k + 1] = (cy - h) / fh;
                q[4 * k + 2] = (h + cx) / fw;
                q[4 * k + 3] = (h + cy) / fh;
            }
        }
    }
    return true;
}

// Divides every element by the L2 norm of the whole blob, not of each pixel: elements {3, 4} give
// n = 5 and the output {0.6, 0.8}.
bool l2_normalize(const DataBlob<float> *input, DataBlob<float> *output)
{
    if (input == nullptr || output == nullptr || input->data == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return false;
    }
    const DataBlob<float> in = *input;
    if (!output->create(in.width, in.height, in.channels))
        return false;
    // The element count takes pixelElements() per pixel rather than channels, and both the sum and
    // the output cover that many entries.
    const std::size_t count = std::size_t(in.width) * std::size_t(in.height) * std::size_t(in.pixelElements());
    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        sum += in.data[i] * in.data[i];
    const float n = std::sqrt(sum);
    for (std::size_t i = 0; i < count; ++i)
        output->data[i] = n == 0.0f ? 0.0f : in.data[i] / n;
    return true;
}

// Boxes are (x0, y0, x1, y1). Boxes apart on either axis give the all-zero box, otherwise the
// result is their overlap. Boxes that only touch give a box of zero width or height.
void box_intersection(const float *a, const float *b, float *result)
{
    if (b[0] > a[2] || a[0] > b[2] || b[1] > a[3] || a[1] > b[3]) {
        result[0] = result[1] = result[2] = result[3] = 0.0f;
        return;
    }
    result[0] = std::max(a[0], b[0]);
    result[1] = std::max(a[1], b[1]);
    result[2] = std::min(a[2], b[2]);
    result[3] = std::min(a[3], b[3]);
}

// Intersection over union: a = (0,0,2,2) and b = (1,1,3,3) overlap in a 1 x 1 box, so I = 1 and
// the result is 1 / (4 + 4 - 1) = 1/7.
float box_iou(const float *a, const float *b)
{
    float i[4];
    box_intersection(a, b, i);
    const float w = i[2] - i[0];
    const float h = i[3] - i[1];
    // Boxes that touch or lie apart return 0 here, before the union is formed; the negated test
    // also sends NaN widths to 0.
    if (!(w > 0.0f && h > 0.0f))
        return 0.0f;
    const float I = h * w;
    return I / ((a[3] - a[1]) * (a[2] - a[0]) + (b[3] - b[1]) * (b[2] - b[0]) - I);
}
