// Runs the canvas preview's test in a child process on the X display.

#include "support/XcbChild.h"

#include <gtest/gtest.h>

TEST(CanvasPreview, ShowsTheOpenedCameraInAnXcbChild)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    tavro::test::expectPassesInXcbChild(QStringLiteral(TAVRO_MAIN_PAGE_CHILD),
                                        QStringLiteral("AvDeviceEngineTest.CanvasPreviewShowsTheOpenedCamera"));
}
