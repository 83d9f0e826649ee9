// Crop-and-scale family.
#include "IspTestSupport.h"

#include "scale_crop/isp_scaler_yuv.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using tavro::test::capturedStdout;
using tavro::test::GuardedBuffer;

namespace {

// Fills n bytes from a Mersenne Twister seeded with seed, so the input looks random but is the
// same on every run. Each byte keeps the low 8 bits of a draw.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = uint8_t(rng());
    return v;
}

// Scales a 1920x1080 planar 4:2:0 frame to 512x288. The first destination column must take source
// column 0 and the last must take column 1919 unblended, so the step maps end onto end.
TEST(ispScaleCrop, FullHdToDetectorSizeHitsTheLastColumnExactly)
{
    constexpr int sw = 1920, sh = 1080, dw = 512, dh = 288;
    // The 4:2:0 layout is a full luma plane followed by two quarter-size chroma planes:
    // 1920*1080*3/2 = 3110400 bytes.
    std::vector<uint8_t> src(sw * sh * 3 / 2);
    // c*131+7, wrapped to a byte, makes neighbouring columns differ, so a blend of the wrong
    // columns shows in the result.
    auto lumaOf = [](int c) { return uint8_t(c * 131 + 7); };
    for (int r = 0; r < sh; ++r)
        for (int c = 0; c < sw; ++c)
            src[r * sw + c] = lumaOf(c); // rows alike: only the column blend matters
    // Fills the first chroma plane with its column number wrapped to a byte, a ramp that lets the
    // checks find chroma positions.
    uint8_t *su = src.data() + sw * sh;
    for (int r = 0; r < sh / 2; ++r)
        for (int c = 0; c < sw / 2; ++c)
            su[r * (sw / 2) + c] = uint8_t(c);
    std::vector<uint8_t> dst(dw * dh * 3 / 2, 0);
    // Only the first plane pointer is given. The checks at du read chroma directly after the luma
    // plane, which is where the call must write it.
    ImagePlanes s{{src.data(), nullptr, nullptr}}, d{{dst.data(), nullptr, nullptr}};
    CropRect crop{0, 0, sw, sh};
    ASSERT_EQ(image_scale_crop_yuv420p(&crop, sw, sh, dw, dh, &s, &d), 0);

    // Checks the first row, a middle row and the last row; since all source rows are alike, they
    // must agree.
    for (int j : {0, 100, dh - 1}) {
        EXPECT_EQ(dst[j * dw + 0], lumaOf(0));
        EXPECT_EQ(dst[j * dw + dw - 1], lumaOf(1919)) << "row " << j;
        // Column 1 sits at 3.7553816: column 3 with sixteenths (4, 12).
        EXPECT_EQ(dst[j * dw + 1], uint8_t(((4 * lumaOf(3) + 12 * lumaOf(4)) * 16) >> 8));
    }
    // du is the destination's first chroma plane, 256 columns wide.
    const uint8_t *du = dst.data() + dw * dh;
    EXPECT_EQ(du[dw / 2 - 1], uint8_t(959 & 0xFF)); // chroma 255 * (959 / 255) = 959
    EXPECT_EQ(du[1], uint8_t(4));                    // round(3.7607843)
}

