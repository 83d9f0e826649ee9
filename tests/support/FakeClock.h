#pragma once

#include <QtGlobal>

namespace tavro::test {

// Replaces the process-wide monotonic clock and the wall clock while it
// lives; both move together, only when the test advances them. Any thread may
// read or advance it.
class FakeClock
{
public:
    FakeClock();
    ~FakeClock();

    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    void advance(qint64 ms);
    qint64 now() const;
    // What vx::wallclock::nowMs() answers meanwhile: milliseconds since 1970.
    qint64 wallNow() const;
};

} // namespace tavro::test
