/*
 * Simulates the virtual-microphone driver in memory so tests can drive the audio path without
 * hardware. The constructor installs the object as the driver system and the destructor removes
 * it. interfacePath and open hand out a SimulatedConnection whose control and write calls come
 * back to the driver, and whose destruction marks the device closed. All state sits under one
 * mutex, and each change a test may wait for (open, depth set, block written, close) notifies one
 * condition variable. No thread drains the buffered audio: drain recomputes it from the test's
 * clock whenever a write or fill-level query arrives.
 */
#include "SimulatedVirtualMicDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vmic {

class SimulatedVirtualMicDriver::SimulatedConnection final : public Connection
{
public:
    explicit SimulatedConnection(SimulatedVirtualMicDriver *driver) : driver_(driver) {}
    // Holds a raw pointer back to the driver, so the driver has to outlive every connection it
    // hands out. Closing here is what lets open() accept the next opener.
    ~SimulatedConnection() override { driver_->closed(); }

    bool control(std::uint32_t code, const void *in, std::size_t inSize, void *out, std::size_t outSize,
                 std::size_t *returned, int *error) override
    {
        return driver_->control(code, in, inSize, out, outSize, returned, error);
    }
    bool write(const void *data, std::size_t size, std::size_t *written, int *error) override
    {
        return driver_->write(data, size, written, error);
    }

private:
    SimulatedVirtualMicDriver *driver_;
};

SimulatedVirtualMicDriver::SimulatedVirtualMicDriver(Clock clock) : clock_(std::move(clock))
{
    // From here until the destructor clears it, driverSystem() returns this object instead of the
    // loopback card.
    setDriverSystem(this);
}

SimulatedVirtualMicDriver::~SimulatedVirtualMicDriver()
{
    setDriverSystem(nullptr);
}

void SimulatedVirtualMicDriver::setPresent(bool present)
{
    std::lock_guard lock(mutex_);
    present_ = present;
}

void SimulatedVirtualMicDriver::setInterfaceCount(unsigned count)
{
    std::lock_guard lock(mutex_);
    interfaces_ = count;
}

void SimulatedVirtualMicDriver::setDevicePath(const std::u16string &path)
{
    std::lock_guard lock(mutex_);
    path_ = path;
}

void SimulatedVirtualMicDriver::setOpenError(int error)
{
    std::lock_guard lock(mutex_);
    openError_ = error;
}

void SimulatedVirtualMicDriver::setDepthError(int error)
{
    std::lock_guard lock(mutex_);
    depthError_ = error;
}

void SimulatedVirtualMicDriver::setFillLevelError(int error)
{
    std::lock_guard lock(mutex_);
    fillError_ = error;
}

void SimulatedVirtualMicDriver::setShortWrite(std::size_t accepted, int error)
{
    std::lock_guard lock(mutex_);
    writeAccepted_ = accepted;
    writeError_ = error;
}

void SimulatedVirtualMicDriver::setBuffered(std::uint32_t bytes)
{
    std::lock_guard lock(mutex_);
    buffered_ = bytes;
    // Restarts the drain anchor at the present moment, so the preset bytes start draining now
    // rather than from an earlier anchor.
    drainedUpTo_ = clock_() * (kSampleRate / 1000);
}

std::u16string SimulatedVirtualMicDriver::devicePath() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

std::u16string SimulatedVirtualMicDriver::openedPath() const
{
    std::lock_guard lock(mutex_);
    return opened_;
}

int SimulatedVirtualMicDriver::opens() const
{
    std::lock_guard lock(mutex_);
    return opens_;
}

int SimulatedVirtualMicDriver::closes() const
{
    std::lock_guard lock(mutex_);
    return closes_;
}

bool SimulatedVirtualMicDriver::isOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

std::uint32_t SimulatedVirtualMicDriver::depth() const
{
    std::lock_guard lock(mutex_);
    return depth_;
}

