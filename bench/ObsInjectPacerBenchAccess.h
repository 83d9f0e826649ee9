#pragma once

// The frame-injection pacer driven by a benchmark: its graphics tick, and
// the way it writes a frame into its ring.
#include "app/code/obs_core/ObsInjectPacer.h"

struct ObsInjectPacerTestAccess
{
    static void tick(ObsInjectPacer &pacer) { pacer.onGraphicsTick(); }
    static bool streamedCopies(const ObsInjectPacer &pacer) { return pacer.streamedCopies_; }
    static void setStreamedCopies(ObsInjectPacer &pacer, bool streamed) { pacer.streamedCopies_ = streamed; }
};
