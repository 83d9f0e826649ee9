// Firmware checks of the HID configuration manager: the watch over
// unanswered version queries, the update decision and the newest server
// version, with hooks standing in for the firmware upgrade.

#include "HidConfigTestSupport.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/AppConfig.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace hid_test;
using namespace VXHidCmdHelper;

namespace {

// Upper bound for QTest::qWaitFor, which returns as soon as its condition holds.
constexpr int kWaitMs = 10000;
// Retry interval set through setVersionWatchIntervalForTest, so the three sends of a watched query
// complete quickly.
constexpr int kWatchMs = 80;
// A camera type with firmware updates and one without.
constexpr DeviceType kUpgradable = DeviceType(0xFC);
constexpr DeviceType kFixed = DeviceType(0x102);

// Replaces the firmware-upgrade helper's decision, server version and release-notes hooks with
// lookups in the fixture's maps, and records each question asked.
class HidFirmwareTest : public HidConfigTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the bed and the support table.
        HidConfigTest::SetUp();
        // The bed's fakes first: the singletons the manager reaches must not
        // outlive them.
        bed();
        // The support table decides which types count as upgradable, and checkIsNeedUpdated skips
        // every other type.
        SupportDeviceConfig::initSupportDeviceConfig();
        DeviceControlHooks &hooks = deviceControlHooks();
        // Each question is recorded as "type version displayVersion sn"; a type missing from
        // needUpgrade answers false, the QHash::value default.
        hooks.isNeedUpgrade = [this](DeviceType type, const VXDeviceLocalInfo &local) {
            upgradeAsks.append(QStringLiteral("%1 %2 %3 %4")
                                   .arg(int(type))
                                   .arg(local.version, local.displayVersion, local.sn));
            return needUpgrade.value(type);
        };
        // A type without an entry yields an empty version, which reads as "the server has not
        // answered".
        hooks.getRemoteVersion = [this](DeviceType type) { return remoteVersions.value(type); };
        // Counts the note lookups so the tests can tell how often the manager asked.
        hooks.getRemoteInfo = [this](DeviceType type) {
            ++notesAsks;
            return remoteNotes.value(type);
        };
    }

    static FirmwareConfig firmware(const QString &version, const QString &majorVer)
    {
        FirmwareConfig config;
        config.setFirmwareVersion(version);
        config.setMajorVer(majorVer);
        return config;
    }
    // Needs a registered key; used to read back the flags and versions the manager stored.
    static VideoDeviceInfo stored(const QString &key) { return registry().getVideoDeviceByKey(key).value(); }

    QStringList upgradeAsks;
    QHash<DeviceType, bool> needUpgrade;
    QHash<DeviceType, QString> remoteVersions;
    QHash<DeviceType, QMap<QString, QString>> remoteNotes;
    int notesAsks = 0;
};

} // namespace

TEST_F(HidFirmwareTest, AnUnansweredWatchedVersionQueryIsSentThreeTimesAndThenGivenUp)
{
    hid().setVersionWatchIntervalForTest(kWatchMs);
    const auto cameras = bed().add({{0xC6, "WATCHED"}, {0x102, "OTHER"}});
    const Camera &watched = cameras[0];
    const Camera &other = cameras[1];
    // Pending queries are keyed as "<device key>#<chip>".
    const QString entry = watched.key + "#2";

    // Chip 2 with a retry count of 0; type 0xC6 watches this chip.
    hid().sendGetFirmwareVerByType(watched.key, 2, 0);
    // Waits for the final warning, the only warning line that contains "deviceKey: " plus the
    // entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(QtWarningMsg, "deviceKey: " + entry) > 0; }, kWaitMs));

    // Three identical sends: the first one and two retries, matching the two retry lines.
    EXPECT_EQ(bed().commands(watched), QStringList(3, command(CMD_GET_VER_VAL, {}, 2)));
    EXPECT_EQ(log.count(QtInfoMsg, "firmware version query timeout, retry deviceKey: " + entry), 2);
    EXPECT_EQ(log.count(QtWarningMsg, "firmware version query timeout after retries deviceKey: " + entry), 1);
    // Once it gives up, the manager drops the entry.
    EXPECT_FALSE(hid().pendingVerQueries().contains(entry));

    // Orders a type does not watch are sent once and left alone.
    bed().clear(watched);
    // Chip 3 is not watched on this type, and the other camera's type watches no chip, so neither
    // query enters the pending map.
    hid().sendGetFirmwareVerByType(watched.key, 3, 0);
    hid().sendGetFirmwareVerByType(other.key, 1, 0);
    EXPECT_TRUE(hid().pendingVerQueries().isEmpty());
    // Waits three intervals so that any retry would have fired by now.
    QTest::qWait(kWatchMs * 3);
    EXPECT_EQ(bed().commands(watched), QStringList{command(CMD_GET_VER_VAL, {}, 3)});
    EXPECT_EQ(bed().commands(other), QStringList{command(CMD_GET_VER_VAL, {}, 1)});
}

