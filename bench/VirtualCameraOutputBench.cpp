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
//
// The road crosses threads and includes a wake-up, so both sides are timed
// in wall time. They take turns in rounds of one batch each, the road
// first, and the median of the rounds' ratios is judged: a disturbed
// stretch of the machine meets both sides of a round.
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
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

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

// Frames per side and round; each side hands over one batch per round.
constexpr int kFrames = 408;

double wallSeconds()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// One size and batch through both sides; the rounds' times by side (the
// road's, writeFrame's), empty when a frame did not reach the block or the
// block could not be opened.
std::vector<std::vector<double>> measure(int width, int height, int batch)
{
    const std::string name = "tavro-bench-output-" + std::to_string(::getpid());
    ::setenv(vx::kVirtualCameraMemoryNameVariable, name.c_str(), 1);

    AVFrame *canvas = packedI420(width, height);
    video_data engineFrame = {};
    for (int plane = 0; plane < 3; ++plane) {
        engineFrame.data[plane] = canvas->data[plane];
        engineFrame.linesize[plane] = std::uint32_t(canvas->linesize[plane]);
    }

    std::vector<std::vector<double>> times;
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
        if (floorWriter.open() && block.valid()) {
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

            const std::vector<bench::TimedBlock> sides{
                [&] {
                    bool arrived = true;
                    const double time = bench::timed(
                        [&] {
                            arrived = passFrames(batch);
                        },
                        wallSeconds);
                    return arrived ? time : -1.0;
                },
                [&] {
                    bool written = true;
                    const double time = bench::timed(
                        [&] {
                            for (int i = 0; i < batch; ++i)
                                written = floorWriter.writeFrame(canvas) && written;
                        },
                        wallSeconds);
                    return written ? time : -1.0;
                }};
            // The road always first, the copy alone after it: in a rotating
            // order a road would follow the round before's road at once and
            // meet that batch's hand-over still ending on the output thread,
            // which frames a canvas tick apart never do. Rounds of one batch
            // each keep both sides of a round under the same load.
            times.assign(sides.size(), {});
            for (int round = 0; round < kFrames / batch; ++round) {
                const double road = sides[0]();
                const double floor = sides[1]();
                if (road < 0 || floor < 0) {
                    times.clear();
                    break;
                }
                times[0].push_back(road);
                times[1].push_back(floor);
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
    return times;
}

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type >= QtWarningMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

// Goal: at 1080p, the road at most 3 times writeFrame alone, both batches;
// 4K is printed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    bench::Goals goals;
    for (const int batch : {1, 8}) {
        for (const auto &[width, height, label] : {std::tuple{1920, 1080, "1080p"}, std::tuple{3840, 2160, "4K"}}) {
            const std::string what
                = std::string(label) + ", batch " + std::to_string(batch) + ": canvas to block / writeFrame";
            const std::vector<std::vector<double>> times = measure(width, height, batch);
            if (times.empty()) {
                goals.failed(what + ": the block cannot be opened or a frame did not reach it");
                continue;
            }
            const double ratio = bench::medianRatio(times[0], times[1]);
            std::printf("%s, batch %d, medians of %d rounds of a batch of %d frames per side, wall time per frame: canvas to "
                        "block %.0f us, writeFrame %.0f us\n",
                        label, batch, kFrames / batch, batch, bench::median(times[0]) / batch * 1e6,
                        bench::median(times[1]) / batch * 1e6);
            if (width == 1920)
                goals.atMost(what, ratio, kGoalRatio1080p);
            else
                std::printf("  %s: %.2fx\n", what.c_str(), ratio);
        }
    }
    return goals.finish();
}