// Crop = whole frame, destination = source size: every fraction is 0.
TEST(ispScaleCrop, SameSizeIsAnExactCopyInEveryFormat)
{
    // Keeps every dimension even, which the 4:2:0 and YUYV calls require.
    constexpr int w = 64, h = 48;
    CropRect crop{0, 0, w, h};
    {
        auto src = randomBytes(w * h * 3 / 2, 1);
        std::vector<uint8_t> dst(src.size());
        ImagePlanes s{{src.data(), nullptr, nullptr}}, d{{dst.data(), nullptr, nullptr}};
        ASSERT_EQ(image_scale_crop_yuv420p(&crop, w, h, w, h, &s, &d), 0);
        EXPECT_EQ(dst, src);
        // The semi-planar call reuses the same bytes, and with equal sizes it must copy them
        // unchanged too.
        ASSERT_EQ(image_scale_crop_yuv420sp(&crop, w, h, w, h, src.data(), dst.data()), 0);
        EXPECT_EQ(dst, src);
    }
    {
        auto src = randomBytes(w * h * 2, 2);
        std::vector<uint8_t> dst(src.size());
        ASSERT_EQ(image_scale_crop_yuyv(&crop, w, h, w, h, src.data(), dst.data()), 0);
        EXPECT_EQ(dst, src);
        std::vector<uint8_t> grey(w * h);
        // Grey output takes the luma bytes, which sit at even offsets in each Y0 U Y1 V pixel
        // pair.
        ASSERT_EQ(image_scale_crop_yuyv2grey(&crop, w, h, w, h, src.data(), grey.data()), 0);
        for (int i = 0; i < w * h; ++i)
            ASSERT_EQ(grey[i], src[2 * i]);
    }
    {
        constexpr int ow = 63, oh = 47; // the 24-bit member takes odd sizes
        CropRect odd{0, 0, ow, oh};
        auto src = randomBytes(ow * oh * 3, 3);
        std::vector<uint8_t> dst(src.size());
        ASSERT_EQ(image_scale_crop_bgr24(&odd, ow, oh, ow, oh, src.data(), dst.data()), 0);
        EXPECT_EQ(dst, src);
    }
    {
        auto src = randomBytes(w * h * 3 / 2, 4);
        std::vector<uint8_t> dst(w * h * 2);
        CropRect map{0, 0, w, h};
        // The map covers the whole destination. Each 4:2:0 chroma sample must then serve two
        // pixels across and two rows down, through r/2.
        ASSERT_EQ(image_scale_crop_i420toyuyv(&crop, &map, w, h, w, h, src.data(), dst.data()), 0);
        const uint8_t *u = src.data() + w * h, *v = u + w * h / 4;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c)
                ASSERT_EQ(dst[(r * w + c) * 2], src[r * w + c]);
            for (int p = 0; p < w / 2; ++p) {
                // In each YUYV pair, byte 1 is U and byte 3 is V, both taken from chroma row r/2.
                ASSERT_EQ(dst[(r * w + 2 * p) * 2 + 1], u[(r / 2) * (w / 2) + p]);
                ASSERT_EQ(dst[(r * w + 2 * p) * 2 + 3], v[(r / 2) * (w / 2) + p]);
            }
        }
    }
}

TEST(ispScaleCrop, CropAndHalfScaleAverageNeighbours)
{
    // A 2 x 2 crop at (2, 2) scaled to 4 x 4: positions a third of a pixel apart.
    constexpr int w = 8, h = 8;
    // The crop's left column is 0 and its right column 160, and both crop rows match, so only the
    // horizontal blend shapes the result.
    std::vector<uint8_t> src(w * h * 3 / 2, 0);
    src[2 * w + 2] = 0;
    src[2 * w + 3] = 160;
    src[3 * w + 2] = 0;
    src[3 * w + 3] = 160;
    // The destination is prefilled with 0xEE so that any byte left unwritten shows up.
    std::vector<uint8_t> dst(4 * 4 * 3 / 2, 0xEE);
    ImagePlanes s{{src.data(), nullptr, nullptr}}, d{{dst.data(), nullptr, nullptr}};
    CropRect crop{2, 2, 2, 2};
    ASSERT_EQ(image_scale_crop_yuv420p(&crop, w, h, 4, 4, &s, &d), 0);
    // Columns at 2, 2.333, 2.667, 3: sixteenths 0, 5, 11, whole.
    const uint8_t row[4] = {0, uint8_t((5 * 160 * 16) >> 8), uint8_t((11 * 160 * 16) >> 8), 160};
    // All four output rows must match, since the two crop rows are alike.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dst[j * 4 + i], row[i]) << j << "," << i;
}

