// The device page's lighting options over the real registry and HID
// manager: light-model records enter and change through the registry's
// operations, and where a command must reach the lamp, simulated light
// cameras record the HID reports they take.

#include "DevicePageVMSupport.h"

#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdInteraction.h"
#include "support/LogCapture.h"

#include <QJsonArray>

#include <functional>
#include <vector>

using namespace device_page_test;
using namespace VXHidCmdHelper;

namespace {

using OptionList = PtzDeviceOptVM::OptionList;

constexpr int kW310Light = 0xEF;
constexpr int kW310qt = 0x129;

// Gathers each option's value as a string, in list order, so a whole option list can be compared
// against one QStringList literal.
QStringList values(const OptionList &list)
{
    QStringList items;
    for (const ListItemConfig *item : list)
        items.append(item->value().toString());
    return items;
}

// Walks the list like values but collects the labels, for lists whose values alone would not show
// the text the view offers.
QStringList labels(const OptionList &list)
{
    QStringList items;
    for (const ListItemConfig *item : list)
        items.append(item->label());
    return items;
}

// A HID report as hidCommands lists it: head, then the payload bytes.
QString report(const VXHidCmdV2Head &head, std::initializer_list<int> payload)
{
    // Each payload byte is masked to its low eight bits and written as two lowercase hex digits,
    // so 300 becomes "2c" and 5 becomes "05".
    QStringList bytes;
    for (int byte : payload)
        bytes.append(QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')));
    // The head fields come in the order reportId, module, sub, id, then " | " and the payload; for
    // example, a head of 1, 2, 3, 4 with payload {0, 5} reads "01 02 03 04 | 00 05". The expected
    // strings must match hidCommands' text exactly.
    return QStringLiteral("%1 %2 %3 %4 | %5")
        .arg(head.reportId, 2, 16, QLatin1Char('0'))
        .arg(head.module, 2, 16, QLatin1Char('0'))
        .arg(head.sub, 2, 16, QLatin1Char('0'))
        .arg(head.id, 2, 16, QLatin1Char('0'))
        .arg(bytes.join(QLatin1Char(' ')));
}

// A light camera's record with the light firmware at index 0 and the main
// firmware, made the controlled device.
void bindLight(const QString &key, int type, int index, const QString &lightVersion, const QString &mainVersion)
{
    VideoDeviceInfo device = cameraRecord(key, type, index);
    FirmwareConfig firmware;
    // Slot 0 of the versions holds the light firmware, and the main firmware version is set
    // separately, so a row can leave either one empty.
    firmware.setVersion(0, lightVersion);
    firmware.setFirmwareVersion(mainVersion);
    device.setFirmwareConfig(firmware);
    // The record must be in the registry before control() can make it the controlled device.
    registry().addVideoDevice(device);
    control(key, quint32(index));
}

// A read-modify-write of one camera's fill-light settings through the registry, so the view model
// sees the change as it would see a device report. Missing control or light configuration starts
// from defaults.
void storeLight(const QString &key, const std::function<void(FillLightConfig &)> &edit)
{
    // getVideoDeviceByKey is dereferenced directly, so the key must already be registered.
    DeviceCtrlConfig config = registry().getVideoDeviceByKey(key)->getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
    FillLightConfig light = config.fillLightConfig.value_or(FillLightConfig());
    edit(light);
    config.fillLightConfig = light;
    registry().updateDeviceCtrlConfig(key, config);
}

} // namespace

TEST(PtzDeviceOptLights, MainModesAndSwatchesFollowTheModelAndItsLightFirmware)
{
    // A fresh registry means no camera from an earlier test is controlled, so the first read gets
    // the form used when no light camera is present.
    startFreshBareRegistry();
    PtzDeviceOptVM vm;
    // Before any light camera: the older W310 Light form.
    EXPECT_EQ(values(vm.fillLightColorTempOptions()), (QStringList{"0", "1", "2", "3"}));

    const struct
    {
        const char *name;
        int type;
        const char *lightVersion;
        const char *mainVersion;
        QStringList modes;
        QStringList swatches;
    } rows[] = {
        {"threshold itself is old", kW310Light, "1.0.22", "", {"0", "1", "2", "3"}, {"9", "3", "6", "1", "8", "7", "2"}},
        {"newer light firmware", kW310Light, "1.0.23", "", {"0", "1", "2", "5", "3"}, {"9", "6", "1", "8", "7", "2"}},
        {"no version at all", kW310Light, "", "", {"0", "1", "2", "3"}, {"9", "3", "6", "1", "8", "7", "2"}},
        {"main firmware stands in", kW310Light, "", "2.0.0", {"0", "1", "2", "5", "3"}, {"9", "6", "1", "8", "7", "2"}},
        {"W310QT, version ignored", kW310qt, "9.9.9", "", {"0", "1", "2", "3"}, {"9", "3", "6", "1", "8", "7", "2"}},
    };
    // Each row gets its own key and index from 40 upward, so every bindLight adds a new camera and
    // makes it the controlled one instead of rewriting an earlier record.
    int index = 40;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        bindLight(QStringLiteral("L%1").arg(index), row.type, index, row.lightVersion, row.mainVersion);
        ++index;
        // Across the rows, 1.0.22 still gives the four older modes with swatch "3". From 1.0.23,
        // mode "5" joins before "3" and swatch "3" drops out. With no light version the main
        // version decides, and a W310QT keeps the older lists whatever its version.
        EXPECT_EQ(values(vm.fillLightColorTempOptions()), row.modes);
        EXPECT_EQ(values(vm.fillLightAmbientColorOptions()), row.swatches);
    }

