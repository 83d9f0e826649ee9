/*
 * Checks the JSON form of DeviceCtrlConfig and FillLightConfig. toJson always writes fourteen
 * keys, and writes the rest only for settings that have been set. fromJson reads back just the
 * placement orientation and PTZ reversal, and only from values of the right JSON type. fullConfig
 * builds one config with every field changed, so the writer's output and the reader's round trip
 * can be compared against a default one. FillLightConfig is checked for its twelve-key default
 * form and for how it writes its colour list and RGB string.
 */
#include "app/code/model/device/DeviceCtrlConfig.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The keys a default-constructed config writes, kept in sorted order because the first test sorts
// json.keys() before comparing; adding a key to the writer's fixed set means adding it here in its
// sorted place.
const QStringList kAlwaysWritten = {
    QStringLiteral("batteryLight"),
    QStringLiteral("devicePlacementOrientation"),
    QStringLiteral("isAutoRotateWhenUpDown"),
    QStringLiteral("isHdmiConnected"),
    QStringLiteral("isHdrOpen"),
    QStringLiteral("isHorizontalFlip"),
    QStringLiteral("isLowLightOpen"),
    QStringLiteral("isMultiSpectralOpen"),
    QStringLiteral("isOpenPalmGesture"),
    QStringLiteral("isOpenYesGesture"),
    QStringLiteral("isPowerOnWhenUsbConnect"),
    QStringLiteral("isReversePTZ"),
    QStringLiteral("isVerticalFlip"),
    QStringLiteral("statusLight"),
};

// Every setting present and away from its default.
DeviceCtrlConfig fullConfig()
{
    DeviceCtrlConfig config;
    config.deviceMode = DeviceMode::Privacy;
    // meterMode is typed as FocusMode, so a raw 4 is cast in, and the test expects the plain
    // number 4 back.
    config.meterMode = static_cast<FocusMode>(4);
    config.focusMode = FocusMode::UserArea;
    config.focusSquare = SquareInfo{10, 20, 30, 40};
    // Both time fields are set from plain integers, so 900 and 7200 should reach the JSON
    // unchanged.
    config.privacyTime = static_cast<TimeType>(900);
    config.isOpenPalmGesture = true;
    config.isOpenYesGesture = true;
    config.rollAxisAngle = -15;
    config.gimbalMode = 3;
    config.objectTrackMode = 1;
    config.isAutoRotateWhenUpDown = true;
    config.isReversePTZ = true;
    config.devicePlacementOrientation = 3;
    config.isHorizontalFlip = true;
    config.isVerticalFlip = true;
    config.musicMode = static_cast<MusicMode>(2);
    config.denoiseMode = 1;
    config.isHdrOpen = true;
    config.isLowLightOpen = true;
    config.isMultiSpectralOpen = true;
    config.wbFineTune = -50;
    config.isHdmiConnected = true;
    config.hdmiVideoDir = 2;
    config.uvcVideoDir = 1;
    config.autoPowerOffTime = static_cast<TimeType>(7200);
    config.isPowerOnWhenUsbConnect = true;
    config.statusLight = 200;
    config.batteryLight = 255;
    config.singleClickOfPower = 5;
    // Assigning default-constructed values still makes these members present: they test true, and
    // toJson writes them as objects.
    config.ledIndicatorConfig = LedIndicatorConfig{};
    config.fillLightConfig = FillLightConfig{};
    return config;
}

} // namespace

TEST(DeviceCtrlConfig, DefaultWritesTheFourteenAlwaysWrittenKeys)
{
    // Every value of a default config is false or 0; the loop tells booleans from numbers by the
    // "is" prefix, which every boolean key in kAlwaysWritten has.
    const QJsonObject json = DeviceCtrlConfig().toJson();
    QStringList keys = json.keys();
    keys.sort();
    EXPECT_EQ(keys, kAlwaysWritten);
    for (auto it = json.begin(); it != json.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        if (it.key().startsWith(QLatin1String("is"))) {
            EXPECT_EQ(it.value(), QJsonValue(false));
        } else {
            EXPECT_EQ(it.value(), QJsonValue(0));
        }
    }
}

