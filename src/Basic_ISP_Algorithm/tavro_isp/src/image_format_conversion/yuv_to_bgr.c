/*
 * Converts I420, NV12 and YUYV frames to three-byte pixels in B,G,R or R,G,B order. Each public
 * entry first runs one of the two check macros, then calls convert_420 or convert_yuyv. Those
 * build a table set on the stack and pass each luma sample, with the chroma pair it shares, to
 * put_pixel. Zero or negative sizes return 0 without writing anything. bgr_rgb_reverse stands
 * apart and only swaps the channel order of a packed buffer.
 */
#include "image_format_conversion/yuv_to_bgr.h"

#include "tavro_isp/isp_log.h"

/* 16.16 fixed-point terms, built per call so the unit keeps no state. */
typedef struct YuvTables {
    int32_t ty[256];
    int32_t tr[256];
    int32_t tgu[256];
    int32_t tgv[256];
    int32_t tb[256];
    uint8_t sat_storage[1024]; /* indexed -384..639 through sat */
    const uint8_t *sat;
} YuvTables;

static void build_tables(YuvTables *t)
{
    for (int i = 0; i < 256; ++i) {
        /* Each entry is the BT.601 coefficient times the offset from black level 16 or chroma
           centre 128, scaled by 65536, so a channel is one add followed by a shift by 16. */
        t->ty[i] = 76309 * (i - 16);
        t->tr[i] = 104597 * (i - 128);
        t->tgu[i] = 25675 * (i - 128);
        t->tgv[i] = 53279 * (i - 128);
        t->tb[i] = 132201 * (i - 128);
    }
    /* Table sums range from about -277 (ty[0] + tb[0]) to about 534 (ty[255] + tb[255]) after the
       shift, so the -384..639 span holds every combination and sat clamps it to 0..255. */
    for (int n = -384; n < 640; ++n)
        t->sat_storage[n + 384] = (uint8_t)(n < 0 ? 0 : (n > 255 ? 255 : n));
    t->sat = t->sat_storage + 384;
}

/* Order of the bytes written: 0 for B,G,R, 1 for R,G,B. */
static inline void put_pixel(const YuvTables *t, uint8_t *out, int y, int u, int v, int rgb)
{
    int32_t ly = t->ty[y];
    /* With u = v = 128 the chroma terms are zero and all three channels equal ty[y] >> 16; for
       example y = 16 gives 0 for each. */
    uint8_t r = t->sat[(ly + t->tr[v]) >> 16];
    uint8_t g = t->sat[(ly - t->tgu[u] - t->tgv[v]) >> 16];
    uint8_t b = t->sat[(ly + t->tb[u]) >> 16];
    out[0] = rgb ? r : b;
    out[1] = g;
    out[2] = rgb ? b : r;
}

/* 2 x 2 blocks share one chroma pair. nv12: U,V interleaved after luma. */
static int convert_420(const uint8_t *src, uint8_t *dst, int width, int height, int nv12, int rgb)
{
    if (height <= 0 || width <= 0)
        return 0;
    YuvTables t;
    build_tables(&t);
    size_t luma = (size_t)width * height;
    const uint8_t *pu = src + luma;
    /* Layout for width 4, height 2: luma is bytes 0..7. In I420, U is bytes 8..9 and V is 10..11.
       In NV12, bytes 8..11 alternate U,V, which is why NV12 uses a row stride of width bytes and a
       step of 2. */
    const uint8_t *pv = nv12 ? src + luma + 1 : pu + luma / 4;
    int chroma_step = nv12 ? 2 : 1;
    size_t chroma_row = nv12 ? (size_t)width : (size_t)width / 2;
    /* Each pass covers two luma rows and the single chroma row they share. */
    for (int by = 0; by < height / 2; ++by) {
        const uint8_t *y0 = src + (size_t)(2 * by) * width;
        const uint8_t *y1 = y0 + width;
        uint8_t *o0 = dst + (size_t)(2 * by) * width * 3;
        uint8_t *o1 = o0 + (size_t)width * 3;
        const uint8_t *urow = pu + by * chroma_row;
        const uint8_t *vrow = pv + by * chroma_row;
        for (int bx = 0; bx < width / 2; ++bx) {
            int u = urow[bx * chroma_step];
            int v = vrow[bx * chroma_step];
            put_pixel(&t, o0 + 6 * bx, y0[2 * bx], u, v, rgb);
            put_pixel(&t, o0 + 6 * bx + 3, y0[2 * bx + 1], u, v, rgb);
            put_pixel(&t, o1 + 6 * bx, y1[2 * bx], u, v, rgb);
            put_pixel(&t, o1 + 6 * bx + 3, y1[2 * bx + 1], u, v, rgb);
        }
    }
    return 0;
}

