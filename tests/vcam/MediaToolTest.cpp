// Pixel-format tables, frame arithmetic and conversions of the filter library.
#include "MediaTool.h"
#include "VcamTestSupport.h"

#include "dshow/uuids.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

using tavro::test::countOccurrences;
using tavro::test::readFilterLog;

namespace {

TEST(vcamPixelFormats, TablesAndFrameArithmetic)
{
    struct Row
    {
        std::int32_t format;
        GUID subtype;
        DWORD fourcc;
        std::int32_t bits;
        std::uint64_t size1080p;
    };
    // Each row gives a format code with its subtype, FOURCC, bits per pixel and 1920 x 1080 frame
    // size; codes 2 and -1 must map to nothing. For example, 1920 x 1080 at 12 bits is 2073600
    // pixels x 12 / 8 = 3110400 bytes.
    const Row rows[] = {
        {0, MEDIASUBTYPE_I420, MAKEFOURCC('I', '4', '2', '0'), 12, 3110400},
        {1, MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, 4147200},
        {3, MEDIASUBTYPE_RGB24, 0, 24, 6220800},
        {15, MEDIASUBTYPE_UYVY, MAKEFOURCC('U', 'Y', 'V', 'Y'), 16, 4147200},
        {23, MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 12, 3110400},
        {2, GUID_NULL, 0, 0, 0},
        {-1, GUID_NULL, 0, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(vx::SubtypeOfPixelFormat(row.format), row.subtype);
        EXPECT_EQ(vx::FourccOfPixelFormat(row.format), row.fourcc);
        EXPECT_EQ(vx::BitsPerPixel(row.format), row.bits);
        EXPECT_EQ(vx::FrameSize(row.format, 1920, 1080), row.size1080p);
        // FrameSizeOfFormat must agree with FrameSize for the same code, width and height.
        EXPECT_EQ(vx::FrameSizeOfFormat({row.format, 1920, 1080, 30}), row.size1080p);
    }
    EXPECT_EQ(vx::FourccOfPixelFormat(23), 0x3231564Eu) << "the letters in memory order";
    // The product wraps in 32 bits before the division.
    EXPECT_EQ(vx::FrameSize(3, 65536, 65536), 0u);
    // The expected value is itself unsigned 32-bit arithmetic, so it wraps the same way: 40000 x
    // 40000 x 16 = 25600000000 wraps to 4125163520, and dividing by 8 gives 515645440. In the case
    // above, 65536 x 65536 is 2^32, which wraps to 0.
    EXPECT_EQ(vx::FrameSize(1, 40000, 40000), (40000u * 40000u * 16u) / 8u);

    // Intervals are 1e9 / fps truncated to whole nanoseconds, so 30 gives 33333333 and 60 gives
    // 16666666. An fps of 0 gives 0 instead of a division by zero.
    const std::pair<std::uint32_t, std::uint64_t> intervals[]
        = {{30, 33333333}, {60, 16666666}, {0, 0}, {1, 1000000000}};
    for (const auto &[fps, interval] : intervals)
        EXPECT_EQ(vx::FrameIntervalNs(fps), interval) << fps;
}

TEST(vcamPixelFormats, Rgb24ConvertsWithIntegerBt601)
{
    struct Pixel
    {
        std::array<std::uint8_t, 3> bgr;
        std::uint8_t y, u, v;
    };
    // Source bytes are in B, G, R order, so {0, 0, 255} is pure red. The expectations are
    // limited-range values: white is 235 luma, black is 16, and neutral chroma is 128.
    const Pixel pixels[] = {
        {{255, 255, 255}, 235, 128, 128},
        {{0, 0, 0}, 16, 128, 128},
        {{0, 0, 255}, 82, 90, 240},
        {{255, 0, 0}, 41, 240, 110},
    };
    for (const Pixel &p : pixels) {
        SCOPED_TRACE(testing::Message() << int(p.bgr[0]) << "," << int(p.bgr[1]) << "," << int(p.bgr[2]));
        // A 2 x 2 picture of one colour: one chroma sample per plane.
        std::vector<std::uint8_t> rgb;
        for (int i = 0; i < 4; ++i)
            rgb.insert(rgb.end(), p.bgr.begin(), p.bgr.end());
        // 2 x 2 pixels need 4 luma bytes plus one U and one V. That is 6 bytes for both the planar
        // and the interleaved-chroma layout, which coincide at this size, and 8 bytes for the
        // packed 4:2:2 layout.
        std::vector<std::uint8_t> i420(6);
        ASSERT_TRUE(vx::ScalePixelFormatFromRgb24(2, 2, rgb.data(), rgb.size(), i420.data(), i420.size(), 0));
        EXPECT_EQ(i420, (std::vector<std::uint8_t>{p.y, p.y, p.y, p.y, p.u, p.v}));
        std::vector<std::uint8_t> nv12(6);
        ASSERT_TRUE(vx::ScalePixelFormatFromRgb24(2, 2, rgb.data(), rgb.size(), nv12.data(), nv12.size(), 23));
        EXPECT_EQ(nv12, (std::vector<std::uint8_t>{p.y, p.y, p.y, p.y, p.u, p.v}));
        std::vector<std::uint8_t> yuy2(8);
        ASSERT_TRUE(vx::ScalePixelFormatFromRgb24(2, 2, rgb.data(), rgb.size(), yuy2.data(), yuy2.size(), 1));
        EXPECT_EQ(yuy2, (std::vector<std::uint8_t>{p.y, p.u, p.y, p.v, p.y, p.u, p.y, p.v}));
    }
}

TEST(vcamPixelFormats, Rgb24ChromaComesFromTheTopLeftPixel)
{
    // 4 x 2: white, red | black, blue on the top row, black below.
    const std::uint8_t rgb[] = {255, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Luma is per pixel, but each chroma sample is taken from the top-left pixel of its 2 x 2
    // block, not averaged. Both blocks start with a neutral pixel (white, black), so all chroma is
    // 128 even though red and blue sit in those blocks.
    std::vector<std::uint8_t> i420(12);
    vx::Rgb24ToI420(4, 2, rgb, i420.data());
    EXPECT_EQ(i420, (std::vector<std::uint8_t>{235, 82, 16, 41, 16, 16, 16, 16, 128, 128, 128, 128}));

    std::vector<std::uint8_t> yuy2(16);
    ASSERT_TRUE(vx::ScalePixelFormatFromRgb24(4, 2, rgb, sizeof rgb, yuy2.data(), yuy2.size(), 1));
    // In YUY2 each horizontal pair takes its chroma from the left pixel, so red and blue show only
    // in their luma bytes, 82 and 41.
    EXPECT_EQ(std::vector<std::uint8_t>(yuy2.begin(), yuy2.begin() + 8),
              (std::vector<std::uint8_t>{235, 128, 82, 128, 16, 128, 41, 128}));

    std::vector<std::uint8_t> rgbCopy(6, 0);
    // For code 3 the call succeeds with a 6-byte destination, and those bytes match the first six
    // source bytes.
    ASSERT_TRUE(vx::ScalePixelFormatFromRgb24(4, 2, rgb, sizeof rgb, rgbCopy.data(), rgbCopy.size(), 3));
    EXPECT_TRUE(std::equal(rgbCopy.begin(), rgbCopy.end(), rgb));
}

TEST(vcamPixelFormats, Rgb24RefusesWhatItCannotWrite)
{
    std::vector<std::uint8_t> rgb(6 * 4 * 3, 200);
    std::vector<std::uint8_t> out(64, 0x11);
    struct Refusal
    {
        int width, height;
        std::size_t srcSize, dstSize;
        std::int32_t format;
    };
    // The source needs width x height x 3 bytes (48 for 4 x 4). 4:2:0 output needs width x height
    // x 3 / 2 (24), and YUY2 needs width x height x 2 (32). Each size case is one byte short.
    const Refusal refusals[] = {
        {4, 4, 48, 64, 15}, // UYVY is not produced
        {4, 4, 48, 64, 99}, {3, 4, 48, 64, 0}, // odd sizes do not fit 4:2:0
        {4, 3, 48, 64, 23}, {3, 4, 48, 64, 1}, // nor an odd width 4:2:2
        {4, 4, 48, 23, 0}, // destination too small
        {4, 4, 48, 31, 1},  {4, 4, 47, 64, 0}, // source too small
        {0, 4, 48, 64, 0},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << " fmt " << r.format);
        EXPECT_FALSE(
            vx::ScalePixelFormatFromRgb24(r.width, r.height, rgb.data(), r.srcSize, out.data(), r.dstSize, r.format));
        // A refused call must leave the destination untouched, so all 64 bytes are still 0x11.
        EXPECT_EQ(std::count(out.begin(), out.end(), 0x11), 64);
    }
    EXPECT_FALSE(vx::ScalePixelFormatFromRgb24(4, 4, nullptr, 48, out.data(), 64, 0));
    EXPECT_FALSE(vx::ScalePixelFormatFromRgb24(4, 4, rgb.data(), 48, nullptr, 64, 0));
}

// source is a SharedFrame that fillUniform fills, frames owns each AVFrame from ownedFrame and
// frees it with av_frame_free, and cache lives for the whole test so repeated calls can reuse its
// contexts.
class vcamScaleFrame : public ::testing::Test
{
protected:
    void fillUniform(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v)
    {
        source->width = static_cast<std::uint32_t>(width);
        source->height = static_cast<std::uint32_t>(height);
        source->format = 0;
        // Strides that do not match the planes must not matter.
        source->linesize[0] = source->linesize[1] = source->linesize[2] = 4096;
        // The three planes are written back to back with halved chroma, truncated on odd sizes, so
        // 641 x 361 gives 320 x 180 chroma.
        const std::size_t luma = static_cast<std::size_t>(width) * height;
        const std::size_t chroma = static_cast<std::size_t>(width / 2) * (height / 2);
        std::fill_n(source->data, luma, y);
        std::fill_n(source->data + luma, chroma, u);
        std::fill_n(source->data + luma + chroma, chroma, v);
    }

    AVFrame *ownedFrame(int width, int height, std::int32_t format)
    {
        AVFrame *frame = av_frame_alloc();
        frame->width = width;
        frame->height = height;
        frame->format = format;
        // Alignment 0 lets libavutil choose the buffer alignment for the frame it allocates.
        EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
        frames.emplace_back(frame);
        return frame;
    }

    struct FrameDeleter
    {
        void operator()(AVFrame *frame) const { av_frame_free(&frame); }
    };
    std::unique_ptr<vx::SharedFrame> source = std::make_unique<vx::SharedFrame>();
    std::vector<std::unique_ptr<AVFrame, FrameDeleter>> frames;
    vx::SwsCache cache;
};

TEST_F(vcamScaleFrame, ScalesAndConvertsIntoTightRows)
{
    fillUniform(64, 36, 100, 60, 200);
    AVFrame *nv12 = ownedFrame(32, 18, 23);
    // The 64 x 36 source halves to 32 x 18. A uniform picture must stay uniform, so every sample
    // can be checked exactly.
    ASSERT_TRUE(vx::ScaleFrame(cache, source.get(), nv12, {32, 18}, 23));
    // NV12 rows come out tight: 32 luma bytes, and 16 interleaved U, V pairs that also take 32
    // bytes.
    EXPECT_EQ(nv12->linesize[0], 32);
    EXPECT_EQ(nv12->linesize[1], 32);
    for (int i = 0; i < 32 * 18; ++i)
        ASSERT_EQ(nv12->data[0][i], 100) << i;
    for (int i = 0; i < 16 * 9; ++i) {
        ASSERT_EQ(nv12->data[1][2 * i], 60) << i;
        ASSERT_EQ(nv12->data[1][2 * i + 1], 200) << i;
    }

    AVFrame *yuy2 = ownedFrame(128, 72, 1);
    ASSERT_TRUE(vx::ScaleFrame(cache, source.get(), yuy2, {128, 72}, 1));
    // YUY2 packs two pixels in four bytes, so a 128-pixel row is 256 bytes; the second luma byte
    // of each group is not checked.
    EXPECT_EQ(yuy2->linesize[0], 256);
    for (int i = 0; i < 128 * 72 / 2; ++i) {
        ASSERT_EQ(yuy2->data[0][4 * i], 100);
        ASSERT_EQ(yuy2->data[0][4 * i + 1], 60);
        ASSERT_EQ(yuy2->data[0][4 * i + 3], 200);
    }

    // Odd source sizes are read with truncated chroma halves.
    fillUniform(641, 361, 50, 70, 90);
    AVFrame *i420 = ownedFrame(640, 360, 0);
    ASSERT_TRUE(vx::ScaleFrame(cache, source.get(), i420, {640, 360}, 0));
    EXPECT_EQ(i420->data[0][0], 50);
    EXPECT_EQ(i420->data[1][0], 70);
    EXPECT_EQ(i420->data[2][0], 90);
}

TEST_F(vcamScaleFrame, KeepsOneContextPerKey)
{
    fillUniform(64, 36, 100, 60, 200);
    AVFrame *out = ownedFrame(64, 36, 23);
    ASSERT_TRUE(vx::ScaleFrame(cache, source.get(), out, {32, 18}, 23));
    bool made = true;
    // obtain reports through made whether it had to build the context. false shows that ScaleFrame
    // cached it under the full source and destination key.
    SwsContext *first = cache.obtain(64, 36, 0, 32, 18, 23, &made);
    EXPECT_FALSE(made) << "the call made the context for its key";
    ASSERT_TRUE(vx::ScaleFrame(cache, source.get(), out, {32, 18}, 23));
    EXPECT_EQ(cache.obtain(64, 36, 0, 32, 18, 23, &made), first);
    EXPECT_FALSE(made);
    // A second destination size gets its own entry, which is found afterwards without building.
    ASSERT_TRUE(vx::ScaleFrame(cache, source.get(), out, {16, 8}, 23));
    cache.obtain(64, 36, 0, 16, 8, 23, &made);
    EXPECT_FALSE(made) << "another size replaced the context";

    // Refused before the cache: an empty size and no format.
    EXPECT_FALSE(vx::ScaleFrame(cache, source.get(), out, {0, 0}, 23));
    EXPECT_FALSE(vx::ScaleFrame(cache, source.get(), out, {32, 18}, -1));
    // Neither refused call, the empty size nor the format -1, removes the 16 x 8 context, so it is
    // still found.
    cache.obtain(64, 36, 0, 16, 8, 23, &made);
    EXPECT_FALSE(made);
}

TEST_F(vcamScaleFrame, RefusesSilentlyWhatItCannotConvertOrHold)
{
    AVFrame *out = ownedFrame(32, 18, 23);
    const std::string before = readFilterLog();

    fillUniform(64, 36, 1, 2, 3);
    // A non-I420 source passes the cache, since the context exists afterwards, but is refused at
    // conversion.
    source->format = 23; // an NV12 source: context made, then refused
    EXPECT_FALSE(vx::ScaleFrame(cache, source.get(), out, {32, 18}, 23));
    bool made = true;
    cache.obtain(64, 36, 23, 32, 18, 23, &made);
    EXPECT_FALSE(made);

    fillUniform(64, 36, 1, 2, 3);
    // Each of these calls is refused without writing to the log, which is compared at the end with
    // its state before the test.
    EXPECT_FALSE(vx::ScaleFrame(cache, source.get(), out, {256, 144}, 23)) << "larger than the frame's own buffer";
    EXPECT_FALSE(vx::ScaleFrame(cache, source.get(), out, {31, 18}, 23)) << "odd width";
    EXPECT_FALSE(vx::ScaleFrame(cache, source.get(), out, {32, 18}, 3)) << "not an output layout";
    // 4000 x 4000 is more than the source data area holds, so the call must refuse rather than
    // read past it.
    source->width = 4000;
    source->height = 4000; // announces more than the data area
    EXPECT_FALSE(vx::ScaleFrame(cache, source.get(), out, {32, 18}, 23));
    EXPECT_FALSE(vx::ScaleFrame(cache, nullptr, out, {32, 18}, 23));
    EXPECT_EQ(readFilterLog(), before);
}

TEST_F(vcamScaleFrame, LogsAContextThatCannotBeMade)
{
    fillUniform(64, 36, 1, 2, 3);
    AVFrame *out = ownedFrame(32, 18, 23);
    // A zero height passes the early checks and reaches sws_getContext, which fails. The failure
    // is not cached, so the second call tries again and logs again, giving two lines.
    EXPECT_FALSE(vx::ScaleFrame(cache, source.get(), out, {32, 0}, 23));
    EXPECT_FALSE(vx::ScaleFrame(cache, source.get(), out, {32, 0}, 23));
    EXPECT_EQ(countOccurrences(readFilterLog(),
                               "[ScaleFrame]ScaleFrame: sws_getContext failed, srcFmt=0 dstFmt=23 64x36 -> 32x0\r\n"),
              2);
}

} // namespace
