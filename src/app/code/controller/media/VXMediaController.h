#pragma once

#include "AVFramePtr.h"

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class AudioCapturer;
class CanvasCapture;
struct EncoderConfig;
class MediaCapturer;
class VideoCapturer;
class VideoEffectManager;
class VXAudioMixer;
class VXMediaRecorder;
class VXStreamPusher;
class WinVirtualCamera;
class WinVirtualMicrophone;

// Creates, connects and drives the media graph (capturers, effect managers,
// mixer, outputs) on its own thread. Slots called from other threads are
// queued to that thread; the queries only take the maps' mutex.
class VXMediaController : public QObject
{
    Q_OBJECT

public:
    enum class CaptureKind
    {
        Camera,
        Microphone,
    };
    // The capture device of a camera (its video node) or a microphone; empty
    // when the index has none.
    using CaptureDeviceLookup = std::function<QString(uint index, CaptureKind kind)>;
    struct AudioInputSetting
    {
        double volumePercent = 100.0;
        double delaySeconds = 0.0;
    };
    using AudioInputLookup = std::function<AudioInputSetting(uint index)>;

    // Starts the controller's thread on the first call.
    static VXMediaController *getInstance();
    // Whether getInstance has made the controller: the exit path must not
    // create it only to stop it.
    static bool exists();
    // The controller made again where the old one was (its address stays),
    // as a process that has not used it yet has it: for tests that share a
    // process. The old one is shut down and its thread joined first.
    static void recreateForTests();

    // Public for tests, which run their own controller; the program uses
    // getInstance. The thread starts here.
    VXMediaController();
    ~VXMediaController() override;

    void setCaptureDeviceLookup(CaptureDeviceLookup lookup);
    void setAudioInputLookup(AudioInputLookup lookup);

    std::pair<int, int> getInputResolution(uint deviceIndex);
    std::pair<int, int> getOutputOrigin(uint deviceIndex);
    std::pair<int, int> getScaledSpace(uint deviceIndex);
    void onScalingFactorChanged(double newScale, uint deviceIndex);
    void setOutputOrigin(uint deviceIndex, std::pair<int, int> origin);

    bool hasVideoCapturer(uint camIndex);
    bool hasAudioCapturer(uint micIndex);
    bool hasMediaCapturer(uint index);
    // The effect manager of a camera or network index, or null.
    VideoEffectManager *videoEffectManager(uint index);
    VXAudioMixer *audioMixer();
    // The capturer lives on the controller's thread: use it only there.
    AudioCapturer *audioCapturer(uint micIndex);
    MediaCapturer *mediaCapturer(uint index);

    // Stops every video-effect manager and empties the list, all of them
    // within the output stop deadline and without the controller's lock
    // held across their frame threads' ends. One whose frame thread does not
    // end in time is left behind (not deleted), with a log line.
    void stopAllVideoEffectManagers();
    // Stops the graph on the controller's thread, then the thread itself;
    // every wait is bounded, and the quit goes on after a time-out.
    void shutdown();
    // How long the capturers' open and close tasks and the pushes still
    // opening may take at the stop, together (3 s unless set); what is still
    // busy then is left behind with a log line.
    void setCapturerTeardownDeadline(std::chrono::milliseconds deadline);
    // How long each output part (recorder, pusher, virtual camera and
    // microphone, mixer, canvas capture), and the video-effect managers
    // together, may take to stop (3 s unless set); one that overruns is left
    // behind with a log line and the stop goes on.
    void setOutputStopDeadline(std::chrono::milliseconds deadline);
    // Whether the last shutdown, or the stop of the effect managers, left
    // anything behind: its thread, a capturer's task, a push still opening,
    // an output part's or an effect manager's stop. What was left may still
    // use the media engine.
    bool leftSomethingBehind() const;
    // Runs on a part's stop thread, before the part stops, with its name.
    void setStopStepHookForTests(std::function<void(const char *part)> hook);

    // The pusher's reconnection after write failures and the re-adding
    // after an output-resolution change.
    struct PushTimings
    {
        // Write failures of one URL within this window make one reconnection.
        int writeFailureWindowMs = 1000;
        // Between a failed reconnection attempt and the next.
        int retryIntervalMs = 2000;
        int maxReconnectAttempts = 5;
        // Between removing every URL and adding them again.
        int resolutionReaddMs = 1000;
    };
    void setPushTimings(const PushTimings &timings);

