#include "BEGLFunctions.h"

#include "BeautyTestSupport.h"

#include <effect_sdk_test.h>
#include <util/base.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// The engine renders off-screen, so its tests take Mesa's surfaceless
// platform: the X server's connections fail now and then on a heavily
// loaded machine, and no test here needs a window system. An explicit
// choice in the environment is kept.
const bool kSurfacelessEgl = [] {
    setenv("EGL_PLATFORM", "surfaceless", 0);
    return true;
}();

} // namespace

namespace tavro::test::beauty {

std::ostream &operator<<(std::ostream &out, const SdkCall &call)
{
    out << call.function << "(";
    for (const std::string &arg : call.args)
        out << arg << ";";
    return out << ")";
}

std::vector<SdkCall> journalCalls(std::string_view prefix)
{
    std::vector<SdkCall> calls;
    for (const effect_sdk_test::Call &call : effect_sdk_test::journal()) {
        if (std::string_view(call.function).substr(0, prefix.size()) == prefix)
            calls.push_back({call.function, call.args});
    }
    return calls;
}

std::string glUnavailableReason()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return "GLES on the system's EGL needs an X display, and DISPLAY is not set";
    return {};
}

DeviceHost::DeviceHost()
{
    const auto queryDevices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(begl::eglGetProcAddress("eglQueryDevicesEXT"));
    EGLDeviceEXT device = EGL_NO_DEVICE_EXT;
    EGLint count = 0;
    if (!queryDevices || !queryDevices(1, &device, &count) || count < 1)
        return;
    const EGLDisplay display = begl::eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display && begl::eglInitialize(display, &major, &minor))
        m_host.display = display;
}

DeviceHost::~DeviceHost()
{
    if (m_host.display)
        begl::eglTerminate(m_host.display);
}

std::string resourceDir()
{
    return TAVRO_EFFECT_SDK_RESOURCE_DIR;
}

std::string modelDir()
{
    return resourceDir() + "/model";
}

std::string nodePath(const std::string &node)
{
    return resourceDir() + "/ComposeMakeup/" + node;
}

} // namespace tavro::test::beauty
