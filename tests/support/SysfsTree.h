#pragma once

#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::test {

// A sysfs tree in a temporary folder, laid out as the kernel lays it out
// (devices with links from bus/ and class/), made the USB layer's sysfs root
// while the object lives.
class SysfsTree
{
public:
    SysfsTree();
    ~SysfsTree();
    SysfsTree(const SysfsTree &) = delete;
    SysfsTree &operator=(const SysfsTree &) = delete;

    std::string root() const;

    // A USB device on port `port` ("1-2"); an empty serial or product leaves
    // the attribute out. Returns the device's folder.
    std::string addUsbDevice(const std::string &port, std::uint16_t vid, std::uint16_t pid,
                             const std::string &serial, const std::string &product);
    // Unplugs the device on `port`: its folder goes, with every link from
    // bus/ and class/ into it (interfaces, video nodes, sound cards).
    void removeUsbDevice(const std::string &port);
    // Interface `number` of the device on `port`; returns its folder.
    std::string addInterface(const std::string &port, int number, std::uint8_t interfaceClass,
                             std::uint8_t interfaceSubclass);
    void setDescriptors(const std::string &port, const std::vector<std::uint8_t> &bytes);
    // A video node ("video0") of an interface (or any device folder).
    void addVideoNode(const std::string &parentDir, const std::string &node, const std::string &name);
    // A device that is not on USB, such as the machine's own sound chip.
    std::string addPlatformDevice(const std::string &name);
    // Sound card `number` with id `id` under `parentDir`; with a capture
    // device 0 unless `capture` is false.
    void addSoundCard(const std::string &parentDir, int number, const std::string &id, bool capture = true);
    void setModuleLoaded(const std::string &module);
    // A DMI attribute of the machine ("sys_vendor", "product_name").
    void setDmiAttribute(const std::string &name, const std::string &value);

    // A camera as the UVC driver shows it: the device, its video-control
    // interface 0 with descriptors naming camera terminal `terminalId`,
    // streaming interface 1 and a video node per entry of `nodes` (the
    // first is the capture node). Returns the device's folder.
    std::string addCamera(const std::string &port, std::uint16_t vid, std::uint16_t pid, const std::string &serial,
                          const std::string &product, const std::vector<std::string> &nodes,
                          std::uint8_t terminalId = 1);
    // A camera's microphone: audio interface 2 carrying sound card `number`.
    void addCameraMicrophone(const std::string &port, int number, const std::string &id);
    // HID interface `number` of the device on `port` with its hidraw node
    // ("hidraw3"). Returns the interface's name ("1-4:1.2"), the key of the
    // node's path.
    std::string addHidrawNode(const std::string &port, int number, const std::string &node);

    // Device and configuration descriptors of a camera whose video-control
    // interface `controlInterface` holds camera terminal `terminalId`.
    static std::vector<std::uint8_t> cameraDescriptors(int controlInterface, std::uint8_t terminalId);

private:
    std::string deviceDir(const std::string &port) const;
    void write(const std::string &file, const std::string &content) const;
    void link(const std::string &target, const std::string &linkPath) const;

    QTemporaryDir dir_;
    std::string root_;
};

} // namespace tavro::test
