/*
 * Reads the filter's effect settings into a beauty_params and turns the active effects into
 * composer node paths under resource_root/ComposeMakeup/, with one tag per node. It then sets each
 * active effect's intensity on the handle. An effect counts only when it is enabled and its
 * strength is above 0. The node list is always set before any intensity.
 */
#include "beauty_params.h"

#include <vector>

namespace {

// A switch counts only with a strength above 0.
bool active(bool enabled, float value)
{
    return enabled && value > 0.f;
}

// Maps whiten_type to a node name: 1, 2 and 3 each pick their own node, and 0 or any other value
// falls back to the same name as kClearNode.
const char *whitenNode(int32_t type)
{
    switch (type) {
    case 1:
        return "beauty_IOS_lengbai_lite";
    case 2:
        return "beauty_IOS_fenbai_lite";
    case 3:
        return "beauty_IOS_rosy_lite";
    default:
        return "whiten_clear_IOS_lite";
    }
}

constexpr const char *kSmoothNode = "beauty_IOS_lite";
constexpr const char *kClearNode = "whiten_clear_IOS_lite";
constexpr const char *kSharpenNode = "sharpen_IOS_lite";
constexpr const char *kReshapeNode = "reshape_v8_lite";

} // namespace

void read_beauty_params(obs_data_t *settings, beauty_params *params)
{
    // Strengths are stored as integers in the settings and read here as floats, so 50 becomes
    // 50.f.
    const auto value = [settings](const char *key) { return float(obs_data_get_int(settings, key)); };
    params->smooth_enable = obs_data_get_bool(settings, "smooth_enable");
    params->smooth_value = value("smooth_value");
    params->whiten_enable = obs_data_get_bool(settings, "whiten_enable");
    params->whiten_type = int32_t(obs_data_get_int(settings, "whiten_type"));
    params->whiten_value = value("whiten_value");
    params->sharpen_enable = obs_data_get_bool(settings, "sharpen_enable");
    params->sharpen_value = value("sharpen_value");
    params->clarity_enable = obs_data_get_bool(settings, "clarity_enable");
    params->clarity_value = value("clarity_value");
    params->slim_face_enable = obs_data_get_bool(settings, "slim_face_enable");
    params->slim_face_type = int32_t(obs_data_get_int(settings, "slim_face_type"));
    params->slim_face_value = value("slim_face_value");
    params->big_eye_enable = obs_data_get_bool(settings, "big_eye_enable");
    params->big_eye_value = value("big_eye_value");
}

void apply_beauty_params(BYTED_EFFECT::IEffectHandle *handle, const beauty_params &params,
                         const std::string &resource_root)
{
    if (!handle)
        return;
    const std::string composer = resource_root + "/ComposeMakeup/";
    const auto node = [&composer](const char *name) { return composer + name; };

    const bool smooth = active(params.smooth_enable, params.smooth_value);
    const bool whiten = active(params.whiten_enable, params.whiten_value);
    const bool sharpen = active(params.sharpen_enable, params.sharpen_value);
    const bool clarity = active(params.clarity_enable, params.clarity_value);
    const bool slim = active(params.slim_face_enable, params.slim_face_value);
    const bool bigEye = active(params.big_eye_enable, params.big_eye_value);
    // Slimming and big eyes share the reshape node, so either one puts it in the list.
    const bool reshape = slim || bigEye;
    // The face key is the nature key unless slimming is active with slim_face_type 1 or 2. With
    // only big eyes active, the nature key still tags the reshape node.
    const char *faceKey = "Face_ALL_nature";
    if (slim && params.slim_face_type == 1)
        faceKey = "Face_ALL_girl";
    else if (slim && params.slim_face_type == 2)
        faceKey = "Face_ALL_boy";
    const std::string whitenPath = node(whitenNode(params.whiten_type));

    std::vector<std::string> paths;
    std::vector<std::string> tags;
    const auto add = [&](std::string path, const char *tag) {
        paths.push_back(std::move(path));
        tags.emplace_back(tag);
    };
    if (smooth)
        add(node(kSmoothNode), "smooth");
    if (whiten)
        add(whitenPath, "whiten");
    // Natural whitening is the clarity node already.
    if (clarity && !(whiten && params.whiten_type == 0))
        add(node(kClearNode), "clear");
    if (sharpen)
        add(node(kSharpenNode), "sharp");
    // Reshaping always brings the smooth node into the list. When smoothing itself is off, that
    // node's intensity is set to 0 below.
    if (reshape) {
        if (!smooth)
            add(node(kSmoothNode), "smooth");
        add(node(kReshapeNode), faceKey);
    }
    // For example, smooth 40 with big eye 30 gives the paths [smooth, reshape] with the tags
    // [smooth, Face_ALL_nature]. The intensities are then 0.4 for smooth and 0.3 for
    // Internal_Deform_Eye.
    handle->setComposerNodes(paths, tags);

    // Each strength is divided by 100 with no clamping, so 80 becomes 0.8 and 150 becomes 1.5.
    if (smooth)
        handle->updateComposerNode(node(kSmoothNode).c_str(), "smooth", params.smooth_value / 100.f);
    else if (reshape)
        handle->updateComposerNode(node(kSmoothNode).c_str(), "smooth", 0.f);
    if (whiten)
        handle->updateComposerNode(whitenPath.c_str(), "whiten", params.whiten_value / 100.f);
    if (clarity)
        handle->updateComposerNode(node(kClearNode).c_str(), "clear", params.clarity_value / 100.f);
    if (sharpen)
        handle->updateComposerNode(node(kSharpenNode).c_str(), "sharp", params.sharpen_value / 100.f);
    if (slim)
        handle->updateComposerNode(node(kReshapeNode).c_str(), faceKey, params.slim_face_value / 100.f);
    if (bigEye)
        handle->updateComposerNode(node(kReshapeNode).c_str(), "Internal_Deform_Eye", params.big_eye_value / 100.f);
}
