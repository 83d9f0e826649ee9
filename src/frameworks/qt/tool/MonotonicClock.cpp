/*
 * nowMs calls an atomically swappable function pointer, which defaults to steady_clock
 * milliseconds. setSource maps nullptr back to that default, so the pointer is never null.
 */
#include "MonotonicClock.h"

#include <atomic>
#include <chrono>

namespace vx::clock {
namespace {

qint64 steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<Source> g_source{&steadyNowMs};

} // namespace

qint64 nowMs()
{
    return g_source.load(std::memory_order_acquire)();
}

void setSource(Source source)
{
    g_source.store(source ? source : &steadyNowMs, std::memory_order_release);
}

} // namespace vx::clock