std::uint32_t SimulatedVirtualMicDriver::buffered() const
{
    std::lock_guard lock(mutex_);
    return buffered_;
}

std::size_t SimulatedVirtualMicDriver::blocksWritten() const
{
    std::lock_guard lock(mutex_);
    return blocks_;
}

std::vector<std::uint8_t> SimulatedVirtualMicDriver::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> SimulatedVirtualMicDriver::violations() const
{
    std::lock_guard lock(mutex_);
    return violations_;
}

bool SimulatedVirtualMicDriver::waitForBlocks(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // Returns false if the timeout passes first. The predicate is checked under the mutex, so
    // blocks written before the call already count.
    return changed_.wait_for(lock, timeout, [&] { return blocks_ >= count; });
}

bool SimulatedVirtualMicDriver::waitForOpen(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // Both conditions are needed because open() notifies with depth_ reset to 0, and only the
    // later depth command makes the connection ready for audio.
    return changed_.wait_for(lock, timeout, [&] { return open_ && depth_ != 0; });
}

Lookup SimulatedVirtualMicDriver::interfacePath(const InterfaceClass &interfaceClass, unsigned index,
                                                std::u16string *path)
{
    std::lock_guard lock(mutex_);
    // With setInterfaceCount(0) the class is present but every index gives NoInterface. A missing
    // driver or another class gives NoDeviceSet.
    if (!present_ || interfaceClass != kVirtualMicrophoneClass)
        return Lookup::NoDeviceSet;
    if (index >= interfaces_)
        return Lookup::NoInterface;
    *path = path_;
    return Lookup::Found;
}

std::unique_ptr<Connection> SimulatedVirtualMicDriver::open(const std::u16string &path, int *error)
{
    std::lock_guard lock(mutex_);
    // Nothing here clears an injected open error, so every open fails with it until the test sets
    // 0.
    if (openError_ != 0) {
        *error = openError_;
        return nullptr;
    }
    // The caller must append kAudioFileSuffix to the interface path. Any other path, including the
    // bare interface path, gives ENOENT.
    if (path != path_ + kAudioFileSuffix) {
        *error = ENOENT;
        return nullptr;
    }
    if (open_) {
        // Opened without sharing: a second opener is refused.
        *error = EBUSY;
        return nullptr;
    }
    open_ = true;
    ++opens_;
    opened_ = path;
    // A fresh open starts unconfigured and empty, while received_ and blocks_ keep accumulating
    // across connections.
    depth_ = 0;
    buffered_ = 0;
    changed_.notify_all();
    return std::make_unique<SimulatedConnection>(this);
}

bool SimulatedVirtualMicDriver::control(std::uint32_t code, const void *in, std::size_t inSize, void *out,
                                        std::size_t outSize, std::size_t *returned, int *error)
{
    std::lock_guard lock(mutex_);
    *returned = 0;
    std::uint32_t command = 0;
    // Each malformed request is recorded in violations_ as well as failed with EINVAL, so a test
    // sees protocol faults even when the caller ignores the error.
    if (code != kIoControlCode || !in || inSize < sizeof(command)) {
        violations_.push_back("control code " + std::to_string(code) + " with " + std::to_string(inSize) + " bytes");
        *error = EINVAL;
        return false;
    }
    std::memcpy(&command, in, sizeof(command));
    if (command == kSetBufferDepth) {
        std::uint32_t count = 0;
        // The depth command must be exactly two 32-bit words, the command and the block count,
        // with room for a one-byte status reply.
        if (inSize != 2 * sizeof(std::uint32_t) || !out || outSize < 1) {
            violations_.push_back("depth command of " + std::to_string(inSize) + " bytes");
            *error = EINVAL;
            return false;
        }
        std::memcpy(&count, static_cast<const std::uint8_t *>(in) + sizeof(std::uint32_t), sizeof(count));
        // The injected depth error is checked only after the request is validated, so a malformed
        // request still counts as a violation.
        if (depthError_ != 0) {
            *error = depthError_;
            return false;
        }
        // Any depth other than 2 is noted as a violation but still accepted and stored.
        if (count != 2)
            violations_.push_back("depth " + std::to_string(count));
        depth_ = count;
        *static_cast<std::uint8_t *>(out) = 0;
        *returned = 1;
        changed_.notify_all();
        return true;
    }
    if (command == kQueryBufferedBytes) {
        if (inSize != sizeof(std::uint32_t) || !out || outSize < sizeof(std::uint32_t)) {
            violations_.push_back("fill-level command of " + std::to_string(inSize) + " bytes");
            *error = EINVAL;
            return false;
        }
        if (fillError_ != 0) {
            *error = fillError_;
            return false;
        }
        // Asking before the depth is set is noted but still answered.
        if (depth_ == 0)
            violations_.push_back("fill level asked before the depth was set");
        drain();
        std::memcpy(out, &buffered_, sizeof(buffered_));
        *returned = sizeof(buffered_);
        return true;
    }
    violations_.push_back("command " + std::to_string(command));
    *error = EINVAL;
    return false;
}

