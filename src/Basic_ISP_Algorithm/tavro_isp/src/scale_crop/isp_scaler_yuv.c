/*
 * Crops a source rectangle and scales it to a destination size for several layouts: planar and
 * semi-planar 4:2:0, packed YUYV, YUYV to grey, 24-bit three-channel, and I420 into a
 * sub-rectangle of a YUYV frame. Each call validates sizes and the crop, builds per-column and
 * per-row Tap tables in a Scratch, walks the destination, and frees the Scratch before returning.
 * Luma, or every channel, is blended bilinearly from two columns and two rows with weights in
 * sixteenths. 4:2:0 chroma takes the nearest sample. Ratios use length − 1, so the first and last
 * destination positions land on the first and last crop positions.
 */
#include "scale_crop/isp_scaler_yuv.h"

#include "tavro_isp/isp_log.h"

#include <math.h>
#include <stdbool.h>
#include <stdlib.h>

/* One source position of a destination column or row: the first of two
 * neighbours and their weights in sixteenths (w0 + w1 = 16). */
typedef struct Tap {
    /* A source column or row index rather than a byte offset; each caller scales it to bytes. */
    int32_t index;
    int32_t w0;
    int32_t w1;
} Tap;

/* Requires a non-empty crop lying wholly inside the source. Example: in a 640-wide source, x 600
   allows a width up to 40, and 41 is rejected. */
static bool crop_is_valid(const CropRect *c, int src_width, int src_height)
{
    return c->x >= 0 && c->x < src_width && c->y >= 0 && c->y < src_height && c->width > 0
           && c->height > 0 && c->x + c->width > 0 && c->x + c->width <= src_width
           && c->y + c->height > 0 && c->y + c->height <= src_height;
}

/* Bit 0 of the OR is set when any one of the four values is odd. */
static bool all_even(int a, int b, int c, int d)
{
    return ((a | b | c | d) & 1) == 0;
}

/* Position i * ratio + start split into an index and sixteenths; a fraction
 * rounding to a whole step moves to the next index. Positions never pass
 * `last`, so a zero-weight neighbour beyond it is never read. */
static Tap make_tap(float position, int last)
{
    Tap t;
    int c = (int)position;
    /* Example: position 3.47 gives c 3 and f = round(7.52) = 8, so index 3 with weights 8 and 8.
       Position 3.97 gives f 16, so the tap becomes index 4 with weights 16 and 0. */
    int f = (int)roundf((position - (float)c) * 16.0f);
    if (f >= 16) {
        t.index = c + 1;
        t.w0 = 16;
        t.w1 = 0;
    } else {
        t.index = c;
        t.w0 = 16 - f;
        t.w1 = f;
    }
    if (t.index >= last) {
        t.index = last;
        t.w0 = 16;
        t.w1 = 0;
    }
    return t;
}

/* Taps for n destination positions spread over crop_len source positions
 * from crop_start, at the scale of dst_len destination positions. */
static void build_taps(Tap *taps, int n, int crop_start, int crop_len, int dst_len)
{
    /* Example: crop length 640 and destination length 320 give ratio 639 / 319, so position 319
       lands exactly on crop_start + 639, which is last. A destination length of 1 would divide by
       zero, and the size checks in the callers keep it at 2 or more. n may be smaller than
       dst_len, giving only the first n positions of that scale. */
    float ratio = (float)(crop_len - 1) / (float)(dst_len - 1);
    int last = crop_start + crop_len - 1;
    for (int i = 0; i < n; ++i)
        taps[i] = make_tap((float)i * ratio + (float)crop_start, last);
}

static int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

/* Nearest chroma sample: round(i * ratio + start), with ratio the half-size
 * ratio of the crop to the destination. */
static void build_nearest(int32_t *index, int n, int start, int crop_half_len, int dst_half_len,
                          int first, int last)
{
    /* Example: crop width 100 at x 10 scaled to 40 gives 20 chroma columns starting at 5 with
       ratio 49 / 19 ≈ 2.58, clamped to columns 5..54. */
    float ratio = (float)(crop_half_len - 1) / (float)(dst_half_len - 1);
    for (int i = 0; i < n; ++i)
        index[i] = clamp_int((int)roundf((float)i * ratio + (float)start), first, last);
}

