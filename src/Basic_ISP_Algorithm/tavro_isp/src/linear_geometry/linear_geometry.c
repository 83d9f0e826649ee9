/*
 * Plane geometry on lines stored as a x + b y + c = 0. It is used to widen segments into
 * quadrilaterals, find a polygon's x span on a row, test segment crossings and orientation, order
 * quadrilateral corners, and clip lines against a rectangle. Most integer variants convert their
 * points to float and call the float function; is_orientation_non_negative_ii instead works in
 * 64-bit integers. expand_segment_to_quad chains the line, parallel, normal and junction helpers.
 * quad_points_in_order runs the convexity test, lets ORDER_CORNERS swap corners, then rotates the
 * smallest x + y corner to the front.
 */
#include "linear_geometry/linear_geometry.h"

#include "tavro_isp/isp_log.h"

#include <math.h>

/* Threshold below which a determinant or coefficient counts as zero, and the margin that
   is_strictly_between keeps from each bound. */
#define GEOMETRY_EPS 1e-9

static bool is_zero(double v)
{
    return fabs(v) < GEOMETRY_EPS;
}

/* Exclusive of both bounds, with a margin, in either order of a and b. */
static bool is_strictly_between(double v, double a, double b)
{
    double lo = a < b ? a : b;
    double hi = a < b ? b : a;
    /* A value equal to a bound, or within 1e-9 of it, is not counted as between. */
    return v - lo > GEOMETRY_EPS && hi - v > GEOMETRY_EPS;
}

/* Truncation toward zero that stays defined for values no int can hold. */
static int32_t trunc_to_int(float v)
{
    /* v != v holds only for NaN, which maps to 0; values outside the int32 range saturate instead
       of overflowing the cast. */
    if (v != v)
        return 0;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return (int32_t)v;
}

static PointF to_pointf(const PointI *p)
{
    PointF f = {(float)p->x, (float)p->y};
    return f;
}

