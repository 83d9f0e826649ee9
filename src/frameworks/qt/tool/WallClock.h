#pragma once

#include <QtGlobal>

// Calendar time for the code that stores or compares instants since 1970
// (query throttles, time stamps of requests). Like vx::clock, one
// replaceable source for the whole process, so tests can move time without
// sleeping.
namespace vx::wallclock {

using Source = qint64 (*)();

// Milliseconds since 1970-01-01 00:00 UTC.
qint64 nowMs();
// Whole seconds since 1970-01-01 00:00 UTC, from the same source.
qint64 nowSecs();

// Replaces the time source for the whole process; nullptr restores the
// system clock.
void setSource(Source source);

} // namespace vx::wallclock
