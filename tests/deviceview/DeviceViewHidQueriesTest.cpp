// The device view controller's HID queries, the setters that take a device
// index and the cached HID values it hands out, against simulated cameras
// under the real USB device manager.

#include "CameraRig.h"
#include "ControllerAccess.h"
#include "HidRequestLog.h"

#include "app/code/model/VXModelManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Access = VXDeviceViewControllerTestAccess;
using deviceview_test::Camera;
using deviceview_test::Rig;

namespace {

// Camera roles in the rig.
constexpr int kControlled = 0; // 0x00C0, version 2
// Indices into cameras, in the plug order used in SetUp.
constexpr int kVersion1 = 1;   // 0x0110
constexpr int kOther = 2;      // 0x00E1, version 2, not controlled

// Unlike the chain test, SetUp here also calls ignoreHidReplies on the controller.
class DeviceViewHidQueriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Rig::instance();
        c = VXDeviceViewController::getInstance();
        deviceview_test::ignoreHidReplies(*c);
        // The cameras are plugged once for the program, in the order that the role constants above
        // assume: Q1, then Q2, then Q3.
        static std::vector<Camera> plugged = Rig::instance().plug({{0x00C0, "Q1"}, {0x0110, "Q2"}, {0x00E1, "Q3"}});
        ASSERT_EQ(plugged.size(), 3u);
        // Copied into the fixture on every SetUp, including the repeated calls inside the table
        // tests.
        cameras = plugged;
        // Map keys 1 to 3 follow the plug order, so kOther gets map key 3.
        quint32 mapKey = 1;
        for (const Camera &camera : cameras)
            deviceview_test::listCamera(*c, camera, mapKey++, false);
        Access::setControlled(*c, cameras[kControlled].index);
        for (const Camera &camera : cameras)
            camera.hid->clearRecords();
    }

    // Also clears the scene state, because some tests install and activate a scene.
    void TearDown() override
    {
        Access::devices(*c).clear();
        Access::hidControls(*c).clear();
        Access::activeScene(*c) = 0;
        Access::scenes(*c).clear();
    }

    std::vector<Camera> cameras;
    VXDeviceViewController *c = nullptr;
};

} // namespace

