// Stands in for the program in the start-up tests:
//   run <page URL> [close]  runs the start-up function with that main page,
//                           closing the main window once it has shown
//   run <page URL> close-after-engine
//                           the same, closing once the media engine has
//                           finished starting (or 20 s passed)
//   run <page URL> close-after <ms>
//                           the same, closing the main window once it has
//                           run that long
//   run <page URL> close-after-first-page
//                           the same, printing the menu entries, the page
//                           shown and the active menu once the first page
//                           has settled (or 20 s passed), then closing
//   run <page URL> close-with-held-engine-shutdown
//                           the same as close-after-engine, with the media
//                           engine's own shutdown held
//   run <page URL> close-with-held-effect-manager
//                           the same, once a video-effect manager's frame
//                           thread is held in a frame, with the stores
//                           changed just before
//   run <page URL> quit-after-changes <close | quit-later | sigint>
//                           once the media engine has started, changes the
//                           stores and quits that way in the same turn
//   run <page URL> close-with-held-window-deletion <quit deadline ms>
//                           once the media engine has started, changes the
//                           stores and closes the main window, whose
//                           deletion never ends; the quit runs into that
//                           deadline
//   run <page URL> held-window-deletion-awaits-signals
//                           the same, but waits for quit signals instead of
//                           closing ("ready" once it waits); the quit's
//                           deadline is beyond any test's
//   hold-lock               holds the single-instance guard until killed
// The program's end is the program's own: after the start-up function has
// returned, as main does.
#include "app/code/AppMain.h"
#include "app/code/LifecycleSteps.h"
#include "app/code/QmlPublication.h"
#include "app/code/VXApplication.h"
#include "app/code/model/CloudSettings.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/obs_frontend/VXOBSApp.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/output/Audio/AudioVM.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilter.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterManager.h"
#include "app/code/tool/RunGuardLinux.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/effect/VideoEffectManager.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "frameworks/qt/device/usb_device/platform/V4l2Io.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QShortcut>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

void closeWindow(QQuickWindow *window)
{
    QMetaObject::invokeMethod(window, &QWindow::close, Qt::QueuedConnection);
}

void closeProgramWindows()
{
    for (QWindow *topLevel : QGuiApplication::topLevelWindows()) {
        auto *window = qobject_cast<QQuickWindow *>(topLevel);
        if (window && window->isVisible() && window->title().startsWith(QLatin1String("TAVRO")))
            closeWindow(window);
    }
}

// Runs while the application object is built; the main window is shown by
// the first turn of the event loop.
void closeMainWindowOnceShown()
{
    QTimer::singleShot(0, [] {
        // The hotkeys' application shortcuts, on whichever windows.
        qsizetype shortcuts = 0;
        for (QWindow *topLevel : QGuiApplication::topLevelWindows())
            shortcuts += topLevel->findChildren<QShortcut *>().size();
        std::printf("hotkey shortcuts: %d\n", int(shortcuts));
        for (QWindow *topLevel : QGuiApplication::topLevelWindows()) {
            auto *window = qobject_cast<QQuickWindow *>(topLevel);
            if (!window || !window->isVisible())
                continue;
            std::printf("window: %s %dx%d min %dx%d\n", qPrintable(window->title()), window->width(),
                        window->height(), window->minimumWidth(), window->minimumHeight());
            std::fflush(stdout);
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [window] { closeWindow(window); },
                             Qt::SingleShotConnection);
            // Without a frame (no renderer), close all the same.
            QTimer::singleShot(3000, window, [window] { closeWindow(window); });
        }
    });
}

// Waits for the published media engine, then runs `onEngine` with it.
void whenEngineIsPublished(std::function<void(VXOBSApp *)> onEngine)
{
    auto *poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, onEngine = std::move(onEngine)] {
        VXOBSApp *engine = obsApp();
        if (!engine)
            return;
        poll->stop();
        onEngine(engine);
    });
    poll->start(10);
}

