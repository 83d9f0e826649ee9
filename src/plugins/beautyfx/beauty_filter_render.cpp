// The beauty filter's per-frame path and the background initialisation of
// its SDK handle.
//
// The engine renders with a GL context of its own, so frames reach the
// effect handle through system memory: the input texture is staged and
// mapped into the shared input's staging image, the handle processes the
// pair on its GL thread while this thread waits, and the shared output's
// image is written into the output texture.

#include "BEGLFunctions.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "beauty_filter.h"

#include <graphics/vec4.h>
#include <util/base.h>

#include <chrono>
#include <cstring>
#include <system_error>

namespace {

// Draws the texture as a sprite of the given size with the engine's opaque effect. It serves both
// the pass-through of the unprocessed input and the drawing of the processed output texture.
void draw_texture(gs_texture_t *texture, uint32_t width, uint32_t height)
{
    // The opaque effect forces alpha to 1, whatever the input carried.
    gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_OPAQUE);
    gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
    gs_effect_set_texture(image, texture);
    // gs_effect_loop steps through each pass of the Draw technique, and the sprite is drawn once
    // per pass.
    while (gs_effect_loop(effect, "Draw"))
        gs_draw_sprite(texture, 0, width, height);
}

// Releases both shared textures. Each is first given back to the handle when a handle exists, then
// its owning pointer is reset; without a handle the pointers are only reset. It runs before a new
// pair is made and before the handle is replaced, so the handle that made a pair is asked to
// destroy it.
void destroy_shared_textures(beauty_filter_context *context)
{
    for (auto *shared : {&context->shared_input, &context->shared_output}) {
        if (*shared) {
            if (context->handle)
                context->handle->destroyD3D11Texture(shared->get());
            shared->reset();
        }
    }
}

// The pair exists and has the size of the output texture.
bool shared_pair_current(beauty_filter_context *context)
{
    // Compares against output_width and output_height, which the init worker also reads. A missing
    // texture fails, and so does a 1280x720 pair while the output is 1920x1080.
    const auto fits = [context](BYTED_EFFECT::BED3D11Texture *texture) {
        return texture && uint32_t(texture->getWidth()) == context->output_width
               && uint32_t(texture->getHeight()) == context->output_height;
    };
    return fits(context->shared_input.get()) && fits(context->shared_output.get());
}

// Starts the worker unless one is already running or no resource root is set. The flags are set
// before the thread exists, so the render path passes frames through and the retry gate does not
// start a second worker. A finished earlier worker is joined first, because assigning to a
// joinable std::thread terminates the program.
void start_initialisation(beauty_filter_context *context)
{
    if (context->init_in_progress || context->resource_root.empty())
        return;
    context->init_in_progress = true;
    context->sdk_ready = false;
    context->output_valid = false;
    if (context->init_thread.joinable())
        context->init_thread.join();
    try {
        // The worker receives its own copy of the model path as a by-value argument.
        context->init_thread = std::thread(sdk_init_worker, context, context->model_path);
    } catch (const std::system_error &error) {
        // Counted as a failed initialisation, so the next attempt comes
        // after the retry interval.
        blog(LOG_ERROR, "[volcengine-beauty] Failed to start the SDK init thread: %s", error.what());
        context->sdk_ready = false;
        context->init_failed_at_ns = int64_t(beauty_engine_clock_ns());
        context->init_failed = true;
        context->init_in_progress = false;
    }
}

// Renders the filter's target into texrender; false when it cannot begin.
bool render_input(beauty_filter_context *context, obs_source_t *target, obs_source_t *parent, uint32_t width,
                  uint32_t height)
{
    // The target is asked for its colour space with sRGB preferred, and the texrender is then
    // begun in that space.
    const gs_color_space preferred[] = {GS_CS_SRGB};
    const gs_color_space space = obs_source_get_color_space(target, 1, preferred);
    const uint32_t flags = obs_source_get_output_flags(target);

    gs_texrender_reset(context->texrender);
    // The blend is set to ONE/ZERO so the target's pixels, alpha included, replace the cleared
    // texture rather than blend with it. The previous blend state is restored on both exits.
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
    if (!gs_texrender_begin_with_color_space(context->texrender, width, height, space)) {
        gs_blend_state_pop();
        return false;
    }
    vec4 clear;
    vec4_zero(&clear);
    // The texture is cleared to transparent black so that areas the target leaves undrawn hold
    // nothing from an earlier frame.
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    // This sets a pixel-unit projection whose top-left origin matches the texrender's width x
    // height.
    gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
    // The parent is drawn directly with the default render only when it is the target itself and
    // is neither custom-drawn nor async. Every other case goes through obs_source_video_render.
    if (target == parent && !(flags & OBS_SOURCE_CUSTOM_DRAW) && !(flags & OBS_SOURCE_ASYNC))
        obs_source_default_render(target);
    else
        obs_source_video_render(target);
    gs_texrender_end(context->texrender);
    gs_blend_state_pop();
    return true;
}

