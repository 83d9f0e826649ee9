// The device work of the device view controller against simulated cameras
// plugged into the real USB device manager: each camera has its video node
// on the fake V4L2 layer and its HID interface on the fake hidapi, which
// records every command and answers the flip command.

#include "CameraRig.h"
#include "ControllerAccess.h"
#include "HidRequestLog.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/SupportDeviceConfig.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/FakeV4l2Device.h"
#include "support/LogCapture.h"
#include "support/SysfsTree.h"
#include "support/ThreadGate.h"
#include "support/fake_hidapi/FakeHid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Access = VXDeviceViewControllerTestAccess;
using ParamMap = QMap<FilterParamKey, FilterParam>;
using tavro::test::FakeHidBus;
using tavro::test::FakeHidCommand;
using tavro::test::FakeHidDevice;
using tavro::test::FakeHidInterface;
using tavro::test::FakeV4l2Device;
using tavro::test::HidBytes;
using tavro::test::LogCapture;
using tavro::test::SysfsTree;
using tavro::test::ThreadGate;
using deviceview_test::Camera;
using deviceview_test::commands;
using deviceview_test::hex;
using deviceview_test::Rig;

namespace {

// Every wait in the file uses this bound, in milliseconds. Each wait ends as soon as its condition
// holds, so the bound only sets how long a hung test takes to fail.
constexpr int kWaitMs = 20000;

// Each test gets a controller reset for the test and three plugged cameras: A and B of product
// 0x00C0, and E1 of 0x00E1. They sit in the device map under keys 1, 2 and 3, with A controlled.
class DeviceViewTasksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made before the cameras, so that the model manager lists none and
        // the controller starts no device work of its own: each test puts
        // the cameras into the device map itself.
        Rig::instance();
        VXDeviceViewController::resetForTests();
        c = VXDeviceViewController::getInstance();
        // The cameras come back in the order given here. The size check ends the test before the
        // copies below if any of them did not plug.
        cameras = Rig::instance().plug({{0x00C0, "A1"}, {0x00C0, "B2"}, {0x00E1, "C3"}});
        ASSERT_EQ(cameras.size(), 3u);
        a = cameras[0];
        b = cameras[1];
        e1 = cameras[2];
        // Map keys start at 1 and follow plug order, so B sits under key 2. The first read test
        // removes key 2 to take B out of the map while B stays plugged.
        quint32 mapKey = 1;
        for (const Camera &camera : cameras)
            list(camera, mapKey++);
        // With A controlled, a call that passes device index 0, or that acts on the controlled
        // device, reaches A unless the test changes this.
        Access::setControlled(*c, a.index);
    }

    // The cameras go, so that a later test may plug in one of the same
    // serial.
    void TearDown() override { Rig::instance().unplugAll(); }

    // Enters one camera into the controller's device map under the given key through the shared
    // helper, as a listing from the model manager would.
    void list(const Camera &camera, quint32 mapKey) { deviceview_test::listCamera(*c, camera, mapKey, true); }

    // The reference points into the controller's own device map. A field set through it, such as
    // the device type in the zoom test, is what the controller's next task reads.
    VXDeviceViewConfig &configOf(const Camera &camera) { return Access::deviceConfig(*c, camera.index); }

    // Waits until every task queued on the runner so far has run, then lets
    // the GUI thread take what they posted.
    void drainRunner() { ASSERT_TRUE(Access::drainRunner(*c, kWaitMs)); }

    // All plugged cameras in plug order; a, b and e1 below are copies of its entries.
    std::vector<Camera> cameras;
    Camera a;
    Camera b;
    Camera e1;
    // The controller singleton, fetched again after each reset; the fixture does not own it.
    VXDeviceViewController *c = nullptr;
};

// --- UVC read and write

