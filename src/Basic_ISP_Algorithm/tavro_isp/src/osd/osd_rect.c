/*
 * Paints flat colours into YUV frames. An 0xRRGGBB colour is turned into Y, U and V bytes once per
 * call. The rectangle is then split into one solid band or four outline bands, and each band is
 * filled either into the three I420 planes or into a packed YUYV buffer. Seven-segment numbers
 * reuse the YUYV band fill, with one band per lit segment. No band is clipped against the frame,
 * so each band a caller asks for must already lie inside it.
 */
#include "osd/osd_rect.h"

#include "tavro_isp/isp_log.h"

#include <stdlib.h>
#include <string.h>

/* An axis-aligned run of pixels in frame coordinates; a width or height of zero or less draws
   nothing. */
typedef struct Band {
    int x;
    int y;
    int width;
    int height;
} Band;

/* Uses the BT.601 weights without range scaling. Example: white 0xFFFFFF gives y = 255 × (0.587 +
   0.299 + 0.114) = 255, and u and v both come to 128 because their weights cancel. */
static void yuv_from_rgb(int color, uint8_t yuv[3])
{
    double r = (color >> 16) & 0xFF;
    double g = (color >> 8) & 0xFF;
    double b = color & 0xFF;
    double y = (0.587 * g + 0.299 * r) + 0.114 * b;
    double u = ((-0.168 * r - 0.331 * g) + 0.5 * b) + 128.0;
    double v = ((0.5 * r - 0.419 * g) - 0.081 * b) + 128.0;
    /* The casts truncate rather than round. Pure blue gives u = 0.5 × 255 + 128 = 255.5, which
       truncates to 255, so the extremes stay within a byte. */
    yuv[0] = (uint8_t)(int)y;
    yuv[1] = (uint8_t)(int)u;
    yuv[2] = (uint8_t)(int)v;
}

/* Luma is written at full resolution with row stride width. Chroma is written at half resolution
   with row stride width / 2, and the band's origin and size are halved by integer division.
   Example: a band at (3, 5), 5 × 3, paints chroma from (1, 2), 2 columns by 1 row, so an odd size
   loses its last chroma row or column. */
static void i420_fill(uint8_t *py, uint8_t *pu, uint8_t *pv, int width, Band b,
                      const uint8_t yuv[3])
{
    if (b.width <= 0 || b.height <= 0)
        return;
    for (int r = 0; r < b.height; ++r)
        memset(py + (size_t)(b.y + r) * width + b.x, yuv[0], (size_t)b.width);
    int cw = width / 2;
    int rows = b.height / 2;
    int cols = b.width / 2;
    /* A band only one pixel wide has no whole chroma column, so only its luma is painted. */
    if (cols <= 0)
        return;
    for (int r = 0; r < rows; ++r) {
        size_t offset = (size_t)(b.y / 2 + r) * cw + b.x / 2;
        memset(pu + offset, yuv[1], (size_t)cols);
        memset(pv + offset, yuv[2], (size_t)cols);
    }
}

/* Each pixel takes 2 bytes and a row takes 2 × width bytes. U and V land on the frame's chroma
   bytes only when b.x is even, because each group starts at a Y byte of the band's first pixel. */
static void yuyv_fill(uint8_t *frame, int width, Band b, const uint8_t yuv[3])
{
    if (b.width <= 0 || b.height <= 0)
        return;
    /* An odd width covers one more pixel: whole Y U Y V groups only. */
    int groups = (b.width + 1) / 2;
    /* Two neighbouring pixels share one U and one V in YUYV, so a group covers two pixels. */
    const uint8_t group[4] = {yuv[0], yuv[1], yuv[0], yuv[2]};
    for (int r = 0; r < b.height; ++r) {
        uint8_t *p = frame + 2 * ((size_t)width * (b.y + r) + b.x);
        for (int g = 0; g < groups; ++g, p += 4)
            memcpy(p, group, 4);
    }
}

/* A solid rectangle is one band; an outline is top, bottom, left and right. */
static int rect_bands(const OsdRect *rect, Band bands[4])
{
    Band whole = {rect->x, rect->y, rect->width, rect->height};
    if (rect->solid) {
        bands[0] = whole;
        return 1;
    }
    /* Top and bottom span the full width; left and right sit between them with height − 2t, so the
       corners are painted once. Example: a 10 × 8 rectangle with t = 2 gets top rows y and y+1,
       bottom rows y+6 and y+7, and sides 4 rows tall starting at y+2. */
    int t = rect->line_width;
    Band top = {rect->x, rect->y, rect->width, t};
    Band bottom = {rect->x, rect->y + rect->height - t, rect->width, t};
    Band left = {rect->x, rect->y + t, t, rect->height - 2 * t};
    Band right = {rect->x + rect->width - t, rect->y + t, t, rect->height - 2 * t};
    bands[0] = top;
    bands[1] = bottom;
    bands[2] = left;
    bands[3] = right;
    return 4;
}

/* When either chroma pointer is missing, the frame is taken as one contiguous I420 buffer.
   Example: at 640 × 480, U starts 307200 bytes in and V starts at 384000. */
static void i420_chroma_planes(const ImagePlanes *frame, int width, int height, uint8_t **pu,
                               uint8_t **pv)
{
    if (frame->plane[1] && frame->plane[2]) {
        *pu = frame->plane[1];
        *pv = frame->plane[2];
    } else {
        *pu = frame->plane[0] + (size_t)width * height;
        *pv = *pu + (size_t)width * height / 4;
    }
}

/* height is used only to find the chroma planes of a contiguous buffer; the rectangle itself is
   not checked against it. */
