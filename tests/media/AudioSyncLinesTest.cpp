// The synchroniser's line table and its input path, without its threads:
// nothing takes chunks away, so every chunk a frame gives stays queued.

#include "AudioSyncTestSupport.h"
#include "frameworks/qt/tool/WallClock.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

extern "C" {
#include <libswresample/swresample.h>
}

#include <memory>
#include <vector>

using namespace tavro::test::audio;
using tavro::test::FakeClock;
using tavro::test::LogCapture;
using Handler = StreamMultipleAudioSyncHandler;

// Takes a line's queued chunks as the mixer does: their bytes, then their
// frames discarded from the ring and the chunks back in the pool.
struct StreamMultipleAudioSyncHandlerTestAccess
{
    static void takeChunks(Handler &handler, int slot, std::vector<std::uint8_t> &bytes)
    {
        Handler::AudioChunk *chunk = nullptr;
        while (handler.lines_[slot]->dataQueue.tryPop(chunk)) {
            bytes.insert(bytes.end(), chunk->data, chunk->data + chunk->size);
            handler.discardFrame(slot, chunk->ringEpoch, static_cast<std::uint32_t>(chunk->size));
            handler.releaseChunk(chunk);
        }
    }
};

namespace {

// A handler with its lines added and the depths the mixer would set.
std::unique_ptr<Handler> handlerWith(const std::vector<AudioLineType> &types)
{
    auto handler = std::make_unique<Handler>();
    std::uint64_t id = 1;
    for (AudioLineType type : types)
        EXPECT_EQ(handler->addAudioLine(id++, type), 0);
    handler->resetBufferDepth();
    return handler;
}

int feed(Handler &handler, std::uint64_t id, std::int64_t pts, double value = 0.25, int ms = kStepMs)
{
    FrameHandle frame = constantFrame(pts, value, ms);
    return handler.addAudioData(id, frame.get());
}

TEST(AudioSyncLines, RefusesIdZeroADuplicateAndASeventeenthLine)
{
    Handler handler;
    LogCapture log;
    EXPECT_EQ(handler.addAudioLine(0, UsbAudioLine), -1);
    for (std::uint64_t id = 1; id <= 16; ++id)
        ASSERT_EQ(handler.addAudioLine(id * 100, UsbAudioLine), 0);
    EXPECT_EQ(handler.addAudioLine(100, NetworkAudioLine), -1);
    const int linesLogged = log.count(QtDebugMsg, "[mixer] add new line:");
    EXPECT_EQ(handler.addAudioLine(1700, NetworkAudioLine), -1);
    EXPECT_EQ(log.count(QtDebugMsg, "[mixer] add new line:"), linesLogged);
    EXPECT_FALSE(handler.hasAudioLine(1700));
    EXPECT_EQ(handler.getMixerType(), Handler::GeneralMixer);
    for (std::uint64_t id = 1; id <= 16; ++id)
        EXPECT_TRUE(handler.hasAudioLine(id * 100)) << id;

    // A freed slot is taken again; frames of an unknown id are refused.
    handler.delAudioLine(500);
    EXPECT_FALSE(handler.hasAudioLine(500));
    EXPECT_EQ(handler.addAudioLine(1700, UsbAudioLine), 0);
    EXPECT_TRUE(log.matching(QtDebugMsg, "[mixer] add new line:").last().startsWith("[mixer] add new line: 4 "));
    EXPECT_EQ(feed(handler, 0, 1000), -1);
    EXPECT_EQ(feed(handler, 500, 1000), -1);
}

struct DepthCase
{
    std::vector<AudioLineType> lines;
    int usbReady;
    int netReady;
};

TEST(AudioSyncLines, BufferDepthFollowsTheMixOfLines)
{
    const DepthCase cases[] = {
        {{UsbAudioLine}, 1, 1},
        {{NetworkAudioLine}, 1, 1},
        {{UsbAudioLine, UsbAudioLine}, 2, 5},
        {{UsbAudioLine, UsbAudioLine, UsbAudioLine}, 3, 5},
        {{UsbAudioLine, NetworkAudioLine}, 2, 5},
        {{NetworkAudioLine, NetworkAudioLine}, 2, 5},
        {{UsbAudioLine, UsbAudioLine, NetworkAudioLine}, 2, 5},
        {{UsbAudioLine, UsbAudioLine, UsbAudioLine, NetworkAudioLine}, 3, 5},
    };
    for (const DepthCase &c : cases) {
        auto handler = handlerWith(c.lines);
        EXPECT_EQ(handler->getUsbReadyFrameNum(), c.usbReady) << c.lines.size();
        EXPECT_EQ(handler->getNetReadyFrameNum(), c.netReady) << c.lines.size();
    }

    // A change is told once; the same depths again are not.
    Handler handler;
    LogCapture log;
    handler.addAudioLine(1, UsbAudioLine);
    handler.resetBufferDepth();
    handler.addAudioLine(2, UsbAudioLine);
    handler.resetBufferDepth();
    handler.resetBufferDepth();
    const QStringList lines = log.matching(QtInfoMsg, "[DEVICE] Buffer depth reset");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains("| usbSafety: 0 -> 1 (readyFrameNum=2) | netSafety: 0 -> 4")) << lines[1].toStdString();
}

