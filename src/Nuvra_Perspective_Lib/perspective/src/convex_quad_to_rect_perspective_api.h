/* Perspective correction entry points: straighten a convex quadrilateral of
 * the camera frame (a whiteboard) or a desk seen by a pitched camera into an
 * output rectangle, by filling a merge remap task. */
#ifndef NUVRA_CONVEX_QUAD_TO_RECT_PERSPECTIVE_API_H
#define NUVRA_CONVEX_QUAD_TO_RECT_PERSPECTIVE_API_H

#include "general_convex_quadrilateral_perspective.h"
#include "perspective_merge_map_producor.h"
#include "remap_image/merge_remap_image.h"
#include "tavro_isp/rectangle_operation.h"

#ifdef __cplusplus
extern "C" {
#endif

/* (top + bottom) / (left + right) of the quad's sides; -1.0 for a null quad. */
float estimate_quad_wh_ratio(const QuadI *quad);

/* Straightens quad (clamped into the frame and ordered in place) into the
 * output, letterboxed to wh_ratio (a negative ratio is estimated from the
 * quad). flip_mode as flip_quad_points. 0 success, -1 bad arguments or a quad
 * with no convex ordering, other negative values when the table build fails. */
int general_quad_perspective_task_mmap_update(MergeRemapTask *task, int src_width,
                                              int src_height, int out_width, int out_height,
                                              QuadI *quad, float wh_ratio, int flip_mode);

/* The whole output straightened from quad (P0..P3 onto its top-left,
 * top-right, bottom-right and bottom-left corners, source pixels), without
 * border. 0 success, -1 bad arguments, other negative values when the table
 * build fails. */
int quad_perspective_task_mmap_update(MergeRemapTask *task, const QuadF *quad, int src_width,
                                      int src_height, int out_width, int out_height);

/* Desk view of a camera pitched down by pitch_deg with a diagonal field of
 * view of fov_deg: the trapezoid showing a rectangle of the desk fills the
 * output, turned by a half turn. 0 success, -1 bad arguments, -2 quad not
 * convex, other negative values when the table build fails. */
int pitch_quad_perspective_task_mmap_update(MergeRemapTask *task, float fov_deg, float pitch_deg,
                                            int src_width, int src_height, int out_width,
                                            int out_height);

/* The same trapezoid in integers, its far edge scaled by the frame width. */
int get_perspective_quad_by_pitch_fov_angle(float fov_deg, float pitch_deg, int width,
                                            int height, QuadI *quad_out);

/* Pulls three corners toward the one picked by the signs of the slide values;
 * a zero (or NaN) slide value leaves quad_out untouched. */
int get_perspective_quad_by_slide_param(double slide_x, double slide_y, const QuadI *quad_in,
                                        QuadI *quad_out);

/* The trapezoid that the pitch update maps (P0 the frame's bottom-right). */
int pitch_quad_perspective_quad(float fov_deg, float pitch_deg, int src_width, int src_height,
                                QuadF *quad_out);

#ifdef __cplusplus
}
#endif

#endif
