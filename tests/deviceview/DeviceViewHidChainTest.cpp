// The device view controller's pending HID chain and the loading of a
// camera's HID settings, against simulated cameras under the real USB
// device manager: what each step sends to which camera, what stays pending,
// and the HID steps of the operations that use the chain.

#include "CameraRig.h"
#include "ControllerAccess.h"
#include "HidRequestLog.h"

#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Access = VXDeviceViewControllerTestAccess;
using C = VXDeviceViewController;
using deviceview_test::Camera;
using deviceview_test::commands;
using deviceview_test::Rig;
using tavro::test::LogCapture;

// Failures show the commands as text.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Upper bound in milliseconds for every qWaitFor and drainRunner wait in this file; the waits
// return as soon as their condition holds, so 20000 only matters when a test is about to fail.
constexpr int kWaitMs = 20000;

// Builds a FilterParam from a UVC value and its range. The hotkey, lock and restore tests use it
// to seed a camera's uvcParamsMap or to stand in as the value a camera reports back.
FilterParam param(FilterParamKey key, int val, int min, int max)
{
    UVCParameter uvc;
    uvc.val = val;
    uvc.min = min;
    uvc.max = max;
    uvc.flags = 2; // manual
    return FilterParam(key, uvc);
}

// Every test shares the one controller singleton and the same four simulated cameras, so SetUp and
// TearDown reset the controller state that the tests change.
class DeviceViewHidChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes sure the rig singleton exists before the controller instance is fetched.
        Rig::instance();
        c = C::getInstance();
        // The static keeps the cameras plugged once for the whole program, so each SetUp reuses
        // the same four. The pairs are device type and serial: K1 and K2 share type 0x00C0, K3 is
        // 0x00E1 and K4 is 0x0110.
        static const std::vector<Camera> plugged =
            Rig::instance().plug({{0x00C0, "K1"}, {0x00C0, "K2"}, {0x00E1, "K3"}, {0x0110, "K4"}});
        // An ASSERT in SetUp stops only the current test; the static stays as plugged.
        ASSERT_EQ(plugged.size(), 4u);
        a = plugged[0];
        b = plugged[1];
        e1 = plugged[2];
        v1 = plugged[3];
        // Each listed camera gets its own map key, counting 1 to 4 in plug order.
        quint32 mapKey = 1;
        for (const Camera &camera : plugged) {
            deviceview_test::listCamera(*c, camera, mapKey++, true);
            // Clearing after listing means a test's first sentBefore sees only requests caused by
            // the test itself, not by the listing.
            camera.hid->clearRecords();
        }
        // The singleton keeps state from the previous test, so the controlled camera, the pending
        // chain and the scene state are put back to a known start: a is controlled, nothing is
        // pending, and scene 0 is active with no scenes stored.
        Access::setControlled(*c, a.index);
        Access::setHidSyncQueue(*c, {});
        Access::activeScene(*c) = 0;
        Access::scenes(*c).clear();
        // With context as receiver, Qt drops this connection when the fixture object and its
        // context are destroyed, so each test only records its own resets.
        QObject::connect(c, &C::sigResetComplete, &context, [this](C::ResetType type) { resets << type; });
    }

    void TearDown() override
    {
        // Clears what SetUp re-creates through listCamera, so no device, control or pending entry
        // carries over into the next test.
        Access::devices(*c).clear();
        Access::hidControls(*c).clear();
        Access::setHidSyncQueue(*c, {});
    }

    // Returns a reference into the controller's own per-device config, so edits made through it
    // change what the controller reads next.
    VXDeviceViewConfig &configOf(const Camera &camera) { return Access::deviceConfig(*c, camera.index); }

    // What the controller wrote to the camera since the last look.
    QStringList sentBefore(const Camera &camera)
    {
        // Clearing the records after reading makes two calls in a row return only what was sent in
        // between.
        const QStringList sent = deviceview_test::sentBefore(*c, camera);
        camera.hid->clearRecords();
        return sent;
    }

    // The pending entries as "<camera serial>:<step>=<value>".
    QStringList pending()
    {
        // Entries are listed in queue order, so the checks also prove the order of the pending
        // chain.
        QStringList list;
        for (const C::HidSyncEntry &entry : Access::hidSyncQueue(*c)) {
            // An entry whose index matches none of the four cameras shows as "?", which makes a
            // stray index visible in a failed check.
            QString device = QStringLiteral("?");
            for (const Camera *camera : {&a, &b, &e1, &v1}) {
                if (camera->index == entry.deviceIndex)
                    device = QString::fromStdString(camera->serial);
            }
            // For example, an entry for b with step 1 and value 1 reads "K2:1=1".
            list << QStringLiteral("%1:%2=%3").arg(device).arg(entry.step).arg(entry.value);
        }
        return list;
    }

    C *c = nullptr;
    Camera a;
    Camera b;
    Camera e1;
    Camera v1;
    QObject context;
    // Filled by the connection made in SetUp, one item per sigResetComplete.
    QList<C::ResetType> resets;
};

} // namespace

