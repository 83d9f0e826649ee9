// Without the engine: the manager's command thread, whose stop with a
// capture running joins it and runs no command afterwards, and whose stop
// with a command held leaves it behind for the quit to see.

#include "AvDeviceTestSupport.h"

#include "app/code/LifecycleSteps.h"
#include "support/ThreadGate.h"

#include <QSignalSpy>

#include <cstring>

using namespace avdevice_test;

namespace {

constexpr uint kCam = 3;

AvDeviceManager::CaptureContext contextOf(uint index)
{
    AvDeviceManager::CaptureContext context;
    context.camIndex = index;
    context.uuid = QStringLiteral("uuid-%1").arg(index);
    context.width = 320;
    context.height = 240;
    context.fps = 30;
    return context;
}

} // namespace

TEST(AvDeviceCommands, StoppingWithACaptureRunningJoinsAndRunsNothingMore)
{
    // Both as a process that has not used them has them: an earlier test
    // may have shut the controller down.
    VXMediaController::recreateForTests();
    AvDeviceManager::recreateForTests();
    UIToAVConverter::getInstance()->setInputParams(kCam, {320, 240, 30, 0, 1000, false});
    generatedCameras({kCam});
    AvDeviceManager &avManager = manager();
    QSignalSpy started(&avManager, &AvDeviceManager::startVideoCapturerDone);
    VXMediaController *controller = VXMediaController::getInstance();

    AvDeviceManagerTestAccess::postOpen(avManager, contextOf(kCam));
    ASSERT_TRUE(eventually([&] { return !started.isEmpty(); }));
    EXPECT_TRUE(started.at(0).at(0).toBool());
    EXPECT_TRUE(controller->hasVideoCapturer(kCam));

    avManager.stopCommandThread();
    avManager.stopCommandThread();
    AvDeviceManagerTestAccess::postOpen(avManager, contextOf(5));
    EXPECT_EQ(AvDeviceManagerTestAccess::waitingCommands(avManager), 0u);
    settle();
    EXPECT_FALSE(controller->hasVideoCapturer(5));
    controller->shutdown();
}

// A command held past the stop's deadline (here in the controller, whose
// thread holds its lock while it looks up a capture device): the thread is
// left behind, and the quit knows that something still runs that may use
// what the exit frees.
TEST(AvDeviceCommands, ACommandHeldPastTheStopsDeadlineIsSeenByTheQuit)
{
    using namespace std::chrono_literals;
    // Both as a process that has not used them has them; the manager makes
    // its connections to the controller.
    VXMediaController::recreateForTests();
    AvDeviceManager::recreateForTests();
    AvDeviceManager &avManager = manager();
    VXMediaController *controller = VXMediaController::getInstance();
    // Outlives the threads it holds.
    static tavro::test::ThreadGate lookup;
    lookup.shut();
    // The gate counts for the whole process.
    const int arrived = lookup.arrivals();
    controller->setCaptureDeviceLookup([](uint, VXMediaController::CaptureKind) {
        lookup.arrive();
        return QString();
    });
    AvDeviceManagerTestAccess::postOpen(avManager, contextOf(kCam));
    ASSERT_TRUE(lookup.waitForArrivals(arrived + 1, 20s));
    // The next open asks the controller whether the camera still captures.
    AvDeviceManagerTestAccess::postOpen(avManager, contextOf(kCam));
    ASSERT_TRUE(eventually([&] { return AvDeviceManagerTestAccess::waitingCommands(avManager) == 0; }));
    // Taken off the queue, the command is at the controller's lock within
    // microseconds; nothing tells from outside that it is waiting there.
    settle(200ms);
    EXPECT_EQ(lifecycle::whatTheQuitLeftBehind(), nullptr);

    avManager.setCommandJoinDeadline(200ms);
    tavro::test::LogCapture log;
    avManager.stopCommandThread();
    EXPECT_EQ(log.count(QtCriticalMsg, "AvDeviceManager: a capture command did not end in 200 ms, its thread is left behind"),
              1);
    EXPECT_TRUE(avManager.leftCommandThreadBehind());
    const char *leftBehind = lifecycle::whatTheQuitLeftBehind();
    ASSERT_NE(leftBehind, nullptr);
    EXPECT_STREQ(leftBehind, "a capture command");

    lookup.open();
    EXPECT_TRUE(eventually([&] { return AvDeviceManagerTestAccess::commandThreadEnded(avManager); }));
    controller->shutdown();
}
