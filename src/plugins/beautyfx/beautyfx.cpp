// The engine's module interface of beautyfx, and the module's text and
// configuration folder. The module exports these eight functions, the
// effect manager's two entry points and the interface classes' special
// members, and nothing else.

#include "beauty_filter.h"
#include "beauty_sdk_log.h"

#include <obs-module.h>
#include <util/base.h>
#include <util/text-lookup.h>

namespace {

obs_module_t *g_module = nullptr;
lookup_t *g_lookup = nullptr;

// The engine module interface version the module is written against.
constexpr uint32_t kModuleApiMajor = 31;
constexpr uint32_t kModuleApiMinor = 1;
constexpr uint32_t kModuleApiPatch = 2;

constexpr const char *kPluginVersion = "1.0.0";

} // namespace

obs_module_t *obs_current_module(void)
{
    return g_module;
}

const char *beauty_module_text(const char *key)
{
    const char *text = key;
    if (g_lookup)
        text_lookup_getstr(g_lookup, key, &text);
    return text;
}

const char *obs_module_text(const char *key)
{
    return beauty_module_text(key);
}

char *beautyfx_module_config_path(const char *file)
{
    return g_module ? obs_module_config_path(file) : nullptr;
}

MODULE_EXPORT void obs_module_set_pointer(obs_module_t *module);
void obs_module_set_pointer(obs_module_t *module)
{
    g_module = module;
}

MODULE_EXPORT uint32_t obs_module_ver(void);
uint32_t obs_module_ver(void)
{
    return (kModuleApiMajor << 24) | (kModuleApiMinor << 16) | kModuleApiPatch;
}

void obs_module_set_locale(const char *locale)
{
    if (g_lookup)
        text_lookup_destroy(g_lookup);
    g_lookup = obs_module_load_locale(obs_current_module(), "en-US", locale);
}

void obs_module_free_locale(void)
{
    text_lookup_destroy(g_lookup);
    g_lookup = nullptr;
}

bool obs_module_get_string(const char *lookup_string, const char **translated_string)
{
    return text_lookup_getstr(g_lookup, lookup_string, translated_string);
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
