// Preset positions on the simulated PTZ camera (motors with a roll axis),
// the emulated network camera and a simulated fixed webcam that frames
// digitally: adding, the motor angles from both channels, the thumbnails,
// applying and deleting.

#include "PositionTestSupport.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "frameworks/qt/device/net_device/NetDeviceResp.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdCommon.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"

#include <linux/videodev2.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>

#include <algorithm>
#include <vector>

using namespace position_test;
using tavro::test::FakeHidCommand;
using tavro::test::HidBytes;
using namespace VXHidCmdHelper;
using VXHidCmdHelper::detail::Payload;

namespace {

// Device type of the simulated fixed webcam, for which isVirtualPresetDevice returns true.
constexpr int kFixedWebcam = 0xE9;

// A motor preset as the registry would hold it.
PresetPosConfig motorPreset(const QString &key, float yaw, float pitch, std::optional<float> roll, int zoom)
{
    // Only the motor fields and the zoom are set; every other field keeps its default.
    PresetPosConfig p;
    p.presetPosKey = key;
    p.yawPos = yaw;
    p.pitchPos = pitch;
    p.rollPos = roll;
    p.zoomValue = zoom;
    return p;
}

// The HID set-motor-position command for one axis.
QString motorSet(int axis, float position)
{
    // HID text for setting one axis. The payload is the axis byte followed by the position as a
    // 32-bit float. The apply test uses axes 1, 2 and 3 for yaw, pitch and roll.
    return hid_test::command(HidBytes{9, 3, 1, 0}, Payload().u8(std::uint8_t(axis)).f32(position).data());
}

class PresetPositions : public PositionTest
{
protected:
    // The PTZ camera answers each motor query with an angle of its own:
    // 10.5 for yaw, 20.5 for pitch, 30.5 for roll.
    void answerMotorQueries()
    {
        // Only the get-motor-position header with a non-empty payload is answered. The reply
        // echoes the axis, then 0.0, then 10·axis+0.5, giving 10.5 for axis 1, 20.5 for axis 2 and
        // 30.5 for axis 3.
        usb.hid->setHandler([](const FakeHidCommand &c) -> std::optional<HidBytes> {
            if (c.head != HidBytes{9, 0x63, 1, 1} || c.payload.empty())
                return std::nullopt;
            const std::uint8_t axis = c.payload[0];
            return Payload().u8(axis).f32(0.0f).f32(10.0f * axis + 0.5f).data();
        });
    }

    // A fixed webcam with its AV record: 1280x720 at 30 fps, no zoom.
    DeviceControlBed::Camera addWebcam()
    {
        // The camera's index and key are registered with the AV manager, and the fixture keeps the
        // shared record that the manager returns.
        const DeviceControlBed::Camera cam = DeviceControlBed::instance().add(kFixedWebcam, "FIXED");
        av().AvDeviceInfoAdd(cam.index, cam.key);
        avInfo = av().getAvDeviceInfoByDeviceKey(cam.key);
        EXPECT_TRUE(avInfo);
        resetFraming();
        drainEvents();
        return cam;
    }
    void resetFraming()
    {
        // resetFraming restores 1280x720, 30 fps and an unzoomed full frame. The format-change
        // test calls it on each row so that an earlier application cannot leak.
        avInfo->setResolution(QSize(1280, 720));
        avInfo->setFps(30.0f);
        avInfo->setSoftZoom(1.0f);
        avInfo->setPtzX(0.0f);
        avInfo->setPtzY(0.0f);
        avInfo->setPtzW(1.0f);
        avInfo->setPtzH(1.0f);
    }

