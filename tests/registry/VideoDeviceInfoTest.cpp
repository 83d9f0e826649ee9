/*
 * Exercises the device record and its parts through their public methods: the saved JSON form
 * written by toJson and read back by fromJson, the page form from toUiJson, the preset list
 * operations, and the JSON forms of presets, firmware versions and SD card space. Most tests are
 * tables of rows run in a loop under SCOPED_TRACE, each row on a fresh object, so a failure names
 * the input that caused it. The fixture loads the supported-device configuration before each test
 * and removes any language hook afterwards, so no row sees state from an earlier one.
 */
#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/VideoDeviceInfo.h"

#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A text that is not a JSON object is reported as a test failure, but an empty object is still
// returned so the row runs on.
QJsonObject parse(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

// Sorting makes the comparison with a sorted expected list independent of the order the keys come
// back in.
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Only the key and yaw are set and every other field keeps its default, so the result also serves
// as an untouched baseline, as in the comparison at the end of the first-match test.
PresetPosConfig motorPreset(const QString &key, float yaw)
{
    PresetPosConfig preset;
    preset.presetPosKey = key;
    preset.yawPos = yaw;
    return preset;
}

class VideoDeviceInfoTest : public ::testing::Test
{
protected:
    // Runs before every test in this fixture; the tests that do not use the fixture skip it.
    void SetUp() override { SupportDeviceConfig::initSupportDeviceConfig(); }
    // The release-notes test installs a language hook; clearing it here keeps that hook from
    // reaching any later test.
    void TearDown() override { deviceRegistryHooks().currentLanguage = nullptr; }
};

// A record with every field set away from its default.
VideoDeviceInfo fullRecord()
{
    // Every optional part is set, even to a default value, so each one is present and each one
    // shows whether it survives a save and load.
    VideoDeviceInfo device;
    device.setDeviceIndex(3);
    device.setDeviceSn(QStringLiteral("SN-1"));
    device.setPackageSn(QStringLiteral("PKG-1"));
    device.setDeviceKey(QStringLiteral("239_13455_SN-1"));
    device.setDeviceType(static_cast<DeviceType>(0xEF));
    device.setDeviceName(QStringLiteral("W310 Light"));
    device.setCustomDeviceName(QStringLiteral("Desk"));
    device.setSupportRename(true);
    device.setProductId(0xEF);
    device.setRealProductId(0x1760);
    device.setMacAddress(QStringLiteral("AA:BB"));
    device.setDeviceVersion(QStringLiteral("1.2.3"));
    device.setFirmwareConfig(FirmwareConfig());
    device.setIsNeedUpdateFireware(true);
    device.setReleaseNotes({{QStringLiteral("en"), QStringLiteral("fixes")}});
    device.setDeviceImgUrl(QStringLiteral("qrc:res2/data/image/picture/device/W310_Light.png"));
    device.setProductName(QStringLiteral("W310 Light USB"));
    device.setBatteryLevel(80);
    device.setIsCharging(true);
    device.setIsUsbInserted(true);
    device.setIsSaved(true);
    device.setConnectedType(ConnectedType::WIFI_CONNECTED);
    device.setConnectedSta(ConnectedSta::Connected);
    device.setIsInConfigWireless(true);
    WirelessNetworkInfo wifi;
    wifi.setSsid(QStringLiteral("home"));
    device.setConnWifiInfo(wifi);
    // A motor preset with a roll angle, zoom and icon, so the optional roll survives the round
    // trip.
    PresetPosConfig roll = motorPreset(QStringLiteral("p1"), 12.5f);
    roll.rollPos = -3.0f;
    roll.zoomValue = 150;
    roll.icon = QStringLiteral("/shots/p1.jpeg");
    // A virtual preset with no roll, which must come back still without one.
    PresetPosConfig virtualPreset;
    virtualPreset.presetPosKey = QStringLiteral("p2");
    virtualPreset.isVirtualPreset = true;
    virtualPreset.softZoom = 2.0f;
    virtualPreset.ptzX = 0.25f;
    virtualPreset.ptzW = 0.5f;
    virtualPreset.resolutionWidth = 1920;
    virtualPreset.resolutionHeight = 1080;
    virtualPreset.fps = 60.0f;
    virtualPreset.hardwareZoom = 7;
    device.setPresetPosConfig({roll, virtualPreset});
    device.setPowerOnPosScreenshotPath(QStringLiteral("/shots/power.jpeg"));
    device.setCurrentFilter(FilterKey::Cold);
    device.setGradingFilter(4);
    DeviceCtrlConfig config;
    config.devicePlacementOrientation = 2;
    config.isReversePTZ = true;
    config.isHdrOpen = true;
    config.focusMode = FocusMode::UserArea;
    device.setDeviceCtrlConfig(config);
    // The first two values are the total and used space, as the space table below shows.
    device.setSdCardInfo(SDCardInfo{100, 50, true, false});
    device.setSdCardRecordInfo(SDCardRecordInfo());
    device.setDeviceMicInfo(DeviceMicInfo());
    return device;
}

} // namespace

