/*
 * Sends every V4L2 node call through a replaceable Io seam. io() returns the installed
 * replacement, or else a system implementation that lives for the whole process. Node keeps the
 * seam that was current when it was built, so a later setIo does not redirect its close or ioctl.
 */
#include "frameworks/qt/device/usb_device/platform/V4l2Io.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vx::v4l2 {
namespace {

class SystemIo final : public Io
{
public:
    int open(const char *path, int flags) override { return ::open(path, flags); }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void *arg) override { return ::ioctl(fd, request, arg); }
};

SystemIo &systemIo()
{
    // Never destroyed: a detached white-balance re-apply may still write
    // through it while the program exits.
    static SystemIo *instance = new SystemIo;
    return *instance;
}

std::atomic<Io *> g_io{nullptr};

} // namespace

long Io::write(int fd, const void *data, unsigned long size)
{
    return ::write(fd, data, size);
}

Io &io()
{
    Io *installed = g_io.load();
    return installed ? *installed : systemIo();
}

void setIo(Io *replacement)
{
    g_io.store(replacement);
}

Node::~Node()
{
    if (fd_ >= 0)
        io_->close(fd_);
}

int Node::ioctl(unsigned long request, void *arg) const
{
    int result = 0;
    do {
        // The call is repeated while it fails with EINTR. Any other failure returns -1 with errno
        // left for the caller.
        result = io_->ioctl(fd_, request, arg);
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace vx::v4l2