    // Shared with the AV manager. Setting values here changes what updateVirtualPresetPos reads,
    // and applying a preset changes what the test reads back.
    std::shared_ptr<AvDeviceInfo> avInfo;
};

TEST_F(PresetPositions, AddingStopsAtEightPresetsAndKeysNewOnesByTheLocalTime)
{
    // Seven stored presets leave room for exactly one more.
    QList<PresetPosConfig> seven;
    for (int i = 0; i < 7; ++i)
        seven.append(motorPreset(QStringLiteral("old%1").arg(i), 0, 0, std::nullopt, 0));
    storePresets(usb.key, seven);
    ASSERT_TRUE(presets().canAddPresetPos(usb.key));

    // The window is widened by 1 ms on each side, so a key stamped at the millisecond edge still
    // falls inside it.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    // An empty key is the controlled camera.
    presets().addPresetPos(QString());
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    const QList<PresetPosConfig> eight = presetsOf(usb.key);
    ASSERT_EQ(eight.size(), 8);
    const QString key = eight.last().presetPosKey;
    // A 17-digit key is the yyyyMMddHHmmsszzz stamp: 4+2+2+2+2+2+3 digits.
    EXPECT_TRUE(QRegularExpression("^\\d{17}$").match(key).hasMatch()) << key.toStdString();
    const QDateTime stamp = QDateTime::fromString(key, "yyyyMMddHHmmsszzz");
    EXPECT_TRUE(stamp >= before && stamp <= after) << key.toStdString();

    EXPECT_FALSE(presets().canAddPresetPos(usb.key));
    log.clear();
    // At eight presets, both the motor add and the virtual add leave the list alone and request no
    // screenshot.
    presets().addPresetPos(usb.key);
    presets().addVirtualPresetPos(usb.key);
    EXPECT_EQ(presetsOf(usb.key).size(), 8);
    EXPECT_EQ(log.count(QtInfoMsg, "AvDeviceManager::captureScreenshot"), 0);
    EXPECT_FALSE(presets().canAddPresetPos("NO_SUCH_DEVICE"));
}

TEST_F(PresetPositions, ThumbnailNamesKeepOnlyLettersDigitsUnderscoresAndHyphens)
{
    // Each character outside letters, digits, "_" and "-" becomes "_". Here ":" and " " are
    // replaced, and the result is joined as presetPos_<device>_<preset>.
    EXPECT_EQ(PresetPosManage::screenshotFileName("278_12943:A b-9", "20260101120000123"),
              "presetPos_278_12943_A_b-9_20260101120000123");
    // Each of "/", ".", "." and "/" becomes its own underscore, giving four; "k.y" becomes "k_y".
    EXPECT_EQ(PresetPosManage::screenshotFileName("a/../b", "k.y"), "presetPos_a____b_k_y");
    EXPECT_EQ(PowerOnPosManage::screenshotFileName("278_12943:A b-9"), "powerOnPos_278_12943_A_b-9");
    // The folder sits under the config path and already exists when the test runs.
    EXPECT_EQ(presets().folder(), FileStoreManager::getConfigPath() + "presetPosConfigImgs");
    EXPECT_TRUE(QFileInfo(presets().folder()).isDir());
}

TEST_F(PresetPositions, AMotorPresetStoresTheZoomAsksEachAxisAndTakesTheAnglesOfItsReplies)
{
    answerMotorQueries();
    setZoom(usb.key, 250);
    // updatePresetPos requests the thumbnail, queries each axis, stores the registry zoom and the
    // replied angles, and remembers P1 as the key that the next motor replies and shot belong to.
    presets().updatePresetPos(usb.key, "P1");

    EXPECT_EQ(log.count(QtInfoMsg, request(usb.index, presets().folder(),
                                           PresetPosManage::screenshotFileName(usb.key, "P1"))),
              1);
    // The PTZ camera has a roll axis, so axis 03 is queried along with 01 and 02.
    EXPECT_EQ(axes(CMD_GET_MOTOR_POS_VAL), QStringList({"01", "02", "03"}));
    std::optional<PresetPosConfig> p1 = preset(usb.key, "P1");
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->zoomValue, 250);
    EXPECT_FLOAT_EQ(p1->yawPos, 10.5f);
    EXPECT_FLOAT_EQ(p1->pitchPos, 20.5f);
    ASSERT_TRUE(p1->rollPos);
    EXPECT_FLOAT_EQ(*p1->rollPos, 30.5f);
    EXPECT_FALSE(p1->isVirtualPreset);
    EXPECT_EQ(presets().pendingPresetKey(usb.key), "P1");

    // Storing again under the key updates the one preset.
    setZoom(usb.key, 300);
    // Storing again under an existing key replaces that preset rather than adding a second one.
    presets().updatePresetPos(usb.key, "P1");
    ASSERT_EQ(presetsOf(usb.key).size(), 1);
    EXPECT_EQ(preset(usb.key, "P1")->zoomValue, 300);
}

