// A shipped 32 x 32 x 32 look read into the camera's 9 x 9 x 9 block (read,
// parse, resample), as a filter choice does on the GUI thread, next to only
// reading the same file and cutting its lines into fields at whitespace,
// with no number converted. The two alternate inside one run, so a busy
// machine slows both alike; the counters give each one's time per file and
// their ratio.
#include "app/code/view_model/device/color_grading/ColorGrading.h"

#include <QFile>

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <cstddef>
#include <string_view>

namespace {

const QString kCube = QStringLiteral(":/res2/data/lut/posi.cube");

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The file's lines, trimmed and split at runs of whitespace; the number of
// fields found.
std::size_t splitOnly(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray content = file.readAll();
    std::string_view rest(content.constData(), std::size_t(content.size()));
    std::size_t fields = 0;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        while (!line.empty()) {
            while (!line.empty() && isSpace(line.front()))
                line.remove_prefix(1);
            std::size_t end = 0;
            while (end < line.size() && !isSpace(line[end]))
                ++end;
            if (end > 0) {
                benchmark::DoNotOptimize(line.substr(0, end));
                ++fields;
            }
            line.remove_prefix(end);
        }
    }
    return fields;
}

void BM_CubeParseAgainstSplit(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration parseTime{};
    Clock::duration splitTime{};
    bool parseFirst = true;
    for (auto _ : state) {
        QByteArray block;
        std::size_t fields = 0;
        const auto timeParse = [&] {
            const auto start = Clock::now();
            block = ColorGrading::parseCubeToLut3d(kCube);
            parseTime += Clock::now() - start;
        };
        const auto timeSplit = [&] {
            const auto start = Clock::now();
            fields = splitOnly(kCube);
            splitTime += Clock::now() - start;
        };
        // Whichever goes first meets the allocator's state left by the
        // round before; take turns so that neither always pays for it.
        if (parseFirst) {
            timeParse();
            timeSplit();
        } else {
            timeSplit();
            timeParse();
        }
        parseFirst = !parseFirst;
        benchmark::DoNotOptimize(block.constData());
        benchmark::DoNotOptimize(fields);
        if (block.size() != ColorGrading::kLutBlockSize || fields == 0) {
            state.SkipWithError("the shipped cube did not read");
            break;
        }
    }
    const double runs = double(state.iterations());
    const double parseMs = std::chrono::duration<double, std::milli>(parseTime).count() / runs;
    const double splitMs = std::chrono::duration<double, std::milli>(splitTime).count() / runs;
    state.counters["parse_ms"] = parseMs;
    state.counters["split_ms"] = splitMs;
    state.counters["parse_to_split"] = parseMs / splitMs;
}

BENCHMARK(BM_CubeParseAgainstSplit)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The program's heap is warm and large after start-up: keep the rounds'
    // megabyte-sized buffers in it instead of mapping and unmapping them
    // each time, whose page faults would be most of what is measured.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Goal: reading a look at most twice only splitting its lines.
    return bench::runWithCounterGoals(argc, argv,
                                      {{"BM_CubeParseAgainstSplit", "parse_to_split",
                                        "a look read into the block / its lines split", 2.0}});
}
