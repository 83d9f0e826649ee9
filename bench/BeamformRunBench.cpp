// One beamforming run over 8 lines of 12000 samples (3 analysis frames),
// against the bare FFTW work such a run needs: per frame 8 forward and 7
// inverse real transforms of 16384 points, on the same buffers. Both run on
// the calling thread.
//
// The two sides take turns in rounds, each a block of runs timed in the
// calling thread's processor time, and the median of the rounds' ratios is
// judged: a disturbed stretch of the machine meets both sides of a round.

#include "app/code/controller/media/AudioMix/beamform/Beamformer.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kLines = 8;
constexpr int kLength = 12000;
constexpr int kFrames = 3;
constexpr int kPoints = 16384;

constexpr int kRounds = 51;
constexpr int kRunsPerBlock = 4;

} // namespace

// Goal: a run at most 3 times the bare transforms it needs.
int main()
{
    bench::Goals goals;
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

    const std::vector<bench::TimedBlock> sides{
        [&] {
            return bench::timed([&] {
                for (int run = 0; run < kRunsPerBlock; ++run) {
                    beamform::BeamformIo io(pointers, 48000, kLength);
                    beamform::runBeamformer(io);
                    benchmark::DoNotOptimize(io.output().data());
                }
            });
        },
        [&] {
            return bench::timed([&] {
                for (int run = 0; run < kRunsPerBlock; ++run) {
                    for (int f = 0; f < kFrames; ++f) {
                        for (int l = 0; l < kLines; ++l)
                            fftwf_execute_dft_r2c(forward, real, bins);
                        for (int l = 1; l < kLines; ++l)
                            fftwf_execute_dft_c2r(inverse, bins, real);
                    }
                    benchmark::ClobberMemory();
                }
            });
        }};
    // Warms both sides up.
    bench::inTurns(sides, 2);
    const std::vector<std::vector<double>> times = bench::inTurns(sides, kRounds);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(real);
    fftwf_free(bins);

    const double runMs = bench::median(times[0]) / kRunsPerBlock * 1e3;
    const double bareMs = bench::median(times[1]) / kRunsPerBlock * 1e3;
    // The mixer warns about runs over 100 ms.
    std::printf("medians of %d rounds of %d runs per side, processor time per run: beamforming run %.2f ms (%.1f %% "
                "of the mixer's 100 ms budget), bare transforms %.2f ms\n",
                kRounds, kRunsPerBlock, runMs, runMs, bareMs);
    goals.atMost("beamforming run / bare transforms", bench::medianRatio(times[0], times[1]), 3.0);
    return goals.finish();
}
