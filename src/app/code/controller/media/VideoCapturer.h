#pragma once

#include "AVFramePtr.h"
#include "MediaCaptureContext.h"
#include "CapturerSupport.h"
#include "VXMediaInterface.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <memory>
#include <utility>
#include <mutex>
#include <vector>

// Complete for the frame signal's meta type.
extern "C" {
#include <libavutil/frame.h>
}

class VideoCaptureImpl;
class VXFrameGapMonitor;

// The media-graph source of one camera: opens it on a pool thread and hands
// every delivered pooled frame, uncopied, to each receiver.
class VideoCapturer : public QObject, public vx::VideoSourceInterface, public vx::StreamControllerInterface
{
    Q_OBJECT

public:
    VideoCapturer(unsigned int cameraIndex, std::shared_ptr<VideoCaptureInfo> context, QObject *parent = nullptr);
    ~VideoCapturer() override;

    void setVideoEnabled(bool enabled) override;
    bool isVideoEnabled() override;

    void insertVideoSender(vx::FrameSenderHandle sender) override;
    void removeVideoSender(vx::FrameSenderHandle sender) override;

    // Answered by sigStart (and cameraInUse).
    void startWork() override;
    // Answered by sigClose.
    void stopWork() override;
    bool isWorking() const override;
    // Waits until no open or close task runs any more; false when one still
    // ran at the deadline. The destructor waits without a bound.
    bool waitForTasks(std::chrono::steady_clock::time_point deadline) { return tasks.waitForAll(deadline); }

    // Belongs to the current capture object: needed again after every start.
    void registerRawPreviewCallback();
    void unregisterRawPreviewCallback();
    // Answered by sigScreenshotSaved.
    void requestScreenshot(const QString &saveDir, const QString &fileName, const QString &format);
    void printVideoCapFrameCnt();
    void resetVideoCapFrameCnt();
    bool isCameraInUse() const;
    bool isOpened() const;

    // Zoom and pan are applied further down the graph; the capturer keeps
    // delivering the whole picture.
    void setScalingFactor(double) {}
    double scalingFactor() const { return 1.0; }
    void setOutputOrigin(std::pair<int, int>) {}
    std::pair<int, int> outputOrigin() const { return {0, 0}; }

    void setContext(std::shared_ptr<VideoCaptureInfo> newContext);
    std::shared_ptr<VideoCaptureInfo> getContext() const;

signals:
    void sigStart(bool success);
    void sigClose();
    void cameraInUse(uint cameraIndex, bool inUse);
    void sigScreenshotSaved(uint cameraIndex, bool success, const QString &filePath);
    void sigRawPreviewFrame(uint cameraIndex, AVFramePtr frame);

private:
    Q_SIGNAL void sigVideoFrameComing(AVFrame *frame);

private slots:
    void onSyncOpenStream();
    void onSyncCloseStream();
    void onVideoFrameComing(AVFrame *frame);
    int systemVideoIndex(int index);
    void lockCamera(int index);
    void unlockCamera(int index);

private:

    vx::FrameSenderSet videoSenders;
    std::mutex sendersMutex;
    std::atomic<bool> videoEnabled{true};
    std::atomic<bool> working{false};
    std::uint32_t cameraIndex;
    VideoCaptureImpl *capImpl_ = nullptr;
    mutable std::mutex implMutex;
    std::shared_ptr<VideoCaptureInfo> context;
    bool initialized;
    std::atomic<std::int32_t> videoCapFrameCnt{0};
    QString uuid;
    VXFrameGapMonitor *gapMonitor = nullptr;
    // Each capture object is opened once, however many open tasks are
    // pending for it.
    bool openAttempted = false;
    // Open and close tasks still pending or running; the destructor waits
    // for them, since they use this object.
    vx::PoolTasks tasks;
};
