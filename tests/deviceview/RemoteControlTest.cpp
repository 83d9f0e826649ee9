// The remote control's key actions on simulated cameras under the real USB
// device manager: key events emitted on the manager act on the real
// registry, device control (the HID commands the cameras take), the preview
// view model's tile, the audio and recording view models. One test drives a
// simulated receiver on the fake hidapi, with long presses on the fake clock.

#include "app/code/LifecycleSteps.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/remote/RemoteControl.h"
#include "app/code/model/VXModelManager.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/view_model/output/Audio/AudioVM.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "app/code/view_model/output/Record/RecordVM.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/usb_device/RemoteLongFsm.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/tool/Debouncer.h"
#include "frameworks/qt/tool/PeriodicCaller.h"
#include "frameworks/qt/tool/Throttle.h"
#include "support/DeviceControlBed.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using tavro::test::DeviceControlBed;
using Camera = DeviceControlBed::Camera;
using D = CloudPlatformDirect;

constexpr int kWaitMs = 20000;
constexpr ushort kVendor = 0x328F;
constexpr ushort kReceiver = 0x00DB;
constexpr std::uint16_t kPtzType = 0xC0;       // 192, a gimbal camera
constexpr std::uint16_t kMoveVideoType = 0xC7; // 199
constexpr std::uint16_t kFixedType = 0x125;    // a webcam

const QString kRelativeMove = QStringLiteral("09 03 01 19");
const QString kMotorPosition = QStringLiteral("09 03 01 00");
const QString kDeviceMode = QStringLiteral("09 01 01 00");
const QString kFactoryReset = QStringLiteral("09 01 00 05");
const QString kLinksInUseQuery = QStringLiteral("09 01 00 08");

DeviceControlBed &bed()
{
    return DeviceControlBed::instance();
}

VideoDeviceManage &registry()
{
    return *VideoDeviceManage::getInstance();
}

UsbDeviceManager *usb()
{
    return UsbDeviceManager::getInstance();
}

RemoteControl *remote()
{
    return RemoteControl::getInstance();
}

QString headOf(const QString &command)
{
    return command.section(QStringLiteral(" | "), 0, 0);
}

QByteArray payloadOf(const QString &command)
{
    return QByteArray::fromHex(command.section(QStringLiteral(" | "), 1).toLatin1());
}

// A relative gimbal move as "<direction> <amount>": the yaw axis turns left
// for a positive amount, the pitch axis up.
QString move(const QString &command)
{
    const QByteArray payload = payloadOf(command);
    if (payload.size() < 5)
        return QStringLiteral("short payload ") + command;
    float amount = 0;
    std::memcpy(&amount, payload.constData() + 1, sizeof amount);
    const bool yaw = payload.at(0) == 1;
    const QString direction = yaw ? (amount > 0 ? "left" : "right") : (amount > 0 ? "up" : "down");
    return direction + ' ' + QString::number(std::abs(amount));
}

class RemoteControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bed first, so that its fakes outlive the USB device manager;
        // the registry's start asks for a scan, kept on loopback.
        bed();
        NetDeviceManager::getInstance()->setDiscoveryConfig(
            tavro::test::loopbackDiscovery(tavro::test::freeUdpPort()));
        vm = PreviewVM::getInstance();
        vm->initPreviewItems();
        remote();
    }

    // The next test plugs cameras of the same identities in again.
    void TearDown() override { bed().unplugAll(); }

    // Plugs the cameras in; the first becomes the controlled one, shown on
    // the tile.
    std::vector<Camera> plug(const std::vector<DeviceControlBed::Plug> &plugs)
    {
        std::vector<Camera> cameras = bed().add(plugs);
        EXPECT_TRUE(shown(cameras.front()));
        return cameras;
    }

    bool shown(const Camera &camera)
    {
        return QTest::qWaitFor(
            [&] {
                return vm->getCurrentCameraIndex() == camera.index
                       && tile()->getAvDeviceInfo() == AvDeviceManager::getInstance()->getAvDeviceInfoByDeviceKey(camera.key);
            },
            kWaitMs);
    }

    // Through the registry, as the device list does.
    bool control(const Camera &camera)
    {
        registry().setControlledDevice({camera.key, camera.index});
        return shown(camera);
    }

    PreviewItem *tile() const { return vm->getPreviewItemList().first(); }
    AvDeviceInfo *preview() const { return tile()->getAvDeviceInfoObject(); }

    static void down(KeyType key) { emit usb()->remoteEventSig(kVendor, kReceiver, "R", key, ValDown); }
    static void up(KeyType key) { emit usb()->remoteEventSig(kVendor, kReceiver, "R", key, ValUp); }
    static void click(KeyType key)
    {
        down(key);
        up(key);
    }
    // The long press the manager derives from a held key.
    static void heldLong(KeyType key) { emit usb()->remoteLongSig(kVendor, kReceiver, "R", key); }

    // The repeat timer of a held key; null when none runs.
    static QTimer *repeatTimer()
    {
        QTimer *running = nullptr;
        for (QTimer *timer : remote()->findChild<PeriodicCaller *>()->findChildren<QTimer *>()) {
            if (timer->isActive()) {
                EXPECT_EQ(running, nullptr) << "more than one key repeats";
                running = timer;
            }
        }
        return running;
    }
    // One more repeat of the held key, as its timer gives it.
    static void repeat()
    {
        QTimer *timer = repeatTimer();
        ASSERT_NE(timer, nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    }

    // The commands of one kind the camera took since the last call.
    static QStringList taken(const Camera &camera, const QString &head)
    {
        QStringList list;
        for (const QString &command : bed().takeCommands(camera)) {
            if (headOf(command) == head)
                list.append(command);
        }
        return list;
    }
    static QStringList moves(const Camera &camera)
    {
        QStringList list;
        for (const QString &command : taken(camera, kRelativeMove))
            list.append(move(command));
        return list;
    }
    // Every command the camera took since the last call but the preview's
    // own query of the links in use, which follows a change of the shown
    // camera.
    static QStringList anything(const Camera &camera)
    {
        QStringList list = bed().takeCommands(camera);
        list.removeIf([](const QString &command) { return headOf(command) == kLinksInUseQuery; });
        return list;
    }

    static void setUvc(const Camera &camera, FilterParamKey key, int min, int max, int step, int value,
                       bool isAuto = false)
    {
        UVCParameter reading;
        reading.min = min;
        reading.max = max;
        reading.step = step;
        reading.val = value;
        reading.flags = isAuto ? 1 : 2;
        FilterParam param(key, reading);
        QHash<FilterParamKey, FilterParam> params = registry().getVideoDeviceByKey(camera.key)->getUvcParams();
        params.insert(key, param);
        registry().updateDeviceUvcParams(camera.key, params);
    }
    static void removeUvc(const Camera &camera, FilterParamKey key)
    {
        QHash<FilterParamKey, FilterParam> params = registry().getVideoDeviceByKey(camera.key)->getUvcParams();
        params.remove(key);
        registry().updateDeviceUvcParams(camera.key, params);
    }
    // The UVC writes the remote asked for since the log was last cleared.
    QStringList uvcWrites(FilterParamKey key)
    {
        QStringList list;
        const QString prefix = QStringLiteral("setUvcParamsByUsbAsyncCtrl,uvcKey %1 |").arg(int(key));
        for (const QString &line : log.matching(QtDebugMsg, prefix))
            list.append(line.mid(prefix.size()).trimmed());
        log.clear();
        return list;
    }

    static void setMode(const Camera &camera, std::optional<DeviceMode> mode, bool reverse = false,
                        int orientation = 0)
    {
        DeviceCtrlConfig config;
        config.deviceMode = mode;
        config.isReversePTZ = reverse;
        config.devicePlacementOrientation = orientation;
        registry().updateDeviceCtrlConfig(camera.key, config);
    }

    QStringList takeTips()
    {
        QStringList list;
        for (const QList<QVariant> &arguments : std::as_const(tips))
            list.append(arguments.at(0).toString());
        tips.clear();
        return list;
    }

    PreviewVM *vm = nullptr;
    tavro::test::LogCapture log;
    QSignalSpy tips{VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigShowRemoteControlTips};
};

// --- the gate ----------------------------------------------------------------------------