TEST(AudioSyncLines, ANetworkLineAmongOthersSwitchesToTheBeamformingMixerAndBack)
{
    struct Case
    {
        AudioLineType second;
        const char *mode;
    };
    for (const Case &c : {Case{UsbAudioLine, "| mode: Mixed(USB+Network)"},
                          Case{NetworkAudioLine, "| mode: Pure-Network"}}) {
        Handler handler;
        LogCapture log;
        handler.addAudioLine(1, NetworkAudioLine);
        EXPECT_EQ(handler.getMixerType(), Handler::GeneralMixer);
        handler.addAudioLine(2, c.second);
        EXPECT_EQ(handler.getMixerType(), Handler::AiMixer);
        EXPECT_EQ(log.count(QtInfoMsg, c.mode), 1) << c.mode;
        handler.delAudioLine(2);
        EXPECT_EQ(handler.getMixerType(), Handler::GeneralMixer);
        EXPECT_EQ(log.count(QtInfoMsg, "[MIXER] GeneralMixer enabled | reason: single-device"), 1);
    }

    // USB lines alone keep the plain mixer.
    auto usbOnly = handlerWith({UsbAudioLine, UsbAudioLine, UsbAudioLine});
    EXPECT_EQ(usbOnly->getMixerType(), Handler::GeneralMixer);
}

TEST(AudioSyncLines, AnXrunBeforeTheMixerStartsChangesNothing)
{
    auto handler = handlerWith({UsbAudioLine});
    LogCapture log;
    handler->notifyXrun(Underrun);
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_EQ(handler->getResetState(), Handler::RstStateNone);
    // The frames keep coming in.
    EXPECT_EQ(feed(*handler, 1, 1000), 0);
    EXPECT_TRUE(handler->isMixerStarted());
}

TEST(AudioSyncInput, MapsNetworkTimestampsOntoTheWallClock)
{
    FakeClock clock;
    const std::int64_t wall = clock.wallNow();
    auto handler = handlerWith({NetworkAudioLine});
    LogCapture log;

    // Within five seconds of the wall clock: taken as it is.
    FrameHandle near = constantFrame(wall - 4000, 0.25);
    ASSERT_EQ(handler->addAudioData(1, near.get()), 0);
    EXPECT_EQ(near->pts, wall - 4000);
    EXPECT_EQ(log.count(QtInfoMsg, "[NET-PTS-SYNC] NTP synced"), 1);

    // Ten seconds off: shifted by what was measured on arrival, unless an
    // earlier network line already has an offset.
    auto apart = handlerWith({NetworkAudioLine, NetworkAudioLine});
    FrameHandle first = constantFrame(wall - 10000, 0.25);
    ASSERT_EQ(apart->addAudioData(1, first.get()), 0);
    EXPECT_EQ(first->pts, wall);
    clock.advance(500);
    FrameHandle second = constantFrame(wall - 12000, 0.25);
    ASSERT_EQ(apart->addAudioData(2, second.get()), 0);
    EXPECT_EQ(second->pts, wall - 2000);
    EXPECT_EQ(log.count(QtInfoMsg, "[NET-PTS-SYNC] First network line, using arrival-time offset | lineId=0 | "
                                   "offset=10000ms"),
              1);
    EXPECT_EQ(log.count(QtInfoMsg, "[NET-PTS-SYNC] Using reference offset from existing line | lineId=1 | "
                                   "refOffset=10000ms | rawOffset=12500ms | diff=2500ms"),
              1);
    // Later frames of the line keep the offset.
    FrameHandle later = constantFrame(wall - 9980, 0.25);
    ASSERT_EQ(apart->addAudioData(1, later.get()), 0);
    EXPECT_EQ(later->pts, wall + 20);
}