// Closes the main window a little after the media engine's start-up signal,
// so that what it defers to the next turns runs.
void closeMainWindowAfterEngine()
{
    whenEngineIsPublished([](VXOBSApp *engine) {
        QObject::connect(engine, &VXOBSApp::obsInitialized, engine,
                         [] { QTimer::singleShot(300, closeProgramWindows); });
        QTimer::singleShot(20000, closeProgramWindows);
    });
}

// A task that does not come back for longer than any quit may take: a
// device write stuck in the kernel, a capture node whose open hangs.
void hang()
{
    std::this_thread::sleep_for(std::chrono::minutes(2));
}

// Changes that three stores hold for their delayed writes (the global
// settings, the beauty values, the audio choices), made just before a quit.
void changeStores()
{
    GlobalSettingManage::getInstance()->updateRecordFps(VideoFps::Fps60, true);
    BeautyFilterManager::getInstance()->beautyFilter()->setBeautySmooth(12);
    AudioVM::getInstance()->setOutputSoundValue(37);
    std::printf("stores changed\n");
    std::fflush(stdout);
}

// Runs `then` once the media engine has started and a little more, so that
// what it defers to the next turns has run.
void onceTheEngineRuns(std::function<void()> then)
{
    whenEngineIsPublished([then = std::move(then)](VXOBSApp *engine) {
        QObject::connect(engine, &VXOBSApp::obsInitialized, engine, [then] { QTimer::singleShot(300, then); });
    });
}

// The stores changed, then the quit asked for in the same turn.
void quitAfterChanges(const char *route)
{
    const std::string way(route);
    onceTheEngineRuns([way] {
        changeStores();
        if (way == "close") {
            closeProgramWindows();
        } else if (way == "quit-later") {
            VXApplication::getInstance()->quitLater();
        } else if (way == "sigint") {
            ::raise(SIGINT);
        } else {
            std::fprintf(stderr, "unknown way to quit: %s\n", way.c_str());
            QCoreApplication::exit(3);
        }
    });
}

// Video nodes whose open never returns.
class HangingNodes : public vx::v4l2::Io
{
public:
    int open(const char *, int) override
    {
        hang();
        errno = ENOENT;
        return -1;
    }
    int close(int) override { return 0; }
    int ioctl(int, unsigned long, void *) override
    {
        errno = ENOTTY;
        return -1;
    }
};

// Once the engine runs: a device task that never returns, a push to a
// server that accepts and never answers, a camera whose open never returns;
// then the main window is closed. "closing" marks the close on stdout.
void closeWithHungTasks()
{
    whenEngineIsPublished([](VXOBSApp *engine) {
        QObject::connect(engine, &VXOBSApp::obsInitialized, engine, [] {
            blockingTaskPool().start(hang);

            auto *silent = new QTcpServer(QCoreApplication::instance());
            silent->listen(QHostAddress::LocalHost);
            AvDeviceManager::getInstance()->enablePusher(
                QStringLiteral("rtmp://127.0.0.1:%1/live/probe").arg(silent->serverPort()), true);

            static HangingNodes nodes;
            vx::v4l2::setIo(&nodes);
            VXMediaController *controller = VXMediaController::getInstance();
            controller->setCaptureDeviceLookup(
                [](uint, VXMediaController::CaptureKind) { return QStringLiteral("/dev/video-probe"); });
            controller->startVideoCapturer(99, QStringLiteral("probe"));

            QTimer::singleShot(1500, [] {
                std::printf("closing\n");
                std::fflush(stdout);
                closeProgramWindows();
            });
        });
    });
}

// A consumer that never takes its frame: the frame thread that sends to it
// is held in the send.
class HeldConsumer : public vx::FrameSender
{
public:
    void send(const vx::FramePtr &) override
    {
        reached = true;
        hang();
    }
    vx::FramePtr front() const override { return {}; }
    vx::FramePtr back() const override { return {}; }
    bool empty() const override { return true; }
    std::size_t size() const override { return 0; }
    std::int64_t tag() const override { return 0; }

    std::atomic<bool> reached{false};
};

