/*
 * Simulates V4L2 device nodes behind the v4l2 I/O seam, installed while the object lives. nodes_
 * maps a path to its settings: controls, UVC extension unit controls, capture formats, loopback
 * output state and injected errors. open hands out descriptors mapped to paths; ioctl checks the
 * descriptor and passes the request to handle, which answers a subset of the V4L2 and uvcvideo
 * requests. Control writes and loopback frames are recorded and signal written_, so a test can
 * block in waitForWrites or waitForFrames while another thread drives the device. One mutex guards
 * all of it.
 */
#include "FakeV4l2Device.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>

namespace tavro::test {

FakeV4l2Device::FakeV4l2Device()
{
    vx::v4l2::setIo(this);
}

FakeV4l2Device::~FakeV4l2Device()
{
    vx::v4l2::setIo(nullptr);
}

void FakeV4l2Device::addNode(const std::string &path, bool capture)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // nodes_[path] creates the node when missing, so every setter here also makes its path
    // openable.
    nodes_[path].capture = capture;
}

void FakeV4l2Device::setOpenErrno(const std::string &path, int error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_[path].openErrno = error;
}

void FakeV4l2Device::setGone(const std::string &path, bool gone)
{
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_[path].gone = gone;
}

void FakeV4l2Device::addLoopbackNode(const std::string &path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Marks an existing or new node as a loopback output; its capture flag is left as it was.
    nodes_[path].loopback = true;
}

void FakeV4l2Device::setFormatErrno(const std::string &path, int error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_[path].formatErrno = error;
}

void FakeV4l2Device::setWriteErrno(const std::string &path, int error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_[path].writeErrno = error;
}

std::vector<FakeV4l2Device::OutputFormat> FakeV4l2Device::outputFormats(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto node = nodes_.find(path);
    // Returns a copy taken under the lock; an unknown path gives an empty list.
    return node == nodes_.end() ? std::vector<OutputFormat>{} : node->second.outputFormats;
}

std::vector<std::vector<std::uint8_t>> FakeV4l2Device::frames(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto node = nodes_.find(path);
    return node == nodes_.end() ? std::vector<std::vector<std::uint8_t>>{} : node->second.frames;
}

std::size_t FakeV4l2Device::framesWritten(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto node = nodes_.find(path);
    // Counts every frame ever written, including those dropped from the kept ones.
    return node == nodes_.end() ? 0 : node->second.framesWritten;
}

std::vector<std::uint8_t> FakeV4l2Device::lastFrame(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto node = nodes_.find(path);
    // Empty when the path is unknown or nothing was written.
    return node == nodes_.end() || node->second.frames.empty() ? std::vector<std::uint8_t>{}
                                                               : node->second.frames.back();
}

bool FakeV4l2Device::waitForFrames(const std::string &path, std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // written_ is also signalled by control writes; the predicate rechecks this path's count after
    // every wake, and false means the timeout passed first.
    return written_.wait_for(lock, timeout, [&] {
        const auto node = nodes_.find(path);
        return node != nodes_.end() && node->second.framesWritten >= count;
    });
}

long FakeV4l2Device::write(int fd, const void *data, unsigned long size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An unknown descriptor leaves node at the end, so the checks below can tell the cases apart.
    const auto open = open_.find(fd);
    const auto node = open == open_.end() ? nodes_.end() : nodes_.find(open->second);
    // A gone node fails with ENODEV before any other check.
    if (node != nodes_.end() && node->second.gone) {
        errno = ENODEV;
        return -1;
    }
    // An unknown descriptor gives EBADF; an open one on a node that is not loopback gives EINVAL.
    if (node == nodes_.end() || !node->second.loopback) {
        errno = open == open_.end() ? EBADF : EINVAL;
        return -1;
    }
    // An injected write error keeps the frame out and the counter unchanged.
    if (node->second.writeErrno) {
        errno = node->second.writeErrno;
        return -1;
    }
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    std::vector<std::vector<std::uint8_t>> &frames = node->second.frames;
    // Only the last kKeptFrames frames are kept; once full, each write drops the oldest, while
    // framesWritten goes on counting.
    if (frames.size() == kKeptFrames)
        frames.erase(frames.begin());
    frames.emplace_back(bytes, bytes + size);
    ++node->second.framesWritten;
    written_.notify_all();
    // The whole buffer is always taken; there are no short writes.
    return static_cast<long>(size);
}