TEST_F(DeviceViewTasksTest, ReadOfIndexZeroTakesTheDeviceControlledWhenItRuns)
{
    // B's brightness is set to 77 so that a value read from B can be told apart from A's, which
    // the loading test reads as 100.
    FakeV4l2Device &v4l2 = Rig::instance().v4l2;
    FakeV4l2Device::Control brightness = v4l2.control(b.node, V4L2_CID_BRIGHTNESS);
    brightness.value = 77;
    v4l2.setControl(b.node, V4L2_CID_BRIGHTNESS, brightness);
    QSignalSpy changed(c, &VXDeviceViewController::sigUvcChanged);

    // The runner is held while the controlled device changes.
    ThreadGate gate;
    // The gate is shut before the blocking task is queued, so the runner thread stops in arrive
    // and the read queued after it cannot start. Waiting for one arrival proves the runner is held
    // before the controlled device is switched to B.
    gate.shut();
    Access::addTask(*c, [&gate] { gate.arrive(); });
    // Index 0 stands for the controlled device. The read reports B's index and value 77 although A
    // was controlled at this call, so the index is resolved when the task runs.
    c->getUvc(FilterParamKey::Brightness, 0);
    ASSERT_TRUE(gate.waitForArrivals(1, std::chrono::milliseconds(kWaitMs)));
    Access::setControlled(*c, b.index);
    gate.open();
    drainRunner();
    // The signal comes through the GUI thread's event loop, which qWaitFor spins while it polls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, kWaitMs));
    EXPECT_EQ(changed[0][0].toUInt(), b.index);
    EXPECT_EQ(changed[0][1].value<FilterParamKey>(), FilterParamKey::Brightness);
    EXPECT_EQ(changed[0][2].value<UVCParameter>().val, 77);

    // A camera that is enumerated but not in the device map, and a key
    // outside the twelve, read nothing.
    Access::devices(*c).remove(2);
    // B is still enumerated by the USB layer but is no longer in the map. Gamma is outside the
    // twelve keys the controller reads.
    c->getUvc(FilterParamKey::Brightness, b.index);
    c->getUvc(FilterParamKey::Gamma, a.index);
    drainRunner();
    // Events are processed after the drain, so any signal the two reads posted would arrive before
    // the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
}

