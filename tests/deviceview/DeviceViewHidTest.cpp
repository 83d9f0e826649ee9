// The device view controller's HID setting operations against simulated
// cameras under the real USB device manager: what each setter writes to the
// camera's HID interface or roll control, and the cached HID record.

#include "CameraRig.h"
#include "ControllerAccess.h"
#include "HidRequestLog.h"

#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Access = VXDeviceViewControllerTestAccess;
using deviceview_test::Camera;
using deviceview_test::Rig;

namespace {

// Four simulated cameras are plugged once for the whole process through the rig. Before every test
// they are listed in the controller's device map, with the first one controlled. Each test then
// drives one controller operation and compares the result with the camera's HID request log, read
// through sentBefore, or, for the roll cameras, with the rig's record of roll writes. TearDown
// empties the device map and the HID controls, so SetUp has to list the cameras again before each
// test. kWaitMs bounds, in milliseconds, the wait for a queued signal.
constexpr int kWaitMs = 20000;

// The controller is a process singleton, so every test here runs against the same instance and
// depends on SetUp and TearDown to return its maps to one starting state.
class DeviceViewHidTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rig is created before the controller singleton is fetched.
        Rig::instance();
        c = VXDeviceViewController::getInstance();
        // Replies from the simulated HID interfaces are set to be ignored by the controller. Only
        // the requests it sends are compared here.
        deviceview_test::ignoreHidReplies(*c);
        // This is static, so the cameras are plugged only once per process and the same serials
        // are never plugged twice. The rows of the tests depend on this order: indices 0 and 1
        // carry the version 2 and version 1 HID requests, and indices 2 and 3 are flipped through
        // their roll control.
        static std::vector<Camera> plugged =
            Rig::instance().plug({{0x00C0, "H1"}, {0x0110, "H2"}, {0x00E6, "H3"}, {0x00E1, "H4"}});
        // If the plug fails, SetUp aborts. The static keeps its short vector, so every later test
        // in the process fails here too.
        ASSERT_EQ(plugged.size(), 4u);
        cameras = plugged;
        // Map keys count up from 1 in plugging order.
        quint32 mapKey = 1;
        for (const Camera &camera : cameras)
            list(camera, mapKey++);
        // Rows that act "on the controlled camera" depend on camera 0 being the controlled device.
        Access::setControlled(*c, cameras[0].index);
        // The logs are cleared after listing, so each test sees only the requests it causes
        // itself.
        for (const Camera &camera : cameras)
            camera.hid->clearRecords();
    }

    void TearDown() override
    {
        // Leaves no camera listed for the next test. SetUp lists them again.
        Access::devices(*c).clear();
        Access::hidControls(*c).clear();
    }

    // Also gives a camera back the HID control that a test erased, as the cached-record test does
    // after each erase.
    void list(const Camera &camera, quint32 mapKey) { deviceview_test::listCamera(*c, camera, mapKey, false); }

    // Returns the requests the camera's HID interface received, as strings in the same form as
    // each row's expected list.
    QStringList sentBefore(const Camera &camera) { return deviceview_test::sentBefore(*c, camera); }

    std::vector<Camera> cameras;
    VXDeviceViewController *c = nullptr;
};

} // namespace