// The engine's GL context, taken from the graphics thread when creation
// found no device.
void acquire_device_from_texture(beauty_filter_context *context, gs_texture_t *input)
{
    // Acts only when no device is held yet and the input texture has a backing GL object. In that
    // case it takes the EGL context current on this thread as the engine's context.
    if (context->d3d_device || !gs_texture_get_obj(input))
        return;
    const EGLContext current = begl::eglGetCurrentContext();
    if (!current)
        return;
    adopt_engine_device(context, current);
    blog(LOG_INFO, "[volcengine-beauty] [Linux] GL device acquired from OBS texture");
}

// Performs one synchronous round trip. The input texture is staged into the shared input's image,
// setInput processes it into the shared output while this thread waits, and the output image is
// uploaded into output_texture. output_valid ends up false when either copy fails, so the final
// draw falls back to the input.
void process_frame(beauty_filter_context *context, gs_texture_t *input)
{
    const std::shared_ptr<BYTED_EFFECT::BEStagingImage> in = context->shared_input->getTexture();
    const std::shared_ptr<BYTED_EFFECT::BEStagingImage> out = context->shared_output->getTexture();
    // Missing staging images, or a copy that fails (for example a size mismatch between the input
    // and the image), skip processing for this frame.
    if (!in || !out || !context->d3d_context->copyIn(input, *in)) {
        context->output_valid = false;
        return;
    }
    // setInput is timed because it blocks this thread. A call longer than kBeautyStallWarningMs
    // (100 ms) logs a warning.
    const auto start = std::chrono::steady_clock::now();
    context->handle->setInput(context->shared_input.get(), context->shared_output.get());
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > kBeautyStallWarningMs)
        blog(LOG_WARNING, "[volcengine-beauty] setInput blocked for %lld ms (possible SDK stall)", elapsed);
    context->output_valid = context->d3d_context->copyOut(*out, context->output_texture);
}

} // namespace

// --- the engine-side copier

ObsFrameCopier::~ObsFrameCopier()
{
    // The destructor can run outside the graphics context, so it enters that context itself to
    // destroy the stage.
    if (m_stage) {
        obs_enter_graphics();
        gs_stagesurface_destroy(m_stage);
        obs_leave_graphics();
    }
}

// Keeps the existing stage when the size is unchanged and otherwise replaces it. A zero dimension
// leaves no stage and records 0x0. A size is recorded only when creation succeeded, so a failed
// creation is tried again on the next call.
void ObsFrameCopier::resize(uint32_t width, uint32_t height)
{
    if (m_stage && width == m_width && height == m_height)
        return;
    gs_stagesurface_destroy(m_stage);
    m_stage = width && height ? gs_stagesurface_create(width, height, GS_BGRA) : nullptr;
    m_width = m_stage ? width : 0;
    m_height = m_stage ? height : 0;
}

// The image's size governs the copy: the source must be exactly that size, and the stage is
// resized to match before staging.
bool ObsFrameCopier::copyIn(gs_texture_t *source, BYTED_EFFECT::BEStagingImage &image)
{
    if (!source || image.width <= 0 || image.height <= 0)
        return false;
    const uint32_t width = uint32_t(image.width);
    const uint32_t height = uint32_t(image.height);
    if (gs_texture_get_width(source) != width || gs_texture_get_height(source) != height)
        return false;
    resize(width, height);
    if (!m_stage)
        return false;
    gs_stage_texture(m_stage, source);
    uint8_t *data = nullptr;
    uint32_t linesize = 0;
    if (!gs_stagesurface_map(m_stage, &data, &linesize))
        return false;
    // Rows are copied one at a time because the mapped linesize can exceed width*4. With a width
    // of 1920, each row copies 7680 bytes from a linesize-spaced source row into a tightly packed
    // image.
    const size_t row = size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(image.pixels.data() + y * row, data + size_t(y) * linesize, row);
    gs_stagesurface_unmap(m_stage);
    return true;
}