int get_general_linear_param_from_two_points(const PointF *p0, const PointF *p1, LinearParam *out)
{
    if (!p0 || !p1 || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    /* Identical points give no direction; they are rejected with -2 before a, b and c could all
       become 0. */
    if (p0->x == p1->x && p0->y == p1->y) {
        TAVRO_ISP_LOG_ERROR("same point cannot get general_linear_param\n");
        return -2;
    }
    /* Example (0,0) and (2,2): a = -2, b = 2, c = 0, which is the line y = x, and both points
       satisfy a x + b y + c = 0. */
    out->a = p0->y - p1->y;
    out->b = p1->x - p0->x;
    out->c = p1->y * p0->x - p1->x * p0->y;
    return 0;
}

int get_general_linear_param_from_two_points_ii(const PointI *p0, const PointI *p1,
                                                LinearParam *out)
{
    if (!p0 || !p1 || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    PointF f0 = to_pointf(p0);
    PointF f1 = to_pointf(p1);
    return get_general_linear_param_from_two_points(&f0, &f1, out);
}

int get_linear_relationship(const LinearParam *l1, const LinearParam *l2)
{
    if (!l1 || !l2) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    /* Return codes: 0 when the lines meet in one point, 1 when parallel and distinct, 2 when they
       are the same line, -1 for a null argument. */
    float det = l1->a * l2->b - l2->a * l1->b;
    if (!is_zero(det))
        return 0;
    /* Parallel lines share their a : b proportion; they coincide only when c
     * follows the same proportion against both a and b (one of the two may be
     * zero for axis-parallel lines). */
    float ca = l1->a * l2->c - l2->a * l1->c;
    float cb = l1->b * l2->c - l2->b * l1->c;
    return (is_zero(ca) && is_zero(cb)) ? 2 : 1;
}

int get_general_line_junction_point(const LinearParam *l1, const LinearParam *l2, PointF *out)
{
    if (!l1 || !l2 || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    int relation = get_linear_relationship(l1, l2);
    /* On 1 or 2, out is left unchanged and the relation code is passed on. */
    if (relation != 0)
        return relation;
    float det = l1->a * l2->b - l2->a * l1->b;
    /* Cramer's rule on a1 x + b1 y = -c1 and a2 x + b2 y = -c2; det is nonzero here because the
       relation was 0. */
    out->x = (l1->b * l2->c - l2->b * l1->c) / det;
    out->y = (l1->c * l2->a - l1->a * l2->c) / det;
    return 0;
}

int get_normal_line_from_general_linear_param(const LinearParam *line, const PointF *p,
                                              LinearParam *out)
{
    if (!line || !p || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    if (is_zero(line->a) && is_zero(line->b)) {
        TAVRO_ISP_LOG_ERROR("general_linear_param error\n");
        return -2;
    }
    /* The coefficients (b, -a) are the original line's direction, so the new line is perpendicular
       to it. c is chosen so that p satisfies it: b px - a py + a py - b px = 0. */
    LinearParam n = {line->b, -line->a, line->a * p->y - line->b * p->x};
    *out = n;
    return 0;
}

int get_parallel_line_from_general_linear_param(const LinearParam *line, float distance,
                                                LinearParam *out_plus, LinearParam *out_minus)
{
    if (!line || !out_plus || !out_minus) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    /* A parallel line lies at distance |change in c| / length of (a, b) from the original, so c
       moves by that length times distance. Example: a = 0, b = 1, c = 0 (the x axis) with distance
       1 gives plus y = -1 and minus y = 1. */
    float n = sqrtf(line->a * line->a + line->b * line->b);
    LinearParam plus = {line->a, line->b, line->c + n * distance};
    LinearParam minus = {line->a, line->b, line->c - n * distance};
    *out_plus = plus;
    *out_minus = minus;
    return 0;
}

int expand_segment_to_quad(const PointF *p0, const PointF *p1, QuadF *out, float width)
{
    if (!p0 || !p1 || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    LinearParam line, plus, minus, normal0, normal1;
    int ret = get_general_linear_param_from_two_points(p0, p1, &line);
    if (ret != 0)
        return ret;
    /* This helper fails only on null pointers, and its arguments here are locals, so its result is
       not checked. */
    get_parallel_line_from_general_linear_param(&line, width / 2.0f, &plus, &minus);
    ret = get_normal_line_from_general_linear_param(&line, p0, &normal0);
    if (ret != 0)
        return ret;
    ret = get_normal_line_from_general_linear_param(&line, p1, &normal1);
    if (ret != 0)
        return ret;

    QuadF q;
    /* Corners run p0 on plus, p0 on minus, p1 on minus, p1 on plus, walking round the rectangle.
       Example p0 = (0,0), p1 = (4,0), width 2: the line is 4 y = 0, the sides are y = -1 and y =
       1, and the normals are x = 0 and x = 4. The corners are (0,-1), (0,1), (4,1), (4,-1). */
    const LinearParam *sides[4] = {&plus, &minus, &minus, &plus};
    const LinearParam *normals[4] = {&normal0, &normal0, &normal1, &normal1};
    for (int i = 0; i < 4; ++i) {
        ret = get_general_line_junction_point(sides[i], normals[i], &q.p[i]);
        if (ret != 0)
            return ret;
    }
    *out = q;
    return 0;
}

int expand_segment_to_quad_ii(const PointI *p0, const PointI *p1, QuadI *out, float width)
{
    if (!p0 || !p1 || !out) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    PointF f0 = to_pointf(p0);
    PointF f1 = to_pointf(p1);
    QuadF q;
    int ret = expand_segment_to_quad(&f0, &f1, &q, width);
    if (ret != 0)
        return ret;
    for (int i = 0; i < 4; ++i)
        out->p[i] = pointf_to_point(q.p[i]);
    return 0;
}

/* Value along one axis of the segment at a given coordinate on the other:
 * (a0, b0)-(a1, b1) with a the searched coordinate. */
static int segment_value_at(float a0, float b0, float a1, float b1, int at, float *value)
{
    /* Return codes: 2 when the segment is constant in b and lies on at, 1 when it is constant in b
       elsewhere (value 0 in both cases). Otherwise 0 when at lies in the segment's b range
       inclusive, and 3 when outside, with the value extrapolated along the line. */
    if (b0 == b1) {
        *value = 0.0f;
        return (float)at == b0 ? 2 : 1;
    }
    float v;
    if (a0 == a1)
        v = a0;
    else
        v = ((float)at - b0) / ((b1 - b0) / (a1 - a0)) + a0;
    *value = v;
    float lo = b0 < b1 ? b0 : b1;
    float hi = b0 < b1 ? b1 : b0;
    return ((float)at >= lo && (float)at <= hi) ? 0 : 3;
}

int get_segment_x_at_row_ii(const PointI *p0, const PointI *p1, int row, float *x)
{
    if (!p0 || !p1 || !x) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    return segment_value_at((float)p0->x, (float)p0->y, (float)p1->x, (float)p1->y, row, x);
}

int get_segment_y_at_column_ii(const PointI *p0, const PointI *p1, int column, float *y)
{
    if (!p0 || !p1 || !y) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    /* Same helper with the axes exchanged, so the searched value is y and the given coordinate is
       a column. */
    return segment_value_at((float)p0->y, (float)p0->x, (float)p1->y, (float)p1->x, column, y);
}

int get_polygon_xy_range(const PointI *points, int sides, XYRange *out)
{
    if (!points || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    if (sides < 3) {
        TAVRO_ISP_LOG_ERROR("sides:%d should be greater than 3\n", sides);
        return -1;
    }
    /* The box starts at the first point and widens with each later point. */
    XYRange r = {points[0].x, points[0].x, points[0].y, points[0].y};
    for (int i = 1; i < sides; ++i) {
        if (points[i].x < r.min_x)
            r.min_x = points[i].x;
        if (points[i].x > r.max_x)
            r.max_x = points[i].x;
        if (points[i].y < r.min_y)
            r.min_y = points[i].y;
        if (points[i].y > r.max_y)
            r.max_y = points[i].y;
    }
    *out = r;
    return 0;
}

int get_polygon_x_range_at_row(const PointI *points, int count, int row, float *min_x,
                               float *max_x)
{
    if (!points || !min_x || !max_x) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    /* The extent below is taken from the first four points. */
    if (count < 4) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    XYRange extent;
    get_polygon_xy_range(points, 4, &extent);
    /* Starting lo at the box's largest x and hi at its smallest lets the first edge crossing set
       both. Rows outside the box get this inverted pair, with lo above hi, along with -1. */
    float lo = (float)extent.max_x;
    float hi = (float)extent.min_x;
    if (row < extent.min_y || row > extent.max_y) {
        *min_x = lo;
        *max_x = hi;
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const PointI *p = &points[i];
        /* Edges run from each point to the next, and the last point is joined back to the first. */
        const PointI *q = &points[(i + 1) % count];
        /* Horizontal edges are skipped; their end points are still reached through the adjacent
           edges. */
        if (p->y == q->y)
            continue;
        float x;
        if (p->x == q->x)
            x = (float)p->x;
        else
            x = ((float)row - (float)p->y)
                    / (((float)q->y - (float)p->y) / ((float)q->x - (float)p->x))
                + (float)p->x;
        /* The product is zero or negative only when row lies between the edge's two y values
           inclusive, and it is formed in double. Example square (0,0), (4,0), (4,4), (0,4) at row
           2: the right edge gives x = 4 and the left edge x = 0, so the span is 0..4. */
        if (((double)q->y - row) * ((double)p->y - row) <= 0.0) {
            if (x < lo)
                lo = x;
            if (x > hi)
                hi = x;
        }
    }
    *min_x = lo;
    *max_x = hi;
    return 0;
}

static bool is_inside_segment(const PointF *p, const PointF *a, const PointF *b)
{
    /* The junction lies on both lines, so being strictly inside one coordinate range of a segment
       places it inside that segment. Testing both axes covers horizontal and vertical segments,
       whose other range has no width. A junction at an end point does not count. */
    return is_strictly_between(p->x, a->x, b->x) || is_strictly_between(p->y, a->y, b->y);
}

bool is_segments_cross(const PointF *a, const PointF *b, const PointF *c, const PointF *d)
{
    if (!a || !b || !c || !d) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return false;
    }
    LinearParam l1, l2;
    /* Zero-length segments and parallel or coincident lines give false. */
    if (get_general_linear_param_from_two_points(a, b, &l1) != 0)
        return false;
    if (get_general_linear_param_from_two_points(c, d, &l2) != 0)
        return false;
    PointF junction;
    if (get_general_line_junction_point(&l1, &l2, &junction) != 0)
        return false;
    return is_inside_segment(&junction, a, b) && is_inside_segment(&junction, c, d);
}

bool is_segments_cross_ii(const PointI *a, const PointI *b, const PointI *c, const PointI *d)
{
    if (!a || !b || !c || !d) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return false;
    }
    PointF fa = to_pointf(a), fb = to_pointf(b), fc = to_pointf(c), fd = to_pointf(d);
    return is_segments_cross(&fa, &fb, &fc, &fd);
}

bool is_orientation_non_negative(const PointF *a, const PointF *b, const PointF *c)
{
    if (!a || !b || !c) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return false;
    }
    /* The sum is twice the signed area of a, b, c, truncated toward zero after each term, so
       fractions are dropped step by step. With y pointing down, a = (0,0), b = (1,0), c = (0,1)
       gives 1, so non-negative means clockwise on screen or collinear. */
    int32_t s = 0;
    s = trunc_to_int((float)s + a->x * (b->y - c->y));
    s = trunc_to_int((float)s + b->x * (c->y - a->y));
    s = trunc_to_int((float)s + c->x * (a->y - b->y));
    return s >= 0;
}

bool is_orientation_non_negative_ii(const PointI *a, const PointI *b, const PointI *c)
{
    if (!a || !b || !c) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return false;
    }
    /* The products are formed in 64 bits and the sum is not truncated through float as in the
       float variant. */
    int64_t s = (int64_t)a->x * ((int64_t)b->y - c->y) + (int64_t)b->x * ((int64_t)c->y - a->y)
                + (int64_t)c->x * ((int64_t)a->y - b->y);
    return s >= 0;
}

bool is_point_near_any(const PointF *points, int count, const PointF *p)
{
    if (!points || !p) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        double dx = (double)points[i].x - p->x;
        double dy = (double)points[i].y - p->y;
        /* Points less than 0.01 apart count as the same point. */
        if (sqrt(dx * dx + dy * dy) < 0.01)
            return true;
    }
    return false;
}

int is_quadrilateral_convex(const QuadF *quad)
{
    if (!quad) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return 0;
    }
    /* The code names which pair of segments crosses as diagonals: 2 for p0-p2 with p1-p3 (corners
       already in ring order), 3 for p1-p2 with p0-p3, 1 for p0-p1 with p2-p3. It is 0 when none
       cross, and also for a null quad. The tests run in that order and the first match wins. */
    const PointF *p = quad->p;
    if (is_segments_cross(&p[0], &p[2], &p[1], &p[3]))
        return 2;
    if (is_segments_cross(&p[2], &p[1], &p[0], &p[3]))
        return 3;
    if (is_segments_cross(&p[0], &p[1], &p[2], &p[3]))
        return 1;
    return 0;
}