    // True while canvas capture exists and works. Any thread.
    bool isCanvasWork();
    VXMediaRecorder *mediaRecorder();
    VXStreamPusher *streamPusher();
    CanvasCapture *canvasCapture();
    // The recorder's audio drop rate for the lines the mixer holds now.
    double usbAudioDropPpm();

public slots:
    void startVideoCapturer(uint camIndex, QString uuid);
    void stopVideoCapturer(uint camIndex);
    void startAudioCapturer(uint micIndex);
    void stopAudioCapturer(uint micIndex);
    void startMediaCapturer(uint index, QString ristUrl, QString uuid);
    void stopMediaCapturer(uint index);
    void enableRawPreview(uint index);
    void disableRawPreview(uint index);
    void captureScreenshotSlot(uint index, QString saveDir, QString fileName, QString format);

    void enableMonitoring(bool enabled);
    void setOutputVolumePercent(double percent);
    void setInputVolumePercent(uint micIndex, double percent);
    void setAudioDelay(uint micIndex, double delaySeconds);
    // Mutes or unmutes the audio of a network device's capturer; nothing
    // when the index has none.
    void setMediaCapturerAudioMuted(uint index, bool muted);

    // Canvas capture: started for the outputs and by the engine front end
    // around a video reset, stopped once no output needs it.
    void startCanvasCaptureSlot(int width, int height);
    void stopCanvasCaptureSlot();
    void updateCanvasCaptureState();
    void requestScreenshot(QString saveDir, QString fileName, QString format);

    // Recording of the composed canvas and the mixed audio; segment files of
    // segmentDurationS seconds (0: one file).
    void enableRecording(bool enabled, int segmentDurationS);
    // Live pushing of the program to one URL.
    void enablePusher(QString url, bool enabled);
    // The virtual camera and the virtual microphone together.
    void enableVirtualDevice(bool enabled);
    // Every pushed URL is removed and added again with the new size.
    void on_outPutResolutionChanged(std::pair<int, int> resolution);

signals:
    void startVideoCapturerResp(bool success, uint64_t cameraIndex);
    void startVideoCapturerDone(bool success, uint index);
    void stopVideoCapturerDone(uint index, QString uuid);
    void startAudioCapturerDone(bool success, uint index);
    void stopAudioCapturerDone(uint index);
    void startMediaCapturerDone(bool success, uint index);
    void stopMediaCapturerDone(uint index, QString uuid);
    void cameraInUse(uint cameraIndex, bool inUse);
    void sigScreenshotSaved(uint index, bool success, const QString &filePath);
    void sigRawPreviewFrame(uint index, AVFramePtr frame);
    void sigCanvasScreenshotSaved(bool success, QString filePath);
    void sigRecordFinish(QString filePath);
    void sigRecordTimeRecv(QString url, qulonglong ms);
    void sigRecordSegmentEvent(QString url, int event, int errCode);
    void sigPusherEventRecv(QString url, int event, int errType, int errCode);
    void sigPusherTimeRecv(QString url, qulonglong ms);
    // The pusher of this URL did not start, or its reconnection gave up; the
    // URL has been removed.
    void pusherStartFailed(QString url);

private slots:
    void threadStartedSlot();
    void threadFinishedSlot();

private:
    // True when the call was queued to the controller's thread.
    template <typename Call>
    bool queuedToOwnThread(Call &&call);

    void onStartVideoCapturer(uint camIndex, VideoCapturer *capturer, bool success);
    void onStopVideoCapturer(uint camIndex, VideoCapturer *capturer);
    void onStartAudioCapturer(uint micIndex, AudioCapturer *capturer, bool success);
    void onStopAudioCapturer(uint micIndex, AudioCapturer *capturer);
    void onStartMediaCapturer(uint index, MediaCapturer *capturer, bool success);
    void onStopMediaCapturer(uint index, MediaCapturer *capturer);
    VideoEffectManager *ensureVideoEffectManager(uint index, const QString &uuid);
    void unlinkVideoEffectManager(uint index, VideoCapturer *capturer);
    void unlinkVideoEffectManager(uint index, MediaCapturer *capturer);
    void detachMixerLine(uint index, bool network);
    void stopGraph(std::chrono::steady_clock::time_point deadline);
    template <typename Capturer>
    void releaseCapturer(Capturer *capturer, uint index, std::chrono::steady_clock::time_point deadline);
    // Stops one part of the graph on a thread of its own, at most the output
    // stop deadline; logs how long it took, or that it was left behind (it
    // then finishes on its own). False when left behind: the part must not
    // be deleted.
    bool stopOutputPart(const char *part, std::function<void()> stop);
    // The same, for a part of a step that began at `stepStarted`: the
    // step's parts share its deadline.
    bool stopPart(const QString &name, std::function<void()> stop, std::chrono::steady_clock::time_point stepStarted);
    // The effect managers, out of the list and unlinked from the capturers.
    QList<VideoEffectManager *> takeVideoEffectManagers();
    bool stopVideoEffectManager(VideoEffectManager *manager, std::chrono::steady_clock::time_point stepStarted);