TEST_F(DeviceViewHidChainTest, EachStepSendsTheNextSettingToTheCameraThatAnswered)
{
    // The camera's pending entries before and after, as "step=value".
    struct Row
    {
        // Shown by SCOPED_TRACE so a failure names its row.
        const char *name;
        HidType step;
        // a's entries that are queued before the step, space separated, for example "1=1 2=0" for
        // steps 1 and 2 with values 1 and 0.
        QString pendingBefore;
        QStringList sent;
        QString pendingAfter;
        // True when the step must end the chain with exactly one ResetAssistant.
        bool ends;
    };
    // Each row describes one answer from a: the step that answered, what a had pending, what must
    // be sent, and what must remain. Several rows expect nothing sent while entries stay queued,
    // which shows that some steps leave the queue as it is.
    const std::vector<Row> rows = {
        {"music mode, horizontal flip pending", 0, "1=1 2=0", {"09 04 00 08 | 01 01"}, "1=1 2=0", false},
        {"horizontal flip", 1, "1=1 2=0", {"09 04 00 08 | 02 00"}, "2=0", false},
        {"vertical flip first, horizontal still pending", 2, "2=0 1=1", {"09 04 00 08 | 01 01"}, "1=1", false},
        {"vertical flip, nothing after it", 2, "2=1 2=0", {}, "", false},
        {"metering always unlocks focus", 13, "17=0", {"09 04 00 0d | 00"}, "17=0", false},
        {"device mode, power-on position pending", 16, "16=0 3=1", {"09 03 01 13 | 00"}, "3=1", false},
        {"device mode ends", 16, "16=0 0=0", {}, "0=0", true},
        {"focus lock, device mode pending", 17, "17=0 16=0 16=0", {"09 01 01 00 | 00"}, "", false},
        {"focus lock ends", 17, "17=0 7=0", {}, "7=0", true},
        {"power-on position, preset 1 pending", 3, "3=0 4=0", {"09 03 01 15 | 01 00"}, "4=0", false},
        {"power-on position ends", 3, "3=0 5=0", {}, "5=0", true},
        {"preset 1, then 2", 4, "4=0 5=0", {"09 03 01 15 | 02 00"}, "5=0", false},
        {"preset 2, then 3", 5, "5=0 6=0", {"09 03 01 15 | 03 00"}, "6=0", false},
        {"preset 3, then the music mode", 6, "6=0 0=0", {"09 05 00 03 | 02"}, "0=0", false},
        {"privacy time, then gesture 2", 7, "7=0 9=1", {"09 04 02 00 | 02 01"}, "9=1", false},
        {"gesture 2, then automatic flip off", 9, "9=1 15=1", {"09 04 00 08 | 04 00"}, "15=1", false},
        {"automatic flip, then focus way Center", 15, "15=1 11=0", {"09 04 00 01 | 00 00 00 00 00"}, "11=0", false},
        {"automatic flip ends", 15, "15=1", {}, "", true},
        {"focus way, then metering, which unlocks at once", 11, "11=0 13=0 17=0",
         {"09 04 00 03 | 01 00 00 00 00", "09 04 00 0d | 00"}, "17=0", false},
        {"music mode read, then device mode", 14, "14=0 0=0 16=0", {"09 01 01 00 | 00"}, "16=0", false},
        {"gesture 1 is inert", 8, "8=1 10=1", {}, "8=1 10=1", false},
        {"gesture 3 is inert", 10, "10=1", {}, "10=1", false},
        {"12 is inert", 12, "17=0", {}, "17=0", false},
        {"nothing pending for the camera", 17, "", {}, "", false},
    };
    // a's cached focus way stays Face for every row; no row changes it.
    configOf(a).hidConfig->setFocusWay(FocusWay::Face);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // b's entry is put in front of a's in every row. The later checks expect it to stay first
        // and b to receive nothing, which shows a step answered by a never touches another
        // camera's entries.
        QList<C::HidSyncEntry> queue = {{b.index, HidStep::HorizontalFlip, 1}};
        // Each "step=value" pair is split at '='. For example, "16=0" becomes step 16 with value 0
        // for camera a, and the value is narrowed to uchar.
        for (const QString &entry : row.pendingBefore.split(' ', Qt::SkipEmptyParts))
            queue.append({a.index, entry.section('=', 0, 0).toInt(), uchar(entry.section('=', 1).toUInt())});
        Access::setHidSyncQueue(*c, queue);
        // Cleared per row so that a reset from an earlier row cannot satisfy this row's check.
        resets.clear();

        Access::syncUpdateHid(*c, row.step, a.index);
        // The end of a chain arrives after the step has returned.
        EXPECT_TRUE(resets.isEmpty());
        // Runs the queued events so a ResetAssistant posted by the step reaches resets before the
        // checks below.
        QCoreApplication::processEvents();

        EXPECT_EQ(sentBefore(a), row.sent);
        const QString after = row.pendingAfter.isEmpty() ? QString() : ' ' + row.pendingAfter;
        // a's "K1:" prefixes are removed so a's part compares in the row's "step=value" form. For
        // example, the "horizontal flip" row expects "K2:1=1 2=0".
        EXPECT_EQ(pending().join(' ').remove(QStringLiteral("K1:")), QStringLiteral("K2:1=1") + after);
        EXPECT_EQ(resets, row.ends ? QList<C::ResetType>{C::ResetAssistant} : QList<C::ResetType>{});
        // Confirms the step sent nothing to b, whose entry stayed queued.
        EXPECT_EQ(sentBefore(b), QStringList{});
    }
}

