// The first start of the registry in a process, and a quit in a process
// where it never started: each test needs a process of its own.

#include "RegistryTestSupport.h"

#include "app/code/LifecycleSteps.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <thread>

using namespace registry_test;

namespace {

constexpr int kStartWaitMs = 5000;

TEST_F(RegistryTest, AHookThatAsksForTheRegistryDuringItsStartGetsItAtOnce)
{
    writeSavedList({record("A")});
    std::atomic<VideoDeviceManage *> fromHook{nullptr};
    int devicesSeenByHook = -1;
    deviceRegistryHooks().sendGetStaNetInfo = [&](const QString &) {
        VideoDeviceManage *registry = VideoDeviceManage::getInstance();
        devicesSeenByHook = int(registry->getVideoDeviceList().size());
        fromHook = registry;
        // Leaves the other thread time to ask while the start still runs.
        QThread::msleep(50);
    };

    // Another thread asking meanwhile waits for the loaded registry.
    VideoDeviceManage *fromThread = nullptr;
    int devicesSeenByThread = -1;
    std::thread other([&] {
        const QDeadlineTimer deadline(kStartWaitMs);
        while (!fromHook && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        fromThread = VideoDeviceManage::getInstance();
        devicesSeenByThread = int(fromThread->getVideoDeviceList().size());
    });
    VideoDeviceManage *registryPtr = VideoDeviceManage::getInstance();
    other.join();

    EXPECT_EQ(fromHook, registryPtr);
    EXPECT_EQ(devicesSeenByHook, 1) << "the hook sees the registry as it stands";
    EXPECT_EQ(fromThread, registryPtr);
    EXPECT_EQ(devicesSeenByThread, 1);
}

TEST(RegistryQuitStep, DoesNotStartARegistryThatNeverRan)
{
    lifecycle::flushDeviceRegistry();
    EXPECT_EQ(VideoDeviceManage::existingInstance(), nullptr);
}

} // namespace