// The target's size must equal the image's size. The upload uses a pitch of width*4, so the pixels
// are read as tightly packed rows.
bool ObsFrameCopier::copyOut(const BYTED_EFFECT::BEStagingImage &image, gs_texture_t *target)
{
    if (!target || image.width <= 0 || image.height <= 0 || gs_texture_get_width(target) != uint32_t(image.width)
        || gs_texture_get_height(target) != uint32_t(image.height))
        return false;
    gs_texture_set_image(target, image.pixels.data(), uint32_t(image.width) * 4, false);
    return true;
}

// --- textures and handle

void recreate_output_texture(beauty_filter_context *context, uint32_t width, uint32_t height)
{
    // Replaces the output texture and stores its size in the atomics the worker reads.
    // output_valid is cleared because the new texture holds no processed frame yet, and the
    // copier's stage is resized to the new size.
    gs_texture_destroy(context->output_texture);
    // Dynamic: the processed frame is written into it from memory.
    context->output_texture = gs_texture_create(width, height, GS_BGRA, 1, nullptr, GS_DYNAMIC);
    context->output_width = width;
    context->output_height = height;
    context->output_valid = false;
    if (context->d3d_context)
        context->d3d_context->resize(width, height);
}

void create_shared_textures(beauty_filter_context *context, uint32_t width, uint32_t height)
{
    if (!context->handle)
        return;
    destroy_shared_textures(context);
    if (!context->d3d_device || !context->d3d_context)
        return;
    context->shared_input =
        context->handle->createD3D11Texture(context->d3d_device, context->d3d_context, int(width), int(height));
    context->shared_output =
        context->handle->createD3D11Texture(context->d3d_device, context->d3d_context, int(width), int(height));
    if (context->shared_input && context->shared_output)
        blog(LOG_INFO, "[volcengine-beauty] [Linux] SDK GL shared textures created: %ux%u", width, height);
    else
        blog(LOG_ERROR, "[volcengine-beauty] [Linux] Failed to create SDK GL shared textures (%ux%u)", width, height);
}

// Runs on the init worker. It destroys the shared pair and any old handle, creates a new handle on
// the held device, and initialises it with the model at the current output size. A new pair is
// made only when initialisation succeeds and both a device and a size exist; otherwise the render
// path makes it later. It returns false when creation fails, the model path is empty, or
// initialize fails.
bool recreate_sdk_handle(beauty_filter_context *context)
{
    BYTED_EFFECT::IEffectManager *manager = shared_effect_manager();
    destroy_shared_textures(context);
    if (context->handle) {
        manager->destroyEffectHandle(context->handle);
        context->handle = nullptr;
    }
    context->handle = manager->createEffectHandle(context->d3d_device.get());
    if (!context->handle) {
        blog(LOG_ERROR, "[volcengine-beauty] Failed to recreate SDK handle");
        return false;
    }
    const uint32_t width = context->output_width;
    const uint32_t height = context->output_height;
    bool ok = false;
    if (!context->model_path.empty()) {
        // Until a frame has set a size, the handle is initialised at 1920x1080: an output of 0x0
        // gives 1920x1080, while 1280x720 stays 1280x720.
        const int initWidth = width ? int(width) : kBeautyDefaultInitWidth;
        const int initHeight = height ? int(height) : kBeautyDefaultInitHeight;
        ok = context->handle->initialize(context->model_path.c_str(), initWidth, initHeight);
        blog(LOG_INFO, "[volcengine-beauty] SDK handle reinitialized at %dx%d, init_ok=%d", initWidth, initHeight,
             int(ok));
    }
    context->output_valid = false;
    if (ok && context->d3d_device && width && height)
        create_shared_textures(context, width, height);
    return ok;
}

// Body of the init thread. On success it clears the failure, marks the SDK ready, and sets
// params_dirty under the mutex so the render path applies the current parameters to the new
// handle. On failure it records the failure time for the retry gate. init_in_progress is cleared
// last, so the outcome flags are set before the render path uses the handle again.
void sdk_init_worker(beauty_filter_context *context, std::string model_path)
{
    setCurrentThreadName("[BEAUTY][sdk init]");
    if (recreate_sdk_handle(context)) {
        blog(LOG_INFO, "[volcengine-beauty] SDK init done, model_path=%s", model_path.c_str());
        context->init_failed = false;
        context->sdk_ready = true;
        std::lock_guard lock(context->params_mutex);
        context->params_dirty = true;
    } else {
        blog(LOG_ERROR, "[volcengine-beauty] SDK handle init failed, beauty effects disabled, retry in %d seconds",
             kBeautyRetryIntervalSeconds);
        context->sdk_ready = false;
        context->init_failed_at_ns = int64_t(beauty_engine_clock_ns());
        context->init_failed = true;
    }
    context->init_in_progress = false;
}

