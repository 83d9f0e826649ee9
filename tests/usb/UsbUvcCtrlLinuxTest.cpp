/*
 * Checks the Linux UVC camera control against a fake sysfs tree and a fake V4L2 device, so no
 * camera is needed. The fixture adds one camera with camera terminal kTerminal and opens it
 * through UsbUvcCtrl::createOne. Each kind's getter and setter is reached through kOps, and
 * FakeV4l2Device records every control write for the tests to compare. Table cases check
 * conversion between the program's units and the driver's. The other tests cover automatic modes,
 * missing controls, roll, reset, raw descriptor parsing and how creation failures are logged.
 */
#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"
#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrlLinux.h"
#include "frameworks/qt/device/usb_device/platform/V4l2Io.h"
#include "support/FakeClock.h"
#include "support/FakeV4l2Device.h"
#include "support/SysfsTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include <linux/usb/video.h>
#include <linux/videodev2.h>

using namespace std::chrono_literals;
using tavro::test::FakeV4l2Device;
using tavro::test::SysfsTree;
using Write = FakeV4l2Device::Write;

namespace {

constexpr const char *kNode = "/dev/video0";
constexpr std::uint8_t kTerminal = 5;

using Getter = UVCParameter (UsbUvcCtrl::*)();
using Setter = std::int32_t (UsbUvcCtrl::*)(std::int32_t, bool);
// Each entry pairs a kind's getter with its setter; ops indexes the table with the kind's value
// minus one, so the entries must follow the UvcKind order starting at one.
#define KIND_OPS(Name) {&UsbUvcCtrl::get##Name, &UsbUvcCtrl::set##Name},
const std::pair<Getter, Setter> kOps[] = {
    KIND_OPS(Brightness) KIND_OPS(Contrast) KIND_OPS(Hue) KIND_OPS(Saturation) KIND_OPS(Sharpness)
    KIND_OPS(Gamma) KIND_OPS(ColorEnable) KIND_OPS(WhiteBalance) KIND_OPS(BacklightCompensation) KIND_OPS(Gain)
    KIND_OPS(PowerLineFrequency) KIND_OPS(Pan) KIND_OPS(Tilt) KIND_OPS(Roll) KIND_OPS(Zoom) KIND_OPS(Exposure)
    KIND_OPS(Iris) KIND_OPS(Focus)};
#undef KIND_OPS

const std::pair<Getter, Setter> &ops(UvcKind kind)
{
    return kOps[static_cast<int>(kind) - 1];
}

UVCParameter param(std::int32_t min, std::int32_t max, std::int32_t val, std::int32_t def, std::int32_t step,
                   std::int32_t flags)
{
    UVCParameter p;
    p.min = min;
    p.max = max;
    p.val = val;
    p.def = def;
    p.step = step;
    p.flags = flags;
    return p;
}

// Prints every field, result and progress included, so one string comparison shows all
// differences.
std::string text(const UVCParameter &p)
{
    return "min " + std::to_string(p.min) + " max " + std::to_string(p.max) + " val " + std::to_string(p.val) +
           " def " + std::to_string(p.def) + " step " + std::to_string(p.step) + " flags " +
           std::to_string(p.flags) + " result " + std::to_string(p.result) + " progress " +
           std::to_string(p.progress);
}

// Collects usbPrint lines as "level text" while alive; the mutex lets prints arrive from other
// threads.
class UsbLines
{
public:
    UsbLines()
    {
        setUsbPrintFunc([this](LogLevel level, const std::string &line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(std::to_string(level) + " " + line);
        });
    }
    // Uninstalling the hook keeps later prints from reaching a destroyed object.
    ~UsbLines() { setUsbPrintFunc({}); }
    int count(const std::string &part) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto &l : lines_)
            n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

VXUsbDevice cameraRecord(const std::string &uvcPath)
{
    // vid 0x328F, pid 0x0100 and SN1 match the camera added to the fake sysfs tree; only uvcPath
    // varies between records.
    VXUsbDevice device(0x328F, 0x0100, "SN1", {}, "Cam");
    device.uvcPath = uvcPath;
    return device;
}

class UsbUvcCtrlLinuxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.addCamera("1-2", 0x328F, 0x0100, "SN1", "Cam", {"video0", "video1"}, kTerminal);
        v4l2.addTypicalCamera(kNode);
        // Roll exists only as a raw unit control on the camera terminal, which the roll test
        // relies on.
        v4l2.setUnitControl(kNode, kTerminal, UVC_CT_ROLL_ABSOLUTE_CONTROL, {-3, 3, 1, 0, 2, 0});
        // hr starts non-zero so the assertion proves createOne wrote success.
        std::int32_t hr = 1;
        auto made = UsbUvcCtrl::createOne(cameraRecord(kNode), &hr);
        ASSERT_EQ(hr, 0);
        // The cast gives access to Linux-only members such as cameraTerminalId and
        // setWhiteBalanceReapplyDelay.
        ctrl.reset(static_cast<UsbUvcCtrlLinux *>(made.release()));
    }
    void TearDown() override
    {
        ctrl.reset();
        // A white-balance re-apply thread may still hold the node.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (v4l2.openCount() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Every open of the fake node must be closed once the control and any re-apply are gone.
        EXPECT_EQ(v4l2.openCount(), 0);
    }

    UVCParameter get(UvcKind kind) { return (ctrl.get()->*ops(kind).first)(); }
    std::int32_t set(UvcKind kind, std::int32_t value, bool isAuto)
    {
        return (ctrl.get()->*ops(kind).second)(value, isAuto);
    }
    std::vector<Write> writesOf(std::uint32_t id) const
    {
        std::vector<Write> out;
        for (const auto &w : v4l2.writes()) {
            if (w.id == id)
                out.push_back(w);
        }
        return out;
    }

    SysfsTree tree;
    FakeV4l2Device v4l2;
    std::unique_ptr<UsbUvcCtrlLinux> ctrl;
};

