#pragma once

// Where a benchmark's processor time goes, by thread, and which of it is the
// OpenGL renderer's own work. On a software renderer (Mesa's llvmpipe) the
// drawing runs on the renderer's own rasteriser threads ("llvmpipe-N", one
// set per context): time that a graphics card would spend, the same for
// any program drawing the same picture. A figure that is the renderer's
// cost is judged whole on a hardware renderer and by its share outside
// those threads on a software one.

#include "BenchGoals.h"

#include <obs.h>

#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace bench {

struct ThreadTime
{
    std::string name;
    double ms = 0;
};

// Processor time (ms) of each thread of a process ("self" or a pid), by
// thread id, from the scheduler's nanosecond account (the tick-based times
// of /proc/.../stat step by 10 ms, too coarse for a thread's share of a
// window). Threads that ended are not in it.
inline std::map<int, ThreadTime> threadTimes(const std::string &process = "self")
{
    std::map<int, ThreadTime> result;
    const std::string root = "/proc/" + process + "/task";
    DIR *tasks = ::opendir(root.c_str());
    if (!tasks)
        return result;
    while (const dirent *entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string folder = root + "/" + entry->d_name;
        FILE *file = std::fopen((folder + "/schedstat").c_str(), "r");
        if (!file)
            continue;
        unsigned long long runNs = 0;
        const bool read = std::fscanf(file, "%llu", &runNs) == 1;
        std::fclose(file);
        char name[64] = {};
        if (FILE *comm = std::fopen((folder + "/comm").c_str(), "r")) {
            if (std::fgets(name, sizeof(name), comm))
                name[std::strcspn(name, "\n")] = '\0';
            std::fclose(comm);
        }
        if (read)
            result[std::atoi(entry->d_name)] = {name, double(runNs) / 1e6};
    }
    ::closedir(tasks);
    return result;
}

// Whether a thread is one of the software renderer's own.
inline bool isRendererThread(const std::string &name)
{
    return name.rfind("llvmpipe", 0) == 0;
}

// Processor time used between two readings of the same process: by the
// renderer's threads, and by every other thread that lived through both.
struct TimeSplit
{
    double rendererMs = 0;
    double otherMs = 0;
};

inline TimeSplit splitBetween(const std::map<int, ThreadTime> &before, const std::map<int, ThreadTime> &after)
{
    TimeSplit split;
    for (const auto &[tid, time] : after) {
        const auto earlier = before.find(tid);
        const double used = time.ms - (earlier == before.end() ? 0.0 : earlier->second.ms);
        (isRendererThread(time.name) ? split.rendererMs : split.otherMs) += used;
    }
    return split;
}

// The processor time of the software renderer's threads of this process
// (ms).
inline double rendererThreadsMs()
{
    double ms = 0;
    for (const auto &[tid, time] : threadTimes()) {
        if (isRendererThread(time.name))
            ms += time.ms;
    }
    return ms;
}

// The processor time this process spends over a stretch, split into the
// software renderer's threads and every other thread, those that began or
// ended within the stretch included: work moved to a thread of any name or
// life is counted. The renderer's threads are read outside the process's
// clock readings, so the reading costs nothing inside the stretch.
class ProcessTimer
{
public:
    void start()
    {
        rendererMs_ = rendererThreadsMs();
        processMs_ = processSeconds() * 1e3;
    }
    TimeSplit stop() const
    {
        const double process = processSeconds() * 1e3 - processMs_;
        const double renderer = rendererThreadsMs() - rendererMs_;
        return {renderer, process - renderer};
    }

private:
    double rendererMs_ = 0;
    double processMs_ = 0;
};

// The engine's OpenGL renderer as the driver names it (GL_RENDERER), read
// in the engine's graphics context; empty when it cannot be read. The
// engine's video must be set up.
inline std::string engineRenderer()
{
    // libobs's OpenGL module runs on EGL: its loader gives the entry point
    // of the context current on the calling thread.
    void *egl = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!egl)
        return {};
    using ProcAddress = void (*(*)(const char *))();
    using GetString = const unsigned char *(*)(unsigned int);
    const auto procAddress = reinterpret_cast<ProcAddress>(::dlsym(egl, "eglGetProcAddress"));
    std::string name;
    if (procAddress) {
        obs_enter_graphics();
        constexpr unsigned int kGlRenderer = 0x1F01;
        if (const auto getString = reinterpret_cast<GetString>(procAddress("glGetString"))) {
            if (const unsigned char *text = getString(kGlRenderer))
                name = reinterpret_cast<const char *>(text);
        }
        obs_leave_graphics();
    }
    ::dlclose(egl);
    return name;
}

// Whether the renderer draws on the processor: Mesa's llvmpipe, softpipe
// or classic software rasteriser.
inline bool isSoftwareRenderer(const std::string &renderer)
{
    for (const char *name : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
        if (renderer.find(name) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace bench
