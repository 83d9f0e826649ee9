// The effect SDK: composer nodes from resource folders, a few image effects
// drawn with GLES on the caller's context, and the test view of
// effect_sdk_test.h. All EGL and GLES functions come from the lookups the
// caller hands over; nothing is linked.

#include "bef_effect_ai_api.h"
#include "effect_sdk_test.h"

// Setting this to 0 keeps the GLES header from declaring function prototypes, so only the PFN
// pointer typedefs are available and every GL call has to go through a pointer resolved at run
// time.
#define GL_GLES_PROTOTYPES 0
// The same for EGL: only the typedefs are used, and eglGetCurrentContext is reached through
// GlFunctions.
#define EGL_EGL_PROTOTYPES 0
#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

// --- GL functions, resolved from the caller's lookups

#define SDK_EGL_FUNCTIONS(X) X(PFNEGLGETCURRENTCONTEXTPROC, eglGetCurrentContext)

// X-macro list of (pointer type, name) pairs. It expands both into GlFunctions fields and into the
// by-name lookup in bef_effect_ai_load_glesv2_library_with_func, so adding an entry adds both. The
// name is stringized and passed to the lookup, so it must be the exact exported symbol.
#define SDK_GLES_FUNCTIONS(X)                                                                                         \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                                          \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                                          \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                                        \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                                            \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                                          \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                                        \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                                          \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                                                              \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                                            \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                                          \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                                        \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                              \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                                              \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                                                \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                                                \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                                                                \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                                        \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                                            \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                                    \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                                              \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                                    \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                                          \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                                      \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                                            \
    X(PFNGLVIEWPORTPROC, glViewport)                                                                                  \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                                              \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                                        \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                                              \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                                              \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                                            \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                                    \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)                                                  \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                                              \
    X(PFNGLDISABLEPROC, glDisable)

// One pointer per listed function, each null until resolved. The two flags record whether every
// pointer in a group resolved on its last load. Callers take a copy through glFunctions() and call
// through it without holding the state mutex.
struct GlFunctions
{
// Expands each list entry into a pointer field initialised to nullptr.
#define SDK_DECLARE(type, name) type name = nullptr;
    SDK_EGL_FUNCTIONS(SDK_DECLARE)
    SDK_GLES_FUNCTIONS(SDK_DECLARE)
#undef SDK_DECLARE
    bool eglComplete = false;
    // True only when the last GLES load resolved every listed function. Init and process_texture
    // refuse to work unless this flag and eglComplete are both set.
    bool glesComplete = false;
};

// --- instances

struct GlObjects
{
    // The EGL context these objects were created on. prepareGl compares it with the current
    // context, and destroy releases the objects only while this context is current.
    EGLContext context = nullptr;
    // The pass-through program; 0 means not built or link failed.
    GLuint copyProgram = 0;
    // The effect program; 0 means not built or link failed.
    GLuint effectProgram = 0;
    // Framebuffer reused on every draw; the output texture is attached to it for the draw and
    // detached afterwards.
    GLuint framebuffer = 0;
    // Array buffer holding the four corner positions of the full-screen strip.
    GLuint quad = 0;
};

// One composer entry. changeNodes keeps each path at most once in a list, so path acts as the key;
// tag is stored alongside it.
struct Node
{
    std::string path;
    std::string tag;
    // Starts false when a node is added. Only load_resource_with_timeout sets it, and
    // activeIntensities ignores nodes where it is false.
    bool loaded = false;
};

} // namespace

// What a handle points at. Its own mutex guards the fields below, while membership in
// SdkState::instances (guarded by the state mutex) decides whether the handle is live.
struct bef_effect_instance
{
    // 1-based creation order, taken from ++created. The journal uses it to identify the handle;
    // handles that are not live are journaled as 0.
    int number = 0;
    std::mutex mutex;
    // Written only by set_render_api, and only with BEF_RENDER_API_GLES.
    int renderApi = 0;
    // Set by a successful init. process_texture and load_resource_with_timeout return
    // BEF_RESULT_NOT_INITIALISED while it is false.
    bool initialised = false;
    std::string modelDir;
    // Both sizes are positive once set; draw uses them as the viewport and to derive the texel
    // step.
    int width = 0;
    int height = 0;
    // Kept in order of first addition. Appending an existing path keeps its position.
    std::vector<Node> nodes;
    // Intensity by node path, then key.
    std::map<std::string, std::map<std::string, float>> intensities;
    GlObjects gl;
};

