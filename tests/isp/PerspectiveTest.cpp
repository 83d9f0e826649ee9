// Perspective geometry, remap tables and the task updates, end to end with
// the merge remap task.
#include "IspTestSupport.h"
#include "RemapTaskSupport.h"

#include "convex_quad_to_rect_perspective_api.h"
#include "general_convex_quadrilateral_perspective.h"
#include "perspective_merge_map_producor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using tavro::test::capturedStdout;
using tavro::test::createTask;
using tavro::test::GuardedBuffer;
using tavro::test::TaskPtr;

namespace {

// Copies the listed points into the corners in list order; corners that are not listed stay zero.
QuadF quadF(std::initializer_list<PointF> points)
{
    QuadF q{};
    int i = 0;
    for (const PointF &p : points)
        q.p[i++] = p;
    return q;
}

// Decoded luma table entry: a 32-bit source index followed by four 8-bit weights. In every
// expected value the weights sum to 64.
struct LumaEntry {
    int32_t index;
    std::array<uint8_t, 4> w;
};

// The entry starts at entry * stride. The stride is 8 for I420 luma entries and 12 for the halves
// of a YUYV pair. memcpy reads the fields without assuming alignment.
LumaEntry lumaEntry(const void *table, size_t entry, size_t stride = 8)
{
    LumaEntry e{};
    const uint8_t *p = static_cast<const uint8_t *>(table) + entry * stride;
    std::memcpy(&e.index, p, 4);
    std::memcpy(e.w.data(), p + 4, 4);
    return e;
}

// Reads a bare 32-bit word, used for chroma indices, which carry no weights.
int32_t i32At(const void *table, size_t byteOffset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(table) + byteOffset, 4);
    return v;
}

using W = std::array<uint8_t, 4>;

// ---- geometry ----

TEST(perspectiveGeometry, DeskTrapezoids)
{
    struct Case {
        int w, h;
        float p2x, p3x, top;
    } cases[] = {{1920, 1080, 578.2f, 1341.8f, 447.4f}, {1280, 720, 385.5f, 894.5f, 298.3f}};
    for (const Case &c : cases) {
        QuadF q{};
        // The corners come out bottom-right at (w - 2, h - 2), bottom-left at (0, h - 2), then the
        // top-left and top-right corners of the trapezoid.
        ASSERT_EQ(pitch_quad_perspective_quad(70.0f, 45.0f, c.w, c.h, &q), 0);
        EXPECT_EQ(q.p[0].x, float(c.w - 2));
        EXPECT_EQ(q.p[0].y, float(c.h - 2));
        EXPECT_EQ(q.p[1].x, 0.0f);
        EXPECT_EQ(q.p[1].y, float(c.h - 2));
        EXPECT_NEAR(q.p[2].x, c.p2x, 0.05);
        EXPECT_NEAR(q.p[2].y, c.top, 0.05);
        EXPECT_NEAR(q.p[3].x, c.p3x, 0.05);
        EXPECT_NEAR(q.p[3].y, c.top, 0.05);
    }

    QuadI qi{};
    // The integer version is not a rounding of the float quad. Its bottom corners sit at w - 1 and
    // h - 1, and its top corners come out at 1638 and 281, in the opposite left-right order.
    ASSERT_EQ(get_perspective_quad_by_pitch_fov_angle(70.0f, 45.0f, 1920, 1080, &qi), 0);
    const int expected[8] = {1919, 1079, 0, 1079, 1638, 447, 281, 447};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(qi.p[i].x, expected[2 * i]);
        EXPECT_EQ(qi.p[i].y, expected[2 * i + 1]);
    }
    capturedStdout([] { EXPECT_EQ(get_perspective_quad_by_pitch_fov_angle(70, 45, 8, 8, nullptr), -1); });
}

TEST(perspectiveGeometry, AspectRatioEstimate)
{
    QuadI wide{{{0, 0}, {300, 0}, {300, 100}, {0, 100}}};
    EXPECT_FLOAT_EQ(estimate_quad_wh_ratio(&wide), 3.0f);
    // On a null quad the function returns -1.0f instead of a ratio, and its message ends with a
    // newline.
    std::string out = capturedStdout([] { EXPECT_EQ(estimate_quad_wh_ratio(nullptr), -1.0f); });
    EXPECT_NE(out.find("] null pointer\n"), std::string::npos);
}

