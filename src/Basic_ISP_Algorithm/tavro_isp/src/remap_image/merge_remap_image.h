/* Applies a precomputed remap table to camera frames: the corrected picture
 * goes into a region of the destination and, when asked, the rest of the
 * destination frame is painted in a solid border colour. Nothing else of the
 * destination is written. */
#ifndef TAVRO_ISP_MERGE_REMAP_IMAGE_H
#define TAVRO_ISP_MERGE_REMAP_IMAGE_H

#include "osd/osd_rect.h"
#include "tavro_isp/isp_image.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The sub-rectangle (x, y, width, height) of a total_width x total_height
 * output frame that a remap table covers. */
typedef struct RemapRegion {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t total_width;
    int32_t total_height;
} RemapRegion;

enum {
    REMAP_TYPE_I420 = 0,         /* I420 to I420, 10 table bytes per pixel */
    REMAP_TYPE_YUYV = 1,         /* YUYV to YUYV, 12 table bytes per pixel */
    REMAP_TYPE_I420_TO_YUYV = 2, /* I420 to YUYV, 12 table bytes per pixel */
};

enum {
    REMAP_BORDER_NONE = -1,
    REMAP_BORDER_PAINT = 0,
    REMAP_BORDER_PAINT_CROP = 1, /* border painted, region widened to stay in the source */
};

/* Created by merge_remap_task_create; its table and fields are filled by the
 * perspective task updates. */
typedef struct MergeRemapTask {
    RemapRegion region;
    OsdRect frame; /* x, y, width, height filled with region and border; color = border colour */
    int32_t remap_type;
    int32_t src_width;
    int32_t src_height;
    int32_t draw_width;
    int32_t draw_height;
    void *table;
    int32_t border_mode;
    /* Frame size the table was allocated for: no update may cover more. */
    int32_t table_width;
    int32_t table_height;
} MergeRemapTask;

int merge_remap_task_create(int width, int height, int remap_type, int border_mode,
                            int border_color, MergeRemapTask **out);
int merge_remap_image_task_run(MergeRemapTask *task, const ImagePlanes *dst,
                               const ImagePlanes *src);
int merge_remap_task_destroy(MergeRemapTask **handle);

int remap_image_interpolation_i420_merge(const ImagePlanes *dst, const ImagePlanes *src,
                                         const void *table, int src_width, int src_height,
                                         const RemapRegion *region);
int remap_image_interpolation_i420_to_yuyv_merge(uint8_t *dst, const ImagePlanes *src,
                                                 const void *table, int src_width,
                                                 int src_height, const RemapRegion *region);
int remap_image_interpolation_yuyv_merge(uint8_t *dst, const uint8_t *src, const void *table,
                                         int src_width, const RemapRegion *region);

#ifdef __cplusplus
}
#endif

#endif
