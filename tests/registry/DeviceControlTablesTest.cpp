/*
 * Tests the static device tables: capability masks per product id, default and allowed meter and
 * focus modes per model, and the grouped module tree for display. A module is kept only if a
 * type's capabilities allow it. The file also checks JSON round-trips of the fill-light, LED and
 * firmware records, the preset light colours, and start-up registration of the module meta types.
 * bits builds expected masks from bit numbers. tableTypes scans every 16-bit product id and keeps
 * those with a non-zero mask, so rules can be checked over every type the table knows.
 */
#include "app/code/QmlPublication.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/model/device/DeviceModuleConfig.h"
#include "app/code/model/device/ModelDefaultConfig.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QJsonArray>
#include <QMetaType>
#include <QSet>

#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>
#include <set>
#include <tuple>

using tavro::test::LogCapture;

namespace {

// Sets one bit per listed number; a repeated number changes nothing. For example, bits({0, 1})
// gives 3.
std::uint64_t bits(std::initializer_list<int> list)
{
    std::uint64_t mask = 0;
    for (const int bit : list)
        mask |= 1ULL << bit;
    return mask;
}

// Shared base masks; most entries below add bits to one of them or remove bits from it.
const std::uint64_t kFixedWebcam = bits({0, 1, 6, 8, 9, 10, 12, 19, 26, 36, 37});
const std::uint64_t kOrbi = bits({0, 1, 3, 4, 5, 6, 8, 9, 10, 12, 14, 15, 16, 18, 19, 26});

// Shortcut to the capability table singleton that every test here reads.
const DeviceCapabilityConfig &table()
{
    return DeviceCapabilityConfig::getInstance();
}

// Every product id the table knows.
QList<DeviceType> tableTypes()
{
    QList<DeviceType> types;
    // id is an int, so the loop ends after 0xFFFF instead of wrapping. A type whose mask is 0
    // counts as not in the table.
    for (int id = 0; id <= 0xFFFF; ++id) {
        if (table().capabilities(DeviceType(id)) != 0)
            types.append(DeviceType(id));
    }
    return types;
}

} // namespace