TEST_F(DeviceViewHidChainTest, ThePresetsOfAChainAreReReadByTheirIndex)
{
    Access::setHidSyncQueue(*c, {{b.index, HidStep::PowerOnPosMode, 0}, {b.index, HidStep::PresetPos1Mode, 0}});
    // b's power-on answer consumes b's queued preset-1 entry: the controller records preset index
    // 1 and sends the preset request to b.
    Access::syncUpdateHid(*c, HidStep::PowerOnPosMode, b.index);
    EXPECT_EQ(Access::presetPosIndex(*c), 1);
    // The chain's camera is not the controlled one, and still gets it.
    EXPECT_EQ(sentBefore(b), QStringList{"09 03 01 15 | 01 00"});
    EXPECT_EQ(sentBefore(a), QStringList{});
}

TEST_F(DeviceViewHidChainTest, ASceneLoadPushesFocusWayAndMusicModeThenEachCameraItsOwnFlips)
{
    VXDeviceViewSceneConfig scene(1, QStringLiteral("S"), 2);
    VXHidConfig savedA;
    savedA.setFocusWay(FocusWay::Custom);
    savedA.setFocusWaySquareInfo(SquareInfo{1, 2, 3, 4});
    savedA.setMusicMode(MusicMode::Original);
    savedA.setHorizontalFliped(true);
    VXHidConfig savedB;
    savedB.setMusicMode(MusicMode::Denoise);
    savedB.setMusicModeForUI(MusicMode::Live);
    savedB.setVerticalFliped(true);
    // Saved records are keyed by each camera's deviceKey, which is how loadHidConfig finds them in
    // the active scene.
    scene.devicesMap[configOf(a).deviceKey].hidConfig = savedA;
    scene.devicesMap[configOf(b).deviceKey].hidConfig = savedB;
    // The scene is stored under id 1 and made active, so both loads read it.
    Access::scenes(*c).insert(1, scene);
    Access::activeScene(*c) = 1;
    // A load clears its own camera's pending entries only.
    Access::setHidSyncQueue(*c, {{b.index, HidStep::PrivacyTime, 0}, {e1.index, HidStep::PrivacyTime, 0}});

    // a is loaded before b, which fixes the order of the flip entries appended to the queue.
    Access::loadHidConfig(*c, configOf(a).deviceKey, a.index);
    Access::loadHidConfig(*c, configOf(b).deviceKey, b.index);
    // The saved music mode for the views goes first; the reported one when
    // it has none.
    EXPECT_EQ(sentBefore(a), (QStringList{"09 04 00 01 | 02 01 02 03 04", "09 04 00 03 | 02 00 00 00 00",
                                         "09 05 00 03 | 03"}));
    EXPECT_EQ(sentBefore(b), QStringList{"09 05 00 03 | 02"});
    // e1's PrivacyTime entry survives and b's is gone. a's saved horizontal flip on and vertical
    // off appear as 1=1 and 2=0; b's flips appear as 1=0 and 2=1.
    EXPECT_EQ(pending(), (QStringList{"K3:7=0", "K1:1=1", "K1:2=0", "K2:1=0", "K2:2=1"}));

    // Each camera's answers push its own flips, one after the other.
    const struct
    {
        const Camera &camera;
        HidType answered;
        QString sent;
    } answers[] = {
        {b, HidStep::MusicMode, "09 04 00 08 | 01 00"},
        {a, HidStep::MusicMode, "09 04 00 08 | 01 01"},
        {a, HidStep::HorizontalFlip, "09 04 00 08 | 02 00"},
        {b, HidStep::HorizontalFlip, "09 04 00 08 | 02 01"},
    };
    // Answers from the two cameras are interleaved, and each answer must send only to the camera
    // that answered, taking that camera's own next entry.
    for (const auto &answer : answers) {
        Access::syncUpdateHid(*c, answer.answered, answer.camera.index);
        // Picks the camera that did not answer, so the check can prove it received nothing.
        const Camera &other = &answer.camera == &a ? b : a;
        EXPECT_EQ(sentBefore(answer.camera), QStringList{answer.sent});
        EXPECT_EQ(sentBefore(other), QStringList{});
    }
    // The vertical flip answers end both chains, leaving only e1's untouched entry.
    for (const Camera *camera : {&a, &b})
        Access::syncUpdateHid(*c, HidStep::VerticalFlip, camera->index);
    EXPECT_EQ(pending(), QStringList{"K3:7=0"});
    EXPECT_EQ(sentBefore(a), QStringList{});
}

