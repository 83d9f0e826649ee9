/*
 * Runs each journey in two processes. The test side starts this same executable again, with
 * environment flags that select the running test and mark the program side. It waits for that
 * child against a deadline and judges its output, its crash dumps and the time from the logged
 * window close to exit. The program side starts the application through appMain, with update and
 * cloud hosts on loopback and a script queued to run once the main window is exposed. Driver lets
 * that script find QML items by object name, wait while pumping the event loop, and send mouse
 * input, while SimulatedUsb and the capture and microphone helpers feed fake devices to the
 * program.
 */
#include "JourneyHarness.h"

#include "app/code/AppMain.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/QmlPublication.h"
#include "app/code/VXApplication.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/CloudSettings.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/tool/MonotonicClock.h"
#include "support/NetDeviceFixture.h"
#include "support/PluggedUsbDevices.h"
#include "vmic/SimulatedVirtualMicDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTest>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <gtest/gtest.h>

#include <obs.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tavro::journey {

namespace {

// Started where the program's main is called.
QElapsedTimer &programClock()
{
    static QElapsedTimer clock;
    return clock;
}

// kInProgram marks the child process and kPhase passes it a phase number. closeWindow prints
// kClosingLine, and the test side searches its output for that line to time the quit, so all three
// must agree on both sides.
const char kInProgram[] = "TAVRO_JOURNEY_IN_PROGRAM";
const char kPhase[] = "TAVRO_JOURNEY_PHASE";
const char kClosingLine[] = "journey: window closing";

QString currentTestFilter()
{
    // The filter names exactly the running test, so the child runs only that test.
    // current_test_info is non-null only while a test runs, so this must be called from inside
    // one.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                      QString::fromUtf8(test->name()));
}

bool shown(const QQuickItem *item)
{
    // A visible item with zero width or height, or with opacity 0, does not count as shown.
    return item->isVisible() && item->opacity() > 0.0 && item->width() > 0 && item->height() > 0;
}

// This is a depth-first walk. When visit returns false for an item, that item's children are
// skipped, which lets callers prune subtrees or end a search early.
void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &visit)
{
    if (!visit(item))
        return;
    for (QQuickItem *child : item->childItems())
        collect(child, visit);
}

// The item of the name in the windows' trees: the first one shown in a
// shown window, else the first of the name; null for none.
QQuickItem *findNamed(const QList<QQuickWindow *> &windows, const QString &name)
{
    QQuickItem *visible = nullptr;
    QQuickItem *any = nullptr;
    for (QQuickWindow *quick : windows) {
        // Once a shown match is found, every later visit returns false, so the rest of the walk
        // touches items without descending into them.
        collect(quick->contentItem(), [&](QQuickItem *item) {
            if (item->objectName() == name) {
                if (!any)
                    any = item;
                // A match that is hidden, or that sits in a hidden window, is kept only as the
                // fallback in any.
                if (quick->isVisible() && shown(item)) {
                    visible = item;
                    return false;
                }
            }
            return !visible;
        });
        if (visible)
            break;
    }
    return visible ? visible : any;
}

} // namespace

// -- the test side

bool inProgram()
{
    // Only the exact value "1" marks the child process, and runProgramSide is what sets it.
    return qEnvironmentVariable(kInProgram) == QLatin1String("1");
}

ChildRun runProgramSide(int phase, int deadlineMs, const QString &display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty display leaves the inherited DISPLAY in place.
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QString::fromLatin1(kInProgram), QStringLiteral("1"));
    environment.insert(QString::fromLatin1(kPhase), QString::number(phase));
    // With no DISPLAY the child renders offscreen; otherwise it uses the X11 platform plugin.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), environment.value(QStringLiteral("DISPLAY")).isEmpty()
                                                              ? QStringLiteral("offscreen")
                                                              : QStringLiteral("xcb"));
    // The monitor output finds no sound server and stays silent.
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/no-sound-server"));

    QProcess process;
    process.setProcessEnvironment(environment);
    // The child is this test executable, filtered to the running test, so it re-enters the same
    // TEST body and finds inProgram() true there.
    process.start(QCoreApplication::applicationFilePath(), {currentTestFilter()});
    ChildRun run;
    QElapsedTimer clock;
    clock.start();
    qint64 closingAt = -1;
    // Polls in 50 ms steps and reads stdout as it arrives, so the first appearance of the closing
    // line is timed on this clock.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < deadlineMs) {
        process.waitForReadyRead(50);
        run.out += QString::fromLocal8Bit(process.readAllStandardOutput());
        if (closingAt < 0 && run.out.contains(QLatin1String(kClosingLine)))
            closingAt = clock.elapsed();
    }
    // The child gets one more 100 ms chance after the deadline. If it still runs, it is killed and
    // finished stays false.
    run.finished = process.state() == QProcess::NotRunning || process.waitForFinished(100);
    const qint64 endedAt = clock.elapsed();
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.out += QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    // When the closing line only turns up in the final read, its time is taken as the end, which
    // gives a closeToExitMs of 0.
    if (closingAt < 0 && run.out.contains(QLatin1String(kClosingLine)))
        closingAt = endedAt;
    // closeToExitMs is set only for a finished child that printed the closing line; otherwise it
    // keeps the value ChildRun starts with.
    if (run.finished && closingAt >= 0)
        run.closeToExitMs = endedAt - closingAt;
    return run;
}

