// Preloaded into a benchmark's child (LD_PRELOAD) to tell how many of its
// canvas's ticks the media engine rendered, without changing the program
// measured: on SIGUSR1 it appends "engine-ticks <due> <missed>" (libobs's
// own counts of ticks due and of ticks it fell behind on) to the file named
// by TAVRO_ENGINE_PROBE_FILE. No thread, no timer: the process does nothing
// for it between two signals. Without the variable, or in a process without
// libobs, it stays out of the way.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

using Counter = std::uint32_t (*)();

int g_file = -1;
Counter g_due = nullptr;
Counter g_missed = nullptr;

// Decimal digits of `value` at `out`; their count.
int digits(std::uint32_t value, char *out)
{
    char reversed[10];
    int count = 0;
    do {
        reversed[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < count; ++i)
        out[i] = reversed[count - 1 - i];
    return count;
}

// Async-signal-safe: reads two counters and writes one line.
void report(int)
{
    char line[64] = "engine-ticks ";
    int length = 13;
    length += digits(g_due(), line + length);
    line[length++] = ' ';
    length += digits(g_missed(), line + length);
    line[length++] = '\n';
    const ssize_t written = ::write(g_file, line, std::size_t(length));
    (void)written;
}

__attribute__((constructor)) void installProbe()
{
    const char *path = std::getenv("TAVRO_ENGINE_PROBE_FILE");
    if (!path || !*path)
        return;
    g_due = reinterpret_cast<Counter>(::dlsym(RTLD_DEFAULT, "obs_get_total_frames"));
    g_missed = reinterpret_cast<Counter>(::dlsym(RTLD_DEFAULT, "obs_get_lagged_frames"));
    if (!g_due || !g_missed)
        return;
    g_file = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (g_file < 0)
        return;
    struct sigaction action = {};
    action.sa_handler = &report;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, nullptr);
}

} // namespace
