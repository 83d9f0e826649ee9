#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include "frameworks/qt/device/usb_device/platform/UsbDeviceEventSource.h"
#include "frameworks/qt/device/usb_device/platform/UsbMicCtrlLinux.h"

#include <QDebug>
#include <QSocketNotifier>

// Device arrivals and removals come from udev here, read on this object's
// thread, in place of the window messages of a device notification.
void UsbDeviceManager::registerUsbDeviceNotification(quint64)
{
    if (deviceEvents_)
        return;
    int error = 0;
    std::unique_ptr<UsbDeviceEventSource> source = openUsbDeviceEventSource(error);
    if (!source) {
        qCritical() << "RegisterDeviceNotification failed, GetLastError=" << static_cast<unsigned>(error);
        return;
    }
    deviceEvents_ = std::move(source);
    deviceEventNotifier_ = std::make_unique<QSocketNotifier>(deviceEvents_->fd(), QSocketNotifier::Read);
    connect(deviceEventNotifier_.get(), &QSocketNotifier::activated, this, &UsbDeviceManager::onDeviceEvents);
}

bool UsbDeviceManager::nativeEventFilter(const QByteArray &, void *, qintptr *)
{
    return false;
}

// A microphone's volume is its sound card's ALSA capture mixer; changes made
// by any program arrive from the mixer's watcher thread.
std::unique_ptr<UsbMicCtrl> UsbDeviceManager::createMicCtrl(const VXMicDevice &mic)
{
    return std::make_unique<UsbMicCtrlLinux>(mic.index, mic, micStateCallback());
}