struct MappingCase {
    const char *name;
    UvcKind kind;
    std::uint32_t id;
    UVCParameter expected; // as read from the typical camera
    std::int32_t written;  // a manual write...
    std::int32_t onDevice; // ...and what reaches the device
};

// Pan and tilt are degrees in the program and arc seconds on the device: -3 times 3600 is -10800,
// and 4 times 3600 is 14400. Brightness, gamma, power-line frequency, zoom, white balance and
// focus pass through unchanged.
const MappingCase kMappingCases[] = {
    {"Brightness", UvcKind::Brightness, V4L2_CID_BRIGHTNESS, param(0, 255, 100, 128, 1, 2), 77, 77},
    {"Gamma", UvcKind::Gamma, V4L2_CID_GAMMA, param(100, 300, 100, 100, 1, 2), 220, 220},
    {"PowerLineMenu", UvcKind::PowerLineFrequency, V4L2_CID_POWER_LINE_FREQUENCY, param(0, 2, 1, 1, 1, 2), 2, 2},
    {"ZoomAsIs", UvcKind::Zoom, V4L2_CID_ZOOM_ABSOLUTE, param(100, 500, 100, 100, 1, 2), 300, 300},
    {"PanInDegrees", UvcKind::Pan, V4L2_CID_PAN_ABSOLUTE, param(-10, 10, 2, 0, 1, 2), -3, -10800},
    {"TiltInDegrees", UvcKind::Tilt, V4L2_CID_TILT_ABSOLUTE, param(-10, 10, -1, 0, 1, 2), 4, 14400},
    // 3..2047 x 100 us: log2 seconds -12..-2; 313 is 1/32 s; 1/256 s is 39.
    {"ExposureInLog2Seconds", UvcKind::Exposure, V4L2_CID_EXPOSURE_ABSOLUTE, param(-12, -2, -5, -5, 1, 2), -8, 39},
    {"ExposureBackToTheStoredPreset", UvcKind::Exposure, V4L2_CID_EXPOSURE_ABSOLUTE, param(-12, -2, -5, -5, 1, 2),
     -5, 313},
    {"WhiteBalanceInAuto", UvcKind::WhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE,
     param(2000, 6500, 4000, 4000, 1, 1), 5000, 5000},
    {"FocusWithAutofocusOff", UvcKind::Focus, V4L2_CID_FOCUS_ABSOLUTE, param(0, 250, 50, 0, 5, 2), 120, 120},
};

void PrintTo(const MappingCase &c, std::ostream *os)
{
    *os << c.name;
}

class UsbUvcCtrlLinuxMapping : public UsbUvcCtrlLinuxTest, public ::testing::WithParamInterface<MappingCase>
{
};

} // namespace

