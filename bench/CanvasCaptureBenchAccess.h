#pragma once

// Canvas capture driven by a benchmark or a test in place of the engine's
// video thread.
#include "app/code/obs_core/CanvasCapture.h"

#include <obs.h>

#include <cstdint>

struct CanvasCaptureTestAccess
{
    // Working as if the engine's callback were registered.
    static void pretendStarted(CanvasCapture &capture, int width, int height)
    {
        capture.width_ = width;
        capture.height_ = height;
        capture.working_ = true;
    }
    static void pretendStopped(CanvasCapture &capture) { capture.working_ = false; }
    static void rawVideo(CanvasCapture &capture, video_data *frame) { capture.onRawVideo(frame); }
    static std::uint64_t poolEmpty(const CanvasCapture &capture) { return capture.poolEmptyTotal_; }
    // The way each canvas picture is written into its pool frame.
    static bool streamedCopies(const CanvasCapture &capture) { return capture.streamedCopies_; }
    static void setStreamedCopies(CanvasCapture &capture, bool streamed) { capture.streamedCopies_ = streamed; }
};