void FakeV4l2Device::setControl(const std::string &path, std::uint32_t id, const Control &control)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces the whole control, current value included.
    nodes_[path].controls[id] = control;
}

void FakeV4l2Device::removeControl(const std::string &path, std::uint32_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_[path].controls.erase(id);
}

void FakeV4l2Device::setUnitControl(const std::string &path, std::uint8_t unit, std::uint8_t selector,
                                    const UnitControl &control)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Keyed by (unit, selector); UVCIOC_CTRL_QUERY reaches it only after addExtensionUnit declared
    // the unit.
    nodes_[path].units[{unit, selector}] = control;
}

void FakeV4l2Device::addExtensionUnit(const std::string &path, std::uint8_t unit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_[path].extensionUnits.insert(unit);
}

// Builds one node with a camera's usual controls through setControl, so each control goes through
// the same lock and node creation.
void FakeV4l2Device::addTypicalCamera(const std::string &path)
{
    addNode(path);
    auto integer = [](std::int32_t min, std::int32_t max, std::int32_t step, std::int32_t def, std::int32_t value) {
        Control c;
        c.min = min;
        c.max = max;
        c.step = step;
        c.def = def;
        c.value = value;
        return c;
    };
    // A boolean control has 1 as its maximum, and its minimum is left as Control's default.
    auto boolean = [](std::int32_t def, std::int32_t value) {
        Control c;
        c.type = V4L2_CTRL_TYPE_BOOLEAN;
        c.max = 1;
        c.def = def;
        c.value = value;
        return c;
    };
    auto menu = [](std::int32_t min, std::int32_t max, std::set<std::int32_t> items, std::int32_t def,
                   std::int32_t value) {
        Control c;
        c.type = V4L2_CTRL_TYPE_MENU;
        c.min = min;
        c.max = max;
        c.menu = std::move(items);
        c.def = def;
        c.value = value;
        return c;
    };
    // Several current values differ from their defaults (brightness 100 against 128, exposure 313
    // against 250, pan 7200 against 0), so current and default can be told apart.
    setControl(path, V4L2_CID_BRIGHTNESS, integer(0, 255, 1, 128, 100));
    setControl(path, V4L2_CID_CONTRAST, integer(0, 255, 1, 128, 128));
    setControl(path, V4L2_CID_SATURATION, integer(0, 255, 1, 128, 128));
    setControl(path, V4L2_CID_SHARPNESS, integer(0, 255, 1, 128, 128));
    setControl(path, V4L2_CID_GAMMA, integer(100, 300, 1, 100, 100));
    setControl(path, V4L2_CID_WHITE_BALANCE_TEMPERATURE, integer(2000, 6500, 1, 4000, 4000));
    setControl(path, V4L2_CID_AUTO_WHITE_BALANCE, boolean(1, 1));
    setControl(path, V4L2_CID_BACKLIGHT_COMPENSATION, integer(0, 1, 1, 0, 0));
    setControl(path, V4L2_CID_GAIN, integer(0, 255, 1, 0, 0));
    setControl(path, V4L2_CID_POWER_LINE_FREQUENCY, menu(0, 2, {0, 1, 2}, 1, 1));
    setControl(path, V4L2_CID_PAN_ABSOLUTE, integer(-36000, 36000, 3600, 0, 7200));
    setControl(path, V4L2_CID_TILT_ABSOLUTE, integer(-36000, 36000, 3600, 0, -3600));
    setControl(path, V4L2_CID_ZOOM_ABSOLUTE, integer(100, 500, 1, 100, 100));
    setControl(path, V4L2_CID_EXPOSURE_ABSOLUTE, integer(3, 2047, 1, 250, 313));
    // Maximum 3 but only manual and aperture priority are items, so a menu query of the other
    // indices in range fails with EINVAL.
    setControl(path, V4L2_CID_EXPOSURE_AUTO,
               menu(0, 3, {V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_APERTURE_PRIORITY}, V4L2_EXPOSURE_APERTURE_PRIORITY,
                    V4L2_EXPOSURE_MANUAL));
    setControl(path, V4L2_CID_FOCUS_ABSOLUTE, integer(0, 250, 5, 0, 50));
    setControl(path, V4L2_CID_FOCUS_AUTO, boolean(1, 0));
}

