#include "RawPreviewRenderer.h"

extern "C" {
#include <libavutil/frame.h>
}

AVFramePtr RawPreviewRenderer::makeFrameRef(AVFrame *frame)
{
    if (!frame)
        return {};
    AVFrame *ref = av_frame_alloc();
    if (!ref)
        return {};
    if (av_frame_ref(ref, frame) < 0) {
        av_frame_free(&ref);
        return {};
    }
    return AVFramePtr(ref, [](AVFrame *held) { av_frame_free(&held); });
}