// A small black picture for a camera's effect manager.
vx::FramePtr blackFrame(uint index)
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
    frame->index = index;
    frame->frame = av_frame_alloc();
    frame->frame->format = AV_PIX_FMT_YUV420P;
    frame->frame->width = 64;
    frame->frame->height = 64;
    if (av_frame_get_buffer(frame->frame, 0) == 0) {
        for (int plane = 0; plane < 3; ++plane)
            std::memset(frame->frame->data[plane], plane == 0 ? 16 : 128,
                        size_t(frame->frame->linesize[plane]) * size_t(plane == 0 ? 64 : 32));
    }
    return frame;
}

// Once the engine runs: a camera whose node is missing leaves its effect
// manager in place, whose frame thread is then held in a frame; then the
// main window is closed. "closing" marks the close on stdout.
void closeWithHeldEffectManager()
{
    whenEngineIsPublished([](VXOBSApp *engine) {
        QObject::connect(engine, &VXOBSApp::obsInitialized, engine, [] {
            constexpr uint kCamera = 98;
            VXMediaController *controller = VXMediaController::getInstance();
            controller->setCaptureDeviceLookup(
                [](uint, VXMediaController::CaptureKind) { return QStringLiteral("/dev/video-probe-absent"); });
            controller->startVideoCapturer(kCamera, QStringLiteral("probe"));
            // Outlives the frame thread it holds.
            static const auto consumer = std::make_shared<HeldConsumer>();
            auto *poll = new QTimer(QCoreApplication::instance());
            QObject::connect(poll, &QTimer::timeout, poll, [poll, controller] {
                VideoEffectManager *manager = controller->videoEffectManager(kCamera);
                if (!manager)
                    return;
                if (!consumer->reached) {
                    manager->insertVideoSender(consumer);
                    if (const auto receiver = manager->getVideoReceiver().lock())
                        receiver->send(blackFrame(kCamera));
                    return;
                }
                poll->stop();
                changeStores();
                std::printf("closing\n");
                std::fflush(stdout);
                closeProgramWindows();
            });
            poll->start(50);
        });
    });
}

// Lets the program run as a user would leave it, then closes its window.
void closeMainWindowAfter(int milliseconds)
{
    QTimer::singleShot(milliseconds, closeProgramWindows);
}

QQuickWindow *mainWindow()
{
    for (QWindow *topLevel : QGuiApplication::topLevelWindows()) {
        if (topLevel->objectName() == QLatin1String("MainItem"))
            return qobject_cast<QQuickWindow *>(topLevel);
    }
    return nullptr;
}

// The main window's deletion held for ever, as a page whose teardown
// hangs would hold it ("window deletion held" as it starts); then, once
// the stores are changed, the main window closed ("closing") or the quit
// signals awaited ("ready").
void quitWithHeldWindowDeletion(bool close)
{
    onceTheEngineRuns([close] {
        QQuickWindow *window = mainWindow();
        if (!window) {
            std::fprintf(stderr, "no main window\n");
            QCoreApplication::exit(3);
            return;
        }
        QObject::connect(window, &QObject::destroyed, [] {
            std::printf("window deletion held\n");
            std::fflush(stdout);
            hang();
        });
        changeStores();
        std::printf(close ? "closing\n" : "ready\n");
        std::fflush(stdout);
        if (close)
            closeProgramWindows();
    });
}

QVariantList menuOptions(QQuickWindow *window)
{
    auto *menu = window->findChild<QQuickItem *>(QStringLiteral("menu_layout_main"));
    if (!menu)
        return {};
    const QVariant options = menu->property("inputOptions");
    return options.userType() == qMetaTypeId<QJSValue>() ? options.value<QJSValue>().toVariant().toList()
                                                         : options.toList();
}

