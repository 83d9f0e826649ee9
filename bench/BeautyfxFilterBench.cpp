// 1080p frames through the beauty filter with every effect off (the effect
// engine still processes each frame), next to the floor of one trip of the
// same frame through memory: one stage-and-map readback and one upload into
// a dynamic texture, both timed in the same run on the engine's graphics
// context. The filter's frame goes through memory twice and through the
// effect pass once, so the goal is at most three times the floor.
//
// Both are mostly the OpenGL renderer's own work. On a hardware renderer
// the figure is judged whole (wall time per frame). On a software renderer
// it is printed whole, with the renderer's name, and judged by the
// processor time of every thread of the process but the renderer's
// rasteriser threads, whose time is printed per side. The two sides take
// turns in rounds, a block of frames each, and the median of the rounds'
// ratios is judged.
//
// The engine needs an X display; without one the benchmark says so and
// exits 0.

#include "BenchGoals.h"
#include "ThreadTimes.h"

#include <obs-nix-platform.h>
#include <graphics/vec4.h>
#include <obs.h>
#include <util/base.h>
#include <util/platform.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr int kFramesPerBlock = 4;
constexpr int kRounds = 21;

std::mutex g_logMutex;
std::vector<std::string> g_log;

void logHandler(int level, const char *format, va_list args, void *)
{
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    if (level <= LOG_WARNING)
        std::fprintf(stderr, "[engine %d] %s\n", level, text);
    std::lock_guard lock(g_logMutex);
    g_log.emplace_back(text);
}

bool logged(const char *text)
{
    std::lock_guard lock(g_logMutex);
    for (const std::string &line : g_log) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// A camera-like picture: gradients with fine texture.
std::vector<uint8_t> cameraPicture()
{
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t *p = &bgra[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(60 + x * 120 / kWidth);
            p[1] = uint8_t(50 + y * 140 / kHeight + ((x / 3 + y / 3) % 2) * 20);
            p[2] = uint8_t(90 + (x + y) % 64);
            p[3] = 255;
        }
    }
    return bgra;
}

class Engine
{
public:
    ~Engine()
    {
        if (m_camera) {
            if (m_filter)
                obs_source_filter_remove(m_camera, m_filter);
            obs_source_release(m_filter);
            obs_source_release(m_camera);
        }
        if (m_started) {
            obs_enter_graphics();
            gs_texrender_destroy(m_target);
            gs_texture_destroy(m_frameTexture);
            gs_texture_destroy(m_uploadTexture);
            gs_stagesurface_destroy(m_stage);
            obs_leave_graphics();
            obs_shutdown();
        }
        if (m_display)
            XCloseDisplay(m_display);
        base_set_log_handler(nullptr, nullptr);
    }

    std::string start(const std::string &configRoot)
    {
        base_set_log_handler(logHandler, nullptr);
        obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return "cannot open the X display";
        obs_set_nix_platform_display(m_display);
        if (!obs_startup("en-US", (configRoot + "/plugin_config").c_str(), nullptr))
            return "obs_startup failed";
        m_started = true;

        obs_video_info video = {};
        video.graphics_module = "libobs-opengl";
        // The canvas ticks once a second: its own drawing on the engine's
        // threads is neither side's work, and at a camera's rate it would weigh
        // on each side with that side's wall time.
        video.fps_num = 1;
        video.fps_den = 1;
        video.base_width = video.output_width = kWidth;
        video.base_height = video.output_height = kHeight;
        video.output_format = VIDEO_FORMAT_BGRA;
        video.gpu_conversion = true;
        video.colorspace = VIDEO_CS_SRGB;
        video.range = VIDEO_RANGE_FULL;
        video.scale_type = OBS_SCALE_BILINEAR;
        if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS)
            return "obs_reset_video failed";
        for (const char *module : {"VXVideoInput", "beautyfx"}) {
            const std::string binary = std::string(TAVRO_OBS_PLUGIN_DIR) + "/" + module + ".so";
            const std::string data = std::string(TAVRO_OBS_PLUGIN_DATA_DIR) + "/" + module;
            obs_module_t *handle = nullptr;
            if (obs_open_module(&handle, binary.c_str(), data.c_str()) != MODULE_SUCCESS || !obs_init_module(handle))
                return "cannot load " + binary;
        }

