// The power-on position on the simulated PTZ camera and the emulated
// wireless network camera: which devices offer it, setting and clearing it
// on the device and locally, and the device's own reports.

#include "PositionTestSupport.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/AppConfig.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <functional>
#include <optional>
#include <vector>

using namespace position_test;
using namespace VXHidCmdHelper;

namespace {

// Key of the extra device that SetUp registers. In IsOfferedByModelConnectionAndFirmwareVersion it
// is supported while the network camera holds version "1.0", so the firmware check does not apply
// to this USB connection.
const QString kUsbWirelessKey = QStringLiteral("WIRELESS_ON_USB");

// Each test starts with the PTZ camera controlled, the presets reset, and a wireless model added
// over USB. The log is cleared last, so later counts see only the test's own output.
class PowerOnPosition : public PositionTest
{
protected:
    void SetUp() override
    {
        PositionTest::SetUp();
        // A wireless model plugged in by cable.
        registry().addVideoDevice(record(kUsbWirelessKey, "Wireless Camera", DeviceType(0xDD), 0,
                                         ConnectedType::USB_CONNECTED));
        // The events queued by the add are delivered before the log is cleared, so their messages
        // cannot leak into the test's counts.
        drainEvents();
        log.clear();
    }

    // The firmware version the network camera reported; none for nullopt.
    void setVersion(const std::optional<QString> &version)
    {
        // A disengaged optional removes the firmware record entirely (the "no firmware record"
        // row). An engaged one with an empty string stores a record with an empty major version
        // (the "an empty version" row).
        std::optional<FirmwareConfig> config;
        if (version) {
            config.emplace();
            config->setMajorVer(*version);
        }
        // Only the network camera's record changes. Rows keyed to other devices ignore it, but it
        // still replaces the previous row's record.
        registry().updateDeviceFirmwareConfig(kVerifiedKey, config);
    }

    // A stored thumbnail, as a set with its screenshot leaves it.
    QString storeThumbnail(const QString &key)
    {
        // The file is written before its path is recorded, so hasPowerOnPos and the file-existence
        // checks both see a complete stored thumbnail.
        const QString path = powerOnShot(key);
        writeJpeg(path);
        registry().updateDevicePowerOnPosScreenshotPath(key, path);
        return path;
    }

    // The HID text expected for the power-on mode write. The tests send 1 when setting and 0 when
    // clearing.
    QString powerOnModeCommand(int mode) { return hid_test::command(CMD_SET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL, {mode}); }
};

TEST_F(PowerOnPosition, IsOfferedByModelConnectionAndFirmwareVersion)
{
    struct Row
    {
        const char *name;
        QString key;
        std::optional<QString> version; // of the network camera
        bool supported;
    };
    const Row rows[] = {
        {"a model without motors", kIdleKey, "9.9.9", false},
        {"the PTZ camera over USB", usb.key, std::nullopt, true},
        {"a wireless model over USB", kUsbWirelessKey, "1.0", true},
        {"wireless over the network, 2.0.7", kVerifiedKey, "2.0.7", true},
        {"2.0.6", kVerifiedKey, "2.0.6", false},
        {"2.0.7.1", kVerifiedKey, "2.0.7.1", true},
        {"2.1", kVerifiedKey, "2.1", true},
        {"2.0", kVerifiedKey, "2.0", false},
        {"2.0.10", kVerifiedKey, "2.0.10", true},
        {"an empty version", kVerifiedKey, "", false},
        {"no firmware record", kVerifiedKey, std::nullopt, false},
        {"an unknown device", "NO_SUCH_DEVICE", std::nullopt, false},
    };
    // The forced switch must be off here; otherwise every version row would pass, as
    // ForcedPowerOnPosition shows.
    ASSERT_FALSE(AppConfig::getInstance()->isForceOpenPowerOnPos());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // setVersion runs on every row, so a row with nullopt also wipes the record left by the
        // row before it.
        setVersion(row.version);
        EXPECT_EQ(power().supportsPowerOnPos(row.key), row.supported);
    }
}

