// The beauty filter's type, settings and properties, its creation and
// destruction, and the effect manager its instances share.

#include "BEGLFunctions.h"

#include "EffectManager.h"
#include "beauty_filter.h"
#include "beauty_sdk_log.h"

#include <bef_effect_ai_api.h>
#include <util/base.h>
#include <util/bmem.h>

#include <filesystem>
#include <initializer_list>
#include <utility>

namespace {

// --- the shared effect manager

std::mutex g_managerMutex;
// One manager shared by all filter instances. It exists exactly while g_managerUsers is above
// zero, and both are guarded by g_managerMutex.
BYTED_EFFECT::IEffectManager *g_manager = nullptr;
// Each acquire_effect_manager adds one, and each release_effect_manager takes one away.
int g_managerUsers = 0;

// --- settings

struct ListEntry
{
    // label is a locale key, translated through obs_module_text when the list is built.
    const char *label;
    long long value;
};

void addCheckBox(obs_properties_t *props, const char *key, const char *label)
{
    obs_properties_add_bool(props, key, obs_module_text(label));
}

void addSlider(obs_properties_t *props, const char *key, const char *label)
{
    // Every slider runs from 0 to 100 in steps of 1.
    obs_properties_add_int_slider(props, key, obs_module_text(label), 0, 100, 1);
}

void addList(obs_properties_t *props, const char *key, const char *label, std::initializer_list<ListEntry> entries)
{
    // Integer-valued lists: the setting stores value, and the user sees the translated label.
    obs_property_t *list =
        obs_properties_add_list(props, key, obs_module_text(label), OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    for (const ListEntry &entry : entries)
        obs_property_list_add_int(list, obs_module_text(entry.label), entry.value);
}

// Does nothing if the context already has a device.
void acquire_obs_device(beauty_filter_context *context)
{
    if (context->d3d_device)
        return;
    obs_enter_graphics();
    void *device = gs_get_device_obj();
    // Adopted while the graphics context is entered, so eglGetCurrentDisplay in
    // adopt_engine_device sees the engine's context current on this thread.
    if (device)
        adopt_engine_device(context, device);
    obs_leave_graphics();
    if (device) {
        blog(LOG_INFO, "[volcengine-beauty] [Linux] OBS GL device acquired at create: %p", device);
    } else {
        // d3d_device stays empty, so createEffectHandle later receives a null pointer.
        blog(LOG_WARNING, "[volcengine-beauty] [Linux] gs_get_device_obj() returned null at create; EGL will fall "
                          "back to the default adapter");
    }
}

void find_resource_folder(beauty_filter_context *context)
{
    // When this returns null, resource_root and model_path keep their earlier values.
    char *file = obs_module_file("resource");
    if (!file)
        return;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(file), error);
    // If the path cannot be made absolute, the path as given is used. A root of "/x/resource"
    // gives a model_path of "/x/resource/model".
    context->resource_root = error ? std::string(file) : absolute.string();
    context->model_path = context->resource_root + "/model";
    // On failure the error is set and cwd is an empty string, which is only logged.
    const std::string cwd = std::filesystem::current_path(error).string();
    // The code page is UTF-8 here, so both forms are the same text.
    blog(LOG_INFO, "[volcengine-beauty] CWD (string/ACP)          = %s", cwd.c_str());
    blog(LOG_INFO, "[volcengine-beauty] CWD (u8string/UTF-8)      = %s", cwd.c_str());
    blog(LOG_INFO, "[volcengine-beauty] obs_module_file(resource) = %s", file);
    blog(LOG_INFO, "[volcengine-beauty] resource_root (string/ACP)   = %s", context->resource_root.c_str());
    blog(LOG_INFO, "[volcengine-beauty] resource_root (u8string/UTF8)= %s", context->resource_root.c_str());
    // The string from obs_module_file is released here, after its last use in the log line above.
    bfree(file);
}

obs_source_info make_filter_info()
{
    // Value-initialised, so every callback not set below stays null.
    obs_source_info info = {};
    info.id = kBeautyFilterId;
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = beauty_filter_get_name;
    info.create = beauty_filter_create;
    info.destroy = beauty_filter_destroy;
    info.get_defaults = beauty_filter_get_defaults;
    info.get_properties = beauty_filter_get_properties;
    info.update = beauty_filter_update;
    info.video_render = beauty_filter_video_render;
    return info;
}

// Built once, during static initialisation; beauty_filter_info returns a reference to this object.
const obs_source_info g_filterInfo = make_filter_info();

} // namespace

