/*
 * Writes canvas frames to the first v4l2 loopback output node. open walks the sysfs video nodes in
 * numeric order, keeps the first whose capabilities name the loopback driver with video output,
 * and sets a planar YUV 4:2:0 format at the canvas size. write picks one of three paths: a packed
 * frame of the node's size goes straight out; a same-size frame with padded rows is gathered row
 * by row into packed_; any other size is scaled into packed_ by a cached swscale context.
 * writePicture sends one whole picture per call, and mutex_ guards every member between the
 * controller's thread and the stream thread.
 */
#include "app/code/controller/media/VirtualVideoDevice.h"

#include "app/code/tool/utils/SysfsRoot.h"
#include "frameworks/qt/device/usb_device/platform/V4l2Io.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <QDebug>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/videodev2.h>

namespace {

// Compared with the capability's driver field, up to that field's fixed length.
constexpr char kLoopbackDriver[] = "v4l2 loopback";

// The video nodes in the order of their numbers.
QStringList videoNodes()
{
    QStringList nodes = QDir(QString::fromStdString(vx::sysfs::root() + "/class/video4linux"))
                            .entryList({QStringLiteral("video*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    std::sort(nodes.begin(), nodes.end(), [](const QString &a, const QString &b) {
        // mid(5) drops the five letters of "video", so video10 sorts after video2 by number rather
        // than after video1 as text would.
        return a.mid(5).toInt() < b.mid(5).toInt();
    });
    return nodes;
}

bool isLoopbackOutput(int fd)
{
    v4l2_capability caps = {};
    if (vx::v4l2::io().ioctl(fd, VIDIOC_QUERYCAP, &caps) < 0)
        return false;
    const char *driver = reinterpret_cast<const char *>(caps.driver);
    if (strncmp(driver, kLoopbackDriver, sizeof(caps.driver)) != 0)
        return false;
    // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node alone, while capabilities
    // covers the whole device; the node must accept output, meaning writes.
    const std::uint32_t offered = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    return (offered & V4L2_CAP_VIDEO_OUTPUT) != 0;
}

// The first loopback output node, opened, with its path; -1 when none.
int openLoopbackNode(std::string &path)
{
    for (const QString &node : videoNodes()) {
        const std::string candidate = "/dev/" + node.toStdString();
        // Non-blocking, so a write with no reader returns EAGAIN instead of stalling the stream
        // thread. A node that fails to open is skipped and the search goes on.
        const int fd = vx::v4l2::io().open(candidate.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (!isLoopbackOutput(fd)) {
            vx::v4l2::io().close(fd);
            continue;
        }
        path = candidate;
        return fd;
    }
    return -1;
}

std::size_t frameBytes(int width, int height)
{
    // One I420 picture: full luma plus two chroma planes of half width and half height, rounded
    // down. For 1280x720 this is 921600 + 2 * 230400 = 1382400 bytes.
    return std::size_t(width) * height + 2 * std::size_t(width / 2) * (height / 2);
}

// Whether the frame's rows and planes follow each other without a gap, as
// the node takes a picture.
bool isPacked(const AVFrame *frame, int width, int height)
{
    const std::size_t luma = std::size_t(width) * height;
    const std::size_t chroma = std::size_t(width / 2) * (height / 2);
    // The linesizes must equal the plane widths and each plane must start where the previous one
    // ends, so data[0] spans exactly frameBytes bytes.
    return frame->linesize[0] == width && frame->linesize[1] == width / 2 && frame->linesize[2] == width / 2
           && frame->data[1] == frame->data[0] + luma && frame->data[2] == frame->data[1] + chroma;
}

} // namespace

VirtualVideoDevice::~VirtualVideoDevice()
{
    close();
    sws_freeContext(scaler_);
}

bool VirtualVideoDevice::open(int width, int height)
{
    std::lock_guard lock(mutex_);
    // Any earlier node is closed first, so announcing a new canvas size reopens instead of keeping
    // a second descriptor; a non-positive size leaves the device closed.
    closeLocked();
    if (width <= 0 || height <= 0)
        return false;
    std::string path;
    const int fd = openLoopbackNode(path);
    if (fd < 0) {
        qInfo() << "[VirtualCamera] no v4l2 loopback device; Linux applications do not see the virtual camera";
        return false;
    }
    v4l2_format format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    format.fmt.pix.width = std::uint32_t(width);
    format.fmt.pix.height = std::uint32_t(height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // bytesperline is the luma stride and sizeimage the whole picture, the same byte count
    // writePicture writes.
    format.fmt.pix.bytesperline = std::uint32_t(width);
    format.fmt.pix.sizeimage = std::uint32_t(frameBytes(width, height));
    format.fmt.pix.colorspace = V4L2_COLORSPACE_REC709;
    if (vx::v4l2::io().ioctl(fd, VIDIOC_S_FMT, &format) < 0) {
        qWarning() << "[VirtualCamera] v4l2 loopback device" << QString::fromStdString(path) << "refused the format"
                   << width << "x" << height << "errno:" << errno;
        vx::v4l2::io().close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    width_ = width;
    height_ = height;
    // Matching the logged size to the announced one keeps write from logging a scaling notice for
    // frames that already fit.
    loggedWidth_ = width;
    loggedHeight_ = height;
    // Sized once per open, so write never allocates for gathering or scaling.
    packed_.resize(frameBytes(width, height));
    qInfo() << "[VirtualCamera] v4l2 loopback device" << QString::fromStdString(path) << "set to" << width << "x"
            << height << "I420";
    return true;
}

std::string VirtualVideoDevice::findLoopbackNode()
{
    std::string path;
    // The node is opened only to identify it and is closed at once; the path stays empty when none
    // is found.
    if (const int fd = openLoopbackNode(path); fd >= 0)
        vx::v4l2::io().close(fd);
    return path;
}

void VirtualVideoDevice::close()
{
    std::lock_guard lock(mutex_);
    closeLocked();
}

void VirtualVideoDevice::closeLocked()
{
    if (fd_ >= 0)
        vx::v4l2::io().close(fd_);
    fd_ = -1;
    path_.clear();
    // packed_ and scaler_ survive closing and are reused after the next open.
    width_ = height_ = 0;
}

bool VirtualVideoDevice::isOpen() const
{
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::string VirtualVideoDevice::path() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

void VirtualVideoDevice::write(const AVFrame *frame)
{
    std::lock_guard lock(mutex_);
    // Frames of another pixel format, without a size, or missing a plane are skipped without a
    // log.
    if (fd_ < 0 || !frame || frame->format != AV_PIX_FMT_YUV420P || frame->width <= 0 || frame->height <= 0
        || !frame->data[0] || !frame->data[1] || !frame->data[2])
        return;
    // One contiguous picture, rows back to back: a frame that lies that way
    // already is written as it is.
    if (frame->width == width_ && frame->height == height_ && isPacked(frame, width_, height_)) {
        loggedWidth_ = width_;
        loggedHeight_ = height_;
        writePicture(frame->data[0]);
        return;
    }
    unsigned char *planes[3] = {packed_.data(), packed_.data() + std::size_t(width_) * height_,
                                packed_.data() + std::size_t(width_) * height_
                                    + std::size_t(width_ / 2) * (height_ / 2)};
    // Destination strides equal the plane widths, so packed_ ends up in exactly the layout
    // isPacked accepts.
    const int columns[3] = {width_, width_ / 2, width_ / 2};
    if (frame->width == width_ && frame->height == height_) {
        loggedWidth_ = width_;
        loggedHeight_ = height_;
        const int rows[3] = {height_, height_ / 2, height_ / 2};
        for (int plane = 0; plane < 3; ++plane) {
            unsigned char *out = planes[plane];
            for (int row = 0; row < rows[plane]; ++row) {
                // Only the visible width of each row is copied. A 1280-wide luma plane with
                // linesize 1344, for instance, loses its 64 padding bytes per row.
                std::memcpy(out, frame->data[plane] + std::ptrdiff_t(row) * frame->linesize[plane],
                            std::size_t(columns[plane]));
                out += columns[plane];
            }
        }
    } else {
        // The notice is logged once per new source size, not per frame; frames that match reset
        // the logged size, so a later return to scaling logs again.
        if (frame->width != loggedWidth_ || frame->height != loggedHeight_) {
            loggedWidth_ = frame->width;
            loggedHeight_ = frame->height;
            qInfo() << "[VirtualCamera] canvas frames of" << frame->width << "x" << frame->height
                    << "are scaled to the v4l2 loopback device's" << width_ << "x" << height_;
        }
        // The context is reused while the sizes stay the same and rebuilt when they change; if
        // none can be made, the frame is dropped.
        scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height, AV_PIX_FMT_YUV420P, width_, height_,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler_)
            return;
        sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, planes, columns);
    }
    writePicture(packed_.data());
}

void VirtualVideoDevice::writePicture(const unsigned char *picture)
{
    const std::size_t size = frameBytes(width_, height_);
    // The whole picture goes out in one call; a short write counts as a failure.
    const long written = vx::v4l2::io().write(fd_, picture, size);
    if (written == long(size))
        return;
    // Nobody reads yet: the device keeps its last frame.
    if (written < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    qWarning() << "[VirtualCamera] writing to v4l2 loopback device" << QString::fromStdString(path_)
               << "failed, written:" << written << "errno:" << errno << "; device closed";
    // write already holds mutex_, hence closeLocked; later frames are skipped until open is called
    // again.
    closeLocked();
}