TEST_F(DeviceViewHidTest, SettersWriteTheirRequests)
{
    // camera is an index into cameras. act receives the controller and that camera's device index.
    // An empty sent list means the call must send nothing.
    struct Row
    {
        const char *name;
        int camera;
        std::function<void(VXDeviceViewController &, quint32)> act;
        QStringList sent;
    };
    // Nothing is sent for a lock of the brightness key or for the None values of focus way and
    // music mode. Focus way Center and Face each send two requests, in order, and the second one
    // is the same string that metering by the same focus way sends. The preset and gesture rows
    // ignore the index and act on the controlled camera.
    const std::vector<Row> rows = {
        {"exposure lock, version 2", 0, [](auto &c, quint32 i) { Access::setLockSta(c, FilterParamKey::EV, true, i); },
         {"09 04 00 0b | 01 00 00 00 00"}},
        {"exposure lock, version 1", 1, [](auto &c, quint32 i) { Access::setLockSta(c, FilterParamKey::EV, true, i); },
         {"07 06 71 00 00 01 01 01"}},
        {"white balance unlock, version 1", 1,
         [](auto &c, quint32 i) { Access::setLockSta(c, FilterParamKey::WhiteBalance, false, i); },
         {"07 06 6f 00 00 01 01 00"}},
        {"focus lock, version 2", 0,
         [](auto &c, quint32 i) { Access::setLockSta(c, FilterParamKey::Focus, true, i); }, {"09 04 00 0d | 01"}},
        {"lock of another key", 0,
         [](auto &c, quint32 i) { Access::setLockSta(c, FilterParamKey::Brightness, true, i); }, {}},
        {"metering by focus way None", 0,
         [](auto &c, quint32 i) { Access::setMeterModeByFocusWay(c, FocusWay::None, i); }, {}},
        {"metering by focus way Center", 0,
         [](auto &c, quint32 i) { Access::setMeterModeByFocusWay(c, FocusWay::Center, i); },
         {"09 04 00 03 | 00 00 00 00 00"}},
        {"metering by focus way Custom", 0,
         [](auto &c, quint32 i) { Access::setMeterModeByFocusWay(c, FocusWay::Custom, i); },
         {"09 04 00 03 | 02 00 00 00 00"}},
        {"focus way None", 0,
         [](auto &c, quint32 i) { Access::setToogleFocusWay(c, FocusWay::None, SquareInfo{1, 2, 3, 4}, i); }, {}},
        {"focus way Center", 0,
         [](auto &c, quint32 i) { Access::setToogleFocusWay(c, FocusWay::Center, SquareInfo{1, 2, 3, 4}, i); },
         {"09 04 00 01 | 00 01 02 03 04", "09 04 00 03 | 00 00 00 00 00"}},
        {"focus way Face", 0,
         [](auto &c, quint32 i) { Access::setToogleFocusWay(c, FocusWay::Face, SquareInfo{}, i); },
         {"09 04 00 01 | 01 00 00 00 00", "09 04 00 03 | 01 00 00 00 00"}},
        {"vertical flip query, version 1", 1,
         [](auto &c, quint32 i) { Access::getDeviceReverseSta(c, ReverseType::Vertical, i); },
         {"07 06 35 00 00 00 00 00"}},
        {"horizontal flip query, version 1", 1,
         [](auto &c, quint32 i) { Access::getDeviceReverseSta(c, ReverseType::Horizonal, i); },
         {"07 06 33 00 00 00 00 00"}},
        {"vertical flip query, version 2", 0,
         [](auto &c, quint32 i) { Access::getDeviceReverseSta(c, ReverseType::Vertical, i); },
         {"09 04 00 07 | 02"}},
        {"preset mode on the controlled camera", 0,
         [](auto &c, quint32) { Access::setPresetPosMode(c, DefaultPosMode::Current, 2); }, {"09 03 01 15 | 02 01"}},
        {"music mode None", 0, [](auto &c, quint32 i) { Access::setToogleMusicMode(c, MusicMode::None, i); }, {}},
        {"music mode Live", 0, [](auto &c, quint32 i) { Access::setToogleMusicMode(c, MusicMode::Live, i); },
         {"09 05 00 03 | 02"}},
        {"device mode", 0, [](auto &c, quint32 i) { c.onSetActiveDeviceMode(DeviceMode{2}, i); },
         {"09 01 01 00 | 02"}},
        {"vertical flip by command", 0,
         [](auto &c, quint32 i) { Access::onSetToogleReverseSta(c, ReverseType::Vertical, true, i); },
         {"09 04 00 08 | 02 01"}},
        {"gesture on the controlled camera", 0,
         [](auto &c, quint32) { Access::setGestureRecogSta(c, GestureType::Palm, true); }, {"09 04 02 00 | 02 01"}},
    };
    // Each row gets its own trace, so a failure names the row.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Camera &camera = cameras[row.camera];
        // Clearing for each row keeps an earlier row's requests out of this comparison.
        camera.hid->clearRecords();
        row.act(*c, camera.index);
        EXPECT_EQ(sentBefore(camera), row.sent);
    }
}

TEST_F(DeviceViewHidTest, RollCamerasFlipThroughTheirRollControl)
{
    // roll is the camera's state before the call, and written is what the rig must record. Traced
    // rows: horizontal turns roll 2 into 3 when unchecked and 3 into 2 when checked, vertical
    // turns 1 into 3, and both turns 0 into 3.
    struct Row
    {
        int camera;
        int roll;
        ReverseType type;
        bool checked;
        int written;
    };
    // The flip bit toggles whatever the caller asks for.
    const std::vector<Row> rows = {
        {2, 2, ReverseType::Horizonal, false, 3},
        {2, 3, ReverseType::Horizonal, true, 2},
        {3, 1, ReverseType::Vertical, true, 3},
        {3, 0, ReverseType::Both, true, 3},
    };
    for (const Row &row : rows) {
        const Camera &camera = cameras[row.camera];
        SCOPED_TRACE(camera.serial + " roll " + std::to_string(row.roll));
        // The written value depends on this starting roll.
        Rig::instance().setRoll(camera, row.roll);
        // Counting the writes first lets the check find exactly one new write, whatever earlier
        // rows left.
        const std::size_t before = Rig::instance().rollWrites(camera).size();
        // The spy is made per row, before the call, so it counts only this row's report.
        QSignalSpy reported(c, &VXDeviceViewController::sigGetReverseSta);
        Access::onSetToogleReverseSta(*c, row.type, row.checked, camera.index);
        const std::vector<int> writes = Rig::instance().rollWrites(camera);
        ASSERT_EQ(writes.size(), before + 1);
        EXPECT_EQ(writes.back(), row.written);
        // The report carries the requested type and checked flag once, even though the written
        // roll does not depend on checked.
        ASSERT_EQ(reported.count(), 1);
        EXPECT_EQ(reported.at(0).at(0).value<ReverseType>(), row.type);
        EXPECT_EQ(reported.at(0).at(1).toBool(), row.checked);
        // A flip of a roll camera sends no HID request.
        EXPECT_EQ(sentBefore(camera), QStringList{});
    }
}

