/*
 * Decides, once per frame, whether to start an SDK initialisation. A request from creation always
 * passes. A failure passes only once the retry interval has elapsed on the engine clock, and only
 * while no worker runs.
 */
#include "beauty_filter.h"

#include <util/base.h>
#include <util/platform.h>

uint64_t beauty_engine_clock_ns()
{
    return os_gettime_ns();
}

bool beauty_retry_gate(beauty_filter_context *context, bool requested, uint64_t now_ns)
{
    if (requested)
        return true;
    if (!context->init_failed || context->init_in_progress)
        return false;
    const int64_t failed_at = context->init_failed_at_ns;
    if (int64_t(now_ns) - failed_at < int64_t(kBeautyRetryIntervalNs))
        return false;
    blog(LOG_INFO, "[volcengine-beauty] Retrying SDK init after previous failure");
    context->init_failed = false;
    return true;
}
