#pragma once

// A virtual-microphone driver for tests, installed while the object lives.
// It keeps the driver's protocol: the buffer depth must be set (to 2 blocks)
// before anything else, audio arrives in whole 8192-byte blocks, and the
// buffered audio drains one block per 1024 samples at 48 kHz on the clock
// the test gives it. Each step can be made to fail with a system error code.

#include "VirtualMicDriver.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vmic {

class SimulatedVirtualMicDriver final : public DriverSystem
{
public:
    using Clock = std::function<std::int64_t()>; // milliseconds, monotonic

    explicit SimulatedVirtualMicDriver(Clock clock);
    ~SimulatedVirtualMicDriver() override;
    SimulatedVirtualMicDriver(const SimulatedVirtualMicDriver &) = delete;
    SimulatedVirtualMicDriver &operator=(const SimulatedVirtualMicDriver &) = delete;

    // --- what the test sets up -------------------------------------------
    // false: no device exposes the class (the driver is not installed).
    void setPresent(bool present);
    // Interfaces the device exposes (1 unless changed).
    void setInterfaceCount(unsigned count);
    void setDevicePath(const std::u16string &path);
    // Errors of the next operations of each kind (0: they succeed).
    void setOpenError(int error);
    void setDepthError(int error);
    void setFillLevelError(int error);
    // A write that takes only `accepted` bytes and fails with `error`.
    void setShortWrite(std::size_t accepted, int error);
    // The bytes the driver reports buffered, as if it held them.
    void setBuffered(std::uint32_t bytes);

    // --- what the test reads ----------------------------------------------
    std::u16string devicePath() const;
    std::u16string openedPath() const;
    int opens() const;
    int closes() const;
    bool isOpen() const;
    std::uint32_t depth() const;
    std::uint32_t buffered() const;
    std::size_t blocksWritten() const;
    // Every byte written so far, in order.
    std::vector<std::uint8_t> received() const;
    // Protocol faults the driver saw ("write of 100 bytes", ...).
    std::vector<std::string> violations() const;
    bool waitForBlocks(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForOpen(std::chrono::milliseconds timeout) const;

    Lookup interfacePath(const InterfaceClass &interfaceClass, unsigned index, std::u16string *path) override;
    std::unique_ptr<Connection> open(const std::u16string &path, int *error) override;

private:
    class SimulatedConnection;
    friend class SimulatedConnection;

    bool control(std::uint32_t code, const void *in, std::size_t inSize, void *out, std::size_t outSize,
                 std::size_t *returned, int *error);
    bool write(const void *data, std::size_t size, std::size_t *written, int *error);
    void closed();
    // Lets the clock drain whole blocks; the caller holds the mutex.
    void drain();

    Clock clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool present_ = true;
    unsigned interfaces_ = 1;
    std::u16string path_ = u"\\\\?\\root#media#0000#{e144a8d3-7bac-4a24-b58b-9666bce287e6}";
    std::u16string opened_;
    int openError_ = 0;
    int depthError_ = 0;
    int fillError_ = 0;
    int writeError_ = 0;
    std::size_t writeAccepted_ = 0;
    bool open_ = false;
    int opens_ = 0;
    int closes_ = 0;
    std::uint32_t depth_ = 0;
    std::uint32_t buffered_ = 0;
    std::int64_t drainedUpTo_ = 0; // in samples of the clock
    std::size_t blocks_ = 0;
    std::vector<std::uint8_t> received_;
    std::vector<std::string> violations_;
};

} // namespace vmic
