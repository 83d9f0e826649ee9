#pragma once

// The orchestrator between the cameras and the media side: it keeps each
// camera's live AV record, places the camera's source on the media engine's
// canvas, and opens and closes the camera's capture in the media controller
// through a command thread of its own, so that the GUI thread never waits
// for a capture and the commands of one camera keep their order.
//
// Lives on the GUI thread; the records' map and the capture contexts are
// guarded by its mutex, so the look-ups work from any thread.

#include "app/code/controller/media/AVFramePtr.h"
#include "app/code/view_model/output/Audio/MicPickupMode.h"

#include <obs.hpp>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVideoSink>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class AvDeviceInfo;

class AvDeviceManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVideoSink *rawPreviewVideoSink READ rawPreviewVideoSink WRITE setRawPreviewVideoSink NOTIFY
                   rawPreviewVideoSinkChanged)

public:
    // How a camera's capture reaches the program.
    enum class LinkType
    {
        Usb,
        Network,
    };

    // What a capture command needs of its camera, copied under the mutex.
    struct CaptureContext
    {
        uint camIndex = 0;
        QString uuid;
        LinkType link = LinkType::Usb;
        int width = 0;
        int height = 0;
        int fps = 0;
        // Which open of the camera the context belongs to: set when an open
        // or reopen is posted, so that the answer of an earlier open can be
        // told from this one's.
        quint64 openSerial = 0;
    };

    // One audio input as the audio view model lists it.
    struct MicModeEntry
    {
        uint micIndex = 0;
        MicPickupMode mode = MicPickupMode::PickupWithVideo;
    };
    // A copy of the audio view model's inputs; none until that model
    // installs its lookup.
    using MicModeListLookup = std::function<QList<MicModeEntry>()>;

    // The engine's scene-item movements.
    enum OrderMovement
    {
        MoveUp = 0,
        MoveDown = 1,
        MoveTop = 2,
        MoveBottom = 3,
    };
    Q_ENUM(OrderMovement)

    // Made on the first call, on the GUI thread; starts the command thread.
    static AvDeviceManager *getInstance();
    // Whether getInstance has made the manager: the exit path must not
    // create it only to stop it.
    static bool exists();
    // The manager made again where the old one was (its address stays), as a
    // process that has not used it yet has it: for tests that share a
    // process. Its command thread is stopped and joined first.
    static void recreateForTests();
    // Runs once in the constructor when set: the beauty-filter store binds
    // itself to the engine's front end there, so that it hears the engine's
    // start after the manager.
    static void setBeautyFilterBinding(std::function<void()> binding);

    ~AvDeviceManager() override;

    // Stops and joins the command thread; commands still waiting are
    // dropped. A command still running at the join's deadline (2 s unless
    // set) leaves the thread behind, with a log line. Idempotent.
    void stopCommandThread();
    // Whether the stop left the command thread behind: it may still wake and
    // use the controller, the engine and this manager.
    bool leftCommandThreadBehind() const { return commandThreadLeftBehind_.load(); }
    void setCommandJoinDeadline(std::chrono::milliseconds deadline);
    // How long a capture command waits for the camera's previous capturer
    // to go before it answers that the open failed (5 s unless set).
    void setCapturerGoneDeadline(std::chrono::milliseconds deadline);
    // Runs on the command thread as a command begins to wait for a camera's
    // previous capturer to go, with the camera's index.
    void setCapturerWaitHookForTests(std::function<void(uint camIndex)> hook);

    // --- cameras -----------------------------------------------------------

    std::shared_ptr<AvDeviceInfo> getAvDeviceInfoByDeviceKey(const QString &deviceKey);
    std::shared_ptr<AvDeviceInfo> getAvDeviceInfo(uint camIndex);
    // Creates the camera's live record, or moves the record of that key from
    // another index here, wires it and adds the camera's engine source.
    void AvDeviceInfoAdd(uint camIndex, const QString &deviceKey);
    void setSelectedCamIndex(uint camIndex);
    uint selectedCamIndex() const { return selectedCamIndex_; }
    void setControlledCamIndex(uint camIndex);
    uint controlledCamIndex() const { return controlledCamIndex_; }
    // Reopens the camera's capture without comparing its format.
    void forceReopenVideoCapturer(unsigned cameraIndex);
    // The capture contexts of the open cameras, by index.
    QMap<uint, CaptureContext> captureContexts();

    // --- outputs and audio users ------------------------------------------

    void setMicModeListLookup(MicModeListLookup lookup);
    // The mode of the first listed input with that index; none (with a
    // warning) when no input has it.
    std::optional<MicPickupMode> getMicMode(uint micIndex);
    int pusherCount() const { return pusherCount_; }
    // Whether any audio user (virtual devices, recording, live pushers,
    // monitoring, level metering) is on.
    bool hasAudioUser() const;
    // The microphones the audio-user rule captures now.
    QSet<uint> capturedMics() const { return capturedMics_; }

    // --- engine side -------------------------------------------------------

    // The camera's engine source UUID, empty on failure.
    QString addNewObsSource(uint camIndex);
    QString resolveObsSourceName(uint camIndex);
    void applyRenderStateForCam(uint camIndex);
    void moveSceneItem(uint camIndex, OrderMovement movement);
    void updatePtzFramePreview(unsigned camIndex);
    int activeSceneHandle() const { return activeSceneHandle_; }

    // --- screenshots and raw preview -------------------------------------

    void captureScreenshot(unsigned cameraIndex, const QString &saveDir, const QString &fileName,
                           const QString &format);

    QVideoSink *rawPreviewVideoSink() const { return rawSink_.data(); }
    void setRawPreviewVideoSink(QVideoSink *sink);