        m_picture = cameraPicture();
        m_camera = obs_source_create("vx_video_input", "vxcam-bench", nullptr, nullptr);
        m_filter = obs_source_create("volcengine_beauty_filter", "tavro_volcengine_beauty", nullptr, nullptr);
        if (!m_camera || !m_filter)
            return "cannot create the camera source or the beauty filter";
        obs_source_set_async_unbuffered(m_camera, true);
        obs_source_filter_add(m_camera, m_filter);
        obs_source_frame2 frame = {};
        frame.data[0] = m_picture.data();
        frame.linesize[0] = kWidth * 4;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.format = VIDEO_FORMAT_BGRA;
        frame.range = VIDEO_RANGE_FULL;
        video_format_get_parameters_for_format(VIDEO_CS_SRGB, frame.range, frame.format, frame.color_matrix,
                                               frame.color_range_min, frame.color_range_max);
        frame.timestamp = os_gettime_ns();
        obs_source_output_video2(m_camera, &frame);

        obs_enter_graphics();
        m_target = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
        const uint8_t *data = m_picture.data();
        m_frameTexture = gs_texture_create(kWidth, kHeight, GS_BGRA, 1, &data, 0);
        m_uploadTexture = gs_texture_create(kWidth, kHeight, GS_BGRA, 1, nullptr, GS_DYNAMIC);
        m_stage = gs_stagesurface_create(kWidth, kHeight, GS_BGRA);
        obs_leave_graphics();
        m_staging.resize(m_picture.size());

        // The first frames start the effect engine; it is ready once a
        // frame has gone through it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!logged("[volcengine-beauty] SDK init done")) {
            if (std::chrono::steady_clock::now() > deadline || logged("SDK handle init failed"))
                return "the effect engine did not become ready";
            renderFiltered();
        }
        for (int i = 0; i < 5; ++i)
            renderFiltered();
        return {};
    }

    // The camera source with its filter into a 1080p target.
    void renderFiltered()
    {
        obs_enter_graphics();
        gs_texrender_reset(m_target);
        if (gs_texrender_begin(m_target, kWidth, kHeight)) {
            vec4 clear = {};
            gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
            gs_ortho(0.0f, float(kWidth), 0.0f, float(kHeight), -100.0f, 100.0f);
            obs_source_video_render(m_camera);
            gs_texrender_end(m_target);
        }
        gs_flush();
        obs_leave_graphics();
    }

    // The same frame read back through a stage surface and uploaded again.
    void roundTrip()
    {
        obs_enter_graphics();
        gs_stage_texture(m_stage, m_frameTexture);
        uint8_t *data = nullptr;
        uint32_t linesize = 0;
        if (gs_stagesurface_map(m_stage, &data, &linesize)) {
            for (uint32_t y = 0; y < kHeight; ++y)
                std::memcpy(m_staging.data() + size_t(y) * kWidth * 4, data + size_t(y) * linesize, kWidth * 4);
            gs_stagesurface_unmap(m_stage);
        }
        gs_texture_set_image(m_uploadTexture, m_staging.data(), kWidth * 4, false);
        gs_flush();
        obs_leave_graphics();
    }

private:
    Display *m_display = nullptr;
    bool m_started = false;
    std::vector<uint8_t> m_picture;
    std::vector<uint8_t> m_staging;
    obs_source_t *m_camera = nullptr;
    obs_source_t *m_filter = nullptr;
    gs_texrender_t *m_target = nullptr;
    gs_texture_t *m_frameTexture = nullptr;
    gs_texture_t *m_uploadTexture = nullptr;
    gs_stagesurf_t *m_stage = nullptr;
};

