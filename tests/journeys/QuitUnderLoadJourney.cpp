// Quit under load: with the preview, the virtual camera and a recording
// running, closing the window ends the program with 0 in a few seconds.

#include "JourneyHarness.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tavro::journey;

TEST(Journeys, QuitUnderLoad)
{
    if (!inProgram()) {
        const ChildRun run = runProgramSide();
        expectPassed(run);
        expectQuitWithin(run, kQuitBoundMs);
        return;
    }
    const int result = runProgram([](Driver &d) {
        generatedCaptures();
        SimulatedUsb &usb = SimulatedUsb::instance();
        const SimulatedUsb::Camera camera = usb.plugCamera(kPtzCamera, "PTZ0007");
        ASSERT_TRUE(d.waitForPreview());

        turnVirtualCameraOn(d);
        EXPECT_TRUE(d.waitUntil([&] { return usb.v4l2().frames(SimulatedUsb::kLoopbackNode).size() >= 3; }))
            << "virtual camera silent";

        EXPECT_TRUE(startRecording(d)) << "not recording";
        d.run(1500);
    });
    EXPECT_EQ(result, 0);
}
