#pragma once

// The beauty filter: one engine video filter per instance that renders its
// input into a texture, hands it to the effect SDK through a pair of shared
// textures and draws the processed frame back. While the SDK is not ready
// the input passes through unchanged.

#include "IEffectManager.h"
#include "beauty_params.h"

#include <obs-module.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

inline constexpr const char *kBeautyFilterId = "volcengine_beauty_filter";
inline constexpr uint64_t kBeautyRetryIntervalNs = 30000000000ull;
inline constexpr int kBeautyRetryIntervalSeconds = 30;
inline constexpr int64_t kBeautyStallWarningMs = 100;
inline constexpr int kBeautyDefaultInitWidth = 1920;
inline constexpr int kBeautyDefaultInitHeight = 1080;

// The engine-side copier of the shared textures: frames go from the
// engine's texture through a BGRA stage surface into a staging image, and
// from a staging image into the engine's texture. Graphics context only.
class ObsFrameCopier : public BYTED_EFFECT::HostFrameCopier
{
public:
    ObsFrameCopier() = default;
    // Destroys the stage surface inside the graphics context.
    ~ObsFrameCopier() override;

    ObsFrameCopier(const ObsFrameCopier &) = delete;
    ObsFrameCopier &operator=(const ObsFrameCopier &) = delete;

    // A stage surface of the frame size, replacing the previous one.
    void resize(uint32_t width, uint32_t height);
    // The whole texture into the image; both must have the stage's size
    // (the stage is re-made for another size). False when nothing was copied.
    bool copyIn(gs_texture_t *source, BYTED_EFFECT::BEStagingImage &image);
    // The whole image into a dynamic texture of its size.
    bool copyOut(const BYTED_EFFECT::BEStagingImage &image, gs_texture_t *target);

private:
    gs_stagesurf_t *m_stage = nullptr;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

struct beauty_filter_context
{
    obs_source_t *source = nullptr;
    gs_texrender_t *texrender = nullptr;
    gs_texture_t *output_texture = nullptr;
    // Written on the graphics thread, read by the initialisation worker.
    std::atomic<uint32_t> output_width{0};
    std::atomic<uint32_t> output_height{0};
    BYTED_EFFECT::IEffectHandle *handle = nullptr;

    std::mutex params_mutex;
    beauty_params params;
    bool params_dirty = false;
    bool init_requested = false;

    std::string resource_root;
    std::string model_path;

    std::atomic<bool> output_valid{false};
    std::thread init_thread;
    std::atomic<bool> init_in_progress{false};
    std::atomic<bool> sdk_ready{false};
    std::atomic<bool> init_failed{false};
    std::atomic<int64_t> init_failed_at_ns{0};

    // The engine's graphics device and the copier that stands for its
    // immediate context.
    std::shared_ptr<BYTED_EFFECT::HostGraphicsDevice> d3d_device;
    std::shared_ptr<ObsFrameCopier> d3d_context;
    std::unique_ptr<BYTED_EFFECT::BED3D11Texture> shared_input;
    std::unique_ptr<BYTED_EFFECT::BED3D11Texture> shared_output;
};

// The engine clock of the retry gate.
uint64_t beauty_engine_clock_ns();

// Whether this frame goes on to start an initialisation: when the creation
// asked for one, or when the latest one failed at least 30 s before `now_ns`
// and none runs (logging the retry and clearing the failure).
bool beauty_retry_gate(beauty_filter_context *context, bool requested, uint64_t now_ns);

// The filter's engine callbacks and steps.
const char *beauty_filter_get_name(void *type_data);
void *beauty_filter_create(obs_data_t *settings, obs_source_t *source);
void beauty_filter_destroy(void *data);
void beauty_filter_get_defaults(obs_data_t *settings);
obs_properties_t *beauty_filter_get_properties(void *data);
void beauty_filter_update(void *data, obs_data_t *settings);
void beauty_filter_video_render(void *data, gs_effect_t *effect);

// Holds the engine's device (its EGL context, with the current display) and
// a copier for it. Inside the graphics context.
void adopt_engine_device(beauty_filter_context *context, void *egl_context);

void recreate_output_texture(beauty_filter_context *context, uint32_t width, uint32_t height);
void create_shared_textures(beauty_filter_context *context, uint32_t width, uint32_t height);
bool recreate_sdk_handle(beauty_filter_context *context);
void sdk_init_worker(beauty_filter_context *context, std::string model_path);

// The effect manager all filters of the process share.
BYTED_EFFECT::IEffectManager *acquire_effect_manager();
void release_effect_manager();
BYTED_EFFECT::IEffectManager *shared_effect_manager();

// The filter type record, built once when the module is loaded into memory.
const obs_source_info &beauty_filter_info();