void FakeV4l2Device::setFormats(const std::string &path, std::vector<Format> formats)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces all formats of the node.
    nodes_[path].formats = std::move(formats);
}

FakeV4l2Device::Control FakeV4l2Device::control(const std::string &path, std::uint32_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto node = nodes_.find(path);
    if (node == nodes_.end())
        return {};
    const auto c = node->second.controls.find(id);
    // An unknown path or control gives a default-constructed Control.
    return c == node->second.controls.end() ? Control{} : c->second;
}

FakeV4l2Device::UnitControl FakeV4l2Device::unitControl(const std::string &path, std::uint8_t unit,
                                                       std::uint8_t selector) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto node = nodes_.find(path);
    if (node == nodes_.end())
        return {};
    const auto c = node->second.units.find({unit, selector});
    return c == node->second.units.end() ? UnitControl{} : c->second;
}

std::vector<FakeV4l2Device::Write> FakeV4l2Device::writes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Writes of all paths, control and unit writes mixed, in the order made.
    return writes_;
}

void FakeV4l2Device::clearWrites()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Frames and frame counts are left alone.
    writes_.clear();
}

bool FakeV4l2Device::waitForWrites(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts writes over all paths, so the count includes writes to other nodes.
    return written_.wait_for(lock, timeout, [&] { return writes_.size() >= count; });
}

int FakeV4l2Device::openCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Descriptors opened and not yet closed.
    return static_cast<int>(open_.size());
}

int FakeV4l2Device::open(const char *path, int)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A null path is looked up as an empty one; an unknown path gives ENOENT.
    const auto node = nodes_.find(path ? path : "");
    if (node == nodes_.end()) {
        errno = ENOENT;
        return -1;
    }
    // Gone wins over an injected open error.
    if (node->second.gone || node->second.openErrno) {
        errno = node->second.gone ? ENODEV : node->second.openErrno;
        return -1;
    }
    // Descriptors only grow, so a closed one is never handed out again and a stale one stays
    // invalid.
    const int fd = nextFd_++;
    open_[fd] = node->first;
    return fd;
}

int FakeV4l2Device::close(int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Closing an unknown or already closed descriptor gives EBADF.
    if (!open_.erase(fd)) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

int FakeV4l2Device::ioctl(int fd, unsigned long request, void *arg)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto open = open_.find(fd);
    if (open == open_.end()) {
        errno = EBADF;
        return -1;
    }
    const auto node = nodes_.find(open->second);
    // A node marked gone after it was opened fails every further ioctl with ENODEV, as a camera
    // unplugged during use would.
    if (node == nodes_.end() || node->second.gone) {
        errno = ENODEV;
        return -1;
    }
    // handle runs with mutex_ still held, so it must not call the locking members.
    return handle(open->second, node->second, request, arg);
}

