#pragma once

#include "VXFrame.h"

#include <utility>

struct AVFrame;

// Level measurement and frame copies for the media graph. Functions of their
// arguments only: callable from any thread.
//
// The level functions read nb_samples interleaved sample pairs (left, right)
// from data[0]; the channel count of the frame is not consulted. Formats
// other than those each function accepts are refused with the critical line
// "Input sample fmt unexpected" and a zero result, as is a null frame.

namespace vx {

// Channel peaks in whole percent of full scale: signed 16 and 32 bits and
// interleaved float (a float peak above 1.0 gives more than 100).
std::pair<int, int> CalculateLinerVolume(const AVFrame *frame);

// Channel peaks in decibels above one 16-bit step, from 0.0 for silence to
// about 90.31 at full scale: signed 16 and 32 bits only.
std::pair<float, float> CalculateVolume(const AVFrame *frame);

// A new frame with a deep copy of the source's AVFrame: type, pts and the
// enable state carry over (audio also its levels); the copy belongs to no
// device and no pool. A frame whose AVFrame cannot be copied has none; a
// null source gives a null result.
FramePtr CloneFrame(const FramePtr &source);

} // namespace vx