TEST_F(DeviceViewHidChainTest, ASceneLoadWithoutMusicModeLeavesTheFlipsPending)
{
    // The saved record sets only the horizontal flip, with default focus way and music mode.
    VXDeviceViewSceneConfig scene(1, QStringLiteral("S"), 1);
    VXHidConfig saved;
    saved.setHorizontalFliped(true);
    scene.devicesMap[configOf(a).deviceKey].hidConfig = saved;
    Access::scenes(*c).insert(1, scene);
    Access::activeScene(*c) = 1;

    Access::loadHidConfig(*c, configOf(a).deviceKey, a.index);
    // No request goes out, and nothing answers that would push the chain.
    EXPECT_EQ(sentBefore(a), QStringList{});
    // Both flip entries wait in the queue, horizontal first.
    EXPECT_EQ(pending(), (QStringList{"K1:1=1", "K1:2=0"}));
}

TEST_F(DeviceViewHidChainTest, LoadingFromTheCameraAsksForEverySetting)
{
    // Requests every camera type gets when read from the device, in the order the controller sends
    // them.
    const QStringList common = {"09 04 00 02 | ", "09 04 00 07 | 01", "09 04 00 07 | 02", "09 04 00 0e | ",
                                "09 05 00 04 | ", "09 04 00 0a | ", "09 04 00 0c | ", "09 02 02 03 | 00"};
    // Extra requests sent only to the 0x00C0 type after the common ones; e1, of type 0x00E1, gets
    // the common list alone.
    const QStringList states = {"09 03 01 16 | 01", "09 01 01 01 | ", "09 02 01 01 | ", "09 03 01 16 | 02",
                                "09 04 02 01 | 02", "09 03 01 16 | 03", "09 03 01 14 | "};
    // A camera that is not the controlled one is asked for its own states.
    Access::loadHidConfigFromDevice(*c, b.index);
    EXPECT_EQ(sentBefore(b), common + states);
    EXPECT_EQ(sentBefore(a), QStringList{});
    Access::loadHidConfigFromDevice(*c, e1.index);
    EXPECT_EQ(sentBefore(e1), common);

    // A scene that saved nothing for the camera reads it as well.
    Access::scenes(*c).insert(1, VXDeviceViewSceneConfig(1, QStringLiteral("S"), 1));
    Access::activeScene(*c) = 1;
    Access::loadHidConfig(*c, configOf(e1).deviceKey, e1.index);
    EXPECT_EQ(sentBefore(e1), common);
}