TEST(DeviceCtrlConfig, FullConfigWritesThirtyKeysAndNoFocusArea)
{
    const QJsonObject json = fullConfig().toJson();
    // 31 fields are set, but focusSquare is never written, leaving 30 keys: the fourteen fixed
    // ones plus sixteen optional ones; the focus rectangle's x, y, w and h are not flattened in
    // either.
    EXPECT_EQ(json.size(), 30);
    for (const char *absent : {"focusSquare", "x", "y", "w", "h"})
        EXPECT_FALSE(json.contains(QLatin1String(absent))) << absent;
    // Enum settings are written as their numbers: FocusMode::UserArea and DeviceMode::Privacy both
    // come out as 2.
    EXPECT_EQ(json.value(QLatin1String("focusMode")), QJsonValue(2));
    EXPECT_EQ(json.value(QLatin1String("deviceMode")), QJsonValue(2));
    EXPECT_EQ(json.value(QLatin1String("meterMode")), QJsonValue(4));
    EXPECT_EQ(json.value(QLatin1String("privacyTime")), QJsonValue(900));
    EXPECT_EQ(json.value(QLatin1String("autoPowerOffTime")), QJsonValue(7200));
    EXPECT_EQ(json.value(QLatin1String("rollAxisAngle")), QJsonValue(-15));
    EXPECT_EQ(json.value(QLatin1String("wbFineTune")), QJsonValue(-50));
    EXPECT_EQ(json.value(QLatin1String("batteryLight")), QJsonValue(255));
    EXPECT_EQ(json.value(QLatin1String("singleClickOfPower")), QJsonValue(5));
    // A default LED indicator config writes a single key, color, at 255.
    EXPECT_EQ(json.value(QLatin1String("ledIndicatorConfig")).toObject(),
              QJsonObject({{QLatin1String("color"), 255}}));
    EXPECT_TRUE(json.value(QLatin1String("fillLightConfig")).isObject());
}

TEST(DeviceCtrlConfig, ReaderRestoresOnlyOrientationAndPtzReversal)
{
    DeviceCtrlConfig restored;
    // Reading the full JSON succeeds yet restores only orientation 3 and PTZ reversal; comparing
    // the two toJson outputs shows every other written field stayed at its default.
    EXPECT_TRUE(restored.fromJson(fullConfig().toJson()));
    DeviceCtrlConfig expected;
    expected.devicePlacementOrientation = 3;
    expected.isReversePTZ = true;
    EXPECT_EQ(restored.toJson(), expected.toJson());
    // The reader also leaves the focus area and both sub-configs unset.
    EXPECT_FALSE(restored.focusSquare || restored.fillLightConfig || restored.ledIndicatorConfig);

    struct Row
    {
        const char *json;
        int orientation;
        bool reversed;
    };
    // Each row starts from orientation 1: only an integer and a real boolean are taken, while a
    // numeric string, the integer 1, null, the string "true" or a missing key leave the field as
    // it was, and fromJson still returns true.
    const Row rows[] = {
        {R"({"devicePlacementOrientation": 2, "isReversePTZ": true})", 2, true},
        {R"({"devicePlacementOrientation": "2", "isReversePTZ": 1})", 1, false},
        {R"({"devicePlacementOrientation": null, "isReversePTZ": "true"})", 1, false},
        {R"({})", 1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        DeviceCtrlConfig config;
        config.devicePlacementOrientation = 1;
        EXPECT_TRUE(config.fromJson(QJsonDocument::fromJson(row.json).object()));
        EXPECT_EQ(config.devicePlacementOrientation, row.orientation);
        EXPECT_EQ(config.isReversePTZ, row.reversed);
    }
}

TEST(DeviceCtrlConfig, FillLightDefaultsAndForm)
{
    FillLightConfig light;
    QJsonObject json = light.toJson();
    // A default fill light writes twelve keys: limitBrightness 100, three fields at 255,
    // brightness 0, an empty rgbColor string and an empty favoriteHslColors array.
    EXPECT_EQ(json.size(), 12);
    EXPECT_EQ(json.value(QLatin1String("limitBrightness")), QJsonValue(100));
    for (const char *unreported : {"lightMode", "ambientColor", "colorType"})
        EXPECT_EQ(json.value(QLatin1String(unreported)), QJsonValue(255)) << unreported;
    EXPECT_EQ(json.value(QLatin1String("brightness")), QJsonValue(0));
    EXPECT_EQ(json.value(QLatin1String("rgbColor")), QJsonValue(QString()));
    EXPECT_EQ(json.value(QLatin1String("favoriteHslColors")), QJsonValue(QJsonArray()));

    // Colours are plain strings; the writer emits the list as a JSON array of the same strings in
    // the same order, and rgbColor as given.
    light.favoriteHslColors = {QStringLiteral("10,20,30"), QStringLiteral("0,0,100")};
    light.rgbColor = QStringLiteral("#ff8000");
    json = light.toJson();
    EXPECT_EQ(json.value(QLatin1String("favoriteHslColors")).toArray(),
              QJsonArray({QStringLiteral("10,20,30"), QStringLiteral("0,0,100")}));
    EXPECT_EQ(json.value(QLatin1String("rgbColor")).toString(), QStringLiteral("#ff8000"));
}
