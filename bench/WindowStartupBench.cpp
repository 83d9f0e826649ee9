// Time to a usable window, as a new user meets it: the program started with
// fresh folders on an Xvfb server of its own, against a bare pair (a bare
// libobs start as the program's engine makes it, then a bare Qt Quick window
// of the program's first size showing one page, and the engine's video made
// on a thread of its own once that window's first frame is out, where the
// program makes it too), each side on a display of its own. The two sides
// take turns, in an order that changes from round to round, each launch on
// wall time from the launch.
//
// Watched from outside through the display: from the launch to the first
// frame of the main window with its page drawn (a strip down the middle of
// the largest mapped window shows at least a few colours, not the blank of
// a window not yet drawn; a strip, so that watching every 5 ms costs the
// shared display server little), and to the first input the window
// answers: a window manager's ping sent as that frame shows, which the GUI
// thread takes from the same event queue that brings clicks and keys and
// answers at once, with no work of the program's own on either side. The
// goal: the program at most twice the bare pair on both, judged on the
// median of the rounds' ratios; a missed goal fails the run. Where the
// program's time goes comes from its log: the first line (libraries loaded,
// the application made), the engine's first stage done, the main window
// shown (its page made), and the engine's second stage, which waits for the
// first frame and holds the GUI thread before and after its video reset
// (the reset itself runs on a thread of its own). Printed beside each
// side's first frame, not judged: the processor time its Qt Quick render
// thread and the software renderer's threads had spent by then, the part
// of the frame that is the renderer's on a software renderer.
//
//   tavro_bench_startup [--runs N] [--program PATH]   (N rounds)
#include "BareEngine.h"
#include "BenchGoals.h"
#include "PrivateDisplay.h"
#include "ThreadTimes.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTime>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalRatio = 2.0;
constexpr auto kDeadline = std::chrono::seconds(60);
// A drawn page shows at least this many colours in the strip down its
// middle (every fourth row of it looked at).
constexpr int kDrawnColours = 3;
constexpr int kStep = 4;
constexpr int kStripWidth = 4;

// --- the bare child -------------------------------------------------------------

const char *const kBarePage = R"(
import QtQuick
import QtQuick.Controls

Rectangle {
    width: 1440
    height: 760
    color: "#1e2230"
    Column {
        anchors.centerIn: parent
        spacing: 16
        Text { text: "Welcome"; color: "white"; font.pixelSize: 32 }
        Button { text: "Start" }
    }
}
)";

int runBarePair()
{
    if (!startBareEngineWithoutVideo())
        return 1;
    QQuickView view;
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("Page.qml"));
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly) || file.write(kBarePage) < 0)
        return 1;
    file.close();
    view.setSource(QUrl::fromLocalFile(page));
    if (view.status() != QQuickView::Ready)
        return 1;
    // The engine's video, made once the first frame is out, as the program
    // makes it: the GUI thread answers its input meanwhile.
    std::thread videoReset;
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&videoReset] {
            if (videoReset.joinable())
                return;
            videoReset = std::thread([] {
                obs_video_info ovi = bareVideoInfo(1920, 1080, 30, 1);
                if (obs_reset_video(&ovi) != OBS_VIDEO_SUCCESS) {
                    std::fprintf(stderr, "the bare engine's video reset failed\n");
                    _exit(1);
                }
            });
        },
        Qt::QueuedConnection);
    view.show();
    const int result = QGuiApplication::exec();
    if (videoReset.joinable())
        videoReset.join();
    return result;
}

// --- watching a display ---------------------------------------------------------------

struct Times
{
    bool ok = false;
    double firstFrameMs = 0;
    double answeredMs = 0;
    // Processor time (ms) of the child's Qt Quick render thread and of the
    // software renderer's threads up to its first frame.
    double renderThreadMs = 0;
    double rasterThreadsMs = 0;
    std::string failure;
    // Milestones of the program's log, in ms after the launch (-1: not logged).
    std::vector<std::pair<const char *, double>> milestones;
};

