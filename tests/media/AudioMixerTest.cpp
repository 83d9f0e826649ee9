/*
 * Tests the audio mixer through its public calls and through the log lines it writes. Receivers
 * are created per index and line type, and the test thread sends frames into them. The mixer's
 * worker is then followed by waiting for its log output, since the test cannot look inside the
 * worker. Many tests end a batch with a frame whose timestamp jumps far ahead, so that its jump
 * log proves every earlier frame was handled. mixOutput is called directly to check the output
 * side: gain, the xrun mark, fan-out to senders and the player's buffer.
 */
#include "app/code/controller/media/VXAudioMixer.h"

#include "MonitorTestSupport.h"
#include "app/code/controller/media/VXQaudioOutput.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "frameworks/qt/tool/WallClock.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace tavro::test::audio;
using tavro::test::FakeClock;
using tavro::test::LogCapture;

namespace {

using Receiver = VXAudioMixer::Receiver;

class AudioMixerTest : public ::testing::Test
{
protected:
    // Every test starts from withoutSoundServer() and a newly built mixer, so no receiver,
    // watermark or volume carries over from another test.
    void SetUp() override
    {
        withoutSoundServer();
        // No volume is set: a new mixer puts its mix out at full level.
        mixer = std::make_unique<VXAudioMixer>();
    }

    // Runs even when a test never started work, so stopping an idle mixer must be harmless.
    void TearDown() override { mixer->stopWork(); }

    // A consumer of the mixer's output that nobody drains.
    std::shared_ptr<Receiver> insertSink()
    {
        // The test keeps the only owning pointer and the mixer gets just a handle, so resetting
        // the returned pointer leaves the mixer holding a dead entry, as PutsOutGainedFrames
        // relies on.
        auto sink = std::make_shared<Receiver>();
        mixer->insertAudioSender(vx::FrameSenderHandle(sink));
        return sink;
    }

    static void send(const vx::FrameSenderHandle &receiver, const vx::FramePtr &frame)
    {
        // A handle whose receiver is gone makes the assertion fail; in a void helper a fatal gtest
        // assertion returns from the helper only, not from the test.
        const auto stream = receiver.lock();
        ASSERT_TRUE(stream);
        stream->send(frame);
    }

