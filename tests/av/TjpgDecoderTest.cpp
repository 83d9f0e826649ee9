/*
 * Checks TjpgDecoder on JPEGs made by the test helpers, each decoded into a frame taken from
 * FramePoolManager. A 4:2:0 picture of the expected size decodes with an empty log and planes
 * close to the pattern that was compressed. Each refused input must give false and exactly one log
 * entry with code -1, and only unsupported subsampling may request the fallback decoder. The last
 * test shows that a second failure right after the first adds no log line but still sets the
 * fallback request.
 */
#include "AvTestSupport.h"
#include "FramePoolManager.h"
#include "TjpgDecoder.h"
#include "ffmpeg_compat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using tavro::test::av::Bytes;
using tavro::test::av::LogCollector;

// Every test takes its frames from this one pool index and frees each frame with av_frame_free
// when done.
constexpr unsigned kPoolIndex = 21;

// The mean absolute difference between two planes.
double planeDifference(const std::uint8_t *a, int strideA, const std::uint8_t *b, int strideB, int width, int height)
{
    // Sums |a - b| per sample, stepping rows by each plane's own stride so row padding is never
    // compared; a 2x1 plane with differences 1 and 3 gives 4 / 2 = 2.0.
    double sum = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sum += std::abs(a[y * strideA + x] - b[y * strideB + x]);
    return sum / (static_cast<double>(width) * height);
}

TEST(AvTjpgDecoder, DecodesFourTwoZeroIntoAPoolFrame)
{
    LogCollector log;
    TjpgDecoder decoder(log.callback());
    ASSERT_TRUE(decoder.isValid());
    // The reference frame below is filled by fillPattern with the same seed 4, so the comparison
    // expects the JPEG to hold that pattern.
    const Bytes jpeg = tavro::test::av::jpeg(1280, 720, TJSAMP_420, 4);
    AVFrame *frame = FramePoolManager::getInstance()->getFrame(kPoolIndex, 1280, 720);
    ASSERT_NE(frame, nullptr);

    ASSERT_TRUE(decoder.decode(jpeg.data(), jpeg.size(), frame, 1280, 720));
    EXPECT_TRUE(log.entries().empty());
    EXPECT_FALSE(decoder.fallbackRequested());

    // The planes hold the picture that was compressed.
    AVFrame *source = av_frame_alloc();
    source->width = 1280;
    source->height = 720;
    source->format = AV_PIX_FMT_YUV420P;
    // Alignment 32 may make linesize larger than the width, which is why planeDifference takes
    // separate strides.
    av_frame_get_buffer(source, 32);
    tavro::test::av::fillPattern(source, 4);
    // A mean error under 2.0 per sample allows for JPEG loss; the chroma planes are 640x360
    // because 4:2:0 halves both dimensions.
    EXPECT_LT(planeDifference(frame->data[0], frame->linesize[0], source->data[0], source->linesize[0], 1280, 720), 2.0);
    EXPECT_LT(planeDifference(frame->data[1], frame->linesize[1], source->data[1], source->linesize[1], 640, 360), 2.0);
    EXPECT_LT(planeDifference(frame->data[2], frame->linesize[2], source->data[2], source->linesize[2], 640, 360), 2.0);
    av_frame_free(&source);
    av_frame_free(&frame);
}

TEST(AvTjpgDecoder, RefusesWhatItCannotDecode)
{
    const Bytes good = tavro::test::av::jpeg(320, 240, TJSAMP_420);
    // Keeps only the first half of a valid JPEG; the loop below overwrites every seventh byte from
    // one third on, stopping two bytes before the end.
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes corrupt = good;
    for (std::size_t i = corrupt.size() / 3; i < corrupt.size() - 2; i += 7)
        corrupt[i] = 0xFF;
    Bytes garbage(4000, 0x5A);
    const Bytes headerOnly(good.begin(), good.begin() + 20);

    const struct
    {
        const char *name;
        Bytes bytes;
        int width;
        int height;
        const char *message;
        bool fallback;
    } rows[] = {
        {"4:2:2", tavro::test::av::jpeg(320, 240, TJSAMP_422), 320, 240,
         "[TJPG] unsupported subsampling=1, fallback to ffmpeg", true},
        {"4:4:4", tavro::test::av::jpeg(320, 240, TJSAMP_444), 320, 240,
         "[TJPG] unsupported subsampling=0, fallback to ffmpeg", true},
        {"other size", good, 640, 480, "[TJPG] size mismatch: jpeg=320x240 expect=640x480", false},
        {"truncated", truncated, 320, 240, "[TJPG] decode failed: ", false},
        {"corrupt", corrupt, 320, 240, "[TJPG] ", false},
        {"garbage", garbage, 320, 240, "[TJPG] header parse failed: ", false},
        {"header only", headerOnly, 320, 240, "[TJPG] ", false},
        {"empty", Bytes(), 320, 240, "[TJPG] header parse failed: ", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LogCollector log;
        TjpgDecoder decoder(log.callback());
        // The frame is sized from the row, so the "other size" row decodes a 320x240 JPEG into a
        // 640x480 frame.
        AVFrame *frame = FramePoolManager::getInstance()->getFrame(kPoolIndex, row.width, row.height);
        ASSERT_NE(frame, nullptr);
        EXPECT_FALSE(decoder.decode(row.bytes.data(), row.bytes.size(), frame, row.width, row.height));
        EXPECT_EQ(decoder.fallbackRequested(), row.fallback);
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        // Only a prefix is checked, so the corrupt and header-only rows accept any message that
        // starts with the tag.
        EXPECT_EQ(entries[0].first.rfind(row.message, 0), 0u) << entries[0].first;
        EXPECT_EQ(entries[0].second, -1);
        av_frame_free(&frame);
    }
}

TEST(AvTjpgDecoder, OneMessagePerFiveSeconds)
{
    LogCollector log;
    TjpgDecoder decoder(log.callback());
    const Bytes wrongSize = tavro::test::av::jpeg(64, 64, TJSAMP_420);
    const Bytes fourTwoTwo = tavro::test::av::jpeg(32, 32, TJSAMP_422);
    AVFrame *frame = FramePoolManager::getInstance()->getFrame(kPoolIndex, 32, 32);
    // The 64x64 JPEG fails on size against a 32x32 frame and logs; the 4:2:2 one right after fails
    // on subsampling without a second entry.
    EXPECT_FALSE(decoder.decode(wrongSize.data(), wrongSize.size(), frame, 32, 32));
    EXPECT_FALSE(decoder.decode(fourTwoTwo.data(), fourTwoTwo.size(), frame, 32, 32));
    EXPECT_EQ(log.entries().size(), 1u) << "the second kind is hidden by the first";
    EXPECT_TRUE(decoder.fallbackRequested());
    av_frame_free(&frame);
}

} // namespace
