// The cost of a latency mark on the hot paths it instruments. Enabled: a mark
// whose key the previous stage holds (found, on average, half-way through
// its ring), against two uncontended lock/unlock pairs of a std::mutex, the
// floor of the two locks a mark takes. Where an enabled mark's time goes:
// a mark of the first stage (one lock, no previous stage to search) and the
// wall-clock read every mark makes. Disabled: a mark against an empty
// out-of-line call, the floor of any call. Reported only, with no goal: an
// enabled mark is a clock read and two lock pairs, under a microsecond a
// frame.
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "frameworks/qt/tool/WallClock.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>

namespace {

constexpr std::int64_t kFirstKey = 1'700'000'000'000;

void BM_MarkEnabled(benchmark::State &state)
{
    LatencyTracker &tracker = LatencyTracker::getInstance();
    tracker.setEnabled(true);
    for (int i = 0; i < LatencyTracker::kRingSize; ++i)
        tracker.mark(0, kFirstKey + i);
    int next = 0;
    for (auto _ : state) {
        tracker.mark(1, kFirstKey + next);
        next = (next + 1) % LatencyTracker::kRingSize;
    }
    tracker.setEnabled(false);
}
BENCHMARK(BM_MarkEnabled);

void BM_MarkFirstStage(benchmark::State &state)
{
    LatencyTracker &tracker = LatencyTracker::getInstance();
    tracker.setEnabled(true);
    std::int64_t key = kFirstKey;
    for (auto _ : state)
        tracker.mark(0, ++key);
    tracker.setEnabled(false);
}
BENCHMARK(BM_MarkFirstStage);

void BM_WallClockRead(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vx::wallclock::nowMs());
}
BENCHMARK(BM_WallClockRead);

void BM_TwoMutexLockPairs(benchmark::State &state)
{
    std::mutex first;
    std::mutex second;
    for (auto _ : state) {
        first.lock();
        benchmark::ClobberMemory();
        first.unlock();
        second.lock();
        benchmark::ClobberMemory();
        second.unlock();
    }
}
BENCHMARK(BM_TwoMutexLockPairs);

void BM_MarkDisabled(benchmark::State &state)
{
    LatencyTracker &tracker = LatencyTracker::getInstance();
    tracker.setEnabled(false);
    std::int64_t key = kFirstKey;
    for (auto _ : state) {
        tracker.mark(3, key);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_MarkDisabled);

[[gnu::noinline]] void emptyCall(int stage, std::int64_t key)
{
    benchmark::DoNotOptimize(stage);
    benchmark::DoNotOptimize(key);
}

void BM_EmptyOutOfLineCall(benchmark::State &state)
{
    std::int64_t key = kFirstKey;
    for (auto _ : state) {
        emptyCall(3, key);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_EmptyOutOfLineCall);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithCounterGoals(argc, argv, {});
}
