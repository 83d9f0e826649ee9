#pragma once

#include "AudioMix/AudioMixTypes.h"
#include "VXAbstractAudioOutput.h"
#include "frameworks/qt/tool/MonotonicClock.h"

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QAudioSink;
class AudioPullDevice;
class ByteRingBuffer;

// Plays the mixed audio on the monitoring speaker. play() only writes into a
// byte ring and never blocks; a QAudioSink pulls from the ring in pull mode
// on its own schedule, and each frame it consumes is reported through the
// frame-consumed callback, which paces the mixer.
//
// The sink starts only once a watermark of frames is buffered; underruns
// raise that watermark (through the mixer), overflows drop frames, and a sink
// that keeps running dry without consuming anything is rebuilt with a
// growing back-off instead of reporting every underrun to the mixer.
//
// Start, stop and rebuild requests are queued to the thread the output lives
// on, which must run an event loop.
class VXQaudioOutput : public VXAbstractAudioOutput
{
    Q_OBJECT

public:
    using FrameConsumedCallback = std::function<void()>;
    using XrunCallback = std::function<void(XrunType)>;
    // Microseconds of audio the sink has played since it was started.
    using ProcessedUsecsSource = std::function<qint64()>;

    explicit VXQaudioOutput(QObject *parent = nullptr);
    ~VXQaudioOutput() override;

    // (Re)builds the sink, stopped, on the device; on the output's thread.
    void init(const QAudioDevice &device);
    // The bytes buffered, or 0 when the frame was invalid or dropped.
    int play(std::shared_ptr<vx::Frame> frame);

    void setFrameConsumedCallback(FrameConsumedCallback callback);
    void setXrunCallback(XrunCallback callback);
    // Stops the sink and gives the ring room for `frames` frames (emptied).
    void setBufferFrames(unsigned frames);
    // The start depth for the mix: 3 frames with a network line or several
    // lines, else 2. Applies at the next re-arm.
    void resetWatermarkDepth(bool network, unsigned totalDevices);
    void increaseWatermark();
    // Empties the ring, re-arms the device and stops the sink; the next
    // frames refill it and start the sink again.
    void stopAndReset();

    bool isBuffering() const;
    unsigned bufferedFrames() const;
    double bufferedFramesExact() const;
    unsigned watermarkDepth() const { return watermarkDepth_.load(); }
    unsigned bufferFrames() const { return bufferFrames_.load(); }
    bool isSinkStarted() const { return sinkStarted_.load(); }
    bool isStormActive() const { return stormActive_.load(); }
    // The sink's volume; -1 without a sink.
    double sinkVolume() const;

    // Where handleStateChanged reads the played time; the sink's own count
    // unless replaced.
    void setProcessedUsecsSource(ProcessedUsecsSource source);

    static constexpr int kFrameBytes = 7680;

    // Tests only: the drop and isolated-underrun counts shared by every
    // output of the process start over.
    static void resetProcessCountsForTests();

public slots:
    void setMute(bool value) override;
    bool isMute() override;
    void handleStateChanged(QAudio::State state);

private:
    static void destroySink(QAudioSink *sink);
    void rebuildSink(const QAudioDevice &device);
    void deferredStart();
    void scheduleStormRebuild();
    void rearmDevice();
    void callXrun(XrunType type);
    std::size_t rearmWatermarkBytes() const;
    qint64 processedUsecs() const;

    mutable std::mutex mutex_;
    QPointer<QAudioSink> audioSink_;
    QAudioFormat format_;
    int frameBytes_ = kFrameBytes;
    std::unique_ptr<ByteRingBuffer> pullBuffer_;
    AudioPullDevice *pullDevice_ = nullptr;
    // Keeps pullDevice_ while other threads use it and the output's thread
    // may replace it; taken after mutex_ and held for no call out.
    mutable std::mutex deviceMutex_;

    // Set by the mixer's thread, called on the output's threads.
    std::mutex callbackMutex_;
    FrameConsumedCallback frameConsumed_;
    XrunCallback xrunCallback_;

    VXElapsedTimer lastOverrunCallbackTime_;
    VXElapsedTimer lastOverflowLogTime_;
    VXElapsedTimer lastInvalidFrameLogTime_;
    std::atomic<unsigned> watermarkDepth_{2};
    std::atomic<unsigned> bufferFrames_{7};
    std::atomic<bool> sinkStarted_{false};
    std::atomic<bool> stormActive_{false};
    int zeroConsumeUnderruns_ = 0;
    VXElapsedTimer lastUnderrunTime_;
    QAudioDevice device_;
    // On the output's thread: a rebuild is under way, and the device asked
    // for meanwhile.
    bool rebuilding_ = false;
    std::optional<QAudioDevice> pendingDevice_;
    int rebuildBackoffMs_ = 1000;
    VXElapsedTimer lastRebuildTime_;

    ProcessedUsecsSource processedUsecsSource_;
};
