/*
 * Fills a MergeRemapTask's lookup table and output geometry for perspective straightening, and
 * builds the quadrilaterals that drive it. The general path clamps and orders a caller's quad and
 * expands it to the letterboxed output with quadrilateral_perspective_area_correct. It then passes
 * the expanded quad and its region to the producer for the task's remap_type. The pitch path
 * derives a trapezoid from camera angles and maps it over the whole output. Each update checks
 * that the output area fits the task's table, and writes the task's region, frame and sizes only
 * after the table build returns 0.
 */
#include "convex_quad_to_rect_perspective_api.h"

#include "linear_geometry/linear_geometry.h"
#include "tavro_isp/isp_log.h"

#include <math.h>
#include <stdbool.h>

static const double kPi = 3.141592653589793;

static double side_length(const PointI *a, const PointI *b)
{
    /* Differences are taken in 64 bits, so squaring frame-sized differences can't overflow int. */
    int64_t dx = (int64_t)b->x - a->x;
    int64_t dy = (int64_t)b->y - a->y;
    return sqrt((double)(dx * dx + dy * dy));
}

static float quad_wh_ratio(const QuadI *q)
{
    /* Opposite sides are summed: a 400 x 300 rectangle ordered around its edge gives (400 + 400) /
       (300 + 300) = 1.333. */
    float horizontal = (float)(side_length(&q->p[0], &q->p[1]) + side_length(&q->p[2], &q->p[3]));
    float vertical = (float)(side_length(&q->p[0], &q->p[3]) + side_length(&q->p[1], &q->p[2]));
    return horizontal / vertical;
}

float estimate_quad_wh_ratio(const QuadI *quad)
{
    if (!quad) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1.0f;
    }
    return quad_wh_ratio(quad);
}

/* A table covers out_width x out_height entries at most as large as the
 * frame the task was created for. */
static bool fits_task(const MergeRemapTask *task, int out_width, int out_height)
{
    return (int64_t)out_width * out_height
           <= (int64_t)task->table_width * task->table_height;
}

static int build_task_table(MergeRemapTask *task, const QuadF *quad, int src_width,
                            int src_height, const RemapRegion *region)
{
    /* An unknown remap type returns -1 before any producer touches the table. */
    switch (task->remap_type) {
    case REMAP_TYPE_I420:
        return get_perspective_map_i420(quad, task->table, src_width, src_height, region);
    case REMAP_TYPE_YUYV:
        return get_perspective_map_yuyv(quad, task->table, src_width, src_height, region);
    case REMAP_TYPE_I420_TO_YUYV:
        return get_perspective_map_i420_to_yuyv(quad, task->table, src_width, src_height, region);
    default:
        TAVRO_ISP_LOG_ERROR("remap_type:%d not support \n", task->remap_type);
        return -1;
    }
}

static int clamp_int(int v, int hi)
{
    if (v <= 0)
        v = 0;
    if (v > hi)
        v = hi;
    return v;
}

/* Clamps the corners into the frame, two pixels short of its far edges, and
 * orders them back into quad. */
static int clamp_and_order_quad(QuadI *quad, int src_width, int src_height)
{
    QuadI clamped;
    for (int i = 0; i < 4; ++i) {
        /* Example: in a 1920-wide frame an x of 2000 becomes 1918, and -5 becomes 0. */
        clamped.p[i].x = clamp_int(quad->p[i].x, src_width - 2);
        clamped.p[i].y = clamp_int(quad->p[i].y, src_height - 2);
    }
    return quad_points_in_order_ii(&clamped, quad);
}