TEST(perspectiveGeometry, SlideQuad)
{
    // Corners row by row: top-left, top-right, bottom-left, bottom-right.
    const QuadI in{{{0, 0}, {100, 0}, {0, 100}, {100, 100}}};
    // The output is pre-filled with -1 so the test can tell whether a call wrote it at all.
    QuadI out{{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}};
    const QuadI untouched = out;
    // A zero or NaN slide value returns 0 and leaves the output untouched.
    for (auto s : {std::pair{0.0, 0.5}, std::pair{0.5, 0.0}, std::pair{double(NAN), 0.5}}) {
        EXPECT_EQ(get_perspective_quad_by_slide_param(s.first, s.second, &in, &out), 0);
        EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    }
    // Any combination of ±1 reproduces the input quad exactly.
    for (auto s : {std::pair{1.0, 1.0}, std::pair{-1.0, 1.0}, std::pair{1.0, -1.0}, std::pair{-1.0, -1.0}}) {
        ASSERT_EQ(get_perspective_quad_by_slide_param(s.first, s.second, &in, &out), 0);
        EXPECT_EQ(std::memcmp(&out, &in, sizeof out), 0) << s.first << "," << s.second;
    }
    ASSERT_EQ(get_perspective_quad_by_slide_param(0.5, 0.5, &in, &out), 0);
    // At (0.5, 0.5) the top-left corner stays put and the other three corners move inward:
    // top-right to (75, 25), bottom-left to (25, 75) and bottom-right to (67, 67).
    const int expected[8] = {0, 0, 75, 25, 25, 75, 67, 67};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out.p[i].x, expected[2 * i]);
        EXPECT_EQ(out.p[i].y, expected[2 * i + 1]);
    }
    // (-, -) keeps the bottom-right corner in place.
    ASSERT_EQ(get_perspective_quad_by_slide_param(-0.5, -0.5, &in, &out), 0);
    EXPECT_EQ(out.p[3].x, 100);
    EXPECT_EQ(out.p[3].y, 100);
}

TEST(perspectiveGeometry, PointMappingAndItsInverse)
{
    const QuadF q = quadF({{100, 50}, {700, 80}, {650, 500}, {120, 420}});
    const PointF corners[4] = {{0, 0}, {800, 0}, {800, 600}, {0, 600}};
    for (int i = 0; i < 4; ++i) {
        PointF out{};
        // Output corner i lands on quad corner i plus 0.499 on each axis. The output corners run
        // clockwise from the top-left, so the quad is given in the same order.
        ASSERT_EQ(perspective_point_mapping(&q, &corners[i], &out, 800, 600), 0);
        EXPECT_NEAR(out.x, q.p[i].x + 0.499f, 1e-3);
        EXPECT_NEAR(out.y, q.p[i].y + 0.499f, 1e-3);
    }
    for (PointF in : {PointF{200, 150}, PointF{640, 360}, PointF{10, 590}}) {
        PointF mapped{}, back{};
        ASSERT_EQ(perspective_point_mapping(&q, &in, &mapped, 800, 600), 0);
        // Taking off the 0.499 offset makes the reverse mapping return normalised output
        // coordinates: for example, 200 / 800 = 0.25.
        PointF source{mapped.x - 0.499f, mapped.y - 0.499f};
        ASSERT_EQ(perspective_point_reverse_mapping(&q, &source, &back), 0);
        EXPECT_NEAR(back.x, in.x / 800, 1e-5);
        EXPECT_NEAR(back.y, in.y / 600, 1e-5);
    }
    PointF out{};
    // A null quad is reported as an input param error here, not as a null pointer.
    std::string msg = capturedStdout([&] { EXPECT_EQ(perspective_point_mapping(nullptr, &out, &out, 1, 1), -1); });
    EXPECT_NE(msg.find("] input param error\n"), std::string::npos);
}

