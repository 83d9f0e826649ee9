// A camera's area straightened on the video-effect stage: processFrame with
// correction on for 1080p I420 frames, against the merge remap alone of the
// same frame with the same table. Both run on the calling thread.
//
// The two sides take turns in rounds, each a block of frames timed in the
// calling thread's processor time, and the median of the rounds' ratios is
// judged: a disturbed stretch of the machine meets both sides of a round.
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

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// Rounds of the two sides, and frames in a side's block: one, so that each
// frame follows the other side's, as a frame of the stage follows other
// work, rather than finding its own data left warm in the caches.
constexpr int kRounds = 101;
constexpr int kFramesPerBlock = 1;

} // namespace

// Goal: the stage with correction on at most 1.2 times the remap alone.
int main()
{
    bench::Goals goals;
    const char *what = "1080p processFrame with correction / merge remap alone";
    const vx::FramePtr frame = testFrame();
    if (!frame) {
        goals.failed(std::string(what) + ": no frame");
        return goals.finish();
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
        ObsInjectPacer::getInstance().unregisterChannel(kCam);
        goals.failed(std::string(what) + ": correction did not start");
        return goals.finish();
    }
    std::vector<std::uint8_t> out(std::size_t(kWidth) * kHeight * 3 / 2);
    const ImagePlanes source{{frame->frame->data[0], frame->frame->data[1], frame->frame->data[2]}};
    const ImagePlanes target{{out.data(), nullptr, nullptr}};

    const std::vector<bench::TimedBlock> sides{
        [&] {
            return bench::timed([&] {
                for (int i = 0; i < kFramesPerBlock; ++i)
                    VideoEffectManagerTestAccess::processFrame(manager, frame);
            });
        },
        [&] {
            return bench::timed([&] {
                for (int i = 0; i < kFramesPerBlock; ++i) {
                    merge_remap_image_task_run(task, &target, &source);
                    benchmark::DoNotOptimize(out.data());
                    benchmark::ClobberMemory();
                }
            });
        }};
    // Warms the caches, the pacer's ring and the clock's frequency.
    bench::inTurns(sides, 2);
    const std::vector<std::vector<double>> times = bench::inTurns(sides, kRounds);
    ObsInjectPacer::getInstance().unregisterChannel(kCam);
    std::printf("medians of %d rounds of %d frame per side, processor time per frame: processFrame %.2f ms, "
                "merge remap %.2f ms\n",
                kRounds, kFramesPerBlock, bench::median(times[0]) / kFramesPerBlock * 1e3,
                bench::median(times[1]) / kFramesPerBlock * 1e3);
    goals.atMost(what, bench::medianRatio(times[0], times[1]), 1.2);
    return goals.finish();
}