TEST_F(RemoteControlTest, KeysActOnlyWhileSomeCameraIsOnline)
{
    const auto cameras = plug({{kPtzType, "PTZ"}, {kFixedType, "FIXED"}});
    const Camera &ptz = cameras[0];
    const Camera &fixed = cameras[1];
    for (const Camera &camera : cameras)
        registry().updateDeviceConnectedSta(camera.key, ConnectedSta::Init);
    AudioVM *audio = AudioVM::getInstance();
    RecordVM *record = RecordVM::getInstance();
    const bool muted = audio->masterMute();

    for (KeyType key : {KeyMute, KeyRecord, KeyRestore, KeySwitch, KeyHome, KeyPrivacy, KeyZoomIn})
        click(key);
    for (KeyType key : {KeyLeft, KeyZoomIn}) {
        heldLong(key);
        EXPECT_EQ(repeatTimer(), nullptr);
        up(key);
    }
    EXPECT_EQ(audio->masterMute(), muted);
    EXPECT_FALSE(record->recording());
    EXPECT_TRUE(anything(ptz).isEmpty());
    EXPECT_TRUE(takeTips().isEmpty());
    EXPECT_EQ(log.count(QtInfoMsg, "onRemoteEvent"), 0);

    // Any camera online opens the gate; the keys without a camera condition
    // then act, whichever camera is controlled.
    registry().updateDeviceConnectedSta(fixed.key, ConnectedSta::Connected);
    click(KeyMute);
    EXPECT_EQ(audio->masterMute(), !muted);
    click(KeyRecord);
    EXPECT_TRUE(record->recording());
    click(KeyRecord);
    EXPECT_FALSE(record->recording());
    click(KeyMute);
    EXPECT_EQ(audio->masterMute(), muted);
}

// --- the gimbal --------------------------------------------------------------------------

TEST_F(RemoteControlTest, ArrowsMoveAGimbalOnceWhenClickedAndStepByStepWhileHeld)
{
    const Camera ptz = plug({{kPtzType, "PTZ"}}).front();

    // Held 2 s: nothing on key down, a long step at 1.5 s and one every
    // 200 ms after, a short step on release.
    down(KeyUp);
    EXPECT_TRUE(moves(ptz).isEmpty());
    heldLong(KeyUp);
    ASSERT_NE(repeatTimer(), nullptr);
    EXPECT_EQ(repeatTimer()->interval(), 200);
    repeat();
    repeat();
    up(KeyUp);
    EXPECT_EQ(repeatTimer(), nullptr);
    EXPECT_EQ(moves(ptz), (QStringList{"up 6", "up 6", "up 6", "up 1"}));

    click(KeyLeft);
    click(KeyDown);
    click(KeyRight);
    EXPECT_EQ(moves(ptz), (QStringList{"left 1", "down 1", "right 1"}));

    // The next event of any key ends a repeat before it acts.
    heldLong(KeyRight);
    down(KeyZoomIn);
    EXPECT_EQ(repeatTimer(), nullptr);
    EXPECT_EQ(moves(ptz), QStringList{"right 6"});

    // Home sends every motor to its zero position.
    click(KeyHome);
    const QStringList home = taken(ptz, kMotorPosition);
    EXPECT_EQ(home.size(), 3) << home.join(", ").toStdString();
    for (const QString &command : home)
        EXPECT_EQ(payloadOf(command).mid(1), QByteArray(4, '\0')) << command.toStdString();
    EXPECT_TRUE(takeTips().isEmpty());
}

