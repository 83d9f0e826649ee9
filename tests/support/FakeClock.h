#pragma once

#include <QtGlobal>

namespace tavro::test {

// Replaces the process-wide monotonic clock while it lives. Time moves only
// when the test advances it; any thread may read or advance it.
class FakeClock
{
public:
    FakeClock();
    ~FakeClock();

    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    void advance(qint64 ms);
    qint64 now() const;
};

} // namespace tavro::test
