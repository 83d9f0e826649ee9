/*
 * Routes every engine-time read through an atomic function pointer that defaults to os_gettime_ns
 * and can be replaced or restored at run time.
 */
#include "EngineClock.h"

#include <util/platform.h>

#include <atomic>

namespace vx::engineclock {
namespace {

std::uint64_t engineNowNs()
{
    return os_gettime_ns();
}

std::atomic<Source> g_source{&engineNowNs};

} // namespace

std::uint64_t nowNs()
{
    return g_source.load(std::memory_order_acquire)();
}

void setSource(Source source)
{
    g_source.store(source ? source : &engineNowNs, std::memory_order_release);
}

} // namespace vx::engineclock