// Checks the defaults the reader falls back to when a field is missing or has the wrong type.
TEST_F(VideoDeviceInfoTest, DefaultRecord)
{
    const VideoDeviceInfo device;
    EXPECT_EQ(device.getDeviceType(), static_cast<DeviceType>(0xFFFF));
    EXPECT_EQ(device.getCurrentFilter(), FilterKey::Invalid);
    EXPECT_EQ(device.getConnectedType(), ConnectedType::NOT_CONNECTED);
    EXPECT_EQ(device.getConnectedSta(), ConnectedSta::Init);
    EXPECT_TRUE(device.getPresetPosConfig().isEmpty());
    // Each optional part tests false until it has been set.
    EXPECT_FALSE(device.getFirmwareConfig() || device.getConnWifiInfo() || device.getDeviceCtrlConfig()
                 || device.getSdCardInfo() || device.getSdCardRecordInfo() || device.getDeviceMicInfo());
    // The default path is null, not just empty; the reader keeps that difference.
    EXPECT_TRUE(device.getPowerOnPosScreenshotPath().isNull());
}

TEST_F(VideoDeviceInfoTest, SavedFormKeepsExactlyThePersistedFields)
{
    const VideoDeviceInfo original = fullRecord();
    // Written from the full record, so every field that can be saved appears.
    const QJsonObject saved = original.toJson();

    VideoDeviceInfo loaded;
    // Read into a default record, so anything the reader skips keeps its default.
    loaded.fromJson(saved);

    // Everything written comes back, except the package serial number.
    QJsonObject expected = saved;
    // The package serial number is written but never read, so on reload it comes back as an empty
    // string.
    expected[QLatin1String("packageSn")] = QString();
    // Of the control settings only the two the user makes on this computer.
    expected[QLatin1String("deviceCtrlConfig")] = [] {
        DeviceCtrlConfig config;
        config.devicePlacementOrientation = 2;
        config.isReversePTZ = true;
        return config.toJson();
    }();
    EXPECT_EQ(loaded.toJson(), expected);

    // Live state, firmware and Wi-Fi start afresh.
    EXPECT_EQ(loaded.getConnectedType(), ConnectedType::WIFI_CONNECTED);
    // The connection state is not in the saved keys, so it starts again at Init even though the
    // record was Connected.
    EXPECT_EQ(loaded.getConnectedSta(), ConnectedSta::Init);
    EXPECT_EQ(loaded.getDeviceIndex(), 0);
    EXPECT_EQ(loaded.getBatteryLevel(), 0);
    EXPECT_FALSE(loaded.getIsUsbInserted());
    EXPECT_FALSE(loaded.getIsSaved());
    EXPECT_FALSE(loaded.getIsInConfigWireless());
    EXPECT_TRUE(loaded.getMacAddress().isEmpty());
    EXPECT_FALSE(loaded.getFirmwareConfig());
    EXPECT_FALSE(loaded.getConnWifiInfo());
    EXPECT_FALSE(loaded.getSdCardInfo());
    EXPECT_TRUE(loaded.getReleaseNotes().isEmpty());
    EXPECT_EQ(loaded.getCurrentFilter(), FilterKey::Invalid);
    ASSERT_EQ(loaded.getPresetPosConfig().size(), 2);
    // The first preset's roll survives as a set optional; the virtual preset had none and still
    // has none.
    EXPECT_EQ(loaded.getPresetPosConfig()[0].rollPos, std::optional<float>(-3.0f));
    EXPECT_FALSE(loaded.getPresetPosConfig()[1].rollPos);
    EXPECT_FALSE(loaded.getDeviceCtrlConfig()->isHdrOpen);
    EXPECT_FALSE(loaded.getDeviceCtrlConfig()->focusMode);
}