/* Same, but the positions follow the luma ratio (chroma of a pair or a row pair). */
static void build_nearest_luma_ratio(int32_t *index, int n, int start, int crop_len, int dst_len,
                                     int first, int last)
{
    float ratio = (float)(crop_len - 1) / (float)(dst_len - 1);
    for (int i = 0; i < n; ++i)
        index[i] = clamp_int((int)roundf((float)i * ratio + (float)start), first, last);
}

/* Bilinear sample; pixel_step is the byte distance between horizontal
 * neighbours, row_step between vertical ones. */
static inline uint8_t blend(const uint8_t *base, size_t row_step, int pixel_step, const Tap *col,
                            const Tap *row, size_t col_offset)
{
    /* The second column and second row are read only when their weight is non-zero. A tap clamped
       to the last index therefore never reads beyond it. */
    const uint8_t *r0 = base + (size_t)row->index * row_step + col_offset;
    int h = col->w0 * r0[0];
    if (col->w1)
        h += col->w1 * r0[pixel_step];
    int v = row->w0 * h;
    if (row->w1) {
        const uint8_t *r1 = r0 + row_step;
        int h1 = col->w0 * r1[0];
        if (col->w1)
            h1 += col->w1 * r1[pixel_step];
        v += row->w1 * h1;
    }
    /* The weights multiply to 256, so the shift by 8 normalises the result. Example: column
       weights 12 and 4 over 100 and 200 give 2000, and a row weight of 16 makes 32000 >> 8 = 125. */
    return (uint8_t)(v >> 8);
}

/* Scratch tables of one call, released together. */
typedef struct Scratch {
    Tap *cols;
    Tap *rows;
    int32_t *chroma_cols;
    int32_t *chroma_rows;
} Scratch;

/* Each table gets at least one element, so a zero count is not passed to malloc. All four pointers
   are assigned before returning, so after a partial failure the caller can pass s to scratch_free,
   which frees whichever pointers are set. */
static bool scratch_alloc(Scratch *s, int cols, int rows, int chroma_cols, int chroma_rows)
{
    s->cols = malloc(sizeof(Tap) * (size_t)(cols > 0 ? cols : 1));
    s->rows = malloc(sizeof(Tap) * (size_t)(rows > 0 ? rows : 1));
    s->chroma_cols = malloc(sizeof(int32_t) * (size_t)(chroma_cols > 0 ? chroma_cols : 1));
    s->chroma_rows = malloc(sizeof(int32_t) * (size_t)(chroma_rows > 0 ? chroma_rows : 1));
    return s->cols && s->rows && s->chroma_cols && s->chroma_rows;
}

static void scratch_free(Scratch *s)
{
    free(s->cols);
    free(s->rows);
    free(s->chroma_cols);
    free(s->chroma_rows);
}

/* Checks shared by the 4:2:0 and YUYV members, in the caller so that the
 * line names it. min_dst is the smallest destination size whose ratios are
 * defined. */
#define CHECK_YUV_ARGS(min_dst)                                                     \
    do {                                                                           \
        if (!all_even(src_width, src_height, dst_width, dst_height)) {             \
            TAVRO_ISP_LOG_ERROR("img width and height must be even\n");            \
            return -1;                                                             \
        }                                                                          \
        if (dst_width < (min_dst) || dst_height < (min_dst)) {                     \
            TAVRO_ISP_LOG_ERROR("dst size %d x %d too small\n", dst_width, dst_height); \
            return -1;                                                             \
        }                                                                          \
        if (!crop_is_valid(crop, src_width, src_height)) {                         \
            TAVRO_ISP_LOG_ERROR("crop rect out of range\n");                       \
            return -1;                                                             \
        }                                                                          \
    } while (0)

/* The luma plane is contiguous with row stride src_width, and the destination rows are dst_width
   bytes. */
static void scale_luma_planar(const uint8_t *src, int src_width, uint8_t *dst, int dst_width,
                              int dst_height, const Scratch *s)
{
    for (int j = 0; j < dst_height; ++j) {
        uint8_t *out = dst + (size_t)j * dst_width;
        for (int i = 0; i < dst_width; ++i)
            out[i] = blend(src, (size_t)src_width, 1, &s->cols[i], &s->rows[j],
                           (size_t)s->cols[i].index);
    }
}

/* The 4:2:0 members take chroma from the nearest sample at half the size,
 * so their half sizes minus one must not be zero: 4 is the smallest size. */
