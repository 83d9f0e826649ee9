#pragma once

// The sound-card calls of the USB layer go through this seam, so that a
// simulated mixer can stand in for ALSA.

#include <memory>
#include <string>
#include <vector>

#include <poll.h>

namespace vx::alsa {

// The capture side of one card's simple mixer: its capture volume element
// and that element's capture switch. Not thread-safe: callers serialise.
class CaptureMixer
{
public:
    virtual ~CaptureMixer() = default;
    // Raw volume steps and their dB values, in hundredths of a dB.
    virtual bool volumeRange(long &min, long &max) = 0;
    virtual bool dbRange(long &min, long &max) = 0;
    // Reads give the first channel; writes set every channel.
    virtual bool volume(long &value) = 0;
    virtual bool setVolume(long value) = 0;
    virtual bool db(long &value) = 0;
    virtual bool setDb(long value) = 0;
    // Many USB microphones have a volume but no capture switch.
    virtual bool hasCaptureSwitch() = 0;
    // false when the element has no capture switch or it cannot be read.
    virtual bool captureSwitch(int &on) = 0;
    virtual bool setCaptureSwitch(int on) = 0;
    // Become readable when a control of the card changes, whoever changed
    // it; then handleEvents brings the mixer up to date.
    virtual std::vector<pollfd> pollDescriptors() = 0;
    virtual void handleEvents() = 0;
};

class Io
{
public:
    virtual ~Io() = default;
    // The card's name; empty when the card is unknown.
    virtual std::string cardName(int card) = 0;
    // The capture mixer of a card ("hw:CARD=<id>"); null when the card has
    // no element with a capture volume.
    virtual std::unique_ptr<CaptureMixer> openCaptureMixer(const std::string &card) = 0;
};

// The installed seam; ALSA unless replaced.
Io &io();
// nullptr restores ALSA. The object must outlive every mixer it opened.
void setIo(Io *replacement);

} // namespace vx::alsa