int is_quadrilateral_convex_ii(const QuadI *quad)
{
    if (!quad) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return 0;
    }
    QuadF q;
    for (int i = 0; i < 4; ++i)
        q.p[i] = to_pointf(&quad->p[i]);
    return is_quadrilateral_convex(&q);
}

/* Swaps for the convexity class, then clockwise on screen. */
#define ORDER_CORNERS(type, q, convex_class, negative_orientation)                  \
    do {                                                                            \
        type t_;                                                                    \
        if ((convex_class) == 1) {                                                  \
            t_ = (q)->p[1], (q)->p[1] = (q)->p[2], (q)->p[2] = t_;                  \
        } else if ((convex_class) == 3) {                                           \
            t_ = (q)->p[2], (q)->p[2] = (q)->p[3], (q)->p[3] = t_;                  \
        }                                                                           \
        if (negative_orientation(&(q)->p[0], &(q)->p[1], &(q)->p[2])) {             \
            t_ = (q)->p[1], (q)->p[1] = (q)->p[3], (q)->p[3] = t_;                  \
        }                                                                           \
    } while (0)

static bool negative_ii(const PointI *a, const PointI *b, const PointI *c)
{
    return !is_orientation_non_negative_ii(a, b, c);
}

static bool negative_f(const PointF *a, const PointF *b, const PointF *c)
{
    return !is_orientation_non_negative(a, b, c);
}

