/*
 * Serves wall-clock time through one atomically swapped function pointer, the system clock by
 * default; setSource's release store pairs with nowMs's acquire load.
 */
#include "WallClock.h"

#include <atomic>
#include <chrono>

namespace vx::wallclock {
namespace {

qint64 systemNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::atomic<Source> g_source{&systemNowMs};

} // namespace

qint64 nowMs()
{
    return g_source.load(std::memory_order_acquire)();
}

qint64 nowSecs()
{
    // Integer division truncates: 1999 ms gives 1.
    return nowMs() / 1000;
}

void setSource(Source source)
{
    g_source.store(source ? source : &systemNowMs, std::memory_order_release);
}

} // namespace vx::wallclock
