// Perspective correction per frame: the merge remap task on a 1920 x 1080
// I420 frame with the desk-view table (every pixel remapped), next to a plain
// memcpy of the same frame, the floor for any pass over it. One thread.
#include "convex_quad_to_rect_perspective_api.h"
#include "remap_image/merge_remap_image.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3 / 2;

std::vector<uint8_t> testFrame()
{
    std::vector<uint8_t> frame(kFrameBytes);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 7 + (i >> 11));
    return frame;
}

void BM_MergeRemapI420_1080p(benchmark::State &state)
{
    MergeRemapTask *task = nullptr;
    if (merge_remap_task_create(kWidth, kHeight, 0, -1, 0x101010, &task) != 0
        || pitch_quad_perspective_task_mmap_update(task, 70.0f, 45.0f, kWidth, kHeight, kWidth,
                                                   kHeight)
               != 0) {
        state.SkipWithError("task set-up failed");
        merge_remap_task_destroy(&task);
        return;
    }
    std::vector<uint8_t> src = testFrame(), dst(kFrameBytes);
    ImagePlanes s{{src.data(), nullptr, nullptr}}, d{{dst.data(), nullptr, nullptr}};
    for (auto _ : state) {
        merge_remap_image_task_run(task, &d, &s);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    merge_remap_task_destroy(&task);
}

void BM_MemcpyFrame_1080p(benchmark::State &state)
{
    std::vector<uint8_t> src = testFrame(), dst(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kFrameBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MergeRemapI420_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame_1080p)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithCounterGoals(argc, argv, {});
}
