/*
 * Declares a function pointer and a same-named wrapper, in namespace begl, for every EGL and GLES
 * call the plugin makes, and declares the loader that fills those pointers. Both come from two
 * X-macro lists. Each entry gives the result type, the name, the parameter list and the argument
 * list. BEGL_DECLARE turns each entry into name_entry and name. The loader expands the same lists
 * into assignments from the library lookups, so a new call needs one line in one list and nothing
 * else. The pointers are inline variables, so every translation unit that includes this header
 * shares one set.
 */
#pragma once

// The effect engine's EGL and GLES entry points. They are filled from the two
// GL libraries that loadAngleLibraries opens at run time (nothing is linked),
// and every call goes through a guard: an entry point the library did not
// give does nothing and returns 0 / null. The same two libraries are handed
// to the effect SDK as symbol lookups.
//
// Include this header before any other EGL or GLES header: it turns the
// libraries' own prototypes off.

#define GL_GLES_PROTOTYPES 0
// With the EGL and GLES prototypes off, the global namespace has no eglX or glX declarations.
// EffectHandle.cpp does `using namespace begl` and calls these names unqualified; if the
// prototypes were also declared, each such call would be ambiguous between the global function and
// the begl wrapper.
#define EGL_EGL_PROTOTYPES 0
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <type_traits>

// Compilation stops here unless the EGL headers, as configured by the two macros above, type
// native display handles as void *.
static_assert(std::is_same_v<EGLNativeDisplayType, void *>,
              "BEGLFunctions.h must come before any other EGL header");

// What ANGLE adds to EGL; Mesa has none of it, so these entry points stay null.
#ifndef EGL_D3D11_DEVICE_ANGLE
#define EGL_D3D11_DEVICE_ANGLE 0x33A1
#endif
#ifndef EGL_PLATFORM_ANGLE_ANGLE
// The six names share one guard. When the installed eglext.h already defines
// EGL_PLATFORM_ANGLE_ANGLE, the whole block is skipped and the header's own values stand.
#define EGL_PLATFORM_ANGLE_ANGLE 0x3202
#define EGL_PLATFORM_ANGLE_TYPE_ANGLE 0x3203
#define EGL_PLATFORM_ANGLE_MAX_VERSION_MAJOR_ANGLE 0x3204
#define EGL_PLATFORM_ANGLE_MAX_VERSION_MINOR_ANGLE 0x3205
#define EGL_PLATFORM_ANGLE_TYPE_D3D9_ANGLE 0x3207
#define EGL_PLATFORM_ANGLE_DEVICE_TYPE_ANGLE 0x3209
#define EGL_PLATFORM_ANGLE_DEVICE_TYPE_HARDWARE_ANGLE 0x320A
#endif
#ifndef EGL_CONTEXT_PROGRAM_BINARY_CACHE_ENABLED_ANGLE
// This pair is also guarded as a unit on its first name, so a header that provides the
// cache-enable attribute also supplies the resize constant.
#define EGL_CONTEXT_PROGRAM_BINARY_CACHE_ENABLED_ANGLE 0x3459
#define EGL_PROGRAM_CACHE_RESIZE_ANGLE 0x3457
#endif

