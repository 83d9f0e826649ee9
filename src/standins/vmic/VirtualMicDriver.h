#pragma once

// The virtual-microphone driver as the program reaches it: a device
// interface found by its class and index, opened by a path, one I/O control
// code with two commands, whole-block PCM writes, close.
//
// In production the interface is ALSA's loopback card (snd-aloop, card id
// "Loopback") when it is loaded: blocks written here go to the playback side
// of its device 0 at 48 kHz, stereo, signed 32-bit, and applications record
// them from the capture side. Without that card no interface of the class is
// present. Tests install a simulated driver (SimulatedVirtualMicDriver.h).
//
// Error codes are system error numbers (errno values; ENOENT, 2, is "file
// not found" as on the original platform).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vmic {

struct InterfaceClass
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    bool operator==(const InterfaceClass &) const = default;
};

// {E144A8D3-7BAC-4A24-B58B-9666BCE287E6}
inline constexpr InterfaceClass kVirtualMicrophoneClass = {
    0xE144A8D3, 0x7BAC, 0x4A24, {0xB5, 0x8B, 0x96, 0x66, 0xBC, 0xE2, 0x87, 0xE6}};

// The file below a device interface that carries the audio.
inline constexpr char16_t kAudioFileSuffix[] = u"\\VirtualMircophone";

// The driver's one control code and the commands in the first 32-bit word of
// its input buffer.
inline constexpr std::uint32_t kIoControlCode = 0x222000;
// Input: uint32 256, uint32 block count; output: 1 byte, ignored.
inline constexpr std::uint32_t kSetBufferDepth = 256;
// Input: uint32 257; output: uint32 bytes buffered in the driver.
inline constexpr std::uint32_t kQueryBufferedBytes = 257;

// The stream the driver carries.
inline constexpr int kSampleRate = 48000;
inline constexpr int kChannels = 2;
inline constexpr int kBytesPerSample = 4;
inline constexpr int kBlockSamples = 1024;
inline constexpr std::size_t kBlockBytes = std::size_t(kBlockSamples) * kChannels * kBytesPerSample;

enum class Lookup {
    Found,
    NoDeviceSet, // no present device exposes the class
    NoInterface, // no interface of that number
    DetailFailed, // the interface's path cannot be read
};

// An open driver file; closed when destroyed.
class Connection
{
public:
    virtual ~Connection() = default;
    // False with a system error code in `error`.
    virtual bool control(std::uint32_t code, const void *in, std::size_t inSize, void *out, std::size_t outSize,
                         std::size_t *returned, int *error) = 0;
    // False with a system error code; `written` holds what was taken either
    // way.
    virtual bool write(const void *data, std::size_t size, std::size_t *written, int *error) = 0;
};

class DriverSystem
{
public:
    virtual ~DriverSystem() = default;
    virtual Lookup interfacePath(const InterfaceClass &interfaceClass, unsigned index, std::u16string *path) = 0;
    // Null with a system error code when the path cannot be opened.
    virtual std::unique_ptr<Connection> open(const std::u16string &path, int *error) = 0;
};

// The installed driver system: ALSA's loopback card unless replaced.
DriverSystem &driverSystem();
// nullptr restores the loopback card. The object must outlive every
// connection opened through it.
void setDriverSystem(DriverSystem *replacement);

} // namespace vmic