// The developer switch of the application configuration file.
class ForcedPowerOnPosition : public PowerOnPosition
{
protected:
    void beforeNetwork() override
    {
        // The config file is written and reloaded before the base class runs, so the switch is
        // already in effect when the camera and network come up.
        const QJsonObject config{{"ReleaseMode", false}, {"isForceOpenPowerOnPos", true}};
        ASSERT_TRUE(FileStoreManager::writeJsonDocumentToFile(FileStoreManager::getConfigPath() + "appConfig.json",
                                                              QJsonDocument(config)));
        AppConfig::reloadForTests();
        PowerOnPosition::beforeNetwork();
    }
    // The released product's switches again for the tests after this one.
    void TearDown() override
    {
        // Removing the file and reloading restores the default switches.
        // IsOfferedByModelConnectionAndFirmwareVersion asserts that the force flag is off.
        QFile::remove(FileStoreManager::getConfigPath() + "appConfig.json");
        AppConfig::reloadForTests();
        PowerOnPosition::TearDown();
    }
};

TEST_F(ForcedPowerOnPosition, SkipsTheVersionCheckButNotTheModelCheck)
{
    ASSERT_TRUE(AppConfig::getInstance()->isForceOpenPowerOnPos());
    // An empty version and 2.0.1 both fail without the switch, and both pass with it.
    setVersion(QString());
    EXPECT_TRUE(power().supportsPowerOnPos(kVerifiedKey));
    setVersion(QString("2.0.1"));
    EXPECT_TRUE(power().supportsPowerOnPos(kVerifiedKey));
    // The model check still applies: a device without motors stays unsupported.
    EXPECT_FALSE(power().supportsPowerOnPos(kIdleKey));
}