TEST_F(RemoteControlTest, ArrowsFollowTheWayTheGimbalIsMounted)
{
    const Camera ptz = plug({{kPtzType, "PTZ"}}).front();
    const struct
    {
        bool reverse;
        int orientation;
        QStringList moved; // for the keys Up, Down, Left, Right
    } rows[] = {
        {false, 0, {"up 1", "down 1", "left 1", "right 1"}},
        {false, 1, {"right 1", "left 1", "down 1", "up 1"}},
        {false, 2, {"down 1", "up 1", "right 1", "left 1"}},
        {false, 3, {"left 1", "right 1", "up 1", "down 1"}},
        {false, 7, {"up 1", "down 1", "left 1", "right 1"}},
        {true, 0, {"up 1", "down 1", "right 1", "left 1"}},
        {true, 1, {"right 1", "left 1", "up 1", "down 1"}},
        {true, 2, {"down 1", "up 1", "left 1", "right 1"}},
        {true, 3, {"left 1", "right 1", "down 1", "up 1"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "reverse " << row.reverse << ", orientation " << row.orientation);
        setMode(ptz, std::nullopt, row.reverse, row.orientation);
        for (KeyType key : {KeyUp, KeyDown, KeyLeft, KeyRight})
            up(key);
        EXPECT_EQ(moves(ptz), row.moved);
    }
}

TEST_F(RemoteControlTest, ArrowsMoveTheZoomedPictureOfAMoveVideoCameraAndRefuseOnOthers)
{
    const auto cameras = plug({{kMoveVideoType, "MOVE"}, {kFixedType, "FIXED"}});
    const Camera &moving = cameras[0];
    const Camera &fixed = cameras[1];
    QSignalSpy moved(remote(), &RemoteControl::sigMoveVideo);

    // The picture moves as the key says, however the camera is mounted.
    setMode(moving, std::nullopt, true, 2);
    up(KeyLeft);
    heldLong(KeyUp);
    up(KeyUp);
    ASSERT_EQ(moved.size(), 3);
    const QList<D> expected{D::Left, D::Top, D::Top};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(moved.at(i).at(0).value<D>(), expected.at(i)) << i;
        EXPECT_EQ(moved.at(i).at(1).toUInt(), 0u) << i;
    }
    EXPECT_TRUE(moves(moving).isEmpty());
    click(KeyHome);
    EXPECT_EQ(takeTips(), QStringList{"NoPlatformTips"});

    ASSERT_TRUE(control(fixed));
    moved.clear();
    up(KeyRight);
    click(KeyHome);
    EXPECT_EQ(takeTips(), (QStringList{"NoPlatformTips", "NoPlatformTips"}));
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_TRUE(anything(fixed).isEmpty());
    EXPECT_TRUE(anything(moving).isEmpty());
}

// --- the preview -------------------------------------------------------------------------

TEST_F(RemoteControlTest, FlipsAndRotationChangeThePreviewOnly)
{
    const Camera fixed = plug({{kFixedType, "FIXED"}}).front();
    click(KeyHorizontalFlip);
    EXPECT_TRUE(preview()->getHFlip());
    EXPECT_FALSE(preview()->getVFlip());
    click(KeyVerticalFlip);
    click(KeyHorizontalFlip);
    EXPECT_FALSE(preview()->getHFlip());
    EXPECT_TRUE(preview()->getVFlip());
    const QList<int> rotations{90, 180, 270, 0};
    for (int rotation : rotations) {
        click(KeyRotate);
        EXPECT_EQ(preview()->getRotation(), rotation);
    }
    EXPECT_TRUE(anything(fixed).isEmpty());
}

TEST_F(RemoteControlTest, ZoomUsesTheCamerasOwnZoomUpToItsLimitAndThenThePreviews)
{
    const Camera ptz = plug({{kPtzType, "PTZ"}}).front();
    removeUvc(ptz, FilterParamKey::Zoom);
    log.clear();

    // Without a zoom of its own: 0.2 a press, 0.1 a repeat, within 1 to 4.
    QList<float> zooms;
    for (int i = 0; i < 16; ++i) {
        click(KeyZoomIn);
        zooms.append(preview()->getSoftZoom());
    }
    for (int i = 0; i < 15; ++i)
        EXPECT_FLOAT_EQ(zooms.at(i), float(1.2 + 0.2 * i)) << i;
    EXPECT_FLOAT_EQ(zooms.last(), 4.0f);
    down(KeyZoomOut);
    EXPECT_FLOAT_EQ(preview()->getSoftZoom(), 3.8f);
    heldLong(KeyZoomOut);
    EXPECT_EQ(repeatTimer()->interval(), 100);
    EXPECT_FLOAT_EQ(preview()->getSoftZoom(), 3.7f);
    repeat();
    EXPECT_FLOAT_EQ(preview()->getSoftZoom(), 3.6f);
    up(KeyZoomOut);
    EXPECT_FLOAT_EQ(preview()->getSoftZoom(), 3.6f);
    for (int i = 0; i < 20; ++i)
        click(KeyZoomOut);
    // All the way back: no zoomed window is left over.
    EXPECT_EQ(preview()->getSoftZoom(), 1.0f);
    EXPECT_FALSE(preview()->getVirtualPtzEnabled());

    // A zoom of its own, offered on the tile: it steps first.
    tile()->setDeviceZoomMode(1);
    tile()->setDeviceZoomAvailable(true);
    tile()->setDeviceZoomLensSwitchOnly(false);
    setUvc(ptz, FilterParamKey::Zoom, 100, 500, 100, 300);
    click(KeyZoomIn);
    click(KeyZoomOut);
    EXPECT_EQ(uvcWrites(FilterParamKey::Zoom), (QStringList{"value: 400 | isAuto: false", "value: 200 | isAuto: false"}));
    EXPECT_EQ(preview()->getSoftZoom(), 1.0f);
    // At its limit, the preview zooms on.
    setUvc(ptz, FilterParamKey::Zoom, 100, 500, 0, 500);
    click(KeyZoomIn);
    click(KeyZoomIn);
    EXPECT_TRUE(uvcWrites(FilterParamKey::Zoom).isEmpty());
    EXPECT_FLOAT_EQ(preview()->getSoftZoom(), 1.4f);
    // Offered for lens switching only, it is left alone.
    setUvc(ptz, FilterParamKey::Zoom, 100, 500, 1, 300);
    tile()->setDeviceZoomLensSwitchOnly(true);
    click(KeyZoomIn);
    EXPECT_TRUE(uvcWrites(FilterParamKey::Zoom).isEmpty());
    EXPECT_FLOAT_EQ(preview()->getSoftZoom(), 1.6f);
}

