// What the HID configuration manager stores of a device's focus, memory card
// and firmware reports, and how it hands a device to the firmware upgrade.

#include "HidConfigTestSupport.h"

#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/tool/utils/VersionUtils.h"

#include <QSignalSpy>

using namespace hid_test;

namespace {

class HidEntries : public HidConfigTest
{
protected:
    // Dereferences the registry lookup without a check, so callers pass only keys that are
    // registered.
    static VideoDeviceInfo record(const QString &key) { return *registry().getVideoDeviceByKey(key); }
    static DeviceCtrlConfig ctrl(const QString &key)
    {
        // Falls back to a default DeviceCtrlConfig when the device has none stored, so tests can
        // compare fields without first checking that the config exists.
        return record(key).getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
    }
};

// One call of the initHandleWithID hook: the key it was asked for and whether force mode was
// requested.
struct InitCall
{
    QString key;
    bool force;
};

} // namespace

TEST_F(HidEntries, TheFocusSquareIsStoredOnlyWithTheAreaMode)
{
    const Camera camera = bed().add(0xFC, "AAA");
    // The calls with an empty key below resolve to the controlled device, so the test first makes
    // sure the only camera is that device.
    ASSERT_EQ(registry().getControlledDeviceKey(), camera.key);

    // The area mode stores both the mode and its square.
    hid().setFocusModeConfig(camera.key, FocusMode::UserArea, {10, 20, 30, 40});
    EXPECT_EQ(ctrl(camera.key).focusMode, FocusMode::UserArea);
    EXPECT_EQ(ctrl(camera.key).focusSquare, (SquareInfo{10, 20, 30, 40}));

    // Another mode keeps the square for a later return to the area mode;
    // the empty key is the controlled device.
    hid().setFocusModeConfig(QString(), FocusMode::Center, {1, 1, 1, 1});
    EXPECT_EQ(ctrl(camera.key).focusMode, FocusMode::Center);
    // The square from the area call survives the switch to Center, even though the Center call
    // passed a different square.
    EXPECT_EQ(ctrl(camera.key).focusSquare, (SquareInfo{10, 20, 30, 40}));
    // The empty-key lookup still yields a device with a real key, because the registry maps the
    // empty key to the controlled device.
    EXPECT_FALSE(registry().getVideoDeviceByKey(QString())->getDeviceKey().isEmpty());

    // 252 is 0xFC in decimal, so this key has the shape of a camera key but a serial no camera
    // has: the manager logs one warning and leaves the stored square alone.
    hid().setFocusModeConfig("252_12943_none", FocusMode::UserArea, {1, 2, 3, 4});
    EXPECT_EQ(log.count(QtWarningMsg, "[HidConfigManage] setFocusModeConfig device not found: 252_12943_none"), 1);
    EXPECT_EQ(ctrl(camera.key).focusSquare, (SquareInfo{10, 20, 30, 40}));

    // The denoise setter writes only its own field; the focus mode set earlier stays Center.
    hid().setDenoiseStaConfig(camera.key, 1);
    EXPECT_EQ(ctrl(camera.key).denoiseMode, 1);
    EXPECT_EQ(ctrl(camera.key).focusMode, FocusMode::Center);
}

TEST_F(HidEntries, OnlyASizeTheCardRecordingTakesIsStored)
{
    const Camera camera = bed().add(0xFC, "AAA");
    SdRecordParam param;
    param.audioFormat = 1;
    param.audioChannel = 2;
    param.audioBitrate = 128;
    // A 1000 by 500 size is not mapped to a resolution, so the whole report is ignored: nothing is
    // stored and one warning is logged.
    param.videoWidth = 1000;
    param.videoHeight = 500;
    param.videoBitrate = 4000;
    param.videoFps = 60;
    param.videoFormat = 3;

    hid().setSdCardRecordInfoConfig(camera.key, param);
    EXPECT_FALSE(record(camera.key).getSdCardRecordInfo());
    EXPECT_EQ(log.count(QtWarningMsg, "Ignoring CMD_GET_SD_RECORD_INFO_VAL response."), 1);

    // 1920 by 1080 maps to Res1080P, and the other fields are then stored with it.
    param.videoWidth = 1920;
    param.videoHeight = 1080;
    hid().setSdCardRecordInfoConfig(camera.key, param);
    const auto stored = record(camera.key).getSdCardRecordInfo();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->getSdRecordResolution(), VideoResolution::Res1080P);
    EXPECT_EQ(stored->getSdRecordFps(), VideoFps::Fps60);
    EXPECT_EQ(stored->getSdRecordVideoFormat(), VideoFormat(3));
    EXPECT_EQ(stored->getSdRecordVideoBitrate(), 4000);
    EXPECT_EQ(stored->getSdRecordAudioFormat(), AudioFormat(1));
    EXPECT_EQ(stored->getSdRecordAudioBitrate(), 128);
    // The channel of 2 in the param is not taken over: the stored value equals that of a default
    // SDCardRecordInfo.
    EXPECT_EQ(stored->getSdRecordAudioChannel(), SDCardRecordInfo().getSdRecordAudioChannel());
}