TEST_F(PowerOnPosition, SettingSendsModeOneAndStoresThePathOnlyWhenTheThumbnailArrives)
{
    QSignalSpy changed(&power(), &PowerOnPosManage::sigPowerOnPosChanged);
    // Setting sends mode 1 and requests a screenshot. hasPowerOnPos stays false until a successful
    // shot arrives.
    power().setPowerOnPos(usb.key);
    EXPECT_EQ(usbCommands(), QStringList({powerOnModeCommand(1)}));
    EXPECT_EQ(log.count(QtInfoMsg, request(usb.index, power().folder(), PowerOnPosManage::screenshotFileName(usb.key))),
              1);
    EXPECT_FALSE(power().hasPowerOnPos(usb.key));

    // A failed shot, and a shot of a device that asked for none, change
    // nothing; the camera keeps waiting.
    answerShot(usb.index, powerOnShot(usb.key), false);
    // The network camera never asked for a shot, so its answer is ignored even though it succeeds.
    answerShot(verified->index, powerOnShot(kVerifiedKey));
    EXPECT_FALSE(power().hasPowerOnPos(usb.key));
    EXPECT_FALSE(power().hasPowerOnPos(kVerifiedKey));
    EXPECT_EQ(changed.count(), 0);

    // The successful answer stores the path, emits the change once with the key, and removes the
    // camera from the waiting list.
    answerShot(usb.index, powerOnShot(usb.key));
    EXPECT_EQ(power().getPowerOnPosScreenshotPath(usb.key), powerOnShot(usb.key));
    EXPECT_TRUE(power().hasPowerOnPos(usb.key));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString(), usb.key);
    EXPECT_TRUE(power().waitingDevices().isEmpty());

    // The network camera gets the mode over its link.
    power().setPowerOnPos(kVerifiedKey);
    EXPECT_EQ(sent(), QStringList({R"(3/1/25 {"default_position_mode":1})"}));

    // Clearing tells the camera and drops the thumbnail.
    changed.clear();
    // Clearing sends mode 0, deletes the stored thumbnail, logs the removal and emits the change
    // once.
    power().clearPowerOnPos(usb.key);
    EXPECT_EQ(usbCommands(), QStringList({powerOnModeCommand(0)}));
    EXPECT_FALSE(QFile::exists(powerOnShot(usb.key)));
    EXPECT_EQ(log.count(QtInfoMsg, "[PowerOnPosManage] Removed screenshot: " + powerOnShot(usb.key)), 1);
    EXPECT_FALSE(power().hasPowerOnPos(usb.key));
    EXPECT_EQ(changed.count(), 1);

    // An unknown key only logs a warning for each call; no command goes out.
    power().setPowerOnPos("NO_SUCH_DEVICE");
    power().clearPowerOnPos("NO_SUCH_DEVICE");
    EXPECT_EQ(log.count(QtWarningMsg, "[PowerOnPosManage] setPowerOnPos: device not found: NO_SUCH_DEVICE"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[PowerOnPosManage] clearPowerOnPos: device not found: NO_SUCH_DEVICE"), 1);
    EXPECT_TRUE(usbCommands().isEmpty());
}

TEST_F(PowerOnPosition, ReportsAndFactoryResetsClearOnlyLocallyAndOnlyWhenTheySaySo)
{
    QSignalSpy changed(&power(), &PowerOnPosManage::sigPowerOnPosChanged);
    struct Row
    {
        const char *name;
        bool stored;
        std::function<void()> event;
        bool cleared;
        int announced;
    };
    // In each row, "stored" means a thumbnail exists before the event. "cleared" means the event
    // must drop it, and "announced" is the number of change signals expected.
    DeviceControlManage &c = ctl();
    const QString key = usb.key;
    const std::vector<Row> rows{
        {"the camera reports mode 1", true, [&] { c.setPowerOnDefaultPosModeConfig(key, DefaultPosMode::Current); },
         false, 0},
        {"the camera reports mode 0", true, [&] { c.setPowerOnDefaultPosModeConfig(key, DefaultPosMode::Cleared); },
         true, 1},
        {"mode 0 with nothing stored", false, [&] { c.setPowerOnDefaultPosModeConfig(key, DefaultPosMode::Cleared); },
         false, 0},
        {"a factory reset that worked", true, [&] { emit c.sigResetFactoryResult(key, true, true); }, true, 1},
        {"a factory reset that failed", true, [&] { emit c.sigResetFactoryResult(key, false, false); }, false, 0},
        {"a local clear with nothing stored", false, [&] { power().clearPowerOnPosLocal(key); }, false, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The path is reset before each row, so one row's thumbnail cannot leak into the next.
        registry().updateDevicePowerOnPosScreenshotPath(key, QString());
        const QString path = row.stored ? storeThumbnail(key) : QString();
        changed.clear();
        // Events from storing are drained after the spy is cleared, so the count reflects only the
        // row's event.
        drainEvents();

        row.event();
        drainEvents();
        EXPECT_EQ(power().hasPowerOnPos(key), row.stored && !row.cleared);
        if (row.stored) {
            EXPECT_EQ(QFile::exists(path), !row.cleared);
        }
        EXPECT_EQ(changed.count(), row.announced);
        // Every row acts locally: mode reports, factory-reset results and local clears send
        // nothing back to the camera.
        EXPECT_TRUE(usbCommands().isEmpty()) << "nothing goes to the camera";
    }
}

TEST_F(PowerOnPosition, AClearWhoseStoredPathLeftItsFolderRemovesNoFile)
{
    // This path lies in the config folder, outside the power-on folder.
    const QString outside = FileStoreManager::getConfigPath() + "deviceList.jpeg";
    writeJpeg(outside);
    registry().updateDevicePowerOnPosScreenshotPath(usb.key, outside);
    QSignalSpy changed(&power(), &PowerOnPosManage::sigPowerOnPosChanged);

    // The local clear refuses to delete a file outside its folder and logs a warning. It still
    // forgets the path and emits the change once.
    power().clearPowerOnPosLocal(usb.key);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(log.count(QtWarningMsg, "is not removed: " + outside), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[PowerOnPosManage] Removed screenshot:"), 0);
    EXPECT_FALSE(power().hasPowerOnPos(usb.key));
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