TEST(perspectiveGeometry, AreaCorrectionMargins)
{
    const QuadF square = quadF({{500, 100}, {1300, 100}, {1300, 900}, {500, 900}});
    struct Case {
        float ratio;
        RemapRegion expected;
    } cases[] = {
        {1.0f, {420, 0, 1080, 1080, 1920, 1080}},
        {1083.0f / 1080.0f, {420, 0, 1080, 1080, 1920, 1080}}, // 418.5 -> 419 -> 420
        {1.5f, {150, 0, 1620, 1080, 1920, 1080}},
        {2.5f, {0, 156, 1920, 768, 1920, 1080}}, // taller: (1080 - 768) / 2
    };
    // Worked margins for a 1920 x 1080 output. Ratio 1 gives a region 1080 wide at x = (1920 -
    // 1080) / 2 = 420. Ratio 1.5 gives 1620 wide at x = 150. Ratio 2.5 would need 2700 columns, so
    // the width stops at 1920 and the height becomes 1920 / 2.5 = 768, at y = 156.
    for (const Case &c : cases) {
        RemapRegion r{};
        QuadF expanded{};
        // The arguments are the source size, then the output size, then two flags: the first
        // mirrors the expanded quad left to right and the second turns on the crop search.
        ASSERT_EQ(quadrilateral_perspective_area_correct(&square, c.ratio, 1920, 1080, 1920, 1080, 0, 0, &r, &expanded), 0);
        EXPECT_EQ(std::memcmp(&r, &c.expected, sizeof r), 0)
            << c.ratio << ": " << r.x << "," << r.y << "," << r.width << "," << r.height;
    }

    // The expanded quad is wider than the source quad by the margins.
    RemapRegion r{};
    QuadF expanded{}, flipped{};
    ASSERT_EQ(quadrilateral_perspective_area_correct(&square, 1.0f, 1920, 1080, 1920, 1080, 0, 0, &r, &expanded), 0);
    // The 420-column margin scales by 800 / 1080 to about 311 source pixels, so the expanded quad
    // reaches past 250 on each side.
    EXPECT_LT(expanded.p[0].x, 500.0f - 250.0f);
    EXPECT_GT(expanded.p[1].x, 1300.0f + 250.0f);
    // The mirrored quad swaps left and right: its first corner takes the x of the unmirrored
    // second corner.
    ASSERT_EQ(quadrilateral_perspective_area_correct(&square, 1.0f, 1920, 1080, 1920, 1080, 1, 0, &r, &flipped), 0);
    EXPECT_EQ(flipped.p[0].x, expanded.p[1].x);
    EXPECT_EQ(flipped.p[3].y, expanded.p[2].y);

    // A zero, NaN, negative or infinite ratio is rejected before any geometry is done.
    for (float bad : {0.0f, NAN, -1.0f, INFINITY}) {
        std::string out = capturedStdout([&] {
            EXPECT_EQ(quadrilateral_perspective_area_correct(&square, bad, 1920, 1080, 1920, 1080, 0, 0, &r, &expanded), -1);
        });
        EXPECT_NE(out.find("input param error"), std::string::npos) << bad;
    }
    std::string out = capturedStdout([&] {
        // A null quad gives a different message from the bad-ratio cases.
        EXPECT_EQ(quadrilateral_perspective_area_correct(nullptr, 1, 8, 8, 8, 8, 0, 0, &r, &expanded), -1);
    });
    EXPECT_NE(out.find("] null pointer\n"), std::string::npos);
}

