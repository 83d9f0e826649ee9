// Rectangle and number drawing into I420 and YUYV frames.
#include "IspTestSupport.h"

#include "osd/osd_rect.h"

#include <gtest/gtest.h>

#include <vector>

using tavro::test::capturedStdout;

namespace {

// The I420 and YUYV cases paint with this colour, so every expected byte of 15 or 128 below comes
// from it.
constexpr int kGrey = 0x101010; // Y 15, U 128, V 128

TEST(ispOsdColour, ConversionsOfColourAndPackedYuv)
{
    uint8_t yuv[3] = {};
    ASSERT_EQ(osd_rgb_to_yuv(kGrey, yuv), 0);
    EXPECT_EQ(yuv[0], 15);
    EXPECT_EQ(yuv[1], 128);
    EXPECT_EQ(yuv[2], 128);
    ASSERT_EQ(osd_rgb_to_yuv(0x0000FF, yuv), 0); // blue: 0.114 * 255, 0.5 * 255 + 128
    EXPECT_EQ(yuv[0], 29);
    EXPECT_EQ(yuv[1], 255);
    // The packed form is read low byte first: 0x11 becomes Y, 0x22 becomes U and 0x33 becomes V.
    ASSERT_EQ(osd_yuv_from_packed(0x332211, yuv), 0);
    EXPECT_EQ(yuv[0], 0x11);
    EXPECT_EQ(yuv[1], 0x22);
    EXPECT_EQ(yuv[2], 0x33);
}

TEST(ispOsdI420, FillOfWholeSmallFrameInOneBuffer)
{
    // One contiguous 4 x 2 I420 buffer of 12 bytes holds 8 luma bytes, then 2 U and 2 V. Only the
    // first plane pointer is set, so the U and V planes are found after the luma in this buffer.
    std::vector<uint8_t> frame(4 * 2 * 3 / 2, 0);
    ImagePlanes planes{{frame.data(), nullptr, nullptr}};
    OsdSolidRect rect{0, 0, 4, 2, kGrey};
    ASSERT_EQ(osd_i420_draw_rect_solid(&planes, 4, 2, &rect), 0);
    // The two chroma planes get 128 because grey has no colour.
    const std::vector<uint8_t> expected = {15, 15, 15, 15, 15, 15, 15, 15, 128, 128, 128, 128};
    EXPECT_EQ(frame, expected);
}

TEST(ispOsdI420, ChromaRowsFollowTheHalfWidth)
{
    constexpr int w = 8, h = 4;
    // Each chroma plane is a quarter of the luma plane, 8 bytes here, laid out as 2 rows of w / 2
    // = 4.
    std::vector<uint8_t> y(w * h, 0), u(w * h / 4, 0), v(w * h / 4, 0);
    ImagePlanes planes{{y.data(), u.data(), v.data()}};
    // The trailing pair 0, 1 fills the whole rectangle. OutlineBands passes 2, 0 and gets only a
    // border.
    OsdRect rect{1, 0, 3, 4, 0xFFFFFF, 0, 1};
    ASSERT_EQ(osd_i420_draw_rect(&planes, w, h, &rect), 0);
    // Width 3 covers chroma column 0 only, on both chroma rows (4 bytes apart).
    const std::vector<uint8_t> expectedU = {128, 0, 0, 0, 128, 0, 0, 0};
    EXPECT_EQ(u, expectedU);
    EXPECT_EQ(v, expectedU);
    // Every luma row is lit in columns 1 to 3 and nowhere else.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            EXPECT_EQ(y[r * w + c] != 0, c >= 1 && c <= 3) << r << "," << c;

    // Height 1: luma only.
    std::fill(u.begin(), u.end(), 0);
    // The U plane was zeroed just above, so any chroma write from this one-row rectangle would
    // show up.
    OsdSolidRect thin{0, 1, 8, 1, 0xFFFFFF};
    ASSERT_EQ(osd_i420_draw_rect_solid(&planes, w, h, &thin), 0);
    EXPECT_EQ(u, std::vector<uint8_t>(u.size(), 0));
}

TEST(ispOsdI420, OutlineBands)
{
    constexpr int w = 40, h = 30;
    std::vector<uint8_t> frame(w * h * 3 / 2, 0);
    ImagePlanes planes{{frame.data(), nullptr, nullptr}};
    // Thickness 2 with no fill: only bands two pixels wide inside the 20 x 10 rectangle at (10,
    // 10) are painted.
    OsdRect rect{10, 10, 20, 10, 0xFFFFFF, 2, 0};
    ASSERT_EQ(osd_i420_draw_rect(&planes, w, h, &rect), 0);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const bool inRect = c >= 10 && c < 30 && r >= 10 && r < 20;
            // The band rows are 10, 11, 18 and 19, and the band columns are 10, 11, 28 and 29. The
            // inside and the outside stay 0.
            const bool band = inRect && (r <= 11 || r >= 18 || c <= 11 || c >= 28);
            EXPECT_EQ(frame[r * w + c] != 0, band) << r << "," << c;
        }
    }
}

