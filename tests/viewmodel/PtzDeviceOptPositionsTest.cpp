// The device page's positioning, area and tracking options over the real
// registry, facade, preset managers and preview view model: the controlled
// camera is the simulated USB camera of the bed (product 0x116, motorised,
// with its own focus control), whose HID reports and the facade's log are
// the evidence; the preview items are bound to AV records the test owns.

#include "device/DeviceControlTestSupport.h"
#include "support/FreshRegistry.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/PowerOnPosManage.h"
#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

using namespace control_test;
using namespace VXHidCmdHelper;
using hid_test::command;

namespace {

// Drives the device page's view model over the controlled simulated camera, covering preset and
// power-on data, joystick and roll commands, mapping between preview and camera boxes, focus and
// metering areas, and omni tracking. Each test reads three things: the HID commands the camera
// took through usbCommands(), the area requests parsed from the facade's log, and the view model's
// signals. Tiles put a test-owned record into PreviewVM, so its rotation, flips and zoom window
// shape the mapping. OmniTest adds a fake clock and a shown tile. The constant bounds each wait on
// asynchronous work such as a device switch or throttled area requests.
constexpr int kPositionsWaitMs = 20000;

using Rect = PtzDeviceOptVM::NormRect;

// A preview tile showing the camera through the record.
struct Tile
{
    // The item holds this same record, so calling setView on it after binding still steers the
    // mapping, as the tracking tests do after show().
    std::shared_ptr<AvDeviceInfo> view = std::make_shared<AvDeviceInfo>();
    std::unique_ptr<PreviewItem> item = std::make_unique<PreviewItem>();

    // Binds once at construction; show() then makes this item the preview list's only entry.
    Tile() { item->setAvDeviceInfo(view); }
    // Empties the preview list in the destructor body, while the item member is still alive, so
    // PreviewVM is not left listing it.
    ~Tile() { PreviewVM::getInstance()->setPreviewItemList({}); }
    void show() { PreviewVM::getInstance()->setPreviewItemList({item.get()}); }
};

// Zoom is the part of the camera picture the preview shows, in fractions, narrowed to float as the
// record stores it.
void setView(AvDeviceInfo &view, int rotation, bool hFlip, bool vFlip, const Rect &zoom)
{
    view.setRotation(rotation);
    view.setHFlip(hFlip);
    view.setVFlip(vFlip);
    view.setPtzX(float(zoom.x));
    view.setPtzY(float(zoom.y));
    view.setPtzW(float(zoom.w));
    view.setPtzH(float(zoom.h));
}

// Allows 1e-6 on each field, since the mappings go through sums like 1 - 0.1 - 0.3 that doubles do
// not hold exactly.
void expectNear(const Rect &actual, const Rect &expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6);
    EXPECT_NEAR(actual.y, expected.y, 1e-6);
    EXPECT_NEAR(actual.w, expected.w, 1e-6);
    EXPECT_NEAR(actual.h, expected.h, 1e-6);
}

// Only the key and picture path vary; the fixed yaw 10 and pitch -5 give a motor camera a position
// to move to on recall.
PresetPosConfig preset(const QString &key, const QString &icon)
{
    PresetPosConfig p;
    p.presetPosKey = key;
    p.icon = icon;
    p.yawPos = 10.0f;
    p.pitchPos = -5.0f;
    return p;
}

class PtzPositionsTest : public ControlTest
{
protected:
    void SetUp() override
    {
        // The bed's fake nodes must outlive the USB device manager, which
        // may still hold a camera's controls when the process ends.
        DeviceControlBed::instance();
        // Before the camera is plugged in: no record, order or controlled
        // device of an earlier test.
        tavro::test::resetRegistryIfStarted();
        ControlTest::SetUp();
        ASSERT_EQ(registry().getControlledDeviceKey(), usb.key);
        // Plugged into a registry that an earlier test started, the camera
        // was asked for its firmware versions; their retries would land
        // among the commands the test checks.
        HidConfigManage::getInstance()->resetForTests();
        // Built after the reset, so it binds to the freshly controlled camera.
        vm = std::make_unique<PtzDeviceOptVM>();
        // Lets the construction's queued work finish, then drops the commands and log lines it
        // produced, so each test checks only what it causes.
        drainEvents();
        usbCommands();
        log.clear();
    }