TEST(perspectiveGeometry, CropSearchWidensOnlyAsFarAsTheSourceReaches)
{
    RemapRegion r{};
    QuadF expanded{};
    // Room on both sides: the whole output maps inside the source.
    const QuadF middle = quadF({{500, 100}, {1300, 100}, {1300, 900}, {500, 900}});
    // With the search on, the whole output maps inside the source, so the region widens to the
    // full 1920 columns.
    ASSERT_EQ(quadrilateral_perspective_area_correct(&middle, 1.0f, 1920, 1080, 1920, 1080, 0, 1, &r, &expanded), 0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.width, 1920);

    // Near the left edge: the first columns map outside the frame.
    const QuadF nearLeft = quadF({{100, 100}, {900, 100}, {900, 900}, {100, 900}});
    // The search stops at an even column whose mapping still lands right of source x 0.
    ASSERT_EQ(quadrilateral_perspective_area_correct(&nearLeft, 1.0f, 1920, 1080, 1920, 1080, 0, 1, &r, &expanded), 0);
    EXPECT_GT(r.x, 0);
    EXPECT_LT(r.x, 420);
    EXPECT_EQ(r.x % 2, 0);
    PointF firstColumn{float(r.x), 0}, mapped{};
    perspective_point_mapping(&expanded, &firstColumn, &mapped, 1920, 1080);
    EXPECT_GT(mapped.x, 0.0f);

    // The quad fills the frame: no column within reach qualifies, so the
    // plain margin stays rather than a region reaching outside the source.
    const QuadF full = quadF({{0, 0}, {1918, 0}, {1918, 1078}, {0, 1078}});
    // No column within reach qualifies, so the region keeps the plain margin of 420.
    ASSERT_EQ(quadrilateral_perspective_area_correct(&full, 1.0f, 1920, 1080, 1920, 1080, 0, 1, &r, &expanded), 0);
    EXPECT_EQ(r.x, 420);
}

// ---- tables ----

TEST(perspectiveTable, I420LayoutOfASmallIdentity)
{
    // An I420 table uses 10 bytes per output pixel: 8 x 8 bytes of luma entries, then one U word
    // and one V word per 2 x 2 chroma pixel, 80 bytes in all. The 0xEE fill shows where writing
    // stops.
    std::vector<uint8_t> table(96, 0xEE);
    const QuadF identity = quadF({{0, 0}, {4, 0}, {4, 2}, {0, 2}});
    const RemapRegion region{0, 0, 4, 2, 4, 2};
    ASSERT_EQ(get_perspective_map_i420(&identity, table.data(), 4, 2, &region), 0);
    // Row 0 maps to y 0.499 (fraction 4 eighths); row 1 to 1.499, past the
    // last 2 x 2 block, so it sits on row 0 with the full vertical step.
    const LumaEntry expected[8] = {
        {0, {16, 16, 16, 16}}, {1, {16, 16, 16, 16}}, {2, {16, 16, 16, 16}}, {2, {0, 32, 0, 32}},
        {0, {0, 0, 32, 32}},   {1, {0, 0, 32, 32}},   {2, {0, 0, 32, 32}},   {2, {0, 0, 0, 64}},
    };
    for (int i = 0; i < 8; ++i) {
        LumaEntry e = lumaEntry(table.data(), i);
        EXPECT_EQ(e.index, expected[i].index) << i;
        EXPECT_EQ(e.w, expected[i].w) << i;
    }
    // Chroma entries are bare indices into the quarter-size planes, one for each even output
    // pixel.
    EXPECT_EQ(i32At(table.data(), 64), 0); // U of pixel (0, 0)
    EXPECT_EQ(i32At(table.data(), 68), 1); // U of pixel (2, 0)
    EXPECT_EQ(i32At(table.data(), 72), 0); // V, same values
    EXPECT_EQ(i32At(table.data(), 76), 1);
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 80, table.end()), std::vector<uint8_t>(16, 0xEE));
}

TEST(perspectiveTable, IdentityWeightsAndEdges)
{
    constexpr int w = 8, h = 6;
    // 10 bytes per pixel: an 8-byte luma entry plus the share of the chroma words.
    std::vector<uint8_t> table(10 * w * h);
    const QuadF identity = quadF({{0, 0}, {w, 0}, {w, h}, {0, h}});
    const RemapRegion region{0, 0, w, h, w, h};
    ASSERT_EQ(get_perspective_map_i420(&identity, table.data(), w, h, &region), 0);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const bool lastCol = i == w - 1, lastRow = j == h - 1;
            // The index clamps to w - 2 and h - 2 so that the 2 x 2 block stays inside the source.
            // The weight then moves onto the far column or row.
            const int ix = lastCol ? w - 2 : i, iy = lastRow ? h - 2 : j;
            W weights = lastCol && lastRow ? W{0, 0, 0, 64}
                        : lastCol          ? W{0, 32, 0, 32}
                        : lastRow          ? W{0, 0, 32, 32}
                                           : W{16, 16, 16, 16};
            LumaEntry e = lumaEntry(table.data(), j * w + i);
            EXPECT_EQ(e.index, iy * w + ix) << i << "," << j;
            EXPECT_EQ(e.w, weights) << i << "," << j;
        }
    }
}

