#pragma once

// The input source type into which the program pushes decoded camera frames.
// It has no drawing code, properties or settings: declared asynchronous, the
// engine keeps the newest pushed frame, converts it to the canvas and draws
// it wherever the source is placed.

#include <obs-module.h>

#define VX_VIDEO_INPUT_ID "vx_video_input"

struct vx_video_input_data
{
    obs_source_t *source;
};

const char *vx_video_input_get_name(void *type_data);
void *vx_video_input_create(obs_data_t *settings, obs_source_t *source);
void vx_video_input_destroy(void *data);

// Registers the source type with the engine; called once from obs_module_load.
void vx_video_input_register(void);
