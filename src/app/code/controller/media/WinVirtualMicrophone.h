#pragma once

#include "app/code/controller/media/VXMediaInterface.h"
#include "app/code/tool/container/VXStream.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct AVAudioFifo;
struct AVFrame;
class AudioResample;

// The media graph's virtual-microphone output: the mixer's 48 kHz stereo
// frames collect in an audio FIFO, and a sending thread tops the virtual
// audio driver up with blocks of 1024 samples whenever it holds one block
// or less. The driver is found, opened and closed on the global thread pool.
//
// startWork, stopWork and getAudioReceiver run on the media controller's
// thread; frames arrive on the input stream's consumer thread.
class WinVirtualMicrophone : public QObject, public vx::AudioRendererInterface, public vx::StreamControllerInterface
{
    Q_OBJECT

public:
    explicit WinVirtualMicrophone(QObject *parent = nullptr);
    ~WinVirtualMicrophone() override;

    void setAudioEnabled(bool enabled) override;
    bool isAudioEnabled() override;
    vx::FrameSenderHandle getAudioReceiver() override;

    void startWork() override;
    void stopWork() override;
    bool isWorking() const override;

signals:
    void sigClose();

private:
    friend struct WinVirtualMicrophoneTestAccess;

    // The mixer's format on both sides; the result of its set-up is not
    // used (a failed resampler gives no frames, and each is logged).
    void makeResampler();
    void onFrame(vx::FramePtr &&frame);
    void initVirtualMicrophone();
    void timedSendingFrameThread();
    // One cycle of the sending thread after its wait: asks the driver how
    // much it holds and writes the blocks it has room for. False when an
    // I/O failure ends the thread.
    bool sendBlocks();
    void onClose();
    void closeInternal();
    // Bounded waits for the tasks this object queued on the thread pool.
    void waitForInit();
    void waitForPendingClose();

    std::atomic<bool> working{false};
    std::shared_ptr<vx::Stream<vx::FramePtr>> inputStream;
    std::atomic<bool> audioEnabled{true};
    AVAudioFifo *fifo = nullptr;
    std::mutex mutex;
    AVFrame *outFrame_ = nullptr;
    int blockBytes = 0;
    std::thread sendThread;
    std::atomic<bool> driverReady{false};
    std::atomic<bool> running{false};
    std::unique_ptr<AudioResample> resampler;

    // Wakes the sending thread's waits at once when it is stopped.
    std::mutex wakeMutex;
    std::condition_variable wake;
    std::mutex taskMutex;
    std::condition_variable taskDone;
    bool initPending = false;
    bool closePending = false;
};
