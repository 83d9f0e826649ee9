#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/VXAudioMixer.h"
#include "app/code/controller/media/VXQaudioOutput.h"

#include "MonitorTestSupport.h"
#include "frameworks/av/FrameUtils.h"
#include "frameworks/qt/tool/WallClock.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <complex>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace tavro::test::audio;
using tavro::test::LogCapture;
using namespace std::chrono_literals;

namespace {

class MonitorPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!server.start(&why))
            GTEST_SKIP() << "no PulseAudio server for playback: " << why;
        ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull()) << "the null sink is not visible";
    }

    // What the output and the sound server said, for a failure's report.
    void TearDown() override
    {
        if (!HasFailure())
            return;
        for (const LogCapture::Entry &entry : logs.entries())
            std::fprintf(stderr, "%s\n", qPrintable(entry.text));
    }

    PulseServer server;
    LogCapture logs;
};

TEST_F(MonitorPlaybackTest, TheSinkStartsOnceAtTheWatermarkPullsFramesAndMutesToAThousandth)
{
    VXQaudioOutput output;
    // Monitoring is off by default: the sink reads at a thousandth.
    EXPECT_DOUBLE_EQ(output.sinkVolume(), 0.001);

    std::atomic<int> consumed{0};
    output.setFrameConsumedCallback([&] { ++consumed; });
    output.play(mixFrame(1000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(output.isSinkStarted());
    output.play(mixFrame(1020));
    output.play(mixFrame(1040));
    ASSERT_TRUE(processUntil([&] { return output.isSinkStarted(); }, 5s));
    EXPECT_EQ(logs.count(QtInfoMsg, "Deferred start: audioSink started"), 1);

    // Kept topped up, the sink keeps pulling and reporting what it took.
    int fed = 3;
    ASSERT_TRUE(processUntil(
        [&] {
            while (output.bufferedFrames() < 5)
                output.play(mixFrame(1000 + 20 * fed++));
            return consumed.load() >= 25;
        },
        10s));
    EXPECT_FALSE(output.isBuffering());

    output.setMute(false);
    EXPECT_NEAR(output.sinkVolume(), 1.0, 1e-6);
    output.setMute(true);
    EXPECT_TRUE(output.isMute());
    EXPECT_NEAR(output.sinkVolume(), 0.001, 1e-6);
    EXPECT_EQ(logs.count(QtWarningMsg, "Volume mismatch"), 0);

    // A speaker change rebuilds the sink, buffering again until refilled.
    emit VXGlobalSignalSlot::getInstance()->speakerChanged(QMediaDevices::defaultAudioOutput());
    QCoreApplication::processEvents();
    EXPECT_EQ(logs.count(QtInfoMsg, "Output speaker changed to: Null Output"), 1);
    EXPECT_FALSE(output.isSinkStarted());
    EXPECT_TRUE(output.isBuffering());
    EXPECT_EQ(output.bufferedFrames(), 0u);
    output.play(mixFrame(5000));
    output.play(mixFrame(5020));
    EXPECT_TRUE(processUntil([&] { return output.isSinkStarted(); }, 5s));
}

// The amplitude of the tone at `hz` over one frame's left channel.
double toneAmplitude(const AVFrame *frame, double hz)
{
    std::complex<double> sum;
    for (int i = 0; i < frame->nb_samples; ++i)
        sum += sampleAt(frame, i, 0) * std::polar(1.0, -2.0 * std::numbers::pi * hz * i / frame->sample_rate);
    return 2.0 * std::abs(sum) / frame->nb_samples;
}

struct Output
{
    std::int64_t pts;
    int samples;
    int bytes;
    double low;
    double high;
};

TEST_F(MonitorPlaybackTest, TwoLinesReachASenderMixedAndPacedBySpeakerPulls)
{
    constexpr double kLowHz = 450.0;
    constexpr double kHighHz = 1000.0;
    constexpr double kAmplitude = 0.25;

    // The mixer and its monitor output live on a thread with an event loop,
    // as under the media controller.
    NodeThread node;

    std::mutex mutex;
    std::vector<Output> outputs;
    std::atomic<bool> recording{false};
    auto collector = std::make_shared<VXAudioMixer::Receiver>();
    collector->start([&](vx::FramePtr &&frame) {
        if (!recording.load())
            return;
        const Output seen{frame->pts, frame->frame->nb_samples, audioFrameBytes(frame->frame),
                          toneAmplitude(frame->frame, kLowHz), toneAmplitude(frame->frame, kHighHz)};
        std::lock_guard lock(mutex);
        outputs.push_back(seen);
    });

    VXAudioMixer *mixer = nullptr;
    vx::FrameSenderHandle lines[2];
    node.run([&] {
        mixer = new VXAudioMixer();
        mixer->insertAudioSender(vx::FrameSenderHandle(collector));
        mixer->startWork();
        lines[0] = mixer->createAudioReceiver(1, UsbAudioLine);
        lines[1] = mixer->createAudioReceiver(2, UsbAudioLine);
    });

    // Two capturers in real time.
    std::atomic<bool> feeding{true};
    std::thread low = feedInRealTime(lines[0], kLowHz, kAmplitude, feeding);
    std::thread high = feedInRealTime(lines[1], kHighHz, kAmplitude, feeding);

    const auto measure = [&](std::chrono::milliseconds settle, std::chrono::milliseconds window) {
        std::this_thread::sleep_for(settle);
        {
            std::lock_guard lock(mutex);
            outputs.clear();
        }
        recording = true;
        std::this_thread::sleep_for(window);
        recording = false;
        std::lock_guard lock(mutex);
        return outputs;
    };

    const std::vector<Output> full = measure(1500ms, 2000ms);
    mixer->setOutputVolume(0.5);
    const std::vector<Output> half = measure(500ms, 1000ms);

    stopMix(feeding, {&low, &high}, node, mixer);
    collector->stop();

    // About 100 frames in 2 s, paced by the sink, each 20 ms of the mix. The
    // bounds leave room for a loaded machine stalling the sink's pulls; a
    // sender fed without pacing would see far more, a stuck one far fewer.
    ASSERT_GE(full.size(), 70u);
    EXPECT_LE(full.size(), 130u);
    // A stalled machine can leave the odd frame short of 20 ms, one in twenty
    // at most; the rest are whole, and every frame's bytes match its samples.
    int steady = 0;
    int whole = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        whole += full[i].samples == kMixSamples ? 1 : 0;
        EXPECT_EQ(full[i].bytes, full[i].samples * (kMixFrameBytes / kMixSamples));
        if (i > 0 && full[i].pts - full[i - 1].pts == 20)
            ++steady;
    }
    EXPECT_GE(whole, static_cast<int>(full.size() * 19 / 20));
    EXPECT_GE(steady, static_cast<int>(full.size() * 9 / 10));

    const auto average = [](const std::vector<Output> &frames, double Output::*tone) {
        double sum = 0.0;
        for (const Output &o : frames)
            sum += o.*tone;
        return frames.empty() ? 0.0 : sum / frames.size();
    };
    EXPECT_NEAR(average(full, &Output::low), kAmplitude, 0.03);
    EXPECT_NEAR(average(full, &Output::high), kAmplitude, 0.03);
    ASSERT_GE(half.size(), 30u);
    EXPECT_NEAR(average(half, &Output::low), kAmplitude / 2, 0.02);
    EXPECT_NEAR(average(half, &Output::high), kAmplitude / 2, 0.02);
}

} // namespace
