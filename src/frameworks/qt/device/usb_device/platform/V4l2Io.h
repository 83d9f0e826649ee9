#pragma once

// Every open, close and ioctl of a V4L2 video node goes through this seam,
// so that a simulated device can stand in for the kernel. The calls behave
// like their system namesakes: -1 and errno on failure.

namespace vx::v4l2 {

class Io
{
public:
    virtual ~Io() = default;
    virtual int open(const char *path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void *arg) = 0;
    // Writes to an output node (a v4l2loopback device); the system's write
    // unless a replacement records it.
    virtual long write(int fd, const void *data, unsigned long size);
};

// The installed seam; the system's calls unless replaced.
Io &io();
// nullptr restores the system's calls. The object must outlive every node
// opened through it.
void setIo(Io *replacement);

// An open node, closed when the last reference goes, through the seam that
// opened it.
class Node
{
public:
    explicit Node(int fd) : fd_(fd), io_(&io()) {}
    ~Node();
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    int fd() const { return fd_; }
    // Retries on EINTR.
    int ioctl(unsigned long request, void *arg) const;

private:
    int fd_;
    Io *io_;
};

} // namespace vx::v4l2
