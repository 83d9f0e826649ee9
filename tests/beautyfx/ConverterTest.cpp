/*
 * Exercises the GL colour converters on a real EGL device and one CPU packing helper. The
 * Converters fixture uploads bytes into a texture, runs BEFConverterSet::convert, and reads the
 * result back through the set's readback framebuffer. The read bytes are compared with BT.601
 * limited-range results computed on the CPU, within a small tolerance. The GL context must be
 * current before the set and its framebuffer are made, and GL objects are released before the
 * context. Other tests cover format pairs with no converter, the videoRange clamp, the refusal of
 * an empty size and readback of an I420 texture with an odd height.
 */
#include "BEGLFunctions.h"

#include "BEFColorConverter.h"
#include "BEGLContext.h"
#include "BeautyTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace BYTED_EFFECT;
using BEF::BEFConverterSet;

namespace {

using Rgb = std::array<int, 3>;

// BT.601, limited range: the colour of an 8-bit Y, U, V triple.
Rgb bt601ToRgb(int y, int u, int v)
{
    // Rounds to the nearest integer after clamping to 0..255, so an expected value matches what an
    // 8-bit channel can hold.
    auto clamp = [](double value) { return int(std::lround(std::clamp(value, 0.0, 255.0))); };
    const double luma = 1.164 * (y - 16);
    return {clamp(luma + 1.596 * (v - 128)), clamp(luma - 0.392 * (u - 128) - 0.813 * (v - 128)),
            clamp(luma + 2.017 * (u - 128))};
}

// Gives the Y, U, V a colour should become, for checking RGBA to I420. For white (255, 255, 255),
// Y is 16 + 0.859 * 255 ≈ 235, and U and V both come to 128.
std::array<int, 3> rgbToBt601(int r, int g, int b)
{
    return {int(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b)),
            int(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b)),
            int(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b))};
}

// I420 is read as one byte per texel over height * 3 / 2 rows, with integer division, so 8x5 needs
// 8 * 7 = 56 bytes; every other format takes four bytes per pixel.
size_t readbackSize(pixel_format_type format, int width, int height)
{
    return format == PIXEL_FORMAT_I420 ? size_t(width) * size_t(height * 3 / 2) : size_t(width) * size_t(height) * 4;
}

// m_textures keeps every texture that upload or a test creates, so TearDown can delete them all.
class Converters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so nothing below is created; TearDown still runs and must
        // cope with that.
        BEAUTY_SKIP_WITHOUT_GL();
        loadAngleLibraries();
        m_device = std::make_unique<tavro::test::beauty::DeviceHost>();
        // host() is null when no EGL device was found, and the context receives that null as it
        // is.
        m_context.setHostDevice(m_device->host());
        ASSERT_TRUE(m_context.initGLContext(nullptr));
        ASSERT_TRUE(m_context.makeCurrent());
        m_set = std::make_unique<BEFConverterSet>();
        m_set->createReadbackFramebuffer();
    }

    void TearDown() override
    {
        // The converter set goes first and the textures next, while the context is still current;
        // the context is released only after that, then the device, then the libraries.
        m_set.reset();
        for (GLuint texture : m_textures)
            begl::glDeleteTextures(1, &texture);
        // After a skip or a failed ASSERT the context was never initialised, so it is not made
        // non-current or released.
        if (m_context.isInitialised()) {
            m_context.doneCurrent();
            m_context.releaseGLContext();
        }
        m_device.reset();
        freeAngleLibraries();
    }

    GLuint upload(const std::vector<uint8_t> &data, int width, int height, pixel_format_type format)
    {
        const GLuint texture = BEF::createTexture();
        m_textures.push_back(texture);
        BEF::uploadTexture(data.data(), width, height, texture, format);
        return texture;
    }

    std::vector<uint8_t> read(GLuint texture, int width, int height, pixel_format_type format)
    {
        std::vector<uint8_t> pixels(readbackSize(format, width, height));
        BEF::readTexturePixels(m_set.get(), texture, pixels.data(), width, height, format);
        return pixels;
    }

    // Runs one full round trip: upload in the source format, convert on the GPU, then read back in
    // the destination format.
    std::vector<uint8_t> convert(const std::vector<uint8_t> &data, int width, int height, pixel_format_type source,
                                 pixel_format_type destination)
    {
        const GLuint converted = m_set->convert(upload(data, width, height, source), source, destination, width, height);
        return read(converted, width, height, destination);
    }

    std::unique_ptr<tavro::test::beauty::DeviceHost> m_device;
    BEGLContext m_context;
    std::unique_ptr<BEFConverterSet> m_set;
    std::vector<GLuint> m_textures;
};