TEST_P(UsbUvcCtrlLinuxMapping, ReadsAndWritesInTheProgramsUnits)
{
    const MappingCase &c = GetParam();
    EXPECT_EQ(text(get(c.kind)), text(c.expected));
    // A zero re-apply delay keeps the white-balance case from waiting on its second write.
    ctrl->setWhiteBalanceReapplyDelay(0ms);
    EXPECT_EQ(set(c.kind, c.written, false), 0);
    const auto writes = writesOf(c.id);
    ASSERT_FALSE(writes.empty());
    // Only the first write of the id is checked, since white balance writes the temperature again
    // later.
    EXPECT_EQ(writes.front().value, c.onDevice);
    EXPECT_EQ(get(c.kind).flags, kUvcFlagManual) << "a manual write leaves the control in manual mode";
}

// The case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Table, UsbUvcCtrlLinuxMapping, ::testing::ValuesIn(kMappingCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(UsbUvcUnits, ConversionsAtTheirEdges)
{
    // 10000 units of 100 us is one second, whose log2 is 0.
    EXPECT_EQ(vx::usb::exposureFromV4l2(10000), 0);
    EXPECT_EQ(vx::usb::exposureFromV4l2(0), vx::usb::exposureFromV4l2(1)) << "no log of zero";
    EXPECT_EQ(vx::usb::exposureToV4l2(-20), 1) << "never below the smallest unit";
    // 2 to the 40 seconds overflows the unit count and is clamped to INT32_MAX.
    EXPECT_EQ(vx::usb::exposureToV4l2(40), INT32_MAX);
    // Multiplying by 3600 would overflow, so the result saturates.
    EXPECT_EQ(vx::usb::degreesToArcSeconds(INT32_MAX), INT32_MAX);
    // -5400 arc seconds is -1.5 degrees.
    EXPECT_EQ(vx::usb::degreesFromArcSeconds(-5400), -2) << "half a degree rounds away from zero";
}

TEST_F(UsbUvcCtrlLinuxTest, AutomaticModesUseTheCamerasAutoControls)
{
    // Exposure: the camera offers manual and aperture priority.
    EXPECT_EQ(set(UvcKind::Exposure, 0, true), 0);
    EXPECT_EQ(v4l2.control(kNode, V4L2_CID_EXPOSURE_AUTO).value, V4L2_EXPOSURE_APERTURE_PRIORITY);
    EXPECT_TRUE(writesOf(V4L2_CID_EXPOSURE_ABSOLUTE).empty()) << "automatic mode writes no value";
    EXPECT_EQ(get(UvcKind::Exposure).flags, kUvcFlagAuto);
    v4l2.clearWrites();
    EXPECT_EQ(set(UvcKind::Exposure, -6, false), 0);
    // A manual value first switches exposure auto to manual, then writes -6: 1/64 s is 156.25
    // units of 100 us, rounded to 156.
    EXPECT_EQ(v4l2.writes(), (std::vector<Write>{{kNode, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL},
                                                 {kNode, V4L2_CID_EXPOSURE_ABSOLUTE, 156}}));

    // A camera that offers full automatic exposure only.
    auto exposureAuto = v4l2.control(kNode, V4L2_CID_EXPOSURE_AUTO);
    exposureAuto.menu = {V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL};
    v4l2.setControl(kNode, V4L2_CID_EXPOSURE_AUTO, exposureAuto);
    // With full automatic and manual as the only choices, automatic mode picks full automatic.
    EXPECT_EQ(set(UvcKind::Exposure, 0, true), 0);
    EXPECT_EQ(v4l2.control(kNode, V4L2_CID_EXPOSURE_AUTO).value, V4L2_EXPOSURE_AUTO);
    EXPECT_EQ(get(UvcKind::Exposure).flags, kUvcFlagAuto);

    // Manual exposure only: automatic is refused.
    exposureAuto.menu = {V4L2_EXPOSURE_MANUAL};
    exposureAuto.value = V4L2_EXPOSURE_MANUAL;
    v4l2.setControl(kNode, V4L2_CID_EXPOSURE_AUTO, exposureAuto);
    v4l2.clearWrites();
    // Brightness has no automatic companion at all, so it is refused the same way; neither call
    // writes anything.
    EXPECT_EQ(set(UvcKind::Exposure, 0, true), vx::usb::kHrInvalidArg);
    EXPECT_EQ(set(UvcKind::Brightness, 0, true), vx::usb::kHrInvalidArg);
    EXPECT_TRUE(v4l2.writes().empty());

    // Boolean companions: autofocus on, then a manual focus switches it off.
    EXPECT_EQ(set(UvcKind::Focus, 0, true), 0);
    EXPECT_EQ(v4l2.control(kNode, V4L2_CID_FOCUS_AUTO).value, 1);
    EXPECT_EQ(get(UvcKind::Focus).flags, kUvcFlagAuto);
    // A manual focus switches autofocus off as well as writing the value.
    EXPECT_EQ(set(UvcKind::Focus, 100, false), 0);
    EXPECT_EQ(v4l2.control(kNode, V4L2_CID_FOCUS_AUTO).value, 0);
    EXPECT_EQ(v4l2.control(kNode, V4L2_CID_FOCUS_ABSOLUTE).value, 100);
}