namespace {

// The journey's own failure reports, which the program's log lines around
// them would push out of a tail.
std::string failureReports(const QString &out)
{
    QStringList reports;
    int following = 0;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        // A report may share its first line with a log line of another
        // thread.
        const bool first = line.contains(QLatin1String(": Failure"));
        // Each line containing ": Failure" opens a window of up to 12 kept lines. A second failure
        // restarts that count.
        if (first)
            following = 12;
        // A log line starts with '[' followed by a digit, like the program's timestamps. gtest's
        // own "[  FAILED  ]" lines have a space after the bracket, so they are not taken as log
        // lines.
        const bool logLine = line.startsWith(QLatin1Char('[')) && line.size() > 1 && line[1].isDigit();
        // The opening line is kept even when it looks like a log line, because it carries the
        // start of the report. Blank lines and later log lines are dropped without using up the
        // window.
        if (following > 0 && (first || !logLine) && !line.trimmed().isEmpty()) {
            reports << line;
            --following;
        }
    }
    return reports.isEmpty() ? std::string() : "the journey's failures:\n" + reports.join('\n').toStdString() + "\n";
}

// The head of each dump the program's crash handler wrote: which thread
// died where.
std::string crashDumps()
{
    std::string dumps;
    // Every .dmp file in the caches' dump folder counts, whichever run wrote it. Files that cannot
    // be opened are skipped, and only the first 24 lines of each are kept.
    const QDir folder(FileStoreManager::getCachesPath() + QStringLiteral("dump"));
    for (const QFileInfo &dump : folder.entryInfoList({QStringLiteral("*.dmp")}, QDir::Files)) {
        QFile file(dump.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        dumps += dump.fileName().toStdString() + ":\n" + lines.mid(0, 24).join('\n').toStdString() + "\n";
    }
    return dumps;
}

} // namespace

void expectPassed(const ChildRun &run)
{
    // Each message carries only the last 12000 characters of a stream.
    const auto tail = [](const QString &text) { return text.right(12000).toStdString(); };
    EXPECT_TRUE(run.finished) << "the program did not end in time\n" << tail(run.out) << tail(run.err);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << tail(run.err);
    EXPECT_EQ(run.exitCode, 0) << tail(run.out) << tail(run.err);
    // An exit code of 0 also comes from a gtest run whose filter matched no test, so the summary
    // must report exactly one passed test.
    EXPECT_TRUE(run.out.contains(QStringLiteral("[  PASSED  ] 1 test.")))
        << tail(run.out) << tail(run.err) << failureReports(run.out);
    const std::string dumps = crashDumps();
    EXPECT_TRUE(dumps.empty()) << "the program crashed\n" << dumps;
}

