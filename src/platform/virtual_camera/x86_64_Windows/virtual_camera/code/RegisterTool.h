#pragma once

// The registration of the virtual camera: the COM server keys of its class
// in the machine-wide registry and its entry in the video-capture category
// through the filter mapper. Each function reports a plain success flag and
// logs its own failures.

#include "dshow/winreg.h"

#include <string>

namespace vx {

bool RegisterVirtualCameraServer();
bool WriteServerKeys(HKEY root);
bool UnregisterVirtualCameraServer();
void RemoveUserClassesLeftover();
// Need COM initialised on the calling thread.
bool RegisterVirtualCameraFilter();
bool UnregisterVirtualCameraFilter();
void LogRegistryError(const std::string &operation, LSTATUS error);

} // namespace vx