int general_quad_perspective_task_mmap_update(MergeRemapTask *task, int src_width,
                                              int src_height, int out_width, int out_height,
                                              QuadI *quad, float wh_ratio, int flip_mode)
{
    /* The unsigned cast makes a negative flip_mode fail the same test as one above 3. A source of
       at least 2 x 2 keeps the clamp limits (src - 2) at or above 0. */
    if (!task || !quad || src_width < 2 || src_height < 2 || out_width < 0 || out_height < 0
        || (unsigned)flip_mode > 3u || !fits_task(task, out_width, out_height)) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    /* Once this succeeds, quad holds the clamped, ordered corners for the caller, whatever the
       later steps return. */
    int ret = clamp_and_order_quad(quad, src_width, src_height);
    if (ret < 0) {
        TAVRO_ISP_LOG_ERROR("not vaild quad\n");
        return ret;
    }
    QuadF ordered;
    for (int i = 0; i < 4; ++i)
        ordered.p[i] = point_to_pointf(quad->p[i]);
    /* A negative ratio is estimated from the clamped, ordered corners, not from the caller's
       original ones. */
    if (wh_ratio < 0.0f)
        wh_ratio = quad_wh_ratio(quad);

    RemapRegion region;
    QuadF expanded;
    /* Yields the expanded quad, where the full output's corners land, and the part of the output
       that the table covers. */
    ret = quadrilateral_perspective_area_correct(&ordered, wh_ratio, out_width, out_height,
                                                 src_width, src_height, flip_mode,
                                                 task->border_mode, &region, &expanded);
    if (ret != 0)
        return ret;
    ret = build_task_table(task, &expanded, src_width, src_height, &region);
    if (ret != 0)
        return ret;

    /* Task fields change only after the table is built, so a failed update leaves them as the
       previous update set them. */
    task->region = region;
    task->frame.x = 0;
    task->frame.y = 0;
    task->frame.width = out_width;
    task->frame.height = out_height;
    task->frame.line_width = 0;
    task->frame.solid = 1;
    task->src_width = src_width;
    task->src_height = src_height;
    task->draw_width = out_width;
    task->draw_height = out_height;
    return 0;
}

/* Angles of the pitched-camera model; the frame height scales the vertical
 * terms, `far_scale` the far edge. */
static void pitch_trapezoid(float fov_deg, float pitch_deg, int width, int height,
                            double far_scale, double *top_width, double *depth)
{
    /* Width of the far edge and depth of the trapezoid, in pixels, for a camera pitched down by
       pitch_deg. At zero pitch, r = tan(half_v) and t = 2 tan(half_v), so top_width works out to
       exactly far_scale. */
    const double h = height;
    float diag = (float)sqrt((double)((int64_t)width * width + (int64_t)height * height));
    float focal = (float)(diag / tan(fov_deg * kPi / 180.0 / 2.0));
    /* height / 2 is integer division, so an odd height loses half a pixel here. */
    float half_v = (float)atan((double)(height / 2) / focal);
    float p = (float)(pitch_deg * kPi / 180.0);
    /* 1 / tan(pi/2 - x) equals tan(x), so r = tan(p) - tan(p - half_v). */
    float r = (float)(tan(p) - 1.0 / tan(kPi / 2.0 - (p - half_v)));
    float t = (float)(2.0 * r * cos(p));
    float a3 = (float)(kPi / 2.0 - (half_v + p));
    *top_width = sin(a3) * (t / (2.0 * sin(half_v))) * far_scale;
    *depth = (h * t) / ((1.0 / tan(a3) - 1.0) + r);
}

