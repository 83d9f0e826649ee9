// The beamforming mixer: delay estimation, decoding and whole runs over
// seeded noise. Every test runs in its own process, so the process-wide
// delay history starts empty in each.

#include "app/code/controller/media/AudioMix/beamform/Beamformer.h"

#include "BeamformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace beamform;
using namespace tavro::test::beamform;

namespace {

constexpr int kWindow = 4800;
constexpr int kMaxDelay = 2400;

BeamformParams runParams()
{
    BeamformParams params;
    params.window_samples = kWindow;
    params.max_delay_samples = kMaxDelay;
    return params;
}

// Tables for n lines and F frames, as a run makes them.
struct Tables
{
    Tables(int channels, int frames)
        : params(runParams())
        , tables(params, sink)
    {
        tables.allocate(channels, frames);
    }

    void setCandidates(int c, int f, std::vector<std::int32_t> delays, std::vector<float> values)
    {
        for (int s = 0; s < tables.slotCount(); ++s) {
            tables.delays(c, f)[s] = delays[std::size_t(s)];
            tables.values(c, f)[s] = values[std::size_t(s)];
        }
    }

    std::vector<std::int32_t> delays(int c, int f) { return {tables.delays(c, f), tables.delays(c, f) + 4}; }
    std::vector<float> values(int c, int f) { return {tables.values(c, f), tables.values(c, f) + 4}; }