namespace {

// What a quit step says when it ran into its deadline.
const char *const kGaveUpLines[] = {"did not stop", "did not end", "did not finish", "did not drain",
                                    "left behind",  "left running", "still running"};

// The clock time of a log line ("[hh:mm:ss.zzz]..." or the closing line's
// "... at hh:mm:ss.zzz") in ms of the day; -1 when it has none.
qint64 lineTimeMs(const QString &line)
{
    // Takes the first hh:mm:ss.zzz found in the line. For example, "[12:03:04.005]" gives
    // ((12*60+3)*60+4)*1000+5 = 43384005.
    static const QRegularExpression stamp(QStringLiteral("(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d)"));
    const QRegularExpressionMatch match = stamp.match(line);
    if (!match.hasMatch())
        return -1;
    return ((match.captured(1).toLongLong() * 60 + match.captured(2).toLongLong()) * 60
            + match.captured(3).toLongLong())
               * 1000
           + match.captured(4).toLongLong();
}

// Prints how long each step of the quit took, from the program's log lines
// after the close: a step from its first line to its last, the media
// controller's parts as they report themselves.
void reportQuitPhases(const QStringList &lines, qint64 closeToExitMs)
{
    struct Phase
    {
        const char *name;
        const char *begins;
        const char *ends;
    };
    // Each phase runs from the first line containing begins to the first line containing ends. A
    // phase missing either line is printed as "not seen" and skipped.
    static const Phase phases[] = {
        {"close to the first quit step", "journey: window closing", "[main] shutting down preview items"},
        {"preview items", "[main] shutting down preview items", "[main] preview items shutdown complete"},
        {"latency probes", "[main] detaching latency probes", "[main] latency probes detached"},
        {"engine teardown", "[main] tearing down OBS/beauty", "[main] OBS/beauty teardown complete"},
        {"capture commands", "[main] stopping the capture commands", "[main] capture commands stopped"},
        {"effect managers", "[main] stopping all VideoEffectManagers", "[main] all VideoEffectManagers stopped"},
        {"media controller", "[main] shutting down MediaCtrl", "[main] MediaCtrl shutdown complete"},
        {"quit handler", "APP aboutToQuit", "OBS_DEV exit start"},
        {"view models and front end", "APP exit", "[main] shutting down the media engine"},
        {"engine shutdown", "[main] shutting down the media engine", "[main] media engine shut down in"},
    };
    // The first matching line decides, so a text that repeats is timed by its first appearance. A
    // matching line without a stamp gives -1.
    const auto timeOf = [&lines](const char *text) {
        for (const QString &line : lines) {
            if (line.contains(QLatin1String(text)))
                return lineTimeMs(line);
        }
        return qint64(-1);
    };
    const qint64 closedAt = timeOf(kClosingLine);
    qint64 lastAt = closedAt;
    for (const Phase &phase : phases) {
        const qint64 begins = timeOf(phase.begins);
        const qint64 ends = timeOf(phase.ends);
        if (begins < 0 || ends < 0) {
            std::printf("[quit] %s: not seen\n", phase.name);
            continue;
        }
        // Across midnight the clock starts again.
        const qint64 day = 24 * 3600 * 1000;
        // Adding a day before the modulo keeps a span across midnight positive. From 23:59:59.900
        // to 00:00:00.100 this gives (100 - 86399900 + 86400000) % 86400000 = 200 ms.
        std::printf("[quit] %s: %lld ms\n", phase.name, static_cast<long long>((ends - begins + day) % day));
        // lastAt tracks the phase end that lies furthest after the close, comparing offsets from
        // the close on the same wrapped clock.
        if (closedAt >= 0 && (ends - closedAt + day) % day > (lastAt - closedAt + day) % day)
            lastAt = ends;
    }
    // Prints every media controller part that logs its own stop time. Parts whose name starts with
    // "video effect manager" are labelled as effect managers.
    static const QRegularExpression part(QStringLiteral("VXMediaController: (.+) stopped in (\\d+) ms"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = part.match(line);
        if (!match.hasMatch())
            continue;
        // The effect managers stop in a step of their own before the
        // controller's, and again as part of it for any made since.
        const bool effects = match.captured(1).startsWith(QLatin1String("video effect manager"));
        std::printf("[quit]   %s, %s: %s ms\n", effects ? "effect managers" : "media controller",
                    qPrintable(match.captured(1)), qPrintable(match.captured(2)));
    }
    if (closedAt >= 0 && closeToExitMs >= 0) {
        // logged is the span from the close to the last phase end on the log's clock. Whatever is
        // left of closeToExitMs after it is reported as the time from that last step to the end of
        // the process.
        const qint64 logged = (lastAt - closedAt + 24 * 3600 * 1000) % (24 * 3600 * 1000);
        std::printf("[quit] last step to the end of the process: %lld ms\n",
                    static_cast<long long>(closeToExitMs - logged));
    }
    std::printf("[quit] close to exit: %lld ms\n", static_cast<long long>(closeToExitMs));
    std::fflush(stdout);
}

} // namespace

void expectQuitWithin(const ChildRun &run, qint64 ms)
{
    // A negative value means the child was killed or never printed the closing line.
    EXPECT_GE(run.closeToExitMs, 0) << "the window was never closed";
    // What the program said from the close on names the step that took long.
    const auto fromClose = [](const QString &text) {
        // Takes up to the last 6000 characters from the closing line onward, or of the whole text
        // when the line never appeared.
        const qsizetype at = text.indexOf(QLatin1String(kClosingLine));
        return (at < 0 ? text.right(6000) : text.mid(at).right(6000)).toStdString();
    };
    EXPECT_LT(run.closeToExitMs, ms) << fromClose(run.out) << fromClose(run.err);

    const qsizetype closedAt = run.out.indexOf(QLatin1String(kClosingLine));
    // Only lines after the close are searched, so a give-up phrase logged earlier in the run does
    // not count.
    const QStringList lines = closedAt < 0 ? QStringList() : run.out.mid(closedAt).split(QLatin1Char('\n'));
    reportQuitPhases(lines, run.closeToExitMs);
    // A step that ran into its deadline was cut short, however soon the
    // process ended: the time bound alone, wide for a starved machine, would
    // not see it.
    QStringList gaveUp;
    for (const QString &line : lines) {
        // A line is recorded at most once, at the first phrase it matches.
        for (const char *text : kGaveUpLines) {
            if (line.contains(QLatin1String(text))) {
                gaveUp << line.trimmed();
                break;
            }
        }
    }
    EXPECT_TRUE(gaveUp.isEmpty()) << "quit steps that gave up:\n" << gaveUp.join('\n').toStdString();
}

QStringList logWarnings()
{
    // The log's lines are split on CRLF. Only lines that carry the W, C or F level tag are
    // returned, and an unreadable log gives an empty list.
    QFile file(FileStoreManager::getLogPath() + QStringLiteral("/TAVROSTUDIO.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
        if (line.contains(QStringLiteral("][W][")) || line.contains(QStringLiteral("][C]["))
            || line.contains(QStringLiteral("][F][")))
            lines << line;
    }
    return lines;
}

// -- the program side

int phase()
{
    // When the variable is unset or not numeric, the phase is 0.
    return qEnvironmentVariableIntValue(kPhase);
}

SimulatedUsb &SimulatedUsb::instance()
{
    // The program's device singletons keep what they opened through the
    // seams until their destructors run at exit: the fakes are never
    // destroyed.
    static SimulatedUsb *const usb = new SimulatedUsb;
    return *usb;
}

SimulatedUsb::SimulatedUsb()
    : tree_(new tavro::test::SysfsTree)
    , v4l2_(new tavro::test::FakeV4l2Device)
    , mixer_(new tavro::test::FakeAlsaMixer)
    , events_(new tavro::test::PipeDeviceEvents)
{
    // Resets the shared fake HID bus, so the simulation starts with no devices on it.
    tavro::test::FakeHidBus::instance().reset();
    // Every simulation has a v4l2loopback platform device with node video40 in sysfs, plus the
    // matching kLoopbackNode in the fake V4L2 device. expectVirtualCameraMovingAtCanvasSize reads
    // from that node.
    tree_->addVideoNode(tree_->addPlatformDevice("v4l2loopback"), "video40", "TAVRO Virtual Camera");
    v4l2_->addLoopbackNode(kLoopbackNode);
}

SimulatedUsb::Camera SimulatedUsb::plugCamera(std::uint16_t productId, const std::string &serial, bool microphone)
{
    Camera camera;
    camera.productId = productId;
    camera.serial = serial;
    camera.microphone = microphone;
    // Camera number n gets port "1-(n+1)", /dev/videon, /dev/hidrawn and sound card n. The camera
    // numbered 0 is therefore port 1-1 on /dev/video0.
    camera.number = next_++;
    camera.port = "1-" + std::to_string(camera.number + 1);
    camera.videoNode = "/dev/video" + std::to_string(camera.number);
    camera.micCard = "Cam" + std::to_string(camera.number);
    // The key is built with the program's own generateDeviceKey, so scripts can find the camera's
    // card by it, as waitForControlledCamera does.
    camera.key = VideoDeviceManage::generateDeviceKey(kVendor, productId, QString::fromStdString(serial), 0);
    v4l2_->addTypicalCamera(camera.videoNode);
    attach(camera);
    return camera;
}

void SimulatedUsb::attach(Camera &camera)
{
    // The sound card first: a microphone listed before its mixer exists gets
    // no control.
    if (camera.microphone)
        mixer_->addCard(camera.number, camera.micCard, "Cam " + camera.serial + " Mic");
    tree_->addCamera(camera.port, kVendor, camera.productId, camera.serial, "Cam " + camera.serial,
                     {"video" + std::to_string(camera.number)});
    if (camera.microphone)
        tree_->addCameraMicrophone(camera.port, camera.number, camera.micCard);
    // Clears the gone mark that unplug leaves, so a replugged camera brings the same node back.
    v4l2_->setGone(camera.videoNode, false);
    tavro::test::FakeHidInterface hid;
    hid.path = "/dev/hidraw" + std::to_string(camera.number);
    hid.vendorId = kVendor;
    hid.productId = camera.productId;
    hid.serialNumber = std::wstring(camera.serial.begin(), camera.serial.end());
    hid.usagePage = 0x83;
    // camera.hid is set anew from the bus on each attach, which is why attach and replug take the
    // camera by reference.
    camera.hid = tavro::test::FakeHidBus::instance().addDevice(hid);
    announce("add", camera);
}

void SimulatedUsb::replug(Camera &camera)
{
    attach(camera);
}

void SimulatedUsb::unplug(const Camera &camera)
{
    // Takes the camera away in the reverse order of attach: the HID device, then the V4L2 node,
    // then sysfs, and the remove events last.
    tavro::test::FakeHidBus::instance().removeDevice("/dev/hidraw" + std::to_string(camera.number));
    // As the kernel has it: the handles the program holds fail from now on
    // (the HID ones as the device leaves the bus).
    v4l2_->setGone(camera.videoNode, true);
    tree_->removeUsbDevice(camera.port);
    announce("remove", camera);
}

void SimulatedUsb::announce(const char *action, const Camera &camera)
{
    // Each plug or unplug sends the same action three ways: a usb event for the port, a
    // video4linux event for the node and, with a microphone, a sound event for the card.
    events_->send({action, "usb", "usb_device", camera.port});
    events_->send({action, "video4linux", "", "video" + std::to_string(camera.number)});
    if (camera.microphone)
        events_->send({action, "sound", "", "card" + std::to_string(camera.number)});
}

vmic::SimulatedVirtualMicDriver &simulatedVirtualMic()
{
    // The program's writer thread may hold a connection until exit.
    static vmic::SimulatedVirtualMicDriver *const driver = [] {
        // The driver's clock is the program's monotonic clock. The driver is built and installed
        // as the vmic driver system only on the first call.
        auto *simulated = new vmic::SimulatedVirtualMicDriver([] { return std::int64_t(vx::clock::nowMs()); });
        vmic::setDriverSystem(simulated);
        return simulated;
    }();
    return *driver;
}

void generatedCaptures(const QString &marks)
{
    // Replaces the capture device the controller opens. Microphones get a 1 kHz sine, and cameras
    // get a 30 fps test pattern at the input's configured resolution; with no marks, a 1920x1080
    // input gives "lavfi:testsrc2=size=1920x1080:rate=30,realtime".
    VXMediaController::getInstance()->setCaptureDeviceLookup([marks](uint index, VXMediaController::CaptureKind kind) {
        if (kind == VXMediaController::CaptureKind::Microphone)
            return QStringLiteral("lavfi:sine=frequency=1000:sample_rate=48000,arealtime");
        // Paced as a camera delivers: unpaced, the source makes frames as
        // fast as the capture reads them, and takes a core of its own.
        const auto [width, height] = UIToAVConverter::getInstance()->getInputResolution(index);
        return QStringLiteral("lavfi:testsrc2=size=%1x%2:rate=30").arg(width).arg(height)
               + (marks.isEmpty() ? QString() : QLatin1Char(',') + marks) + QStringLiteral(",realtime");
    });
}

QQuickWindow *Driver::window() const
{
    // The main window is the top-level window named MainItem, and this returns null before it
    // exists.
    for (QWindow *topLevel : QGuiApplication::topLevelWindows()) {
        if (topLevel->objectName() == QLatin1String("MainItem"))
            return qobject_cast<QQuickWindow *>(topLevel);
    }
    return nullptr;
}

QQuickItem *Driver::find(const QString &name) const
{
    QQuickWindow *main = window();
    // Only the main window is searched; findOutside covers the other windows.
    return main ? findNamed({main}, name) : nullptr;
}

QList<QQuickItem *> Driver::findAll(const QString &prefix) const
{
    QList<QQuickItem *> items;
    if (QQuickWindow *main = window()) {
        // Visits the whole tree depth first, hidden items included.
        collect(main->contentItem(), [&](QQuickItem *item) {
            if (item->objectName().startsWith(prefix))
                items.append(item);
            return true;
        });
    }
    return items;
}

QVariant Driver::propertyOf(const QString &name, const char *property) const
{
    QQuickItem *item = find(name);
    // Returns an invalid QVariant when no item has that name.
    return item ? item->property(property) : QVariant();
}

QQuickItem *Driver::waitForItem(const QString &name, int ms)
{
    QQuickItem *item = nullptr;
    const bool found = waitUntil(
        [&] {
            item = find(name);
            // The wait ends only when the item is shown, not merely created. On timeout the test
            // fails but the script goes on with null, which click then asserts against.
            return item && shown(item);
        },
        ms);
    EXPECT_TRUE(found) << "no visible item " << name.toStdString();
    return found ? item : nullptr;
}

// The condition is checked before any events are pumped, so a condition that already holds returns
// at once. Each round then pumps events for up to 20 ms and sleeps 5 ms.
bool Driver::waitUntil(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition())
            return true;
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The script runs inside a turn of the event loop: what the program
        // deletes later must go now, as it would between turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
}

void Driver::run(int ms)
{
    // The condition never holds, so this simply pumps events for ms and ignores the false result.
    waitUntil([] { return false; }, ms);
}

qint64 Driver::sinceStartMs() const
{
    // Measures from the point where runProgram started the program clock.
    return programClock().elapsed();
}

bool Driver::waitForMovingPicture(QQuickItem *item, int ms)
{
    // A tile's toolbar comes in over the bottom of its picture with the
    // camera's first frames: only the picture above it counts.
    const auto picture = [&] {
        const QImage whole = grab(item);
        // Keeps the top four fifths of the grab: a 100-pixel-high grab keeps rows 0 to 79.
        return whole.copy(0, 0, whole.width(), whole.height() * 4 / 5);
    };
    // A picture that changes once (the tile turning from its placeholder
    // to black) is not a moving one.
    return item && waitUntil(
                       [&] {
                           const QImage first = picture();
                           run(300);
                           const QImage second = picture();
                           // Counts as moving only when two comparisons in a row, 300 ms apart,
                           // each find more than 2% of sampled pixels changed.
                           if (changedFraction(first, second) <= 0.02)
                               return false;
                           run(300);
                           return changedFraction(second, picture()) > 0.02;
                       },
                       ms);
}

QQuickItem *Driver::waitForPreview()
{
    QQuickItem *tile = waitForItem(QStringLiteral("comp_video_preview_canvas"));
    // A null tile makes waitForMovingPicture false at once, so this returns null.
    const bool moving = waitForMovingPicture(tile);
    EXPECT_TRUE(moving) << "the preview stands still";
    return moving ? tile : nullptr;
}

void Driver::click(QQuickItem *item)
{
    ASSERT_TRUE(item);
    click(item, QPointF(item->width() / 2, item->height() / 2));
}

void Driver::click(QQuickItem *item, QPointF at)
{
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->window());
    // Input goes to the item's own window at its scene point, and the loop runs 50 ms afterwards
    // so handlers can react.
    const QPoint scene = item->mapToScene(at).toPoint();
    QTest::mouseMove(item->window(), scene);
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, scene);
    run(50);
}

