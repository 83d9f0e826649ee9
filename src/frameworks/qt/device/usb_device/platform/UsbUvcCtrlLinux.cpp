/*
 * Implements the Linux UVC control object over an open V4L2 video node. Every public get or set
 * names a UvcKind and passes through get/set into readControl/writeControl. Those send roll to raw
 * UVC terminal queries and every other kind through the kMappings table to V4L2 control ioctls,
 * converting units both ways. The camera terminal id that roll needs is found once, at
 * construction, by walking the USB descriptors sysfs shows for the node's device. The only state
 * shared between calls is the atomic flag marking roll unreachable, and the Node, which a detached
 * white-balance thread may also hold. createOne opens and checks the node before an object exists.
 */
#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrlLinux.h"

#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"
#include "frameworks/qt/device/usb_device/platform/UsbSysfs.h"
#include "frameworks/qt/device/usb_device/platform/V4l2Io.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>

using vx::usb::V4l2ControlMapping;
using vx::v4l2::Node;

namespace {

using Unit = V4l2ControlMapping::Unit;

// Each row pairs a UvcKind with its V4L2 control, the control that switches its automatic mode (0
// for none) and the unit conversion; colour enable and roll have no row, so v4l2MappingOf returns
// null for them.
constexpr std::array<V4l2ControlMapping, 16> kMappings = {{
    {UvcKind::Brightness, V4L2_CID_BRIGHTNESS, 0, Unit::Same},
    {UvcKind::Contrast, V4L2_CID_CONTRAST, 0, Unit::Same},
    {UvcKind::Hue, V4L2_CID_HUE, V4L2_CID_HUE_AUTO, Unit::Same},
    {UvcKind::Saturation, V4L2_CID_SATURATION, 0, Unit::Same},
    {UvcKind::Sharpness, V4L2_CID_SHARPNESS, 0, Unit::Same},
    {UvcKind::Gamma, V4L2_CID_GAMMA, 0, Unit::Same},
    {UvcKind::WhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, Unit::Same},
    {UvcKind::BacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION, 0, Unit::Same},
    {UvcKind::Gain, V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, Unit::Same},
    {UvcKind::PowerLineFrequency, V4L2_CID_POWER_LINE_FREQUENCY, 0, Unit::Same},
    {UvcKind::Pan, V4L2_CID_PAN_ABSOLUTE, 0, Unit::Degrees},
    {UvcKind::Tilt, V4L2_CID_TILT_ABSOLUTE, 0, Unit::Degrees},
    {UvcKind::Zoom, V4L2_CID_ZOOM_ABSOLUTE, 0, Unit::Same},
    {UvcKind::Exposure, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, Unit::Log2Seconds},
    {UvcKind::Iris, V4L2_CID_IRIS_ABSOLUTE, 0, Unit::Same},
    {UvcKind::Focus, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO, Unit::Same},
}};

// Exposure modes that leave the exposure time to the camera, most wanted
// first: UVC cameras usually offer aperture priority, fewer full auto.
constexpr std::array<std::int32_t, 2> kAutoExposureItems = {V4L2_EXPOSURE_APERTURE_PRIORITY,
                                                            V4L2_EXPOSURE_AUTO};

// Rounds a double to the nearest int32 and saturates at either end: 3e10 gives INT32_MAX, and
// 312.5 gives 313 because lround rounds halves away from zero.
std::int32_t clampToInt32(double value)
{
    if (value >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<std::int32_t>(std::lround(value));
}

// Turns a V4L2 reading into the program's unit: exposure in 100 us units becomes log2 seconds, and
// pan or tilt arc-seconds become degrees.
std::int32_t toProgram(const V4l2ControlMapping &m, std::int64_t value)
{
    switch (m.unit) {
    case Unit::Log2Seconds:
        return vx::usb::exposureFromV4l2(value);
    case Unit::Degrees:
        return vx::usb::degreesFromArcSeconds(value);
    case Unit::Same:
        break;
    }
    // The int64 is clamped before narrowing, so a reading beyond int32 saturates instead of
    // wrapping.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// The inverse of toProgram, for values written to the camera: 10 degrees of pan is sent as 36000
// arc-seconds, and Same passes the value through unchanged.
std::int32_t toDevice(const V4l2ControlMapping &m, std::int32_t value)
{
    switch (m.unit) {
    case Unit::Log2Seconds:
        return vx::usb::exposureToV4l2(value);
    case Unit::Degrees:
        return vx::usb::degreesToArcSeconds(value);
    case Unit::Same:
        break;
    }
    return value;
}

// Converts a range step; zero or negative steps pass through untouched. An exposure step is always
// 1 because a log2 value moves in whole powers of two. A degree step never drops below 1: 100
// arc-seconds is 0.03 degrees, rounds to 0 and is raised to 1.
std::int32_t stepToProgram(const V4l2ControlMapping &m, std::int32_t step)
{
    if (step <= 0)
        return step;
    switch (m.unit) {
    case Unit::Log2Seconds:
        return 1;
    case Unit::Degrees:
        return std::max<std::int32_t>(1, clampToInt32(step / 3600.0));
    case Unit::Same:
        break;
    }
    return step;
}

// Fills `out` with the control's range and default; a control the driver marks disabled counts as
// absent, just like one the query rejects.
bool queryControl(const Node &node, std::uint32_t id, v4l2_queryctrl &out)
{
    std::memset(&out, 0, sizeof(out));
    out.id = id;
    return node.ioctl(VIDIOC_QUERYCTRL, &out) == 0 && !(out.flags & V4L2_CTRL_FLAG_DISABLED);
}

std::optional<std::int32_t> readValue(const Node &node, std::uint32_t id)
{
    v4l2_control control{};
    control.id = id;
    // A failed VIDIOC_G_CTRL gives nullopt, which callers treat as no current value rather than as
    // zero.
    if (node.ioctl(VIDIOC_G_CTRL, &control) < 0)
        return std::nullopt;
    return control.value;
}

std::int32_t writeValue(const Node &node, std::uint32_t id, std::int32_t value)
{
    v4l2_control control{};
    control.id = id;
    control.value = value;
    // errno is read straight after the ioctl, before anything else can overwrite it, and becomes a
    // 0x8007xxxx code.
    if (node.ioctl(VIDIOC_S_CTRL, &control) < 0)
        return vx::usb::hresultFromErrno(errno);
    return vx::usb::kHrOk;
}

// The value that switches the control's automatic mode on; nullopt when the
// camera offers none.
std::optional<std::int32_t> autoOnValue(const Node &node, const V4l2ControlMapping &m)
{
    if (!m.autoId)
        return std::nullopt;
    v4l2_queryctrl query;
    if (!queryControl(node, m.autoId, query))
        return std::nullopt;
    // Every automatic companion except exposure's is a boolean, so 1 switches it on.
    if (m.autoId != V4L2_CID_EXPOSURE_AUTO)
        return 1;
    // Exposure's companion is a menu. An item inside minimum..maximum may still be missing from
    // that menu, so VIDIOC_QUERYMENU confirms it before it is returned; aperture priority wins
    // when both items exist.
    for (std::int32_t item : kAutoExposureItems) {
        if (item < query.minimum || item > query.maximum)
            continue;
        v4l2_querymenu menu{};
        menu.id = m.autoId;
        menu.index = static_cast<std::uint32_t>(item);
        if (node.ioctl(VIDIOC_QUERYMENU, &menu) == 0)
            return item;
    }
    return std::nullopt;
}

std::int32_t autoOffValue(const V4l2ControlMapping &m)
{
    // Exposure leaves automatic mode by choosing the manual menu item; boolean companions leave it
    // by writing 0.
    return m.autoId == V4L2_CID_EXPOSURE_AUTO ? V4L2_EXPOSURE_MANUAL : 0;
}

bool isAutoOn(const V4l2ControlMapping &m, std::int32_t value)
{
    // Only full auto and aperture priority count as automatic exposure; any other menu value
    // counts as manual. A boolean companion is on for any nonzero value.
    if (m.autoId == V4L2_CID_EXPOSURE_AUTO)
        return value == V4L2_EXPOSURE_AUTO || value == V4L2_EXPOSURE_APERTURE_PRIORITY;
    return value != 0;
}

// Reads a mapped control. `capabilities` receives the modes the control
// offers (kUvcFlagManual, plus kUvcFlagAuto when it has an automatic mode).
UVCParameter readMapped(const Node &node, const V4l2ControlMapping &m, std::int32_t &capabilities)
{
    UVCParameter param;
    v4l2_queryctrl query;
    // When the main control is absent the parameter stays all zeros and `capabilities` keeps the
    // value the caller set.
    if (!queryControl(node, m.id, query))
        return param;
    param.min = toProgram(m, query.minimum);
    param.max = toProgram(m, query.maximum);
    param.def = toProgram(m, query.default_value);
    param.step = stepToProgram(m, query.step);
    const bool hasAuto = autoOnValue(node, m).has_value();
    capabilities = kUvcFlagManual | (hasAuto ? kUvcFlagAuto : 0);
    // Like a range read without a value read: the offered modes.
    param.flags = capabilities;
    // Once a value is read, flags switch from the offered modes to the current mode: manual, or
    // auto when the companion reads as on. An unreadable companion leaves the flag at manual.
    if (const auto value = readValue(node, m.id)) {
        param.val = toProgram(m, *value);
        param.flags = kUvcFlagManual;
        if (hasAuto) {
            const auto mode = readValue(node, m.autoId);
            if (mode && isAutoOn(m, *mode))
                param.flags = kUvcFlagAuto;
        }
    }
    return param;
}

std::int32_t writeMapped(const Node &node, const V4l2ControlMapping &m, std::int32_t value, bool isAuto)
{
    v4l2_queryctrl query;
    // Without the main control the set is refused, even when only the automatic mode is asked for.
    if (!queryControl(node, m.id, query))
        return vx::usb::kHrPropIdUnsupported;
    // In automatic mode only the companion is written and `value` is ignored; a control without an
    // automatic mode gives kHrInvalidArg.
    if (isAuto) {
        const auto on = autoOnValue(node, m);
        if (!on)
            return vx::usb::kHrInvalidArg;
        return writeValue(node, m.autoId, *on);
    }
    // The value is taken only in manual mode.
    if (m.autoId) {
        // The result of switching auto off is not checked; the caller sees only the result of the
        // value write that follows.
        const auto mode = readValue(node, m.autoId);
        if (mode && isAutoOn(m, *mode))
            writeValue(node, m.autoId, autoOffValue(m));
    }
    return writeValue(node, m.id, toDevice(m, value));
}

// Roll has no V4L2 control; it is asked of the camera terminal directly.
// Linux's UVC driver answers such queries for extension units only and gives
// ENOENT for any other unit: the first ENOENT makes roll unsupported for the
// camera, logged once.
struct RollAccess {
    // Unit id of the camera terminal; 0 means it was never found, and roll is then not attempted.
    std::uint8_t unit = 0;
    // Points at the owning object's flag, so every RollAccess built for the same camera shares it.
    std::atomic<bool> *unreachable = nullptr;
    // The node path, used only in the log line.
    const std::string *path = nullptr;

    // The unit is tested first, so a default RollAccess, whose pointers are null, never
    // dereferences them.
    bool usable() const { return unit != 0 && !unreachable->load(); }
    // 0, or the errno of the refused query.
    int query(const Node &node, std::uint8_t request, std::int16_t &value) const
    {
        // The 16-bit value travels little-endian in both directions: -2 goes out as 0xFE then
        // 0xFF. For GET requests the camera's answer overwrites these bytes.
        std::uint8_t data[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                static_cast<std::uint8_t>((static_cast<std::uint16_t>(value) >> 8) & 0xFF)};
        uvc_xu_control_query xu{};
        xu.unit = unit;
        xu.selector = UVC_CT_ROLL_ABSOLUTE_CONTROL;
        xu.query = request;
        xu.size = sizeof(data);
        xu.data = data;
        if (node.ioctl(UVCIOC_CTRL_QUERY, &xu) < 0) {
            const int error = errno;
            // exchange returns the previous flag, so among threads racing on the same camera only
            // the first ENOENT logs; the flag stays set for the object's lifetime.
            if (error == ENOENT && !unreachable->exchange(true)) {
                usbPrint(2, "[UvcCtrl] roll is not reachable through the UVC driver (unit " + std::to_string(unit) +
                                " of " + *path + " is no extension unit); reported unsupported");
            }
            return error;
        }
        // Reassembles the little-endian answer as a signed value, so 0xFF 0xFF reads back as -1.
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[0] | (data[1] << 8)));
        return 0;
    }
};

UVCParameter readRoll(const Node &node, const RollAccess &roll, std::int32_t &capabilities)
{
    UVCParameter param;
    if (!roll.usable())
        return param;
    std::int16_t min = 0, max = 0, res = 0, def = 0;
    // Range, step and default count only when all four queries succeed; && stops at the first
    // refusal, so an ENOENT costs a single ioctl.
    if (roll.query(node, UVC_GET_MIN, min) == 0 && roll.query(node, UVC_GET_MAX, max) == 0 &&
        roll.query(node, UVC_GET_RES, res) == 0 && roll.query(node, UVC_GET_DEF, def) == 0) {
        param.min = min;
        param.max = max;
        param.step = res;
        param.def = def;
        param.flags = kUvcFlagManual;
        capabilities = kUvcFlagManual;
    }
    std::int16_t current = 0;
    // usable is asked again because an ENOENT during the range queries has just set the flag. When
    // a range query failed for another reason, the current value can still be read, leaving min
    // and max at zero.
    if (roll.usable() && roll.query(node, UVC_GET_CUR, current) == 0) {
        param.val = current;
        param.flags = kUvcFlagManual;
    }
    return param;
}

std::int32_t writeRoll(const Node &node, const RollAccess &roll, std::int32_t value, bool isAuto)
{
    if (!roll.usable())
        return vx::usb::kHrPropIdUnsupported;
    // Roll has no automatic mode, so an auto request gives kHrInvalidArg.
    if (isAuto)
        return vx::usb::kHrInvalidArg;
    // Values outside int16 saturate: 40000 is sent as 32767.
    auto wire = static_cast<std::int16_t>(std::clamp<std::int32_t>(value, INT16_MIN, INT16_MAX));
    const int error = roll.query(node, UVC_SET_CUR, wire);
    // This ENOENT has also marked roll unreachable, so later gets and sets stop before any ioctl.
    if (error == ENOENT)
        return vx::usb::kHrPropIdUnsupported;
    return error ? vx::usb::hresultFromErrno(error) : vx::usb::kHrOk;
}

UVCParameter readControl(const Node *node, const RollAccess &roll, UvcKind kind, std::int32_t &capabilities)
{
    // Cleared first so that every early return reports no modes.
    capabilities = 0;
    if (!node)
        return {};
    if (kind == UvcKind::Roll)
        return readRoll(*node, roll, capabilities);
    // A kind without a mapping, such as colour enable, reads as all zeros.
    const V4l2ControlMapping *m = vx::usb::v4l2MappingOf(kind);
    return m ? readMapped(*node, *m, capabilities) : UVCParameter{};
}

std::int32_t writeControl(const Node *node, const RollAccess &roll, UvcKind kind, std::int32_t value, bool isAuto)
{
    // Without a node a set fails with kHrHandle before the kind is looked at.
    if (!node)
        return vx::usb::kHrHandle;
    if (kind == UvcKind::Roll)
        return writeRoll(*node, roll, value, isAuto);
    const V4l2ControlMapping *m = vx::usb::v4l2MappingOf(kind);
    return m ? writeMapped(*node, *m, value, isAuto) : vx::usb::kHrPropIdUnsupported;
}

// Logs at level 3 which createOne step failed, with the device identity appended.
void logCreateFailure(const std::string &stage, const std::string &detail, const std::string &deviceText)
{
    usbPrint(3, "[UvcCtrl] create failed | stage=" + stage + " " + detail + " | " + deviceText);
}

} // namespace