TEST(perspectiveTable, FractionNearOneCarriesToTheNextPixel)
{
    constexpr int w = 8, h = 4;
    std::vector<uint8_t> table(10 * w * h);
    // x = i + 0.949, y = j + 0.049: x carries, y rounds down.
    const QuadF shifted = quadF({{0.45f, -0.45f}, {w + 0.45f, -0.45f}, {w + 0.45f, h - 0.45f}, {0.45f, h - 0.45f}});
    const RemapRegion region{0, 0, w, h, w, h};
    ASSERT_EQ(get_perspective_map_i420(&shifted, table.data(), w, h, &region), 0);
    // The last row and the last two columns are skipped because the edge clamp gives them
    // different entries.
    for (int j = 0; j < h - 1; ++j)
        for (int i = 0; i < w - 2; ++i) {
            LumaEntry e = lumaEntry(table.data(), j * w + i);
            EXPECT_EQ(e.index, j * w + i + 1) << i << "," << j;
            EXPECT_EQ(e.w, (W{64, 0, 0, 0})) << i << "," << j;
        }
}

TEST(perspectiveTable, PairLayouts)
{
    // Source 8 x 4, output 4 x 4 shifted one pixel right: x = i + 1.499.
    const QuadF shifted = quadF({{1, 0}, {5, 0}, {5, 4}, {1, 4}});
    const RemapRegion region{0, 0, 4, 4, 4, 4};
    // A YUYV pair entry is 24 bytes: a luma entry and a U index for the left pixel, then a luma
    // entry and a V index for the right pixel.
    std::vector<uint8_t> table(12 * 16);

    ASSERT_EQ(get_perspective_map_yuyv(&shifted, table.data(), 8, 4, &region), 0);
    // Row 1, first pair: left pixel at ix 1 (odd), iy 1.
    const size_t row1 = 2 * 2 * 12;
    // YUYV indices are byte offsets: pixel (1, 1) is 2 * 9. The U byte of its group is one byte
    // before, because odd pixel 9 shares a group with pixel 8, which starts at byte 16.
    EXPECT_EQ(i32At(table.data(), row1), 2 * (1 * 8 + 1));
    EXPECT_EQ(i32At(table.data(), row1 + 8), 2 * (1 * 8 + 1) - 1); // U byte of the group
    EXPECT_EQ(i32At(table.data(), row1 + 12), 2 * (1 * 8 + 2));
    EXPECT_EQ(i32At(table.data(), row1 + 20), 2 * (1 * 8 + 1) + 1); // V byte of the same group
    EXPECT_EQ(lumaEntry(table.data(), 0, 12).w, (W{16, 16, 16, 16}));

    // In the I420-to-YUYV table the luma index is a plain Y-plane pixel index. Each chroma index
    // is (iy / 2) * (w / 2) + ix / 2 into the quarter planes.
    ASSERT_EQ(get_perspective_map_i420_to_yuyv(&shifted, table.data(), 8, 4, &region), 0);
    // Row 2, second pair: left pixel at ix 3, iy 2 -> chroma (1, 1).
    const size_t entry = (2 * 2 + 1) * 24;
    EXPECT_EQ(i32At(table.data(), entry), 2 * 8 + 3);
    EXPECT_EQ(i32At(table.data(), entry + 8), 1 * 4 + 1);
    EXPECT_EQ(i32At(table.data(), entry + 12), 2 * 8 + 4);
    EXPECT_EQ(i32At(table.data(), entry + 20), 1 * 4 + 1);
}