    // The area requests the facade let through, as "focus|meter mode x y w h".
    QStringList areaRequests()
    {
        QStringList requests;
        for (const auto &entry : log.entries()) {
            // Each log line is tested against both request names, and only lines also marked
            // "(throttled)" count. The mode is the word after "mode: " and the square is the rest
            // after "square: " with spaces collapsed. For example, a metering line with mode 2 and
            // square 127 127 63 63 becomes "meter 2 127 127 63 63".
            for (const auto &[what, name] : {std::pair{"doSendSetFocusMode", "focus"}, {"doSendSetMeterMode", "meter"}}) {
                const QString text = entry.text;
                const int at = text.indexOf(QLatin1String(what));
                if (at < 0 || !text.contains("(throttled)"))
                    continue;
                const QString mode = text.section("mode: ", 1).section(' ', 0, 0);
                const QString square = text.section("square: ", 1).simplified();
                requests.append(QStringLiteral("%1 %2 %3").arg(QLatin1String(name), mode, square));
            }
        }
        // Clears the log, so each call returns only the requests made since the previous one.
        log.clear();
        return requests;
    }
    // Waits until the facade let `count` area requests through.
    QStringList waitForAreaRequests(int count)
    {
        // Counts lines with "(throttled):" whichever request they are, so a count of 2 waits for
        // both focus and metering.
        const auto counted = [&] {
            int n = 0;
            for (const auto &entry : log.entries())
                n += entry.text.contains("(throttled):") ? 1 : 0;
            return n >= count;
        };
        EXPECT_TRUE(QTest::qWaitFor(counted, kPositionsWaitMs));
        // The short pause lets any request beyond the count reach the log, so an extra one shows
        // up in this comparison instead of leaking into the next step.
        QTest::qWait(50);
        return areaRequests();
    }

    std::unique_ptr<PtzDeviceOptVM> vm;
};

} // namespace

// --- preset and power-on positions ------------------------------------------

TEST_F(PtzPositionsTest, PresetGridFollowsOnlyTheControlledCamerasList)
{
    // A fixed wall time makes the "?refresh=" suffix on each picture URL predictable.
    tavro::test::FakeClock clock;
    QSignalSpy listChanged(vm.get(), &PtzDeviceOptVM::presetPosListChanged);
    // An empty list leaves the grid empty and, as the count of 1 further down shows, emits
    // nothing.
    registry().updateDevicePresetPosConfig(usb.key, {});
    EXPECT_TRUE(vm->presetPosGroupData().isEmpty());

    // The paths hold a space, non-ASCII letters, '?' and '#'. The URL must percent-encode these so
    // that none of them ends the path or starts the query or fragment.
    const QStringList paths{"/tmp/shots/a b.jpg", "/tmp/shots/ünï.jpg", "/tmp/shots/x?y#z.jpg"};
    registry().updateDevicePresetPosConfig(usb.key,
                                           {preset("k1", paths[0]), preset("k2", paths[1]), preset("k3", paths[2])});
    const QVariantList grid = vm->presetPosGroupData();
    ASSERT_EQ(grid.size(), 3);
    const QString refresh = QStringLiteral("?refresh=%1").arg(clock.wallNow());
    for (int i = 0; i < 3; ++i) {
        const QVariantMap entry = grid[i].toMap();
        EXPECT_EQ(entry["buttonKey"].toString(), QStringLiteral("k%1").arg(i + 1));
        // Numbers are positions in the list, starting at 1.
        EXPECT_EQ(entry["topRightTagText"].toString(), QStringLiteral("No.%1").arg(i + 1));
        EXPECT_EQ(entry["bottomTagText"].toString(), "");
        const QString source = entry["bgImageSource"].toString();
        EXPECT_EQ(source, QUrl::fromLocalFile(paths[i]).toString(QUrl::FullyEncoded) + refresh);
        // Nothing of the path leaks into the query.
        EXPECT_EQ(QUrl(source).query(), refresh.mid(1));
        // Decoding gives back the exact path, so the encoding loses nothing.
        EXPECT_EQ(QUrl(source).toLocalFile(), paths[i]);
    }
    EXPECT_EQ(listChanged.size(), 1);

    // A preset whose picture is still being taken shows no picture yet.
    registry().updateDevicePresetPosConfig(usb.key, {preset("k1", paths[0]), preset("k2", QString())});
    ASSERT_EQ(vm->presetPosGroupData().size(), 2);
    EXPECT_EQ(vm->presetPosGroupData()[1].toMap()["bgImageSource"].toString(), QString());
    registry().updateDevicePresetPosConfig(usb.key,
                                           {preset("k1", paths[0]), preset("k2", paths[1]), preset("k3", paths[2])});
    // Putting the pictures back yields the same grid as before.
    ASSERT_EQ(vm->presetPosGroupData(), grid);

    // Another camera's list is not shown here, until it is the controlled one.
    registry().updateDevicePresetPosConfig(kVerifiedKey, {preset("other", "/tmp/o.jpg")});
    EXPECT_EQ(vm->presetPosGroupData(), grid);
    // Three emissions: the three-preset list, the list with a blank picture and the restored list.
    // The other camera's update adds none.
    EXPECT_EQ(listChanged.size(), 3);
    // The switch completes asynchronously, hence the wait for the grid to change.
    registry().setControlledDevice({kVerifiedKey, verified->index});
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->presetPosGroupData().size() == 1; }, kPositionsWaitMs));
    EXPECT_EQ(vm->presetPosGroupData()[0].toMap()["buttonKey"].toString(), "other");
}

