/*
 * Starts and stops the helper's two USB libraries. The libusb context is published through
 * setUsbContext for the enumeration code, and hidapi's start is recorded in g_hidStarted, so
 * uninitEnv calls hid_exit only after hid_init succeeded.
 */
#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"

#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <atomic>

#include <hidapi/hidapi.h>
#include <libusb.h>

namespace {
std::atomic<bool> g_hidStarted{false};
} // namespace

bool UsbDeviceHelper::initEnv()
{
    libusb_context *context = nullptr;
    if (libusb_init(&context) != 0) {
        usbPrint(3, "Failed to initialize libusb");
        return false;
    }
    vx::usb::setUsbContext(context);
    if (hid_init() != 0) {
        usbPrint(3, "Failed to initialize hidapi");
        return false;
    }
    g_hidStarted = true;
    // Video nodes and sound cards need no start-up of their own.
    return true;
}

void UsbDeviceHelper::uninitEnv()
{
    if (libusb_context *context = vx::usb::usbContext()) {
        vx::usb::setUsbContext(nullptr);
        libusb_exit(context);
    }
    // exchange clears the flag and reads it in one step, so a second uninitEnv does not call
    // hid_exit again.
    if (g_hidStarted.exchange(false))
        hid_exit();
}
