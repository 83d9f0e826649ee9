/* Expands a source quadrilateral so that the whole output maps through it
 * with the content kept at its real aspect ratio, and picks the part of the
 * output that the remap table covers. */
#ifndef NUVRA_GENERAL_CONVEX_QUADRILATERAL_PERSPECTIVE_H
#define NUVRA_GENERAL_CONVEX_QUADRILATERAL_PERSPECTIVE_H

#include "remap_image/merge_remap_image.h"
#include "tavro_isp/rectangle_operation.h"

#ifdef __cplusplus
extern "C" {
#endif

/* quad_in is ordered (top-left, top-right, bottom-right, bottom-left);
 * wh_ratio is the content's real width over height. border_mode 1 widens the
 * region as far as the output still maps inside the source frame. */
int quadrilateral_perspective_area_correct(const QuadF *quad_in, float wh_ratio, int out_width,
                                           int out_height, int src_width, int src_height,
                                           int flip_mode, int border_mode,
                                           RemapRegion *region_out, QuadF *quad_out);

#ifdef __cplusplus
}
#endif

#endif