    // Runs the call on the controller's thread and waits for it, at most
    // the deadline (10 s unless given); directly when already there or the
    // thread is gone. False, after a log line, at the deadline.
    bool runOnOwnThreadAndWait(std::function<void()> call);
    bool runOnOwnThreadAndWait(std::function<void()> call, std::chrono::milliseconds deadline);
    void installCanvasCaptureControl();
    void connectOutputs();
    // Encoder parameters of the canvas for the record or the live settings.
    void fillEncodeParam(EncoderConfig &param, bool forRecording);
    void applyAudioDropPpm();

    void startRecord(int segmentDurationS);
    void onStartRecordResp(bool success, int errCode);
    void stopRecord();
    void onRecordStopResp(const QString &path);
    void onRecordEvent(const QString &url, int event, int errCode);

    void addPusher(const QString &url);
    void onStartPushResp(const QString &url, bool success, int errCode);
    // Takes the receivers out when the last URL goes.
    void removePusher(const QString &url);
    void onPushEvent(const QString &url, int event, int errType, int errCode);
    void reconnectPusher(const QString &url, quint64 token);
    void retryPusher(const QString &url, quint64 token);
    // Ends a pending reconnection of the URL; true when one was pending.
    bool cancelReconnect(const QString &url);
    // Waits until no add runs on the pool, at most to the deadline.
    bool waitForPendingAdds(std::chrono::steady_clock::time_point deadline);

    // A pending reconnection: first the window that gathers write
    // failures, then attempts, each an add, with waits between them.
    struct Reconnect
    {
        int attempts = 0;
        // Tells the timers of this reconnection from those of a cancelled one.
        quint64 token = 0;
    };

    QThread thread_;
    WinVirtualCamera *virtualCamera_ = nullptr;
    WinVirtualMicrophone *virtualMicrophone_ = nullptr;
    QPointer<CanvasCapture> canvasCapture_;
    QPointer<VXAudioMixer> audioMixer_;
    VXMediaRecorder *recorder_ = nullptr;
    VXStreamPusher *pusher_ = nullptr;

    std::recursive_mutex mutex_;
    CaptureDeviceLookup deviceLookup_;
    AudioInputLookup audioInputLookup_;
    QMap<uint, VideoCapturer *> videoCapturers_;
    QMap<uint, AudioCapturer *> audioCapturers_;
    QMap<uint, MediaCapturer *> mediaCapturers_;
    QMap<uint, VideoEffectManager *> videoEffectManagers_;
    // Microphones whose start failed: their close reports the failed start.
    QSet<uint> failedAudioStarts_;
    // Network devices the controller itself asked to stop.
    QSet<uint> stoppingMedia_;
    // Network devices that have started once: a failed reopen is a stop.
    QSet<uint> startedMedia_;
    bool shutDown_ = false;
    // The longest open gives up after 10 s.
    std::atomic<qint64> capturerTeardownMs_{3000};
    std::atomic<qint64> outputStopMs_{3000};
    std::atomic<bool> leftBehind_{false};
    std::function<void(const char *part)> stopStepHook_;
    // FFmpeg's log level, from the configuration.
    int ffmpegLogLevel_ = 0;

    // Output state, on the controller's thread only.
    PushTimings pushTimings_;
    QMap<QString, Reconnect> reconnects_;
    quint64 nextReconnectToken_ = 0;
    // URLs removed by a resolution change and waiting to be added again.
    QSet<QString> pendingReadds_;
    bool virtualCameraOpened_ = false;
    bool virtualMicrophoneStarted_ = false;
    // The output volume last asked for; a mixer made later starts with it.
    double outputVolumePercent_ = 100.0;

    // Adds running on Qt's global pool.
    std::mutex addsMutex_;
    std::condition_variable addsDone_;
    int pendingAdds_ = 0;
};

template <typename Call>
bool VXMediaController::queuedToOwnThread(Call &&call)
{
    if (QThread::currentThread() == &thread_)
        return false;
    QMetaObject::invokeMethod(this, std::forward<Call>(call), Qt::QueuedConnection);
    return true;
}