static bool prepare_420(Scratch *s, const CropRect *crop, int src_width, int src_height,
                        int dst_width, int dst_height)
{
    /* The chroma tables cover half the destination size. Each index is clamped between the crop's
       first chroma sample and its last one, the latter also capped at the last chroma column or
       row of the source. */
    if (!scratch_alloc(s, dst_width, dst_height, dst_width / 2, dst_height / 2))
        return false;
    build_taps(s->cols, dst_width, crop->x, crop->width, dst_width);
    build_taps(s->rows, dst_height, crop->y, crop->height, dst_height);
    int cx0 = crop->x / 2, cy0 = crop->y / 2;
    build_nearest(s->chroma_cols, dst_width / 2, cx0, crop->width / 2, dst_width / 2, cx0,
                  clamp_int((crop->x + crop->width - 1) / 2, cx0, src_width / 2 - 1));
    build_nearest(s->chroma_rows, dst_height / 2, cy0, crop->height / 2, dst_height / 2, cy0,
                  clamp_int((crop->y + crop->height - 1) / 2, cy0, src_height / 2 - 1));
    return true;
}

int image_scale_crop_yuv420p(const CropRect *crop, int src_width, int src_height, int dst_width,
                             int dst_height, const ImagePlanes *src, const ImagePlanes *dst)
{
    if (!crop || !src || !dst || !src->plane[0] || !dst->plane[0]) {
        TAVRO_ISP_LOG_ERROR("img ptr null\n");
        return -1;
    }
    CHECK_YUV_ARGS(4);

    Scratch s;
    if (!prepare_420(&s, crop, src_width, src_height, dst_width, dst_height)) {
        scratch_free(&s);
        return -1;
    }

    const uint8_t *su = src->plane[1], *sv = src->plane[2];
    if (!su || !sv) {
        su = src->plane[0] + (size_t)src_width * src_height;
        /* The fallback assumes one contiguous I420 buffer: U after the luma plane and V a quarter
           plane later, at 5/4 of the luma size. */
        sv = src->plane[0] + (size_t)src_width * src_height * 5 / 4;
    }
    uint8_t *du = dst->plane[1], *dv = dst->plane[2];
    if (!du || !dv) {
        du = dst->plane[0] + (size_t)dst_width * dst_height;
        dv = dst->plane[0] + (size_t)dst_width * dst_height * 5 / 4;
    }

    scale_luma_planar(src->plane[0], src_width, dst->plane[0], dst_width, dst_height, &s);
    int scw = src_width / 2, dcw = dst_width / 2;
    /* U and V share the same row and column tables, so both come from the same chroma position. */
    for (int j = 0; j < dst_height / 2; ++j) {
        size_t srow = (size_t)s.chroma_rows[j] * scw;
        size_t drow = (size_t)j * dcw;
        for (int i = 0; i < dcw; ++i) {
            du[drow + i] = su[srow + s.chroma_cols[i]];
            dv[drow + i] = sv[srow + s.chroma_cols[i]];
        }
    }
    scratch_free(&s);
    return 0;
}

/* The interleaved chroma plane follows luma. Its rows are src_width bytes, holding src_width / 2
   pairs. Both bytes of a pair are copied in place, so the order of the two chroma bytes within a
   pair is kept as it is. */
int image_scale_crop_yuv420sp(const CropRect *crop, int src_width, int src_height, int dst_width,
                              int dst_height, const uint8_t *src, uint8_t *dst)
{
    if (!crop || !src || !dst) {
        TAVRO_ISP_LOG_ERROR("img ptr null\n");
        return -1;
    }
    CHECK_YUV_ARGS(4);

    Scratch s;
    if (!prepare_420(&s, crop, src_width, src_height, dst_width, dst_height)) {
        scratch_free(&s);
        return -1;
    }
    scale_luma_planar(src, src_width, dst, dst_width, dst_height, &s);
    const uint8_t *suv = src + (size_t)src_width * src_height;
    uint8_t *duv = dst + (size_t)dst_width * dst_height;
    for (int j = 0; j < dst_height / 2; ++j) {
        const uint8_t *srow = suv + (size_t)s.chroma_rows[j] * src_width;
        uint8_t *drow = duv + (size_t)j * dst_width;
        for (int i = 0; i < dst_width / 2; ++i) {
            drow[2 * i] = srow[2 * s.chroma_cols[i]];
            drow[2 * i + 1] = srow[2 * s.chroma_cols[i] + 1];
        }
    }
    scratch_free(&s);
    return 0;
}