TEST_F(HidFirmwareTest, TheUpgradeDecisionIsAskedWithTheLocalVersionsAndStoredOnlyForListedUsbDevices)
{
    const auto cameras = bed().add({{quint16(kUpgradable), "UP"}, {quint16(kFixed), "FIXED"}});
    const Camera &up = cameras[0];
    registry().updateDeviceFirmwareConfig(up.key, firmware("1.2.3", "1.2"));
    // The two resets make sure only the decisions below are counted.
    upgradeAsks.clear();
    log.clear();

    needUpgrade[kUpgradable] = true;
    hid().checkIsNeedUpdated(up.key);
    // The question carries the type, the full version 1.2.3, the major version 1.2 and the
    // device's serial number.
    EXPECT_EQ(upgradeAsks, QStringList{QStringLiteral("%1 1.2.3 1.2 %2").arg(int(kUpgradable)).arg(stored(up.key).getDeviceSn())});
    EXPECT_TRUE(stored(up.key).getIsNeedUpdateFireware());
    // The switch is read once for each decision and logged.
    EXPECT_EQ(log.count(QtInfoMsg, " isAllowUpdateAlways: false"), 1);
    needUpgrade[kUpgradable] = false;
    // A "no" answer clears the flag again, so the flag follows the latest decision.
    hid().checkIsNeedUpdated(up.key);
    EXPECT_FALSE(stored(up.key).getIsNeedUpdateFireware());

    // A type without firmware updates is skipped before the switch is read.
    upgradeAsks.clear();
    log.clear();
    // This overload takes the type, firmware and serial number directly instead of reading them
    // from the registry.
    hid().checkIsNeedUpdated(cameras[1].key, kFixed, firmware("1.0.0", ""), "S");
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("checkIsNeedUpdated skip, deviceType: %1").arg(int(kFixed))), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "isAllowUpdateAlways"), 0);
    EXPECT_TRUE(upgradeAsks.isEmpty());

    // A registered device the USB list does not hold: decided, not stored.
    VideoDeviceInfo absent;
    absent.setDeviceKey("NOT_LISTED");
    absent.setDeviceType(kUpgradable);
    absent.setConnectedType(ConnectedType::USB_CONNECTED);
    registry().addVideoDevice(absent);
    registry().updateDeviceFirmwareConfig("NOT_LISTED", firmware("0.9", ""));
    needUpgrade[kUpgradable] = true;
    hid().checkIsNeedUpdated("NOT_LISTED");
    EXPECT_EQ(upgradeAsks.size(), 1);
    EXPECT_FALSE(stored("NOT_LISTED").getIsNeedUpdateFireware());
    // The decision is still asked once, but the flag is not written and a warning says so.
    EXPECT_EQ(log.count(QtWarningMsg, "usb list miss, upgrade flag NOT applied | deviceKey: NOT_LISTED"), 1);

    // Unknown devices are not decided.
    hid().checkIsNeedUpdated("NOBODY");
    // An unregistered key is never asked about.
    EXPECT_EQ(upgradeAsks.size(), 1);
}