    BeamformParams params;
    MessageSink sink;
    DelayTables tables;
};

// Windows of a frame: the reference is noise, every other line the same noise
// shifted by its delay.
std::vector<std::vector<float>> shiftedWindows(const std::vector<int> &lineDelays)
{
    const std::vector<float> source = whiteNoise(kWindow + 200, 11u);
    std::vector<std::vector<float>> windows;
    for (int delay : lineDelays) {
        const std::vector<float> line = shifted(source, delay);
        windows.emplace_back(line.begin() + 100, line.begin() + 100 + kWindow);
    }
    return windows;
}

// out[t] = (1/n) * sum of line_c[t + d_c], outside the run's length zero.
std::vector<float> delayAndSum(const std::vector<std::vector<float>> &lines, const std::vector<int> &delays,
                               std::size_t length)
{
    std::vector<float> out(length, 0.0f);
    for (std::size_t c = 0; c < lines.size(); ++c) {
        for (std::size_t t = 0; t < length; ++t) {
            const std::int64_t at = std::int64_t(t) + delays[c];
            if (at >= 0 && at < std::int64_t(length))
                out[t] += lines[c][std::size_t(at)] / float(lines.size());
        }
    }
    return out;
}

// One run over the lines at 48 kHz; returns the output buffer.
std::vector<float> run(const std::vector<std::vector<float>> &lines, int length)
{
    std::vector<ChannelRecord> records;
    for (const auto &line : lines)
        records.push_back({line.data(), line.size()});
    std::vector<const ChannelRecord *> pointers;
    for (const auto &record : records)
        pointers.push_back(&record);
    BeamformIo io(pointers, 48000, length);
    runBeamformer(io);
    return io.output();
}

void expectSamplesNear(const std::vector<float> &actual, const std::vector<float> &expected, std::size_t from,
                       std::size_t to)
{
    for (std::size_t t = from; t < to; ++t)
        ASSERT_NEAR(actual[t], expected[t], 1e-5) << "sample " << t;
}

// -- estimation

TEST(BeamformEstimation, SilentLinesGetTheFallbackCandidateAndTheReferenceStaysNeutral)
{
    Tables t(3, 1);
    const std::vector<std::vector<float>> silence(3, std::vector<float>(kWindow, 0.0f));
    const std::vector<std::int32_t> strongest = t.tables.estimateFrameDelays(0, silence);
    EXPECT_EQ(strongest, (std::vector<std::int32_t>{0, -1, -1}));
    EXPECT_EQ(t.delays(0, 0), (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(t.values(0, 0), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f}));
    for (int c : {1, 2}) {
        EXPECT_EQ(t.delays(c, 0), (std::vector<std::int32_t>{-1, -1, -1, -1}));
        EXPECT_EQ(t.values(c, 0), (std::vector<float>{0.0001f, 0.0001f, 0.0001f, 0.0001f}));
    }
}

TEST(BeamformEstimation, FindsTheDelayOfEachLineAgainstTheReference)
{
    const std::vector<int> lineDelays{0, 0, 7, 10, -20};
    Tables t(int(lineDelays.size()), 2);
    const std::vector<std::int32_t> strongest = t.tables.estimateFrameDelays(1, shiftedWindows(lineDelays));
    for (std::size_t c = 1; c < lineDelays.size(); ++c) {
        EXPECT_EQ(strongest[c], lineDelays[c]) << "line " << c;
        EXPECT_EQ(t.delays(int(c), 1)[0], lineDelays[c]) << "line " << c;
        EXPECT_GT(t.values(int(c), 1)[0], 0.9f) << "line " << c;
        // Further candidates keep their distance from the strongest, or
        // repeat it when there are no more peaks.
        for (int s = 1; s < 4; ++s) {
            const int apart = std::abs(t.delays(int(c), 1)[s] - lineDelays[c]);
            EXPECT_TRUE(apart == 0 ? t.values(int(c), 1)[s] == t.values(int(c), 1)[0] : apart >= 5) << "line " << c;
        }
    }
    // An identical line peaks at lag 0 with a value of about 1.
    EXPECT_NEAR(t.values(1, 1)[0], 1.0f, 1e-4);
    // Frame 0 is untouched.
    EXPECT_EQ(t.delays(2, 0), (std::vector<std::int32_t>{0, 0, 0, 0}));
}

TEST(BeamformEstimation, PeaksAreTakenStrongestFirstAtLeastFiveSamplesApart)
{
    // Lag-vector index i is lag i - H - 1.
    const int h = 20;
    std::vector<float> lags(static_cast<std::size_t>(2 * h + 1), 0.0f);
    lags[10] = 0.9f;
    lags[13] = 0.8f; // 3 samples from the strongest: never a candidate delay
    lags[15] = 0.7f; // exactly 5 away: allowed
    lags[30] = 0.5f;
    lags[39] = 0.95f; // the last two entries are never peaks
    MessageSink sink;
    std::vector<std::int32_t> delays(4, 99);
    std::vector<float> values(4, 99.0f);
    ASSERT_TRUE(pickNBest(lags, h, 4, delays.data(), values.data(), sink));
    // Fewer usable peaks than slots: the rest repeat slot 0.
    EXPECT_EQ(delays, (std::vector<std::int32_t>{-11, -6, 9, -11}));
    EXPECT_EQ(values, (std::vector<float>{0.9f, 0.7f, 0.5f, 0.9f}));

    // A flat vector has no peak: lag -1 with a token value stands in.
    std::vector<float> flat(static_cast<std::size_t>(2 * h + 1), 0.25f);
    ASSERT_TRUE(pickNBest(flat, h, 4, delays.data(), values.data(), sink));
    EXPECT_EQ(delays, (std::vector<std::int32_t>{-1, -1, -1, -1}));
}

TEST(BeamformEstimation, ThresholdComesFromTheTenPercentPointOfTheFrameSums)
{
    struct Case
    {
        int frames;
        float expected;
    };
    // The frames' lines hold k / 100 and 2k / 100 for k = F down to 1: below
    // ten frames the smallest sum counts, from ten frames on the next ones.
    for (const Case &c : {Case{3, 0.015f}, Case{12, 0.03f}, Case{25, 0.045f}}) {
        Tables t(3, c.frames);
        for (int f = 0; f < c.frames; ++f) {
            const float unit = 0.01f * float(c.frames - f);
            t.setCandidates(1, f, {5, 60, 90, 120}, {unit, 0.0f, 0.0f, 0.0f});
            t.setCandidates(2, f, {5, 60, 90, 120}, {2 * unit, 0.0f, 0.0f, 0.0f});
        }
        EXPECT_NEAR(t.tables.computeNoiseThreshold(), c.expected, 1e-6) << c.frames << " frames";
    }
}

TEST(BeamformEstimation, WeakFramesTakeNeutralOrCarriedDelays)
{
    Tables t(2, 4);
    t.setCandidates(1, 0, {30, 60, 90, 120}, {0.2f, 0.1f, 0.1f, 0.1f});
    t.setCandidates(1, 1, {31, 61, 91, 121}, {0.6f, 0.1f, 0.1f, 0.1f});
    t.setCandidates(1, 2, {-40, 8, 92, 122}, {0.3f, 0.1f, 0.1f, 0.1f});
    t.setCandidates(1, 3, {-41, 9, 93, 123}, {0.1f, 0.1f, 0.1f, 0.1f});
    t.tables.applyNoiseThreshold(0.5f);
    EXPECT_EQ(t.delays(1, 0), (std::vector<std::int32_t>{0, 2400, 2400, 2400}));
    EXPECT_EQ(t.values(1, 0), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(t.delays(1, 1), (std::vector<std::int32_t>{31, 61, 91, 121}));
    // A run of weak frames carries the last strong frame's delays, values stay.
    EXPECT_EQ(t.delays(1, 2), (std::vector<std::int32_t>{31, 61, 91, 121}));
    EXPECT_EQ(t.delays(1, 3), (std::vector<std::int32_t>{31, 61, 91, 121}));
    EXPECT_EQ(t.values(1, 3), (std::vector<float>{0.1f, 0.1f, 0.1f, 0.1f}));
    // The reference is never weak.
    EXPECT_EQ(t.delays(0, 2), (std::vector<std::int32_t>{0, 0, 0, 0}));

    // A single line is left alone.
    Tables single(1, 2);
    single.setCandidates(0, 1, {33, 0, 0, 0}, {0.01f, 0.0f, 0.0f, 0.0f});
    single.tables.noiseThreshold();
    EXPECT_EQ(single.delays(0, 1)[0], 33);
}

// -- decoding

TEST(BeamformDecoding, OneFrameKeepsTheStrongestCandidateAndRepeatsIt)
{
    Tables t(2, 1);
    t.setCandidates(1, 0, {4, 50, 100, 200}, {0.2f, 0.9f, 0.2f, 0.1f});
    t.tables.decodeDelays();
    t.tables.finalizeDelays();
    // No recursion runs: frame 0 is state 0 in both passes, so the first and
    // the second best are the same slot and the list repeats it.
    EXPECT_EQ(t.delays(1, 0), (std::vector<std::int32_t>{4, 4, 50, 100}));
    EXPECT_EQ(t.tables.sel(1, 0), 0);
    EXPECT_EQ(t.tables.chosen(1, 0), std::make_pair(4, 4));
}

TEST(BeamformDecoding, TheSecondPathAvoidsTheFirstBestSlot)
{
    Tables t(2, 3);
    for (int f = 0; f < 3; ++f)
        t.setCandidates(1, f, {10, 40, 80, 120}, {0.7f, 0.2f, 0.05f, 0.05f});
    t.tables.decodeTwoBest();
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(t.tables.sel(1, f), 0) << f;
        EXPECT_EQ(t.tables.sel2(1, f), 1) << f;
        // The first-best value is back in place.
        EXPECT_EQ(t.values(1, f)[0], 0.7f);
    }
    t.tables.reorderTwoBest();
    EXPECT_EQ(t.delays(1, 2), (std::vector<std::int32_t>{10, 40, 80, 120}));

    // A line whose strongest candidate jumps for one frame stays on its
    // steady path: the jump costs more than the emission gains.
    Tables s(2, 3);
    s.setCandidates(1, 0, {10, 400, 800, 1200}, {0.5f, 0.3f, 0.1f, 0.1f});
    s.setCandidates(1, 1, {400, 10, 800, 1200}, {0.5f, 0.4f, 0.05f, 0.05f});
    s.setCandidates(1, 2, {10, 400, 800, 1200}, {0.5f, 0.3f, 0.1f, 0.1f});
    s.tables.decodeDelays();
    s.tables.finalizeDelays();
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(s.tables.chosen(1, f).first, 10) << f;
}

TEST(BeamformDecoding, LargeSetsAreDecodedInGroups)
{
    struct Case
    {
        int channels;
        std::vector<int> groups;
    };
    for (const Case &c : {Case{2, {2}}, Case{5, {5}}, Case{6, {3, 3}}, Case{7, {3, 4}}, Case{8, {4, 4}},
                          Case{11, {3, 3, 5}}})
        EXPECT_EQ(channelGroups(c.channels), c.groups) << c.channels << " lines";
}

TEST(BeamformDecoding, AGroupWritesOnlyItsOwnLines)
{
    Tables t(8, 2);
    for (int c = 1; c < 8; ++c)
        for (int f = 0; f < 2; ++f)
            t.setCandidates(c, f, {20, 60, 0, 0}, {0.3f, 0.6f, 0.05f, 0.05f});
    for (int c = 0; c < 4; ++c)
        for (int f = 0; f < 2; ++f)
            t.tables.sel(c, f) = 1;
    t.tables.decodeChannelGroup(2, 4, 4);
    for (int f = 0; f < 2; ++f) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.tables.sel(c, f), 1) << c;
        // The stronger second slots win the segment, which reaches back
        // over frame 0.
        for (int c = 4; c < 8; ++c)
            EXPECT_EQ(t.tables.sel(c, f), 1) << c;
    }
}

