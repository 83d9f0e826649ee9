/*
 * Reports whether a descriptor's peer has hung up or failed, by polling it once without waiting.
 */
#include "frameworks/qt/device/usb_device/UsbUartCtrl.h"

#include <poll.h>

bool UsbUartCtrl::isHungUp(qintptr handle)
{
    if (handle < 0)
        return false;
    pollfd probe{};
    probe.fd = int(handle);
    probe.events = POLLIN;
    // A negative handle or a failed poll counts as not hung up, so callers keep the connection.
    if (::poll(&probe, 1, 0) < 0)
        return false;
    return (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
