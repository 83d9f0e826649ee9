#pragma once

// The goals of a benchmark and the verdict `make bench` reads from its exit
// status: each figure is printed against its goal ("goal met: ..." or
// "goal missed: ..."), a goal missed on a valid round fails the benchmark, a
// figure from a round that was not valid (an engine that did not hold its
// rate, a machine too busy for the comparison to mean anything) is printed
// as not judged, and a measurement that failed fails the benchmark too.
//
// For Google Benchmark executables, runBenchmarks runs the benchmarks as
// benchmark's own main does and keeps each one's times and counters, so
// that the main can judge them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The machine's load averages over 1, 5 and 15 minutes; -1 each when they
// cannot be read.
inline std::array<double, 3> loadAverages()
{
    std::array<double, 3> load{-1, -1, -1};
    if (FILE *file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load = {-1, -1, -1};
        std::fclose(file);
    }
    return load;
}

// The same as text ("2.31 1.80 1.52"): what the figures were measured beside.
inline std::string loadAverage()
{
    const std::array<double, 3> load = loadAverages();
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// The middle of the values (the mean of the two middle ones for an even
// count); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The processor time (s) of the calling thread, and of the whole process
// with every thread it ran, those that ended included.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
inline double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The time `clock` measured over `work`.
template<typename Work>
double timed(Work &&work, double (*clock)() = threadSeconds)
{
    const double start = clock();
    work();
    return clock() - start;
}

// One side of a comparison: a block of its work, returning the time the
// block measured (the same unit and clock on every side), or a negative
// value when it could not do its work.
using TimedBlock = std::function<double()>;

// The sides take turns: each round runs every side's block once, in an
// order that rotates from round to round, so that a change in the
// machine's load meets every side alike. The times by side and round;
// empty when a block failed.
inline std::vector<std::vector<double>> inTurns(const std::vector<TimedBlock> &sides, int rounds)
{
    std::vector<std::vector<double>> times(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const std::size_t side = (std::size_t(round) + i) % sides.size();
            const double time = sides[side]();
            if (time < 0)
                return {};
            times[side].push_back(time);
        }
    }
    return times;
}

// The median over rounds of a round's `above` over the same round's
// `below`; 0 when a round has nothing below.
inline double medianRatio(const std::vector<double> &above, const std::vector<double> &below)
{
    std::vector<double> ratios;
    for (std::size_t round = 0; round < above.size() && round < below.size(); ++round) {
        if (below[round] <= 0)
            return 0;
        ratios.push_back(above[round] / below[round]);
    }
    return median(ratios);
}

class Goals
{
public:
    // `value` (in `unit`) against a goal of at most, or at least, `goal`.
    bool atMost(const std::string &what, double value, double goal, const char *unit = "x")
    {
        return judge(what, value, goal, unit, value <= goal, "at most");
    }
    bool atLeast(const std::string &what, double value, double goal, const char *unit = "x")
    {
        return judge(what, value, goal, unit, value >= goal, "at least");
    }
    // A figure from a round that cannot be judged, and why.
    void notJudged(const std::string &what, double value, const char *unit, const std::string &why)
    {
        std::printf("goal not judged: %s: %.2f%s (%s), load %s\n", what.c_str(), value, unit, why.c_str(),
                    loadAverage().c_str());
        std::fflush(stdout);
    }
    // A measurement that did not happen.
    void failed(const std::string &what)
    {
        failed_.push_back(what);
        std::printf("measurement failed: %s\n", what.c_str());
        std::fflush(stdout);
    }

    // The exit status: 1 when a goal was missed or a measurement failed,
    // each named once more at the end.
    int finish() const
    {
        for (const std::string &what : missed_)
            std::printf("== goal missed: %s\n", what.c_str());
        for (const std::string &what : failed_)
            std::printf("== measurement failed: %s\n", what.c_str());
        std::fflush(stdout);
        return missed_.empty() && failed_.empty() ? 0 : 1;
    }

private:
    bool judge(const std::string &what, double value, double goal, const char *unit, bool met, const char *bound)
    {
        std::printf("goal %s: %s: %.2f%s (goal %s %.2f%s), load %s\n", met ? "met" : "missed", what.c_str(), value,
                    unit, bound, goal, unit, loadAverage().c_str());
        std::fflush(stdout);
        if (!met)
            missed_.push_back(what);
        return met;
    }

    std::vector<std::string> missed_;
    std::vector<std::string> failed_;
};

// One Google Benchmark run: its times per iteration in its own unit, and
// its counters.
struct BenchmarkResult
{
    bool error = false;
    double realTime = 0;
    double cpuTime = 0;
    std::map<std::string, double> counters;
};

// Results by "function/args" ("BM_Copy/1920/1080"; the function alone
// without arguments).
using BenchmarkResults = std::map<std::string, BenchmarkResult>;

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            BenchmarkResult &result = results[name];
            result.error = run.error_occurred;
            result.realTime = run.GetAdjustedRealTime();
            result.cpuTime = run.GetAdjustedCPUTime();
            for (const auto &[key, counter] : run.counters)
                result.counters[key] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    BenchmarkResults results;
};

// Runs the benchmarks the command line selects, printed as usual. A
// benchmark that ended with an error is failed in `goals`.
inline BenchmarkResults runBenchmarks(int &argc, char **argv, Goals &goals)
{
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto &[name, result] : reporter.results) {
        if (result.error)
            goals.failed(name);
    }
    return reporter.results;
}

// A counter of one benchmark, or null when the benchmark did not run (left
// out by a filter) or failed.
inline const double *counterOf(const BenchmarkResults &results, const std::string &benchmark,
                               const std::string &counter)
{
    const auto found = results.find(benchmark);
    if (found == results.end() || found->second.error)
        return nullptr;
    const auto value = found->second.counters.find(counter);
    return value == found->second.counters.end() ? nullptr : &value->second;
}

// The ratio of two benchmarks' times (real or processor time), or 0 when
// either did not run.
inline double timeRatio(const BenchmarkResults &results, const std::string &measured, const std::string &floor,
                        bool cpu = false)
{
    const auto a = results.find(measured);
    const auto b = results.find(floor);
    if (a == results.end() || b == results.end() || a->second.error || b->second.error)
        return 0;
    const double under = cpu ? b->second.cpuTime : b->second.realTime;
    return under > 0 ? (cpu ? a->second.cpuTime : a->second.realTime) / under : 0;
}

// A goal on one counter of one benchmark: at most `goal`, or at least.
struct CounterGoal
{
    std::string benchmark;
    std::string counter;
    std::string what;
    double goal = 0;
    bool atLeast = false;
};

// Runs the benchmarks and judges the goals; a goal whose benchmark gave no
// result (left out by a filter, or failed) is a measurement that could not
// be made. The exit status.
inline int runWithCounterGoals(int &argc, char **argv, const std::vector<CounterGoal> &list)
{
    Goals goals;
    const BenchmarkResults results = runBenchmarks(argc, argv, goals);
    for (const CounterGoal &entry : list) {
        const double *value = counterOf(results, entry.benchmark, entry.counter);
        if (!value) {
            goals.failed(entry.what + ": no result from " + entry.benchmark);
            continue;
        }
        if (entry.atLeast)
            goals.atLeast(entry.what, *value, entry.goal);
        else
            goals.atMost(entry.what, *value, entry.goal);
    }
    return goals.finish();
}

} // namespace bench