// A tolerance of 2 per colour channel allows for rounding in the shader. Alpha must be exactly 255
// because every converted pixel here is opaque.
void expectRgbNear(const uint8_t *pixel, const Rgb &expected, const std::string &where)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(int(pixel[c]), expected[c], 2) << where << " channel " << c;
    EXPECT_EQ(pixel[3], 255) << where;
}

} // namespace

// For a pair with no converter, convert returns all bits set instead of a texture name, and
// createColorConverter returns null. The texture name 7 is never touched.
TEST(ConverterTable, PairsOutsideTheTableGiveAllBitsSet)
{
    // No context is needed: nothing is made for these pairs.
    const std::pair<pixel_format_type, pixel_format_type> pairs[] = {
        {PIXEL_FORMAT_RGB, PIXEL_FORMAT_RGBA},  {PIXEL_FORMAT_RGBA, PIXEL_FORMAT_RGBA},
        {PIXEL_FORMAT_RGBA, PIXEL_FORMAT_RGB},  {PIXEL_FORMAT_RGBA, PIXEL_FORMAT_BGR},
        {PIXEL_FORMAT_RGBA, PIXEL_FORMAT_YUY2}, {PIXEL_FORMAT_BGRA, PIXEL_FORMAT_I420},
        {PIXEL_FORMAT_I420, PIXEL_FORMAT_BGRA},
    };
    BEFConverterSet set;
    for (const auto &[source, destination] : pairs) {
        EXPECT_EQ(set.convert(7, source, destination, 8, 8), 0xFFFFFFFFu) << source << " -> " << destination;
        EXPECT_EQ(BEF::createColorConverter(source, destination), nullptr);
    }
}

TEST(PackRGBAToRGB, CompositesOverWhiteAndKeepsTheChannelOrder)
{
    // Five pixels: the packing runs in groups of four plus a remainder.
    const std::vector<uint8_t> source = {
        200, 100, 0,  0,   // transparent: white
        200, 100, 0,  255, // opaque: unchanged
        200, 100, 0,  128, // half: 200 * 128/255 + 127 (just under), truncated
        1,   2,   3,  255, //
        30,  20,  10, 255, // remainder pixel, order kept (BGRA gives BGR)
    };
    // Filling with 0xEE makes any byte the packer leaves unwritten show up in the comparison.
    std::vector<uint8_t> packed(15, 0xEE);
    BEF::packRGBAToRGB(source.data(), packed.data(), 5, 1);
    // The half-transparent pixel adds just under 127 of white to each channel: 200 gives 100.4 +
    // 126.99 = 227, 100 gives 177, and 0 gives 126 after truncation.
    const std::vector<uint8_t> expected = {255, 255, 255, 200, 100, 0, 227, 177, 126, 1, 2, 3, 30, 20, 10};
    EXPECT_EQ(packed, expected);
}