namespace {

// Process-wide state. Its single mutex guards every field; it is released before the log callback
// runs and before the stall sleep.
struct SdkState
{
    std::mutex mutex;
    GlFunctions gl;
    // Called without the state mutex held; null means lines are dropped.
    bef_effect_ai_log_callback logCallback = nullptr;
    // Lines with a level numerically below this are dropped.
    int logLevel = BEF_LOG_INFO;
    // One Call per entry-point call, appended before any validation, so calls that then fail are
    // recorded too.
    std::vector<effect_sdk_test::Call> journal;
    // Maps a function name (as given by __func__) to a non-zero result code. record returns that
    // code, and the entry point returns it before doing any work.
    std::map<std::string, int> failures;
    // process_texture sleeps this long on each call before it does anything else.
    std::chrono::milliseconds stall{0};
    // Live handles. Validity is checked by set membership, so a destroyed pointer is rejected
    // without being dereferenced.
    std::set<bef_effect_instance *> instances;
    // Source of instance numbers; reset() does not clear it, so numbers keep rising across resets.
    int created = 0;
};

// Function-local static, constructed on first use; C++ makes that initialisation thread-safe.
SdkState &state()
{
    static SdkState s;
    return s;
}

// The set membership is tested before handle->number is read, so a dead or unknown pointer yields
// 0 and is never dereferenced.
int instanceNumber(bef_effect_handle_t handle)
{
    // Called with the state mutex held.
    return state().instances.count(handle) ? handle->number : 0;
}

// Null C strings are journaled as "(null)".
std::string text(const char *value)
{
    return value ? std::string(value) : std::string("(null)");
}

// %g gives six significant digits with no trailing zeros: 0.5 becomes "0.5", 30 becomes "30",
// 1.0/30 becomes "0.0333333".
std::string number(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Journals the call and answers the failure set for it, if any (0 if none).
int record(const char *function, bef_effect_handle_t handle, std::vector<std::string> args)
{
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    // Zero-filled, so the journal gets an empty thread name if the lookup fails. Sixteen bytes fit
    // a Linux thread name plus its terminator.
    char thread[16] = {};
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    // The lock is already held here, which meets instanceNumber's precondition.
    s.journal.push_back({function, handle ? instanceNumber(handle) : 0, std::move(args), thread});
    const auto failure = s.failures.find(function);
    return failure == s.failures.end() ? 0 : failure->second;
}

// Builds the count first, then each path, then each tag, mapping null entries to "(null)". A null
// array adds nothing. For example, count 2 with paths {"a", null} and no tags gives {"2", "a",
// "(null)"}.
std::vector<std::string> nodeArgs(const char **paths, const char **tags, int count)
{
    std::vector<std::string> args{std::to_string(count)};
    for (int i = 0; paths && i < count; ++i)
        args.push_back(text(paths[i]));
    for (int i = 0; tags && i < count; ++i)
        args.push_back(text(tags[i]));
    return args;
}

// Sends a line to the registered callback when its level passes.
bool deliverLog(int level, const char *message)
{
    // The callback is copied under the lock and called after the lock is released. The mutex is
    // not recursive, so a callback that calls back into the SDK does not deadlock. Returns false
    // when the line is filtered out or no callback is set.
    bef_effect_ai_log_callback callback = nullptr;
    {
        SdkState &s = state();
        std::lock_guard lock(s.mutex);
        if (level < s.logLevel)
            return false;
        callback = s.logCallback;
    }
    if (!callback)
        return false;
    callback(level, message);
    return true;
}

// The format attribute lets the compiler check each sdkLog format string against its arguments.
void sdkLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

void sdkLog(int level, const char *format, ...)
{
    // Longer messages are cut to 1023 characters plus the terminator by vsnprintf.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    deliverLog(level, message);
}

// False for null and for any pointer not in the live set, such as a destroyed or forgotten handle.
bool isLive(bef_effect_handle_t handle)
{
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    return handle && s.instances.count(handle) != 0;
}

// True only for a non-empty folder holding the marker as a regular file. The error_code overload
// turns missing or unreadable paths into false instead of throwing.
bool hasMarker(const std::string &folder, const char *marker)
{
    std::error_code error;
    return !folder.empty() && std::filesystem::is_regular_file(std::filesystem::path(folder) / marker, error);
}

// Returns a copy so GL calls run without the state mutex held.
GlFunctions glFunctions()
{
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    return s.gl;
}

// --- drawing

constexpr const char *kVertexShader = R"(
attribute vec2 a_position;
varying vec2 v_uv;
void main() {
    v_uv = a_position * 0.5 + 0.5;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

// Copies the input texel unchanged; draw picks it when no effect strength is positive.
constexpr const char *kCopyShader = R"(
precision highp float;
varying vec2 v_uv;
uniform sampler2D u_input;
void main() {
    gl_FragColor = texture2D(u_input, v_uv);
}
)";

// Smoothing blends towards a wide blur; sharpening and clarity add back the
// difference to a near and a wide blur (unsharp masks); whitening lifts the
// tones along a screen curve. Alpha passes through.
constexpr const char *kEffectShader = R"(
precision highp float;
varying vec2 v_uv;
uniform sampler2D u_input;
uniform vec2 u_texel;
uniform float u_smooth;
uniform float u_whiten;
uniform float u_sharp;
uniform float u_clear;
vec3 blur(float radius) {
    vec3 sum = vec3(0.0);
    for (int y = -1; y <= 1; y++) {
        for (int x = -1; x <= 1; x++) {
            float weight = (x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0);
            sum += weight * texture2D(u_input, v_uv + vec2(float(x), float(y)) * u_texel * radius).rgb;
        }
    }
    return sum / 16.0;
}
void main() {
    vec4 c = texture2D(u_input, v_uv);
    vec3 nearBlur = blur(1.0);
    vec3 wideBlur = blur(3.0);
    vec3 colour = mix(c.rgb, wideBlur, u_smooth);
    colour += (c.rgb - nearBlur) * (2.0 * u_sharp);
    colour += (c.rgb - wideBlur) * u_clear;
    colour = clamp(colour, 0.0, 1.0);
    colour = mix(colour, 1.0 - (1.0 - colour) * (1.0 - colour), u_whiten);
    gl_FragColor = vec4(colour, c.a);
}
)";

// Returns 0 when compilation fails, deleting the shader first; no info log is read.
GLuint compile(const GlFunctions &gl, GLenum type, const char *source)
{
    const GLuint shader = gl.glCreateShader(type);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    GLint ok = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Both programs share the vertex shader, which maps the clip-space corners -1..1 to texture
// coordinates 0..1. The result is 0 if either compile fails or the link fails.
GLuint link(const GlFunctions &gl, const char *fragmentSource)
{
    const GLuint vertex = compile(gl, GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(gl, GL_FRAGMENT_SHADER, fragmentSource);
    GLuint program = 0;
    if (vertex && fragment) {
        program = gl.glCreateProgram();
        gl.glAttachShader(program, vertex);
        gl.glAttachShader(program, fragment);
        // Binding must precede glLinkProgram to take effect. Location 0 matches the attribute
        // index that draw enables and points at the quad.
        gl.glBindAttribLocation(program, 0, "a_position");
        gl.glLinkProgram(program);
        GLint ok = 0;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            gl.glDeleteProgram(program);
            program = 0;
        }
    }
    // Deleting an attached shader only flags it, and the linked program keeps working, so both
    // shaders are dropped here whatever the outcome.
    if (vertex)
        gl.glDeleteShader(vertex);
    if (fragment)
        gl.glDeleteShader(fragment);
    return program;
}

// Deletes the non-zero names and then resets every field, including context. Those names belong to
// objects.context, which must be current when this runs.
void releaseGl(const GlFunctions &gl, GlObjects &objects)
{
    if (objects.copyProgram)
        gl.glDeleteProgram(objects.copyProgram);
    if (objects.effectProgram)
        gl.glDeleteProgram(objects.effectProgram);
    if (objects.framebuffer)
        gl.glDeleteFramebuffers(1, &objects.framebuffer);
    if (objects.quad)
        gl.glDeleteBuffers(1, &objects.quad);
    objects = GlObjects{};
}

// Makes the programs on the current context (again after a context change;
// the old objects went with their context).
bool prepareGl(const GlFunctions &gl, GlObjects &objects, EGLContext current)
{
    if (objects.context != current)
        objects = GlObjects{};
    // With both programs present for this context, nothing is rebuilt and no GL calls are made.
    if (objects.copyProgram && objects.effectProgram)
        return true;
    objects.context = current;
    objects.copyProgram = link(gl, kCopyShader);
    objects.effectProgram = link(gl, kEffectShader);
    gl.glGenFramebuffers(1, &objects.framebuffer);
    gl.glGenBuffers(1, &objects.quad);
    // Corners in strip order (-1,-1), (1,-1), (-1,1), (1,1): two triangles covering the whole
    // viewport, which the vertex shader maps to texture coordinates (0,0) through (1,1).
    static const GLfloat quad[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    gl.glBindBuffer(GL_ARRAY_BUFFER, objects.quad);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Success needs both programs. The framebuffer and buffer are generated whether or not the
    // links succeeded.
    return objects.copyProgram && objects.effectProgram;
}

// Effect strengths passed to the u_smooth, u_whiten, u_sharp and u_clear uniforms.
struct Intensities
{
    float smooth = 0.f;
    float whiten = 0.f;
    float sharp = 0.f;
    float clear = 0.f;

    // Only positive strengths count, so all-zero or negative values select the copy program.
    bool any() const { return smooth > 0.f || whiten > 0.f || sharp > 0.f || clear > 0.f; }
};

// The summed intensities of the loaded nodes, each effect within 0..1. Other
// keys (face reshaping) need a face model this build does not have.
Intensities activeIntensities(const bef_effect_instance &instance)
{
    Intensities sum;
    for (const Node &node : instance.nodes) {
        if (!node.loaded)
            continue;
        // Values are looked up by path, and changeNodes never touches intensities, so values set
        // for a path come back if its node is removed and added again.
        const auto values = instance.intensities.find(node.path);
        if (values == instance.intensities.end())
            continue;
        // Keys other than the four listed are ignored. Equal keys add across nodes: node A smooth
        // 0.6 plus node B smooth 0.7 gives 1.3 before clamping.
        for (const auto &[key, value] : values->second) {
            if (key == "smooth")
                sum.smooth += value;
            else if (key == "whiten")
                sum.whiten += value;
            else if (key == "sharp")
                sum.sharp += value;
            else if (key == "clear")
                sum.clear += value;
        }
    }
    // Each sum is clamped to 0..1, so the 1.3 above becomes 1 and a negative sum becomes 0.
    for (float *value : {&sum.smooth, &sum.whiten, &sum.sharp, &sum.clear})
        *value = std::clamp(*value, 0.f, 1.f);
    return sum;
}

// Renders input into output through the instance's framebuffer, then restores the caller's
// framebuffer binding and viewport. Blending is left disabled, and the texture, array buffer and
// program bindings are left at 0 rather than restored.
void draw(const GlFunctions &gl, const GlObjects &objects, GLuint input, GLuint output, int width, int height,
          const Intensities &effects)
{
    // Saved so the caller's render target and viewport are unchanged after the draw.
    GLint savedFramebuffer = 0;
    GLint savedViewport[4] = {};
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    gl.glGetIntegerv(GL_VIEWPORT, savedViewport);

    gl.glBindFramebuffer(GL_FRAMEBUFFER, objects.framebuffer);
    // The output texture becomes colour attachment 0 of the instance's own framebuffer.
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
    gl.glViewport(0, 0, width, height);
    // Blending is off so each output pixel is overwritten rather than blended with what was there.
    gl.glDisable(GL_BLEND);

    // The effect shader reads 19 texels per pixel (1 centre plus two 3x3 blurs) against 1 for the
    // copy, so the cheaper program is used whenever every strength is zero.
    const GLuint program = effects.any() ? objects.effectProgram : objects.copyProgram;
    gl.glUseProgram(program);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, input);
    // Sampler unit 0 matches the glActiveTexture(GL_TEXTURE0) call above.
    gl.glUniform1i(gl.glGetUniformLocation(program, "u_input"), 0);
    if (effects.any()) {
        // One texel step in texture coordinates, e.g. 1280x720 gives (1/1280, 1/720). The blurs
        // sample at -1..1 times this step times radius 1 or 3, with weights 1-2-1 on each axis,
        // giving a total weight of 16.
        gl.glUniform2f(gl.glGetUniformLocation(program, "u_texel"), 1.f / float(width), 1.f / float(height));
        // Smooth mixes towards the wide blur; at 1 the pixel is replaced by that blur.
        gl.glUniform1f(gl.glGetUniformLocation(program, "u_smooth"), effects.smooth);
        // Whiten mixes towards 1-(1-c)^2: for c = 0.5 that curve gives 0.75, so whiten 0.5 yields
        // 0.625.
        gl.glUniform1f(gl.glGetUniformLocation(program, "u_whiten"), effects.whiten);
        // Sharp adds 2 x sharp x (pixel minus near blur), and clear adds clear x (pixel minus wide
        // blur). The shader clamps the result before whitening.
        gl.glUniform1f(gl.glGetUniformLocation(program, "u_sharp"), effects.sharp);
        gl.glUniform1f(gl.glGetUniformLocation(program, "u_clear"), effects.clear);
    }
    gl.glBindBuffer(GL_ARRAY_BUFFER, objects.quad);
    gl.glEnableVertexAttribArray(0);
    // Two tightly packed floats per vertex, read from offset 0 of the bound quad buffer.
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.glDisableVertexAttribArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glUseProgram(0);

    // Detaches the output so the texture is not left attached to the SDK's framebuffer.
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    gl.glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
}

// --- composer lists

enum class ListChange { Set, Append, Remove };

// Skips null path entries. Set empties the list first. Append updates the tag of an existing path
// and keeps its position and loaded flag, and it adds new paths at the end as not loaded. Remove
// erases matching paths and ignores tags. Example: list [a, b] appended with {b, c} gives [a, b,
// c]; removing {a} then gives [b, c].
bef_effect_result_t changeNodes(bef_effect_handle_t handle, ListChange change, const char **paths,
                                const char **tags, int count)
{
    if (!isLive(handle))
        return BEF_RESULT_INVALID_HANDLE;
    // A count of 0 may come with null paths; with Set this simply empties the list.
    if (count < 0 || (count > 0 && !paths))
        return BEF_RESULT_INVALID_ARGUMENT;
    // Only the handle's mutex is held from here on; the state mutex was released inside isLive.
    std::lock_guard lock(handle->mutex);
    if (change == ListChange::Set)
        handle->nodes.clear();
    for (int i = 0; i < count; ++i) {
        if (!paths[i])
            continue;
        const std::string path = paths[i];
        auto existing = std::find_if(handle->nodes.begin(), handle->nodes.end(),
                                     [&](const Node &node) { return node.path == path; });
        if (change == ListChange::Remove) {
            if (existing != handle->nodes.end())
                handle->nodes.erase(existing);
            continue;
        }
        // Tags are optional: a null array or a null entry gives an empty tag.
        const std::string tag = tags && tags[i] ? tags[i] : "";
        if (existing != handle->nodes.end())
            existing->tag = tag;
        else
            handle->nodes.push_back({path, tag, false});
    }
    return BEF_RESULT_SUC;
}

// The call is journaled with nodeArgs first, so an injected failure returns before the list
// changes.
bef_effect_result_t nodeListCall(const char *function, bef_effect_handle_t handle, ListChange change,
                                 const char **paths, const char **tags, int count)
{
    if (const int failure = record(function, handle, nodeArgs(paths, tags, count)))
        return failure;
    return changeNodes(handle, change, paths, tags, count);
}

} // namespace

// ---------------------------------------------------------------------------

extern "C" {

// Resolves each EGL function by name. The result is complete only when lookup is non-null and
// every pointer resolved; a null lookup clears all pointers. Pointers that did resolve are stored
// even when BEF_RESULT_NO_GL is returned.
bef_effect_result_t bef_effect_ai_load_egl_library_with_func(bef_effect_ai_symbol_lookup lookup)
{
    if (const int failure = record(__func__, nullptr, {lookup ? "lookup" : "(null)"}))
        return failure;
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    bool complete = lookup != nullptr;
// Passes the stringized name to lookup and ANDs each result into complete. It is defined once
// here, reused by the GLES loader below, and undefined there.
#define SDK_RESOLVE(type, name)                                                                                       \
    s.gl.name = lookup ? reinterpret_cast<type>(lookup(#name)) : nullptr;                                             \
    complete = complete && s.gl.name;
    SDK_EGL_FUNCTIONS(SDK_RESOLVE)
    s.gl.eglComplete = complete;
    return complete ? BEF_RESULT_SUC : BEF_RESULT_NO_GL;
}

bef_effect_result_t bef_effect_ai_load_glesv2_library_with_func(bef_effect_ai_symbol_lookup lookup)
{
    if (const int failure = record(__func__, nullptr, {lookup ? "lookup" : "(null)"}))
        return failure;
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    bool complete = lookup != nullptr;
    // The same resolution over the GLES list, leaving the EGL flag and pointers untouched.
    SDK_GLES_FUNCTIONS(SDK_RESOLVE)
#undef SDK_RESOLVE
    s.gl.glesComplete = complete;
    return complete ? BEF_RESULT_SUC : BEF_RESULT_NO_GL;
}

// Any integer is accepted; deliverLog then passes only levels at or above it.
bef_effect_result_t bef_effect_ai_set_log_level(int level)
{
    if (const int failure = record(__func__, nullptr, {std::to_string(level)}))
        return failure;
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    s.logLevel = level;
    return BEF_RESULT_SUC;
}

// Passing null has the same effect as bef_effect_ai_remove_log_callback.
bef_effect_result_t bef_effect_ai_set_log_callback(bef_effect_ai_log_callback callback)
{
    if (const int failure = record(__func__, nullptr, {callback ? "callback" : "(null)"}))
        return failure;
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    s.logCallback = callback;
    return BEF_RESULT_SUC;
}

bef_effect_result_t bef_effect_ai_remove_log_callback(void)
{
    if (const int failure = record(__func__, nullptr, {}))
        return failure;
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    s.logCallback = nullptr;
    return BEF_RESULT_SUC;
}

// The call is journaled before the null check, so a null out-pointer is still recorded. Allocation
// happens before the lock; numbers start at 1 and are never reused.
bef_effect_result_t bef_effect_ai_create(bef_effect_handle_t *handle)
{
    if (const int failure = record(__func__, nullptr, {}))
        return failure;
    if (!handle)
        return BEF_RESULT_INVALID_ARGUMENT;
    auto *instance = new bef_effect_instance;
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    instance->number = ++s.created;
    s.instances.insert(instance);
    *handle = instance;
    return BEF_RESULT_SUC;
}

// The journal entry is made while the handle is still live, so it carries the handle's number.
// Erasing under the lock makes every later call see the handle as dead before it is freed. A null
// or unknown handle returns without touching memory, and injected failures have no effect because
// nothing is returned.
void bef_effect_ai_destroy(bef_effect_handle_t handle)
{
    record(__func__, handle, {});
    {
        SdkState &s = state();
        std::lock_guard lock(s.mutex);
        if (!handle || !s.instances.erase(handle))
            return;
    }
    // GL objects go only from the context that made them, when it is current.
    const GlFunctions gl = glFunctions();
    if (handle->gl.context && gl.eglComplete && gl.glesComplete && gl.eglGetCurrentContext() == handle->gl.context)
        releaseGl(gl, handle->gl);
    delete handle;
}

// Only BEF_RENDER_API_GLES is accepted.
bef_effect_result_t bef_effect_ai_set_render_api(bef_effect_handle_t handle, int api)
{
    if (const int failure = record(__func__, handle, {std::to_string(api)}))
        return failure;
    if (!isLive(handle))
        return BEF_RESULT_INVALID_HANDLE;
    if (api != BEF_RENDER_API_GLES)
        return BEF_RESULT_INVALID_ARGUMENT;
    std::lock_guard lock(handle->mutex);
    handle->renderApi = api;
    return BEF_RESULT_SUC;
}

// Checks run in order: handle, GL functions, size and folder, then the model marker, so with no GL
// an invalid size still yields BEF_RESULT_NO_GL. State changes only after every check passes, and
// a repeated init overwrites the folder and size while keeping nodes and intensities.
bef_effect_result_t bef_effect_ai_init(bef_effect_handle_t handle, int width, int height, const char *model_dir,
                                       const char *device_name)
{
    if (const int failure = record(__func__, handle,
                                   {std::to_string(width), std::to_string(height), text(model_dir),
                                    text(device_name)}))
        return failure;
    if (!isLive(handle))
        return BEF_RESULT_INVALID_HANDLE;
    const GlFunctions gl = glFunctions();
    if (!gl.eglComplete || !gl.glesComplete) {
        sdkLog(BEF_LOG_ERROR, "[effect_sdk.cpp:%d] bef_effect_ai_init: no EGL/GLES functions were handed over",
               __LINE__);
        return BEF_RESULT_NO_GL;
    }
    if (width <= 0 || height <= 0 || !model_dir)
        return BEF_RESULT_INVALID_ARGUMENT;
    if (!hasMarker(model_dir, effect_sdk_test::kModelMarker)) {
        sdkLog(BEF_LOG_ERROR, "[effect_sdk.cpp:%d] bef_effect_ai_init: no model in %s", __LINE__, model_dir);
        return BEF_RESULT_RESOURCE_MISSING;
    }
    std::lock_guard lock(handle->mutex);
    handle->modelDir = model_dir;
    handle->width = width;
    handle->height = height;
    handle->initialised = true;
    sdkLog(BEF_LOG_INFO, "[effect_sdk.cpp:%d] bef_effect_ai_init: %dx%d", __LINE__, width, height);
    return BEF_RESULT_SUC;
}

// The mode and order are only journaled; nothing is stored.
bef_effect_result_t bef_effect_ai_composer_set_mode(bef_effect_handle_t handle, int mode, int order_type)
{
    if (const int failure = record(__func__, handle, {std::to_string(mode), std::to_string(order_type)}))
        return failure;
    return isLive(handle) ? BEF_RESULT_SUC : BEF_RESULT_INVALID_HANDLE;
}

// Works before init as well; the new size applies from the next draw.
bef_effect_result_t bef_effect_ai_set_width_height(bef_effect_handle_t handle, int width, int height)
{
    if (const int failure = record(__func__, handle, {std::to_string(width), std::to_string(height)}))
        return failure;
    if (!isLive(handle))
        return BEF_RESULT_INVALID_HANDLE;
    if (width <= 0 || height <= 0)
        return BEF_RESULT_INVALID_ARGUMENT;
    std::lock_guard lock(handle->mutex);
    handle->width = width;
    handle->height = height;
    return BEF_RESULT_SUC;
}

bef_effect_result_t bef_effect_ai_algorithm_texture(bef_effect_handle_t handle, unsigned int texture,
                                                    double timestamp)
{
    if (const int failure = record(__func__, handle, {std::to_string(texture), number(timestamp)}))
        return failure;
    // Face detection would run here; without a face model there is nothing to find.
    return isLive(handle) ? BEF_RESULT_SUC : BEF_RESULT_INVALID_HANDLE;
}

// Sleeps before the liveness check and without any lock, so a destroy during the stall makes this
// call return BEF_RESULT_INVALID_HANDLE. Texture name 0 is rejected, and a current EGL context is
// required. Preparing and drawing happen under the handle's mutex, so draws on one handle never
// overlap.
bef_effect_result_t bef_effect_ai_process_texture(bef_effect_handle_t handle, unsigned int input_texture,
                                                  unsigned int output_texture, double timestamp)
{
    if (const int failure = record(__func__, handle,
                                   {std::to_string(input_texture), std::to_string(output_texture), number(timestamp)}))
        return failure;
    std::chrono::milliseconds stall{0};
    {
        SdkState &s = state();
        std::lock_guard lock(s.mutex);
        stall = s.stall;
    }
    if (stall.count() > 0)
        std::this_thread::sleep_for(stall);
    if (!isLive(handle))
        return BEF_RESULT_INVALID_HANDLE;
    if (!input_texture || !output_texture)
        return BEF_RESULT_INVALID_ARGUMENT;
    const GlFunctions gl = glFunctions();
    if (!gl.eglComplete || !gl.glesComplete)
        return BEF_RESULT_NO_GL;
    const EGLContext current = gl.eglGetCurrentContext();
    if (!current)
        return BEF_RESULT_NO_CONTEXT;

    std::lock_guard lock(handle->mutex);
    if (!handle->initialised)
        return BEF_RESULT_NOT_INITIALISED;
    if (!prepareGl(gl, handle->gl, current)) {
        sdkLog(BEF_LOG_ERROR, "[effect_sdk.cpp:%d] bef_effect_ai_process_texture: shaders failed", __LINE__);
        return BEF_RESULT_FAIL;
    }
    // Strengths are computed at draw time from the loaded nodes only.
    draw(gl, handle->gl, input_texture, output_texture, handle->width, handle->height, activeIntensities(*handle));
    return BEF_RESULT_SUC;
}

// timeout_ms is only journaled. Every listed node is re-checked for its marker file, and the
// errors are logged after the handle lock is released. Nodes that were found stay loaded even when
// others are missing, and an empty list yields success.
bef_effect_result_t bef_effect_ai_load_resource_with_timeout(bef_effect_handle_t handle, int timeout_ms)
{
    if (const int failure = record(__func__, handle, {std::to_string(timeout_ms)}))
        return failure;
    if (!isLive(handle))
        return BEF_RESULT_INVALID_HANDLE;
    std::vector<std::string> missing;
    {
        std::lock_guard lock(handle->mutex);
        if (!handle->initialised)
            return BEF_RESULT_NOT_INITIALISED;
        for (Node &node : handle->nodes) {
            node.loaded = hasMarker(node.path, effect_sdk_test::kNodeMarker);
            if (!node.loaded)
                missing.push_back(node.path);
        }
    }
    for (const std::string &path : missing)
        sdkLog(BEF_LOG_ERROR, "[effect_sdk.cpp:%d] load_resource: no node in %s", __LINE__, path.c_str());
    return missing.empty() ? BEF_RESULT_SUC : BEF_RESULT_RESOURCE_MISSING;
}

// Each wrapper passes its own __func__, so the journal and the failure map see the public name.
bef_effect_result_t bef_effect_ai_composer_set_nodes(bef_effect_handle_t handle, const char **paths, int count)
{
    return nodeListCall(__func__, handle, ListChange::Set, paths, nullptr, count);
}

bef_effect_result_t bef_effect_ai_composer_set_nodes_with_tags(bef_effect_handle_t handle, const char **paths,
                                                               const char **tags, int count)
{
    return nodeListCall(__func__, handle, ListChange::Set, paths, tags, count);
}

bef_effect_result_t bef_effect_ai_composer_append_nodes(bef_effect_handle_t handle, const char **paths, int count)
{
    return nodeListCall(__func__, handle, ListChange::Append, paths, nullptr, count);
}

bef_effect_result_t bef_effect_ai_composer_append_nodes_with_tags(bef_effect_handle_t handle, const char **paths,
                                                                  const char **tags, int count)
{
    return nodeListCall(__func__, handle, ListChange::Append, paths, tags, count);
}

bef_effect_result_t bef_effect_ai_composer_remove_nodes(bef_effect_handle_t handle, const char **paths, int count)
{
    // Remove never reads tags, so none are passed.
    return nodeListCall(__func__, handle, ListChange::Remove, paths, nullptr, count);
}

// The path must be listed, whether loaded or not. The value is stored as given and is clamped only
// after summing in activeIntensities, where it takes effect once its node is loaded.
bef_effect_result_t bef_effect_ai_composer_update_node(bef_effect_handle_t handle, const char *path,
                                                       const char *key, float value)
{
    if (const int failure = record(__func__, handle, {text(path), text(key), number(value)}))
        return failure;
    if (!isLive(handle))
        return BEF_RESULT_INVALID_HANDLE;
    if (!path || !key)
        return BEF_RESULT_INVALID_ARGUMENT;
    std::lock_guard lock(handle->mutex);
    const bool listed = std::any_of(handle->nodes.begin(), handle->nodes.end(),
                                    [&](const Node &node) { return node.path == path; });
    if (!listed)
        return BEF_RESULT_UNKNOWN_NODE;
    handle->intensities[path][key] = value;
    return BEF_RESULT_SUC;
}

// Journaled and checked for liveness only; nothing is stored.
bef_effect_result_t bef_effect_ai_set_color_filter_v2(bef_effect_handle_t handle, const char *path)
{
    if (const int failure = record(__func__, handle, {text(path)}))
        return failure;
    return isLive(handle) ? BEF_RESULT_SUC : BEF_RESULT_INVALID_HANDLE;
}

bef_effect_result_t bef_effect_ai_set_intensity(bef_effect_handle_t handle, int type, float value)
{
    if (const int failure = record(__func__, handle, {std::to_string(type), number(value)}))
        return failure;
    return isLive(handle) ? BEF_RESULT_SUC : BEF_RESULT_INVALID_HANDLE;
}

bef_effect_result_t bef_effect_ai_set_effect(bef_effect_handle_t handle, const char *path)
{
    if (const int failure = record(__func__, handle, {text(path)}))
        return failure;
    return isLive(handle) ? BEF_RESULT_SUC : BEF_RESULT_INVALID_HANDLE;
}

bef_effect_result_t bef_effect_ai_set_render_cache_texture(bef_effect_handle_t handle, const char *key,
                                                           const char *path)
{
    if (const int failure = record(__func__, handle, {text(key), text(path)}))
        return failure;
    return isLive(handle) ? BEF_RESULT_SUC : BEF_RESULT_INVALID_HANDLE;
}

// Arguments are built before record: only the key for a null buffer, otherwise the key plus width,
// height, stride, format and reserved. Success needs a non-null buffer and pixels pointer; the
// pixels are not read.
bef_effect_result_t bef_effect_ai_set_render_cache_texture_with_buffer(bef_effect_handle_t handle, const char *key,
                                                                       const bef_ai_render_cache_buffer *buffer)
{
    std::vector<std::string> args{text(key)};
    if (buffer) {
        for (int value : {buffer->width, buffer->height, buffer->stride, buffer->format, buffer->reserved})
            args.push_back(std::to_string(value));
    }
    if (const int failure = record(__func__, handle, std::move(args)))
        return failure;
    if (!isLive(handle))
        return BEF_RESULT_INVALID_HANDLE;
    return buffer && buffer->pixels ? BEF_RESULT_SUC : BEF_RESULT_INVALID_ARGUMENT;
}

// Journaled and checked for liveness only.
bef_effect_result_t bef_effect_ai_process_touch(bef_effect_handle_t handle, int event, float x, float y,
                                                float force, float major_radius, int pointer_id, int pointer_count)
{
    if (const int failure = record(__func__, handle,
                                   {std::to_string(event), number(x), number(y), number(force), number(major_radius),
                                    std::to_string(pointer_id), std::to_string(pointer_count)}))
        return failure;
    return isLive(handle) ? BEF_RESULT_SUC : BEF_RESULT_INVALID_HANDLE;
}

bef_effect_result_t bef_effect_ai_process_gesture(bef_effect_handle_t handle, int gesture, float x, float y,
                                                  float dx, float dy, float factor)
{
    if (const int failure = record(__func__, handle,
                                   {std::to_string(gesture), number(x), number(y), number(dx), number(dy),
                                    number(factor)}))
        return failure;
    return isLive(handle) ? BEF_RESULT_SUC : BEF_RESULT_INVALID_HANDLE;
}

} // extern "C"

// ---------------------------------------------------------------------------

namespace effect_sdk_test {

// Copied under the lock, so callers can read it while other threads keep calling the SDK.
std::vector<Call> journal()
{
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    return s.journal;
}

// Filters a copy, so moving calls out of it leaves the stored journal intact.
std::vector<Call> calls(const std::string &function)
{
    std::vector<Call> matching;
    for (Call &call : journal()) {
        if (call.function == function)
            matching.push_back(std::move(call));
    }
    return matching;
}

// Names in call order, duplicates included.
std::vector<std::string> functionNames()
{
    std::vector<std::string> names;
    for (const Call &call : journal())
        names.push_back(call.function);
    return names;
}

void clearJournal()
{
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    s.journal.clear();
}

// Code 0 erases the entry because record treats 0 as "no failure".
void setFailure(const std::string &function, int code)
{
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    if (code == 0)
        s.failures.erase(function);
    else
        s.failures[function] = code;
}

void clearFailures()
{
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    s.failures.clear();
}

void setProcessStall(std::chrono::milliseconds stall)
{
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    s.stall = stall;
}

// Goes through the same level filter and callback as the SDK's own lines; returns whether the line
// was delivered.
bool emitLog(int level, const std::string &message)
{
    return deliverLog(level, message.c_str());
}

int liveHandles()
{
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    return int(s.instances.size());
}

// Empties the live set without deleting the instances. Those handles then fail isLive everywhere,
// and destroy returns before freeing them.
void forgetLiveHandles()
{
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    s.instances.clear();
}

// Clears the journal, failures and stall. GL pointers, the log callback and level, live handles
// and the creation counter stay as they are.
void reset()
{
    SdkState &s = state();
    std::lock_guard lock(s.mutex);
    s.journal.clear();
    s.failures.clear();
    s.stall = std::chrono::milliseconds(0);
}

} // namespace effect_sdk_test
