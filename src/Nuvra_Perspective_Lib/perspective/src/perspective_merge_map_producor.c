/*
 * Builds remap lookup tables that take each output pixel of a region to a 2 x 2 source block with
 * bilinear weights in eighths, through a projective map of the output rectangle onto quadrilateral
 * P0..P3. The quad reduces to edge vectors e1 and e3 and two coefficients g and m. build_map
 * splits the map into per-column and per-row terms, then walks the region writing packed entries
 * in one of three layouts. The public builders check their arguments before calling build_map.
 * Point mapping and its inverse use the same coefficients in double precision.
 */
#include "perspective_merge_map_producor.h"

#include "linear_geometry/linear_geometry.h"
#include "tavro_isp/isp_log.h"

#include <math.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

/* d = P2 - P0 = G e1 + M e3, with e1 = P1 - P0 and e3 = P3 - P0. */
typedef struct MapCoeffF {
    float e1x, e1y, e3x, e3y;
    float g, m;
} MapCoeffF;

static MapCoeffF map_coefficients_f(const QuadF *q)
{
    MapCoeffF c;
    c.e1x = q->p[1].x - q->p[0].x;
    c.e1y = q->p[1].y - q->p[0].y;
    c.e3x = q->p[3].x - q->p[0].x;
    c.e3y = q->p[3].y - q->p[0].y;
    float dx = q->p[2].x - q->p[0].x;
    float dy = q->p[2].y - q->p[0].y;
    /* Cramer's rule on d = g e1 + m e3. For any parallelogram d = e1 + e3, so g = m = 1 and the
       map is affine; a unit square gives e1 = (1,0), e3 = (0,1) and g = m = 1. */
    c.g = (dx * c.e3y - dy * c.e3x) / (c.e3y * c.e1x - c.e3x * c.e1y);
    c.m = (dx * c.e1y - dy * c.e1x) / (c.e3x * c.e1y - c.e3y * c.e1x);
    return c;
}

/* Integer position and eighths of one mapped coordinate, kept so that the
 * 2 x 2 block at (i, i + 1) lies inside 0..size - 1: past the far edge the
 * position sits on the last block with its fraction at the full step. */
static inline void quantise(float v, int size, int32_t *index, int *eighths)
{
    /* last is the top-left of the final 2 x 2 block, so index + 1 is still a pixel of the source. */
    const int last = size - 2;
    if (!(v >= 0.0f)) { /* also NaN */
        *index = 0;
        *eighths = 0;
        return;
    }
    if (v >= (float)(last + 1)) {
        *index = last;
        *eighths = 8;
        return;
    }
    int i = (int)floorf(v);
    /* Example with size 640: v = 3.95 rounds to 8 eighths and carries to index 4, fraction 0. v =
       638.97 carries to 639, past last, so it becomes 638 with 8 eighths. */
    int f = (int)roundf((v - (float)i) * 8.0f);
    if (f == 8) {
        ++i;
        f = 0;
    }
    if (i > last) {
        i = last;
        f = 8;
    }
    *index = i;
    *eighths = f;
}

typedef struct MappedPixel {
    /* Top-left corner of the source block. */
    int32_t ix;
    int32_t iy;
    /* Weights for top-left, top-right, bottom-left and bottom-right. Each set sums to 64, so a
       lone weight of 64 still fits a byte. */
    uint8_t w[4];
} MappedPixel;

/* Per-column and per-row terms of the separable mapping. */
typedef struct MapScratch {
    float *col_den, *col_x, *col_y;
    float *row_den, *row_x, *row_y;
    float ox, oy;
} MapScratch;

static inline MappedPixel map_pixel(const MapScratch *s, int i, int j, int src_width,
                                    int src_height)
{
    /* Adding the column and row terms reproduces perspective_point_mapping's denominator and
       numerators at u = i / tw and v = j / th. */
    float den = s->col_den[i] + s->row_den[j];
    float x = (s->col_x[i] + s->row_x[j]) / den + s->ox;
    float y = (s->col_y[i] + s->row_y[j]) / den + s->oy;
    MappedPixel p;
    int fx, fy;
    quantise(x, src_width, &p.ix, &fx);
    quantise(y, src_height, &p.iy, &fy);
    /* Example: fx = 2 and fy = 0 give weights {48, 16, 0, 0}. */
    p.w[0] = (uint8_t)((8 - fy) * (8 - fx));
    p.w[1] = (uint8_t)((8 - fy) * fx);
    p.w[2] = (uint8_t)(fy * (8 - fx));
    p.w[3] = (uint8_t)(fy * fx);
    return p;
}

