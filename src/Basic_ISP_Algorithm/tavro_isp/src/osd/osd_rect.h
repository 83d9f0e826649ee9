/* Flat-coloured rectangles, outlines and seven-segment numbers painted into
 * I420 and YUYV frames. Nothing is clipped: rectangles must lie inside the frame. */
#ifndef TAVRO_ISP_OSD_RECT_H
#define TAVRO_ISP_OSD_RECT_H

#include "tavro_isp/isp_image.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* color is 0xRRGGBB. A non-zero solid flag fills; zero draws an outline with
 * bands line_width thick. */
typedef struct OsdRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t color;
    int32_t line_width;
    int32_t solid;
} OsdRect;

typedef struct OsdSolidRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t color;
} OsdSolidRect;

/* Seven-segment number: segment length and thickness in pixels. */
typedef struct OsdNumber {
    int32_t x;
    int32_t y;
    int32_t segment_length;
    int32_t segment_thickness;
    int32_t value;
    int32_t color;
} OsdNumber;

int osd_i420_draw_rect_solid(const ImagePlanes *frame, int width, int height,
                             const OsdSolidRect *rect);
int osd_i420_draw_rect(const ImagePlanes *frame, int width, int height, const OsdRect *rect);
int osd_yuyv_draw_rect(uint8_t *frame, int width, const OsdRect *rect);
int osd_yuyv_draw_simple_number(uint8_t *frame, int width, const OsdNumber *number);
/* yuv receives Y, U, V. */
int osd_rgb_to_yuv(int color, uint8_t yuv[3]);
/* Y from bits 0..7, U from 8..15, V from 16..23. */
int osd_yuv_from_packed(int packed, uint8_t yuv[3]);

#ifdef __cplusplus
}
#endif

#endif
