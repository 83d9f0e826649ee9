#pragma once

// The frame-injection pacer's private state for tests: the process's pacer
// is shared by every test of a process, and by every engine it runs.

#include "app/code/obs_core/ObsInjectPacer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

struct ObsInjectPacerTestAccess
{
    static void tick(ObsInjectPacer &pacer) { pacer.onGraphicsTick(); }
    static void teardown(ObsInjectPacer &pacer) { pacer.teardown(); }
    // The process's pacer as a fresh process has it: no channels, no hook
    // (also when the engine that had it has gone), deliveries allowed.
    static void reset(ObsInjectPacer &pacer)
    {
        pacer.teardown();
        std::lock_guard lock(pacer.mutex_);
        pacer.tickHookInstalled_ = false;
        pacer.stopping_.store(false);
        pacer.streamedCopies_.store(true);
    }
    static void setStreamedCopies(ObsInjectPacer &pacer, bool streamed) { pacer.streamedCopies_.store(streamed); }
    static std::size_t ringFrames(ObsInjectPacer &pacer, std::uint32_t cam)
    {
        std::shared_ptr<ObsInjectPacer::Channel> channel;
        {
            std::lock_guard lock(pacer.mutex_);
            channel = pacer.channels_.at(cam);
        }
        std::lock_guard lock(channel->mutex);
        return channel->ringFrames.size();
    }
};
