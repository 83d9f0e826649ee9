// The cost of a latency mark on the hot paths it instruments. Enabled: a mark
// whose key the previous stage holds (found, on average, half-way through
// its ring), against two uncontended lock/unlock pairs of a std::mutex, the
// floor of the two locks a mark takes. Where an enabled mark's time goes:
// a mark of the first stage (one lock, no previous stage to search) and the
// wall-clock read every mark makes. Disabled: a mark against an empty
// out-of-line call, the floor of any call. Reported only, with no goal: an
// enabled mark is a clock read and two lock pairs, under a microsecond a
// frame.
//
// The six take turns in rounds, each a block of calls timed in the calling
// thread's processor time, in an order that rotates; each figure is the
// median over the rounds, each comparison the median of the rounds' ratios.
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "frameworks/qt/tool/WallClock.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

constexpr std::int64_t kFirstKey = 1'700'000'000'000;
constexpr int kCalls = 1'000'000;
constexpr int kRounds = 31;

// kCalls calls of `call`, in the calling thread's processor time.
template<typename Call>
double block(Call &&call)
{
    return bench::timed([&] {
        for (int i = 0; i < kCalls; ++i)
            call(i);
    });
}

double markEnabled()
{
    LatencyTracker &tracker = LatencyTracker::getInstance();
    tracker.setEnabled(true);
    // The previous stage holds every key the block marks.
    for (int i = 0; i < LatencyTracker::kRingSize; ++i)
        tracker.mark(0, kFirstKey + i);
    const double time = block([&](int i) { tracker.mark(1, kFirstKey + i % LatencyTracker::kRingSize); });
    tracker.setEnabled(false);
    return time;
}

double markFirstStage()
{
    LatencyTracker &tracker = LatencyTracker::getInstance();
    tracker.setEnabled(true);
    static std::int64_t key = kFirstKey;
    const double time = block([&](int) { tracker.mark(0, ++key); });
    tracker.setEnabled(false);
    return time;
}

double wallClockRead()
{
    return block([](int) { benchmark::DoNotOptimize(vx::wallclock::nowMs()); });
}

double twoMutexLockPairs()
{
    std::mutex first;
    std::mutex second;
    return block([&](int) {
        first.lock();
        benchmark::ClobberMemory();
        first.unlock();
        second.lock();
        benchmark::ClobberMemory();
        second.unlock();
    });
}

double markDisabled()
{
    LatencyTracker &tracker = LatencyTracker::getInstance();
    tracker.setEnabled(false);
    std::int64_t key = kFirstKey;
    return block([&](int) {
        tracker.mark(3, key);
        benchmark::DoNotOptimize(key);
    });
}

[[gnu::noinline]] void emptyCall(int stage, std::int64_t key)
{
    benchmark::DoNotOptimize(stage);
    benchmark::DoNotOptimize(key);
}

double emptyOutOfLineCall()
{
    std::int64_t key = kFirstKey;
    return block([&](int) {
        emptyCall(3, key);
        benchmark::DoNotOptimize(key);
    });
}

enum Side { MarkEnabled, MarkFirstStage, WallClockRead, TwoMutexLockPairs, MarkDisabled, EmptyCall, SideCount };

} // namespace

int main()
{
    const std::vector<bench::TimedBlock> sides{markEnabled,       markFirstStage, wallClockRead,
                                               twoMutexLockPairs, markDisabled,   emptyOutOfLineCall};
    const char *const names[SideCount] = {"enabled mark",   "enabled mark, first stage", "wall-clock read",
                                          "two lock pairs", "disabled mark",             "empty out-of-line call"};
    bench::inTurns(sides, 1);
    const std::vector<std::vector<double>> times = bench::inTurns(sides, kRounds);
    std::printf("%d calls per block, medians of %d rounds, per call:\n", kCalls, kRounds);
    for (int side = 0; side < SideCount; ++side)
        std::printf("  %-28s %8.2f ns\n", names[side], bench::median(times[side]) / kCalls * 1e9);
    std::printf("  enabled mark / two lock pairs: %.2fx; disabled mark / empty out-of-line call: %.2fx\n",
                bench::medianRatio(times[MarkEnabled], times[TwoMutexLockPairs]),
                bench::medianRatio(times[MarkDisabled], times[EmptyCall]));
    return 0;
}