TEST_F(DeviceViewHidChainTest, SettingUpACameraRegistersItsControlAndLoadsIt)
{
    // The controls are captured before a's entry is erased, so the checks can show that setting a
    // up again registers the same shared control.
    const std::shared_ptr<UsbHidCtrl> controlOfA = Access::hidControls(*c)[a.index];
    const std::shared_ptr<UsbHidCtrl> controlOfB = Access::hidControls(*c)[b.index];
    Access::hidControls(*c).erase(a.index);
    Access::controlledHidControl(*c).reset();
    // initHidConfig runs on a worker thread and the lambda waits for it to finish. The
    // registration is then awaited separately with qWaitFor, so the test does not assume it is
    // done by the time the worker returns.
    auto setUp = [this](const Camera &camera) {
        QtConcurrent::run([this, camera] { Access::initHidConfig(*c, configOf(camera).deviceKey, camera.index); })
            .waitForFinished();
    };

    setUp(a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Access::hidControls(*c).count(a.index) == 1; }, kWaitMs));
    EXPECT_EQ(Access::hidControls(*c)[a.index], controlOfA);
    // a is the controlled camera, so its newly registered control also becomes the controlled
    // control.
    EXPECT_EQ(Access::controlledHidControl(*c), controlOfA);
    // The load that follows registration begins with the first of the common reads.
    EXPECT_EQ(sentBefore(a).value(0), QStringLiteral("09 04 00 02 | "));

    // A control registered before stays; only the controlled camera's
    // control is kept as such.
    Access::hidControls(*c)[e1.index] = controlOfB;
    setUp(e1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Access::hidControls(*c)[e1.index], controlOfB);
    EXPECT_EQ(Access::controlledHidControl(*c), controlOfA);

    // A device the USB device manager does not know is left alone.
    LogCapture log;
    QtConcurrent::run([this] { Access::initHidConfig(*c, QStringLiteral("x"), 999); }).waitForFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(Access::hidControls(*c).count(999), 0u);
    // Nothing is logged about a null control, so the unknown index is dropped before that point.
    EXPECT_EQ(log.count(QtDebugMsg, "hidContrl_ is null"), 0);
}

TEST_F(DeviceViewHidChainTest, TheControlledCamerasCachedSettingsAreShown)
{
    // a and v1 get identical settings, so any difference between the two checks comes from the
    // camera itself.
    for (const Camera *camera : {&a, &v1}) {
        VXHidConfig &hid = *configOf(*camera).hidConfig;
        hid.setFocusWay(FocusWay::Custom);
        hid.setFocusWaySquareInfo(SquareInfo{5, 6, 7, 8});
        hid.setHorizontalFliped(true);
        hid.setAutoFliped(true);
        hid.setEvLocked(true);
        hid.setMusicMode(MusicMode::Denoise);
        hid.setMusicModeForUI(MusicMode::Live);
    }
    QStringList shown;
    // Every connected signal appends one line, so the list records both which signals were emitted
    // and their order.
    QObject::connect(c, &C::sigToogleFocusWay, &context, [&](FocusWay way, SquareInfo square) {
        shown << QStringLiteral("focus %1 %2").arg(int(way)).arg(square.x);
    });
    QObject::connect(c, &C::sigGetReverseSta, &context,
                     [&](ReverseType type, bool on) { shown << QStringLiteral("flip %1 %2").arg(int(type)).arg(on); });
    QObject::connect(c, &C::sigGetLockSta, &context,
                     [&](FilterParamKey key, bool on) { shown << QStringLiteral("lock %1 %2").arg(int(key)).arg(on); });
    QObject::connect(c, &C::sigToogleMusicMode, &context, [&](MusicMode mode, MusicMode forUi) {
        shown << QStringLiteral("music %1 %2").arg(int(mode)).arg(int(forUi));
    });
    // The lock lines are the same for both cameras; their numbers are the FilterParamKey values.
    const QStringList locks = {"lock 7 0", "lock 2 1", "lock 11 0"};

    Access::loadHidConfigByDevicesMap(*c);
    // Signals come out as focus way, then the flips, then the locks, then the music mode.
    EXPECT_EQ(shown, (QStringList{"focus 3 5", "flip 1 1", "flip 2 0", "flip 4 1"} + locks + QStringList{"music 1 2"}));
    EXPECT_EQ(Access::controlledHidControl(*c), Access::hidControls(*c)[a.index]);

    // A version-1 camera's own flips are not shown.
    shown.clear();
    Access::setControlled(*c, v1.index);
    Access::loadHidConfigByDevicesMap(*c);
    // For v1 only the "flip 4" line remains among the flips.
    EXPECT_EQ(shown, (QStringList{"focus 3 5", "flip 4 1"} + locks + QStringList{"music 1 2"}));

    // Nothing without a cached record or a control.
    shown.clear();
    // v1 loses its cached record, and a then loses its control; neither load may emit anything.
    configOf(v1).hidConfig.reset();
    Access::loadHidConfigByDevicesMap(*c);
    Access::hidControls(*c).erase(a.index);
    Access::setControlled(*c, a.index);
    Access::loadHidConfigByDevicesMap(*c);
    EXPECT_EQ(shown, QStringList{});
    // With a's control erased, the load also leaves no controlled control behind.
    EXPECT_FALSE(Access::controlledHidControl(*c));
}