TEST(ispScaleCrop, RefusedArgumentsLeaveTheDestination)
{
    constexpr int w = 16, h = 8;
    // The destination starts at 0xEE, and every case must leave it byte for byte equal to
    // untouched.
    std::vector<uint8_t> src(w * h * 3, 1), dst(w * h * 3, 0xEE);
    const auto untouched = dst;
    ImagePlanes s{{src.data(), nullptr, nullptr}}, d{{dst.data(), nullptr, nullptr}};
    // empty has width 0; outside starts at x 8 with width 9, ending one column past the 16-wide
    // frame.
    CropRect whole{0, 0, w, h}, empty{0, 0, 0, h}, outside{8, 0, 9, h};
    struct Case {
        const char *what;
        std::function<int()> call;
        const char *message;
    } cases[] = {
        {"odd height", [&] { return image_scale_crop_yuv420p(&whole, w, h, 8, 3, &s, &d); },
         "img width and height must be even\n"},
        {"zero crop", [&] { return image_scale_crop_yuv420p(&empty, w, h, 8, 4, &s, &d); },
         "crop rect out of range\n"},
        {"crop past edge",
         [&] { return image_scale_crop_yuv420sp(&outside, w, h, 8, 4, src.data(), dst.data()); },
         "crop rect out of range\n"},
        {"null record", [&] { return image_scale_crop_yuv420p(&whole, w, h, 8, 4, nullptr, &d); },
         "img ptr null\n"},
        {"chroma ratio undefined",
         [&] { return image_scale_crop_yuv420p(&whole, w, h, 2, 4, &s, &d); }, "too small\n"},
        {"odd YUYV width",
         [&] { return image_scale_crop_yuyv(&whole, w, h, 7, 4, src.data(), dst.data()); },
         "img width and height must be even\n"},
        {"odd map x",
         [&] {
             // The map's x of 1 is odd.
             CropRect map{1, 0, 4, 4};
             return image_scale_crop_i420toyuyv(&whole, &map, w, h, 8, 4, src.data(), dst.data());
         },
         "map rect coord must be even\n"},
        {"map outside destination",
         [&] {
             // The map at x 4 with width 8 ends at 12, past the 8-wide destination.
             CropRect map{4, 0, 8, 4};
             return image_scale_crop_i420toyuyv(&whole, &map, w, h, 8, 4, src.data(), dst.data());
         },
         "map rect out of range\n"},
        {"24-bit null", [&] { return image_scale_crop_bgr24(&whole, w, h, 8, 4, nullptr, dst.data()); },
         ""},
        {"24-bit single column",
         [&] { return image_scale_crop_bgr24(&whole, w, h, 1, 4, src.data(), dst.data()); }, ""},
    };
    for (const Case &c : cases) {
        int ret = 0;
        // capturedStdout runs the call and returns what it printed to stdout.
        std::string out = capturedStdout([&] { ret = c.call(); });
        EXPECT_EQ(ret, -1) << c.what;
        // An empty message means the call must print nothing at all.
        if (*c.message)
            EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
        else
            EXPECT_TRUE(out.empty()) << c.what << ": " << out;
        EXPECT_EQ(dst, untouched) << c.what;
    }
}

// Upscaling YUYV puts the last chroma pairs between the last source pair and
// one past it; the blend must not read beyond the frame.
TEST(ispScaleCrop, YuyvUpscaleStaysInsideTheSource)
{
    // A 4x upscale in width places the last chroma pairs past the final source pair.
    constexpr int sw = 8, sh = 2, dw = 32, dh = 4;
    // The source sits in a GuardedBuffer rather than a vector, since the test is about reads past
    // its end.
    GuardedBuffer src(sw * sh * 2);
    // Every luma byte is 50 and every chroma byte 200, so any blend of in-frame values still gives
    // exactly these.
    for (size_t i = 0; i < src.size(); ++i)
        src.data()[i] = uint8_t(i % 2 ? 200 : 50);
    std::vector<uint8_t> dst(dw * dh * 2, 0);
    CropRect crop{0, 0, sw, sh};
    ASSERT_EQ(image_scale_crop_yuyv(&crop, sw, sh, dw, dh, src.data(), dst.data()), 0);
    for (int i = 0; i < dw * dh; ++i) {
        EXPECT_EQ(dst[2 * i], 50);
        EXPECT_EQ(dst[2 * i + 1], 200);
    }
}

TEST(ispScaleCrop, I420ToYuyvWritesOnlyTheMapRectangle)
{
    constexpr int sw = 16, sh = 8, dw = 16, dh = 8;
    // Every source byte is 90, so inside bytes come out as 90 whatever the scaling.
    std::vector<uint8_t> src(sw * sh * 3 / 2, 90);
    std::vector<uint8_t> dst(dw * dh * 2, 0xEE);
    // map {4, 2, 6, 4} covers columns 4 to 9 and rows 2 to 5, which is the inside test below.
    CropRect crop{0, 0, sw, sh}, map{4, 2, 6, 4};
    ASSERT_EQ(image_scale_crop_i420toyuyv(&crop, &map, sw, sh, dw, dh, src.data(), dst.data()), 0);
    for (int r = 0; r < dh; ++r)
        for (int c = 0; c < dw; ++c) {
            const bool inside = c >= 4 && c < 10 && r >= 2 && r < 6;
            EXPECT_EQ(dst[(r * dw + c) * 2], inside ? 90 : 0xEE) << r << "," << c;
            EXPECT_EQ(dst[(r * dw + c) * 2 + 1], inside ? 90 : 0xEE) << r << "," << c;
        }
}

} // namespace