TEST_F(PresetPositions, NetworkMotorRepliesFillThePresetStoredLastOnThatDevice)
{
    // Injects a network motor reply. Only currentPosition lands in a preset; the dstPosition of 99
    // never appears.
    const auto reply = [&](int motorType, float position) {
        emit manager->cmdRespRecvSig(verified->index, int(NetDeviceResp::GetMotorPosition),
                                     QStringLiteral(R"({"motorType":%1,"currentPosition":%2,"dstPosition":99})")
                                         .arg(motorType)
                                         .arg(position)
                                         .toUtf8());
        drainEvents();
    };

    // Nothing stored on the camera yet: the angle has no preset to go to.
    reply(1, 4.5f);
    // Before any updatePresetPos on this camera, no key is pending, so the angle is dropped with a
    // warning.
    EXPECT_EQ(log.count(QtWarningMsg, "updateMotorPosOfPresetPos: presetPosKey is empty for deviceKey: " + kVerifiedKey),
              1);
    EXPECT_TRUE(presetsOf(kVerifiedKey).isEmpty());

    // The camera has no roll axis: two queries.
    presets().updatePresetPos(kVerifiedKey, "N1");
    // Without a roll axis, only motor types 1 and 2 are queried.
    EXPECT_EQ(sent(), QStringList({R"(3/1/1 {"motor_type":1})", R"(3/1/1 {"motor_type":2})"}));
    reply(1, -15.5f);
    reply(2, 7.25f);
    // Motor type 9 matches no axis and leaves N1 unchanged, including its unset roll.
    reply(9, 1.0f);
    std::optional<PresetPosConfig> n1 = preset(kVerifiedKey, "N1");
    ASSERT_TRUE(n1);
    EXPECT_FLOAT_EQ(n1->yawPos, -15.5f);
    EXPECT_FLOAT_EQ(n1->pitchPos, 7.25f);
    EXPECT_FALSE(n1->rollPos);

    // A reply for a preset that went missing makes it again, with defaults
    // but for its angle.
    storePresets(kVerifiedKey, {});
    reply(3, 12.0f);
    const QList<PresetPosConfig> made = presetsOf(kVerifiedKey);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].presetPosKey, "N1");
    ASSERT_TRUE(made[0].rollPos);
    EXPECT_FLOAT_EQ(*made[0].rollPos, 12.0f);
    EXPECT_FLOAT_EQ(made[0].yawPos, 0.0f);
    EXPECT_FLOAT_EQ(made[0].softZoom, 1.0f);
    EXPECT_FLOAT_EQ(made[0].ptzW, 1.0f);
    EXPECT_FLOAT_EQ(made[0].ptzH, 1.0f);
    EXPECT_FLOAT_EQ(made[0].fps, 30.0f);
    EXPECT_FALSE(made[0].isVirtualPreset);

    // End to end: the camera itself answers the query.
    emulator.script(3, 1, 1, {R"({"motor_type":2,"current_position":-3.5,"dst_position":0})"});
    presets().updatePresetPos(kVerifiedKey, "N2");
    ASSERT_TRUE(pumpUntil([&] {
        const std::optional<PresetPosConfig> n2 = preset(kVerifiedKey, "N2");
        return n2 && n2->pitchPos == -3.5f;
    }));
}

