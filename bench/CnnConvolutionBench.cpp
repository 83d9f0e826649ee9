// Multiply-accumulates per second of the int16 convolution layer step on one
// core, on layer shapes of the whiteboard detector's network at its 512 x 288
// input, beside a plain loop that computes the same accumulators.
//
// The library figure is the whole detector step (convolution, SiLU, float
// output); the plain loop only accumulates. Both count the nominal
// multiply-accumulates of the layer (output pixels x output channels x
// kernel taps x input channels).
//
// For each shape the two sides take turns in rounds, each a block of runs
// of about the same length timed in the calling thread's processor time;
// the medians and the median of the rounds' ratios are printed (no goal).
#include "nuvra_cnn/nuvra_cnn.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Shape
{
    const char *name;
    int width, height, inChannels, outChannels, kernel, stride;
};

const Shape kShapes[] = {
    {"stem_1x1_27to16_256x144", 256, 144, 27, 16, 1, 1},
    {"3x3s2_32to64_128x72", 128, 72, 32, 64, 3, 2},
    {"3x3_128to128_32x18", 32, 18, 128, 128, 3, 1},
    {"1x1_512to256_16x9", 16, 9, 512, 256, 1, 1},
};

struct Fixture
{
    DataBlob<int16_t> input;
    ConvolutionParam layer;
    int outW = 0;
    int outH = 0;
    int64_t macs = 0;
};

std::unique_ptr<Fixture> makeFixture(const Shape &s)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(-4096, 4096);
    auto f = std::make_unique<Fixture>();
    f->input.create(s.width, s.height, s.inChannels);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < s.inChannels; ++c)
                f->input.pixel(x, y)[c] = int16_t(value(rng));
    f->input.scale = {4096.0f};
    f->input.bias = {4096};
    f->layer.group_num = 1;
    f->layer.filters_per_group = s.outChannels;
    f->layer.stride = s.stride;
    f->layer.pad = s.kernel / 2;
    for (int o = 0; o < s.outChannels; ++o) {
        auto *filter = new DataBlob<int16_t>(s.kernel, s.kernel, s.inChannels);
        for (int y = 0; y < s.kernel; ++y)
            for (int x = 0; x < s.kernel; ++x)
                for (int c = 0; c < s.inChannels; ++c)
                    filter->pixel(x, y)[c] = int16_t(value(rng));
        filter->scale = {4096.0f};
        filter->bias = {value(rng)};
        f->layer.filters.push_back(filter);
    }
    f->outW = (s.width + 2 * f->layer.pad - s.kernel) / s.stride + 1;
    f->outH = (s.height + 2 * f->layer.pad - s.kernel) / s.stride + 1;
    f->macs = int64_t(f->outW) * f->outH * s.outChannels * s.kernel * s.kernel * s.inChannels;
    return f;
}

// The straightforward loop: every output value, every tap, every channel,
// with the window's bounds tested per tap. Compiled on its own: inlined
// into the side that calls it, it ran a third slower, which would move the
// reference figure by the compiler's choice.
[[gnu::noinline]] void plainConvolution(const Fixture &f, std::vector<int32_t> &out)
{
    const DataBlob<int16_t> &in = f.input;
    const int outC = int(f.layer.filters.size());
    const int stride = f.layer.stride;
    const int pad = f.layer.pad;
    for (int y = 0; y < f.outH; ++y) {
        for (int x = 0; x < f.outW; ++x) {
            for (int k = 0; k < outC; ++k) {
                const DataBlob<int16_t> &filter = *f.layer.filters[std::size_t(k)];
                uint32_t sum = uint32_t(filter.bias[0]) * uint32_t(in.bias[0]);
                for (int ky = 0; ky < filter.height; ++ky) {
                    for (int kx = 0; kx < filter.width; ++kx) {
                        const int ix = x * stride - pad + kx;
                        const int iy = y * stride - pad + ky;
                        if (ix < 0 || iy < 0 || ix >= in.width || iy >= in.height)
                            continue;
                        const int16_t *a = in.pixel(ix, iy);
                        const int16_t *b = filter.pixel(kx, ky);
                        for (int c = 0; c < in.channels; ++c)
                            sum += uint32_t(int32_t(a[c]) * int32_t(b[c]));
                    }
                }
                out[(std::size_t(y) * std::size_t(f.outW) + std::size_t(x)) * std::size_t(outC) + std::size_t(k)] =
                    int32_t(sum);
            }
        }
    }
}

constexpr int kRounds = 15;
// Processor time a side's block aims at.
constexpr double kBlockSeconds = 0.02;

// The runs of `run` that fill a block, from one timed run.
int runsPerBlock(const std::function<void()> &run)
{
    run();
    const double once = bench::timed(run);
    return std::max(1, int(kBlockSeconds / std::max(once, 1e-6)));
}

} // namespace

int main()
{
    bench::Goals goals;
    std::printf("medians of %d rounds per shape, multiply-accumulates per second of each side:\n", kRounds);
    for (const Shape &shape : kShapes) {
        const auto f = makeFixture(shape);
        DataBlob<float> out;
        std::vector<int32_t> sums(std::size_t(f->outW) * std::size_t(f->outH) * f->layer.filters.size());
        const std::function<void()> library = [&] {
            convolutionInt16WithActivation(f->input, f->layer, out, ACTIVATE_FUNC_SILU, nullptr);
            benchmark::DoNotOptimize(out.data);
        };
        const std::function<void()> plain = [&] {
            plainConvolution(*f, sums);
            benchmark::DoNotOptimize(sums.data());
            benchmark::ClobberMemory();
        };
        const int libraryRuns = runsPerBlock(library);
        const int plainRuns = runsPerBlock(plain);
        const auto block = [](const std::function<void()> &run, int runs) -> bench::TimedBlock {
            return [&run, runs] {
                return bench::timed([&] {
                           for (int i = 0; i < runs; ++i)
                               run();
                       })
                    / runs;
            };
        };
        const std::vector<std::vector<double>> times
            = bench::inTurns({block(library, libraryRuns), block(plain, plainRuns)}, kRounds);
        const double libraryRate = double(f->macs) / bench::median(times[0]);
        const double plainRate = double(f->macs) / bench::median(times[1]);
        std::printf("  %-24s library %6.2f G/s, plain loop %5.2f G/s; library / plain loop %.2fx\n", shape.name,
                    libraryRate / 1e9, plainRate / 1e9, bench::medianRatio(times[1], times[0]));
    }
    return goals.finish();
}