TEST_F(UsbUvcCtrlLinuxTest, MissingAndFailingControls)
{
    // A value that cannot be read keeps the offered modes in flags.
    auto temperature = v4l2.control(kNode, V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    temperature.getErrno = EIO;
    temperature.setErrno = EIO;
    v4l2.setControl(kNode, V4L2_CID_WHITE_BALANCE_TEMPERATURE, temperature);
    // The value reads as 0, while min, max, default, step and both mode flags still come from the
    // control's description.
    EXPECT_EQ(text(get(UvcKind::WhiteBalance)), text(param(2000, 6500, 0, 4000, 1, kUvcFlagAuto | kUvcFlagManual)));
    ctrl->setWhiteBalanceReapplyDelay(0ms);
    EXPECT_EQ(set(UvcKind::WhiteBalance, 3000, false), vx::usb::hresultFromErrno(EIO));

    // Controls the camera lacks, and colour enable, which V4L2 lacks.
    v4l2.removeControl(kNode, V4L2_CID_BRIGHTNESS);
    for (UvcKind kind : {UvcKind::Brightness, UvcKind::Hue, UvcKind::Iris, UvcKind::ColorEnable}) {
        // Each missing control reads as all zeros and refuses writes with kHrPropIdUnsupported.
        EXPECT_EQ(text(get(kind)), text(UVCParameter{})) << static_cast<int>(kind);
        EXPECT_EQ(set(kind, 1, false), vx::usb::kHrPropIdUnsupported) << static_cast<int>(kind);
    }
    EXPECT_TRUE(writesOf(V4L2_CID_BRIGHTNESS).empty());
}

TEST_F(UsbUvcCtrlLinuxTest, RollRefusedByTheDriverIsReportedUnsupported)
{
    // The camera has roll on its camera terminal, but the UVC driver answers
    // only for extension units.
    EXPECT_EQ(ctrl->cameraTerminalId(), kTerminal);
    UsbLines lines;
    // Two rounds show the refusal is remembered: the warning is printed once, not on every call.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(text(get(UvcKind::Roll)), text(UVCParameter{}));
        EXPECT_EQ(set(UvcKind::Roll, 1, false), vx::usb::kHrPropIdUnsupported);
        EXPECT_EQ(set(UvcKind::Roll, 1, true), vx::usb::kHrPropIdUnsupported);
    }
    EXPECT_TRUE(v4l2.writes().empty());
    EXPECT_EQ(lines.count("2 [UvcCtrl] roll is not reachable through the UVC driver"), 1);
    // The raw control still holds the 2 given in SetUp, so no path wrote it.
    EXPECT_EQ(v4l2.unitControl(kNode, kTerminal, UVC_CT_ROLL_ABSOLUTE_CONTROL).cur, 2);

    // Another camera learns it for itself; a set may be the first to find out.
    auto again = UsbUvcCtrl::createOne(cameraRecord(kNode));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->setRoll(3, false), vx::usb::kHrPropIdUnsupported);
    EXPECT_EQ(lines.count("roll is not reachable"), 2);

    // A camera whose descriptors name no camera terminal.
    tree.addCamera("1-3", 0x328F, 0x0101, "SN2", "Other", {"video2"});
    tree.setDescriptors("1-3", {});
    v4l2.addTypicalCamera("/dev/video2");
    auto other = UsbUvcCtrl::createOne(cameraRecord("/dev/video2"));
    ASSERT_TRUE(other);
    EXPECT_EQ(text(other->getRoll()), text(UVCParameter{}));
    EXPECT_EQ(other->setRoll(1, false), vx::usb::kHrPropIdUnsupported);
}

