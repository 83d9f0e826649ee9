#include "AppMain.h"

#include "LifecycleSteps.h"
#include "QmlPublication.h"
#include "SupportDeviceConfig.h"
#include "VXApplication.h"
#include "app/code/FrameworkWidget/WindowPlacement.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/FileStore/LegacyDataMigrator.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/AppConfig.h"
#include "app/code/obs_frontend/VXOBSApp.h"
#include "app/code/tool/FirewallHelper.h"
#include "app/code/tool/GpuAdapterSelector.h"
#include "app/code/tool/RunGuardLinux.h"
#include "app/code/tool/dump/CCrashHandler.h"
#include "app/code/tool/log/VXLogger.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/utils/VersionUtils.h"

#include <QDebug>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kAppKey = QStringLiteral("TAVRO STUDIO");
const QString kProductName = QStringLiteral("TAVRO STUDIO");
const QString kLogVersionSuffix = QStringLiteral("-Beta.16");
const QString kAppIcon = QStringLiteral(":/res2/data/image/icon/TAVRO_STUDIO.ico");
constexpr int kLogLevel = 1; // debug messages dropped
constexpr QSize kMinimumSize(1124, 580);
constexpr QSize kInitialSize(1440, 760);

// Set by the first close of the main window; later closes do nothing.
bool closingHandled = false;

void logFolders(const VXApplication &app)
{
    qInfo() << QStringLiteral("getConfigPath           ():%1").arg(FileStoreManager::getConfigPath());
    qInfo() << QStringLiteral("getCachesPath           ():%1").arg(FileStoreManager::getCachesPath());
    qInfo() << QStringLiteral("getLogPath              ():%1").arg(FileStoreManager::getLogPath());
    qInfo() << QStringLiteral("getPicPath              ():%1").arg(FileStoreManager::getPicPath());
    qInfo() << QStringLiteral("getMoviePath            ():%1").arg(FileStoreManager::getMoviePath());
    qInfo() << QStringLiteral("getAppDataPath          ():%1").arg(FileStoreManager::getAppDataPath());
    qInfo() << QStringLiteral("getApplicationConfigPath():%1").arg(FileStoreManager::getApplicationConfigPath());
    qInfo() << QStringLiteral("getInternal             ():%1")
                   .arg(app.getInternal() ? QStringLiteral("true") : QStringLiteral("false"));
}

void logComponentErrors(const QQmlComponent &component)
{
    for (const QQmlError &error : component.errors())
        qCritical().nospace() << " " << error.toString();
}

// How long the exit waits for the program's blocking tasks (device, sound
// server, network) before it leaves them behind.
constexpr auto kBlockingTasksExitWait = std::chrono::milliseconds(1000);

// Every change still waiting for its write is written first, before any
// step that can end the process; from there on the whole quit has a
// deadline. Then the parts that hold the media engine, threads or devices
// let go in order; most of their waits have deadlines of their own.
void runQuitSteps()
{
    closingHandled = true;

    lifecycle::startQuitDeadline();
    lifecycle::enterQuitStep("writing the pending changes");
    qInfo() << "[main] writing pending changes before quit...";
    lifecycle::flushPendingWrites();
    qInfo() << "[main] pending changes written";

    lifecycle::enterQuitStep("the preview items' shutdown");
    lifecycle::markAppQuitting();
    const bool frontEnd = obsApp() != nullptr;
    if (frontEnd)
        qInfo() << "[main] shutting down preview items before quit...";
    lifecycle::shutdownPreviewItems();
    if (frontEnd)
        qInfo() << "[main] preview items shutdown complete";
    lifecycle::silenceMediaEngineLog();

    lifecycle::enterQuitStep("the latency probes' detach");
    qInfo() << "[main] detaching latency probes before quit...";
    lifecycle::detachLatencyProbes();
    qInfo() << "[main] latency probes detached";

    lifecycle::enterQuitStep("the media engine's teardown");
    if (frontEnd)
        qInfo() << "[main] tearing down OBS/beauty before quit...";
    lifecycle::teardownMediaEngine();
    if (frontEnd)
        qInfo() << "[main] OBS/beauty teardown complete";

    lifecycle::enterQuitStep("the capture commands' stop");
    qInfo() << "[main] stopping the capture commands before quit...";
    lifecycle::stopAvDeviceManager();
    qInfo() << "[main] capture commands stopped";

    lifecycle::enterQuitStep("the video effect managers' stop");
    qInfo() << "[main] stopping all VideoEffectManagers before quit...";
    lifecycle::stopAllVideoEffectManagers();
    qInfo() << "[main] all VideoEffectManagers stopped";

    lifecycle::enterQuitStep("the media controller's shutdown");
    qInfo() << "[main] shutting down MediaCtrl before quit...";
    lifecycle::shutdownMediaController();
    qInfo() << "[main] MediaCtrl shutdown complete";
}

