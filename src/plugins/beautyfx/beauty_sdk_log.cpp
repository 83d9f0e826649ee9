/*
 * Writes the SDK's log lines to a file of their own. configure_sdk_log opens a file found through
 * an environment variable or the module's config folder and registers the callback. Each line is
 * stamped with local time and its level, and repeats are throttled per key within a time window.
 * Past a size limit, the file is rotated into numbered older copies. All state lives in one global
 * whose mutex sdk_log_write and configure_sdk_log hold while they use it.
 */
#include "beauty_sdk_log.h"

#include <bef_effect_ai_api.h>
#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

// Holds the throttle window for one key: its start time in seconds, the lines let through in it,
// and the lines dropped.
struct RepeatEntry
{
    int64_t window_start = 0;
    int32_t lines = 0;
    int32_t suppressed = 0;
};

struct SdkLogState
{
    std::mutex mutex;
    FILE *file = nullptr;
    std::string base_path;
    std::unordered_map<std::string, RepeatEntry> repeats;
};

SdkLogState g_log;

bool endsWithDigit(const std::string &text)
{
    return !text.empty() && text.back() >= '0' && text.back() <= '9';
}

void closeFile()
{
    if (g_log.file)
        std::fclose(g_log.file);
    g_log.file = nullptr;
}

} // namespace

// The environment folder is used when its length is between 1 and kSdkLogDirMaxChars characters,
// and a trailing separator is added if missing. Otherwise the module's config path is used, or an
// empty string when that path is unavailable.
std::string resolve_sdk_log_path()
{
    const char *folder = std::getenv(kSdkLogDirVariable);
    // Counted in characters; text that is not UTF-8 counts as none.
    const size_t chars = folder ? os_utf8_to_wcs(folder, 0, nullptr, 0) : 0;
    if (chars >= 1 && chars <= size_t(kSdkLogDirMaxChars)) {
        std::string path = folder;
        if (path.back() != '/' && path.back() != '\\')
            path += '/';
        return path + kSdkLogFile;
    }
    char *config = beautyfx_module_config_path(kSdkLogFallbackFile);
    std::string path = config ? config : "";
    bfree(config);
    return path;
}

// For n 0 this is the base path itself. Otherwise _n is inserted before the last dot, so n 2 turns
// x.log into x_2.log, and a base with no dot simply gets _2 appended.
std::string rotated_log_path(int n)
{
    const std::string &base = g_log.base_path;
    if (n == 0)
        return base;
    const size_t dot = base.rfind('.');
    const std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : base.substr(dot);
    return stem + "_" + std::to_string(n) + extension;
}

// Closes the file, deletes the oldest copy, and shifts each remaining copy up by one, working from
// the highest number down so that none is overwritten. It then reopens a fresh base file for
// appending; with no base path the file stays closed.
void rotate_sdk_log()
{
    closeFile();
    if (g_log.base_path.empty())
        return;
    os_unlink(rotated_log_path(kSdkLogOldFiles).c_str());
    for (int n = kSdkLogOldFiles - 1; n >= 0; --n)
        os_rename(rotated_log_path(n).c_str(), rotated_log_path(n + 1).c_str());
    g_log.file = os_fopen(g_log.base_path.c_str(), "ab");
}

// Builds the throttle key from the first bracketed text that contains a dot and ends in a digit,
// dropping everything up to its first comma. Failing that, it uses the text from BEF:: up to the
// next parenthesis, and otherwise the first kSdkLogPlainKeyBytes bytes. For example, "[a,b.c:7]
// hi" gives "b.c:7".
std::string log_dedup_key(const std::string &message)
{
    for (size_t open = message.find('['); open != std::string::npos; open = message.find('[', open + 1)) {
        const size_t close = message.find(']', open + 1);
        if (close == std::string::npos)
            break;
        const std::string inside = message.substr(open + 1, close - open - 1);
        if (inside.find('.') != std::string::npos && endsWithDigit(inside)) {
            const size_t comma = inside.find(',');
            return comma == std::string::npos ? inside : inside.substr(comma + 1);
        }
    }
    const size_t bef = message.find("BEF::");
    if (bef != std::string::npos) {
        const size_t paren = message.find('(', bef);
        if (paren != std::string::npos)
            return message.substr(bef, paren - bef);
    }
    return message.substr(0, kSdkLogPlainKeyBytes);
}