TEST_F(PresetPositions, AThumbnailLandsInItsPresetAndReplacesTheOldFile)
{
    // A shot before any preset was stored on the camera belongs nowhere.
    answerShot(usb.index, presetShot(usb.key, "stray"));
    // No preset has been stored on the camera yet, so the shot finds no pending key and is only
    // logged.
    EXPECT_EQ(log.count(QtWarningMsg, "updatePresetImgConfig: presetPosKey is empty for deviceKey: " + usb.key), 1);
    EXPECT_TRUE(presetsOf(usb.key).isEmpty());

    presets().updatePresetPos(usb.key, "S1");
    const QString shot = presetShot(usb.key, "S1");
    answerShot(usb.index, shot);
    EXPECT_EQ(preset(usb.key, "S1")->icon, shot);

    // A failed shot stores nothing.
    answerShot(usb.index, presetShot(usb.key, "S1-again"), false);
    EXPECT_EQ(preset(usb.key, "S1")->icon, shot);

    // The preset's thumbnail of an earlier run, under another name, goes.
    const QString old = presets().folder() + "/earlier.jpeg";
    writeJpeg(old);
    PresetPosConfig s1 = *preset(usb.key, "S1");
    s1.icon = old;
    storePresets(usb.key, {s1});
    log.clear();
    answerShot(usb.index, shot);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(shot));
    EXPECT_EQ(log.count(QtInfoMsg, "[PresetPosManage] Removed old screenshot: " + old), 1);
    EXPECT_EQ(preset(usb.key, "S1")->icon, shot);

    // A shot of a preset that is not there yet makes it, with the zoom.
    setZoom(usb.key, 180);
    // The shot recreates the missing pending preset S1, taking the current registry zoom of 180.
    storePresets(usb.key, {});
    answerShot(usb.index, shot);
    ASSERT_EQ(presetsOf(usb.key).size(), 1);
    EXPECT_EQ(presetsOf(usb.key)[0].presetPosKey, "S1");
    EXPECT_EQ(presetsOf(usb.key)[0].zoomValue, 180);
    EXPECT_EQ(presetsOf(usb.key)[0].icon, shot);
}

TEST_F(PresetPositions, PresetAndPowerOnThumbnailsReachOnlyTheirOwnManager)
{
    presets().updatePresetPos(usb.key, "X1");
    // Both managers now wait on the same camera. The shot's path decides which manager takes it.
    power().setPowerOnPos(usb.key);
    QSignalSpy powerChanged(&power(), &PowerOnPosManage::sigPowerOnPosChanged);

    // The preset shot sets only the preset icon; the power-on manager keeps waiting and emits
    // nothing.
    answerShot(usb.index, presetShot(usb.key, "X1"));
    EXPECT_EQ(preset(usb.key, "X1")->icon, presetShot(usb.key, "X1"));
    EXPECT_TRUE(power().getPowerOnPosScreenshotPath(usb.key).isEmpty());
    EXPECT_TRUE(power().waitingDevices().contains(usb.key));
    EXPECT_EQ(powerChanged.count(), 0);

    // The power-on shot leaves the preset's icon and the preset count unchanged.
    answerShot(usb.index, powerOnShot(usb.key));
    EXPECT_EQ(power().getPowerOnPosScreenshotPath(usb.key), powerOnShot(usb.key));
    EXPECT_EQ(preset(usb.key, "X1")->icon, presetShot(usb.key, "X1"));
    EXPECT_EQ(presetsOf(usb.key).size(), 1);
}

TEST_F(PresetPositions, ApplyingAMotorPresetMovesYawPitchRollWhereThereIsOneAndTheZoom)
{
    // Preset R has a roll of 33 and NR has none, which decides whether an axis-3 command is sent.
    storePresets(usb.key, {motorPreset("R", 12.5f, -4.0f, 33.0f, 321), motorPreset("NR", 1.0f, 2.0f, std::nullopt, 222)});
    storePresets(kVerifiedKey, {motorPreset("R", 5.0f, 6.0f, 7.0f, 0)});
    log.clear();

    presets().applyPresetPos(usb.key, "R");
    // The commands go out in the order yaw, pitch, roll, followed by one zoom write of 321.
    EXPECT_EQ(usbCommands(), QStringList({motorSet(1, 12.5f), motorSet(2, -4.0f), motorSet(3, 33.0f)}));
    EXPECT_EQ(zoomWrites(321), 1);
    presets().applyPresetPos(usb.key, "NR");
    EXPECT_EQ(usbCommands(), QStringList({motorSet(1, 1.0f), motorSet(2, 2.0f)}));
    EXPECT_EQ(zoomWrites(222), 1);
    // The zoom reaches the camera's video node.
    EXPECT_TRUE(pumpUntil([&] {
        return std::ranges::count_if(DeviceControlBed::instance().v4l2().writes(), [&](const auto &w) {
                   return w.path == usb.videoNode && w.id == V4L2_CID_ZOOM_ABSOLUTE && w.value == 222;
               }) == 1;
    }));

    // The network camera has no roll axis, so its preset's roll stays put.
    presets().applyPresetPos(kVerifiedKey, "R");
    // The network camera receives only types 1 and 2; the stored roll of 7 is never sent.
    EXPECT_EQ(sent(), QStringList({R"(3/1/0 {"motor_type":1,"position":5})", R"(3/1/0 {"motor_type":2,"position":6})"}));

    // An unknown preset key sends nothing.
    presets().applyPresetPos(usb.key, "missing");
    EXPECT_TRUE(usbCommands().isEmpty());
}

