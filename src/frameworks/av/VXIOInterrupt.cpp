/*
 * Holds the state behind an FFmpeg interrupt callback. startTimeout arms a time-out window and
 * clears earlier results. checkInterrupt fires when an interrupt request is pending or when the
 * armed window has run past timeoutUs_, and it records in timedOut_ that it fired.
 */
#include "VXIOInterrupt.h"

#include "ffmpeg_compat.h"

VXIOInterrupt::~VXIOInterrupt() = default;

void VXIOInterrupt::startTimeout(std::int64_t startUs)
{
    startTimeUs_ = startUs;
    armed_.exchange(true);
    timedOut_.exchange(false);
    interruptRequested_.exchange(false);
}

void VXIOInterrupt::stopTimeout()
{
    armed_.exchange(false);
}

std::int64_t VXIOInterrupt::timeoutStart()
{
    return startTimeUs_;
}

void VXIOInterrupt::setTimeout(std::int64_t timeoutUs)
{
    timeoutUs_ = timeoutUs;
}

std::int64_t VXIOInterrupt::timeout()
{
    return timeoutUs_;
}

int VXIOInterrupt::checkInterrupt()
{
    std::lock_guard<std::mutex> lock(checkMutex_);
    bool fire = interruptRequested_.load();
    if (!fire)
        fire = armed_.load() && (av_gettime() - startTimeUs_ >= timeoutUs_);
    if (fire)
        timedOut_.exchange(true);
    return fire ? 1 : 0;
}

void VXIOInterrupt::requestInterrupt()
{
    interruptRequested_.exchange(true);
}

bool VXIOInterrupt::timedOut() const
{
    return timedOut_.load();
}
