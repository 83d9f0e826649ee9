#include "vx_video_input.h"

#include <util/bmem.h>

const char *vx_video_input_get_name(void *)
{
    // A constant in every language: the module ships no locale files.
    return "TavroVideoInput";
}

void *vx_video_input_create(obs_data_t *, obs_source_t *source)
{
    auto *data = static_cast<vx_video_input_data *>(bzalloc(sizeof(vx_video_input_data)));
    data->source = source;
    return data;
}

void vx_video_input_destroy(void *data)
{
    bfree(data);
}

void vx_video_input_register(void)
{
    obs_source_info info = {};
    info.id = VX_VIDEO_INPUT_ID;
    info.type = OBS_SOURCE_TYPE_INPUT;
    // Asynchronous video is what makes the engine accept, convert and draw
    // pushed frames; do-not-duplicate keeps copied scenes on the one camera
    // source.
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_AUDIO | OBS_SOURCE_ASYNC
                        | OBS_SOURCE_DO_NOT_DUPLICATE;
    info.get_name = vx_video_input_get_name;
    info.create = vx_video_input_create;
    info.destroy = vx_video_input_destroy;
    obs_register_source(&info);
}
