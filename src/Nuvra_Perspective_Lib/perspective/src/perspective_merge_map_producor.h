/* Remap tables of the projective mapping of the unit square onto a convex
 * source quadrilateral, and the point mappings that evaluate it.
 *
 * Output point (u, v) of the unit square maps to P0 at (0, 0), P1 at (1, 0),
 * P2 at (1, 1) and P3 at (0, 1), plus 0.499 on both coordinates. Table
 * layouts (little-endian, entries row-major over the region):
 *   type 0, I420 to I420: per pixel int32 luma index iy * src_width + ix and
 *     uint8 weights w00 w01 w10 w11; then an int32 U index
 *     (iy >> 1) * (src_width >> 1) + (ix >> 1) per pixel at an even row and
 *     column, from byte 8 * width * height; then the same values as V indexes,
 *     (width * height) >> 2 int32 after the U block.
 *   type 2, I420 to YUYV: per output pixel pair two 12-byte entries, each
 *     int32 luma index, four weights, int32 chroma index (both from the left
 *     pixel; the first read in U, the second in V).
 *   type 1, YUYV to YUYV: as type 2 with byte offsets into the packed source;
 *     the first chroma offset is the U byte of the group holding the left
 *     pixel, the second that + 2 (its V byte).
 * Weights weight (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1) and
 * sum to 64. Every entry addresses a 2 x 2 block inside the source frame. */
#ifndef NUVRA_PERSPECTIVE_MERGE_MAP_PRODUCOR_H
#define NUVRA_PERSPECTIVE_MERGE_MAP_PRODUCOR_H

#include "remap_image/merge_remap_image.h"
#include "tavro_isp/rectangle_operation.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 success; -1 bad arguments; -2 no memory for the build (table untouched). */
int get_perspective_map_i420(const QuadF *quad, void *table, int src_width, int src_height,
                             const RemapRegion *region);
int get_perspective_map_i420_to_yuyv(const QuadF *quad, void *table, int src_width,
                                     int src_height, const RemapRegion *region);
int get_perspective_map_yuyv(const QuadF *quad, void *table, int src_width, int src_height,
                             const RemapRegion *region);
int get_perspective_map_i420_ii(const QuadI *quad, void *table, int src_width, int src_height,
                                const RemapRegion *region);
int get_perspective_map_i420_to_yuyv_ii(const QuadI *quad, void *table, int src_width,
                                        int src_height, const RemapRegion *region);
int get_perspective_map_yuyv_ii(const QuadI *quad, void *table, int src_width, int src_height,
                                const RemapRegion *region);

/* Maps the pixel `in` of a width x height rectangle into the quadrilateral
 * (0.499 added), in double precision. */
int perspective_point_mapping(const QuadF *quad, const PointF *in, PointF *out, float width,
                              float height);
/* Inverse: a source point back to normalised square coordinates (no 0.499). */
int perspective_point_reverse_mapping(const QuadF *quad, const PointF *in, PointF *out);

#ifdef __cplusplus
}
#endif

#endif
