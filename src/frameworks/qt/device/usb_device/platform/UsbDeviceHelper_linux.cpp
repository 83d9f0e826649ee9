/*
 * Finds cameras and microphones through sysfs and libusb, and runs the camera self-check. Video
 * nodes and sound cards are traced through their device links to a USB interface folder.
 * buildUsbSerialMap maps each interface name to its device's serial number, and that is how a
 * camera or microphone gets its serial. getUsbDeviceSet takes the video-node list first and then
 * merges in the raw libusb devices; it skips the libusb part when no context has been published.
 * Microphone lookups re-read sysfs on every call, and the self-check keeps its verdict and last
 * run time in atomics shared across threads.
 */
#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"

#include "frameworks/qt/device/usb_device/platform/AlsaIo.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"
#include "frameworks/qt/device/usb_device/platform/UsbSysfs.h"
#include "frameworks/qt/device/usb_device/platform/V4l2Io.h"
#include "frameworks/qt/tool/MonotonicClock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <libusb.h>

namespace sysfs = vx::usb::sysfs;

namespace {

// Set and cleared only through setUsbContext by initEnv and uninitEnv. getUsbDeviceSet reads it on
// each call and treats null as libusb not started.
std::atomic<libusb_context *> g_usbContext{nullptr};

// The self-check's last verdict and the time of the last throttled run. The
// checks may run on several threads that create camera controls at once.
std::atomic<std::uint8_t> g_camDiagVerdict{0};
// g_camDiagRan tells whether g_camDiagLastMs holds a real time yet. Without it, a start value of 0
// would refuse the first throttled call whenever the clock reads less than 60000 ms.
std::atomic<bool> g_camDiagRan{false};
std::atomic<std::int64_t> g_camDiagLastMs{0};
constexpr std::int64_t kCamDiagIntervalMs = 60000;

// Up to 5 list attempts with a 50 ms sleep after each failure, so a list that keeps failing costs
// about 250 ms before the raw stage is given up.
constexpr int kDeviceListAttempts = 5;
constexpr auto kDeviceListRetryDelay = std::chrono::milliseconds(50);
// applyMicPath sleeps after each failed lookup, including the last. A device with no microphone
// therefore costs about 5 × 50 = 250 ms.
constexpr int kMicPathAttempts = 5;
constexpr auto kMicPathRetryDelay = std::chrono::milliseconds(50);

// rfind(prefix, 0) == 0 is a prefix test. The nodes come in the order sysfs::list gives them,
// which is the order enumUvcDevicesLinux walks.
std::vector<std::string> videoNodes()
{
    std::vector<std::string> nodes;
    for (const std::string &name : sysfs::list(sysfs::under("class/video4linux"))) {
        if (name.rfind("video", 0) == 0)
            nodes.push_back(name);
    }
    return nodes;
}

// The USB interface folder a video node or sound card hangs off; empty when
// its device link does not resolve.
std::string ownerOf(const std::string &classEntry)
{
    return sysfs::resolve(sysfs::under(classEntry + "/device"));
}

// number is the N of "cardN", id is the card's id attribute (the ALSA device name is built from
// it), and owner is the resolved device folder, empty when the link did not resolve.
struct CaptureCard {
    int number = 0;
    std::string id;
    std::string owner;
};

// Sound cards with a capture device 0, in card order.
std::vector<CaptureCard> captureCards()
{
    std::vector<CaptureCard> cards;
    for (const std::string &name : sysfs::list(sysfs::under("class/sound"))) {
        // A name qualifies only as "card" followed by one to three digits. So "card" alone,
        // "cards" or "card1000" are skipped, and stoi always gets a short digit string and cannot
        // throw.
        if (name.size() <= 4 || name.compare(0, 4, "card") != 0)
            continue;
        const std::string digits = name.substr(4);
        if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int number = std::stoi(digits);
        // pcmC<N>D0c marks capture device 0. Example: card2 with pcmC2D0c and id "Webcam" becomes
        // {2, "Webcam", owner}.
        if (!sysfs::exists(sysfs::under("class/sound/pcmC" + digits + "D0c")))
            continue;
        const auto id = sysfs::readAttribute(sysfs::under("class/sound/" + name + "/id"));
        // The id is required because the ALSA name "hw:CARD=<id>,DEV=0" is built from it.
        if (!id || id->empty())
            continue;
        cards.push_back({number, *id, ownerOf("class/sound/" + name)});
    }
    return cards;
}

// Re-reads every sound card on each call and returns the first one with exactly this id. An empty
// id never matches.
std::optional<CaptureCard> captureCardById(const std::string &id)
{
    if (id.empty())
        return std::nullopt;
    for (const CaptureCard &card : captureCards()) {
        if (card.id == id)
            return card;
    }
    return std::nullopt;
}

std::string idText(std::uint16_t vid, std::uint16_t pid)
{
    return "vid=" + std::to_string(vid) + " pid=" + std::to_string(pid);
}

} // namespace

