/*
 * Tests BEGLContext on EGL displays reached through the ANGLE libraries: its init and release
 * guards, the fall back from an ES3 to an ES2 context, sharing of the default display, and binding
 * to a host device's display. The fixture loads the libraries in SetUp and frees them in TearDown,
 * which also clears any client-version refusal set by a test. Results are read from return values,
 * from captured stdout and from the engine log. A display on which eglQueryString returns null is
 * taken as terminated.
 */
#include "BEGLFunctions.h"

#include "BEGLContext.h"
#include "BeautyTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace BYTED_EFFECT;
using tavro::test::beauty::DeviceHost;
using tavro::test::beauty::EngineLog;

namespace {

class GLContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BEAUTY_SKIP_WITHOUT_GL();
        loadAngleLibraries();
    }

    void TearDown() override
    {
        BEGLContext::refuseClientVersionsForTest(0);
        freeAngleLibraries();
    }
};

std::string stdoutOf(const std::function<void()> &work)
{
    // Returns everything the work printed to stdout while it ran.
    testing::internal::CaptureStdout();
    work();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST_F(GLContext, InitialisesOnceAndReleasesOnce)
{
    DeviceHost device;
    BEGLContext context;
    context.setHostDevice(device.host());
    // Starts as true so the check proves that releaseGLContext returned false before any init.
    bool released = true;
    std::string out = stdoutOf([&] { released = context.releaseGLContext(); });
    EXPECT_FALSE(released);
    EXPECT_EQ(out, "u need initGLContext before releaseGLContext\n");

    bool initialised = false;
    out = stdoutOf([&] { initialised = context.initGLContext(nullptr); });
    ASSERT_TRUE(initialised) << out;
    // The three lines must appear together in this order, though other output may come before or
    // after them.
    EXPECT_NE(out.find("all configs is OK\nCreate ES3 Context Success\ninitialize success!\n"), std::string::npos)
        << out;
    EXPECT_EQ(context.clientVersion(), 3);

    // A second init without a release is refused with its own message.
    out = stdoutOf([&] { initialised = context.initGLContext(nullptr); });
    EXPECT_FALSE(initialised);
    EXPECT_EQ(out, "u already have glContext, u need releaseGLContext before initGLContext\n");

    EXPECT_TRUE(context.makeCurrent());
    EXPECT_TRUE(context.swapBuffers());
    EXPECT_TRUE(context.doneCurrent());
    EXPECT_TRUE(context.releaseGLContext());
    EXPECT_FALSE(context.isInitialised());
}

TEST_F(GLContext, FallsBackToGles2WhenGles3IsRefused)
{
    // Refusing version 3 makes init retry with ES2, so the ES3 success line must be absent.
    BEGLContext::refuseClientVersionsForTest(3);
    DeviceHost device;
    BEGLContext context;
    context.setHostDevice(device.host());
    bool initialised = false;
    const std::string out = stdoutOf([&] { initialised = context.initGLContext(nullptr); });
    ASSERT_TRUE(initialised) << out;
    EXPECT_EQ(out.find("Create ES3 Context Success"), std::string::npos);
    EXPECT_NE(out.find("Create ES2 Context Success"), std::string::npos) << out;
    EXPECT_EQ(context.clientVersion(), 2);
    EXPECT_TRUE(context.makeCurrent());
    EXPECT_TRUE(context.doneCurrent());
}

// On the default display, which the contexts initialise and terminate.
TEST_F(GLContext, BothVersionsRefusedLeaveNoContextAndNoDisplayReference)
{
    // keeper holds the default display, so the failing context shares that display instead of
    // opening its own.
    BEGLContext keeper;
    ASSERT_TRUE(keeper.initGLContext(nullptr));
    const EGLDisplay shared = keeper.display();

    // Every retry of a context that cannot be made must give its display
    // reference back, or the display would never be terminated.
    BEGLContext::refuseClientVersionsForTest(2);
    BEGLContext failing;
    // Both ES3 and ES2 are refused, so every attempt fails; a second attempt shows that a failure
    // leaves nothing that blocks a retry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool initialised = true;
        const std::string out = stdoutOf([&] { initialised = failing.initGLContext(nullptr); });
        EXPECT_FALSE(initialised);
        EXPECT_NE(out.find("Create ESX Context Failed"), std::string::npos) << out;
    }
    EXPECT_FALSE(failing.swapBuffers());
    EXPECT_EQ(stdoutOf([&] { EXPECT_FALSE(failing.makeCurrent()); }), "MakeCurrent failed\n");

    // keeper is the last holder, so its release terminates the display only if both failed
    // attempts gave back their references.
    EXPECT_TRUE(keeper.releaseGLContext());
    EXPECT_EQ(begl::eglQueryString(shared, EGL_VENDOR), nullptr) << "the display was not terminated";
}