int quad_points_in_order_ii(const QuadI *in, QuadI *out)
{
    if (!in || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    *out = *in;
    /* When no diagonal pair crosses (class 0), out keeps an unordered copy of in and -1 is
       returned. */
    int convex_class = is_quadrilateral_convex_ii(out);
    if (convex_class == 0)
        return -1;
    ORDER_CORNERS(PointI, out, convex_class, negative_ii);

    /* Example (0,0), (10,10), (10,0), (0,10): only p0-p1 and p2-p3 cross, so class 1 swaps p1 and
       p2, giving (0,0), (10,0), (10,10), (0,10). The orientation is 100, so there is no second
       swap, and (0,0) already has the smallest x + y. */
    int first = 0;
    int64_t best = (int64_t)out->p[0].x + out->p[0].y;
    for (int i = 1; i < 4; ++i) {
        int64_t sum = (int64_t)out->p[i].x + out->p[i].y;
        /* Strict less-than keeps the lower index on ties. */
        if (sum < best) {
            best = sum;
            first = i;
        }
    }
    QuadI rotated;
    for (int i = 0; i < 4; ++i)
        rotated.p[i] = out->p[(first + i) % 4];
    *out = rotated;
    return 0;
}

int quad_points_in_order(const QuadF *in, QuadF *out)
{
    if (!in || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    *out = *in;
    int convex_class = is_quadrilateral_convex(out);
    if (convex_class == 0)
        return -1;
    ORDER_CORNERS(PointF, out, convex_class, negative_f);

    /* The running minimum is kept as a truncated integer. */
    int first = 0;
    int32_t best = trunc_to_int(out->p[0].x + out->p[0].y);
    for (int i = 1; i < 4; ++i) {
        float sum = out->p[i].x + out->p[i].y;
        /* Because best is truncated, an earlier corner can stay first over a smaller sum. A first
           sum of 3.7 is stored as 3, and a later sum of 3.2 is not below 3. */
        if (sum < (float)best) {
            best = trunc_to_int(sum);
            first = i;
        }
    }
    QuadF rotated;
    for (int i = 0; i < 4; ++i)
        rotated.p[i] = out->p[(first + i) % 4];
    *out = rotated;
    return 0;
}

int line_border_junction_point(const PointF *p0, const PointF *p1, const Rect *border,
                               PointF out[2])
{
    if (!p0 || !p1 || !border || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    /* right and bottom are the last pixel inside the rectangle; for example, x 0 and width 10 give
       right 9. */
    float left = (float)border->x;
    float top = (float)border->y;
    float right = (float)border->x + (float)border->width - 1.0f;
    float bottom = (float)border->y + (float)border->height - 1.0f;
    float dx = p1->x - p0->x;
    float dy = p1->y - p0->y;

    /* A horizontal line meets the rectangle along its whole width, so the ends of that span are
       returned; a vertical line is handled the same way from top to bottom. */
    if (is_zero(dy)) {
        float y = p0->y;
        if (y < top || y > bottom) {
            TAVRO_ISP_LOG_ERROR("junctpoint num:%d\n", 0);
            return -1;
        }
        PointF a = {left, y}, b = {right, y};
        out[0] = a;
        out[1] = b;
        return 0;
    }
    if (is_zero(dx)) {
        float x = p0->x;
        if (x < left || x > right) {
            TAVRO_ISP_LOG_ERROR("junctpoint num:%d\n", 0);
            return -1;
        }
        PointF a = {x, top}, b = {x, bottom};
        out[0] = a;
        out[1] = b;
        return 0;
    }

    float k = dy / dx;
    /* Intersections with the four side lines, in the order left, top, bottom, right. k is nonzero
       and finite here because dx and dy are both nonzero. */
    PointF candidates[4] = {
        {left, p0->y + k * (left - p0->x)},
        {p0->x + (top - p0->y) / k, top},
        {p0->x + (bottom - p0->y) / k, bottom},
        {right, p0->y + k * (right - p0->x)},
    };
    /* Left and right sides are tested on y, top and bottom on x. */
    PointF found[4];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const PointF *c = &candidates[i];
        bool on_side = (i == 0 || i == 3) ? (c->y >= top && c->y <= bottom)
                                          : (c->x >= left && c->x <= right);
        if (!on_side)
            continue;
        /* A line through a corner meets two sides at the same point; the duplicate is dropped so
           that corner counts once. */
        if (n > 0 && is_point_near_any(found, n, c))
            continue;
        found[n++] = *c;
    }
    /* Example border {0, 0, 10, 10} with the line through (0,0) and (1,1): left and top both give
       (0,0), bottom and right both give (9,9), leaving two points. A line that only touches a
       corner leaves one point and fails. */
    if (n != 2) {
        TAVRO_ISP_LOG_ERROR("junctpoint num:%d\n", n);
        return -1;
    }
    out[0] = found[0];
    out[1] = found[1];
    return 0;
}

int solve_binary_linear_equation(double c0, double c1, double c2, double c3, double c4, double c5,
                                 double *x, double *y)
{
    if (!x || !y) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    /* Solves c0 x + c1 y = c4 and c2 x + c3 y = c5 by Cramer's rule; an exactly zero determinant
       returns -1 without writing. Example x + y = 3, x - y = 1: det = -2, x = 2, y = 1. */
    double det = c3 * c0 - c2 * c1;
    if (det == 0.0)
        return -1;
    *x = (c4 * c3 - c5 * c1) / det;
    *y = (c5 * c0 - c4 * c2) / det;
    return 0;
}

PointF point_to_pointf(PointI p)
{
    return to_pointf(&p);
}

PointI pointf_to_point(PointF p)
{
    /* lroundf rounds to the nearest integer with halves away from zero: 2.5 becomes 3 and -2.5
       becomes -3. */
    PointI out = {(int32_t)lroundf(p.x), (int32_t)lroundf(p.y)};
    return out;
}
