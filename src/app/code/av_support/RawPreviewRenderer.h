#pragma once

#include "app/code/controller/media/AVFramePtr.h"

struct AVFrame;

class RawPreviewRenderer
{
public:
    // A new frame over the same buffers as the given one (copied when they
    // are not reference-counted) that outlives it; empty for a null frame or
    // when the reference cannot be made. Callable from any thread.
    static AVFramePtr makeFrameRef(AVFrame *frame);
};
