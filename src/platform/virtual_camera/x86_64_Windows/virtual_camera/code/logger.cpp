/*
 * Appends log lines to vcam.log in a per-user folder and shifts it into numbered files once it
 * grows past kLogRotateSize. The folder is resolved once and then cached: the user's data folder
 * with an app subfolder, otherwise a private folder under /tmp. WriteLog holds one mutex across
 * rotation and the write, so lines from threads of this process never interleave. Each write
 * opens, appends to and closes the file, so a rotated file is never held open.
 */
#include "logger.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

std::mutex g_logMutex;
std::mutex g_directoryMutex;

// The library logs its unload from its own destructor, which may run after
// the static objects of the library have been destroyed: the resolved
// folder is therefore kept in an object that is never destroyed.
std::optional<std::filesystem::path> &resolvedDirectory()
{
    static auto *directory = new std::optional<std::filesystem::path>();
    return *directory;
}

constexpr char kLogName[] = "vcam.log";

std::filesystem::path numberedLog(const std::filesystem::path &directory, int n)
{
    return directory / ("vcam_" + std::to_string(n) + ".log");
}

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share); empty when
// the user has no home.
std::filesystem::path dataHome()
{
    // Only absolute values are used; a relative XDG_DATA_HOME or HOME falls through to the next
    // source.
    if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return data;
    if (const char *home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / ".local" / "share";
    // If the entry does not fit the 16384-byte buffer, getpwuid_r fails and the user is treated as
    // having no home.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir
        && result->pw_dir[0] == '/')
        return std::filesystem::path(result->pw_dir) / ".local" / "share";
    return {};
}

// Without a data folder the log goes to a folder of the user's own in the
// temporary folder, used only when it is a real folder owned by the user
// and closed to everybody else.
std::filesystem::path privateFallback()
{
    const std::filesystem::path folder = "/tmp/tavro-vcam-" + std::to_string(geteuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat info = {};
    // lstat refuses a symbolic link at that name instead of following it. Any group or other
    // permission bit also refuses the folder.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()
        || (info.st_mode & 077) != 0)
        return {};
    return folder;
}

std::string baseName(const char *path)
{
    if (!path)
        return {};
    const std::string_view text(path);
    // Both backslash and slash count as separators, so Windows-style and POSIX paths are both cut
    // to their file name.
    const std::size_t slash = text.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

} // namespace

std::filesystem::path LogDirectory()
{
    std::lock_guard lock(g_directoryMutex);
    std::optional<std::filesystem::path> &resolved = resolvedDirectory();
    if (resolved)
        return *resolved;
    const std::filesystem::path data = dataHome();
    if (data.empty()) {
        // A failed lookup, for either folder, is not cached, so the next call tries again.
        std::filesystem::path fallback = privateFallback();
        if (!fallback.empty())
            resolved = fallback;
        return fallback;
    }
    const std::filesystem::path folder = data / "TAVRO STUDIO" / "Logs" / "vcam";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return {};
    resolved = folder;
    return folder;
}

void RotateLogFiles()
{
    const std::filesystem::path directory = LogDirectory();
    if (directory.empty())
        return;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(directory / kLogName, error);
    // A missing file or one at or below the limit is not rotated.
    if (error || size <= kLogRotateSize)
        return;
    // vcam_9 is dropped, 8..1 move up by one and vcam.log becomes vcam_1, leaving at most 10
    // files. Renames of missing files fail silently into error.
    std::filesystem::remove(numberedLog(directory, 9), error);
    for (int n = 8; n >= 1; --n)
        std::filesystem::rename(numberedLog(directory, n), numberedLog(directory, n + 1), error);
    std::filesystem::rename(directory / kLogName, numberedLog(directory, 1), error);
}

std::string FormatLogTime(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // Ticks are 100 ns units. For example, 15000 ms past a whole second is ticks/10000 % 1000 = 0
    // ms, while 1234 ms gives 234 ms.
    const auto ticks = duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ticks / 10000000);
    const int milliseconds = static_cast<int>((ticks / 10000) % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%m-%d %H:%M:%S", &local);
    // The date part is 14 characters and ".mmm" adds 4, so 18 plus the terminator fits in 32. A
    // negative millisecond value, from times before the epoch, is printed as 000.
    std::snprintf(text + length, sizeof text - length, ".%03d", milliseconds < 0 ? 0 : milliseconds);
    return text;
}

void WriteLog(std::string_view message, const char *file, unsigned line, const char *function)
{
    std::lock_guard lock(g_logMutex);
    // Rotation runs under the same lock as the write, so no line lands in a file that is being
    // renamed.
    RotateLogFiles();
    const std::string time = FormatLogTime(std::chrono::system_clock::now());
    std::string text;
    text.reserve(message.size() + 96);
    text += '[';
    text += time;
    text += "][";
    text += std::to_string(::gettid());
    text += "][";
    text += baseName(file);
    text += ':';
    text += std::to_string(line);
    text += "][";
    text += function ? function : "";
    text += ']';
    text += message;
    text += "\r\n";

    const std::filesystem::path directory = LogDirectory();
    if (directory.empty())
        return;
    // O_APPEND keeps each write at the end of the file, and a new file is created readable and
    // writable only by its owner.
    const int fd = ::open((directory / kLogName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::size_t done = 0;
    // Partial writes are resumed. An error or a zero-byte write abandons the rest of the line.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace vx