TEST_F(DeviceViewHidChainTest, ANewControlledCameraOfTheStatesTypeIsAskedForThem)
{
    // Queued first: a camera of another type is asked nothing.
    Access::setControlled(*c, e1.index);
    c->onControledDeviceIndexChanged();
    Access::setControlled(*c, a.index);
    c->onControledDeviceIndexChanged();
    const QStringList expected = {"09 03 01 16 | 01", "09 01 01 01 | ", "09 02 01 01 | ", "09 03 01 16 | 02",
                                  "09 04 02 01 | 02", "09 03 01 16 | 03", "09 03 01 14 | ", "09 04 00 07 | 04"};
    // Waits until at least the expected number of requests has reached a, so the check below
    // catches both missing and extra ones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands(a).size() >= expected.size(); }, kWaitMs));
    EXPECT_EQ(commands(a), expected);
    // e1 was controlled first, but nothing went to it.
    EXPECT_EQ(sentBefore(e1), QStringList{});
}

// --- operations of the controller that use the chain's HID steps

TEST_F(DeviceViewHidChainTest, HotkeyStepsWaitWhileTheDeviceModeHoldsTheCamera)
{
    // Set once for all rows.
    Access::video(*c).setResolutionId(1);
    struct Row
    {
        const Camera &camera;
        DeviceMode mode;
        bool steps;
    };
    // Only a, of type 0x00C0, is held, and only in modes 1 and 2. e1 in mode 1 still steps.
    const Row rows[] = {{a, DeviceMode{0}, true},  {a, DeviceMode{1}, false}, {a, DeviceMode{2}, false},
                        {a, DeviceMode{3}, true},  {e1, DeviceMode{1}, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.camera.serial + " mode " + std::to_string(int(row.mode)));
        Access::setControlled(*c, row.camera.index);
        // Zoom starts at 120 in the range 100 to 150, so a step up of 10 gives 130, which is
        // inside the range and would be written if the step is allowed.
        configOf(row.camera).uvcParamsMap = {{FilterParamKey::Zoom, param(FilterParamKey::Zoom, 120, 100, 150)}};
        configOf(row.camera).hidConfig->setDeviceMode(row.mode);
        // Writes are counted before and after, because the rig's write log keeps growing across
        // rows.
        const std::size_t before = Rig::instance().writes(row.camera, V4L2_CID_ZOOM_ABSOLUTE).size();
        c->hotKeyUpdateUVCParam(FilterParamKey::Zoom, HotKeyUpdateUVCParamType::StepUp, 10);
        // Waits until the controller's queued work has run, so a missing write means the step was
        // held rather than still on its way.
        ASSERT_TRUE(Access::drainRunner(*c, kWaitMs));
        EXPECT_EQ(Rig::instance().writes(row.camera, V4L2_CID_ZOOM_ABSOLUTE).size() > before, row.steps);
    }
}