namespace vx::usb {
libusb_context *usbContext()
{
    return g_usbContext.load();
}

void setUsbContext(libusb_context *context)
{
    g_usbContext.store(context);
}
} // namespace vx::usb

// Walks bus/usb/devices and visits only device entries, not interface entries. Each device that
// passes the id filter and has a serial contributes all of its interface children. Example: device
// 1-2 with serial S and children 1-2:1.0 and 1-2:1.1 gives {1-2:1.0 → S, 1-2:1.1 → S}.
UsbSerialMap buildUsbSerialMap(std::uint16_t vidFilter, std::uint16_t pidFilter)
{
    UsbSerialMap map;
    const std::string devices = sysfs::under("bus/usb/devices");
    for (const std::string &name : sysfs::list(devices)) {
        if (sysfs::isUsbInterfaceName(name))
            continue;
        const std::string dir = sysfs::resolve(devices + "/" + name);
        const auto device = sysfs::usbDeviceAt(dir);
        if (!device)
            continue;
        // A nonzero filter must equal the id. So vid 0 with pid P keeps product P of any vendor.
        if ((vidFilter && vidFilter != device->vendorId) || (pidFilter && pidFilter != device->productId))
            continue;
        if (device->serial.empty())
            continue;
        // The ':' keeps device 1-2 from claiming folders of a downstream device such as 1-2.3,
        // whose interface names start with "1-2.3:".
        const std::string interfacePrefix = name + ":";
        for (const std::string &child : sysfs::list(dir)) {
            if (child.compare(0, interfacePrefix.size(), interfacePrefix) == 0 && sysfs::isUsbInterfaceName(child))
                map.emplace(child, device->serial);
        }
    }
    return map;
}

// Each video node is traced to its USB interface and device ids; non-USB and unsupported nodes are
// dropped. Devices that isUvcKind rejects are kept with only ids and path. The others need a
// serial from the interface map and a non-empty name attribute, and are skipped with a log line
// otherwise.
std::unordered_set<VXUsbDevice> enumUvcDevicesLinux(const UsbIdPredicate &isSupported,
                                                    const UsbIdPredicate &isUvcKind)
{
    std::unordered_set<VXUsbDevice> result;
    const std::vector<std::string> nodes = videoNodes();
    usbPrint(1, "enumUvcDevicesLinux: found " + std::to_string(nodes.size()) + " video capture device(s)");
    // Built once for all nodes and unfiltered, because the nodes may belong to any supported
    // vendor.
    const UsbSerialMap serials = buildUsbSerialMap(0, 0);

    // In node order, so that of a camera's several nodes the first one, its
    // capture node, becomes the uvcPath.
    for (const std::string &node : nodes) {
        const std::string interfaceDir = ownerOf("class/video4linux/" + node);
        const auto usb = sysfs::usbDeviceOfInterface(interfaceDir);
        if (!usb)
            continue;
        const std::uint16_t vid = usb->vendorId;
        const std::uint16_t pid = usb->productId;
        if (!isSupported(vid, pid))
            continue;
        const std::string path = "/dev/" + node;
        if (!isUvcKind(vid, pid)) {
            // These devices are not identified by serial, so serial and name stay empty.
            VXUsbDevice device(vid, pid, {}, {}, {});
            device.uvcPath = path;
            result.insert(device);
            continue;
        }
        // Looked up by the interface folder's name, e.g. "1-2:1.0", the same key form
        // buildUsbSerialMap stores.
        const auto serial = serials.find(sysfs::baseName(interfaceDir));
        if (serial == serials.end()) {
            usbPrint(2, "enumUvcDevicesLinux: no USB sn for " + idText(vid, pid));
            continue;
        }
        const auto name = sysfs::readAttribute(sysfs::under("class/video4linux/" + node + "/name"));
        if (!name || name->empty()) {
            usbPrint(2, "enumUvcDevicesLinux: no name for " + idText(vid, pid));
            continue;
        }
        VXUsbDevice device(vid, pid, serial->second, {}, *name);
        device.uvcPath = path;
        result.insert(device);
        usbPrint(0, "enumUvcDevicesLinux: " + device.toString());
    }
    return result;
}

