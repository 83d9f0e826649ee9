/* One error line on standard output: "[TAVRO_ERROR][file:function:line] message". */
#ifndef TAVRO_ISP_ISP_LOG_H
#define TAVRO_ISP_ISP_LOG_H

#include <stdio.h>
#include <string.h>

static inline const char *tavro_isp_file_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* fmt is the message after the "[%s][%s:%s:%d] " prefix, newline included
 * where the line has one. */
#define TAVRO_ISP_LOG_ERROR(fmt, ...)                                          \
    printf("[%s][%s:%s:%d] " fmt, "TAVRO_ERROR", tavro_isp_file_name(__FILE__), \
           __func__, __LINE__, ##__VA_ARGS__)

#endif
