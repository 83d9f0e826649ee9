// The device view controller's picture geometry (digital zoom and its
// window, rotation, flips, resolution option), its pan-tilt moves and the
// remote control's small operations, against simulated cameras under the
// real USB device manager and a generated camera source on the real media
// controller. Remote and hotkey actions are reached by emitting the remote
// control's and the hotkey manager's signals.

#include "ViewFixture.h"

#include "VXFFmpegHelper.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/controller/remote/RemoteControl.h"
#include "app/code/model/HotkeyManager.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/VXModelManager.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

extern "C" {
#include <libavutil/log.h>
}

#include <functional>
#include <optional>
#include <vector>

using namespace deviceview_test;
using tavro::test::LogCapture;

namespace {

using DeviceViewGeometryTest = ViewFixture;
using Size = std::pair<int, int>;

// --- digital zoom

TEST_F(DeviceViewGeometryTest, DigitalZoomStepsWithinItsLimitsAndIsStoredWhereTheDeviceLives)
{
    using Step = HotKeyUpdateUVCParamType;
    // Each row starts the factor at a value, takes one step of 0.1 up or down, and gives the
    // factor that should result, or none when the step must be refused.
    struct Row
    {
        const char *name;
        double start;
        Step type;
        std::optional<double> result; // empty: nothing happens
    };
    // Steps that would cross a limit are clamped rather than refused. 1.95 up gives 2.0, not 2.05,
    // and 1.05 down gives 1.0. A step that starts exactly on a limit and points outward does
    // nothing. 1.5 up is the plain case and gives 1.6.
    const Row rows[] = {
        {"up to the top", 1.95, Step::StepUp, 2.0},
        {"at the top", 2.0, Step::StepUp, std::nullopt},
        {"at the bottom", 1.0, Step::StepDown, std::nullopt},
        {"down to the bottom", 1.05, Step::StepDown, 1.0},
        {"an inner step", 1.5, Step::StepUp, 1.6},
    };
    // The model manager keys its per-device values by the camera's serial, so this is where camera
    // a's value is read when no scene is active.
    const QString key = QString::fromStdString(a().serial);
    // The spy lives across both passes and is cleared before each step, so each count covers only
    // that step.
    QSignalSpy changed(c, &C::sigScalingFactorChanged);
    // The first pass runs without a scene. The second enters one and stays in it, so every later
    // step in the test writes to the scene record.
    for (bool inScene : {false, true}) {
        if (inScene)
            enterScene();
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + (inScene ? " in a scene" : " through the model manager"));
            c->setScalingFactor(row.start, false, true, 0);
            // The step below starts from this value, so the test stops at once if the controller
            // did not take it.
            ASSERT_DOUBLE_EQ(c->getScalingFactor(), row.start);
            changed.clear();
            emit remote()->sigAdjustSoftwareScale(row.type, 0.1);
            // The value is read back from the store this pass expects, to show the step was saved
            // there and not only announced.
            const double stored = inScene ? sceneRecord(a()).getScalingFactor() : model()->getScalingFactor(key);
            if (!row.result) {
                EXPECT_EQ(changed.count(), 0);
                EXPECT_DOUBLE_EQ(stored, row.start);
                continue;
            }
            // A successful step is announced exactly once. The arguments are the new factor, the
            // previous one and the device index.
            ASSERT_EQ(changed.count(), 1);
            EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), *row.result);
            EXPECT_DOUBLE_EQ(changed.at(0).at(1).toDouble(), row.start);
            EXPECT_EQ(changed.at(0).at(2).toUInt(), a().index);
            EXPECT_DOUBLE_EQ(stored, *row.result);
        }
    }
    // The scene kept it: the model manager's value is the one set before.
    EXPECT_DOUBLE_EQ(model()->getScalingFactor(key), 1.6);

    // The model manager's scale setting is applied; the reset brings 1.0.
    emit model()->sigUpdateScaleValue(1.3);
    // With a scene active, the model manager's scale update is written to the scene record.
    EXPECT_DOUBLE_EQ(sceneRecord(a()).getScalingFactor(), 1.3);
    emit remote()->sigResetSoftwareScale();
    EXPECT_DOUBLE_EQ(sceneRecord(a()).getScalingFactor(), 1.0);

    // A controlled device that is not listed reads the default and stores
    // nothing, but the change is still announced.
    Access::setControlled(*c, 999);
    // From here the controlled index, 999, names no listed device.
    changed.clear();
    emit remote()->sigAdjustSoftwareScale(Step::StepUp, 0.1);
    ASSERT_EQ(changed.count(), 1);
    // The step starts from the default 1.0, so 1.0 + 0.1 gives 1.1 in the signal. The signal also
    // carries the unlisted index.
    EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), 1.1);
    EXPECT_EQ(changed.at(0).at(2).toUInt(), 999u);
    // Nothing was stored, so the controller still reads the default 1.0.
    EXPECT_DOUBLE_EQ(c->getScalingFactor(), 1.0);
}