TEST(AudioSyncInput, ANewInputFormatBuildsANewConverter)
{
    auto handler = handlerWith({UsbAudioLine});
    LogCapture log;
    const char *changed = "mixer input avframe parameter changed!";
    struct Format
    {
        AVSampleFormat format;
        int rate;
        std::uint64_t mask;
    };
    std::int64_t pts = 1000;
    int expected = 0;
    for (const Format &f : {Format{AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO},
                            Format{AV_SAMPLE_FMT_S16, 44100, AV_CH_LAYOUT_MONO},
                            Format{AV_SAMPLE_FMT_FLT, 48000, AV_CH_LAYOUT_STEREO}}) {
        for (int i = 0; i < 2; ++i, pts += kStepMs) {
            FrameHandle frame = constantFrame(pts, 0.5, kStepMs, f.format, f.rate, f.mask);
            ASSERT_EQ(handler->addAudioData(1, frame.get()), 0);
        }
        // Once per format, on its first frame.
        EXPECT_EQ(log.count(QtDebugMsg, changed), ++expected) << f.rate;
    }
}

// 32-bit frames come out of a line's chunks exactly as converting them on
// their own gives them: four lines of 20 ms frames over more than a whole
// ring, and 1024-sample frames, whose bytes reach past the ring's end as
// they arrive.
TEST(AudioSyncInput, ChunksHoldEachFrameAsAPlainConversionGivesIt)
{
    struct Case
    {
        std::vector<AudioLineType> types;
        int samples;
    };
    constexpr int kFrames = 130;
    // No period of its own: a byte out of place cannot land on its double.
    const auto noise = [](int line) -> Wave {
        return [line](std::int64_t index, int channel) {
            const std::uint32_t hash = static_cast<std::uint32_t>(index) * 2654435761u
                                       ^ static_cast<std::uint32_t>(channel * 40503 + line * 7919);
            return (hash % 20001) / 10000.0 * 0.9 - 0.9;
        };
    };
    for (const Case &c : {Case{{UsbAudioLine, UsbAudioLine, UsbAudioLine, UsbAudioLine}, 960},
                          Case{{NetworkAudioLine}, 1024}}) {
        auto handler = handlerWith(c.types);
        const int lines = static_cast<int>(c.types.size());
        std::vector<SwrContext *> plain(static_cast<std::size_t>(lines), nullptr);
        std::vector<std::vector<std::uint8_t>> expected(plain.size()), taken(plain.size());
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        for (SwrContext *&swr : plain) {
            ASSERT_EQ(swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, 48000, &stereo, AV_SAMPLE_FMT_S32, 48000,
                                          0, nullptr),
                      0);
            ASSERT_EQ(swr_init(swr), 0);
        }
        // Stamped on the wall clock, so that a network line keeps them.
        const std::int64_t start = vx::wallclock::nowMs();
        std::vector<std::uint8_t> converted(static_cast<std::size_t>(c.samples) * 8);
        for (int i = 0; i < kFrames; ++i) {
            const std::int64_t pts = start + (std::int64_t{i} * c.samples * 1000 + 24000) / 48000;
            for (int line = 0; line < lines; ++line) {
                FrameHandle frame = makeFrame(AV_SAMPLE_FMT_S32, 48000, AV_CH_LAYOUT_STEREO, c.samples,
                                              noise(line), std::int64_t{i} * c.samples, pts);
                frame->time_base = AVRational{1, 1000};
                std::uint8_t *out = converted.data();
                const int samples = swr_convert(plain[std::size_t(line)], &out, c.samples,
                                                const_cast<const std::uint8_t **>(frame->extended_data), c.samples);
                ASSERT_EQ(samples, c.samples);
                expected[std::size_t(line)].insert(expected[std::size_t(line)].end(), converted.begin(),
                                                   converted.begin() + samples * 8);
                ASSERT_EQ(handler->addAudioData(std::uint64_t(line) + 1, frame.get()), 0);
                StreamMultipleAudioSyncHandlerTestAccess::takeChunks(*handler, line, taken[std::size_t(line)]);
            }
        }
        for (int line = 0; line < lines; ++line) {
            const std::vector<std::uint8_t> &got = taken[std::size_t(line)];
            const std::vector<std::uint8_t> &want = expected[std::size_t(line)];
            // Every whole chunk of the stream was cut.
            ASSERT_EQ(got.size(), want.size() / kStepBytes * kStepBytes) << c.samples << " line " << line;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << c.samples << " line " << line;
        }
        for (SwrContext *&swr : plain)
            swr_free(&swr);
    }
}

struct JumpCase
{
    AudioLineType type;
    std::int64_t jump;
    bool resets;
};

