// The part of the engine's module interface that every module of ours has
// in common: its module handle, the interface version it is written
// against, and its text lookup. Compiled into each module, so each has its
// own handle and lookup.

#include <obs-module.h>
#include <util/text-lookup.h>

namespace {

obs_module_t *g_module = nullptr;
lookup_t *g_lookup = nullptr;

// The engine module interface version the modules are written against.
constexpr uint32_t kModuleApiMajor = 31;
constexpr uint32_t kModuleApiMinor = 1;
constexpr uint32_t kModuleApiPatch = 2;

} // namespace

obs_module_t *obs_current_module(void)
{
    return g_module;
}

// A key the lookup lacks stands for itself.
const char *obs_module_text(const char *key)
{
    const char *text = key;
    if (g_lookup)
        text_lookup_getstr(g_lookup, key, &text);
    return text;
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
    if (g_lookup)
        text_lookup_destroy(g_lookup);
    g_lookup = nullptr;
}

bool obs_module_get_string(const char *lookup_string, const char **translated_string)
{
    return g_lookup && text_lookup_getstr(g_lookup, lookup_string, translated_string);
}