// The zoom window only moves once the media controller knows the input frame size, so a real
// capture is started first.
TEST_F(DeviceViewGeometryTest, TheZoomWindowMovesByAStepOfTheInputFrameWithinTheScaledSpace)
{
    const uint index = a().index;
    // FFmpeg is brought up with its own logging held to errors before any capture starts.
    VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
    VXMediaController *media = VXMediaController::getInstance();
    // The converter's input parameters give this camera the same 1920x1080 size at 30 frames as
    // the generated source below.
    UIToAVConverter::getInstance()->setInputParams(index, {1920, 1080, 30, 4500, 1000, false});
    // The lookup sends only this camera's video capture to the generated test source. Any other
    // camera or capture kind gets an empty string.
    media->setCaptureDeviceLookup([index](uint camera, VXMediaController::CaptureKind kind) {
        return kind == VXMediaController::CaptureKind::Camera && camera == index
                   ? QStringLiteral("lavfi:testsrc2=size=1920x1080:rate=30,realtime")
                   : QString();
    });
    // The capture is started under its own name and is stopped at the end of the test.
    media->startVideoCapturer(index, QStringLiteral("zoom-window"));
    // Waiting for the reported input size proves frames are arriving before any move is tried.
    ASSERT_TRUE(QTest::qWaitFor([&] { return media->getInputResolution(index) == Size(1920, 1080); },
                                kWaitMs));

    // At factor 1.0 or 0.5 a move request produces no position change.
    QSignalSpy moved(c, &C::sigVideoPositionChanged);
    for (double factor : {1.0, 0.5}) {
        c->setScalingFactor(factor, false, true, 0);
        emit remote()->sigMoveVideo(CloudPlatformDirect::Right, 0);
        EXPECT_EQ(moved.count(), 0) << factor;
    }

    // At factor 2.0 the zoomed picture is larger than the view, so the window has room to move.
    c->setScalingFactor(2.0, false, true, 0);
    // The before field is the signed offset the controller logs before limiting the window,
    // written as x then y.
    struct Row
    {
        CloudPlatformDirect direction;
        const char *before;
    };
    // Each direction changes one axis by the logged step, 48 across or 27 down, with the sign of
    // the direction. Center logs no offset.
    const Row rows[] = {
        {CloudPlatformDirect::Top, "0 -27"},
        {CloudPlatformDirect::Down, "0 27"},
        {CloudPlatformDirect::Left, "-48 0"},
        {CloudPlatformDirect::Right, "48 0"},
        {CloudPlatformDirect::Center, "0 0"},
    };
    // The scaled space is the upper bound for the window origin on each axis.
    const auto [spaceWidth, spaceHeight] = media->getScaledSpace(index);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.before);
        // A fresh capture per row makes the log counts below cover one move only.
        LogCapture log;
        moved.clear();
        emit remote()->sigMoveVideo(row.direction, index);
        // The step in stream pixels is the same 48 27 whatever the direction. Only the signed
        // value before limiting differs.
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("deviceIndex: %1 onMouseMovedInVideo offset in stream------> 48 27")
                                           .arg(index)),
                  1);
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("onMouseMovedInVideo before limit value------> %1")
                                           .arg(QLatin1String(row.before))),
                  1);
        // After limiting, the origin must lie inside the scaled space on both axes. It must also
        // match the origin the media controller now uses.
        ASSERT_EQ(moved.count(), 1);
        const auto origin = moved.at(0).at(0).value<Size>();
        EXPECT_GE(origin.first, 0);
        EXPECT_LE(origin.first, spaceWidth);
        EXPECT_GE(origin.second, 0);
        EXPECT_LE(origin.second, spaceHeight);
        EXPECT_EQ(origin, media->getOutputOrigin(index));
        // The second argument of the signal is the input frame size, unchanged by the move.
        EXPECT_EQ(moved.at(0).at(1).value<Size>(), Size(1920, 1080));
    }

    // The capturer is stopped and waited for, so no capture runs on into later tests.
    media->stopVideoCapturer(index);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !media->hasVideoCapturer(index); }, kWaitMs));
}

