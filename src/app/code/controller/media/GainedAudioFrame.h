#pragma once

#include "VXFrame.h"

#include <cstdint>

struct AVFrame;

namespace vx {

// The audio frame a capturer sends on: the gain stage's output copied into
// samples of its own, with the captured frame's pts and time base and the
// gained levels. While the audio settings dialog shows, also publishes the
// captured frame's level, before the gain, on the signal bus. Null when the
// copy cannot be made. Both frames stay the caller's.
FramePtr makeGainedAudioFrame(AVFrame *gained, const AVFrame *captured, std::uint32_t index, bool enabled);

} // namespace vx