// X(result, name, parameters, arguments)
#define BEGL_EGL_FUNCTIONS(X)                                                                                         \
    X(EGLDisplay, eglGetDisplay, (EGLNativeDisplayType id), (id))                                                     \
    X(EGLBoolean, eglInitialize, (EGLDisplay dpy, EGLint * major, EGLint * minor), (dpy, major, minor))               \
    X(EGLBoolean, eglTerminate, (EGLDisplay dpy), (dpy))                                                              \
    X(EGLint, eglGetError, (), ())                                                                                    \
    X(EGLBoolean, eglChooseConfig,                                                                                    \
      (EGLDisplay dpy, const EGLint *attribs, EGLConfig *configs, EGLint size, EGLint *count),                        \
      (dpy, attribs, configs, size, count))                                                                           \
    X(EGLSurface, eglCreatePbufferSurface, (EGLDisplay dpy, EGLConfig config, const EGLint *attribs),                \
      (dpy, config, attribs))                                                                                         \
    X(EGLSurface, eglCreateWindowSurface,                                                                             \
      (EGLDisplay dpy, EGLConfig config, EGLNativeWindowType window, const EGLint *attribs),                          \
      (dpy, config, window, attribs))                                                                                 \
    X(EGLBoolean, eglDestroySurface, (EGLDisplay dpy, EGLSurface surface), (dpy, surface))                            \
    X(EGLContext, eglCreateContext, (EGLDisplay dpy, EGLConfig config, EGLContext share, const EGLint *attribs),     \
      (dpy, config, share, attribs))                                                                                  \
    X(EGLBoolean, eglDestroyContext, (EGLDisplay dpy, EGLContext context), (dpy, context))                            \
    X(EGLBoolean, eglMakeCurrent, (EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext context),            \
      (dpy, draw, read, context))                                                                                     \
    X(EGLBoolean, eglSwapBuffers, (EGLDisplay dpy, EGLSurface surface), (dpy, surface))                               \
    X(const char *, eglQueryString, (EGLDisplay dpy, EGLint name), (dpy, name))                                       \
    X(__eglMustCastToProperFunctionPointerType, eglGetProcAddress, (const char *name), (name))                        \
    X(EGLDisplay, eglGetPlatformDisplay, (EGLenum platform, void *native, const EGLAttrib *attribs),                 \
      (platform, native, attribs))                                                                                    \
    X(EGLContext, eglGetCurrentContext, (), ())                                                                       \
    X(EGLDisplay, eglGetPlatformDisplayEXT, (EGLenum platform, void *native, const EGLint *attribs),                 \
      (platform, native, attribs))                                                                                    \
    X(EGLBoolean, eglQueryDisplayAttribEXT, (EGLDisplay dpy, EGLint attribute, EGLAttrib * value),                    \
      (dpy, attribute, value))                                                                                        \
    X(const char *, eglQueryDeviceStringEXT, (EGLDeviceEXT device, EGLint name), (device, name))                      \
    X(EGLDeviceEXT, eglCreateDeviceANGLE, (EGLint type, void *native, const EGLAttrib *attribs),                     \
      (type, native, attribs))                                                                                        \
    X(EGLBoolean, eglReleaseDeviceANGLE, (EGLDeviceEXT device), (device))                                             \
    X(void, eglProgramCacheResizeANGLE, (EGLDisplay dpy, EGLint limit, EGLint mode), (dpy, limit, mode))

// The entries in this list are filled only from the GLES library's exports, through
// glesLibraryLookup. Unlike the EGL list, there is no eglGetProcAddress fallback, so a GLES
// function the library does not export stays null and its wrapper does nothing.
#define BEGL_GLES_FUNCTIONS(X)                                                                                        \
    X(GLenum, glGetError, (), ())                                                                                     \
    X(void, glGetIntegerv, (GLenum name, GLint * data), (name, data))                                                 \
    X(void, glGenTextures, (GLsizei n, GLuint * names), (n, names))                                                   \
    X(void, glDeleteTextures, (GLsizei n, const GLuint *names), (n, names))                                           \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                                        \
    X(void, glActiveTexture, (GLenum unit), (unit))                                                                   \
    X(void, glTexParameteri, (GLenum target, GLenum name, GLint value), (target, name, value))                        \
    X(void, glTexImage2D,                                                                                             \
      (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum type,    \
       const void *data),                                                                                             \
      (target, level, internal, w, h, border, format, type, data))                                                    \
    X(void, glTexSubImage2D,                                                                                          \
      (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,               \
       const void *data),                                                                                             \
      (target, level, x, y, w, h, format, type, data))                                                                \
    X(void, glGenFramebuffers, (GLsizei n, GLuint * names), (n, names))                                               \
    X(void, glDeleteFramebuffers, (GLsizei n, const GLuint *names), (n, names))                                       \
    X(void, glBindFramebuffer, (GLenum target, GLuint name), (target, name))                                          \
    X(void, glFramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), \
      (target, attachment, textarget, texture, level))                                                                \
    X(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                       \
    X(void, glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void *data),          \
      (x, y, w, h, format, type, data))                                                                               \
    X(GLuint, glCreateShader, (GLenum type), (type))                                                                  \
    X(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar *const *text, const GLint *lengths),         \
      (shader, count, text, lengths))                                                                                 \
    X(void, glCompileShader, (GLuint shader), (shader))                                                               \
    X(void, glGetShaderiv, (GLuint shader, GLenum name, GLint * value), (shader, name, value))                        \
    X(void, glDeleteShader, (GLuint shader), (shader))                                                                \
    X(GLuint, glCreateProgram, (), ())                                                                                \
    X(void, glAttachShader, (GLuint program, GLuint shader), (program, shader))                                       \
    X(void, glLinkProgram, (GLuint program), (program))                                                               \
    X(void, glGetProgramiv, (GLuint program, GLenum name, GLint * value), (program, name, value))                     \
    X(void, glDeleteProgram, (GLuint program), (program))                                                             \
    X(void, glUseProgram, (GLuint program), (program))                                                                \
    X(GLint, glGetAttribLocation, (GLuint program, const GLchar *name), (program, name))                              \
    X(GLint, glGetUniformLocation, (GLuint program, const GLchar *name), (program, name))                             \
    X(void, glUniform1i, (GLint location, GLint v), (location, v))                                                    \
    X(void, glUniform1f, (GLint location, GLfloat v), (location, v))                                                  \
    X(void, glUniform2f, (GLint location, GLfloat a, GLfloat b), (location, a, b))                                    \
    X(void, glUniform4f, (GLint location, GLfloat a, GLfloat b, GLfloat c, GLfloat d), (location, a, b, c, d))        \
    X(void, glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value),           \
      (location, count, transpose, value))                                                                            \
    X(void, glGenVertexArrays, (GLsizei n, GLuint * names), (n, names))                                               \
    X(void, glBindVertexArray, (GLuint name), (name))                                                                 \
    X(void, glDeleteVertexArrays, (GLsizei n, const GLuint *names), (n, names))                                       \
    X(void, glGenBuffers, (GLsizei n, GLuint * names), (n, names))                                                    \
    X(void, glBindBuffer, (GLenum target, GLuint name), (target, name))                                               \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void *data, GLenum usage),                           \
      (target, size, data, usage))                                                                                    \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint *names), (n, names))                                            \
    X(void, glVertexAttribPointer,                                                                                    \
      (GLuint index, GLint size, GLenum type, GLboolean normalised, GLsizei stride, const void *pointer),            \
      (index, size, type, normalised, stride, pointer))                                                               \
    X(void, glEnableVertexAttribArray, (GLuint index), (index))                                                       \
    X(void, glDisableVertexAttribArray, (GLuint index), (index))                                                      \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                            \
    X(void, glFinish, (), ())                                                                                         \
    X(void *, glMapBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access),              \
      (target, offset, length, access))                                                                               \
    X(GLboolean, glUnmapBuffer, (GLenum target), (target))