static inline void write_i32(uint8_t *p, int64_t v)
{
    /* The index is converted to int32; memcpy stores it without assuming the table is 4-byte
       aligned. */
    int32_t x = (int32_t)v;
    memcpy(p, &x, sizeof x);
}

/* An 8-byte entry: a 32-bit source index followed by the four weights. */
static inline void write_entry(uint8_t *e, int64_t index, const uint8_t w[4])
{
    write_i32(e, index);
    memcpy(e + 4, w, 4);
}

/* The region must lie inside its frame, and an I420 layout needs even
 * geometry: the chroma blocks hold one entry per 2 x 2 pixels, and the YUYV
 * layouts walk whole pixel pairs. */
static bool region_is_valid(const RemapRegion *r, int type)
{
    /* Written as x > total - width rather than x + width > total, so the check itself can't
       overflow int. */
    if (r->total_width <= 0 || r->total_height <= 0 || r->x < 0 || r->y < 0 || r->width < 0
        || r->height < 0 || r->x > r->total_width - r->width
        || r->y > r->total_height - r->height)
        return false;
    if (type == REMAP_TYPE_I420)
        return ((r->x | r->y | r->width | r->height) & 1) == 0;
    return ((r->x | r->width) & 1) == 0;
}

static int build_map(const QuadF *quad, void *table, int src_width, int src_height,
                     const RemapRegion *region, int type)
{
    const int tw = region->total_width;
    const int th = region->total_height;
    MapCoeffF c = map_coefficients_f(quad);

    /* Each allocation holds three arrays for its axis: the denominator, x and y terms. */
    float *cols = malloc(sizeof(float) * 3 * (size_t)tw);
    float *rows = malloc(sizeof(float) * 3 * (size_t)th);
    if (!cols || !rows) {
        free(cols);
        free(rows);
        TAVRO_ISP_LOG_ERROR("no memory for the map\n");
        return -2;
    }
    MapScratch s = {cols, cols + tw, cols + 2 * tw, rows, rows + th, rows + 2 * th, 0.0f, 0.0f};
    /* The offset to P0 gets 0.499 added, matching perspective_point_mapping. */
    s.ox = (float)((double)quad->p[0].x + 0.499);
    s.oy = (float)((double)quad->p[0].y + 0.499);

    /* The constant m + g - 1 goes into the column term only, so adding one column term and one row
       term counts it exactly once. */
    const float den0 = c.m + c.g - 1.0f;
    for (int i = 0; i < tw; ++i) {
        /* u is taken over the total width, so column i keeps its place in the full output even
           when the region is only a centred part. */
        float u = (float)i / (float)tw;
        s.col_den[i] = (float)i * (1.0f - c.m) / (float)tw + den0;
        s.col_x[i] = c.g * u * c.e1x;
        s.col_y[i] = c.g * u * c.e1y;
    }
    for (int j = 0; j < th; ++j) {
        float v = (float)j / (float)th;
        s.row_den[j] = (float)j * (1.0f - c.g) / (float)th;
        s.row_x[j] = c.m * v * c.e3x;
        s.row_y[j] = c.m * v * c.e3y;
    }

    uint8_t *out = table;
    const int64_t sw = src_width;
    if (type == REMAP_TYPE_I420) {
        /* I420 layout: count 8-byte luma entries, then count / 4 U indices and count / 4 V indices
           of 4 bytes each, 10 bytes per pixel in all. A 640 x 480 region takes 3,072,000 bytes. */
        const size_t count = (size_t)region->width * region->height;
        uint8_t *u_block = out + 8 * count;
        uint8_t *v_block = u_block + 4 * (count >> 2);
        for (int j = region->y; j < region->y + region->height; ++j) {
            for (int i = region->x; i < region->x + region->width; ++i) {
                MappedPixel p = map_pixel(&s, i, j, src_width, src_height);
                write_entry(out, (int64_t)p.iy * sw + p.ix, p.w);
                out += 8;
                /* One chroma index per pixel in an even column and even row; with an even region
                   origin and size that makes exactly count / 4 of them. */
                if (((i | j) & 1) == 0) {
                    /* The chroma planes are half size in each direction, so the block's top-left
                       is halved; U and V receive the same index. */
                    int64_t chroma = (int64_t)(p.iy >> 1) * (sw >> 1) + (p.ix >> 1);
                    write_i32(u_block, chroma);
                    write_i32(v_block, chroma);
                    u_block += 4;
                    v_block += 4;
                }
            }
        }
    } else {
        /* Counts pixel pairs; region_is_valid keeps the width even for these layouts, so this is
           width / 2. Each pair takes 24 bytes: entry a, chroma a, entry b, chroma b. */
        const int pairs = ((region->width - 1) >> 1) + 1;
        for (int j = region->y; j < region->y + region->height; ++j) {
            for (int k = 0; k < pairs; ++k) {
                int i = region->x + 2 * k;
                MappedPixel a = map_pixel(&s, i, j, src_width, src_height);
                MappedPixel b = map_pixel(&s, i + 1, j, src_width, src_height);
                int64_t la = (int64_t)a.iy * sw + a.ix;
                int64_t lb = (int64_t)b.iy * sw + b.ix;
                int64_t chroma_a, chroma_b;
                if (type == REMAP_TYPE_YUYV) {
                    /* Packed YUYV has two bytes per pixel, so luma sits at byte 2 * index. */
                    la *= 2;
                    lb *= 2;
                    /* U is the odd byte that opens the pixel pair holding a. Example ix = 5, iy =
                       0: la = 10, chroma_a = 10 - 2 + 1 = 9 and chroma_b = 11, the U and V shared
                       by pixels 4 and 5. */
                    chroma_a = la - 2 * (a.ix & 1) + 1;
                    chroma_b = chroma_a + 2;
                } else {
                    /* I420 source into YUYV output: both pixels take pixel a's half-resolution
                       chroma index. */
                    chroma_a = (int64_t)(a.iy >> 1) * (sw >> 1) + (a.ix >> 1);
                    chroma_b = chroma_a;
                }
                write_entry(out, la, a.w);
                write_i32(out + 8, chroma_a);
                write_entry(out + 12, lb, b.w);
                write_i32(out + 20, chroma_b);
                out += 24;
            }
        }
    }
    free(cols);
    free(rows);
    return 0;
}