    // The newer W310 Light's blue mode in full, and the swatches' colours.
    bindLight("NEW", kW310Light, 60, "1.0.23", "");
    // In the newer list {"0","1","2","5","3"}, index 3 holds mode "5", which is the Blue entry
    // checked here.
    const ListItemConfig *blue = vm.fillLightColorTempOptions().at(3);
    EXPECT_EQ(blue->label(), "Blue");
    EXPECT_EQ(blue->imgUrl(), "qrc:res2/data/image/picture/w310_light/blue_light_device.png");
    EXPECT_EQ(blue->icon(), "qrc:res2/data/image/picture/w310_light/blue_light.png");
    EXPECT_EQ(blue->selIcon(), "qrc:res2/data/image/picture/w310_light/blue_light_sel.png");
    const OptionList swatches = vm.fillLightAmbientColorOptions();
    EXPECT_EQ(swatches.at(0)->icon(), "qrc:res2/data/image/picture/w310_light/ambient_mix_light.png");
    // Swatch 0 is the mix ("9") and has an icon but no colour. The later swatches are plain colour
    // chips with no label.
    EXPECT_EQ(swatches.at(0)->color(), "");
    EXPECT_EQ(swatches.at(1)->color(), "#FF519B");
    EXPECT_EQ(swatches.at(1)->label(), "");

    // A firmware report of the controlled camera offers blue at once.
    bindLight("LATE", kW310Light, 61, "", "");
    // With no version at all the list has four modes, so the fifth mode after the update can only
    // come from the new firmware report.
    ASSERT_EQ(vm.fillLightColorTempOptions().size(), 4);
    FirmwareConfig firmware;
    firmware.setVersion(0, "1.0.30");
    firmware.setFirmwareVersion("1.0.30");
    // The list is read again without rebinding, so it must be derived from the registry's current
    // firmware and not from what was seen at bind time.
    registry().updateDeviceFirmwareConfig("LATE", firmware);
    EXPECT_EQ(values(vm.fillLightColorTempOptions()), (QStringList{"0", "1", "2", "5", "3"}));

    // Another model keeps the lists as they are.
    registry().addVideoDevice(cameraRecord("PLAIN", 0xE5, 62));
    control("PLAIN", 62);
    // Once control moves to PLAIN, the list still equals the five modes LATE had.
    EXPECT_EQ(values(vm.fillLightColorTempOptions()), (QStringList{"0", "1", "2", "5", "3"}));
}