/* Luma of a YUYV source: Y bytes are 2 apart, rows 2 x src_width. */
static inline uint8_t yuyv_luma(const uint8_t *src, int src_width, const Tap *col, const Tap *row)
{
    /* The Y samples are the even bytes, so the horizontal neighbour is 2 bytes on and the byte
       offset of column index is twice that index. */
    return blend(src, 2 * (size_t)src_width, 2, col, row, 2 * (size_t)col->index);
}

static bool prepare_yuyv(Scratch *s, const CropRect *crop, int dst_width, int dst_height)
{
    /* Only luma taps are needed, so the chroma tables get one-element placeholders. */
    if (!scratch_alloc(s, dst_width, dst_height, 0, 0))
        return false;
    build_taps(s->cols, dst_width, crop->x, crop->width, dst_width);
    build_taps(s->rows, dst_height, crop->y, crop->height, dst_height);
    return true;
}

int image_scale_crop_yuyv(const CropRect *crop, int src_width, int src_height, int dst_width,
                          int dst_height, const uint8_t *src, uint8_t *dst)
{
    if (!crop || !src || !dst) {
        TAVRO_ISP_LOG_ERROR("img ptr null\n");
        return -1;
    }
    CHECK_YUV_ARGS(2);

    Scratch s;
    if (!prepare_yuyv(&s, crop, dst_width, dst_height)) {
        scratch_free(&s);
        return -1;
    }
    /* Chroma pairs: pair i sits at i x (luma ratio) + crop.x / 2, bilinear
     * over the four surrounding pairs, rows from the luma row table. */
    int pairs = dst_width / 2;
    Tap *pair_taps = malloc(sizeof(Tap) * (size_t)pairs);
    if (!pair_taps) {
        scratch_free(&s);
        return -1;
    }
    float ratio = (float)(crop->width - 1) / (float)(dst_width - 1);
    int last_pair = (crop->x + crop->width - 1) / 2;
    for (int i = 0; i < pairs; ++i)
        pair_taps[i] = make_tap((float)i * ratio + (float)(crop->x / 2), last_pair);

    size_t src_row = 2 * (size_t)src_width;
    for (int j = 0; j < dst_height; ++j) {
        uint8_t *out = dst + 2 * (size_t)j * dst_width;
        for (int i = 0; i < dst_width; ++i)
            out[2 * i] = yuyv_luma(src, src_width, &s.cols[i], &s.rows[j]);
        for (int i = 0; i < pairs; ++i) {
            /* Pair index × 4 is the byte of its first Y. U sits at +1 and V at +3, and the
               neighbouring pair is 4 bytes on. */
            size_t base = 4 * (size_t)pair_taps[i].index;
            out[4 * i + 1] = blend(src, src_row, 4, &pair_taps[i], &s.rows[j], base + 1);
            out[4 * i + 3] = blend(src, src_row, 4, &pair_taps[i], &s.rows[j], base + 3);
        }
    }
    free(pair_taps);
    scratch_free(&s);
    return 0;
}

/* Writes only the blended luma, one byte per output pixel. */
int image_scale_crop_yuyv2grey(const CropRect *crop, int src_width, int src_height,
                               int dst_width, int dst_height, const uint8_t *src, uint8_t *dst)
{
    if (!crop || !src || !dst) {
        TAVRO_ISP_LOG_ERROR("img ptr null\n");
        return -1;
    }
    CHECK_YUV_ARGS(2);

    Scratch s;
    if (!prepare_yuyv(&s, crop, dst_width, dst_height)) {
        scratch_free(&s);
        return -1;
    }
    for (int j = 0; j < dst_height; ++j) {
        uint8_t *out = dst + (size_t)j * dst_width;
        for (int i = 0; i < dst_width; ++i)
            out[i] = yuyv_luma(src, src_width, &s.cols[i], &s.rows[j]);
    }
    scratch_free(&s);
    return 0;
}

/* Has no even-size requirement and logs nothing. It reuses the luma tap tables for all three
   channels, each blended at its own byte offset, so the channel order does not matter. */
