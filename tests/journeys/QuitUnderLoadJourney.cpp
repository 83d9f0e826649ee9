// Quit under load: with the preview, the virtual camera and a recording
// running, closing the window ends the program with 0 in a few seconds.

#include "JourneyHarness.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tavro::journey;

namespace {

constexpr std::uint16_t kPtzCamera = 0x00C0;
constexpr qint64 kQuitBoundMs = 10000;

} // namespace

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

        d.click(d.waitForItem(QStringLiteral("tab_video_output_item_vCam")));
        d.click(d.waitForItem(QStringLiteral("btn_vcam_toggle")));
        // Asked first whether the picture should be landscape: yes.
        d.click(d.waitForItem(QStringLiteral("dialog_landscape_mode_confirm")));
        EXPECT_TRUE(d.waitUntil([&] { return usb.v4l2().frames(SimulatedUsb::kLoopbackNode).size() >= 3; }))
            << "virtual camera silent";

        d.click(d.waitForItem(QStringLiteral("btn_video_output_record")));
        d.click(d.waitForItem(QStringLiteral("dialog_landscape_mode_confirm")));
        QQuickItem *recording = d.waitForItem(QStringLiteral("shape_video_output_record_centre"));
        ASSERT_TRUE(recording);
        // The round mark turns into a square while recording.
        EXPECT_TRUE(d.waitUntil([&, name = recording->objectName()] {
            return d.propertyOf(name, "width").toDouble() < 10;
        }))
            << "not recording";
        d.run(1500);
    });
    EXPECT_EQ(result, 0);
}