void Driver::drag(QQuickItem *item, QPointF from, QPointF to)
{
    ASSERT_TRUE(item);
    const QPointF start = item->mapToScene(from);
    const QPointF end = item->mapToScene(to);
    // drag and hold send their input to the main window, unlike click, so they work only on items
    // of the main window.
    QTest::mouseMove(window(), start.toPoint());
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, start.toPoint());
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i) {
        // Ten intermediate moves, 10 ms apart, ending on the end point before release, so drag
        // handlers see a moving pointer rather than a jump.
        QTest::mouseMove(window(), (start + (end - start) * i / kSteps).toPoint());
        run(10);
    }
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, end.toPoint());
    run(50);
}

void Driver::hold(QQuickItem *item, int ms)
{
    ASSERT_TRUE(item);
    const QPoint scene = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window(), scene);
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, scene);
    // The button stays pressed for ms while the event loop keeps running.
    run(ms);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, scene);
    run(50);
}

QImage Driver::grab(QQuickItem *item)
{
    QQuickWindow *main = window();
    if (!main)
        return {};
    const QImage whole = main->grabWindow();
    if (!item)
        return whole;
    const qreal scale = whole.devicePixelRatio();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // grabWindow gives device pixels, so the scene rectangle is scaled by the image's pixel ratio.
    // At ratio 2, an item at (10,20) sized 30x40 becomes the rectangle (20,40) sized 60x80.
    return whole.copy(QRectF(area.topLeft() * scale, area.size() * scale).toRect());
}

