/*
 * Logs the requested caption shade for a non-null handle and changes nothing on screen.
 */
#include "WindowDarkTitleBar.h"

#include <QDebug>

void setWindowDarkTitleBar(WId handle, bool dark)
{
    if (!handle)
        return;
    qInfo() << "[DarkTitleBar] caption drawn by the window system, not switched; dark =" << dark;
}
