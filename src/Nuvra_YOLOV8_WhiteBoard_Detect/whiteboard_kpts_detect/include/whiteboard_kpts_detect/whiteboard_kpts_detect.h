/* Whiteboard corner detector: a quantised keypoint network with one class
 * (the board) and four keypoints (its corners), run on the CPU.
 *
 * A caller initialises the model once, creates a task of a network size,
 * feeds camera frames from its frame path and runs detections on a thread of
 * its own; each run waits for the next fed frame and returns at most two
 * detections in the fed frame's pixels.
 *
 * Model file
 * ----------
 * The network's 81 convolution layers are read from one file, by default
 * "whiteboard_kpts_yolov8_s16.model" beside the executable. No trained model
 * ships with the program; without a model every run reports no board.
 * All integers and floats are little-endian:
 *
 *   magic "WBKP" (4 bytes), version (uint32, 1), layer count (uint32, 81);
 *   per layer, in layer order:
 *     pad, stride, kernel, input channels, groups, output channels (int32 each),
 *     scale (float32: stored weight = real weight x scale),
 *     doubling flag (int32, 0),
 *     weights (int16; output channels x input channels / groups x kernel x
 *       kernel, filter after filter, each by input channel, kernel row,
 *       kernel column), then two zero bytes when their count is odd,
 *     biases (int32, one per output channel, in weight units: real x scale);
 *   CRC-32 (uint32, the zlib polynomial) of every byte before it.
 *
 * The geometry of every layer is fixed by the network; layer 53 is the
 * distribution-to-distance projection (16 -> 1, weights round(i x 4096 / 15),
 * scale 4096 / 15, bias 0). A file that is missing, short, longer than its
 * layers, fails its check or holds other geometry is refused with one error
 * line, and nothing of it is used. */
#ifndef WHITEBOARD_KPTS_DETECT_H
#define WHITEBOARD_KPTS_DETECT_H

#include "tavro_isp/isp_image.h"
#include "tavro_isp/rectangle_operation.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WHITEBOARD_DETECT_MAX_SLOTS 32
#define WHITEBOARD_DETECT_KEYPOINTS 4

/* Format codes of a fed frame. */
#define WHITEBOARD_FORMAT_BGR24 256
#define WHITEBOARD_FORMAT_RGB24 257
#define WHITEBOARD_FORMAT_YUYV 512
#define WHITEBOARD_FORMAT_I420 768
#define WHITEBOARD_FORMAT_NV12 769

/* Detections of one run. Only the first count slots are written by a run;
 * the others keep what they held. Boxes are x, y (top-left), width, height. */
typedef struct WhiteboardDetectResult {
    float keypoints[WHITEBOARD_DETECT_MAX_SLOTS][WHITEBOARD_DETECT_KEYPOINTS][2];
    float keypoint_scores[WHITEBOARD_DETECT_MAX_SLOTS][WHITEBOARD_DETECT_KEYPOINTS];
    float boxes[WHITEBOARD_DETECT_MAX_SLOTS][4];
    float scores[WHITEBOARD_DETECT_MAX_SLOTS];
    int32_t count;
} WhiteboardDetectResult;

/* The one quadrilateral chosen among the detections. */
typedef struct OptimalQuad {
    PointI points[WHITEBOARD_DETECT_KEYPOINTS];
    int32_t found;
} OptimalQuad;

typedef struct WhiteboardDetectTask WhiteboardDetectTask;

/* The model file to read; takes effect only before the first model
 * initialisation. A null path restores the default location. */
void whiteboard_detect_yolov8_set_model_path(const char *path);

/* Loads and parses the model once per process; later calls do nothing. */
void whiteboard_detect_yolov8_model_init(void);

/* A task of network size width x height, each floored to a multiple of 32.
 * 0; -1 for a null pointer, a size below 32 or a failed allocation (the
 * caller's pointer is then null). */
int whiteboard_detect_yolov8_task_create(WhiteboardDetectTask **task, int width, int height);

/* Hands the frame to a run that waits for one, scaled to the network size;
 * dropped when no run waits. 0; -1 for a null task or planes. */
int whiteboard_detect_yolov8_task_feed(WhiteboardDetectTask *task, const ImagePlanes *planes, int width,
                                       int height, int format);

/* Waits for a fed frame and detects on it. 0 after a detection; -1 for a
 * null task or once the task has been woken (the result is then untouched). */
int whiteboard_detect_yolov8_task_run(WhiteboardDetectTask *task, WhiteboardDetectResult *result);

/* As a run, then the chosen quadrilateral of the fed frame. */
int whiteboard_detect_yolov8_task_run_optimal(WhiteboardDetectTask *task, OptimalQuad *out);

/* Detects on a ready RGB image of the task's network size and rescales the
 * detections to width x height. Takes no lock and leaves the frame slot alone. */
int whiteboard_detect_yolov8_task_detect_image(WhiteboardDetectTask *task, WhiteboardDetectResult *result,
                                               const uint8_t *rgb, int width, int height);

/* Releases the frame slot and wakes a waiting run; from then on runs return
 * -1. 0; -1 for a null task. */
int whiteboard_detect_yolov8_task_wakeup(WhiteboardDetectTask *task);

/* Frees the task and sets the caller's pointer to null. 0; -1 for a null
 * pointer or task. */
int whiteboard_detect_yolov8_task_destory(WhiteboardDetectTask **task);

/* Copies src into dst with coordinates scaled by sx, sy. 0; -1 for a null
 * record. */
int rescale_detect_result(WhiteboardDetectResult *dst, const WhiteboardDetectResult *src, float sx, float sy);

/* Among the detections of nearly the largest size, the one nearest the image
 * centre, its corners rounded. 0; -1 for a null pointer. */
int whiteboard_detect_get_optimal_result(const WhiteboardDetectResult *result, OptimalQuad *out, int width,
                                         int height);

/* dst = src limited to the image (0 ... width - 1, 0 ... height - 1). */
int clamp_point(const PointI *src, PointI *dst, int width, int height);

#ifdef __cplusplus
}
#endif

#endif
