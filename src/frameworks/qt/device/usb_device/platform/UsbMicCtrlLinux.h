#pragma once

// A microphone's capture level and mute on its sound card's ALSA simple
// mixer: the capture volume element and its capture switch (off = muted).
// Changes, made here or by any other program, are noticed through the
// mixer's poll descriptors on a thread of the object's own and reported
// through the state callback.

#include "frameworks/qt/device/usb_device/VXUsbDevice.h"
#include "frameworks/qt/device/usb_device/platform/UsbMicCtrl.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vx::alsa {
class CaptureMixer;
}

class UsbMicCtrlLinux final : public UsbMicCtrl
{
public:
    // A USB microphone's card is the one whose USB device has the record's
    // ids and serial; another microphone's is the card its path names.
    UsbMicCtrlLinux(std::uint32_t index, const VXMicDevice &mic, MicStateCallback callback);
    ~UsbMicCtrlLinux() override;

    int getVolumeRange(float &minDb, float &maxDb, float &stepDb) override;
    int getVolumeScalar(float &scalar) override;
    int setVolumeScalar(float scalar) override;
    int getVolumeDb(float &db) override;
    int setVolumeDb(float db) override;
    int getMute(std::int32_t &muted) override;
    int setMute(bool muted) override;

    // The card's mixer device ("hw:CARD=<id>"); empty when none was found.
    const std::string &mixerDevice() const { return mixerDevice_; }

private:
    void watchLoop();
    void onVolumeNotify();

    std::string mixerDevice_;
    bool rangeCached_ = false;
    float minDb_ = 0;
    float maxDb_ = 0;
    float stepDb_ = 0;

    // Serialises every mixer call: ALSA handles are not thread-safe.
    std::mutex mixerMutex_;
    std::unique_ptr<vx::alsa::CaptureMixer> mixer_;

    // Taken while a notice reports, and by the destructor to drop the
    // callback, so that no notice reaches a callback that is gone.
    std::mutex callbackMutex_;
    MicStateCallback callback_;

    int stopFd_ = -1;
    std::thread watcher_;
};
