/*
 * Keeps one process-wide record per GL library, holding its file name and its dlopen handle, and
 * fills the begl entry-point pointers from the two records. setAngleLibraryNames only changes the
 * names, so it takes effect only when it comes before loadAngleLibraries. Loading opens the EGL
 * library, takes eglGetProcAddress from its exports, and fills each EGL entry from an export or
 * else from eglGetProcAddress. It then opens the GLES library and fills its entries from exports
 * only. freeAngleLibraries sets both handles to null, after which both lookups answer null.
 */
#include "BEGLFunctions.h"

#include <dlfcn.h>

#include <string>

namespace BYTED_EFFECT {
namespace {

struct GlLibrary
{
    std::string name;
    void *module = nullptr;
};

GlLibrary &eglLibrary()
{
    static GlLibrary library{kEglLibraryName};
    return library;
}

GlLibrary &glesLibrary()
{
    static GlLibrary library{kGlesLibraryName};
    return library;
}

void *lookup(const GlLibrary &library, const char *name)
{
    return library.module && name ? dlsym(library.module, name) : nullptr;
}

void open(GlLibrary &library)
{
    // RTLD_NOW resolves every symbol of the library at open time, and RTLD_LOCAL keeps its symbols
    // out of the global lookup scope. A failed open stores null, and lookup then answers null for
    // every name.
    library.module = dlopen(library.name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void close(GlLibrary &library)
{
    if (library.module)
        dlclose(library.module);
    library.module = nullptr;
}

// Extension functions need not be exported by the library; EGL hands them
// out through eglGetProcAddress.
void *eglEntry(const char *name)
{
    if (void *address = eglLibraryLookup(name))
        return address;
    return reinterpret_cast<void *>(begl::eglGetProcAddress(name));
}

} // namespace

void setAngleLibraryNames(const char *egl, const char *gles)
{
    eglLibrary().name = egl ? egl : "";
    glesLibrary().name = gles ? gles : "";
}

void *eglLibraryLookup(const char *name)
{
    return lookup(eglLibrary(), name);
}

void *glesLibraryLookup(const char *name)
{
    return lookup(glesLibrary(), name);
}

void loadAngleLibraries()
{
    open(eglLibrary());
    // eglGetProcAddress first: the other EGL entry points may need it.
    begl::eglGetProcAddress_entry =
        reinterpret_cast<decltype(begl::eglGetProcAddress_entry)>(eglLibraryLookup("eglGetProcAddress"));
#define BEGL_FILL_EGL(result, name, parameters, arguments)                                                           \
    begl::name##_entry = reinterpret_cast<decltype(begl::name##_entry)>(eglEntry(#name));
    BEGL_EGL_FUNCTIONS(BEGL_FILL_EGL)
#undef BEGL_FILL_EGL

    open(glesLibrary());
#define BEGL_FILL_GLES(result, name, parameters, arguments)                                                          \
    begl::name##_entry = reinterpret_cast<decltype(begl::name##_entry)>(glesLibraryLookup(#name));
    BEGL_GLES_FUNCTIONS(BEGL_FILL_GLES)
#undef BEGL_FILL_GLES
}

void freeAngleLibraries()
{
    close(eglLibrary());
    close(glesLibrary());
}

} // namespace BYTED_EFFECT
