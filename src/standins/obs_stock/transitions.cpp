// "fade_transition" (a cross-fade) and "cut_transition" (the new picture at
// once). Neither has properties, so the program creates both as default
// transitions. Audio crosses over with the picture.

#include "obs_stock.h"

#include <obs-module.h>

namespace {

struct Fade
{
    obs_source_t *source = nullptr;
    gs_effect_t *effect = nullptr;
    gs_eparam_t *textureA = nullptr;
    gs_eparam_t *textureB = nullptr;
    gs_eparam_t *fadeValue = nullptr;
};

float mixOld(void *, float t)
{
    return 1.0f - t;
}

float mixNew(void *, float t)
{
    return t;
}

template <typename Context>
bool transitionAudioRender(void *data, uint64_t *timestamp, obs_source_audio_mix *audio,
                           uint32_t mixers, size_t channels, size_t sampleRate)
{
    return obs_transition_audio_render(static_cast<Context *>(data)->source, timestamp, audio,
                                       mixers, channels, sampleRate, mixOld, mixNew);
}

// --- fade ---------------------------------------------------------------------

const char *fadeName(void *)
{
    return "Fade";
}

void *fadeCreate(obs_data_t *, obs_source_t *source)
{
    char *file = obs_module_file("fade_transition.effect");
    if (!file) {
        blog(LOG_ERROR, "[fade_transition] fade_transition.effect not found");
        return nullptr;
    }
    obs_enter_graphics();
    gs_effect_t *effect = gs_effect_create_from_file(file, nullptr);
    obs_leave_graphics();
    bfree(file);
    if (!effect) {
        blog(LOG_ERROR, "[fade_transition] Cannot compile fade_transition.effect");
        return nullptr;
    }
    auto *fade = new Fade;
    fade->source = source;
    fade->effect = effect;
    fade->textureA = gs_effect_get_param_by_name(effect, "tex_a");
    fade->textureB = gs_effect_get_param_by_name(effect, "tex_b");
    fade->fadeValue = gs_effect_get_param_by_name(effect, "fade_val");
    return fade;
}

void fadeDestroy(void *data)
{
    auto *fade = static_cast<Fade *>(data);
    obs_enter_graphics();
    gs_effect_destroy(fade->effect);
    obs_leave_graphics();
    delete fade;
}

void fadeDraw(void *data, gs_texture_t *a, gs_texture_t *b, float t, uint32_t cx, uint32_t cy)
{
    auto *fade = static_cast<Fade *>(data);
    gs_effect_set_texture(fade->textureA, a);
    gs_effect_set_texture(fade->textureB, b);
    gs_effect_set_float(fade->fadeValue, t);
    while (gs_effect_loop(fade->effect, "Fade"))
        gs_draw_sprite(nullptr, 0, cx, cy);
}

void fadeRender(void *data, gs_effect_t *)
{
    obs_transition_video_render(static_cast<Fade *>(data)->source, fadeDraw);
}

// --- cut ----------------------------------------------------------------------

struct Cut
{
    obs_source_t *source = nullptr;
};

const char *cutName(void *)
{
    return "Cut";
}

void *cutCreate(obs_data_t *, obs_source_t *source)
{
    return new Cut{source};
}

void cutDestroy(void *data)
{
    delete static_cast<Cut *>(data);
}

void cutDraw(void *, gs_texture_t *, gs_texture_t *b, float, uint32_t cx, uint32_t cy)
{
    gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), b);
    while (gs_effect_loop(effect, "Draw"))
        gs_draw_sprite(b, 0, cx, cy);
}

void cutRender(void *data, gs_effect_t *)
{
    obs_transition_video_render(static_cast<Cut *>(data)->source, cutDraw);
}

obs_source_info transitionInfo(const char *id)
{
    obs_source_info info = {};
    info.id = id;
    info.type = OBS_SOURCE_TYPE_TRANSITION;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_COMPOSITE;
    return info;
}

} // namespace

void registerTransitions()
{
    obs_source_info fade = transitionInfo("fade_transition");
    fade.get_name = fadeName;
    fade.create = fadeCreate;
    fade.destroy = fadeDestroy;
    fade.video_render = fadeRender;
    fade.audio_render = transitionAudioRender<Fade>;
    obs_register_source(&fade);

    obs_source_info cut = transitionInfo("cut_transition");
    cut.get_name = cutName;
    cut.create = cutCreate;
    cut.destroy = cutDestroy;
    cut.video_render = cutRender;
    cut.audio_render = transitionAudioRender<Cut>;
    obs_register_source(&cut);
}
