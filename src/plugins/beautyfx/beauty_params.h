#pragma once

// The beauty filter's effect parameters: read from the filter's settings and
// turned into the effect handle's composer nodes and intensities.

#include "IEffectHandle.h"

#include <obs-data.h>

#include <cstdint>
#include <string>

struct beauty_params
{
    bool smooth_enable = false;
    float smooth_value = 0.f;
    bool whiten_enable = false;
    int32_t whiten_type = 0;
    float whiten_value = 0.f;
    bool sharpen_enable = false;
    float sharpen_value = 0.f;
    bool clarity_enable = false;
    float clarity_value = 0.f;
    bool slim_face_enable = false;
    int32_t slim_face_type = 0;
    float slim_face_value = 0.f;
    bool big_eye_enable = false;
    float big_eye_value = 0.f;
};

// The fourteen effect keys of the settings; the strengths are whole numbers
// there and become floats here.
void read_beauty_params(obs_data_t *settings, beauty_params *params);

// Hands the active effects to the handle: the node list with one tag per
// node (also when empty), then the intensities, each strength / 100 and not
// clamped.
void apply_beauty_params(BYTED_EFFECT::IEffectHandle *handle, const beauty_params &params,
                         const std::string &resource_root);
