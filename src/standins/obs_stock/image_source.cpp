// "image_source": a still or animated picture from a file, decoded by the
// engine's image-file functions. Settings: "file" (path) and "unload" (free
// the picture while the source is hidden).

#include "obs_stock.h"

#include <graphics/image-file.h>
#include <obs-module.h>

#include <string>

namespace {

struct ImageSource
{
    obs_source_t *source = nullptr;
    std::string file;
    bool unloadWhenHidden = false;
    bool showing = false;
    // Read and written inside the graphics context only.
    gs_image_file_t image = {};
};

void freeImage(ImageSource *context)
{
    obs_enter_graphics();
    gs_image_file_free(&context->image);
    obs_leave_graphics();
}

void loadImage(ImageSource *context)
{
    // Decoded outside the graphics context, swapped in inside it.
    gs_image_file_t decoded = {};
    if (!context->file.empty()) {
        gs_image_file_init(&decoded, context->file.c_str());
        if (!decoded.loaded)
            blog(LOG_WARNING, "[image_source] Cannot read picture '%s'", context->file.c_str());
    }
    obs_enter_graphics();
    gs_image_file_init_texture(&decoded);
    gs_image_file_free(&context->image);
    context->image = decoded;
    obs_leave_graphics();
}

const char *imageName(void *)
{
    return "Image";
}

void imageUpdate(void *data, obs_data_t *settings)
{
    auto *context = static_cast<ImageSource *>(data);
    context->file = obs_data_get_string(settings, "file");
    context->unloadWhenHidden = obs_data_get_bool(settings, "unload");
    if (context->unloadWhenHidden && !context->showing)
        freeImage(context);
    else
        loadImage(context);
}

void *imageCreate(obs_data_t *settings, obs_source_t *source)
{
    auto *context = new ImageSource;
    context->source = source;
    imageUpdate(context, settings);
    return context;
}

void imageDestroy(void *data)
{
    auto *context = static_cast<ImageSource *>(data);
    freeImage(context);
    delete context;
}

void imageDefaults(obs_data_t *settings)
{
    obs_data_set_default_bool(settings, "unload", false);
}

void imageShow(void *data)
{
    auto *context = static_cast<ImageSource *>(data);
    context->showing = true;
    if (context->unloadWhenHidden)
        loadImage(context);
}

void imageHide(void *data)
{
    auto *context = static_cast<ImageSource *>(data);
    context->showing = false;
    if (context->unloadWhenHidden)
        freeImage(context);
}

uint32_t imageWidth(void *data)
{
    return static_cast<ImageSource *>(data)->image.cx;
}

uint32_t imageHeight(void *data)
{
    return static_cast<ImageSource *>(data)->image.cy;
}

void imageTick(void *data, float seconds)
{
    auto *context = static_cast<ImageSource *>(data);
    obs_enter_graphics();
    if (context->image.loaded && context->image.is_animated_gif
        && gs_image_file_tick(&context->image, uint64_t(double(seconds) * 1e9))) {
        gs_image_file_update_texture(&context->image);
    }
    obs_leave_graphics();
}

void imageRender(void *data, gs_effect_t *effect)
{
    auto *context = static_cast<ImageSource *>(data);
    gs_texture_t *texture = context->image.texture;
    if (!texture)
        return;
    gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
    gs_draw_sprite(texture, 0, context->image.cx, context->image.cy);
}

} // namespace

void registerImageSource()
{
    obs_source_info info = {};
    info.id = "image_source";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = imageName;
    info.create = imageCreate;
    info.destroy = imageDestroy;
    info.update = imageUpdate;
    info.get_defaults = imageDefaults;
    info.show = imageShow;
    info.hide = imageHide;
    info.get_width = imageWidth;
    info.get_height = imageHeight;
    info.video_tick = imageTick;
    info.video_render = imageRender;
    obs_register_source(&info);
}
