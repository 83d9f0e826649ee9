// Per 1080p and 4K I420 frame: the frame-injection pacer's submit plus its
// delivery on a graphics tick, and canvas capture's per-frame work (pool
// frame, timestamp, one copy, fan-out to two receivers), each next to one
// av_frame_copy of the same frame. Both promise one copy per frame and no
// allocation, so each should cost about one copy.
//
// In the program another thread on another core reads each frame next: the
// engine's graphics thread the pacer's, the virtual camera's stream thread
// the canvas capture's. So on every side a second thread reads the copy
// whole once it is made (the bare copy's target, the frame the pacer's tick
// hands its sink, the frame a receiver of the capture holds), and every
// side is timed in the processor time of the whole process: the writer's
// and the reader's. The pacer and the capture write their copies past the
// caches (non-temporal stores); each is also timed writing through them,
// printed beside.
//
// The sides take turns in rounds, each a block of frames, and the median of
// the rounds' ratios is judged.
#include "CanvasCaptureBenchAccess.h"
#include "ObsInjectPacerBenchAccess.h"
#include "FramePoolManager.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>
#include <obs.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 151;
// Bytes of frames in one side's block.
constexpr std::size_t kBlockBytes = 12u << 20;
// Far beyond the read of a 4K frame on a loaded machine.
constexpr auto kReadDeadline = std::chrono::seconds(10);

AVFrame *i420(int width, int height)
{
    AVFrame *frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 32);
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], 0x40 + plane,
                    std::size_t(frame->linesize[plane]) * std::size_t(plane ? height / 2 : height));
    return frame;
}

// Every byte of the picture, read as the next stage reads it.
std::uint64_t readWhole(const AVFrame *frame)
{
    std::uint64_t sum = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? (frame->height + 1) / 2 : frame->height;
        const std::size_t words = std::size_t(plane ? (frame->width + 1) / 2 : frame->width) / 8;
        for (int row = 0; row < rows; ++row) {
            const std::uint8_t *line = frame->data[plane] + std::ptrdiff_t(row) * frame->linesize[plane];
            for (std::size_t word = 0; word < words; ++word) {
                std::uint64_t value;
                std::memcpy(&value, line + word * 8, 8);
                sum += value;
            }
        }
    }
    return sum;
}

// A thread of its own that runs what it is handed, one task at a time.
class Reader
{
public:
    Reader() : thread_([this] { run(); }) {}
    ~Reader()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Runs `task` there and waits for it; false when it did not finish in
    // time.
    bool run(std::function<void()> task)
    {
        std::unique_lock lock(mutex_);
        task_ = std::move(task);
        done_ = false;
        wake_.notify_all();
        return wake_.wait_for(lock, kReadDeadline, [this] { return done_; });
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || task_; });
            if (quit_)
                return;
            const std::function<void()> task = std::move(task_);
            task_ = nullptr;
            lock.unlock();
            task();
            lock.lock();
            done_ = true;
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> task_;
    bool done_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// A receiver of the canvas capture that keeps the frame it was sent for the
// reader, as a stream keeps it for its consumer thread.
class HoldingReceiver : public vx::FrameSender
{
public:
    void send(const vx::FramePtr &frame) override { held = frame; }
    vx::FramePtr front() const override { return {}; }
    vx::FramePtr back() const override { return {}; }
    bool empty() const override { return true; }
    std::size_t size() const override { return 0; }
    std::int64_t tag() const override { return -1; }

    vx::FramePtr held;
};

// The second receiver: it looks at each frame and keeps nothing.
class TouchingReceiver : public vx::FrameSender
{
public:
    void send(const vx::FramePtr &frame) override { touched += frame->frame->data[0][0]; }
    vx::FramePtr front() const override { return {}; }
    vx::FramePtr back() const override { return {}; }
    bool empty() const override { return true; }
    std::size_t size() const override { return 0; }
    std::int64_t tag() const override { return -1; }

    std::uint64_t touched = 0;
};

// One canvas capture fed by the benchmark in place of the engine.
class Capture
{
public:
    // otherWay: each picture written the other way than the program
    // writes it (through the caches or past them).
    Capture(int width, int height, bool otherWay)
    {
        capture_.insertVideoSender(holder_);
        capture_.insertVideoSender(toucher_);
        if (otherWay)
            CanvasCaptureTestAccess::setStreamedCopies(capture_, !CanvasCaptureTestAccess::streamedCopies(capture_));
        CanvasCaptureTestAccess::pretendStarted(capture_, width, height);
    }
    ~Capture() { CanvasCaptureTestAccess::pretendStopped(capture_); }

    // The engine's frame through the capture; the frame its first receiver
    // holds, or null.
    vx::FramePtr frame(video_data *engineFrame)
    {
        CanvasCaptureTestAccess::rawVideo(capture_, engineFrame);
        vx::FramePtr frame = std::move(holder_->held);
        holder_->held.reset();
        return frame;
    }
    std::uint64_t poolEmpty() const { return CanvasCaptureTestAccess::poolEmpty(capture_); }

private:
    CanvasCapture capture_;
    const std::shared_ptr<HoldingReceiver> holder_ = std::make_shared<HoldingReceiver>();
    const std::shared_ptr<TouchingReceiver> toucher_ = std::make_shared<TouchingReceiver>();
};

// The processor time of the process and of the calling thread over a block.
struct BlockTime
{
    double process = 0;
    double writer = 0;
};

enum Side { BareCopy, Pacer, PacerOtherWay, Canvas, CanvasOtherWay, SideCount };

} // namespace

