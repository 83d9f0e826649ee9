#pragma once

// The beauty effect SDK as the plug-in calls it: one instance per handle,
// configured with composer nodes (resource folders) and their intensities,
// processing one GLES texture into another on the caller's current context.
// Every function that returns a result gives 0 on success and a negative
// value on failure. README.md in this folder describes what this build does.

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define BEF_API __attribute__((visibility("default")))
#else
#define BEF_API
#endif

typedef struct bef_effect_instance *bef_effect_handle_t;
typedef int bef_effect_result_t;

// Symbol name in, address out (null when there is no such symbol).
typedef void *(*bef_effect_ai_symbol_lookup)(const char *name);
// Receives every log line at or above the level set with
// bef_effect_ai_set_log_level; the result is not examined.
typedef int (*bef_effect_ai_log_callback)(int level, const char *message);

enum {
    BEF_RESULT_SUC = 0,
    BEF_RESULT_FAIL = -1,
    BEF_RESULT_INVALID_HANDLE = -2,
    BEF_RESULT_INVALID_ARGUMENT = -3,
    BEF_RESULT_NOT_INITIALISED = -4,
    BEF_RESULT_NO_GL = -5,
    BEF_RESULT_NO_CONTEXT = -6,
    BEF_RESULT_RESOURCE_MISSING = -7,
    BEF_RESULT_UNKNOWN_NODE = -8,
};

// Log levels.
enum {
    BEF_LOG_VERBOSE = 2,
    BEF_LOG_DEBUG = 3,
    BEF_LOG_INFO = 4,
    BEF_LOG_WARN = 5,
    BEF_LOG_ERROR = 6,
};

// The render API that bef_effect_ai_set_render_api accepts.
#define BEF_RENDER_API_GLES 1

// A picture handed to bef_effect_ai_set_render_cache_texture_with_buffer.
typedef struct bef_ai_render_cache_buffer {
    const unsigned char *pixels;
    int width;
    int height;
    int stride;
    int format;
    int reserved;
} bef_ai_render_cache_buffer;

// -- GL libraries (process-wide)
BEF_API bef_effect_result_t bef_effect_ai_load_egl_library_with_func(bef_effect_ai_symbol_lookup lookup);
BEF_API bef_effect_result_t bef_effect_ai_load_glesv2_library_with_func(bef_effect_ai_symbol_lookup lookup);

// -- logging (process-wide)
BEF_API bef_effect_result_t bef_effect_ai_set_log_level(int level);
BEF_API bef_effect_result_t bef_effect_ai_set_log_callback(bef_effect_ai_log_callback callback);
BEF_API bef_effect_result_t bef_effect_ai_remove_log_callback(void);

// -- instance
BEF_API bef_effect_result_t bef_effect_ai_create(bef_effect_handle_t *handle);
BEF_API void bef_effect_ai_destroy(bef_effect_handle_t handle);
BEF_API bef_effect_result_t bef_effect_ai_set_render_api(bef_effect_handle_t handle, int api);
BEF_API bef_effect_result_t bef_effect_ai_init(bef_effect_handle_t handle, int width, int height,
                                               const char *model_dir, const char *device_name);
BEF_API bef_effect_result_t bef_effect_ai_composer_set_mode(bef_effect_handle_t handle, int mode, int order_type);
BEF_API bef_effect_result_t bef_effect_ai_set_width_height(bef_effect_handle_t handle, int width, int height);

// -- per frame (on a thread with a GLES context current)
BEF_API bef_effect_result_t bef_effect_ai_algorithm_texture(bef_effect_handle_t handle, unsigned int texture,
                                                            double timestamp);
BEF_API bef_effect_result_t bef_effect_ai_process_texture(bef_effect_handle_t handle, unsigned int input_texture,
                                                          unsigned int output_texture, double timestamp);
BEF_API bef_effect_result_t bef_effect_ai_load_resource_with_timeout(bef_effect_handle_t handle, int timeout_ms);

// -- composer nodes: folders holding a node's resources
BEF_API bef_effect_result_t bef_effect_ai_composer_set_nodes(bef_effect_handle_t handle, const char **paths,
                                                             int count);
BEF_API bef_effect_result_t bef_effect_ai_composer_set_nodes_with_tags(bef_effect_handle_t handle,
                                                                       const char **paths, const char **tags,
                                                                       int count);
BEF_API bef_effect_result_t bef_effect_ai_composer_append_nodes(bef_effect_handle_t handle, const char **paths,
                                                                int count);
BEF_API bef_effect_result_t bef_effect_ai_composer_append_nodes_with_tags(bef_effect_handle_t handle,
                                                                          const char **paths, const char **tags,
                                                                          int count);
BEF_API bef_effect_result_t bef_effect_ai_composer_remove_nodes(bef_effect_handle_t handle, const char **paths,
                                                                int count);
BEF_API bef_effect_result_t bef_effect_ai_composer_update_node(bef_effect_handle_t handle, const char *path,
                                                               const char *key, float value);

// -- other settings
BEF_API bef_effect_result_t bef_effect_ai_set_color_filter_v2(bef_effect_handle_t handle, const char *path);
BEF_API bef_effect_result_t bef_effect_ai_set_intensity(bef_effect_handle_t handle, int type, float value);
BEF_API bef_effect_result_t bef_effect_ai_set_effect(bef_effect_handle_t handle, const char *path);
BEF_API bef_effect_result_t bef_effect_ai_set_render_cache_texture(bef_effect_handle_t handle, const char *key,
                                                                   const char *path);
BEF_API bef_effect_result_t bef_effect_ai_set_render_cache_texture_with_buffer(
    bef_effect_handle_t handle, const char *key, const bef_ai_render_cache_buffer *buffer);

// -- input events
BEF_API bef_effect_result_t bef_effect_ai_process_touch(bef_effect_handle_t handle, int event, float x, float y,
                                                        float force, float major_radius, int pointer_id,
                                                        int pointer_count);
BEF_API bef_effect_result_t bef_effect_ai_process_gesture(bef_effect_handle_t handle, int gesture, float x,
                                                          float y, float dx, float dy, float factor);

#ifdef __cplusplus
}
#endif