// --- the camera's image ------------------------------------------------------------------

TEST_F(RemoteControlTest, BrightnessStepsWithinItsRangeAndFocusTogglesAuto)
{
    const Camera fixed = plug({{kFixedType, "FIXED"}}).front();
    removeUvc(fixed, FilterParamKey::Brightness);
    removeUvc(fixed, FilterParamKey::Focus);
    log.clear();
    click(KeyBrightnessUp);
    click(KeyFocus);
    EXPECT_EQ(log.count(QtInfoMsg, "changeUvcParam.deviceKey:"), 0);

    const struct
    {
        const char *what;
        int value;
        KeyType key;
        bool held;
        QString sent;
    } rows[] = {
        {"up by 2", 100, KeyBrightnessUp, false, "value: 102 | isAuto: false"},
        {"down by 2", 100, KeyBrightnessDown, false, "value: 98 | isAuto: false"},
        {"up by 1 while held", 100, KeyBrightnessUp, true, "value: 101 | isAuto: false"},
        {"down by 1 while held", 100, KeyBrightnessDown, true, "value: 99 | isAuto: false"},
        {"at the maximum, the maximum again", 255, KeyBrightnessUp, false, "value: 255 | isAuto: false"},
        {"near the minimum, the minimum", 1, KeyBrightnessDown, false, "value: 0 | isAuto: false"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        setUvc(fixed, FilterParamKey::Brightness, 0, 255, 1, row.value);
        if (row.held) {
            heldLong(row.key);
            up(row.key);
        } else {
            click(row.key);
        }
        EXPECT_EQ(uvcWrites(FilterParamKey::Brightness), QStringList{row.sent});
    }

    setUvc(fixed, FilterParamKey::Focus, 0, 250, 5, 50, true);
    click(KeyFocus);
    setUvc(fixed, FilterParamKey::Focus, 0, 250, 5, 70, false);
    click(KeyFocus);
    EXPECT_EQ(uvcWrites(FilterParamKey::Focus), (QStringList{"value: 50 | isAuto: false", "value: 70 | isAuto: true"}));
}

TEST_F(RemoteControlTest, RestoreResetsThePreviewAndTheCameraOncePerWindow)
{
    // A window shorter than the program's 3 s, still far longer than three
    // presses take.
    Throttle *window = remote()->findChild<Throttle *>();
    ASSERT_NE(window, nullptr);
    window->setInterval(1000);
    const Camera ptz = plug({{kPtzType, "PTZ"}}).front();
    preview()->setHFlip(true);
    preview()->setVFlip(true);
    preview()->setRotation(270);
    preview()->setSoftZoom(2.5f);

    for (int i = 0; i < 3; ++i)
        click(KeyRestore);
    EXPECT_FALSE(preview()->getHFlip());
    EXPECT_FALSE(preview()->getVFlip());
    EXPECT_EQ(preview()->getRotation(), 0);
    EXPECT_EQ(preview()->getSoftZoom(), 1.0f);
    EXPECT_EQ(taken(ptz, kFactoryReset).size(), 1);

    QTimer *open = window->findChild<QTimer *>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open->isActive(); }, kWaitMs));
    preview()->setRotation(90);
    click(KeyRestore);
    EXPECT_EQ(preview()->getRotation(), 0);
    EXPECT_EQ(taken(ptz, kFactoryReset).size(), 1);
}

// --- preset positions and privacy ----------------------------------------------------------