// Background tasks copy a camera's cached record under the device map's
// lock: the views' writes of it wait for that lock.
TEST_F(DeviceViewHidTest, WritesOfTheCachedRecordTakeTheDeviceMapLock)
{
    const Camera &camera = cameras[0];
    // write changes one field of the camera's cached HID record on this thread. read returns that
    // field as an int.
    struct Row
    {
        const char *name;
        std::function<void()> write;
        std::function<int()> read;
    };
    // The music-mode row emits the signal directly. The slot must run inside the emit, because the
    // final check reads the new value right after join without processing events.
    const std::vector<Row> rows = {
        {"music mode for the views", [&] { emit c->sigSetMusicModeForUI(camera.index, MusicMode::Original); },
         [&] { return int(c->getHidConfig(camera.index)->musicModeForUI()); }},
        {"device mode", [&] { c->onSetActiveDeviceMode(DeviceMode{2}, camera.index); },
         [&] { return int(c->getHidConfig(camera.index)->deviceMode()); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row's written value has to differ from this starting value, or the last check
        // fails.
        const int before = row.read();
        // Set once the holder owns the lock. The main thread spins on it so that the write starts
        // only while the lock is held.
        std::atomic<bool> locked{false};
        // Stays -1 if the holder never reaches its read.
        int seenWhileLocked = -1;
        std::thread holder([&] {
            // This is the recursive mutex that the controller uses for its device map. Held on
            // another thread, it still blocks the GUI thread.
            std::lock_guard<std::recursive_mutex> lock(Access::devicesMapMutex(*c));
            locked = true;
            // Time for the write on the GUI thread, which must wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Read at the end of the hold. If the write had not waited for the lock, this would
            // already show the new value.
            seenWhileLocked = row.read();
        });
        while (!locked)
            std::this_thread::yield();
        // Returns only after the holder's 200 ms sleep ends and it releases the lock.
        row.write();
        holder.join();
        EXPECT_EQ(seenWhileLocked, before);
        EXPECT_NE(row.read(), before);
    }
}

TEST_F(DeviceViewHidTest, CachedRecordsAndTheMusicModeForTheViews)
{
    const Camera &camera = cameras[0];
    // A listed device gets its record on first use; any other device gets
    // nothing to store into.
    ASSERT_FALSE(Access::deviceConfig(*c, camera.index).hidConfig);
    // The first call creates the record.
    ASSERT_TRUE(c->getHidConfig(camera.index));
    EXPECT_TRUE(Access::deviceConfig(*c, camera.index).hidConfig);
    // 999 is not a listed index, so the result is empty.
    EXPECT_FALSE(c->getHidConfig(999));

    // With the HID control present, the mode is sent and stored in the record.
    c->onSetActiveDeviceMode(DeviceMode{1}, camera.index);
    EXPECT_EQ(c->getHidConfig(camera.index)->deviceMode(), DeviceMode{1});
    // Without a HID control nothing is sent, so nothing is cached either.
    Access::hidControls(*c).erase(camera.index);
    c->onSetActiveDeviceMode(DeviceMode{2}, camera.index);
    EXPECT_EQ(c->getHidConfig(camera.index)->deviceMode(), DeviceMode{1});
    // Listing again gives the camera back its HID control. The map key stays 1.
    list(camera, 1);

    // The preset index is kept even when nothing could be sent.
    Access::hidControls(*c).erase(camera.index);
    // The HID control has just been erased.
    Access::setPresetPosMode(*c, DefaultPosMode::Cleared, 3);
    EXPECT_EQ(Access::presetPosIndex(*c), 3);
    list(camera, 1);

    // The spy is made before both calls, so it would count an emission from either of them.
    QSignalSpy forUi(c, &VXDeviceViewController::sigSetMusicModeForUI);
    Access::setToogleMusicMode(*c, MusicMode::None, camera.index);
    // Only one emission reaches the spy, and it carries Original.
    Access::setToogleMusicMode(*c, MusicMode::Original, camera.index);
    // Queued, never emitted from inside the call.
    EXPECT_EQ(forUi.count(), 0);
    // Waits up to kWaitMs for the queued emission. processEvents then delivers anything else
    // already queued, so the count of 1 is exact.
    ASSERT_TRUE(QTest::qWaitFor([&] { return forUi.count() >= 1; }, kWaitMs));
    QCoreApplication::processEvents();
    ASSERT_EQ(forUi.count(), 1);
    EXPECT_EQ(forUi.at(0).at(0).toUInt(), camera.index);
    EXPECT_EQ(forUi.at(0).at(1).value<MusicMode>(), MusicMode::Original);
    EXPECT_EQ(c->getHidConfig(camera.index)->musicModeForUI(), MusicMode::Original);
    // The device mode without a HID control and the music mode None were not sent.
    EXPECT_EQ(sentBefore(camera), (QStringList{"09 01 01 00 | 01", "09 05 00 03 | 03"}));
}
