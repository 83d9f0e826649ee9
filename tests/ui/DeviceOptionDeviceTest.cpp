// The device page's image, light, position and lens modules over the real
// view models and registry, with simulated cameras of a light model, a
// gimbal model and a plain webcam: every module loads without a warning
// whichever camera is controlled (or none), and a user's action reaches the
// camera's video node or HID interface.

#include "app/code/view_model/device/DetailEnhancementVM.h"
#include "app/code/view_model/device/DeviceInfoVM.h"
#include "app/code/view_model/device/DeviceModuleConfigVM.h"
#include "app/code/view_model/device/HdmiOutputVM.h"
#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "app/code/view_model/device/UvcConfigVM.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdInteraction.h"

#include "ItemLookup.h"
#include "support/QmlHarness.h"
#include "viewmodel/UvcConfigVMSupport.h"

#include <QJSValue>
#include <QQuickItem>

#include <linux/videodev2.h>

#include <memory>

using namespace uvc_vm_test;
using namespace VXHidCmdHelper;

namespace {

// Runs the device page's QML modules against the real view models and registry, with simulated
// cameras that the test support plugs in or adds to its bed. SetUp starts the bed before the bare
// registry, builds one of each view model and publishes them under the context names the module
// QML reads. Each test makes a camera the controlled one, loads a module by type, acts on it, and
// checks the V4L2 writes or HID reports that camera received. TearDown loads an empty item and
// settles, so no module stays loaded once the test ends.
constexpr std::uint16_t kLightCamera = 0xEF;
// The gimbal camera type is the one the cascade and overlay tests control; both constants are
// passed as the model to plug and bed().add.
constexpr std::uint16_t kGimbalCamera = 0x116;

// Every module of these views the device page can load.
const char *const kModules[] = {
    "UvcParamExposure",     "UvcAdvanceAntiFlicker", "UvcParamColor", "UvcParam",       "UvcFilter",
    "DetailEnhancement",    "HdmiOutputOrientation", "Focus",         "MeterWay",       "LedIndicatorBrightness",
    "DeviceLight",          "PresetPosComp",         "VirtualPresetPosComp",            "CloudControlComp",
};

// A HID report as hidCommands lists it: head, then the payload bytes.
QString report(const VXHidCmdV2Head &head, std::initializer_list<int> payload)
{
    // Each payload byte is masked to its low eight bits and printed as two lowercase hex digits,
    // so 1 gives "01" and -1 gives "ff".
    QStringList bytes;
    for (int byte : payload)
        bytes.append(QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')));
    // The head's text is hidCommand's output up to its first '|', and the bytes follow after "| ";
    // a payload of {0, 1} therefore ends the report in "| 00 01".
    return hidCommand(head, 0).section(QLatin1Char('|'), 0, 0) + QStringLiteral("| ") + bytes.join(QLatin1Char(' '));
}

// Owns one of each real view model the modules bind, plus the harness whose engine sees them as
// context properties.
class DeviceOptionDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bed's fake nodes must outlive the USB device manager.
        bed();
        // The registry starts only after bed() has built the fake nodes, and the view models are
        // built after the registry they read.
        startBareRegistry();
        // The HDMI output type is registered with QML before any module that may use it is loaded.
        HdmiOutputVM::registerQmlType();
        info = std::make_unique<DeviceInfoVM>();
        tree = std::make_unique<DeviceModuleConfigVM>();
        ptz = std::make_unique<PtzDeviceOptVM>();
        uvc = std::make_unique<UvcConfigVM>();
        hdmi = std::make_unique<HdmiOutputVM>();
        detail = std::make_unique<DetailEnhancementVM>();
        // These context names must match what the module QML reads. previewVM is the shared
        // instance from getInstance, not an object owned by the fixture.
        harness.setContextProperty(QStringLiteral("deviceInfoVM"), info.get());
        harness.setContextProperty(QStringLiteral("deviceModuleConfigVM"), tree.get());
        harness.setContextProperty(QStringLiteral("ptzDeviceOptVM"), ptz.get());
        harness.setContextProperty(QStringLiteral("uvcConfigVM"), uvc.get());
        harness.setContextProperty(QStringLiteral("hdmiOutputVM"), hdmi.get());
        harness.setContextProperty(QStringLiteral("detailEnhancementVM"), detail.get());
        harness.setContextProperty(QStringLiteral("previewVM"), PreviewVM::getInstance());
    }