TEST_F(HidFirmwareTest, TheAlwaysUpdateSwitchFlagsEveryUpgradableDeviceWithoutAsking)
{
    // Writes an app config with isUpdateRoot set and reloads it, which turns on the always-update
    // switch.
    ASSERT_TRUE(FileStoreManager::writeJsonDocumentToFile(
        FileStoreManager::getConfigPath() + "appConfig.json",
        QJsonDocument(QJsonObject{{"ReleaseMode", false}, {"isUpdateRoot", true}})));
    AppConfig::reloadForTests();
    ASSERT_TRUE(AppConfig::getInstance()->isUpdateRoot());
    const auto cameras = bed().add({{quint16(kUpgradable), "UP"}, {quint16(kFixed), "FIXED"}});
    upgradeAsks.clear();
    log.clear();

    // The upgradable camera is flagged with an empty FirmwareConfig and no question asked.
    hid().checkIsNeedUpdated(cameras[0].key, kUpgradable, FirmwareConfig(), "S");
    hid().checkIsNeedUpdated(cameras[1].key, kFixed, FirmwareConfig(), "S");
    EXPECT_TRUE(stored(cameras[0].key).getIsNeedUpdateFireware());
    EXPECT_FALSE(stored(cameras[1].key).getIsNeedUpdateFireware());
    EXPECT_TRUE(upgradeAsks.isEmpty());
    // Only one switch line is logged, because the fixed type is skipped before the switch is read.
    EXPECT_EQ(log.count(QtInfoMsg, " isAllowUpdateAlways: true"), 1);
}

TEST_F(HidFirmwareTest, TheNewestVersionIsEmptyUntilTheServerAnswersAndThenComesWithTheReleaseNotes)
{
    const auto cameras = bed().add({{quint16(kUpgradable), "UP"}, {quint16(kFixed), "FIXED"}});
    const Camera &up = cameras[0];
    const Camera &other = cameras[1];
    registry().updateDeviceFirmwareConfig(up.key, firmware("1.2.3", "1.2"));
    upgradeAsks.clear();

    // No server version is known yet, so the newest-version slot stays empty while the device
    // version is kept.
    hid().checkNewestFirmware(up.key, kUpgradable, firmware("1.2.3", "1.2"));
    EXPECT_EQ(stored(up.key).getFirmwareConfig()->getVersion(FirmwareConfig::kNewestVersionIndex), QString());
    EXPECT_EQ(stored(up.key).getFirmwareConfig()->getFirmwareVersion(), "1.2.3");

    // Both types get a server version, but only the upgradable one gets notes and a "yes" answer.
    remoteVersions[kUpgradable] = "2.0.0";
    remoteVersions[kFixed] = "9.9.9";
    const QMap<QString, QString> notes{{"en", "Sharper focus"}, {"zh", "对焦更清晰"}};
    remoteNotes[kUpgradable] = notes;
    needUpgrade[kUpgradable] = true;
    notesAsks = 0;
    // News for one type looks its notes up once, stores the newest version and the notes in that
    // type's devices, and asks the decision again.
    hid().onRemoteInfoUpdated(kUpgradable);
    EXPECT_EQ(notesAsks, 1);
    EXPECT_EQ(stored(up.key).getFirmwareConfig()->getVersion(FirmwareConfig::kNewestVersionIndex), "2.0.0");
    EXPECT_EQ(stored(up.key).getReleaseNotes(), notes);
    EXPECT_TRUE(stored(up.key).getIsNeedUpdateFireware());
    EXPECT_EQ(upgradeAsks.size(), 1);
    // Devices of other types are not touched.
    EXPECT_NE(stored(other.key).getFirmwareConfig().value_or(FirmwareConfig()).getVersion(
                  FirmwareConfig::kNewestVersionIndex),
              "9.9.9");
    EXPECT_TRUE(stored(other.key).getReleaseNotes().isEmpty());

    // A type without devices only looks its notes up.
    hid().onRemoteInfoUpdated(DeviceType(0x7777));
    // The lookup still happens for a type with no devices, but no decision is asked.
    EXPECT_EQ(notesAsks, 2);
    EXPECT_EQ(upgradeAsks.size(), 1);

    // News for every type reaches every registered device.
    hid().onJsonInfoUpdated();
    // The fixed camera now gets its newest version of 9.9.9.
    EXPECT_EQ(stored(other.key).getFirmwareConfig()->getVersion(FirmwareConfig::kNewestVersionIndex), "9.9.9");
    // Only one more question is asked, since a type without updates is skipped before the
    // question.
    EXPECT_EQ(upgradeAsks.size(), 2);
}