int pitch_quad_perspective_quad(float fov_deg, float pitch_deg, int src_width, int src_height,
                                QuadF *quad_out)
{
    if (!quad_out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    double top_width, depth;
    /* far_scale is the frame height here but the frame width in the integer version, so the two
       quads differ for non-square frames. */
    pitch_trapezoid(fov_deg, pitch_deg, src_width, src_height, src_height, &top_width, &depth);
    const double w = src_width, h = src_height;
    /* depth is measured up from the bottom of the frame; a depth larger than h puts the far edge
       above the frame. */
    double top = h - depth;
    /* P0 is bottom-right, P1 bottom-left, P2 the far-left corner and P3 the far-right one. Mapped
       onto the output's top-left, top-right, bottom-right and bottom-left, this order turns the
       image by a half turn. */
    QuadF q = {{
        {(float)(w - 2.0), (float)(h - 2.0)},
        {0.0f, (float)(h - 2.0)},
        {(float)((w - top_width) / 2.0), (float)top},
        {(float)((w + top_width) / 2.0), (float)top},
    }};
    *quad_out = q;
    return 0;
}

int quad_perspective_task_mmap_update(MergeRemapTask *task, const QuadF *quad, int src_width,
                                      int src_height, int out_width, int out_height)
{
    if (!task || !quad || !fits_task(task, out_width, out_height)) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    /* Unlike the general path, nothing is letterboxed: the region and the table cover every output
       pixel. */
    RemapRegion region = {0, 0, out_width, out_height, out_width, out_height};
    int ret = build_task_table(task, quad, src_width, src_height, &region);
    if (ret != 0)
        return ret;
    task->region = region;
    task->src_width = src_width;
    task->src_height = src_height;
    /* The region covers the whole output: a border, if painted, has no area. */
    task->frame.x = 0;
    task->frame.y = 0;
    task->frame.width = out_width;
    task->frame.height = out_height;
    task->frame.line_width = 0;
    task->frame.solid = 1;
    task->draw_width = out_width;
    task->draw_height = out_height;
    return 0;
}

int pitch_quad_perspective_task_mmap_update(MergeRemapTask *task, float fov_deg, float pitch_deg,
                                            int src_width, int src_height, int out_width,
                                            int out_height)
{
    /* Source sizes are checked only by the table builder that the delegated update reaches. */
    if (!task || !fits_task(task, out_width, out_height)) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    QuadF quad;
    pitch_quad_perspective_quad(fov_deg, pitch_deg, src_width, src_height, &quad);
    /* Convexity is checked on the computed trapezoid before any table work; angles that fold the
       trapezoid return -2. */
    if (is_quadrilateral_convex(&quad) == 0) {
        TAVRO_ISP_LOG_ERROR("quad not convex error\n");
        return -2;
    }
    return quad_perspective_task_mmap_update(task, &quad, src_width, src_height, out_width,
                                             out_height);
}

int get_perspective_quad_by_pitch_fov_angle(float fov_deg, float pitch_deg, int width,
                                            int height, QuadI *quad_out)
{
    if (!quad_out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    double top_width, depth;
    pitch_trapezoid(fov_deg, pitch_deg, width, height, width, &top_width, &depth);
    /* Values are rounded to whole pixels. The corners here use w - 1 and h - 1, where the float
       trapezoid uses w - 2 and h - 2. */
    int tw = (int)lround(top_width);
    int d = (int)lround(depth);
    QuadI q = {{
        {width - 1, height - 1},
        {0, height - 1},
        {(width + tw) / 2, height - d},
        {(width - tw) / 2, height - d},
    }};
    *quad_out = q;
    return 0;
}

static PointI round_point(double x, double y)
{
    PointI p = {(int32_t)lround(x), (int32_t)lround(y)};
    return p;
}

int get_perspective_quad_by_slide_param(double slide_x, double slide_y, const QuadI *quad_in,
                                        QuadI *quad_out)
{
    if (!quad_in || !quad_out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    /* A zero or NaN slide returns success without writing quad_out. */
    if (slide_x == 0.0 || slide_y == 0.0 || isnan(slide_x) || isnan(slide_y))
        return 0;
    const double sx = fabs(slide_x), sy = fabs(slide_y);
    const double s1 = (1.0 + sx) / 2.0;
    const double s2 = (1.0 + sy) / 2.0;
    /* Example: slides of 0.5 and 0.5 give s1 = s2 = 0.75 and k = 0.5 / 0.75 = 0.667. Slides of 1
       and 1 give s1 = s2 = k = 1. */
    const double k = 0.5 * (sx + sy) / (sx + sy - sx * sy);
    /* Infinite slides, and pairs with sx + sy = sx * sy such as 2 and 2, make a term infinite and
       are refused with -1. */
    if (!isfinite(s1) || !isfinite(s2) || !isfinite(k)) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }

    /* Corner A stays; the signs pick it and the order of the others. */
    static const int kPick[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    /* sign is 0 for (+, +), 1 for (+, -), 2 for (-, +) and 3 for (-, -). kPick[sign][0] equals
       sign, so A is quad_in->p[sign]. */
    const int sign = (slide_x > 0.0 ? 0 : 2) + (slide_y > 0.0 ? 0 : 1);
    const PointI *a = &quad_in->p[kPick[sign][0]];
    const PointI *b = &quad_in->p[kPick[sign][1]];
    const PointI *c = &quad_in->p[kPick[sign][2]];
    const PointI *d = &quad_in->p[kPick[sign][3]];

    PointI pa = *a;
    const double ax = a->x, ay = a->y, bx = b->x, cy = c->y, dx = d->x, dy = d->y;
    /* With slides of 1 and 1, m1 = (ax, cy), m2 = (bx, ay) and m3 is d itself. */
    PointI m1 = round_point(bx + (ax - bx) * s1, ay + (cy - ay) * s1);
    PointI m2 = round_point(ax + (bx - ax) * s2, cy + (ay - cy) * s2);
    PointI m3 = round_point(ax + (dx - ax) * k, ay + (dy - ay) * k);

    QuadI out;
    /* In every case pa stays at index sign, the slot it came from. */
    switch (sign) {
    case 0: /* (+, +) */
        out = (QuadI){{pa, m2, m1, m3}};
        break;
    case 1: /* (+, -) */
        out = (QuadI){{m2, pa, m3, m1}};
        break;
    case 2: /* (-, +) */
        out = (QuadI){{m1, m3, pa, m2}};
        break;
    default: /* (-, -) */
        out = (QuadI){{m3, m1, m2, pa}};
        break;
    }
    *quad_out = out;
    return 0;
}