TEST_F(HidEntries, TheDeviceVersionJoinsTheChipsOfItsType)
{
    // The 0xC6 camera's device version joins chips 0 and 2, while the 0xFC camera's uses chip 0
    // alone, as the expectations below show.
    const auto cameras = bed().add({{0xC6, "TWO"}, {0xFC, "ONE"}});
    const QString first = firmwareVersionToString(0x1203);
    const QString second = firmwareVersionToString(0x0105);
    for (const Camera &camera : cameras) {
        hid().setFirmwareVerConfig(camera.key, 0, 0x1203);
        hid().setFirmwareVerConfig(camera.key, 2, 0x0105);
        // A chip outside 0 to 6 only recomputes.
        hid().setFirmwareVerConfig(camera.key, 7, 0x0999);
    }
    // cameras[0] is the 0xC6 camera: its two chip versions are joined with "/".
    const auto two = *record(cameras[0].key).getFirmwareConfig();
    EXPECT_EQ(two.getVersion(2), second);
    EXPECT_EQ(two.getFirmwareVersion(), first + "/" + second);
    const auto one = *record(cameras[1].key).getFirmwareConfig();
    EXPECT_EQ(one.getVersion(2), second);
    // The chip 2 version is stored here too, but it is not part of this type's device version.
    EXPECT_EQ(one.getFirmwareVersion(), first);
}

TEST_F(HidEntries, AnUpgradeStartsOnlyForTheDeviceTheHelperTook)
{
    const Camera camera = bed().add(0xDD, "WIRELESS");
    QList<InitCall> calls;
    bool answer = true;
    // The hook stands in for the firmware-upgrade helper: it records each call and answers with
    // the current value of answer.
    deviceControlHooks().initHandleWithID = [&](const QString &key, bool force) {
        calls.append({key, force});
        return answer;
    };
    // Each start is recorded with the device key as argument 0 and a VXDeviceLocalInfo as argument
    // 1.
    QSignalSpy started(&hid(), &HidConfigManage::sigStartUpgradeFirmware);

    // Without firmware versions the start carries none.
    ASSERT_FALSE(record(camera.key).getFirmwareConfig());
    EXPECT_TRUE(hid().upgradeFirmware(camera.key));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.front().key, camera.key);
    // A device listed in the usual way is asked for by its own key, without force.
    EXPECT_FALSE(calls.front().force);
    ASSERT_EQ(started.size(), 1);
    auto info = started.takeFirst().at(1).value<VXDeviceLocalInfo>();
    EXPECT_EQ(info.sn, record(camera.key).getDeviceSn());
    EXPECT_TRUE(info.version.isEmpty());
    EXPECT_TRUE(info.displayVersion.isEmpty());

    // With them: the chips this type upgrades and its main version.
    FirmwareConfig firmware;
    // Chips 1 to 6 are all filled, yet the version sent leaves out chip 5: type 0xDD (221)
    // upgrades chips 1, 2, 3, 4 and 6, the same chips connection asks about.
    for (int chip : {1, 2, 3, 4, 5, 6})
        firmware.setVersion(chip, QStringLiteral("%1.0.0").arg(chip));
    firmware.setMajorVer("9.9.9");
    registry().updateDeviceFirmwareConfig(camera.key, firmware);
    EXPECT_TRUE(hid().upgradeFirmware(camera.key));
    ASSERT_EQ(started.size(), 1);
    info = started.takeFirst().at(1).value<VXDeviceLocalInfo>();
    EXPECT_EQ(info.version, "1.0.0/2.0.0/3.0.0/4.0.0/6.0.0");
    // The display version is the major version, not any chip's version.
    EXPECT_EQ(info.displayVersion, "9.9.9");

    // A helper that found nothing announces no start.
    answer = false;
    EXPECT_FALSE(hid().upgradeFirmware(camera.key));
    EXPECT_TRUE(started.isEmpty());

    // An unknown key asks nobody.
    calls.clear();
    // The lookup fails before the helper is reached, so no call is recorded.
    EXPECT_FALSE(hid().upgradeFirmware("252_12943_none"));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(started.isEmpty());

    // Without a helper nothing is found.
    deviceControlHooks().initHandleWithID = nullptr;
    EXPECT_FALSE(hid().upgradeFirmware(camera.key));
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(HidEntries, ADeviceInItsUpgradeFailedFormIsTakenInForceMode)
{
    bed().add(0xFC, "AAA");
    // A device registered directly, with type and product id 0x1760 and no plugged-in camera
    // behind it.
    VideoDeviceInfo failed;
    failed.setDeviceKey("failed-key");
    failed.setDeviceType(DeviceType(0x1760));
    failed.setProductId(0x1760);
    failed.setDeviceSn("SNF");
    registry().addVideoDevice(failed);

    QList<InitCall> calls;
    deviceControlHooks().initHandleWithID = [&](const QString &key, bool force) {
        calls.append({key, force});
        return true;
    };
    QSignalSpy started(&hid(), &HidConfigManage::sigStartUpgradeFirmware);
    EXPECT_TRUE(hid().upgradeFirmware("failed-key"));
    ASSERT_EQ(calls.size(), 1);
    // The helper gets an empty key and force mode, not the registry key.
    EXPECT_TRUE(calls.front().key.isEmpty());
    EXPECT_TRUE(calls.front().force);
    ASSERT_EQ(started.size(), 1);
    // The start still carries the registry key and that device's serial number.
    EXPECT_EQ(started.front().at(0).toString(), "failed-key");
    EXPECT_EQ(started.front().at(1).value<VXDeviceLocalInfo>().sn, "SNF");
}
