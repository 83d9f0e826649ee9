/*
 * Gets the media engine ready to run on Linux and loads its plugin modules from beside the
 * executable. prepareEnginePlatform opens one X display connection, retrying for up to two
 * seconds, and hands it to the engine as its X11/EGL platform display. Module loading lists a
 * folder's .so files, opens and initialises each in sorted path order, and reports by name the
 * ones that failed. Every path is built from the executable's own folder, read through
 * /proc/self/exe.
 */
#include "ObsEnginePlatform.h"

#include <obs-nix-platform.h>
#include <util/base.h>
#include <util/dstr.h>

#include <QDebug>
#include <QString>

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::filesystem::path executableFolder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link can't be read, the working directory stands in, so module paths then depend on
    // where the process was started.
    return error ? std::filesystem::current_path() : executable.parent_path();
}

std::string replaceModuleName(std::string pattern, const std::string &module)
{
    static const std::string placeholder = "%module%";
    // The search resumes after the inserted name, so a module name that itself contains the
    // placeholder can't loop; for example "data/%module%" with "foo" gives "data/foo".
    for (size_t at = pattern.find(placeholder); at != std::string::npos;
         at = pattern.find(placeholder, at + module.size())) {
        pattern.replace(at, placeholder.size(), module);
    }
    return pattern;
}

// A busy X server can turn a connection away for a moment; the engine gets
// no second chance in this process, so it tries again for a while.
constexpr std::chrono::milliseconds kDisplayOpenDeadline{2000};
constexpr std::chrono::milliseconds kDisplayOpenRetry{100};

Display *openDisplayWithin(const char *name, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (int attempt = 1;; ++attempt) {
        // Cleared first so the reported reason belongs to this attempt and not an older failure;
        // saved at once because the clock call and the logging below may overwrite it.
        errno = 0;
        if (Display *display = XOpenDisplay(name))
            return display;
        const int error = errno;
        // Gives up when the next sleep would pass the deadline: if each try fails at once, tries
        // run at 0, 100, … 2000 ms, 21 in all.
        if (std::chrono::steady_clock::now() + kDisplayOpenRetry > end)
            return nullptr;
        qWarning().noquote() << QStringLiteral("[OBS] X display \"%1\" refused connection attempt %2 (%3), trying again")
                                    .arg(QString::fromLocal8Bit(name))
                                    .arg(attempt)
                                    .arg(QString::fromLocal8Bit(std::strerror(error)));
        std::this_thread::sleep_for(kDisplayOpenRetry);
    }
}

} // namespace

bool prepareEnginePlatform()
{
    // The engine keeps using the connection while it runs: it stays open
    // until the process ends.
    static std::mutex mutex;
    // Stays null after a failure, so a later call tries to connect again.
    static Display *display = nullptr;

    // Serialises callers so that only one connection is ever opened.
    std::lock_guard lock(mutex);
    if (!display) {
        const char *name = std::getenv("DISPLAY");
        // An unset or empty DISPLAY skips connecting and fails at once.
        if (name && *name)
            display = openDisplayWithin(name, kDisplayOpenDeadline);
        if (!display) {
            qCritical().noquote()
                << QStringLiteral("[OBS] No X display (DISPLAY=\"%1\"): the media engine is not started")
                       .arg(QString::fromLocal8Bit(name ? name : ""));
            return false;
        }
    }
    // Set again on every successful call, always with the same connection.
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    return true;
}

std::string programModuleFolder()
{
    return (executableFolder() / "obs-plugins").string();
}

std::string programModuleDataPattern()
{
    // The placeholder stays in the path here; loadModulesFromFolder replaces it for each module.
    return (executableFolder() / "data" / "obs-plugins" / "%module%").string();
}

void loadProgramModules(obs_module_failure_info *failures)
{
    loadModulesFromFolder(programModuleFolder(), programModuleDataPattern(), failures);
}

void loadModulesFromFolder(const std::string &binaryFolder, const std::string &dataPattern,
                           obs_module_failure_info *failures)
{
    std::vector<std::filesystem::path> binaries;
    std::error_code error;
    // Listing stops at the first error, including one from checking a file's type; the libraries
    // found until then are still loaded.
    for (std::filesystem::directory_iterator it(binaryFolder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".so" && it->is_regular_file(error))
            binaries.push_back(it->path());
    }
    if (error)
        blog(LOG_WARNING, "Cannot list the module folder '%s': %s", binaryFolder.c_str(),
             error.message().c_str());
    // Sorting the full paths fixes the load order, which a directory listing leaves unspecified.
    std::sort(binaries.begin(), binaries.end());

    dstr failed = {};
    size_t failedCount = 0;
    // Failed names are joined into one ';'-separated string and split into a list at the end.
    const auto recordFailure = [&](const std::string &name) {
        dstr_cat(&failed, name.c_str());
        dstr_cat(&failed, ";");
        ++failedCount;
    };

    for (const std::filesystem::path &binary : binaries) {
        // The file name without ".so" names the module and fills the placeholder of its data path.
        const std::string name = binary.stem().string();
        const std::string data = replaceModuleName(dataPattern, name);
        obs_module_t *module = nullptr;
        const int opened = obs_open_module(&module, binary.c_str(), data.c_str());
        // A library without the engine's module exports is skipped quietly and is not counted as a
        // failure.
        if (opened == MODULE_MISSING_EXPORTS) {
            blog(LOG_DEBUG, "Skipping '%s': not an engine module", binary.c_str());
            continue;
        }
        if (opened != MODULE_SUCCESS) {
            blog(LOG_WARNING, "Failed to open module '%s' (%d)", binary.c_str(), opened);
            recordFailure(name);
            continue;
        }
        // A module that opened but failed to initialise counts as failed too.
        if (!obs_init_module(module)) {
            blog(LOG_WARNING, "Failed to initialise module '%s'", name.c_str());
            recordFailure(name);
        }
    }

    if (failures) {
        failures->failed_modules =
            failed.array ? strlist_split(failed.array, ';', false) : nullptr;
        failures->count = failedCount;
    }
    // The split list holds its own copies, so the joined string can be freed.
    dstr_free(&failed);
}
