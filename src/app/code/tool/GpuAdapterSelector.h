#pragma once

#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QQuickWindow;

// One graphics adapter as the platform describes it. On this platform an
// adapter is a DRM render node (its "LUID" is the node's device number,
// major in the high part, minor in the low part) or Mesa's software
// renderer, which has no device number.
struct GpuAdapterInfo
{
    struct LUID
    {
        quint32 LowPart = 0;
        qint32 HighPart = 0;
        friend bool operator==(const LUID &, const LUID &) = default;
    };

    static constexpr quint32 kSoftwareFlag = 2;
    static constexpr quint32 kSoftwareVendorId = 0x1414;

    QString description;
    quint32 vendorId = 0;
    quint32 deviceId = 0;
    quint64 dedicatedVideoMemory = 0; // bytes
    quint64 sharedSystemMemory = 0;   // bytes
    LUID luid;
    quint32 flags = 0;

    // Where the platform finds the adapter again: the sysfs device folder,
    // empty for the software renderer.
    QString devicePath;
    // The value of the adapter-choice variable that puts the process's
    // OpenGL on this adapter (a Mesa PCI path tag such as "pci-0000_03_00_0").
    QString selectionValue;

    bool isSoftware() const { return (flags & kSoftwareFlag) != 0 || vendorId == kSoftwareVendorId; }
};

// The operating system's side of the adapter choice: enumeration, the device
// probe, diagnostic texts and reading back which adapter a current OpenGL
// context runs on. Replaced by tests with a made-up machine.
class GpuPlatform
{
public:
    virtual ~GpuPlatform() = default;

    // False when adapters cannot be enumerated at all.
    virtual bool open() = 0;
    // Positions 0.., in enumeration order; an adapter whose description
    // cannot be read is an empty entry that still uses up its position.
    virtual QList<std::optional<GpuAdapterInfo>> enumerateAdapters() = 0;
    // The same adapters, fastest first; nullopt when the platform has no such order.
    virtual std::optional<QList<std::optional<GpuAdapterInfo>>> adaptersByPerformance() = 0;
    // The adapter's driver version text, "unknown" when it cannot be read.
    virtual QString adapterDriverVersion(const GpuAdapterInfo &adapter) = 0;
    // "outputs=N [...]": the displays attached to the adapter.
    virtual QString describeOutputs(const GpuAdapterInfo &adapter) = 0;
    // The per-program GPU preference the desktop keeps for this executable.
    virtual QString programGpuPreference() = 0;
    // Creates and drops a rendering device on the adapter; may block for a
    // long time. On failure *code is the platform's error code.
    virtual bool createDevice(const GpuAdapterInfo &adapter, quint32 *code) = 0;

    // The adapter behind the OpenGL context current on the calling thread.
    struct Readback
    {
        bool ok = false;
        GpuAdapterInfo::LUID luid;
        QString name;
        QString failure; // why it could not be read
    };
    virtual Readback currentContextAdapter() = 0;

    // The system's own implementation.
    static std::shared_ptr<GpuPlatform> system();
};

// The process-wide choice of the graphics adapter shared by Qt Quick, the
// media engine and the beauty filter, with its proof that the choice works,
// the measurement of the adapter Qt really uses, and the failure record
// (GpuSelect.json) that keeps a failed choice from being forced again.
class GpuAdapterSelector
{
public:
    using LUID = GpuAdapterInfo::LUID;

    static GpuAdapterSelector &getInstance();

    GpuAdapterSelector(const GpuAdapterSelector &) = delete;
    GpuAdapterSelector &operator=(const GpuAdapterSelector &) = delete;

    // Before the application object: clears the variables that would change
    // Qt Quick's graphics API and fixes it to OpenGL. What it did is logged
    // later by initialize().
    static void pinGraphicsApi();

    // The diagnostic block, the failure record and the choice. True when an
    // adapter was selected and passed the first-level probe.
    bool initialize();
    // Puts Qt on the selected adapter through the adapter-choice variable
    // and proves with the second-level probe that Qt can render there.
    void applyQtAdapter();

    void loadConfig();
    void saveConfig() const;

    bool hasSelectedAdapter() const { return hasSelection; }
    LUID selectedAdapterLuid() const { return selectedLuid; }
    qint32 selectedAdapterIndex() const { return selectedIndex; }
    QString selectedAdapterName() const { return selectedName; }
    bool isForcing() const { return forcing.load(); }