// The main window is closing: the quit steps, then the event loop ends.
void onMainWindowClosing()
{
    if (closingHandled)
        return;
    // Teardown must not run inside the engine's second stage: it follows
    // once that stage has returned to the event loop.
    if (lifecycle::mediaEngineStarting()) {
        QTimer::singleShot(0, QCoreApplication::instance(), &onMainWindowClosing);
        return;
    }
    runQuitSteps();

    qInfo() << "[main] mainWindow closing: call app.quit()";
    QCoreApplication::quit();
}

// Runs one quit step as its scope ends; also on early returns.
class StepAtScopeEnd
{
public:
    explicit StepAtScopeEnd(void (*step)()) : m_step(step) {}
    ~StepAtScopeEnd() { m_step(); }
    StepAtScopeEnd(const StepAtScopeEnd &) = delete;
    StepAtScopeEnd &operator=(const StepAtScopeEnd &) = delete;

private:
    void (*m_step)();
};

// Stops the media engine as its scope ends. An engine left running, because
// the quit left something behind that may still use it or its shutdown did
// not end in time, must not have its display torn down under its render
// thread by the objects that go next, nor may a thread left behind find
// them gone: the process then ends at once, with the result it has.
class EngineShutdownAtScopeEnd
{
public:
    explicit EngineShutdownAtScopeEnd(const int &result) : m_result(result) {}
    ~EngineShutdownAtScopeEnd()
    {
        lifecycle::enterQuitStep("the media engine's shutdown");
        if (lifecycle::shutdownMediaEngine())
            return;
        qWarning() << "[main] the process ends now" << m_result;
        stopLogWriter();
        endProcess(m_result);
    }
    EngineShutdownAtScopeEnd(const EngineShutdownAtScopeEnd &) = delete;
    EngineShutdownAtScopeEnd &operator=(const EngineShutdownAtScopeEnd &) = delete;

private:
    const int &m_result;
};

// Receives the main window's closing signal, whose event type Qt keeps
// private: the signal is connected by name.
class MainWindowCloseHandler : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void onClosing() { onMainWindowClosing(); }
};

} // namespace

void endProcess(int result)
{
    lifecycle::stopQuitDeadline();
    std::fflush(nullptr);
    std::_Exit(result);
}

QString mainWindowTitle()
{
    if (AppConfig::getInstance()->ReleaseMode())
        return kProductName;
    return kProductName + QLatin1Char(' ') + appVersionWithSuffix();
}

void dressMainWindow(QQuickWindow &window)
{
    window.setTitle(mainWindowTitle());
    window.setMinimumSize(kMinimumSize);
    auto *placement = new MainWindowPlacement(&window, kInitialSize);
    placement->applyAtStart();
    // The page brings the window back from mini mode through it.
    window.setProperty("placement", QVariant::fromValue<QObject *>(placement));

    QQuickWindow *mainWindow = &window;
    const auto mirrorGeometry = [mainWindow] {
        const QRect rect(mainWindow->x(), mainWindow->y(), mainWindow->width(), mainWindow->height());
        VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
        if (bus->mainWindowRect() != rect)
            bus->setMainWindowRect(rect);
    };
    QObject::connect(mainWindow, &QWindow::xChanged, mainWindow, mirrorGeometry);
    QObject::connect(mainWindow, &QWindow::yChanged, mainWindow, mirrorGeometry);
    QObject::connect(mainWindow, &QWindow::widthChanged, mainWindow, mirrorGeometry);
    QObject::connect(mainWindow, &QWindow::heightChanged, mainWindow, mirrorGeometry);

    // The window's shortcuts are taken again each time it becomes active.
    QObject::connect(mainWindow, &QWindow::activeChanged, mainWindow, [mainWindow] {
        if (mainWindow->isActive())
            emit VXGlobalSignalSlot::getInstance()->sigHotkeyRefreshActivedWin();
    });
    // A page grows the window only as far as its screen holds it.
    QObject::connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigMainWindowWidthChange, mainWindow,
                     [mainWindow, placement](int widthDelta) {
                         const int width = mainWindow->width() + widthDelta;
                         if (width >= mainWindow->minimumWidth())
                             placement->resizeWidth(width);
                     });
}

