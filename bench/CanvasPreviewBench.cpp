// Per frame at 1440 x 810 and 1920 x 1080: the canvas preview's way from the
// engine to Qt on this platform (the main texture drawn at the item's size,
// staged and mapped, the mapped surface handed to the frame slot, then
// uploaded from there into a texture of a Qt OpenGL context), next to a bare
// stage, map and copy of a texture of the same size. The preview adds one
// draw and one upload to the bare read-back, so the goal is at most twice
// it. The same way without the draw (a texture of the slot's size staged and
// uploaded: what this platform adds to the drawing every platform does) is
// printed beside.
//
// The sides take turns in rounds, a block of frames each, and the median of
// the rounds' ratios is judged. The draw and the upload are the OpenGL
// renderer's own work. On a hardware renderer the figure is judged whole
// (wall time per frame). On a software renderer it is printed whole, with
// the renderer's name, and judged by the processor time of every thread of
// the process but the renderer's rasteriser threads, which draw what a
// graphics card would; their time is printed per side.
//
// The engine needs an X display; without one the benchmark says so and
// exits 0.

#include "app/code/obs_core/ObsEnginePlatform.h"
#include "app/code/obs_core/obs_compat.h"
#include "app/code/obs_core/win/CanvasPreviewItemWin.h"

#include "BenchGoals.h"
#include "ThreadTimes.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTemporaryDir>

#include <obs.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CanvasPreviewItemWinTestAccess
{
    // The benchmark drives the engine side itself, not on the engine's tick.
    static void detach(CanvasPreviewItemWin &item)
    {
        obs_remove_main_rendered_callback(&CanvasPreviewItemWin::obsMainRenderedCallback, &item);
    }
    static void attachQt(CanvasPreviewItemWin &item, QOpenGLContext *context, unsigned int texture)
    {
        std::lock_guard lock(item.slotMutex);
        item.qtDevice = context;
        item.qtDisplayTex_ = texture;
        item.qtSharedTex = item.sharedTex_;
        item.qtSideReady.store(true);
    }
    static unsigned int createDisplayTexture(QOpenGLContext &context, int width, int height)
    {
        return CanvasPreviewItemWin::createDisplayTexture(context, width, height);
    }
    static void detachQt(CanvasPreviewItemWin &item)
    {
        item.qtSideReady.store(false);
        item.qtDisplayTex_ = 0;
        item.qtDevice = nullptr;
        item.qtSharedTex.reset();
    }
    // A frame of a changing canvas: the redraw gate would skip every tick
    // after the first of the benchmark's still one.
    static void engineFrame(CanvasPreviewItemWin &item)
    {
        item.redrawGate.invalidate();
        item.onObsFrame();
    }
    static bool stageIntoSlot(CanvasPreviewItemWin &item, gs_texture_t *texture)
    {
        return item.stageIntoSlot(texture, 1, false) == CanvasPreviewItemWin::StageResult::Copied;
    }
    // What a paint does with an announced frame.
    static bool qtFrame(CanvasPreviewItemWin &item)
    {
        if (item.qtSharedTex->acquireSync(1, 100) != PreviewFrameSlot::kOk)
            return false;
        item.uploadFromSlot(0);
        item.qtSharedTex->releaseSync(0);
        return true;
    }
};

namespace {

using Access = CanvasPreviewItemWinTestAccess;

constexpr uint32_t kCanvasWidth = 1920;
constexpr uint32_t kCanvasHeight = 1080;
constexpr int kFramesPerBlock = 8;
constexpr int kRounds = 31;
// Far beyond a frame's time on a loaded machine's software renderer.
constexpr auto kFrameDeadline = std::chrono::seconds(30);

// A Qt OpenGL context of its own for each way to Qt, current on that way's
// render thread.
struct QtSide
{
    QOffscreenSurface surface;
    QOpenGLContext context;
};

// The bare read-back: a texture of the size staged, mapped and copied.
class BareReadBack
{
public:
    BareReadBack(uint32_t width, uint32_t height)
        : width_(width), height_(height), picture_(size_t(width) * height * 4, 0x5a), target_(picture_.size())
    {
        obs_enter_graphics();
        const uint8_t *data = picture_.data();
        texture_ = gs_texture_create(width, height, GS_BGRA, 1, &data, 0);
        stage_ = gs_stagesurface_create(width, height, GS_BGRA);
        obs_leave_graphics();
    }
    ~BareReadBack()
    {
        obs_enter_graphics();
        gs_stagesurface_destroy(stage_);
        gs_texture_destroy(texture_);
        obs_leave_graphics();
    }

