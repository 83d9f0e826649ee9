#pragma once

class QQuickView;

// The floating status windows for developers and testers. Each exists only
// when "appConfig.json" turns it on: opened once, frameless, always on top,
// dragged with the mouse, placed in a bottom corner of its screen, and
// deleted when the application quits. GUI thread only.

// Opens the latency window in the bottom-right corner and switches the
// latency tracker and its capture hooks on. Returns the window (the one
// already open on a second call), or null when the configuration leaves it
// off.
QQuickView *openLatencyStatusWindow();

// Opens the network window in the bottom-left corner, with its view model.
// Returns the window as above, or null when the configuration leaves it off.
QQuickView *openNetworkStatusWindow();

// The open windows; null before they open and once they are deleted.
QQuickView *latencyStatusWindow();
QQuickView *networkStatusWindow();