void loadAPPFont()
{
    const char *const fonts[] = {
        ":/res2/font/win/Roboto/Roboto-Bold-3.ttf",
        ":/res2/font/win/Roboto/Roboto-Medium-12.ttf",
        ":/res2/font/win/Roboto/Roboto-Regular-14.ttf",
        ":/res2/font/win/SourceHanSans/SourceHanSansCN-Bold.otf",
        ":/res2/font/win/SourceHanSans/SourceHanSansCN-Medium.otf",
        ":/res2/font/win/SourceHanSans/SourceHanSansCN-Regular.otf",
    };
    int id = -1;
    for (const char *font : fonts)
        id = QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    if (id == -1)
        return;
    qDebug() << "load font succeed!";
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return;
    QFont font(families.first());
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPointSize(12);
    QGuiApplication::setFont(font);
}

void useDesignFontFamily(QQmlEngine &engine)
{
    QQmlComponent reader(&engine);
    reader.setData("import QtQml\nimport Theme\nQtObject { readonly property string family: DesignTokens.fontFamily }",
                   QUrl(QStringLiteral("qrc:/qml/DesignFontFamily.qml")));
    const std::unique_ptr<QObject> tokens(reader.create());
    if (!tokens) {
        qWarning() << "[Font] the design tokens cannot be read:" << reader.errorString();
        return;
    }
    const QString family = tokens->property("family").toString();
    if (family.isEmpty()) {
        qInfo() << "[Font] none of the design's families is installed; the system's default font stays";
        return;
    }
    QFont font = QGuiApplication::font();
    font.setFamily(family);
    QGuiApplication::setFont(font);
    qInfo() << "[Font] the interface is set in" << family;
}