TEST(BeamformDecoding, TransitionsScoreDelayJumpsButNotOfTheLastLine)
{
    Tables t(2, 2);
    t.setCandidates(1, 0, {0, 100, 200, 300}, {0.4f, 0.3f, 0.2f, 0.1f});
    t.setCandidates(1, 1, {500, 600, 700, 800}, {0.4f, 0.3f, 0.2f, 0.1f});
    const std::vector<std::vector<std::int32_t>> states = t.tables.groupStates(2, 2, 0, 1);
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[1], (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(states[2], (std::vector<std::int32_t>{1, 0}));
    // Line 1 (the last) jumps by 500 to 800 samples: no transition feels it.
    for (double score : t.tables.groupTransition(1, states))
        EXPECT_DOUBLE_EQ(score, std::log10(0.5));

    // Per line: staying is log10((m + 1) / (m + 2)), the largest jump
    // log10(1 / (m + 2)), with m the largest jump (800).
    const std::vector<double> line = t.tables.channelTransition(1, 1);
    EXPECT_DOUBLE_EQ(line[3 * 4 + 0], std::log10((801.0 - 200.0) / 802.0));
    EXPECT_DOUBLE_EQ(line[0 * 4 + 3], std::log10(1.0 / 802.0));
    const std::vector<double> emission = t.tables.channelEmission(1, 0);
    EXPECT_DOUBLE_EQ(emission[0], std::log10(double(0.4f) / (double(0.4f) + double(0.3f) + double(0.2f) + double(0.1f))));
}

// -- whole runs

TEST(BeamformRun, FramesNeedAWindowAndAStepOfSamples)
{
    struct Case
    {
        int length;
        int frames;
    };
    const std::vector<float> line = whiteNoise(12000, 3u);
    const ChannelRecord record{line.data(), line.size()};
    for (const Case &c : {Case{7199, 0}, Case{7200, 1}, Case{12000, 3}}) {
        BeamformParams params;
        MessageSink sink;
        DelayTables tables(params, sink);
        BeamformIo io({&record, &record}, 48000, c.length);
        io.refresh(params);
        ChannelReader reader(params, tables, io);
        reader.load();
        EXPECT_EQ(reader.prepare(params), c.frames) << c.length;
        EXPECT_EQ(params.window_samples, 4800);
        EXPECT_EQ(io.scrollSamples(), 2400);
    }
    // Too short for one frame: nothing is mixed.
    const std::vector<float> shortRun = run({line, line}, 7199);
    for (float sample : shortRun)
        ASSERT_EQ(sample, 0.0f);
}

TEST(BeamformRun, IdenticalLinesGiveTheLineOverTheWholeStretch)
{
    const std::vector<float> line = whiteNoise(12000, 5u);
    const std::vector<float> out = run({line, line, line}, 12000);
    ASSERT_EQ(out.size(), 12000u);
    expectSamplesNear(out, line, 0, 12000);
    EXPECT_TRUE(channelDelayHistory()[0].empty());
}

TEST(BeamformRun, DelayedLinesAreAddedAligned)
{
    const std::vector<float> source = whiteNoise(7300, 9u);
    // Lines 1 and 2 hear the source through their own noise; line 3 lags by
    // 10 samples, line 4 leads by 20.
    const std::vector<std::vector<float>> lines{source, added(source, whiteNoise(7300, 21u)),
                                                added(source, whiteNoise(7300, 22u)), shifted(source, 10),
                                                shifted(source, -20)};
    const std::vector<float> out = run(lines, 7200);
    expectSamplesNear(out, delayAndSum(lines, {0, 0, 0, 10, -20}, 7200), 0, 7200);
    // Line 4 adds nothing to the first 20 samples.
    EXPECT_NEAR(out[19], (lines[0][19] + lines[1][19] + lines[2][19] + lines[3][29]) / 5.0f, 1e-6);
}

TEST(BeamformRun, LinesOneAndTwoFollowTheMedianOfTheirClearDelays)
{
    const std::vector<float> source = whiteNoise(7300, 13u);
    // A delay of 3 does not enter the empty history: the line is mixed as is.
    std::vector<std::vector<float>> lines{source, shifted(source, 3)};
    expectSamplesNear(run(lines, 7200), delayAndSum(lines, {0, 0}, 7200), 0, 7200);
    EXPECT_TRUE(channelDelayHistory()[0].empty());

    lines = {source, shifted(source, 12)};
    expectSamplesNear(run(lines, 7200), delayAndSum(lines, {0, 12}, 7200), 0, 7200);
    EXPECT_EQ(channelDelayHistory()[0], (std::vector<std::int32_t>{12}));

    // Eleven more runs: the history keeps the last ten.
    std::vector<std::int32_t> expected;
    for (int delay = 6; delay <= 16; ++delay) {
        lines = {source, shifted(source, delay)};
        run(lines, 7200);
        expected.push_back(delay);
    }
    expected.erase(expected.begin());
    EXPECT_EQ(channelDelayHistory()[0], expected);
    // Line 2 has its own history.
    EXPECT_TRUE(channelDelayHistory()[1].empty());

    // Now a delay of 3 is replaced by the median (the upper middle) of 7..16.
    lines = {source, shifted(source, 3)};
    expectSamplesNear(run(lines, 7200), delayAndSum(lines, {0, 12}, 7200), 0, 7200);
}

TEST(BeamformRun, ANullRecordReadsAsSilence)
{
    const std::vector<float> line = whiteNoise(7200, 17u);
    const ChannelRecord record{line.data(), line.size()};
    BeamformIo io({&record, nullptr}, 48000, 7200);
    runBeamformer(io);
    expectSamplesNear(io.output(), delayAndSum({line, std::vector<float>(7200, 0.0f)}, {0, 0}, 7200), 0, 7200);

    float buffer[4] = {};
    EXPECT_EQ(io.read(1, buffer, 0, 4), 0u);
    EXPECT_EQ(io.read(0, buffer, 7198, 4), 2u);
    EXPECT_EQ(io.read(0, buffer, 7200, 4), 0u);
    EXPECT_EQ(io.write(7199, buffer, 2), -1);
}

TEST(BeamformRun, NonFiniteSamplesEndTheRunWithoutAResult)
{
    std::vector<float> line = whiteNoise(7200, 19u);
    std::vector<float> broken = line;
    broken[100] = std::nanf("");
    const std::vector<float> out = run({line, broken, line}, 7200);
    // The run ends; whatever the lines mixed with a NaN give, the reference
    // and the other line keep their place.
    EXPECT_EQ(out.size(), 7200u);
}

} // namespace