TEST_F(PresetPositions, AVirtualPresetKeepsTheFramingOfTheAvRecordAndAsksNoMotor)
{
    EXPECT_TRUE(PresetPosManage::isVirtualPresetDevice(DeviceType(kFixedWebcam)));
    EXPECT_FALSE(PresetPosManage::isVirtualPresetDevice(DeviceType(0x116)));

    const DeviceControlBed::Camera cam = addWebcam();
    setZoom(cam.key, 140);
    avInfo->setSoftZoom(2.0f);
    avInfo->setPtzX(0.25f);
    avInfo->setPtzY(0.125f);
    avInfo->setPtzW(0.5f);
    avInfo->setPtzH(0.5f);
    // Recorded commands are cleared, so the later check sees only what updateVirtualPresetPos
    // sends.
    DeviceControlBed::instance().clear(cam);

    // The virtual preset copies the framing, size and fps from the AV record and the hardware zoom
    // of 140 from the registry.
    presets().updateVirtualPresetPos(cam.key, "V1");
    EXPECT_EQ(log.count(QtInfoMsg, request(cam.index, presets().folder(),
                                           PresetPosManage::screenshotFileName(cam.key, "V1"))),
              1);
    const std::optional<PresetPosConfig> v1 = preset(cam.key, "V1");
    ASSERT_TRUE(v1);
    EXPECT_TRUE(v1->isVirtualPreset);
    EXPECT_FLOAT_EQ(v1->softZoom, 2.0f);
    EXPECT_FLOAT_EQ(v1->ptzX, 0.25f);
    EXPECT_FLOAT_EQ(v1->ptzY, 0.125f);
    EXPECT_FLOAT_EQ(v1->ptzW, 0.5f);
    EXPECT_FLOAT_EQ(v1->ptzH, 0.5f);
    EXPECT_EQ(v1->resolutionWidth, 1280);
    EXPECT_EQ(v1->resolutionHeight, 720);
    EXPECT_FLOAT_EQ(v1->fps, 30.0f);
    EXPECT_EQ(v1->hardwareZoom, 140);
    EXPECT_TRUE(DeviceControlBed::instance().commands(cam).isEmpty()) << "no motor query";

    // A camera without an AV record stores nothing; its thumbnail still
    // comes and finds the key.
    presets().updateVirtualPresetPos(usb.key, "V2");
    EXPECT_EQ(log.count(QtWarningMsg, "[PresetPosManage] updateVirtualPresetPos: avInfo is null for deviceKey: " + usb.key),
              1);
    EXPECT_TRUE(presetsOf(usb.key).isEmpty());
    EXPECT_EQ(presets().pendingPresetKey(usb.key), "V2");
}