TEST_F(GLContext, ContextsSharingADisplayOutliveEachOther)
{
    BEGLContext first;
    BEGLContext second;
    ASSERT_TRUE(first.initGLContext(nullptr));
    ASSERT_TRUE(second.initGLContext(nullptr));
    ASSERT_EQ(first.display(), second.display());

    // After the first context is released, the second can still make GL calls such as creating a
    // texture on the shared display.
    EXPECT_TRUE(first.releaseGLContext());
    ASSERT_TRUE(second.makeCurrent());
    GLuint texture = 0;
    begl::glGenTextures(1, &texture);
    EXPECT_NE(texture, 0u);
    begl::glDeleteTextures(1, &texture);
    EXPECT_TRUE(second.doneCurrent());

    const EGLDisplay display = second.display();
    EXPECT_TRUE(second.releaseGLContext());
    EXPECT_EQ(begl::eglQueryString(display, EGL_VENDOR), nullptr) << "the last context terminates the display";
}

TEST_F(GLContext, BindsToTheHostsDeviceAndReportsTheAdapters)
{
    DeviceHost device;
    ASSERT_NE(device.host(), nullptr) << "no EGL device display";
    HostGraphicsDevice noDisplay;
    // A non-null display pointer with no device behind it, which drives the fall back to the
    // default adapter.
    noDisplay.display = reinterpret_cast<void *>(uintptr_t(0x1234));

    struct Case
    {
        const char *name;
        HostGraphicsDevice *host;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"host on a device display",
         device.host(),
         {"[volcengine-beauty] ANGLE bound to host adapter, dedicated device 0x",
          "[volcengine-beauty] [GpuSelect] 美颜对齐 OK：ANGLE 与 OBS 同在 \"software\" LUID=0:0"}},
        {"no host", nullptr,
         {"[volcengine-beauty] [GpuSelect] ANGLE 实际适配器 \"software\" "
          "LUID=0:0（宿主设备信息不可用，无法比对）"}},
        {"host without a device",
         &noDisplay,
         {"[volcengine-beauty] createAngleDeviceOnHostAdapter failed, fallback to default adapter",
          "[volcengine-beauty] [GpuSelect] ANGLE 实际适配器 \"software\" "
          "LUID=0:0（宿主设备信息不可用，无法比对）"}},
    };
    // Holds the default display, so that it is not terminated and opened
    // again between the cases: Xvfb refuses some connections made at once
    // after one closed.
    BEGLContext keeper;
    ASSERT_TRUE(keeper.initGLContext(nullptr));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineLog log;
        BEGLContext context;
        context.setHostDevice(c.host);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(context.initGLContext(nullptr));
        testing::internal::GetCapturedStdout();
        for (const std::string &line : c.lines)
            EXPECT_EQ(log.count(line), 1) << line;
        // Only the device-host case lands on the device's display; the null host and the fallback
        // both use the default display.
        EXPECT_EQ(context.display() == device.display(), c.host == device.host());
        EXPECT_TRUE(context.releaseGLContext());
    }
    // The host's display stays the host's: releasing a context bound to it
    // does not terminate it.
    EXPECT_NE(begl::eglQueryString(device.display(), EGL_VENDOR), nullptr);
}

TEST(GLContextWithoutLibraries, FailsWithoutCallingIntoThem)
{
    setAngleLibraryNames("libEGL-not-here.so.1", "libGLESv2-not-here.so.2");
    loadAngleLibraries();
    // Both lookups return null once the libraries fail to load.
    EXPECT_EQ(eglLibraryLookup("eglInitialize"), nullptr);
    EXPECT_EQ(glesLibraryLookup("glGenTextures"), nullptr);

    BEGLContext context;
    bool initialised = true;
    testing::internal::CaptureStdout();
    initialised = context.initGLContext(nullptr);
    const bool current = context.makeCurrent();
    const bool swapped = context.swapBuffers();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(initialised);
    EXPECT_FALSE(current);
    EXPECT_FALSE(swapped);
    // init stops at the windowing connection and makeCurrent prints its failure, while swapBuffers
    // fails without printing.
    EXPECT_EQ(out, "Unable to open connection to local windowing system\nMakeCurrent failed\n");
    freeAngleLibraries();
    setAngleLibraryNames(kEglLibraryName, kGlesLibraryName);
}
