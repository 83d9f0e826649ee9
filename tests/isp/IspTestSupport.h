// Helpers shared by the image-library tests: stdout capture for the error
// lines and buffers that end at an inaccessible page.
#pragma once

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace tavro::test {

// Runs f and returns what it printed on standard output.
inline std::string capturedStdout(const std::function<void()> &f)
{
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
}

// `size` bytes whose last byte is followed by a PROT_NONE page, so that a
// read one byte past the end faults.
class GuardedBuffer
{
public:
    explicit GuardedBuffer(size_t size)
        : m_size(size)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t dataPages = (size + page - 1) / page;
        m_mapLength = (dataPages + 1) * page;
        m_map = static_cast<uint8_t *>(
            mmap(nullptr, m_mapLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (m_map == MAP_FAILED) {
            m_map = nullptr;
            ADD_FAILURE() << "mmap failed";
            return;
        }
        mprotect(m_map + dataPages * page, page, PROT_NONE);
        m_data = m_map + dataPages * page - size;
    }
    ~GuardedBuffer()
    {
        if (m_map)
            munmap(m_map, m_mapLength);
    }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    uint8_t *data() { return m_data; }
    size_t size() const { return m_size; }

private:
    size_t m_size = 0;
    size_t m_mapLength = 0;
    uint8_t *m_map = nullptr;
    uint8_t *m_data = nullptr;
};

} // namespace tavro::test