// --- rotation and flips

TEST_F(DeviceViewGeometryTest, QuarterTurnsWrapAndAreStoredWhereTheDeviceLives)
{
    const QString key = QString::fromStdString(a().serial);
    // Button signals are recorded in order. The context object cuts the connections when the test
    // ends.
    QStringList buttons;
    QObject context;
    QObject::connect(c, &C::sigAnticlockwiseBtn, &context, [&] { buttons << "anticlockwise"; });
    QObject::connect(c, &C::sigClockwiseBtn, &context, [&] { buttons << "clockwise"; });
    for (bool inScene : {false, true}) {
        SCOPED_TRACE(inScene ? "in a scene" : "through the model manager");
        if (inScene)
            enterScene();
        // The rotation is read back from the model manager on the first pass and from the scene
        // record on the second.
        auto stored = [&] { return inScene ? sceneRecord(a()).getRotationType() : model()->getRotationType(key); };
        // Each pass must begin unrotated, so entering the scene has to start from rotation 0.
        ASSERT_EQ(c->getVideoRotationType(), 0);

        // Quarter turns are stored as 0 to 3 and wrap. Anticlockwise from 0 gives 3, and clockwise
        // from 3 gives 0 again.
        emit remote()->sigToggleRotateSta(ViewMutexType::RotateAnticlockwise);
        EXPECT_EQ(stored(), 3);
        emit remote()->sigToggleRotateSta(ViewMutexType::RotateClockwise);
        EXPECT_EQ(stored(), 0);
        // This sets the controller's own rotation to 3 without storing it. The clockwise step that
        // follows must still start from 3 and wrap to 0.
        Access::setRotationType(*c, ViewMutexType::RotateAnticlockwise, false);
        ASSERT_EQ(c->getRotationType(), 3);
        emit remote()->sigToggleRotateSta(ViewMutexType::RotateClockwise);
        EXPECT_EQ(stored(), 0);

        // Rotation 1 is set in the controller only. initVideoRotation then stores it and emits the
        // anticlockwise button signal before the clockwise one.
        Access::setRotationType(*c, ViewMutexType::RotateClockwise, false);
        buttons.clear();
        c->initVideoRotation();
        EXPECT_EQ(stored(), 1);
        EXPECT_EQ(buttons, (QStringList{"anticlockwise", "clockwise"}));
    }
    // The model manager kept its value while the scene was active.
    EXPECT_EQ(model()->getRotationType(key), 1);

}