/* Arguments that cannot be used, as the builders report them. */
typedef enum {
    MAP_ARGS_OK,
    MAP_ARGS_NULL,     /* a pointer is missing, or a source size is negative */
    MAP_ARGS_GEOMETRY, /* a source below 2 x 2 or a region outside its frame */
} MapArgs;

/* A 2 x 2 blend needs a source of at least 2 x 2 pixels. */
static MapArgs check_arguments(const QuadF *quad, const void *table, int src_width, int src_height,
                               const RemapRegion *region, int type)
{
    /* Negative source sizes are reported with the null-pointer case, ahead of the 2 x 2 minimum. */
    if (!quad || !table || !region || src_width < 0 || src_height < 0)
        return MAP_ARGS_NULL;
    if (src_width < 2 || src_height < 2 || !region_is_valid(region, type))
        return MAP_ARGS_GEOMETRY;
    return MAP_ARGS_OK;
}

int get_perspective_map_i420(const QuadF *quad, void *table, int src_width, int src_height,
                             const RemapRegion *region)
{
    switch (check_arguments(quad, table, src_width, src_height, region, REMAP_TYPE_I420)) {
    case MAP_ARGS_NULL:
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    case MAP_ARGS_GEOMETRY:
        TAVRO_ISP_LOG_ERROR("geometry error\n");
        return -1;
    default:
        break;
    }
    return build_map(quad, table, src_width, src_height, region, REMAP_TYPE_I420);
}

int get_perspective_map_i420_to_yuyv(const QuadF *quad, void *table, int src_width,
                                     int src_height, const RemapRegion *region)
{
    switch (check_arguments(quad, table, src_width, src_height, region, REMAP_TYPE_I420_TO_YUYV)) {
    case MAP_ARGS_NULL:
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    case MAP_ARGS_GEOMETRY:
        TAVRO_ISP_LOG_ERROR("geometry error\n");
        return -1;
    default:
        break;
    }
    return build_map(quad, table, src_width, src_height, region, REMAP_TYPE_I420_TO_YUYV);
}

int get_perspective_map_yuyv(const QuadF *quad, void *table, int src_width, int src_height,
                             const RemapRegion *region)
{
    /* Null pointers are logged here before check_arguments runs; any other failure, including a
       negative source size, is logged as a geometry error. */
    if (!quad || !table || !region) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    if (check_arguments(quad, table, src_width, src_height, region, REMAP_TYPE_YUYV) != MAP_ARGS_OK) {
        TAVRO_ISP_LOG_ERROR("geometry error\n");
        return -1;
    }
    return build_map(quad, table, src_width, src_height, region, REMAP_TYPE_YUYV);
}