void adopt_engine_device(beauty_filter_context *context, void *egl_context)
{
    // The display the engine's GL context runs on; the GL libraries are open
    // while a manager exists.
    using GetCurrentDisplay = EGLDisplay (*)();
    const auto getCurrentDisplay =
        reinterpret_cast<GetCurrentDisplay>(BYTED_EFFECT::eglLibraryLookup("eglGetCurrentDisplay"));
    auto host = std::make_shared<BYTED_EFFECT::HostGraphicsDevice>();
    host->context = egl_context;
    host->display = getCurrentDisplay ? getCurrentDisplay() : nullptr;
    // Replaces any device and copier the context held before.
    context->d3d_device = std::move(host);
    context->d3d_context = std::make_shared<ObsFrameCopier>();
}

const obs_source_info &beauty_filter_info()
{
    return g_filterInfo;
}

// --- the shared effect manager

BYTED_EFFECT::IEffectManager *acquire_effect_manager()
{
    std::lock_guard lock(g_managerMutex);
    // The first user creates and initialises the manager; every later one reuses it. Because this
    // runs under the mutex, two creates cannot both build one.
    if (g_managerUsers == 0) {
        auto *manager = new BYTED_EFFECT::EffectManager;
        manager->init();
        g_manager = manager;
        blog(LOG_INFO, "[volcengine-beauty] EffectManager created");
    }
    ++g_managerUsers;
    return g_manager;
}

void release_effect_manager()
{
    std::lock_guard lock(g_managerMutex);
    // A release with no matching acquire is ignored.
    if (g_managerUsers == 0)
        return;
    if (--g_managerUsers > 0)
        return;
    // Only the last user gets here. The SDK log callback is removed before the manager frees the
    // GL libraries.
    bef_effect_ai_remove_log_callback();
    g_manager->uninit();
    delete g_manager;
    g_manager = nullptr;
    blog(LOG_INFO, "[volcengine-beauty] EffectManager destroyed");
}

BYTED_EFFECT::IEffectManager *shared_effect_manager()
{
    std::lock_guard lock(g_managerMutex);
    // Null whenever no user holds the manager.
    return g_manager;
}

// --- callbacks

const char *beauty_filter_get_name(void *)
{
    return obs_module_text("VolcengineBeautyFilter");
}

void beauty_filter_get_defaults(obs_data_t *settings)
{
    obs_data_set_default_bool(settings, "smooth_enable", false);
    obs_data_set_default_int(settings, "smooth_value", 60);
    obs_data_set_default_bool(settings, "whiten_enable", false);
    obs_data_set_default_int(settings, "whiten_type", 0);
    obs_data_set_default_int(settings, "whiten_value", 30);
    obs_data_set_default_bool(settings, "sharpen_enable", false);
    obs_data_set_default_int(settings, "sharpen_value", 40);
    obs_data_set_default_bool(settings, "clarity_enable", false);
    obs_data_set_default_int(settings, "clarity_value", 20);
    obs_data_set_default_bool(settings, "slim_face_enable", false);
    obs_data_set_default_int(settings, "slim_face_type", 0);
    obs_data_set_default_int(settings, "slim_face_value", 30);
    obs_data_set_default_bool(settings, "big_eye_enable", false);
    obs_data_set_default_int(settings, "big_eye_value", 30);
    obs_data_set_default_bool(settings, "sdk_log_enable", false);
    obs_data_set_default_int(settings, "sdk_log_level", 5);
}

obs_properties_t *beauty_filter_get_properties(void *)
{
    obs_properties_t *props = obs_properties_create();
    addCheckBox(props, "smooth_enable", "SmoothEnable");
    addSlider(props, "smooth_value", "SmoothValue");
    addCheckBox(props, "whiten_enable", "WhitenEnable");
    addList(props, "whiten_type", "WhitenType",
            {{"WhitenNatural", 0}, {"WhitenFair", 1}, {"WhitenPink", 2}, {"WhitenRosy", 3}});
    addSlider(props, "whiten_value", "WhitenValue");
    addCheckBox(props, "sharpen_enable", "SharpenEnable");
    addSlider(props, "sharpen_value", "SharpenValue");
    addCheckBox(props, "clarity_enable", "ClarityEnable");
    addSlider(props, "clarity_value", "ClarityValue");
    addCheckBox(props, "slim_face_enable", "SlimFaceEnable");
    addList(props, "slim_face_type", "SlimFaceType",
            {{"SlimFaceNatural", 0}, {"SlimFaceGoddess", 1}, {"SlimFaceMale", 2}});
    addSlider(props, "slim_face_value", "SlimFaceValue");
    addCheckBox(props, "big_eye_enable", "BigEyeEnable");
    addSlider(props, "big_eye_value", "BigEyeValue");
    addCheckBox(props, "sdk_log_enable", "SdkLogEnable");
    addList(props, "sdk_log_level", "SdkLogLevel",
            {{"SdkLogVerbose", 2}, {"SdkLogDebug", 3}, {"SdkLogInfo", 4}, {"SdkLogWarn", 5}, {"SdkLogError", 6}});
    return props;
}