TEST(perspectiveTable, BadArgumentsAreReportedAndTheTableKept)
{
    const QuadF q = quadF({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    const QuadI qi{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
    const RemapRegion region{0, 0, 4, 4, 4, 4};
    const RemapRegion oddRegion{0, 0, 3, 4, 4, 4};
    const RemapRegion outside{2, 0, 4, 4, 4, 4};
    std::vector<uint8_t> table(12 * 16, 0xEE);
    struct Case {
        const char *what;
        std::function<int()> call;
        const char *message;
    } cases[] = {
        {"i420 null table", [&] { return get_perspective_map_i420(&q, nullptr, 4, 4, &region); }, "] null pointer\n"},
        {"i420 negative size", [&] { return get_perspective_map_i420(&q, table.data(), -4, 4, &region); }, "] null pointer\n"},
        {"i420 odd region", [&] { return get_perspective_map_i420(&q, table.data(), 4, 4, &oddRegion); }, "] geometry error\n"},
        {"to-yuyv outside", [&] { return get_perspective_map_i420_to_yuyv(&q, table.data(), 4, 4, &outside); }, "] geometry error\n"},
        {"i420 one-pixel source", [&] { return get_perspective_map_i420(&q, table.data(), 1, 4, &region); }, "] geometry error\n"},
        {"to-yuyv null region", [&] { return get_perspective_map_i420_to_yuyv(&q, table.data(), 4, 4, nullptr); }, "] null pointer\n"},
        {"yuyv null quad", [&] { return get_perspective_map_yuyv(nullptr, table.data(), 4, 4, &region); }, "] input param error\n"},
        {"yuyv odd width", [&] { return get_perspective_map_yuyv(&q, table.data(), 4, 4, &oddRegion); }, "] geometry error\n"},
        {"ii null table", [&] { return get_perspective_map_i420_ii(&qi, nullptr, 4, 4, &region); }, "] input param error\n"},
        {"ii bad size", [&] { return get_perspective_map_yuyv_ii(&qi, table.data(), 1, 4, &region); }, "] geometry error\n"},
        {"ii to-yuyv null", [&] { return get_perspective_map_i420_to_yuyv_ii(nullptr, table.data(), 4, 4, &region); }, "] input param error\n"},
    };
    for (const Case &c : cases) {
        int ret = 0;
        std::string out = capturedStdout([&] { ret = c.call(); });
        EXPECT_EQ(ret, -1) << c.what;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(table, std::vector<uint8_t>(table.size(), 0xEE)) << c.what;
    }
}

// ---- tasks ----

struct Frame {
    // A contiguous I420 frame filled with constant Y, U and V. The accessors find each plane by
    // offset, so planes() sets only the first pointer.
    Frame(int w, int h, uint8_t y, uint8_t u, uint8_t v)
        : width(w), height(h), data(size_t(w) * h * 3 / 2)
    {
        std::fill(data.begin(), data.begin() + w * h, y);
        std::fill(data.begin() + w * h, data.begin() + w * h * 5 / 4, u);
        std::fill(data.begin() + w * h * 5 / 4, data.end(), v);
    }
    ImagePlanes planes() { return ImagePlanes{{data.data(), nullptr, nullptr}}; }
    uint8_t y(int x, int r) const { return data[size_t(r) * width + x]; }
    // The U plane starts at w * h, with rows of width / 2.
    uint8_t u(int x, int r) const { return data[size_t(width) * height + size_t(r) * (width / 2) + x]; }
    uint8_t v(int x, int r) const { return data[size_t(width) * height * 5 / 4 + size_t(r) * (width / 2) + x]; }
    int width, height;
    std::vector<uint8_t> data;
};

TEST(perspectiveTask, WhiteboardAtFullHdFillsRegionAndBorder)
{
    constexpr int w = 1920, h = 1080;
    auto task = createTask(w, h, 0, 0);
    // The corners are deliberately scrambled. The update sorts them in place, starting from the
    // top-left.
    QuadI quad{{{1300, 900}, {500, 100}, {1300, 100}, {500, 900}}}; // any order
    // With ratio -1 this 800 x 800 quad gives a square 1080 x 1080 region, the same as an explicit
    // ratio of 1.0.
    ASSERT_EQ(general_quad_perspective_task_mmap_update(task.get(), w, h, w, h, &quad, -1.0f, 0), 0);
    const RemapRegion expected{420, 0, 1080, 1080, 1920, 1080};
    EXPECT_EQ(std::memcmp(&task->region, &expected, sizeof expected), 0);
    EXPECT_EQ(quad.p[0].x, 500); // ordered in place
    EXPECT_EQ(quad.p[0].y, 100);
    EXPECT_EQ(quad.p[2].x, 1300);

    // The source is constant, so every interpolated pixel is exact. The destination starts at 7,
    // so the test sees that every byte is written either from the source or as the grey border of
    // 15 and 128.
    Frame src(w, h, 200, 100, 50), dst(w, h, 7, 7, 7);
    ImagePlanes s = src.planes(), d = dst.planes();
    ASSERT_EQ(merge_remap_image_task_run(task.get(), &d, &s), 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const bool inside = c >= 420 && c < 1500;
            ASSERT_EQ(dst.y(c, r), inside ? 200 : 15) << c << "," << r;
        }
    for (int r = 0; r < h / 2; ++r)
        for (int c = 0; c < w / 2; ++c) {
            // The chroma bounds are half the luma bounds: 420 / 2 = 210 and 1500 / 2 = 750.
            const bool inside = c >= 210 && c < 750;
            ASSERT_EQ(dst.u(c, r), inside ? 100 : 128) << c << "," << r;
            ASSERT_EQ(dst.v(c, r), inside ? 50 : 128) << c << "," << r;
        }
}

TEST(perspectiveTask, DeskViewCoversTheWholeFrameTurnedByHalf)
{
    constexpr int w = 1280, h = 720;
    auto task = createTask(w, h, 0, -1);
    ASSERT_EQ(pitch_quad_perspective_task_mmap_update(task.get(), 70.0f, 45.0f, w, h, w, h), 0);
    // Output (0, 0) comes from the frame's bottom-right corner.
    LumaEntry first = lumaEntry(task->table, 0);
    EXPECT_EQ(first.index, (h - 2) * w + (w - 2));

    Frame src(w, h, 200, 100, 50), dst(w, h, 7, 7, 7);
    ImagePlanes s = src.planes(), d = dst.planes();
    ASSERT_EQ(merge_remap_image_task_run(task.get(), &d, &s), 0);
    Frame expected(w, h, 200, 100, 50);
    // The region covers the whole frame, so the constant source is copied everywhere and no border
    // shows.
    EXPECT_EQ(dst.data, expected.data);
}

TEST(perspectiveTask, RejectedUpdatesKeepTheTask)
{
    constexpr int w = 64, h = 36;
    auto task = createTask(w, h, 0, 0);
    const RemapRegion before = task->region;
    // Three collinear corners, one of them at x 3000, far past the frame.
    QuadI flat{{{0, 0}, {5, 0}, {3000, 0}, {5, 5}}};
    std::string out = capturedStdout([&] {
        EXPECT_EQ(general_quad_perspective_task_mmap_update(task.get(), w, h, w, h, &flat, -1.0f, 0), -1);
    });
    EXPECT_NE(out.find("] not vaild quad\n"), std::string::npos) << out;
    // Clamped to the frame minus two pixels, in the given order.
    EXPECT_EQ(flat.p[2].x, w - 2);
    EXPECT_EQ(flat.p[1].x, 5);

    QuadI quad{{{10, 5}, {50, 5}, {50, 30}, {10, 30}}};
    for (int mode : {4, -1}) {
        out = capturedStdout([&] {
            EXPECT_EQ(general_quad_perspective_task_mmap_update(task.get(), w, h, w, h, &quad, -1.0f, mode), -1);
        });
        EXPECT_NE(out.find("] input param error\n"), std::string::npos);
    }
    // A larger output than the task's table holds.
    capturedStdout([&] {
        // The task's table was sized at creation for 64 x 36, so a larger output is refused.
        EXPECT_EQ(general_quad_perspective_task_mmap_update(task.get(), w, h, w * 2, h, &quad, -1.0f, 0), -1);
        EXPECT_EQ(pitch_quad_perspective_task_mmap_update(task.get(), 70, 45, w, h, w, h * 2), -1);
        EXPECT_EQ(pitch_quad_perspective_task_mmap_update(nullptr, 70, 45, w, h, w, h), -1);
    });
    // None of the rejected calls changed the region.
    EXPECT_EQ(std::memcmp(&task->region, &before, sizeof before), 0);

    // Angles that give no trapezoid at all.
    out = capturedStdout([&] {
        // A NaN angle yields no trapezoid and returns -2, not -1.
        EXPECT_EQ(pitch_quad_perspective_task_mmap_update(task.get(), 70, NAN, w, h, w, h), -2);
    });
    EXPECT_NE(out.find("] quad not convex error\n"), std::string::npos) << out;
}

// Every entry of the identity table addresses a 2 x 2 block inside the
// source: the last column and row read no byte past the frame.
TEST(perspectiveTask, IdentityRunStaysInsideTheSource)
{
    constexpr int w = 64, h = 32;
    const QuadF identity = quadF({{0, 0}, {w, 0}, {w, h}, {0, h}});
    const RemapRegion region{0, 0, w, h, w, h};
    {
        std::vector<uint8_t> table(12 * w * h);
        ASSERT_EQ(get_perspective_map_yuyv(&identity, table.data(), w, h, &region), 0);
        // Each source buffer is sized exactly to the frame.
        GuardedBuffer src(2 * w * h);
        std::fill(src.data(), src.data() + src.size(), 90);
        std::vector<uint8_t> dst(2 * w * h, 0);
        ASSERT_EQ(remap_image_interpolation_yuyv_merge(dst.data(), src.data(), table.data(), w, &region), 0);
        EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 90));
    }
    {
        std::vector<uint8_t> table(10 * w * h);
        ASSERT_EQ(get_perspective_map_i420(&identity, table.data(), w, h, &region), 0);
        GuardedBuffer y(w * h), u(w * h / 4), v(w * h / 4);
        std::fill(y.data(), y.data() + y.size(), 90);
        std::fill(u.data(), u.data() + u.size(), 91);
        std::fill(v.data(), v.data() + v.size(), 92);
        Frame dst(w, h, 0, 0, 0);
        ImagePlanes s{{y.data(), u.data(), v.data()}}, d = dst.planes();
        ASSERT_EQ(remap_image_interpolation_i420_merge(&d, &s, table.data(), w, h, &region), 0);
        EXPECT_EQ(dst.data, Frame(w, h, 90, 91, 92).data);
    }
}

TEST(perspectiveTask, YuyvTasksRunEndToEnd)
{
    constexpr int w = 64, h = 36;
    // Type 1 remaps a YUYV source and type 2 an I420 source; both write YUYV.
    for (int type : {1, 2}) {
        auto task = createTask(w, h, type, 0);
        QuadI quad{{{10, 4}, {40, 4}, {40, 34}, {10, 34}}};
        ASSERT_EQ(general_quad_perspective_task_mmap_update(task.get(), w, h, w, h, &quad, 1.0f, 0), 0);
        std::vector<uint8_t> srcYuyv(2 * w * h);
        for (size_t i = 0; i < srcYuyv.size(); ++i)
            srcYuyv[i] = i % 2 ? 60 : 180;
        Frame srcI420(w, h, 180, 60, 60);
        ImagePlanes s = type == 1 ? ImagePlanes{{srcYuyv.data(), nullptr, nullptr}} : srcI420.planes();
        std::vector<uint8_t> dst(2 * w * h, 7);
        ImagePlanes d{{dst.data(), nullptr, nullptr}};
        ASSERT_EQ(merge_remap_image_task_run(task.get(), &d, &s), 0);
        const int left = task->region.x, right = left + task->region.width;
        // The quad is 30 x 30, and ratio 1 makes the region 36 x 36, centred in 64 columns.
        EXPECT_EQ(left, 14); // (64 - 36) / 2
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const bool inside = c >= left && c < right;
                ASSERT_EQ(dst[(r * w + c) * 2], inside ? 180 : 15) << type << ": " << c << "," << r;
                ASSERT_EQ(dst[(r * w + c) * 2 + 1], inside ? 60 : 128) << type << ": " << c << "," << r;
            }
    }
}

} // namespace
