// The fill-light record that the device's light replies are stored in.

#include "HidConfigTestSupport.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <functional>

using namespace hid_test;

namespace {

using Store = std::function<void(HidConfigManage &, const QString &key)>;

struct Row
{
    // A label printed with each failing expectation.
    const char *what;
    // Applied in order to a record without control settings.
    std::vector<Store> steps;
    // Edits a default FillLightConfig into the record that the steps should leave behind.
    std::function<void(FillLightConfig &)> expected;
};

// Compact JSON of every field, so an unexpected extra field fails the comparison as well.
QByteArray json(const FillLightConfig &config)
{
    return QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact);
}

class FillLightStore : public HidConfigTest
{
protected:
    void SetUp() override
    {
        HidConfigTest::SetUp();
        // The registry comes with the bed; the records below are not USB
        // devices.
        bed().add(0x129, "LIGHT");
    }

    // Adds a record of type 0x129; with no config it starts with no control settings at all.
    QString addRecord(const QString &key, std::optional<DeviceCtrlConfig> config = std::nullopt)
    {
        VideoDeviceInfo record;
        record.setDeviceKey(key);
        record.setDeviceType(DeviceType(0x129));
        record.setDeviceCtrlConfig(config);
        registry().addVideoDevice(record);
        return key;
    }

    std::optional<DeviceCtrlConfig> stored(const QString &key)
    {
        // Dereferences without checking, so it is only used on keys that addRecord registered.
        return registry().getVideoDeviceByKey(key)->getDeviceCtrlConfig();
    }
};