TEST(PtzDeviceOptLights, FixedListsIndicatorColoursAndTheLampCascade)
{
    startFreshBareRegistry();
    PtzDeviceOptVM vm;
    // These lists do not depend on a device; they are read before any camera is registered.
    EXPECT_EQ(labels(vm.z27tLightColorOptions()), (QStringList{"Cool", "Warm", "Balanced"}));
    EXPECT_EQ(vm.z27tLightColorOptions().at(2)->imgUrl(), "qrc:res2/data/image/picture/z27t_light/mixed_device.png");

    // Each row registers and controls a new camera. The check joins value and label as "value
    // label", so order, values and names are tested together. The W310 Light row expects an empty
    // list.
    const struct
    {
        int type;
        QStringList colours;
        const char *firstIcon;
    } rows[] = {
        {0xE1, {"10 Blue", "4 Green", "5 Red"}, "qrc:res2/data/image/picture/z27t_4k_dual_light/blue_light.png"},
        {0x111, {"10 Blue", "4 Green", "5 Red"}, "qrc:res2/data/image/picture/z27t_4k_dual_light/blue_light.png"},
        {0xFD,
         {"0 Yellow", "11 Blue", "4 Green", "5 Red"},
         "qrc:res2/data/image/picture/kelo_4k_dual_light/yellow_light.png"},
        {kW310Light, {}, nullptr},
    };
    int index = 70;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.type);
        const QString key = QStringLiteral("D%1").arg(index);
        registry().addVideoDevice(cameraRecord(key, row.type, index));
        control(key, quint32(index));
        ++index;
        QStringList shown;
        for (const ListItemConfig *item : vm.ledIndicatorColorOptions())
            shown.append(item->value().toString() + ' ' + item->label());
        EXPECT_EQ(shown, row.colours);
        // The icon is checked only for rows that list colours, since the W310 Light list has no
        // item at index 0.
        if (row.firstIcon) {
            EXPECT_EQ(vm.ledIndicatorColorOptions().at(0)->icon(), row.firstIcon);
        }
    }

    const QList<QJsonObject> cascade = vm.ledBrightnessCascadingOptions();
    // The cascade has two top entries, Status (1) and Battery (3). Only Battery's six brightness
    // steps are checked, from {100, "100%"} down to {0, "OFF"}.
    ASSERT_EQ(cascade.size(), 2);
    EXPECT_EQ(cascade[0]["value"].toInt(), 1);
    EXPECT_EQ(cascade[0]["label"].toString(), "Status");
    EXPECT_EQ(cascade[1]["value"].toInt(), 3);
    EXPECT_EQ(cascade[1]["label"].toString(), "Battery");
    const QJsonArray steps = cascade[1]["children"].toArray();
    ASSERT_EQ(steps.size(), 6);
    EXPECT_EQ(steps[0].toObject(), (QJsonObject{{"value", 100}, {"label", "100%"}}));
    EXPECT_EQ(steps[5].toObject(), (QJsonObject{{"value", 0}, {"label", "OFF"}}));
}