signals:
    void rawPreviewVideoSinkChanged();
    void sigScreenshotSaved(uint cameraIndex, bool success, QString filePath);
    void startVideoCapturerDone(bool success, uint index);
    void stopVideoCapturerDone(bool success, uint index);
    void cameraInUse(uint cameraIndex, bool inUse);

    // To the media controller, queued.
    void enableRecordingSig(bool enabled, int segmentDurationS);
    void enableVirtualDeviceSig(bool enabled);
    void enablePusherSig(QString url, bool enabled);
    void enableMonitoringSig(bool enabled);
    void setOutputVolumePercentSig(double percent);
    void setInputVolumePercentSig(uint micIndex, double percent);
    void setAudioDelaySig(uint micIndex, double delay);
    void canvasScreenshot(QString saveDir, QString fileName, QString format);

    // From the media controller.
    void sigCanvasScreenshotSaved(bool success, QString filePath);
    void sigRecordFinish(QString filePath);
    void pusherFailed(QString url);

public slots:
    void enableRecording(bool enabled, int segmentDurationS);
    void enableVirtualDevice(bool enabled);
    void enablePusher(const QString &url, bool enabled);
    void enableMonitoring(bool enabled);
    void enableAudioLevelMonitor(bool on);
    void setOutputVolumePercent(double percent);
    void setInputVolumePercent(uint micIndex, double percent);
    void setAudioDelay(uint micIndex, double delay);
    void onMicModeChanged(uint micIndex, MicPickupMode mode);
    void onInputParamsRegistered(uint camIndex);

    void onObsInitialized();
    void onSelectedCameraChanged(uint newCamIndex, uint oldCamIndex);
    void onAvInputParamsChanged(uint camIndex);
    void onResolutionChanged(uint camIndex, bool isPortrait);
    void onOrientationChanged(uint camIndex, bool isVertical);
    void onGeometryChanged(uint camIndex, const QPointF &point, float scale);
    void onVisibleChanged(uint camIndex, bool visible);
    void onAreaClipChanged(uint camIndex);
    void onDeviceRemoved(ushort vid, ushort pid, QString sn, uint index, ushort realProductId);
    void onUpgradeStartOrDone(bool isStart);

