/*
 * Converts packed blue-green-red pixels to YUYV one horizontal pixel pair at a time. Each pair
 * gets its own two lumas and one U and one V averaged over both pixels, followed by two alpha
 * bytes when keep_alpha is set.
 */
#include "image_format_conversion/bgr_to_yuv.h"

#include "tavro_isp/isp_log.h"

#include <stddef.h>

static inline uint8_t luma(int b, int g, int r)
{
    /* BT.601 luma with rounding: white 255,255,255 gives (220 * 255 + 128) >> 8 = 219, plus 16 =
       235, while black gives 0 + 16 = 16. */
    return (uint8_t)(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

int bgr_to_yuyv(const uint8_t *src, uint8_t *dst, int width, int height, int keep_alpha,
                int four_channel_source)
{
    if (!src || !dst) {
        TAVRO_ISP_LOG_ERROR("null pointer");
        return -1;
    }
    if (height <= 0 || width <= 0)
        return 0;
    int in_bpp = four_channel_source ? 4 : 3;
    int out_bpp = keep_alpha ? 3 : 2;
    /* Only the plain three-byte layout is stored top row first. */
    int bottom_up = keep_alpha || four_channel_source;
    size_t in_row = (size_t)width * in_bpp;
    size_t out_row = (size_t)width * out_bpp;

    for (int row = 0; row < height; ++row) {
        /* With bottom_up, output row 0 is read from the last source row, so the image is flipped
           vertically. */
        const uint8_t *in = src + in_row * (size_t)(bottom_up ? height - 1 - row : row);
        uint8_t *out = dst + out_row * (size_t)row;
        for (int pair = 0; pair < width / 2; ++pair) {
            const uint8_t *p0 = in + (size_t)(2 * pair) * in_bpp;
            const uint8_t *p1 = p0 + in_bpp;
            int b0 = p0[0], g0 = p0[1], r0 = p0[2];
            int b1 = p1[0], g1 = p1[1], r1 = p1[2];
            int u0 = (112 * b0 - 74 * g0 - 38 * r0 + 128) >> 8;
            int u1 = (112 * b1 - 74 * g1 - 38 * r1 + 128) >> 8;
            int v0 = (112 * r0 - 94 * g0 - 18 * b0 + 128) >> 8;
            int v1 = (112 * r1 - 94 * g1 - 18 * b1 + 128) >> 8;
            uint8_t *o = out + (size_t)pair * 2 * out_bpp;
            o[0] = luma(b0, g0, r0);
            /* The two pixels' chroma terms are averaged; for a grey pair the U and V terms are 0,
               so the stored byte is 128. */
            o[1] = (uint8_t)((u0 + u1) / 2 + 128);
            o[2] = luma(b1, g1, r1);
            o[3] = (uint8_t)((v0 + v1) / 2 + 128);
            if (keep_alpha) {
                o[4] = four_channel_source ? p0[3] : 255;
                o[5] = four_channel_source ? p1[3] : 255;
            }
        }
    }
    return 0;
}
