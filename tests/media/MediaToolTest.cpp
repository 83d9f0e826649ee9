/*
 * Tests the media tool functions: channel levels in percent and in decibels for interleaved stereo
 * frames of several sample formats, and the refusal that either measure logs for other formats. It
 * also tests CloneFrame, which deep-copies the picture or the samples. The copy keeps pts, enabled
 * and the levels, while its index is 0 and it is neither pooled nor an xrun. A LentPool empties a
 * camera pool, so that the test can see that a pooled frame goes back only when the source frame
 * is released, not when the copy is made or destroyed.
 */
#include "app/code/controller/media/VXMediaTool.h"

#include "MediaTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using tavro::test::LogCapture;
using tavro::test::media::LentPool;

namespace {

// A stereo frame of the format holding the interleaved values, owned by the
// returned vx::Frame.
vx::FramePtr audioFrame(AVSampleFormat format, const std::vector<double> &values)
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Audio);
    AVFrame *av = av_frame_alloc();
    av->format = format;
    // Two values make one stereo pair: four values give two samples per channel.
    av->nb_samples = static_cast<int>(values.size() / 2);
    av->sample_rate = 48000;
    av_channel_layout_default(&av->ch_layout, 2);
    frame->frame = av;
    frame->ownsSamples = true;
    // Room for at least one pair, so a frame without samples still has a
    // buffer to point at.
    const int pairs = std::max(av->nb_samples, 1);
    // Interleaved samples with alignment 1, so all values lie one after another in data[0]; if the
    // allocation fails, nullptr is returned.
    if (av_samples_alloc(av->data, av->linesize, 2, pairs, format, 1) < 0)
        return nullptr;
    for (std::size_t i = 0; i < values.size(); ++i) {
        switch (format) {
        case AV_SAMPLE_FMT_S16:
            reinterpret_cast<std::int16_t *>(av->data[0])[i] = static_cast<std::int16_t>(values[i]);
            break;
        case AV_SAMPLE_FMT_S32:
            // The value is converted exactly; -2147483648.0 fits in int32.
            reinterpret_cast<std::int32_t *>(av->data[0])[i] = static_cast<std::int32_t>(values[i]);
            break;
        case AV_SAMPLE_FMT_FLT:
            reinterpret_cast<float *>(av->data[0])[i] = static_cast<float>(values[i]);
            break;
        default:
            // Refused formats: the content does not matter.
            break;
        }
    }
    return frame;
}

TEST(MediaTool, ChannelLevels)
{
    struct Row
    {
        std::string name;
        AVSampleFormat format;
        std::vector<double> samples;
        // Percent of full scale per channel, left then right, as CalculateLinerVolume returns it.
        std::pair<int, int> percent;
        // Empty: refused by CalculateVolume.
        std::optional<std::pair<float, float>> decibels;
    };
    // The expected decibels equal 20·log10 of the channel peak in 16-bit steps: 16384 gives 84.29
    // and 32767 gives 90.31, a one-step peak gives 0, and s32 values count at 16-bit scale, so -7
    // gives 0. Percents are not clamped: float 1.5 gives 150.
    const Row rows[] = {
        {"s16 half and full scale", AV_SAMPLE_FMT_S16, {16384, 32767, -100, 5}, {50, 100}, {{84.29f, 90.31f}}},
        {"s16 silence", AV_SAMPLE_FMT_S16, {0, 0, 0, 0}, {0, 0}, {{0.0f, 0.0f}}},
        {"s16 peak of one step", AV_SAMPLE_FMT_S16, {1, -1, 0, 1}, {0, 0}, {{0.0f, 0.0f}}},
        {"s16 most negative", AV_SAMPLE_FMT_S16, {-32768, 0}, {100, 0}, {{90.31f, 0.0f}}},
        {"s16 without samples", AV_SAMPLE_FMT_S16, {}, {0, 0}, {{0.0f, 0.0f}}},
        {"s32 full and half scale", AV_SAMPLE_FMT_S32, {2147483647, 1073741824}, {100, 50}, {{90.31f, 84.29f}}},
        {"s32 most negative", AV_SAMPLE_FMT_S32, {-2147483648.0, -7}, {100, 0}, {{90.31f, 0.0f}}},
        {"float", AV_SAMPLE_FMT_FLT, {0.5, -0.25, -0.125, 0.0}, {50, 25}, std::nullopt},
        {"float above full scale", AV_SAMPLE_FMT_FLT, {1.5, 0.0}, {150, 0}, std::nullopt},
    };
    // Cleared before each row, so that each count covers only that row's frame.
    LogCapture log;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        const auto frame = audioFrame(row.format, row.samples);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(vx::CalculateLinerVolume(frame->frame), row.percent);
        EXPECT_EQ(log.count(QtCriticalMsg, "Input sample fmt unexpected"), 0);
        const auto db = vx::CalculateVolume(frame->frame);
        // A refused frame is expected to give (0, 0).
        const auto expected = row.decibels.value_or(std::pair<float, float>{0.0f, 0.0f});
        EXPECT_NEAR(db.first, expected.first, 0.01f);
        EXPECT_NEAR(db.second, expected.second, 0.01f);
        // A refused frame logs the critical line once; the float rows are refused only by
        // CalculateVolume.
        EXPECT_EQ(log.count(QtCriticalMsg, "Input sample fmt unexpected"), row.decibels ? 0 : 1);
    }

    // Planar samples are refused by both.
    log.clear();
    const auto planar = audioFrame(AV_SAMPLE_FMT_FLTP, {0.5, 0.5});
    ASSERT_NE(planar, nullptr);
    EXPECT_EQ(vx::CalculateLinerVolume(planar->frame), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(vx::CalculateVolume(planar->frame), (std::pair<float, float>{0.0f, 0.0f}));
    // One refusal is logged by each function.
    EXPECT_EQ(log.count(QtCriticalMsg, "Input sample fmt unexpected"), 2);
}