int osd_i420_draw_rect_solid(const ImagePlanes *frame, int width, int height,
                             const OsdSolidRect *rect)
{
    if (!frame || !frame->plane[0] || !rect) {
        TAVRO_ISP_LOG_ERROR("null pointer");
        return -1;
    }
    uint8_t yuv[3];
    yuv_from_rgb(rect->color, yuv);
    uint8_t *pu, *pv;
    i420_chroma_planes(frame, width, height, &pu, &pv);
    Band b = {rect->x, rect->y, rect->width, rect->height};
    i420_fill(frame->plane[0], pu, pv, width, b, yuv);
    return 0;
}

/* Returns -1 only for null input; any rectangle is drawn, one band at a time, and 0 is returned. */
int osd_i420_draw_rect(const ImagePlanes *frame, int width, int height, const OsdRect *rect)
{
    if (!frame || !frame->plane[0] || !rect) {
        TAVRO_ISP_LOG_ERROR("null pointer");
        return -1;
    }
    uint8_t yuv[3];
    yuv_from_rgb(rect->color, yuv);
    uint8_t *pu, *pv;
    i420_chroma_planes(frame, width, height, &pu, &pv);
    Band bands[4];
    int n = rect_bands(rect, bands);
    for (int i = 0; i < n; ++i)
        i420_fill(frame->plane[0], pu, pv, width, bands[i], yuv);
    return 0;
}

/* A packed frame has a single plane, so no height is needed to locate chroma. */
int osd_yuyv_draw_rect(uint8_t *frame, int width, const OsdRect *rect)
{
    if (!frame || !rect) {
        TAVRO_ISP_LOG_ERROR("null pointer");
        return -1;
    }
    uint8_t yuv[3];
    yuv_from_rgb(rect->color, yuv);
    Band bands[4];
    int n = rect_bands(rect, bands);
    for (int i = 0; i < n; ++i)
        yuyv_fill(frame, width, bands[i], yuv);
    return 0;
}

/* These indices select both a column of kSegments and an entry of the segment bands in
   draw_symbol. */
enum { SEG_TOP, SEG_MIDDLE, SEG_BOTTOM, SEG_UPPER_LEFT, SEG_UPPER_RIGHT, SEG_LOWER_LEFT,
       SEG_LOWER_RIGHT, SEG_COUNT };

/* Lit segments of 0..9 and, last, the minus sign. */
static const uint8_t kSegments[11][SEG_COUNT] = {
    {1, 0, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 0, 1}, {1, 1, 1, 1, 0, 0, 1}, {1, 1, 1, 1, 0, 1, 1}, {1, 0, 0, 0, 1, 0, 1},
    {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 0, 1}, {0, 1, 0, 0, 0, 0, 0},
};

/* A symbol cell is l + 2t wide and 2l + 3t tall. Horizontal bars are l long and inset by t, at
   offsets 0, l + t and 2l + 2t. Vertical bars are t wide and sit at x and at x + l + t. symbol
   must be 0..10, which selects a row of kSegments. */
static void draw_symbol(uint8_t *frame, int width, int x, int y, int l, int t, int symbol,
                        const uint8_t yuv[3])
{
    const Band segments[SEG_COUNT] = {
        {x + t, y, l, t},
        {x + t, y + l + t, l, t},
        {x + t, y + 2 * l + 2 * t, l, t},
        {x, y + t, t, l},
        {x + l + t, y + t, t, l},
        {x, y + l + 2 * t, t, l},
        {x + l + t, y + l + 2 * t, t, l},
    };
    for (int s = 0; s < SEG_COUNT; ++s) {
        if (kSegments[symbol][s])
            yuyv_fill(frame, width, segments[s], yuv);
    }
}

int osd_yuyv_draw_simple_number(uint8_t *frame, int width, const OsdNumber *number)
{
    if (!frame || !number) {
        TAVRO_ISP_LOG_ERROR("null pointer");
        return -1;
    }
    uint8_t yuv[3];
    yuv_from_rgb(number->color, yuv);
    int l = number->segment_length;
    int t = number->segment_thickness;
    /* The step is the symbol width l + 2t plus a 2t gap. Example: with l = 6 and t = 2, each
       symbol is 10 pixels wide and the next one starts 14 pixels on. */
    int step = l + 4 * t;
    int x = number->x;

    /* The value is widened before llabs so that the magnitude of INT32_MIN, 2147483648, fits. At
       most 10 digits result, well inside the 20 slots. */
    long long magnitude = llabs((long long)number->value);
    int digits[20];
    int count = 0;
    /* The do-while still yields one digit for zero, so 0 is drawn as "0". */
    do {
        digits[count++] = (int)(magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);

    /* The minus sign takes the first cell. Digits are stored least significant first, so the loop
       walks backwards to draw the most significant digit first. */
    if (number->value < 0) {
        draw_symbol(frame, width, x, number->y, l, t, 10, yuv);
        x += step;
    }
    for (int i = count - 1; i >= 0; --i) {
        draw_symbol(frame, width, x, number->y, l, t, digits[i], yuv);
        x += step;
    }
    return 0;
}

int osd_rgb_to_yuv(int color, uint8_t yuv[3])
{
    if (!yuv) {
        TAVRO_ISP_LOG_ERROR("null pointer");
        return -1;
    }
    yuv_from_rgb(color, yuv);
    return 0;
}

/* Example: 0x00FF8010 gives Y 0x10, U 0x80 and V 0xFF; bits above 23 are ignored. */
int osd_yuv_from_packed(int packed, uint8_t yuv[3])
{
    if (!yuv) {
        TAVRO_ISP_LOG_ERROR("null pointer");
        return -1;
    }
    yuv[0] = (uint8_t)(packed & 0xFF);
    yuv[1] = (uint8_t)((packed >> 8) & 0xFF);
    yuv[2] = (uint8_t)((packed >> 16) & 0xFF);
    return 0;
}