// Each value is read only if its JSON type matches exactly and, for the device type, only if it is
// a known type; otherwise the default or the earlier value stays.
TEST_F(VideoDeviceInfoTest, ReaderTakesOnlyKnownTypesAndValues)
{
    struct Row
    {
        const char *json;
        std::function<void(const VideoDeviceInfo &)> check;
    };
    // Compares as int so the expected values can be written as plain hex numbers.
    const auto type = [](const VideoDeviceInfo &d) { return static_cast<int>(d.getDeviceType()); };
    const Row rows[] = {
        {R"({"deviceType": 239})", [&](auto &d) { EXPECT_EQ(type(d), 0xEF); }},
        {R"({"deviceType": 65535})", [&](auto &d) { EXPECT_EQ(type(d), 0xFFFF); }},
        {R"({"deviceType": 4660})", [&](auto &d) { EXPECT_EQ(type(d), 0xFFFF); }},
        {R"({"deviceType": 4295033071})", [&](auto &d) { EXPECT_EQ(type(d), 0xFFFF); }},
        {R"({"deviceType": "239"})", [&](auto &d) { EXPECT_EQ(type(d), 0xFFFF); }},
        {R"({"productId": 70000, "realProductId": 5984})",
         [](auto &d) {
             // The product id is kept in 16 bits: 70000 is stored as 70000 - 65536 = 4464, while
             // 5984 fits and stays 0x1760.
             EXPECT_EQ(d.getProductId(), 70000 - 65536);
             EXPECT_EQ(d.getRealProductId(), 0x1760);
         }},
        {R"({"connectedType": 2})",
         [](auto &d) {
             // The row sets only the connection type, yet the state still goes from Connected back
             // to Init, so reading resets the state.
             EXPECT_EQ(d.getConnectedType(), ConnectedType::WIFI_CONNECTED);
             EXPECT_EQ(d.getConnectedSta(), ConnectedSta::Init);
         }},
        {R"({"connectedType": 257})",
         [](auto &d) { EXPECT_EQ(d.getConnectedType(), ConnectedType::USB_CONNECTED); }},
        {R"({"connectedType": "2", "deviceSn": 5, "deviceName": null, "batteryLevel": "9"})",
         [](auto &d) {
             // A string for a number, a number for a string, and null all leave the defaults.
             EXPECT_EQ(d.getConnectedType(), ConnectedType::NOT_CONNECTED);
             EXPECT_TRUE(d.getDeviceSn().isEmpty());
             EXPECT_TRUE(d.getDeviceName().isEmpty());
             EXPECT_EQ(d.getBatteryLevel(), 0);
         }},
        {R"({"batteryLevel": 55, "gradingFilter": 3, "isNeedUpdateFireware": true})",
         [](auto &d) {
             EXPECT_EQ(d.getBatteryLevel(), 55);
             EXPECT_EQ(d.getGradingFilter(), 3);
             // Each value has its expected type, so it is taken as it stands.
             EXPECT_TRUE(d.getIsNeedUpdateFireware());
         }},
        {R"({"isNeedUpdateFireware": 1, "gradingFilter": true, "deviceCtrlConfig": [1]})",
         [](auto &d) {
             // A bool must be a JSON bool, so 1 is not true; a bool in place of a number leaves 0;
             // an array in place of the config object leaves it unset.
             EXPECT_FALSE(d.getIsNeedUpdateFireware());
             EXPECT_EQ(d.getGradingFilter(), 0);
             // An empty object creates the config with every setting at its default.
             EXPECT_FALSE(d.getDeviceCtrlConfig());
         }},
        {R"({"deviceCtrlConfig": {}})", [](auto &d) { EXPECT_TRUE(d.getDeviceCtrlConfig()); }},
        {R"({"connWifiInfo": {"ssid": "x"}, "firmwareConfig": {"firmwareVersion": "9.9"},
             "packageSn": "P", "macAddress": "AA", "isUsbInserted": true, "connectedSta": 1})",
         [](auto &d) {
             // These fields are skipped on reading even when present: live link state, firmware,
             // Wi-Fi, MAC and package serial number.
             EXPECT_FALSE(d.getConnWifiInfo());
             EXPECT_FALSE(d.getFirmwareConfig());
             EXPECT_TRUE(d.getPackageSn().isEmpty());
             EXPECT_TRUE(d.getMacAddress().isEmpty());
             EXPECT_FALSE(d.getIsUsbInserted());
             EXPECT_EQ(d.getConnectedSta(), ConnectedSta::Init);
         }},
        {R"({"powerOnPosScreenshotPath": "", "customDeviceName": "Cam"})",
         [](auto &d) {
             // An empty JSON string is stored as empty but not null, unlike the null default.
             EXPECT_TRUE(d.getPowerOnPosScreenshotPath().isEmpty());
             EXPECT_FALSE(d.getPowerOnPosScreenshotPath().isNull());
             EXPECT_EQ(d.getCustomDeviceName(), QStringLiteral("Cam"));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        VideoDeviceInfo device;
        // Starting from Connected shows that reading resets the state to Init.
        device.setConnectedSta(ConnectedSta::Connected);
        device.fromJson(parse(row.json));
        row.check(device);
    }
}