    void TearDown() override
    {
        // Replacing the module with an empty item and settling lets the module's bindings and
        // loaders go away within the test.
        harness.load("import QtQuick\nItem {}");
        harness.settle();
    }

    QObject *show(const char *type)
    {
        // Wraps the type name in a minimal document that imports DeviceOpt, so show("Focus") loads
        // "Focus { width: 360 }" in a 360 by 900 window. Settling first lets bindings and loaders
        // finish before the caller looks; the tests treat a null root as a failed load.
        QObject *root = harness.load(QByteArray("import QtQuick\nimport DeviceOpt\n") + type + " { width: 360 }",
                                     QSize(360, 900));
        harness.settle();
        return root;
    }

    // Looks an item up by objectName through requireNamed on the harness's loaded scene.
    QQuickItem *at(const char *name) const { return tavro::test::requireNamed(harness, QLatin1String(name)); }

    std::unique_ptr<DeviceInfoVM> info;
    std::unique_ptr<DeviceModuleConfigVM> tree;
    std::unique_ptr<PtzDeviceOptVM> ptz;
    std::unique_ptr<UvcConfigVM> uvc;
    std::unique_ptr<HdmiOutputVM> hdmi;
    std::unique_ptr<DetailEnhancementVM> detail;
    tavro::test::QmlHarness harness;
};

} // namespace

// First with no camera plugged, then with each of three cameras controlled in turn, every module
// in kModules must load. The trace names the camera's serial and the module of any failure.
TEST_F(DeviceOptionDevice, EveryModuleLoadsWithoutAWarningWhicheverCameraIsControlled)
{
    for (const char *module : kModules) {
        SCOPED_TRACE(std::string("no camera: ") + module);
        EXPECT_NE(show(module), nullptr);
    }
    const std::vector<Camera> cameras =
        plug({{kLightCamera, "LIGHT"}, {kGimbalCamera, "GIMBAL"}, {kWebcam, "WEB"}});
    for (const Camera &camera : cameras) {
        // Making a camera the controlled one before the modules load means their bindings start
        // from that camera's state.
        control(camera.key, camera.index);
        for (const char *module : kModules) {
            SCOPED_TRACE(camera.serial + ": " + module);
            EXPECT_NE(show(module), nullptr);
        }
    }
}

TEST_F(DeviceOptionDevice, ASliderMoveReachesTheCameraControl)
{
    const Camera camera = plug(kWebcam, "SLIDE");
    control(camera.key, camera.index);
    ASSERT_NE(show("UvcParamColor"), nullptr);
    QQuickItem *slider = at("_slider_Brightness");
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isEnabled()) << "the custom filter lets the brightness change";
    // The brightness value 142 is emitted as the slider's valueChanged inside readBack, with the
    // brightness filter key.
    readBack(camera.key, FilterParamKey::Brightness,
             [&] { QMetaObject::invokeMethod(slider, "valueChanged", Q_ARG(double, 142.0)); });
    // writes lists the values written to the webcam's brightness control, so the last one must be
    // the slider's 142 as an integer.
    const std::vector<int> values = writes(camera, V4L2_CID_BRIGHTNESS);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 142);
}