void Driver::saveShots(const QString &name)
{
    // Shots are taken only when TAVRO_JOURNEY_SHOTS names a folder and the global view model is
    // published.
    const QString folder = qEnvironmentVariable("TAVRO_JOURNEY_SHOTS");
    GlobalViewModel *global = publishedGlobalViewModel();
    if (folder.isEmpty() || !global)
        return;
    const QVariant shown = global->property("themeModeId");
    // Saves folder/name-light.png with theme 0 and folder/name-dark.png with theme 1, then
    // restores the theme shown before.
    for (const auto &[mode, theme] : {std::pair{0, "light"}, std::pair{1, "dark"}}) {
        global->setProperty("themeModeId", mode);
        run(300);
        const QString file = QStringLiteral("%1/%2-%3.png").arg(folder, name, QLatin1String(theme));
        EXPECT_TRUE(grab().save(file)) << file.toStdString();
    }
    global->setProperty("themeModeId", shown);
    run(100);
}

void Driver::closeWindow()
{
    // On the log's clock, so that the quit's steps can be timed from it.
    std::printf("%s at %s\n", kClosingLine, qPrintable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))));
    // Flushed at once so the test side sees the line, and times the close, as it is printed.
    std::fflush(stdout);
    if (QQuickWindow *main = window())
        main->close();
}