    // Declared before the mixer, so it is built first and destroyed last, and it catches lines
    // logged while the mixer is constructed and destroyed.
    LogCapture logs;
    std::unique_ptr<VXAudioMixer> mixer;
};

TEST_F(AudioMixerTest, ReceiversSizeTheMonitorBufferByTheLinesMixed)
{
    QSignalSpy changed(mixer.get(), &VXAudioMixer::sigAudioLinesChanged);
    const vx::FrameSenderHandle usb = mixer->createAudioReceiver(1, UsbAudioLine);
    mixer->createAudioReceiver(2, NetworkAudioLine);
    // One signal per new receiver; a reused index below adds none.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(mixer->player()->bufferFrames(), 10u);
    EXPECT_EQ(mixer->player()->watermarkDepth(), 3u);
    // Two lines, one of them network, give these sizes; deleting the network line below shrinks
    // them to 7 frames and a watermark of 2.
    EXPECT_EQ(logs.count(QtInfoMsg, "PullBuffer resized to 10 frames (hasNetwork: true , totalDevices: 2 )"), 1);

    // The same index again: the same receiver, nothing else changes.
    const vx::FrameSenderHandle again = mixer->createAudioReceiver(1, NetworkAudioLine);
    // The line type passed a second time is ignored, and the receiver created as USB is handed
    // back.
    EXPECT_EQ(again.lock(), usb.lock());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(logs.count(QtInfoMsg, "Receiver already exists for index: 1"), 1);
    EXPECT_EQ(mixer->getAudioReceiver(1).lock(), usb.lock());
    // An index that was never created gives an empty handle rather than failing.
    EXPECT_FALSE(mixer->getAudioReceiver(7).lock());

    mixer->deleteAudioReceiver(2);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(mixer->player()->bufferFrames(), 7u);
    EXPECT_EQ(mixer->player()->watermarkDepth(), 2u);
    EXPECT_FALSE(mixer->getAudioReceiver(2).lock());
    // An index without a receiver still announces the change.
    mixer->deleteAudioReceiver(2);
    EXPECT_EQ(changed.count(), 4);

    // The registry knows no device here: an empty key per USB line.
    EXPECT_EQ(mixer->getUsbAudioDeviceKeys(), std::vector<QString>{QString()});
    mixer->logActiveAudioSources(QStringLiteral("test"));
    // The header gives the tag passed in and the number of lines left, then one line per source
    // with its index, type and device key.
    EXPECT_EQ(logs.count(QtInfoMsg, "[REC_AUDIO_SRC] test | active audio line(s): 1"), 1);
    EXPECT_EQ(logs.count(QtInfoMsg, "[REC_AUDIO_SRC]   index= 1 | type= USB | deviceKey="), 1);
}

TEST_F(AudioMixerTest, LogsInputTimestampJumpsAndDisorderPerLine)
{
    // Each case is a delta from a previous timestamp of 100000, together with the log tag it
    // should produce, or none.
    struct Case
    {
        std::int64_t delta;
        const char *tag;
    };
    // From these cases, a step above 100 ms logs a jump, a step from 61 to 100 ms or a backwards
    // step logs disorder, and a step from 0 to 60 ms logs nothing.
    const Case cases[] = {{101, "[STREAM_PTS_JUMP]"}, {100, "[OOO-MIXIN]"}, {61, "[OOO-MIXIN]"},
                          {-1, "[OOO-MIXIN]"},        {60, nullptr},         {0, nullptr},
                          {20, nullptr}};
    mixer->startWork();
    unsigned index = 10;
    for (const Case &c : cases) {
        // A fresh index for each case means the line's previous timestamp is always the 100000
        // sent first, never a value left over from an earlier case.
        const vx::FrameSenderHandle receiver = mixer->createAudioReceiver(++index);
        const std::int64_t second = 100000 + c.delta;
        // A jump after the case's frame marks that the mixer got there.
        const std::int64_t marker = second + 1000;
        for (const std::int64_t pts : {std::int64_t{100000}, second, marker})
            send(receiver, mixFrame(pts));
        const QString line = QStringLiteral("index=%1 | pts=%2").arg(index);
        // Only after the marker's line appears can the absence of a log for the case's frame be
        // trusted.
        ASSERT_TRUE(logs.waitFor(QStringLiteral("[STREAM_PTS_JUMP] ") + line.arg(marker), 1, 10000));
        const QStringList seen = logs.matching(QtInfoMsg, line.arg(second));
        if (c.tag) {
            ASSERT_EQ(seen.size(), 1) << c.delta;
            EXPECT_TRUE(seen[0].startsWith(c.tag)) << c.delta;
            EXPECT_TRUE(seen[0].contains(QStringLiteral("| prev=100000 | delta=%1ms").arg(c.delta)));
            if (seen[0].startsWith("[OOO-MIXIN]")) {
                // Disorder lines also state the expected 20 ms step, which jump lines do not
                // carry.
                EXPECT_TRUE(seen[0].contains("expect=20ms"));
            }
        } else {
            EXPECT_TRUE(seen.isEmpty()) << c.delta;
        }
    }
}

TEST_F(AudioMixerTest, NotesALineThatResumesAfterFiveSilentSeconds)
{
    // The mixer's idea of time follows this fake clock, so the silence is measured as exactly the
    // amount advanced.
    FakeClock clock;
    mixer->startWork();
    const vx::FrameSenderHandle receiver = mixer->createAudioReceiver(3);
    // Each step ends with a frame that jumps, whose log shows that the
    // mixer has handled every frame before the clock moves on.
    const auto step = [&](std::initializer_list<std::int64_t> pts) {
        for (const std::int64_t p : pts)
            send(receiver, mixFrame(p));
        return logs.waitFor(QStringLiteral("[STREAM_PTS_JUMP] index=3 | pts=%1").arg(*std::rbegin(pts)), 1, 10000);
    };
    ASSERT_TRUE(step({1000, 1200}));
    // 5000 ms are not yet a resumption.
    clock.advance(5000);
    ASSERT_TRUE(step({1400, 1600}));
    clock.advance(5001);
    send(receiver, mixFrame(1800));
    ASSERT_TRUE(logs.waitFor("[CHAIN] audio line data resume", 1, 10000));
    const QStringList resumed = logs.matching(QtInfoMsg, "[CHAIN] audio line data resume");
    ASSERT_EQ(resumed.size(), 1);
    // silentMs is the time the clock moved since the previous frame, and pts is the frame that
    // ended the silence.
    EXPECT_TRUE(resumed[0].contains("| index: 3 | silentMs: 5001 | pts: 1800")) << resumed[0].toStdString();
}

TEST_F(AudioMixerTest, FramesOfADisabledSourceAreMixedAsSilence)
{
    mixer->startWork();
    const vx::FrameSenderHandle receiver = mixer->createAudioReceiver(4);
    // A half-scale sine; the peak check before sending proves the later zero comes from the mixer.
    vx::FramePtr muted = mixFrame(1000, sine(450, 48000, 0.5));
    muted->enabled = false;
    ASSERT_GT(peak(muted->frame), 0.4);
    send(receiver, muted);
    ASSERT_TRUE(logs.waitFor("[CHAIN] audio line data start | index: 4", 1, 10000));
    // The mixer silences the samples of the very frame object the test still holds, not a copy.
    EXPECT_EQ(peak(muted->frame), 0.0);
}

TEST_F(AudioMixerTest, StopsPromptlyWhileWaitingAndBuildsANewStageOnRestart)
{
    // Logs accumulate over both runs, so waiting for `run` init lines proves the second start
    // built its own resampler.
    for (int run = 1; run <= 2; ++run) {
        mixer->startWork();
        EXPECT_TRUE(mixer->isWorking());
        ASSERT_TRUE(logs.waitFor("[SRC_DIAG] outputResampler Initialize ret= 0", run, 10000));
        if (run == 1)
            mixer->createAudioReceiver(5);
        const auto started = std::chrono::steady_clock::now();
        mixer->stopWork();
        // Stopping has to interrupt a worker that is waiting for input instead of letting it run
        // out its wait.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_FALSE(mixer->isWorking());
    }
    // A second start while running is ignored.
    mixer->startWork();
    mixer->startWork();
    // Counting one warning shows that only the second of the two starts was refused.
    EXPECT_EQ(logs.count(QtWarningMsg, "startWork ignored"), 1);
}

TEST_F(AudioMixerTest, PutsOutGainedFramesWithTheXrunMarkToLiveSenders)
{
    // Two senders are registered and the second is released at once, leaving one live consumer and
    // one dead entry.
    const auto sink = insertSink();
    auto gone = insertSink();
    gone.reset();
    // Turning audio off only clears the enabled flag on output frames; samples are still delivered
    // at full gain, as the 0.5 peak below shows.
    mixer->setAudioEnabled(false);

    FrameHandle mixed = makeFrame(AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO, kMixSamples,
                                  sine(450, 48000, 0.5), 0, 5000);
    mixed->time_base = AVRational{1, 1000};
    // A non-null opaque marks this frame as following an xrun; mixOutput moves the mark into the
    // output frame's xrun flag and clears opaque.
    mixed->opaque = reinterpret_cast<void *>(1);
    // On success the return value is the byte size of one mix frame.
    EXPECT_EQ(mixer->mixOutput(mixed.get()), kMixFrameBytes);
    EXPECT_EQ(mixed->opaque, nullptr);

    ASSERT_EQ(sink->size(), 1u);
    const vx::FramePtr out = sink->front();
    EXPECT_TRUE(out->xrun);
    EXPECT_FALSE(out->enabled);
    EXPECT_EQ(out->pts, 5000);
    EXPECT_EQ(out->index, 0u);
    EXPECT_EQ(out->type, vx::FrameType::Audio);
    EXPECT_TRUE(out->ownsSamples);
    // A half-scale sine gives a left level near 50.
    EXPECT_NEAR(out->leftLevel, 50.0, 1.0);
    EXPECT_EQ(out->frame->nb_samples, kMixSamples);
    EXPECT_EQ(out->frame->format, AV_SAMPLE_FMT_S32);
    EXPECT_NEAR(peak(out->frame), 0.5, 1e-3);
    // The dead consumer was passed over and keeps its place.
    EXPECT_EQ(mixer->audioSenderCount(), 2u);
    // Besides the senders, each accepted frame is queued in the player.
    EXPECT_EQ(mixer->player()->bufferedFrames(), 1u);

    // The next frame has no mark; a half volume halves it.
    mixer->setOutputVolume(0.5);
    FrameHandle next = makeFrame(AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO, kMixSamples,
                                 sine(450, 48000, 0.5), kMixSamples, 5020);
    mixer->mixOutput(next.get());
    ASSERT_EQ(sink->size(), 2u);
    EXPECT_FALSE(sink->back()->xrun);
    EXPECT_NEAR(peak(sink->back()->frame), 0.25, 1e-3);

    // A frame the gain stage cannot take gives nothing to anyone.
    FrameHandle foreign = makeFrame(AV_SAMPLE_FMT_S16, 48000, AV_CH_LAYOUT_STEREO, kMixSamples, silence(), 0, 5040);
    // An S16 frame is refused with 0 and a critical log, and no sender gets a frame.
    EXPECT_EQ(mixer->mixOutput(foreign.get()), 0);
    EXPECT_EQ(logs.count(QtCriticalMsg, "processedFrame == nullptr"), 1);
    EXPECT_EQ(sink->size(), 2u);
}

TEST_F(AudioMixerTest, OutputTimestampsOutsideOneAndAHalfFramesAreLogged)
{
    const auto sink = insertSink();
    struct Step
    {
        std::int64_t pts;
        bool logged;
    };
    // Steps of 20 and 30 ms pass, 31 ms is logged, and the backwards step to 1070 is logged too,
    // because it is measured from 1081.
    const Step steps[] = {{1000, false}, {1020, false}, {1050, false}, {1081, true}, {1070, true}};
    for (const Step &s : steps) {
        FrameHandle mixed = makeFrame(AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO, kMixSamples, silence(), 0, s.pts);
        mixer->mixOutput(mixed.get());
        EXPECT_EQ(logs.count(QtInfoMsg, QStringLiteral("[OOO-MIXOUT] pts=%1 |").arg(s.pts)), s.logged ? 1 : 0)
            << s.pts;
    }
    // The limit is one and a half 20 ms frames, 30 ms, and only a step greater than that is
    // logged.
    EXPECT_EQ(logs.count(QtInfoMsg, "[OOO-MIXOUT] pts=1081 | prev=1050 | delta=31ms | expect=20ms"), 1);
    // Logging never drops a frame: all five reach the sink.
    EXPECT_EQ(sink->size(), 5u);
}

TEST_F(AudioMixerTest, FeedsTheCompensatorTheWatermarkPlusOneAndRecordsSinkLatency)
{
    FakeClock clock;
    LatencyTracker::getInstance().setEnabled(true);
    // A single network line gives the starting watermark, and one increase takes it to 4.
    mixer->createAudioReceiver(6, NetworkAudioLine);
    mixer->player()->increaseWatermark();
    ASSERT_EQ(mixer->player()->watermarkDepth(), 4u);
    mixer->startWork();
    ASSERT_TRUE(logs.waitFor("[SRC_DIAG] outputResampler Initialize ret= 0", 1, 10000));

    FrameHandle mixed = makeFrame(AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO, kMixSamples, silence(), 0, 7000);
    EXPECT_EQ(mixer->mixOutput(mixed.get()), kMixFrameBytes);
    EXPECT_EQ(logs.count(QtInfoMsg, "[SRC_DIAG] mixOut callback reached feedBufferDepth site | hasCompensator= true"),
              1);
    // The compensator's target is the watermark plus one frame: 4 + 1 = 5, while 1 frame is
    // buffered.
    EXPECT_EQ(logs.count(QtInfoMsg, "[SRC_DEPTH] currentDepth= 1 targetDepth= 5 watermarkFrames= 4"), 1);

    // One frame of 20 ms was buffered when the sample was taken.
    const qint64 recordedAt = clock.wallNow();
    clock.advance(1000);
    const LatencyAudioStats stats = LatencyTracker::getInstance().takeAudioSinkStats();
    EXPECT_TRUE(stats.valid);
    // One sample over the 1000 ms advanced gives a rate of 1.0 per second.
    EXPECT_DOUBLE_EQ(stats.samplesPerSec, 1.0);
    // mixMs is the wall time at recording minus the frame's pts, since pts here is in wall-clock
    // milliseconds.
    EXPECT_DOUBLE_EQ(stats.mixMs, double(recordedAt - 7000));
    EXPECT_DOUBLE_EQ(stats.sinkMs, 20.0);
}

TEST_F(AudioMixerTest, AnUnderrunResetsTheSynchroniserBeforeTheMonitorAndAnOverrunOnlyTheMonitor)
{
    mixer->startWork();
    const vx::FrameSenderHandle receiver = mixer->createAudioReceiver(8);
    // The synchroniser takes xruns only once a line has started its
    // timeline.
    // Frames that arrive while it resets for the new line are dropped: the
    // line is fed until it has started.
    const std::int64_t now = vx::wallclock::nowMs();
    // Frames carry wall-clock timestamps 20 ms apart, and each is followed by a short poll for the
    // init line; the limit of 500 sends ends the loop if init never comes.
    for (int i = 0; i < 500 && !logs.waitFor("[PULL_MODE] Mixer stream init", 1, 5); ++i)
        send(receiver, mixFrame(now + 20 * i));
    ASSERT_TRUE(logs.waitFor("[PULL_MODE] Mixer stream init", 1, 10000));
    // Gives the position of the first captured entry that contains the text, or -1, so that log
    // order can be compared.
    const auto position = [&](const QString &text) {
        const auto entries = logs.entries();
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].text.contains(text))
                return i;
        return qsizetype(-1);
    };

    mixer->handleXrun(Underrun);
    const qsizetype synchroniser = position("[XRUN] UNDERRUN Reset");
    const qsizetype watermark = position("[VXQaudioOutput] Watermark increased: 2 -> 3");
    const qsizetype rearm = position("[VXQaudioOutput] stopAndReset | watermark: 3 frames");
    ASSERT_GE(synchroniser, 0);
    // On underrun the synchroniser reset comes first, then the watermark rises from 2 to 3, then
    // the player restarts with the new watermark.
    EXPECT_GT(watermark, synchroniser);
    EXPECT_GT(rearm, watermark);
    EXPECT_EQ(logs.count(QtInfoMsg, "[XRUN-CONSERVE] UNDERRUN: input queues KEPT (ptsTooLate will drop stale), "
                                    "lines: 1"),
              1);

    // Clearing the log makes the counts below apply to the overrun alone.
    logs.clear();
    mixer->handleXrun(Overrun);
    EXPECT_EQ(logs.count(QtInfoMsg, "[XRUN] OVERRUN (isolated): player buffer reset only"), 1);
    EXPECT_EQ(logs.count(QtInfoMsg, "stopAndReset | watermark: 3 frames"), 1);
    EXPECT_EQ(logs.count(QtInfoMsg, "OVERRUN Reset"), 0);
    // An overrun restarts the player but keeps the watermark that the underrun raised.
    EXPECT_EQ(mixer->player()->watermarkDepth(), 3u);
}

} // namespace
