/*
 * Tests the USB enumeration helpers: parsers for vendor and product ids, interface keys and port
 * numbers in Windows-style device strings, device and microphone discovery from a fake sysfs tree
 * and a fake ALSA mixer, the merging of raw id lists into the device set, and the camera-access
 * self-check with its throttle. Each test builds its fakes on the stack, so the sysfs tree, mixer
 * and V4L2 device exist only for that test. A UsbLines object installs itself as the USB print
 * sink and records every logged line as "<level> <text>". Tests assert on those lines as well as
 * on return values, because logging is part of the checked behaviour.
 */
#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"
#include "support/FakeAlsaMixer.h"
#include "support/FakeClock.h"
#include "support/FakeV4l2Device.h"
#include "support/SysfsTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

using tavro::test::FakeAlsaMixer;
using tavro::test::FakeV4l2Device;
using tavro::test::SysfsTree;

namespace {

// Collects USB log lines for the lifetime of one test; only one instance should be alive at a
// time, since each constructor replaces the single global print function.
class UsbLines
{
public:
    UsbLines()
    {
        // The numeric log level is prefixed, so a warning line reads as "2 ..." and an error as "3
        // ...".
        setUsbPrintFunc([this](LogLevel level, const std::string &line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(std::to_string(level) + " " + line);
        });
    }
    // Clears the sink so that logging after the test cannot reach the destroyed vector and mutex.
    ~UsbLines() { setUsbPrintFunc({}); }
    // Returns a copy taken under the lock, so callers such as count() iterate without holding the
    // mutex.
    std::vector<std::string> all() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Counts lines that contain part anywhere, not the number of occurrences, so a line holding
    // part twice still adds 1.
    int count(const std::string &part) const
    {
        int n = 0;
        for (const auto &l : all())
            n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// In decimal these are 12943, 256, 7531 and 5984; log lines print ids in decimal, which is why the
// expected texts below use those numbers.
constexpr std::uint16_t kVendor = 0x328F;
constexpr std::uint16_t kCamera = 0x0100;
constexpr std::uint16_t kUpgradeVendor = 0x1D6B;
constexpr std::uint16_t kUpgrade = 0x1760;

// Accepts both vendors with any product id, so both the cameras and their upgrade-mode devices are
// enumerated.
const UsbIdPredicate isSupported = [](std::uint16_t vid, std::uint16_t) {
    return vid == kVendor || vid == kUpgradeVendor;
};
// Only the main vendor counts as a UVC camera; upgrade-vendor devices are supported but not of
// this kind.
const UsbIdPredicate isUvcKind = [](std::uint16_t vid, std::uint16_t) { return vid == kVendor; };

// Linear search by product id and serial only, ignoring the vendor; the returned pointer stays
// valid while the set is not modified.
const VXUsbDevice *find(const std::unordered_set<VXUsbDevice> &set, std::uint16_t pid, const std::string &serial)
{
    for (const auto &d : set) {
        if (d.productId == pid && d.serialNumber == serial)
            return &d;
    }
    return nullptr;
}

// Two identical cameras (one with a metadata node beside its capture node),
// a third without serial number, two cameras in upgrade mode, an unsupported
// camera and a video node that is not on USB.
void buildCameras(SysfsTree &tree)
{
    // The first argument is the USB port name; the interfaces of the camera on "1-1" later appear
    // as "1-1:1.0" and "1-1:1.1" in the serial map.
    tree.addCamera("1-1", kVendor, kCamera, "AAA", "Cam One", {"video0", "video1"});
    tree.addCamera("1-2", kVendor, kCamera, "BBB", "Cam One", {"video2", "video3"});
    tree.addCamera("1-3", kVendor, kCamera, "", "Cam One", {"video4"});
    tree.addCamera("1-4", kUpgradeVendor, kUpgrade, "", "Upgrade", {"video5"});
    tree.addCamera("1-5", kUpgradeVendor, kUpgrade, "", "Upgrade", {"video6"});
    tree.addCamera("1-6", 0x046D, 0x0825, "CCC", "Other maker", {"video7"});
    tree.addVideoNode(tree.addPlatformDevice("vivid.0"), "video8", "vivid");
}

} // namespace

// Ids are read as four hex digits after "vid_" and "pid_", in either case and anywhere in the
// string, and the two must be joined by '&'; a bad hex digit or a '#' separator gives -1.
TEST(UsbEnumParsers, VidPidFromPath)
{
    UsbLines lines;
    struct Case {
        const wchar_t *path;
        int result;
        std::uint16_t vid, pid;
    };
    const Case cases[] = {
        {L"\\\\?\\USB#VID_328F&PID_00DB&MI_00#7&1a2b&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global", 0,
         0x328F, 0x00DB},
        {L"\\\\?\\usb#vid_1d6b&pid_c762#5&abc#{a5dcbf10}", 0, 0x1D6B, 0xC762},
        {L"prefix vid_00aB&pid_Ff01 suffix", 0, 0x00AB, 0xFF01},
        {L"\\\\?\\usb#vid_12g4&pid_0001", -1, 0, 0},
        {L"vid_1234#pid_5678", -1, 0, 0},
        {L"/dev/video0", -1, 0, 0},
    };
    for (const auto &c : cases) {
        std::uint16_t vid = 0, pid = 0;
        // The outputs are checked on failure too: they must still hold the 0 they were set to.
        EXPECT_EQ(parseVidPidFromPath(c.path, vid, pid), c.result) << wstringToUtf8(c.path);
        EXPECT_EQ(vid, c.vid);
        EXPECT_EQ(pid, c.pid);
    }
    // Only an empty path is logged; paths that merely lack ids fail without a line.
    EXPECT_TRUE(lines.all().empty()) << "a path without ids is not logged";
    std::uint16_t vid = 0, pid = 0;
    // An empty path fails with -1 and logs one level-3 line.
    EXPECT_EQ(parseVidPidFromPath(L"", vid, pid), -1);
    EXPECT_EQ(lines.all(), std::vector<std::string>{"3 path is empty"});
}

TEST(UsbEnumParsers, InterfaceKeyAndPortNumber)
{
    // The expected key is lowercase, and the vid/pid/mi part is joined to the instance part with
    // '&'.
    const std::wstring key = L"vid_328f&pid_0100&mi_02&7&abc&0&0002";
    EXPECT_EQ(makeInterfaceKey(L"\\\\?\\usb#vid_328f&pid_0100&mi_02#7&abc&0&0002#{2eef81be-33fa-4800-9670}\\global"),
              key);
    // An instance id in upper case with backslashes gives the same key as the interface path, so
    // both can be used to look up one interface.
    EXPECT_EQ(makeInterfaceKey(L"USB\\VID_328F&PID_0100&MI_02\\7&ABC&0&0002"), key);
    // Too short or non-USB strings give an empty key instead of a partial one.
    EXPECT_EQ(makeInterfaceKey(L"vid"), L"");
    EXPECT_EQ(makeInterfaceKey(L"SWD\\MMDEVAPI\\{0.0.1.00000000}"), L"");

    struct Case {
        const wchar_t *location;
        unsigned port;
    };
    // Only a location that begins with "Port_#" followed by decimal digits yields a port; a
    // missing '#', a later position, a non-digit, no digits, or a value too large for unsigned
    // (99999999999) all give 0.
    for (const Case &c : {Case{L"Port_#0002.Hub_#0001", 2}, Case{L"Port_#0012.Hub_#0003", 12},
                          Case{L"Port_0002.Hub", 0}, Case{L"Hub.Port_#0003", 0}, Case{L"Port_#00x2.Hub", 0},
                          Case{L"Port_#.Hub", 0}, Case{L"Port_#99999999999.Hub", 0}}) {
        EXPECT_EQ(parsePortNumber(c.location), c.port) << wstringToUtf8(c.location);
    }

    // A null name is not virtual; the match is case-sensitive, so the lower-case spelling is
    // rejected.
    EXPECT_FALSE(isVirtualDeviceName(nullptr));
    EXPECT_TRUE(isVirtualDeviceName("Microphone (TAVRO Virtual Audio)"));
    EXPECT_FALSE(isVirtualDeviceName("tavro virtual audio"));
}

// Enumerates the cameras built by buildCameras through the video nodes alone and checks both the
// resulting records and the log.
TEST(UsbEnumDevices, CamerasFromSysfs)
{
    SysfsTree tree;
    UsbLines lines;
    buildCameras(tree);

    // No libusb context: the video-node records only.
    const auto devices = UsbDeviceHelper::getUsbDeviceSet(isSupported, isUvcKind);
    // Three records: AAA, BBB and one upgrade device; the camera without a serial, the unsupported
    // camera and the non-USB node are dropped.
    ASSERT_EQ(devices.size(), 3u);
    const VXUsbDevice *first = find(devices, kCamera, "AAA");
    const VXUsbDevice *second = find(devices, kCamera, "BBB");
    const VXUsbDevice *upgrade = find(devices, kUpgrade, "");
    ASSERT_TRUE(first && second && upgrade);
    EXPECT_EQ(first->uvcPath, "/dev/video0") << "the capture node, not the metadata node";
    EXPECT_EQ(first->product, "Cam One");
    EXPECT_EQ(second->uvcPath, "/dev/video2");
    // The upgrade devices are not of the UVC kind, and their product name is expected to stay
    // empty.
    EXPECT_EQ(upgrade->uvcPath, "/dev/video5") << "equal upgrade-mode cameras collapse into the first";
    EXPECT_EQ(upgrade->product, "");

    // Nine is every node, video0 to video8, counted before any filtering.
    EXPECT_EQ(lines.count("1 enumUvcDevicesLinux: found 9 video capture device(s)"), 1);
    // The serial-less camera on "1-3" is dropped with one warning (level 2) that names its ids in
    // decimal.
    EXPECT_EQ(lines.count("2 enumUvcDevicesLinux: no USB sn for vid=12943 pid=256"), 1);
    // One line per capture and metadata node of the two cameras.
    EXPECT_EQ(lines.count("0 enumUvcDevicesLinux: VXUsbDevice(index: 0, vendorId: 12943"), 4);
    // 1133 is the unsupported vendor 0x046D in decimal; no line mentions it at all.
    EXPECT_EQ(lines.count("1133"), 0) << "an unsupported camera is ignored silently";

    // With product 0 the map holds every interface of both serialled cameras, including the
    // metadata interface 1.1; the serial-less camera has no entry, and product 0x0101 matches
    // nothing.
    const UsbSerialMap cameras = buildUsbSerialMap(kVendor, 0);
    EXPECT_EQ(cameras, (UsbSerialMap{{"1-1:1.0", "AAA"}, {"1-1:1.1", "AAA"}, {"1-2:1.0", "BBB"}, {"1-2:1.1", "BBB"}}));
    EXPECT_TRUE(buildUsbSerialMap(kVendor, 0x0101).empty());
}

// addRawUsbDevices merges an id list into a set built from video nodes.
TEST(UsbEnumDevices, RawListAddsDevicesNotKnownBySerial)
{
    UsbLines lines;
    VXUsbDevice upgrade(kUpgradeVendor, kUpgrade, {}, {}, {});
    upgrade.uvcPath = "/dev/video5";
    std::unordered_set<VXUsbDevice> result{upgrade, VXUsbDevice(kVendor, kCamera, "AAA", {}, "Cam One")};
    // The raw list holds an id already present, a new id twice, two UVC-kind ids and an
    // unsupported id.
    addRawUsbDevices(result,
                     {{kUpgradeVendor, kUpgrade}, {kUpgradeVendor, 0x7609}, {kUpgradeVendor, 0x7609},
                      {kVendor, kCamera}, {kVendor, 0x0200}, {0x046D, 0x0825}},
                     isSupported, isUvcKind);
    // Only the new upgrade id 0x7609 is added, once: the UVC-kind ids, even the unseen 0x0200, are
    // not taken from the raw list, and the unsupported one is skipped.
    EXPECT_EQ(result.size(), 3u);
    ASSERT_TRUE(find(result, kUpgrade, ""));
    EXPECT_EQ(find(result, kUpgrade, "")->uvcPath, "/dev/video5") << "the video-node record stays";
    EXPECT_TRUE(find(result, 0x7609, ""));
    // 7531 and 30217 are 0x1D6B and 0x7609 in decimal; the duplicate raw entry produces no second
    // line.
    EXPECT_EQ(lines.count("0 enum device more:VXUsbDevice(index: 0, vendorId: 7531, productId: 30217"), 1);
}

// Lists capture cards and links those on a USB camera to the camera's ids and serial.
TEST(UsbEnumMics, CaptureCardsWithTheirUsbOwners)
{
    SysfsTree tree;
    FakeAlsaMixer alsa;
    buildCameras(tree);
    tree.addCameraMicrophone("1-1", 1, "CamOne");
    tree.addCameraMicrophone("1-2", 2, "CamOne_1");
    tree.addCameraMicrophone("1-3", 4, "CamOne_2"); // its camera has no serial
    tree.addSoundCard(tree.addPlatformDevice("0000:00:1f.3"), 0, "PCH");
    tree.addSoundCard(tree.addPlatformDevice("virtual"), 3, "Loopback");
    tree.addSoundCard(tree.addPlatformDevice("0000:00:1f.4"), 5, "Speaker", /*capture=*/false);
    alsa.addCard(0, "PCH", "HDA Intel PCH");
    alsa.addCard(1, "CamOne", "Cam One");
    alsa.addCard(2, "CamOne_1", "Cam One");
    alsa.addCard(3, "Loopback", "TAVRO Virtual Microphone");
    alsa.addCard(4, "CamOne_2", "Cam One");
    alsa.addCard(5, "Speaker", "Speaker");

    // getMicDeviceSet returns a set with no defined order, so the entries are flattened to strings
    // and sorted before comparison.
    const auto mics = UsbDeviceHelper::getMicDeviceSet();
    std::vector<std::string> found;
    for (const auto &m : mics) {
        found.push_back(m.name + "|" + m.path + "|" + std::to_string(m.vendorId) + "|" + std::to_string(m.productId) +
                        "|" + m.serialNumber);
    }
    std::sort(found.begin(), found.end());
    // Only three cards remain: the serial-less camera's card, the loopback card and the
    // playback-only card are all left out, and the built-in card reports ids 0 and an empty
    // serial.
    EXPECT_EQ(found, (std::vector<std::string>{"Cam One|hw:CARD=CamOne,DEV=0|12943|256|AAA",
                                               "Cam One|hw:CARD=CamOne_1,DEV=0|12943|256|BBB",
                                               "HDA Intel PCH|hw:CARD=PCH,DEV=0|0|0|"}));

    VXUsbDevice second(kVendor, kCamera, "BBB", {}, "Cam One");
    UsbDeviceHelper::applyMicPath(second);
    EXPECT_EQ(second.micPath, "hw:CARD=CamOne_1,DEV=0");
    EXPECT_EQ(findAudioEndpointForUsb(0x046D, 0x0825, "CCC"), "") << "a camera without microphone";

    // Non-default values make it visible if a failing call touches the outputs, though only the
    // return value is asserted.
    std::uint16_t vid = 1, pid = 1;
    std::string serial = "x";
    // Without a serial map there is nothing to resolve against, so even a valid card name gives
    // -1.
    EXPECT_EQ(resolveAudioUsbIdentity("hw:CARD=CamOne,DEV=0", vid, pid, serial, nullptr), -1) << "no serial map";
    EXPECT_EQ(resolveAudioUsbIdentity("hw:CARD=Nope,DEV=0", vid, pid, serial, nullptr), -1);
    EXPECT_EQ(resolveAudioUsbIdentity("CamOne", vid, pid, serial, nullptr), -1);
}

namespace {

// One parameter set for the self-check: the open result of each node, the expected verdict and the
// finding lines expected between header and verdict.
struct DiagCase {
    const char *name;
    std::vector<int> openErrors; // one node per entry; 0 opens
    bool disabled;
    std::vector<std::string> findings;
};

// EACCES and EPERM are decisive and give the disabled verdict; EBUSY is logged as unknown and does
// not; no nodes at all is only recorded.
const DiagCase kDiagCases[] = {
    {"NodesOpen", {0, 0}, false, {"node【决定性】/dev/video0 可打开", "node【决定性】/dev/video1 可打开"}},
    {"NodeDenied", {0, EACCES}, true, {"node【决定性】/dev/video0 可打开", "node【决定性】/dev/video1 errno=13   <== 拒绝访问"}},
    {"NodePermissionRefused", {EPERM}, true, {"node【决定性】/dev/video0 errno=1   <== 拒绝访问"}},
    {"NodeBusy", {EBUSY}, false, {"node【决定性】/dev/video0 打开失败 errno=16（非权限问题，按未知处理）"}},
    {"NoNodes", {}, false, {"node【仅记录】未发现 video4linux 设备"}},
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const DiagCase &c, std::ostream *os)
{
    *os << c.name;
}

class UsbEnumCamDiag : public ::testing::TestWithParam<DiagCase>
{
};

} // namespace

// Builds one camera per entry of openErrors, each with a single node, and checks the return value,
// the stored verdict and the exact log.
TEST_P(UsbEnumCamDiag, VerdictFollowsTheVideoNodes)
{
    const DiagCase &c = GetParam();
    SysfsTree tree;
    FakeV4l2Device v4l2;
    UsbLines lines;
    tree.setModuleLoaded("uvcvideo");
    for (std::size_t i = 0; i < c.openErrors.size(); ++i) {
        const std::string node = "video" + std::to_string(i);
        tree.addCamera("1-" + std::to_string(i + 1), kVendor, kCamera, "S" + std::to_string(i), "Cam", {node});
        v4l2.addNode("/dev/" + node);
        v4l2.setOpenErrno("/dev/" + node, c.openErrors[i]);
    }

    // runCamDiag returns true exactly when access is judged disabled, and getCamDiagVerdict then
    // reports 1, otherwise 0.
    EXPECT_EQ(runCamDiag("test reason"), c.disabled);
    EXPECT_EQ(getCamDiagVerdict(), c.disabled ? 1 : 0);
    // No node is left open once the check ends, including the ones that opened.
    EXPECT_EQ(v4l2.openCount(), 0);

    // Every line is at level 3; with uvcvideo marked loaded the driver line comes right after the
    // two header lines.
    std::vector<std::string> expected = {
        "3 [CamDiag] ==== MF 环境自检开始，触发原因: test reason ====",
        "3 [CamDiag] 说明: 只有标【决定性】的项命中才会判定为「被系统关闭」，标【仅记录】的项不参与归因",
        "3 [CamDiag] driver【仅记录】uvcvideo=已加载",
    };
    for (const auto &f : c.findings)
        expected.push_back("3 [CamDiag] " + f);
    expected.push_back(c.disabled ? "3 [CamDiag] ==> 判定: 相机访问已被系统关闭（见上面标注 <== 的决定性项 / "
                                    "已禁用且未运行的服务）。请指导用户恢复该项设置后重试"
                                  : "3 [CamDiag] ==> 判定: 未发现系统侧禁用。原因在别处（设备被其它程序独占、驱动异常等），"
                                    "请按 HRESULT 继续排查");
    // The whole log must match, so any extra line from the check fails the case.
    EXPECT_EQ(lines.all(), expected);
}

// The case name becomes the test name suffix, e.g. Cases/UsbEnumCamDiag.NodeBusy/0 becomes
// Cases/UsbEnumCamDiag.NodeBusy.
INSTANTIATE_TEST_SUITE_P(Cases, UsbEnumCamDiag, ::testing::ValuesIn(kDiagCases),
                         [](const auto &info) { return std::string(info.param.name); });

// runCamDiagThrottled runs the check at most once per minute of the fake clock and otherwise
// returns false without logging.
TEST(UsbEnumCamDiagThrottle, AtMostOneCheckPerMinute)
{
    tavro::test::FakeClock clock;
    SysfsTree tree;
    FakeV4l2Device v4l2;
    UsbLines lines;
    tree.addCamera("1-1", kVendor, kCamera, "S", "Cam", {"video0"});
    v4l2.addNode("/dev/video0");
    v4l2.setOpenErrno("/dev/video0", EACCES);
    const std::string header = "[CamDiag] ==== MF";

    // The first call runs: the node refuses with EACCES, so it returns true and logs one header.
    EXPECT_TRUE(runCamDiagThrottled("first"));
    v4l2.setOpenErrno("/dev/video0", 0);
    clock.advance(30000);
    // Only 30000 into the minute, the call is skipped even though the node would now open.
    EXPECT_FALSE(runCamDiagThrottled("second"));
    EXPECT_EQ(lines.count(header), 1);
    EXPECT_EQ(getCamDiagVerdict(), 1) << "a skipped check keeps the last verdict";
    clock.advance(30000);
    // At 60000 the check runs again; the node opens, so it returns false, now as a real verdict
    // and not a skip.
    EXPECT_FALSE(runCamDiagThrottled("third"));
    EXPECT_EQ(lines.count(header), 2);
    // The fresh run replaced the stored verdict 1 with 0.
    EXPECT_EQ(getCamDiagVerdict(), 0);
}