TEST_F(DeviceViewHidQueriesTest, QueriesAndSettersWriteTheirRequests)
{
    using C = VXDeviceViewController;
    struct Row
    {
        const char *name;
        int camera;
        std::function<void(C &, quint32)> act;
        QStringList sent;
    };
    // Each row runs one action against one camera and lists every request that camera must have
    // received, in order.
    const std::vector<Row> rows = {
        {"focus mode", kControlled, [](C &c, quint32 i) { c.getFocusMode(i); }, {"09 04 00 02 | "}},
        {"metering mode", kControlled, [](C &c, quint32 i) { c.getMeterMode(i); }, {"09 04 00 04 | "}},
        {"device mode", kControlled, [](C &c, quint32 i) { c.getDeviceMode(i); }, {"09 01 01 01 | "}},
        {"privacy time", kControlled, [](C &c, quint32 i) { c.getPrivacyTime(i); }, {"09 02 01 01 | "}},
        {"power-on position mode", kControlled, [](C &c, quint32 i) { c.getDefaultPosMode(i); }, {"09 03 01 14 | "}},
        {"one preset's mode", kOther, [](C &c, quint32 i) { c.getPresetPosMode(2, i); }, {"09 03 01 16 | 02"}},
        {"every preset's mode", kControlled, [](C &c, quint32 i) { c.getAllPresetPosModes(i); },
         {"09 03 01 16 | 01", "09 03 01 16 | 02", "09 03 01 16 | 03"}},
        {"gesture switch", kControlled, [](C &c, quint32 i) { c.getGestureRecogSta(i); }, {"09 04 02 01 | 02"}},
        {"music mode", kControlled, [](C &c, quint32 i) { c.getMusicMode(i); }, {"09 05 00 04 | "}},
        {"denoise", kControlled, [](C &c, quint32 i) { c.getDenoiseSta(i); }, {"09 05 00 01 | "}},
        {"locks, version 2", kControlled,
         [](C &c, quint32 i) {
             // The three lock getters send one request each, in call order.
             c.getEvLockSta(i);
             c.getWbLockSta(i);
             c.getFocusLockSta(i);
         },
         {"09 04 00 0c | ", "09 04 00 0a | ", "09 04 00 0e | "}},
        {"locks, version 1", kVersion1,
         [](C &c, quint32 i) {
             // The version-1 camera gets the same three queries in its own request format.
             c.getEvLockSta(i);
             c.getWbLockSta(i);
             c.getFocusLockSta(i);
         },
         {"07 06 70 00 00 00 00 00", "07 06 6e 00 00 00 00 00", "07 06 72 00 00 00 00 00"}},
        {"focus way alone, Custom", kControlled,
         [](C &c, quint32 i) { c.setToogleFocusWayForOrbi(FocusWay::Custom, SquareInfo{1, 2, 3, 4}, i); },
         {"09 04 00 01 | 02 01 02 03 04"}},
        {"focus way alone, None", kControlled,
         [](C &c, quint32 i) { c.setToogleFocusWayForOrbi(FocusWay::None, SquareInfo{1, 2, 3, 4}, i); }, {}},
        {"lock setters, version 2", kControlled,
         [](C &c, quint32 i) {
             c.setEvLockSta(true, i);
             c.setWbLockSta(false, i);
             c.setFocusLockSta(true, i);
         },
         {"09 04 00 0b | 01 00 00 00 00", "09 04 00 09 | 00", "09 04 00 0d | 01"}},
        {"focus lock setter, version 1", kVersion1, [](C &c, quint32 i) { c.setFocusLockSta(true, i); },
         {"07 06 73 00 00 01 01 01"}},
        // The named setters also reach a camera that is not listed; the
        // generic one does not.
        {"locks of an unlisted camera", kOther,
         [](C &c, quint32 i) {
             // Key 3 is the map key that listCamera gave kOther. Removing it leaves the camera
             // unlisted, so only the named setter's request reaches it.
             Access::devices(c).remove(3);
             Access::setLockSta(c, FilterParamKey::EV, true, i);
             c.setEvLockSta(false, i);
         },
         {"09 04 00 0b | 00 00 00 00 00"}},
        {"privacy time", kOther, [](C &c, quint32 i) { c.setPrivacyTime(600, i); }, {"09 02 01 00 | 58 02 00 00"}},
        {"gesture of another camera", kOther,
         [](C &c, quint32 i) { c.setGestureRecogSta(GestureType::Palm, false, i); }, {"09 04 02 00 | 02 00"}},
        {"preset mode of another camera", kOther,
         [](C &c, quint32 i) { c.setPresetPosMode(DefaultPosMode::Current, 3, i); }, {"09 03 01 15 | 03 01"}},
        {"power-on mode of the controlled camera", kControlled,
         [](C &c, quint32) { c.setDefaultPosMode(DefaultPosMode::Current); }, {"09 03 01 13 | 01"}},
        {"power-on mode of another camera", kOther,
         [](C &c, quint32 i) { c.setDefaultPosMode(DefaultPosMode::Cleared, i); }, {"09 03 01 13 | 00"}},
        {"denoise", kOther, [](C &c, quint32 i) { c.setDenoiseSta(true, i); }, {"09 05 00 00 | 01"}},
        {"device mode of the controlled camera", kControlled,
         [](C &c, quint32) { c.setActiveDeviceMode(DeviceMode{2}); }, {"09 01 01 00 | 02"}},
        {"device mode restored", kControlled,
         [](C &c, quint32 i) {
             // The stored mode 1 is sent back to the camera by restoreDeviceMode.
             Access::deviceConfig(c, i).deviceMode = DeviceMode{1};
             c.restoreDeviceMode();
         },
         {"09 01 01 00 | 01"}},
        {"device mode 2 is not restored", kControlled,
         [](C &c, quint32 i) {
             // The stored mode 2 makes restoreDeviceMode send nothing.
             Access::deviceConfig(c, i).deviceMode = DeviceMode{2};
             c.restoreDeviceMode();
         },
         {}},
    };
    // Captured before the rows, so the check after the loop shows that no row moved the
    // controller's preset index.
    const int presetIndex = Access::presetPosIndex(*c);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Calling SetUp and TearDown around each row gives every row freshly listed cameras and
        // empty records. gtest's own TearDown still runs once more after the test.
        SetUp();
        const Camera &camera = cameras[row.camera];
        row.act(*c, camera.index);
        EXPECT_EQ(deviceview_test::sentBefore(*c, camera), row.sent);
        TearDown();
    }
    // The preset index that the acknowledgement re-reads is the controlled
    // camera's own.
    EXPECT_EQ(Access::presetPosIndex(*c), presetIndex);
}

