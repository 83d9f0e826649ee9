// Without the engine: the manager's command thread, whose stop with a
// capture running joins it and runs no command afterwards.

#include "AvDeviceTestSupport.h"

#include <QSignalSpy>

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