TEST_F(DeviceViewGeometryTest, FlipsToggleFromTheRemoteAndGiveWayToTheDevicesOwn)
{
    const QString key = QString::fromStdString(a().serial);
    QStringList trace;
    QObject context;
    // Each toggle signal is logged with its new state, so the trace shows both order and value.
    QObject::connect(c, &C::sigHorizontalFlipToggled, &context,
                     [&](bool on) { trace << QStringLiteral("horizontal %1").arg(int(on)); });
    QObject::connect(c, &C::sigVerticalFlipToggled, &context,
                     [&](bool on) { trace << QStringLiteral("vertical %1").arg(int(on)); });
    for (bool inScene : {false, true}) {
        SCOPED_TRACE(inScene ? "in a scene" : "through the model manager");
        if (inScene)
            enterScene();
        // The pair is horizontal first, then vertical, read from the store this pass uses.
        auto stored = [&] {
            return inScene ? std::make_pair(sceneRecord(a()).getHorizontalFlip(), sceneRecord(a()).getVerticalFlip())
                           : std::make_pair(model()->getHorizontalFlip(key), model()->getVerticalFlip(key));
        };
        trace.clear();
        // The first horizontal toggle turns horizontal on and leaves vertical off.
        emit remote()->sigToggleReverseSta(ReverseType::Horizonal);
        EXPECT_EQ(stored(), std::make_pair(true, false));
        emit remote()->sigToggleReverseSta(ReverseType::Vertical);
        emit remote()->sigToggleReverseSta(ReverseType::Horizonal);
        // After vertical on and horizontal off, the Auto toggle leaves both stored values as they
        // were and emits no signal, since the trace holds only three entries.
        emit remote()->sigToggleReverseSta(ReverseType::Auto);
        EXPECT_EQ(stored(), std::make_pair(false, true));
        EXPECT_EQ(trace, (QStringList{"horizontal 1", "vertical 1", "horizontal 0"}));

        // A flip done by the camera itself turns the picture's own off.
        trace.clear();
        // Horizontal was already off here. The camera's own horizontal flip turns the stored
        // vertical flip off, and the trace shows no horizontal signal.
        c->setToogleReverseSta(ReverseType::Horizonal, true, 0);
        EXPECT_EQ(stored(), std::make_pair(false, false));
        EXPECT_EQ(trace, QStringList{"vertical 0"});
    }
}

TEST_F(DeviceViewGeometryTest, TheLastDeviceLeavingTurnsTheButtonsBackBeforeThePageIsLeft)
{
    // The list holds one device whose serial matches none of the simulated cameras. The controller
    // still counts itself connected.
    VXDeviceSetting offline;
    offline.order = 1;
    offline.serialNumber = QStringLiteral("elsewhere");
    Access::deviceListChanged(*c, {offline});
    ASSERT_TRUE(Access::isDeviceConnected(*c));

    QStringList trace;
    QObject context;
    QObject::connect(c, &C::sigAnticlockwiseBtn, &context, [&] { trace << "anticlockwise"; });
    QObject::connect(c, &C::sigClockwiseBtn, &context, [&] { trace << "clockwise"; });
    QObject::connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigAllDeviceRemoved, &context,
                     [&] { trace << "allRemoved"; });
    // When the list empties, both rotation buttons are signalled before the global all-removed
    // signal.
    Access::deviceListChanged(*c, {});
    EXPECT_EQ(trace, (QStringList{"anticlockwise", "clockwise", "allRemoved"}));
}

// --- resolution and vertical screen

