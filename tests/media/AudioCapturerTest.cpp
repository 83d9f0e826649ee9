/*
 * Drives an AudioCapturer over a MicContext whose path names an FFmpeg lavfi source. Its sigStart
 * and sigClose answers are recorded through Answers, and the tests check them against the frames a
 * Receiver gets, the global sigVolumeChanged meter and the log lines. Tests cover the normal
 * start, send and stop path, a failed open, a null context, repeated starts, destruction right
 * after a start, and throttled event logging. The audio-settings-dialog query is a process-wide
 * hook. The first test points it at queryDialogVisible and must reset it to nullptr before it
 * ends.
 */
#include "CapturerTestSupport.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/AudioCapturer.h"
#include "app/code/controller/media/AudioLevelGate.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "VXFFmpegHelper.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace tavro::test::media;
using tavro::test::LogCapture;

namespace {

// An FFmpeg lavfi graph: a 1000 Hz sine at 48000 Hz, paced by arealtime so frames arrive at
// playback speed rather than as fast as they can be generated.
const QString kSine = "lavfi:sine=frequency=1000:sample_rate=48000,arealtime";

// Atomic because the test thread writes it while the capturer's threads read it through
// queryDialogVisible.
std::atomic<bool> dialogVisible{false};
bool queryDialogVisible()
{
    return dialogVisible.load();
}

std::shared_ptr<MicContext> micContext(const QString &path, int delayMs = 0)
{
    auto context = std::make_shared<MicContext>();
    context->audioPath = path;
    context->delayMs = delayMs;
    return context;
}

// Records the capturer's answers as they are emitted, on the pool threads.
struct Answers
{
    explicit Answers(AudioCapturer &capturer)
    {
        // Qt::DirectConnection runs each lambda on the emitting thread, so answers are recorded
        // without the test running an event loop.
        QObject::connect(&capturer, &AudioCapturer::sigStart, &capturer,
                         [this](bool ok) { events.add(ok ? "start:true" : "start:false"); }, Qt::DirectConnection);
        QObject::connect(&capturer, &AudioCapturer::sigClose, &capturer, [this] { events.add("close"); },
                         Qt::DirectConnection);
    }
    Arrivals<std::string> events;
};

class AudioCapturerTest : public ::testing::Test
{
protected:
    void SetUp() override { VXFFmpegHelper::initEnvironment(AV_LOG_ERROR); }
};

} // namespace

TEST_F(AudioCapturerTest, SendsGainedCopiesAndMetersTheDeviceLevel)
{
    vx::setAudioSetDialogVisibleQuery(&queryDialogVisible);
    dialogVisible = false;
    Arrivals<std::pair<int, int>> meter;
    QObject::connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigVolumeChanged,
                     VXGlobalSignalSlot::getInstance(),
                     [&](uint index, int left, int right) {
                         // Only the meter for this capturer's index (3, as passed to the
                         // constructor) is kept.
                         if (index == 3)
                             meter.add({left, right});
                     },
                     Qt::DirectConnection);

    Receiver receiver;
    {
        AudioCapturer capturer(3, micContext(kSine));
        Answers answers(capturer);
        capturer.insertAudioSender(receiver.stream);
        capturer.insertAudioSender(receiver.stream); // one entry only
        capturer.startWork();
        ASSERT_TRUE(answers.events.waitFor(1));
        ASSERT_EQ(answers.events.values(), std::vector<std::string>{"start:true"});
        ASSERT_TRUE(capturer.isWorking());

        // Five frames give enough sine periods for the level check; fullLevel keeps the largest
        // left level seen before any gain change.
        ASSERT_TRUE(receiver.frames.waitFor(5));
        const std::vector<vx::FramePtr> first = receiver.frames.values();
        double fullLevel = 0;
        for (const vx::FramePtr &frame : first) {
            EXPECT_EQ(frame->type, vx::FrameType::Audio);
            EXPECT_EQ(frame->index, 3u);
            EXPECT_TRUE(frame->ownsSamples);
            EXPECT_TRUE(frame->enabled);
            ASSERT_NE(frame->frame, nullptr);
            fullLevel = std::max(fullLevel, frame->leftLevel);
        }
        // A floor above silence, so the halving check below compares against a real signal.
        EXPECT_GT(fullLevel, 5.0);
        // Two senders of the one receiver reach it once per frame.
        for (std::size_t i = 1; i < first.size(); ++i)
            EXPECT_NE(first[i], first[i - 1]);
        // With the dialog query answering false, no meter values are expected.
        EXPECT_TRUE(meter.values().empty());

        // Halved gain: the frames' levels halve, the meter keeps the
        // device's own level.
        dialogVisible = true;
        // Gain and the enabled flag change together, so the first frame with enabled false also
        // marks when the new settings took effect.
        capturer.setVolume(0.5);
        capturer.setAudioEnabled(false);
        // Clearing before waitUntil discards frames produced under the old settings; the second
        // clear leaves only frames made after the switch.
        receiver.frames.clear();
        ASSERT_TRUE(receiver.frames.waitUntil([](const vx::FramePtr &frame) { return !frame->enabled; }));
        ASSERT_TRUE(meter.waitFor(1));
        receiver.frames.clear();
        ASSERT_TRUE(receiver.frames.waitFor(3));
        for (const vx::FramePtr &frame : receiver.frames.values()) {
            EXPECT_FALSE(frame->enabled);
            EXPECT_NEAR(frame->leftLevel, fullLevel / 2, 1.5);
        }
        // The meter reports the device level before gain, so it stays near the unhalved fullLevel
        // while the frames carry half of it.
        EXPECT_NEAR(meter.values().back().first, fullLevel, 1.5);

        dialogVisible = false;
        capturer.stopWork();
        ASSERT_TRUE(answers.events.waitFor(2));
        EXPECT_EQ(answers.events.values().back(), "close");
        EXPECT_FALSE(capturer.isWorking());
    }
    // Unhooks the global query so later tests do not call into this test's function.
    vx::setAudioSetDialogVisibleQuery(nullptr);
}

