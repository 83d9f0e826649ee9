// Runs the main-page test in a child process on the X display.

#include "support/XcbChild.h"

#include <gtest/gtest.h>

TEST(MainPage, ShowsTheOpenedCameraInAnXcbChild)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    tavro::test::expectPassesInXcbChild(QStringLiteral(TAVRO_MAIN_PAGE_CHILD),
                                        QStringLiteral("AvDeviceEngineTest.MainPageShowsTheOpenedCamera"));
}