TEST_F(DeviceViewGeometryTest, ResolutionOptions)
{
    // Each row sets a resolution id and gives whether zoom must be disabled and the positions the
    // model manager is told of.
    struct Row
    {
        int id;
        bool zoomDisabled;
        QList<int> announced; // positions told to the model manager
    };
    // The ids are taken in this order from a start of 5. Most ids announce their position twice,
    // but id 7 announces position 2 only once. Zoom is disabled only for ids 0 and 4.
    const Row rows[] = {
        {0, true, {0, 0}}, {1, false, {1, 1}}, {4, true, {2, 2}}, {3, false, {4, 4}}, {2, false, {3, 3}}, {7, false, {2}},
    };
    QSignalSpy disabled(c, &C::sigDisableZoom);
    QSignalSpy chosen(c, &C::sigResolution);
    QSignalSpy announced(model(), &VXModelManager::sigUpdateCapabilToSetting);
    // A starting id of 5 matches none of the rows, so the first row is a real change.
    Access::video(*c).setResolutionId(5);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        disabled.clear();
        chosen.clear();
        announced.clear();
        // Every real change emits exactly one zoom state and one chosen id, with zoom state and id
        // matching the row.
        Access::setResolution(*c, row.id, false);
        ASSERT_EQ(disabled.count(), 1);
        EXPECT_EQ(disabled.at(0).at(0).toBool(), row.zoomDisabled);
        EXPECT_EQ(c->isZoomDisabled(), row.zoomDisabled);
        QList<int> positions;
        for (const QList<QVariant> &arguments : std::as_const(announced))
            positions << arguments.at(0).toInt();
        EXPECT_EQ(positions, row.announced);
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen.at(0).at(0).toInt(), row.id);

        // The same id again, or none, changes nothing.
        disabled.clear();
        // Repeating the current id, or passing -1, with the second argument true emits no zoom
        // state and keeps the id.
        Access::setResolution(*c, row.id, true);
        Access::setResolution(*c, -1, true);
        EXPECT_EQ(disabled.count(), 0);
        EXPECT_EQ(Access::video(*c).getResolutionId(), row.id);
    }

    // The rows give the mapping from position to id: 0 to 0, 1 to 1, 2 to 4, 3 to 2 and 4 to 3.
    // Position 2 therefore maps to id 4, and position 5 lies outside it and gives -1.
    EXPECT_EQ(c->getResolutionIdByIndex(2), 4);
    EXPECT_EQ(c->getResolutionIdByIndex(5), -1);
    // Position -1 falls back to the model manager's output capability index, which is 1 here and
    // maps to id 1.
    model()->setOutputCapabilIndex(1);
    EXPECT_EQ(c->getResolutionIdByIndex(-1), 1);
    // Loading from the capability position applies id 1 to the controller.
    c->loadCapabilityResolution();
    EXPECT_EQ(Access::video(*c).getResolutionId(), 1);

    // A scene's saved option is announced, or applied.
    enterScene();
    // The scene's saved id, 3, differs from the controller's id, 1.
    Access::scenes(*c)[kScene].videoConfig.setResolutionId(3);
    chosen.clear();
    // loadResolution only announces the scene's id. The controller keeps 1 until
    // loadSceneResolution applies 3.
    c->loadResolution();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 3);
    EXPECT_EQ(Access::video(*c).getResolutionId(), 1);
    c->loadSceneResolution();
    EXPECT_EQ(Access::video(*c).getResolutionId(), 3);
}

TEST_F(DeviceViewGeometryTest, TheVerticalScreenIsAskedOfTheModelManager)
{
    QSignalSpy toggled(c, &C::sigVerticalScreenToggled);
    // Going vertical sets the model manager's output mode to 1 and announces it once. It is also
    // recorded in the controller's video config, and going back sets the mode to 0.
    c->setIsVertical(true);
    EXPECT_EQ(model()->getOutputModeIndex(), 1);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(Access::video(*c).getIsVertical());
    c->setIsVertical(false);
    EXPECT_EQ(model()->getOutputModeIndex(), 0);
    EXPECT_FALSE(Access::video(*c).getIsVertical());
}

// --- pan-tilt moves

