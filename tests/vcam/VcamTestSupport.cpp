/*
 * Test helpers for the frame-block tests. ScopedBlockName sets the name variable to a per-process
 * name and unlinks that block before and after a test. BlockView maps the same block read-write so
 * tests can inspect and change its header. TestFrame fills an AVFrame over padded planes of its
 * own and returns the tightly packed bytes to expect. readFilterLog and countOccurrences examine
 * the filter log, and ChildProcess forks a body and moves it forward one byte at a time over two
 * pipes.
 */
#include "VcamTestSupport.h"

#include "logger.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavro::test {

// The pid in the name keeps concurrent test processes apart. The unlink removes any block left
// behind under that name before the test starts.
ScopedBlockName::ScopedBlockName()
    : m_name("tavro-test-block-" + std::to_string(::getpid()))
{
    ::setenv(vx::kVirtualCameraMemoryNameVariable, m_name.c_str(), 1);
    ::shm_unlink(vx::VirtualCameraMemoryName().c_str());
}

// The unlink must come before unsetenv, because once the variable is gone VirtualCameraMemoryName
// gives the default name instead.
ScopedBlockName::~ScopedBlockName()
{
    ::shm_unlink(vx::VirtualCameraMemoryName().c_str());
    ::unsetenv(vx::kVirtualCameraMemoryNameVariable);
}

// If the block does not exist or the mapping fails, m_memory is left as it was. The descriptor is
// closed right after mmap, and the mapping stays valid without it.
BlockView::BlockView()
{
    const int fd = ::shm_open(vx::VirtualCameraMemoryName().c_str(), O_RDWR, 0);
    if (fd < 0)
        return;
    void *view = ::mmap(nullptr, vx::kVirtualCameraMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view != MAP_FAILED)
        m_memory = static_cast<vx::VirtualCameraMemory *>(view);
}

BlockView::~BlockView()
{
    if (m_memory)
        ::munmap(m_memory, vx::kVirtualCameraMemorySize);
}

// The chroma planes hold (h+1)/2 rows and (w+1)/2 columns, and each byte past the picture's
// columns is 0xEE. For 641x361 with strides 704 and 352, that gives 704*361 luma bytes and 352*181
// bytes per chroma plane.
TestFrame::TestFrame(int width, int height, int lumaStride, int chromaStride, int seed)
{
    m_frame = av_frame_alloc();
    m_frame->width = width;
    m_frame->height = height;
    m_frame->format = 0;
    const int rows[3] = {height, (height + 1) / 2, (height + 1) / 2};
    const int columns[3] = {width, (width + 1) / 2, (width + 1) / 2};
    const int strides[3] = {lumaStride, chromaStride, chromaStride};
    for (int plane = 0; plane < 3; ++plane) {
        m_planes[plane].assign(static_cast<std::size_t>(strides[plane]) * rows[plane], 0xEE);
        for (int row = 0; row < rows[plane]; ++row) {
            for (int column = 0; column < columns[plane]; ++column)
                m_planes[plane][static_cast<std::size_t>(row) * strides[plane] + column]
                    = value(plane, row, column, seed);
        }
        m_frame->data[plane] = m_planes[plane].data();
        m_frame->linesize[plane] = strides[plane];
    }
}

TestFrame::~TestFrame()
{
    av_frame_free(&m_frame);
}

std::uint8_t TestFrame::value(int plane, int row, int column, int seed)
{
    // The value depends on the plane, row, column and seed, so a byte copied from the wrong place
    // or the wrong frame usually differs. Taking it modulo 251 keeps it within one byte.
    return static_cast<std::uint8_t>((plane * 71 + row * 13 + column * 7 + seed * 29) % 251);
}

// The bytes are packed with truncated chroma counts of h/2 rows and w/2 columns, the sizes the
// writer stores. For 641x361 each chroma plane gives 180 rows of 320 bytes.
std::vector<std::uint8_t> TestFrame::packed() const
{
    const int width = m_frame->width;
    const int height = m_frame->height;
    std::vector<std::uint8_t> out;
    const int rows[3] = {height, height / 2, height / 2};
    const int columns[3] = {width, width / 2, width / 2};
    for (int plane = 0; plane < 3; ++plane) {
        for (int row = 0; row < rows[plane]; ++row) {
            const std::uint8_t *line
                = m_planes[plane].data() + static_cast<std::size_t>(row) * m_frame->linesize[plane];
            out.insert(out.end(), line, line + columns[plane]);
        }
    }
    return out;
}

void removeFilterLogs()
{
    // Errors from the listing or from a removal go into error and are ignored, so a missing log
    // directory is not a failure.
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(vx::LogDirectory(), error))
        std::filesystem::remove(entry.path(), error);
}

std::string readFilterLog()
{
    // If the log file cannot be opened, the result is an empty string.
    std::ifstream file(vx::LogDirectory() / "vcam.log", std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

int countOccurrences(const std::string &text, const std::string &needle)
{
    int count = 0;
    // The search restarts after each match, so overlapping matches are not counted.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

bool ChildProcess::Channel::wait() const
{
    pollfd poll{in, POLLIN, 0};
    // The wait gives up after 10 seconds. If the other end has closed, poll still returns 1, but
    // read returns 0, so the result is false.
    if (::poll(&poll, 1, 10000) != 1)
        return false;
    char byte = 0;
    return ::read(in, &byte, 1) == 1;
}

void ChildProcess::Channel::send() const
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(out, &byte, 1);
}

// Two pipes carry one byte per step in each direction, and any pipe failure aborts the test. The
// child closes the ends it does not use, runs body, and leaves with _exit, so no atexit handlers
// run in the child.
ChildProcess::ChildProcess(const std::function<void(const Channel &)> &body)
{
    int toChild[2];
    int toParent[2];
    if (::pipe(toChild) != 0 || ::pipe(toParent) != 0)
        std::abort();
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        body(Channel{toChild[0], toParent[1]});
        ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    m_channel = Channel{toParent[0], toChild[1]};
}

ChildProcess::~ChildProcess()
{
    // A child that was never joined is killed and reaped here, so a failed test leaves no process
    // behind.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        join();
    }
    ::close(m_channel.in);
    ::close(m_channel.out);
}

void ChildProcess::step() const
{
    m_channel.send();
}

bool ChildProcess::stepped() const
{
    return m_channel.wait();
}

void ChildProcess::kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
    join();
}

// waitpid runs only once. After that m_pid is -1, and any later call returns -1.
int ChildProcess::join()
{
    int status = -1;
    if (m_pid > 0) {
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    return status;
}

} // namespace tavro::test