// What the user sees first: the menu's entries and the page the frame shows
// once its first transition has ended.
void reportFirstPage()
{
    auto *poll = new QTimer(QCoreApplication::instance());
    const auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, started] {
        QQuickWindow *window = mainWindow();
        GlobalViewModel *global = publishedGlobalViewModel();
        auto *stack = window ? window->findChild<QQuickItem *>(QStringLiteral("stack_layout_pages"))
                             : nullptr;
        const bool settled = stack && global && !stack->property("busy").toBool() && !global->activeMenu().isEmpty();
        if (!settled && started->elapsed() < 20000)
            return;
        poll->stop();
        QStringList values;
        if (window) {
            for (const QVariant &option : menuOptions(window))
                values << option.toMap().value(QStringLiteral("value")).toString();
        }
        auto *page = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
        std::printf("menu: %s\npage: %s\nactive menu: %s\n", qPrintable(values.join(QLatin1Char(','))),
                    page ? qPrintable(page->objectName()) : "none",
                    global ? qPrintable(global->activeMenu()) : "none");
        std::fflush(stdout);
        closeProgramWindows();
    });
    poll->start(50);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "hold-lock") == 0) {
        RunGuardLinux guard(QStringLiteral("TAVRO STUDIO"));
        if (!guard.tryToRun())
            return 2;
        std::printf("locked\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0) {
        const QUrl page(QString::fromLocal8Bit(argv[2]));
        if (argc >= 4 && std::strcmp(argv[3], "close") == 0)
            qAddPreRoutine(closeMainWindowOnceShown);
        if (argc >= 4 && std::strcmp(argv[3], "close-after-engine") == 0)
            qAddPreRoutine(closeMainWindowAfterEngine);
        if (argc >= 4 && std::strcmp(argv[3], "close-after-first-page") == 0)
            qAddPreRoutine(reportFirstPage);
        if (argc >= 4 && std::strcmp(argv[3], "close-with-hung-tasks") == 0)
            qAddPreRoutine(closeWithHungTasks);
        if (argc >= 4 && std::strcmp(argv[3], "close-with-held-engine-shutdown") == 0) {
            lifecycle::setEngineShutdownStepForTests(hang);
            qAddPreRoutine(closeMainWindowAfterEngine);
        }
        if (argc >= 4 && std::strcmp(argv[3], "close-with-held-effect-manager") == 0)
            qAddPreRoutine(closeWithHeldEffectManager);
        static const char *quitRoute = nullptr;
        if (argc >= 5 && std::strcmp(argv[3], "quit-after-changes") == 0) {
            quitRoute = argv[4];
            qAddPreRoutine([] { quitAfterChanges(quitRoute); });
        }
        if (argc >= 5 && std::strcmp(argv[3], "close-with-held-window-deletion") == 0) {
            lifecycle::setQuitDeadlineForTests(std::chrono::milliseconds(std::atoi(argv[4])));
            qAddPreRoutine([] { quitWithHeldWindowDeletion(true); });
        }
        if (argc >= 4 && std::strcmp(argv[3], "held-window-deletion-awaits-signals") == 0) {
            lifecycle::setQuitDeadlineForTests(std::chrono::minutes(10));
            qAddPreRoutine([] { quitWithHeldWindowDeletion(false); });
        }
        static int runFor = 0;
        if (argc >= 5 && std::strcmp(argv[3], "close-after") == 0) {
            runFor = std::atoi(argv[4]);
            qAddPreRoutine([] { closeMainWindowAfter(runFor); });
        }
        VXApplication::setUpdateDescriptionUrl(QStringLiteral("http://127.0.0.1:1/update.json"));
        // The usage events sent at quit, and any other cloud call, stay on
        // this host.
        for (CloudSetting host : {CloudSetting::DomesticApiHost, CloudSetting::GlobalApiHost,
                                  CloudSetting::IpCheckHost})
            CloudSettings::setValue(host, QStringLiteral("http://127.0.0.1:1"));
        char *programArgv[] = {argv[0], nullptr};
        const int result = appMain(1, programArgv, page);
        // What still runs now would race the exit handlers, had the end
        // any.
        std::printf("media engine after the program: %s\n", obs_initialized() ? "running" : "stopped");
        endProcess(result);
    }
    std::fprintf(stderr, "usage: %s run <page URL> [close | close-after-engine | close-after <ms> | close-after-first-page | close-with-hung-tasks | close-with-held-engine-shutdown | close-with-held-effect-manager | quit-after-changes <close | quit-later | sigint> | close-with-held-window-deletion <ms> | held-window-deletion-awaits-signals] | hold-lock\n", argv[0]);
    return 3;
}
