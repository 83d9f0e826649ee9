// The processor time of the idle program: the real program started with
// fresh folders on a display of its own and left alone, against a bare
// libobs process rendering the same canvas at the same rate on the same
// renderer. Each runs in its own child process on an Xvfb server of its
// own, one after the other; after a warm-up the tool reads the processor
// time over the measuring window of the whole process (threads that ended
// in the window too), its children and its display server, and reports
// both, their difference in percent of one core, RSS, thread count and the
// busiest threads. A side whose engine is not running (no graphics thread)
// fails the run: an idle figure without the engine means nothing.
//
// Three states, each the program against the bare engine drawing the same
// canvas:
// - the welcome page of the program without a camera, against an empty
//   canvas;
// - the device page of a program whose one camera (without a microphone)
//   sent its first pictures and then nothing, its preview on screen,
//   against one still camera-sized picture through the same kind of source;
// - the device page of a program whose canvas holds only a picture file
//   (an image source; its camera, a remembered network camera, is not on
//   the network), its preview on screen, against the same picture through
//   an image source: nothing on the canvas changes, so the preview's redraw
//   gate skips its ticks.
// The still states' programs idle in a blocking event loop, as the
// program's own loop does. The warm-up of each side begins once its engine
// runs.
//
// Rounds of the two sides alternate, three per state unless --rounds says
// otherwise. A probe preloaded into every child reads the engine's own
// count of the canvas ticks due and missed in the window: a round in which
// either engine rendered less than 90 % of its ticks measured the machine's
// load and is reported as not valid, not judged; a state without a valid
// round fails the run. The goal, judged on the median of the valid rounds:
// the idle program at most 5 % of one core above the bare engine. A missed
// goal fails the run.
//
// Drawing the canvas and the window is the OpenGL renderer's own work. On
// a hardware renderer the figure is judged whole. On a software renderer
// (named as the bare child's engine reports it) it is printed whole and
// judged without the renderer's rasteriser threads on either side: their
// processor time is what a graphics card would spend.
//
//   tavro_bench_idle_cpu [--warmup S] [--measure S] [--rounds N] [--program PATH]
#include "BareEngine.h"
#include "BenchGoals.h"
#include "PrivateDisplay.h"
#include "ThreadTimes.h"

#include <obs.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalPercentAboveBare = 5.0;
// A round counts when both engines rendered at least this share of the
// canvas ticks due in the window.
constexpr double kValidEngineShare = 0.9;
constexpr int kBusiestThreadsShown = 12;
// How long a child may take to reach the state measured.
constexpr int kReadyDeadlineMs = 180000;

struct Canvas
{
    int baseWidth = 1920;
    int baseHeight = 1080;
    int outputWidth = 1920;
    int outputHeight = 1080;
    int fpsNum = 30;
    int fpsDen = 1;
};

// --- the bare child -------------------------------------------------------------

// One picture on the canvas through an async source, as a camera that sent
// one frame and then nothing leaves it.
bool showStillPicture(const Canvas &canvas)
{
    obs_scene_t *scene = obs_scene_create("idle still");
    obs_set_output_source(0, obs_scene_get_source(scene));
    obs_source_t *source = addBareCameraSource(scene, "idle_still_picture");
    if (!source)
        return false;
    const int width = canvas.baseWidth;
    const int height = canvas.baseHeight;
    static std::vector<std::uint8_t> planes;
    planes.assign(std::size_t(width) * std::size_t(height) * 3 / 2, 0x80);
    for (int row = 0; row < height; ++row)
        std::memset(planes.data() + std::size_t(row) * std::size_t(width), row * 255 / height, std::size_t(width));
    obs_source_frame frame{};
    frame.width = std::uint32_t(width);
    frame.height = std::uint32_t(height);
    frame.format = VIDEO_FORMAT_I420;
    frame.data[0] = planes.data();
    frame.data[1] = planes.data() + std::size_t(width) * std::size_t(height);
    frame.data[2] = frame.data[1] + std::size_t(width) * std::size_t(height) / 4;
    frame.linesize[0] = std::uint32_t(width);
    frame.linesize[1] = frame.linesize[2] = std::uint32_t(width / 2);
    video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, VIDEO_FORMAT_I420,
                                           frame.color_matrix, frame.color_range_min, frame.color_range_max);
    obs_source_output_video(source, &frame);
    return true;
}

