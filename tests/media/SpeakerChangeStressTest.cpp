// The speaker of the monitor output changed many times in a row while the
// mix plays through a private PulseAudio server: every change rebuilds the
// sink while the mixer writes and the old sink may still pull.

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/AudioPullDevice.h"
#include "app/code/controller/media/VXAudioMixer.h"
#include "app/code/controller/media/VXQaudioOutput.h"

#include "MonitorTestSupport.h"
#include "support/LogCapture.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace tavro::test::audio;
using tavro::test::LogCapture;
using namespace std::chrono_literals;

namespace {

TEST(SpeakerChanges, FiftyChangesInARowWhileTheMixPlaysLeaveAWorkingOutput)
{
    PulseServer server;
    std::string why;
    if (!server.start(&why))
        GTEST_SKIP() << "no PulseAudio server for playback: " << why;
    ASSERT_TRUE(server.addSink(QStringLiteral("desk"), QStringLiteral("Desk-Speaker")));
    ASSERT_TRUE(processUntil([] { return QMediaDevices::audioOutputs().size() >= 2; }, 10s));
    const QList<QAudioDevice> speakers = QMediaDevices::audioOutputs();
    LogCapture logs;

    // The mixer and its monitor output on a thread with an event loop, as
    // under the media controller.
    NodeThread node;
    std::atomic<int> delivered{0};
    auto collector = std::make_shared<VXAudioMixer::Receiver>();
    collector->start([&](vx::FramePtr &&) { ++delivered; });
    VXAudioMixer *mixer = nullptr;
    vx::FrameSenderHandle lines[2];
    node.run([&] {
        mixer = new VXAudioMixer();
        mixer->setMute(false);
        mixer->insertAudioSender(vx::FrameSenderHandle(collector));
        mixer->startWork();
        lines[0] = mixer->createAudioReceiver(1, UsbAudioLine);
        lines[1] = mixer->createAudioReceiver(2, NetworkAudioLine);
    });

    // Two capturers in real time.
    std::atomic<bool> feeding{true};
    std::thread low = feedInRealTime(lines[0], 450.0, 0.25, feeding);
    std::thread high = feedInRealTime(lines[1], 1000.0, 0.25, feeding);
    ASSERT_TRUE(processUntil([&] { return mixer->player()->isSinkStarted(); }, 10s));

    // Changes as fast as the user's clicks, and some faster: each lands on
    // the output's thread while the earlier rebuilds are still under way.
    for (int change = 0; change < 50; ++change) {
        emit VXGlobalSignalSlot::getInstance()->speakerChanged(speakers.at(change % 2));
        if (change % 5 == 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(change % 3 * 15));
    }
    node.run([] {});

    // The output plays again on the last speaker chosen.
    const int before = delivered.load();
    EXPECT_TRUE(processUntil([&] { return mixer->player()->isSinkStarted() && delivered.load() > before + 25; }, 20s))
        << "sink started: " << mixer->player()->isSinkStarted() << ", frames: " << delivered.load() - before;
    EXPECT_EQ(logs.count(QtInfoMsg, "Output speaker changed to:"), 50);
    // One sink and the one pull device it reads: none left behind by a
    // rebuild that another one overtook.
    int sinks = 0;
    int pullDevices = 0;
    node.run([&] {
        sinks = int(mixer->player()->findChildren<QAudioSink *>().size());
        pullDevices = int(mixer->player()->findChildren<AudioPullDevice *>().size());
    });
    EXPECT_EQ(sinks, 1);
    EXPECT_EQ(pullDevices, 1);

    stopMix(feeding, {&low, &high}, node, mixer);
    collector->stop();
}

} // namespace
