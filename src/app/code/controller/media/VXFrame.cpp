#include "VXFrame.h"

#include "FramePoolManager.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace vx {

Frame::~Frame()
{
    if (!frame)
        return;
    switch (type) {
    case FrameType::Video:
        if (pooled) {
            // The pool manager outlives every frame in this program; the
            // check stays for a manager that has already been torn down.
            if (FramePoolManager *manager = FramePoolManager::getInstance())
                manager->returnFrame(index, frame);
        } else {
            av_freep(&frame->data[0]);
            av_frame_free(&frame);
        }
        break;
    case FrameType::Audio:
        if (ownsSamples)
            av_freep(&frame->data[0]);
        if (!pooled)
            av_frame_free(&frame);
        break;
    default:
        if (!pooled)
            av_frame_free(&frame);
        break;
    }
}

} // namespace vx
