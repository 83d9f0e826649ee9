/*
 * Feeds device events through a pipe: the registered factory gives each source its own duplicate
 * of the read end, send writes one tab-separated line per event, and a PipeSource returns at most
 * one parsed line per receive.
 */
#include "PipeDeviceEvents.h"

#include <cerrno>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace tavro::test {
namespace {

// One event a line, its four fields separated by tabs.
class PipeSource final : public UsbDeviceEventSource
{
public:
    explicit PipeSource(int fd) : fd_(fd) {}
    ~PipeSource() override { ::close(fd_); }

    int fd() const override { return fd_; }

    std::optional<UsbDeviceEvent> receive() override
    {
        char buffer[512];
        // The read end is nonblocking, so the loop stops when the pipe is empty or closed instead
        // of waiting.
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        // Only one event is returned per call; later lines stay in pending_ for the next calls,
        // and a partial line waits for its newline.
        const auto end = pending_.find('\n');
        if (end == std::string::npos)
            return std::nullopt;
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        UsbDeviceEvent event;
        std::string *fields[] = {&event.action, &event.subsystem, &event.devtype, &event.sysname};
        std::size_t start = 0;
        // Fields fill in order: with fewer tabs the remaining fields stay empty, and any text
        // after a fourth tab is dropped.
        for (std::string *field : fields) {
            const auto tab = line.find('\t', start);
            *field = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        return event;
    }

private:
    int fd_;
    std::string pending_;
};

} // namespace

PipeDeviceEvents::PipeDeviceEvents()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("no pipe for the device events");
    readFd_ = fds[0];
    writeFd_ = fds[1];
    setUsbDeviceEventSourceFactory([this](int &error) -> std::unique_ptr<UsbDeviceEventSource> {
        // A nonzero value set through setOpenError fails every open with that errno.
        if (const int fail = openError_.load()) {
            error = fail;
            return nullptr;
        }
        // Each source gets its own duplicate because it closes its fd on destruction, while
        // readFd_ must stay open for later opens.
        const int fd = ::fcntl(readFd_, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            return nullptr;
        }
        ++opened_;
        return std::make_unique<PipeSource>(fd);
    });
}

PipeDeviceEvents::~PipeDeviceEvents()
{
    // The factory captures this, so it is removed before the descriptors are closed.
    setUsbDeviceEventSourceFactory({});
    ::close(writeFd_);
    ::close(readFd_);
}

void PipeDeviceEvents::send(const UsbDeviceEvent &event)
{
    const std::string line =
        event.action + '\t' + event.subsystem + '\t' + event.devtype + '\t' + event.sysname + '\n';
    // A short write throws rather than leaving a partial line in the pipe unreported.
    if (::write(writeFd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("device event not written");
}

} // namespace tavro::test
