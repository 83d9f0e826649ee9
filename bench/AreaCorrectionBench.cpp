// A camera's area straightened on the video-effect stage: processFrame with
// correction on for 1080p I420 frames, against the merge remap alone of the
// same frame with the same table. The two alternate inside one run, so a busy
// machine slows both alike; the counters give each one's milliseconds per
// frame and their ratio.
#include "app/code/controller/media/VXFrame.h"
#include "app/code/effect/VideoEffectManager.h"
#include "app/code/obs_core/ObsInjectPacer.h"
#include "remap_image/merge_remap_image.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <QVariantList>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <chrono>
#include <cstring>

struct VideoEffectManagerTestAccess
{
    static void processFrame(VideoEffectManager &manager, const vx::FramePtr &frame) { manager.processFrame(frame); }
    static PerspectiveCorrector &corrector(VideoEffectManager &manager) { return manager.corrector; }
};

namespace {

constexpr unsigned kCam = 5;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

vx::FramePtr testFrame()
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
    frame->index = kCam;
    frame->frame = av_frame_alloc();
    frame->frame->width = kWidth;
    frame->frame->height = kHeight;
    frame->frame->format = AV_PIX_FMT_YUV420P;
    // A frame of the graph owns its picture as one image allocation.
    if (av_image_alloc(frame->frame->data, frame->frame->linesize, kWidth, kHeight, AV_PIX_FMT_YUV420P, 1) < 0)
        return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? kHeight : kHeight / 2;
        for (int row = 0; row < rows; ++row) {
            std::uint8_t *line = frame->frame->data[plane] + row * frame->frame->linesize[plane];
            for (int x = 0; x < frame->frame->linesize[plane]; ++x)
                line[x] = std::uint8_t(x * 7 + row * 3 + plane);
        }
    }
    return frame;
}

double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void BM_ProcessFrameCorrectedVsRemap_1080p(benchmark::State &state)
{
    const vx::FramePtr frame = testFrame();
    if (!frame) {
        state.SkipWithError("no frame");
        return;
    }
    VideoEffectManager manager(kCam);
    // The pacer copies each submitted frame, as it does for the engine.
    ObsInjectPacer::getInstance().registerChannel(kCam, [](AVFrame *) {});
    manager.onManualWhiteBoardChecked(kCam, QVariantList{QPointF(0.2, 0.15), QPointF(0.85, 0.1),
                                                         QPointF(0.9, 0.9), QPointF(0.1, 0.8)});
    // The first frame builds the table.
    VideoEffectManagerTestAccess::processFrame(manager, frame);
    MergeRemapTask *task = VideoEffectManagerTestAccess::corrector(manager).task();
    if (!manager.isCorrectionOn() || !task) {
        state.SkipWithError("correction did not start");
        return;
    }
    std::vector<std::uint8_t> out(std::size_t(kWidth) * kHeight * 3 / 2);
    const ImagePlanes source{{frame->frame->data[0], frame->frame->data[1], frame->frame->data[2]}};
    const ImagePlanes target{{out.data(), nullptr, nullptr}};

    double processMs = 0.0;
    double remapMs = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        VideoEffectManagerTestAccess::processFrame(manager, frame);
        processMs += elapsedMs(start);

        start = std::chrono::steady_clock::now();
        merge_remap_image_task_run(task, &target, &source);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        remapMs += elapsedMs(start);
    }
    const double frames = double(state.iterations());
    state.counters["processFrameMs"] = processMs / frames;
    state.counters["mergeRemapMs"] = remapMs / frames;
    state.counters["ratio"] = remapMs > 0.0 ? processMs / remapMs : 0.0;
    ObsInjectPacer::getInstance().unregisterChannel(kCam);
}

BENCHMARK(BM_ProcessFrameCorrectedVsRemap_1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// Goal: the stage with correction on at most 1.2 times the remap alone.
int main(int argc, char **argv)
{
    return bench::runWithCounterGoals(argc, argv,
                                      {{"BM_ProcessFrameCorrectedVsRemap_1080p", "ratio",
                                        "1080p processFrame with correction / merge remap alone", 1.2}});
}