// On the view side, zoom lives on a 100 to 150 scale, as the read-backs of the two-camera test
// show. The expectations fit a linear map onto the camera's raw range: 125 is halfway, so 0 to 400
// gives 200. Types 0xE1 and 0x137 get 125 unchanged, and an empty range 0 to 0 gives its minimum
// 0.
TEST_F(DeviceViewTasksTest, ZoomWriteConvertsToTheCamerasOwnRange)
{
    Rig &rig = Rig::instance();
    struct Case
    {
        const char *name;
        DeviceType type;
        std::int32_t rawMin;
        std::int32_t rawMax;
        std::int32_t sent;
    };
    const Case cases[] = {
        {"range 0 to 400", DeviceType(0x00C0), 0, 400, 200},
        {"type 0xE1 takes the view value", DeviceType(0x00E1), 0, 400, 125},
        {"type 0x137 takes the view value", DeviceType(0x0137), 0, 400, 125},
        {"an empty range sends its minimum", DeviceType(0x00C0), 0, 0, 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Only the type in A's map entry and the raw range change between cases; A's index stays
        // the same.
        configOf(a).deviceType = test.type;
        rig.setZoomRange(a, test.rawMin, test.rawMax);
        // Writes of earlier cases are cleared so that each case sees only its own single zoom
        // write.
        rig.v4l2.clearWrites();
        // A new capture per case, so the zoomValue line counted below belongs to this case.
        LogCapture log;
        // A zoom read tells the controller the camera's range.
        c->getUvc(FilterParamKey::Zoom, a.index);
        Access::setUvc(*c, FilterParamKey::Zoom, 125, false, a.index);
        drainRunner();
        EXPECT_EQ(rig.writes(a, V4L2_CID_ZOOM_ABSOLUTE), std::vector<std::int32_t>{test.sent});
        // The controller logs the raw value it sends, so the log line must carry the same number
        // as the V4L2 write.
        const QStringList zoomLines = log.matching(QtDebugMsg, "zoomValue");
        ASSERT_EQ(zoomLines.size(), 1);
        EXPECT_EQ(zoomLines[0], QStringLiteral("zoomValue %1").arg(test.sent));
    }
}

TEST_F(DeviceViewTasksTest, TwoCamerasKeepTheirOwnZoomRangeAndTheReadBackArrivesOnTheGuiThread)
{
    Rig &rig = Rig::instance();
    rig.setZoomRange(a, 0, 400);
    rig.setZoomRange(b, 100, 500);
    // The thread running the test is the GUI thread; every emission is compared with it at the
    // end.
    QThread *gui = QThread::currentThread();
    QList<QThread *> threads;
    QList<UVCParameter> readBacks;
    // The connection lives only as long as this object. The singleton therefore stops calling the
    // lambda, which captures locals, once the test returns.
    QObject context;
    QObject::connect(c, &VXDeviceViewController::sigUvcChanged, &context,
                     [&](uint, FilterParamKey key, UVCParameter parameter) {
                         threads << QThread::currentThread();
                         // Reads and write read-backs both arrive as sigUvcChanged, and only zoom
                         // ones are kept. The four expected here are the two reads followed by the
                         // two read-backs.
                         if (key == FilterParamKey::Zoom)
                             readBacks << parameter;
                     });

    c->getUvc(FilterParamKey::Zoom, a.index);
    c->getUvc(FilterParamKey::Zoom, b.index);
    // Both ranges are learned from the reads queued before these writes, so each write converts
    // with its own camera's range.
    Access::setUvc(*c, FilterParamKey::Zoom, 125, false, a.index);
    Access::setUvc(*c, FilterParamKey::Zoom, 125, false, b.index);
    drainRunner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readBacks.size() == 4; }, kWaitMs));

    // The same view value 125, halfway up 100 to 150, lands halfway up each raw range: 200 on A's
    // 0 to 400 and 300 on B's 100 to 500.
    EXPECT_EQ(rig.writes(a, V4L2_CID_ZOOM_ABSOLUTE), std::vector<std::int32_t>{200});
    EXPECT_EQ(rig.writes(b, V4L2_CID_ZOOM_ABSOLUTE), std::vector<std::int32_t>{300});
    // Each read-back shows the view's scale again.
    for (int i : {2, 3}) {
        EXPECT_EQ(readBacks[i].val, 125);
        EXPECT_EQ(readBacks[i].min, 100);
        EXPECT_EQ(readBacks[i].max, 150);
    }
    // The learned ranges are kept per device index and reported as doubles.
    EXPECT_EQ(c->zoomRawRange(a.index), (std::pair<double, double>{0.0, 400.0}));
    EXPECT_EQ(c->zoomRawRange(b.index), (std::pair<double, double>{100.0, 500.0}));
    // Every emission, not only the zoom ones, reached the lambda on the GUI thread.
    for (QThread *thread : threads)
        EXPECT_EQ(thread, gui);
}

TEST_F(DeviceViewTasksTest, WriteOfAnOtherKeyReadsBackAndAGoneIndexOnlyLogs)
{
    Rig &rig = Rig::instance();
    QSignalSpy changed(c, &VXDeviceViewController::sigUvcChanged);
    LogCapture log;

    Access::setUvc(*c, FilterParamKey::Brightness, 90, false, a.index);
    // Index 999 is unknown to the USB layer, so its write reaches neither a camera nor the signal,
    // only the log.
    Access::setUvc(*c, FilterParamKey::Brightness, 90, false, 999);
    drainRunner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, kWaitMs));
    EXPECT_EQ(changed[0][0].toUInt(), a.index);
    EXPECT_EQ(changed[0][2].value<UVCParameter>().val, 90);
    EXPECT_EQ(rig.writes(a, V4L2_CID_BRIGHTNESS), std::vector<std::int32_t>{90});
    // One setUvc log line per call, in call order. The key is logged as its number, 0 for
    // Brightness, followed by the value, the boolean argument and the device index.
    const QStringList lines = log.matching(QtDebugMsg, "setUvc");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], "setUvc 0 90 false 999");
    // A late signal for 999 would show up here once the events are processed; the count stays at
    // A's one.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
}

// --- loading

