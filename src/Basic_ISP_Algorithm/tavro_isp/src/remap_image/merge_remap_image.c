/*
 * Applies a remap table to one region of a destination frame. For each destination pixel, a table
 * entry gives a byte offset into the source plus, for luma, four weights of a 2 × 2 bilinear
 * blend; chroma is copied from a single source offset. The table is consumed in the order the
 * loops walk the region, row by row, so its layout must follow that walk. A task from
 * merge_remap_task_create owns the table. Its region, source size, draw size and table must be set
 * before merge_remap_image_task_run, which picks a layout by remap_type and then optionally paints
 * the border bands.
 */
#include "remap_image/merge_remap_image.h"

#include "tavro_isp/isp_log.h"

#include <stdlib.h>
#include <string.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "remap tables are read as little-endian integers"
#endif

/* Bytes of one table entry: I420 luma entries are index + four weights; the
 * YUYV layouts add a chroma index or offset. */
enum { LUMA_ENTRY = 8, PAIR_ENTRY = 12 };

/* memcpy reads the offset without requiring aligned table entries. The bytes are taken in host
   order, which the guard above requires to be little-endian. */
static inline int32_t read_i32(const uint8_t *p)
{
    int32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

/* Weighted sum of the four neighbours (weights sum to 64). */
static inline uint8_t blend4(const uint8_t *s, size_t right, size_t down, const uint8_t *w)
{
    /* The right and down arguments are byte distances to the neighbours. Example: equal weights of
       16 over 10, 20, 30 and 40 give 1600 >> 6 = 25. With weights summing to 64, the result never
       exceeds 255. */
    return (uint8_t)((s[0] * w[0] + s[right] * w[1] + s[down] * w[2] + s[down + right] * w[3])
                     >> 6);
}

/* The table holds region width × height luma entries of 8 bytes each in row-major order, followed
   by the U offsets and then the V offsets, 4 bytes each. */
int remap_image_interpolation_i420_merge(const ImagePlanes *dst, const ImagePlanes *src,
                                         const void *table, int src_width, int src_height,
                                         const RemapRegion *region)
{
    if (!dst || !src || !table || !region || src_width < 0 || !src->plane[0] || !dst->plane[0]) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    const int W = region->total_width;
    const int H = region->total_height;
    const size_t sw = (size_t)src_width;
    const uint8_t *s0 = src->plane[0];
    const uint8_t *entry = table;

    for (int row = region->y; row < region->y + region->height; ++row) {
        /* Destination rows use the full frame stride total_width, and col is an absolute column. */
        uint8_t *d = dst->plane[0] + (size_t)row * W;
        for (int col = region->x; col < region->x + region->width; ++col) {
            /* The offset counts bytes from the start of the source luma plane. The right neighbour
               is 1 byte on and the lower neighbour is src_width bytes on. */
            d[col] = blend4(s0 + read_i32(entry), 1, sw, entry + 4);
            entry += LUMA_ENTRY;
        }
    }

    const uint8_t *su = src->plane[1], *sv = src->plane[2];
    if (!su || !sv) {
        su = s0 + sw * (size_t)src_height;
        sv = su + sw * (size_t)src_height / 4;
    }
    uint8_t *du = dst->plane[1], *dv = dst->plane[2];
    if (!du || !dv) {
        du = dst->plane[0] + (size_t)W * H;
        dv = du + (size_t)W * H / 4;
    }
    /* The U offsets start after count luma entries, and the V offsets start count / 4 entries
       later. Example: a 100 × 50 region has count 5000, so U starts at byte 40000 and V at byte
       45000. */
    const size_t count = (size_t)region->width * region->height;
    const uint8_t *u_entry = (const uint8_t *)table + LUMA_ENTRY * count;
    const uint8_t *v_entry = u_entry + 4 * (count >> 2);
    const int half_w = W >> 1;
    /* The loop bounds are halved by shifting. When x, y, width and height are all even, the loop
       reads exactly count / 4 entries, which matches where the V offsets begin. */
    for (int crow = region->y >> 1; crow < (region->y + region->height) >> 1; ++crow) {
        size_t line = (size_t)crow * half_w;
        for (int ccol = region->x >> 1; ccol < (region->x + region->width) >> 1; ++ccol) {
            du[line + ccol] = su[read_i32(u_entry)];
            dv[line + ccol] = sv[read_i32(v_entry)];
            u_entry += 4;
            v_entry += 4;
        }
    }
    return 0;
}

/* Each entry is 12 bytes: a luma offset, four weights and a chroma offset. Two entries make one
   output pair: the first supplies Y0 and U, the second Y1 and V. */
int remap_image_interpolation_i420_to_yuyv_merge(uint8_t *dst, const ImagePlanes *src,
                                                 const void *table, int src_width,
                                                 int src_height, const RemapRegion *region)
{
    if (!dst || !src || !table || !region || src_width < 0 || src_height < 0 || !src->plane[0]) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    const size_t sw = (size_t)src_width;
    const uint8_t *s0 = src->plane[0];
    const uint8_t *su = src->plane[1], *sv = src->plane[2];
    if (!su || !sv) {
        su = s0 + sw * (size_t)src_height;
        sv = su + sw * (size_t)src_height / 4;
    }
    const uint8_t *entry = table;
    /* The width is rounded up to whole pairs. Example: width 5 gives 3 pairs, so each row writes 6
       pixels and reads 6 entries, and the table must hold entries for that rounded-up width. */
    const int pairs = ((region->width - 1) >> 1) + 1;
    for (int row = region->y; row < region->y + region->height; ++row) {
        /* The destination is packed YUYV at total_width pixels per row, 2 bytes per pixel. */
        uint8_t *d = dst + 2 * ((size_t)row * region->total_width + region->x);
        for (int k = 0; k < pairs; ++k, d += 4, entry += 2 * PAIR_ENTRY) {
            const uint8_t *a = entry;
            const uint8_t *b = entry + PAIR_ENTRY;
            d[0] = blend4(s0 + read_i32(a), 1, sw, a + 4);
            d[1] = su[read_i32(a + 8)];
            d[2] = blend4(s0 + read_i32(b), 1, sw, b + 4);
            d[3] = sv[read_i32(b + 8)];
        }
    }
    return 0;
}

/* The source is also YUYV: the next luma sample is 2 bytes on and a row is 2 × src_width bytes.
   The chroma offsets index the same packed buffer. */
int remap_image_interpolation_yuyv_merge(uint8_t *dst, const uint8_t *src, const void *table,
                                         int src_width, const RemapRegion *region)
{
    if (!dst || !src || !table || !region || src_width < 0) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    const size_t row_bytes = 2 * (size_t)src_width;
    const uint8_t *entry = table;
    const int pairs = ((region->width - 1) >> 1) + 1;
    for (int row = region->y; row < region->y + region->height; ++row) {
        uint8_t *d = dst + 2 * ((size_t)row * region->total_width + region->x);
        for (int k = 0; k < pairs; ++k, d += 4, entry += 2 * PAIR_ENTRY) {
            const uint8_t *a = entry;
            const uint8_t *b = entry + PAIR_ENTRY;
            d[0] = blend4(src + read_i32(a), 2, row_bytes, a + 4);
            d[1] = src[read_i32(a + 8)];
            d[2] = blend4(src + read_i32(b), 2, row_bytes, b + 4);
            d[3] = src[read_i32(b + 8)];
        }
    }
    return 0;
}

/* Checks the type range and the size, then allocates width × height zeroed entries of 10 or 12
   bytes. If either allocation fails, the one that succeeded is freed and -1 is returned, with *out
   left unchanged. */
int merge_remap_task_create(int width, int height, int remap_type, int border_mode,
                            int border_color, MergeRemapTask **out)
{
    if (!out) {
        TAVRO_ISP_LOG_ERROR("null pointer\n");
        return -1;
    }
    if (remap_type < REMAP_TYPE_I420 || remap_type > REMAP_TYPE_I420_TO_YUYV) {
        TAVRO_ISP_LOG_ERROR("remap_type:%d not support \n", remap_type);
        return -1;
    }
    if (width <= 0 || height <= 0) {
        TAVRO_ISP_LOG_ERROR("input param error\n");
        return -1;
    }
    size_t entry_bytes = remap_type == REMAP_TYPE_I420 ? 10 : 12;
    /* Zeroed: before its first update a task has an empty region and frame,
     * so a run writes nothing. */
    MergeRemapTask *task = calloc(1, sizeof *task);
    void *table = calloc((size_t)width * (size_t)height, entry_bytes);
    if (!task || !table) {
        free(task);
        free(table);
        return -1;
    }
    task->table = table;
    task->remap_type = remap_type;
    task->border_mode = border_mode;
    /* Only the border colour of the frame is set here; its position and size stay zero. */
    task->frame.color = border_color;
    task->table_width = width;
    task->table_height = height;
    *out = task;
    return 0;
}

/* Paints the frame minus the region as four bands. The bands above and below span the full frame
   width; the left and right bands span only the region's height. Example: a 640 × 480 frame at the
   origin with a 480 × 360 region at (80, 60) gives top 640 × 60, bottom 640 × 60 at y 420, left 80
   × 360, and right 80 × 360 at x 560. */
static void paint_border(const MergeRemapTask *task, const ImagePlanes *dst)
{
    const OsdRect *f = &task->frame;
    const RemapRegion *r = &task->region;
    const OsdRect bands[4] = {
        {f->x, f->y, f->width, r->y - f->y, f->color, 0, 1},
        {f->x, r->y + r->height, f->width, f->y + f->height - r->y - r->height, f->color, 0, 1},
        {f->x, r->y, r->x - f->x, r->height, f->color, 0, 1},
        {r->x + r->width, r->y, f->x + f->width - r->x - r->width, r->height, f->color, 0, 1},
    };
    for (int i = 0; i < 4; ++i) {
        /* A band is empty when the region touches that edge of the frame, and an empty band is
           skipped. */
        if (bands[i].width <= 0 || bands[i].height <= 0)
            continue;
        /* Every type except I420 writes a YUYV frame, so those bands go into plane 0 as packed
           pixels. */
        if (task->remap_type == REMAP_TYPE_I420)
            osd_i420_draw_rect(dst, task->draw_width, task->draw_height, &bands[i]);
        else
            osd_yuyv_draw_rect(dst ? dst->plane[0] : NULL, task->draw_width, &bands[i]);
    }
}

/* The remap is applied first and the border painted after it. Results from the remap functions are
   not checked, so any non-null task returns 0. */
int merge_remap_image_task_run(MergeRemapTask *task, const ImagePlanes *dst,
                               const ImagePlanes *src)
{
    if (!task) {
        TAVRO_ISP_LOG_ERROR("pointer null\n");
        return -1;
    }
    uint8_t *dst0 = dst ? dst->plane[0] : NULL;
    switch (task->remap_type) {
    case REMAP_TYPE_I420:
        remap_image_interpolation_i420_merge(dst, src, task->table, task->src_width,
                                             task->src_height, &task->region);
        break;
    case REMAP_TYPE_YUYV:
        remap_image_interpolation_yuyv_merge(dst0, src ? src->plane[0] : NULL, task->table,
                                             task->src_width, &task->region);
        break;
    case REMAP_TYPE_I420_TO_YUYV:
        remap_image_interpolation_i420_to_yuyv_merge(dst0, src, task->table, task->src_width,
                                                     task->src_height, &task->region);
        break;
    default:
        break;
    }
    if (task->border_mode != REMAP_BORDER_NONE)
        paint_border(task, dst);
    return 0;
}

/* Accepts a null handle or an already cleared one. Setting *handle to NULL makes a repeated call
   return 0 without freeing anything twice. */
int merge_remap_task_destroy(MergeRemapTask **handle)
{
    if (!handle || !*handle)
        return 0;
    free((*handle)->table);
    free(*handle);
    *handle = NULL;
    return 0;
}