TEST(AudioSyncInput, AFrameFarAheadResetsTheLineAtTheNextFrame)
{
    FakeClock clock;
    const JumpCase cases[] = {
        {UsbAudioLine, 390, false},
        {UsbAudioLine, 450, true},
        {NetworkAudioLine, 450, false},
        {NetworkAudioLine, 650, true},
    };
    for (const JumpCase &c : cases) {
        auto handler = handlerWith({c.type});
        LogCapture log;
        const std::int64_t start = clock.wallNow() - 1000;
        ASSERT_EQ(feed(*handler, 1, start), 0);
        const std::int64_t ahead = start + kStepMs + c.jump;
        ASSERT_EQ(feed(*handler, 1, ahead), 0);
        EXPECT_EQ(log.count(QtWarningMsg, "Invalid audio PTS"), 0);
        ASSERT_EQ(feed(*handler, 1, ahead + kStepMs), 0);
        EXPECT_EQ(log.count(QtWarningMsg, "Invalid audio PTS"), c.resets ? 1 : 0) << c.type << " " << c.jump;
        // A reset line anchors again on the frame that reset it.
        EXPECT_EQ(log.count(QtInfoMsg, "[REANCHOR] lineId=0"), c.resets ? 2 : 1);
        if (c.resets) {
            EXPECT_EQ(handler->getLinePts(0), ahead + 2 * kStepMs);
        }
    }
}

TEST(AudioSyncInput, AFrameFarBackReanchorsTheLineOnThatFrame)
{
    struct Case
    {
        std::int64_t back;
        bool reanchors;
    };
    for (const Case &c : {Case{100, false}, Case{450, true}}) {
        auto handler = handlerWith({UsbAudioLine, UsbAudioLine});
        LogCapture log;
        std::int64_t pts = 10000;
        for (int i = 0; i < 3; ++i, pts += kStepMs)
            ASSERT_EQ(feed(*handler, 1, pts), 0);
        const std::int64_t back = pts - c.back;
        ASSERT_EQ(feed(*handler, 1, back), 0);
        EXPECT_EQ(log.count(QtWarningMsg, "PTS discontinuity detected! lineId: 0"), 1);
        EXPECT_EQ(log.count(QtWarningMsg, "PTS severe discontinuity"), c.reanchors ? 1 : 0);
        EXPECT_EQ(log.count(QtInfoMsg, "[REANCHOR] lineId=0"), c.reanchors ? 2 : 1);
        // The line carries on from where it was put, without a reset later.
        const std::int64_t linePts = handler->getLinePts(0);
        for (int i = 1; i <= 3; ++i)
            ASSERT_EQ(feed(*handler, 1, back + i * kStepMs), 0);
        EXPECT_EQ(handler->getLinePts(0), linePts + 3 * kStepMs);
        EXPECT_EQ(log.count(QtWarningMsg, "Invalid audio PTS"), 0);
    }
}

TEST(AudioSyncInput, ANetworkLineThatResumesAfterAGapGetsSilence)
{
    FakeClock clock;
    struct Case
    {
        std::int64_t gap;
        int silent;
    };
    for (const Case &c : {Case{60, 0}, Case{100, 4}, Case{2000, 30}}) {
        auto handler = handlerWith({NetworkAudioLine});
        LogCapture log;
        const std::int64_t start = clock.wallNow() - 3000;
        ASSERT_EQ(feed(*handler, 1, start), 0);
        ASSERT_EQ(feed(*handler, 1, start + kStepMs + c.gap), 0);
        EXPECT_EQ(handler->queuedChunks(0), static_cast<std::size_t>(2 + c.silent)) << c.gap;
        EXPECT_EQ(handler->getLinePts(0), start + (2 + c.silent) * kStepMs);
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CL_SILENT_INSERT] lineId=0 | type=NET | delta=%1ms | "
                                                      "threshold=60ms | inserted=%2")
                                           .arg(c.gap)
                                           .arg(c.silent)),
                  c.silent > 0 ? 1 : 0);
        EXPECT_EQ(handler->ringUsedBytes(0), (2u + c.silent) * kStepBytes);
    }
}

TEST(AudioSyncInput, ALineBehindTheRunningMixerSnapsForward)
{
    for (const int lag : {20, 21}) {
        auto handler = handlerWith({UsbAudioLine, UsbAudioLine});
        LogCapture log;
        // The second line is anchored first, then the first one starts the
        // timeline `lag` ms ahead of where the second stands.
        ASSERT_EQ(feed(*handler, 2, 1000), 0);
        ASSERT_EQ(feed(*handler, 1, 1000 + lag - 20), 0);
        ASSERT_EQ(feed(*handler, 1, 1000 + lag), 0);
        ASSERT_TRUE(handler->isMixerStarted());
        ASSERT_EQ(handler->getMixerPts(), 1020 + lag);
        ASSERT_EQ(feed(*handler, 2, 1020), 0);
        const bool snapped = lag > 20;
        EXPECT_EQ(log.count(QtInfoMsg, "[FIX_LINEPTS_CATCH_UP] lineId=1 | lag=21ms | linePts=1020 | mixerPts=1041"),
                  snapped ? 1 : 0);
        EXPECT_EQ(handler->getLinePts(1), snapped ? 1041 + kStepMs : 1040);
    }
}