namespace vx::usb {

const V4l2ControlMapping *v4l2MappingOf(UvcKind kind)
{
    // Linear search of the static table; the returned pointer stays valid for the life of the
    // program.
    for (const auto &m : kMappings) {
        if (m.kind == kind)
            return &m;
    }
    return nullptr;
}

// Example: 313 units is 0.0313 s, whose log2 is about -4.998, rounded to -5.
std::int32_t exposureFromV4l2(std::int64_t hundredMicroseconds)
{
    // log2 of 0 has no value; the shortest time the unit can express stands in.
    const auto units = std::max<std::int64_t>(hundredMicroseconds, 1);
    return clampToInt32(std::log2(static_cast<double>(units) / 10000.0));
}

std::int32_t exposureToV4l2(std::int32_t log2Seconds)
{
    // The exponent is clamped to -64..64 so ldexp stays finite: -5 gives 10000 / 32 = 312.5,
    // rounded to 313. A result below one unit is raised to 1, so a very short time is never sent
    // as 0.
    const double units = std::ldexp(10000.0, std::clamp(log2Seconds, -64, 64));
    return std::max<std::int32_t>(1, clampToInt32(units));
}

std::int32_t degreesFromArcSeconds(std::int64_t arcSeconds)
{
    // Rounds to the nearest degree: 5400 arc-seconds, 1.5 degrees, becomes 2.
    return clampToInt32(static_cast<double>(arcSeconds) / 3600.0);
}

std::int32_t degreesToArcSeconds(std::int32_t degrees)
{
    // Multiplied in 64 bits and then clamped, so 1000000 degrees saturates at INT32_MAX instead of
    // overflowing.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(degrees) * 3600, INT32_MIN, INT32_MAX));
}

std::uint8_t findCameraTerminalId(const std::vector<std::uint8_t> &descriptors, int controlInterface)
{
    constexpr std::uint8_t kInterfaceType = 0x04;
    constexpr std::uint8_t kClassSpecificInterface = 0x24;
    constexpr std::uint8_t kVideoClass = 0x0E;
    constexpr std::uint8_t kVideoControlSubclass = 0x01;

    // Class-specific descriptors belong to the most recent standard interface descriptor, so this
    // flag is recomputed at each interface descriptor.
    bool inControlInterface = false;
    std::size_t offset = 0;
    while (offset + 2 <= descriptors.size()) {
        const std::size_t length = descriptors[offset];
        // A zero length would never advance; a descriptor running past the
        // end is cut off. Either ends the walk.
        if (length < 2 || offset + length > descriptors.size())
            break;
        const std::uint8_t *d = descriptors.data() + offset;
        const std::uint8_t type = d[1];
        // Bytes 5 and 6 of an interface descriptor hold its class and subclass, and byte 2 its
        // number; a negative controlInterface accepts any video-control interface.
        if (type == kInterfaceType && length >= 9) {
            inControlInterface = d[5] == kVideoClass && d[6] == kVideoControlSubclass &&
                                 (controlInterface < 0 || d[2] == controlInterface);
        } else if (inControlInterface && type == kClassSpecificInterface && length >= 8 &&
                   d[2] == UVC_VC_INPUT_TERMINAL) {
            // Byte 2 is the subtype, byte 3 the terminal id and bytes 4-5 the little-endian
            // terminal type; input terminals of any other type are passed over.
            const unsigned terminalType = d[4] | (d[5] << 8);
            if (terminalType == UVC_ITT_CAMERA)
                return d[3];
        }
        // Advances by each descriptor's own length, so device, configuration and endpoint
        // descriptors are skipped alike.
        offset += length;
    }
    return 0;
}

std::uint8_t cameraTerminalIdOfNode(const std::string &nodePath)
{
    // "/dev/video0" becomes "video0", whose sysfs device link resolves to the USB interface
    // folder, e.g. "1-2:1.0".
    const std::string node = sysfs::baseName(nodePath);
    if (node.empty())
        return 0;
    const std::string interfaceDir = sysfs::resolve(sysfs::under("class/video4linux/" + node + "/device"));
    // When the device link is not a USB interface, there are no USB descriptors to search.
    if (interfaceDir.empty() || !sysfs::isUsbInterfaceName(sysfs::baseName(interfaceDir)))
        return 0;
    int interfaceNumber = -1;
    // bInterfaceNumber is written in hex, so "0a" is interface 10; when it cannot be parsed the
    // number stays -1 and any video-control interface is accepted.
    if (const auto number = sysfs::readAttribute(interfaceDir + "/bInterfaceNumber")) {
        char *end = nullptr;
        const long parsed = std::strtol(number->c_str(), &end, 16);
        if (end && *end == '\0' && !number->empty() && parsed >= 0 && parsed <= 0xFF)
            interfaceNumber = static_cast<int>(parsed);
    }
    // Device descriptor and configuration descriptors; configurations are
    // at most 64 KiB each.
    const auto descriptors = sysfs::readBinary(sysfs::parentOf(interfaceDir) + "/descriptors", 256 * 1024);
    // The descriptors file sits in the USB device folder, the interface folder's parent; an empty
    // read gives the walk nothing to scan, so 0 comes back.
    return findCameraTerminalId(descriptors, interfaceNumber);
}

} // namespace vx::usb