// Any array replaces the whole list, even an empty one; a missing key, null or an object leaves
// the earlier presets untouched.
TEST_F(VideoDeviceInfoTest, ReaderReplacesPresetsOnlyWithAnArray)
{
    struct Row
    {
        const char *json;
        QStringList keys;
        bool logged;
    };
    // The last row shows that an element that is not an object still adds a default preset, whose
    // key is a null string.
    const Row rows[] = {
        {R"({})", {QStringLiteral("a"), QStringLiteral("b")}, false},
        {R"({"presetPosConfig": {"presetPosKey": "c"}})", {QStringLiteral("a"), QStringLiteral("b")}, false},
        {R"({"presetPosConfig": null})", {QStringLiteral("a"), QStringLiteral("b")}, false},
        {R"({"presetPosConfig": []})", {}, true},
        {R"({"presetPosConfig": [{"presetPosKey": "c"}, 5]})", {QStringLiteral("c"), QString()}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        VideoDeviceInfo device;
        // Two presets held before the read, so a row that keeps them can be told apart from one
        // that clears them.
        device.addPresetPos(motorPreset(QStringLiteral("a"), 1));
        device.addPresetPos(motorPreset(QStringLiteral("b"), 2));
        // Captures the log for this row only; the clearing message is written once, and only when
        // an array replaces the list.
        tavro::test::LogCapture log;
        device.fromJson(parse(row.json));
        QStringList keys;
        for (const PresetPosConfig &preset : device.getPresetPosConfig())
            keys.append(preset.presetPosKey);
        EXPECT_EQ(keys, row.keys);
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("clear before read json file")), row.logged ? 1 : 0);
    }
}

// The fourteen keys are written even for a default record; the config and the screenshot path are
// written only once they are set.
TEST_F(VideoDeviceInfoTest, SavedFormKeys)
{
    const QStringList always = {
        QStringLiteral("connectedType"), QStringLiteral("customDeviceName"), QStringLiteral("deviceImgUrl"),
        QStringLiteral("deviceKey"),     QStringLiteral("deviceName"),       QStringLiteral("deviceSn"),
        QStringLiteral("deviceType"),    QStringLiteral("deviceVersion"),    QStringLiteral("gradingFilter"),
        QStringLiteral("packageSn"),     QStringLiteral("presetPosConfig"),  QStringLiteral("productId"),
        QStringLiteral("productName"),   QStringLiteral("realProductId"),
    };
    VideoDeviceInfo device;
    QJsonObject json = device.toJson();
    EXPECT_EQ(sortedKeys(json), always);
    EXPECT_TRUE(json.value(QLatin1String("presetPosConfig")).isArray());
    // The invalid default type is saved as its number, 0xFFFF.
    EXPECT_EQ(json.value(QLatin1String("deviceType")).toInt(), 0xFFFF);

    device.setDeviceCtrlConfig(DeviceCtrlConfig());
    device.setPowerOnPosScreenshotPath(QStringLiteral("/p.jpeg"));
    json = device.toJson();
    QStringList withOptionals = always;
    withOptionals << QStringLiteral("deviceCtrlConfig") << QStringLiteral("powerOnPosScreenshotPath");
    withOptionals.sort();
    EXPECT_EQ(sortedKeys(json), withOptionals);
    EXPECT_TRUE(json.value(QLatin1String("deviceCtrlConfig")).isObject());
}

