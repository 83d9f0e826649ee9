// The engine's module interface of VXVideoInput. These eight functions are
// the library's only exports.

#include "vx_log.h"
#include "vx_video_input.h"

#include <obs-module.h>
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
