// The detector task: a one-frame hand-over between the frame path and the
// thread that runs the network.

#include "image_format_conversion/yuv_to_bgr.h"
#include "nuvra_cnn/cnn_error.h"
#include "scale_crop/isp_scaler_yuv.h"
#include "whiteboard_kpts_detect/whiteboard_kpts_detect_network.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

using namespace wbdetect;

namespace {

// Task sizes are rounded down to multiples of 32, so 1000 x 700 becomes 992 x 672; anything below
// 32 in either side is refused.
constexpr int kNetworkAlign = 32;
// How long a run on a woken task holds its caller before it returns.
constexpr std::chrono::milliseconds kWokenRunPause{100};

// Scales the whole frame into the slot at the network size, keeping its
// pixel format. The scalers' results are not needed: a frame they refuse
// leaves the slot's pixels as they were.
int put_frame(FrameHolder *slot, const ImagePlanes *planes, int width, int height, int format, int net_width,
              int net_height)
{
    // The slot records the source frame's size and format while its data holds pixels already
    // scaled to the network size.
    slot->format = format;
    slot->width = uint32_t(width);
    slot->height = uint32_t(height);
    const CropRect crop = {0, 0, width, height};
    switch (format) {
    case WHITEBOARD_FORMAT_BGR24:
    case WHITEBOARD_FORMAT_RGB24:
        image_scale_crop_bgr24(&crop, width, height, net_width, net_height, planes->plane[0], slot->data);
        return 0;
    case WHITEBOARD_FORMAT_YUYV:
        image_scale_crop_yuyv(&crop, width, height, net_width, net_height, planes->plane[0], slot->data);
        return 0;
    case WHITEBOARD_FORMAT_I420: {
        const ImagePlanes to = {{slot->data, nullptr, nullptr}};
        image_scale_crop_yuv420p(&crop, width, height, net_width, net_height, planes, &to);
        return 0;
    }
    case WHITEBOARD_FORMAT_NV12:
        image_scale_crop_yuv420sp(&crop, width, height, net_width, net_height, planes->plane[0], slot->data);
        return 0;
    default:
        NUVRA_CNN_ERROR("image format not support");
        return -1;
    }
}

// Converts the slot's network-sized pixels into the network buffer as RGB.
int get_frame(const FrameHolder *slot, FrameHolder *network, int net_width, int net_height)
{
    // The network buffer carries the source frame's size, not the network size; run_on_fed_frame
    // divides it by the task size to map detections back.
    network->width = slot->width;
    network->height = slot->height;
    network->format = WHITEBOARD_FORMAT_RGB24;
    switch (slot->format) {
    case WHITEBOARD_FORMAT_BGR24:
        bgr_rgb_reverse(slot->data, network->data, net_width * net_height);
        return 0;
    case WHITEBOARD_FORMAT_RGB24:
        std::memcpy(network->data, slot->data, std::size_t(net_width) * std::size_t(net_height) * 3);
        return 0;
    case WHITEBOARD_FORMAT_YUYV:
        yuyv_to_rgb24(slot->data, network->data, net_width, net_height);
        return 0;
    case WHITEBOARD_FORMAT_I420:
        yuv420p_to_rgb24(slot->data, network->data, net_width, net_height);
        return 0;
    case WHITEBOARD_FORMAT_NV12:
        yuv420sp_to_rgb24(slot->data, network->data, net_width, net_height);
        return 0;
    default:
        NUVRA_CNN_ERROR("image format not support");
        return -1;
    }
}

// calloc zeroes both the record and the pixels, so a slot has defined contents before its first
// frame.
FrameHolder *alloc_frame(std::size_t bytes)
{
    auto *slot = static_cast<FrameHolder *>(std::calloc(1, sizeof(FrameHolder)));
    if (slot == nullptr)
        return nullptr;
    slot->data = static_cast<uint8_t *>(std::calloc(bytes, 1));
    if (slot->data == nullptr) {
        std::free(slot);
        return nullptr;
    }
    return slot;
}

void free_frame(FrameHolder *slot)
{
    std::free(slot->data);
    std::free(slot);
}

// The slot may already have been freed and nulled by wakeup, so it is released only when present.
void free_task(WhiteboardDetectTask *task)
{
    std::free(task->network.data);
    if (task->slot != nullptr)
        task->free_frame(task->slot);
    delete task;
}

// Waits for a fed frame and takes it into the network buffer; false once
// the task has been woken.
bool take_frame(WhiteboardDetectTask *task)
{
    // With no frame ready, the run marks itself waiting so the next feed fills the slot, then
    // sleeps until feed sets ready or wakeup frees the slot; a spurious wakeup just waits again.
    std::unique_lock<std::mutex> lock(task->mutex);
    if (!task->ready) {
        while (task->slot != nullptr) {
            task->waiting = 1;
            task->cond.wait(lock);
            if (task->ready)
                break;
        }
    }
    // A null slot means the task was woken; the slot is never allocated again, so every later call
    // also returns false.
    if (task->slot == nullptr)
        return false;
    // The conversion runs under the mutex, so a feed cannot overwrite the slot while it is being
    // read.
    task->get_frame(task->slot, &task->network, task->width, task->height);
    task->ready = 0;
    return true;
}

// One run: a fed frame's detections in that frame's pixels; -1 once woken.
int run_on_fed_frame(WhiteboardDetectTask *task, WhiteboardDetectResult *result)
{
    if (!take_frame(task)) {
        std::this_thread::sleep_for(kWokenRunPause);
        return -1;
    }
    WhiteboardDetectResult detected{};
    // The return value of inference is not used; on failure the detections come back with a count
    // of 0.
    whiteboard_detect_yolov8_inference(task->network.data, task->head, &detected, task->width, task->height,
                                       task->width * 3);
    // The factors map network pixels to source pixels: a 1920-wide source on a 640-wide network
    // gives 3.0.
    rescale_detect_result(result, &detected, float(task->network.width) / float(task->width),
                          float(task->network.height) / float(task->height));
    return 0;
}

} // namespace