TEST_F(DeviceOptionDevice, ALightCardReachesTheLamp)
{
    const Camera camera = bed().add(kLightCamera, "CARD");
    control(camera.key, camera.index);
    // The fill light is switched on in the registry's control config before the module loads. It
    // starts from the device's stored config, or from a default config when it has none, so the
    // other settings are kept.
    DeviceCtrlConfig config =
        registry().getVideoDeviceByKey(camera.key)->getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
    FillLightConfig light = config.fillLightConfig.value_or(FillLightConfig());
    light.enabled = true;
    config.fillLightConfig = light;
    registry().updateDeviceCtrlConfig(camera.key, config);
    // The result is dropped here, and the check after loading expects an empty list, so reports
    // sent before the module loads are not counted.
    hidCommands(camera);
    ASSERT_NE(show("DeviceLight"), nullptr);
    // Waits up to kWaitMs for the first card to become enabled, since the enabled light reaches
    // the QML through the view models rather than at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return at("comp_device_fill_light_card_1")->isEnabled(); }, kWaitMs));
    // Loading the module and enabling its card must send nothing to the lamp.
    EXPECT_TRUE(hidCommands(camera).isEmpty());
    harness.click(at("comp_device_fill_light_card_1"));
    // One click sends exactly one light-mode report, with payload 0, 1.
    EXPECT_EQ(hidCommands(camera), QStringList{report(CMD_SET_LIGHT_MODE_VAL, {0, 1})});
}

// The cascade hands QML numbers to the view model's lamp type.
TEST_F(DeviceOptionDevice, TheLampCascadeReachesTheChosenLamp)
{
    const Camera camera = bed().add(kGimbalCamera, "LAMP");
    control(camera.key, camera.index);
    // Drains earlier reports so that only the cascade's report is compared.
    hidCommands(camera);
    ASSERT_NE(show("LedIndicatorBrightness"), nullptr);
    // The battery lamp (3) at the second step.
    QMetaObject::invokeMethod(at("row_led_indicator_cascade"), "changed", Q_ARG(QVariant, QVariant(QVariantList{3, 2})));
    // The QML lamp value 3 arrives in the report as 1, while the step 2 is passed through. The
    // view model therefore translates the cascade's lamp number rather than sending it as is.
    EXPECT_EQ(hidCommands(camera), QStringList{report(CMD_SET_LIGHT_RGB_BRIGHTNESS_VAL, {1, 2})});
}

// What the preview's focus-area and tracking overlays read and call, from
// QML, on the real view models: every member resolves and every call takes
// the overlay's numbers.
TEST_F(DeviceOptionDevice, ThePreviewOverlaysFindWhatTheyBindAndCall)
{
    const Camera camera = plug(kGimbalCamera, "OVERLAY");
    control(camera.key, camera.index);
    // The probe binds and calls the same members the overlays use, so any member missing from
    // either view model fails at load or at call time.
    QObject *probe = harness.load(R"(
        import QtQuick
        Item {
            readonly property var state: [ptzDeviceOptVM.focusModeIntent, ptzDeviceOptVM.meterModeIntent,
                                          ptzDeviceOptVM.meterFollowsFocus, ptzDeviceOptVM.omniSelectionActive,
                                          ptzDeviceOptVM.omniTrackingActive, ptzDeviceOptVM.omniTrackingLost,
                                          uvcConfigVM.focusIsAuto, uvcConfigVM.exposureIsAuto]
            function drive() {
                ptzDeviceOptVM.setFocusMeteringAreaFromUI(0.1, 0.2, 0.3, 0.4, 0)
                ptzDeviceOptVM.enterOmniSelection()
                ptzDeviceOptVM.confirmOmniTrackTarget(0.1, 0.2, 0.3, 0.4, 0)
                ptzDeviceOptVM.exitOmniTracking()
                return true
            }
        })");
    ASSERT_NE(probe, nullptr);
    // state is a JS array, so the property comes back as a QJSValue that is converted to a variant
    // list. Eight entries are expected, one per bound member, and an invalid entry marks a member
    // that did not resolve.
    const QVariantList state = probe->property("state").value<QJSValue>().toVariant().toList();
    ASSERT_EQ(state.size(), 8);
    for (const QVariant &value : state)
        EXPECT_TRUE(value.isValid());
    // drive reaches its "return true" only after all four calls have run with the overlay's
    // normalised rectangle 0.1, 0.2, 0.3, 0.4.
    EXPECT_TRUE(harness.call(probe, "drive").toBool());
}
