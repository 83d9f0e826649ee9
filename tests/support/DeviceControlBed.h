#pragma once

// Simulated cameras plugged into the real USB device manager (sysfs tree,
// V4L2 node, HID interface and microphone) and listed by the real device
// registry as connected over USB, with the HID configuration manager's
// registry hooks in place. Each camera comes with its simulated HID device,
// which records every command written to it, answers the replies a test
// sets and takes pushed reports.
//
// One bed per test process: the USB device manager and the registry are the
// program's singletons and live until the process ends, so the bed's fakes
// do too.

#include "support/FakeAlsaMixer.h"
#include "support/FakeV4l2Device.h"
#include "support/fake_hidapi/FakeHid.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavro::test {

class DeviceControlBed
{
public:
    static constexpr std::uint16_t kVendor = 0x328F;

    struct Camera
    {
        QString key;
        std::uint16_t productId = 0;
        std::string serial;
        // The USB device manager's index, which the registry record carries
        // as its capture index.
        std::uint32_t index = 0;
        std::string videoNode;
        std::shared_ptr<FakeHidDevice> hid;
        // The bed's number of the camera, which its nodes and sound card
        // carry, and the id of its microphone's card on the fake mixer.
        int number = 0;
        std::string micCard;
    };

    struct Plug
    {
        std::uint16_t productId = 0;
        std::string serial;
        // Whether the registry lists the camera; one that is not stays
        // plugged in with its HID control all the same.
        bool registered = true;
        // Whether the camera's microphone comes with it; addMicrophone
        // plugs it in later.
        bool microphone = true;
        // Whether the driver reaches the camera terminal's roll control from
        // the plug on, as a real roll camera's does (setRoll sets its value):
        // the arrival's parameter load of a registry already running reads
        // the roll, and a camera whose roll it could not read keeps it
        // unsupported.
        bool roll = false;
    };

    // The bed of this process, made on the first call.
    static DeviceControlBed &instance();

    // Plugs the cameras in, waits until the USB device manager lists them,
    // registers them as connected over USB, lets the traffic of their
    // arrival pass and clears their records. The first registered camera of
    // the process becomes the controlled device.
    std::vector<Camera> add(const std::vector<Plug> &plugs);
    Camera add(std::uint16_t productId, const std::string &serial, bool registered = true);

    // Unplugs every camera plugged in so far (their USB devices and HID
    // interfaces go; nodes and sound cards stay unused), waits until the USB
    // device manager no longer lists them, and lets the next camera added
    // become the controlled one again: a test after this one may plug a
    // camera of the same identity.
    void unplugAll();

    // Plugs in the microphone of a camera added without one and waits until
    // the USB device manager lists it.
    void addMicrophone(const Camera &camera);

    // A remote-control receiver of our maker: its key names it in the USB
    // device manager's signals; its HID device takes the key reports.
    struct Receiver
    {
        QString key;
        std::shared_ptr<FakeHidDevice> hid;
    };
    // Plugs in a receiver after the cameras and waits until the USB device
    // manager lists it. Its reports are decoded once the program's key
    // interpreter is registered.
    Receiver addReceiver();
    // The sound cards of the cameras' microphones.
    FakeAlsaMixer &mixer();
    // The cameras' video nodes: their controls and what was written to them.
    FakeV4l2Device &v4l2();

    // Waits until every report queued for the camera so far was written.
    void flush(const Camera &camera);
    // flush, then the commands the device took apart since the last clear,
    // each as "head | payload" in hexadecimal bytes ("09 04 00 07 | 01").
    QStringList commands(const Camera &camera);
    // flush, then clears the device's records.
    void clear(const Camera &camera);
    // commands with the device-type bits of each module byte cleared, then
    // clear: what the camera took since the last call.
    QStringList takeCommands(const Camera &camera);

    // The camera terminal's roll control of the camera, reachable by the
    // UVC control, at `current`.
    void setRoll(const Camera &camera, int current);
    // The roll values written to the camera, in order.
    std::vector<int> rollWrites(const Camera &camera) const;

    static QString text(const FakeHidCommand &command);

private:
    DeviceControlBed();
    void reachRoll(const std::string &videoNode, int current);
    void plugMicrophone(int n, const std::string &serial);
    struct Fakes;
    std::unique_ptr<Fakes> fakes_;
    int nextNode_ = 0;
    bool started_ = false;
    // Keys of the cameras the registry is not to list: its USB lookup does
    // not find them, so their arrival registers nothing.
    QSet<QString> unlisted_;
    bool controlledSet_ = false;
    // Cameras plugged in and not unplugged yet.
    std::vector<Camera> plugged_;
};

} // namespace tavro::test
