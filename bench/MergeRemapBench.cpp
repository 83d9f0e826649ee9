// Perspective correction per frame: the merge remap task on a 1920 x 1080
// I420 frame with the desk-view table (every pixel remapped), next to a plain
// memcpy of the same frame, the floor for any pass over it. One thread.
// Reported only, with no goal.
//
// The two take turns in rounds, each a block of frames timed in the calling
// thread's processor time, in an order that rotates; each figure is the
// median over the rounds, the comparison the median of the rounds' ratios.
#include "convex_quad_to_rect_perspective_api.h"
#include "remap_image/merge_remap_image.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3 / 2;
constexpr int kFramesPerBlock = 8;
constexpr int kRounds = 31;

std::vector<uint8_t> testFrame()
{
    std::vector<uint8_t> frame(kFrameBytes);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 7 + (i >> 11));
    return frame;
}

} // namespace

int main()
{
    MergeRemapTask *task = nullptr;
    if (merge_remap_task_create(kWidth, kHeight, 0, -1, 0x101010, &task) != 0
        || pitch_quad_perspective_task_mmap_update(task, 70.0f, 45.0f, kWidth, kHeight, kWidth, kHeight) != 0) {
        std::printf("measurement failed: the merge remap task could not be set up\n");
        merge_remap_task_destroy(&task);
        return 1;
    }
    std::vector<uint8_t> src = testFrame(), remapped(kFrameBytes), copied(kFrameBytes);
    ImagePlanes s{{src.data(), nullptr, nullptr}}, d{{remapped.data(), nullptr, nullptr}};
    const std::vector<bench::TimedBlock> sides{
        [&] {
            return bench::timed([&] {
                for (int i = 0; i < kFramesPerBlock; ++i) {
                    merge_remap_image_task_run(task, &d, &s);
                    benchmark::DoNotOptimize(remapped.data());
                    benchmark::ClobberMemory();
                }
            });
        },
        [&] {
            return bench::timed([&] {
                for (int i = 0; i < kFramesPerBlock; ++i) {
                    std::memcpy(copied.data(), src.data(), kFrameBytes);
                    benchmark::DoNotOptimize(copied.data());
                    benchmark::ClobberMemory();
                }
            });
        }};
    bench::inTurns(sides, 2);
    const std::vector<std::vector<double>> times = bench::inTurns(sides, kRounds);
    merge_remap_task_destroy(&task);
    const char *const names[] = {"merge remap, I420 1080p", "memcpy of the frame"};
    std::printf("%d frames per block, medians of %d rounds, per frame:\n", kFramesPerBlock, kRounds);
    for (std::size_t side = 0; side < times.size(); ++side) {
        const double perFrame = bench::median(times[side]) / kFramesPerBlock;
        std::printf("  %-24s %7.3f ms, %7.1f fps\n", names[side], perFrame * 1e3, 1.0 / perFrame);
    }
    std::printf("  merge remap / memcpy: %.1fx\n", bench::medianRatio(times[0], times[1]));
    return 0;
}