    bool frame()
    {
        obs_enter_graphics();
        gs_stage_texture(stage_, texture_);
        uint8_t *mapped = nullptr;
        uint32_t linesize = 0;
        const bool ok = gs_stagesurface_map(stage_, &mapped, &linesize);
        if (ok) {
            for (uint32_t y = 0; y < height_; ++y)
                std::memcpy(target_.data() + size_t(y) * width_ * 4, mapped + size_t(y) * linesize, width_ * 4);
            gs_stagesurface_unmap(stage_);
        }
        obs_leave_graphics();
        benchmark::DoNotOptimize(target_[0]);
        return ok;
    }

private:
    const uint32_t width_;
    const uint32_t height_;
    std::vector<uint8_t> picture_;
    std::vector<uint8_t> target_;
    gs_texture_t *texture_ = nullptr;
    gs_stagesurf_t *stage_ = nullptr;
};

// The preview's way from the engine to Qt: the canvas drawn at the item's
// size (or, copyOnly, a texture of that size) staged for the slot here,
// then uploaded on a Qt render thread of its own whose context stays
// current, as the scene graph's does.
class PreviewWay
{
public:
    PreviewWay(QtSide &qt, int width, int height, bool copyOnly) : qt_(qt), copyOnly_(copyOnly)
    {
        if (copyOnly) {
            std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4, 0x5a);
            const uint8_t *data = picture.data();
            obs_enter_graphics();
            source_ = gs_texture_create(uint32_t(width), uint32_t(height), GS_BGRA, 1, &data, GS_RENDER_TARGET);
            obs_leave_graphics();
        }
        item_.setSize(QSizeF(width, height));
        if (!item_.initObsSide(int(kCanvasWidth), int(kCanvasHeight)))
            return;
        obsSide_ = true;
        Access::detach(item_);
        renderThread_ = std::thread([this, width, height] { runQtSide(width, height); });
        std::unique_lock lock(mutex_);
        ready_ = wake_.wait_for(lock, kFrameDeadline, [&] { return attached_; });
        lock.unlock();
        // The first frames compile the draw's and the upload's shaders,
        // which a displayed preview does once.
        for (int warmUp = 0; ready_ && warmUp < 3; ++warmUp)
            ready_ = frame();
    }
    ~PreviewWay()
    {
        if (renderThread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                quit_ = true;
            }
            wake_.notify_all();
            renderThread_.join();
        }
        if (source_) {
            obs_enter_graphics();
            gs_texture_destroy(source_);
            obs_leave_graphics();
        }
        if (obsSide_)
            item_.shutdownObsSide();
    }
    PreviewWay(const PreviewWay &) = delete;
    PreviewWay &operator=(const PreviewWay &) = delete;

    bool ready() const { return ready_; }

    // One frame the whole way: the engine side here, then the Qt side on
    // its thread; false when the Qt side did not take it or not in time.
    bool frame()
    {
        obs_enter_graphics();
        if (copyOnly_)
            Access::stageIntoSlot(item_, source_);
        else
            Access::engineFrame(item_);
        obs_leave_graphics();
        std::unique_lock lock(mutex_);
        frameWaiting_ = true;
        frameDone_ = false;
        wake_.notify_all();
        return wake_.wait_for(lock, kFrameDeadline, [&] { return frameDone_; }) && !failed_;
    }

private:
    void runQtSide(int width, int height)
    {
        qt_.context.makeCurrent(&qt_.surface);
        QOpenGLFunctions *gl = qt_.context.functions();
        GLuint texture = Access::createDisplayTexture(qt_.context, width, height);
        Access::attachQt(item_, &qt_.context, texture);
        std::unique_lock lock(mutex_);
        attached_ = true;
        wake_.notify_all();
        for (;;) {
            wake_.wait(lock, [&] { return frameWaiting_ || quit_; });
            if (quit_)
                break;
            frameWaiting_ = false;
            lock.unlock();
            const bool ok = Access::qtFrame(item_);
            gl->glFinish();
            lock.lock();
            failed_ = failed_ || !ok;
            frameDone_ = true;
            wake_.notify_all();
        }
        lock.unlock();
        gl->glDeleteTextures(1, &texture);
        Access::detachQt(item_);
        qt_.context.doneCurrent();
    }

    QtSide &qt_;
    const bool copyOnly_;
    CanvasPreviewItemWin item_;
    gs_texture_t *source_ = nullptr;
    bool obsSide_ = false;
    bool ready_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool attached_ = false;
    bool frameWaiting_ = false;
    bool frameDone_ = false;
    bool failed_ = false;
    bool quit_ = false;
    std::thread renderThread_;
};

// What one block of frames of one side cost, per frame (ms).
struct BlockCost
{
    double wall = 0;
    double outsideRenderer = 0;
    double renderer = 0;
};