TEST_F(DeviceViewTasksTest, LoadingKeepsEveryKeyEvenWhenTheCameraFailsAndDeliversEachLoad)
{
    FakeV4l2Device &v4l2 = Rig::instance().v4l2;
    // Every control a load reads fails on B with EIO, so B's loads must still deliver a full map.
    for (std::uint32_t id : {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION, V4L2_CID_SHARPNESS,
                             V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE,
                             V4L2_CID_BACKLIGHT_COMPENSATION, V4L2_CID_GAIN, V4L2_CID_POWER_LINE_FREQUENCY,
                             V4L2_CID_ZOOM_ABSOLUTE, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO,
                             V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO}) {
        FakeV4l2Device::Control control = v4l2.control(b.node, id);
        control.getErrno = EIO;
        v4l2.setControl(b.node, id, control);
    }
    // Each delivery is recorded with its device index, in arrival order.
    QList<std::pair<uint, ParamMap>> loaded;
    QObject context;
    QObject::connect(c, &VXDeviceViewController::sigUvcParamsMapLoaded, &context,
                     [&](uint index, const ParamMap &map) { loaded.append({index, map}); });
    LogCapture log;

    // A is loaded twice: the repeat is not merged away, and both loads deliver.
    Access::loadUvcParamsByDevice(*c, a.index);
    Access::loadUvcParamsByDevice(*c, a.index);
    Access::loadUvcParamsByDevice(*c, b.index);
    // Nothing is started for an index the USB layer does not know.
    Access::loadUvcParamsByDevice(*c, 999);
    // The line is counted before any wait. There are three lines, one for each call with a known
    // index, and none for 999.
    EXPECT_EQ(log.count(QtDebugMsg, "end loadUvcParamsByDevice"), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 3; }, kWaitMs));

    int ofA = 0;
    // Every delivered map carries the same twelve keys in this order, even B's, whose reads all
    // failed. B's brightness then comes back as 0, and A's as the camera's 100.
    for (const auto &[index, map] : loaded) {
        ofA += index == a.index ? 1 : 0;
        EXPECT_EQ(map.keys(), (QList<FilterParamKey>{
                                  FilterParamKey::Brightness, FilterParamKey::Contrast, FilterParamKey::EV,
                                  FilterParamKey::Gain, FilterParamKey::Sharpness, FilterParamKey::Saturation,
                                  FilterParamKey::Hue, FilterParamKey::WhiteBalance, FilterParamKey::BacklightContrast,
                                  FilterParamKey::PowerLineFrequency, FilterParamKey::Zoom, FilterParamKey::Focus}));
        EXPECT_EQ(map.value(FilterParamKey::Brightness).getVal(), index == b.index ? 0 : 100);
    }
    EXPECT_EQ(ofA, 2);
    // The watcher follows the newest load.
    auto &watcher = Access::uvcParamsWatcher(*c);
    // Waiting until the watcher is finished keeps result() from blocking the GUI thread on a
    // running load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isFinished(); }, kWaitMs));
    EXPECT_EQ(watcher.future().result().first, b.index);
}

// --- resets and the pending HID chains

QStringList describe(const QList<VXDeviceViewController::HidSyncEntry> &queue, const Camera &a, const Camera &b)
{
    // Renders each pending HID step as device letter, step number and value, as in "A16=0". Any
    // device other than A or B shows as "?", so a step sent to the wrong camera still appears in
    // the list.
    QStringList list;
    for (const VXDeviceViewController::HidSyncEntry &entry : queue) {
        const QString device = entry.deviceIndex == a.index ? "A" : entry.deviceIndex == b.index ? "B" : "?";
        list << QStringLiteral("%1%2=%3").arg(device).arg(entry.step).arg(entry.value);
    }
    return list;
}