static QuadF quad_to_float(const QuadI *q)
{
    QuadF f;
    for (int i = 0; i < 4; ++i)
        f.p[i] = point_to_pointf(q->p[i]);
    return f;
}

int get_perspective_map_i420_ii(const QuadI *quad, void *table, int src_width, int src_height,
                                const RemapRegion *region)
{
    /* region is checked by the float builder this delegates to. */
    if (!quad || !table) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    QuadF f = quad_to_float(quad);
    return get_perspective_map_i420(&f, table, src_width, src_height, region);
}

int get_perspective_map_i420_to_yuyv_ii(const QuadI *quad, void *table, int src_width,
                                        int src_height, const RemapRegion *region)
{
    if (!quad || !table) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    QuadF f = quad_to_float(quad);
    return get_perspective_map_i420_to_yuyv(&f, table, src_width, src_height, region);
}

int get_perspective_map_yuyv_ii(const QuadI *quad, void *table, int src_width, int src_height,
                                const RemapRegion *region)
{
    if (!quad || !table) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    QuadF f = quad_to_float(quad);
    return get_perspective_map_yuyv(&f, table, src_width, src_height, region);
}

typedef struct MapCoeffD {
    double x0, y0, e1x, e1y, e3x, e3y;
    double g, m;
} MapCoeffD;

static MapCoeffD map_coefficients_d(const QuadF *q)
{
    MapCoeffD c;
    c.x0 = q->p[0].x;
    c.y0 = q->p[0].y;
    c.e1x = (double)q->p[1].x - c.x0;
    c.e1y = (double)q->p[1].y - c.y0;
    c.e3x = (double)q->p[3].x - c.x0;
    c.e3y = (double)q->p[3].y - c.y0;
    double dx = (double)q->p[2].x - c.x0;
    double dy = (double)q->p[2].y - c.y0;
    c.g = (dx * c.e3y - dy * c.e3x) / (c.e3y * c.e1x - c.e3x * c.e1y);
    c.m = (dx * c.e1y - dy * c.e1x) / (c.e3x * c.e1y - c.e3y * c.e1x);
    return c;
}

/* Maps pixel (in->x, in->y) of a width x height output through quad, and corners trace to corners.
   (0, 0) gives den = m + g - 1 and P0, (width, 0) gives den = g and P1, (width, height) gives den
   = 1 and P2, and (0, height) gives den = m and P3, each plus 0.499. */
int perspective_point_mapping(const QuadF *quad, const PointF *in, PointF *out, float width,
                              float height)
{
    if (!quad || !in || !out) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    /* The fractions are formed in float, then widened to double for the rest of the mapping. */
    float uf = in->x / width;
    float vf = in->y / height;
    double u = uf, v = vf;
    MapCoeffD c = map_coefficients_d(quad);
    double den = (1.0 - c.m) * u + (1.0 - c.g) * v + (c.m + c.g - 1.0);
    double x = (c.g * u * c.e1x + c.m * v * c.e3x) / den + (c.x0 + 0.499);
    double y = (c.g * u * c.e1y + c.m * v * c.e3y) / den + (c.y0 + 0.499);
    out->x = (float)x;
    out->y = (float)y;
    return 0;
}

/* Inverse of the mapping. It first finds m and r with in - P0 = m e1 + r e3, then solves m * den =
   g u and r * den = m v, which are linear in u and v. out receives u and v as fractions rather
   than pixels: P2 itself gives (1, 1). */
int perspective_point_reverse_mapping(const QuadF *quad, const PointF *in, PointF *out)
{
    if (!quad || !in || !out) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    MapCoeffD c = map_coefficients_d(quad);
    double m = 0.0, r = 0.0;
    if (solve_binary_linear_equation(c.e1x, c.e3x, c.e1y, c.e3y, (double)in->x - c.x0,
                                     (double)in->y - c.y0, &m, &r)
        != 0) {
        /* Degenerate quadrilateral: no mapping exists. */
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    /* k is the denominator's constant term, moved to the right-hand side of both equations. */
    double k = c.m + c.g - 1.0;
    double u = 0.0, v = 0.0;
    if (solve_binary_linear_equation(m * (1.0 - c.m) - c.g, m * (1.0 - c.g), r * (1.0 - c.m),
                                     r * (1.0 - c.g) - c.m, -m * k, -r * k, &u, &v)
        != 0) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    out->x = (float)u;
    out->y = (float)v;
    return 0;
}
