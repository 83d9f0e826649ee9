/*
 * Picks a hardware GPU adapter at start-up, forces Qt onto it through the kAdapterVariable
 * environment variable, and then checks which adapter Qt really renders on. The expected order is
 * pinGraphicsApi before any window exists, then initialize (enumerate, choose by performance order
 * and memory, probe device creation), then applyQtAdapter (set the variable and run the offscreen
 * probe). Next, installWindowWatcher attaches a verifier to each QQuickWindow, whose first frame
 * reads the adapter back and publishes it once to ActualAdapterState. Waiters registered through
 * whenActualAdapterReady are released by that publication or by a timeout. A scene-graph error, a
 * watchdog with no first frame, or a failed probe writes a failure record to the JSON config,
 * which disables forcing at later starts until the driver version changes.
 */
#include "GpuAdapterSelector.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/tool/MonotonicClock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

// Only the first 32 entries of the enumeration and the performance order are examined.
constexpr int kMaxAdapters = 32;

// Lines gathered before any log file exists; written by initialize().
QStringList pendingLogLines;

// Fills %1..%N in one pass, so that a value holding "%2" stays as it is.
QString fill(const QString &pattern, const QStringList &args)
{
    QString out;
    out.reserve(pattern.size() + 64);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A % followed by a digit becomes the matching argument; any other % is copied as is. A
        // second digit is used only when the two-digit number names an argument: with 3 args "%12"
        // gives arg 1 followed by "2", while with 12 args it gives arg 12.
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            int number = pattern.at(i + 1).digitValue();
            qsizetype used = 1;
            if (i + 2 < pattern.size() && pattern.at(i + 2).isDigit()) {
                const int two = number * 10 + pattern.at(i + 2).digitValue();
                if (two >= 1 && two <= args.size()) {
                    number = two;
                    used = 2;
                }
            }
            // %0, or a number past the argument count, stays in the text literally.
            if (number >= 1 && number <= args.size()) {
                out += args.at(number - 1);
                i += used;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Macros, so that the log line names the place that wrote it.
#define GPU_INFO(text) qInfo().noquote() << "[GpuSelect]" << (text)
#define GPU_WARNING(text) qWarning().noquote() << "[GpuSelect]" << (text)
#define GPU_CRITICAL(text) qCritical().noquote() << "[GpuSelect]" << (text)
// Written on every return of initialize() after the BEGIN banner, so each diagnostic block is
// closed.
#define GPU_CLOSING_LINE() GPU_INFO(QStringLiteral("================ GPU DIAGNOSTIC END =================="))

QString number(qint64 value)
{
    return QString::number(value);
}

QString hex(quint32 value)
{
    return QString::number(value, 16);
}

QString envOrUnset(const char *name)
{
    // qgetenv returns empty both for an unset variable and for an empty one, so both are reported
    // as unset.
    const QByteArray value = qgetenv(name);
    if (value.isEmpty())
        return QStringLiteral("<未设置>");
    return QString::fromLocal8Bit(value);
}

QString configFilePath()
{
    return FileStoreManager::getConfigPath() + QStringLiteral("GpuSelect.json");
}

QString highPerformanceDriverVersion(GpuPlatform &platform)
{
    // Returns the driver of the first hardware adapter in performance order. It is empty when the
    // order is unavailable or holds only software or unreadable entries, and initialize() compares
    // it with the recorded failing driver.
    const auto order = platform.adaptersByPerformance();
    if (!order)
        return QString();
    for (qsizetype i = 0; i < order->size() && i < kMaxAdapters; ++i) {
        const std::optional<GpuAdapterInfo> &adapter = order->at(i);
        if (adapter && !adapter->isSoftware())
            return platform.adapterDriverVersion(*adapter);
    }
    return QString();
}

QString graphicsApiName(int api)
{
    // Maps QSGRendererInterface::GraphicsApi values, passed as plain integers, to names used in
    // log lines.
    switch (api) {
    case 1:
        return QStringLiteral("Software");
    case 3:
        return QStringLiteral("OpenGL");
    case 4:
        return QStringLiteral("Direct3D11");
    case 5:
        return QStringLiteral("Vulkan");
    case 6:
        return QStringLiteral("Metal");
    case 7:
        return QStringLiteral("Null");
    case 8:
        return QStringLiteral("Direct3D12");
    default:
        return QStringLiteral("Unknown");
    }
}

// --- the measured adapter

struct ReadyWaiter
{
    std::function<void(bool)> callback;
    // Held weakly because the timer belongs to its context object and may be gone by the time
    // waiters are notified.
    QPointer<QTimer> timer;
};

// Process-wide record of the adapter Qt actually renders on. The first verified frame sets
// firstFrameSeen, and the first successful readback sets published, luid and name. Waiters keep
// their callbacks until that publication or a timeout. Every field except mainAnchor is read and
// written under mutex.
struct ActualAdapterState
{
    QMutex mutex;
    bool firstFrameSeen = false;
    bool published = false;
    GpuAdapterInfo::LUID luid;
    QString name;
    QList<ReadyWaiter> waiters;
    // Parented to the application so that queued follow-ups run on the main thread; initialize()
    // sets it once.
    QPointer<QObject> mainAnchor;
};

ActualAdapterState &actualState()
{
    static ActualAdapterState state;
    return state;
}

void notifyReadyWaiters(bool ok)
{
    ActualAdapterState &state = actualState();
    QList<ReadyWaiter> waiters;
    {
        QMutexLocker locker(&state.mutex);
        // Waiters are swapped out under the lock and called outside it, so a callback can
        // subscribe again without deadlock and each waiter is called at most once.
        waiters.swap(state.waiters);
    }
    for (const ReadyWaiter &waiter : waiters) {
        // Stopping the timer keeps a waiter already released by publication from also getting a
        // timeout.
        if (waiter.timer)
            waiter.timer->stop();
        if (waiter.callback)
            waiter.callback(ok);
    }
}

class QQuickWindowWatcher : public QObject
{
public:
    using QObject::QObject;
    ~QQuickWindowWatcher() override = default;

    void watch(QQuickWindow *window)
    {
        // Each window is attached once. Its entry is removed on destruction, so a new window at a
        // reused address is watched again.
        if (m_windows.contains(window))
            return;
        m_windows.insert(window);
        QObject::connect(window, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
        QString name = window->objectName();
        // Falls back to the class name so that log lines still identify unnamed windows.
        if (name.isEmpty())
            name = QString::fromLatin1(window->metaObject()->className());
        GpuAdapterSelector::getInstance().attachVerifier(window, name);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Windows are picked up on their first Expose event. The filter never consumes the event.
        if (event->type() == QEvent::Expose) {
            if (auto *window = qobject_cast<QQuickWindow *>(watched))
                watch(window);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QSet<QObject *> m_windows;
};

// A guarded pointer, so installWindowWatcher() installs a new watcher if the old one was
// destroyed.
QPointer<QQuickWindowWatcher> windowWatcher;

// What one window's verification needs; lives as long as its connections.
struct VerifierState
{
    GpuAdapterSelector *selector = nullptr;
    QQuickWindow *window = nullptr;
    QString name;
    // Atomic because afterFrameEnd and sceneGraphInvalidated are connected directly and may run
    // off the main thread. 0 means the next frame performs a readback.
    std::atomic<int> verified{0};
    // hadSelection, selectedLuid and selectedName copy the selector's choice at attach time for
    // this window's comparison.
    bool hadSelection = false;
    GpuAdapterInfo::LUID selectedLuid;
    QString selectedName;
};

void verifyFrame(VerifierState &state)
{
    int expected = 0;
    // Only the first frame after attach, or after an invalidation, goes on; every later frame
    // returns at once.
    if (!state.verified.compare_exchange_strong(expected, 1))
        return;
    {
        ActualAdapterState &actual = actualState();
        QMutexLocker locker(&actual.mutex);
        // firstFrameSeen is set before any check, so the watchdog counts the frame even when the
        // readback below fails.
        actual.firstFrameSeen = true;
    }
    const QString &name = state.name;
    QSGRendererInterface *renderer = state.window->rendererInterface();
    if (!renderer) {
        GPU_WARNING(fill(QStringLiteral("VERIFY %1: rendererInterface 为空，无法回读"), {name}));
        return;
    }
    const int api = int(renderer->graphicsApi());
    const QString apiName = graphicsApiName(api);
    // Any backend other than OpenGL is reported and nothing is published, since the readback below
    // works through the OpenGL context.
    if (api != int(QSGRendererInterface::OpenGL)) {
        GPU_CRITICAL(fill(QStringLiteral("*** VERIFY %1 失败：Qt RHI 后端是 %2，不是 OpenGL ***  "
                                        "此时进程内没有 OpenGL 上下文，与 OBS 的纹理交换无法建立，预览必定黑屏/白屏。"
                                        "检查命令行 --device= 参数，以及上方 GPU DIAGNOSTIC 块里的后端环境变量"),
                         {name, apiName}));
        return;
    }
    auto *context = static_cast<QOpenGLContext *>(
        renderer->getResource(state.window, QSGRendererInterface::OpenGLContextResource));
    if (!context) {
        GPU_WARNING(fill(QStringLiteral("VERIFY %1: 取不到 OpenGL context"), {name}));
        return;
    }
    // The context is made current only if it is not current already, because the readback asks the
    // platform about the current context.
    if (QOpenGLContext::currentContext() != context && !context->makeCurrent(state.window)) {
        GPU_WARNING(fill(QStringLiteral("VERIFY %1: OpenGL context 无法设为当前"), {name}));
        return;
    }
    const GpuPlatform::Readback adapter = state.selector->currentPlatform()->currentContextAdapter();
    if (!adapter.ok) {
        GPU_WARNING(fill(QStringLiteral("VERIFY %1: 回读适配器失败（%2）"), {name, adapter.failure}));
        return;
    }
    // The adapter is published before the comparison, so the measured adapter is the one others
    // follow even when it differs from the selection.
    state.selector->publishActual(adapter.luid, adapter.name, apiName);

    const QString luidText = GpuAdapterSelector::luidToString(adapter.luid);
    // Three cases: nothing was forced, the measured adapter matches the selection, or it does not
    // match and a warning is logged.
    if (!state.hadSelection) {
        GPU_INFO(fill(QStringLiteral("VERIFY %1: 本次未强制适配器，Qt 实际落在 \"%2\" LUID=%3 rhi=%4（OBS 与美颜跟随此值）"),
                     {name, adapter.name, luidText, apiName}));
    } else if (adapter.luid == state.selectedLuid) {
        GPU_INFO(fill(QStringLiteral("VERIFY %1 OK: Qt 实际落在 \"%2\" LUID=%3 rhi=%4（与选中卡一致）"),
                     {name, adapter.name, luidText, apiName}));
    } else {
        GPU_WARNING(fill(QStringLiteral("VERIFY %1: Qt 实际落在 \"%2\" LUID=%3，与选中卡 \"%4\" LUID=%5 不符（rhi=%6）。"
                                       "DRI_PRIME 未被采纳，可能原因：桌面环境为本程序指定了显卡。"
                                       "OBS 与美颜已跟随实测值，功能正常，仅未用上首选显卡"),
                        {name, adapter.name, luidText, state.selectedName,
                         GpuAdapterSelector::luidToString(state.selectedLuid), apiName}));
    }
}

// The media engine's adapter list, set by the media engine.
QMutex enumeratorMutex;
// Guarded by enumeratorMutex. obsAdapterIndexForLuid copies it out, so the lock is not held during
// enumeration.
std::function<void(const GpuAdapterSelector::AdapterVisitor &)> mediaEngineEnumerator;

} // namespace

// --- probes

bool probeD3D11WithTimeout(std::shared_ptr<GpuPlatform> platform, const GpuAdapterInfo &adapter, int attempts,
                           int timeoutMs, QString *reason)
{
    // Held by the waiting side and by the attempt's thread, so that either may
    // let go first: an abandoned thread may finish long after the probe.
    struct Shared
    {
        // done is written with release after ok and message, and read with acquire, so a true done
        // makes both fields visible.
        std::atomic<bool> done{false};
        bool ok = false;
        QString message;
    };

    // Each attempt gets a fresh thread and Shared, so a late result from a timed-out attempt
    // cannot be taken for the current one.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        auto shared = std::make_shared<Shared>();
        // platform and shared are captured by value, which keeps both alive for the detached
        // thread after the probe returns.
        std::thread([platform, adapter, shared] {
            setCurrentThreadName("[GpuSelect][probe]");
            quint32 code = 0;
            const bool ok = platform->createDevice(adapter, &code);
            if (!ok)
                shared->message = QStringLiteral("hr=0x%1").arg(code, 8, 16, QLatin1Char('0'));
            shared->ok = ok;
            shared->done.store(true, std::memory_order_release);
        }).detach();

        VXElapsedTimer waited;
        waited.start();
        // Polls every 10 ms until the attempt finishes or timeoutMs passes, blocking the calling
        // thread meanwhile.
        while (!shared->done.load(std::memory_order_acquire) && waited.elapsed() < timeoutMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        // A finished attempt ends the probe either way; only timeouts lead to another attempt.
        if (shared->done.load(std::memory_order_acquire)) {
            if (shared->ok) {
                if (attempt > 1)
                    GPU_INFO(fill(QStringLiteral("一级探测第 %1 次成功"), {number(attempt)}));
                return true;
            }
            if (reason)
                *reason = shared->message;
            return false;
        }
        GPU_WARNING(fill(QStringLiteral("一级探测第 %1/%2 次超时（>%3ms），独显可能处于休眠或驱动正在恢复"),
                        {number(attempt), number(attempts), number(timeoutMs)}));
    }
    // With initialize()'s 3 attempts of 1000 ms each, start-up can wait about 3 s here before
    // giving up.
    if (reason)
        *reason = fill(QStringLiteral("连续 %1 次超时（每次 %2ms）"), {number(attempts), number(timeoutMs)});
    return false;
}

bool probeQtRhiOffscreen(QString *reason)
{
    // Builds an offscreen window driven by a render control to check that Qt can bring up its
    // renderer in the current environment, after kAdapterVariable was set.
    auto *control = new QQuickRenderControl;
    auto *window = new QQuickWindow(control);
    window->setObjectName(QStringLiteral("GpuSelectProbeWindow"));
    const bool ok = control->initialize();
    if (!ok) {
        if (reason)
            *reason = QStringLiteral("QQuickRenderControl::initialize() 返回 false");
    } else {
        QSGRendererInterface *renderer = window->rendererInterface();
        auto *context = renderer ? static_cast<QOpenGLContext *>(
                                       renderer->getResource(window, QSGRendererInterface::OpenGLContextResource))
                                 : nullptr;
        // The adapter readback is only logged, and only when the control's context is current. It
        // has no effect on the result.
        if (context && QOpenGLContext::currentContext() == context) {
            const GpuPlatform::Readback adapter =
                GpuAdapterSelector::getInstance().currentPlatform()->currentContextAdapter();
            if (adapter.ok) {
                GPU_INFO(fill(QStringLiteral("二级探测落在 \"%1\" LUID=%2"),
                             {adapter.name, GpuAdapterSelector::luidToString(adapter.luid)}));
            }
        }
        // Scene-graph resources are released before the window and control are deleted.
        control->invalidate();
    }
    delete window;
    delete control;
    // The result depends only on whether initialize() succeeded.
    return ok;
}

// --- selection

GpuAdapterSelector &GpuAdapterSelector::getInstance()
{
    static GpuAdapterSelector instance;
    return instance;
}

GpuAdapterSelector::GpuAdapterSelector()
    : m_secondLevelProbe(&probeQtRhiOffscreen)
    , m_restartNotice(&vx::gpu::showRestartNotice)
{
}

void GpuAdapterSelector::resetForTests()
{
    // Resets the selection, the failure record, the hooks, the platform and the measured adapter.
    // Waiters, mainAnchor, quitting and the window watcher are left as they are.
    hasSelection = false;
    selectedLuid = {};
    selectedIndex = 0;
    selectedName.clear();
    selectedDriver.clear();
    selectedValue.clear();
    forcing.store(false);
    {
        QMutexLocker locker(&recordMutex);
        forceAdapterDisabled = false;
        forceFailCount = 0;
        forceFailDriverVersion.clear();
    }
    forceFailedOnce.store(0);
    // An empty platform makes currentPlatform() fall back to GpuPlatform::system() on its next
    // call.
    setPlatform({});
    m_secondLevelProbe = &probeQtRhiOffscreen;
    m_restartNotice = &vx::gpu::showRestartNotice;
    ActualAdapterState &actual = actualState();
    QMutexLocker locker(&actual.mutex);
    actual.firstFrameSeen = false;
    actual.published = false;
    actual.luid = {};
    actual.name.clear();
}

std::shared_ptr<GpuPlatform> GpuAdapterSelector::currentPlatform()
{
    QMutexLocker locker(&platformMutex);
    // Takes the system platform lazily. The returned shared_ptr keeps it alive for the caller even
    // if setPlatform replaces it.
    if (!m_platform)
        m_platform = GpuPlatform::system();
    return m_platform;
}

void GpuAdapterSelector::setPlatform(std::shared_ptr<GpuPlatform> platform)
{
    QMutexLocker locker(&platformMutex);
    m_platform = std::move(platform);
}

void GpuAdapterSelector::setSecondLevelProbe(std::function<bool(QString *)> probe)
{
    m_secondLevelProbe = std::move(probe);
}

void GpuAdapterSelector::setRestartNotice(std::function<void(const QString &)> notice)
{
    m_restartNotice = std::move(notice);
}

QString GpuAdapterSelector::luidToString(const LUID &luid)
{
    // HighPart and LowPart in decimal, separated by a colon: HighPart 0 and LowPart 5000 give
    // "0:5000".
    return QStringLiteral("%1:%2").arg(luid.HighPart).arg(luid.LowPart);
}

void GpuAdapterSelector::pinGraphicsApi()
{
    // Each variable that could change the scene-graph backend is reported and removed from the
    // process environment.
    for (const char *name : {"QSG_RHI_BACKEND", "QT_QUICK_BACKEND", "QMLSCENE_DEVICE"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        pendingLogLines.append(fill(QStringLiteral("*** env %1=\"%2\" 会改掉图形后端，已清除 ***  "
                                                   "本程序的预览依赖 OpenGL 纹理，换成其他后端/软件渲染后预览必然黑屏"),
                                    {QString::fromLatin1(name), QString::fromLocal8Bit(value)}));
        qunsetenv(name);
    }
    // Affects only windows created afterwards, so this must run before the first QQuickWindow. The
    // lines wait in pendingLogLines until initialize() prints them inside its diagnostic block.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    pendingLogLines.append(QStringLiteral("graphics API 已定死为 OpenGL（QQuickWindow::setGraphicsApi）"));
}

bool GpuAdapterSelector::initialize()
{
    // The local shared_ptr keeps the platform alive for this call, and the probe thread gets its
    // own copy.
    const std::shared_ptr<GpuPlatform> system = currentPlatform();
    GpuPlatform &platform = *system;

    GPU_INFO(QStringLiteral("================ GPU DIAGNOSTIC BEGIN ================"));
    GPU_INFO(QStringLiteral("exe = ") + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    GPU_INFO(QStringLiteral("Windows 图形首选项 = ") + platform.programGpuPreference());
    for (const QString &line : std::as_const(pendingLogLines))
        GPU_INFO(line);
    pendingLogLines.clear();

    // The failure record is loaded before the checks below read it under recordMutex.
    loadConfig();

    GPU_INFO(QStringLiteral("env DRI_PRIME            = %1   （若外部已设置，会覆盖 LUID 选卡）").arg(envOrUnset(kAdapterVariable)));
    GPU_INFO(QStringLiteral("env QSG_RHI_BACKEND      = %1").arg(envOrUnset("QSG_RHI_BACKEND")));
    GPU_INFO(QStringLiteral("env QT_QUICK_BACKEND     = %1").arg(envOrUnset("QT_QUICK_BACKEND")));
    GPU_INFO(QStringLiteral("env QSG_RENDER_LOOP      = %1   （basic 时渲染在 GUI 线程）").arg(envOrUnset("QSG_RENDER_LOOP")));
    GPU_INFO(QStringLiteral("env QT_OPENGL            = %1").arg(envOrUnset("QT_OPENGL")));

    ActualAdapterState &actual = actualState();
    // The anchor is created once, and only when an application object exists. Without it,
    // publishActual runs its follow-up on the calling thread and whenActualAdapterReady falls back
    // to the application.
    if (!actual.mainAnchor && QCoreApplication::instance()) {
        auto *anchor = new QObject(QCoreApplication::instance());
        anchor->setObjectName(QStringLiteral("GpuSelectMainAnchor"));
        actual.mainAnchor = anchor;
    }

    if (!platform.open()) {
        GPU_WARNING(QStringLiteral("EGL device enumeration unavailable, GPU selection disabled"));
        GPU_CLOSING_LINE();
        return false;
    }

    // Adapters whose description could be read, in enumeration order.
    QList<GpuAdapterInfo> adapters;
    int hardwareCount = 0;
    const QList<std::optional<GpuAdapterInfo>> enumerated = platform.enumerateAdapters();
    for (qsizetype i = 0; i < enumerated.size() && i < kMaxAdapters; ++i) {
        // Unreadable entries are skipped, but the logged index still counts them, so adapter[i]
        // follows enumeration order rather than positions in adapters.
        if (!enumerated.at(i))
            continue;
        const GpuAdapterInfo &adapter = *enumerated.at(i);
        adapters.append(adapter);
        GPU_INFO(fill(QStringLiteral("adapter[%1] \"%2\" vendor=0x%3 device=0x%4 VRAM=%5MB sharedMem=%6MB driverUMD=%7 "
                                    "LUID=%8 %9%10"),
                     {number(i), adapter.description, hex(adapter.vendorId), hex(adapter.deviceId),
                      number(qint64(adapter.dedicatedVideoMemory >> 20)), number(qint64(adapter.sharedSystemMemory >> 20)),
                      platform.adapterDriverVersion(adapter), luidToString(adapter.luid),
                      platform.describeOutputs(adapter),
                      adapter.isSoftware() ? QStringLiteral(" [software]") : QString()}));
        if (!adapter.isSoftware())
            ++hardwareCount;
    }
    if (adapters.isEmpty()) {
        GPU_WARNING(QStringLiteral("no adapters enumerated"));
        GPU_CLOSING_LINE();
        return false;
    }
    // With zero or one hardware adapter there is nothing to choose, so no selection is made.
    if (hardwareCount <= 1) {
        GPU_INFO(fill(QStringLiteral("硬件显卡仅 %1 块，跳过强制与探测（Qt/OBS/美颜必然落在同一张卡上）"), {number(hardwareCount)}));
        GPU_CLOSING_LINE();
        return false;
    }

    {
        QMutexLocker locker(&recordMutex);
        if (forceAdapterDisabled) {
            const QString current = highPerformanceDriverVersion(platform);
            // A recorded failure blocks forcing unless both driver versions are known and differ.
            // For example, a failure recorded on 31.0 with 31.0 now, or with either version
            // unknown, means no forcing. A failure on 31.0 with 32.1 now clears the record and
            // retries.
            if (current.isEmpty() || forceFailDriverVersion.isEmpty() || current == forceFailDriverVersion) {
                GPU_WARNING(fill(QStringLiteral("*** 历史强制失败已记录（失败 %1 次，驱动 %2），本次不强制适配器 ***  "
                                               "Qt/OBS/美颜会一起落到系统默认卡上（三方仍然对齐，预览与美颜可用，只是没用上独显）。"
                                               "删除 %3 可恢复尝试"),
                                {number(forceFailCount),
                                 forceFailDriverVersion.isEmpty() ? QStringLiteral("<未记录>") : forceFailDriverVersion,
                                 QDir::toNativeSeparators(configFilePath())}));
                locker.unlock();
                GPU_CLOSING_LINE();
                return false;
            }
            GPU_INFO(fill(QStringLiteral("历史强制失败已记录（失败 %1 次，当时驱动 %2），但驱动已升级到 %3，本次重新尝试强制"),
                         {number(forceFailCount), forceFailDriverVersion, current}));
            forceAdapterDisabled = false;
            forceFailCount = 0;
            // The cleared record is saved at once, so a new failure in this run counts from 1.
            saveConfigLocked();
        }
    }

    const auto order = platform.adaptersByPerformance();
    if (!order) {
        GPU_INFO(QStringLiteral("high-performance adapter order unavailable, GPU selection disabled"));
        GPU_CLOSING_LINE();
        return false;
    }
    std::optional<GpuAdapterInfo> candidate;
    // The first hardware adapter in performance order with at least kMinDedicatedMiB of dedicated
    // memory is chosen. Smaller adapters are logged and skipped, while software ones are skipped
    // without a log.
    for (qsizetype i = 0; i < order->size() && i < kMaxAdapters; ++i) {
        const std::optional<GpuAdapterInfo> &adapter = order->at(i);
        if (!adapter || adapter->isSoftware())
            continue;
        // Shifting right by 20 converts bytes to MiB: 4294967296 becomes 4096.
        const quint64 mib = adapter->dedicatedVideoMemory >> 20;
        if (mib >= kMinDedicatedMiB) {
            candidate = adapter;
            break;
        }
        GPU_WARNING(fill(QStringLiteral("跳过 \"%1\"：专用显存仅 %2MB（< %3MB 下限）"),
                        {adapter->description, number(qint64(mib)), number(kMinDedicatedMiB)}));
    }
    if (!candidate) {
        GPU_WARNING(QStringLiteral("preference enumeration found no usable hardware adapter, GPU selection disabled"));
        GPU_CLOSING_LINE();
        return false;
    }

    const QString name = candidate->description;
    const QString driver = platform.adapterDriverVersion(*candidate);
    QString reason;
    // Device creation is tried up to 3 times with 1000 ms each. A hang costs only the timeout
    // because each attempt runs on its own thread.
    if (!probeD3D11WithTimeout(system, *candidate, 3, 1000, &reason)) {
        GPU_CRITICAL(fill(QStringLiteral("*** 一级探测失败：选中卡 \"%1\" 无法创建 EGL 上下文（%2），本次不强制适配器 ***  "
                                        "若继续强制，Qt 会因建不出 QRhi 而整个界面无法渲染。"
                                        "Qt/OBS/美颜将一起落到系统默认卡（三方仍然对齐，预览与美颜可用）"),
                         {name, reason}));
        GPU_CLOSING_LINE();
        return false;
    }

    // The candidate is located by LUID among the readable enumerated adapters, and selectionValue
    // is taken from that entry.
    qsizetype position = -1;
    for (qsizetype k = 0; k < adapters.size(); ++k) {
        if (adapters.at(k).luid == candidate->luid) {
            position = k;
            break;
        }
    }
    if (position < 0) {
        GPU_WARNING(fill(QStringLiteral("选中卡 LUID=%1 在适配器列表里找不到，本次不强制适配器"), {luidToString(candidate->luid)}));
        GPU_CLOSING_LINE();
        return false;
    }

    selectedLuid = candidate->luid;
    selectedIndex = qint32(position);
    selectedName = name;
    selectedDriver = driver;
    selectedValue = adapters.at(position).selectionValue;
    // The selection fields are filled only on success, with hasSelection set last.
    hasSelection = true;
    GPU_INFO(fill(QStringLiteral("CHOSEN \"%1\" adapterIdx=%2 LUID=%3 driver=%4 (%5)"),
                 {name, number(position), luidToString(selectedLuid), driver, QStringLiteral("high-performance preference")}));
    GPU_CLOSING_LINE();
    return true;
}

void GpuAdapterSelector::applyQtAdapter()
{
    // Without a selection, an externally set value is kept and only logged.
    if (!hasSelection) {
        const QByteArray present = qgetenv(kAdapterVariable);
        if (present.isEmpty()) {
            GPU_INFO(QStringLiteral("本次不强制适配器，Qt/OBS/美颜一起走系统默认卡"));
        } else {
            GPU_WARNING(fill(QStringLiteral("本次不强制适配器，但环境里已有 DRI_PRIME=\"%1\"（外部设置，保留）。"
                                           "OBS 与美颜会跟随 Qt 的实测结果，仍然三方对齐"),
                            {QString::fromLocal8Bit(present)}));
        }
        return;
    }

    const QString want = selectedValue;
    const QByteArray present = qgetenv(kAdapterVariable);
    // An external value that differs from the selection is overwritten; an equal one is simply set
    // again.
    if (!present.isEmpty() && present != want.toLocal8Bit()) {
        GPU_CRITICAL(fill(QStringLiteral("DRI_PRIME 已被外部设置为 \"%1\"，与选中卡(%2)不一致，已覆盖为 %2"),
                         {QString::fromLocal8Bit(present), want}));
    }
    qputenv(kAdapterVariable, want.toLocal8Bit());
    // publishActual, startFirstFrameWatchdog and onForceFailed read this flag to tell whether an
    // adapter is being forced.
    forcing.store(true);
    GPU_INFO(fill(QStringLiteral("DRI_PRIME <- %1（进程级，覆盖全部 QQuickWindow，含 QML 内声明的 Window）"), {want}));

    QString reason;
    // A missing probe counts as a failure, which undoes the forcing below.
    if (m_secondLevelProbe && m_secondLevelProbe(&reason)) {
        GPU_INFO(QStringLiteral("二级探测通过：Qt 能在选中卡上建出 QRhi"));
        return;
    }
    GPU_CRITICAL(fill(QStringLiteral("*** 二级探测失败（%1）：Qt 无法在选中卡 \"%2\" 上建出 QRhi，已撤销 DRI_PRIME ***  "
                                    "本次退回系统默认卡，Qt/OBS/美颜三方仍然对齐，预览与美颜可用，只是没用上独显"),
                     {reason, selectedName}));
    // Forcing is undone so the run continues on the default adapter, and the failure is recorded
    // so later starts skip forcing.
    qunsetenv(kAdapterVariable);
    forcing.store(false);
    QMutexLocker locker(&recordMutex);
    recordFailureLocked(selectedDriver);
    saveConfigLocked();
}

void GpuAdapterSelector::loadConfig()
{
    const QString path = configFilePath();
    const QJsonObject object = FileStoreManager::readJsonDocumentFromFile(path).object();
    // An empty or unreadable file leaves the in-memory record as it is; missing keys fall back to
    // false, 0 and empty.
    if (object.isEmpty())
        return;
    QMutexLocker locker(&recordMutex);
    forceAdapterDisabled = object.value(QStringLiteral("forceAdapterDisabled")).toBool(false);
    forceFailCount = object.value(QStringLiteral("forceFailCount")).toInt(0);
    forceFailDriverVersion = object.value(QStringLiteral("forceFailDriverVersion")).toString();
    GPU_INFO(fill(QStringLiteral("配置 %1: forceDisabled=%2 failCount=%3 failDriver=%4"),
                 {QDir::toNativeSeparators(path), forceAdapterDisabled ? QStringLiteral("true") : QStringLiteral("false"),
                  number(forceFailCount),
                  forceFailDriverVersion.isEmpty() ? QStringLiteral("<空>") : forceFailDriverVersion}));
}

void GpuAdapterSelector::saveConfig() const
{
    // The Locked variant expects the caller to hold recordMutex, while this one takes it itself.
    QMutexLocker locker(&recordMutex);
    saveConfigLocked();
}

void GpuAdapterSelector::saveConfigLocked() const
{
    QJsonObject object;
    object.insert(QStringLiteral("forceAdapterDisabled"), forceAdapterDisabled);
    object.insert(QStringLiteral("forceFailCount"), forceFailCount);
    object.insert(QStringLiteral("forceFailDriverVersion"), forceFailDriverVersion);
    const QString path = configFilePath();
    // A failed write is only logged, so the record survives in memory for this run alone.
    if (!FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(object)))
        GPU_WARNING(QStringLiteral("写配置失败：") + QDir::toNativeSeparators(path));
}

void GpuAdapterSelector::recordFailureLocked(const QString &driver)
{
    // Disables forcing for later starts and keeps the failing driver, so a changed driver lets
    // initialize() try again.
    forceAdapterDisabled = true;
    ++forceFailCount;
    forceFailDriverVersion = driver;
}

// --- verification

void GpuAdapterSelector::installWindowWatcher()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        GPU_WARNING(QStringLiteral("installWindowWatcher: QCoreApplication 尚未创建，跳过"));
        return;
    }
    // Only one watcher is installed while it exists.
    if (windowWatcher)
        return;
    auto *watcher = new QQuickWindowWatcher(app);
    windowWatcher = watcher;
    // Connected before the start-up code's own handler, which lets the main
    // window go.
    QObject::connect(app, &QCoreApplication::aboutToQuit, watcher,
                     [] { GpuAdapterSelector::getInstance().quitting.store(true); }, Qt::DirectConnection);
    // As an application-wide filter, it sees the Expose events of every window, including those
    // created later.
    app->installEventFilter(watcher);
    // Windows that already exist are attached at once, since they may have been exposed already.
    if (qobject_cast<QGuiApplication *>(app)) {
        for (QWindow *window : QGuiApplication::allWindows()) {
            if (auto *quickWindow = qobject_cast<QQuickWindow *>(window))
                watcher->watch(quickWindow);
        }
    }
    GPU_INFO(QStringLiteral("window watcher installed（所有 QQuickWindow 首帧后自动回读适配器）"));
}

void GpuAdapterSelector::attachVerifier(QQuickWindow *window, const QString &name)
{
    // The state is shared by the three lambdas and lives as long as their connections, which end
    // with the window.
    auto state = std::make_shared<VerifierState>();
    state->selector = this;
    state->window = window;
    state->name = name;
    state->hadSelection = hasSelection;
    state->selectedLuid = selectedLuid;
    state->selectedName = selectedName;

    // A scene-graph error counts as a forcing failure even when nothing was forced. onForceFailed
    // records it once and shows the notice only while forcing.
    QObject::connect(window, &QQuickWindow::sceneGraphError, window,
                     [state](QQuickWindow::SceneGraphError, const QString &message) {
                         state->selector->onForceFailed(
                             fill(QStringLiteral("%1: sceneGraphError: %2"), {state->name, message}));
                     });
    QObject::connect(
        window, &QQuickWindow::sceneGraphInvalidated, window,
        [state] {
            // Resetting verified makes the next frame read the adapter again, and publishActual
            // reports a different LUID.
            state->verified.store(0);
            // During shutdown, invalidation is expected and is not logged.
            if (state->selector->quitting.load() || QCoreApplication::closingDown())
                return;
            GPU_WARNING(fill(QStringLiteral("%1: 场景图已失效（GPU 复位 / 驱动更新 / 设备丢失），下一帧将重新回读适配器"),
                            {state->name}));
        },
        Qt::DirectConnection);
    // DirectConnection runs verifyFrame on the thread that emits afterFrameEnd, where the window's
    // context can be made current.
    QObject::connect(
        window, &QQuickWindow::afterFrameEnd, window, [state] { verifyFrame(*state); }, Qt::DirectConnection);
}

void GpuAdapterSelector::publishActual(const LUID &luid, const QString &name, const QString &rhiName)
{
    ActualAdapterState &state = actualState();
    bool publishedNow = false;
    LUID stored;
    {
        QMutexLocker locker(&state.mutex);
        // The first publication wins; every later call only compares its LUID with the stored one.
        if (!state.published) {
            state.published = true;
            state.luid = luid;
            state.name = name;
            publishedNow = true;
        }
        stored = state.luid;
    }
    if (!publishedNow) {
        // Another LUID later means Qt moved to a different adapter while running. The first value
        // is kept.
        if (!(stored == luid)) {
            GPU_CRITICAL(fill(QStringLiteral("*** Qt 在运行中换卡：原 LUID=%1，现 \"%2\" LUID=%3 ***  "
                                            "OBS 仍在原卡上，共享纹理已失效，预览会白屏、美颜会失效。"
                                            "重启程序即可恢复（运行中热切换需重跑 obs_reset_video，会中断采集，未做）"),
                             {luidToString(stored), name, luidToString(luid)}));
        }
        return;
    }
    GPU_INFO(fill(QStringLiteral("实测适配器已确定：\"%1\" LUID=%2 rhi=%3 —— OBS 与美颜将对齐到这张卡"),
                 {name, luidToString(luid), rhiName}));

    const auto followUp = [this] {
        // A successful render while forcing clears any failure record, and then every waiter is
        // released with true.
        if (forcing.load()) {
            QMutexLocker locker(&recordMutex);
            if (forceAdapterDisabled || forceFailCount != 0) {
                forceAdapterDisabled = false;
                forceFailCount = 0;
                forceFailDriverVersion.clear();
                saveConfigLocked();
                locker.unlock();
                GPU_INFO(QStringLiteral("强制适配器后渲染正常，已清除历史失败记录"));
            }
        }
        notifyReadyWaiters(true);
    };
    // Queued to the main anchor so the config write and the callbacks run on the main thread
    // rather than the render thread. Without an anchor they run here.
    if (QObject *anchor = state.mainAnchor.data())
        QMetaObject::invokeMethod(anchor, followUp, Qt::QueuedConnection);
    else
        followUp();
}

void GpuAdapterSelector::whenActualAdapterReady(std::function<void(bool)> callback, int timeoutMs)
{
    // A null callback is ignored. Without the anchor or an application there is no thread to
    // deliver on, so the callback is dropped.
    if (!callback)
        return;
    ActualAdapterState &state = actualState();
    QObject *context = state.mainAnchor ? state.mainAnchor.data() : QCoreApplication::instance();
    if (!context)
        return;
    {
        QMutexLocker locker(&state.mutex);
        // Once published, the callback is still queued, so it never runs inside this call.
        if (state.published) {
            locker.unlock();
            QMetaObject::invokeMethod(context, [callback] { callback(true); }, Qt::QueuedConnection);
            return;
        }
    }
    // Parented to the context, with the context as receiver, so the timeout runs on the context's
    // thread.
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [timeoutMs] {
        GPU_WARNING(fill(QStringLiteral("等待 Qt 实测适配器超时（%1ms），改用选卡器预测值。"
                                       "若此后 VERIFY 行显示 Qt 落在另一张卡上，说明本次三方未对齐，预览会白屏、美颜会失效 —— 这条日志是判据"),
                        {number(timeoutMs)}));
        // A timeout releases every pending waiter with false, not only the one that registered
        // this timer.
        notifyReadyWaiters(false);
    });
    {
        QMutexLocker locker(&state.mutex);
        state.waiters.append(ReadyWaiter{std::move(callback), QPointer<QTimer>(timer)});
    }
    timer->start(timeoutMs);
    GPU_INFO(fill(QStringLiteral("已订阅 Qt 实测适配器（超时 %1ms）"), {number(timeoutMs)}));
}

void GpuAdapterSelector::startFirstFrameWatchdog(int timeoutMs)
{
    // Does nothing unless an adapter is being forced.
    if (!forcing.load())
        return;
    // The detached thread captures this, which holds because the selector is the function-local
    // singleton from getInstance().
    std::thread([this, timeoutMs] {
        setCurrentThreadName("[GpuSelect][watchdog]");
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        bool seen = false;
        {
            ActualAdapterState &state = actualState();
            QMutexLocker locker(&state.mutex);
            seen = state.firstFrameSeen;
        }
        // No frame within the timeout is handled like a scene-graph error, with onForceFailed
        // called on the watchdog thread.
        if (!seen)
            onForceFailed(fill(QStringLiteral("强制适配器后 %1ms 内没有渲染出任何一帧"), {number(timeoutMs)}));
    }).detach();
    GPU_INFO(fill(QStringLiteral("首帧看门狗已启动（%1ms，独立线程）"), {number(timeoutMs)}));
}

void GpuAdapterSelector::onForceFailed(const QString &reason)
{
    int expected = 0;
    // Only the first failure in a run is recorded; later reasons are dropped.
    if (!forceFailedOnce.compare_exchange_strong(expected, 1))
        return;
    GPU_CRITICAL(fill(QStringLiteral("*** 强制适配器失败：%1 ***  已写入配置，下次启动不再强制（退回系统默认卡）"), {reason}));
    {
        QMutexLocker locker(&recordMutex);
        recordFailureLocked(selectedDriver);
        saveConfigLocked();
    }
    // The record is saved in any case. The notice is shown only while forcing and when a notice
    // hook is set.
    if (!forcing.load() || !m_restartNotice)
        return;
    // The message asks the user to restart, and, if the problem persists, to choose the
    // high-performance adapter in the desktop settings. It ends with the reason.
    const QString text = QStringList{
        QStringLiteral("TAVRO STUDIO 无法在独立显卡上初始化画面渲染，已自动切回默认显卡。"),
        QStringLiteral("请重新启动 TAVRO STUDIO 以恢复正常显示。"),
        QString(),
        QStringLiteral("若重启后画面仍然异常，请在桌面环境的显卡设置中，"),
        QStringLiteral("为 TAVRO STUDIO 选择「高性能」（独立显卡），然后再次重启程序。"),
        QString(),
        fill(QStringLiteral("诊断信息：%1"), {reason}),
    }.join(QLatin1Char('\n'));
    m_restartNotice(text);
}

bool GpuAdapterSelector::hasActualAdapter() const
{
    ActualAdapterState &state = actualState();
    QMutexLocker locker(&state.mutex);
    return state.published;
}

GpuAdapterSelector::LUID GpuAdapterSelector::actualAdapterLuid() const
{
    ActualAdapterState &state = actualState();
    QMutexLocker locker(&state.mutex);
    // Before publication this gives a zero LUID, and actualAdapterName gives an empty string.
    return state.published ? state.luid : LUID{};
}

quint64 GpuAdapterSelector::actualAdapterLuid64() const
{
    const LUID luid = actualAdapterLuid();
    // HighPart goes into the top 32 bits through quint32 so a negative value does not sign-extend.
    // HighPart 1 and LowPart 2 give 0x100000002.
    return (quint64(quint32(luid.HighPart)) << 32) | luid.LowPart;
}

QString GpuAdapterSelector::actualAdapterName() const
{
    ActualAdapterState &state = actualState();
    QMutexLocker locker(&state.mutex);
    return state.published ? state.name : QString();
}

void GpuAdapterSelector::setMediaEngineAdapterEnumerator(std::function<void(const AdapterVisitor &)> enumerator)
{
    QMutexLocker locker(&enumeratorMutex);
    mediaEngineEnumerator = std::move(enumerator);
}

bool GpuAdapterSelector::obsAdapterIndexForLuid(const LUID &luid, int *index)
{
    // Returns false when index is null or no enumerator is set.
    if (!index)
        return false;
    std::function<void(const AdapterVisitor &)> enumerator;
    {
        QMutexLocker locker(&enumeratorMutex);
        enumerator = mediaEngineEnumerator;
    }
    if (!enumerator)
        return false;
    // Packed like actualAdapterLuid64 so it compares with the enumerator's 64-bit values.
    const quint64 wanted = (quint64(quint32(luid.HighPart)) << 32) | luid.LowPart;
    bool found = false;
    // The visitor returns false to stop at the first match and true to go on. index is written
    // only on a match.
    enumerator([&](quint32 adapterIndex, quint64 adapterLuid) {
        if (adapterLuid != wanted)
            return true;
        *index = int(adapterIndex);
        found = true;
        return false;
    });
    return found;
}