TEST(PtzDeviceOptLights, DisplayStateFollowsTheReportedModeSignallingOnlyChanges)
{
    startFreshBareRegistry();
    PtzDeviceOptVM vm;
    bindLight("W310", kW310Light, 80, "1.0.22", "");
    // The spies are created after binding, so emissions caused by binding are not counted.
    QSignalSpy showSpy(&vm, &PtzDeviceOptVM::fillLightShowAmbientColorsChanged);
    QSignalSpy modeSpy(&vm, &PtzDeviceOptVM::fillLightHighlightedModeChanged);
    QSignalSpy breathSpy(&vm, &PtzDeviceOptVM::fillLightBreathingActiveChanged);

    // In order; each row says which signals it raises.
    const struct
    {
        int mode;
        bool breathing;
        bool show;
        int highlighted;
        bool breathingActive;
        // Expected emission counts for the show-colours, highlighted-mode and breathing signals,
        // in that order.
        int raised[3];
    } rows[] = {
        {4, true, true, 3, true, {1, 1, 1}},   // the mix highlights Ambient
        {3, true, true, 3, true, {0, 0, 0}},   // no change, no signal
        {3, false, true, 3, false, {0, 0, 1}},
        {0, true, false, 0, false, {1, 1, 0}}, // breathing needs an ambient mode
        {5, false, false, 5, false, {0, 1, 0}},
        {4, false, true, 3, false, {1, 1, 0}},
    };
    // Rows run in order and each one is measured against the state the previous row left. Mode 4
    // is highlighted as 3. Breathing is active only while ambient colours show, so mode 0 with
    // breathing stored gives false.
    for (const auto &row : rows) {
        // The trace label is mode*10+breathing; for example, mode 3 with breathing on shows as 31.
        SCOPED_TRACE(row.mode * 10 + row.breathing);
        // The spies are cleared before each row, so the counts belong to that row's store alone.
        showSpy.clear();
        modeSpy.clear();
        breathSpy.clear();
        storeLight("W310", [&](FillLightConfig &l) {
            l.lightMode = quint8(row.mode);
            l.breathingEnabled = row.breathing;
        });
        EXPECT_EQ(vm.fillLightShowAmbientColors(), row.show);
        EXPECT_EQ(vm.fillLightHighlightedMode(), row.highlighted);
        EXPECT_EQ(vm.fillLightBreathingActive(), row.breathingActive);
        EXPECT_EQ(showSpy.size(), row.raised[0]);
        EXPECT_EQ(modeSpy.size(), row.raised[1]);
        EXPECT_EQ(breathSpy.size(), row.raised[2]);
    }

    // Another camera's report is not this page's.
    registry().addVideoDevice(cameraRecord("OTHER", kW310Light, 81));
    storeLight("OTHER", [](FillLightConfig &l) { l.lightMode = 0; });
    // The last row left the colours showing. OTHER is not controlled, so storing mode 0 on it must
    // leave that unchanged.
    EXPECT_TRUE(vm.fillLightShowAmbientColors());
}

TEST(PtzDeviceOptLights, HslTextsAndColourConversion)
{
    const struct
    {
        const char *text;
        bool valid;
    } texts[] = {
        {"360,100,100", true}, {"0,0,0", true},    {"361,0,0", false}, {"-1,0,0", false}, {"0,101,0", false},
        {"10,20", false},      {"10,,20", false},  {"1,2,3,4", false}, {"a,b,c", false},  {"", false},
    };
    for (const auto &row : texts)
        EXPECT_EQ(PtzDeviceOptVM::parseHsl(row.text).has_value(), row.valid) << row.text;
    const auto hsl = PtzDeviceOptVM::parseHsl("200,30,40");
    ASSERT_TRUE(hsl);
    EXPECT_EQ(hsl->hue, 200);
    EXPECT_EQ(hsl->saturation, 30);
    EXPECT_EQ(hsl->lightness, 40);

    // hslTextOfColor returns an optional text "h,s,l". Pure red gives hue 0, saturation 100,
    // lightness 50; grey has saturation 0; text that is not a colour gives none.
    EXPECT_EQ(PtzDeviceOptVM::hslTextOfColor("#FF0000"), "0,100,50");
    EXPECT_EQ(PtzDeviceOptVM::hslTextOfColor("#808080"), "0,0,50");
    EXPECT_EQ(PtzDeviceOptVM::hslTextOfColor("#00FF00"), "120,100,50");
    EXPECT_FALSE(PtzDeviceOptVM::hslTextOfColor("not a colour"));

    PtzDeviceOptVM vm;
    EXPECT_EQ(vm.getFillLightBrightnessRange(2), (QVariantMap{{"min", 65}, {"max", 100}}));
    // 0x100 is reduced to its low byte 0, so the result is mode 0's range of 55 to 100 and not
    // what 9 gives.
    EXPECT_EQ(vm.getFillLightBrightnessRange(0x100), (QVariantMap{{"min", 55}, {"max", 100}})) << "its low byte";
    EXPECT_EQ(vm.getFillLightBrightnessRange(9), (QVariantMap{{"min", 20}, {"max", 255}}));
}