bool SimulatedVirtualMicDriver::write(const void *data, std::size_t size, std::size_t *written, int *error)
{
    std::lock_guard lock(mutex_);
    *written = 0;
    // An injected write fault reports up to `accepted` bytes as written, yet stores none of them
    // in received_. It stays in force until the test clears it.
    if (writeError_ != 0) {
        *written = std::min(writeAccepted_, size);
        *error = writeError_;
        return false;
    }
    if (depth_ == 0)
        violations_.push_back("write before the depth was set");
    if (size != kBlockBytes) {
        violations_.push_back("write of " + std::to_string(size) + " bytes");
        *error = EINVAL;
        return false;
    }
    drain();
    // Overfilling is only noted, and the bytes are still accepted. With depth 2, a third block
    // written while two are still buffered is flagged here.
    if (buffered_ + size > std::size_t(depth_) * kBlockBytes)
        violations_.push_back("write beyond the buffer depth");
    // An empty buffer had nothing draining, so the anchor moves to now and this block's drain time
    // counts from its arrival.
    if (buffered_ == 0)
        drainedUpTo_ = clock_() * (kSampleRate / 1000);
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    received_.insert(received_.end(), bytes, bytes + size);
    buffered_ += static_cast<std::uint32_t>(size);
    ++blocks_;
    *written = size;
    changed_.notify_all();
    return true;
}

void SimulatedVirtualMicDriver::closed()
{
    std::lock_guard lock(mutex_);
    open_ = false;
    ++closes_;
    changed_.notify_all();
}

void SimulatedVirtualMicDriver::drain()
{
    // Converts clock milliseconds to samples. If kSampleRate is 48000, this is 48 samples per
    // millisecond.
    const std::int64_t now = clock_() * (kSampleRate / 1000);
    if (buffered_ == 0) {
        drainedUpTo_ = now;
        return;
    }
    // Only whole blocks drain. With 1024-sample blocks at 48 samples per ms, anchor 0 and clock 30
    // ms give 1440 samples, which is one block. buffered_ then drops by one block and the anchor
    // moves to 1024, keeping the 416 leftover samples toward the next block. The max keeps a clock
    // that steps back from adding bytes.
    const std::int64_t blocks = std::max<std::int64_t>(0, (now - drainedUpTo_) / kBlockSamples);
    const std::uint64_t bytes = std::uint64_t(blocks) * kBlockBytes;
    // Draining more than is held clamps at zero. An emptied buffer re-anchors at now, so idle time
    // is not credited against later writes.
    buffered_ = bytes >= buffered_ ? 0 : buffered_ - static_cast<std::uint32_t>(bytes);
    drainedUpTo_ = buffered_ == 0 ? now : drainedUpTo_ + blocks * kBlockSamples;
}

} // namespace vmic
