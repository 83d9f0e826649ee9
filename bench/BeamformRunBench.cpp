// One beamforming run over 8 lines of 12000 samples (3 analysis frames),
// against the bare FFTW work such a run needs: per frame 8 forward and 7
// inverse real transforms of 16384 points, on the same buffers.

#include "app/code/controller/media/AudioMix/beamform/Beamformer.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kLines = 8;
constexpr int kLength = 12000;
constexpr int kFrames = 3;
constexpr int kPoints = 16384;

void BM_BeamformRun(benchmark::State &state)
{
    // A noise source heard by every line with its own delay and some noise.
    std::mt19937 generator(99u);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> source(kLength + 200);
    for (float &sample : source)
        sample = dist(generator);
    std::vector<std::vector<float>> lines(kLines, std::vector<float>(kLength));
    for (int l = 0; l < kLines; ++l)
        for (int t = 0; t < kLength; ++t)
            lines[std::size_t(l)][std::size_t(t)] = source[std::size_t(t + 100 - 3 * l)] + 0.1f * dist(generator);
    std::vector<beamform::ChannelRecord> records;
    for (const auto &line : lines)
        records.push_back({line.data(), line.size()});
    std::vector<const beamform::ChannelRecord *> pointers;
    for (const auto &record : records)
        pointers.push_back(&record);

    float *real = fftwf_alloc_real(kPoints);
    fftwf_complex *bins = fftwf_alloc_complex(kPoints / 2 + 1);
    const fftwf_plan forward = fftwf_plan_dft_r2c_1d(kPoints, real, bins, FFTW_ESTIMATE);
    const fftwf_plan inverse = fftwf_plan_dft_c2r_1d(kPoints, bins, real, FFTW_ESTIMATE);
    for (int k = 0; k < kPoints; ++k)
        real[k] = k < kLength ? lines[0][std::size_t(k)] : 0.0f;

    // Warm both sides up.
    {
        beamform::BeamformIo io(pointers, 48000, kLength);
        beamform::runBeamformer(io);
    }

    using Clock = std::chrono::steady_clock;
    Clock::duration runs{};
    Clock::duration bare{};
    for (auto _ : state) {
        const auto start = Clock::now();
        beamform::BeamformIo io(pointers, 48000, kLength);
        beamform::runBeamformer(io);
        benchmark::DoNotOptimize(io.output().data());
        const auto middle = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            for (int l = 0; l < kLines; ++l)
                fftwf_execute_dft_r2c(forward, real, bins);
            for (int l = 1; l < kLines; ++l)
                fftwf_execute_dft_c2r(inverse, bins, real);
        }
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        runs += middle - start;
        bare += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(real);
    fftwf_free(bins);

    const double iterations = static_cast<double>(state.iterations());
    const double runMs = std::chrono::duration<double, std::milli>(runs).count() / iterations;
    const double bareMs = std::chrono::duration<double, std::milli>(bare).count() / iterations;
    state.counters["run_ms"] = runMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["ratio"] = runMs / bareMs;
    // The mixer warns about runs over 100 ms.
    state.counters["budget_share"] = runMs / 100.0;
}

BENCHMARK(BM_BeamformRun)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// Goal: a run at most 3 times the bare transforms it needs.
int main(int argc, char **argv)
{
    return bench::runWithCounterGoals(
        argc, argv, {{"BM_BeamformRun", "ratio", "beamforming run / bare transforms", 3.0}});
}
