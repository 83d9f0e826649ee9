#include "VXFFmpegHelper_p.h"

#include <cstdlib>

#include <dlfcn.h>
#include <sys/utsname.h>

namespace VXFFmpegHelper {

RistStatsExport ristStatsExport()
{
    // Exported only by the FFmpeg build that ships with the program; looked up
    // at run time so that any other FFmpeg links and runs without it.
    return reinterpret_cast<RistStatsExport>(dlsym(RTLD_DEFAULT, "av_tavro_rist_set_stats_sink"));
}

OsVersionInfo parseOsRelease(const char *release)
{
    OsVersionInfo info;
    if (!release)
        return info;
    std::uint32_t numbers[3] = {};
    const char *p = release;
    for (int i = 0; i < 3; ++i) {
        char *end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 10);
        if (end == p)
            break;
        numbers[i] = static_cast<std::uint32_t>(value);
        if (*end != '.')
            break;
        p = end + 1;
    }
    info.major = numbers[0];
    info.minor = numbers[1];
    info.build = numbers[2] & 0xFFFFu;
    return info;
}

OsVersionInfo readOsVersion()
{
    utsname names{};
    if (uname(&names) != 0)
        return {};
    return parseOsRelease(names.release);
}

} // namespace VXFFmpegHelper