UsbUvcCtrlLinux::UsbUvcCtrlLinux(std::shared_ptr<Node> node, std::string path)
    : node_(std::move(node))
{
    // Path and terminal id are kept only when a node is given; without one symbolicLink() is empty
    // and roll is never attempted. The terminal id is looked up here once, not per call.
    if (node_) {
        symbolicLink_ = std::move(path);
        cameraTerminalId_ = vx::usb::cameraTerminalIdOfNode(symbolicLink_);
    }
}

UsbUvcCtrlLinux::~UsbUvcCtrlLinux() = default;

UVCParameter UsbUvcCtrlLinux::get(UvcKind kind) const
{
    std::int32_t capabilities = 0;
    // A fresh RollAccess is built on each call around the shared flag; rollUnreachable_ is mutable
    // so that this const read can still set it.
    return readControl(node_.get(), RollAccess{cameraTerminalId_, &rollUnreachable_, &symbolicLink_}, kind, capabilities);
}

std::int32_t UsbUvcCtrlLinux::set(UvcKind kind, std::int32_t value, bool isAuto)
{
    // Builds the same RollAccess as get, so a roll refusal seen by either is remembered by both.
    return writeControl(node_.get(), RollAccess{cameraTerminalId_, &rollUnreachable_, &symbolicLink_}, kind, value, isAuto);
}