TEST_F(DeviceViewHidQueriesTest, CachedValuesOfListedCameras)
{
    const Camera &camera = cameras[kOther];
    // A listed camera without a record reads the defaults; an unlisted one
    // reads nothing.
    EXPECT_EQ(c->getHidFlips(camera.index), std::make_optional(std::make_pair(false, false)));
    EXPECT_EQ(c->getHidFlips(999), std::nullopt);
    // Both is not a single flip, so it reads nullopt even for a listed camera.
    EXPECT_EQ(c->getHidFlip(ReverseType::Both, camera.index), std::nullopt);
    EXPECT_EQ(c->getFocusWayConfig(999), std::nullopt);
    EXPECT_EQ(c->getDeviceType(camera.index), DeviceType(0x00E1));

    VXHidConfig hid;
    hid.setVerticalFliped(true);
    hid.setFocusWay(FocusWay::Custom);
    hid.setFocusWaySquareInfo(SquareInfo{9, 8, 7, 6});
    // The record is stored on the uncontrolled camera.
    Access::deviceConfig(*c, camera.index).hidConfig = hid;
    EXPECT_EQ(c->getHidFlips(camera.index), std::make_optional(std::make_pair(false, true)));
    EXPECT_EQ(c->getHidFlip(ReverseType::Horizonal, camera.index), std::make_optional(false));
    EXPECT_EQ(c->getHidFlip(ReverseType::Vertical, camera.index), std::make_optional(true));
    EXPECT_EQ(c->getFocusWayConfig(camera.index),
              std::make_optional(std::make_pair(FocusWay::Custom, SquareInfo{9, 8, 7, 6})));
    // getFocusWay reads the controlled camera only.
    EXPECT_EQ(c->getFocusWay(), FocusWay::None);
    Access::setControlled(*c, camera.index);
    EXPECT_EQ(c->getFocusWay(), FocusWay::Custom);
    // An unlisted controlled index falls back to None.
    Access::setControlled(*c, 999);
    EXPECT_EQ(c->getFocusWay(), FocusWay::None);
}