// One swap serves both directions: bytes 0 and 2 of each pixel trade places, while bytes 1 and 3
// stay where they are.
TEST_F(Converters, SwapsBetweenBgraAndRgba)
{
    const std::vector<uint8_t> bgra = {10, 20, 30, 40, 50, 60, 70, 80, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> swapped = {30, 20, 10, 40, 70, 60, 50, 80, 3, 2, 1, 4, 7, 6, 5, 8};
    EXPECT_EQ(convert(bgra, 4, 1, PIXEL_FORMAT_BGRA, PIXEL_FORMAT_RGBA), swapped);
    EXPECT_EQ(convert(bgra, 4, 1, PIXEL_FORMAT_RGBA, PIXEL_FORMAT_BGRA), swapped);
}

TEST_F(Converters, Yuy2ToRgbaUsesEachPixelsOwnLumaAndThePairsChroma)
{
    // Two rows of four pixel pairs: Y0 U Y1 V, each pair its own colour.
    const int width = 8;
    const int height = 2;
    const std::array<std::array<int, 4>, 4> pairs = {{
        {81, 90, 120, 240},  // reds
        {145, 54, 100, 34},  // greens
        {41, 240, 70, 110},  // blues
        {235, 128, 16, 128}, // white, black
    }};
    std::vector<uint8_t> yuy2;
    for (int row = 0; row < height; ++row) {
        for (int pair = 0; pair < 4; ++pair) {
            // Row 1 lists the pairs in reverse order, so a converter that took row 0's chroma for
            // row 1 would fail.
            const auto &p = pairs[size_t(row == 0 ? pair : 3 - pair)];
            yuy2.insert(yuy2.end(), {uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]), uint8_t(p[3])});
        }
    }
    const std::vector<uint8_t> rgba = convert(yuy2, width, height, PIXEL_FORMAT_YUY2, PIXEL_FORMAT_RGBA);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const auto &p = pairs[size_t(row == 0 ? x / 2 : 3 - x / 2)];
            // Even x uses the pair's first luma byte and odd x its second; both pixels share U
            // (p[1]) and V (p[3]).
            expectRgbNear(&rgba[size_t(row * width + x) * 4], bt601ToRgb(x % 2 ? p[2] : p[0], p[1], p[3]),
                          "pixel " + std::to_string(x) + "," + std::to_string(row));
        }
    }
}

// Every chroma row and column differs, so a pixel that takes its chroma from
// a neighbouring row, or from bytes of the other planes, shows.
TEST_F(Converters, I420ToRgbaTakesEachPixelsOwnChroma)
{
    const int width = 8;
    const int height = 8;
    // Luma, U and V change along both axes, so every sample differs from its neighbours.
    auto lumaAt = [](int x, int y) { return 60 + 4 * x + 8 * y; };
    auto uAt = [](int column, int row) { return 90 + 10 * row + 5 * column; };
    auto vAt = [](int column, int row) { return 170 - 10 * row + 3 * column; };
    std::vector<uint8_t> i420;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            i420.push_back(uint8_t(lumaAt(x, y)));
    // Unary + turns the capture-free lambdas into function pointers so both fit in one list; the U
    // plane is written before the V plane.
    for (auto plane : {+uAt, +vAt})
        for (int row = 0; row < height / 2; ++row)
            for (int column = 0; column < width / 2; ++column)
                i420.push_back(uint8_t(plane(column, row)));

    const std::vector<uint8_t> rgba = convert(i420, width, height, PIXEL_FORMAT_I420, PIXEL_FORMAT_RGBA);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each 2x2 block of pixels shares the chroma sample at (x / 2, y / 2).
            expectRgbNear(&rgba[size_t(y * width + x) * 4], bt601ToRgb(lumaAt(x, y), uAt(x / 2, y / 2), vAt(x / 2, y / 2)),
                          "pixel " + std::to_string(x) + "," + std::to_string(y));
        }
    }
}

