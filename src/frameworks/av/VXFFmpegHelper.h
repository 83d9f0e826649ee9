#pragma once

// Process-wide FFmpeg scaffolding of the framework: one-time set-up, routing
// of FFmpeg's own log into sinks that the host installs, the RIST link
// statistics of the FFmpeg build, the framework's own log entry and the
// text record of a failed FFmpeg call.

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

namespace VXFFmpegHelper {

// The RIST link statistics of one flow.
struct RistNetStats
{
    std::uint32_t flowId = 0;
    double bandwidthBps = 0.0;
    std::uint64_t receivedPackets = 0;
    std::uint32_t extraCount1 = 0;
    std::uint32_t lostPackets = 0;
    std::uint32_t extraCount2 = 0;
    double qualityPct = 100.0;
    double minSpacingMs = 0.0;
    double spacingMs = 0.0;
    double maxSpacingMs = 0.0;
    double jitterMs = 0.0;
    std::uint32_t rttMs = 0;
    std::uint32_t droppedLate = 0;
    std::uint32_t droppedFull = 0;
    std::uint64_t bufferMs = 0;
    std::string url;
};

// Size of the raw statistics record that the FFmpeg build reports.
constexpr std::size_t kRawRistStatsSize = 104 + sizeof(const char *);

// One-time set-up; later calls return at once. An invalid level becomes 16.
void initEnvironment(int logLevel);
// Registered with av_log_set_callback.
void ffmpegLogCallback(void *context, int level, const char *fmt, va_list args);
char logLevelLetter(int level);
void setFFmpegLogSink(const std::function<void(const std::string &)> &sink);
void setLogCaptureSink(const std::function<void(const std::string &)> &sink);
void setRistStatsSink(const std::function<void(const RistNetStats &)> &sink);
// Silences the FFmpeg log callback for good.
void disableLogForwarding();

// The converter handed to the FFmpeg build's statistics export: builds a
// RistNetStats from the raw record and passes it to the sink.
void ristStatsCallback(const void *raw);

} // namespace VXFFmpegHelper

struct OsVersionInfo
{
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};

// The framework's own log entry; code is 0 or the failed FFmpeg call's code.
void avLog(const std::string &message, int code);
void setAvLogSink(std::function<void(const std::string &, int)> sink);

std::string ffmpegErrorString(int errnum);
// The text record of a failed FFmpeg call.
std::string formatFFmpegError(const char *file, int line, const char *description, const char *api, int code);

// kind 2: packet read from the demuxer; 0: frame decoded; 1: frame converted
// and ready for delivery.
void setLatencyStageHook(void (*hook)(int kind, std::int64_t ptsMs));
void setDecodeTimeHook(void (*hook)(std::int64_t us));
void reportLatencyStage(int kind, std::int64_t ptsMs);
void reportDecodeTime(std::int64_t us);

// The operating system's version, read once.
const OsVersionInfo &getOsVersionInfo();
std::string osVersionText(const OsVersionInfo &info);
