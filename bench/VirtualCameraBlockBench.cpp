// One canvas frame written into the virtual camera's block and read out as
// the filter does for a mode of the canvas's size and format, next to the
// floor of that exchange: two plain copies of the same bytes (in and out).
#include "SharedMemoryReader.h"
#include "SharedMemoryWriter.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void BM_VirtualCameraBlockRoundTrip(benchmark::State &state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3 / 2;

    const std::string name = "tavro-bench-block-" + std::to_string(::getpid());
    ::setenv(vx::kVirtualCameraMemoryNameVariable, name.c_str(), 1);
    vx::SharedMemoryWriter writer;
    vx::SharedMemoryReader reader;
    if (!writer.open() || !reader.open()) {
        state.SkipWithError("the block cannot be opened");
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

    using Clock = std::chrono::steady_clock;
    Clock::duration block{};
    Clock::duration floor{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool written = writer.writeFrame(frame);
        const bool delivered = reader.deliver(sample.data(), sample.size(), {width, height}, 0);
        const auto middleTime = Clock::now();
        std::memcpy(middle.data(), canvas.data(), bytes);
        benchmark::ClobberMemory();
        std::memcpy(sample.data(), middle.data(), bytes);
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        if (!written || !delivered) {
            state.SkipWithError("a frame did not cross the block");
            break;
        }
        block += middleTime - start;
        floor += end - middleTime;
        state.SetIterationTime(std::chrono::duration<double>(middleTime - start).count());
    }
    if (floor.count() > 0) {
        state.counters["floor_us"]
            = std::chrono::duration<double, std::micro>(floor).count() / static_cast<double>(state.iterations());
        state.counters["ratio"] = std::chrono::duration<double>(block) / std::chrono::duration<double>(floor);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));

    av_frame_free(&frame);
    writer.close();
    reader.close();
    ::shm_unlink(vx::VirtualCameraMemoryName().c_str());
    ::unsetenv(vx::kVirtualCameraMemoryNameVariable);
}

BENCHMARK(BM_VirtualCameraBlockRoundTrip)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

// Goal: the block's round trip within 1.5 times two plain copies.
int main(int argc, char **argv)
{
    return bench::runWithCounterGoals(
        argc, argv,
        {{"BM_VirtualCameraBlockRoundTrip/1920/1080", "ratio", "1080p through the block / two plain copies", 1.5},
         {"BM_VirtualCameraBlockRoundTrip/3840/2160", "ratio", "4K through the block / two plain copies", 1.5}});
}
