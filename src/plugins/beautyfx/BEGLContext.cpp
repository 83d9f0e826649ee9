/*
 * Creates and owns one EGL context for the effect handle, with either a window surface or a 1x1
 * pbuffer. It tries the EGL device behind the host's display first, then the default display, then
 * an ANGLE platform display asking for D3D9 on hardware. Contexts that land on the same EGLDisplay
 * share it through a process-wide, mutex-guarded reference map, so eglTerminate runs only when the
 * last one releases it, and only if this code did the initialising. makeCurrent, doneCurrent,
 * swapBuffers and releaseGLContext refuse to act until initGLContext has succeeded, and the
 * destructor releases whatever is still held. The file also logs whether ANGLE and the host use
 * the same adapter, and keeps one shared profiling record.
 */
#include "BEGLContext.h"

#include <util/base.h>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace BYTED_EFFECT {

using namespace begl;

namespace {

// Shared by every context in the process. At 0 nothing is refused. A positive value makes
// createContextAndSurface fail for any client version at or above it, so 3 forces the ES2 path and
// 2 makes both attempts fail.
std::atomic<int> g_lowestRefusedClientVersion{0};

void print(const char *text)
{
    std::fputs(text, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

void printFormatted(const char *format, ...) __attribute__((format(printf, 1, 2)));

void printFormatted(const char *format, ...)
{
    // vsnprintf cuts longer messages to 511 characters plus the terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    print(text);
}

// Matches name only as a whole space-separated word. For example, "EGL_EXT_device_drm" is found at
// the start of "EGL_EXT_device_drm_render_node", but at[length] there is '_', so the search
// resumes from at + 1. A null list gives false.
bool hasExtension(const char *extensions, const char *name)
{
    if (!extensions)
        return false;
    const size_t length = std::strlen(name);
    for (const char *at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
        const bool startsWord = at == extensions || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// --- display references
//
// EGL gives every caller of one display the same EGLDisplay, so the contexts
// of several handles share it. eglTerminate would end them all: it runs only
// when the last context on the display goes, and only on a display that was
// not already initialised by someone else (the media engine, for one).

struct DisplayReference
{
    int count = 0;
    bool ownInitialisation = false;
};

std::mutex &displayMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<EGLDisplay, DisplayReference> &displayReferences()
{
    static std::map<EGLDisplay, DisplayReference> references;
    return references;
}

// A failed eglInitialize leaves the map untouched, so every true return is balanced by exactly one
// releaseDisplay. The first retain of a display records who initialised it; later retains only
// raise the count.
bool retainDisplay(EGLDisplay display, EGLint *major, EGLint *minor)
{
    std::lock_guard lock(displayMutex());
    auto &references = displayReferences();
    const bool known = references.count(display) != 0;
    // An uninitialised display answers no vendor.
    const bool initialisedElsewhere = !known && display && eglQueryString(display, EGL_VENDOR) != nullptr;
    if (!eglInitialize(display, major, minor))
        return false;
    DisplayReference &reference = references[display];
    if (!known)
        reference.ownInitialisation = !initialisedElsewhere;
    ++reference.count;
    return true;
}

// Does nothing for a display it never retained, EGL_NO_DISPLAY included, so failure paths can call
// it without checking.
void releaseDisplay(EGLDisplay display)
{
    std::lock_guard lock(displayMutex());
    auto &references = displayReferences();
    const auto found = references.find(display);
    if (found == references.end())
        return;
    if (--found->second.count > 0)
        return;
    const bool terminate = found->second.ownInitialisation;
    references.erase(found);
    if (terminate)
        eglTerminate(display);
}

// --- profiling

constexpr bool kProfilingEnabled = false;

// done starts true, so a profileStop with no profileStart before it prints nothing.
struct ProfileRecord
{
    const char *name = "";
    std::clock_t start = 0;
    bool done = true;
};

// One record for the process; handles on several GL threads share it.
ProfileRecord &profileRecord()
{
    static ProfileRecord record;
    return record;
}

std::mutex &profileMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

// clientVersion holds the last version createContextAndSurface tried, so after a failed init it
// reads 2. angleDevice is set only on the host-device path.
struct BEGLContext::State
{
    bool initialised = false;
    int clientVersion = 2;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    EGLDisplay display = EGL_NO_DISPLAY;
    void *window = nullptr;
    int pbufferWidth = 1;
    int pbufferHeight = 1;
    HostGraphicsDevice *hostDevice = nullptr;
    // The EGL device of the host's display that `display` is bound to.
    EGLDeviceEXT angleDevice = EGL_NO_DEVICE_EXT;
};

BEGLContext::BEGLContext() : m_state(std::make_unique<State>()) {}

BEGLContext::~BEGLContext()
{
    if (m_state->initialised)
        releaseGLContext();
}

// Sets a process-wide value, so it affects context creation for every BEGLContext, not just this
// one.
void BEGLContext::refuseClientVersionsForTest(int lowestRefused)
{
    g_lowestRefusedClientVersion = lowestRefused;
}

void BEGLContext::setHostDevice(HostGraphicsDevice *device)
{
    m_state->hostDevice = device;
}

bool BEGLContext::isInitialised() const
{
    return m_state->initialised;
}

EGLDisplay BEGLContext::display() const
{
    return m_state->display;
}

EGLConfig BEGLContext::config() const
{
    return m_state->config;
}

int BEGLContext::clientVersion() const
{
    return m_state->clientVersion;
}

// Returns false without touching state if already initialised. On every failure path after a
// display is retained, that display is released and reset to EGL_NO_DISPLAY, so a later retry
// starts clean.
bool BEGLContext::initGLContext(void *window)
{
    State &s = *m_state;
    if (s.initialised) {
        print("u already have glContext, u need releaseGLContext before initGLContext");
        return false;
    }
    s.window = window;
    EGLint major = 0;
    EGLint minor = 0;
    bool bound = false;

    if (s.hostDevice) {
        // The host's EGL device is used as it is; there is no wrapper device
        // to make for it.
        const EGLDeviceEXT device = createAngleDeviceOnHostAdapter(s.hostDevice);
        // A null device, which also covers a null host device or a failed attribute query, drops
        // to the default-display path below.
        if (!device) {
            blog(LOG_INFO, "[volcengine-beauty] createAngleDeviceOnHostAdapter failed, fallback to default adapter");
        } else {
            const EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
            if (!display || !retainDisplay(display, &major, &minor)) {
                blog(LOG_INFO,
                     "[volcengine-beauty] eglGetPlatformDisplayEXT/eglInitialize failed, err:0x%x, fallback to "
                     "default adapter",
                     unsigned(eglGetError()));
            } else {
                s.display = display;
                s.angleDevice = device;
                bound = true;
                blog(LOG_INFO, "[volcengine-beauty] ANGLE bound to host adapter, dedicated device %p (EGL %d.%d)",
                     static_cast<void *>(device), major, minor);
            }
        }
    }

    if (!bound) {
        // A non-null window is also passed here as the native display, in place of
        // EGL_DEFAULT_DISPLAY.
        s.display = eglGetDisplay(s.window ? static_cast<EGLNativeDisplayType>(s.window) : EGL_DEFAULT_DISPLAY);
        if (!s.display) {
            print("Unable to open connection to local windowing system");
            return false;
        }
        if (!retainDisplay(s.display, &major, &minor)) {
            print("Unable to initialize EGL through eglGetDisplay");
            const EGLAttrib attributes[] = {
                EGL_PLATFORM_ANGLE_TYPE_ANGLE,
                EGL_PLATFORM_ANGLE_TYPE_D3D9_ANGLE,
                EGL_PLATFORM_ANGLE_MAX_VERSION_MAJOR_ANGLE,
                -1,
                EGL_PLATFORM_ANGLE_MAX_VERSION_MINOR_ANGLE,
                -1,
                EGL_PLATFORM_ANGLE_DEVICE_TYPE_ANGLE,
                EGL_PLATFORM_ANGLE_DEVICE_TYPE_HARDWARE_ANGLE,
                EGL_NONE,
            };
            print("eglGetPlatformDisplay begin");
            s.display = eglGetPlatformDisplay(EGL_PLATFORM_ANGLE_ANGLE, EGL_DEFAULT_DISPLAY, attributes);
            print("eglGetPlatformDisplay end");
            print("eglGetPlatformDisplay eglInitialize begin");
            if (!retainDisplay(s.display, &major, &minor)) {
                print("Unable to initialize EGL through eglGetPlatformDisplay");
                // Without this reset the state would keep a display that was never retained, and a
                // later releaseDisplay would be a silent no-op.
                s.display = EGL_NO_DISPLAY;
                return false;
            }
            print("eglGetPlatformDisplay eglInitialize end");
        }
    }
    printFormatted("EGL init with version %d.%d", major, minor);

    // Only logs. Its result never stops initialisation, even when the adapters differ.
    reportAdapterAlignment(s.display, s.hostDevice);

    // ES3 is tried first. A failed attempt destroys its own surface, so the ES2 attempt reuses the
    // same display with nothing left over.
    if (createContextAndSurface(3)) {
        print("Create ES3 Context Success");
    } else if (createContextAndSurface(2)) {
        print("Create ES2 Context Success");
    } else {
        releaseDisplay(s.display);
        s.display = EGL_NO_DISPLAY;
        s.angleDevice = EGL_NO_DEVICE_EXT;
        print("Create ESX Context Failed");
        return false;
    }

    // Binding once and then unbinding checks that the context and surface really work together,
    // and leaves nothing current on the initialising thread; the GL thread binds later with
    // makeCurrent.
    if (!eglMakeCurrent(s.display, s.surface, s.surface, s.context)) {
        print("MakeCurrent failed");
        // initialised is still false here, so forgetContext is the only cleanup: it destroys the
        // context and surface and releases the display.
        forgetContext();
        return false;
    }
    if (!eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
        print("MakeCurrent EGL_NO_CONTEXT failed");
        forgetContext();
        return false;
    }
    s.initialised = true;
    print("initialize success!");
    return true;
}

// Shared teardown for releaseGLContext and the failed-bind paths. The display must have been
// retained by this object, since the release drops one reference.
void BEGLContext::forgetContext()
{
    State &s = *m_state;
    eglDestroyContext(s.display, s.context);
    eglDestroySurface(s.display, s.surface);
    releaseDisplay(s.display);
    s.context = EGL_NO_CONTEXT;
    s.surface = EGL_NO_SURFACE;
    s.display = EGL_NO_DISPLAY;
    s.angleDevice = EGL_NO_DEVICE_EXT;
}

bool BEGLContext::createContextAndSurface(int version)
{
    State &s = *m_state;
    // The requested version is clamped, so 4 is treated as 3 and 1 as 2. The value stays set even
    // when the attempt fails.
    s.clientVersion = version >= 3 ? 3 : 2;
    const EGLint renderable = version >= 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
    const EGLint configAttributes[] = {
        EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE,     8,
        EGL_GREEN_SIZE,      8,          EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,   8,
        EGL_DEPTH_SIZE,      8,          EGL_STENCIL_SIZE, 8,               EGL_NONE,
    };
    EGLint count = 0;
    // EGL may succeed without finding a config; that is no config either.
    if (!eglChooseConfig(s.display, configAttributes, &s.config, 1, &count) || count < 1) {
        print("some config is wrong");
        print("create surface failed");
        return false;
    }
    print("all configs is OK");

    if (s.window) {
        const EGLint surfaceAttributes[] = {EGL_NONE};
        s.surface = eglCreateWindowSurface(s.display, s.config, reinterpret_cast<EGLNativeWindowType>(s.window),
                                           surfaceAttributes);
    } else {
        // The pbuffer is 1x1: rendering goes into textures through framebuffers, so the surface
        // only has to exist for eglMakeCurrent.
        const EGLint surfaceAttributes[] = {EGL_WIDTH, s.pbufferWidth, EGL_HEIGHT, s.pbufferHeight, EGL_NONE};
        s.surface = eglCreatePbufferSurface(s.display, s.config, surfaceAttributes);
    }
    if (s.surface == EGL_NO_SURFACE) {
        switch (eglGetError()) {
        case EGL_BAD_ALLOC:
            print("Not enough resources available");
            break;
        case EGL_BAD_CONFIG:
            print("provided EGLConfig is invalid");
            break;
        case EGL_BAD_MATCH:
            print("Check window and EGLConfig attributes");
            break;
        case EGL_BAD_PARAMETER:
            print("provided EGL_WIDTH and EGL_HEIGHT is invalid");
            break;
        default:
            break;
        }
        print("create surface failed");
        return false;
    }

    // GLES 2 has no minor versions: EGL refuses a 2.1 context.
    EGLint contextAttributes[8] = {
        EGL_CONTEXT_CLIENT_VERSION, s.clientVersion, EGL_CONTEXT_MINOR_VERSION, s.clientVersion >= 3 ? 1 : 0,
    };
    int next = 4;
    // The array holds 8 values: 4 version entries, 2 optional cache entries and EGL_NONE, so next
    // reaches at most 6 and there is room.
    if (hasExtension(eglQueryString(s.display, EGL_EXTENSIONS), "EGL_ANGLE_program_cache_control")) {
        contextAttributes[next++] = EGL_CONTEXT_PROGRAM_BINARY_CACHE_ENABLED_ANGLE;
        contextAttributes[next++] = EGL_TRUE;
        // Resizes the display's ANGLE program binary cache limit to 0xA00000 bytes (10 MiB),
        // matching the cache being enabled for this context.
        eglProgramCacheResizeANGLE(s.display, 0xA00000, EGL_PROGRAM_CACHE_RESIZE_ANGLE);
    }
    contextAttributes[next] = EGL_NONE;

    const int lowestRefused = g_lowestRefusedClientVersion;
    // The test hook acts here, after the surface exists, so a refused version goes through the
    // same cleanup as a real eglCreateContext failure.
    s.context = lowestRefused > 0 && s.clientVersion >= lowestRefused
                    ? EGL_NO_CONTEXT
                    : eglCreateContext(s.display, s.config, EGL_NO_CONTEXT, contextAttributes);
    if (s.context == EGL_NO_CONTEXT) {
        if (eglGetError() == EGL_BAD_CONFIG)
            print("EGL_BAD_CONFIG");
        // The surface from this attempt is destroyed so that a retry at a lower version does not
        // leak it.
        eglDestroySurface(s.display, s.surface);
        s.surface = EGL_NO_SURFACE;
        return false;
    }
    return true;
}

// Returns false, with only a log line, when nothing was initialised. Otherwise it tears down and
// clears the flag so initGLContext can run again.
bool BEGLContext::releaseGLContext()
{
    State &s = *m_state;
    if (!s.initialised) {
        print("u need initGLContext before releaseGLContext");
        return false;
    }
    forgetContext();
    s.initialised = false;
    return true;
}

// Binds the context and surface on the calling thread. It fails before initialisation or when EGL
// refuses the bind, for example while the context is current on another thread.
bool BEGLContext::makeCurrent()
{
    State &s = *m_state;
    if (s.initialised && eglMakeCurrent(s.display, s.surface, s.surface, s.context))
        return true;
    print("MakeCurrent failed");
    return false;
}

bool BEGLContext::doneCurrent()
{
    State &s = *m_state;
    if (s.initialised && eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
        return true;
    print("MakeCurrent failed");
    return false;
}

// Returns true whenever initialised, whatever eglSwapBuffers reports.
bool BEGLContext::swapBuffers()
{
    State &s = *m_state;
    if (!s.initialised)
        return false;
    eglSwapBuffers(s.display, s.surface);
    return true;
}

// --- adapters

EGLDeviceEXT createAngleDeviceOnHostAdapter(HostGraphicsDevice *hostDevice)
{
    // Creates nothing: it hands back the EGL device already behind the host's display. Null input
    // or a failed attribute query gives EGL_NO_DEVICE_EXT.
    if (!hostDevice || !hostDevice->display)
        return EGL_NO_DEVICE_EXT;
    EGLAttrib device = 0;
    if (!eglQueryDisplayAttribEXT(static_cast<EGLDisplay>(hostDevice->display), EGL_DEVICE_EXT, &device))
        return EGL_NO_DEVICE_EXT;
    return reinterpret_cast<EGLDeviceEXT>(device);
}

// Identifies a device by its DRM node's device number. A software device gets a zeroed LUID and
// the name "software". Otherwise the render node is preferred over the primary node, and the path
// must stat as a character device. A node numbered 226:128, for example, gives HighPart 226 and
// LowPart 128.
bool queryAdapterInfo(EGLDeviceEXT device, BEAdapterLuid *luid, char name[256])
{
    if (!device || !luid || !name)
        return false;
    const char *extensions = eglQueryDeviceStringEXT(device, EGL_EXTENSIONS);
    if (!extensions)
        return false;
    if (hasExtension(extensions, "EGL_MESA_device_software")) {
        *luid = BEAdapterLuid{};
        std::snprintf(name, 256, "software");
        return true;
    }
    const char *node = nullptr;
    if (hasExtension(extensions, "EGL_EXT_device_drm_render_node"))
        node = eglQueryDeviceStringEXT(device, EGL_DRM_RENDER_NODE_FILE_EXT);
    if (!node && hasExtension(extensions, "EGL_EXT_device_drm"))
        node = eglQueryDeviceStringEXT(device, EGL_DRM_DEVICE_FILE_EXT);
    struct stat info;
    if (!node || ::stat(node, &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    luid->HighPart = int32_t(major(info.st_rdev));
    luid->LowPart = uint32_t(minor(info.st_rdev));

    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/device/driver", major(info.st_rdev), minor(info.st_rdev));
    char target[PATH_MAX];
    // readlink does not add a terminator, so one byte is kept free and the terminator is written
    // explicitly. The last path component is the driver's name, and "unknown" is used when the
    // link cannot be read.
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    const char *driver = "unknown";
    if (length > 0) {
        target[length] = '\0';
        const char *slash = std::strrchr(target, '/');
        driver = slash ? slash + 1 : target;
    }
    // %.255s makes sure the name fits the 256-byte buffer along with its terminator.
    std::snprintf(name, 256, "%.255s", driver);
    return true;
}

// Only logs. The two query functions are looked up at run time, so an EGL without device queries
// gives one log line instead of a failed link. Equal LUIDs mean both sides use the same DRM node,
// or both are software devices.
void reportAdapterAlignment(EGLDisplay display, HostGraphicsDevice *hostDevice)
{
    const auto queryDisplay =
        reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(eglGetProcAddress("eglQueryDisplayAttribEXT"));
    const auto queryDevice =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!queryDisplay || !queryDevice) {
        blog(LOG_INFO, "[volcengine-beauty] [GpuSelect] ANGLE 适配器回读不可用（缺 EGL_EXT_device_query）");
        return;
    }
    EGLAttrib attribute = 0;
    if (!queryDisplay(display, EGL_DEVICE_EXT, &attribute) || !attribute) {
        blog(LOG_INFO, "[volcengine-beauty] [GpuSelect] eglQueryDisplayAttribEXT(EGL_DEVICE_EXT) failed, err:0x%x",
             unsigned(eglGetError()));
        return;
    }
    const auto device = reinterpret_cast<EGLDeviceEXT>(attribute);
    // What the device really is: its extensions tell software from a DRM node.
    if (!queryDevice(device, EGL_EXTENSIONS)) {
        blog(LOG_INFO,
             "[volcengine-beauty] [GpuSelect] eglQueryDeviceAttribEXT(EGL_D3D11_DEVICE_ANGLE) failed, err:0x%x",
             unsigned(eglGetError()));
        return;
    }
    BEAdapterLuid luid;
    char name[256];
    if (!queryAdapterInfo(device, &luid, name)) {
        blog(LOG_INFO, "[volcengine-beauty] [GpuSelect] 取不到 ANGLE 设备的适配器信息");
        return;
    }
    BEAdapterLuid hostLuid;
    char hostName[256];
    // Uses the same lookup on the host's device. A null host device fails here, and then only
    // ANGLE's own adapter is logged.
    if (!queryAdapterInfo(createAngleDeviceOnHostAdapter(hostDevice), &hostLuid, hostName)) {
        blog(LOG_INFO,
             "[volcengine-beauty] [GpuSelect] ANGLE 实际适配器 \"%s\" LUID=%ld:%lu（宿主设备信息不可用，无法比对）",
             name, long(luid.HighPart), static_cast<unsigned long>(luid.LowPart));
        return;
    }
    if (luid.HighPart == hostLuid.HighPart && luid.LowPart == hostLuid.LowPart) {
        blog(LOG_INFO, "[volcengine-beauty] [GpuSelect] 美颜对齐 OK：ANGLE 与 OBS 同在 \"%s\" LUID=%ld:%lu", name,
             long(luid.HighPart), static_cast<unsigned long>(luid.LowPart));
    } else {
        blog(LOG_INFO,
             "[volcengine-beauty] [GpuSelect] *** 美颜未对齐：ANGLE 在 \"%s\" LUID=%ld:%lu，OBS 在 \"%s\" "
             "LUID=%ld:%lu *** 跨物理 GPU 无法打开共享纹理，美颜将全程无效果",
             name, long(luid.HighPart), static_cast<unsigned long>(luid.LowPart), hostName,
             long(hostLuid.HighPart), static_cast<unsigned long>(hostLuid.LowPart));
    }
}

// --- profiling

void profileStart(const char *name)
{
    // A single record shared by all threads: a second start before a stop overwrites the first
    // start's name and time.
    std::lock_guard lock(profileMutex());
    ProfileRecord &record = profileRecord();
    record.name = name;
    record.start = std::clock();
    record.done = false;
}

// Only the first stop after a start counts; later stops return early. The printed figure is
// std::clock ticks of processor time, not milliseconds, and it is printed only when
// kProfilingEnabled is true.
void profileStop()
{
    std::lock_guard lock(profileMutex());
    ProfileRecord &record = profileRecord();
    if (record.done)
        return;
    record.done = true;
    if (kProfilingEnabled)
        std::printf("Profile %s estimation time %lu\n", record.name,
                    static_cast<unsigned long>(std::clock() - record.start));
}

} // namespace BYTED_EFFECT