// Reads the device descriptor. On failure it logs the libusb code and leaves vid and pid
// untouched.
bool getDeviceIds(libusb_device *device, std::uint16_t &vid, std::uint16_t &pid)
{
    libusb_device_descriptor descriptor{};
    const int result = libusb_get_device_descriptor(device, &descriptor);
    if (result != 0) {
        usbPrint(3, "获取设备描述符失败:" + std::to_string(result));
        return false;
    }
    vid = descriptor.idVendor;
    pid = descriptor.idProduct;
    return true;
}

// Video-node devices go in first, so addRawUsbDevices adds only the ids not already present. The
// libusb list is used only to copy ids and is released before the merge, so no libusb_device
// outlives this call.
std::unordered_set<VXUsbDevice> UsbDeviceHelper::getUsbDeviceSet(UsbIdPredicate isSupported,
                                                                 UsbIdPredicate isUvcKind)
{
    std::unordered_set<VXUsbDevice> result = enumUvcDevicesLinux(isSupported, isUvcKind);
    libusb_context *context = vx::usb::usbContext();
    if (!context)
        return result;

    libusb_device **list = nullptr;
    ssize_t count = -1;
    for (int attempt = 0; attempt < kDeviceListAttempts; ++attempt) {
        count = libusb_get_device_list(context, &list);
        if (count >= 0)
            break;
        std::this_thread::sleep_for(kDeviceListRetryDelay);
    }
    if (count < 0) {
        // count still holds the last libusb error code, which libusb_error_name turns into text.
        usbPrint(3, std::string("Failed to get device list: ") + libusb_error_name(static_cast<int>(count)));
        return result;
    }
    usbPrint(0, "enum device length:" + std::to_string(count));

    std::vector<std::pair<std::uint16_t, std::uint16_t>> ids;
    for (ssize_t i = 0; i < count; ++i) {
        std::uint16_t vid = 0;
        std::uint16_t pid = 0;
        if (getDeviceIds(list[i], vid, pid))
            ids.emplace_back(vid, pid);
    }
    // The 1 unreferences every device. This is fine because only the copied id pairs are used
    // afterwards.
    libusb_free_device_list(list, 1);
    addRawUsbDevices(result, ids, isSupported, isUvcKind);
    return result;
}

// The ALSA name is parsed back to a card id and looked up among the capture cards; a malformed or
// unknown name, or an owner link that did not resolve, gives -1. A USB card takes its ids from the
// parent device and its serial from map, keyed by interface name. A null map or a missing entry
// leaves the serial empty and gives -1.
int resolveAudioUsbIdentity(const std::string &link, std::uint16_t &vid, std::uint16_t &pid,
                            std::string &serial, const UsbSerialMap *map)
{
    const auto card = captureCardById(alsaCardIdOf(link));
    if (!card || card->owner.empty())
        return -1;
    const std::string interfaceName = sysfs::baseName(card->owner);
    if (!sysfs::isUsbInterfaceName(interfaceName)) {
        // Not on USB: a card of the machine itself.
        vid = 0;
        pid = 0;
        serial.clear();
        return 0;
    }
    const auto usb = sysfs::usbDeviceOfInterface(card->owner);
    if (!usb)
        return -1;
    vid = usb->vendorId;
    pid = usb->productId;
    serial.clear();
    if (map) {
        const auto entry = map->find(interfaceName);
        if (entry != map->end())
            serial = entry->second;
    }
    return serial.empty() ? -1 : 0;
}

// Card names come from ALSA by card number. Cards without a name, the virtual microphone and USB
// cards without a serial are skipped. Built-in cards stay, with zero ids and an empty serial.
std::unordered_set<VXMicDevice> UsbDeviceHelper::getMicDeviceSet()
{
    std::unordered_set<VXMicDevice> result;
    const UsbSerialMap serials = buildUsbSerialMap(0, 0);
    for (const CaptureCard &card : captureCards()) {
        const std::string name = vx::alsa::io().cardName(card.number);
        if (name.empty() || isVirtualDeviceName(name.c_str()))
            continue;
        const std::string link = alsaCaptureDevice(card.id);
        std::uint16_t vid = 0;
        std::uint16_t pid = 0;
        std::string serial;
        if (resolveAudioUsbIdentity(link, vid, pid, serial, &serials) != 0)
            continue;
        VXMicDevice mic(name, link, {});
        mic.vendorId = vid;
        mic.productId = pid;
        mic.serialNumber = serial;
        result.insert(mic);
    }
    return result;
}