enum Side { Bare, Preview, SlotToQt, SideCount };

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::puts("no X display: the engine cannot run, nothing measured");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The contexts live on the benchmark's render threads.
    QCoreApplication::setAttribute(Qt::AA_DontCheckOpenGLContextThreadAffinity);
    QGuiApplication app(argc, argv);
    QTemporaryDir config;
    if (!prepareEnginePlatform() || !obs_startup("en-US", (config.path() + "/plugin_config").toUtf8().constData(), nullptr)) {
        std::fputs("the engine did not start\n", stderr);
        return 1;
    }
    obs_video_info video = {};
    video.graphics_module = "libobs-opengl";
    // The canvas ticks once a second: its own drawing on the engine's
    // threads is neither side's work, and at a camera's rate it would weigh
    // on each side with that side's wall time.
    video.fps_num = 1;
    video.fps_den = 1;
    video.base_width = video.output_width = kCanvasWidth;
    video.base_height = video.output_height = kCanvasHeight;
    video.output_format = VIDEO_FORMAT_NV12;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_PARTIAL;
    video.scale_type = OBS_SCALE_BICUBIC;
    if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS) {
        std::fputs("obs_reset_video failed\n", stderr);
        return 1;
    }
    // One context for each way that runs at once.
    QtSide qt[2];
    for (QtSide &side : qt) {
        side.surface.create();
        if (!side.context.create()) {
            std::fputs("no Qt OpenGL context\n", stderr);
            return 1;
        }
    }

    const std::string renderer = bench::engineRenderer();
    const bool software = bench::isSoftwareRenderer(renderer);
    std::printf("renderer: %s (%s)\n", renderer.empty() ? "unknown" : renderer.c_str(),
                software ? "software" : "not known to be software");
    bench::Goals goals;
    for (const auto &[width, height] : {std::pair{1440, 810}, std::pair{1920, 1080}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        BareReadBack bare{uint32_t(width), uint32_t(height)};
        PreviewWay preview(qt[0], width, height, false);
        PreviewWay slotToQt(qt[1], width, height, true);
        if (!preview.ready() || !slotToQt.ready()) {
            goals.failed(size + ": the preview's Qt side did not take a frame in time");
            continue;
        }
        // The sides take turns, a block of frames each, timed in the
        // process's processor time split at the renderer's threads, and in
        // wall time.
        std::vector<BlockCost> costs[SideCount];
        const auto block = [&](Side side, const std::function<bool()> &frame) -> bench::TimedBlock {
            return [&, side, frame] {
                bench::ProcessTimer timer;
                timer.start();
                const auto start = std::chrono::steady_clock::now();
                bool ok = true;
                for (int i = 0; i < kFramesPerBlock && ok; ++i)
                    ok = frame();
                const double wall =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                const bench::TimeSplit split = timer.stop();
                costs[side].push_back({wall / kFramesPerBlock, split.otherMs / kFramesPerBlock,
                                       split.rendererMs / kFramesPerBlock});
                return ok ? wall : -1.0;
            };
        };
        const std::vector<bench::TimedBlock> sides{block(Bare, [&] { return bare.frame(); }),
                                                   block(Preview, [&] { return preview.frame(); }),
                                                   block(SlotToQt, [&] { return slotToQt.frame(); })};
        if (bench::inTurns(sides, 2).empty()) {
            goals.failed(size + ": a frame did not reach the Qt side");
            continue;
        }
        for (std::vector<BlockCost> &side : costs)
            side.clear();
        if (bench::inTurns(sides, kRounds).empty()) {
            goals.failed(size + ": a frame did not reach the Qt side");
            continue;
        }
        const auto series = [&](Side side, double BlockCost::*field) {
            std::vector<double> values;
            for (const BlockCost &cost : costs[side])
                values.push_back(cost.*field);
            return values;
        };
        std::printf("%s, medians of %d rounds of %d frames per side, per frame: wall time; processor time "
                    "outside the software renderer's threads, and in them\n",
                    size.c_str(), kRounds, kFramesPerBlock);
        const char *names[SideCount] = {"bare stage, map and copy", "preview, engine to Qt",
                                        "  the same without the draw"};
        for (int side = 0; side < SideCount; ++side)
            std::printf("  %-28s %6.2f ms; %6.2f ms, %6.2f ms\n", names[side],
                        bench::median(series(Side(side), &BlockCost::wall)),
                        bench::median(series(Side(side), &BlockCost::outsideRenderer)),
                        bench::median(series(Side(side), &BlockCost::renderer)));
        // Goal: the preview's way at most twice the bare read-back.
        const std::string what = "preview, engine to Qt, " + size + " / bare stage, map and copy";
        const double whole = bench::medianRatio(series(Preview, &BlockCost::wall), series(Bare, &BlockCost::wall));
        if (!software) {
            goals.atMost(what, whole, 2.0);
            continue;
        }
        goals.notJudged(what + ", wall time", whole, "x",
                        "drawn by the software renderer " + renderer + ": judged outside its threads");
        goals.atMost(what + ", processor time outside the software renderer's threads",
                     bench::medianRatio(series(Preview, &BlockCost::outsideRenderer),
                                        series(Bare, &BlockCost::outsideRenderer)),
                     2.0);
    }
    const int result = goals.finish();
    // The engine keeps running to the end, as in the program.
    std::fflush(nullptr);
    _exit(result);
}