// The head is built for one class, four keypoints of three values each and level channels 64, 128
// and 256. Its distance pointer indexes the global layer array, whose address is valid before the
// model loads.
WhiteboardDetectTask::WhiteboardDetectTask(int w, int h)
    : head(1, {4, 3}, {64, 128, 256}, model_layers() + kDistanceLayer), width(w), height(h)
{
}

int whiteboard_detect_yolov8_task_create(WhiteboardDetectTask **task, int width, int height)
{
    if (task == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return -1;
    }
    *task = nullptr;
    const int w = width / kNetworkAlign * kNetworkAlign;
    const int h = height / kNetworkAlign * kNetworkAlign;
    if (w < kNetworkAlign || h < kNetworkAlign) {
        NUVRA_CNN_ERROR("network size %d x %d is below %d x %d", width, height, kNetworkAlign, kNetworkAlign);
        return -1;
    }
    // The same size serves the network buffer and the slot: three bytes per pixel at network size,
    // the most that any of the put_frame formats needs.
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 3;

    WhiteboardDetectTask *t = nullptr;
    try {
        t = new WhiteboardDetectTask(w, h);
    } catch (const std::bad_alloc &) {
        NUVRA_CNN_ERROR("Failed to alloc memory for the task");
        return -1;
    }
    t->network.data = static_cast<uint8_t *>(std::calloc(bytes, 1));
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        if (t->slot == nullptr) {
            t->put_frame = put_frame;
            t->get_frame = get_frame;
            t->alloc_frame = alloc_frame;
            t->free_frame = free_frame;
            t->ready = 0;
            t->waiting = 0;
            t->slot = t->alloc_frame(bytes);
        }
    }
    // free_task copes with either allocation having failed.
    if (t->network.data == nullptr || t->slot == nullptr) {
        NUVRA_CNN_ERROR("Failed to alloc memory for the task");
        free_task(t);
        return -1;
    }
    *task = t;
    return 0;
}

// A frame is taken only while a run is waiting; frames fed at any other time are dropped, and an
// unsupported format still returns 0.
int whiteboard_detect_yolov8_task_feed(WhiteboardDetectTask *task, const ImagePlanes *planes, int width, int height,
                                       int format)
{
    if (task == nullptr || planes == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(task->mutex);
    if (task->waiting && task->slot != nullptr) {
        task->put_frame(task->slot, planes, width, height, format, task->width, task->height);
        task->ready = 1;
        task->cond.notify_one();
        task->waiting = 0;
    }
    return 0;
}

// Blocks until a frame is fed or the task is woken.
int whiteboard_detect_yolov8_task_run(WhiteboardDetectTask *task, WhiteboardDetectResult *result)
{
    if (task == nullptr)
        return -1;
    return run_on_fed_frame(task, result);
}

// The quad is chosen in source-frame pixels, because network.width and height hold the source
// size.
int whiteboard_detect_yolov8_task_run_optimal(WhiteboardDetectTask *task, OptimalQuad *out)
{
    if (task == nullptr)
        return -1;
    WhiteboardDetectResult rescaled{};
    if (run_on_fed_frame(task, &rescaled) != 0)
        return -1;
    return whiteboard_detect_get_optimal_result(&rescaled, out, int(task->network.width),
                                                int(task->network.height));
}

// rgb must already be packed RGB at the task size; width and height set only the scale of the
// reported coordinates.
int whiteboard_detect_yolov8_task_detect_image(WhiteboardDetectTask *task, WhiteboardDetectResult *result,
                                               const uint8_t *rgb, int width, int height)
{
    if (task == nullptr)
        return -1;
    WhiteboardDetectResult detected{};
    whiteboard_detect_yolov8_inference(rgb, task->head, &detected, task->width, task->height, task->width * 3);
    rescale_detect_result(result, &detected, float(width) / float(task->width), float(height) / float(task->height));
    return 0;
}

// Freeing the slot makes pending and later runs return -1 and turns feed into a no-op.
int whiteboard_detect_yolov8_task_wakeup(WhiteboardDetectTask *task)
{
    if (task == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(task->mutex);
    if (task->slot != nullptr) {
        task->free_frame(task->slot);
        task->slot = nullptr;
        task->cond.notify_all();
    }
    return 0;
}

int whiteboard_detect_yolov8_task_destory(WhiteboardDetectTask **task)
{
    if (task == nullptr || *task == nullptr) {
        NUVRA_CNN_ERROR("null pointer");
        return -1;
    }
    free_task(*task);
    *task = nullptr;
    return 0;
}
