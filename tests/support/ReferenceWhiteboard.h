/*
 * Rebuilds the whiteboard network from ModelLayer entries addressed by fixed indices. p3, p4 and
 * p5 run the backbone, heads runs the neck, and table decodes the three head maps into the 17-row
 * output. Every layer goes through conv, which in calibrating mode also writes a new scale back
 * into the caller's vector. The object keeps only a reference to the layers, so the vector must
 * outlive it.
 */
#pragma once
// The whiteboard network in double precision, from a model's layers: the
// backbone stages, the neck, and the head decoded into the 17-row table.
// Nothing here calls the detector or the operator library.

#include "support/ReferenceNetwork.h"
#include "support/WhiteboardModel.h"

#include <array>
#include <cmath>
#include <vector>

namespace whiteboard_test {

class ReferenceWhiteboard
{
public:
    explicit ReferenceWhiteboard(const std::vector<ModelLayer> &layers) : m_layers(layers) {}

    // A pass through this network rescales each layer's scale so that its
    // output before the activation has a root mean square of 1 on the pass's
    // input: stored weights and biases stay, their real values change.
    static ReferenceWhiteboard calibrating(std::vector<ModelLayer> &layers)
    {
        ReferenceWhiteboard r(layers);
        // Both members refer to the same vector, so a new scale is seen by any later use of that
        // layer.
        r.m_calibrated = &layers;
        return r;
    }

    using Tensor = reference::Tensor;

    // Without calibration, this is one reference convolution with grid SiLU or none. With
    // calibration, the linear output is normalised: with scale 100 and an output RMS of 4, the
    // stored scale becomes 400, every value is divided by 4, and then the activation runs.
    Tensor conv(const Tensor &in, int layer, bool activate = true) const
    {
        const ModelLayer &l = m_layers[std::size_t(layer)];
        const reference::ConvLayer view = {l.pad,           l.stride,       l.kernel,
                                           l.inputChannels, l.outputChannels, double(l.scale),
                                           l.weights.data(), l.biases.data()};
        const reference::Activation activation = activate ? reference::siluOnGrid : nullptr;
        if (m_calibrated == nullptr)
            return reference::conv(in, view, activation);

        Tensor out = reference::conv(in, view, nullptr);
        double squares = 0.0;
        for (double v : out.v)
            squares += v * v;
        // An empty output gives an RMS of 0, which leaves the scale and the values as they are.
        const double rms = out.v.empty() ? 0.0 : std::sqrt(squares / double(out.v.size()));
        if (rms > 0.0) {
            (*m_calibrated)[std::size_t(layer)].scale = float(double(l.scale) * rms);
            for (double &v : out.v)
                v /= rms;
        }
        if (activation != nullptr)
            for (double &v : out.v)
                v = activation(v);
        return out;
    }

    // Layer first and first+1 split the input, first+2 merges the concatenation, and bottleneck i
    // uses first+3+2i and first+4+2i. With first 2 and n 1, layers 2 and 3 split, 5 and 6 form the
    // bottleneck, and 4 merges 3 tensors.
    Tensor csp(const Tensor &in, int first, int n, bool shortcut) const
    {
        std::vector<Tensor> f = {conv(in, first), conv(in, first + 1)};
        for (int i = 0; i < n; ++i) {
            const Tensor u = conv(conv(f.back(), first + 3 + 2 * i), first + 4 + 2 * i);
            // With shortcut, each bottleneck adds its own input to its output.
            f.push_back(shortcut ? reference::add(f.back(), u) : u);
        }
        // Pointers are taken only after f stops growing, so no reallocation moves what they point
        // at.
        std::vector<const Tensor *> parts;
        for (const Tensor &t : f)
            parts.push_back(&t);
        return conv(reference::concat(parts), first + 2);
    }

    // image: the RGB picture with values 0 ... 1.
    Tensor p3(const Tensor &image) const
    {
        // Uses layers 0 and 1, the block at 2 to 6, layer 7, then the block at 8 to 14; p4 uses 15
        // to 22 and p5 uses 23 to 30.
        return csp(conv(csp(conv(conv(image, 0), 1), 2, 1, true), 7), 8, 2, true);
    }
    Tensor p4(const Tensor &p3) const { return csp(conv(p3, 15), 16, 2, true); }
    Tensor p5(const Tensor &p4) const
    {
        const Tensor a = conv(csp(conv(p4, 23), 24, 1, true), 29);
        // Chained stride-1 5 x 5 pools see windows of 5, 9 and 13; concatenating a to d gives four
        // times a's channels.
        const Tensor b = reference::pool5(a);
        const Tensor c = reference::pool5(b);
        const Tensor d = reference::pool5(c);
        return conv(reference::concat({&a, &b, &c, &d}), 30);
    }

