/*
 * Runs libobs in the test process and reads its output back. EngineLogCapture swaps in a log
 * handler for its own lifetime and stores every formatted line under a mutex. ObsEngine starts the
 * engine with a small canvas, optionally a scene on channel 0, and a raw video callback that
 * copies each frame into one shared latest Picture. Waiters block on a condition variable until
 * the frame counter moves past what they saw, so pictures arrive only after start has added the
 * callback. shutdown undoes start in reverse order; SolidFrame builds one-colour source frames,
 * and regionHasColour checks a read-back picture against a colour.
 */
#include "ObsEngine.h"

#include "app/code/obs_core/ObsEnginePlatform.h"

#include <util/base.h>
#include <util/platform.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <dlfcn.h>

namespace tavro::test {

namespace {

// The engine's configuration below the test's private configuration root.
std::string configRoot()
{
    // XDG_CONFIG_HOME wins when set and non-empty, otherwise the system temp folder:
    // XDG_CONFIG_HOME=/tmp/x gives /tmp/x/tavro-engine-test.
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path base = (xdg && *xdg) ? std::filesystem::path(xdg)
                                                     : std::filesystem::temp_directory_path();
    return (base / "tavro-engine-test").string();
}

} // namespace

EngineLogCapture::EngineLogCapture()
{
    // Saves the current handler and its parameter before replacing them, so the destructor can put
    // them back.
    base_get_log_handler(&m_previousHandler, &m_previousParam);
    base_set_log_handler(&EngineLogCapture::handler, this);
}

EngineLogCapture::~EngineLogCapture()
{
    base_set_log_handler(m_previousHandler, m_previousParam);
}

void EngineLogCapture::handler(int level, const char *format, va_list args, void *param)
{
    // Formats in two passes. vsnprintf on a copy of args measures the length, since a va_list can
    // be consumed only once; the second pass then writes into a string of that size. The +1 lets
    // vsnprintf put its terminator in the string's own null slot. A negative length leaves text
    // empty.
    auto *self = static_cast<EngineLogCapture *>(param);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);

    // Each line is echoed to stderr and then stored; the previous handler is not called while this
    // one is installed.
    std::fprintf(stderr, "[engine %d] %s\n", level, text.c_str());
    // Locked because the engine logs from its own threads while tests read the lines.
    std::lock_guard lock(self->m_mutex);
    self->m_lines.push_back({level, std::move(text)});
}

