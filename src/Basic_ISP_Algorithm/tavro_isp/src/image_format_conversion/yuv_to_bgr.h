/* I420, NV12 and YUYV frames (one buffer each, tightly packed) to 24-bit
 * pixels, BT.601 limited range. */
#ifndef TAVRO_ISP_YUV_TO_BGR_H
#define TAVRO_ISP_YUV_TO_BGR_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int yuv420p_to_bgr24(const uint8_t *src, uint8_t *dst, int width, int height);
int yuv420p_to_rgb24(const uint8_t *src, uint8_t *dst, int width, int height);
int yuv420sp_to_bgr24(const uint8_t *src, uint8_t *dst, int width, int height);
int yuv420sp_to_rgb24(const uint8_t *src, uint8_t *dst, int width, int height);
int yuyv_to_bgr24(const uint8_t *src, uint8_t *dst, int width, int height);
int yuyv_to_rgb24(const uint8_t *src, uint8_t *dst, int width, int height);
/* Exchanges the first and third byte of each three-byte pixel; dst may be src. */
bool bgr_rgb_reverse(const uint8_t *src, uint8_t *dst, int pixel_count);

#ifdef __cplusplus
}
#endif

#endif
