// The earlier installation kept the engine configuration in a per-user folder
// of its own; it is copied into the engine configuration root once, before
// anything reads the root.

#include "VXOBSApp.h"

#include "EnginePaths.h"

#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr const char *kLegacyConfigName = "TAVRO-STUDIO";

struct EngineFree
{
    void operator()(char *text) const { bfree(text); }
};

} // namespace

void CopyConfigTree(const fs::path &source, const fs::path &destination)
{
    fs::create_directories(destination);
    for (const fs::directory_entry &entry : fs::directory_iterator(source)) {
        const fs::path name = entry.path().filename();
        if (entry.is_directory()) {
            // Old logs and crash reports are no configuration.
            if (name == "logs" || name == "crashes")
                continue;
            CopyConfigTree(entry.path(), destination / name);
        } else {
            fs::copy_file(entry.path(), destination / name, fs::copy_options::overwrite_existing);
        }
    }
}

void MigrateLegacyConfig()
{
    char destination[512];
    if (engineConfigPath(destination, sizeof destination, nullptr) <= 0 || !*destination)
        return;
    const std::unique_ptr<char, EngineFree> source(os_get_config_path_ptr(kLegacyConfigName));
    if (!source)
        return;

    // The copied global.ini marks a destination already in use.
    if (fs::exists(fs::path(destination) / "global.ini"))
        return;
    if (!fs::exists(fs::path(source.get()) / "global.ini"))
        return;

    blog(LOG_INFO, "Migrating legacy OBS config: %s -> %s", source.get(), destination);
    try {
        CopyConfigTree(source.get(), destination);
        blog(LOG_INFO, "Legacy OBS config migration finished");
    } catch (const fs::filesystem_error &error) {
        // What was copied stays; start-up goes on with it.
        blog(LOG_WARNING, "Legacy OBS config migration failed: %s", error.what());
    }
}
