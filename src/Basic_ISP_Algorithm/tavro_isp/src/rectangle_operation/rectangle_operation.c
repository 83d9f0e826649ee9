/*
 * Small helpers on points, rectangles and quadrilaterals: swapping, comparing, clamping into an
 * image, reordering quad corners and scaling a rectangle. Each helper checks its pointers first,
 * logs and returns -1 or false on null, and otherwise writes its result through its output
 * pointer.
 */
#include "tavro_isp/rectangle_operation.h"

#include "tavro_isp/isp_log.h"

/* lo is applied first, so if lo exceeds hi the result is hi. */
static int clamp_int(int v, int lo, int hi)
{
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

int swap_point(PointI *a, PointI *b)
{
    if (!a || !b) {
        TAVRO_ISP_LOG_ERROR("null  pointer\n");
        return -1;
    }
    PointI t = *a;
    *a = *b;
    *b = t;
    return 0;
}

int swap_pointf(PointF *a, PointF *b)
{
    if (!a || !b) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    PointF t = *a;
    *a = *b;
    *b = t;
    return 0;
}

bool is_rect_equal(const Rect *a, const Rect *b)
{
    if (!a || !b) {
        TAVRO_ISP_LOG_ERROR("null pointer");
        return false;
    }
    return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

bool is_ivsrect_equal(const IvsRect *a, const IvsRect *b)
{
    if (!a || !b) {
        TAVRO_ISP_LOG_ERROR("null pointer");
        return false;
    }
    return a->left == b->left && a->top == b->top && a->right == b->right
           && a->bottom == b->bottom;
}

int clip_point_to_image(const PointI *in, PointI *out, int width, int height)
{
    if (!in || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    /* Example: (-5, 700) in a 640 × 480 image becomes (0, 479). */
    PointI p = {clamp_int(in->x, 0, width - 1), clamp_int(in->y, 0, height - 1)};
    *out = p;
    return 0;
}

int clip_rect_to_image(const Rect *in, Rect *out, int width, int height)
{
    if (!in || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    /* The left and top edges are clamped one pixel short of the image edge, and the right and
       bottom edges to the last pixel. Example: x 700, width 50 in a 640-wide image gives left 638,
       right 639 and width 2. */
    int left = clamp_int(in->x, 0, width - 2);
    int top = clamp_int(in->y, 0, height - 2);
    int right = clamp_int(in->x + in->width - 1, 0, width - 1);
    int bottom = clamp_int(in->y + in->height - 1, 0, height - 1);
    int w = right - left + 1;
    int h = bottom - top + 1;
    /* A computed size below 1 is stored as 0. Example: x 100 with width 0 gives right 99 and left
       100, so the width is 0. */
    Rect r = {left, top, w > 0 ? w : 0, h > 0 ? h : 0};
    *out = r;
    return 0;
}

#define SWAP_CORNERS(type, q, i, j) \
    do {                            \
        type t_ = (q)->p[i];        \
        (q)->p[i] = (q)->p[j];      \
        (q)->p[j] = t_;             \
    } while (0)

/* Mode 1 swaps corners 0 and 1 and corners 2 and 3. Mode 2 swaps 0 and 3 and also 1 and 2. Mode 3
   swaps 0 and 2 and also 1 and 3. For corners in top-left, top-right, bottom-right, bottom-left
   order, these mirror the quad left to right, top to bottom, or both. Any other mode leaves the
   quad as it is and still returns 0. */
int flip_quad_points(QuadF *quad, int mode)
{
    if (!quad) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    switch (mode) {
    case 1:
        SWAP_CORNERS(PointF, quad, 0, 1);
        SWAP_CORNERS(PointF, quad, 2, 3);
        break;
    case 2:
        SWAP_CORNERS(PointF, quad, 0, 3);
        SWAP_CORNERS(PointF, quad, 1, 2);
        break;
    case 3:
        SWAP_CORNERS(PointF, quad, 0, 2);
        SWAP_CORNERS(PointF, quad, 1, 3);
        break;
    default:
        break;
    }
    return 0;
}

/* The same swaps on integer points, except that the diagonal swap is selected by mode 0 here. */
int flip_quad_points_ii(QuadI *quad, int mode)
{
    if (!quad) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    switch (mode) {
    case 1:
        SWAP_CORNERS(PointI, quad, 0, 1);
        SWAP_CORNERS(PointI, quad, 2, 3);
        break;
    case 2:
        SWAP_CORNERS(PointI, quad, 0, 3);
        SWAP_CORNERS(PointI, quad, 1, 2);
        break;
    case 0:
        SWAP_CORNERS(PointI, quad, 0, 2);
        SWAP_CORNERS(PointI, quad, 1, 3);
        break;
    default:
        break;
    }
    return 0;
}

/* The position is scaled and then offset, while the size is only scaled, and float-to-int
   conversion truncates toward zero. Example: x 10 with scale 1.5 and x_offset 2 gives 17, and
   width 5 gives 7. */
int rect_linear_convert(const Rect *in, Rect *out, float scale, float x_offset, float y_offset)
{
    if (!in || !out) {
        TAVRO_ISP_LOG_ERROR("null pointer");
        return 0;
    }
    Rect r = {(int32_t)(in->x * scale + x_offset), (int32_t)(in->y * scale + y_offset),
              (int32_t)(in->width * scale), (int32_t)(in->height * scale)};
    *out = r;
    return 0;
}
