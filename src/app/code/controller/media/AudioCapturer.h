#pragma once

#include "MediaCaptureContext.h"
#include "VXAudioGainer.h"
#include "CapturerSupport.h"
#include "VXMediaInterface.h"

#include "AudioCaptureImpl.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

struct AVFrame;

// The media-graph source of one microphone: opens it on a pool thread, gains
// every captured frame and hands an owned copy to each receiver.
class AudioCapturer : public QObject,
                      public vx::AudioSourceInterface,
                      public vx::StreamControllerInterface,
                      public vx::VolumeProperty
{
    Q_OBJECT

public:
    AudioCapturer(unsigned int micIndex, std::shared_ptr<MicContext> context, QObject *parent = nullptr);
    ~AudioCapturer() override;

    void setAudioEnabled(bool enabled) override;
    bool isAudioEnabled() override;

    void insertAudioSender(vx::FrameSenderHandle sender) override;
    void removeAudioSender(vx::FrameSenderHandle sender) override;

    // Answered by sigStart.
    void startWork() override;
    // Answered by sigClose.
    void stopWork() override;
    bool isWorking() const override;
    // Waits until no open or close task runs any more; false when one still
    // ran at the deadline. The destructor waits without a bound.
    bool waitForTasks(std::chrono::steady_clock::time_point deadline) { return tasks.waitForAll(deadline); }

    // Linear factor for the gain stage; the next open resets it to the
    // context's volume.
    void setVolume(double volume) override;
    double getVolume() override;

    // Only while a capture object exists; otherwise nothing changes.
    void setAudioDelay(int ms);

    void setContext(std::shared_ptr<MicContext> newContext);
    std::shared_ptr<MicContext> getContext() const;

signals:
    void sigStart(bool success);
    void sigClose();

private slots:
    void onSyncOpenStream();
    void onSyncCloseStream();

private:
    void onAudioFrame(AVFrame *frame);
    static void onCaptureEvent(const std::string &text, int code);

    CaptureMediaInfo captureFormat;
    vx::FrameSenderSet audioSenders;
    std::mutex sendersMutex;
    std::atomic<bool> audioEnabled{true};
    std::atomic<bool> working{false};
    VXAudioGainer gainer_;
    std::uint32_t micIndex;
    AudioCaptureImpl *capImpl_ = nullptr;
    mutable std::mutex implMutex;
    std::shared_ptr<MicContext> context;
    bool initialized;
    // The open of the current capture object has been tried: each object is
    // opened once, however many open tasks are pending for it.
    bool openAttempted = false;
    // Open and close tasks still pending or running; the destructor waits
    // for them, since they use this object.
    vx::PoolTasks tasks;
};
