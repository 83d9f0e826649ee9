/*
 * Sets FFmpeg up once per process and routes FFmpeg's log lines, RIST statistics records and the
 * framework's own log entries to sinks that the host installs. Each sink is a std::function kept
 * under a mutex, with an atomic flag beside it so that the log callback can skip the lock when no
 * sink is installed. Callbacks copy the sink under the lock and call the copy outside it.
 * initEnvironment loads libavdevice on demand, installs ffmpegLogCallback and sets the level. The
 * latency and decode-time hooks are plain function pointers held atomically.
 */
#include "VXFFmpegHelper.h"

#include "OnDemandLibrary.h"
#include "UrlRedaction.h"
#include "VXFFmpegHelper_p.h"
#include "ffmpeg_compat.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace VXFFmpegHelper {
namespace {

using LineSink = std::function<void(const std::string &)>;
using RistSink = std::function<void(const RistNetStats &)>;

// vsnprintf cuts longer messages to 4095 characters and keeps the terminator.
constexpr std::size_t kLineBufferSize = 4096;

// Stored only after the callback and level are in place; resetForTests clears it so that set-up
// can run again.
std::atomic<bool> g_initialised{false};
// Once set, ffmpegLogCallback returns at its first step; only resetForTests clears it.
std::atomic<bool> g_forwardingDisabled{false};

// The sinks may be replaced while FFmpeg logs on other threads: the callback
// copies the sink it needs under this lock and calls the copy outside it.
std::mutex g_sinkMutex;
LineSink g_lineSink;
LineSink g_captureSink;
RistSink g_ristSink;
// Written by the setters under g_sinkMutex together with the sink, so the callback can return
// without locking when the sink is empty.
std::atomic<bool> g_hasLineSink{false};
std::atomic<bool> g_hasCaptureSink{false};

// The caller runs the returned copy, so a setter replacing the global meanwhile never touches the
// function being called.
LineSink copyOf(const LineSink &sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    return sink;
}

// Accepts only the eight named FFmpeg levels; initEnvironment turns any other value, for example
// 20 or -1, into AV_LOG_ERROR.
bool isValidLevel(int level)
{
    switch (level) {
    case AV_LOG_PANIC:
    case AV_LOG_FATAL:
    case AV_LOG_ERROR:
    case AV_LOG_WARNING:
    case AV_LOG_INFO:
    case AV_LOG_VERBOSE:
    case AV_LOG_DEBUG:
    case AV_LOG_TRACE:
        return true;
    default:
        return false;
    }
}

// memcpy reads a field at any byte offset without needing the record to be aligned for T.
template <typename T>
T readAt(const unsigned char *raw, std::size_t offset)
{
    T value;
    std::memcpy(&value, raw + offset, sizeof(value));
    return value;
}

// The build's libavdevice; its headers must be of the same major version.
static_assert(TAVRO_AVDEVICE_MAJOR == LIBAVDEVICE_VERSION_MAJOR,
              "libavdevice's headers and the library the build found differ in major version");

// The capture devices (V4L2, ALSA, ...) are registered from libavdevice, which
// drags FFmpeg's filter library and over a hundred other libraries in. It is
// opened the first time a process sets FFmpeg up, so that a process that never
// does pays nothing for it. An empty text when the devices are registered.
std::string registerCaptureDevices()
{
    vx::OnDemandLibrary library(TAVRO_AVDEVICE_SONAME);
    void (*registerAll)() = nullptr;
    // On failure the library's error text is returned, and initEnvironment reports it as the
    // reason devices are missing.
    if (!library.resolve("avdevice_register_all", registerAll))
        return library.error();
    registerAll();
    return {};
}

} // namespace

