#pragma once

// The effect SDK's own log, copied into "beautySDK.log" under the program's
// log folder: stamped lines, bursts of one message key cut to 10 lines a
// minute, rotation at 10 MiB into ten older files. One state for the
// process, guarded by one mutex that callers of configure_sdk_log take after
// their filter's parameter mutex.

#include <cstdint>
#include <ctime>
#include <string>

inline constexpr const char *kSdkLogDirVariable = "TAVRO_OBS_LOG_DIR";
inline constexpr int kSdkLogDirMaxChars = 1023;
inline constexpr const char *kSdkLogFile = "beautyfx/beautySDK.log";
inline constexpr const char *kSdkLogFallbackFile = "logs/beautySDK.log";
inline constexpr int64_t kSdkLogRotateBytes = 10485760;
inline constexpr int kSdkLogOldFiles = 10;
inline constexpr int64_t kSdkLogRepeatWindowSeconds = 60;
inline constexpr int kSdkLogLinesPerWindow = 10;
inline constexpr size_t kSdkLogMaxKeys = 512;
inline constexpr size_t kSdkLogPlainKeyBytes = 40;

// Opens the file on the first call with logging on, closes it on a call with
// it off; sets the SDK's level and (un)registers sdk_log_callback.
void configure_sdk_log(bool enabled, int level);

// The SDK's log callback, from any of its threads. Always 0.
int sdk_log_callback(int level, const char *message);

// The file under TAVRO_OBS_LOG_DIR, else under the module's configuration
// folder; empty when neither is known.
std::string resolve_sdk_log_path();
std::string rotated_log_path(int n);

// Key of a message for the repeat limit: a bracketed source location, a
// BEF:: function name, or the first 40 bytes.
std::string log_dedup_key(const std::string &message);

// The calendar clock of the repeat window, in seconds.
int64_t sdk_log_calendar_now();

// What sdk_log_callback does with the time it reads; the log mutex is taken
// here. Tests pass built times.
void sdk_log_write(int level, const char *message, int64_t now);

// With the log mutex held (or from a single thread): whether the message may
// be written at `now`; writes a burst's summary line first when its window
// has passed.
bool log_line_allowed(const std::string &message, const char *time_stamp, int64_t now);

// With the log mutex held: shifts the files up by one and reopens the base.
void rotate_sdk_log();

// Tests only: closes the file and forgets every key's repeat window, as in a
// fresh process.
void reset_sdk_log_for_tests();

// The engine's configuration path of a file of the module (bfree'd by the
// caller), or null. Defined by the module's main file.
char *beautyfx_module_config_path(const char *file);