TEST_F(AudioCapturerTest, DelayNeedsACaptureObjectAndFailedOpensOnlyClose)
{
    LogCapture log;
    AudioCapturer capturer(1, micContext("lavfi:nosuchsource", 120));
    Answers answers(capturer);
    // Set before any start: the context keeps its 120 ms, as the name says a delay needs a capture
    // object.
    capturer.setAudioDelay(300);
    EXPECT_EQ(capturer.getContext()->delayMs, 120);

    capturer.startWork();
    ASSERT_TRUE(answers.events.waitFor(1));
    EXPECT_EQ(answers.events.values(), std::vector<std::string>{"start:false"});
    EXPECT_EQ(log.count(QtCriticalMsg, "AudioCapturer::open failed"), 1);
    // The open still logs the device line with its default 48000 Hz and 2 channels before failing.
    EXPECT_EQ(log.count(QtInfoMsg, "audio_device:audio=lavfi:nosuchsource, sampleRate:48000, channels:2"), 1);

    capturer.stopWork();
    ASSERT_TRUE(answers.events.waitFor(2));
    EXPECT_EQ(answers.events.values(), (std::vector<std::string>{"start:false", "close"}));
    // After a failed open, stopWork answers close without logging stopInternal.
    EXPECT_EQ(log.count(QtInfoMsg, "stopInternal"), 0);

    // Without a context nothing starts and nothing answers.
    AudioCapturer bare(2, nullptr);
    bare.startWork();
    EXPECT_EQ(log.count(QtInfoMsg, "start failed uninitialization..."), 1);
}

TEST_F(AudioCapturerTest, RepeatedStartsOpenTheNewestObjectOnceAndAnswerEach)
{
    // Repeated five times to catch ordering races between the two starts.
    for (int i = 0; i < 5; ++i) {
        AudioCapturer capturer(4, micContext(kSine));
        Answers answers(capturer);
        capturer.startWork();
        capturer.startWork(); // replaces the first capture object
        ASSERT_TRUE(answers.events.waitFor(2));
        EXPECT_EQ(answers.events.values(), (std::vector<std::string>{"start:true", "start:true"}));
    }
}

TEST_F(AudioCapturerTest, DestroyedWhileOpeningWaitsForTheOpen)
{
    for (int i = 0; i < 3; ++i) {
        AudioCapturer capturer(4, micContext(kSine));
        // The capturer goes out of scope while its open may still be running; the test passes if
        // destruction completes without a crash or hang.
        capturer.startWork();
    }
}

TEST_F(AudioCapturerTest, EventLinesAreThrottledAndCountTheSuppressedOnes)
{
    tavro::test::FakeClock clock;
    // Far past any interval a run before this one may have started.
    clock.advance(10'000'000'000);
    LogCapture log;
    // A source that cannot open makes each start answer quickly and log one event.
    AudioCapturer capturer(7, micContext("lavfi:nosuchsource"));
    Answers answers(capturer);
    const auto eventCounts = [&] {
        std::vector<unsigned long> counts;
        for (const QString &line : log.matching(QtInfoMsg, "AudioCapturer: "))
            counts.push_back(line.section(' ', -1).toULong());
        return counts;
    };
    for (std::size_t opens = 1; opens <= 3; ++opens) {
        capturer.startWork();
        ASSERT_TRUE(answers.events.waitFor(opens));
    }
    const std::vector<unsigned long> firstWindow = eventCounts();
    // Three opens inside one window yield a single line.
    ASSERT_EQ(firstWindow.size(), 1u);

    // Moves past the throttle window, so the next open may log again.
    clock.advance(5000);
    capturer.startWork();
    ASSERT_TRUE(answers.events.waitFor(4));
    const std::vector<unsigned long> both = eventCounts();
    ASSERT_EQ(both.size(), 2u);
    // The two opens left out in between are counted.
    EXPECT_GE(both[1], firstWindow[0] + 3);
}