namespace begl {

// Returns the fallback result of a wrapper whose entry point is null. For void it returns nothing;
// for any other type it returns a value-initialised T, so pointers and handles come back as null
// and integers and EGLBoolean come back as 0.
template <typename T>
T noResult()
{
    if constexpr (!std::is_void_v<T>)
        return T{};
}

// For each list entry this declares name_entry, a pointer with the entry's signature that starts
// at null, and an inline function with the same name and parameters that calls through the pointer
// when it is set. For example, eglGetCurrentContext before loading returns a null EGLContext
// instead of crashing.
#define BEGL_DECLARE(result, name, parameters, arguments)                                                            \
    inline result(*name##_entry) parameters = nullptr;                                                                \
    inline result name parameters                                                                                     \
    {                                                                                                                 \
        return name##_entry ? name##_entry arguments : noResult<result>();                                            \
    }
// Expands both lists, so every function named in them exists in begl both as a pointer and as a
// guarded wrapper.
BEGL_EGL_FUNCTIONS(BEGL_DECLARE)
BEGL_GLES_FUNCTIONS(BEGL_DECLARE)
#undef BEGL_DECLARE

} // namespace begl

namespace BYTED_EFFECT {

// The library names, in one place. Tests point them at names that do not
// resolve; that must happen before loadAngleLibraries.
inline constexpr const char *kEglLibraryName = "libEGL.so.1";
// These defaults are what the library records start with.
inline constexpr const char *kGlesLibraryName = "libGLESv2.so.2";
// A null argument is stored as an empty name. The new names are used by the next
// loadAngleLibraries; a library that is already open keeps its handle.
void setAngleLibraryNames(const char *egl, const char *gles);

// Opens the two libraries (each once per call; a library that fails to open
// leaves its lookup answering null) and fills the entry points.
void loadAngleLibraries();
// Closes them. The entry points are not cleared: no call may follow.
void freeAngleLibraries();

// Symbol name in, address out: null when the library is not open or has no
// such symbol. These are the lookups handed to the effect SDK.
void *eglLibraryLookup(const char *name);
// Both lookups check for a null handle and a null name before calling dlsym, so they are also
// answered with null after freeAngleLibraries.
void *glesLibraryLookup(const char *name);

} // namespace BYTED_EFFECT
