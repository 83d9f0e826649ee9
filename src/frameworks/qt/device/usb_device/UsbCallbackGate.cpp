/*
 * A mutex-guarded count of calls in flight. enter refuses once the gate is closed, each Pass gives
 * its count back on destruction, and close blocks until the count reaches zero.
 */
#include "frameworks/qt/device/usb_device/UsbCallbackGate.h"

UsbCallbackGate::Pass::~Pass()
{
    if (gate_)
        gate_->leave();
}

UsbCallbackGate::Pass UsbCallbackGate::enter()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
        return Pass(nullptr);
    ++inFlight_;
    return Pass(this);
}

void UsbCallbackGate::close()
{
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    left_.wait(lock, [this] { return inFlight_ == 0; });
}

void UsbCallbackGate::leave()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (--inFlight_ == 0)
        left_.notify_all();
}