TEST_F(RemoteControlTest, SwitchCyclesThePresetsOfEachGimbal)
{
    const auto cameras = plug({{kPtzType, "PTZ"}, {0x118, "PTZ2"}, {kFixedType, "FIXED"}});
    const Camera &ptz = cameras[0];
    const Camera &other = cameras[1];
    const Camera &fixed = cameras[2];
    auto preset = [](const QString &key, float yaw) {
        PresetPosConfig p;
        p.presetPosKey = key;
        p.yawPos = yaw;
        p.pitchPos = 0.0f;
        p.zoomValue = 100;
        return p;
    };
    registry().updateDevicePresetPosConfig(ptz.key, {preset("a", 10), preset("b", 20), preset("c", 30)});
    registry().updateDevicePresetPosConfig(other.key, {preset("x", 40), preset("y", 50)});
    QSignalSpy applied(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigRemoteAppliedPresetPos);
    auto appliedKeys = [&] {
        QStringList keys;
        for (const QList<QVariant> &arguments : std::as_const(applied))
            keys.append(arguments.at(0).toString().section('_', -1) + ':' + arguments.at(1).toString());
        applied.clear();
        return keys;
    };

    for (int i = 0; i < 4; ++i)
        click(KeySwitch);
    EXPECT_EQ(appliedKeys(), (QStringList{"PTZ:a", "PTZ:b", "PTZ:c", "PTZ:a"}));
    // Each preset sets the gimbal's motors.
    EXPECT_FALSE(taken(ptz, kMotorPosition).isEmpty());

    // Counted per camera.
    ASSERT_TRUE(control(other));
    click(KeySwitch);
    ASSERT_TRUE(control(ptz));
    click(KeySwitch);
    EXPECT_EQ(appliedKeys(), (QStringList{"PTZ2:x", "PTZ:b"}));

    // Presets deleted behind the last one used: the count wraps.
    click(KeySwitch);
    registry().updateDevicePresetPosConfig(ptz.key, {preset("a", 10), preset("b", 20)});
    click(KeySwitch);
    EXPECT_EQ(appliedKeys(), (QStringList{"PTZ:c", "PTZ:b"}));
    EXPECT_TRUE(takeTips().isEmpty());

    registry().updateDevicePresetPosConfig(ptz.key, {});
    click(KeySwitch);
    ASSERT_TRUE(control(fixed));
    click(KeySwitch);
    EXPECT_EQ(takeTips(), (QStringList{"AddPresetPosTips", "NoPresetPosTips"}));
    EXPECT_TRUE(appliedKeys().isEmpty());
}

TEST_F(RemoteControlTest, PrivacyReturnsAGimbalToItsModeAndHidesTheOthersPicture)
{
    const auto cameras = plug({{kPtzType, "PTZ"}, {kFixedType, "FIXED"}});
    const Camera &ptz = cameras[0];
    const Camera &fixed = cameras[1];
    auto modesSent = [&] {
        QStringList modes;
        for (const QString &command : taken(ptz, kDeviceMode))
            modes.append(QString::number(int(payloadOf(command).left(1).toHex().toInt(nullptr, 16))));
        return modes;
    };

    // Already private, with no mode saved: back to mode 0.
    setMode(ptz, DeviceMode::Privacy);
    click(KeyPrivacy);
    EXPECT_EQ(modesSent(), QStringList{"0"});

    setMode(ptz, DeviceMode(1));
    click(KeyPrivacy);
    EXPECT_EQ(modesSent(), QStringList{"2"});
    setMode(ptz, DeviceMode::Privacy);
    click(KeyPrivacy);
    EXPECT_EQ(modesSent(), QStringList{"1"});
    // A gimbal's own privacy mode leaves the picture to the camera.
    EXPECT_TRUE(preview()->getUserVisible());

    ASSERT_TRUE(control(fixed));
    click(KeyPrivacy);
    EXPECT_FALSE(preview()->getUserVisible());
    click(KeyPrivacy);
    EXPECT_TRUE(preview()->getUserVisible());
    EXPECT_TRUE(anything(fixed).isEmpty());
    EXPECT_TRUE(takeTips().isEmpty());
}

// --- choosing the camera ------------------------------------------------------------------

