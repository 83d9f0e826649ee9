#pragma once

#include <obs.h>

// A private engine filter, "vx_frame_tap", on a network camera's input
// source: each time the engine takes the source's next frame to draw it, the
// tap notes the frame's pts and the wall clock for the latency tracker and
// the canvas capture's entry history. Frames pass unchanged.
class ObsFrameTap
{
public:
    ObsFrameTap() = delete;

    // Registers the filter type; only the first call does anything.
    static void registerFilterType();
    // Gives the source its tap unless it has one already.
    static void attachTo(obs_source_t *source);
    // Tests only: the next registration goes ahead, for an engine started
    // anew in the same process, which knows no filter type yet.
    static void resetForTests();
};

// The video-effect manager's per-source set-up for a frame's transfer
// characteristic (an FFmpeg color_trc value). The engine needs nothing: it
// reports success.
bool configureSourceTransfer(obs_source_t *source, int transfer);