// The log lines that mark the program's start-up steps, each the first
// line that holds the text.
struct Milestone
{
    const char *step;
    const char *text;
};
const Milestone kMilestones[] = {
    {"first log line (libraries loaded, application made)", ""},
    {"engine's first stage done", "App version:"},
    {"main window shown (its page made)", "][whenActualAdapterReady]"},
    {"engine's second stage begun (after the first frame)", "initAfterUI"},
    {"engine's second stage done", "initAfterUI succeeded"},
};

// "[hh:mm:ss.zzz]" at the start of a log line, as ms of the day.
double lineTimeMs(const QByteArray &line)
{
    if (line.size() < 14 || line[0] != '[' || line[13] != ']')
        return -1;
    const QTime time = QTime::fromString(QString::fromLatin1(line.mid(1, 12)), QStringLiteral("hh:mm:ss.zzz"));
    return time.isValid() ? double(time.msecsSinceStartOfDay()) : -1;
}

std::vector<std::pair<const char *, double>> milestones(const QTemporaryDir &home, double launchDayMs)
{
    constexpr double kDayMs = 24.0 * 60 * 60 * 1000;
    std::vector<std::pair<const char *, double>> found;
    QByteArray text;
    QDirIterator files(home.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    const QList<QByteArray> lines = text.split('\n');
    for (const Milestone &milestone : kMilestones) {
        double at = -1;
        for (const QByteArray &line : lines) {
            const double time = lineTimeMs(line);
            if (time >= 0 && line.contains(milestone.text)) {
                // The log stamps the time of day: a start that spans
                // midnight logs its later lines a day earlier.
                at = time - launchDayMs;
                if (at < -kDayMs / 2)
                    at += kDayMs;
                break;
            }
        }
        found.emplace_back(milestone.step, at);
    }
    return found;
}

// The largest viewable top-level window; 0 for none.
Window largestWindow(Display *display)
{
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    Window best = 0;
    long bestArea = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable
            || attributes.c_class != InputOutput)
            continue;
        const long area = long(attributes.width) * attributes.height;
        if (area > bestArea) {
            bestArea = area;
            best = children[i];
        }
    }
    if (children)
        XFree(children);
    return best;
}

// How many colours the strip down the window's middle shows, up to
// kDrawnColours.
int colours(Display *display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < kStripWidth
        || attributes.height < kStep)
        return 0;
    XImage *image = XGetImage(display, window, (attributes.width - kStripWidth) / 2, 0, unsigned(kStripWidth),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    std::set<unsigned long> seen;
    for (int row = 0; row < attributes.height && int(seen.size()) < kDrawnColours; row += kStep)
        for (int column = 0; column < kStripWidth; ++column)
            seen.insert(XGetPixel(image, column, row));
    XDestroyImage(image);
    return std::min(int(seen.size()), kDrawnColours);
}

// Whether the window's answer to our ping has come: the client sends the
// ping back to the root window, where this connection listens.
bool pingAnswered(Display *display, Atom protocols, Atom ping, long serial)
{
    bool answered = false;
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == protocols
            && Atom(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == serial)
            answered = true;
    }
    return answered;
}

int ignoreErrors(Display *, XErrorEvent *)
{
    // A window may go between listing and reading it.
    return 0;
}