int FakeV4l2Device::handle(const std::string &path, Node &node, unsigned long request, void *arg)
{
    auto fail = [](int error) {
        errno = error;
        return -1;
    };
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto *cap = static_cast<v4l2_capability *>(arg);
        // Zeroed first; the driver name leaves its last byte for the terminator.
        std::memset(cap, 0, sizeof(*cap));
        std::strncpy(reinterpret_cast<char *>(cap->driver), node.loopback ? "v4l2 loopback" : "uvcvideo",
                     sizeof(cap->driver) - 1);
        // Loopback is video output with read/write and streaming; otherwise video capture, or
        // metadata capture when capture is false, each with streaming.
        cap->device_caps = node.loopback ? V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_READWRITE | V4L2_CAP_STREAMING
                                         : (node.capture ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_META_CAPTURE)
                | V4L2_CAP_STREAMING;
        // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in.
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto *query = static_cast<v4l2_queryctrl *>(arg);
        const auto c = node.controls.find(query->id);
        if (c == node.controls.end())
            return fail(EINVAL);
        // The id is saved across the memset, which clears the name and reserved fields.
        const std::uint32_t id = query->id;
        std::memset(query, 0, sizeof(*query));
        query->id = id;
        query->type = c->second.type;
        query->minimum = c->second.min;
        query->maximum = c->second.max;
        query->step = c->second.step;
        query->default_value = c->second.def;
        query->flags = c->second.flags;
        return 0;
    }
    case VIDIOC_QUERYMENU: {
        auto *menu = static_cast<v4l2_querymenu *>(arg);
        const auto c = node.controls.find(menu->id);
        // A menu index counts only when it is one of the control's items, not merely between
        // minimum and maximum; the name is generated as "item <index>".
        if (c == node.controls.end() || c->second.type != V4L2_CTRL_TYPE_MENU ||
            !c->second.menu.count(static_cast<std::int32_t>(menu->index)))
            return fail(EINVAL);
        std::snprintf(reinterpret_cast<char *>(menu->name), sizeof(menu->name), "item %u", menu->index);
        return 0;
    }
    case VIDIOC_G_CTRL: {
        auto *control = static_cast<v4l2_control *>(arg);
        const auto c = node.controls.find(control->id);
        if (c == node.controls.end())
            return fail(EINVAL);
        // An injected read error fails reads of this one control only.
        if (c->second.getErrno)
            return fail(c->second.getErrno);
        control->value = c->second.value;
        return 0;
    }
    case VIDIOC_S_CTRL: {
        auto *control = static_cast<v4l2_control *>(arg);
        const auto c = node.controls.find(control->id);
        if (c == node.controls.end())
            return fail(EINVAL);
        if (c->second.setErrno)
            return fail(c->second.setErrno);
        std::int32_t value = control->value;
        if (c->second.type == V4L2_CTRL_TYPE_MENU) {
            // A value that is not a menu item fails and stores nothing.
            if (!c->second.menu.count(value))
                return fail(EINVAL);
        } else {
            // As the UVC driver does: out-of-range values are clamped.
            value = std::clamp(value, c->second.min, c->second.max);
        }
        // Clamping only: 300 on brightness stores 255, and 5000 on pan, step 3600, stays 5000. The
        // stored value goes back to the caller and into writes_ with unit and selector 0.
        c->second.value = value;
        control->value = value;
        writes_.push_back({path, control->id, value, 0, 0});
        written_.notify_all();
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto *desc = static_cast<v4l2_fmtdesc *>(arg);
        // Only capture formats are listed; the index past the last fails with EINVAL, which ends
        // the caller's enumeration. MJPEG is flagged compressed.
        if (desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc->index >= node.formats.size())
            return fail(EINVAL);
        const std::uint32_t index = desc->index;
        std::memset(desc, 0, sizeof(*desc));
        desc->index = index;
        desc->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        desc->pixelformat = node.formats[index].pixelFormat;
        if (desc->pixelformat == V4L2_PIX_FMT_MJPEG)
            desc->flags = V4L2_FMT_FLAG_COMPRESSED;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto *size = static_cast<v4l2_frmsizeenum *>(arg);
        // The first format with the pixel format is used; sizes are discrete, and the index past
        // the last ends the list.
        const auto format = std::find_if(node.formats.begin(), node.formats.end(),
                                         [&](const Format &f) { return f.pixelFormat == size->pixel_format; });
        if (format == node.formats.end() || size->index >= format->sizes.size())
            return fail(EINVAL);
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete.width = format->sizes[size->index].width;
        size->discrete.height = format->sizes[size->index].height;
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto *interval = static_cast<v4l2_frmivalenum *>(arg);
        const auto format = std::find_if(node.formats.begin(), node.formats.end(),
                                         [&](const Format &f) { return f.pixelFormat == interval->pixel_format; });
        if (format == node.formats.end())
            return fail(EINVAL);
        // The size must match exactly; each interval is a numerator and denominator pair, as 1 and
        // 30 for 1/30 s.
        const auto size = std::find_if(format->sizes.begin(), format->sizes.end(), [&](const FrameSize &s) {
            return s.width == interval->width && s.height == interval->height;
        });
        if (size == format->sizes.end() || interval->index >= size->intervals.size())
            return fail(EINVAL);
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval->discrete.numerator = size->intervals[interval->index].first;
        interval->discrete.denominator = size->intervals[interval->index].second;
        return 0;
    }
    case UVCIOC_CTRL_QUERY: {
        auto *query = static_cast<uvc_xu_control_query *>(arg);
        // An undeclared unit, or a selector without a control, gives ENOENT; an injected error
        // comes next, before the size check.
        if (!node.extensionUnits.count(query->unit))
            return fail(ENOENT);
        const auto c = node.units.find({query->unit, query->selector});
        if (c == node.units.end())
            return fail(ENOENT);
        if (c->second.error)
            return fail(c->second.error);
        // Only two-byte controls are served.
        if (query->size != 2 || !query->data)
            return fail(EINVAL);
        // Writes little-endian: 300 gives 0x2C 0x01, -2 gives 0xFE 0xFF.
        auto put = [query](std::int16_t v) {
            query->data[0] = static_cast<std::uint8_t>(v & 0xFF);
            query->data[1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
            return 0;
        };
        switch (query->query) {
        case UVC_GET_MIN:
            return put(c->second.min);
        case UVC_GET_MAX:
            return put(c->second.max);
        case UVC_GET_RES:
            return put(c->second.res);
        case UVC_GET_DEF:
            return put(c->second.def);
        case UVC_GET_CUR:
            return put(c->second.cur);
        case UVC_SET_CUR: {
            // Reassembles the little-endian bytes into a signed value (0xFE 0xFF gives -2); the
            // write is recorded with id 0 and its unit and selector.
            const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(query->data[0] | (query->data[1] << 8)));
            c->second.cur = v;
            writes_.push_back({path, 0, v, query->unit, query->selector});
            written_.notify_all();
            return 0;
        }
        default:
            // Other query codes, such as length or info, fail with EINVAL.
            return fail(EINVAL);
        }
    }
    case VIDIOC_S_FMT: {
        auto *format = static_cast<v4l2_format *>(arg);
        // Only a loopback node's output format can be set; each request is recorded as given, with
        // nothing adjusted or written back.
        if (!node.loopback || format->type != V4L2_BUF_TYPE_VIDEO_OUTPUT)
            return fail(EINVAL);
        if (node.formatErrno)
            return fail(node.formatErrno);
        node.outputFormats.push_back({format->fmt.pix.width, format->fmt.pix.height, format->fmt.pix.pixelformat,
                                      format->fmt.pix.sizeimage, format->fmt.pix.bytesperline});
        return 0;
    }
    default:
        // Any other request gets ENOTTY, the errno for an unsupported ioctl.
        return fail(ENOTTY);
    }
}

} // namespace tavro::test
