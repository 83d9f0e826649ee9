// Per 1080p and 4K I420 frame: the frame-injection pacer's submit plus its
// delivery on a graphics tick, and canvas capture's per-frame work (pool
// frame, timestamp, one copy, fan-out to two receivers), each next to
// one av_frame_copy of the same frame in the same run. Both promise one copy
// per frame and no allocation, so each should cost about one copy.
#include "CanvasCaptureBenchAccess.h"
#include "app/code/obs_core/ObsInjectPacer.h"
#include "FramePoolManager.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>
#include <obs.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <cstring>
#include <memory>

struct ObsInjectPacerTestAccess
{
    static void tick(ObsInjectPacer &pacer) { pacer.onGraphicsTick(); }
};

namespace {

AVFrame *i420(int width, int height)
{
    AVFrame *frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 32);
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], 0x40 + plane, std::size_t(frame->linesize[plane]) * std::size_t(plane ? height / 2 : height));
    return frame;
}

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

void sizeArgs(benchmark::internal::Benchmark *bench)
{
    bench->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void BM_AvFrameCopy(benchmark::State &state)
{
    AVFrame *source = i420(int(state.range(0)), int(state.range(1)));
    AVFrame *target = i420(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        av_frame_copy(target, source);
        benchmark::DoNotOptimize(target->data[0][0]);
    }
    av_frame_free(&source);
    av_frame_free(&target);
}
BENCHMARK(BM_AvFrameCopy)->Apply(sizeArgs);

void BM_PacerSubmitAndDeliver(benchmark::State &state)
{
    ObsInjectPacer &pacer = ObsInjectPacer::getInstance();
    std::atomic<int> seen{0};
    pacer.registerChannel(1, [&seen](AVFrame *frame) { seen += frame->data[0][0]; });
    AVFrame *source = i420(int(state.range(0)), int(state.range(1)));
    // Builds the ring and writes each of its frames once before timing.
    for (int i = 0; i < 2 * ObsInjectPacer::ringSize; ++i) {
        pacer.submitFrame(1, source);
        pacer.submitFrame(1, source);
        ObsInjectPacerTestAccess::tick(pacer);
    }
    for (auto _ : state) {
        pacer.submitFrame(1, source);
        ObsInjectPacerTestAccess::tick(pacer);
    }
    pacer.unregisterChannel(1);
    av_frame_free(&source);
    benchmark::DoNotOptimize(seen.load());
}
BENCHMARK(BM_PacerSubmitAndDeliver)->Apply(sizeArgs);

void BM_CanvasCopyAndFanOut(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    AVFrame *canvas = i420(width, height);
    video_data engineFrame = {};
    for (int plane = 0; plane < 3; ++plane) {
        engineFrame.data[plane] = canvas->data[plane];
        engineFrame.linesize[plane] = std::uint32_t(canvas->linesize[plane]);
    }

    // Two receivers that look at each frame and keep nothing, so every
    // frame is back in the pool before the next one: the loop measures the
    // capture's own work, not a consumer thread's wake-up (the stream has
    // its own benchmark).
    auto first = std::make_shared<TouchingReceiver>();
    auto second = std::make_shared<TouchingReceiver>();
    {
        CanvasCapture capture;
        capture.insertVideoSender(first);
        capture.insertVideoSender(second);
        CanvasCaptureTestAccess::pretendStarted(capture, width, height);
        std::uint64_t timestamp = 1'000'000'000;
        // Every pool buffer written once before timing: the first write of
        // a fresh buffer pays the kernel's page faults, not the capture.
        for (int i = 0; i < 2 * FramePoolManager::kCapacity; ++i) {
            engineFrame.timestamp = (timestamp += 33'333'333);
            CanvasCaptureTestAccess::rawVideo(capture, &engineFrame);
        }
        for (auto _ : state) {
            engineFrame.timestamp = (timestamp += 33'333'333);
            CanvasCaptureTestAccess::rawVideo(capture, &engineFrame);
        }
        state.counters["pool_empty"] = double(CanvasCaptureTestAccess::poolEmpty(capture));
        CanvasCaptureTestAccess::pretendStopped(capture);
    }
    benchmark::DoNotOptimize(first->touched + second->touched);
    av_frame_free(&canvas);
}
BENCHMARK(BM_CanvasCopyAndFanOut)->Apply(sizeArgs);

} // namespace

// Goal: the pacer and canvas capture each at most 1.2 times one copy of the
// same frame (one copy per frame and no allocation is what they promise).
int main(int argc, char **argv)
{
    bench::Goals goals;
    const bench::BenchmarkResults results = bench::runBenchmarks(argc, argv, goals);
    for (const char *size : {"1920/1080", "3840/2160"}) {
        const std::string copy = std::string("BM_AvFrameCopy/") + size;
        for (const char *stage : {"BM_PacerSubmitAndDeliver", "BM_CanvasCopyAndFanOut"}) {
            const std::string measured = std::string(stage) + "/" + size;
            if (const double ratio = bench::timeRatio(results, measured, copy); ratio > 0)
                goals.atMost(measured + " / one frame copy", ratio, 1.2);
        }
    }
    return goals.finish();
}
