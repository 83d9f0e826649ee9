// Per frame at 1440 x 810 and 1920 x 1080: the canvas preview's way from the
// engine to Qt on this platform (the main texture drawn at the item's size,
// staged, mapped and copied into the frame slot, then uploaded into a
// texture of a Qt OpenGL context), next to a bare stage, map and copy of a
// texture of the same size, timed in the same run. The preview adds one draw
// and one upload to the bare read-back, so the goal is at most twice it.
//
// The draw and the upload are the OpenGL renderer's own work. On a hardware
// renderer the figure is judged whole (wall time per frame). On a software
// renderer it is printed whole, with the renderer's name, and judged by
// the processor time of the threads that do the preview's work (the engine
// side's and the Qt side's), against the bare read-back's thread: the
// renderer's rasteriser threads draw what a graphics card would.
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

#include <cstdio>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <map>
#include <memory>
#include <string>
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
// Far beyond a frame's time on a loaded machine's software renderer.
constexpr auto kFrameDeadline = std::chrono::seconds(30);

struct QtSide
{
    QOffscreenSurface surface;
    QOpenGLContext context;
};
QtSide *g_qt = nullptr;

// The software renderer's threads' processor time per iteration since
// `before` (us): what they drew, shown beside the threads judged.
void setRendererCounter(benchmark::State &state, const std::map<int, bench::ThreadTime> &before)
{
    const bench::TimeSplit split = bench::splitBetween(before, bench::threadTimes());
    state.counters["renderer_cpu_us"] = benchmark::Counter(split.rendererMs * 1000.0, benchmark::Counter::kAvgIterations);
}

void sizeArgs(benchmark::internal::Benchmark *bench)
{
    bench->Args({1440, 810})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void BM_BareStageMapCopy(benchmark::State &state)
{
    const uint32_t width = uint32_t(state.range(0));
    const uint32_t height = uint32_t(state.range(1));
    std::vector<uint8_t> picture(size_t(width) * height * 4, 0x5a);
    std::vector<uint8_t> target(picture.size());
    obs_enter_graphics();
    const uint8_t *data = picture.data();
    gs_texture_t *texture = gs_texture_create(width, height, GS_BGRA, 1, &data, 0);
    gs_stagesurf_t *stage = gs_stagesurface_create(width, height, GS_BGRA);
    obs_leave_graphics();
    const std::map<int, bench::ThreadTime> threadsBefore = bench::threadTimes();
    for (auto _ : state) {
        obs_enter_graphics();
        gs_stage_texture(stage, texture);
        uint8_t *mapped = nullptr;
        uint32_t linesize = 0;
        if (gs_stagesurface_map(stage, &mapped, &linesize)) {
            for (uint32_t y = 0; y < height; ++y)
                std::memcpy(target.data() + size_t(y) * width * 4, mapped + size_t(y) * linesize, width * 4);
            gs_stagesurface_unmap(stage);
        }
        obs_leave_graphics();
        benchmark::DoNotOptimize(target[0]);
    }
    setRendererCounter(state, threadsBefore);
    obs_enter_graphics();
    gs_stagesurface_destroy(stage);
    gs_texture_destroy(texture);
    obs_leave_graphics();
}
BENCHMARK(BM_BareStageMapCopy)->Apply(sizeArgs);

void previewEngineToQt(benchmark::State &state, bool copyOnly)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    gs_texture_t *source = nullptr;
    if (copyOnly) {
        std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4, 0x5a);
        const uint8_t *data = picture.data();
        obs_enter_graphics();
        source = gs_texture_create(uint32_t(width), uint32_t(height), GS_BGRA, 1, &data, GS_RENDER_TARGET);
        obs_leave_graphics();
    }
    CanvasPreviewItemWin item;
    item.setSize(QSizeF(width, height));
    if (!item.initObsSide(int(kCanvasWidth), int(kCanvasHeight))) {
        state.SkipWithError("initObsSide failed");
        return;
    }
    Access::detach(item);

    // Qt's side runs on a render thread of its own whose context stays
    // current, as the scene graph's does; each iteration hands it one frame.
    std::mutex mutex;
    std::condition_variable wake;
    bool attached = false, frameWaiting = false, frameDone = false, quit = false, failed = false;
    std::chrono::nanoseconds engineTime{0}, qtTime{0};
    double qtCpuMs = 0;
    std::thread renderThread([&] {
        g_qt->context.makeCurrent(&g_qt->surface);
        QOpenGLFunctions *gl = g_qt->context.functions();
        GLuint texture = Access::createDisplayTexture(g_qt->context, width, height);
        Access::attachQt(item, &g_qt->context, texture);
        std::unique_lock lock(mutex);
        attached = true;
        wake.notify_all();
        for (;;) {
            wake.wait(lock, [&] { return frameWaiting || quit; });
            if (quit)
                break;
            frameWaiting = false;
            lock.unlock();
            const auto started = std::chrono::steady_clock::now();
            const double cpuStarted = bench::callingThreadMs();
            const bool ok = Access::qtFrame(item);
            gl->glFinish();
            qtTime += std::chrono::steady_clock::now() - started;
            qtCpuMs += bench::callingThreadMs() - cpuStarted;
            lock.lock();
            failed = failed || !ok;
            frameDone = true;
            wake.notify_all();
        }
        lock.unlock();
        gl->glDeleteTextures(1, &texture);
        Access::detachQt(item);
        g_qt->context.doneCurrent();
    });

    // One frame the whole way: the engine side here, then the Qt side on
    // its thread; false when the Qt side did not finish it in time.
    const auto frame = [&] {
        const auto started = std::chrono::steady_clock::now();
        obs_enter_graphics();
        if (copyOnly)
            Access::stageIntoSlot(item, source);
        else
            Access::engineFrame(item);
        obs_leave_graphics();
        engineTime += std::chrono::steady_clock::now() - started;
        std::unique_lock lock(mutex);
        frameWaiting = true;
        frameDone = false;
        wake.notify_all();
        return wake.wait_for(lock, kFrameDeadline, [&] { return frameDone; });
    };
    bool inTime = false;
    {
        std::unique_lock lock(mutex);
        inTime = wake.wait_for(lock, kFrameDeadline, [&] { return attached; });
    }
    // The first frames compile the draw's and the upload's shaders, which
    // a displayed preview does once.
    for (int warmUp = 0; inTime && warmUp < 3; ++warmUp)
        inTime = frame();
    // The Qt side is idle once it has finished a frame in time.
    if (inTime) {
        engineTime = qtTime = std::chrono::nanoseconds{0};
        qtCpuMs = 0;
    }

    // The draw into the texrender is the same as on every platform; the
    // split shows what the slot and the upload add to it.
    const std::map<int, bench::ThreadTime> threadsBefore = bench::threadTimes();
    for (auto _ : state) {
        if (!inTime || !frame()) {
            inTime = false;
            break;
        }
    }
    {
        std::lock_guard lock(mutex);
        quit = true;
        wake.notify_all();
    }
    setRendererCounter(state, threadsBefore);
    renderThread.join();
    if (failed)
        state.SkipWithError("a frame did not reach the Qt side");
    else if (!inTime)
        state.SkipWithError("the Qt side did not take a frame in time");
    state.counters["engine_us"] = benchmark::Counter(double(engineTime.count()) / 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["qt_us"] = benchmark::Counter(double(qtTime.count()) / 1000.0, benchmark::Counter::kAvgIterations);
    // The Qt side's own thread; the engine side's is the benchmark's.
    state.counters["qt_cpu_us"] =
        benchmark::Counter(qtCpuMs * 1000.0, benchmark::Counter::kAvgIterations);
    if (source) {
        obs_enter_graphics();
        gs_texture_destroy(source);
        obs_leave_graphics();
    }
    item.shutdownObsSide();
}