TEST_F(PtzPositionsTest, RecallMovesMotorsOrRestoresTheVirtualWindowAndRemoteRecallsMark)
{
    registry().updateDevicePresetPosConfig(usb.key, {preset("p1", "/tmp/p1.jpg")});
    QSignalSpy keyChanged(vm.get(), &PtzDeviceOptVM::presetPosKeyChanged);
    // Recalling a preset not marked virtual on the motor camera sends motor position commands and
    // raises no virtual-window warning.
    vm->changePresetPosKey(QString(), "p1");
    EXPECT_EQ(vm->presetPosKey(), "p1");
    EXPECT_EQ(keyChanged.size(), 1);
    EXPECT_EQ(axes(CMD_SET_MOTOR_POS_VAL), (QStringList{"01", "02"})) << "the motor preset's two axes";
    EXPECT_EQ(log.count(QtWarningMsg, "applyVirtualPresetPos"), 0);

    // The remote control on another camera leaves the mark; on this one it moves.
    emit VXGlobalSignalSlot::getInstance()->sigRemoteAppliedPresetPos(kVerifiedKey, "p9");
    EXPECT_EQ(vm->presetPosKey(), "p1");
    // keyChanged reaches 2 only here, because the other camera's remote recall changed neither the
    // key nor the count.
    emit VXGlobalSignalSlot::getInstance()->sigRemoteAppliedPresetPos(usb.key, "p2");
    EXPECT_EQ(vm->presetPosKey(), "p2");
    EXPECT_EQ(keyChanged.size(), 2);

    // A camera without motors restores its zoom window instead.
    VideoDeviceInfo webcam = record("VIRT", "Webcam", DeviceType(0xE5), 88, ConnectedType::USB_CONNECTED);
    PresetPosConfig window = preset("v1", "/tmp/v1.jpg");
    window.isVirtualPreset = true;
    webcam.setPresetPosConfig({window});
    registry().addVideoDevice(webcam);
    registry().setControlledDevice({"VIRT", 88});
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getControlledDeviceKey() == "VIRT"; }, kPositionsWaitMs));
    // Drops the commands and log lines of the switch, so the recall's own effects are checked.
    usbCommands();
    log.clear();
    vm->changePresetPosKey(QString(), "v1");
    EXPECT_EQ(vm->presetPosKey(), "v1");
    // The record has no live preview here; the manager says so.
    EXPECT_EQ(log.count(QtWarningMsg, "applyVirtualPresetPos"), 1);
    // The virtual recall sends nothing to the HID camera.
    EXPECT_EQ(usbCommands(), QStringList());
}

