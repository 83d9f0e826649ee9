// The engine's module interface of beautyfx and the module's configuration
// folder. The module exports the eight interface functions, the effect
// manager's two entry points and the interface classes' special members,
// and nothing else.

#include "beauty_filter.h"
#include "beauty_sdk_log.h"

#include <obs-module.h>
#include <util/base.h>

namespace {

constexpr const char *kPluginVersion = "1.0.0";

} // namespace

// The module handle, version and text lookup: obs_module_interface.cpp.

char *beautyfx_module_config_path(const char *file)
{
    return obs_current_module() ? obs_module_config_path(file) : nullptr;
}

const char *obs_module_description(void)
{
    return "火山引擎智能美化特效滤镜 (Volcengine Effect SDK Filter)";
}

bool obs_module_load(void)
{
    obs_register_source(&beauty_filter_info());
    blog(LOG_INFO, "[beautyfx] 插件加载成功 v%s", kPluginVersion);
    return true;
}

void obs_module_unload(void)
{
    blog(LOG_INFO, "[beautyfx] 插件已卸载");
}