static int convert_yuyv(const uint8_t *src, uint8_t *dst, int width, int height, int rgb)
{
    if (height <= 0 || width <= 0)
        return 0;
    YuvTables t;
    build_tables(&t);
    size_t pixels = (size_t)width * height;
    /* A four-byte YUYV group Y0, U, Y1, V yields two output pixels that use the same U and V. */
    for (size_t p = 0; p + 1 < pixels; p += 2) {
        const uint8_t *in = src + 2 * p;
        put_pixel(&t, dst + 3 * p, in[0], in[1], in[3], rgb);
        put_pixel(&t, dst + 3 * p + 3, in[2], in[1], in[3], rgb);
    }
    return 0;
}

/* 4:2:0 frames are defined for even sizes only; odd ones would address rows
 * and chroma outside the buffers. */
#define CHECK_420_ARGS()                                                 \
    do {                                                                 \
        if (!src || !dst) {                                              \
            TAVRO_ISP_LOG_ERROR("null pointer");                         \
            return -1;                                                   \
        }                                                                \
        if (height > 0 && ((width | height) & 1)) {                      \
            TAVRO_ISP_LOG_ERROR("img width and height must be even\n");  \
            return -1;                                                   \
        }                                                                \
    } while (0)

/* YUYV pairs pixels only along a row, so this check tests only the width for evenness. */
#define CHECK_YUYV_ARGS()                                                \
    do {                                                                 \
        if (!src || !dst) {                                              \
            TAVRO_ISP_LOG_ERROR("null pointer");                         \
            return -1;                                                   \
        }                                                                \
        if (height > 0 && (width & 1)) {                                 \
            TAVRO_ISP_LOG_ERROR("img width and height must be even\n");  \
            return -1;                                                   \
        }                                                                \
    } while (0)

int yuv420p_to_bgr24(const uint8_t *src, uint8_t *dst, int width, int height)
{
    CHECK_420_ARGS();
    return convert_420(src, dst, width, height, 0, 0);
}

int yuv420p_to_rgb24(const uint8_t *src, uint8_t *dst, int width, int height)
{
    CHECK_420_ARGS();
    return convert_420(src, dst, width, height, 0, 1);
}

int yuv420sp_to_bgr24(const uint8_t *src, uint8_t *dst, int width, int height)
{
    CHECK_420_ARGS();
    return convert_420(src, dst, width, height, 1, 0);
}

int yuv420sp_to_rgb24(const uint8_t *src, uint8_t *dst, int width, int height)
{
    CHECK_420_ARGS();
    return convert_420(src, dst, width, height, 1, 1);
}

int yuyv_to_bgr24(const uint8_t *src, uint8_t *dst, int width, int height)
{
    CHECK_YUYV_ARGS();
    return convert_yuyv(src, dst, width, height, 0);
}

int yuyv_to_rgb24(const uint8_t *src, uint8_t *dst, int width, int height)
{
    CHECK_YUYV_ARGS();
    return convert_yuyv(src, dst, width, height, 1);
}

bool bgr_rgb_reverse(const uint8_t *src, uint8_t *dst, int pixel_count)
{
    if (!src || !dst) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return false;
    }
    for (int i = 0; i < pixel_count; ++i) {
        const uint8_t *in = src + 3 * (size_t)i;
        uint8_t *out = dst + 3 * (size_t)i;
        /* The first and middle bytes are saved before any byte is written, so the swap also works
           when dst equals src. A pixel_count of zero or less writes nothing and returns true. */
        uint8_t first = in[0];
        uint8_t middle = in[1];
        out[0] = in[2];
        out[1] = middle;
        out[2] = first;
    }
    return true;
}
