// Runs each test of the preview items' window child in a process of its own
// on the X display.

#include "support/XcbChild.h"

#include <gtest/gtest.h>

namespace {

// Each parameter names one test in the preview window child, and each value becomes a test of its
// own here.
class PreviewWindow : public ::testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(PreviewWindow, PassesInAnXcbChild)
{
    // The child opens a window on the X display, so without one the test is skipped rather than
    // failed.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    // The child's path comes from the build definition, and the second argument joins the child's
    // suite name with the parameter, as in
    // "PreviewWindowChild.PtzShowsItsSourceRotatedAndMirrored".
    tavro::test::expectPassesInXcbChild(QStringLiteral(TAVRO_PREVIEW_WINDOW_CHILD),
                                        QStringLiteral("PreviewWindowChild.") + QLatin1String(GetParam()));
}

// The name generator returns the parameter itself, so each test is reported under the child test
// it runs.
INSTANTIATE_TEST_SUITE_P(Child, PreviewWindow,
                         ::testing::Values("CanvasShowsTheEngineFollowsResizesAndSamples",
                                           "PaintsUploadOnlyAnnouncedFramesAndKeepThePictureOnATimeout",
                                           "PtzShowsItsSourceRotatedAndMirrored",
                                           "ShutdownIsConfirmedWhileRenderingAndForcedWhenNot",
                                           "UploadCarriesEverySlotByteAsTheSizedTextureDid"),
                         [](const auto &info) { return std::string(info.param); });
