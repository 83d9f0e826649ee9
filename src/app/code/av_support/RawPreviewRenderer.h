#pragma once

#include "app/code/controller/media/AVFramePtr.h"

#include <QVideoFrame>

struct AVFrame;

class RawPreviewRenderer
{
public:
    // A new frame over the same buffers as the given one (copied when they
    // are not reference-counted) that outlives it; empty for a null frame or
    // when the reference cannot be made. Callable from any thread.
    static AVFramePtr makeFrameRef(AVFrame *frame);

    // The picture as a planar YUV 4:2:0 video frame for a QVideoSink;
    // converted when the frame has another layout. An invalid frame for an
    // empty or unusable one. Any thread.
    static QVideoFrame toVideoFrame(const AVFramePtr &frame);
};
