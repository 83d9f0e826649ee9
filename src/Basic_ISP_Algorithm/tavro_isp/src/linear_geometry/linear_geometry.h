/* Plane geometry: lines in general form, segments, quadrilateral convexity and
 * corner order, polygon ranges and a 2 x 2 linear solver.
 *
 * Result codes: 0 success (or lines meeting in one point), 1 parallel lines,
 * 2 coincident lines, 3 point outside the segment, -1 null input, -2
 * degenerate input. Functions ending in _ii take integer points. */
#ifndef TAVRO_ISP_LINEAR_GEOMETRY_H
#define TAVRO_ISP_LINEAR_GEOMETRY_H

#include "tavro_isp/rectangle_operation.h"

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The line a * x + b * y + c = 0. */
typedef struct LinearParam {
    float a;
    float b;
    float c;
} LinearParam;

typedef struct XYRange {
    int32_t min_x;
    int32_t max_x;
    int32_t min_y;
    int32_t max_y;
} XYRange;

int get_general_linear_param_from_two_points(const PointF *p0, const PointF *p1, LinearParam *out);
int get_general_linear_param_from_two_points_ii(const PointI *p0, const PointI *p1,
                                                LinearParam *out);
int get_linear_relationship(const LinearParam *l1, const LinearParam *l2);
int get_general_line_junction_point(const LinearParam *l1, const LinearParam *l2, PointF *out);
int get_normal_line_from_general_linear_param(const LinearParam *line, const PointF *p,
                                              LinearParam *out);
int get_parallel_line_from_general_linear_param(const LinearParam *line, float distance,
                                                LinearParam *out_plus, LinearParam *out_minus);
int expand_segment_to_quad(const PointF *p0, const PointF *p1, QuadF *out, float width);
int expand_segment_to_quad_ii(const PointI *p0, const PointI *p1, QuadI *out, float width);
int get_segment_x_at_row_ii(const PointI *p0, const PointI *p1, int row, float *x);
int get_segment_y_at_column_ii(const PointI *p0, const PointI *p1, int column, float *y);
int get_polygon_xy_range(const PointI *points, int sides, XYRange *out);
/* points must hold at least four points; min_x and max_x receive the crossing
 * range of the row. */
int get_polygon_x_range_at_row(const PointI *points, int count, int row, float *min_x,
                               float *max_x);
bool is_segments_cross(const PointF *a, const PointF *b, const PointF *c, const PointF *d);
bool is_segments_cross_ii(const PointI *a, const PointI *b, const PointI *c, const PointI *d);
/* True when a, b, c run clockwise on screen (or lie on a line). */
bool is_orientation_non_negative(const PointF *a, const PointF *b, const PointF *c);
bool is_orientation_non_negative_ii(const PointI *a, const PointI *b, const PointI *c);
bool is_point_near_any(const PointF *points, int count, const PointF *p);
/* 2: convex as given; 3: convex once P2 and P3 are swapped; 1: convex once
 * P1 and P2 are swapped; 0: no convex ordering. */
int is_quadrilateral_convex(const QuadF *quad);
int is_quadrilateral_convex_ii(const QuadI *quad);
/* Orders the corners top-left, top-right, bottom-right, bottom-left. */
int quad_points_in_order(const QuadF *in, QuadF *out);
int quad_points_in_order_ii(const QuadI *in, QuadI *out);
/* out receives the two points where the line through p0 and p1 crosses the
 * rectangle's border (right edge x + width - 1, bottom edge y + height - 1). */
int line_border_junction_point(const PointF *p0, const PointF *p1, const Rect *border,
                               PointF out[2]);
/* Solves c0 x + c1 y = c4 and c2 x + c3 y = c5. */
int solve_binary_linear_equation(double c0, double c1, double c2, double c3, double c4, double c5,
                                 double *x, double *y);
PointF point_to_pointf(PointI p);
PointI pointf_to_point(PointF p);

#ifdef __cplusplus
}
#endif

#endif
