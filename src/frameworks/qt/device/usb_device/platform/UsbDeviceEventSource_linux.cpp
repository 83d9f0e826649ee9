/*
 * Implements the udev-backed event source. It opens a udev context and a netlink monitor filtered
 * to four subsystems, then wraps both in an object that owns one reference to each and releases
 * them on destruction. receive copies each event's fields into plain strings before dropping the
 * device reference.
 */
#include "frameworks/qt/device/usb_device/platform/UsbDeviceEventSource.h"

#include <cerrno>

#include <libudev.h>

namespace {

std::string text(const char *value)
{
    // Null fields, such as a missing devtype, become empty strings.
    return value ? value : "";
}

class UdevDeviceEventSource final : public UsbDeviceEventSource
{
public:
    UdevDeviceEventSource(udev *context, udev_monitor *monitor) : context_(context), monitor_(monitor) {}
    ~UdevDeviceEventSource() override
    {
        udev_monitor_unref(monitor_);
        udev_unref(context_);
    }

    int fd() const override { return udev_monitor_get_fd(monitor_); }

    std::optional<UsbDeviceEvent> receive() override
    {
        // The monitor's socket does not block: nothing waiting gives null.
        udev_device *device = udev_monitor_receive_device(monitor_);
        if (!device)
            return std::nullopt;
        UsbDeviceEvent event{text(udev_device_get_action(device)), text(udev_device_get_subsystem(device)),
                             text(udev_device_get_devtype(device)), text(udev_device_get_sysname(device))};
        udev_device_unref(device);
        return event;
    }

private:
    udev *context_;
    udev_monitor *monitor_;
};

// errno is cleared before each libudev call so that a stale value is not reported. Zero afterwards
// means the library gave no reason, and the fallback is used instead.
int errorOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

} // namespace

std::unique_ptr<UsbDeviceEventSource> openUdevDeviceEventSource(int &error)
{
    errno = 0;
    udev *context = udev_new();
    if (!context) {
        error = errorOr(ENOMEM);
        return nullptr;
    }
    errno = 0;
    udev_monitor *monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor) {
        error = errorOr(ENOSYS);
        udev_unref(context);
        return nullptr;
    }
    // The kernel filters in the socket; the rule decides on what passes.
    udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device");
    udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr);
    udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr);
    udev_monitor_filter_add_match_subsystem_devtype(monitor, "sound", nullptr);
    const int result = udev_monitor_enable_receiving(monitor);
    if (result < 0) {
        // enable_receiving returns a negative errno, so negating it gives the positive value that
        // callers expect.
        error = -result;
        udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevDeviceEventSource>(context, monitor);
}