    std::array<Tensor, 3> heads(const Tensor &p3, const Tensor &p4, const Tensor &p5) const
    {
        const Tensor up5 = reference::upsample2(p5);
        // concat takes its size from its first part, so each pair joined here must share width and
        // height.
        const Tensor n4 = csp(reference::concat({&up5, &p4}), 31, 1, false);
        const Tensor up4 = reference::upsample2(n4);
        const Tensor h0 = csp(reference::concat({&up4, &p3}), 36, 1, false);
        const Tensor d0 = conv(h0, 41);
        const Tensor h1 = csp(reference::concat({&d0, &n4}), 42, 1, false);
        const Tensor d1 = conv(h1, 47);
        const Tensor h2 = csp(reference::concat({&d1, &p5}), 48, 1, false);
        return {h0, h1, h2};
    }

    // The 17 x A table, attribute-major: box centre and size in input
    // pixels, score, keypoint x and y in input pixels, keypoint confidences.
    std::vector<double> table(const std::array<Tensor, 3> &heads) const
    {
        // A counts cells over all three heads, and k runs through level 0 row by row, then level
        // 1, then level 2, giving the column order.
        int A = 0;
        for (const Tensor &h : heads)
            A += h.W * h.H;
        std::vector<double> t(std::size_t(17) * std::size_t(A));
        auto at = [&](int row, int k) -> double & { return t[std::size_t(row) * std::size_t(A) + std::size_t(k)]; };
        auto sigmoid = [](double x) { return 1.0 / (1.0 + std::exp(-x)); };
        int k = 0;
        for (int l = 0; l < 3; ++l) {
            const Tensor &h = heads[std::size_t(l)];
            // The box branches start at 63, 66 and 69, the score branches at 54, 57 and 60, and
            // the keypoint branches at 72, 75 and 78; each is three convolutions, the last one
            // linear.
            const Tensor box = branch(h, 63 + 3 * l);
            const Tensor cls = branch(h, 54 + 3 * l);
            const Tensor kpt = branch(h, 72 + 3 * l);
            // Levels 0, 1 and 2 have strides 8, 16 and 32.
            const double stride = double(8 << l);
            for (int y = 0; y < h.H; ++y)
                for (int x = 0; x < h.W; ++x, ++k) {
                    // Each side's distance: the expected bin of its softmax.
                    double d[4];
                    for (int s = 0; s < 4; ++s) {
                        double sum = 0.0;
                        double expected = 0.0;
                        for (int i = 0; i < 16; ++i) {
                            // Side s uses channels s*16 to s*16+15; with all 16 logits equal, the
                            // expected bin is 7.5.
                            const double e = std::exp(box.at(x, y, s * 16 + i));
                            sum += e;
                            expected += e * i;
                        }
                        d[s] = expected / sum;
                    }
                    const double ax = x + 0.5;
                    const double ay = y + 0.5;
                    // d[0] and d[2] are the left and right distances: at x 0 with d[0] 1, d[2] 3
                    // and stride 8, the centre is (0.5 + 1) * 8 = 12 and the width is 32.
                    at(0, k) = (ax + (d[2] - d[0]) / 2.0) * stride;
                    at(1, k) = (ay + (d[3] - d[1]) / 2.0) * stride;
                    at(2, k) = (d[0] + d[2]) * stride;
                    at(3, k) = (d[1] + d[3]) * stride;
                    at(4, k) = sigmoid(cls.at(x, y, 0));
                    for (int j = 0; j < 4; ++j) {
                        // Each keypoint has three channels (x, y, confidence); x is (raw * 2 + x)
                        // * stride, the cell's left edge plus twice the raw value.
                        at(5 + j, k) = (kpt.at(x, y, 3 * j) * 2.0 + ax - 0.5) * stride;
                        at(9 + j, k) = (kpt.at(x, y, 3 * j + 1) * 2.0 + ay - 0.5) * stride;
                        at(13 + j, k) = sigmoid(kpt.at(x, y, 3 * j + 2));
                    }
                }
        }
        return t;
    }

private:
    Tensor branch(const Tensor &in, int first) const
    {
        return conv(conv(conv(in, first), first + 1), first + 2, false);
    }

    const std::vector<ModelLayer> &m_layers;
    // Null except when made by calibrating; the const methods write scales through it.
    std::vector<ModelLayer> *m_calibrated = nullptr;
};

} // namespace whiteboard_test