TEST_F(DeviceViewHidChainTest, ALockedValueIsLockedAgainAfterItsReadBack)
{
    struct Row
    {
        const char *name;
        const Camera &camera;
        FilterParamKey key;
        std::function<void(VXHidConfig &)> lock;
        QStringList sent;
    };
    const std::vector<Row> rows = {
        {"exposure", a, FilterParamKey::EV, [](VXHidConfig &h) { h.setEvLocked(true); },
         {"09 04 00 0b | 01 00 00 00 00"}},
        {"white balance", a, FilterParamKey::WhiteBalance, [](VXHidConfig &h) { h.setWbLocked(true); },
         {"09 04 00 09 | 01"}},
        {"focus", a, FilterParamKey::Focus, [](VXHidConfig &h) { h.setFocusLocked(true); }, {"09 04 00 0d | 01"}},
        {"exposure unlocked", a, FilterParamKey::EV, [](VXHidConfig &) {}, {}},
        {"another key", a, FilterParamKey::Brightness, [](VXHidConfig &h) { h.setEvLocked(true); }, {}},
        {"camera not controlled", b, FilterParamKey::EV, [](VXHidConfig &h) { h.setEvLocked(true); }, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        VXHidConfig &hid = *configOf(row.camera).hidConfig;
        // Resets the record to defaults, so a lock set in an earlier row cannot carry into the
        // next one.
        hid = VXHidConfig();
        row.lock(hid);
        // Feeds a reported value back for the row's key. Only a locked key of the controlled
        // camera sends its lock again; an unlocked key, another key, and the uncontrolled b send
        // nothing.
        Access::uvcChanged(*c, row.camera.index, row.key, param(row.key, 10, 0, 100).uvcParameter);
        EXPECT_EQ(sentBefore(row.camera), row.sent);
    }
}

TEST_F(DeviceViewHidChainTest, RestoresSendTheirHidSettingsBeforeTheyReportTheEnd)
{
    QStringList seen;
    QObject::connect(c, &C::sigGetReverseSta, &context,
                     [&](ReverseType type, bool on) { seen << QStringLiteral("flip %1 %2").arg(int(type)).arg(on); });
    QObject::connect(c, &C::sigSetMusicModeForUI, &context,
                     [&](uint, MusicMode mode) { seen << QStringLiteral("music %1").arg(int(mode)); });
    QObject::connect(c, &C::sigResetComplete, &context,
                     [&](C::ResetType type) { seen << QStringLiteral("reset %1").arg(type); });

    struct Row
    {
        const Camera &camera;
        bool backlight;
    };
    // a, of type 0x00C0, also gets its backlight written; e1 does not.
    for (const Row &row : {Row{a, true}, Row{e1, false}}) {
        SCOPED_TRACE(row.camera.serial);
        Access::setControlled(*c, row.camera.index);
        // A backlight value of 1 in the range 0 to 1.
        configOf(row.camera).uvcParamsMap = {
            {FilterParamKey::BacklightContrast, param(FilterParamKey::BacklightContrast, 1, 0, 1)}};
        const std::size_t before = Rig::instance().writes(row.camera, V4L2_CID_BACKLIGHT_COMPENSATION).size();
        seen.clear();
        c->restoreDefaultFilter(row.camera.index);
        // The reset signal is awaited first, and then the runner is drained, so the backlight
        // writes queued by the restore are done before they are counted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.contains("reset 1"); }, kWaitMs));
        ASSERT_TRUE(Access::drainRunner(*c, kWaitMs));
        // Both flip signals must be emitted before the reset completes.
        EXPECT_EQ(seen, (QStringList{"flip 1 0", "flip 2 0", "reset 1"}));
        EXPECT_EQ(sentBefore(row.camera), (QStringList{"09 04 00 08 | 01 00", "09 04 00 08 | 02 00",
                                                       "09 04 00 0b | 00 00 00 00 00", "09 04 00 09 | 00"}));
        EXPECT_EQ(Rig::instance().writes(row.camera, V4L2_CID_BACKLIGHT_COMPENSATION).size() > before,
                  row.backlight);
    }

    seen.clear();
    // Restoring the controls ends with ResetType 0, after the music mode for the UI is announced.
    c->restoreDefaultControl(a.index);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.contains("reset 0"); }, kWaitMs));
    EXPECT_EQ(seen, (QStringList{"music 2", "reset 0"}));
    EXPECT_EQ(sentBefore(a), QStringList{"09 05 00 03 | 02"});
}
