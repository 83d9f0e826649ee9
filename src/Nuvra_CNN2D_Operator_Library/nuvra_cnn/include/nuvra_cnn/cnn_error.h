#pragma once
// The library's one way of reporting a failure: a single line on standard
// output, then the operation's failure result. No exceptions, no error state.

#include <cstdio>

namespace nuvra_cnn_detail {

// The recorded source path after its last '/', or the whole path without one.
constexpr const char *source_file_name(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/')
            name = p + 1;
    }
    return name;
}

} // namespace nuvra_cnn_detail

#define NUVRA_CNN_ERROR_TAG "TAVRO_ERROR"

// NUVRA_CNN_ERROR("message with %d", value): "[tag][file:function:line] message\n".
#define NUVRA_CNN_ERROR(fmt, ...)                                                   \
    std::printf("[%s][%s:%s:%d] " fmt "\n", NUVRA_CNN_ERROR_TAG,                    \
                ::nuvra_cnn_detail::source_file_name(__FILE__), __func__, __LINE__ \
                __VA_OPT__(, ) __VA_ARGS__)

// The same line without its line end, for the few messages that have none.
#define NUVRA_CNN_ERROR_NO_EOL(fmt, ...)                                            \
    std::printf("[%s][%s:%s:%d] " fmt, NUVRA_CNN_ERROR_TAG,                         \
                ::nuvra_cnn_detail::source_file_name(__FILE__), __func__, __LINE__ \
                __VA_OPT__(, ) __VA_ARGS__)