TEST_F(DeviceViewTasksTest, ResetsLeaveTheirDevicesChainAndSignal)
{
    using C = VXDeviceViewController;
    struct Case
    {
        const char *name;
        std::function<void()> post;
        DeviceMode cachedMode;
        QStringList queue; // after the pending B1=1 and A2=0
        QList<C::ResetType> signalList;
    };
    const quint32 ia = a.index;
    // The steps that the kept-queue focus case and both PTZ cases append for A, in this order.
    const QStringList chain = {"A16=0", "A3=0", "A4=0", "A5=0", "A6=0", "A0=0"};
    // B1=1 is kept in every case, so clearing drops only the reset device's own pending steps. The
    // two cleared focus cases differ only in the cached device mode, where mode 0 adds A11, A13
    // and A17. Gestures with index 0 go to the controlled A.
    const Case cases[] = {
        {"focus, queue kept", [&] { Access::postFocusReset(*c, ia, false); }, DeviceMode{0},
         QStringList{"B1=1", "A2=0"} + chain + QStringList{"A11=0", "A13=0", "A17=0", "A7=0", "A9=1", "A15=1"},
         {}},
        {"focus, queue cleared, mode 1", [&] { Access::postFocusReset(*c, ia, true); }, DeviceMode{1},
         {"B1=1", "A7=0", "A9=1", "A15=1"}, {}},
        {"focus, queue cleared, mode 0", [&] { Access::postFocusReset(*c, ia, true); }, DeviceMode{0},
         {"B1=1", "A11=0", "A13=0", "A17=0", "A7=0", "A9=1", "A15=1"}, {}},
        {"PTZ, queue kept", [&] { Access::postPtzReset(*c, ia, false); }, DeviceMode{0},
         QStringList{"B1=1", "A2=0"} + chain, {C::ResetAssistant}},
        {"PTZ, queue cleared", [&] { Access::postPtzReset(*c, ia, true); }, DeviceMode{0},
         QStringList{"B1=1"} + chain, {C::ResetAssistant}},
        {"main page PTZ", [&] { Access::postMainPagePtzReset(*c, ia); }, DeviceMode{0},
         {"B1=1", "A16=0", "A14=0"}, {}},
        {"gestures on", [&] { c->setAllGestureRecogSta(true, 0); }, DeviceMode{0},
         {"B1=1", "A8=1", "A9=1", "A10=1"}, {}},
        {"gestures off", [&] { c->setAllGestureRecogSta(false, 0); }, DeviceMode{0},
         {"B1=1", "A8=0", "A9=0", "A10=0"}, {}},
        {"control", [&] { Access::postControlReset(*c, ia); }, DeviceMode{0}, {"B1=1", "A2=0"},
         {C::ResetControl}},
    };
    QList<C::ResetType> emitted;
    QObject context;
    QObject::connect(c, &C::sigResetComplete, &context, [&](C::ResetType type) { emitted << type; });
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Besides the posted reset, the cached device mode on A's HID config is the only input
        // that varies between cases.
        configOf(a).hidConfig->setDeviceMode(test.cachedMode);
        // Each case starts from the same two pending steps, one for B and one for A.
        Access::setHidSyncQueue(*c, {{b.index, 1, 1}, {a.index, 2, 0}});
        emitted.clear();
        test.post();
        // The drain runs the reset's work; processing events then delivers any queued
        // sigResetComplete before the lists are compared.
        drainRunner();
        QCoreApplication::processEvents();
        EXPECT_EQ(describe(Access::hidSyncQueue(*c), a, b), test.queue);
        EXPECT_EQ(emitted, test.signalList);
    }
}

TEST_F(DeviceViewTasksTest, FocusResetOfAChainedCameraStartsItOnThatCamera)
{
    // Another camera is controlled: the privacy time that starts the chain
    // still goes to the camera that is reset.
    Access::setControlled(*c, b.index);
    // Records are cleared so that only what this reset sends is compared.
    a.hid->clearRecords();
    b.hid->clearRecords();
    Access::postFocusReset(*c, a.index, true);
    drainRunner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.hid->commands().empty(); }, kWaitMs));
    // A gets exactly the one command that starts its chain, and nothing else in this run.
    EXPECT_EQ(commands(a), QStringList{"09 02 01 00 | 00 00 00 00"});
    // B gets nothing, although it is the controlled camera.
    EXPECT_TRUE(b.hid->commands().empty());
}

