// The start-up routines of the two status windows. They belong to the
// program alone, not to its body library, so that test processes never run
// them. Each runs while the application object is constructed and only
// posts the opening, which then happens on the first turn of the event
// loop, after the main window is shown.

#include "app/code/view_model/LatencyStatus/StatusWindows.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

void latencyStatusWindowStartup()
{
    QTimer::singleShot(0, QCoreApplication::instance(), [] { openLatencyStatusWindow(); });
}

void networkStatusWindowStartup()
{
    QTimer::singleShot(0, QCoreApplication::instance(), [] { openNetworkStatusWindow(); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(latencyStatusWindowStartup)
Q_COREAPP_STARTUP_FUNCTION(networkStatusWindowStartup)