int image_scale_crop_bgr24(const CropRect *crop, int src_width, int src_height, int dst_width,
                           int dst_height, const uint8_t *src, uint8_t *dst)
{
    if (!crop || !src || !dst || !crop_is_valid(crop, src_width, src_height))
        return -1;
    if (dst_width < 2 || dst_height < 2)
        return -1;

    Scratch s;
    if (!prepare_yuyv(&s, crop, dst_width, dst_height)) {
        scratch_free(&s);
        return -1;
    }
    size_t src_row = 3 * (size_t)src_width;
    for (int j = 0; j < dst_height; ++j) {
        uint8_t *out = dst + 3 * (size_t)j * dst_width;
        for (int i = 0; i < dst_width; ++i) {
            size_t base = 3 * (size_t)s.cols[i].index;
            for (int ch = 0; ch < 3; ++ch)
                out[3 * i + ch] = blend(src, src_row, 3, &s.cols[i], &s.rows[j], base + ch);
        }
    }
    scratch_free(&s);
    return 0;
}

/* Taps use the ratio of the crop to the whole destination size but are built only for map's width
   and height. The map rectangle therefore receives the part of that full-size scaling that starts
   at the crop's top-left. The source must be one contiguous I420 buffer. */
int image_scale_crop_i420toyuyv(const CropRect *crop, const CropRect *map, int src_width,
                                int src_height, int dst_width, int dst_height,
                                const uint8_t *src, uint8_t *dst)
{
    if (!crop || !map || !src || !dst) {
        TAVRO_ISP_LOG_ERROR("img ptr null\n");
        return -1;
    }
    if (!all_even(src_width, src_height, dst_width, dst_height)) {
        TAVRO_ISP_LOG_ERROR("img width and height must be even\n");
        return -1;
    }
    /* Even map coordinates make each output row start on a Y byte of a pair, which keeps U and V
       at +1 and +3. */
    if (!all_even(map->x, map->y, map->width, map->height)) {
        TAVRO_ISP_LOG_ERROR("map rect coord must be even\n");
        return -1;
    }
    if (dst_width < 2 || dst_height < 2) {
        TAVRO_ISP_LOG_ERROR("dst size %d x %d too small\n", dst_width, dst_height);
        return -1;
    }
    if (map->x < 0 || map->y < 0 || map->width < 0 || map->height < 0
        || map->x + map->width > dst_width || map->y + map->height > dst_height) {
        TAVRO_ISP_LOG_ERROR("map rect out of range\n");
        return -1;
    }
    if (!crop_is_valid(crop, src_width, src_height)) {
        TAVRO_ISP_LOG_ERROR("crop rect out of range\n");
        return -1;
    }

    Scratch s;
    if (!scratch_alloc(&s, map->width, map->height, map->width / 2, map->height / 2)) {
        scratch_free(&s);
        return -1;
    }
    build_taps(s.cols, map->width, crop->x, crop->width, dst_width);
    build_taps(s.rows, map->height, crop->y, crop->height, dst_height);
    int cx0 = crop->x / 2, cy0 = crop->y / 2;
    build_nearest_luma_ratio(s.chroma_cols, map->width / 2, cx0, crop->width, dst_width, cx0,
                             clamp_int((crop->x + crop->width - 1) / 2, cx0, src_width / 2 - 1));
    build_nearest_luma_ratio(s.chroma_rows, map->height / 2, cy0, crop->height, dst_height, cy0,
                             clamp_int((crop->y + crop->height - 1) / 2, cy0,
                                       src_height / 2 - 1));

    const uint8_t *su = src + (size_t)src_width * src_height;
    const uint8_t *sv = su + (size_t)src_width * src_height / 4;
    int scw = src_width / 2;
    uint8_t *origin = dst + 2 * ((size_t)dst_width * map->y + map->x);
    for (int j = 0; j < map->height; ++j) {
        uint8_t *out = origin + 2 * (size_t)j * dst_width;
        for (int i = 0; i < map->width; ++i)
            out[2 * i] = blend(src, (size_t)src_width, 1, &s.cols[i], &s.rows[j],
                               (size_t)s.cols[i].index);
        /* Two output rows share one chroma row (4:2:0), and that row's U and V are written into
           both YUYV rows. */
        size_t crow = (size_t)s.chroma_rows[j / 2] * scw;
        for (int i = 0; i < map->width / 2; ++i) {
            out[4 * i + 1] = su[crow + s.chroma_cols[i]];
            out[4 * i + 3] = sv[crow + s.chroma_cols[i]];
        }
    }
    scratch_free(&s);
    return 0;
}
