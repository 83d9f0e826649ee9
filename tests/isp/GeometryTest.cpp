// Plane geometry and rectangle helpers of the image library.
#include "IspTestSupport.h"

#include "linear_geometry/linear_geometry.h"
#include "tavro_isp/rectangle_operation.h"

#include <gtest/gtest.h>

#include <regex>

using tavro::test::capturedStdout;

namespace {

// Fills the corners in the order listed; any corner not listed stays zero.
QuadI quadI(std::initializer_list<PointI> points)
{
    QuadI q{};
    int i = 0;
    for (const PointI &p : points)
        q.p[i++] = p;
    return q;
}

QuadF toF(const QuadI &q)
{
    QuadF f{};
    for (int i = 0; i < 4; ++i)
        f.p[i] = point_to_pointf(q.p[i]);
    return f;
}

void expectQuad(const QuadI &actual, const QuadI &expected)
{
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actual.p[i].x, expected.p[i].x) << "corner " << i;
        EXPECT_EQ(actual.p[i].y, expected.p[i].y) << "corner " << i;
    }
}

// Passing the same point twice returns -2 and prints one line: the error tag, then the file,
// function and line number in brackets, then the message.
TEST(ispLinearGeometry, ErrorLineNamesTagFileFunctionAndLine)
{
    PointF p{3, 4};
    LinearParam line{};
    int ret = 0;
    std::string out = capturedStdout(
        [&] { ret = get_general_linear_param_from_two_points(&p, &p, &line); });
    EXPECT_EQ(ret, -2);
    EXPECT_TRUE(std::regex_match(
        out, std::regex(R"(\[TAVRO_ERROR\]\[linear_geometry\.c:get_general_linear_param_from_two_points:\d+\] same point cannot get general_linear_param\n)")))
        << out;
}

