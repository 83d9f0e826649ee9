#pragma once

// The module's only way to log: the engine's log, every line beginning with
// the module name in square brackets.

#include <util/base.h>

#define VX_VIDEO_INPUT_MODULE_NAME "VXVideoInput"

void vx_log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