TEST_F(PtzPositionsTest, PowerOnReadersAskTheManagerForTheControlledCamera)
{
    QSignalSpy changed(vm.get(), &PtzDeviceOptVM::powerOnPosDataChanged);
    // Before any screenshot path exists, the map reports unset with an empty path.
    EXPECT_FALSE(vm->hasPowerOnPos());
    EXPECT_EQ(vm->powerOnPosData(), (QVariantMap{{"isSet", false}, {"screenshotPath", ""}}));
    // The view model passes through the manager's answer for the controlled camera.
    EXPECT_EQ(vm->supportsPowerOnPos(), PowerOnPosManage::getInstance()->supportsPowerOnPos(usb.key));

    tavro::test::FakeClock clock;
    // The space in the path must come out as %20 in the file URL, followed by the same refresh
    // suffix as preset pictures.
    registry().updateDevicePowerOnPosScreenshotPath(usb.key, "/tmp/power on.jpg");
    // The view model learns of the new path from the manager's signal for this camera.
    emit PowerOnPosManage::getInstance()->sigPowerOnPosChanged(usb.key);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(vm->hasPowerOnPos());
    EXPECT_EQ(vm->powerOnPosData(),
              (QVariantMap{{"isSet", true},
                           {"screenshotPath", QStringLiteral("file:///tmp/power%20on.jpg?refresh=%1").arg(clock.wallNow())}}));
    emit PowerOnPosManage::getInstance()->sigPowerOnPosChanged(kVerifiedKey);
    EXPECT_EQ(changed.size(), 1) << "another camera's";
}

// --- joystick, arrows and gimbal ---------------------------------------------

TEST_F(PtzPositionsTest, JoystickArrowsAndRollReachTheFacadeAsAsked)
{
    QSignalSpy joystick(&ctl(), &DeviceControlManage::sigUpdateJoystickPos);
    QSignalSpy relative(&ctl(), &DeviceControlManage::sigUpdateRelativePos);
    // The third argument, 0.75, is not among what the facade receives.
    vm->updateJoystickPos(usb.key, 0.5f, -0.25f, 0.75f);
    ASSERT_EQ(joystick.size(), 1);
    EXPECT_EQ(joystick[0], (QVariantList{usb.key, 0.5f, -0.25f, 0.0f})) << "the roll speed stays 0";

    // Direction code 2 with the flag false gives Left with step 1.0. Code 3 with the flag true
    // gives Right with step 30.0. The flag itself is passed on as the last argument.
    vm->updateRelativePosForPresss(usb.key, 2, false);
    vm->updateRelativePosForPresss(usb.key, 3, true);
    ASSERT_EQ(relative.size(), 2);
    EXPECT_EQ(relative[0][1].value<CloudPlatformDirect>(), CloudPlatformDirect::Left);
    EXPECT_EQ(relative[0][2].toFloat(), 1.0f);
    EXPECT_FALSE(relative[0][3].toBool());
    EXPECT_EQ(relative[1][1].value<CloudPlatformDirect>(), CloudPlatformDirect::Right);
    EXPECT_EQ(relative[1][2].toFloat(), 30.0f);
    EXPECT_TRUE(relative[1][3].toBool());
    // Drains queued work and drops the commands so far, leaving only what the roll change sends.
    drainEvents();
    usbCommands();

    // Roll goes to the motor position command for axis 3, with the angle as given.
    vm->changeRollAxis(QString(), -60);
    // Motor 3, then -60.0 as a little-endian float.
    EXPECT_TRUE(usbCommands().contains(command(CMD_SET_MOTOR_POS_VAL, {3, 0x00, 0x00, 0x70, 0xC2})));
}

// --- geometry ----------------------------------------------------------------