TEST_F(DeviceViewTasksTest, FocusResetOfOtherCamerasSetsTheFocusModeAndEndsTheAssistantReset)
{
    using C = VXDeviceViewController;
    QList<C::ResetType> emitted;
    QObject context;
    QObject::connect(c, &C::sigResetComplete, &context, [&](C::ResetType type) { emitted << type; });
    LogCapture log;
    // E1's focus reset is checked through the commands sent and a success log, not through pending
    // chain steps.
    e1.hid->clearRecords();

    Access::postFocusReset(*c, e1.index, true);
    drainRunner();
    // Focus way Center, the metering that goes with it, focus unlocked.
    EXPECT_EQ(deviceview_test::sentBefore(*c, e1),
              (QStringList{"09 04 00 01 | 00 00 00 00 00", "09 04 00 03 | 00 00 00 00 00", "09 04 00 0d | 00"}));
    // The success line carries 0 here, and -1 below once the HID control is gone.
    EXPECT_EQ(log.matching(QtDebugMsg, "setToogleFocusWay isSuccessful"),
              QStringList{"setToogleFocusWay isSuccessful 0"});
    // The send line is logged once per reset that had a control to send through.
    EXPECT_EQ(log.count(QtDebugMsg, "设置对焦方式，已发送setToogleFocusWay"), 1);

    // Without a HID control nothing is sent, and the reset still ends.
    Access::hidControls(*c).erase(e1.index);
    Access::postFocusReset(*c, e1.index, true);
    drainRunner();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count(QtDebugMsg, "setToogleFocusWay isSuccessful -1"), 1);
    // Still one: the second reset sent nothing.
    EXPECT_EQ(log.count(QtDebugMsg, "设置对焦方式，已发送setToogleFocusWay"), 1);
    // Each of the two resets ends with ResetAssistant, with or without a HID control.
    EXPECT_EQ(emitted, (QList<C::ResetType>{C::ResetAssistant, C::ResetAssistant}));
    // Neither reset put steps for E1 on the pending queue.
    EXPECT_TRUE(Access::hidSyncQueue(*c).isEmpty());
}

TEST_F(DeviceViewTasksTest, EffectResetSwitchesBothFlipsOffAndWaitsForEachAnswer)
{
    using C = VXDeviceViewController;
    QStringList seen;
    QObject context;
    // Flip states and the reset's end go into one list so that their order can be checked.
    QObject::connect(c, &C::sigGetReverseSta, &context,
                     [&](ReverseType type, bool checked) { seen << QStringLiteral("flip %1 %2").arg(int(type)).arg(checked); });
    QObject::connect(c, &C::sigResetComplete, &context,
                     [&](C::ResetType type) { seen << QStringLiteral("reset %1").arg(type); });
    a.hid->clearRecords();

    Access::postEffectReset(*c, a.index);
    drainRunner();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, kWaitMs));
    // Both flip answers come in before the reset completes.
    EXPECT_EQ(seen, (QStringList{"flip 1 0", "flip 2 0", "reset 1"}));
    // Both flips off, then the exposure and white balance unlocked.
    const QStringList expected{"09 04 00 08 | 01 00", "09 04 00 08 | 02 00", "09 04 00 0b | 00 00 00 00 00",
                               "09 04 00 09 | 00"};
    // The commands can land after the signals, so this waits for all four before comparing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands(a).size() >= expected.size(); }, kWaitMs));
    EXPECT_EQ(commands(a), expected);
}

TEST_F(DeviceViewTasksTest, FlipRepliesThatAreShortForeignOrBrokenEmitNothing)
{
    QSignalSpy flips(c, &VXDeviceViewController::sigGetReverseSta);
    struct Reply
    {
        const char *name;
        HidBytes bytes;
        int emitted;
    };
    // Only the first reply, ten bytes long, counts. The second is its first seven bytes, the third
    // differs only in its fourth byte, and the last is empty.
    const Reply replies[] = {
        {"a whole answer", {9, 4, 0, 8, 0, 2, 0, 0, 2, 0}, 1},
        {"seven bytes", {9, 4, 0, 8, 0, 2, 0}, 0},
        {"another command", {9, 4, 0, 7, 0, 2, 0, 0, 2, 0}, 0},
        {"no data", {}, 0},
    };
    for (const Reply &reply : replies) {
        SCOPED_TRACE(reply.name);
        flips.clear();
        // The reply handler is called directly on the test thread, so the count is checked without
        // waiting.
        Access::reverseStaReply(*c, reply.bytes);
        EXPECT_EQ(flips.count(), reply.emitted);
    }
}

