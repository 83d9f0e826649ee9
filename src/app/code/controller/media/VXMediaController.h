#pragma once

#include "AVFramePtr.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class AudioCapturer;
class CanvasCapture;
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

    void stopAllVideoEffectManagers();
    // Stops the graph on the controller's thread, then the thread itself.
    void shutdown();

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
    VideoEffectManager *ensureVideoEffectManager(uint index);
    void unlinkVideoEffectManager(uint index, VideoCapturer *capturer);
    void unlinkVideoEffectManager(uint index, MediaCapturer *capturer);
    void detachMixerLine(uint index, bool network);
    void stopGraph();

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
};
