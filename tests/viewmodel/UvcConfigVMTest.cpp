// The UVC parameter view model on simulated USB cameras: its groups per
// camera type, the records, the road of a setting to the video node and
// back, the Gain rule, anti-flicker, presets, locks and the rebuild on a
// language change.

#include "UvcConfigVMSupport.h"

#include "LoadedTranslation.h"

#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/view_model/device/FilterParamsModel.h"
#include "app/code/view_model/device/UvcConfigVM.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <linux/videodev2.h>

#include <map>
#include <memory>

using namespace uvc_vm_test;
using Key = FilterParamKey;
using namespace VXHidCmdHelper;

namespace {

// A brightness write and its read-back: whatever the view model wrote
// before it has reached the video node.
void marker(const Camera &camera, int value = 77)
{
    // The read-back is waited for only after the write has gone out behind every write queued
    // before it, so when this returns the video node has taken all of them. The default value of
    // 77 is just a brightness the checks can tell apart.
    readBack(camera.key, Key::Brightness,
             [&] { filters().changeUvcParam(camera.key, Key::Brightness, value, false); });
}

} // namespace

TEST(UvcConfigVM, TheGroupsFollowTheCameraType)
{
    // The camera record is fresh when the test starts and every camera is unplugged when it ends,
    // so the serials used here name new cameras each time.
    const OwnCameras own;
    // The cameras come back in plug order, and that order indexes rows below. Each camera has
    // loaded every parameter and had its brightness read back before plug returns.
    const std::vector<Camera> cameras = plug({{0x116, "PRO"}, {0xDD, "AIR"}, {0x126, "AIR2"}, {kWebcam, "WEB"}});
    UvcConfigVM vm;
    // The effect group is the same for all four camera types; only the colour, advanced and focus
    // groups differ.
    const QStringList effect{"EV", "Gain", "WhiteBalance", "Brightness", "Contrast", "Hue", "Saturation"};
    const QStringList colour{"WhiteBalance", "Brightness", "Contrast", "Hue", "Saturation"};
    // Rows follow the plug order. PRO lists Sharpness and BacklightContrast as colour parameters
    // and has Focus. AIR and AIR2 move those two to the advanced group and have no focus. The
    // webcam has only Sharpness as advanced, plus Focus.
    const struct
    {
        QStringList colour;
        QStringList advanced;
        QStringList focus;
    } rows[] = {
        {colour + QStringList{"Sharpness", "BacklightContrast"}, {}, {"Focus"}},
        {colour, {"Sharpness", "BacklightContrast"}, {}},
        {colour, {"Sharpness", "BacklightContrast"}, {}},
        {colour, {"Sharpness"}, {"Focus"}},
    };
    // One view model is built before the loop, so each pass checks that it follows a change of
    // controlled camera rather than a fresh construction.
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        SCOPED_TRACE(cameras[i].serial);
        // control returns at once when the camera is already the controlled one; otherwise it
        // waits for the registry to report the switch.
        control(cameras[i].key, cameras[i].index);
        EXPECT_EQ(namesOf(vm.effectUvcParamList()), effect);
        // The key lists are the FilterParamKey numbers, in the same order as the record names.
        EXPECT_EQ(vm.effectUvcParamKeys(), numbers({Key::EV, Key::Gain, Key::WhiteBalance, Key::Brightness,
                                                    Key::Contrast, Key::Hue, Key::Saturation}));
        EXPECT_EQ(namesOf(vm.exposureParamList()), (QStringList{"EV", "Gain"}));
        EXPECT_EQ(namesOf(vm.colorParamList()), rows[i].colour);
        EXPECT_EQ(namesOf(vm.advanceUvcParamList()), rows[i].advanced);
        EXPECT_EQ(namesOf(vm.focusParamList()), rows[i].focus);
        // Each key list must be as long as the record list of its group.
        EXPECT_EQ(vm.colorParamKeys().size(), rows[i].colour.size());
        EXPECT_EQ(vm.advanceUvcParamKeys().size(), rows[i].advanced.size());
        EXPECT_EQ(vm.focusParamKeys().size(), rows[i].focus.size());
        // The records hold the camera's own readings.
        const QVariantMap brightness = recordOf(vm.effectUvcParamList(), "Brightness");
        // The simulated camera reports a brightness of 100 on a scale up to 255, and the record
        // carries both unchanged.
        EXPECT_EQ(brightness.value("val"), QVariant(100));
        EXPECT_EQ(brightness.value("max"), QVariant(255));
        // A parameter listed in two groups has the same record map in each.
        EXPECT_EQ(recordOf(vm.colorParamList(), "Brightness"), brightness);
        // The list model is the effect group, made from the keys alone.
        FilterParamsModel *model = vm.filterParamsModel();
        // Seven rows match the seven effect names. Row 3 is Brightness because the effect order
        // begins EV, Gain, WhiteBalance, Brightness.
        ASSERT_EQ(model->rowCount(), 7);
        EXPECT_EQ(model->data(model->index(3), FilterParamsModel::KeyRole), QVariant("Brightness"));
        // The model is built from keys alone, so its value role stays 0 while the camera reads
        // 100.
        EXPECT_EQ(model->data(model->index(3), FilterParamsModel::ValueRole), QVariant(0));
    }
}