TEST_F(RemoteControlTest, DeviceKeysChooseAmongTheOnlineCamerasInOrder)
{
    const auto cameras = plug({{kPtzType, "A"}, {kFixedType, "B"}, {kMoveVideoType, "C"}});
    registry().updateDeviceConnectedSta(cameras[1].key, ConnectedSta::Init);
    // The online cameras in the registry's order of the device list.
    QStringList online;
    for (const VideoDeviceInfo &device : registry().getSortedConnectedVideoDevices()) {
        if (device.getConnectedSta() == ConnectedSta::Connected)
            online.append(device.getDeviceKey());
    }
    ASSERT_EQ(online.size(), 2);
    ASSERT_FALSE(online.contains(cameras[1].key));
    auto controlled = [] { return registry().getControlledDeviceKey(); };

    for (int n : {1, 2, 1}) {
        click(KeyType(KeyDevice1 + n - 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return controlled() == online.at(n - 1); }, kWaitMs)) << n;
    }

    // Two cameras online: the third and fourth keys do nothing. The
    // registry takes a choice queued and debounced: once it has nothing
    // pending, a choice would have been made.
    QSignalSpy changed(&registry(), &VideoDeviceManage::controlledDeviceChanged);
    click(KeyDevice3);
    click(KeyDevice4);
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const QList<Debouncer *> debouncers = registry().findChildren<Debouncer *>();
            return std::none_of(debouncers.begin(), debouncers.end(), [](Debouncer *d) { return d->isPending(); });
        },
        kWaitMs));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(controlled(), online.at(0));
    EXPECT_TRUE(takeTips().isEmpty());
}

// --- a receiver ---------------------------------------------------------------------------

TEST_F(RemoteControlTest, AReceiversHeldKeyMovesTheGimbalUntilTheReceiverIsDisconnected)
{
    tavro::test::FakeClock clock;
    lifecycle::registerRemoteKeyInterpreter();
    QSignalSpy visible(remote(), &RemoteControl::sigChangeRemoteBtnVisible);
    const Camera ptz = plug({{kPtzType, "PTZ"}}).front();
    const DeviceControlBed::Receiver receiver = bed().addReceiver();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible.isEmpty(); }, kWaitMs));
    EXPECT_EQ(visible.takeFirst(), QList<QVariant>{true});
    EXPECT_EQ(VXModelManager::getInstance()->getRemoteDeviceCount(), 1);

    // The machine's first tick only sets its reference time.
    auto tick = [] { QMetaObject::invokeMethod(RemoteLongFsm::getInstance(), "remoteTickTrigger"); };
    tick();
    QSignalSpy events(usb(), &UsbDeviceManager::remoteEventSig);
    QSignalSpy longs(usb(), &UsbDeviceManager::remoteLongSig);
    auto report = [&](bool released) {
        const qsizetype before = events.size();
        receiver.hid->pushReport({9, 3, 4, std::uint8_t(released ? 1 : 0), 0, 1, 0, 1, std::uint8_t(KeyUp)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() > before; }, kWaitMs));
    };

    report(false);
    clock.advance(RemoteLongFsm::kLongPressUs / 1000);
    tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !longs.isEmpty(); }, kWaitMs));
    // The long step went out; the repeat runs on until the key comes up.
    QStringList moved;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            moved += moves(ptz);
            return !moved.isEmpty();
        },
        kWaitMs));
    report(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            moved += moves(ptz);
            return moved.contains("up 1");
        },
        kWaitMs));
    EXPECT_EQ(moved.last(), "up 1");
    EXPECT_EQ(moved.count("up 6"), moved.size() - 1) << moved.join(", ").toStdString();
    EXPECT_GE(moved.count("up 6"), 1);
    EXPECT_EQ(repeatTimer(), nullptr);

    // Disconnected: the receiver's keys are no longer taken.
    remote()->disconnectRemote();
    EXPECT_EQ(visible.takeLast(), QList<QVariant>{false});
    EXPECT_EQ(VXModelManager::getInstance()->getRemoteDeviceCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<VXRemoteDevice> remotes = usb()->getVxRemoteDevices();
            return !remotes.isEmpty() && remotes.first().manuallyRemoved;
        },
        kWaitMs));
    log.clear();
    receiver.hid->pushReport({9, 3, 4, 1, 0, 1, 0, 1, std::uint8_t(KeyUp)});
    ASSERT_TRUE(log.waitFor("Remote removed, vid:", 1, kWaitMs));
    EXPECT_TRUE(moves(ptz).isEmpty());
}

} // namespace