// Goal: the pacer and canvas capture each at most 1.2 times one copy of the
// same frame with its reader (one copy per frame and no allocation is what
// they promise).
int main()
{
    bench::Goals goals;
    // What the reads saw; outlives the reader, which may still be reading
    // when a read that ran out of time fails the run.
    std::uint64_t seen = 0;
    Reader reader;
    ObsInjectPacer &pacer = ObsInjectPacer::getInstance();
    for (const auto &[width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        AVFrame *source = i420(width, height);
        AVFrame *target = i420(width, height);
        const std::size_t frameBytes = std::size_t(width) * std::size_t(height) * 3 / 2;
        const int frames = int(std::max<std::size_t>(1, kBlockBytes / frameBytes));
        video_data engineFrame = {};
        for (int plane = 0; plane < 3; ++plane) {
            engineFrame.data[plane] = source->data[plane];
            engineFrame.linesize[plane] = std::uint32_t(source->linesize[plane]);
        }
        std::uint64_t timestamp = 1'000'000'000;
        const bool streams = ObsInjectPacerTestAccess::streamedCopies(pacer);
        const char *otherWay = streams ? "  the same through the caches" : "  the same past the caches";
        const char *const sideNames[SideCount] = {"one av_frame_copy", "pacer submit and deliver", otherWay,
                                                  "canvas copy and fan-out", otherWay};
        pacer.registerChannel(1, [&seen](AVFrame *frame) { seen += readWhole(frame); });
        {
            Capture programCapture(width, height, false);
            Capture otherCapture(width, height, true);
            std::vector<BlockTime> blocks[SideCount];
            bool readInTime = true;
            const auto block = [&](Side side, const std::function<bool()> &frame) -> bench::TimedBlock {
                return [&, side, frame] {
                    const double process = bench::processSeconds();
                    const double writer = bench::threadSeconds();
                    bool ok = true;
                    for (int i = 0; i < frames && ok; ++i)
                        ok = frame();
                    const BlockTime time{bench::processSeconds() - process, bench::threadSeconds() - writer};
                    readInTime = readInTime && ok;
                    blocks[side].push_back(time);
                    return ok ? time.process : -1.0;
                };
            };
            const auto pacerFrame = [&](bool otherWay) {
                return [&, otherWay] {
                    ObsInjectPacerTestAccess::setStreamedCopies(pacer, otherWay ? !streams : streams);
                    pacer.submitFrame(1, source);
                    return reader.run([&] { ObsInjectPacerTestAccess::tick(pacer); });
                };
            };
            const auto canvasFrame = [&](Capture &capture) {
                return [&] {
                    engineFrame.timestamp = (timestamp += 33'333'333);
                    vx::FramePtr frame = capture.frame(&engineFrame);
                    // The reader lets the frame go, as a stream's consumer
                    // thread does.
                    return frame && reader.run([&seen, frame = std::move(frame)]() mutable {
                        seen += readWhole(frame->frame);
                        frame.reset();
                    });
                };
            };
            const std::vector<bench::TimedBlock> sides{
                block(BareCopy,
                      [&] {
                          av_frame_copy(target, source);
                          return reader.run([&] { seen += readWhole(target); });
                      }),
                block(Pacer, pacerFrame(false)), block(PacerOtherWay, pacerFrame(true)),
                block(Canvas, canvasFrame(programCapture)), block(CanvasOtherWay, canvasFrame(otherCapture))};
            // Every ring and pool frame written a few times before the
            // rounds count: the first write of a fresh buffer pays the
            // kernel's page faults, not the copy.
            bench::inTurns(sides, 2 * FramePoolManager::kCapacity);
            for (std::vector<BlockTime> &times : blocks)
                times.clear();
            const std::vector<std::vector<double>> times = bench::inTurns(sides, kRounds);
            ObsInjectPacerTestAccess::setStreamedCopies(pacer, streams);
            if (times.empty() || !readInTime) {
                // A read may still be under way: what it reads stays.
                goals.failed(size + ": a frame was not read in time or not handed on");
                return goals.finish();
            }
            std::printf("%s, %d frames per block, medians of %d rounds, per frame: processor time of the "
                        "process (the writing thread's, the reading thread's)\n",
                        size.c_str(), frames, kRounds);
            for (int side = 0; side < SideCount; ++side) {
                std::vector<double> writer, reading;
                for (const BlockTime &time : blocks[side]) {
                    writer.push_back(time.writer);
                    reading.push_back(time.process - time.writer);
                }
                std::printf("  %-40s %7.0f us (%5.0f us, %5.0f us); %.2fx the copy\n", sideNames[side],
                            bench::median(times[side]) / frames * 1e6, bench::median(writer) / frames * 1e6,
                            bench::median(reading) / frames * 1e6,
                            bench::medianRatio(times[side], times[BareCopy]));
            }
            if (programCapture.poolEmpty() + otherCapture.poolEmpty() > 0)
                goals.failed(size + ": the canvas pool ran empty");
            goals.atMost("pacer submit and deliver " + size + " / one frame copy",
                         bench::medianRatio(times[Pacer], times[BareCopy]), 1.2);
            goals.atMost("canvas copy and fan-out " + size + " / one frame copy",
                         bench::medianRatio(times[Canvas], times[BareCopy]), 1.2);
        }
        pacer.unregisterChannel(1);
        benchmark::DoNotOptimize(seen);
        av_frame_free(&source);
        av_frame_free(&target);
    }
    return goals.finish();
}
