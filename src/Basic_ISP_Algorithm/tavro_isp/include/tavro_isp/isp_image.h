/* Frame records shared by the remap, scaling and drawing units. */
#ifndef TAVRO_ISP_ISP_IMAGE_H
#define TAVRO_ISP_ISP_IMAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Three plane pointers of one frame. I420: Y, U, V; a null U or V plane means
 * the chroma planes follow the luma plane in one buffer. YUYV: plane 0 only. */
typedef struct ImagePlanes {
    uint8_t *plane[3];
} ImagePlanes;

#ifdef __cplusplus
}
#endif

#endif
