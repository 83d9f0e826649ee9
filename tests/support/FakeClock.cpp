#include "FakeClock.h"

#include "frameworks/qt/tool/MonotonicClock.h"

#include <atomic>

namespace tavro::test {
namespace {

// Far from zero, so code that treats 0 as "never" sees a real time.
std::atomic<qint64> g_nowMs{1'000'000};

qint64 fakeNow()
{
    return g_nowMs.load();
}

} // namespace

FakeClock::FakeClock()
{
    vx::clock::setSource(&fakeNow);
}

FakeClock::~FakeClock()
{
    vx::clock::setSource(nullptr);
}

void FakeClock::advance(qint64 ms)
{
    g_nowMs.fetch_add(ms);
}

qint64 FakeClock::now() const
{
    return g_nowMs.load();
}

} // namespace tavro::test