// The codes as checked here are 2 for the same line even when the coefficients differ by a factor,
// 1 for distinct parallel lines and 0 for crossing lines. The cases where a or b is zero cover
// vertical and horizontal lines.
TEST(ispLinearGeometry, LineRelationships)
{
    struct Case {
        LinearParam a, b;
        int expected;
    } cases[] = {
        {{1, 1, 1}, {2, 2, 2}, 2},
        {{1, 1, 1}, {2, 2, 3}, 1},
        {{0, 1, 1}, {0, 2, 3}, 1}, // horizontal lines y = -1 and y = -1.5
        {{1, 0, 1}, {3, 0, 3}, 2},
        {{1, 0, -5}, {0, 1, -3}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get_linear_relationship(&c.a, &c.b), c.expected) << c.a.a << c.a.b << c.a.c;

    PointF junction{-1, -1};
    LinearParam x5{1, 0, -5}, y3{0, 1, -3}, x6{2, 0, -12};
    // The lines x = 5 and y = 3 meet at (5, 3). The lines x = 5 and 2x = 12 are parallel, so the
    // result is 1 and the output point keeps its old value.
    EXPECT_EQ(get_general_line_junction_point(&x5, &y3, &junction), 0);
    EXPECT_FLOAT_EQ(junction.x, 5.0f);
    EXPECT_FLOAT_EQ(junction.y, 3.0f);
    PointF untouched{-7, -7};
    EXPECT_EQ(get_general_line_junction_point(&x5, &x6, &untouched), 1);
    EXPECT_EQ(untouched.x, -7.0f);
}

TEST(ispLinearGeometry, LineFromPointsNormalAndParallels)
{
    PointF p0{1, 2}, p1{4, 6};
    LinearParam line{};
    // For (1, 2) to (4, 6): a = 2 - 6 = -4, b = 4 - 1 = 3 and c = 1 * 6 - 4 * 2 = -2, so both
    // points give zero.
    ASSERT_EQ(get_general_linear_param_from_two_points(&p0, &p1, &line), 0);
    EXPECT_FLOAT_EQ(line.a, -4.0f);
    EXPECT_FLOAT_EQ(line.b, 3.0f);
    EXPECT_FLOAT_EQ(line.c, 6.0f - 8.0f);

    LinearParam normal{};
    ASSERT_EQ(get_normal_line_from_general_linear_param(&line, &p0, &normal), 0);
    EXPECT_FLOAT_EQ(normal.a * p0.x + normal.b * p0.y + normal.c, 0.0f);
    EXPECT_FLOAT_EQ(normal.a * line.a + normal.b * line.b, 0.0f);

    LinearParam plus{}, minus{};
    // The parallels at distance 2 shift c by 2 times the length of (a, b), one each way.
    ASSERT_EQ(get_parallel_line_from_general_linear_param(&line, 2.0f, &plus, &minus), 0);
    EXPECT_FLOAT_EQ(plus.c, line.c + 10.0f); // |(a, b)| = 5
    EXPECT_FLOAT_EQ(minus.c, line.c - 10.0f);

    LinearParam degenerate{0, 0, 1};
    std::string out = capturedStdout([&] {
        EXPECT_EQ(get_normal_line_from_general_linear_param(&degenerate, &p0, &normal), -2);
    });
    EXPECT_NE(out.find("general_linear_param error"), std::string::npos);
}

TEST(ispLinearGeometry, ExpandSegmentToQuad)
{
    PointF a{0, 0}, b{10, 0};
    QuadF q{};
    // A width of 4 puts the long sides 2 on either side of the segment. The corners run
    // start-minus, start-plus, end-plus, end-minus.
    ASSERT_EQ(expand_segment_to_quad(&a, &b, &q, 4.0f), 0);
    const float expected[4][2] = {{0, -2}, {0, 2}, {10, 2}, {10, -2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q.p[i].x, expected[i][0], 1e-5);
        EXPECT_NEAR(q.p[i].y, expected[i][1], 1e-5);
    }

    PointI ia{0, 0}, ib{10, 0};
    QuadI qi{};
    ASSERT_EQ(expand_segment_to_quad_ii(&ia, &ib, &qi, 3.0f), 0); // half width 1.5 rounds to 2
    expectQuad(qi, quadI({{0, -2}, {0, 2}, {10, 2}, {10, -2}}));
    // Equal end points fail with -2 and print the same message as the two-point line function. A
    // null point gives -1.
    std::string out = capturedStdout(
        [&] { EXPECT_EQ(expand_segment_to_quad_ii(&ia, &ia, &qi, 3.0f), -2); });
    EXPECT_NE(out.find("same point cannot get general_linear_param"), std::string::npos);
    EXPECT_NE(capturedStdout([&] { EXPECT_EQ(expand_segment_to_quad_ii(nullptr, &ib, &qi, 3.0f), -1); })
                  .find("input param error"),
              std::string::npos);
}

// The codes are 2 for the square in order, 1 and 3 for two different crossed orders of the same
// corners, and 0 when three corners are collinear. The integer and float forms must agree.
TEST(ispLinearGeometry, ConvexityClasses)
{
    struct Case {
        QuadI quad;
        int expected;
    } cases[] = {
        {quadI({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 2},
        {quadI({{10, 0}, {0, 10}, {10, 10}, {0, 0}}), 1},
        {quadI({{0, 0}, {10, 0}, {0, 10}, {10, 10}}), 3},
        {quadI({{0, 0}, {5, 0}, {10, 0}, {5, 5}}), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(is_quadrilateral_convex_ii(&c.quad), c.expected);
        QuadF f = toF(c.quad);
        EXPECT_EQ(is_quadrilateral_convex(&f), c.expected);
    }
    std::string out = capturedStdout([] { EXPECT_EQ(is_quadrilateral_convex_ii(nullptr), 0); });
    EXPECT_NE(out.find("input param error"), std::string::npos);
}

TEST(ispLinearGeometry, OrderingRunsClockwiseFromTopLeft)
{
    const QuadI ordered = quadI({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const QuadI inputs[] = {
        quadI({{10, 0}, {0, 10}, {10, 10}, {0, 0}}), // needs the P1/P2 swap
        quadI({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), // counter-clockwise
        quadI({{10, 10}, {0, 10}, {0, 0}, {10, 0}}), // starts bottom-right
        quadI({{0, 0}, {10, 0}, {0, 10}, {10, 10}}), // row by row
    };
    // Every input, whatever its start corner or direction, must come out in the same clockwise
    // order from the top-left, with y growing downwards, in both forms.
    for (const QuadI &in : inputs) {
        QuadI out{};
        EXPECT_EQ(quad_points_in_order_ii(&in, &out), 0);
        expectQuad(out, ordered);
        QuadF fin = toF(in), fout{};
        EXPECT_EQ(quad_points_in_order(&fin, &fout), 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(fout.p[i].x, float(ordered.p[i].x));
            EXPECT_EQ(fout.p[i].y, float(ordered.p[i].y));
        }
    }

    // Ties on x + y keep the earlier corner: a diamond's top and left tie.
    QuadI diamond = quadI({{5, 0}, {10, 5}, {5, 10}, {0, 5}}), out{};
    // Top (5, 0) and left (0, 5) both have x + y = 5, so the first listed stays first and the
    // output equals the input.
    EXPECT_EQ(quad_points_in_order_ii(&diamond, &out), 0);
    expectQuad(out, diamond);

    QuadI flat = quadI({{0, 0}, {5, 0}, {10, 0}, {5, 5}});
    capturedStdout([&] {
        EXPECT_EQ(quad_points_in_order_ii(&flat, &out), -1);
    });
}

// Modes 1 and 2 mirror alike in both forms. Mode 0 is the identity for the float form and a half
// turn for the integer form, and mode 3 is the other way round. Mode 7 leaves both unchanged and
// returns 0.
TEST(ispRectangleOperation, FlipModesDifferBetweenForms)
{
    const QuadI q = quadI({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const QuadI mirrorLR = quadI({{1, 0}, {0, 0}, {0, 1}, {1, 1}});
    const QuadI mirrorTB = quadI({{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    const QuadI halfTurn = quadI({{1, 1}, {0, 1}, {0, 0}, {1, 0}});
    struct Case {
        int mode;
        QuadI floatResult, intResult;
    } cases[] = {
        {0, q, halfTurn}, {1, mirrorLR, mirrorLR}, {2, mirrorTB, mirrorTB},
        {3, halfTurn, q}, {7, q, q},
    };
    for (const Case &c : cases) {
        QuadF f = toF(q);
        ASSERT_EQ(flip_quad_points(&f, c.mode), 0);
        QuadI fi{};
        for (int i = 0; i < 4; ++i)
            fi.p[i] = pointf_to_point(f.p[i]);
        SCOPED_TRACE(c.mode);
        expectQuad(fi, c.floatResult);
        QuadI ii = q;
        ASSERT_EQ(flip_quad_points_ii(&ii, c.mode), 0);
        expectQuad(ii, c.intResult);
    }
}

TEST(ispRectangleOperation, ClipAndConvert)
{
    struct Case {
        Rect in;
        Rect expected;
    } cases[] = {
        {{-5, -5, 20, 20}, {0, 0, 10, 10}},
        {{9, 0, 1, 1}, {8, 0, 2, 1}}, // left and top stop at size - 2
        {{20, 20, 5, 5}, {8, 8, 2, 2}},
        {{-20, 0, 5, 5}, {0, 0, 1, 5}}, // the right edge is clamped to 0 too
    };
    // Clipping to 10 x 10 keeps left and top at most 8 and the right edge within 0 to 9, and the
    // width counts both edges. For example, x = 9 moves to 8 with width 2, and -20 to -16 shrinks
    // to the single column 0.
    for (const Case &c : cases) {
        Rect out{};
        EXPECT_EQ(clip_rect_to_image(&c.in, &out, 10, 10), 0);
        EXPECT_TRUE(is_rect_equal(&out, &c.expected))
            << out.x << "," << out.y << "," << out.width << "," << out.height;
    }
    PointI p{-3, 12}, clipped{};
    // A point is clamped into 0 to 9 on each axis: -3 becomes 0 and 12 becomes 9.
    EXPECT_EQ(clip_point_to_image(&p, &clipped, 10, 10), 0);
    EXPECT_EQ(clipped.x, 0);
    EXPECT_EQ(clipped.y, 9);

    Rect r{10, 20, 30, 41}, converted{};
    // The expected rectangle fits x * 0.5 + 1.5 = 6.5, y * 0.5 - 0.75 = 9.25 and height 41 * 0.5 =
    // 20.5, each with the fraction dropped.
    EXPECT_EQ(rect_linear_convert(&r, &converted, 0.5f, 1.5f, -0.75f), 0);
    Rect expected{6, 9, 15, 20};
    EXPECT_TRUE(is_rect_equal(&converted, &expected));

    // The edge form is inclusive: right = 10 + 30 - 1 = 39 and bottom = 20 + 41 - 1 = 60.
    // Converting back restores the rectangle.
    IvsRect ivs = rect_to_ivsrect(r);
    EXPECT_EQ(ivs.right, 39);
    EXPECT_EQ(ivs.bottom, 60);
    Rect back = ivsrect_to_rect(ivs);
    EXPECT_TRUE(is_rect_equal(&back, &r));
}

TEST(ispRectangleOperation, NullMessagesAsSpeltByEachFunction)
{
    Rect r{};
    PointI p{};
    // Each function spells its null message differently. rect_linear_convert still returns 0 and
    // ends in "] null pointer" with no newline. The output of is_rect_equal ends in 'r'.
    // swap_point writes two spaces before "pointer".
    std::string convert =
        capturedStdout([&] { EXPECT_EQ(rect_linear_convert(nullptr, &r, 1, 0, 0), 0); });
    EXPECT_TRUE(convert.size() >= 14 && convert.substr(convert.size() - 14) == "] null pointer")
        << convert;
    std::string equal = capturedStdout([&] { EXPECT_FALSE(is_rect_equal(nullptr, &r)); });
    EXPECT_EQ(equal.back(), 'r');
    std::string swap = capturedStdout([&] { EXPECT_EQ(swap_point(&p, nullptr), -1); });
    EXPECT_NE(swap.find("] null  pointer\n"), std::string::npos) << swap;
}

TEST(ispLinearGeometry, SegmentsAndPolygonRanges)
{
    PointI a{0, 0}, b{10, 10}, h0{0, 5}, h1{10, 5};
    float x = -1;
    // The codes are 0 for a row within the segment and 3 for a row beyond it, where x still comes
    // from the extended line. A horizontal segment gives 2 on its own row, with x set to 0, and 1
    // off it.
    EXPECT_EQ(get_segment_x_at_row_ii(&a, &b, 4, &x), 0);
    EXPECT_FLOAT_EQ(x, 4.0f);
    EXPECT_EQ(get_segment_x_at_row_ii(&a, &b, 20, &x), 3);
    EXPECT_FLOAT_EQ(x, 20.0f);
    EXPECT_EQ(get_segment_x_at_row_ii(&h0, &h1, 5, &x), 2);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(get_segment_x_at_row_ii(&h0, &h1, 6, &x), 1);
    float y = -1;
    EXPECT_EQ(get_segment_y_at_column_ii(&h0, &h1, 3, &y), 0);
    EXPECT_FLOAT_EQ(y, 5.0f);

    const PointI square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    XYRange range{};
    EXPECT_EQ(get_polygon_xy_range(square, 4, &range), 0);
    EXPECT_EQ(range.max_x, 10);
    EXPECT_EQ(range.max_y, 10);
    std::string out = capturedStdout([&] { EXPECT_EQ(get_polygon_xy_range(square, 2, &range), -1); });
    EXPECT_NE(out.find("sides:2 should be greater than 3"), std::string::npos);

    const PointI triangleLike[4] = {{0, 0}, {10, 10}, {0, 10}, {0, 0}};
    float lo = 0, hi = 0;
    // At row 5 only the diagonal and the left edge cross, giving 0 to 5.
    EXPECT_EQ(get_polygon_x_range_at_row(triangleLike, 4, 5, &lo, &hi), 0);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 5.0f);
    EXPECT_EQ(get_polygon_x_range_at_row(square, 4, 11, &lo, &hi), -1);
    EXPECT_FLOAT_EQ(lo, 10.0f); // inverted extent: nothing crosses
    EXPECT_FLOAT_EQ(hi, 0.0f);
    capturedStdout([&] { EXPECT_EQ(get_polygon_x_range_at_row(square, 3, 5, &lo, &hi), -1); });
}

TEST(ispLinearGeometry, BorderJunctionPoints)
{
    Rect border{0, 0, 100, 50};
    PointF out[2]{};
    PointF a{0, 0}, b{10, 10};
    // The border is inclusive. The diagonal through the origin leaves the 100 x 50 frame at row
    // 49, and the horizontal at y = 20 leaves it at column 99.
    ASSERT_EQ(line_border_junction_point(&a, &b, &border, out), 0);
    EXPECT_FLOAT_EQ(out[0].x, 0.0f);
    EXPECT_FLOAT_EQ(out[0].y, 0.0f);
    EXPECT_FLOAT_EQ(out[1].x, 49.0f);
    EXPECT_FLOAT_EQ(out[1].y, 49.0f);

    PointF h0{3, 20}, h1{7, 20};
    ASSERT_EQ(line_border_junction_point(&h0, &h1, &border, out), 0);
    EXPECT_FLOAT_EQ(out[1].x, 99.0f);

    PointF far0{200, 0}, far1{210, 10};
    std::string msg = capturedStdout(
        [&] { EXPECT_EQ(line_border_junction_point(&far0, &far1, &border, out), -1); });
    EXPECT_NE(msg.find("junctpoint num:0"), std::string::npos);
}

TEST(ispLinearGeometry, SolverOrientationAndRounding)
{
    double x = 0, y = 0;
    // The arguments fit 2x + y = 5 and x + 3y = 10, with solution (1, 3). The first system's
    // determinant, 1 * 4 - 2 * 2, is zero, so it returns -1.
    EXPECT_EQ(solve_binary_linear_equation(1, 2, 2, 4, 3, 6, &x, &y), -1);
    EXPECT_EQ(solve_binary_linear_equation(2, 1, 1, 3, 5, 10, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 3.0);

    PointI a{0, 0}, b{10, 0}, c{10, 10};
    // The turn from (10, 0) to (10, 10) counts as non-negative; swapping the last two points
    // reverses it.
    EXPECT_TRUE(is_orientation_non_negative_ii(&a, &b, &c));
    EXPECT_FALSE(is_orientation_non_negative_ii(&a, &c, &b));
    // The float form truncates its running sum: -0.4 becomes 0, so a
    // slightly counter-clockwise triple counts as non-negative.
    PointF fa{0.4f, 0}, fb{0, 0}, fc{0, 1};
    EXPECT_TRUE(is_orientation_non_negative(&fa, &fb, &fc));

    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    PointI r = pointf_to_point(PointF{2.5f, -2.5f});
    EXPECT_EQ(r.x, 3);
    EXPECT_EQ(r.y, -3);

    PointF near[2] = {{1, 1}, {5, 5}};
    PointF p{5.005f, 5.0f}, q{5.02f, 5.0f};
    // (5.005, 5) counts as near (5, 5) and (5.02, 5) does not, so the tolerance lies between those
    // two offsets.
    EXPECT_TRUE(is_point_near_any(near, 2, &p));
    EXPECT_FALSE(is_point_near_any(near, 2, &q));
}

} // namespace
