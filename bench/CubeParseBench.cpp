// A shipped 32 x 32 x 32 look read into the camera's 9 x 9 x 9 block (read,
// parse, resample), as a filter choice does on the GUI thread, next to only
// reading the same file and cutting its lines into fields at whitespace,
// with no number converted. Both run on the calling thread.
//
// The two sides take turns in rounds, each a block of files timed in the
// calling thread's processor time, and the median of the rounds' ratios is
// judged: a disturbed stretch of the machine meets both sides of a round,
// and whichever goes first in a round, meeting the allocator's state left
// by the round before, changes from round to round.
#include "app/code/view_model/device/color_grading/ColorGrading.h"

#include <QFile>

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

constexpr int kRounds = 61;
constexpr int kFilesPerBlock = 4;

} // namespace

int main()
{
    // The program's heap is warm and large after start-up: keep the rounds'
    // megabyte-sized buffers in it instead of mapping and unmapping them
    // each time, whose page faults would be most of what is measured.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);

    bench::Goals goals;
    const std::vector<bench::TimedBlock> sides{
        [] {
            bool read = true;
            const double time = bench::timed([&] {
                for (int i = 0; i < kFilesPerBlock; ++i) {
                    const QByteArray block = ColorGrading::parseCubeToLut3d(kCube);
                    benchmark::DoNotOptimize(block.constData());
                    read = block.size() == ColorGrading::kLutBlockSize && read;
                }
            });
            return read ? time : -1.0;
        },
        [] {
            bool read = true;
            const double time = bench::timed([&] {
                for (int i = 0; i < kFilesPerBlock; ++i) {
                    const std::size_t fields = splitOnly(kCube);
                    benchmark::DoNotOptimize(fields);
                    read = fields > 0 && read;
                }
            });
            return read ? time : -1.0;
        }};
    bench::inTurns(sides, 2);
    const std::vector<std::vector<double>> times = bench::inTurns(sides, kRounds);
    const char *what = "a look read into the block / its lines split";
    if (times.empty()) {
        goals.failed(std::string(what) + ": the shipped cube did not read");
        return goals.finish();
    }
    std::printf("medians of %d rounds of %d files per side, processor time per file: read into the block %.2f ms, "
                "lines split %.2f ms\n",
                kRounds, kFilesPerBlock, bench::median(times[0]) / kFilesPerBlock * 1e3,
                bench::median(times[1]) / kFilesPerBlock * 1e3);
    // Goal: reading a look at most twice only splitting its lines.
    goals.atMost(what, bench::medianRatio(times[0], times[1]), 2.0);
    return goals.finish();
}
