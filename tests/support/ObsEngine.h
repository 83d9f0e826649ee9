#pragma once

// The media engine (libobs) running for real in a test process as the
// program runs it: the program's platform set-up (OpenGL through EGL on the X
// display, Xvfb under `make test`), start-up under a configuration folder,
// the program's module loader over the build's module folder, a small canvas,
// the engine's log collected, and the canvas read back through a raw video
// callback.

#include <obs.h>
#include <util/base.h>

#include <array>
#include <chrono>
#include <cstdarg>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavro::test {

// Collects the engine's log lines (blog) while it lives, from any thread;
// the handler installed before it comes back when it goes.
class EngineLogCapture
{
public:
    struct LogLine
    {
        int level;
        std::string text;
    };

    EngineLogCapture();
    ~EngineLogCapture();

    EngineLogCapture(const EngineLogCapture &) = delete;
    EngineLogCapture &operator=(const EngineLogCapture &) = delete;

    std::vector<LogLine> lines() const;
    // Lines that contain `text`, of the given level or of any level (-1).
    std::vector<LogLine> containing(std::string_view text, int level = -1) const;
    int count(std::string_view text) const { return int(containing(text).size()); }
    void clear();

private:
    static void handler(int level, const char *format, va_list args, void *param);

    mutable std::mutex m_mutex;
    std::vector<LogLine> m_lines;
    log_handler_t m_previousHandler = nullptr;
    void *m_previousParam = nullptr;
};

class ObsEngine
{
public:
    struct Options
    {
        uint32_t width = 320;
        uint32_t height = 180;
        uint32_t fps = 30;
        video_colorspace colorspace = VIDEO_CS_SRGB;
        video_range_type range = VIDEO_RANGE_FULL;
        const char *locale = "en-US";
        // The module configuration folder handed to obs_startup; empty for
        // one below the test's configuration folder.
        std::string moduleConfigPath;
        // A scene of the harness's own on output channel 0 (scene()).
        bool withScene = true;
        // Never shut the engine down, as the program never does: the
        // harness only detaches from it when it goes.
        bool keepRunning = false;
    };

    using LogLine = EngineLogCapture::LogLine;

    // One RGBA canvas frame, tightly packed.
    struct Picture
    {
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint8_t> rgba;

        std::array<uint8_t, 4> pixel(uint32_t x, uint32_t y) const;
    };

    // Empty when the engine can run in this process, otherwise why not.
    static std::string unavailableReason();

    // Where the build puts a module, the same layout the program uses:
    // "obs-plugins" beside the executable, data in "data/obs-plugins/<module>".
    static std::string moduleBinaryPath(const std::string &module);
    static std::string moduleDataPath(const std::string &module);

    // What a module's interface answers before any engine runs: its
    // obs_module_ver and obs_module_description, through dlopen.
    struct ModuleInterface
    {
        uint32_t version = 0;
        std::string description;
    };
    static std::optional<ModuleInterface> moduleInterface(const std::string &module, std::string *error = nullptr);

    explicit ObsEngine(Options options);
    ObsEngine() : ObsEngine(Options{}) {}
    ~ObsEngine();

    ObsEngine(const ObsEngine &) = delete;
    ObsEngine &operator=(const ObsEngine &) = delete;

    // Platform, start-up, video reset, the scene on output channel 0 (when
    // asked for) and the canvas callback. False with `error` filled when any
    // step fails.
    bool start(std::string *error = nullptr);
    // The program's module loader over the build's module folder; false with
    // the failed modules in `error` when any failed.
    bool loadModules(std::string *error = nullptr);
    // Opens and initialises one module from the build's module folder.
    bool loadModule(const std::string &module, std::string *error = nullptr);
    // The same with the module's data in `dataPath` (absolute or relative to
    // the current folder) in place of its own data folder.
    bool loadModule(const std::string &module, const std::string &dataPath, std::string *error);
    // Releases the scene and shuts the engine down (the modules unload then).
    // The program never does this; the module tests watch the unloading.
    // The log stays readable afterwards. Does nothing when not running.
    void shutdown();
    bool running() const { return m_running; }
    // Returns once every source released so far is destroyed, also those
    // whose release another destroy set off. The engine's own wait does
    // nothing without an audio output, which the harness does not set up.
    void waitForDestroyQueue();

    const Options &options() const { return m_options; }
    obs_scene_t *scene() const { return m_scene; }

    std::vector<LogLine> logLines() const;
    // Lines that contain `text`, of the given level or of any level (-1).
    std::vector<LogLine> logLinesContaining(std::string_view text, int level = -1) const;

    // The first canvas frame delivered after the call that `accept` takes
    // (any frame without one); nothing when none came within `timeout`.
    std::optional<Picture> waitForPicture(
        const std::function<bool(const Picture &)> &accept = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The canvas frame `count` frames after the call.
    std::optional<Picture> waitForPictures(int count,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    static void rawVideo(void *param, video_data *frame);

    void fail(std::string *error, const std::string &what);

    Options m_options;
    bool m_running = false;
    obs_scene_t *m_scene = nullptr;

    EngineLogCapture m_log;

    std::mutex m_pictureMutex;
    std::condition_variable m_pictureArrived;
    Picture m_latest;
    uint64_t m_pictureCount = 0;
};

// A frame of one colour in an engine pixel format, ready for
// obs_source_output_video2. It owns its planes.
class SolidFrame
{
public:
    // I420 and NV12 are filled as BT.709 limited range; BGRA, BGRX and RGBA
    // as they are.
    SolidFrame(video_format format, uint32_t width, uint32_t height,
               uint8_t red, uint8_t green, uint8_t blue);

    SolidFrame(const SolidFrame &) = delete;
    SolidFrame &operator=(const SolidFrame &) = delete;

    const obs_source_frame2 *frame() const { return &m_frame; }

private:
    std::vector<uint8_t> m_planes[3];
    obs_source_frame2 m_frame{};
};

// True when every pixel of the rectangle is within `tolerance` of the colour
// in each of red, green and blue.
bool regionHasColour(const ObsEngine::Picture &picture, uint32_t x, uint32_t y,
                     uint32_t width, uint32_t height, std::array<uint8_t, 3> colour,
                     int tolerance);

} // namespace tavro::test

// Skips the current test where the engine cannot run (no X display).
#define TAVRO_SKIP_WITHOUT_ENGINE()                                                      \
    do {                                                                                 \
        const std::string tavro_engine_reason = ::tavro::test::ObsEngine::unavailableReason(); \
        if (!tavro_engine_reason.empty())                                                \
            GTEST_SKIP() << tavro_engine_reason;                                         \
    } while (false)
