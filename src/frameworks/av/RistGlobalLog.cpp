/*
 * Installs a process-wide librist log setting that forwards librist's messages into FFmpeg's log
 * without any context object, so those messages never go through a context that may already be
 * freed.
 */
#include "RistGlobalLog.h"

extern "C" {
#include <libavutil/log.h>
#include <librist/logging.h>
}

#include <mutex>

namespace {

int forwardToFFmpeg(void *, enum rist_log_level level, const char *message)
{
    // Any level outside the five mapped ones is logged as a warning.
    int ffmpegLevel = AV_LOG_WARNING;
    switch (level) {
    case RIST_LOG_ERROR:
        ffmpegLevel = AV_LOG_ERROR;
        break;
    case RIST_LOG_WARN:
        ffmpegLevel = AV_LOG_WARNING;
        break;
    case RIST_LOG_NOTICE:
        ffmpegLevel = AV_LOG_INFO;
        break;
    case RIST_LOG_INFO:
        ffmpegLevel = AV_LOG_VERBOSE;
        break;
    case RIST_LOG_DEBUG:
        ffmpegLevel = AV_LOG_DEBUG;
        break;
    default:
        break;
    }
    // Passing the text as an argument to "%s" keeps a percent sign inside it from being read as a
    // format directive.
    av_log(nullptr, ffmpegLevel, "%s", message ? message : "");
    return 0;
}

} // namespace

void installRistGlobalLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        rist_logging_settings settings = LOGGING_SETTINGS_INITIALIZER;
        settings.log_level = RIST_LOG_WARN;
        settings.log_cb = &forwardToFFmpeg;
        rist_logging_set_global(&settings);
    });
}