void initEnvironment(int logLevel)
{
    if (g_initialised.load())
        return;
    const int level = isValidLevel(logLevel) ? logLevel : AV_LOG_ERROR;
    // A function-local static, so registration runs once per process and its result is reused,
    // even after resetForTests.
    static const std::string devicesMissing = registerCaptureDevices();
    if (!devicesMissing.empty()) {
        // Capture from devices fails from here on with FFmpeg's own "no such
        // input format"; this line says why.
        const std::string line = "FFmpeg capture devices unavailable: " + devicesMissing;
        // Falls back to stderr when the host has not installed a line sink yet.
        if (const LineSink sink = copyOf(g_lineSink))
            sink(line);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    avformat_network_init();
    av_log_set_callback(&ffmpegLogCallback);
    av_log_set_level(level);
    if (const LineSink sink = copyOf(g_lineSink)) {
        sink(std::string("FFmpeg version:") + av_version_info() + " logLevel=" + std::to_string(level) + "[" +
             logLevelLetter(level) + "]");
    }
    g_initialised.store(true);
}

// Leaves the sinks, FFmpeg's callback and the cached device registration in place.
void resetForTests()
{
    g_initialised.store(false);
    g_forwardingDisabled.store(false);
}

void ffmpegLogCallback(void *, int level, const char *fmt, va_list args)
{
    if (g_forwardingDisabled.load(std::memory_order_relaxed))
        return;
    const int current = av_log_get_level();
    // The capture sink takes only messages whose level equals the current level exactly. At level
    // 32 an info line is captured, while an error line (16) falls through to the line sink.
    // Captured text gets no letter and no redaction.
    if (g_hasCaptureSink.load(std::memory_order_relaxed) && current == level) {
        if (const LineSink capture = copyOf(g_captureSink)) {
            char text[kLineBufferSize] = {};
            std::vsnprintf(text, sizeof(text), fmt, args);
            capture(text);
            // args can be consumed only once, so a captured line must not also reach the line
            // sink.
            return;
        }
    }
    // The level filter lives in FFmpeg's default callback, so a replacement callback must filter
    // by level itself.
    if (level > current || !g_hasLineSink.load(std::memory_order_relaxed))
        return;
    const LineSink sink = copyOf(g_lineSink);
    if (!sink)
        return;
    char text[kLineBufferSize] = {};
    std::vsnprintf(text, sizeof(text), fmt, args);
    // FFmpeg names output URLs and stream names in its own lines.
    sink(std::string("[") + logLevelLetter(level) + "] " + redactStreamUrls(text));
}

char logLevelLetter(int level)
{
    switch (level) {
    case AV_LOG_PANIC:
        return 'P';
    case AV_LOG_FATAL:
        return 'F';
    case AV_LOG_ERROR:
        return 'E';
    case AV_LOG_WARNING:
        return 'W';
    case AV_LOG_INFO:
        return 'I';
    case AV_LOG_VERBOSE:
        return 'V';
    case AV_LOG_DEBUG:
        return 'D';
    case AV_LOG_TRACE:
        return 'T';
    default:
        return '?';
    }
}

void setFFmpegLogSink(const LineSink &sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_lineSink = sink;
    // The flag is taken from the stored copy under the same lock, so it never disagrees with the
    // sink for long.
    g_hasLineSink.store(static_cast<bool>(g_lineSink));
}

void setLogCaptureSink(const LineSink &sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_captureSink = sink;
    g_hasCaptureSink.store(static_cast<bool>(g_captureSink));
}

void setRistStatsSink(const RistSink &sink)
{
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        g_ristSink = sink;
    }
    // The export may be absent; the sink is then stored but never called. An empty sink
    // unregisters by passing null.
    if (const auto registerSink = ristStatsExport())
        registerSink(sink ? &ristStatsCallback : nullptr);
}

void disableLogForwarding()
{
    g_forwardingDisabled.store(true);
}