TEST_F(DeviceViewGeometryTest, DirectionKeysMoveTheControlledCamerasMotors)
{
    // Relative moves pass through a debouncer. Its final signal marks when a debounced move has
    // been sent.
    QSignalSpy runs(Access::relativePosDebouncer(*c), &Debouncer::finalSignal);
    // Five quick presses collapse into one relative move sent to the camera.
    for (int i = 0; i < 5; ++i)
        emit remote()->sigUpdateRelativePos(CloudPlatformDirect::Left, 1);
    ASSERT_TRUE(runs.wait(kWaitMs));
    EXPECT_EQ(sentBefore(a()), QStringList{"09 63 01 19 | 01 00 00 80 3f"});

    struct Row
    {
        CloudPlatformDirect direction;
        QString sent;
    };
    const Row rows[] = {
        {CloudPlatformDirect::Top, "09 63 01 19 | 02 00 00 00 40"},
        {CloudPlatformDirect::Down, "09 63 01 19 | 02 00 00 00 c0"},
        {CloudPlatformDirect::Right, "09 63 01 19 | 01 00 00 00 c0"},
    };
    // Each row sends one hotkey move and one direct move of 2.0 in the same direction. After the
    // debouncer fires, the camera has received exactly one command.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.sent.toStdString());
        // Records are cleared per row so only this row's command is compared.
        a().hid->clearRecords();
        emit HotkeyManager::getInstance()->sigTripodMove(row.direction);
        c->updateRelativePos(row.direction, 2.0f);
        ASSERT_TRUE(runs.wait(kWaitMs));
        EXPECT_EQ(sentBefore(a()), QStringList{row.sent});
    }

    // Center sends both motors home at once and no relative move.
    a().hid->clearRecords();
    // Center bypasses the debouncer. It sends the tilt home command, then the pan home command,
    // straight to the controlled camera, and camera b gets nothing.
    emit remote()->sigUpdateRelativePos(CloudPlatformDirect::Center, 1);
    EXPECT_FALSE(Access::relativePosDebouncer(*c)->isPending());
    EXPECT_EQ(sentBefore(a()), (QStringList{kTiltHome, kPanHome}));
    EXPECT_TRUE(b().hid->commands().empty());
}

TEST_F(DeviceViewGeometryTest, ALockedDeviceModeOrNoHidControlSendsNoMove)
{
    QSignalSpy presets(c, &C::sigCycleTogglePresetPos);
    // Device mode 1 counts as locked for this camera.
    Access::deviceConfig(*c, a().index).hidConfig->setDeviceMode(DeviceMode{1});
    ASSERT_TRUE(c->isDeviceModeLocked());
    // While locked, remote and hotkey moves leave nothing pending, and the hotkey preset emits no
    // preset signal.
    emit remote()->sigUpdateRelativePos(CloudPlatformDirect::Left, 1);
    emit HotkeyManager::getInstance()->sigTripodMove(CloudPlatformDirect::Top);
    emit HotkeyManager::getInstance()->sigPosition(PosButtonId(2));
    EXPECT_FALSE(Access::relativePosDebouncer(*c)->isPending());
    EXPECT_EQ(presets.count(), 0);
    // The remote's own preset cycle is not held.
    emit remote()->sigSwitchPresetPos(0);
    EXPECT_EQ(presets.count(), 1);

    // Once mode 0 unlocks the camera, the hotkey preset goes through and carries its button id, 2.
    Access::deviceConfig(*c, a().index).hidConfig->setDeviceMode(DeviceMode{0});
    emit HotkeyManager::getInstance()->sigPosition(PosButtonId(2));
    ASSERT_EQ(presets.count(), 2);
    EXPECT_EQ(presets.at(1).at(0).toInt(), 2);

    // Without the camera's HID control nothing reaches it.
    Access::hidControls(*c).erase(a().index);
    QSignalSpy runs(Access::relativePosDebouncer(*c), &Debouncer::finalSignal);
    emit remote()->sigUpdateRelativePos(CloudPlatformDirect::Left, 1);
    // The debouncer still fires, so the relative move was attempted, yet nothing was recorded as
    // sent.
    ASSERT_TRUE(runs.wait(kWaitMs));
    emit remote()->sigResetPos();
    c->setMotorAxisValue(1, 1.0f);
    c->setMotorRunning(1.0f, 1.0, 1.0);
    c->setToDefaultPos(0);
    c->setToPresetPos(1, 0);
    EXPECT_TRUE(sentBefore(a()).isEmpty());
}

