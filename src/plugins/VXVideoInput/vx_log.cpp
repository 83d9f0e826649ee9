#include "vx_log.h"

#include <cstdarg>
#include <string>

void vx_log(int level, const char *format, ...)
{
    // The prefix joins the caller's format, so the caller's conversions still
    // take the caller's arguments.
    std::string prefixed = "[" VX_VIDEO_INPUT_MODULE_NAME "] ";
    prefixed += format;

    va_list args;
    va_start(args, format);
    blogva(level, prefixed.c_str(), args);
    va_end(args);
}