// --- debounced actions

TEST_F(DeviceViewTasksTest, FlipRequestsWithinTheIntervalRunOnceWithTheLastValue)
{
    // The camera's acknowledgements would add their read-backs to the log.
    deviceview_test::ignoreHidReplies(*c);
    // The debouncer behind flip requests; its final signal marks each run.
    Debouncer *debouncer = Access::reverseStaDebouncer(*c);
    QSignalSpy runs(debouncer, &Debouncer::finalSignal);
    // The queue starts empty, so the entries checked below are the ones the runs add.
    Access::setHidSyncQueue(*c, {});

    // Two calls in one burst with index 0 give one run, for the controlled A, with the last value
    // false.
    c->setToogleReverseSta(ReverseType::Horizonal, true, 0);
    c->setToogleReverseSta(ReverseType::Horizonal, false, 0);
    ASSERT_TRUE(runs.wait(kWaitMs));
    EXPECT_EQ(runs.count(), 1);
    EXPECT_EQ(describe(Access::hidSyncQueue(*c), a, b), QStringList{"A1=0"});

    // Apart, while the step is still pending: one step holding the later value.
    c->setToogleReverseSta(ReverseType::Horizonal, true, a.index);
    ASSERT_TRUE(runs.wait(kWaitMs));
    c->setToogleReverseSta(ReverseType::Vertical, true, a.index);
    ASSERT_TRUE(runs.wait(kWaitMs));
    EXPECT_EQ(describe(Access::hidSyncQueue(*c), a, b), (QStringList{"A1=1", "A2=1"}));

    // Each run sent its flip.
    const QStringList sent{"09 04 00 08 | 01 00", "09 04 00 08 | 01 01", "09 04 00 08 | 02 01"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands(a).size() >= sent.size(); }, kWaitMs));
    EXPECT_EQ(commands(a), sent);

    // Any other reverse type on a camera that flips over HID sends nothing.
    a.hid->clearRecords();
    // The debouncer still runs for Auto, but neither the queue nor the camera changes.
    c->setToogleReverseSta(ReverseType::Auto, true, a.index);
    ASSERT_TRUE(runs.wait(kWaitMs));
    EXPECT_EQ(describe(Access::hidSyncQueue(*c), a, b), (QStringList{"A1=1", "A2=1"}));
    EXPECT_TRUE(a.hid->commands().empty());
}

TEST_F(DeviceViewTasksTest, RelativeMovesWithinTheIntervalSendOnlyTheLast)
{
    QSignalSpy runs(Access::relativePosDebouncer(*c), &Debouncer::finalSignal);
    a.hid->clearRecords();
    // All three calls name B, yet A, the controlled camera, gets the command. The burst runs once
    // with the last call's arguments.
    c->setRelativePos(1, 1.0f, b.index);
    c->setRelativePos(1, 2.0f, b.index);
    c->setRelativePos(2, -0.5f, b.index);
    ASSERT_TRUE(runs.wait(kWaitMs));
    // Always the controlled camera, with the last move.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.hid->commands().empty(); }, kWaitMs));
    // The one command holds the last move; the earlier two never reach the camera.
    EXPECT_EQ(commands(a), QStringList{"09 63 01 19 | 02 00 00 00 bf"});
    EXPECT_TRUE(b.hid->commands().empty());
}