TEST_F(PresetPositions, ApplyingAVirtualPresetAsksForAnotherFormatOnlyWhenItDiffers)
{
    const DeviceControlBed::Camera cam = addWebcam();
    QSignalSpy formats(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigPresetResolutionFpsChanged);

    struct Row
    {
        const char *name;
        bool isVirtual;
        int width;
        int height;
        float fps;
        bool formatChange;
    };
    // A format change is asked for only when the preset is virtual, its stored width and height
    // are non-zero, and either the size differs or the fps differs by more than 0.1. For example,
    // 30.08 against 30 differs by 0.08 and asks for nothing.
    const Row rows[] = {
        {"same size, rate within 0.1", true, 1280, 720, 30.08f, false},
        {"no stored size", true, 0, 0, 60.0f, false},
        {"another size", true, 1920, 1080, 30.0f, true},
        {"another rate", true, 1280, 720, 25.0f, true},
        {"not virtual", false, 1920, 1080, 60.0f, false},
    };
    // Each row writes a different zoom, 111 through 115, so zoomWrites counts only that row's
    // write.
    int zoom = 110;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        resetFraming();
        formats.clear();
        log.clear();
        PresetPosConfig p;
        p.presetPosKey = "A";
        p.isVirtualPreset = row.isVirtual;
        p.resolutionWidth = row.width;
        p.resolutionHeight = row.height;
        p.fps = row.fps;
        p.hardwareZoom = ++zoom;
        p.softZoom = 1.5f;
        p.ptzX = 0.1f;
        p.ptzY = 0.2f;
        p.ptzW = 0.6f;
        p.ptzH = 0.7f;
        storePresets(cam.key, {p});

        presets().applyVirtualPresetPos(cam.key, "A");
        if (row.formatChange) {
            ASSERT_EQ(formats.count(), 1);
            // The signal carries the camera index, then the stored width, height and fps.
            EXPECT_EQ(formats[0], QVariantList({cam.index, row.width, row.height, row.fps}));
        } else {
            EXPECT_EQ(formats.count(), 0);
        }
        // The hardware zoom is written only for virtual presets, but the soft framing below is
        // applied in every row, including the non-virtual one.
        EXPECT_EQ(zoomWrites(zoom), row.isVirtual ? 1 : 0);
        EXPECT_FLOAT_EQ(avInfo->getSoftZoom(), 1.5f);
        EXPECT_FLOAT_EQ(avInfo->getPtzX(), 0.1f);
        EXPECT_FLOAT_EQ(avInfo->getPtzY(), 0.2f);
        EXPECT_FLOAT_EQ(avInfo->getPtzW(), 0.6f);
        EXPECT_FLOAT_EQ(avInfo->getPtzH(), 0.7f);
        // The AV record keeps 1280x720 even when the signal fired.
        EXPECT_EQ(avInfo->getResolution(), QSize(1280, 720)) << "the preview switches the format, not the preset";
    }
}

TEST_F(PresetPositions, DeletingRemovesThePresetAndOnlyAThumbnailInsideItsFolder)
{
    const QString inside = presets().folder() + "/presetPos_gone.jpeg";
    const QString outside = FileStoreManager::getConfigPath() + "elsewhere.jpeg";
    const QString linked = presets().folder() + "/link.jpeg";
    writeJpeg(outside);
    // A link inside the folder that points at the outside file.
    ASSERT_TRUE(QFile::link(outside, linked));

    struct Row
    {
        const char *name;
        QString icon;
        bool fileThere; // before the delete
        bool removed;
    };
    // Only a file that exists and resolves inside the folder is removed. A ".." path and a link
    // whose target lies outside are both refused, and a missing file causes neither a removal nor
    // a warning.
    const Row rows[] = {
        {"in its folder", inside, true, true},
        {"already gone", presets().folder() + "/presetPos_never.jpeg", false, false},
        {"outside the folder", outside, true, false},
        {"out of the folder by ..", presets().folder() + "/../elsewhere.jpeg", true, false},
        {"a link out of the folder", linked, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The inside file is recreated only for its own row.
        if (row.icon == inside)
            writeJpeg(inside);
        // The "keep" preset shows that only the named preset is removed.
        PresetPosConfig keep = motorPreset("keep", 0, 0, std::nullopt, 0);
        PresetPosConfig gone = motorPreset("gone", 0, 0, std::nullopt, 0);
        gone.icon = row.icon;
        storePresets(usb.key, {keep, gone});
        log.clear();

        presets().deletePresetPos(usb.key, "gone");
        const QList<PresetPosConfig> left = presetsOf(usb.key);
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(left[0].presetPosKey, "keep");
        EXPECT_EQ(QFile::exists(row.icon), row.fileThere && !row.removed);
        EXPECT_EQ(log.count(QtInfoMsg, "[PresetPosManage] Removed screenshot:"), row.removed ? 1 : 0);
        // An existing file that stays in place logs exactly one "is not removed" warning.
        EXPECT_EQ(log.count(QtWarningMsg, "is not removed"), row.fileThere && !row.removed ? 1 : 0);
    }
    // The outside file survives every row, including the ".." row and the link row.
    EXPECT_TRUE(QFile::exists(outside));
}

} // namespace