// Alpha is composited over white before conversion. A transparent pixel becomes white, and black
// at alpha 128 becomes 255 - 255 * 128 / 255 ≈ 127 grey.
TEST_F(Converters, RgbaToI420LaysOutThePlanesAndCompositesOverWhite)
{
    struct Case
    {
        const char *name;
        std::array<uint8_t, 4> top;
        std::array<uint8_t, 4> bottom;
        Rgb topSeen;
        Rgb bottomSeen;
    };
    const Case cases[] = {
        {"red over blue", {255, 0, 0, 255}, {0, 0, 255, 255}, {255, 0, 0}, {0, 0, 255}},
        {"green over grey", {0, 255, 0, 255}, {128, 128, 128, 255}, {0, 255, 0}, {128, 128, 128}},
        {"transparent over half-transparent black", {0, 0, 0, 0}, {0, 0, 0, 128}, {255, 255, 255}, {127, 127, 127}},
    };
    const int width = 8;
    const int height = 8;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rgba;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rgba.insert(rgba.end(), (y < height / 2 ? c.top : c.bottom).begin(),
                            (y < height / 2 ? c.top : c.bottom).end());
        const std::vector<uint8_t> i420 = convert(rgba, width, height, PIXEL_FORMAT_RGBA, PIXEL_FORMAT_I420);
        // An 8x8 image gives 64 luma bytes plus two 16-byte chroma planes, 96 in all.
        ASSERT_EQ(i420.size(), size_t(width * height * 3 / 2));

        const auto top = rgbToBt601(c.topSeen[0], c.topSeen[1], c.topSeen[2]);
        const auto bottom = rgbToBt601(c.bottomSeen[0], c.bottomSeen[1], c.bottomSeen[2]);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_NEAR(i420[size_t(y * width + x)], (y < height / 2 ? top : bottom)[0], 1) << x << "," << y;
        // Chroma rows 0 and 1 come from the top band, 2 and 3 from the bottom.
        const size_t planeSize = size_t(width / 2 * height / 2);
        for (int plane = 1; plane <= 2; ++plane) {
            for (size_t i = 0; i < planeSize; ++i) {
                // Each chroma row holds width / 2 = 4 bytes and covers two image rows, so chroma
                // rows 0 and 1 cover image rows 0 to 3, the top band.
                const size_t chromaRow = i / size_t(width / 2);
                EXPECT_NEAR(i420[size_t(width * height) + (plane - 1) * planeSize + i],
                            (chromaRow < 2 ? top : bottom)[size_t(plane)], 1)
                    << "plane " << plane << " byte " << i;
            }
        }
    }
}

TEST_F(Converters, LimitedRangeClampOnlyWhenAskedFor)
{
    // Y 128, U 255, V 128: U lies above the limited range's 240.
    const std::vector<uint8_t> yuy2 = {128, 255, 128, 128};
    const struct
    {
        int videoRange;
        int green;
    } cases[] = {{0, 81}, {1, 86}};
    for (const auto &c : cases) {
        BEF::YUY2_RGBAConverter converter;
        // Each case builds a fresh converter and sets videoRange before compileProgram, which
        // returns 0 on success.
        converter.parameter("videoRange") = c.videoRange;
        ASSERT_EQ(converter.compileProgram(), 0);
        const GLuint output = BEF::createTexture();
        m_textures.push_back(output);
        // Render writes into a texture it is given, so the output's 2x1 RGBA storage is allocated
        // first.
        BEF::allocateTextureStorage(output, 2, 1, PIXEL_FORMAT_RGBA);
        ASSERT_EQ(converter.render(upload(yuy2, 2, 1, PIXEL_FORMAT_YUY2), output, 2, 1), 0);
        const std::vector<uint8_t> rgba = read(output, 2, 1, PIXEL_FORMAT_RGBA);
        EXPECT_NEAR(rgba[1], c.green, 1) << "videoRange " << c.videoRange;
    }
}

TEST_F(Converters, RenderRefusesAnEmptySize)
{
    BEF::BGRA_RGBAConverter converter;
    ASSERT_EQ(converter.compileProgram(), 0);
    // A zero width or height returns -1; the texture names 1 and 2 carry no meaning here.
    EXPECT_EQ(converter.render(1, 2, 0, 4), -1);
    EXPECT_EQ(converter.render(1, 2, 4, 0), -1);
}

TEST_F(Converters, I420ReadbackOfAnOddHeightReadsTruncatedRows)
{
    // Height 5: 5 * 3 / 2 = 7 rows of 8 single bytes, nothing beyond.
    const int width = 8;
    const int height = 5;
    std::vector<uint8_t> i420(size_t(width * 7));
    for (size_t i = 0; i < i420.size(); ++i)
        i420[i] = uint8_t(3 * i + 1);
    const GLuint texture = upload(i420, width, height, PIXEL_FORMAT_I420);
    // The 16 extra bytes of 0xAB must stay as they are, which proves the readback writes exactly 8
    // * 7 bytes.
    std::vector<uint8_t> destination(i420.size() + 16, 0xAB);
    BEF::readTexturePixels(m_set.get(), texture, destination.data(), width, height, PIXEL_FORMAT_I420);
    EXPECT_TRUE(std::equal(i420.begin(), i420.end(), destination.begin()));
    EXPECT_TRUE(std::all_of(destination.begin() + long(i420.size()), destination.end(),
                            [](uint8_t b) { return b == 0xAB; }));
}
