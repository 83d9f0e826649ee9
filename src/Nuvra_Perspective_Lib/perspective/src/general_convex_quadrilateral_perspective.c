/*
 * Finds where the output's corners fall in the source so that a quad of known real aspect ratio
 * fills the output letterboxed, and picks the centred part of the output for the remap table to
 * cover. The full output's corners are placed in content coordinates and mapped through the input
 * quad with perspective_point_mapping, giving an expanded quad. In the paint-crop border mode, the
 * margins are then tuned by sampling the output's edge rows or columns through that expanded quad.
 */
#include "general_convex_quadrilateral_perspective.h"

#include "perspective_merge_map_producor.h"
#include "tavro_isp/isp_log.h"

#include <math.h>
#include <stdbool.h>

/* Whether output pixel (x, y) of the full output maps strictly inside the
 * source frame, two pixels short of its far edges. */
static bool maps_inside(const QuadF *quad, int x, int y, float out_width, float out_height,
                        int src_width, int src_height)
{
    /* Uses the same mapping as the table builder, including its 0.499 offset, with the full output
       size as the normalising size. */
    PointF in = {(float)x, (float)y};
    PointF out;
    perspective_point_mapping(quad, &in, &out, out_width, out_height);
    return out.x > 0.0f && out.x < (float)(src_width - 2) && out.y > 0.0f
           && out.y < (float)(src_height - 2);
}

/* First row (from the top when `from_top`, else from the bottom) among n
 * whose two end points map inside; -1 when none does. */
static int first_inside_row(const QuadF *quad, int n, bool from_top, int w, int h, int sw, int sh)
{
    for (int k = 0; k < n && k < h; ++k) {
        /* k is the distance from the edge, not the row index, so the top and bottom results
           compare directly as margins. */
        int row = from_top ? k : h - 1 - k;
        if (maps_inside(quad, 0, row, (float)w, (float)h, sw, sh)
            && maps_inside(quad, w - 1, row, (float)w, (float)h, sw, sh))
            return k;
    }
    return -1;
}

static int first_inside_column(const QuadF *quad, int n, bool from_left, int w, int h, int sw,
                               int sh)
{
    for (int k = 0; k < n && k < w; ++k) {
        int col = from_left ? k : w - 1 - k;
        if (maps_inside(quad, col, 0, (float)w, (float)h, sw, sh)
            && maps_inside(quad, col, h - 1, (float)w, (float)h, sw, sh))
            return k;
    }
    return -1;
}

static int max_int(int a, int b)
{
    return a > b ? a : b;
}

int quadrilateral_perspective_area_correct(const QuadF *quad_in, float wh_ratio, int out_width,
                                           int out_height, int src_width, int src_height,
                                           int flip_mode, int border_mode,
                                           RemapRegion *region_out, QuadF *quad_out)
{
    if (!quad_in || !region_out || !quad_out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    /* The content size divides by the ratio and by the output size. */
    if (!(wh_ratio > 0.0f) || isinf(wh_ratio) || out_width < 1 || out_height < 1) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    const float w = (float)out_width;
    const float h = (float)out_height;
    float dx = 0.0f, dy = 0.0f;
    float content_w, content_h;
    PointF corners[4];
    /* Example: output 1920 x 1080 at ratio 4/3. Here 1080 is not above 1920 / (4/3) = 1440, so the
       else branch pillarboxes with dx = (1920 - 1440) / 2 = 240 and a content of 1440 x 1080. */
    if (h > w / wh_ratio) {
        dy = (h - w / wh_ratio) / 2.0f;
        content_w = w;
        content_h = h - 2.0f * dy;
        /* The content's top row is output row dy, so the output's top edge lies at -dy in content
           coordinates and maps beyond the quad. */
        PointF c[4] = {{0.0f, -dy}, {w - 1.0f, -dy}, {w - 1.0f, h - 1.0f - dy}, {0.0f, h - 1.0f - dy}};
        for (int i = 0; i < 4; ++i)
            corners[i] = c[i];
    } else {
        dx = (w - h * wh_ratio) / 2.0f;
        content_w = w - 2.0f * dx;
        content_h = h;
        PointF c[4] = {{-dx, 0.0f}, {w - 1.0f - dx, 0.0f}, {w - 1.0f - dx, h - 1.0f}, {-dx, h - 1.0f}};
        for (int i = 0; i < 4; ++i)
            corners[i] = c[i];
    }

    QuadF expanded;
    for (int i = 0; i < 4; ++i)
        perspective_point_mapping(quad_in, &corners[i], &expanded.p[i], content_w, content_h);

    /* Plain margins round up: dx = 240.4 gives 241. */
    int mx = (int)ceilf(dx);
    int my = (int)ceilf(dy);
    if (border_mode == REMAP_BORDER_PAINT_CROP) {
        /* Widen the region to the first rows or columns that still map inside
         * the source; a side where none does keeps the plain margin. */
        if (dy > 0.0f) {
            /* Rows are searched no further than the plain margin; columns are searched up to 100
               past it. */
            int n = my + 1;
            int top = first_inside_row(&expanded, n, true, out_width, out_height, src_width,
                                       src_height);
            int bottom = first_inside_row(&expanded, n, false, out_width, out_height, src_width,
                                          src_height);
            /* If either side has no inside row within the search, the plain margin stays. */
            if (top >= 0 && bottom >= 0)
                my = max_int(top, bottom);
            /* Only the letterboxed axis keeps a margin; the other axis is set to 0. */
            mx = 0;
        } else {
            int n = mx + 100;
            int left = first_inside_column(&expanded, n, true, out_width, out_height, src_width,
                                           src_height);
            int right = first_inside_column(&expanded, n, false, out_width, out_height,
                                            src_width, src_height);
            if (left >= 0 && right >= 0)
                mx = max_int(left, right);
            my = 0;
        }
    }

    /* The border search above samples the quad as it was before this flip. */
    flip_quad_points(&expanded, flip_mode);

    /* Margins round up to even (241 becomes 242), so the region's offset stays even, and for an
       even output so does its size, as the I420 table's check requires. */
    mx += mx & 1;
    my += my & 1;
    RemapRegion region = {mx, my, out_width - 2 * mx, out_height - 2 * my, out_width, out_height};
    *region_out = region;
    *quad_out = expanded;
    return 0;
}