void Driver::dump() const
{
    if (QQuickWindow *main = window()) {
        collect(main->contentItem(), [](QQuickItem *item) {
            if (!item->objectName().isEmpty() && shown(item)) {
                const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                std::printf("item %s %.0f,%.0f %.0fx%.0f\n", qPrintable(item->objectName()), area.x(), area.y(),
                            area.width(), area.height());
            }
            // Descends only into visible items, since a hidden parent hides its children. Items
            // are printed only when named and shown.
            return item->isVisible();
        });
    }
    std::fflush(stdout);
}

QQuickItem *Driver::findOutside(const QString &name) const
{
    QList<QQuickWindow *> others;
    for (QWindow *topLevel : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(topLevel);
        // Collects every Quick window other than the main one.
        if (quick && quick != window())
            others.append(quick);
    }
    return findNamed(others, name);
}

bool waitForControlledCamera(Driver &d, const QString &key)
{
    // The camera list's card name ends in the device key. After the card shows, the wait is for
    // its checked property to become true.
    QQuickItem *card = d.waitForItem(QStringLiteral("btngroup_camera_list_option_") + key);
    if (!card)
        return false;
    // Captures the card's name rather than the pointer, so a card the list makes anew is found
    // again by name.
    return d.waitUntil([&, name = card->objectName()] { return d.propertyOf(name, "checked").toBool(); });
}

