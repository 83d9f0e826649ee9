#pragma once

// Mixed-format frames and a sound-server-free setting for the monitor output
// and mixer tests, and the PulseAudio null-sink server of the playback tests.

#include "AudioMixTestSupport.h"
#include "app/code/controller/media/VXAudioMixer.h"
#include "app/code/controller/media/VXFrame.h"
#include "app/code/controller/media/VXMediaInterface.h"
#include "frameworks/qt/tool/WallClock.h"
#include "support/PulseServer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>

namespace tavro::test::audio {

constexpr int kMixSamples = 960;
constexpr int kMixFrameBytes = 7680;

// A 20 ms frame of the mixer's format (signed 32-bit stereo, 48000 Hz)
// holding `wave` from sample `firstIndex` on, stamped `pts` milliseconds.
inline vx::FramePtr mixFrame(std::int64_t pts, const Wave &wave = silence(), std::int64_t firstIndex = 0)
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Audio);
    frame->frame =
        makeFrame(AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO, kMixSamples, wave, firstIndex, pts).release();
    frame->frame->time_base = AVRational{1, 1000};
    frame->pts = pts;
    return frame;
}

// Runs the event loop until the condition holds; false at the deadline.
inline bool processUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A thread with an event loop for the mixer and its monitor output, as the
// media controller's.
class NodeThread
{
public:
    NodeThread()
    {
        anchor_.moveToThread(&thread_);
        thread_.start();
    }
    ~NodeThread()
    {
        thread_.quit();
        thread_.wait();
    }
    NodeThread(const NodeThread &) = delete;
    NodeThread &operator=(const NodeThread &) = delete;

    // Runs the work there and waits for it.
    void run(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&anchor_, work, Qt::BlockingQueuedConnection);
    }

private:
    QThread thread_;
    QObject anchor_;
};

// A capturer in real time: a 20 ms frame of the tone every 20 ms, stamped
// with the wall clock as capture does, until `feeding` goes false.
inline std::thread feedInRealTime(vx::FrameSenderHandle line, double hz, double amplitude,
                                  const std::atomic<bool> &feeding)
{
    return std::thread([line, hz, amplitude, &feeding] {
        const auto start = std::chrono::steady_clock::now();
        for (std::int64_t k = 0; feeding.load(); ++k) {
            std::this_thread::sleep_until(start + k * std::chrono::milliseconds(20));
            vx::FramePtr frame = mixFrame(vx::wallclock::nowMs(), sine(hz, 48000, amplitude), k * kMixSamples);
            if (const auto receiver = line.lock())
                receiver->send(frame);
        }
    });
}

// Ends the real-time capturers, then the mixer on its thread.
inline void stopMix(std::atomic<bool> &feeding, std::initializer_list<std::thread *> feeders, NodeThread &node,
                    VXAudioMixer *mixer)
{
    feeding = false;
    for (std::thread *feeder : feeders)
        feeder->join();
    node.run([mixer] {
        mixer->stopWork();
        delete mixer;
    });
}

} // namespace tavro::test::audio