std::int32_t UsbUvcCtrlLinux::setWhiteBalance(std::int32_t value, bool isAuto)
{
    const std::int32_t result = set(UvcKind::WhiteBalance, value, isAuto);
    if (!isAuto && node_) {
        // Some cameras drop a manual white balance that arrives right after
        // leaving automatic mode; write it once more a moment later. The
        // thread holds the node, so it may outlive this object.
        std::thread([node = node_, value, delay = whiteBalanceDelay_] {
            setCurrentThreadName("[USB][WB reapply]");
            // The delay was copied when the thread was created, so a later
            // setWhiteBalanceReapplyDelay does not change a thread that is already waiting.
            std::this_thread::sleep_for(delay);
            // A RollAccess without unit or flag is enough for a mapped control; the result is
            // dropped, and this write happens even when the first set failed.
            writeControl(node.get(), RollAccess{}, UvcKind::WhiteBalance, value, false);
        }).detach();
    }
    return result;
}

std::int32_t UsbUvcCtrlLinux::resetAllToDefault()
{
    // Without a node no control is touched.
    if (!node_)
        return vx::usb::kHrHandle;
    // Walks every kind from 1 to kUvcKindCount, skipping power line frequency, which keeps its
    // current setting.
    for (int k = 1; k <= kUvcKindCount; ++k) {
        const auto kind = static_cast<UvcKind>(k);
        if (kind == UvcKind::PowerLineFrequency)
            continue;
        std::int32_t capabilities = 0;
        // The read supplies the default and the offered modes; a control the camera lacks reads as
        // zeros, and its set below fails without effect on the result.
        const UVCParameter param = readControl(node_.get(), RollAccess{cameraTerminalId_, &rollUnreachable_, &symbolicLink_}, kind, capabilities);
        // Automatic only where the camera offers it; a manual-only control
        // gets its default value.
        (this->*vx::usb::kUvcSetters[k])(param.def, (capabilities & kUvcFlagAuto) != 0);
    }
    // Setters go through kUvcSetters, that is the virtual setters, so a manual-only white balance
    // also starts its delayed second write. Where auto is offered, isAuto is true and param.def
    // itself is never written. Per-control failures are ignored, so kHrOk comes back whenever a
    // node exists.
    return vx::usb::kHrOk;
}

