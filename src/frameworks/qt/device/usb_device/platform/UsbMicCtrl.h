#pragma once

// The capture endpoint of one microphone: its level as a scalar and in dB,
// its range and its mute state. Every int result is 0 for success and -1 for
// failure. An object that is not ready answers -1 to everything but isReady;
// the device manager discards it and tries again later.

#include <cstdint>
#include <functional>

// (index, muted, volume scalar 0..1, volume in dB); called on a thread of the
// control's own for every change, whoever made it.
using MicStateCallback = std::function<void(unsigned index, bool muted, float volumeScalar, float volumeDb)>;

class UsbMicCtrl
{
public:
    explicit UsbMicCtrl(std::uint32_t index) : index(index) {}
    virtual ~UsbMicCtrl() = default;
    UsbMicCtrl(const UsbMicCtrl &) = delete;
    UsbMicCtrl &operator=(const UsbMicCtrl &) = delete;

    virtual bool isReady() const { return ready; }
    virtual int getVolumeRange(float &minDb, float &maxDb, float &stepDb) = 0;
    virtual int getVolumeScalar(float &scalar) = 0;
    virtual int setVolumeScalar(float scalar) = 0;
    virtual int getVolumeDb(float &db) = 0;
    virtual int setVolumeDb(float db) = 0;
    // 1 when muted, 0 when not.
    virtual int getMute(std::int32_t &muted) = 0;
    virtual int setMute(bool muted) = 0;

    // The microphone's index in the device manager's list.
    const std::uint32_t index;

protected:
    bool ready = false;
};