void beauty_filter_update(void *data, obs_data_t *settings)
{
    auto *context = static_cast<beauty_filter_context *>(data);
    // The consumer of params takes the same mutex; params_dirty tells it a fresh copy is waiting.
    std::lock_guard lock(context->params_mutex);
    read_beauty_params(settings, &context->params);
    context->params_dirty = true;
    // Runs inside the lock as well, so the log settings follow each update in the same order as
    // the parameters.
    configure_sdk_log(obs_data_get_bool(settings, "sdk_log_enable"), int(obs_data_get_int(settings, "sdk_log_level")));
}

void *beauty_filter_create(obs_data_t *settings, obs_source_t *source)
{
    auto *context = new beauty_filter_context;
    context->source = source;
    // Acquired first, so the failure path below must release it to keep the user count balanced.
    BYTED_EFFECT::IEffectManager *manager = acquire_effect_manager();
    acquire_obs_device(context);

    // Receives null when no engine device was adopted.
    context->handle = manager->createEffectHandle(context->d3d_device.get());
    if (!context->handle) {
        blog(LOG_ERROR, "[volcengine-beauty] Failed to create SDK handle");
        release_effect_manager();
        context->d3d_context.reset();
        context->d3d_device.reset();
        delete context;
        return nullptr;
    }

    find_resource_folder(context);
    {
        std::lock_guard lock(context->params_mutex);
        read_beauty_params(settings, &context->params);
        context->params_dirty = true;
    }
    // A handle without models until the first frame starts the real
    // initialisation with the model folder.
    context->handle->initialize("", kBeautyDefaultInitWidth, kBeautyDefaultInitHeight);
    {
        std::lock_guard lock(context->params_mutex);
        // Set only after the placeholder initialise has returned, under the same mutex as the
        // parameters.
        context->init_requested = true;
    }

    obs_enter_graphics();
    // A BGRA render target with no depth-stencil buffer, made while the graphics context is
    // entered.
    context->texrender = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
    obs_leave_graphics();

    // Besides copying the parameters again, this applies the SDK log settings, which the block
    // above does not.
    beauty_filter_update(context, settings);
    blog(LOG_INFO, "[volcengine-beauty] '%s' Filter created", obs_source_get_name(source));
    return context;
}

void beauty_filter_destroy(void *data)
{
    auto *context = static_cast<beauty_filter_context *>(data);
    // No initialisation may start from here on; a running one is waited for.
    context->init_in_progress = true;
    if (context->init_thread.joinable())
        context->init_thread.join();

    if (context->handle) {
        // Both shared textures are destroyed through the handle that made them, before the handle
        // itself goes.
        for (auto *shared : {&context->shared_input, &context->shared_output}) {
            if (*shared) {
                context->handle->destroyD3D11Texture(shared->get());
                shared->reset();
            }
        }
        // This context still counts as a user here, so the manager cannot be null yet.
        shared_effect_manager()->destroyEffectHandle(context->handle);
        context->handle = nullptr;
    }
    // Reset only after the handle is gone, because the handle keeps a raw pointer to this device.
    context->d3d_context.reset();
    context->d3d_device.reset();

    obs_enter_graphics();
    gs_texrender_destroy(context->texrender);
    gs_texture_destroy(context->output_texture);
    obs_leave_graphics();
    context->texrender = nullptr;
    context->output_texture = nullptr;

    // Released last, after the handle, since the manager must outlive every handle it made.
    release_effect_manager();
    // The source name is read before the context is deleted.
    blog(LOG_INFO, "[volcengine-beauty] '%s' Filter destroyed", obs_source_get_name(context->source));
    delete context;
}