TEST(PtzDeviceOptLights, WithoutAControlledDeviceTheReadersGiveNothing)
{
    startFreshBareRegistry();
    // Nothing is controlled, so each reader below must return its default; the focus area comes
    // back as its fixed rectangle with valid false.
    ASSERT_TRUE(registry().getControlledDeviceKey().isEmpty());
    PtzDeviceOptVM vm;
    EXPECT_FALSE(vm.hasPowerOnPos());
    EXPECT_FALSE(vm.supportsPowerOnPos());
    EXPECT_EQ(vm.powerOnPosData(), (QVariantMap{{"isSet", false}, {"screenshotPath", ""}}));
    EXPECT_EQ(vm.focusAreaData(),
              (QVariantMap{{"nx", 0.4}, {"ny", 0.4438}, {"nw", 0.2}, {"nh", 0.1125}, {"valid", false}}));
    // Nothing to favour a colour on, and nothing said about it.
    tavro::test::LogCapture log;
    // With no controlled camera the favourite is refused with no warning, unlike the refusals in
    // the favourites test.
    EXPECT_FALSE(vm.addFillLightFavoriteColor("#FF0000"));
    EXPECT_EQ(log.count(QtWarningMsg, "addFillLightFavoriteColor"), 0);
}

namespace {

// Two simulated light cameras: a W310 Light and a W310QT.
class LightSendsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bed's fake nodes must outlive the USB device manager, which
        // may still hold a camera's controls when the process ends.
        bed();
        // The two cameras are added after the registry is reset and before the view model is
        // built.
        startFreshBareRegistry();
        const std::vector<Camera> cameras = bed().add({{kW310Light, "W310L"}, {kW310qt, "W310QT"}});
        w310 = cameras.at(0);
        qt = cameras.at(1);
        vm = std::make_unique<PtzDeviceOptVM>();
        // hidCommands hands back and clears a camera's recorded reports, so draining both here
        // keeps reports sent during setup out of every test's expectations.
        hidCommands(w310);
        hidCommands(qt);
    }

    // The next test plugs the same cameras in again: new ones, with their
    // own HID interfaces.
    void TearDown() override
    {
        // The view model is destroyed before the cameras are unplugged, and SetUp builds a fresh
        // one for the next test.
        vm.reset();
        bed().unplugAll();
    }

    Camera w310;
    Camera qt;
    std::unique_ptr<PtzDeviceOptVM> vm;
};

} // namespace