// The serial map is filtered to vid and pid, so only interfaces of that model get a serial. The
// first card matching all three values wins. A built-in card resolves to 0, 0, "", so it matches
// only a request with zero ids and an empty serial.
std::string findAudioEndpointForUsb(std::uint16_t vid, std::uint16_t pid, const std::string &serial)
{
    const UsbSerialMap serials = buildUsbSerialMap(vid, pid);
    for (const CaptureCard &card : captureCards()) {
        const std::string link = alsaCaptureDevice(card.id);
        std::uint16_t foundVid = 0;
        std::uint16_t foundPid = 0;
        std::string foundSerial;
        if (resolveAudioUsbIdentity(link, foundVid, foundPid, foundSerial, &serials) >= 0 && foundVid == vid &&
            foundPid == pid && foundSerial == serial)
            return link;
    }
    return {};
}

// Each attempt re-reads sysfs and rebuilds the serial map, so a card that appears between attempts
// is found. micPath is only ever set, never cleared.
void UsbDeviceHelper::applyMicPath(VXUsbDevice &device)
{
    for (int attempt = 0; attempt < kMicPathAttempts; ++attempt) {
        const std::string path = findAudioEndpointForUsb(device.vendorId, device.productId, device.serialNumber);
        if (!path.empty()) {
            device.micPath = path;
            return;
        }
        std::this_thread::sleep_for(kMicPathRetryDelay);
    }
}

// Logs whether uvcvideo is loaded, for the record only. It then opens each video node read-write
// and non-blocking and closes it at once. Only EACCES or EPERM on some node sets the verdict to 1
// and returns true. Other errors, or no nodes at all, give verdict 0 and false.
bool runCamDiag(const std::string &reason)
{
    camDiagLog("==== MF 环境自检开始，触发原因: " + reason + " ====");
    camDiagLog("说明: 只有标【决定性】的项命中才会判定为「被系统关闭」，标【仅记录】的项不参与归因");

    bool decisiveHit = false;
    const bool driverLoaded = sysfs::exists(sysfs::under("module/uvcvideo"));
    camDiagLog(std::string("driver【仅记录】uvcvideo=") + (driverLoaded ? "已加载" : "未加载"));

    const std::vector<std::string> nodes = videoNodes();
    if (nodes.empty())
        camDiagLog("node【仅记录】未发现 video4linux 设备");
    for (const std::string &node : nodes) {
        const std::string path = "/dev/" + node;
        vx::v4l2::Io &io = vx::v4l2::io();
        const int fd = io.open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            io.close(fd);
            camDiagLog("node【决定性】" + path + " 可打开");
            continue;
        }
        // errno is copied before camDiagLog runs, since the logging may overwrite it.
        const int error = errno;
        if (error == EACCES || error == EPERM) {
            // Permissions, a sandbox or a security module keep the program
            // away from the camera.
            camDiagLog("node【决定性】" + path + " errno=" + std::to_string(error) + "   <== 拒绝访问");
            decisiveHit = true;
        } else {
            camDiagLog("node【决定性】" + path + " 打开失败 errno=" + std::to_string(error) +
                       "（非权限问题，按未知处理）");
        }
    }

    if (decisiveHit) {
        camDiagLog("==> 判定: 相机访问已被系统关闭（见上面标注 <== 的决定性项 / 已禁用且未运行的服务）。"
                   "请指导用户恢复该项设置后重试");
        g_camDiagVerdict = 1;
        return true;
    }
    camDiagLog("==> 判定: 未发现系统侧禁用。原因在别处（设备被其它程序独占、驱动异常等），请按 HRESULT 继续排查");
    g_camDiagVerdict = 0;
    return false;
}

// Refuses to run and returns false when the last run started under 60000 ms ago. If the clock
// reads earlier than the stored time, the run goes ahead instead of being blocked. The time is
// stored before the check runs, so calls made during a slow check are refused too.
bool runCamDiagThrottled(const std::string &reason)
{
    const std::int64_t now = vx::clock::nowMs();
    if (g_camDiagRan.load()) {
        const std::int64_t last = g_camDiagLastMs.load();
        if (now >= last && now - last < kCamDiagIntervalMs)
            return false;
    }
    g_camDiagLastMs = now;
    g_camDiagRan = true;
    return runCamDiag(reason);
}

std::uint8_t getCamDiagVerdict()
{
    return g_camDiagVerdict.load();
}