void turnVirtualCameraOn(Driver &d)
{
    // Each click first waits for its item to show, and the landscape-mode confirmation must appear
    // after the toggle.
    d.click(d.waitForItem(QStringLiteral("tab_video_output_item_vCam")));
    d.click(d.waitForItem(QStringLiteral("btn_vcam_toggle")));
    d.click(d.waitForItem(QStringLiteral("dialog_landscape_mode_confirm")));
}

bool startRecording(Driver &d)
{
    d.click(d.waitForItem(QStringLiteral("btn_video_output_record")));
    d.click(d.waitForItem(QStringLiteral("dialog_landscape_mode_confirm")));
    // Recording counts as started once the centre shape is narrower than 10, as checked by
    // recordingShown.
    return d.waitForItem(QStringLiteral("shape_video_output_record_centre"))
           && d.waitUntil([&] { return recordingShown(d); });
}

bool recordingShown(const Driver &d)
{
    const QVariant width = d.propertyOf(QStringLiteral("shape_video_output_record_centre"), "width");
    // An invalid width, when no such item exists, counts as not recording.
    return width.isValid() && width.toDouble() < 10;
}

QString recordingClock(const Driver &d)
{
    return d.propertyOf(QStringLiteral("text_video_output_record_time"), "text").toString();
}

bool waitForRecordingClock(Driver &d, const char *time)
{
    // At or past `time`: on a loaded machine the clock can skip a second
    // between two looks. The fixed "hh:mm:ss" form orders as text does.
    const QLatin1String wanted(time);
    return d.waitForItem(QStringLiteral("text_video_output_record_time")) && d.waitUntil([&] {
        const QString clock = recordingClock(d);
        // Compares only clocks of the same length, so the text comparison works as a time
        // comparison: "00:00:05" >= "00:00:04".
        return clock.size() == wanted.size() && clock >= wanted;
    });
}

quint16 discoveryPort()
{
    // One free UDP port is found per process on first use and then reused, so startScript and the
    // tests agree on it.
    static const quint16 port = tavro::test::freeUdpPort();
    return port;
}

namespace {

std::function<void(Driver &)> &pendingScript()
{
    // The script is kept here because startScript is a plain function pointer for qAddPreRoutine
    // and cannot carry it.
    static std::function<void(Driver &)> script;
    return script;
}

void startScript()
{
    // Everything the program asks of the network stays on loopback.
    NetDeviceManager::getInstance()->setDiscoveryConfig(
        tavro::test::loopbackDiscovery(discoveryPort()));
    // The zero timer defers the script to the first turn of the application's event loop.
    QTimer::singleShot(0, [] {
        Driver driver;
        // When the window is not exposed within waitUntil's default time, the program exits with
        // code 3.
        if (!driver.waitUntil([&] { return driver.window() && driver.window()->isExposed(); })) {
            ADD_FAILURE() << "the main window did not show";
            QCoreApplication::exit(3);
            return;
        }
        pendingScript()(driver);
        // Closes the window if the script left it open, which prints the closing line the test
        // side times the quit from.
        if (driver.window() && driver.window()->isVisible())
            driver.closeWindow();
    });
}

} // namespace

