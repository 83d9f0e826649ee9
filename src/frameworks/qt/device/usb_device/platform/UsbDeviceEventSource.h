#pragma once

// Where the device manager hears that devices came or went: kernel device
// events as udev announces them, read from a descriptor that the manager
// watches on its own thread. Which events can change the device lists is a
// plain rule, kept apart from the source so that it can be checked alone.

#include <functional>
#include <memory>
#include <optional>
#include <string>

// One device event.
struct UsbDeviceEvent
{
    std::string action;    // "add", "remove", "bind", "change", ...
    std::string subsystem; // "usb", "video4linux", "hidraw", "sound", ...
    std::string devtype;   // "usb_device", "usb_interface", ...; empty when the device has none
    std::string sysname;   // "1-2", "video0", "hidraw3", "card1", ...
};

// Whether the event can change what a refresh finds: a USB device, a video
// node, a hidraw node or a sound card added or removed. A device's own "add"
// arrives before its drivers have made the nodes that the refresh looks for,
// so the nodes' events count as well.
bool isUsbDeviceChangeEvent(const UsbDeviceEvent &event);

class UsbDeviceEventSource
{
public:
    virtual ~UsbDeviceEventSource() = default;

    // Readable while events wait.
    virtual int fd() const = 0;
    // The next waiting event; nothing when none waits. Never blocks.
    virtual std::optional<UsbDeviceEvent> receive() = 0;
};

// Opens a source; on failure returns null with an errno value in `error`.
using UsbDeviceEventSourceFactory = std::function<std::unique_ptr<UsbDeviceEventSource>(int &error)>;

// The source the program uses: the udev monitor, or what a test installed.
std::unique_ptr<UsbDeviceEventSource> openUsbDeviceEventSource(int &error);
// Replaces the udev monitor with another source; an empty factory restores it.
void setUsbDeviceEventSourceFactory(UsbDeviceEventSourceFactory factory);
// The udev monitor itself, on udev's netlink group.
std::unique_ptr<UsbDeviceEventSource> openUdevDeviceEventSource(int &error);