TEST_F(FillLightStore, RepliesChangeOnlyTheirFieldsOfTheRecord)
{
    // 300 keeps its low byte, 300 - 256 = 44. The palette text keeps 400,120,50 while its colour
    // comes out #ff0000, and colours without a preset store 255. 255,149,0 is preset 8 and clears
    // the palette. White mode stores lightMode 4 and preset 9, while Color mode stores 3 and keeps
    // the colour. A favourites list replaces the old one whole, and the fill-light switch does not
    // touch the ambient one.
    const Row rows[] = {
        {"first brightness creates both records",
         {[](auto &h, auto &k) { h.setFillLightBrightnessConfig(k, 40); }},
         [](FillLightConfig &c) { c.brightness = 40; }},
        {"brightness and limit keep their low byte",
         {[](auto &h, auto &k) { h.setFillLightBrightnessConfig(k, 300); },
          [](auto &h, auto &k) { h.setFillLightLimitBrightnessConfig(k, 80); }},
         [](FillLightConfig &c) { c.brightness = 44, c.limitBrightness = 80; }},
        {"palette beyond the range: raw text, clamped colour",
         {[](auto &h, auto &k) { h.setFillLightPaletteColorConfig(k, 400, 120, 50); }},
         [](FillLightConfig &c) { c.paletteHsl = "400,120,50", c.rgbColor = "#ff0000", c.ambientColor = 255; }},
        {"a palette colour is never a preset",
         {[](auto &h, auto &k) { h.setFillLightPaletteColorConfig(k, 120, 100, 50); }},
         [](FillLightConfig &c) { c.paletteHsl = "120,100,50", c.rgbColor = "#00ff00", c.ambientColor = 255; }},
        {"a preset colour replaces the palette",
         {[](auto &h, auto &k) { h.setFillLightPaletteColorConfig(k, 120, 100, 50); },
          [](auto &h, auto &k) { h.setFillLightRgbColorConfig(k, 255, 149, 0); }},
         [](FillLightConfig &c) { c.rgbColor = "#ff9500", c.ambientColor = 8; }},
        {"a colour without preset",
         {[](auto &h, auto &k) { h.setFillLightRgbColorConfig(k, 1, 2, 3); }},
         [](FillLightConfig &c) { c.rgbColor = "#010203", c.ambientColor = 255; }},
        {"the white mode goes with the white preset",
         {[](auto &h, auto &k) { h.setFillLightModeConfig(k, RepairLightMode::White); }},
         [](FillLightConfig &c) { c.lightMode = 4, c.ambientColor = 9; }},
        {"another mode leaves the colour",
         {[](auto &h, auto &k) { h.setFillLightRgbColorConfig(k, 255, 149, 0); },
          [](auto &h, auto &k) { h.setFillLightModeConfig(k, RepairLightMode::Color); }},
         [](FillLightConfig &c) { c.lightMode = 3, c.rgbColor = "#ff9500", c.ambientColor = 8; }},
        {"favourites are replaced whole",
         {[](auto &h, auto &k) { h.setFillLightFavoriteColorsConfig(k, {{10, 1, 2}, {20, 3, 4}}); },
          [](auto &h, auto &k) { h.setFillLightFavoriteColorsConfig(k, {{300, 80, 40}}); }},
         [](FillLightConfig &c) { c.favoriteHslColors = QStringList{"300,80,40"}; }},
        {"an empty list empties them",
         {[](auto &h, auto &k) { h.setFillLightFavoriteColorsConfig(k, {{300, 80, 40}}); },
          [](auto &h, auto &k) { h.setFillLightFavoriteColorsConfig(k, {}); }},
         [](FillLightConfig &) {}},
        {"the ambient and the fill light switch apart",
         {[](auto &h, auto &k) { h.setFillLightSwitchConfig(k, HidLedIndicatorType::Ambient, true); },
          [](auto &h, auto &k) { h.setFillLightSwitchConfig(k, HidLedIndicatorType::FillLight, true); },
          [](auto &h, auto &k) { h.setFillLightSwitchConfig(k, HidLedIndicatorType::FillLight, false); }},
         [](FillLightConfig &c) { c.ambientEnabled = true; }},
        {"colour type and effects",
         {[](auto &h, auto &k) { h.setFillLightColorTypeConfig(k, LightColorType(1)); },
          [](auto &h, auto &k) { h.setFillLightBreathingConfig(k, true); },
          [](auto &h, auto &k) { h.setFillLightPowerOnEffectConfig(k, true); }},
         [](FillLightConfig &c) { c.colorType = LightColorType(1), c.breathingEnabled = c.powerOnEffectEnabled = true; }},
    };
    int n = 0;
    for (const Row &row : rows) {
        // Each row gets its own fresh record, "row-1", "row-2" and so on, so no row sees another's
        // steps.
        const QString key = addRecord(QStringLiteral("row-%1").arg(++n));
        for (const Store &step : row.steps)
            step(hid(), key);
        FillLightConfig expected;
        row.expected(expected);
        const auto config = stored(key);
        // Even the first reply has to create both the control record and its fill-light part.
        ASSERT_TRUE(config && config->fillLightConfig) << row.what;
        EXPECT_EQ(json(*config->fillLightConfig), json(expected)) << row.what;
    }
}

TEST_F(FillLightStore, EveryStoreIsAnnouncedAndOtherSettingsStay)
{
    DeviceCtrlConfig settings;
    settings.deviceMode = DeviceMode::Privacy;
    const QString key = addRecord("with-settings", settings);
    QSignalSpy changed(&registry(), &VideoDeviceManage::sigDeviceCtrlConfigChanged);

    // The second, equal reply is stored and signalled again: there is no equality check here, so
    // two signals are expected.
    hid().setFillLightBrightnessConfig(key, 40);
    // The same value again is stored and announced all the same.
    hid().setFillLightBrightnessConfig(key, 40);
    EXPECT_EQ(changed.size(), 2);
    // The fill-light store must keep the other fields of the record, here the Privacy device mode.
    EXPECT_EQ(stored(key)->deviceMode, DeviceMode::Privacy);
    EXPECT_EQ(stored(key)->fillLightConfig->brightness, 40);

    // A light other than the ambient and the fill light stores nothing.
    const QString untouched = addRecord("untouched");
    changed.clear();
    // The Status light is neither ambient nor fill light, so no control record is created and
    // nothing is signalled.
    hid().setFillLightSwitchConfig(untouched, HidLedIndicatorType::Status, true);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_FALSE(stored(untouched));

    // Nor does a device the registry does not hold.
    hid().setFillLightBrightnessConfig("not-registered", 40);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_FALSE(registry().getVideoDeviceByKey("not-registered"));
}

} // namespace