int runProgram(const std::function<void(Driver &)> &script)
{
    // Creates the fakes before the application starts, so the program's device code meets them
    // from its first look.
    SimulatedUsb::instance();
    programClock().start();
    pendingScript() = script;
    VXApplication::setUpdateDescriptionUrl(QStringLiteral("http://127.0.0.1:1/update.json"));
    // Cloud hosts and the update description point at loopback, so no request leaves the machine.
    for (CloudSetting host : {CloudSetting::DomesticApiHost, CloudSetting::GlobalApiHost, CloudSetting::IpCheckHost})
        CloudSettings::setValue(host, QStringLiteral("http://127.0.0.1:1"));
    // startScript runs when the application object is constructed inside appMain, before its event
    // loop starts.
    qAddPreRoutine(startScript);
    static char name[] = "TAVRO STUDIO";
    char *argv[] = {name, nullptr};
    return appMain(1, argv, QUrl(kMainPageUrl));
}

double changedFraction(const QImage &a, const QImage &b)
{
    // Images of different sizes, or a null one, count as unchanged.
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int sampled = 0;
    int changed = 0;
    // Samples every third row and column, so a 100x100 image gives 34x34 = 1156 samples. A sample
    // counts as changed when its red, green and blue differences add up to more than 48.
    for (int row = 0; row < x.height(); row += 3) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); column += 3) {
            ++sampled;
            if (std::abs(qRed(p[column]) - qRed(q[column])) + std::abs(qGreen(p[column]) - qGreen(q[column]))
                    + std::abs(qBlue(p[column]) - qBlue(q[column]))
                > 48)
                ++changed;
        }
    }
    return sampled ? double(changed) / sampled : 0.0;
}

void rememberWirelessCamera(const QString &key, std::uint16_t productId, const QString &name, const QString &serial)
{
    VideoDeviceInfo device;
    device.setDeviceKey(key);
    device.setDeviceType(DeviceType(productId));
    device.setProductId(productId);
    device.setProductName(name);
    device.setDeviceName(name);
    device.setDeviceSn(serial);
    device.setConnectedType(ConnectedType::WIFI_CONNECTED);
    // QSaveFile writes to a temporary file, and the list file only appears, whole, on commit.
    QSaveFile file(QDir(FileStoreManager::getConfigPath()).filePath(QStringLiteral("wiressDeviceListConfig.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A single JSON object maps the key to the device, so any earlier list in that file is
    // replaced.
    file.write(QJsonDocument(QJsonObject{{key, device.toJson()}}).toJson());
    ASSERT_TRUE(file.commit());
}

void expectVirtualCameraMovingAtCanvasSize(Driver &d)
{
    tavro::test::FakeV4l2Device &v4l2 = SimulatedUsb::instance().v4l2();
    const std::string loopback = SimulatedUsb::kLoopbackNode;
    // Waits for at least three frames on the loopback node before checking anything.
    ASSERT_TRUE(d.waitUntil([&] { return v4l2.framesWritten(loopback) >= 3; })) << "virtual camera silent";
    obs_video_info canvas{};
    ASSERT_TRUE(obs_get_video_info(&canvas));
    const auto formats = v4l2.outputFormats(loopback);
    ASSERT_FALSE(formats.empty());
    // The last format set on the node must match the engine's base canvas size.
    EXPECT_EQ(formats.back().width, canvas.base_width);
    EXPECT_EQ(formats.back().height, canvas.base_height);
    const std::vector<std::uint8_t> first = v4l2.lastFrame(loopback);
    EXPECT_EQ(first.size(), std::size_t(formats.back().sizeImage));
    // Bytes sampled across the frame that differ clearly from the first.
    const auto changed = [&first](const std::vector<std::uint8_t> &now) {
        if (now.size() != first.size() || now.empty())
            return 0.0;
        std::size_t differ = 0;
        std::size_t sampled = 0;
        // Every seventh byte is sampled against the first frame, not the previous one. A byte
        // counts as changed when it is more than 24 away, and more than 2% changed counts as
        // moving.
        for (std::size_t at = 0; at < now.size(); at += 7) {
            ++sampled;
            if (std::abs(int(now[at]) - int(first[at])) > 24)
                ++differ;
        }
        return double(differ) / double(sampled);
    };
    EXPECT_TRUE(d.waitUntil([&] { return changed(v4l2.lastFrame(loopback)) > 0.02; }))
        << "the virtual camera stands still";
}

} // namespace tavro::journey