// --- the frame

void beauty_filter_video_render(void *data, gs_effect_t *)
{
    auto *context = static_cast<beauty_filter_context *>(data);
    obs_source_t *target = obs_filter_get_target(context->source);
    obs_source_t *parent = obs_filter_get_parent(context->source);
    // When there is no target or parent, or the size is zero, the filter skips itself for this
    // frame.
    if (!target || !parent) {
        obs_source_skip_video_filter(context->source);
        return;
    }
    const uint32_t width = obs_source_get_base_width(target);
    const uint32_t height = obs_source_get_base_height(target);
    if (!width || !height) {
        obs_source_skip_video_filter(context->source);
        return;
    }

    // Parameters are taken only when they can be handed over: left dirty
    // while an initialisation runs, they are applied once it is done, also
    // when it finishes between this check and the hand-over.
    const bool handOver = context->sdk_ready && !context->init_in_progress;
    // init_requested is consumed once under the mutex. The parameters are copied out so the handle
    // is fed outside the lock.
    bool requested = false;
    bool apply = false;
    beauty_params params;
    {
        std::lock_guard lock(context->params_mutex);
        if (context->init_requested) {
            context->init_requested = false;
            requested = true;
        }
        if (context->params_dirty && handOver) {
            params = context->params;
            context->params_dirty = false;
            apply = true;
        }
    }

    // The gate can start a worker before the input is rendered; from that point this frame is
    // passed through unprocessed.
    if (beauty_retry_gate(context, requested, beauty_engine_clock_ns()))
        start_initialisation(context);

    // If the texrender cannot begin, this frame skips the filter.
    if (!render_input(context, target, parent, width, height)) {
        obs_source_skip_video_filter(context->source);
        return;
    }
    gs_texture_t *input = gs_texrender_get_texture(context->texrender);

    // While an initialisation runs, the worker owns the handle and the
    // shared pair: only the output texture follows a new size then, and the
    // pair is made again at the right size before the next processing.
    if (width != context->output_width || height != context->output_height) {
        blog(LOG_INFO, "[volcengine-beauty] [resolution] Canvas (filter input) resolution = %dx%d", int(width),
             int(height));
        recreate_output_texture(context, width, height);
        // The pair is remade here only while no worker runs. Otherwise the mismatch is caught by
        // shared_pair_current below once the SDK is ready.
        if (context->d3d_device && context->handle && !context->init_in_progress)
            create_shared_textures(context, width, height);
    }

    // An initialisation started above owns the handle; its success marks the
    // parameters dirty again.
    if (apply && context->handle && !context->init_in_progress && context->sdk_ready)
        apply_beauty_params(context->handle, params, context->resource_root);

    // The input passes through unchanged while the SDK is not ready or a worker owns the handle.
    if (!context->sdk_ready || context->init_in_progress) {
        draw_texture(input, width, height);
        return;
    }

    // A device that was not found at creation is taken here, on the graphics thread.
    acquire_device_from_texture(context, input);
    // This handles a held device whose pair is missing or the wrong size. Without a handle, the
    // last valid output or else the input is drawn; with a handle, the pair is rebuilt at the
    // frame size.
    if (context->d3d_device && !shared_pair_current(context)) {
        if (!context->handle) {
            draw_texture(context->output_valid && context->output_texture ? context->output_texture : input, width,
                         height);
            return;
        }
        create_shared_textures(context, width, height);
    }

    // The round trip runs only when every object exists, including the GL objects behind both
    // textures; otherwise nothing is processed this frame.
    if (context->handle && context->shared_input && context->shared_output && context->output_texture
        && context->d3d_context && gs_texture_get_obj(input) && gs_texture_get_obj(context->output_texture))
        process_frame(context, input);

    // The processed texture is drawn only while output_valid holds; otherwise the unprocessed
    // input is drawn.
    draw_texture(context->output_valid && context->output_texture ? context->output_texture : input, width, height);
}