TEST_F(UsbUvcCtrlLinuxTest, ResetSetsAutoWhereOfferedAndDefaultsElsewhere)
{
    ctrl->setWhiteBalanceReapplyDelay(0ms);
    set(UvcKind::Brightness, 10, false);
    set(UvcKind::WhiteBalance, 5000, false);
    set(UvcKind::Focus, 100, false);
    set(UvcKind::Pan, 5, false);
    set(UvcKind::PowerLineFrequency, 2, false);
    // The white-balance re-apply comes later, so the test waits for all writes before clearing
    // them.
    ASSERT_TRUE(v4l2.waitForWrites(7, 5s)); // incl. the white-balance re-apply
    v4l2.clearWrites();

    // Controls with an automatic companion are switched to automatic and get no value, and the
    // others get their default. Power-line frequency is left as it was.
    EXPECT_EQ(ctrl->resetAllToDefault(), 0);
    EXPECT_EQ(v4l2.control(kNode, V4L2_CID_BRIGHTNESS).value, 128);
    EXPECT_EQ(v4l2.control(kNode, V4L2_CID_PAN_ABSOLUTE).value, 0);
    EXPECT_EQ(v4l2.control(kNode, V4L2_CID_AUTO_WHITE_BALANCE).value, 1);
    EXPECT_EQ(v4l2.control(kNode, V4L2_CID_FOCUS_AUTO).value, 1);
    EXPECT_EQ(v4l2.control(kNode, V4L2_CID_EXPOSURE_AUTO).value, V4L2_EXPOSURE_APERTURE_PRIORITY);
    EXPECT_EQ(v4l2.control(kNode, V4L2_CID_POWER_LINE_FREQUENCY).value, 2) << "power-line frequency stays";
    EXPECT_TRUE(writesOf(V4L2_CID_POWER_LINE_FREQUENCY).empty());
    EXPECT_TRUE(writesOf(V4L2_CID_WHITE_BALANCE_TEMPERATURE).empty()) << "automatic controls get no value";
}

TEST_F(UsbUvcCtrlLinuxTest, ManualWhiteBalanceIsWrittenTwice)
{
    ctrl->setWhiteBalanceReapplyDelay(0ms);
    EXPECT_EQ(set(UvcKind::WhiteBalance, 5000, false), 0);
    // The third write is the re-apply after the zero delay, so the test waits for it.
    ASSERT_TRUE(v4l2.waitForWrites(3, 5s));
    EXPECT_EQ(v4l2.writes(), (std::vector<Write>{{kNode, V4L2_CID_AUTO_WHITE_BALANCE, 0},
                                                 {kNode, V4L2_CID_WHITE_BALANCE_TEMPERATURE, 5000},
                                                 {kNode, V4L2_CID_WHITE_BALANCE_TEMPERATURE, 5000}}));
    v4l2.clearWrites();
    EXPECT_EQ(set(UvcKind::WhiteBalance, 0, true), 0);
    EXPECT_EQ(v4l2.writes(), (std::vector<Write>{{kNode, V4L2_CID_AUTO_WHITE_BALANCE, 1}}));
}

TEST(UsbUvcCtrlLinuxNoNode, ReadsZerosAndRefusesWrites)
{
    // Constructed directly with a null handle, without going through createOne.
    UsbUvcCtrlLinux ctrl(nullptr, kNode);
    for (const auto &[getter, setter] : kOps) {
        EXPECT_EQ(text((ctrl.*getter)()), text(UVCParameter{}));
        EXPECT_EQ((ctrl.*setter)(1, false), vx::usb::kHrHandle);
    }
    EXPECT_EQ(ctrl.resetAllToDefault(), vx::usb::kHrHandle);
    EXPECT_EQ(ctrl.symbolicLink(), "");
}

