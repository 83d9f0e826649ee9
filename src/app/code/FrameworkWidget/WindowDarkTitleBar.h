#pragma once

#include <QWindow>

// Asks for a dark or a light native caption on the window. The window
// systems here draw the caption themselves and offer no such request, so
// only the wish is logged. A null handle does nothing.
void setWindowDarkTitleBar(WId handle, bool dark);
