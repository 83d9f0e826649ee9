// MJPEG camera frames decoded into frame-pool frames by the capture's turbo
// path (lend a pool frame, check the header, decode into its planes, give it
// back), next to a bare tjDecompressToYUVPlanes of the same frames into
// planes of the same layout, timed in the same run.
#include "FramePoolManager.h"
#include "TjpgDecoder.h"
#include "ffmpeg_compat.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <turbojpeg.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using Jpeg = std::vector<unsigned char>;

// A camera-like picture: smooth gradients, edges and fine texture, so that
// the entropy decoder has realistic work.
std::vector<Jpeg> cameraFrames(int width, int height, int count)
{
    std::vector<unsigned char> y(static_cast<std::size_t>(width) * height);
    std::vector<unsigned char> u(static_cast<std::size_t>(width / 2) * (height / 2));
    std::vector<unsigned char> v(u.size());
    tjhandle handle = tjInitCompress();
    std::vector<Jpeg> frames;
    std::uint32_t noise = 12345;
    for (int n = 0; n < count; ++n) {
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                noise = noise * 1664525u + 1013904223u;
                const int edge = ((col + n * 16) / 96 + row / 96) % 2 ? 40 : 0;
                y[static_cast<std::size_t>(row) * width + col] =
                    static_cast<unsigned char>(40 + (col * 120) / width + (row * 60) / height + edge + (noise >> 29));
            }
        for (int row = 0; row < height / 2; ++row)
            for (int col = 0; col < width / 2; ++col) {
                u[static_cast<std::size_t>(row) * (width / 2) + col] = static_cast<unsigned char>(100 + col % 40);
                v[static_cast<std::size_t>(row) * (width / 2) + col] = static_cast<unsigned char>(140 - row % 30);
            }
        const unsigned char *planes[3] = {y.data(), u.data(), v.data()};
        int strides[3] = {width, width / 2, width / 2};
        unsigned char *out = nullptr;
        unsigned long size = 0;
        if (tjCompressFromYUVPlanes(handle, planes, width, strides, height, TJSAMP_420, &out, &size, 85, 0) == 0)
            frames.emplace_back(out, out + size);
        tjFree(out);
    }
    tjDestroy(handle);
    return frames;
}

void BM_MjpegIntoPoolFrames(benchmark::State &state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::vector<Jpeg> frames = cameraFrames(width, height, 8);
    if (frames.size() != 8) {
        state.SkipWithError("the frames could not be compressed");
        return;
    }
    FramePoolManager *pool = FramePoolManager::getInstance();
    constexpr unsigned kCamera = 1;
    TjpgDecoder decoder({});

    // The bare decoder writes into planes laid out as the pool's.
    std::vector<unsigned char> bare(static_cast<std::size_t>(3840) * 3840 * 3 / 2);
    unsigned char *barePlanes[3] = {bare.data(), bare.data() + 3840 * 3840, bare.data() + 3840 * 3840 + 1920 * 1920};
    int bareStrides[3] = {width, width / 2, width / 2};
    tjhandle handle = tjInitDecompress();

    // Warm both sides up: every pool buffer and the bare planes touched once.
    for (int i = 0; i < FramePoolManager::kCapacity; ++i) {
        AVFrame *frame = pool->getFrame(kCamera, width, height);
        decoder.decode(frames[0].data(), frames[0].size(), frame, width, height);
        pool->returnFrame(kCamera, frame);
    }
    tjDecompressToYUVPlanes(handle, frames[0].data(), frames[0].size(), barePlanes, width, bareStrides, height, 0);

    using Clock = std::chrono::steady_clock;
    Clock::duration pooled{};
    Clock::duration plain{};
    std::size_t n = 0;
    bool ok = true;
    for (auto _ : state) {
        const Jpeg &jpeg = frames[n++ % frames.size()];
        const auto start = Clock::now();
        AVFrame *frame = pool->getFrame(kCamera, width, height);
        ok = ok && frame && decoder.decode(jpeg.data(), jpeg.size(), frame, width, height);
        pool->returnFrame(kCamera, frame);
        const auto middle = Clock::now();
        ok = ok && tjDecompressToYUVPlanes(handle, jpeg.data(), jpeg.size(), barePlanes, width, bareStrides, height,
                                           0) == 0;
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        pooled += middle - start;
        plain += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    tjDestroy(handle);
    if (!ok) {
        state.SkipWithError("a frame did not decode");
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double pooledFps = iterations / std::chrono::duration<double>(pooled).count();
    const double bareFps = iterations / std::chrono::duration<double>(plain).count();
    state.counters["pool_fps"] = pooledFps;
    state.counters["bare_fps"] = bareFps;
    state.counters["ratio"] = pooledFps / bareFps;
}

BENCHMARK(BM_MjpegIntoPoolFrames)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// Goal: decoding into pool frames at least 90 % of the bare decoder's rate.
int main(int argc, char **argv)
{
    return bench::runWithCounterGoals(
        argc, argv,
        {{"BM_MjpegIntoPoolFrames/1920/1080", "ratio", "1080p into pool frames / bare decoder, frames per second", 0.9,
          true},
         {"BM_MjpegIntoPoolFrames/3840/2160", "ratio", "4K into pool frames / bare decoder, frames per second", 0.9,
          true}});
}
