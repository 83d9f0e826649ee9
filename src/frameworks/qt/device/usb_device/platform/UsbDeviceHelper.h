#pragma once

// The platform side of the USB device manager: starting the USB libraries,
// listing the supported devices with their video nodes and serial numbers,
// listing the microphones with their USB owners, completing a device with
// its HID and microphone paths, and the camera environment self-check.
//
// On this platform devices are found in sysfs (below vx::sysfs::root()),
// raw USB devices through libusb, HID interfaces through hidapi and sound
// cards through ALSA. A camera's uvcPath is its V4L2 node ("/dev/videoN"),
// a microphone's path its ALSA capture device ("hw:CARD=<id>,DEV=0").
// Every log line goes through usbPrint.

#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct libusb_context;
struct libusb_device;

using UsbIdPredicate = std::function<bool(std::uint16_t vendorId, std::uint16_t productId)>;
// USB interface name ("1-2:1.0") -> serial number of the device that owns it.
using UsbSerialMap = std::unordered_map<std::string, std::string>;

class UsbDeviceHelper
{
public:
    // Starts libusb and hidapi; true when both started.
    static bool initEnv();
    // Stops what initEnv started.
    static void uninitEnv();

    // The supported devices attached now. `isUvcKind` says whether a device
    // is identified by its serial number and listed through its video node.
    static std::unordered_set<VXUsbDevice> getUsbDeviceSet(UsbIdPredicate isSupported, UsbIdPredicate isUvcKind);
    // Every capture sound card except virtual ones, with its USB owner.
    static std::unordered_set<VXMicDevice> getMicDeviceSet();
    // Sets hidPath to the first HID interface with the device's ids whose
    // serial number equals the device's; leaves it otherwise.
    static void applyHidPath(VXUsbDevice &device);
    // Sets micPath to the capture device of the same USB device, trying a few
    // times while the sound card comes up; leaves it otherwise.
    static void applyMicPath(VXUsbDevice &device);
};

// Ids from a device path of the "vid_xxxx&pid_yyyy" form, any case: 0, or -1
// when the path has none.
int parseVidPidFromPath(const std::wstring &path, std::uint16_t &vid, std::uint16_t &pid);
// The part of a source link or instance id from "vid_" on, lower case, with
// its separators as '&'; empty when there is none.
std::wstring makeInterfaceKey(const std::wstring &text);
// The port of a hub location text such as "Port_#0002.Hub_#0001"; 0 when none.
unsigned parsePortNumber(const std::wstring &location);
// The program's own virtual microphone.
bool isVirtualDeviceName(const char *name);

// The supported devices that have a video node.
std::unordered_set<VXUsbDevice> enumUvcDevicesLinux(const UsbIdPredicate &isSupported,
                                                    const UsbIdPredicate &isUvcKind);
// Serial numbers of the attached USB devices by interface; a filter of 0
// lets every id through. Devices without a serial number are left out.
UsbSerialMap buildUsbSerialMap(std::uint16_t vidFilter, std::uint16_t pidFilter);
bool getDeviceIds(libusb_device *device, std::uint16_t &vid, std::uint16_t &pid);
// The raw-list stage: each supported device that is not identified by serial
// number and whose ids the result does not hold yet joins it.
void addRawUsbDevices(std::unordered_set<VXUsbDevice> &result,
                      const std::vector<std::pair<std::uint16_t, std::uint16_t>> &ids,
                      const UsbIdPredicate &isSupported, const UsbIdPredicate &isUvcKind);

// "hw:CARD=<id>,DEV=0", and back; empty when the text is not of that form.
std::string alsaCaptureDevice(const std::string &cardId);
std::string alsaCardIdOf(const std::string &captureDevice);
// The capture device of the USB device with these ids and serial; empty
// when none.
std::string findAudioEndpointForUsb(std::uint16_t vid, std::uint16_t pid, const std::string &serial);
// The USB owner of a capture device: 0 with the ids and serial of a USB
// owner that has a serial in `map`, or with zeros and an empty serial when
// the card is not on USB; -1 otherwise.
int resolveAudioUsbIdentity(const std::string &link, std::uint16_t &vid, std::uint16_t &pid,
                            std::string &serial, const UsbSerialMap *map);

// The camera environment self-check, logged under "[CamDiag]": true when the
// system blocks access to the cameras.
bool runCamDiag(const std::string &reason);
// As runCamDiag, unless one ran less than a minute ago (then false).
bool runCamDiagThrottled(const std::string &reason);
// 1 when the last self-check found camera access blocked, else 0.
std::uint8_t getCamDiagVerdict();
std::string formatHResult(std::uint32_t value);
void camDiagLog(const std::string &text);

namespace vx::usb {
// The libusb context initEnv created; null before and after.
libusb_context *usbContext();
void setUsbContext(libusb_context *context);
} // namespace vx::usb