UVCParameter UsbUvcCtrlLinux::getBrightness()
{
    // Each get/set pair from here on only names its UvcKind; all behaviour lives in get, set and
    // the helpers above.
    return get(UvcKind::Brightness);
}

std::int32_t UsbUvcCtrlLinux::setBrightness(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Brightness, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getContrast()
{
    return get(UvcKind::Contrast);
}

std::int32_t UsbUvcCtrlLinux::setContrast(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Contrast, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getHue()
{
    return get(UvcKind::Hue);
}

std::int32_t UsbUvcCtrlLinux::setHue(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Hue, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getSaturation()
{
    return get(UvcKind::Saturation);
}

std::int32_t UsbUvcCtrlLinux::setSaturation(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Saturation, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getSharpness()
{
    return get(UvcKind::Sharpness);
}

std::int32_t UsbUvcCtrlLinux::setSharpness(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Sharpness, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getGamma()
{
    return get(UvcKind::Gamma);
}

std::int32_t UsbUvcCtrlLinux::setGamma(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Gamma, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getColorEnable()
{
    return get(UvcKind::ColorEnable);
}

std::int32_t UsbUvcCtrlLinux::setColorEnable(std::int32_t value, bool isAuto)
{
    return set(UvcKind::ColorEnable, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getWhiteBalance()
{
    return get(UvcKind::WhiteBalance);
}

UVCParameter UsbUvcCtrlLinux::getBacklightCompensation()
{
    return get(UvcKind::BacklightCompensation);
}

std::int32_t UsbUvcCtrlLinux::setBacklightCompensation(std::int32_t value, bool isAuto)
{
    return set(UvcKind::BacklightCompensation, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getGain()
{
    return get(UvcKind::Gain);
}

std::int32_t UsbUvcCtrlLinux::setGain(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Gain, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getPowerLineFrequency()
{
    return get(UvcKind::PowerLineFrequency);
}

std::int32_t UsbUvcCtrlLinux::setPowerLineFrequency(std::int32_t value, bool isAuto)
{
    return set(UvcKind::PowerLineFrequency, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getPan()
{
    return get(UvcKind::Pan);
}

std::int32_t UsbUvcCtrlLinux::setPan(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Pan, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getTilt()
{
    return get(UvcKind::Tilt);
}

std::int32_t UsbUvcCtrlLinux::setTilt(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Tilt, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getRoll()
{
    return get(UvcKind::Roll);
}

std::int32_t UsbUvcCtrlLinux::setRoll(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Roll, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getZoom()
{
    return get(UvcKind::Zoom);
}

std::int32_t UsbUvcCtrlLinux::setZoom(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Zoom, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getExposure()
{
    return get(UvcKind::Exposure);
}

std::int32_t UsbUvcCtrlLinux::setExposure(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Exposure, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getIris()
{
    return get(UvcKind::Iris);
}

std::int32_t UsbUvcCtrlLinux::setIris(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Iris, value, isAuto);
}

UVCParameter UsbUvcCtrlLinux::getFocus()
{
    return get(UvcKind::Focus);
}

std::int32_t UsbUvcCtrlLinux::setFocus(std::int32_t value, bool isAuto)
{
    return set(UvcKind::Focus, value, isAuto);
}

std::unique_ptr<UsbUvcCtrl> UsbUvcCtrl::createOne(const VXUsbDevice &device, std::int32_t *hr)
{
    // Device identity appended to every failure log line.
    const std::string deviceText = "vid=" + std::to_string(device.vendorId) +
                                   " pid=" + std::to_string(device.productId) + " sn=" + device.serialNumber;
    auto report = [hr](std::int32_t code) {
        if (hr)
            *hr = code;
    };
    // kHrFail is the default answer; every return below replaces it with its own code first.
    report(vx::usb::kHrFail);

    const std::string path = device.uvcPath;
    if (path.empty()) {
        report(vx::usb::kHrInvalidArg);
        logCreateFailure("uvcPath.empty", "（设备枚举时没拿到 uvc 路径）", deviceText);
        return nullptr;
    }

    // O_CLOEXEC keeps the descriptor out of any process this one starts.
    const int fd = vx::v4l2::io().open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved at once, before building the log strings can change it.
        const int error = errno;
        const std::int32_t code = vx::usb::hresultFromErrno(error);
        report(code);
        logCreateFailure("open", "hr=" + formatHResult(static_cast<std::uint32_t>(code)) +
                                     " errno=" + std::to_string(error) + " path=" + path,
                         deviceText);
        runCamDiagThrottled("open " + formatHResult(static_cast<std::uint32_t>(code)));
        return nullptr;
    }
    // The node is shared so that the white-balance thread can keep it alive beyond the control
    // object.
    auto node = std::make_shared<Node>(fd);

    v4l2_capability capability{};
    if (node->ioctl(VIDIOC_QUERYCAP, &capability) < 0) {
        const std::int32_t code = vx::usb::hresultFromErrno(errno);
        report(code);
        logCreateFailure("VIDIOC_QUERYCAP", "hr=" + formatHResult(static_cast<std::uint32_t>(code)) + " path=" + path,
                         deviceText);
        return nullptr;
    }
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone rather than the
    // whole device, so it is preferred.
    const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                                : capability.capabilities;
    // A node with neither single- nor multi-planar capture, such as a metadata-only node, is
    // refused with kHrInvalidArg.
    if (!(caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE))) {
        report(vx::usb::kHrInvalidArg);
        logCreateFailure("VIDIOC_QUERYCAP", "hr=" + formatHResult(static_cast<std::uint32_t>(vx::usb::kHrInvalidArg)) +
                                                " not a video capture node path=" + path,
                         deviceText);
        return nullptr;
    }

    // Success is reported only after every check has passed.
    report(vx::usb::kHrOk);
    return std::make_unique<UsbUvcCtrlLinux>(std::move(node), path);
}
