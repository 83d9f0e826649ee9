#pragma once

// Root of the sysfs tree every Linux layer of the program reads (USB devices,
// GPU adapters): "/sys", unless a test points it at a tree of its own.

#include <string>

namespace vx::sysfs {
std::string root();
// An empty root restores "/sys".
void setRoot(std::string root);
} // namespace vx::sysfs