// A picture file over the whole canvas through the engine's image source,
// placed as the program places its test pattern.
bool showPictureFile(const Canvas &canvas, const char *path)
{
    obs_module_failure_info failures{};
    loadProgramModules(&failures);
    obs_module_failure_info_free(&failures);
    obs_scene_t *scene = obs_scene_create("idle picture");
    obs_set_output_source(0, obs_scene_get_source(scene));
    obs_data_t *settings = obs_data_create();
    obs_data_set_string(settings, "file", path);
    obs_source_t *source = obs_source_create("image_source", "idle picture file", settings, nullptr);
    obs_data_release(settings);
    if (!source)
        return false;
    obs_sceneitem_t *item = obs_scene_add(scene, source);
    if (item) {
        vec2 value;
        vec2_set(&value, 0.0f, 0.0f);
        obs_sceneitem_set_pos(item, &value);
        obs_sceneitem_set_bounds_type(item, OBS_BOUNDS_STRETCH);
        vec2_set(&value, float(canvas.baseWidth), float(canvas.baseHeight));
        obs_sceneitem_set_bounds(item, &value);
    }
    return item != nullptr;
}

// The canvas from the arguments after it: none (empty), "--still" (a
// camera's still picture) or "--image <file>".
int runBareEngine(const Canvas &canvas, int argc, char **argv)
{
    if (!startBareEngine(uint32_t(canvas.baseWidth), uint32_t(canvas.baseHeight), uint32_t(canvas.fpsNum),
                         uint32_t(canvas.fpsDen), uint32_t(canvas.outputWidth), uint32_t(canvas.outputHeight)))
        return 1;
    if (argc >= 4 && std::strcmp(argv[3], "--still") == 0 && !showStillPicture(canvas))
        return 1;
    if (argc >= 5 && std::strcmp(argv[3], "--image") == 0 && !showPictureFile(canvas, argv[4]))
        return 1;
    std::printf("renderer: %s\n", bench::engineRenderer().c_str());
    std::printf("bare-ready\n");
    std::fflush(stdout);
    // Until the parent ends it: the engine's own threads do the work.
    return QCoreApplication::exec();
}

// --- reading a process from /proc ----------------------------------------------------

double ticksToSeconds(unsigned long long ticks)
{
    static const long perSecond = sysconf(_SC_CLK_TCK);
    return double(ticks) / double(perSecond);
}

// The fields of a /proc/.../stat file after the name, from the state on
// (field 3 of stat(5) at index 0); the name in brackets may hold spaces, so
// the fields are counted from its closing bracket.
QList<QByteArray> statFields(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    return text.mid(close + 2).split(' ');
}

// The processor time of a process with every thread it ever ran, its ended
// children that it waited for, and its live descendants.
double processTreeSeconds(qint64 pid)
{
    const QList<QByteArray> fields = statFields(QStringLiteral("/proc/%1/stat").arg(pid));
    // utime, stime, cutime, cstime: fields 14 to 17.
    if (fields.size() < 15)
        return 0;
    double seconds = ticksToSeconds(fields[11].toULongLong() + fields[12].toULongLong() + fields[13].toULongLong()
                                    + fields[14].toULongLong());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 other = entry.toLongLong(&number);
        if (!number || other == pid)
            continue;
        const QList<QByteArray> childFields = statFields(QStringLiteral("/proc/%1/stat").arg(other));
        // ppid: field 4.
        if (childFields.size() > 1 && childFields[1].toLongLong() == pid)
            seconds += processTreeSeconds(other);
    }
    return seconds;
}

// Each thread of the process by thread id, with its processor time.
std::map<int, bench::ThreadTime> readThreads(qint64 pid)
{
    return bench::threadTimes(std::to_string(pid));
}

