#pragma once

// The operating-system side of VXFFmpegHelper.

#include "VXFFmpegHelper.h"

namespace VXFFmpegHelper {

// The FFmpeg build's statistics export: takes the converter, or null to
// unregister. Null when the linked FFmpeg has none.
using RistStatsExport = void (*)(void (*callback)(const void *raw));
RistStatsExport ristStatsExport();

// The system's version numbers; zeros when they cannot be read.
OsVersionInfo readOsVersion();
// Parses a kernel release such as 6.1.0-18-amd64 into major, minor and the
// low 16 bits of the third number.
OsVersionInfo parseOsRelease(const char *release);

// Tests only: the next initEnvironment starts over and log forwarding is on
// again, as in a fresh process.
void resetForTests();

} // namespace VXFFmpegHelper