TEST(AudioSyncInput, NoLineHoldsMoreThanTwiceItsDepthBeforeTheMixerStarts)
{
    struct Case
    {
        std::vector<AudioLineType> lines;
        int frameMs;
        std::size_t kept;
        bool trimmed;
    };
    for (const Case &c : {Case{{UsbAudioLine}, 100, 1, true}, Case{{UsbAudioLine, UsbAudioLine}, 120, 2, true},
                          Case{{UsbAudioLine, UsbAudioLine}, 80, 4, false}}) {
        auto handler = handlerWith(c.lines);
        LogCapture log;
        ASSERT_EQ(feed(*handler, 1, 1000, 0.25, c.frameMs), 0);
        EXPECT_EQ(handler->queuedChunks(0), c.kept) << c.frameMs;
        // The trimmed chunks' frames left the ring with them.
        EXPECT_EQ(handler->ringUsedBytes(0), c.kept * kStepBytes);
        EXPECT_EQ(handler->freeChunks() + c.kept, handler->chunkPoolSize());
        EXPECT_EQ(log.count(QtWarningMsg, "[STARTUP_TRIM]"), c.trimmed ? 1 : 0);
        // The newest chunk stays: the timeline starts after it.
        EXPECT_TRUE(handler->isMixerStarted());
        EXPECT_EQ(handler->getMixerPts(), 1000 + c.frameMs);
    }
}

// Once the timeline runs, every chunk that finds its queue deeper than the
// output needs asks for a step: a playing output needs two chunks more than
// one that still fills up or is not there at all. No mixer thread takes the
// requests here, so each stays queued.
TEST(AudioSyncInput, ChunksPastTheDepthTheOutputNeedsAskForSteps)
{
    enum class Output { None, Filling, Playing };
    constexpr int kFrames = 6;
    for (const Output output : {Output::None, Output::Filling, Output::Playing}) {
        auto handler = handlerWith({UsbAudioLine});
        if (output != Output::None)
            handler->setOutputBufferingFn([output] { return output == Output::Filling; });
        const int ready = handler->getUsbReadyFrameNum();
        for (int i = 0; i < kFrames; ++i)
            ASSERT_EQ(feed(*handler, 1, 1000 + i * kStepMs), 0);
        const int depth = ready + (output == Output::Playing ? 2 : 0);
        // The timeline's start asks for the first step.
        EXPECT_EQ(handler->pendingRequests(), static_cast<std::size_t>(1 + kFrames - depth))
            << static_cast<int>(output);
    }
}

TEST(AudioSyncInput, AUsbLineFeedsItsCompensatorWhoseCorrectionShortensTheSteps)
{
    LogCapture log;
    auto handler = handlerWith({UsbAudioLine});
    // The device stamps every frame 10 ms behind where the line expects it.
    std::int64_t pts = 1000;
    ASSERT_EQ(feed(*handler, 7, pts), -1);
    ASSERT_EQ(feed(*handler, 1, pts), 0);
    pts += kStepMs - 10;
    int frames = 0;
    while (log.count(QtInfoMsg, "action=COMPENSATE") == 0 && frames < 200) {
        ASSERT_EQ(feed(*handler, 1, pts), 0);
        pts += kStepMs;
        ++frames;
    }
    ASSERT_EQ(log.count(QtInfoMsg, "action=COMPENSATE"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[SRC_HB][mixer:L1:USB] created"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, " swr=ok feeds=1 "), 1);
    const QString action = log.matching(QtInfoMsg, "action=COMPENSATE").first();
    EXPECT_TRUE(action.endsWith("comp=-144")) << action.toStdString();

    // A slowed converter gives 19 ms of timeline per chunk.
    for (int i = 0; i < 10; ++i, pts += kStepMs) {
        const std::int64_t before = handler->getLinePts(0);
        ASSERT_EQ(feed(*handler, 1, pts), 0);
        const std::int64_t step = handler->getLinePts(0) - before;
        EXPECT_EQ(step % 19, 0) << step;
        EXPECT_FALSE(step > 0 && step % 20 == 0) << step;
    }
}

} // namespace