TEST_F(LightSendsTest, EachLightActionSendsItsReportsInOrder)
{
    // Pink's bytes come from lightColorRgbMap for colour 6, so the expected colour report follows
    // that map.
    const RgbColor pink = lightColorRgbMap().at(LightColor(6));
    const QString switchOff = report(CMD_SET_LIGHT_RGB_SWITCH_VAL, {3, 0, 0, 0});
    const QString coolWhite = report(CMD_SET_LIGHT_MODE_VAL, {0, 0});
    const QString mix = report(CMD_SET_LIGHT_MODE_VAL, {0, 4});
    const QString ambient = report(CMD_SET_LIGHT_MODE_VAL, {0, 3});
    const QString presetType = report(CMD_SET_LIGHT_COLOR_TYPE_VAL, {0});
    const QString breathingOn = report(CMD_SET_LIGHT_RGB_SWITCH_VAL, {3, 2, 2, 2});
    struct Row
    {
        const char *name;
        bool onQt;
        std::function<void(FillLightConfig &)> stored;
        std::function<void(PtzDeviceOptVM &, const QString &)> call;
        QStringList reports;
    };
    // Turning ambient off in mode 3 or the mix also sends mode 0 after the switch report, but in
    // white mode 2 only the switch report goes out. A mix on a palette-type W310QT sets the type
    // back to preset and, with breathing stored, re-sends breathing; a preset type or a W310 Light
    // sends only the mix. A palette hue of 300 is 0x012C, sent low byte first as 0x2C, 0x01.
    // Brightness 300 is sent as one byte, 44.
    const std::vector<Row> rows{
        {"ambient off in the colour mode", false, [](auto &l) { l.lightMode = 3; },
         [](auto &vm, auto &k) { vm.changeFillLightAmbientEnabled(k, false); }, {switchOff, coolWhite}},
        {"ambient off in the mix", false, [](auto &l) { l.lightMode = 4; },
         [](auto &vm, auto &k) { vm.changeFillLightAmbientEnabled(k, false); }, {switchOff, coolWhite}},
        {"ambient off in a white mode", false, [](auto &l) { l.lightMode = 2; },
         [](auto &vm, auto &k) { vm.changeFillLightAmbientEnabled(k, false); }, {switchOff}},
        {"ambient on", false, [](auto &l) { l.lightMode = 3; },
         [](auto &vm, auto &k) { vm.changeFillLightAmbientEnabled(k, true); },
         {report(CMD_SET_LIGHT_RGB_SWITCH_VAL, {3, 1, 1, 1})}},
        {"mix on a W310QT of the palette type, breathing", true,
         [](auto &l) {
             l.colorType = LightColorType(1);
             l.breathingEnabled = true;
         },
         [](auto &vm, auto &k) { vm.changeFillLightAmbientColor(k, 9); }, {mix, presetType, breathingOn}},
        {"mix on a W310QT of the preset type", true, [](auto &l) { l.colorType = LightColorType(0); },
         [](auto &vm, auto &k) { vm.changeFillLightAmbientColor(k, 9); }, {mix}},
        {"mix on a W310 Light", false, [](auto &l) { l.breathingEnabled = true; },
         [](auto &vm, auto &k) { vm.changeFillLightAmbientColor(k, 9); }, {mix}},
        {"pink on a W310QT", true, [](auto &l) { l.colorType = LightColorType(1); },
         [](auto &vm, auto &k) { vm.changeFillLightAmbientColor(k, 6); },
         {ambient, presetType, report(CMD_SET_LIGHT_RGB_COLOR_VAL, {0, pink.r, pink.g, pink.b})}},
        {"palette colour", true, [](auto &l) { l.colorType = LightColorType(0); },
         [](auto &vm, auto &k) { vm.changeFillLightPaletteHsl(k, "300,50,40"); },
         {ambient, report(CMD_SET_LIGHT_COLOR_TYPE_VAL, {1}), report(CMD_SET_LIGHT_PALETTE_COLOR_VAL, {0x2C, 0x01, 50, 40})}},
        {"invalid palette colour", true, [](auto &) {},
         [](auto &vm, auto &k) { vm.changeFillLightPaletteHsl(k, "361,0,0"); }, {}},
        {"brightness as one byte of the mode", false, [](auto &) {},
         [](auto &vm, auto &k) { vm.changeFillLightBrightness(k, 300, 1); },
         {report(CMD_SET_LIGHT_RGB_BRIGHTNESS_VAL, {1, 44})}},
        {"a main mode", false, [](auto &) {}, [](auto &vm, auto &k) { vm.changeFillLightColorTemp(k, 5); },
         {report(CMD_SET_LIGHT_MODE_VAL, {0, 5})}},
        {"the whole fill light off", false, [](auto &) {},
         [](auto &vm, auto &k) { vm.changeFillLightEnabled(k, false); },
         {report(CMD_SET_LIGHT_RGB_SWITCH_VAL, {255, 0, 0, 0})}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Camera &camera = row.onQt ? qt : w310;
        // The stored light configuration is reset to defaults before the row's edit, so no row
        // inherits settings from an earlier one.
        storeLight(camera.key, [&](FillLightConfig &l) {
            l = FillLightConfig();
            row.stored(l);
        });
        // The action runs once with the camera's key and once with an empty key after the camera
        // is made controlled. Because hidCommands drains each time, the second comparison sees
        // only the second call's reports.
        row.call(*vm, camera.key);
        EXPECT_EQ(hidCommands(camera), row.reports);
        // The views pass an empty key: the controlled camera.
        control(camera.key, camera.index);
        row.call(*vm, QString());
        EXPECT_EQ(hidCommands(camera), row.reports);
    }
}

TEST_F(LightSendsTest, FavouritesAreRefusedInTheirOrderAndSavedOnTheControlledCamera)
{
    // Favourites take no key, so they act on the QT because it is controlled.
    control(qt.key, qt.index);
    tavro::test::LogCapture log;
    const QStringList seven{"1,1,1", "2,2,2", "3,3,3", "4,4,4", "5,5,5", "6,6,6", "0,100,50"};
    struct Row
    {
        const char *name;
        std::optional<QString> palette; // none: no light configuration
        QStringList favourites;
        const char *hex;
        bool accepted;
        const char *warning;
        QStringList reports;
    };
    // The refusal order is checked. Without a light configuration the call refuses with no
    // warning. An empty palette falls back to the shown hex, so red becomes "0,100,50" and is sent
    // as {0, 0, 100, 50}; a set palette wins over the hex. Seven favourites that also contain red
    // give the full warning, not the duplicate one.
    const std::vector<Row> rows{
        {"no light configuration", std::nullopt, {}, "#FF0000", false, nullptr, {}},
        {"red from the shown colour", QString(), {}, "#FF0000", true, nullptr,
         {report(CMD_SET_LIGHT_FAVORITE_COLOR_SAVE_VAL, {0, 0, 100, 50})}},
        {"the palette's own value first", "300,50,40", {}, "#FF0000", true, nullptr,
         {report(CMD_SET_LIGHT_FAVORITE_COLOR_SAVE_VAL, {0x2C, 0x01, 50, 40})}},
        {"full before duplicate", QString(), seven, "#FF0000", false, "已达上限", {}},
        {"duplicate", QString(), {"0,100,50"}, "#FF0000", false, "该色已收藏", {}},
        {"no colour", QString(), {}, "nonsense", false, "无效展示色", {}},
        {"unreadable palette", "400,0,0", {}, "#FF0000", false, "HSL 串解析失败", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new configuration each row; nullopt leaves fillLightConfig unset.
        DeviceCtrlConfig config;
        if (row.palette) {
            FillLightConfig light;
            light.paletteHsl = *row.palette;
            light.favoriteHslColors = row.favourites;
            config.fillLightConfig = light;
        }
        registry().updateDeviceCtrlConfig(qt.key, config);
        // The log is cleared so that only this row's warnings are counted.
        log.clear();
        EXPECT_EQ(vm->addFillLightFavoriteColor(row.hex), row.accepted);
        const QStringList warnings = log.matching(QtWarningMsg, "addFillLightFavoriteColor");
        EXPECT_EQ(warnings.size(), row.warning ? 1 : 0) << warnings.join('\n').toStdString();
        // The text is checked only when a warning arrived, so a missing warning fails on the count
        // instead of on first().
        if (row.warning && !warnings.isEmpty()) {
            EXPECT_TRUE(warnings.first().contains(QString::fromUtf8(row.warning)));
        }
        EXPECT_EQ(hidCommands(qt), row.reports);
    }

    // "6,6,6" is sent as a delete of hue 6 low byte first, then 6 and 6. The malformed "6,,6"
    // sends nothing, so exactly one report is expected.
    vm->removeFillLightFavoriteColor("6,6,6");
    vm->removeFillLightFavoriteColor("6,,6");
    EXPECT_EQ(hidCommands(qt), QStringList{report(CMD_SET_LIGHT_FAVORITE_COLOR_DEL_VAL, {6, 0, 6, 6})});
}
