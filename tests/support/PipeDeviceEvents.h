#pragma once

#include "frameworks/qt/device/usb_device/platform/UsbDeviceEventSource.h"

#include <atomic>
#include <string>

namespace tavro::test {

// Device events through a pipe in place of the udev monitor, while the object
// lives: the USB device manager watches the pipe's read end as it would
// watch udev's socket, so its notifier path runs for real.
class PipeDeviceEvents
{
public:
    PipeDeviceEvents();
    ~PipeDeviceEvents();
    PipeDeviceEvents(const PipeDeviceEvents &) = delete;
    PipeDeviceEvents &operator=(const PipeDeviceEvents &) = delete;

    void send(const UsbDeviceEvent &event);
    // Sources opened so far.
    int opened() const { return opened_.load(); }
    // Later opens fail with this errno value; 0 lets them succeed again.
    void setOpenError(int error) { openError_ = error; }

private:
    int readFd_ = -1;
    int writeFd_ = -1;
    std::atomic<int> opened_{0};
    std::atomic<int> openError_{0};
};

} // namespace tavro::test