private:
    friend struct AvDeviceManagerTestAccess;

    enum class CommandKind
    {
        Open,
        Close,
        Reopen,
    };
    struct Command
    {
        CommandKind kind;
        CaptureContext context;
    };

    AvDeviceManager();

    void reopenVideoCapturer(const CaptureContext &context);
    void openCamera(uint camIndex);
    // Whether an open of the camera was posted and has not answered yet.
    bool isOpening(uint camIndex) const;
    void onCaptureEnded(uint camIndex);
    void closeCamera(uint camIndex);
    // The camera's engine source handle, -1 when it has none.
    int sourceHandleOf(uint camIndex) const;
    void wireRecord(const std::shared_ptr<AvDeviceInfo> &record);
    CaptureContext makeContext(uint camIndex, const QString &uuid);

    void post(CommandKind kind, CaptureContext context);
    // The answer of the open `openSerial` of the camera: a failure drops the
    // camera's context only when it is that open's, not a newer one's.
    void onStartVideoCapturerDone(bool success, uint index, quint64 openSerial);
    // The command thread hands the open to the controller.
    void noteOpenSentToController(const CaptureContext &context);
    quint64 openSentToController(uint camIndex) const;
    // Answers, from the command thread, that the open did not start.
    void answerOpenFailed(const CaptureContext &context);
    void runCommands();
    void runCommand(const Command &command);
    // On the command thread: polls `done` until it holds; false, after the
    // warning with the index, at the deadline, and false when the thread
    // stops.
    bool pollOnCommandThread(const std::function<bool()> &done, std::chrono::milliseconds deadline,
                             const char *timeoutWarning, uint camIndex);
    // Waits until the media controller holds no capturer of the camera;
    // false at the deadline or when the thread stops.
    bool waitForCapturerGone(uint camIndex, LinkType link);
    void applyDirectionGate(uint camIndex);
    // Network cameras, on the command thread. A camera still connecting or
    // verifying is waited for, one whose verification failed or timed out
    // is verified once more, one not yet time-synchronised is waited for and
    // asked to sync again; each then gets one more push request. Every open
    // ends in an answer.
    void openNetworkCamera(const CaptureContext &context);
    void closeNetworkCamera(const CaptureContext &context);

    // True, with the call's line, while a firmware upgrade runs.
    bool skippedInUpgrade(const char *call) const;
    // Starts and stops the microphones the audio users need now; `changed`
    // is a microphone's mode that replaces the listed one.
    void applyAudioRule(std::optional<MicModeEntry> changed = std::nullopt);
    // Whether the camera is captured and its source shown on the canvas.
    bool isCameraVisible(uint camIndex);
    // getMicMode without the warning.
    std::optional<MicPickupMode> micModeFromList(uint micIndex);

    void onRawPreviewFrame(uint index, const AVFramePtr &frame);
    void deliverRawFrame();
    void moveRawFeed(uint from, uint to);

    mutable std::mutex mutex_;
    QMap<uint, std::shared_ptr<AvDeviceInfo>> records_;
    QMap<uint, CaptureContext> captures_;
    // Cameras whose open was posted and has not answered yet.
    QSet<uint> opening_;
    quint64 lastOpenSerial_ = 0;
    // Per camera, the open the controller was last asked for; taken also on
    // the controller's thread, under a mutex of its own.
    mutable std::mutex sentOpensMutex_;
    QHash<uint, quint64> sentOpens_;

    // GUI thread only.
    int activeSceneHandle_ = -1;
    QList<uint> waitingForEngine_;
    uint selectedCamIndex_ = uint(-1);
    uint controlledCamIndex_ = uint(-1);
    bool upgradeMode_ = false;
    bool engineReady_ = false;
    // Network cameras selected before their input parameters were known.
    QList<uint> waitingForParams_;

    // Audio users.
    bool recording_ = false;
    bool virtualDevice_ = false;
    int pusherCount_ = 0;
    bool monitoring_ = false;
    bool levelMonitor_ = false;
    // Microphones this manager started for its users.
    QSet<uint> capturedMics_;
    // Microphones it asked the controller to stop, until they are gone.
    QSet<uint> stoppingMics_;
    MicModeListLookup micModeLookup_;
    OBSSource ptzSource_;

    QPointer<QVideoSink> rawSink_;
    std::atomic<uint> rawFeedIndex_{uint(-1)};
    std::mutex rawMutex_;
    AVFramePtr pendingRawFrame_;
    bool rawDeliveryQueued_ = false;

    std::mutex commandMutex_;
    std::condition_variable commandCv_;
    std::deque<Command> commands_;
    bool stopping_ = false;
    bool commandThreadEnded_ = false;
    std::atomic<bool> commandThreadLeftBehind_{false};
    std::chrono::milliseconds commandJoinDeadline_{2000};
    std::atomic<std::chrono::milliseconds> capturerGoneDeadline_{std::chrono::seconds(5)};
    // Guarded by commandMutex_.
    std::function<void(uint)> capturerWaitHook_;
    std::thread commandThread_;
};
