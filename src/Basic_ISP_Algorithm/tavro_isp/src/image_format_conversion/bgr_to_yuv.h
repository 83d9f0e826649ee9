/* 24-bit B,G,R (or 32-bit B,G,R,A) pixels to YUYV, BT.601 limited range. */
#ifndef TAVRO_ISP_BGR_TO_YUV_H
#define TAVRO_ISP_BGR_TO_YUV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Rows are read bottom to top unless both flags are 0. With keep_alpha each
 * pixel pair becomes Y0 U Y1 V A0 A1 (A = 255 for a three-byte source). */
int bgr_to_yuyv(const uint8_t *src, uint8_t *dst, int width, int height, int keep_alpha,
                int four_channel_source);

#ifdef __cplusplus
}
#endif

#endif
