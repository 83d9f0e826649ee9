// Time from a cold process to the first composed canvas frame (a raw video
// callback): the program's two start-up stages (configuration folders,
// INI files, engine log, profile, video reset, modules, scene collection)
// against bare libobs doing only what it must (platform, start-up, video
// reset, the same modules, the callback). Each runs in a child process of
// its own, with fresh configuration folders, and reports its wall time from
// its start to the first frame.
//
// The two take turns in rounds, one child of each per round, the first of a
// round alternating, and the median of the rounds' ratios is judged: a
// disturbed stretch of the machine meets both sides of a round.
#include "BareEngine.h"
#include "app/code/obs_frontend/VXOBSApp.h"

#include "BenchGoals.h"

#include <benchmark/benchmark.h>
#include <obs.h>

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::mutex frameMutex;
std::condition_variable frameArrived;
bool gotFrame = false;

void onFrame(void *, video_data *)
{
    std::lock_guard<std::mutex> lock(frameMutex);
    gotFrame = true;
    frameArrived.notify_all();
}

// Milliseconds from `start` to the first canvas frame, or -1 after 20 s.
double waitForFirstFrame(Clock::time_point start)
{
    video_scale_info conversion{};
    conversion.format = VIDEO_FORMAT_I420;
    conversion.width = 1920;
    conversion.height = 1080;
    obs_add_raw_video_callback(&conversion, onFrame, nullptr);
    std::unique_lock<std::mutex> lock(frameMutex);
    if (!frameArrived.wait_for(lock, std::chrono::seconds(20), [] { return gotFrame; }))
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double programChild()
{
    const Clock::time_point start = Clock::now();
    VXOBSApp app;
    QCoreApplication::instance()->setProperty("VXOBSAppPtr", QVariant::fromValue(static_cast<void *>(&app)));
    if (!app.initBeforeUI() || !app.initAfterUI())
        return -1;
    return waitForFirstFrame(start);
}

double bareChild()
{
    const Clock::time_point start = Clock::now();
    if (!startBareEngine(1920, 1080, 30, 1))
        return -1;
    obs_module_failure_info failures{};
    loadProgramModules(&failures);
    obs_module_failure_info_free(&failures);
    return waitForFirstFrame(start);
}

// One child run of `mode`; its time in ms, or -1.
double runChild(const char *mode)
{
    QTemporaryDir home;
    QProcessEnvironment environment = freshChildEnvironment(home);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::fromLatin1(mode)});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    bool ok = false;
    const QByteArray out = child.readAllStandardOutput();
    const qsizetype at = out.lastIndexOf("first-frame-ms ");
    const double ms = at < 0 ? -1 : out.mid(at + 15).trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

constexpr int kRounds = 5;

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const double ms = std::strcmp(argv[2], "bare") == 0 ? bareChild() : programChild();
        std::printf("first-frame-ms %.3f\n", ms);
        std::fflush(stdout);
        // The engine is never shut down: the process ends with it running.
        _exit(ms < 0 ? 1 : 0);
    }
    // Goal: the program's two stages at most 1.5 times bare libobs.
    bench::Goals goals;
    const char *what = "time to the first canvas frame, program / bare libobs";
    // Each side's time in seconds, as the clock of every other benchmark.
    const std::vector<bench::TimedBlock> sides{[] { return runChild("program") / 1e3; },
                                               [] { return runChild("bare") / 1e3; }};
    const std::vector<std::vector<double>> times = bench::inTurns(sides, kRounds);
    if (times.empty()) {
        goals.failed(std::string(what) + ": a child did not reach its first canvas frame");
        return goals.finish();
    }
    std::printf("medians of %d rounds of one child per side, wall time to the first canvas frame: program %.0f ms, "
                "bare libobs %.0f ms\n",
                kRounds, bench::median(times[0]) * 1e3, bench::median(times[1]) * 1e3);
    goals.atMost(what, bench::medianRatio(times[0], times[1]), 1.5);
    return goals.finish();
}