TEST(UvcConfigVM, RecordsCarryTheFieldsOfTheirKey)
{
    // English labels are loaded so the expected labels below are the translated ones.
    tavro::test::Translation english(LanguageType::English);
    const QVariantList stops{
        QVariantMap{{"position", 0.0}, {"color", "#7DCBFF"}},    QVariantMap{{"position", 0.2404}, {"color", "#B9EFFF"}},
        QVariantMap{{"position", 0.5034}, {"color", "#EDFFED"}}, QVariantMap{{"position", 0.7618}, {"color", "#F4E3B9"}},
        QVariantMap{{"position", 1.0}, {"color", "#FF9781"}},
    };
    // Each row holds what depends on the key: label, whether an auto switch shows, unit, and any
    // key-only display fields.
    const struct
    {
        Key key;
        const char *label;
        bool isShowAuto;
        QString unit;
        QVariantMap extra;
    } rows[] = {
        {Key::Brightness, "Brightness", false, "", {}},
        {Key::Contrast, "Contrast", false, "", {{"reverseGradient", true}}},
        {Key::EV, "Exposure", true, "EV", {{"bottomSpacing", 12}}},
        {Key::Gain,
         "Exposure Gain",
         false,
         "",
         {{"hideLabel", false}, {"compactMode", true}, {"followAutoFrom", "EV"}}},
        {Key::Sharpness, "Clarity", false, "", {{"reverseGradient", true}}},
        {Key::Saturation, "Saturation", false, "", {{"reverseGradient", true}}},
        {Key::Hue, "Color Tone", false, "", {{"flatGradient", true}}},
        {Key::WhiteBalance, "White Balance", true, "K", {{"gradientStops", stops}}},
        {Key::BacklightContrast, "Backlight Contrast", false, "", {{"reverseGradient", true}}},
        {Key::Focus,
         "Focus",
         true,
         "",
         {{"flatGradient", true}, {"leftText", "Far"}, {"rightText", "Near"}, {"showValueEditor", false}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(filterParamKeyName(row.key).toStdString());
        // The common fields come straight from the reading. The range -3..300 and value 42 lie
        // outside any camera's range, which shows that no clamping is applied.
        QVariantMap expected{
            {"id", int(row.key)},  {"key", filterParamKeyName(row.key)},
            {"label", row.label},  {"isAuto", true},
            {"min", -3},           {"max", 300},
            {"val", 42},           {"isShowAuto", row.isShowAuto},
            {"unit", row.unit},
        };
        // The extra fields never share a name with the common ones, so merging adds them without
        // overwriting anything.
        expected.insert(row.extra);
        // transferUvcParam is static and needs no camera or registry.
        EXPECT_EQ(UvcConfigVM::transferUvcParam(row.key, reading(row.key, -3, 300, 42, true)), expected);
    }

    // A parameter the camera has not reported is a default reading.
    const QVariantMap missing = UvcConfigVM::transferUvcParam(Key::Hue, FilterParam());
    EXPECT_EQ(missing.value("key"), QVariant("Hue"));
    EXPECT_EQ(missing.value("label"), QVariant("Color Tone"));
    for (const char *field : {"isAuto", "isShowAuto"})
        EXPECT_EQ(missing.value(field), QVariant(false)) << field;
    for (const char *field : {"min", "max", "val"})
        EXPECT_EQ(missing.value(field), QVariant(0)) << field;
}

TEST(UvcConfigVM, AMissingParameterGivesItsDefaultRecordAndAMissingZoomZero)
{
    const OwnCameras own;
    const Camera camera = plug(kWebcam, "WEB");
    // The parameters are trimmed in the registry before the view model exists, so it reads the
    // shortened set when it is constructed.
    QHash<FilterParamKey, FilterParam> params = registry().getVideoDeviceByKey(camera.key)->getUvcParams();
    params.remove(Key::Hue);
    params.remove(Key::Zoom);
    registry().updateDeviceUvcParams(camera.key, params);

    UvcConfigVM vm;
    // The absent Hue becomes the record of a default reading, not a dropped entry.
    EXPECT_EQ(recordOf(vm.effectUvcParamList(), "Hue"), UvcConfigVM::transferUvcParam(Key::Hue, FilterParam()));
    // The other parameters keep the camera's own readings; 128 is its contrast.
    EXPECT_EQ(recordOf(vm.effectUvcParamList(), "Contrast").value("val"), QVariant(128));
    // A missing zoom shows as 0, not as the factor 1.0 of an unzoomed camera.
    EXPECT_EQ(vm.zoomFilterValue(), 0.0);
}

TEST(UvcConfigVM, ZoomShowsAsAFactorWithOneDecimal)
{
    const OwnCameras own;
    const Camera camera = plug(kWebcam, "WEB");
    UvcConfigVM vm;
    // The factor is the zoom value divided by 100.
    EXPECT_EQ(vm.zoomFilterValue(), 1.0) << "the camera's zoom of 100";
    const struct
    {
        int value;
        double factor;
    } rows[] = {{144, 1.4}, {149, 1.5}, {150, 1.5}, {155, 1.6}, {100, 1.0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.value);
        // Waiting on Zoom's read-back means the factor has been updated from the camera's report,
        // not from the request.
        readBack(camera.key, Key::Zoom, [&] { vm.changeUvcParam("Zoom", row.value, false); });
        // The video node takes the raw value, never the factor.
        EXPECT_EQ(lastWrite(camera, V4L2_CID_ZOOM_ABSOLUTE), row.value);
        EXPECT_DOUBLE_EQ(vm.zoomFilterValue(), row.factor);
    }
    // Only what the view shows.
    bed().v4l2().clearWrites();
    QSignalSpy zoom(&vm, &UvcConfigVM::zoomFilterValueChanged);
    // The setter only changes what the view shows. It signals even though 1.0 is already the
    // value.
    vm.setZoomFilterValue(1.0);
    EXPECT_EQ(zoom.size(), 1) << "stored and signalled without comparing";
    // After the marker every queued write has landed, so no zoom write means the setter never
    // reached the camera.
    marker(camera);
    EXPECT_TRUE(writes(camera, V4L2_CID_ZOOM_ABSOLUTE).empty());
}

TEST(UvcConfigVM, ASettingReachesTheCameraAndItsReportEveryGroupThatListsIt)
{
    const OwnCameras own;
    const std::vector<Camera> cameras = plug({{0x116, "PRO"}, {kWebcam, "WEB"}});
    const Camera &camera = cameras[0];
    // The second camera is not the controlled one; it is used only to send reports that the page
    // must ignore.
    const Camera &other = cameras[1];
    UvcConfigVM vm;
    // The camera's exposure is manual: the gain it wrote back has come back.
    marker(camera, 100);
    // The spies are created after that settling, so they count only the changes made below.
    QSignalSpy effect(&vm, &UvcConfigVM::effectUvcParamsChanged);
    QSignalSpy colour(&vm, &UvcConfigVM::colorParamsChanged);
    QSignalSpy exposure(&vm, &UvcConfigVM::exposureParamsChanged);
    QSignalSpy advanced(&vm, &UvcConfigVM::advanceUvcParamsChanged);
    bed().v4l2().clearWrites();

    // As the page calls it.
    QQmlEngine engine;
    // The engine calls changeUvcParam through a context property exactly as the page does, with
    // all three arguments.
    engine.rootContext()->setContextProperty("uvcConfigVM", &vm);
    QQmlComponent page(&engine);
    page.setData("import QtQml\nQtObject { Component.onCompleted: uvcConfigVM.changeUvcParam(\"Brightness\", 90, false) }",
                 QUrl());
    // The component is created inside the write callback, so the read-back listener is connected
    // before the call. The ASSERT inside the lambda leaves only the lambda.
    const FilterParam brightness = readBack(camera.key, Key::Brightness, [&] {
        std::unique_ptr<QObject> object(page.create());
        ASSERT_TRUE(object) << page.errorString().toStdString();
    });
    EXPECT_EQ(writes(camera, V4L2_CID_BRIGHTNESS), std::vector<int>{90});
    EXPECT_EQ(brightness.getVal(), 90);
    EXPECT_EQ(recordOf(vm.effectUvcParamList(), "Brightness").value("val"), QVariant(90));
    EXPECT_EQ(recordOf(vm.colorParamList(), "Brightness").value("val"), QVariant(90));
    // Only the groups that list Brightness signal, once each.
    EXPECT_EQ(effect.size(), 1);
    EXPECT_EQ(colour.size(), 1);
    EXPECT_EQ(exposure.size(), 0);
    EXPECT_EQ(advanced.size(), 0);

    // This camera's sharpness is a colour parameter, and nothing else.
    readBack(camera.key, Key::Sharpness, [&] { vm.changeUvcParam("Sharpness", 12); });
    EXPECT_EQ(recordOf(vm.colorParamList(), "Sharpness").value("val"), QVariant(12));
    EXPECT_EQ(effect.size(), 1);
    EXPECT_EQ(colour.size(), 2);

    // Another camera's report changes nothing.
    const QVariantList before = vm.effectUvcParamList();
    // A report from the camera that is not controlled leaves both the records and the signal
    // counts untouched.
    readBack(other.key, Key::Brightness, [&] { filters().changeUvcParam(other.key, Key::Brightness, 30, false); });
    EXPECT_EQ(vm.effectUvcParamList(), before);
    EXPECT_EQ(effect.size(), 1);

    // A name outside the list writes nothing, and no range is checked
    // before the camera's own control.
    bed().v4l2().clearWrites();
    tavro::test::LogCapture log;
    // Names are matched by exact case, so "brightness" matches no parameter.
    vm.changeUvcParam("brightness", 5);
    // 999 passes through to the camera unclamped.
    readBack(camera.key, Key::Contrast, [&] { vm.changeUvcParam("Contrast", 999); });
    const auto all = bed().v4l2().writes();
    // Exactly one write in total shows that the lowercase name produced none.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, std::uint32_t(V4L2_CID_CONTRAST));
    // The log confirms the value 999 reached the USB control call unchanged.
    EXPECT_EQ(log.count(QtDebugMsg, "setUvcParamsByUsbAsyncCtrl,uvcKey 1 | value: 999 | isAuto: false"), 1);

    // The power-line frequency by its text, and its report as text.
    QSignalSpy antiFlicker(&vm, &UvcConfigVM::activeAntiFlickerChanged);
    const struct
    {
        const char *text;
        int written;
        const char *shown;
    } frequencies[] = {{"60Hz", 2, "60Hz"}, {"50Hz", 1, "50Hz"}, {"", 0, "Unknown"}, {"Off", 0, "Unknown"}};
    for (const auto &row : frequencies) {
        SCOPED_TRACE(row.text);
        readBack(camera.key, Key::PowerLineFrequency, [&] { vm.changeActiveAntiFlicker(row.text); });
        EXPECT_EQ(lastWrite(camera, V4L2_CID_POWER_LINE_FREQUENCY), row.written);
        EXPECT_EQ(vm.activeAntiFlicker(), row.shown);
    }
    // Four signals for four calls: the second "Unknown" still signals, so no comparison with the
    // previous value is made.
    EXPECT_EQ(antiFlicker.size(), 4);
}

TEST(UvcConfigVM, AManualExposureWritesTheGainBackAsManual)
{
    const OwnCameras own;
    const Camera camera = plug(kWebcam, "WEB");
    UvcConfigVM vm;
    readBack(camera.key, Key::EV, [&] { vm.changeUvcParam("EV", -6, true); });
    // The one gain write of 0 is the write-back made when the view model was built over a manual
    // exposure; switching EV to automatic adds no further gain write.
    EXPECT_EQ(writes(camera, V4L2_CID_GAIN), std::vector<int>{0}) << "the camera's exposure was manual";
    // Automatic exposure turns anti-flicker on.
    EXPECT_TRUE(vm.antiFlickerEnabled());
    EXPECT_TRUE(vm.exposureIsAuto());
    // A gain of 37 makes the next write-back distinguishable from the earlier 0.
    readBack(camera.key, Key::Gain, [&] { vm.changeUvcParam("Gain", 37); });
    bed().v4l2().clearWrites();

    QSignalSpy enabled(&vm, &UvcConfigVM::antiFlickerEnabledChanged);
    // The wait is on Gain, not EV, because the gain write-back follows the EV write and its
    // read-back comes after.
    readBack(camera.key, Key::Gain, [&] { vm.changeUvcParam("EV", -6, false); });
    EXPECT_EQ(writes(camera, V4L2_CID_GAIN), std::vector<int>{37});
    EXPECT_FALSE(vm.antiFlickerEnabled());
    EXPECT_FALSE(vm.exposureIsAuto());
    // Anti-flicker leaves the enabled state once.
    EXPECT_EQ(enabled.size(), 1);

    // Manual again: the gain again. Automatic: nothing.
    readBack(camera.key, Key::Gain, [&] { vm.changeUvcParam("EV", -7, false); });
    EXPECT_EQ(writes(camera, V4L2_CID_GAIN), (std::vector<int>{37, 37}));
    EXPECT_EQ(enabled.size(), 1);
    readBack(camera.key, Key::EV, [&] { vm.changeUvcParam("EV", -7, true); });
    // The marker makes sure no late gain write is still pending before the count is checked.
    marker(camera);
    EXPECT_EQ(writes(camera, V4L2_CID_GAIN).size(), 2u);
    EXPECT_TRUE(vm.antiFlickerEnabled());
}

TEST(UvcConfigVM, ALanguageChangeRebuildsEveryListAndWritesTheGainAgain)
{
    const OwnCameras own;
    const Camera camera = plug(kWebcam, "WEB");
    UvcConfigVM vm;
    EXPECT_FALSE(vm.exposureIsAuto()) << "the camera's exposure is manual";
    // Before any translation is loaded, the label is the source text as it stands.
    EXPECT_EQ(recordOf(vm.exposureParamList(), "EV").value("label"), QVariant("Explosure"))
        << "no translation loaded yet";
    marker(camera);
    bed().v4l2().clearWrites();

    // Every one of these signals must fire at least once when the language changes.
    const std::vector<void (UvcConfigVM::*)()> listSignals{
        &UvcConfigVM::filterGroupDataChanged,     &UvcConfigVM::effectUvcParamKeysChanged,
        &UvcConfigVM::effectUvcParamsChanged,     &UvcConfigVM::exposureParamKeysChanged,
        &UvcConfigVM::exposureParamsChanged,      &UvcConfigVM::colorParamKeysChanged,
        &UvcConfigVM::colorParamsChanged,         &UvcConfigVM::advanceUvcParamKeysChanged,
        &UvcConfigVM::advanceUvcParamsChanged,    &UvcConfigVM::focusParamKeysChanged,
        &UvcConfigVM::focusParamsChanged,         &UvcConfigVM::antiFlickerEnabledChanged,
        &UvcConfigVM::whiteBalanceAutoChanged,    &UvcConfigVM::zoomFilterValueChanged,
        &UvcConfigVM::hasAntiFlickerAutoCapabilityChanged,
    };
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (auto signal : listSignals)
        spies.push_back(std::make_unique<QSignalSpy>(&vm, signal));
    // The list model is reset exactly once per rebuild.
    QSignalSpy modelReset(vm.filterParamsModel(), &QAbstractItemModel::modelReset);
    QSignalSpy languageChanged(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged);

    QQmlEngine engine;
    tavro::test::Translation english(LanguageType::English, &engine);
    // The language change arrives as a signal, and the rebuild is checked only after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return languageChanged.size() == 1; }, kWaitMs));
    EXPECT_EQ(recordOf(vm.exposureParamList(), "EV").value("label"), QVariant("Exposure"));
    EXPECT_EQ(recordOf(vm.effectUvcParamList(), "Gain").value("label"), QVariant("Exposure Gain"));
    EXPECT_EQ(recordOf(vm.advanceUvcParamList(), "Sharpness").value("label"), QVariant("Clarity"));
    EXPECT_EQ(recordOf(vm.focusParamList(), "Focus").value("leftText"), QVariant("Far"));
    // The check is at least once, because a signal may fire more than once during the rebuild.
    for (std::size_t i = 0; i < spies.size(); ++i)
        EXPECT_GE(spies[i]->size(), 1) << "signal " << i;
    EXPECT_EQ(modelReset.size(), 1);
    marker(camera);
    // The rebuild writes the gain back again because EV is manual.
    EXPECT_EQ(writes(camera, V4L2_CID_GAIN).size(), 1u) << "EV is manual";
}

TEST(UvcConfigVM, AntiFlickerSwitchesOnTheCameraOrHere)
{
    const OwnCameras own;
    const std::vector<Camera> cameras = plug({{kSwitchingCamera, "SWITCH"}, {kWebcam, "WEB"}});
    const Camera &switching = cameras[0];
    const Camera &webcam = cameras[1];
    UvcConfigVM vm;
    DeviceControlManage *facade = DeviceControlManage::getInstance();
    QSignalSpy mode(&vm, &UvcConfigVM::antiFlickerAutoModeChanged);
    EXPECT_TRUE(vm.antiFlickerAutoMode());
    // The active frequency is the camera's own reading before any change.
    EXPECT_EQ(vm.activeAntiFlicker(), "50Hz") << "the camera's frequency";

    // The camera switches itself; the property follows its report.
    tavro::test::LogCapture log;
    EXPECT_TRUE(vm.hasAntiFlickerAutoCapability());
    // The log shows the device type as 252, which is kSwitchingCamera in decimal.
    EXPECT_EQ(log.count(QtInfoMsg, "[UvcConfigVM] hasAntiFlickerAutoCapability: deviceKey: " + switching.key +
                                       " | deviceType: 252 | hasCapability: true"),
              1);
    // Reading the commands empties the record, so later reads list only new commands.
    hidCommands(switching);
    bed().v4l2().clearWrites();
    vm.setAntiFlickerAutoMode(false);
    marker(switching);
    // On a camera with the switch, manual mode goes out as a HID command with payload 1. The
    // remembered 50Hz is written to the control.
    EXPECT_EQ(hidCommands(switching), QStringList{hidCommand(CMD_SET_POWER_LINE_MODE_VAL, 1)});
    EXPECT_EQ(writes(switching, V4L2_CID_POWER_LINE_FREQUENCY), std::vector<int>{1}) << "the remembered 50Hz";
    // The property does not change on request; it waits for the camera's report.
    EXPECT_TRUE(vm.antiFlickerAutoMode());
    // Emitting the facade signal stands in for the camera's report. The key must match the
    // controlled camera.
    emit facade->sigPowerLineModeChanged(webcam.key, false);
    EXPECT_TRUE(vm.antiFlickerAutoMode()) << "another camera's report";
    emit facade->sigPowerLineModeChanged(switching.key, false);
    EXPECT_FALSE(vm.antiFlickerAutoMode());
    EXPECT_EQ(mode.size(), 1);
    vm.setAntiFlickerAutoMode(true);
    marker(switching);
    EXPECT_EQ(hidCommands(switching), QStringList{hidCommand(CMD_SET_POWER_LINE_MODE_VAL, 0)});
    // Going back to automatic sends payload 0 and writes no frequency, so the count stays at one.
    EXPECT_EQ(writes(switching, V4L2_CID_POWER_LINE_FREQUENCY).size(), 1u);
    emit facade->sigPowerLineModeChanged(switching.key, true);
    EXPECT_TRUE(vm.antiFlickerAutoMode());

    // Without the switch the mode is set here at once.
    QSignalSpy capability(&vm, &UvcConfigVM::hasAntiFlickerAutoCapabilityChanged);
    // Switching to the webcam re-evaluates the capability and signals.
    control(webcam.key, webcam.index);
    EXPECT_GE(capability.size(), 1);
    EXPECT_FALSE(vm.hasAntiFlickerAutoCapability());
    EXPECT_EQ(vm.activeAntiFlicker(), "50Hz");
    mode.clear();
    bed().v4l2().clearWrites();
    vm.setAntiFlickerAutoMode(false);
    // Without the switch, the mode changes at once, with no report to wait for.
    EXPECT_FALSE(vm.antiFlickerAutoMode());
    // The callback is empty because the mode switch itself caused the power-line write; this only
    // waits for its read-back.
    readBack(webcam.key, Key::PowerLineFrequency, [] {});
    vm.setAntiFlickerAutoMode(true);
    EXPECT_TRUE(vm.antiFlickerAutoMode());
    readBack(webcam.key, Key::PowerLineFrequency, [] {});
    // Manual writes the remembered 50Hz as 1, and automatic writes 0.
    EXPECT_EQ(writes(webcam, V4L2_CID_POWER_LINE_FREQUENCY), (std::vector<int>{1, 0}));
    EXPECT_EQ(mode.size(), 2);
    EXPECT_TRUE(hidCommands(webcam).isEmpty());
    // The current mode does nothing; a manual switch now has no frequency
    // to write ("Unknown").
    vm.setAntiFlickerAutoMode(true);
    vm.setAntiFlickerAutoMode(false);
    marker(webcam);
    EXPECT_EQ(writes(webcam, V4L2_CID_POWER_LINE_FREQUENCY).size(), 2u);
    // The repeated automatic call adds nothing. The manual call signals a third time but writes no
    // frequency.
    EXPECT_EQ(mode.size(), 3);
}

TEST(UvcConfigVM, APresetIsChosenByNameAndFollowedForTheControlledCameraOnly)
{
    const OwnCameras own;
    const std::vector<Camera> cameras = plug({{kWebcam, "WEB"}, {kWebcam, "WEB2"}});
    const Camera &camera = cameras[0];
    // Hue too, so that every value of a preset reaches a control.
    for (const Camera &c : cameras)
    {
        // This replaces the Hue control on both video nodes before the view model reads the
        // cameras.
        tavro::test::FakeV4l2Device::Control hue;
        hue.min = -180;
        hue.max = 180;
        bed().v4l2().setControl(c.videoNode, V4L2_CID_HUE, hue);
    }
    UvcConfigVM vm;

    // The cards, in the order of the camera's presets.
    const QList<Filter> presets = registry().getVideoDeviceByKey(camera.key)->getFilters();
    ASSERT_EQ(vm.filterGroupData().size(), presets.size());
    for (qsizetype i = 0; i < presets.size(); ++i) {
        // The Custom card has no bottom tag and a 20-pixel icon; every other card shows its name
        // and an 80-pixel icon.
        const bool custom = presets[i].key == FilterKey::Custom;
        const QVariantMap card = vm.filterGroupData().at(i).toMap();
        EXPECT_EQ(card, (QVariantMap{{"buttonKey", presets[i].filterName},
                                     {"bgImageSource", presets[i].filterIconPath()},
                                     {"bottomTagText", custom ? QString() : presets[i].filterName},
                                     {"topRightTagText", QString()},
                                     {"iconSize", custom ? 20 : 80}}));
    }
    EXPECT_EQ(vm.filterGroupData().last().toMap().value("buttonKey"), QVariant("Custom"));

    const auto bright = std::find_if(presets.begin(), presets.end(), [](const Filter &f) { return f.key == FilterKey::Bright; });
    ASSERT_NE(bright, presets.end());
    bed().v4l2().clearWrites();
    QSignalSpy active(&vm, &UvcConfigVM::activeFilterKeyChanged);
    // The wait is on white balance's read-back. The writes checked below are those that reached
    // the node by then.
    readBack(camera.key, Key::WhiteBalance, [&] { vm.changeActiveFilterKey("Bright"); });
    EXPECT_EQ(vm.activeFilterKey(), "Bright");
    EXPECT_EQ(active.size(), 1);
    // The choice is stored on the camera's record, not only in the view model.
    EXPECT_EQ(registry().getVideoDeviceByKey(camera.key)->getCurrentFilter(), FilterKey::Bright);
    // The preset's manual values, in its order, at the video node.
    const std::map<FilterParamKey, std::uint32_t> controls{
        {Key::Brightness, V4L2_CID_BRIGHTNESS}, {Key::Contrast, V4L2_CID_CONTRAST},
        {Key::Sharpness, V4L2_CID_SHARPNESS},   {Key::Saturation, V4L2_CID_SATURATION},
        {Key::Hue, V4L2_CID_HUE},
    };
    // Expected writes are the preset's manual values for the five mapped controls, in preset
    // order; automatic entries write nothing here.
    std::vector<std::pair<std::uint32_t, int>> expected;
    for (const PresetFilterParam &param : bright->filterParams) {
        if (controls.count(param.key) && !param.isAuto)
            expected.emplace_back(controls.at(param.key), param.value);
    }
    ASSERT_EQ(expected.size(), 5u);
    // Only this camera's node and the five mapped controls are taken, in the order they were
    // written.
    std::vector<std::pair<std::uint32_t, int>> written;
    for (const auto &write : bed().v4l2().writes()) {
        if (write.path == camera.videoNode
            && std::any_of(controls.begin(), controls.end(), [&](const auto &c) { return c.second == write.id; }))
            written.emplace_back(write.id, write.value);
    }
    EXPECT_EQ(written, expected);

    // An unknown name writes nothing.
    bed().v4l2().clearWrites();
    vm.changeActiveFilterKey("Sunset");
    marker(camera);
    // The one write is the marker's own brightness write.
    EXPECT_EQ(bed().v4l2().writes().size(), 1u);

    // Another camera's preset is not this page's.
    active.clear();
    // Preset changes arrive directly from the filter manager. The first camera's change is
    // ignored, and the second, for the controlled camera, signals once.
    filters().changeCurrentFilter(cameras[1].key, FilterKey::Cold);
    filters().changeCurrentFilter(camera.key, FilterKey::Vivid);
    EXPECT_EQ(vm.activeFilterKey(), "Vivid");
    EXPECT_EQ(active.size(), 1);
}

TEST(UvcConfigVM, ReadsParametersOfTheEffectAdvancedAndFocusGroupsOnly)
{
    const OwnCameras own;
    const Camera camera = plug(kWebcam, "WEB");
    UvcConfigVM vm;
    // The lookup returns the same record as the effect list.
    EXPECT_EQ(vm.getParamByKeyFromList(int(Key::EV)), QVariant(recordOf(vm.effectUvcParamList(), "EV")));
    // Sharpness is found through the advanced group.
    EXPECT_EQ(vm.getParamByKeyFromList(int(Key::Sharpness)),
              QVariant(recordOf(vm.advanceUvcParamList(), "Sharpness")));
    EXPECT_EQ(vm.getParamByKeyFromList(int(Key::Focus)).toMap().value("leftText"), QVariant("Far"));
    // Keys outside the effect, advanced and focus groups give an invalid QVariant.
    for (Key key : {Key::PowerLineFrequency, Key::Zoom, Key::Invalid})
        EXPECT_FALSE(vm.getParamByKeyFromList(int(key)).isValid()) << int(key);
    // A number that is no key at all also gives an invalid QVariant rather than a default record.
    EXPECT_FALSE(vm.getParamByKeyFromList(-1).isValid());
}
