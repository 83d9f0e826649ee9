/*
 * Holds the rule for which events matter, plus a replaceable source factory shared process-wide
 * under a mutex. openUsbDeviceEventSource uses the installed factory when one is set, and the udev
 * monitor otherwise.
 */
#include "frameworks/qt/device/usb_device/platform/UsbDeviceEventSource.h"

#include <mutex>

namespace {

std::mutex g_factoryMutex;
UsbDeviceEventSourceFactory g_factory;

} // namespace

bool isUsbDeviceChangeEvent(const UsbDeviceEvent &event)
{
    if (event.action != "add" && event.action != "remove")
        return false;
    // Interface events of the usb subsystem are dropped, so only whole devices count.
    if (event.subsystem == "usb")
        return event.devtype == "usb_device";
    if (event.subsystem == "video4linux" || event.subsystem == "hidraw")
        return true;
    // A card's pcm and control nodes come and go with the card.
    if (event.subsystem == "sound")
        return event.sysname.compare(0, 4, "card") == 0;
    return false;
}

std::unique_ptr<UsbDeviceEventSource> openUsbDeviceEventSource(int &error)
{
    UsbDeviceEventSourceFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        // Copied under the lock and called outside it, so a slow or re-entrant factory never holds
        // the mutex.
        factory = g_factory;
    }
    return factory ? factory(error) : openUdevDeviceEventSource(error);
}

void setUsbDeviceEventSourceFactory(UsbDeviceEventSourceFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}
