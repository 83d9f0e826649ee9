#pragma once

#include "AVFramePtr.h"
#include "CapturerSupport.h"
#include "MediaCaptureContext.h"
#include "VXAudioGainer.h"
#include "VXMediaInterface.h"
#include "frameworks/qt/tool/MonotonicClock.h"

#include "CaptureMediaInfo.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

// Complete for the frame signals' meta type.
extern "C" {
#include <libavutil/frame.h>
}

class MediaCaptureImpl;

// The media-graph source of one network device: receives its stream (video
// and audio), hands pooled video frames uncopied and gained audio copies to
// every receiver, restarts the stream when reads keep timing out, samples the
// link's health and feeds the network latency gauge.
//
// Lives on the thread that created it (the media controller's), which must
// run an event loop: frames, the link-health timer and the watchdog's reopen
// are handled there.
class MediaCapturer : public QObject,
                      public vx::VideoSourceInterface,
                      public vx::AudioSourceInterface,
                      public vx::StreamControllerInterface,
                      public vx::VolumeProperty
{
    Q_OBJECT

public:
    static constexpr int kLinkHealthIntervalMs = 5000;
    static constexpr int kReopenDelayMs = 2000;
    // At or above this share of missing or corrupt frames the link counts
    // as degraded.
    static constexpr double kDegradedRatio = 0.2;

    MediaCapturer(unsigned int deviceIndex, std::shared_ptr<MediaCaptureInfo> info, QObject *parent = nullptr);
    ~MediaCapturer() override;

    void setVideoEnabled(bool enabled) override;
    bool isVideoEnabled() override;
    void insertVideoSender(vx::FrameSenderHandle sender) override;
    void removeVideoSender(vx::FrameSenderHandle sender) override;

    void setAudioEnabled(bool enabled) override;
    bool isAudioEnabled() override;
    void insertAudioSender(vx::FrameSenderHandle sender) override;
    void removeAudioSender(vx::FrameSenderHandle sender) override;

    // Answered by sigStart.
    void startWork() override;
    // Answered by sigClose, also when nothing was open. An open still under
    // way gives up and is answered by sigStart(false).
    void stopWork() override;
    bool isWorking() const override;
    // Waits until no open or close task runs any more; false when one still
    // ran at the deadline. The destructor waits without a bound.
    bool waitForTasks(std::chrono::steady_clock::time_point deadline) { return tasks.waitForAll(deadline); }

    // Linear factor of the gain stage; the next open resets it to the
    // parameters' volume.
    void setVolume(double volume) override;
    double getVolume() override;

    // Only while a capture object exists; otherwise nothing changes.
    void setAudioDelay(int delayMs);
    void setAudioMuted(bool muted);
    bool hasAudioStream() const;
    void enableRawPreview();
    void disableRawPreview();
    // Answered by sigScreenshotSaved.
    void requestScreenshot(const QString &saveDir, const QString &fileName, const QString &format);
    void printFrameCounters();
    void resetFrameCounters();

    void setMediaCaptureInfo(std::shared_ptr<MediaCaptureInfo> newInfo);
    std::shared_ptr<MediaCaptureInfo> getMediaCaptureInfo() const;

    // Test seams. The read deadline of every capture object made from now
    // on; where the link-health sampler reads the delivered and the corrupt
    // video totals (empty: the live counters).
    using LinkCounts = std::pair<std::uint64_t, std::uint64_t>;
    void setReadTimeoutUs(std::int64_t us);
    void setLinkCountsSource(std::function<LinkCounts()> source);

signals:
    void sigStart(bool success);
    void sigClose();
    void sigScreenshotSaved(uint deviceIndex, bool success, const QString &filePath);
    void sigRistTimeout(uint deviceIndex);
    void sigRawPreviewFrame(uint deviceIndex, AVFramePtr frame);
    void sigWirelessLinkDegraded(uint deviceIndex, double degradedRatio, double actualFps);

    // Hand-over from the capture thread to this object's thread. The frame
    // travels in an owning wrapper, so a delivery dropped because this
    // object is gone still returns a video frame to its pool and frees an
    // audio frame.
    void sigVideoFrameComingInternal(AVFramePtr frame);
    void sigAudioFrameComingInternal(AVFramePtr frame);

private slots:
    void onSyncOpenStream();
    void onSyncCloseStream();
    void onRistTimeoutRestart();
    void onVideoFrameComing(AVFramePtr frame);
    void onAudioFrameComing(AVFramePtr frame);
    void onLinkHealthSample();

private:
    void onCaptureVideoFrame(AVFrame *frame);
    void onCaptureAudioFrame(AVFrame *frame);
    void onCaptureTimeout();
    void reopenAfterWatchdog();
    void cancelPendingOpen();

    vx::FrameSenderSet videoSenders;
    std::mutex videoSendersMutex;
    std::atomic<bool> videoEnabled{true};
    vx::FrameSenderSet audioSenders;
    std::mutex audioSendersMutex;
    std::atomic<bool> audioEnabled{true};
    std::atomic<bool> working{false};
    std::uint32_t deviceIndex;
    std::shared_ptr<MediaCaptureImpl> captureImpl_;
    mutable std::mutex captureMutex;
    // The capture object whose open has not ended yet. The open holds
    // captureMutex throughout, so a stop reaches it through this instead.
    std::shared_ptr<MediaCaptureImpl> pendingOpen_;
    std::mutex pendingOpenMutex_;
    std::atomic<bool> rawPreviewEnabled{false};
    std::shared_ptr<MediaCaptureInfo> info;
    bool initialized;
    QString uuid;
    VXAudioGainer gainer;
    CaptureMediaInfo audioFormat;
    std::atomic<std::uint64_t> videoFrameCount{0};
    std::atomic<std::uint64_t> audioFrameCount{0};
    QTimer *linkHealthTimer = nullptr;
    VXElapsedTimer healthWindow;
    bool baselineTaken = false;
    std::uint64_t lastVideoCount = 0;
    std::uint64_t lastCorruptCount = 0;
    // Each capture object is opened once, however many open tasks are
    // pending for it.
    bool openAttempted = false;
    std::int64_t readTimeoutUs = 0;
    std::function<LinkCounts()> linkCountsSource;
    // Open and close tasks still pending or running; the destructor waits
    // for them, since they use this object.
    vx::PoolTasks tasks;
};
