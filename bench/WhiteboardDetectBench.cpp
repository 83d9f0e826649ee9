// One whiteboard detection at 512 x 288 on one core with a synthetic model,
// against the same 81 convolution layer steps alone on ready inputs of the
// same shapes. Both print milliseconds per run and the nominal
// multiply-accumulate rate, and the ratio of the two is judged.
//
// The two sides take turns in rounds, each a block of runs timed in the
// calling thread's processor time, and the median of the rounds' ratios is
// judged: a disturbed stretch of the machine meets both sides of a round.
#include "nuvra_cnn/nuvra_cnn.h"
#include "support/WhiteboardModel.h"
#include "whiteboard_kpts_detect/whiteboard_kpts_detect_network.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 288;
constexpr int kAnchors = 64 * 36 + 32 * 18 + 16 * 9;

// Each layer's input as a fraction of the network input (its grid step),
// in layer order; 0 marks the distance projection, whose input is the
// A x 4 map of distributions.
constexpr int kInputStep[wbdetect::kModelLayers] = {
    2,  2,  4,  4,  4,  4,  4,  4,  8,  8,  8,  8,  8,  8,  8,  8,  16, 16, 16, 16, 16, //
    16, 16, 16, 32, 32, 32, 32, 32, 32, 32, 16, 16, 16, 16, 16, 8,  8,  8,  8,  8,  8,  //
    16, 16, 16, 16, 16, 16, 32, 32, 32, 32, 32, 0,  8,  8,  8,  16, 16, 16, 32, 32, 32, //
    8,  8,  8,  16, 16, 16, 32, 32, 32, 8,  8,  8,  16, 16, 16, 32, 32, 32,
};

struct Setup
{
    bool ready = false;
    std::vector<uint8_t> image;
    std::vector<DataBlob<int16_t>> inputs;
    int64_t macs = 0;
};

const Setup &setup()
{
    static const Setup s = [] {
        Setup r;
        const std::filesystem::path model = std::filesystem::temp_directory_path()
            / ("whiteboard_bench_" + std::to_string(::getpid()) + ".model");
        if (!whiteboard_test::writeSyntheticModel(model.string(), 1))
            return r;
        whiteboard_detect_yolov8_set_model_path(model.c_str());
        whiteboard_detect_yolov8_model_init();
        std::filesystem::remove(model);
        if (!wbdetect::model_ready())
            return r;
        r.image = whiteboard_test::boardScene(kWidth, kHeight);

        std::mt19937 rng(3);
        std::uniform_int_distribution<int> value(-4096, 4096);
        const ConvolutionParam *layers = wbdetect::model_layers();
        for (int i = 0; i < wbdetect::kModelLayers; ++i) {
            const DataBlob<int16_t> &filter = *layers[i].filters[0];
            const int step = kInputStep[i];
            const int w = step == 0 ? kAnchors : kWidth / step;
            const int h = step == 0 ? 4 : (kHeight + step - 1) / step;
            DataBlob<int16_t> in(w, h, filter.channels);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < filter.channels; ++c)
                        in.pixel(x, y)[c] = int16_t(value(rng));
            in.scale = {4096.0f};
            in.bias = {4096};
            const int outW = layers[i].stride == 2 ? (w + 1) / 2 : w;
            const int outH = layers[i].stride == 2 ? (h + 1) / 2 : h;
            r.macs += int64_t(outW) * outH * int64_t(layers[i].filters.size()) * filter.width * filter.height
                * filter.channels;
            r.inputs.push_back(std::move(in));
        }
        r.ready = true;
        return r;
    }();
    return s;
}

// Rounds of the two sides, each side's block one run (about 70 ms).
constexpr int kRounds = 31;

double detectionBlock(const Setup &s, wbdetect::DetectHeadState &head)
{
    WhiteboardDetectResult result{};
    return bench::timed([&] {
        wbdetect::whiteboard_detect_yolov8_inference(s.image.data(), head, &result, kWidth, kHeight, kWidth * 3);
        benchmark::DoNotOptimize(result.count);
    });
}

double convolutionsBlock(const Setup &s, DataBlob<float> &out)
{
    const ConvolutionParam *layers = wbdetect::model_layers();
    return bench::timed([&] {
        for (int i = 0; i < wbdetect::kModelLayers; ++i) {
            const bool linear = i == wbdetect::kDistanceLayer || (i > wbdetect::kDistanceLayer && (i - 53) % 3 == 0);
            convolutionInt16WithActivation(s.inputs[std::size_t(i)], layers[i], out,
                                           linear ? ACTIVATE_FUNC_NONE : ACTIVATE_FUNC_SILU, nullptr);
            benchmark::DoNotOptimize(out.data);
        }
    });
}

} // namespace

// Goal: a detection at most 1.3 times its convolutions alone, in processor
// time per run.
int main()
{
    bench::Goals goals;
    const char *what = "detection / convolutions alone";
    const Setup &s = setup();
    if (!s.ready) {
        goals.failed(std::string(what) + ": no synthetic model");
        return goals.finish();
    }
    wbdetect::DetectHeadState head(1, {4, 3}, {64, 128, 256}, wbdetect::model_layers() + wbdetect::kDistanceLayer);
    DataBlob<float> out;
    const std::vector<bench::TimedBlock> sides{[&] { return detectionBlock(s, head); },
                                               [&] { return convolutionsBlock(s, out); }};
    // Warms the caches, the allocator and the clock's frequency.
    bench::inTurns(sides, 2);
    const std::vector<std::vector<double>> times = bench::inTurns(sides, kRounds);
    const char *names[] = {"detection", "convolutions alone"};
    std::printf("medians of %d rounds of one run per side, processor time per run:\n", kRounds);
    for (std::size_t side = 0; side < times.size(); ++side) {
        const double perRun = bench::median(times[side]);
        std::printf("  %-20s %7.2f ms, %6.2f G multiply-accumulates per second\n", names[side], perRun * 1e3,
                    double(s.macs) / perRun / 1e9);
    }
    goals.atMost(what, bench::medianRatio(times[0], times[1]), 1.3);
    return goals.finish();
}