Times watchLaunch(const QString &executable, const QStringList &arguments)
{
    Times times;
    PrivateDisplay server;
    const QString displayName = server.start();
    QTemporaryDir home;
    const QProcessEnvironment environment = newUserEnvironment(home, displayName);

    Display *display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!display) {
        times.failure = "no display";
        return times;
    }
    XSetErrorHandler(ignoreErrors);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answers to pings go to the root window, to those who listen for
    // its structure's changes.
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
    constexpr long kPingSerial = 4711;

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const Clock::time_point launch = Clock::now();
    const double launchDayMs = double(QTime::currentTime().msecsSinceStartOfDay());
    child.start(executable, arguments);
    const auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - launch).count(); };

    Window window = 0;
    // Drained as it comes, so that a chatty child never blocks on the pipe.
    QByteArray tail;
    while (Clock::now() - launch < kDeadline) {
        child.waitForReadyRead(0);
        tail = (tail + child.readAll()).right(4000);
        if (window) {
            if (pingAnswered(display, protocols, ping, kPingSerial)) {
                times.answeredMs = since();
                times.ok = true;
                break;
            }
        } else if (child.state() == QProcess::NotRunning) {
            times.failure = "the child ended";
            break;
        } else if (const Window candidate = largestWindow(display);
                   candidate && colours(display, candidate) >= kDrawnColours) {
            times.firstFrameMs = since();
            for (const auto &[tid, thread] : bench::threadTimes(std::to_string(child.processId()))) {
                if (thread.name == "QSGRenderThread")
                    times.renderThreadMs += thread.ms;
                else if (bench::isRendererThread(thread.name))
                    times.rasterThreadsMs += thread.ms;
            }
            window = candidate;
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(ping);
            event.xclient.data.l[1] = kPingSerial;
            event.xclient.data.l[2] = long(window);
            XSendEvent(display, window, False, NoEventMask, &event);
            XFlush(display);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!times.ok && times.failure.empty()) {
        times.failure = times.firstFrameMs > 0 ? "the window never answered its ping" : "no drawn window";
        if (const Window last = window ? window : largestWindow(display)) {
            char *name = nullptr;
            XFetchName(display, last, &name);
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, last, &attributes);
            times.failure += " (window '" + std::string(name ? name : "") + "' " + std::to_string(attributes.width)
                           + "x" + std::to_string(attributes.height) + ", "
                           + std::to_string(colours(display, last)) + " colours)";
            if (name)
                XFree(name);
        }
        times.failure += ": " + tail.right(1500).toStdString();
    }
    XCloseDisplay(display);
    child.terminate();
    if (!child.waitForFinished(15000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    times.milestones = milestones(home, launchDayMs);
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--bare") == 0) {
        QGuiApplication app(argc, argv);
        const int result = runBarePair();
        // The engine is never shut down: the process ends with it running.
        _exit(result);
    }
    QCoreApplication app(argc, argv);
    QString program = QString::fromUtf8(TAVRO_PROGRAM_PATH);
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--program") == 0)
            program = QString::fromLocal8Bit(argv[i + 1]);
    }
    bench::Goals goals;
    // Per side, by round: the first frame (the side's timed block) and the
    // first input answered.
    std::vector<double> programAnswer, bareAnswer;
    int round = 0;
    const auto launch = [&](bool isProgram) -> double {
        const Times times = isProgram ? watchLaunch(program, {})
                                      : watchLaunch(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")});
        const char *side = isProgram ? "program" : "bare pair";
        if (!times.ok) {
            std::printf("round %d failed: %s: %s\n", round / 2 + 1, side, times.failure.c_str());
            return -1;
        }
        std::printf("round %d, %s: first frame %.0f ms, answers %.0f ms; processor time up to the first frame of the "
                    "render thread %.0f ms, of the software renderer's threads %.0f ms\n",
                    round / 2 + 1, side, times.firstFrameMs, times.answeredMs, times.renderThreadMs,
                    times.rasterThreadsMs);
        if (isProgram) {
            for (const auto &[step, at] : times.milestones)
                std::printf("  program %-55s %6.0f ms\n", step, at);
        }
        std::fflush(stdout);
        ++round;
        (isProgram ? programAnswer : bareAnswer).push_back(times.answeredMs);
        return times.firstFrameMs;
    };
    const std::vector<std::vector<double>> frames =
        bench::inTurns({[&] { return launch(true); }, [&] { return launch(false); }}, runs);
    if (frames.empty()) {
        goals.failed("a launch");
        return goals.finish();
    }
    const std::vector<double> &programFrame = frames[0];
    const std::vector<double> &bareFrame = frames[1];
    std::printf("medians of %d rounds: first frame with the page drawn %.0f ms against %.0f ms; first input answered "
                "%.0f ms against %.0f ms\n",
                runs, bench::median(programFrame), bench::median(bareFrame), bench::median(programAnswer),
                bench::median(bareAnswer));
    goals.atMost("first frame with the page drawn, program / bare pair", bench::medianRatio(programFrame, bareFrame),
                 kGoalRatio);
    goals.atMost("first input answered, program / bare pair", bench::medianRatio(programAnswer, bareAnswer),
                 kGoalRatio);
    return goals.finish();
}
