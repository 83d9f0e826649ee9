#include "FakeClock.h"

#include "frameworks/qt/tool/MonotonicClock.h"
#include "frameworks/qt/tool/WallClock.h"

#include <atomic>

namespace tavro::test {
namespace {

// Far from zero, so code that treats 0 as "never" sees a real time.
std::atomic<qint64> g_nowMs{1'000'000};

qint64 fakeNow()
{
    return g_nowMs.load();
}

// The wall clock starts in November 2023 and moves with the monotonic one.
constexpr qint64 kWallOffsetMs = 1'700'000'000'000;

qint64 fakeWallNow()
{
    return kWallOffsetMs + g_nowMs.load();
}

} // namespace

FakeClock::FakeClock()
{
    vx::clock::setSource(&fakeNow);
    vx::wallclock::setSource(&fakeWallNow);
}

FakeClock::~FakeClock()
{
    vx::clock::setSource(nullptr);
    vx::wallclock::setSource(nullptr);
}

void FakeClock::advance(qint64 ms)
{
    g_nowMs.fetch_add(ms);
}

qint64 FakeClock::now() const
{
    return g_nowMs.load();
}

qint64 FakeClock::wallNow() const
{
    return fakeWallNow();
}

} // namespace tavro::test
