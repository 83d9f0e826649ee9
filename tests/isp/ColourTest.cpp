// YUV to 24-bit conversion and back.
#include "IspTestSupport.h"

#include "image_format_conversion/bgr_to_yuv.h"
#include "image_format_conversion/yuv_to_bgr.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using tavro::test::capturedStdout;

namespace {

using Yuv = std::array<uint8_t, 3>;
using Rgb = std::array<uint8_t, 3>;

// A 4 x 2 frame of two 2 x 2 blocks, each of one colour, in the three layouts.
std::vector<uint8_t> i420(const Yuv &left, const Yuv &right)
{
    // I420 order: the eight luma bytes row by row, then a U plane with one byte per 2 x 2 block
    // (left, right), then the V plane, 12 bytes for 4 x 2 pixels.
    return {left[0], left[0], right[0], right[0], left[0], left[0], right[0], right[0],
            left[1], right[1], left[2], right[2]};
}

std::vector<uint8_t> nv12(const Yuv &left, const Yuv &right)
{
    // NV12 keeps the same luma plane but follows it with one interleaved U, V pair per block, left
    // block first.
    return {left[0], left[0], right[0], right[0], left[0], left[0], right[0], right[0],
            left[1], left[2], right[1], right[2]};
}

std::vector<uint8_t> yuyv(const Yuv &left, const Yuv &right)
{
    // YUYV packs each pixel pair as Y, U, Y, V. Both rows are the same because each block is two
    // rows high, giving 16 bytes.
    std::vector<uint8_t> frame;
    for (int row = 0; row < 2; ++row)
        for (uint8_t b : {left[0], left[1], left[0], left[2], right[0], right[1], right[0], right[2]})
            frame.push_back(b);
    return frame;
}

using Converter = int (*)(const uint8_t *, uint8_t *, int, int);

// Each case puts a grey block on the left and the case colour on the right, so any mixing of the
// blocks shows up. The red case checks that a negative green or blue clamps to zero.
TEST(ispYuvToRgb, LimitedRangeInEveryLayoutAndByteOrder)
{
    struct Case {
        Yuv yuv;
        Rgb rgb;
    } cases[] = {
        {{16, 128, 128}, {0, 0, 0}},
        {{235, 128, 128}, {254, 254, 254}}, // 76309 * 219 is just below 255 * 65536
        {{255, 128, 128}, {255, 255, 255}}, // 278 saturates
        {{81, 90, 240}, {254, 0, 0}},       // red: green and blue go below zero
    };
    const Yuv grey = {126, 128, 128}; // (126 - 16) * 76309 >> 16 = 128
    struct Layout {
        std::vector<uint8_t> (*make)(const Yuv &, const Yuv &);
        Converter toRgb, toBgr;
    } layouts[] = {
        {i420, yuv420p_to_rgb24, yuv420p_to_bgr24},
        {nv12, yuv420sp_to_rgb24, yuv420sp_to_bgr24},
        {yuyv, yuyv_to_rgb24, yuyv_to_bgr24},
    };
    for (const Layout &layout : layouts) {
        for (const Case &c : cases) {
            const auto src = layout.make(grey, c.yuv);
            std::vector<uint8_t> rgb(4 * 2 * 3), bgr(4 * 2 * 3);
            ASSERT_EQ(layout.toRgb(src.data(), rgb.data(), 4, 2), 0);
            ASSERT_EQ(layout.toBgr(src.data(), bgr.data(), 4, 2), 0);
            for (int row = 0; row < 2; ++row) {
                for (int px = 0; px < 4; ++px) {
                    const uint8_t *p = &rgb[(row * 4 + px) * 3];
                    const uint8_t *q = &bgr[(row * 4 + px) * 3];
                    // Columns 0 and 1 belong to the grey block, and columns 2 and 3 to the case
                    // colour.
                    const Rgb expected = px < 2 ? Rgb{128, 128, 128} : c.rgb;
                    EXPECT_EQ(Rgb({p[0], p[1], p[2]}), expected) << int(c.yuv[0]) << " px " << px;
                    // The BGR output is read back reversed, so it must match the same RGB triple.
                    EXPECT_EQ(Rgb({q[2], q[1], q[0]}), expected) << int(c.yuv[0]) << " px " << px;
                }
            }
        }
    }
}

// A null source or destination returns -1. An odd height returns -1 before anything is written. A
// height of zero is accepted and returns 0.
TEST(ispYuvToRgb, NullAndOddSizesAreRefused)
{
    std::vector<uint8_t> buf(64);
    std::string out = capturedStdout([&] {
        EXPECT_EQ(yuv420p_to_rgb24(nullptr, buf.data(), 4, 2), -1);
        EXPECT_EQ(yuyv_to_bgr24(buf.data(), nullptr, 4, 2), -1);
    });
    EXPECT_NE(out.find("] null pointer"), std::string::npos);
    const auto before = buf;
    // The destination lies inside the same 64-byte buffer, so comparing the buffer with its
    // earlier copy shows that the refusal wrote nothing.
    out = capturedStdout([&] { EXPECT_EQ(yuv420sp_to_rgb24(buf.data(), buf.data() + 32, 4, 3), -1); });
    EXPECT_NE(out.find("must be even"), std::string::npos);
    EXPECT_EQ(buf, before);
    EXPECT_EQ(yuv420p_to_rgb24(buf.data(), buf.data(), 4, 0), 0);
}

TEST(ispBgrRgbReverse, SwapsInPlace)
{
    std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6};
    // Swaps bytes 0 and 2 of each three-byte pixel in place. A count of zero still reports
    // success, and a null source reports failure.
    EXPECT_TRUE(bgr_rgb_reverse(px.data(), px.data(), 2));
    EXPECT_EQ(px, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    EXPECT_TRUE(bgr_rgb_reverse(px.data(), px.data(), 0));
    capturedStdout([&] { EXPECT_FALSE(bgr_rgb_reverse(nullptr, px.data(), 2)); });
}

TEST(ispBgrToYuyv, FourLayouts)
{
    // 2 x 2 image: top row white, bottom row black; the four-byte source
    // carries alpha 10, 20 (top) and 30, 40 (bottom).
    const std::vector<uint8_t> bgr = {255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> bgra = {255, 255, 255, 10, 255, 255, 255, 20,
                                       0,   0,   0,   30, 0,   0,   0,   40};
    // The expected bytes show three things. The four-channel form and the alpha form both emit the
    // bottom row first. Alpha adds two bytes after each row's four YUYV bytes. A three-channel
    // source gets alpha 255.
    struct Case {
        int keepAlpha, fourChannel;
        std::vector<uint8_t> expected;
    } cases[] = {
        {0, 0, {235, 128, 235, 128, 16, 128, 16, 128}},
        {0, 1, {16, 128, 16, 128, 235, 128, 235, 128}},
        {1, 0, {16, 128, 16, 128, 255, 255, 235, 128, 235, 128, 255, 255}},
        {1, 1, {16, 128, 16, 128, 30, 40, 235, 128, 235, 128, 10, 20}},
    };
    for (const Case &c : cases) {
        const auto &src = c.fourChannel ? bgra : bgr;
        // Pre-filled with 0xEE so that any byte the conversion leaves unwritten stands out.
        std::vector<uint8_t> out(c.expected.size(), 0xEE);
        ASSERT_EQ(bgr_to_yuyv(src.data(), out.data(), 2, 2, c.keepAlpha, c.fourChannel), 0);
        EXPECT_EQ(out, c.expected) << c.keepAlpha << c.fourChannel;
    }
    std::vector<uint8_t> out(8);
    std::string msg = capturedStdout([&] { EXPECT_EQ(bgr_to_yuyv(nullptr, out.data(), 2, 2, 0, 0), -1); });
    EXPECT_NE(msg.find("] null pointer"), std::string::npos);
}

TEST(ispBgrToYuyv, ChromaHalvesTheSumOfThePair)
{
    // Blue and black: U = (112 + 0) / 2 + 128, V = (-18 + 0) / 2 + 128.
    const std::vector<uint8_t> src = {255, 0, 0, 0, 0, 0};
    std::vector<uint8_t> out(4);
    ASSERT_EQ(bgr_to_yuyv(src.data(), out.data(), 2, 1, 0, 0), 0);
    // Blue gives Y = 25 + 16 = 41, U = 112 / 2 + 128 = 184 and V = -18 / 2 + 128 = 119, where the
    // shift rounds -17.4 down to -18. The black second pixel has Y 16.
    EXPECT_EQ(out[0], ((25 * 255 + 128) >> 8) + 16);
    EXPECT_EQ(out[1], ((112 * 255 + 128) >> 8) / 2 + 128);
    EXPECT_EQ(out[2], 16);
    EXPECT_EQ(out[3], ((-18 * 255 + 128) >> 8) / 2 + 128);
}

} // namespace