// Lets up to kSdkLogLinesPerWindow lines per key through in each kSdkLogRepeatWindowSeconds
// window. The summary of dropped lines is written only when a later line of the same key arrives
// after its window has ended. A new key arriving when the map is full clears every key first,
// along with their pending counts.
bool log_line_allowed(const std::string &message, const char *time_stamp, int64_t now)
{
    const std::string key = log_dedup_key(message);
    auto found = g_log.repeats.find(key);
    if (found == g_log.repeats.end()) {
        if (g_log.repeats.size() >= kSdkLogMaxKeys)
            g_log.repeats.clear();
        found = g_log.repeats.emplace(key, RepeatEntry{now, 0, 0}).first;
    }
    RepeatEntry &entry = found->second;
    if (now - entry.window_start >= kSdkLogRepeatWindowSeconds) {
        if (entry.suppressed > 0 && g_log.file) {
            std::fprintf(g_log.file, "[%s][*] [%s] repeated for %d more lines in last %d seconds\n", time_stamp,
                         key.c_str(), entry.suppressed, int(now - entry.window_start));
        }
        entry = RepeatEntry{now, 0, 0};
    }
    if (entry.lines < kSdkLogLinesPerWindow) {
        ++entry.lines;
        return true;
    }
    ++entry.suppressed;
    return false;
}

int64_t sdk_log_calendar_now()
{
    return int64_t(std::time(nullptr));
}

// Drops every line while no file is open. Otherwise it stamps the line with local HH:MM:SS time
// and throttles it. A line that passes is written and flushed, and the file is rotated once its
// position reaches kSdkLogRotateBytes.
void sdk_log_write(int level, const char *message, int64_t now)
{
    std::lock_guard lock(g_log.mutex);
    if (!g_log.file)
        return;
    const std::time_t seconds = std::time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[16] = {};
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    const std::string text = message ? message : "";
    if (!log_line_allowed(text, stamp, now))
        return;
    std::fprintf(g_log.file, "[%s][%d] %s\n", stamp, level, text.c_str());
    std::fflush(g_log.file);
    if (os_ftelli64(g_log.file) >= kSdkLogRotateBytes)
        rotate_sdk_log();
}

// The callback handed to the SDK; it always returns 0.
int sdk_log_callback(int level, const char *message)
{
    sdk_log_write(level, message, sdk_log_calendar_now());
    return 0;
}

void reset_sdk_log_for_tests()
{
    std::lock_guard lock(g_log.mutex);
    closeFile();
    g_log.base_path.clear();
    g_log.repeats.clear();
}

// Opens a file only when logging is enabled and none is open yet. A failed directory creation is
// logged, but opening the file is still attempted. The SDK's level and callback are set outside
// the mutex, and disabling closes the file and removes the callback.
void configure_sdk_log(bool enabled, int level)
{
    FILE *file = nullptr;
    {
        std::lock_guard lock(g_log.mutex);
        if (!enabled) {
            closeFile();
        } else if (!g_log.file) {
            const std::string path = resolve_sdk_log_path();
            if (path.empty()) {
                blog(LOG_WARNING, "[volcengine-beauty] SDK log: failed to resolve log path");
            } else {
                blog(LOG_INFO, "[volcengine-beauty] SDK log path: %s", path.c_str());
                const size_t slash = path.find_last_of("/\\");
                if (slash != std::string::npos) {
                    const std::string folder = path.substr(0, slash);
                    if (os_mkdirs(folder.c_str()) == MKDIR_ERROR) {
                        const int error = errno;
                        blog(LOG_WARNING, "[volcengine-beauty] SDK log: failed to create log dir: %s (errno=%d)",
                             folder.c_str(), error);
                    }
                }
                g_log.base_path = path;
                g_log.file = os_fopen(path.c_str(), "ab");
                if (!g_log.file)
                    blog(LOG_WARNING, "[volcengine-beauty] SDK log: fopen failed for %s", path.c_str());
            }
        }
        file = g_log.file;
    }
    if (enabled) {
        bef_effect_ai_set_log_level(level);
        bef_effect_ai_set_log_callback(sdk_log_callback);
        blog(LOG_INFO, "[volcengine-beauty] SDK log enabled, level=%d, fp=%p", level, static_cast<void *>(file));
    } else {
        bef_effect_ai_remove_log_callback();
    }
}