TEST_F(DeviceViewTasksTest, SliderSavesAreHandedToTheGuiThreadAndWrittenOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("positionSilder.json");
    VXPositionSliderConfig record;
    record.setDeviceKey("A1");
    record.setSliderValue(3, 1.5);
    Access::posSliderList(*c) = {record};
    Debouncer *debouncer = Access::savePosSliderDebouncer(*c);
    // Set by the connected lambda to the thread the final signal ran on.
    QThread *writer = nullptr;
    QObject context;
    QObject::connect(debouncer, &Debouncer::finalSignal, &context, [&] { writer = QThread::currentThread(); });
    QSignalSpy runs(debouncer, &Debouncer::finalSignal);
    LogCapture log;

    // From a pool thread, five times in a burst.
    QElapsedTimer clock;
    clock.start();
    // A plain std::thread, with no Qt event loop of its own, makes the five requests.
    std::thread requester([&] {
        for (int i = 0; i < 5; ++i)
            c->savePosAndSliderToJson(path);
    });
    requester.join();
    // The requests themselves write nothing; the file appears only when the debouncer runs.
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(runs.wait(kWaitMs));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 400 * 95 / 100);
    // Five requests give one run, hence one file write and one success line.
    EXPECT_EQ(runs.count(), 1);
    // The run happened on the GUI thread, the test's own, although the requests came from another
    // thread.
    EXPECT_EQ(writer, QThread::currentThread());
    EXPECT_EQ(log.count(QtDebugMsg, "onSavePosAndSliderToJson success"), 1);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(array.size(), 1);
    // The array holds the single record of the slider list, as toJson gives it.
    EXPECT_EQ(array[0].toObject(), record.toJson());

    // A folder that cannot take the file.
    c->onSavePosAndSliderToJson(dir.filePath("missing/positionSilder.json"));
    // The failure is logged once, and the call returns normally.
    EXPECT_EQ(log.count(QtDebugMsg, "onSavePosAndSliderToJson failed"), 1);
}

TEST_F(DeviceViewTasksTest, ASaveStillPendingIsWrittenWhenTheInstanceGoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("positionSilder.json");
    // A second instance beside the singleton, so its destruction can be tested without touching
    // the singleton.
    auto extra = std::make_unique<VXDeviceViewController>();
    VXPositionSliderConfig record;
    record.setDeviceKey("B2");
    record.setSliderValue(1, 0.25);
    Access::posSliderList(*extra) = {record};

    extra->savePosAndSliderToJson(path);
    Debouncer *debouncer = Access::savePosSliderDebouncer(*extra);
    // Pending means the request has reached the debouncer and its run has not yet happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return debouncer->isPending(); }, kWaitMs));
    // Destroying the instance must write the pending save at once, since the file is opened next
    // without any wait.
    extra.reset();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(array.size(), 1);
    EXPECT_EQ(array[0].toObject(), record.toJson());
}

// --- threads

TEST_F(DeviceViewTasksTest, ReadsWritesAndLoadsRunWhileTheDeviceListIsRebuilt)
{
    QSignalSpy loaded(c, &VXDeviceViewController::sigUvcParamsMapLoaded);
    // A copy of the three-camera map, restored after each clear.
    const QMap<quint32, VXDeviceViewConfig> full = Access::devices(*c);
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        // Each round queues a read of the controlled device, two writes, and a load that
        // alternates between A and B. Zoom values run from 110 to 149, all on the view scale.
        c->getUvc(FilterParamKey::Zoom, 0);
        Access::setUvc(*c, FilterParamKey::Zoom, 110 + round % 40, false, b.index);
        Access::setUvc(*c, FilterParamKey::Contrast, round, false, a.index);
        Access::loadUvcParamsByDevice(*c, round % 2 ? a.index : b.index);
        // A rebuild of the list, as the GUI thread makes it.
        {
            // The test takes the controller's recursive map mutex around each change, the way a
            // rebuild on the GUI thread would.
            std::lock_guard<std::recursive_mutex> lock(Access::devicesMapMutex(*c));
            Access::devices(*c).clear();
        }
        // Processing events between clear and restore lets results posted by the runner reach the
        // GUI thread while the map is empty.
        QCoreApplication::processEvents();
        {
            std::lock_guard<std::recursive_mutex> lock(Access::devicesMapMutex(*c));
            Access::devices(*c) = full;
        }
    }
    drainRunner();
    // All forty loads must deliver, whatever state of the map each one met.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() == kRounds; }, kWaitMs));
}

} // namespace