// A field of /proc/<pid>/status ("VmRSS", "Threads") as a number.
long long statusField(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Whether the media engine runs in the process: its graphics thread exists.
bool engineRunning(const std::map<int, bench::ThreadTime> &threads)
{
    return std::any_of(threads.begin(), threads.end(),
                       [](const auto &thread) { return thread.second.name.rfind("libobs: graph", 0) == 0; });
}

// One thread's share of the window, in percent of one core.
struct ThreadShare
{
    std::string name;
    double percent = 0;
};

struct Sample
{
    bool ok = false;
    // The whole process with its children and its display server.
    double cpuPercent = 0;
    double displayPercent = 0;
    // The software renderer's threads.
    double rendererPercent = 0;
    // The engine's renderer as the child reported it (the bare child only).
    std::string renderer;
    long long rssKb = 0;
    long long threads = 0;
    double loadBefore = 0;
    double loadAfter = 0;
    // The engine's canvas ticks in the window: rendered, and the share of
    // those due.
    long long engineTicks = 0;
    double engineHeld = 0;
    std::vector<ThreadShare> busiest;
    std::string failure;
};

// --- one measured child ---------------------------------------------------------------

struct Settings
{
    int warmupS = 20;
    int measureS = 30;
    int rounds = 3;
    QString program;
};

// The engine's tick counts the preloaded probe wrote last ("engine-ticks
// <due> <missed>"), after asking it for them; false when none came.
bool engineTicks(qint64 pid, const QString &file, long long *due, long long *missed)
{
    QFile probe(file);
    const qint64 before = probe.exists() ? probe.size() : 0;
    ::kill(pid_t(pid), SIGUSR1);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        QThread::msleep(20);
        if (!probe.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = probe.readAll();
        probe.close();
        if (text.size() <= before || !text.endsWith('\n'))
            continue;
        const QList<QByteArray> words = text.mid(before).trimmed().split('\n').last().split(' ');
        if (words.size() == 3 && words[0] == "engine-ticks") {
            *due = words[1].toLongLong();
            *missed = words[2].toLongLong();
            return true;
        }
    }
    return false;
}

// Keeps the child's output drained, so that a chatty child never blocks on
// a full pipe, and keeps the tail for a failure report.
void drain(QProcess &child, QByteArray &tail)
{
    tail += child.readAll();
    if (tail.size() > 8192)
        tail = tail.right(8192);
}

bool waitFor(QProcess &child, QByteArray &tail, int ms, const std::function<bool()> &done = {})
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
        child.waitForReadyRead(100);
        drain(child, tail);
        if (child.state() == QProcess::NotRunning)
            return false;
        if (done && done())
            return true;
    }
    return !done;
}

