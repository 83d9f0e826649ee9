#pragma once

#include "frameworks/qt/device/usb_device/platform/V4l2Io.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavro::test {

// Simulated V4L2 video nodes behind the ioctl seam, installed while the
// object lives. Nodes have controls with ranges, menus, automatic companions
// and UVC unit controls reached through UVCIOC_CTRL_QUERY; as in Linux's UVC
// driver, that query reaches extension units only and answers ENOENT for any
// other unit. Any call can be made to fail with an errno. Writes are recorded
// in order.
class FakeV4l2Device : public vx::v4l2::Io
{
public:
    struct Control {
        std::int32_t min = 0;
        std::int32_t max = 0;
        std::int32_t step = 1;
        std::int32_t def = 0;
        std::int32_t value = 0;
        std::uint32_t type = 1; // V4L2_CTRL_TYPE_INTEGER
        std::uint32_t flags = 0;
        std::set<std::int32_t> menu; // offered items of a menu control
        int getErrno = 0;
        int setErrno = 0;
    };
    struct UnitControl {
        std::int16_t min = 0;
        std::int16_t max = 0;
        std::int16_t res = 1;
        std::int16_t def = 0;
        std::int16_t cur = 0;
        int error = 0;
    };
    // A discrete frame size with its discrete frame intervals (numerator,
    // denominator), as a UVC camera lists them.
    struct FrameSize {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;
    };
    struct Format {
        std::uint32_t pixelFormat = 0; // V4L2 fourcc
        std::vector<FrameSize> sizes;
    };
    // A control write: id for VIDIOC_S_CTRL, or unit and selector for a UVC
    // unit control (id 0).
    struct Write {
        std::string path;
        std::uint32_t id = 0;
        std::int32_t value = 0;
        std::uint8_t unit = 0;
        std::uint8_t selector = 0;
        bool operator==(const Write &) const = default;
    };

    // The format a loopback node was given (VIDIOC_S_FMT on its output).
    struct OutputFormat {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t pixelFormat = 0;
        std::uint32_t sizeImage = 0;
        std::uint32_t bytesPerLine = 0;
    };

    FakeV4l2Device();
    ~FakeV4l2Device() override;
    FakeV4l2Device(const FakeV4l2Device &) = delete;
    FakeV4l2Device &operator=(const FakeV4l2Device &) = delete;

    // A node that opens; `capture` false makes it a metadata-only node.
    void addNode(const std::string &path, bool capture = true);
    // The node's open fails with `error` (0: opens again).
    void setOpenErrno(const std::string &path, int error);
    // The device behind the node is unplugged (true) or back: as the kernel
    // has it, opens and every ioctl or write on a handle still open fail
    // with ENODEV meanwhile.
    void setGone(const std::string &path, bool gone);
    // A v4l2loopback node: driver "v4l2 loopback", a video output whose
    // format can be set and to which whole frames are written.
    void addLoopbackNode(const std::string &path);
    // VIDIOC_S_FMT, or writes, on the node fail with `error` (0: succeed).
    void setFormatErrno(const std::string &path, int error);
    void setWriteErrno(const std::string &path, int error);
    // Formats set on the node, in order, and the newest frames written to it
    // (at most kKeptFrames: a program writing its canvas for many seconds
    // would otherwise fill the memory); how many were written in all.
    static constexpr std::size_t kKeptFrames = 16;
    std::vector<OutputFormat> outputFormats(const std::string &path) const;
    std::vector<std::vector<std::uint8_t>> frames(const std::string &path) const;
    std::size_t framesWritten(const std::string &path) const;
    // The newest frame; empty for none.
    std::vector<std::uint8_t> lastFrame(const std::string &path) const;
    // Until `count` frames were written in all.
    bool waitForFrames(const std::string &path, std::size_t count, std::chrono::milliseconds timeout) const;
    void setControl(const std::string &path, std::uint32_t id, const Control &control);
    void removeControl(const std::string &path, std::uint32_t id);
    // A control of unit `unit`; UVCIOC_CTRL_QUERY reaches it once the unit is
    // declared an extension unit.
    void setUnitControl(const std::string &path, std::uint8_t unit, std::uint8_t selector, const UnitControl &control);
    void addExtensionUnit(const std::string &path, std::uint8_t unit);
    // The controls of a typical webcam: integer controls, power-line menu,
    // automatic white balance, exposure (menu manual and aperture priority),
    // focus with autofocus, pan and tilt in arc-seconds.
    void addTypicalCamera(const std::string &path);
    // The capture formats the node lists, in order (VIDIOC_ENUM_FMT,
    // VIDIOC_ENUM_FRAMESIZES, VIDIOC_ENUM_FRAMEINTERVALS).
    void setFormats(const std::string &path, std::vector<Format> formats);

    Control control(const std::string &path, std::uint32_t id) const;
    UnitControl unitControl(const std::string &path, std::uint8_t unit, std::uint8_t selector) const;
    std::vector<Write> writes() const;
    void clearWrites();
    // Waits until at least `count` writes were recorded.
    bool waitForWrites(std::size_t count, std::chrono::milliseconds timeout) const;
    int openCount() const;

    int open(const char *path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *arg) override;
    long write(int fd, const void *data, unsigned long size) override;

private:
    struct Node {
        bool capture = true;
        int openErrno = 0;
        bool gone = false;
        std::map<std::uint32_t, Control> controls;
        std::map<std::pair<std::uint8_t, std::uint8_t>, UnitControl> units;
        std::set<std::uint8_t> extensionUnits;
        std::vector<Format> formats;
        bool loopback = false;
        int formatErrno = 0;
        int writeErrno = 0;
        std::vector<OutputFormat> outputFormats;
        std::vector<std::vector<std::uint8_t>> frames;
        std::size_t framesWritten = 0;
    };

    int handle(const std::string &path, Node &node, unsigned long request, void *arg);

    mutable std::mutex mutex_;
    mutable std::condition_variable written_;
    std::map<std::string, Node> nodes_;
    std::map<int, std::string> open_;
    std::vector<Write> writes_;
    int nextFd_ = 1000;
};

} // namespace tavro::test
