/*
 * Builds a fake sysfs in a temporary folder and makes it vx::sysfs's root while the object lives.
 * USB devices are folders under one usb1 path, with attribute files ending in a newline and
 * absolute links to them from bus/usb/devices and class/. Interfaces, video nodes, sound cards and
 * hidraw nodes nest inside the device folder, so removeUsbDevice unplugs a device by removing one
 * tree and the links into it.
 */
#include "app/code/tool/utils/SysfsRoot.h"
#include "SysfsTree.h"

#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tavro::test {
namespace {

// Zero-padded lower-case hex of the given width: hex(0x46d, 4) gives "046d".
std::string hex(unsigned value, int width)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%0*x", width, value);
    return text;
}

void append16(std::vector<std::uint8_t> &out, unsigned value)
{
    // Little-endian, as USB descriptors store words: 0x1234 becomes 0x34 then 0x12.
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

} // namespace

SysfsTree::SysfsTree()
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder for the sysfs tree");
    // The canonical path holds no symlinks, so link targets built from root_ match paths resolved
    // inside the tree. The fixed folders exist from the start because removeUsbDevice lists them
    // before anything is added.
    root_ = fs::canonical(dir_.path().toStdString()).string();
    for (const char *sub : {"bus/usb/devices", "class/video4linux", "class/sound", "class/hidraw", "module",
                            "devices/pci0000:00/0000:00:14.0/usb1"})
        fs::create_directories(root_ + "/" + sub);
    vx::sysfs::setRoot(root_);
}

SysfsTree::~SysfsTree()
{
    // Hands the USB layer an empty root; the folder itself goes with dir_.
    vx::sysfs::setRoot({});
}

std::string SysfsTree::root() const
{
    return root_;
}

std::string SysfsTree::deviceDir(const std::string &port) const
{
    // Every device sits directly under usb1, whatever its port: "1-2" gives .../usb1/1-2.
    return root_ + "/devices/pci0000:00/0000:00:14.0/usb1/" + port;
}

void SysfsTree::setDmiAttribute(const std::string &name, const std::string &value)
{
    write(root_ + "/class/dmi/id/" + name, value + "\n");
}