TEST(PtzDeviceOptGeometry, PreviewBoxesMapToTheCamerasPictureAndBack)
{
    const Rect whole{0.0, 0.0, 1.0, 1.0};
    // Worked quarter turn: camera x = preview y = 0.2, camera y = 1 - 0.1 - 0.3 = 0.6, and width
    // and height swap to 0.4 and 0.3. An angle that is not a multiple of 90 leaves the box as it
    // is.
    const struct
    {
        const char *name;
        int rotation;
        bool hFlip;
        bool vFlip;
        // In the last row the expected box is (0.4, 0.1, 0.4, 0.3) of the window, which equals 270
        // degrees without flips, scaled into the window: 0.2 + 0.4 × 0.5 = 0.4, 0.1 + 0.1 × 0.6 =
        // 0.16, 0.4 × 0.5 = 0.2 and 0.3 × 0.6 = 0.18.
        Rect zoom;
        Rect preview;
        Rect camera;
    } rows[] = {
        {"quarter turn", 90, false, false, whole, {0.1, 0.2, 0.3, 0.4}, {0.2, 0.6, 0.4, 0.3}},
        {"half turn", 180, false, false, whole, {0.1, 0.2, 0.3, 0.4}, {0.6, 0.4, 0.3, 0.4}},
        {"three quarters", 270, false, false, whole, {0.1, 0.2, 0.3, 0.4}, {0.4, 0.1, 0.4, 0.3}},
        {"mirrored", 0, true, false, whole, {0.1, 0.2, 0.3, 0.4}, {0.6, 0.2, 0.3, 0.4}},
        {"upside down", 0, false, true, whole, {0.1, 0.2, 0.3, 0.4}, {0.1, 0.4, 0.3, 0.4}},
        {"odd angle counts as none", 45, false, false, whole, {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        {"zoom window", 0, false, false, {0.25, 0.25, 0.5, 0.5}, whole, {0.25, 0.25, 0.5, 0.5}},
        {"all at once", 90, true, true, {0.2, 0.1, 0.5, 0.6}, {0.1, 0.2, 0.3, 0.4}, {0.4, 0.16, 0.2, 0.18}},
    };
    // Each row is checked in both directions against one pair, so the two mappings must stay
    // inverses.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        AvDeviceInfo view;
        setView(view, row.rotation, row.hFlip, row.vFlip, row.zoom);
        expectNear(PtzDeviceOptVM::previewToCamera(view, row.preview), row.camera);
        expectNear(PtzDeviceOptVM::cameraToPreview(view, row.camera), row.preview);
    }

    // Fractions become 255 × fraction, truncated. For example, 0.5 gives 127.5, so 127, and 0.999
    // gives 254.745, so 254. Values above 1 clamp to 255, and negatives and NaN give 0.
    const struct
    {
        double fraction;
        int byte;
    } bytes[] = {{1.2, 255}, {1.0, 255}, {0.5, 127}, {0.25, 63}, {0.999, 254}, {-0.1, 0}, {std::nan(""), 0}};
    for (const auto &row : bytes)
        EXPECT_EQ(int(PtzDeviceOptVM::toWindowByte(row.fraction)), row.byte) << row.fraction;
}

// --- areas and intents -------------------------------------------------------

TEST_F(PtzPositionsTest, AreasGoToTheModesTheUserChoseAndIntentsFollowTheCamera)
{
    // A 1 ms throttle lets each request through almost at once, which keeps the waits short.
    ctl().setThrottleIntervalForTest(1);
    QSignalSpy focusIntent(vm.get(), &PtzDeviceOptVM::focusModeIntentChanged);
    QSignalSpy areaChanged(vm.get(), &PtzDeviceOptVM::focusAreaDataChanged);
    EXPECT_FALSE(vm->focusAreaData()["valid"].toBool());

    // The camera's report sets the intents and the stored window.
    storeConfig(usb.key, [](DeviceCtrlConfig &c) {
        c.focusMode = FocusMode(0);
        c.meterMode = FocusMode(2);
        // Square bytes are divided by 255 for the area data, so 51, 102, 153 and 204 become 0.2,
        // 0.4, 0.6 and 0.8.
        c.focusSquare = SquareInfo{51, 102, 153, 204};
    });
    EXPECT_EQ(vm->focusModeIntent(), 0);
    EXPECT_EQ(vm->meterModeIntent(), 2);
    EXPECT_EQ(focusIntent.size(), 1);
    // At least one area emission; the exact count is left open.
    EXPECT_GE(areaChanged.size(), 1);
    EXPECT_EQ(vm->focusAreaData(), (QVariantMap{{"nx", 0.2}, {"ny", 0.4}, {"nw", 0.6}, {"nh", 0.8}, {"valid", true}}));
    drainEvents();
    log.clear();

    // With focus mode 0 and metering mode 2, only metering takes the area. Here 0.5 × 255
    // truncates to 127 and 0.25 × 255 to 63.
    vm->setMeteringArea(0.5, 0.5, 0.25, 0.25);
    EXPECT_EQ(waitForAreaRequests(1), QStringList{"meter 2 127 127 63 63"}) << "metering only";

    // Now both modes are 2, so one metering call also sends the box to focus, focus first.
    storeConfig(usb.key, [](DeviceCtrlConfig &c) { c.focusMode = FocusMode(2); });
    log.clear();
    vm->setMeteringArea(0.5, 0.5, 0.25, 0.25);
    EXPECT_EQ(waitForAreaRequests(2), (QStringList{"focus 2 127 127 63 63", "meter 2 127 127 63 63"}));

    // Out-of-range values clamp, 1.2 to 255 and -0.1 to 0.
    vm->setFocusArea(1.2, 0.5, 0.25, -0.1);
    EXPECT_EQ(waitForAreaRequests(1), QStringList{"focus 2 255 127 63 0"});

    // Custom mode reuses a stored window unless it is all zero.
    storeConfig(usb.key, [](DeviceCtrlConfig &c) { c.focusSquare = SquareInfo{10, 20, 30, 40}; });
    log.clear();
    // Choosing mode 2 sends the stored square unchanged.
    vm->changeFocusMode(QString(), 2);
    EXPECT_EQ(waitForAreaRequests(1), QStringList{"focus 2 10 20 30 40"});
    storeConfig(usb.key, [](DeviceCtrlConfig &c) { c.focusSquare = SquareInfo{}; });
    log.clear();
    // With the stored square all zero, the request carries zeros.
    vm->changeMeterMode(QString(), 2);
    EXPECT_EQ(waitForAreaRequests(1), QStringList{"meter 2 0 0 0 0"});
    // Mode 1 also goes out as an area request, with a zero square.
    vm->changeFocusMode(QString(), 1);
    EXPECT_EQ(vm->focusModeIntent(), 1) << "the intent changes before the camera confirms";
    EXPECT_EQ(waitForAreaRequests(1), QStringList{"focus 1 0 0 0 0"});

    // A rectangle drawn on the rotated preview reaches the camera mapped.
    Tile tile;
    setView(*tile.view, 90, false, false, {0.0, 0.0, 1.0, 1.0});
    tile.show();
    // Focus 0 and metering 2 again, so only a metering request is expected.
    storeConfig(usb.key, [](DeviceCtrlConfig &c) {
        c.focusMode = FocusMode(0);
        c.meterMode = FocusMode(2);
    });
    log.clear();
    // The bytes are 0.2 × 255 = 51, 0.6 × 255 = 153, 0.4 × 255 = 102 and 0.3 × 255 = 76.5,
    // truncated to 76.
    vm->setFocusMeteringAreaFromUI(0.1, 0.2, 0.3, 0.4);
    // (0.2, 0.6, 0.4, 0.3) of the camera's picture.
    EXPECT_EQ(waitForAreaRequests(1), QStringList{"meter 2 51 153 102 76"});

    // Only one tile is shown, so index 1 is out of range: a warning and no request.
    vm->setFocusMeteringAreaFromUI(0.1, 0.2, 0.3, 0.4, 1);
    EXPECT_EQ(log.count(QtWarningMsg, "setFocusMeteringAreaFromUI: invalid itemIndex: 1"), 1);
    // The pause gives a stray request time to appear before the log is read.
    QTest::qWait(50);
    EXPECT_EQ(areaRequests(), QStringList());
}

// --- omni tracking -----------------------------------------------------------

namespace {

class OmniTest : public PtzPositionsTest
{
protected:
    void SetUp() override
    {
        PtzPositionsTest::SetUp();
        // The fake clock is installed after the base SetUp and the tile is shown at once, so every
        // tracking test starts with a visible preview.
        clock.emplace();
        tile.emplace();
        tile->show();
    }

    // The heads of what the camera took since the last call.
    QStringList heads()
    {
        QStringList list;
        // Keeps only the part before the first " | " of each command, so tests compare which
        // commands came and in what order, not their bytes.
        for (const QString &c : usbCommands())
            list.append(c.section(" | ", 0, 0));
        return list;
    }

    // The default box is the quarter-turn camera image of the preview box (0.1, 0.2, 0.3, 0.4).
    // The values 7 and 0.9 travel into the result signal unchanged.
    void report(int mode, float x = 0.2f, float y = 0.6f, float w = 0.4f, float h = 0.3f)
    {
        emit ctl().sigObjectTrackReport(usb.key, mode, 7, x, y, w, h, 0.9f);
    }

    // The camera is told to track the drawn box.
    void startTracking()
    {
        // Enters selection and then confirms; the commands this sends are dropped, so each test
        // sees only later ones.
        vm->enterOmniSelection();
        vm->confirmOmniTrackTarget(0.1, 0.2, 0.3, 0.4);
        usbCommands();
    }

    std::optional<tavro::test::FakeClock> clock;
    // Made after the bed, like everything that reaches the USB devices.
    std::optional<Tile> tile;
};

} // namespace

TEST_F(OmniTest, SelectionConfirmAndExitTellTheCamera)
{
    // Entering selection sends a device mode and then a report request.
    vm->enterOmniSelection();
    EXPECT_TRUE(vm->omniSelectionActive());
    EXPECT_EQ(heads(), (QStringList{head(CMD_SET_DEVICE_MODE_VAL), head(CMD_SET_OBJECT_TRACK_REPORT_VAL)}));
    vm->confirmOmniTrackTarget(0.0, 0.0, 1.0, 1.0);
    EXPECT_FALSE(vm->omniSelectionActive());
    // Confirming ends selection and sends the track target, then the report request.
    EXPECT_EQ(heads(), (QStringList{head(CMD_SET_OBJECT_TRACK_VAL), head(CMD_SET_OBJECT_TRACK_REPORT_VAL)}));

    report(1);
    // A report with mode 1 after the confirm makes tracking active.
    EXPECT_TRUE(vm->omniTrackingActive());
    QSignalSpy exited(vm.get(), &PtzDeviceOptVM::sigOmniTrackingExited);
    vm->exitOmniTracking();
    EXPECT_FALSE(vm->omniTrackingActive());
    EXPECT_EQ(exited.size(), 0) << "the user's own exit is not announced";
    EXPECT_EQ(heads(), (QStringList{head(CMD_SET_OBJECT_TRACK_VAL), head(CMD_SET_OBJECT_TRACK_REPORT_VAL)}))
        << "no device mode";

    // Reports after the exit are ignored until a new selection.
    report(1);
    EXPECT_FALSE(vm->omniTrackingActive());
    // A new selection accepts reports again, and a mode 1 report then makes tracking active
    // without a confirm.
    vm->enterOmniSelection();
    report(1);
    EXPECT_TRUE(vm->omniTrackingActive());
}

TEST_F(OmniTest, NoObjectRightAfterConfirmingIsIgnoredLaterItEndsTracking)
{
    QSignalSpy exited(vm.get(), &PtzDeviceOptVM::sigOmniTrackingExited);
    // Mode 0 one second after confirming falls in a grace window. At two seconds it ends tracking
    // without the exit signal.
    startTracking();
    report(1);
    clock->advance(1000);
    report(0);
    EXPECT_TRUE(vm->omniTrackingActive()) << "1 s after confirming";
    clock->advance(1000);
    report(0);
    EXPECT_FALSE(vm->omniTrackingActive());
    EXPECT_EQ(exited.size(), 0) << "ended quietly";

    // After mode 3 marks the target lost, mode 0 ends tracking and this time announces it.
    startTracking();
    report(3);
    EXPECT_TRUE(vm->omniTrackingLost());
    clock->advance(2000);
    report(0);
    EXPECT_FALSE(vm->omniTrackingLost());
    EXPECT_EQ(exited.size(), 1) << "ended after a loss";
}

TEST_F(OmniTest, TheFirstLostReportStartsTheOnlyTimerWhoseExpiryEndsTracking)
{
    // A short time-out keeps the real wait on exited brief.
    vm->setOmniTrackingLostTimeoutMs(1500);
    QSignalSpy exited(vm.get(), &PtzDeviceOptVM::sigOmniTrackingExited);
    startTracking();
    report(3);
    // Lost reports keep coming far more often than the time-out: were each
    // to restart the timer, it would never expire.
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] { report(3); });
    again.start(100);
    ASSERT_TRUE(exited.wait(kPositionsWaitMs));
    again.stop();
    EXPECT_FALSE(vm->omniTrackingActive());
    EXPECT_FALSE(vm->omniTrackingLost());
    // The ending sends the track command, the report request and then a device mode, whereas the
    // user's exit sends no device mode.
    const QStringList took = heads();
    ASSERT_GE(took.size(), 3);
    EXPECT_EQ(took.mid(0, 3), (QStringList{head(CMD_SET_OBJECT_TRACK_VAL), head(CMD_SET_OBJECT_TRACK_REPORT_VAL),
                                            head(CMD_SET_DEVICE_MODE_VAL)}));
    // Reports are ignored afterwards.
    report(1);
    EXPECT_FALSE(vm->omniTrackingActive());
}

