/* Points, quadrilaterals and rectangles, with their small helpers. */
#ifndef TAVRO_ISP_RECTANGLE_OPERATION_H
#define TAVRO_ISP_RECTANGLE_OPERATION_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel coordinates; y grows downwards. */
typedef struct PointI {
    int32_t x;
    int32_t y;
} PointI;

typedef struct PointF {
    float x;
    float y;
} PointF;

/* Corners P0..P3, stored x0, y0, x1, y1, ...; an ordered quadrilateral runs
 * top-left, top-right, bottom-right, bottom-left. */
typedef struct QuadI {
    PointI p[4];
} QuadI;

typedef struct QuadF {
    PointF p[4];
} QuadF;

typedef struct Rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} Rect;

/* Right and bottom edges inclusive. */
typedef struct IvsRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} IvsRect;

static inline IvsRect rect_to_ivsrect(Rect r)
{
    IvsRect out = {r.x, r.y, r.x + r.width - 1, r.y + r.height - 1};
    return out;
}

static inline Rect ivsrect_to_rect(IvsRect r)
{
    Rect out = {r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1};
    return out;
}

int swap_point(PointI *a, PointI *b);
int swap_pointf(PointF *a, PointF *b);
bool is_rect_equal(const Rect *a, const Rect *b);
bool is_ivsrect_equal(const IvsRect *a, const IvsRect *b);
int clip_point_to_image(const PointI *in, PointI *out, int width, int height);
/* The left and top edges stop at width - 2 and height - 2, one pixel before
 * the right and bottom edges. */
int clip_rect_to_image(const Rect *in, Rect *out, int width, int height);
/* Mode 1 mirrors left-right, 2 top-bottom, 3 turns by half a turn; any other
 * mode leaves the quad as it is. */
int flip_quad_points(QuadF *quad, int mode);
/* Same swaps as flip_quad_points, but mode 0 is the half turn and 3 does nothing. */
int flip_quad_points_ii(QuadI *quad, int mode);
int rect_linear_convert(const Rect *in, Rect *out, float scale, float x_offset, float y_offset);

#ifdef __cplusplus
}
#endif

#endif
