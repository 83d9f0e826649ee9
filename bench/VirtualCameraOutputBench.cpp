// Per 1080p and 4K canvas frame, the road from canvas capture to the
// virtual camera's frame block: capture's pool copy and fan-out, the
// output's stream hand-off to its consumer thread and its writeFrame into
// the block; next to writeFrame alone of the same frame in the same run
// (the write side of tavro_bench_vcam_block). The ratio of the two says what
// the road adds to the one copy into the block. Two copies and a consumer
// wake-up are the design's floor: the goal is at most 3.0 at 1080p.
//
// A batch of 1 times each frame alone, from the engine's callback until it
// is whole in the block (latency, including the consumer thread's wake-up);
// a batch of 8 hands eight frames over back to back and waits for the last,
// so capture and output overlap as they do at the canvas's frame rate
// (cost per frame in a running stream).
#include "app/code/controller/media/SharedMemoryWriter.h"
#include "app/code/controller/media/WinVirtualCamera.h"
#include "CanvasCaptureBenchAccess.h"
#include "FramePoolManager.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>
#include <obs.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

struct WinVirtualCameraTestAccess
{
    static std::unique_ptr<WinVirtualCamera> create() { return std::unique_ptr<WinVirtualCamera>(new WinVirtualCamera); }
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalRatio1080p = 3.0;

AVFrame *packedI420(int width, int height)
{
    AVFrame *frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 1);
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], 0x40 + plane,
                    std::size_t(frame->linesize[plane]) * std::size_t(plane ? height / 2 : height));
    return frame;
}

// The block as a reader maps it, to see when a frame has landed.
class BlockWatch
{
public:
    BlockWatch()
    {
        const int fd = ::shm_open(vx::VirtualCameraMemoryName().c_str(), O_RDONLY, 0);
        if (fd < 0)
            return;
        void *view = ::mmap(nullptr, vx::kVirtualCameraMemorySize, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (view != MAP_FAILED)
            memory_ = static_cast<const vx::VirtualCameraMemory *>(view);
    }
    ~BlockWatch()
    {
        if (memory_)
            ::munmap(const_cast<vx::VirtualCameraMemory *>(memory_), vx::kVirtualCameraMemorySize);
    }
    bool valid() const { return memory_ != nullptr; }
    // Whether the frame whose first byte is `marker` is complete in the block.
    bool holds(std::uint8_t marker) const
    {
        return __atomic_load_n(&memory_->frame.data[0], __ATOMIC_ACQUIRE) == marker
            && vx::LoadFlag(memory_->readable);
    }

private:
    const vx::VirtualCameraMemory *memory_ = nullptr;
};

void BM_CanvasToVirtualCamera(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const int batch = int(state.range(2));
    const std::string name = "tavro-bench-output-" + std::to_string(::getpid());
    ::setenv(vx::kVirtualCameraMemoryNameVariable, name.c_str(), 1);

    AVFrame *canvas = packedI420(width, height);
    video_data engineFrame = {};
    for (int plane = 0; plane < 3; ++plane) {
        engineFrame.data[plane] = canvas->data[plane];
        engineFrame.linesize[plane] = std::uint32_t(canvas->linesize[plane]);
    }

    {
        const std::unique_ptr<WinVirtualCamera> camera = WinVirtualCameraTestAccess::create();
        camera->setCurResolution({width, height});
        camera->setFps(30);
        camera->startWork();
        CanvasCapture capture;
        capture.insertVideoSender(camera->getVideoReceiver());
        CanvasCaptureTestAccess::pretendStarted(capture, width, height);
        // The same block, for the copy alone.
        vx::SharedMemoryWriter floorWriter;
        BlockWatch block;
        if (!floorWriter.open() || !block.valid()) {
            state.SkipWithError("the block cannot be opened");
        } else {
            std::uint64_t timestamp = 1'000'000'000;
            std::uint8_t marker = 0;
            auto passFrames = [&](int count) -> bool {
                for (int i = 0; i < count; ++i) {
                    marker = std::uint8_t(marker % 250 + 1);
                    canvas->data[0][0] = marker;
                    engineFrame.timestamp = (timestamp += 33'333'333);
                    CanvasCaptureTestAccess::rawVideo(capture, &engineFrame);
                }
                const auto deadline = Clock::now() + std::chrono::seconds(5);
                while (!block.holds(marker)) {
                    if (Clock::now() > deadline)
                        return false;
                }
                return true;
            };
            // Every pool buffer and every page of the block touched once.
            for (int i = 0; i < 2 * FramePoolManager::kCapacity; ++i)
                passFrames(1);

            Clock::duration road{};
            Clock::duration floor{};
            for (auto _ : state) {
                const auto start = Clock::now();
                const bool arrived = passFrames(batch);
                const auto middle = Clock::now();
                bool written = true;
                for (int i = 0; i < batch; ++i)
                    written = floorWriter.writeFrame(canvas) && written;
                const auto end = Clock::now();
                if (!arrived || !written) {
                    state.SkipWithError("a frame did not reach the block");
                    break;
                }
                road += middle - start;
                floor += end - middle;
                // Per frame.
                state.SetIterationTime(std::chrono::duration<double>(middle - start).count() / batch);
            }
            if (floor.count() > 0) {
                state.counters["write_us"]
                    = std::chrono::duration<double, std::micro>(floor).count() / double(state.iterations() * batch);
                state.counters["ratio"] = std::chrono::duration<double>(road) / std::chrono::duration<double>(floor);
            }
        }
        CanvasCaptureTestAccess::pretendStopped(capture);
        capture.removeVideoSender(camera->getVideoReceiver());
        camera->stopWork();
        floorWriter.close();
    }
    ::shm_unlink(vx::VirtualCameraMemoryName().c_str());
    ::unsetenv(vx::kVirtualCameraMemoryNameVariable);
    av_frame_free(&canvas);
}

BENCHMARK(BM_CanvasToVirtualCamera)
    ->ArgNames({"width", "height", "batch"})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Args({1920, 1080, 8})
    ->Args({3840, 2160, 8})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type >= QtWarningMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    return bench::runWithCounterGoals(argc, argv,
                                      {{"BM_CanvasToVirtualCamera/width:1920/height:1080/batch:1", "ratio",
                                        "1080p, batch 1: canvas to block / writeFrame", kGoalRatio1080p},
                                       {"BM_CanvasToVirtualCamera/width:1920/height:1080/batch:8", "ratio",
                                        "1080p, batch 8: canvas to block / writeFrame", kGoalRatio1080p}});
}