TEST_F(OmniTest, ResultsAreMappedToThePreviewAndLimitedInRate)
{
    // A quarter turn set after the tile is shown, so results map back from camera boxes to preview
    // boxes.
    setView(*tile->view, 90, false, false, {0.0, 0.0, 1.0, 1.0});
    QSignalSpy results(vm.get(), &PtzDeviceOptVM::sigOmniTrackingResult);
    startTracking();
    // Ten reports 20 ms apart on the fake clock, from 0 to 180 ms.
    for (int i = 0; i < 10; ++i) {
        report(1);
        clock->advance(20);
    }
    // At 0, 60, 120 and 180 ms.
    ASSERT_EQ(results.size(), 4);
    // The camera box (0.2, 0.6, 0.4, 0.3) maps back to the confirmed (0.1, 0.2, 0.3, 0.4).
    expectNear({results[0][0].toDouble(), results[0][1].toDouble(), results[0][2].toDouble(),
                results[0][3].toDouble()},
               {0.1, 0.2, 0.3, 0.4});
    EXPECT_EQ(results[0][4].toInt(), 7);
    EXPECT_NEAR(results[0][5].toDouble(), 0.9, 1e-6);

    // Another camera's report changes nothing.
    clock->advance(100);
    emit ctl().sigObjectTrackReport(kVerifiedKey, 3, 1, 0, 0, 1, 1, 1);
    EXPECT_FALSE(vm->omniTrackingLost());
    EXPECT_EQ(results.size(), 4);
}

