// The engine's module interface of VXVideoInput. These eight functions are
// the library's only exports.

#include "vx_log.h"
#include "vx_video_input.h"

#include <obs-module.h>

namespace {

constexpr const char *kPluginVersion = "1.0.0";

} // namespace

// The module handle, version and text lookup: obs_module_interface.cpp.

const char *obs_module_description(void)
{
    return "TAVRO STUDIO video source";
}

bool obs_module_load(void)
{
    vx_video_input_register();
    vx_log(LOG_INFO, "VXVideoInput av plugin loaded successfully (version %s)", kPluginVersion);
    return true;
}

void obs_module_unload(void)
{
    vx_log(LOG_INFO, "VXVideoInput plugin unloaded");
}