// With `readyLine`, the child's line that says it is in the state to
// measure, waited for before the warm-up.
Sample measureChild(const Settings &settings, const QString &executable, const QStringList &arguments,
                    const QTemporaryDir &home, PrivateDisplay &server, const QByteArray &readyLine = {},
                    const QProcessEnvironment &extra = {})
{
    const QString display = server.start();
    Sample sample;
    QProcessEnvironment environment = newUserEnvironment(home, display);
    for (const QString &name : extra.keys())
        environment.insert(name, extra.value(name));
    const QString probeFile = home.filePath(QStringLiteral("engine-ticks.txt"));
    QString preload = QStringLiteral(TAVRO_ENGINE_PROBE_PATH);
    if (environment.contains(QStringLiteral("LD_PRELOAD")))
        preload += QLatin1Char(':') + environment.value(QStringLiteral("LD_PRELOAD"));
    environment.insert(QStringLiteral("LD_PRELOAD"), preload);
    environment.insert(QStringLiteral("TAVRO_ENGINE_PROBE_FILE"), probeFile);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(executable, arguments);
    QByteArray tail;
    if (!child.waitForStarted(10000)) {
        sample.failure = "did not start";
        return sample;
    }
    const qint64 pid = child.processId();
    // The program starts its engine's video after its first frame, which a
    // loaded machine can take half a minute to draw: the warm-up begins once
    // the engine runs (and the child says it is ready, where it does).
    const bool ready = waitFor(child, tail, kReadyDeadlineMs, [&] {
        return (readyLine.isEmpty() || tail.contains(readyLine)) && engineRunning(readThreads(pid));
    });
    if (!ready) {
        sample.failure = "never ready: " + tail.right(2000).toStdString();
        child.kill();
        child.waitForFinished(5000);
        return sample;
    }
    // Said with the ready line, by a child that names its renderer.
    static const QRegularExpression rendererLine(QStringLiteral("renderer: ([^\n]*)\n"));
    sample.renderer = rendererLine.match(QString::fromUtf8(tail)).captured(1).toStdString();
    waitFor(child, tail, settings.warmupS * 1000);
    if (child.state() != QProcess::Running) {
        sample.failure = "ended during the warm-up: " + tail.right(2000).toStdString();
        return sample;
    }
    sample.loadBefore = bench::loadAverages()[0];
    long long dueBefore = 0;
    long long missedBefore = 0;
    if (!engineTicks(pid, probeFile, &dueBefore, &missedBefore)) {
        sample.failure = "the engine probe did not answer: " + tail.right(2000).toStdString();
        child.kill();
        child.waitForFinished(5000);
        return sample;
    }
    const std::map<int, bench::ThreadTime> before = readThreads(pid);
    const double treeBefore = processTreeSeconds(pid);
    const double displayBefore = server.pid() ? processTreeSeconds(server.pid()) : 0.0;
    const Clock::time_point start = Clock::now();
    waitFor(child, tail, settings.measureS * 1000);
    const std::map<int, bench::ThreadTime> after = readThreads(pid);
    const double tree = processTreeSeconds(pid) - treeBefore;
    const double displayUsed = server.pid() ? processTreeSeconds(server.pid()) - displayBefore : 0.0;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    long long dueAfter = 0;
    long long missedAfter = 0;
    if (engineTicks(pid, probeFile, &dueAfter, &missedAfter) && dueAfter > dueBefore) {
        sample.engineTicks = (dueAfter - dueBefore) - (missedAfter - missedBefore);
        sample.engineHeld = double(sample.engineTicks) / double(dueAfter - dueBefore);
    }
    sample.rssKb = statusField(pid, "VmRSS");
    sample.threads = statusField(pid, "Threads");
    sample.loadAfter = bench::loadAverages()[0];
    if (child.state() != QProcess::Running) {
        sample.failure = "ended while measured: " + tail.right(2000).toStdString();
        return sample;
    }

    if (!engineRunning(before) || !engineRunning(after)) {
        sample.failure = "the media engine is not running: " + tail.right(2000).toStdString();
        return sample;
    }

    // By thread, not by name: each graphics context has rasteriser threads
    // of the same names. Only where the time goes: the total comes from the
    // process, which keeps the time of threads that ended.
    for (const auto &[tid, time] : after) {
        const auto earlier = before.find(tid);
        const double used = time.ms - (earlier == before.end() ? 0.0 : earlier->second.ms);
        sample.busiest.push_back({time.name + " [" + std::to_string(tid) + "]", used / 10.0 / wall});
    }
    std::sort(sample.busiest.begin(), sample.busiest.end(),
              [](const ThreadShare &a, const ThreadShare &b) { return a.percent > b.percent; });
    sample.rendererPercent = bench::splitBetween(before, after).rendererMs / 10.0 / wall;
    if (sample.busiest.size() > std::size_t(kBusiestThreadsShown))
        sample.busiest.resize(std::size_t(kBusiestThreadsShown));
    sample.cpuPercent = (tree + displayUsed) / wall * 100.0;
    sample.displayPercent = displayUsed / wall * 100.0;
    sample.ok = true;

    child.terminate();
    if (!child.waitForFinished(15000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    return sample;
}

// The canvas the program set up, from its log line
// "[Video] base   : W x H  output: W x H  fps: N / D"; the defaults when the
// log has none.
Canvas programCanvas(const QTemporaryDir &home)
{
    Canvas canvas;
    static const QRegularExpression line(QStringLiteral(
        R"(\[Video\] base\s*:\s*(\d+)\s*x\s*(\d+)\s*output:\s*(\d+)\s*x\s*(\d+)\s*fps:\s*(\d+)\s*/\s*(\d+))"));
    QDirIterator files(home.path(), {QStringLiteral("*.log"), QStringLiteral("*.txt")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.readAll()));
        if (match.hasMatch()) {
            canvas = {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                      match.captured(4).toInt(), match.captured(5).toInt(), std::max(1, match.captured(6).toInt())};
            break;
        }
    }
    return canvas;
}

void printSample(const char *label, const Sample &sample)
{
    if (!sample.ok) {
        std::printf("%-8s FAILED: %s\n", label, sample.failure.c_str());
        return;
    }
    std::printf("%-8s cpu %6.1f %% of one core (%.1f of it the display server, %.1f the software renderer's "
                "threads)   rss %6.1f MB   threads %3lld   load %.2f -> %.2f   engine %.0f %% of its ticks\n",
                label, sample.cpuPercent, sample.displayPercent, sample.rendererPercent, double(sample.rssKb) / 1024.0,
                sample.threads, sample.loadBefore, sample.loadAfter, sample.engineHeld * 100.0);
    for (const ThreadShare &thread : sample.busiest) {
        if (thread.percent >= 0.5)
            std::printf("           %-32s %6.1f %%\n", thread.name.c_str(), thread.percent);
    }
}

// One state of the program: what it runs, the line that says it is in the
// state, and what the bare engine draws to match it.
struct State
{
    const char *name;
    QString executable;
    QStringList arguments;
    QByteArray ready;
    QProcessEnvironment environment;
    // The bare child's picture arguments.
    QStringList bare;
};

// Rounds of the program against the bare engine drawing the same canvas.
// False when a side failed to measure.
bool runState(const Settings &settings, const State &state, bench::Goals &goals)
{
    std::printf("== %s: %d rounds of %d s warm-up and %d s measured, program %s %s\n", state.name, settings.rounds,
                settings.warmupS, settings.measureS, qPrintable(state.executable),
                qPrintable(state.arguments.join(QLatin1Char(' '))));
    std::fflush(stdout);
    bool measured = true;
    std::vector<double> above;
    std::vector<double> aboveOutside;
    std::string renderer;
    for (int round = 1; round <= settings.rounds; ++round) {
        QTemporaryDir programHome;
        Sample program;
        Canvas canvas;
        {
            PrivateDisplay display;
            program = measureChild(settings, state.executable, state.arguments, programHome, display, state.ready,
                                   state.environment);
            canvas = programCanvas(programHome);
        }
        QTemporaryDir bareHome;
        Sample bare;
        {
            PrivateDisplay display;
            const QStringList arguments = QStringList{QStringLiteral("--bare"),
                                                      QStringLiteral("%1x%2:%3x%4@%5/%6")
                                                          .arg(canvas.baseWidth)
                                                          .arg(canvas.baseHeight)
                                                          .arg(canvas.outputWidth)
                                                          .arg(canvas.outputHeight)
                                                          .arg(canvas.fpsNum)
                                                          .arg(canvas.fpsDen)}
                                          + state.bare;
            bare = measureChild(settings, QCoreApplication::applicationFilePath(), arguments, bareHome, display,
                                "bare-ready");
        }
        std::printf("-- round %d: canvas %dx%d -> %dx%d at %d/%d fps, renderer %s\n", round, canvas.baseWidth,
                    canvas.baseHeight, canvas.outputWidth, canvas.outputHeight, canvas.fpsNum, canvas.fpsDen,
                    bare.renderer.empty() ? "unknown" : bare.renderer.c_str());
        printSample("program", program);
        printSample("bare", bare);
        if (!program.ok || !bare.ok) {
            goals.failed(std::string(state.name) + ", round " + std::to_string(round));
            measured = false;
            continue;
        }
        const double difference = program.cpuPercent - bare.cpuPercent;
        const double outside =
            (program.cpuPercent - program.rendererPercent) - (bare.cpuPercent - bare.rendererPercent);
        if (!bare.renderer.empty())
            renderer = bare.renderer;
        // An engine that fell behind its canvas rate measures the machine.
        const double held = std::min(program.engineHeld, bare.engineHeld);
        if (held >= kValidEngineShare) {
            std::printf("round %d: program above bare: %.1f %% of one core, %.1f %% outside the software renderer's "
                        "threads: valid\n",
                        round, difference, outside);
            above.push_back(difference);
            aboveOutside.push_back(outside);
        } else {
            goals.notJudged(std::string(state.name) + ", round " + std::to_string(round)
                                + ": program above bare, % of one core",
                            difference, " %",
                            "not a valid round: an engine rendered " + std::to_string(int(held * 100.0))
                                + " % of its ticks, less than 90 %");
        }
    }
    const std::string what = std::string(state.name) + ": program above bare, % of one core";
    if (above.empty()) {
        // Nothing measured the idle program: the run cannot pass.
        if (measured)
            goals.failed(std::string(state.name) + ": no valid round of " + std::to_string(settings.rounds)
                         + ", every one had an engine behind its rate");
    } else {
        std::printf("%s: median of %zu valid rounds of %d\n", state.name, above.size(), settings.rounds);
        if (!bench::isSoftwareRenderer(renderer)) {
            goals.atMost(what, bench::median(above), kGoalPercentAboveBare, " %");
        } else {
            goals.notJudged(what + ", whole", bench::median(above), " %",
                            "drawn by the software renderer " + renderer + ": judged outside its threads");
            goals.atMost(what + ", outside the software renderer's threads", bench::median(aboveOutside),
                         kGoalPercentAboveBare, " %");
        }
    }
    return measured;
}

// The picture of the image-source state: camera-sized, with smooth and
// sharp detail, written once for both sides.
QString writeStillPicture(const QTemporaryDir &folder)
{
    QImage picture(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(x * 255 / picture.width(), y * 255 / picture.height(), ((x / 64 + y / 64) % 2) * 160);
    }
    const QString path = folder.filePath(QStringLiteral("still.png"));
    return picture.save(path) ? path : QString();
}

int runParent(const Settings &settings)
{
    bench::Goals goals;
    std::vector<State> states;
    states.push_back({"welcome page", settings.program, {}, {}, {}, {}});
#ifdef TAVRO_STILL_PROGRAM_PATH
    const QString stillProgram = QString::fromUtf8(TAVRO_STILL_PROGRAM_PATH);
    states.push_back({"camera's still picture in the preview", stillProgram, {QStringLiteral("camera")},
                      "still-ready", {}, {QStringLiteral("--still")}});
    QTemporaryDir pictures;
    const QString picture = writeStillPicture(pictures);
    if (picture.isEmpty()) {
        goals.failed("the picture of the image-source state could not be written");
    } else {
        QProcessEnvironment pattern;
        pattern.insert(QStringLiteral("TAVRO_TEST_PATTERN"), picture);
        states.push_back({"picture file in the preview (image source)", stillProgram, {QStringLiteral("image")},
                          "still-ready", pattern, {QStringLiteral("--image"), picture}});
    }
#endif
    for (const State &state : states)
        runState(settings, state, goals);
    return goals.finish();
}

Canvas parseCanvas(const char *text)
{
    Canvas canvas;
    std::sscanf(text, "%dx%d:%dx%d@%d/%d", &canvas.baseWidth, &canvas.baseHeight, &canvas.outputWidth,
                &canvas.outputHeight, &canvas.fpsNum, &canvas.fpsDen);
    return canvas;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--bare") == 0) {
        QGuiApplication app(argc, argv);
        const int result = runBareEngine(parseCanvas(argv[2]), argc, argv);
        // The engine is never shut down: the process ends with it running.
        _exit(result);
    }
    QCoreApplication app(argc, argv);
    Settings settings;
    settings.program = QString::fromUtf8(TAVRO_PROGRAM_PATH);
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--warmup") == 0)
            settings.warmupS = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--measure") == 0)
            settings.measureS = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rounds") == 0)
            settings.rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--program") == 0)
            settings.program = QString::fromLocal8Bit(argv[i + 1]);
    }
    return runParent(settings);
}