TEST_F(DeviceViewGeometryTest, MotorCommandsGoToTheControlledOrTheNamedCamera)
{
    // Each row performs a motor action, says whether it names camera b, and gives the exact
    // commands that camera must receive.
    struct Row
    {
        const char *name;
        std::function<void(C &, quint32 other)> act;
        bool toOther;
        QStringList sent;
    };
    // Actions with no index, or index 0, go to the controlled camera a. Actions given b's index go
    // to b. The named relative move is checked straight away, so it goes out without the
    // debouncer. The default position sends two commands.
    const std::vector<Row> rows = {
        {"absolute", [](C &c, quint32) { c.setMotorPos(2, 0.5f); }, false, {"09 63 01 00 | 02 00 00 00 3f"}},
        {"absolute, named", [](C &c, quint32 o) { c.setMotorPos(1, -0.5f, o); }, true,
         {"09 63 01 00 | 01 00 00 00 bf"}},
        {"axis", [](C &c, quint32) { c.setMotorAxisValue(1, 1.0f); }, false, {"09 63 01 02 | 01 00 00 80 3f"}},
        {"axis, named", [](C &c, quint32 o) { c.setMotorAxisValueOnDevice(2, 2.0f, o); }, true,
         {"09 63 01 02 | 02 00 00 00 40"}},
        {"running", [](C &c, quint32) { c.setMotorRunning(1.0f, 0.5, 2.0); }, false,
         {"09 63 01 20 | 00 00 80 3f 00 00 00 3f 00 00 00 40"}},
        {"running, named", [](C &c, quint32 o) { c.setMotorRunningOnDevice(0.0f, 1.0, -2.0, o); }, true,
         {"09 63 01 20 | 00 00 00 00 00 00 80 3f 00 00 00 c0"}},
        {"relative, named, at once", [](C &c, quint32 o) { c.setRelativePosOnDevice(2, 1.0f, o); }, true,
         {"09 63 01 19 | 02 00 00 80 3f"}},
        {"default position", [](C &c, quint32) { c.setToDefaultPos(0); }, false, {"09 03 01 17 | ", "09 03 01 14 | "}},
        {"default position, named", [](C &c, quint32 o) { c.setToDefaultPos(o); }, true,
         {"09 03 01 17 | ", "09 03 01 14 | "}},
        {"preset", [](C &c, quint32) { c.setToPresetPos(3, 0); }, false, {"09 03 01 18 | 03"}},
        {"preset, named", [](C &c, quint32 o) { c.setToPresetPos(1, o); }, true, {"09 03 01 18 | 01"}},
        {"home", [](C &, quint32) { emit RemoteControl::getInstance()->sigResetPos(); }, false,
         {kTiltHome, kPanHome}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        a().hid->clearRecords();
        b().hid->clearRecords();
        // Camera b's index is passed to every action, but only the named rows use it.
        row.act(*c, b().index);
        EXPECT_EQ(sentBefore(row.toOther ? b() : a()), row.sent);
        // The camera not targeted must receive nothing, which shows no command is sent to both.
        EXPECT_TRUE(sentBefore(row.toOther ? a() : b()).isEmpty());
    }
}

// --- the remote control's and the tool bar's small operations

TEST_F(DeviceViewGeometryTest, TogglingTheControlledDeviceFollowsTheOrder)
{
    QSignalSpy controlled(c, &C::sigControledDeviceIndexChanged);
    // The toggles start from the third camera, so the first toggle wraps around to camera a.
    Access::setControlled(*c, cameras[2].index);
    // This toggle moves both control and preview, one camera at a time in order: a, then b.
    emit remote()->sigToggleControlledAndPreviewedDevice();
    EXPECT_EQ(c->getControledDeviceIndex(), a().index);
    EXPECT_EQ(Access::previewed(*c), QList<quint32>{a().index});
    emit remote()->sigToggleControlledAndPreviewedDevice();
    EXPECT_EQ(c->getControledDeviceIndex(), b().index);
    EXPECT_EQ(Access::previewed(*c), QList<quint32>{b().index});
    // onToggleControlledDevice moves control only. The controlled camera becomes the third one and
    // the preview stays on b.
    c->onToggleControlledDevice();
    EXPECT_EQ(c->getControledDeviceIndex(), cameras[2].index);
    EXPECT_EQ(Access::previewed(*c), QList<quint32>{b().index});

    // One device: nothing to toggle to.
    Access::devices(*c).remove(2);
    Access::devices(*c).remove(3);
    Access::setControlled(*c, a().index);
    controlled.clear();
    emit remote()->sigToggleControlledAndPreviewedDevice();
    c->onToggleControlledDevice();
    EXPECT_EQ(controlled.count(), 0);
    EXPECT_EQ(c->getControledDeviceIndex(), a().index);
}

TEST_F(DeviceViewGeometryTest, PresetCycleToolBarAndAutomaticMode)
{
    QSignalSpy presets(c, &C::sigCycleTogglePresetPos);
    // Each pair is the current preset button and the next one the cycle must offer. 3 wraps to 0,
    // 0 goes to 1 and 2 goes to 3.
    const std::pair<uchar, int> cycle[] = {{3, 0}, {0, 1}, {2, 3}};
    for (const auto &[current, next] : cycle) {
        c->setPresetBtnIndex(current);
        presets.clear();
        // The argument 7 does not affect which preset comes next.
        emit remote()->sigSwitchPresetPos(7);
        ASSERT_EQ(presets.count(), 1);
        EXPECT_EQ(presets.at(0).at(0).toInt(), next);
    }

    QStringList trace;
    QObject context;
    QObject::connect(c, &C::sigMainWindowVisible, &context,
                     [&](bool visible) { trace << QStringLiteral("main %1").arg(int(visible)); });
    QObject::connect(c, &C::sigToogleToolBarVisible, &context,
                     [&](bool visible) { trace << QStringLiteral("toolbar %1").arg(int(visible)); });
    // Showing the tool bar hides the main window first. Hiding the tool bar shows the main window
    // first.
    c->toggleToobarBtn(true);
    c->toggleToobarBtn(false);
    EXPECT_EQ(trace, (QStringList{"main 0", "toolbar 1", "main 1", "toolbar 0"}));

    // Focus flips between automatic and manual through the camera: a write
    // and its read-back.
    UVCParameter manual{};
    manual.min = 0;
    manual.max = 255;
    manual.val = 30;
    manual.flags = 2;
    Access::deviceConfig(*c, a().index).uvcParamsMap.insert(FilterParamKey::Focus,
                                                             FilterParam(FilterParamKey::Focus, manual));
    // The rig records every value written to the camera's focus-auto control, in order.
    const auto focusAuto = [&] { return Rig::instance().writes(a(), V4L2_CID_FOCUS_AUTO); };
    // Each toggle writes the new auto state, then waits until the controller reads that state
    // back.
    emit remote()->sigToggleUvcIsAuto(FilterParamKey::Focus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->isUvcAuto(FilterParamKey::Focus); }, kWaitMs));
    EXPECT_EQ(focusAuto(), std::vector<std::int32_t>{1});
    emit remote()->sigToggleUvcIsAuto(FilterParamKey::Focus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->isUvcAuto(FilterParamKey::Focus); }, kWaitMs));
    EXPECT_EQ(focusAuto(), (std::vector<std::int32_t>{1, 0}));

    // A key the camera's map does not hold is not toggled.
    emit remote()->sigToggleUvcIsAuto(FilterParamKey::Hue);
    ASSERT_TRUE(Access::drainRunner(*c, kWaitMs));
    EXPECT_FALSE(Access::deviceConfig(*c, a().index).uvcParamsMap.contains(FilterParamKey::Hue));
}

} // namespace
