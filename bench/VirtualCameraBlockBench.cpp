// One canvas frame written into the virtual camera's block and read out as
// the filter does for a mode of the canvas's size and format, next to the
// floor of that exchange: two plain copies of the same bytes (in and out).
// Writer and reader both run on the calling thread.
//
// The two sides take turns in rounds, each a block of frames timed in the
// calling thread's processor time, and the median of the rounds' ratios is
// judged: a disturbed stretch of the machine meets both sides of a round.
#include "SharedMemoryReader.h"
#include "SharedMemoryWriter.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kRounds = 101;
// Bytes of frames in a side's block.
constexpr std::size_t kBlockBytes = 24u << 20;

// One size through both sides, judged in `goals`.
void measure(bench::Goals &goals, int width, int height, const std::string &what)
{
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3 / 2;
    const int frames = int(std::max<std::size_t>(1, kBlockBytes / bytes));

    const std::string name = "tavro-bench-block-" + std::to_string(::getpid());
    ::setenv(vx::kVirtualCameraMemoryNameVariable, name.c_str(), 1);
    vx::SharedMemoryWriter writer;
    vx::SharedMemoryReader reader;
    if (!writer.open() || !reader.open()) {
        goals.failed(what + ": the block cannot be opened");
        ::unsetenv(vx::kVirtualCameraMemoryNameVariable);
        return;
    }

    // The canvas frame: packed planes, as canvas capture hands them over.
    std::vector<std::uint8_t> canvas(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        canvas[i] = static_cast<std::uint8_t>(i * 7);
    AVFrame *frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = 0;
    frame->data[0] = canvas.data();
    frame->data[1] = canvas.data() + static_cast<std::size_t>(width) * height;
    frame->data[2] = frame->data[1] + static_cast<std::size_t>(width / 2) * (height / 2);
    frame->linesize[0] = width;
    frame->linesize[1] = frame->linesize[2] = width / 2;

    std::vector<std::uint8_t> sample(bytes);
    std::vector<std::uint8_t> middle(bytes);
    // Touch every page once so that neither side pays for first faults.
    writer.writeFrame(frame);
    reader.deliver(sample.data(), sample.size(), {width, height}, 0);
    std::memset(middle.data(), 1, middle.size());

    const std::vector<bench::TimedBlock> sides{
        [&] {
            bool crossed = true;
            const double time = bench::timed([&] {
                for (int i = 0; i < frames; ++i) {
                    crossed = writer.writeFrame(frame) && crossed;
                    crossed = reader.deliver(sample.data(), sample.size(), {width, height}, 0) && crossed;
                }
            });
            return crossed ? time : -1.0;
        },
        [&] {
            return bench::timed([&] {
                for (int i = 0; i < frames; ++i) {
                    std::memcpy(middle.data(), canvas.data(), bytes);
                    benchmark::ClobberMemory();
                    std::memcpy(sample.data(), middle.data(), bytes);
                    benchmark::ClobberMemory();
                }
            });
        }};
    // Warms the caches and the clock's frequency.
    bench::inTurns(sides, 2);
    const std::vector<std::vector<double>> times = bench::inTurns(sides, kRounds);

    av_frame_free(&frame);
    writer.close();
    reader.close();
    ::shm_unlink(vx::VirtualCameraMemoryName().c_str());
    ::unsetenv(vx::kVirtualCameraMemoryNameVariable);

    if (times.empty()) {
        goals.failed(what + ": a frame did not cross the block");
        return;
    }
    const double blockUs = bench::median(times[0]) / frames * 1e6;
    const double floorUs = bench::median(times[1]) / frames * 1e6;
    std::printf("%dx%d, medians of %d rounds of %d frames per side, processor time per frame: through the block "
                "%.0f us (%.2f GB/s), two plain copies %.0f us\n",
                width, height, kRounds, frames, blockUs, double(bytes) / blockUs / 1e3, floorUs);
    goals.atMost(what, bench::medianRatio(times[0], times[1]), 1.5);
}

} // namespace

// Goal: the block's round trip within 1.5 times two plain copies.
int main()
{
    bench::Goals goals;
    measure(goals, 1920, 1080, "1080p through the block / two plain copies");
    measure(goals, 3840, 2160, "4K through the block / two plain copies");
    return goals.finish();
}
