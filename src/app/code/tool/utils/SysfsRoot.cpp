/*
 * Holds the sysfs root in one string behind one mutex: root() copies it out under the lock and
 * setRoot() replaces it under the same lock, so a caller on any thread never reads a half-written
 * value.
 */
#include "app/code/tool/utils/SysfsRoot.h"

#include <mutex>

namespace {
// Function-local statics are built on first use, so a call made during another file's static
// initialization still finds the mutex and the default root.
std::mutex &rootMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string &rootValue()
{
    static std::string value = "/sys";
    return value;
}
} // namespace

namespace vx::sysfs {
std::string root()
{
    std::lock_guard<std::mutex> lock(rootMutex());
    return rootValue();
}

void setRoot(std::string root)
{
    std::lock_guard<std::mutex> lock(rootMutex());
    rootValue() = root.empty() ? std::string("/sys") : std::move(root);
}
} // namespace vx::sysfs
