#pragma once

// The GLES context of one effect handle: an EGL display, config, pbuffer
// surface and context, bound when possible to the EGL device the media
// engine's display runs on. All of it is used on the handle's GL thread.
// Diagnostics go to standard output; the adapter report to the engine log.

#include "BEGLFunctions.h"

#include "BED3D11Texture.h"

#include <cstdint>
#include <memory>

namespace BYTED_EFFECT {

// An adapter's identity: the DRM device number of its render node (major in
// HighPart, minor in LowPart), 0:0 for the software renderer.
struct BEAdapterLuid
{
    int32_t HighPart = 0;
    uint32_t LowPart = 0;
};

class BEGLContext
{
public:
    BEGLContext();
    ~BEGLContext();

    BEGLContext(const BEGLContext &) = delete;
    BEGLContext &operator=(const BEGLContext &) = delete;

    void setHostDevice(HostGraphicsDevice *device);
    // window is always null here: the context draws into a 1 x 1 pbuffer.
    bool initGLContext(void *window);
    bool releaseGLContext();
    bool makeCurrent();
    bool doneCurrent();
    bool swapBuffers();

    bool isInitialised() const;
    EGLDisplay display() const;
    EGLConfig config() const;
    int clientVersion() const;

    // Tests: make every context attempt of this GLES major version or a
    // later one fail as if EGL had refused it (0 for none).
    static void refuseClientVersionsForTest(int lowestRefused);

private:
    bool createContextAndSurface(int version);
    void forgetContext();

    struct State;
    std::unique_ptr<State> m_state;
};

// The EGL device of the host's display, or null.
EGLDeviceEXT createAngleDeviceOnHostAdapter(HostGraphicsDevice *hostDevice);
// The adapter behind an EGL device: its "LUID" and a name of at most 255
// bytes (the render node's driver, or "software"). False when unknown.
bool queryAdapterInfo(EGLDeviceEXT device, BEAdapterLuid *luid, char name[256]);
// Logs whether the context's display and the host's display are on one adapter.
void reportAdapterAlignment(EGLDisplay display, HostGraphicsDevice *hostDevice);

// The profiling hook around each processing call. Prints only when the
// compile-time switch is on, which it is not.
void profileStart(const char *name);
void profileStop();

} // namespace BYTED_EFFECT