// The whole way: the canvas drawn at the item's size, staged into the slot,
// uploaded.
void BM_PreviewEngineToQt(benchmark::State &state)
{
    previewEngineToQt(state, false);
}
BENCHMARK(BM_PreviewEngineToQt)->Apply(sizeArgs);

// The same without the draw: a texture of the slot's size staged into the
// slot and uploaded, what this platform adds to the common drawing.
void BM_PreviewSlotToQt(benchmark::State &state)
{
    previewEngineToQt(state, true);
}
BENCHMARK(BM_PreviewSlotToQt)->Apply(sizeArgs);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::puts("no X display: the engine cannot run, nothing measured");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The context lives on the benchmark's render thread.
    QCoreApplication::setAttribute(Qt::AA_DontCheckOpenGLContextThreadAffinity);
    QGuiApplication app(argc, argv);
    QTemporaryDir config;
    if (!prepareEnginePlatform() || !obs_startup("en-US", (config.path() + "/plugin_config").toUtf8().constData(), nullptr)) {
        std::fputs("the engine did not start\n", stderr);
        return 1;
    }
    obs_video_info video = {};
    video.graphics_module = "libobs-opengl";
    video.fps_num = 30;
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
    QtSide qt;
    qt.surface.create();
    if (!qt.context.create()) {
        std::fputs("no Qt OpenGL context\n", stderr);
        return 1;
    }
    g_qt = &qt;

    const std::string renderer = bench::engineRenderer();
    const bool software = bench::isSoftwareRenderer(renderer);
    std::printf("renderer: %s (%s)\n", renderer.empty() ? "unknown" : renderer.c_str(),
                software ? "software" : "not known to be software");
    bench::Goals goals;
    const bench::BenchmarkResults results = bench::runBenchmarks(argc, argv, goals);
    g_qt = nullptr;
    // Goal: the preview's way at most twice the bare read-back.
    for (const char *size : {"1440/810", "1920/1080"}) {
        const std::string preview = std::string("BM_PreviewEngineToQt/") + size;
        const std::string bare = std::string("BM_BareStageMapCopy/") + size;
        const double whole = bench::timeRatio(results, preview, bare);
        if (whole <= 0)
            continue;
        const std::string what = preview + " / bare stage, map and copy";
        if (!software) {
            goals.atMost(what, whole, 2.0);
            continue;
        }
        goals.notJudged(what + ", wall time", whole, "x",
                        "drawn by the software renderer " + renderer + ": judged outside its threads");
        const double *qtCpu = bench::counterOf(results, preview, "qt_cpu_us");
        const double bareCpu = results.at(bare).cpuTime;
        if (qtCpu && bareCpu > 0)
            goals.atMost(what + ", processor time outside the software renderer's threads",
                         (results.at(preview).cpuTime + *qtCpu) / bareCpu, 2.0);
    }
    const int result = goals.finish();
    // The engine keeps running to the end, as in the program.
    std::fflush(nullptr);
    _exit(result);
}
