#pragma once

// Whether the engine's canvas may show something new since a given moment.
// The engine renders its canvas at the canvas rate whether or not anything
// on it changed; the previews use this to copy and redraw only when it did.
//
// A change is anything that reaches the canvas through the engine's signals
// (sources created, removed, shown, hidden, updated, renamed, filtered;
// scene items added, moved, reordered, made visible), a camera frame the
// pacer delivers or a camera picture cleared. Content that changes by
// itself, with no signal (an async video source other than the program's
// cameras, an animated picture), keeps the canvas "animated"; a camera's
// last picture, held however long, does not.

#include <cstdint>

namespace canvas_change {

// Counts every signalled change; any thread.
std::uint64_t changeCount();
void markChanged();

// Connects the counter to the engine's signals: the core's and those of
// every source, existing or created later. Again for each engine started;
// the engine must be started.
void installEngineHooks();

// Whether content that changes without a signal is showing. Rescans the
// sources only when the change count moved since the last scan. The
// engine's graphics thread.
bool animatedContentShowing();

// The previews' per-tick choice. Draw: copy and show the canvas; Probe:
// copy it and show it only if it differs from the picture shown (a slow
// check for changes no signal reports); Skip: leave the picture as it is.
class RedrawGate
{
public:
    enum class Action { Skip, Draw, Probe };

    static constexpr std::int64_t kProbeIntervalMs = 5000;

    // `stamp` is the change count and the delivered camera frames together,
    // as they stood when the picture now in hand began to render (never
    // later: a change signalled after that may be missing from it);
    // `animated` whether content changing by itself shows.
    Action onTick(std::uint64_t stamp, bool animated, std::int64_t nowMs);
    // The picture the last Draw or Probe chose did not reach the Qt side
    // (the slot was busy, staging failed): the next tick draws again.
    void missed() { pending_ = true; }
    // Forces a Draw at the next tick: a new slot, a rebuilt Qt side, a
    // window shown again.
    void invalidate() { pending_ = true; }

private:
    std::uint64_t lastStamp_ = 0;
    std::int64_t lastCopyMs_ = 0;
    bool pending_ = true;
};

} // namespace canvas_change
