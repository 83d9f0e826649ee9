#pragma once

#include <cstdint>

// The media engine's clock (os_gettime_ns), which stamps composed frames,
// behind one replaceable source so that tests can compose frames at chosen
// engine times.
namespace vx::engineclock {

using Source = std::uint64_t (*)();

std::uint64_t nowNs();

// nullptr restores the engine's own clock.
void setSource(Source source);

} // namespace vx::engineclock
