/*
 * Turns the gain stage's output into the Frame that receivers get, carrying the captured frame's
 * timing and the gained levels, and publishes the raw captured level for the meter.
 */
#include "GainedAudioFrame.h"

#include "AudioLevelGate.h"
#include "FrameUtils.h"
#include "VXMediaTool.h"
#include "app/code/VXGlobalSignalSlot.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace vx {

FramePtr makeGainedAudioFrame(AVFrame *gained, const AVFrame *captured, std::uint32_t index, bool enabled)
{
    // The gained frame takes the captured timing before it is copied, so the copy starts from the
    // captured pts and time base.
    gained->pts = captured->pts;
    gained->time_base = captured->time_base;

    auto out = std::make_shared<Frame>(FrameType::Audio);
    out->index = index;
    out->frame = cloneAudioFrame(gained);
    if (!out->frame)
        return nullptr;
    out->frame->time_base = gained->time_base;
    out->ownsSamples = true;
    out->pts = captured->pts;
    out->enabled = enabled;
    const auto [left, right] = CalculateLinerVolume(out->frame);
    out->leftLevel = left;
    out->rightLevel = right;

    if (getAudioSetDialogVisible()) {
        // The meter shows the device's own level, before the gain.
        const auto [rawLeft, rawRight] = CalculateLinerVolume(captured);
        emit VXGlobalSignalSlot::getInstance()->sigVolumeChanged(index, rawLeft, rawRight);
    }
    return out;
}

} // namespace vx
