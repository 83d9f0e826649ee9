// Plug and see: a PTZ camera plugged into a program that started without
// one shows in the camera list, becomes the controlled camera, previews its
// moving picture and opens the options of its type.

#include "JourneyHarness.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tavro::journey;

namespace {


} // namespace

TEST(Journeys, PlugAndSee)
{
    if (!inProgram()) {
        expectPassed(runProgramSide());
        return;
    }
    const int result = runProgram([](Driver &d) {
        generatedCaptures();
        // Without a device the page welcomes the user and lists no camera.
        d.waitForItem(QStringLiteral("comp_device_page_welcome"));
        EXPECT_TRUE(d.findAll(QStringLiteral("btngroup_camera_list_option_")).isEmpty());

        const SimulatedUsb::Camera camera = SimulatedUsb::instance().plugCamera(kPtzCamera, "PTZ0001");
        EXPECT_TRUE(waitForControlledCamera(d, camera.key)) << "not the controlled camera";

        // The tile shows the camera's moving picture.
        EXPECT_TRUE(d.waitForPreview());
        d.saveShots(QStringLiteral("journey-plug-and-see"));

        // The options are those of a PTZ camera: its view modules, and no
        // module of another type.
        for (const char *module : {"deviceMode", "cloudControl", "presetPos"})
            EXPECT_TRUE(d.waitForItem(QStringLiteral("row_each_opt_modules_") + QLatin1String(module))) << module;
        d.click(d.find(QStringLiteral("tab_device_opt_main_item_effects")));
        EXPECT_TRUE(d.waitForItem(QStringLiteral("row_each_opt_modules_uvcParamColor")));
        d.click(d.find(QStringLiteral("tab_device_opt_main_item_assistance")));
        d.run(300);
        EXPECT_EQ(d.find(QStringLiteral("row_each_opt_modules_microphoneWireless")), nullptr);
    });
    EXPECT_EQ(result, 0);
}
