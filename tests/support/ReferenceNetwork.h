#pragma once
// Convolutional network pieces in double precision, written from their
// definitions alone, to check the quantised int16 networks against. Nothing
// here calls the operator library.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

// Width x height x channels, each pixel's channels together, row by row.
struct Tensor
{
    int W = 0, H = 0, C = 0;
    std::vector<double> v;
    Tensor() = default;
    Tensor(int w, int h, int c) : W(w), H(h), C(c), v(std::size_t(w) * std::size_t(h) * std::size_t(c), 0.0) {}
    std::size_t index(int x, int y, int c) const
    {
        return (std::size_t(y) * std::size_t(W) + std::size_t(x)) * std::size_t(C) + std::size_t(c);
    }
    double &at(int x, int y, int c) { return v[index(x, y, c)]; }
    double at(int x, int y, int c) const { return v[index(x, y, c)]; }
    double largest() const
    {
        double m = 0.0;
        for (double e : v)
            m = std::max(m, std::fabs(e));
        return m;
    }
};

inline double silu(double x)
{
    return x / (1.0 + std::exp(-x));
}

// SiLU as the int16 path evaluates it: at the 1/1000 grid point at or below
// x inside [-10, 10), 0 below, x itself above.
inline double siluOnGrid(double x)
{
    if (x < -10.0)
        return 0.0;
    if (x >= 10.0)
        return x;
    return silu(std::floor((x + 10.0) * 1000.0) / 1000.0 - 10.0);
}

// A layer's quantised weights: real weight = stored / scale, real bias =
// stored bias / scale. Weights are out x in x kernel x kernel, planar.
struct ConvLayer
{
    int pad, stride, kernel, in, out;
    double scale;
    const int16_t *weights;
    const int32_t *bias;
};

using Activation = double (*)(double);

// activation null: the linear layer.
inline Tensor conv(const Tensor &in, const ConvLayer &l, Activation activation)
{
    const int outW = (in.W + 2 * l.pad - l.kernel) / l.stride + 1;
    const int outH = (in.H + 2 * l.pad - l.kernel) / l.stride + 1;
    Tensor out(outW, outH, l.out);
    const std::size_t taps = std::size_t(l.kernel) * std::size_t(l.kernel);
    for (int o = 0; o < l.out; ++o)
        for (int y = 0; y < outH; ++y)
            for (int x = 0; x < outW; ++x) {
                double sum = double(l.bias[std::size_t(o)]) / l.scale;
                for (int ky = 0; ky < l.kernel; ++ky)
                    for (int kx = 0; kx < l.kernel; ++kx) {
                        const int ix = x * l.stride - l.pad + kx;
                        const int iy = y * l.stride - l.pad + ky;
                        if (ix < 0 || iy < 0 || ix >= in.W || iy >= in.H)
                            continue;
                        const int16_t *w = l.weights + std::size_t(o) * std::size_t(l.in) * taps
                            + std::size_t(ky) * std::size_t(l.kernel) + std::size_t(kx);
                        const double *v = &in.v[in.index(ix, iy, 0)];
                        double acc = 0.0;
                        for (int ci = 0; ci < l.in; ++ci)
                            acc += double(w[std::size_t(ci) * taps]) * v[ci];
                        sum += acc / l.scale;
                    }
                out.at(x, y, o) = activation != nullptr ? activation(sum) : sum;
            }
    return out;
}

inline Tensor add(const Tensor &a, const Tensor &b)
{
    Tensor out = a;
    for (std::size_t i = 0; i < out.v.size(); ++i)
        out.v[i] += b.v[i];
    return out;
}

// 5 x 5 max pooling, stride 1, the window clipped to the map.
inline Tensor pool5(const Tensor &in)
{
    Tensor out(in.W, in.H, in.C);
    for (int y = 0; y < in.H; ++y)
        for (int x = 0; x < in.W; ++x)
            for (int c = 0; c < in.C; ++c) {
                double m = -1e300;
                for (int wy = std::max(y - 2, 0); wy <= std::min(y + 2, in.H - 1); ++wy)
                    for (int wx = std::max(x - 2, 0); wx <= std::min(x + 2, in.W - 1); ++wx)
                        m = std::max(m, in.at(wx, wy, c));
                out.at(x, y, c) = m;
            }
    return out;
}

// Nearest neighbour by 2 with the corners aligned.
inline Tensor upsample2(const Tensor &in)
{
    Tensor out(2 * in.W, 2 * in.H, in.C);
    auto source = [](int i, int inSize, int outSize) {
        return int(std::lround(double(i) * double(inSize - 1) / double(outSize - 1)));
    };
    for (int y = 0; y < out.H; ++y)
        for (int x = 0; x < out.W; ++x)
            for (int c = 0; c < in.C; ++c)
                out.at(x, y, c) = in.at(source(x, in.W, out.W), source(y, in.H, out.H), c);
    return out;
}

// Channels of the parts one after the other.
inline Tensor concat(const std::vector<const Tensor *> &parts)
{
    int C = 0;
    for (const Tensor *p : parts)
        C += p->C;
    Tensor out(parts[0]->W, parts[0]->H, C);
    for (int y = 0; y < out.H; ++y)
        for (int x = 0; x < out.W; ++x) {
            int first = 0;
            for (const Tensor *p : parts) {
                for (int c = 0; c < p->C; ++c)
                    out.at(x, y, first + c) = p->at(x, y, c);
                first += p->C;
            }
        }
    return out;
}

// Largest |computed - reference| and largest |reference|.
struct Agreement
{
    double worst = 0.0;
    double range = 0.0;
    bool sameShape = true;
};

// blob: anything with width, height, channels and pixel(x, y) giving the
// channel values of a pixel.
template <typename Blob>
Agreement compare(const Blob &blob, const Tensor &ref, double scale = 1.0)
{
    Agreement a;
    a.sameShape = blob.width == ref.W && blob.height == ref.H && blob.channels == ref.C;
    if (!a.sameShape)
        return a;
    for (int y = 0; y < ref.H; ++y)
        for (int x = 0; x < ref.W; ++x)
            for (int c = 0; c < ref.C; ++c) {
                const double computed = double(blob.pixel(x, y)[c]) / scale;
                a.worst = std::max(a.worst, std::fabs(computed - ref.at(x, y, c)));
                a.range = std::max(a.range, std::fabs(ref.at(x, y, c)));
            }
    return a;
}

// The real values of a blob (stored value / scale) as a tensor.
template <typename Blob>
Tensor tensorOf(const Blob &blob, double scale = 1.0)
{
    Tensor t(blob.width, blob.height, blob.channels);
    for (int y = 0; y < t.H; ++y)
        for (int x = 0; x < t.W; ++x)
            for (int c = 0; c < t.C; ++c)
                t.at(x, y, c) = double(blob.pixel(x, y)[c]) / scale;
    return t;
}

} // namespace reference