TEST_F(OmniTest, AClosedPreviewRefusesSelectionAndADeviceSwitchClearsQuietly)
{
    // The item is tied to the camera's key and its record hidden, which the view model takes as a
    // closed preview.
    tile->item->setDeviceKey(usb.key);
    tile->view->setUserVisible(false);
    drainEvents();
    usbCommands();
    vm->enterOmniSelection();
    EXPECT_FALSE(vm->omniSelectionActive());
    EXPECT_EQ(log.count(QtInfoMsg, "enterOmniSelection rejected: preview closed"), 1);

    // Visible again, so selection and confirm go through, and mode 3 then marks the target lost.
    tile->view->setUserVisible(true);
    startTracking();
    report(3);
    ASSERT_TRUE(vm->omniTrackingLost());
    // Switching the controlled camera clears both states, and heads() then shows no track command
    // sent to the USB camera.
    registry().setControlledDevice({kVerifiedKey, verified->index});
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getControlledDeviceKey() == kVerifiedKey; }, kPositionsWaitMs));
    EXPECT_FALSE(vm->omniTrackingActive());
    EXPECT_FALSE(vm->omniTrackingLost());
    EXPECT_FALSE(heads().contains(head(CMD_SET_OBJECT_TRACK_VAL))) << "nothing sent to the camera left";
}