int appMain(int argc, char *argv[], const QUrl &mainPageUrl)
{
    // Before anything else, so that a second copy leaves no trace.
    RunGuardLinux runGuard(kAppKey);
    if (!runGuard.tryToRun()) {
        runGuard.showAlreadyRunningMessage();
        return -1;
    }

    SupportDeviceConfig::initSupportDeviceConfig();
    lifecycle::installUpgradeModuleFactories();
    lifecycle::installHostNetworkHooks();

    // Qt 6 always scales and ignores both attributes; what counts is that
    // fractional scale factors are used as they are.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QT_WARNING_POP
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    GpuAdapterSelector::pinGraphicsApi();

    VXApplication app(argc, argv);
    LegacyDataMigrator::migrate();
    // Only the close handler ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setWindowIcon(QIcon(kAppIcon));
    lifecycle::installQmlConflictHandler();

    // Deleted by the quit handler, before the objects QML binds to go.
    QQmlEngine *engine = new QQmlEngine;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    lifecycle::createAvGlobalProperties();

    const QString logDir = FileStoreManager::getLogPath();
    const QString dumpDir = QDir::cleanPath(FileStoreManager::getCachesPath() + QStringLiteral("/dump"));
    LogInit(logDir, kLogLevel, appVersion() + kLogVersionSuffix);
    lifecycle::chainQmlConflictHandler(logDir);
    lifecycle::installRenderFailureNotifier(*engine);
    logFolders(app);

    lifecycle::createPreviewConfigManager();
    CCrashHandler crashHandler(dumpDir);
    crashHandler.installProcessHandlers();
    crashHandler.installThreadHandlers();
    qInfo() << "[Startup] Firewall status:" << FirewallHelper::queryStatus(QHostAddress()).formatFirewallStatus();
    GpuAdapterSelector &gpuSelector = GpuAdapterSelector::getInstance();
    gpuSelector.initialize();
    gpuSelector.applyQtAdapter();
    GpuAdapterSelector::installWindowWatcher();
    AppConfig::getInstance();
    lifecycle::initAccountServices();
    lifecycle::createDeviceControllers();
    lifecycle::createHotkeyManager();
    lifecycle::registerPreviewItemTypes();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    // The engine stops once the front end below has let go of its objects,
    // before the application object goes.
    int result = -1;
    const EngineShutdownAtScopeEnd engineShutdown(result);
    // The one media-engine front end lives as long as this scope; objects
    // created from now on find it in the application property.
    VXOBSApp mediaEngine(nullptr);
    app.setProperty("VXOBSAppPtr", QVariant::fromValue(static_cast<void *>(&mediaEngine)));
    // The engine's default log handling comes back before the front end,
    // whose file the installed handler writes to, goes.
    const StepAtScopeEnd engineLogHandlerRestore(&lifecycle::restoreMediaEngineLogHandler);
    if (!lifecycle::startMediaEngineBeforeUi(mediaEngine)) {
        stopLogWriter();
        return -1;
    }
    lifecycle::createAvDeviceManager();

    qInfo() << "App version:" << appVersionWithSuffix();
    qInfo() << "Build commits:" << buildCommits();

    lifecycle::createTitleBarWindow(*engine);
    lifecycle::startDisplayCompositor(*engine);

    QmlPublisher publisher(*engine, &runGuard);
    publishToQml(publisher);

    loadAPPFont();
    useDesignFontFamily(*engine);
    QQmlComponent component(engine, mainPageUrl, QQmlComponent::PreferSynchronous);
    if (component.status() == QQmlComponent::Error) {
        qCritical() << "QML component load failed:";
        logComponentErrors(component);
        // What was logged must reach the file before the process ends.
        stopLogWriter();
        return -1;
    }
    QObject *page = component.create();
    auto *window = qobject_cast<QQuickWindow *>(page);
    if (!window) {
        const QMetaEnum statusEnum = QMetaEnum::fromType<QQmlComponent::Status>();
        qCritical() << "QML component create() returned null. Status:"
                    << statusEnum.valueToKey(int(component.status()));
        logComponentErrors(component);
        delete page;
        stopLogWriter();
        return -1;
    }

    dressMainWindow(*window);
    // Before the close handler: the title-bar window closes first.
    lifecycle::attachTitleBarWindow(*window);
    // The event is left accepted: the window closes.
    auto *closeHandler = new MainWindowCloseHandler(&app);
    QObject::connect(window, SIGNAL(closing(QQuickCloseEvent*)), closeHandler, SLOT(onClosing()));
    window->show();
    // The hotkey manager was made at start, before any window could carry
    // its shortcuts: stored hotkeys take effect now, and again whenever the
    // window becomes active.
    emit VXGlobalSignalSlot::getInstance()->sigHotkeyRefreshActivedWin();

    lifecycle::trackAppLaunch();
    // The media engine's video starts on the adapter Qt really uses, known
    // after the window's first frame, or on the predicted one.
    gpuSelector.whenActualAdapterReady(
        [](bool measured) {
            qInfo() << "[GpuSelect] initAfterUI 启动，适配器来源 ="
                    << (measured ? "Qt 实测值" : "选卡器预测值（等待超时）");
            lifecycle::startMediaEngineAfterUi();
        },
        5000);
    gpuSelector.startFirstFrameWatchdog(10000);
    lifecycle::startUsbDeviceManager(*window);
    lifecycle::followThemeInTitleBar(*window);
    lifecycle::registerRemoteKeyInterpreter();
    lifecycle::startNetworkDeviceManager(VXApplication::getInstance()->ntpServerPort());

    QObject::connect(
        &app, &QCoreApplication::aboutToQuit, &app,
        [&engine, window] {
            qInfo() << "APP aboutToQuit";
            // A quit that did not come through the window's close (a quit
            // signal, the deferred quit) takes the same steps.
            if (!closingHandled) {
                qInfo() << "[main] quit without the window's close: the quit steps run now";
                runQuitSteps();
            }
            lifecycle::enterQuitStep("the exit event and the quit signal");
            lifecycle::trackAppExit();
            emit VXGlobalSignalSlot::getInstance()->sigAppQuit();
            // The page goes before the engine that made it: its bindings
            // would otherwise run once more against the engine's singletons
            // as they are destroyed.
            lifecycle::enterQuitStep("the main window's deletion");
            delete window;
            lifecycle::enterQuitStep("the QML engine's deletion");
            delete engine;
            engine = nullptr;
        },
        Qt::DirectConnection);

    result = QGuiApplication::exec();
    // The application object waits for Qt's shared pool without a bound as
    // it goes; the program's own blocking tasks are on a pool of their own,
    // waited for here with one.
    lifecycle::enterQuitStep("the wait for the blocking tasks");
    waitForBlockingTasks(kBlockingTasksExitWait);

    qInfo() << "OBS_DEV exit start" << result;
    lifecycle::restoreMediaEngineLogHandler();
    qInfo() << "OBS_DEV exit end" << result;
    qInfo() << "APP exit" << result;
    stopLogWriter();
    lifecycle::enterQuitStep("the view models and the media engine's front end going");
    return result;
}

#include "AppMain.moc"