TEST_F(DeviceViewHidQueriesTest, ReportedMusicModeIsCachedAndNoneIsReplacedByLive)
{
    struct Row
    {
        const char *name;
        int camera;
        MusicMode reported;
        MusicMode cached;
        bool announced;
        bool saved;
        QStringList sent;
    };
    // Each row reports one music mode. For None, the cached modes stay at the seeded Original,
    // nothing is announced or saved, and one request goes to the camera instead.
    const std::vector<Row> rows = {
        {"controlled camera", kControlled, MusicMode::Denoise, MusicMode::Denoise, true, true, {}},
        {"other camera", kOther, MusicMode::Original, MusicMode::Original, false, true, {}},
        {"None", kControlled, MusicMode::None, MusicMode::Original, false, false, {"09 05 00 03 | 02"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        const Camera &camera = cameras[row.camera];
        VXHidConfig hid;
        hid.setMusicMode(MusicMode::Original);
        // Both modes are seeded with Original, so any change made by the call shows up.
        hid.setMusicModeForUI(MusicMode::Original);
        Access::deviceConfig(*c, camera.index).hidConfig = hid;
        QSignalSpy announced(c, &VXDeviceViewController::sigToogleMusicMode);
        QSignalSpy saved(c, &VXDeviceViewController::sigSaveDeviceConfig);
        c->setMusicModeConfig(row.reported, camera.index);
        EXPECT_EQ(c->getHidConfig(camera.index)->musicMode(), row.cached);
        EXPECT_EQ(c->getHidConfig(camera.index)->musicModeForUI(), row.cached);
        ASSERT_EQ(announced.count(), row.announced ? 1 : 0);
        if (row.announced) {
            // Both signal arguments carry the reported mode.
            EXPECT_EQ(announced.at(0).at(0).value<MusicMode>(), row.reported);
            EXPECT_EQ(announced.at(0).at(1).value<MusicMode>(), row.reported);
        }
        ASSERT_EQ(saved.count(), row.saved ? 1 : 0);
        if (row.saved) {
            EXPECT_EQ(saved.at(0).at(0).toUInt(), camera.index);
            // The save names the camera and the HidConfig part of its config.
            EXPECT_EQ(saved.at(0).at(1).value<SceneConfigType>(), HidConfig);
        }
        EXPECT_EQ(deviceview_test::sentBefore(*c, camera), row.sent);
        TearDown();
    }
    // A camera that is not listed takes nothing and sends nothing.
    QSignalSpy saved(c, &VXDeviceViewController::sigSaveDeviceConfig);
    // Neither a None nor a real mode for an unlisted index saves anything.
    c->setMusicModeConfig(MusicMode::None, 999);
    c->setMusicModeConfig(MusicMode::Live, 999);
    EXPECT_EQ(saved.count(), 0);
}

TEST_F(DeviceViewHidQueriesTest, PictureFlipsComeFromTheSceneOrTheModelManager)
{
    const Camera &camera = cameras[kControlled];
    const QString key = Access::deviceConfig(*c, camera.index).deviceKey;
    // The model manager's flip applies while no scene is active.
    VXModelManager::getInstance()->updateHorizontalFlip(key, true);
    EXPECT_TRUE(Access::isHorizontalFlip(*c));
    EXPECT_FALSE(Access::isVerticalFlip(*c));

    // With a scene active only the scene's record counts.
    VXDeviceViewSceneConfig scene(1, QStringLiteral("Scene"), 1);
    // Only the vertical flip is set in the scene's record, so the model manager's horizontal flip
    // no longer counts.
    scene.devicesMap[key].setVerticalFlip(true);
    Access::scenes(*c).insert(1, scene);
    Access::activeScene(*c) = 1;
    EXPECT_FALSE(Access::isHorizontalFlip(*c));
    EXPECT_TRUE(Access::isVerticalFlip(*c));
    // Reading a scene without the device's record adds none.
    Access::scenes(*c)[1].devicesMap.clear();
    EXPECT_FALSE(Access::isVerticalFlip(*c));
    EXPECT_TRUE(Access::scenes(*c)[1].devicesMap.isEmpty());

    // A controlled device that is not listed has no flips.
    Access::activeScene(*c) = 0;
    // Scene 0 with an unlisted controlled index gives no flips.
    Access::setControlled(*c, 999);
    EXPECT_FALSE(Access::isHorizontalFlip(*c));
}

TEST_F(DeviceViewHidQueriesTest, RefreshTakesTheManagersHidControl)
{
    const Camera &camera = cameras[kOther];
    VXUsbDevice device;
    // getDeviceByIndex returns 0 when it finds the device, and the test needs that device to ask
    // for its control.
    ASSERT_EQ(UsbDeviceManager::getInstance()->getDeviceByIndex(camera.index, device), 0);
    const std::shared_ptr<UsbHidCtrl> expected = UsbDeviceManager::getInstance()->getUsbHidCtrl(device);
    ASSERT_TRUE(expected);
    Access::controlledHidControl(*c).reset();
    // refreshHidContrl takes the same shared control that the manager hands out.
    c->refreshHidContrl(camera.index);
    EXPECT_EQ(Access::controlledHidControl(*c), expected);
    // An index the manager does not know leaves it as it is.
    c->refreshHidContrl(999);
    EXPECT_EQ(Access::controlledHidControl(*c), expected);
    // Reset so the controlled control does not carry into later tests.
    Access::controlledHidControl(*c).reset();
}

// --- the HID steps of the controller's other operations

TEST_F(DeviceViewHidQueriesTest, HotkeyStepsWaitWhileTheDeviceModeHoldsTheCamera)
{
    struct Row
    {
        int camera;
        DeviceMode mode;
        bool steps;
    };
    // Only the 0x00C0 type is held by its device mode.
    const std::vector<Row> rows = {
        {kControlled, DeviceMode{0}, true},
        {kControlled, DeviceMode{1}, false},
        {kControlled, DeviceMode{2}, false},
        {kOther, DeviceMode{1}, true},
    };
    for (const Row &row : rows) {
        const Camera &camera = cameras[row.camera];
        SCOPED_TRACE(camera.serial + " mode " + std::to_string(int(row.mode)));
        SetUp();
        Access::setControlled(*c, camera.index);
        UVCParameter zoom;
        zoom.min = 100;
        zoom.max = 150;
        zoom.val = 120;
        zoom.flags = 2;
        VXDeviceViewConfig &config = Access::deviceConfig(*c, camera.index);
        config.uvcParamsMap = {{FilterParamKey::Zoom, FilterParam(FilterParamKey::Zoom, zoom)}};
        // A fresh record per row, so only the row's device mode is set.
        config.hidConfig = VXHidConfig();
        config.hidConfig->setDeviceMode(row.mode);
        // Writes are counted before and after, since the rig keeps every write.
        const std::size_t before = Rig::instance().writes(camera, V4L2_CID_ZOOM_ABSOLUTE).size();
        c->hotKeyUpdateUVCParam(FilterParamKey::Zoom, HotKeyUpdateUVCParamType::StepUp, 10);
        ASSERT_TRUE(Access::drainRunner(*c, deviceview_test::kHidLogWaitMs));
        EXPECT_EQ(Rig::instance().writes(camera, V4L2_CID_ZOOM_ABSOLUTE).size() > before, row.steps);
        TearDown();
    }
}

TEST_F(DeviceViewHidQueriesTest, ALockedValueReadBackIsLockedAgain)
{
    struct Row
    {
        const char *name;
        int camera;
        FilterParamKey key;
        bool locked;
        QStringList sent;
    };
    const std::vector<Row> rows = {
        {"exposure", kControlled, FilterParamKey::EV, true, {"09 04 00 0b | 01 00 00 00 00"}},
        {"white balance", kControlled, FilterParamKey::WhiteBalance, true, {"09 04 00 09 | 01"}},
        {"focus", kControlled, FilterParamKey::Focus, true, {"09 04 00 0d | 01"}},
        {"exposure, version 1", kVersion1, FilterParamKey::EV, true, {"07 06 71 00 00 01 01 01"}},
        {"not locked", kControlled, FilterParamKey::EV, false, {}},
        {"another key", kControlled, FilterParamKey::Brightness, true, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        const Camera &camera = cameras[row.camera];
        Access::setControlled(*c, camera.index);
        // All three locks take the row's flag, so each key row finds its own lock set or cleared.
        VXHidConfig hid;
        hid.setEvLocked(row.locked);
        hid.setWbLocked(row.locked);
        hid.setFocusLocked(row.locked);
        Access::deviceConfig(*c, camera.index).hidConfig = hid;
        // The reported value is empty; only the key and the camera decide whether a lock is sent
        // again.
        Access::uvcChanged(*c, camera.index, row.key, UVCParameter{});
        EXPECT_EQ(deviceview_test::sentBefore(*c, camera), row.sent);
        TearDown();
    }
    // Another camera's read-back leaves its lock alone: only the views'
    // camera is locked again.
    SetUp();
    const Camera &other = cameras[kOther];
    VXHidConfig hid;
    hid.setEvLocked(true);
    Access::deviceConfig(*c, other.index).hidConfig = hid;
    Access::uvcChanged(*c, other.index, FilterParamKey::EV, UVCParameter{});
    EXPECT_EQ(deviceview_test::sentBefore(*c, other), QStringList{});
}

TEST_F(DeviceViewHidQueriesTest, RestoringTheControlsSetsTheLiveMusicMode)
{
    const Camera &camera = cameras[kControlled];
    QSignalSpy done(c, &VXDeviceViewController::sigResetComplete);
    c->restoreDefaultControl(camera.index);
    // wait returns true once the signal arrives, or false after the timeout.
    ASSERT_TRUE(done.wait(deviceview_test::kHidLogWaitMs));
    // The first completion must be of the controls type.
    EXPECT_EQ(done.at(0).at(0).value<VXDeviceViewController::ResetType>(), VXDeviceViewController::ResetControl);
    // Checked with contains, since the restore may send other requests as well.
    EXPECT_TRUE(deviceview_test::sentBefore(*c, camera).contains(QStringLiteral("09 05 00 03 | 02")));
}