// One type per distinct mask, each against its bit list: a mistyped entry
// shows without restating the whole table.
TEST(DeviceCapabilities, EachDistinctMaskHoldsItsBits)
{
    // One product id per distinct mask. For example, 0x116 is kOrbi without bit 16, plus eight
    // more bits.
    const struct
    {
        int type;
        std::uint64_t mask;
    } cases[] = {
        {0xE9, kFixedWebcam},
        {0xEF, kFixedWebcam | bits({13})},
        {0x101, kFixedWebcam | bits({17})},
        {0x137, kFixedWebcam | bits({13, 17})},
        {0x105, kFixedWebcam | bits({31})},
        {0xC8, kFixedWebcam | bits({7, 18})},
        {0x9B, bits({0, 1, 6, 10, 19, 26, 36, 37})},
        {0x129, kFixedWebcam | bits({11, 13, 42, 44})},
        {0x135, kFixedWebcam | bits({11, 42, 44})},
        {0x128, kFixedWebcam | bits({7, 11, 17, 33, 34})},
        {0xFC, kFixedWebcam | bits({7, 17, 33, 34, 39, 40, 41, 43})},
        {0xC0, kOrbi},
        {0x102, kOrbi | bits({17})},
        {0x116, (kOrbi & ~bits({16})) | bits({24, 33, 45, 46, 47, 48, 49, 50})},
        {0xDD, bits({0, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 15, 16, 20, 21, 22, 23, 24, 25, 27, 28, 29, 30})},
        {0x7609, bits({0, 1, 26})},
        {0xDB, bits({1, 26})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(table().capabilities(DeviceType(c.type)), c.mask) << std::hex << c.type;
    // The table holds 41 types but only 17 masks are listed. Other types repeat one of these
    // masks, such as 0x126 with 0xDD and 0x118 with 0xC0.
    EXPECT_EQ(tableTypes().size(), 41);
}

TEST(DeviceCapabilities, SingleCapabilitiesAndSharedMasks)
{
    const struct
    {
        int type;
        DeviceCapability capability;
        bool has;
    } cases[] = {
        {0xC0, CAP_PRESET_POS, true},
        {0xE9, CAP_PRESET_POS, false},
        {0xE9, CAP_VIRTUAL_PRESET_POS, true},
        {0xFFFF, CAP_DEVICE_INFO, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(table().hasCapability(DeviceType(c.type), c.capability), c.has) << std::hex << c.type;

    for (const DeviceType type : tableTypes()) {
        // No type in the table has CAP_RENAME, and only 0x105 has UVC_EXT_LOCK.
        EXPECT_FALSE(table().capabilities(type) & CAP_RENAME) << std::hex << int(type);
        EXPECT_EQ((table().capabilities(type) & UVC_EXT_LOCK) != 0, type == DeviceType(0x105)) << std::hex << int(type);
    }
    EXPECT_EQ(table().capabilities(DeviceType(0x126)), table().capabilities(DeviceType(0xDD)));
    EXPECT_EQ(table().capabilities(DeviceType(0x118)), table().capabilities(DeviceType(0xC0)));

    // Captures log output while in scope. The query logs type and capability by number, with the
    // result written as true or false.
    LogCapture log;
    EXPECT_FALSE(table().hasCapability(DeviceType(0xFFFF), CAP_FOCUS));
    EXPECT_EQ(log.count(QtInfoMsg, "[DeviceCapabilityConfig] hasCapability: type: 65535 | caps: 0 | cap: 40 | result: false"),
              1);
}

// Under All, every bit of the mask must be present; under Any, one is enough. A zero mask matches
// under both modes, even for unknown 0xFFFF. 0x8000000080 is bits 7 and 39: 0xFC has both, while
// 0x128 has bit 7 only.
TEST(DeviceCapabilities, MasksMatchAllOrAnyOfTheirBits)
{
    const struct
    {
        int type;
        std::uint64_t mask;
        CapabilityMatch mode;
        bool match;
    } cases[] = {
        {0xE9, 0, CapabilityMatch::All, true},
        {0xFFFF, 0, CapabilityMatch::Any, true},
        {0xFFFF, 0x8000000000, CapabilityMatch::Any, false},
        {0xFC, 0x8000000080, CapabilityMatch::All, true},
        {0x128, 0x8000000080, CapabilityMatch::All, false},
        {0x128, 0x8000000080, CapabilityMatch::Any, true},
        {0x128, 0x8000000080, CapabilityMatch(7), false}, // anything but Any means All
    };
    for (const auto &c : cases)
        EXPECT_EQ(table().matchCapabilities(DeviceType(c.type), c.mask, c.mode), c.match) << std::hex << c.type;
}

TEST(ModelDefaults, ModeTablesFollowTheCapabilitiesAndGiveEachModelsChoices)
{
    const ModelDefaultConfig &defaults = ModelDefaultConfig::getInstance();
    for (const DeviceType type : tableTypes()) {
        // For every known type, having meter or focus modes follows exactly the CAP_METER or
        // CAP_FOCUS_MODE bit.
        EXPECT_EQ(defaults.hasMeterModes(type), (table().capabilities(type) & CAP_METER) != 0) << std::hex << int(type);
        EXPECT_EQ(defaults.hasFocusModes(type), (table().capabilities(type) & CAP_FOCUS_MODE) != 0)
            << std::hex << int(type);
    }

    using enum FocusMode;
    const struct
    {
        int type;
        FocusMode meterDefault;
        QSet<FocusMode> meter;
        FocusMode focusDefault;
        QSet<FocusMode> focus;
    } cases[] = {
        {0xDD, Average, {Center, Average, Spot}, Center, {}},
        {0x126, Average, {Center, Average, Spot}, Center, {}},
        {0xC7, Center, {Center, Face}, Center, {}},
        {0xFC, Center, {Center, Face, UserArea}, Center, {Center, Face, UserArea}},
        {0x128, Center, {Center, UserArea}, Center, {Center, UserArea}},
        {0x116, Center, {}, Face, {Center, Face, UserArea}},
        {0xE9, Center, {}, Center, {}},
    };
    for (const auto &c : cases) {
        const DeviceType type(static_cast<DeviceType>(c.type));
        SCOPED_TRACE(c.type);
        EXPECT_EQ(defaults.defaultMeterMode(type), c.meterDefault);
        EXPECT_EQ(defaults.meterModes(type), c.meter);
        EXPECT_EQ(defaults.defaultFocusMode(type), c.focusDefault);
        EXPECT_EQ(defaults.focusModes(type), c.focus);
        // Each of the five modes is reported as supported exactly when it is in the model's set;
        // an empty set supports none.
        for (const FocusMode mode : {Center, Face, UserArea, Average, Spot}) {
            EXPECT_EQ(defaults.isMeterModeSupported(type, mode), c.meter.contains(mode));
            EXPECT_EQ(defaults.isFocusModeSupported(type, mode), c.focus.contains(mode));
        }
    }
}

// The five groups come in display order, each with a label and an SVG icon that can be opened.
// Their children have no label or icon, match All, and carry exactly one capability bit. Only the
// Advanced group has its own mask, which it matches with Any.
TEST(DeviceModules, FiveGroupsInDisplayOrderWithTheirIcons)
{
    const QList<DeviceModuleConfig> groups = DeviceModuleManage::getInstance()->getModules();
    const struct
    {
        const char *value;
        const char *label;
        QStringList modules;
    } expected[] = {
        {"view", "View", {"deviceMode", "cloudControl", "presetPos"}},
        {"effects",
         "Effects",
         {"meter", "focusMode", "focus", "uvcParamExposure", "uvcAdvanceAntiFlicker", "uvcParamColor",
          "uvcAdvanceTitle", "uvcAdvanceHDR", "uvcAdvanceLowLight", "effectsRestore"}},
        {"advanced", "Advanced", {"colorGradingSimple", "detailEnhancement"}},
        {"assistance",
         "Assistance",
         {"microphoneWired", "microphoneWireless", "audioMode", "deviceLight", "autoPrivacy", "gestureControl",
          "autoRotate", "unionRemote", "cameraDirection", "hdmiOutput", "sdRecordingQty", "powerOnWhenUsbConnect",
          "autoPowerOff", "ledIndicatorBrightness", "singleClickSetOfPower"}},
        {"status", "Status", {"wiredDeviceStatus", "deviceInfo", "wifiInfo", "sdInfo", "deviceRemove"}},
    };
    ASSERT_EQ(groups.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const DeviceModuleConfig &group = groups[i];
        SCOPED_TRACE(expected[i].value);
        EXPECT_EQ(group.getValue(), expected[i].value);
        EXPECT_EQ(group.getLabel(), expected[i].label);
        // The icon path is opened as given, so it must name a readable file or resource.
        QFile icon(group.getIcon());
        ASSERT_TRUE(icon.open(QIODevice::ReadOnly)) << group.getIcon().toStdString();
        EXPECT_TRUE(icon.readAll().startsWith("<svg"));
        QStringList values;
        for (const DeviceModuleConfig &module : group.getChildren()) {
            values.append(module.getValue());
            EXPECT_TRUE(module.getLabel().isEmpty());
            EXPECT_TRUE(module.getIcon().isEmpty());
            EXPECT_EQ(module.getMatchMode(), CapabilityMatch::All);
            // A single capability bit per module.
            EXPECT_EQ(std::popcount(module.getCapabilityMask()), 1) << module.getValue().toStdString();
        }
        EXPECT_EQ(values, expected[i].modules);
    }
    EXPECT_EQ(groups[2].getCapabilityMask(), std::uint64_t(CAP_ADVANCED));
    EXPECT_EQ(groups[2].getMatchMode(), CapabilityMatch::Any);
}

TEST(DeviceModules, ATypeKeepsTheModulesItsCapabilitiesAllow)
{
    // Supported module values of a type, by group.
    const auto supported = [](int type) {
        QMap<QString, QStringList> kept;
        for (const DeviceModuleConfig &group : DeviceModuleManage::getInstance()->getModules()) {
            if (!group.isSupported(DeviceType(type)))
                continue;
            QStringList &modules = kept[group.getValue()];
            for (const DeviceModuleConfig &module : group.getChildren())
                if (module.isSupported(DeviceType(type)))
                    modules.append(module.getValue());
            EXPECT_FALSE(modules.isEmpty()) << "a kept group keeps a module";
        }
        return kept;
    };
    // 0xFFFF is not in the table, so no group is kept for it.
    EXPECT_TRUE(supported(0xFFFF).isEmpty());
    // Bit 8 without bit 10: both parameter modules, no anti-flicker.
    const QMap<QString, QStringList> orbiWireless = supported(0xDD);
    EXPECT_TRUE(orbiWireless["effects"].contains("uvcParamExposure"));
    EXPECT_TRUE(orbiWireless["effects"].contains("uvcParamColor"));
    EXPECT_TRUE(supported(0x9B)["effects"].contains("uvcAdvanceAntiFlicker"));
    // Without bit 39 there is no advanced tab.
    EXPECT_FALSE(supported(0x128).contains("advanced"));
    EXPECT_EQ(supported(0xFC)["advanced"], (QStringList{"colorGradingSimple", "detailEnhancement"}));

    // A group is decided by its children alone, whatever its own mask.
    DeviceModuleConfig group;
    group.setCapability(0, CapabilityMatch::All);
    group.setChildren({DeviceModuleManage::addModule("a", CAP_HDMI_OUTPUT, CapabilityMatch::All, {}, {})});
    EXPECT_FALSE(group.isSupported(DeviceType(0xE9)));
    // A leaf without a mask: every type, or the types it lists.
    DeviceModuleConfig leaf;
    EXPECT_TRUE(leaf.isSupported(DeviceType(0xFFFF)));
    leaf.setDeviceTypes({DeviceType(0xE9)});
    EXPECT_TRUE(leaf.isSupported(DeviceType(0xE9)));
    EXPECT_FALSE(leaf.isSupported(DeviceType(0xEF)));
}

// Each record must survive toJson then fromJson unchanged. Values of the wrong JSON type do not
// keep the old value: a number for a list clears it, and a string for a number gives 0. Absent
// keys leave fields untouched.
TEST(DeviceControlRecords, NestedRecordsAndFirmwareVersionsRoundTrip)
{
    FillLightConfig light;
    light.enabled = true;
    light.lightMode = 3;
    light.ambientColor = 7;
    light.brightness = 80;
    light.limitBrightness = 90;
    light.rgbColor = "#12ab34";
    light.colorType = LightColorType(1);
    light.paletteHsl = "200,50,40";
    light.favoriteHslColors = {"1,2,3", "4,5,6"};
    light.powerOnEffectEnabled = true;
    FillLightConfig lightBack;
    lightBack.fromJson(light.toJson());
    EXPECT_EQ(lightBack.toJson(), light.toJson());

    FillLightConfig numberFavourites;
    numberFavourites.favoriteHslColors = {"kept?"};
    numberFavourites.fromJson(QJsonObject{{"favoriteHslColors", 5}, {"brightness", "bright"}});
    EXPECT_TRUE(numberFavourites.favoriteHslColors.isEmpty());
    EXPECT_EQ(numberFavourites.brightness, 0);
    EXPECT_EQ(numberFavourites.limitBrightness, 100); // absent: untouched

    LedIndicatorConfig led;
    led.color = LightColor(9);
    LedIndicatorConfig ledBack;
    ledBack.fromJson(led.toJson());
    EXPECT_EQ(ledBack.color, LightColor(9));
    // An empty object changes nothing, so the colour set before survives.
    ledBack.fromJson(QJsonObject{});
    EXPECT_EQ(ledBack.color, LightColor(9));

    // A fresh firmware record writes an empty major version, "0.0.0" for the current and newest
    // versions, and six numbered slots from 1 to 6.
    const FirmwareConfig fresh;
    QJsonObject expected{{"majorVer", ""}, {"firmwareVersion", "0.0.0"}, {"newestVersion", "0.0.0"}};
    for (int i = 1; i <= 6; ++i)
        expected.insert(QStringLiteral("firmwareVersion%1").arg(i), "0.0.0");
    EXPECT_EQ(fresh.toJson(), expected);

    FirmwareConfig firmware;
    firmware.fromJson(QJsonObject{{"firmwareVersion", "1.2.3"},
                                  {"firmwareVersion2", 7},
                                  {"newestVersion", "1.3.0"},
                                  {"majorVer", "1.2"},
                                  {"firmwareVersion9", "9.9.9"}});
    EXPECT_EQ(firmware.getFirmwareVersion(), "1.2.3");
    // Slot 2 was given a number and so reads empty. Slot 1 was absent and keeps "0.0.0". Slot 9 is
    // outside the numbered slots and reads empty.
    EXPECT_EQ(firmware.getVersion(2), "");
    EXPECT_EQ(firmware.getVersion(1), "0.0.0");
    EXPECT_EQ(firmware.getVersion(9), "");
    EXPECT_EQ(firmware.getMajorVer(), "1.2");
    FirmwareConfig again;
    again.fromJson(firmware.toJson());
    EXPECT_EQ(again.toJson(), firmware.toJson());
}

TEST(DeviceControlRecords, PresetColoursAreDistinct)
{
    const auto &colours = lightColorRgbMap();
    EXPECT_EQ(colours.size(), 12u);
    // All twelve colours are present, and their RGB triples are pairwise different, since the set
    // would drop a duplicate.
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < 12; ++i) {
        const auto it = colours.find(LightColor(i));
        ASSERT_NE(it, colours.end()) << i;
        seen.insert({it->second.r, it->second.g, it->second.b});
    }
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(colours.at(LightColor(6)), (RgbColor{205, 50, 55}));
}

TEST(DeviceControlRecords, TheModuleTypesAreRegisteredFirstAtStartUp)
{
    // The first publication row must be DeviceModuleConfig. After registration, both the type and
    // its QList are known to QMetaType by name.
    const auto rows = qmlPublications();
    ASSERT_FALSE(rows.empty());
    EXPECT_STREQ(rows.front().name, "DeviceModuleConfig");
    registerDeviceModuleConfigMetaTypes();
    EXPECT_TRUE(QMetaType::fromName("DeviceModuleConfig").isValid());
    EXPECT_TRUE(QMetaType::fromName("QList<DeviceModuleConfig>").isValid());
}