// Each 4-byte YUYV group holds two pixels that share one U and one V. A rectangle 3 pixels wide
// that starts at 0 is therefore widened to 4 pixels, which is two whole groups.
TEST(ispOsdYuyv, OddWidthCoversWholeGroups)
{
    constexpr int w = 6, h = 3;
    std::vector<uint8_t> frame(w * h * 2, 0);
    OsdRect rect{0, 0, 3, 2, kGrey, 0, 1};
    // The YUYV drawer takes only the row width and no frame height.
    ASSERT_EQ(osd_yuyv_draw_rect(frame.data(), w, &rect), 0);
    for (int r = 0; r < h; ++r) {
        for (int px = 0; px < w; ++px) {
            const bool painted = r < 2 && px < 4;
            // Even bytes are Y. Odd bytes alternate between U and V, and grey gives 128 for both.
            EXPECT_EQ(frame[(r * w + px) * 2], painted ? 15 : 0) << r << "," << px;
            EXPECT_EQ(frame[(r * w + px) * 2 + 1], painted ? 128 : 0) << r << "," << px;
        }
    }
}

TEST(ispOsdYuyv, NegativeNumberInSevenSegments)
{
    constexpr int w = 40, h = 12;
    std::vector<uint8_t> frame(w * h * 2, 0);
    // Glyph cells start 8 columns apart: the minus at x 2, the "1" at 10 and the "2" at 18. With
    // the third and fourth fields 4 and 1, the middle segment sits 5 rows below the top.
    OsdNumber number{2, 1, 4, 1, -12, 0xFFFFFF};
    ASSERT_EQ(osd_yuyv_draw_simple_number(frame.data(), w, &number), 0);
    // Tests only the Y byte of pixel (x, y) in the YUYV frame.
    auto lit = [&](int x, int y) { return frame[(y * w + x) * 2] != 0; };
    // Minus at x = 2: only the middle segment (x + T, y + L + T).
    EXPECT_TRUE(lit(2 + 1, 1 + 5));
    // The minus has no top segment and no upper-left segment.
    EXPECT_FALSE(lit(2 + 1, 1));
    EXPECT_FALSE(lit(2, 1 + 1));
    // "1" at x = 10: the two left segments.
    EXPECT_TRUE(lit(10, 1 + 1));
    EXPECT_TRUE(lit(10, 1 + 6));
    EXPECT_FALSE(lit(10 + 1, 1));
    EXPECT_FALSE(lit(10 + 5, 1 + 1));
    // "2" at x = 18: top, upper right, middle, lower left, bottom.
    EXPECT_TRUE(lit(18 + 1, 1));
    EXPECT_TRUE(lit(18 + 5, 1 + 1));
    EXPECT_TRUE(lit(18 + 1, 1 + 5));
    EXPECT_TRUE(lit(18, 1 + 6));
    EXPECT_TRUE(lit(18 + 1, 1 + 10));
    // The "2" has no upper-left segment and no lower-right segment.
    EXPECT_FALSE(lit(18, 1 + 1));
    EXPECT_FALSE(lit(18 + 5, 1 + 6));
}

// These OSD error messages end without a newline. The perspective errors in PerspectiveTest end
// with one.
TEST(ispOsdErrors, NullRecordLeavesFrameAndPrintsWithoutNewline)
{
    // The frame is filled with 9 so that any stray write changes it.
    std::vector<uint8_t> frame(16, 9);
    ImagePlanes planes{{frame.data(), nullptr, nullptr}};
    const auto before = frame;
    std::string out = capturedStdout([&] {
        EXPECT_EQ(osd_i420_draw_rect(&planes, 4, 2, nullptr), -1);
        EXPECT_EQ(osd_yuyv_draw_rect(frame.data(), 4, nullptr), -1);
        EXPECT_EQ(osd_yuyv_draw_simple_number(nullptr, 4, nullptr), -1);
    });
    EXPECT_EQ(frame, before);
    EXPECT_EQ(out.find('\n'), std::string::npos);
    EXPECT_NE(out.find("[TAVRO_ERROR][osd_rect.c:osd_i420_draw_rect:"), std::string::npos) << out;
    EXPECT_NE(out.find("] null pointer"), std::string::npos);
}

} // namespace
