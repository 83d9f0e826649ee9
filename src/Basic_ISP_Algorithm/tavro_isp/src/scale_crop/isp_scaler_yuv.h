/* Crop a rectangle out of a frame and resample it to another size, in
 * fixed-point sixteenths. Planes are tightly packed. */
#ifndef TAVRO_ISP_ISP_SCALER_YUV_H
#define TAVRO_ISP_ISP_SCALER_YUV_H

#include "tavro_isp/isp_image.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Valid when 0 <= x < src_width, 0 <= y < src_height, 0 < x + width <=
 * src_width and 0 < y + height <= src_height. */
typedef struct CropRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} CropRect;

int image_scale_crop_yuv420p(const CropRect *crop, int src_width, int src_height, int dst_width,
                             int dst_height, const ImagePlanes *src, const ImagePlanes *dst);
int image_scale_crop_yuv420sp(const CropRect *crop, int src_width, int src_height, int dst_width,
                              int dst_height, const uint8_t *src, uint8_t *dst);
int image_scale_crop_yuyv(const CropRect *crop, int src_width, int src_height, int dst_width,
                          int dst_height, const uint8_t *src, uint8_t *dst);
int image_scale_crop_yuyv2grey(const CropRect *crop, int src_width, int src_height,
                               int dst_width, int dst_height, const uint8_t *src, uint8_t *dst);
int image_scale_crop_bgr24(const CropRect *crop, int src_width, int src_height, int dst_width,
                           int dst_height, const uint8_t *src, uint8_t *dst);
/* Writes only the map rectangle of the YUYV destination; the scale still
 * follows the whole destination size. */
int image_scale_crop_i420toyuyv(const CropRect *crop, const CropRect *map, int src_width,
                                int src_height, int dst_width, int dst_height,
                                const uint8_t *src, uint8_t *dst);

#ifdef __cplusplus
}
#endif

#endif
