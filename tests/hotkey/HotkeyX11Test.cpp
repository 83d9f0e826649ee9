// Runs the system-wide hotkey cases in one child process on the X display
// with Qt's xcb platform (the test processes otherwise use the offscreen
// platform, which takes no key from other programs). One process for all:
// the cases type at the same X server, whose modifier state they share.

#include "support/XcbChild.h"

#include <gtest/gtest.h>

TEST(HotkeyX11, GrabsOnTheDisplayFireAreHeldOnceAndRefusedWhenTaken)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    tavro::test::expectPassesInXcbChild(QStringLiteral(TAVRO_HOTKEY_X11_CHILD), QStringLiteral("HotkeyX11Child.*"), 5);
}