// The page form adds live state to the record, and each optional part appears only when it is set.
TEST_F(VideoDeviceInfoTest, PageFormAddsLiveStateAndPresentRecordsOnly)
{
    VideoDeviceInfo device;
    device.setDeviceType(static_cast<DeviceType>(0xEF));
    device.setIsUsbInserted(true);
    QJsonObject json = device.toUiJson();
    // The pid is formatted as "0X" followed by four upper-case hex digits: 0xEF becomes "0X00EF".
    EXPECT_EQ(json.value(QLatin1String("pid")).toString(), QStringLiteral("0X00EF"));
    // The USB flag is written as the number 1 or 0, not as a JSON bool.
    EXPECT_TRUE(json.value(QLatin1String("isUsbInserted")).isDouble());
    EXPECT_EQ(json.value(QLatin1String("isUsbInserted")).toInt(), 1);
    // The default Init state is written as 0.
    EXPECT_EQ(json.value(QLatin1String("connectedSta")).toInt(), 0);
    // Derived from the device type: for 0xEF it is the same picture the full record uses.
    EXPECT_EQ(json.value(QLatin1String("deviceRotateImgUrl")).toString(),
              QStringLiteral("qrc:res2/data/image/picture/device/W310_Light.png"));
    for (const char *key : {"connWifiInfo", "macAddress", "firmwareConfig", "firmwareVersion", "majorVer",
                            "newestVersion", "releaseNotes", "sdCardInfo"})
        EXPECT_FALSE(json.contains(QLatin1String(key))) << key;
    for (const char *key : {"batteryLevel", "isCharging", "isSaved", "isNeedUpdateFireware"})
        EXPECT_TRUE(json.contains(QLatin1String(key))) << key;

    device.setDeviceType(static_cast<DeviceType>(0x13A));
    device.setIsUsbInserted(false);
    // A MAC set on the record itself does not reach the page form; the MAC comes from the Wi-Fi
    // info, as checked below.
    device.setMacAddress(QStringLiteral("ignored"));
    WirelessNetworkInfo wifi;
    wifi.setMacAddress(QStringLiteral("11:22:33:44:55:66"));
    device.setConnWifiInfo(wifi);
    FirmwareConfig firmware;
    firmware.setFirmwareVersion(QStringLiteral("2.0.1"));
    // The newest version is stored in one of the firmware's indexed slots and shown under its own
    // key.
    firmware.setVersion(FirmwareConfig::kNewestVersionIndex, QStringLiteral("2.1.0"));
    firmware.setMajorVer(QStringLiteral("2"));
    device.setFirmwareConfig(firmware);
    // Even an all-zero SD card record is present, so its object is written.
    device.setSdCardInfo(SDCardInfo{});
    json = device.toUiJson();
    EXPECT_EQ(json.value(QLatin1String("pid")).toString(), QStringLiteral("0X013A"));
    // toInt(-1) tells a missing key from a written false; 0 means the key is present.
    EXPECT_EQ(json.value(QLatin1String("isUsbInserted")).toInt(-1), 0);
    EXPECT_EQ(json.value(QLatin1String("macAddress")).toString(), QStringLiteral("11:22:33:44:55:66"));
    EXPECT_EQ(json.value(QLatin1String("connWifiInfo")).toObject(), wifi.toJson());
    EXPECT_EQ(json.value(QLatin1String("firmwareConfig")).toObject(), firmware.toJson());
    EXPECT_EQ(json.value(QLatin1String("firmwareVersion")).toString(), QStringLiteral("2.0.1"));
    EXPECT_EQ(json.value(QLatin1String("newestVersion")).toString(), QStringLiteral("2.1.0"));
    EXPECT_EQ(json.value(QLatin1String("majorVer")).toString(), QStringLiteral("2"));
    EXPECT_TRUE(json.value(QLatin1String("sdCardInfo")).isObject());
}