TEST(MediaTool, CopyOfAPooledVideoFrameLeavesThePoolAlone)
{
    constexpr unsigned kCamera = 3;
    // Borrows the pool's whole capacity, so the pool is empty before the copy is made.
    LentPool lent(kCamera, 64, 48);
    ASSERT_TRUE(lent.complete());
    AVFrame *picture = lent.take();
    for (int plane = 0; plane < 3; ++plane)
        std::memset(picture->data[plane], 0x40 + plane, picture->linesize[plane] * (plane ? 24 : 48));
    picture->pts = 1234;

    auto source = std::make_shared<vx::Frame>(vx::FrameType::Video);
    source->index = kCamera;
    // The picture now belongs to source, which is marked pooled; lent no longer holds it.
    source->frame = picture;
    source->pooled = true;
    source->pts = 1234;
    source->enabled = false;

    {
        // The copy lives only in this block, so the check after it also covers the copy's
        // destruction.
        const vx::FramePtr copy = vx::CloneFrame(source);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->frame, nullptr);
        EXPECT_EQ(copy->type, vx::FrameType::Video);
        EXPECT_EQ(copy->index, 0u);
        EXPECT_FALSE(copy->pooled);
        EXPECT_FALSE(copy->enabled);
        EXPECT_EQ(copy->pts, 1234);
        EXPECT_EQ(copy->frame->width, 64);
        EXPECT_EQ(copy->frame->height, 48);
        EXPECT_EQ(copy->frame->format, picture->format);
        EXPECT_NE(copy->frame->data[0], picture->data[0]);
        EXPECT_EQ(copy->frame->data[2][0], 0x42);
    }
    // The pool is still empty after the copy was made and destroyed.
    EXPECT_FALSE(lent.lendsAgain()) << "the copy neither took from nor gave to the pool";

    source.reset();
    // Releasing the source returns the picture to the pool; lent takes it and frees it at the end.
    EXPECT_TRUE(lent.lendsAgain());
}

TEST(MediaTool, AudioCopyOwnsItsSamplesAndKeepsTheLevels)
{
    auto source = audioFrame(AV_SAMPLE_FMT_S16, {100, -200, 300, -400});
    ASSERT_NE(source, nullptr);
    source->index = 7;
    source->pts = 99;
    source->leftLevel = 12.0;
    source->rightLevel = 34.0;
    // Levels are copied to the clone; index and xrun are not.
    source->xrun = true;

    const vx::FramePtr copy = vx::CloneFrame(source);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->frame, nullptr);
    EXPECT_EQ(copy->type, vx::FrameType::Audio);
    EXPECT_TRUE(copy->ownsSamples);
    EXPECT_EQ(copy->leftLevel, 12.0);
    EXPECT_EQ(copy->rightLevel, 34.0);
    EXPECT_EQ(copy->index, 0u);
    EXPECT_FALSE(copy->xrun);
    EXPECT_EQ(copy->pts, 99);
    EXPECT_NE(copy->frame->data[0], source->frame->data[0]);

    // Reading the copy after the source is freed shows that the copy's samples are its own.
    source.reset();
    const auto *samples = reinterpret_cast<const std::int16_t *>(copy->frame->data[0]);
    EXPECT_EQ(std::vector<std::int16_t>(samples, samples + 4), (std::vector<std::int16_t>{100, -200, 300, -400}));

    // A null source gives null, and a frame without an AVFrame gives a frame that has none either.
    EXPECT_EQ(vx::CloneFrame(nullptr), nullptr);
    const auto none = vx::CloneFrame(std::make_shared<vx::Frame>());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->frame, nullptr);
}

} // namespace