// The offsets follow the raw record, whose size is kRawRistStatsSize.
void ristStatsCallback(const void *record)
{
    if (!record)
        return;
    RistSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_ristSink;
    }
    if (!sink)
        return;
    const auto *raw = static_cast<const unsigned char *>(record);
    // An all-ones minimum spacing means none has been measured yet, and it is reported as 0 ms.
    constexpr std::uint64_t kNoSpacingYet = ~std::uint64_t{0};
    RistNetStats stats;
    stats.flowId = readAt<std::uint32_t>(raw, 0);
    stats.bandwidthBps = static_cast<double>(readAt<std::uint64_t>(raw, 8));
    stats.receivedPackets = readAt<std::uint64_t>(raw, 16);
    stats.extraCount1 = readAt<std::uint32_t>(raw, 24);
    stats.lostPackets = readAt<std::uint32_t>(raw, 28);
    stats.extraCount2 = readAt<std::uint32_t>(raw, 32);
    const std::uint64_t minSpacing = readAt<std::uint64_t>(raw, 40);
    // Spacings arrive in microseconds: 2500 becomes 2.5 ms.
    stats.minSpacingMs = minSpacing == kNoSpacingYet ? 0.0 : static_cast<double>(minSpacing) / 1000.0;
    stats.spacingMs = static_cast<double>(readAt<std::uint64_t>(raw, 48)) / 1000.0;
    stats.maxSpacingMs = static_cast<double>(readAt<std::uint64_t>(raw, 56)) / 1000.0;
    // 2^32 / 1000 without its fraction, as the FFmpeg build's tools divide.
    stats.jitterMs = static_cast<double>(readAt<std::uint64_t>(raw, 64)) / 4294967.0;
    stats.rttMs = readAt<std::uint32_t>(raw, 72);
    stats.qualityPct = readAt<double>(raw, 80);
    stats.droppedLate = readAt<std::uint32_t>(raw, 88);
    stats.droppedFull = readAt<std::uint32_t>(raw, 92);
    stats.bufferMs = readAt<std::uint64_t>(raw, 96);
    // A null URL pointer leaves stats.url empty; otherwise the text is copied before the sink
    // runs.
    if (const char *url = readAt<const char *>(raw, 104))
        stats.url = url;
    sink(stats);
}

} // namespace VXFFmpegHelper

namespace {

std::mutex g_avLogMutex;
std::function<void(const std::string &, int)> g_avLogSink;
std::atomic<bool> g_hasAvLogSink{false};

std::atomic<void (*)(int, std::int64_t)> g_latencyStageHook{nullptr};
std::atomic<void (*)(std::int64_t)> g_decodeTimeHook{nullptr};

} // namespace

// The sink runs while g_avLogMutex is held, so a sink that calls avLog or setAvLogSink would block
// on the non-recursive mutex.
void avLog(const std::string &message, int code)
{
    if (!g_hasAvLogSink.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(g_avLogMutex);
    if (g_avLogSink)
        g_avLogSink(message, code);
}

void setAvLogSink(std::function<void(const std::string &, int)> sink)
{
    std::lock_guard<std::mutex> lock(g_avLogMutex);
    g_avLogSink = std::move(sink);
    g_hasAvLogSink.store(static_cast<bool>(g_avLogSink), std::memory_order_release);
}

std::string ffmpegErrorString(int errnum)
{
    // Messages longer than 63 characters are cut.
    char text[64] = {};
    av_strerror(errnum, text, sizeof(text));
    return text;
}

std::string formatFFmpegError(const char *file, int line, const char *description, const char *api, int code)
{
    // A record longer than 511 characters is cut; a null string becomes empty text.
    char text[512] = {};
    std::snprintf(text, sizeof(text), "FFmpegError{\n\tfile:%s;\n\tline:%d;\n\terror_api:%s;\n\terror_code:%d;\n\tdescription:%s;\n}",
                  file ? file : "", line, api ? api : "", code, description ? description : "");
    return text;
}

void setLatencyStageHook(void (*hook)(int kind, std::int64_t ptsMs))
{
    g_latencyStageHook.store(hook);
}

void setDecodeTimeHook(void (*hook)(std::int64_t us))
{
    g_decodeTimeHook.store(hook);
}

void reportLatencyStage(int kind, std::int64_t ptsMs)
{
    // The hook may be replaced or cleared at any time, and a null hook drops the report.
    if (const auto hook = g_latencyStageHook.load(std::memory_order_relaxed))
        hook(kind, ptsMs);
}

void reportDecodeTime(std::int64_t us)
{
    if (const auto hook = g_decodeTimeHook.load(std::memory_order_relaxed))
        hook(us);
}

const OsVersionInfo &getOsVersionInfo()
{
    // Read on the first call through a thread-safe static; later calls return the same object.
    static const OsVersionInfo info = VXFFmpegHelper::readOsVersion();
    return info;
}

std::string osVersionText(const OsVersionInfo &info)
{
    // For example, {5, 15, 0} gives "5.15, Build 0".
    return std::to_string(info.major) + "." + std::to_string(info.minor) + ", Build " + std::to_string(info.build);
}