TEST(UsbUvcCtrlDescriptors, CameraTerminalIdFromRawDescriptors)
{
    const auto full = SysfsTree::cameraDescriptors(0, 7);
    // Interface 0 finds terminal 7, and so does -1.
    EXPECT_EQ(vx::usb::findCameraTerminalId(full, 0), 7);
    EXPECT_EQ(vx::usb::findCameraTerminalId(full, -1), 7);
    EXPECT_EQ(vx::usb::findCameraTerminalId(full, 1), 0) << "interface 1 is the streaming interface";
    EXPECT_EQ(vx::usb::findCameraTerminalId({}, -1), 0);

    // The terminal is the descriptor that starts with 18, 0x24, 0x02.
    std::size_t terminal = 0;
    // Finds the terminal's offset by its length 18, class-specific interface type 0x24 and input
    // terminal subtype 0x02, so the checks below can damage bytes around it.
    for (std::size_t i = 0; i + 2 < full.size(); ++i) {
        if (full[i] == 18 && full[i + 1] == 0x24 && full[i + 2] == 0x02) {
            terminal = i;
            break;
        }
    }
    ASSERT_GT(terminal, 0u);
    // Keeps only 10 of the terminal's 18 bytes.
    const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<long>(terminal) + 10);
    EXPECT_EQ(vx::usb::findCameraTerminalId(cut, -1), 0) << "a terminal running past the end";
    auto zeroLength = full;
    // A zero length byte in an earlier descriptor makes the terminal unreachable.
    zeroLength[terminal - 27] = 0; // the extension unit before it
    EXPECT_EQ(vx::usb::findCameraTerminalId(zeroLength, -1), 0);
    auto composite = full;
    composite[terminal + 4] = 0x01;
    // Bytes 4 and 5 hold the little-endian terminal type, here 0x0401 instead of a camera's.
    composite[terminal + 5] = 0x04; // a composite connector, not a camera
    EXPECT_EQ(vx::usb::findCameraTerminalId(composite, -1), 0);
}

TEST(UsbUvcCtrlCreate, FailuresNameTheirStage)
{
    tavro::test::FakeClock clock;
    SysfsTree tree;
    FakeV4l2Device v4l2;
    UsbLines lines;
    tree.addCamera("1-2", 0x328F, 0x0100, "SN1", "Cam", {"video0", "video1"});
    v4l2.addTypicalCamera(kNode);
    v4l2.addNode("/dev/video1", /*capture=*/false);

    std::int32_t hr = 0;
    EXPECT_FALSE(UsbUvcCtrl::createOne(cameraRecord(""), &hr));
    EXPECT_EQ(hr, vx::usb::kHrInvalidArg);
    // The line names the stage and the device, with vid 0x328F and pid 0x0100 printed in decimal
    // as 12943 and 256.
    EXPECT_EQ(lines.count("3 [UvcCtrl] create failed | stage=uvcPath.empty （设备枚举时没拿到 uvc 路径） | "
                          "vid=12943 pid=256 sn=SN1"),
              1);

    EXPECT_FALSE(UsbUvcCtrl::createOne(cameraRecord("/dev/video1"), &hr));
    EXPECT_EQ(hr, vx::usb::kHrInvalidArg);
    EXPECT_EQ(lines.count("stage=VIDIOC_QUERYCAP"), 1);
    // A node that opens but fails VIDIOC_QUERYCAP is closed again before createOne returns.
    EXPECT_EQ(v4l2.openCount(), 0);
    EXPECT_EQ(lines.count("[CamDiag]"), 0) << "an opened node is not an access problem";

    // The system blocks the node: the self-check runs, at most once a minute.
    v4l2.setOpenErrno(kNode, EACCES);
    // The clock reaches 0, 30000 and 61000 ms in total. The self-check runs at 0, is skipped at 30
    // s and runs again at 61 s, giving two runs for three failures.
    for (qint64 step : {0, 30000, 31000}) {
        clock.advance(step);
        EXPECT_FALSE(UsbUvcCtrl::createOne(cameraRecord(kNode), &hr));
        EXPECT_EQ(hr, vx::usb::hresultFromErrno(EACCES));
    }
    EXPECT_EQ(lines.count("[UvcCtrl] create failed | stage=open hr=0x8007000D errno=13 path=/dev/video0"), 3);
    EXPECT_EQ(lines.count("[CamDiag] ==== MF 环境自检开始，触发原因: open 0x8007000D ===="), 2);
    EXPECT_EQ(getCamDiagVerdict(), 1);

    v4l2.setOpenErrno(kNode, 0);
    // hr is set non-zero so success must overwrite it.
    hr = 1;
    auto made = UsbUvcCtrl::createOne(cameraRecord(kNode), &hr);
    ASSERT_TRUE(made);
    EXPECT_EQ(hr, 0);
    EXPECT_EQ(static_cast<UsbUvcCtrlLinux *>(made.get())->symbolicLink(), kNode);
    // createOne may be called without the result pointer.
    EXPECT_TRUE(UsbUvcCtrl::createOne(cameraRecord(kNode))) << "the result code is optional";
}