// The hook returns a number, and the note for that language is chosen, with English as the
// fallback; each note is split into trimmed lines with empty lines dropped, so "a\n\n  b \t\n"
// gives a and b.
TEST_F(VideoDeviceInfoTest, ReleaseNotesInTheInterfaceLanguage)
{
    struct Row
    {
        int language; // 0: no language hook
        QMap<QString, QString> notes;
        std::optional<QStringList> lines;
    };
    const QString en = QStringLiteral("en");
    const QString zh = QStringLiteral("zh-hans");
    // With 2 the zh-hans note wins, but if it is empty English is used; 14 picks "fil"; an
    // unmatched 99 falls back to English; with no usable note the key is missing, while a note of
    // blanks gives an empty array.
    const Row rows[] = {
        {0, {{en, QStringLiteral("a\n\n  b \t\n")}}, QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {2, {{en, QStringLiteral("a")}}, QStringList{QStringLiteral("a")}},
        {2, {{en, QStringLiteral("a")}, {zh, QStringLiteral("x\ny")}},
         QStringList{QStringLiteral("x"), QStringLiteral("y")}},
        {2, {{en, QStringLiteral("a")}, {zh, QString()}}, QStringList{QStringLiteral("a")}},
        {14, {{en, QStringLiteral("a")}, {QStringLiteral("fil"), QStringLiteral("f")}},
         QStringList{QStringLiteral("f")}},
        {99, {{en, QStringLiteral("a")}, {zh, QStringLiteral("x")}}, QStringList{QStringLiteral("a")}},
        {4, {{zh, QStringLiteral("x")}}, std::nullopt},
        {1, {{en, QStringLiteral(" \n")}}, QStringList{}},
        {1, {}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.language);
        // Reset on every row, so a row with 0 runs with no hook left from the row before.
        deviceRegistryHooks().currentLanguage = nullptr;
        if (row.language)
            deviceRegistryHooks().currentLanguage = [language = row.language] { return language; };
        VideoDeviceInfo device;
        device.setReleaseNotes(row.notes);
        const QJsonObject json = device.toUiJson();
        ASSERT_EQ(json.contains(QLatin1String("releaseNotes")), row.lines.has_value());
        if (row.lines) {
            EXPECT_EQ(json.value(QLatin1String("releaseNotes")).toArray(),
                      QJsonArray::fromStringList(*row.lines));
        }
    }
}

// The duplicate key "k" shows that each update and lookup stops at the first match, while remove
// takes out every match.
TEST_F(VideoDeviceInfoTest, PresetOperationsActOnTheFirstMatch)
{
    VideoDeviceInfo device;
    device.addPresetPos(motorPreset(QStringLiteral("k"), 1));
    device.addPresetPos(motorPreset(QStringLiteral("other"), 5));
    device.addPresetPos(motorPreset(QStringLiteral("k"), 2));
    ASSERT_EQ(device.getPresetPosConfig().size(), 3);

    // Each update returns true only when it finds a preset with that key.
    EXPECT_TRUE(device.updatePresetPosYawByKey(QStringLiteral("k"), 10));
    EXPECT_TRUE(device.updatePresetPosPitchByKey(QStringLiteral("k"), 11));
    EXPECT_TRUE(device.updatePresetPosRollByKey(QStringLiteral("k"), 12));
    EXPECT_TRUE(device.updatePresetPosZoomByKey(QStringLiteral("k"), 13));
    EXPECT_TRUE(device.updatePresetPosIconByKey(QStringLiteral("k"), QStringLiteral("i")));
    // Also marks the preset as virtual, as checked below.
    EXPECT_TRUE(device.updateVirtualPresetPosByKey(QStringLiteral("k"), 2, 0.1f, 0.2f, 0.3f, 0.4f, 1280, 720,
                                                   25, 9));
    const QList<PresetPosConfig> presets = device.getPresetPosConfig();
    const PresetPosConfig &first = presets[0];
    EXPECT_EQ(first.yawPos, 10);
    EXPECT_EQ(first.pitchPos, 11);
    EXPECT_EQ(first.rollPos, std::optional<float>(12));
    EXPECT_EQ(first.zoomValue, 13);
    EXPECT_EQ(first.icon, QStringLiteral("i"));
    EXPECT_TRUE(first.isVirtualPreset);
    EXPECT_EQ(first.toJson(), device.getPresetPosByKey(QStringLiteral("k"))->toJson());
    // The second "k" preset is still exactly the baseline, so no update went past the first match.
    EXPECT_EQ(presets[2].toJson(), motorPreset(QStringLiteral("k"), 2).toJson());

    const QJsonObject before = device.toJson();
    // Key matching is case sensitive: "K" matches nothing.
    EXPECT_FALSE(device.updatePresetPosYawByKey(QStringLiteral("K"), 1));
    EXPECT_FALSE(device.updatePresetPosRollByKey(QStringLiteral("none"), 1));
    EXPECT_FALSE(device.updateVirtualPresetPosByKey(QStringLiteral("none"), 1, 0, 0, 1, 1, 0, 0, 30, 0));
    EXPECT_FALSE(device.getPresetPosByKey(QStringLiteral("none")));
    EXPECT_EQ(device.removePresetPos(QStringLiteral("none")), 0);
    // Failed updates and removals leave the saved form unchanged.
    EXPECT_EQ(device.toJson(), before);

    // Returns how many presets were removed: both "k" entries.
    EXPECT_EQ(device.removePresetPos(QStringLiteral("k")), 2);
    ASSERT_EQ(device.getPresetPosConfig().size(), 1);
    EXPECT_EQ(device.getPresetPosConfig()[0].presetPosKey, QStringLiteral("other"));
}

// The default form has fifteen keys and leaves out roll; the rows show that zoom and hardware zoom
// accept numbers and numeric strings, cut toward zero, while other types keep the earlier value.
TEST_F(VideoDeviceInfoTest, PresetJsonForm)
{
    const PresetPosConfig defaults;
    const QJsonObject json = defaults.toJson();
    EXPECT_FALSE(json.contains(QLatin1String("rollPos")));
    EXPECT_EQ(json.size(), 15);
    EXPECT_EQ(json.value(QLatin1String("softZoom")).toDouble(), 1.0);
    EXPECT_EQ(json.value(QLatin1String("ptzW")).toDouble(), 1.0);
    EXPECT_EQ(json.value(QLatin1String("fps")).toDouble(), 30.0);

    struct Row
    {
        const char *json;
        int zoomValue;
        int hardwareZoom;
        std::optional<float> rollPos;
    };
    // Keys: 7.9 gives 7 and -3.9 gives -3; "4.5" gives 4; a non-numeric string, an array, null, or
    // 1e300 (outside int range) keep 100 and 200. A roll given as a string still sets the roll, to
    // 0.
    const Row rows[] = {
        {R"({"zoomValue": 7, "hardwareZoom": -3})", 7, -3, std::nullopt},
        {R"({"zoomValue": 7.9, "hardwareZoom": -3.9})", 7, -3, std::nullopt},
        {R"({"zoomValue": "12", "hardwareZoom": "4.5"})", 12, 4, std::nullopt},
        {R"({"zoomValue": "many", "hardwareZoom": [1]})", 100, 200, std::nullopt},
        {R"({"zoomValue": 1e300, "hardwareZoom": null})", 100, 200, std::nullopt},
        {R"({"rollPos": 5.5})", 100, 200, 5.5f},
        {R"({"rollPos": "5"})", 100, 200, 0.0f},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        PresetPosConfig preset;
        // Non-default starting values, so a rejected input can be seen keeping them.
        preset.zoomValue = 100;
        preset.hardwareZoom = 200;
        preset.fromJson(parse(row.json));
        EXPECT_EQ(preset.zoomValue, row.zoomValue);
        EXPECT_EQ(preset.hardwareZoom, row.hardwareZoom);
        EXPECT_EQ(preset.rollPos, row.rollPos);
    }

    // Wrong types and missing keys keep what the preset held.
    PresetPosConfig preset;
    preset.presetPosKey = QStringLiteral("keep");
    preset.yawPos = 4;
    preset.resolutionWidth = 640;
    // A number for the key, a string for yaw, a fraction for a width and 1 for a bool are all
    // rejected; only the integer pitch is taken.
    preset.fromJson(parse(R"({"presetPosKey": 1, "yawPos": "9", "resolutionWidth": 1.5,
                              "isVirtualPreset": 1, "pitchPos": -2})"));
    EXPECT_EQ(preset.presetPosKey, QStringLiteral("keep"));
    EXPECT_EQ(preset.yawPos, 4);
    EXPECT_EQ(preset.resolutionWidth, 640);
    EXPECT_FALSE(preset.isVirtualPreset);
    EXPECT_EQ(preset.pitchPos, -2);
}

// Groups small accessors: a UVC value read, change-detecting pull params, and the wireless flag
// written into the configuring info.
TEST_F(VideoDeviceInfoTest, UvcValuePullParamsAndWirelessFlag)
{
    VideoDeviceInfo device;
    // With no UVC params set at all the read gives -1, but once a map is set a key missing from
    // it, here focus, gives 0.
    EXPECT_EQ(device.getUvcParamValue(FilterParamKey::Zoom), -1);
    UVCParameter zoom;
    zoom.val = 250;
    device.setUvcParams({{FilterParamKey::Zoom, FilterParam(FilterParamKey::Zoom, zoom)}});
    EXPECT_EQ(device.getUvcParamValue(FilterParamKey::Zoom), 250);
    EXPECT_EQ(device.getUvcParamValue(FilterParamKey::Focus), 0);

    const QList<PushPullParam> qualities{PushPullParam(1920, 1080, 30, 8000, 4000, 1000)};
    // Returns true only when the list changes: the same list again gives false, and an empty list
    // after it gives true.
    EXPECT_TRUE(device.setPullParams(qualities));
    EXPECT_FALSE(device.setPullParams(qualities));
    EXPECT_EQ(device.getPullParams(), qualities);
    EXPECT_TRUE(device.setPullParams({}));

    ConfiguringNetInfo setUp;
    setUp.configNetSta = 2;
    // The flag overwrites the stored step: true sets it to 1, whatever was there, and false sets
    // it to 0.
    device.setConfiguringNetInfo(setUp);
    device.setIsInConfigWireless(true);
    EXPECT_EQ(device.getConfiguringNetInfo().configNetSta, 1);
    device.setIsInConfigWireless(false);
    EXPECT_FALSE(device.getIsInConfigWireless());
    EXPECT_EQ(device.getConfiguringNetInfo().configNetSta, 0);
}

// The JSON form has nine keys, with "0.0.0" in each version slot and the major version written as
// a string even while the getter gives null.
TEST(FirmwareConfig, VersionsJsonAndDisplayVersion)
{
    FirmwareConfig firmware;
    const QJsonObject json = firmware.toJson();
    EXPECT_EQ(json.size(), 9);
    for (const char *key : {"firmwareVersion1", "firmwareVersion6", "firmwareVersion", "newestVersion"})
        EXPECT_EQ(json.value(QLatin1String(key)).toString(), QStringLiteral("0.0.0")) << key;
    EXPECT_TRUE(json.value(QLatin1String("majorVer")).isString());
    EXPECT_TRUE(firmware.getMajorVer().isNull());
    // An index the firmware does not hold reads as empty.
    EXPECT_TRUE(firmware.getVersion(9).isEmpty());

    // With no list every stored slot is joined with "/" in order and empty slots are skipped;
    // after the changes below, slot 1, slot 2 and the added slot 12 give "1.1/0.0.0/x".
    EXPECT_EQ(firmware.getDisplayVersion({}), QStringLiteral("0.0.0/0.0.0/0.0.0/0.0.0/0.0.0/0.0.0"));
    firmware.setVersion(1, QStringLiteral("1.1"));
    for (int index = 3; index <= 6; ++index)
        firmware.setVersion(index, QString());
    firmware.setVersion(12, QStringLiteral("x"));
    EXPECT_EQ(firmware.getDisplayVersion({}), QStringLiteral("1.1/0.0.0/x"));
    // A given list is followed in its order, and empty or unknown indexes are skipped: 7 and 2
    // give "0.0.0", 1 gives "1.1", and 4 and 20 add nothing; if every index is skipped the result
    // is empty.
    EXPECT_EQ(firmware.getDisplayVersion({7, 1, 4, 20, 2}), QStringLiteral("0.0.0/1.1/0.0.0"));
    EXPECT_EQ(firmware.getDisplayVersion({4, 5}), QString());
    // An index outside the key table has no key in the JSON form.
    EXPECT_EQ(firmware.toJson().size(), 9);
    // The emptied slot keeps its key with an empty value, so the "-" fallback is not returned.
    EXPECT_EQ(firmware.toJson().value(QLatin1String("firmwareVersion4")).toString(QStringLiteral("-")),
              QString());
}

// The texts show bytes divided by 2^30 with two decimals; the percent is used times 100 divided by
// total, cut down (1 of 3 gives 33), and 0 when the total is 0. The speed flag is never written,
// even when set.
TEST(SDCardInfo, SpaceTextsAndPercent)
{
    struct Row
    {
        qint64 total;
        qint64 used;
        const char *totalText;
        const char *usedText;
        int percent;
    };
    constexpr qint64 GiB = qint64(1) << 30;
    const Row rows[] = {
        {0, 0, "0.00 GB", "0.00 GB", 0},
        {0, GiB, "0.00 GB", "1.00 GB", 0},
        {64 * GiB, 16 * GiB, "64.00 GB", "16.00 GB", 25},
        {3 * GiB, GiB, "3.00 GB", "1.00 GB", 33},
        {GiB, 3 * GiB, "1.00 GB", "3.00 GB", 44}, // 300 in its low 8 bits
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.total);
        const QJsonObject json = SDCardInfo{row.total, row.used, true, true}.toJson();
        EXPECT_EQ(json.value(QLatin1String("totalSpace")).toInteger(), row.total);
        EXPECT_EQ(json.value(QLatin1String("usedSpace")).toInteger(), row.used);
        EXPECT_EQ(json.value(QLatin1String("totalSpaceStr")).toString(), QLatin1String(row.totalText));
        EXPECT_EQ(json.value(QLatin1String("usedSpaceStr")).toString(), QLatin1String(row.usedText));
        EXPECT_EQ(json.value(QLatin1String("spacePercent")).toInt(-1), row.percent);
        EXPECT_TRUE(json.value(QLatin1String("isMounted")).toBool());
        EXPECT_FALSE(json.contains(QLatin1String("isSpeedLow")));
    }
}