// What one block of frames of one side cost, per frame (ms).
struct BlockCost
{
    double wall = 0;
    double outsideRenderer = 0;
    double renderer = 0;
};

// `frames` frames of one side: its cost per frame, in the process's
// processor time split at the renderer's threads, and in wall time.
BlockCost timeBlock(const std::function<void()> &frame)
{
    bench::ProcessTimer timer;
    timer.start();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerBlock; ++i)
        frame();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bench::TimeSplit split = timer.stop();
    return {wall / kFramesPerBlock, split.otherMs / kFramesPerBlock, split.rendererMs / kFramesPerBlock};
}

} // namespace

int main()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::puts("BeautyfxFilterBench: the media engine needs an X display and DISPLAY is not set; skipped.");
        return 0;
    }
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("tavro-beautyfx-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    // The plug-in's SDK log, if switched on, stays in the scratch folder.
    setenv("TAVRO_OBS_LOG_DIR", (root.string() + "/").c_str(), 1);

    bench::Goals goals;
    {
        Engine engine;
        const std::string error = engine.start(root.string());
        if (!error.empty()) {
            goals.failed("the engine: " + error);
        } else {
            const std::string renderer = bench::engineRenderer();
            const bool software = bench::isSoftwareRenderer(renderer);
            std::printf("renderer: %s (%s)\n", renderer.empty() ? "unknown" : renderer.c_str(),
                        software ? "software" : "not known to be software");
            std::vector<BlockCost> filtered, floor;
            const std::vector<bench::TimedBlock> sides{
                [&] {
                    filtered.push_back(timeBlock([&] { engine.renderFiltered(); }));
                    return filtered.back().wall;
                },
                [&] {
                    floor.push_back(timeBlock([&] { engine.roundTrip(); }));
                    return floor.back().wall;
                }};
            bench::inTurns(sides, 2);
            filtered.clear();
            floor.clear();
            bench::inTurns(sides, kRounds);
            std::vector<double> wallRatios, outsideRatios, filterWall, floorWall, filterOutside, floorOutside,
                filterRenderer, floorRenderer;
            for (int round = 0; round < kRounds; ++round) {
                const BlockCost &a = filtered[std::size_t(round)];
                const BlockCost &b = floor[std::size_t(round)];
                wallRatios.push_back(a.wall / b.wall);
                outsideRatios.push_back(a.outsideRenderer / b.outsideRenderer);
                filterWall.push_back(a.wall);
                floorWall.push_back(b.wall);
                filterOutside.push_back(a.outsideRenderer);
                floorOutside.push_back(b.outsideRenderer);
                filterRenderer.push_back(a.renderer);
                floorRenderer.push_back(b.renderer);
            }
            std::printf("medians of %d rounds of %d frames per side, per frame: the filter %.2f ms wall, processor "
                        "time %.2f ms outside the renderer's threads and %.2f ms in them; the floor %.2f ms wall, "
                        "%.2f ms outside, %.2f ms in them\n",
                        kRounds, kFramesPerBlock, bench::median(filterWall), bench::median(filterOutside),
                        bench::median(filterRenderer), bench::median(floorWall), bench::median(floorOutside),
                        bench::median(floorRenderer));
            // Goal: the filter at most three times the floor.
            const std::string what = "beauty filter, every effect off / one stage, map and upload";
            if (!software) {
                goals.atMost(what, bench::median(wallRatios), 3.0);
            } else {
                goals.notJudged(what + ", wall time", bench::median(wallRatios), "x",
                                "drawn by the software renderer " + renderer + ": judged outside its threads");
                goals.atMost(what + ", processor time outside the software renderer's threads",
                             bench::median(outsideRatios), 3.0);
            }
        }
        // As the program does at its shutdown.
        setenv("TAVRO_BEAUTY_EXIT_LEAK", "1", 1);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return goals.finish();
}