void SysfsTree::write(const std::string &file, const std::string &content) const
{
    fs::create_directories(fs::path(file).parent_path());
    // Writes in binary mode and truncates the file, so descriptor bytes pass through unchanged and
    // a second write replaces the first.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

void SysfsTree::link(const std::string &target, const std::string &linkPath) const
{
    fs::create_directories(fs::path(linkPath).parent_path());
    // Throws when the link already exists, so each port, interface or node name can be added only
    // once.
    fs::create_directory_symlink(target, linkPath);
}

std::string SysfsTree::addUsbDevice(const std::string &port, std::uint16_t vid, std::uint16_t pid,
                                    const std::string &serial, const std::string &product)
{
    const std::string dir = deviceDir(port);
    fs::create_directories(dir);
    write(dir + "/idVendor", hex(vid, 4) + "\n");
    write(dir + "/idProduct", hex(pid, 4) + "\n");
    if (!serial.empty())
        write(dir + "/serial", serial + "\n");
    if (!product.empty())
        write(dir + "/product", product + "\n");
    link(dir, root_ + "/bus/usb/devices/" + port);
    return dir;
}

void SysfsTree::removeUsbDevice(const std::string &port)
{
    const std::string dir = deviceDir(port);
    // Entries that are not links fail read_symlink and are skipped. A link counts when it points
    // at the device folder or below it; the added "/" keeps device 1-2 from taking the links of
    // 1-2.1. Links are removed after the loop, not while the folder is iterated.
    for (const char *folder : {"bus/usb/devices", "class/video4linux", "class/sound", "class/hidraw"}) {
        std::vector<fs::path> links;
        for (const auto &entry : fs::directory_iterator(root_ + "/" + folder)) {
            std::error_code error;
            const std::string target = fs::read_symlink(entry.path(), error).string();
            if (!error && (target == dir || target.compare(0, dir.size() + 1, dir + "/") == 0))
                links.push_back(entry.path());
        }
        for (const fs::path &link : links)
            fs::remove(link);
    }
    fs::remove_all(dir);
}

std::string SysfsTree::addInterface(const std::string &port, int number, std::uint8_t interfaceClass,
                                    std::uint8_t interfaceSubclass)
{
    // Port "1-4" with number 2 gives interface 1-4:1.2, a folder inside the device folder, so
    // removing the device takes it along.
    const std::string name = port + ":1." + std::to_string(number);
    const std::string dir = deviceDir(port) + "/" + name;
    fs::create_directories(dir);
    write(dir + "/bInterfaceNumber", hex(static_cast<unsigned>(number), 2) + "\n");
    write(dir + "/bInterfaceClass", hex(interfaceClass, 2) + "\n");
    write(dir + "/bInterfaceSubClass", hex(interfaceSubclass, 2) + "\n");
    link(dir, root_ + "/bus/usb/devices/" + name);
    return dir;
}

void SysfsTree::setDescriptors(const std::string &port, const std::vector<std::uint8_t> &bytes)
{
    write(deviceDir(port) + "/descriptors", std::string(bytes.begin(), bytes.end()));
}

void SysfsTree::addVideoNode(const std::string &parentDir, const std::string &node, const std::string &name)
{
    // The node's device link points back to the parent, and its class link points at the node.
    const std::string dir = parentDir + "/video4linux/" + node;
    fs::create_directories(dir);
    write(dir + "/name", name + "\n");
    link(parentDir, dir + "/device");
    link(dir, root_ + "/class/video4linux/" + node);
}

std::string SysfsTree::addPlatformDevice(const std::string &name)
{
    // Sits directly under the PCI root, outside usb1, so removeUsbDevice never touches it.
    const std::string dir = root_ + "/devices/pci0000:00/" + name;
    fs::create_directories(dir);
    return dir;
}

void SysfsTree::addSoundCard(const std::string &parentDir, int number, const std::string &id, bool capture)
{
    const std::string card = "card" + std::to_string(number);
    const std::string dir = parentDir + "/sound/" + card;
    fs::create_directories(dir);
    write(dir + "/id", id + "\n");
    write(dir + "/number", std::to_string(number) + "\n");
    link(parentDir, dir + "/device");
    link(dir, root_ + "/class/sound/" + card);
    // A playback device 0 is always made. Card 1 gives card1, pcmC1D0p and, with capture,
    // pcmC1D0c, each linked from class/sound.
    const std::string playback = "pcmC" + std::to_string(number) + "D0p";
    fs::create_directories(dir + "/" + playback);
    link(dir + "/" + playback, root_ + "/class/sound/" + playback);
    if (capture) {
        const std::string pcm = "pcmC" + std::to_string(number) + "D0c";
        fs::create_directories(dir + "/" + pcm);
        link(dir + "/" + pcm, root_ + "/class/sound/" + pcm);
    }
}

void SysfsTree::setModuleLoaded(const std::string &module)
{
    fs::create_directories(root_ + "/module/" + module);
}

std::string SysfsTree::addCamera(const std::string &port, std::uint16_t vid, std::uint16_t pid,
                                 const std::string &serial, const std::string &product,
                                 const std::vector<std::string> &nodes, std::uint8_t terminalId)
{
    const std::string dir = addUsbDevice(port, vid, pid, serial, product);
    // Interface 0 holds the video nodes, and the descriptors are built for control interface 0 to
    // match it; every node is named after the product.
    const std::string control = addInterface(port, 0, 0x0E, 0x01);
    addInterface(port, 1, 0x0E, 0x02);
    setDescriptors(port, cameraDescriptors(0, terminalId));
    for (const std::string &node : nodes)
        addVideoNode(control, node, product);
    return dir;
}

void SysfsTree::addCameraMicrophone(const std::string &port, int number, const std::string &id)
{
    // Uses interface 2 of the camera's port; the card gets a capture device by default.
    addSoundCard(addInterface(port, 2, 0x01, 0x01), number, id);
}

std::string SysfsTree::addHidrawNode(const std::string &port, int number, const std::string &node)
{
    const std::string name = port + ":1." + std::to_string(number);
    // The hidraw folder nests in the interface folder; the returned name is built the same way
    // addInterface builds it.
    const std::string hid = addInterface(port, number, 0x03, 0x00) + "/0003:0000:0000." + node;
    const std::string dir = hid + "/hidraw/" + node;
    fs::create_directories(dir);
    link(hid, dir + "/device");
    link(dir, root_ + "/class/hidraw/" + node);
    return name;
}

std::vector<std::uint8_t> SysfsTree::cameraDescriptors(int controlInterface, std::uint8_t terminalId)
{
    // controlInterface + 1 is taken as the streaming interface, both in the header and in the last
    // interface descriptor, and terminalId is written into the camera input terminal.
    std::vector<std::uint8_t> d;
    // Device descriptor.
    d.insert(d.end(), {18, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 64});
    append16(d, 0x1234);
    append16(d, 0x5678);
    d.insert(d.end(), {0x00, 0x01, 1, 2, 3, 1});
    // Configuration descriptor (total length is not checked by the reader).
    d.insert(d.end(), {9, 0x02, 0, 0, 2, 1, 0, 0x80, 250});
    // Video-control interface.
    d.insert(d.end(), {9, 0x04, static_cast<std::uint8_t>(controlInterface), 0, 1, 0x0E, 0x01, 0x00, 0});
    // Class-specific header.
    d.insert(d.end(), {13, 0x24, 0x01, 0x00, 0x01, 0, 0, 0x00, 0x6C, 0xDC, 0x02, 1,
                       static_cast<std::uint8_t>(controlInterface + 1)});
    // An extension unit before the terminal, as many cameras have.
    d.insert(d.end(), {27, 0x24, 0x06, 4});
    d.insert(d.end(), 16, 0xAB);
    d.insert(d.end(), {8, 1, 3, 2, 0xFF, 0xFF, 0});
    // Camera input terminal.
    d.insert(d.end(), {18, 0x24, 0x02, terminalId});
    append16(d, 0x0201);
    d.insert(d.end(), {0, 0, 0, 0, 0, 0, 0, 0, 3, 0x0E, 0x20, 0x00});
    // Output terminal.
    d.insert(d.end(), {9, 0x24, 0x03, 3});
    append16(d, 0x0101);
    d.insert(d.end(), {0, 2, 0});
    // Streaming interface.
    d.insert(d.end(), {9, 0x04, static_cast<std::uint8_t>(controlInterface + 1), 0, 0, 0x0E, 0x02, 0x00, 0});
    return d;
}

} // namespace tavro::test
