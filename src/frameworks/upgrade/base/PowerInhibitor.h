#pragma once

#include <memory>

// Keeps the computer awake while a firmware upgrade runs: a device that
// loses power or its USB link in the middle of flashing may not start again.
// hold and release are called on the GUI thread and never wait.
class PowerInhibitor
{
public:
    virtual ~PowerInhibitor();

    // From now on the computer neither sleeps nor idles; a second hold while
    // one is held changes nothing.
    virtual void hold() = 0;
    // Ends what hold asked for, also when its answer has not arrived yet.
    virtual void release() = 0;
};

// The platform's inhibitor. Where the platform offers none, it logs one line
// per hold and does nothing else.
std::unique_ptr<PowerInhibitor> createSystemPowerInhibitor();