    // "%1:%2": high part signed, low part unsigned, both decimal.
    static QString luidToString(const LUID &luid);

    // --- what Qt really uses

    // Watches every Qt Quick window, also those created later, and measures
    // its adapter after its first frame.
    static void installWindowWatcher();
    void attachVerifier(QQuickWindow *window, const QString &name);
    void publishActual(const LUID &luid, const QString &name, const QString &rhiName);
    // Calls back once on the main thread: true when the measured adapter is
    // known, false when timeoutMs passed first.
    void whenActualAdapterReady(std::function<void(bool)> callback, int timeoutMs);
    // While an adapter is forced: a window that shows no frame within
    // timeoutMs counts as a failure of the forced adapter.
    void startFirstFrameWatchdog(int timeoutMs);
    // Records the failure for the next start and, while forcing, asks the
    // user to restart. Acts once per process.
    void onForceFailed(const QString &reason);

    bool hasActualAdapter() const;
    LUID actualAdapterLuid() const;
    quint64 actualAdapterLuid64() const;
    QString actualAdapterName() const;
    // The media engine's index of the adapter with this LUID; false (index
    // untouched) when the engine does not list it or index is null.
    static bool obsAdapterIndexForLuid(const LUID &luid, int *index);

    // --- seams

    // The platform side; the system's own unless a test set another.
    void setPlatform(std::shared_ptr<GpuPlatform> platform);
    std::shared_ptr<GpuPlatform> currentPlatform();
    // The second-level probe (a Qt Quick render control on the current
    // environment); replaced by tests that have no OpenGL.
    void setSecondLevelProbe(std::function<bool(QString *reason)> probe);
    // Shows the restart notice and returns when the user dismissed it;
    // replaced by tests.
    void setRestartNotice(std::function<void(const QString &text)> notice);
    // The media engine's adapter list: calls the visitor with each adapter's
    // index and packed LUID until it returns false. Set by the media engine.
    using AdapterVisitor = std::function<bool(quint32 index, quint64 luid)>;
    static void setMediaEngineAdapterEnumerator(std::function<void(const AdapterVisitor &)> enumerator);

    // Tests only: the selection, the failure record read from the store, the
    // once-per-process failure and the measured adapter start over, and the
    // seams go back to the system's own, as in a new process.
    void resetForTests();

    // The variable through which the choice reaches Mesa.
    static constexpr const char *kAdapterVariable = "DRI_PRIME";
    static constexpr quint64 kMinDedicatedMiB = 512;

private:
    GpuAdapterSelector();

    void saveConfigLocked() const;
    void recordFailureLocked(const QString &driver);

    // Selection
    bool hasSelection = false;
    LUID selectedLuid;
    qint32 selectedIndex = 0;
    QString selectedName;
    QString selectedDriver;
    QString selectedValue; // the adapter-choice variable's value
    std::atomic<bool> forcing{false};
    // Set when the application starts quitting: the windows and their scene
    // graphs then go as they should.
    std::atomic<bool> quitting{false};
    // Failure record, changed from the GUI thread and the watchdog thread.
    bool forceAdapterDisabled = false;
    qint32 forceFailCount = 0;
    QString forceFailDriverVersion;
    mutable QMutex recordMutex;

    std::atomic<int> forceFailedOnce{0};
    QMutex platformMutex;
    std::shared_ptr<GpuPlatform> m_platform;
    std::function<bool(QString *)> m_secondLevelProbe;
    std::function<void(const QString &)> m_restartNotice;
};

// The probes, exposed for their tests.
//
// First level: creates a bare device on the adapter on a detached thread per
// attempt; an attempt that takes longer than timeoutMs is abandoned.
bool probeD3D11WithTimeout(std::shared_ptr<GpuPlatform> platform, const GpuAdapterInfo &adapter, int attempts,
                           int timeoutMs, QString *reason = nullptr);
// Second level: Qt builds its rendering interface in an offscreen window on
// the current environment. GUI thread, application object required.
bool probeQtRhiOffscreen(QString *reason = nullptr);

namespace vx::gpu {
// The restart notice as the desktop shows it: a warning box on top of
// everything, blocking the caller until dismissed.
void showRestartNotice(const QString &text);
} // namespace vx::gpu