std::vector<EngineLogCapture::LogLine> EngineLogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::vector<EngineLogCapture::LogLine> EngineLogCapture::containing(std::string_view text,
                                                                    int level) const
{
    std::vector<LogLine> found;
    std::lock_guard lock(m_mutex);
    for (const LogLine &line : m_lines) {
        if ((level < 0 || line.level == level) && line.text.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

void EngineLogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

std::array<uint8_t, 4> ObsEngine::Picture::pixel(uint32_t x, uint32_t y) const
{
    // Four bytes per pixel, rows packed. Pixel (2,1) of a 320-wide picture starts at (320 + 2) * 4
    // = 1288; x and y must lie inside the picture.
    const size_t at = (size_t(y) * width + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

std::string ObsEngine::unavailableReason()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return "the media engine needs an X display and DISPLAY is not set";
    return {};
}

std::string ObsEngine::moduleBinaryPath(const std::string &module)
{
    return programModuleFolder() + "/" + module + ".so";
}

std::string ObsEngine::moduleDataPath(const std::string &module)
{
    std::string path = programModuleDataPattern();
    // Replaces the first %module% (8 characters) with the name; std::string::replace throws
    // std::out_of_range when the pattern lacks it.
    path.replace(path.find("%module%"), 8, module);
    return path;
}

std::optional<ObsEngine::ModuleInterface> ObsEngine::moduleInterface(const std::string &module, std::string *error)
{
    // RTLD_NOW resolves every symbol at open, so a module with unresolved dependencies fails here;
    // RTLD_LOCAL keeps its symbols out of later lookups.
    void *library = dlopen(moduleBinaryPath(module).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        if (error)
            *error = dlerror();
        return std::nullopt;
    }
    const auto version = reinterpret_cast<uint32_t (*)()>(dlsym(library, "obs_module_ver"));
    const auto description = reinterpret_cast<const char *(*)()>(dlsym(library, "obs_module_description"));
    std::optional<ModuleInterface> result;
    // Both entry points are called while the library is open, and the description is copied into a
    // std::string before dlclose unloads it.
    if (version && description)
        result = ModuleInterface{version(), description()};
    else if (error)
        *error = module + " lacks obs_module_ver or obs_module_description";
    dlclose(library);
    return result;
}

ObsEngine::ObsEngine(Options options)
    : m_options(options)
{
}

ObsEngine::~ObsEngine()
{
    // With keepRunning the engine stays up, so only the callback that points at this object is
    // removed.
    if (!m_options.keepRunning)
        shutdown();
    else if (m_running)
        obs_remove_raw_video_callback(&ObsEngine::rawVideo, this);
}

void ObsEngine::fail(std::string *error, const std::string &what)
{
    if (error)
        *error = what;
}

bool ObsEngine::start(std::string *error)
{
    if (m_running) {
        fail(error, "the engine is already running");
        return false;
    }
    if (!prepareEnginePlatform()) {
        fail(error, "no X display for the engine");
        return false;
    }

    std::string moduleConfig = m_options.moduleConfigPath;
    if (moduleConfig.empty()) {
        std::filesystem::create_directories(configRoot());
        moduleConfig = configRoot() + "/plugin_config";
    }
    if (!obs_startup(m_options.locale, moduleConfig.c_str(), nullptr)) {
        fail(error, "obs_startup failed");
        return false;
    }
    // Set right after obs_startup, so when a later step fails, shutdown or the destructor still
    // calls obs_shutdown.
    m_running = true;

    obs_video_info video = {};
    video.graphics_module = "libobs-opengl";
    video.fps_num = m_options.fps;
    video.fps_den = 1;
    video.base_width = m_options.width;
    video.base_height = m_options.height;
    video.output_width = m_options.width;
    video.output_height = m_options.height;
    // libobs 29 renders its output texture only for BGRA when the output has
    // the canvas size; with RGBA it would read back a texture nothing drew
    // into. The pictures still arrive as RGBA, converted on the way out.
    video.output_format = VIDEO_FORMAT_BGRA;
    video.adapter = 0;
    video.gpu_conversion = true;
    video.colorspace = m_options.colorspace;
    video.range = m_options.range;
    video.scale_type = OBS_SCALE_BILINEAR;
    const int reset = obs_reset_video(&video);
    if (reset != OBS_VIDEO_SUCCESS) {
        fail(error, "obs_reset_video failed with " + std::to_string(reset));
        return false;
    }

    if (m_options.withScene) {
        m_scene = obs_scene_create("tavro-test-scene");
        obs_set_output_source(0, obs_scene_get_source(m_scene));
    }
    video_scale_info rgba = {};
    rgba.format = VIDEO_FORMAT_RGBA;
    rgba.width = m_options.width;
    rgba.height = m_options.height;
    rgba.range = VIDEO_RANGE_DEFAULT;
    rgba.colorspace = VIDEO_CS_DEFAULT;
    // The callback asks for RGBA at canvas size, so libobs converts from the BGRA output before
    // rawVideo copies it as 4 bytes per pixel.
    obs_add_raw_video_callback(&rgba, &ObsEngine::rawVideo, this);
    return true;
}

bool ObsEngine::loadModules(std::string *error)
{
    obs_module_failure_info failures = {};
    loadProgramModules(&failures);
    std::string failed;
    // Names are joined with ", " (for example "a, b") and copied out before the failure list is
    // freed.
    for (size_t i = 0; i < failures.count; ++i)
        failed += std::string(i ? ", " : "") + failures.failed_modules[i];
    obs_module_failure_info_free(&failures);
    if (!failed.empty()) {
        fail(error, "modules failed to load: " + failed);
        return false;
    }
    return true;
}

bool ObsEngine::loadModule(const std::string &module, std::string *error)
{
    return loadModule(module, moduleDataPath(module), error);
}

bool ObsEngine::loadModule(const std::string &module, const std::string &data, std::string *error)
{
    const std::string binary = moduleBinaryPath(module);
    obs_module_t *handle = nullptr;
    const int opened = obs_open_module(&handle, binary.c_str(), data.c_str());
    if (opened != MODULE_SUCCESS) {
        fail(error, "obs_open_module(" + binary + ") failed with " + std::to_string(opened));
        return false;
    }
    if (!obs_init_module(handle)) {
        fail(error, "obs_init_module(" + module + ") failed");
        return false;
    }
    return true;
}

void ObsEngine::waitForDestroyQueue()
{
    if (!m_running)
        return;
    // The graphics thread may hold the last reference for the frame it
    // draws; a scene's destroy releases its items' sources, which queues
    // their destroys behind it. Items nest no deeper than a few levels.
    obs_queue_task(OBS_TASK_GRAPHICS, [](void *) {}, nullptr, true);
    // The last argument waits for each task to run. Each no-op therefore returns only after the
    // tasks queued before it on that thread; four destroy rounds let destroys that earlier
    // destroys queued run too.
    for (int round = 0; round < 4; ++round)
        obs_queue_task(OBS_TASK_DESTROY, [](void *) {}, nullptr, true);
}

void ObsEngine::shutdown()
{
    if (m_running) {
        // The callback is removed first, so no frame reaches this object during shutdown. Channel
        // 0 is cleared before the harness releases the scene, so the channel drops its reference
        // first.
        obs_remove_raw_video_callback(&ObsEngine::rawVideo, this);
        obs_set_output_source(0, nullptr);
        if (m_scene)
            obs_scene_release(m_scene);
        m_scene = nullptr;
        // Sources left to the engine's shutdown are destroyed there while
        // their scene's destroy may still run on the destroy thread: both
        // then release the same items.
        waitForDestroyQueue();
        obs_shutdown();
        m_running = false;
    }
}

std::vector<ObsEngine::LogLine> ObsEngine::logLines() const
{
    return m_log.lines();
}

std::vector<ObsEngine::LogLine> ObsEngine::logLinesContaining(std::string_view text,
                                                              int level) const
{
    return m_log.containing(text, level);
}

void ObsEngine::rawVideo(void *param, video_data *frame)
{
    auto *self = static_cast<ObsEngine *>(param);
    const uint32_t width = self->m_options.width;
    const uint32_t height = self->m_options.height;
    {
        std::lock_guard lock(self->m_pictureMutex);
        Picture &picture = self->m_latest;
        picture.width = width;
        picture.height = height;
        picture.rgba.resize(size_t(width) * height * 4);
        // Rows are read with the frame's linesize, which may exceed width * 4, and written packed:
        // width 320 gives 1280 bytes per row. Waiters are notified after the lock is released.
        for (uint32_t row = 0; row < height; ++row) {
            std::memcpy(picture.rgba.data() + size_t(row) * width * 4,
                        frame->data[0] + size_t(row) * frame->linesize[0], size_t(width) * 4);
        }
        ++self->m_pictureCount;
    }
    self->m_pictureArrived.notify_all();
}

std::optional<ObsEngine::Picture> ObsEngine::waitForPicture(
    const std::function<bool(const Picture &)> &accept, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_pictureMutex);
    // seen starts at the current count, so only frames delivered after the call are tested. When
    // several frames arrive between wake-ups, only the latest is tested; a rejected frame waits
    // for the next.
    uint64_t seen = m_pictureCount;
    while (true) {
        if (!m_pictureArrived.wait_until(lock, deadline, [&] { return m_pictureCount != seen; }))
            return std::nullopt;
        seen = m_pictureCount;
        if (!accept || accept(m_latest))
            return m_latest;
    }
}

std::optional<ObsEngine::Picture> ObsEngine::waitForPictures(int count,
                                                             std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_pictureMutex);
    // count below 1 is treated as 1: count 3 with 10 frames so far waits until the counter reaches
    // 13.
    const uint64_t target = m_pictureCount + uint64_t(std::max(count, 1));
    if (!m_pictureArrived.wait_until(lock, deadline, [&] { return m_pictureCount >= target; }))
        return std::nullopt;
    return m_latest;
}

SolidFrame::SolidFrame(video_format format, uint32_t width, uint32_t height, uint8_t red,
                       uint8_t green, uint8_t blue)
{
    m_frame.width = width;
    m_frame.height = height;
    m_frame.format = format;
    m_frame.timestamp = os_gettime_ns();

    const bool yuv = format_is_yuv(format);
    // YUV formats get partial range and the rest full; libobs supplies the BT.709 matrix and range
    // limits for that pair.
    m_frame.range = yuv ? VIDEO_RANGE_PARTIAL : VIDEO_RANGE_FULL;
    video_format_get_parameters_for_format(VIDEO_CS_709, m_frame.range, format,
                                           m_frame.color_matrix, m_frame.color_range_min,
                                           m_frame.color_range_max);

    // BT.709, limited range.
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    // Worked for pure red (255,0,0): luma 0.2126, Y = 16 + 219 * 0.2126 = 62.6 → 63, U = 128 − 224
    // * 0.2126 / 1.8556 = 102.3 → 102, V = 128 + 224 * 0.7874 / 1.5748 = 240. code clamps to
    // 0..255 before rounding.
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const auto code = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
    const uint8_t y = code(16 + 219 * luma);
    const uint8_t u = code(128 + 224 * (b - luma) / 1.8556);
    const uint8_t v = code(128 + 224 * (r - luma) / 1.5748);

    // Chroma is subsampled 2×2, rounding up: a 5×3 frame has 3×2 chroma samples.
    const uint32_t chromaWidth = (width + 1) / 2;
    const uint32_t chromaHeight = (height + 1) / 2;
    switch (format) {
    case VIDEO_FORMAT_I420:
        m_planes[0].assign(size_t(width) * height, y);
        m_planes[1].assign(size_t(chromaWidth) * chromaHeight, u);
        m_planes[2].assign(size_t(chromaWidth) * chromaHeight, v);
        m_frame.linesize[0] = width;
        m_frame.linesize[1] = chromaWidth;
        m_frame.linesize[2] = chromaWidth;
        break;
    case VIDEO_FORMAT_NV12:
        m_planes[0].assign(size_t(width) * height, y);
        // NV12 interleaves U and V in one plane, two bytes per chroma sample, so its linesize is
        // twice the chroma width.
        m_planes[1].resize(size_t(chromaWidth) * 2 * chromaHeight);
        for (size_t i = 0; i < m_planes[1].size(); i += 2) {
            m_planes[1][i] = u;
            m_planes[1][i + 1] = v;
        }
        m_frame.linesize[0] = width;
        m_frame.linesize[1] = chromaWidth * 2;
        break;
    case VIDEO_FORMAT_BGRA:
    case VIDEO_FORMAT_BGRX:
    case VIDEO_FORMAT_RGBA: {
        const bool rgba = format == VIDEO_FORMAT_RGBA;
        // RGBA stores red first, BGRA and BGRX blue first; the fourth byte is always 255.
        const uint8_t pixel[4] = {rgba ? red : blue, green, rgba ? blue : red, 255};
        m_planes[0].resize(size_t(width) * height * 4);
        for (size_t i = 0; i < m_planes[0].size(); i += 4)
            std::memcpy(&m_planes[0][i], pixel, 4);
        m_frame.linesize[0] = width * 4;
        break;
    }
    default:
        // Any other format fails the test, and the frame is left with no planes.
        ADD_FAILURE() << "SolidFrame does not fill format " << int(format);
        break;
    }
    // Planes the format does not use get a null pointer.
    for (int plane = 0; plane < 3; ++plane)
        m_frame.data[plane] = m_planes[plane].empty() ? nullptr : m_planes[plane].data();
}

bool regionHasColour(const ObsEngine::Picture &picture, uint32_t x, uint32_t y, uint32_t width,
                     uint32_t height, std::array<uint8_t, 3> colour, int tolerance)
{
    // A rectangle reaching outside the picture never matches.
    if (x + width > picture.width || y + height > picture.height)
        return false;
    for (uint32_t row = y; row < y + height; ++row) {
        for (uint32_t column = x; column < x + width; ++column) {
            const auto p = picture.pixel(column, row);
            // Only red, green and blue are compared, and alpha is ignored. With tolerance 2, a
            // channel 3 away from the colour fails the region.
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(p[c]) - int(colour[c])) > tolerance)
                    return false;
            }
        }
    }
    return true;
}

} // namespace tavro::test
