#pragma once

// A chip that a simulated HID device reaches through its pass-through
// channel: 32-byte reports of report id 0x09 on channel 0x1F, byte 2 the
// fragment index, byte 3 the count of data bytes (up to 28), then the data.
// The chip sits on the device's raw-report hook, takes the data of every
// written report of the channel as one byte stream and answers with input
// reports. Subclasses emulate a loader over that stream.
//
// Any thread may configure and inspect the chip while the device is used.

#include "support/fake_hidapi/FakeHid.h"

#include <memory>
#include <mutex>

namespace tavro::test {

class PassThroughChip
{
public:
    PassThroughChip();
    virtual ~PassThroughChip();

    PassThroughChip(const PassThroughChip &) = delete;
    PassThroughChip &operator=(const PassThroughChip &) = delete;

    // Takes the channel's reports written to the device from now on; other
    // reports go on to the device's protocol machinery.
    void attach(const std::shared_ptr<FakeHidDevice> &device);
    void detach();

    // Data bytes per reply report, 1 to 28 (28 by default).
    void setReplyFragmentSize(int bytes);
    // Before each of the next count replies a report of another channel
    // goes out.
    void insertForeignReports(int count);

    // Reports of the channel the chip has taken.
    int reportsTaken() const;

protected:
    // The data bytes of one written report, in arrival order; runs with the
    // chip locked.
    virtual void onBytes(const HidBytes &bytes) = 0;
    // Sends bytes as the chip's reply, cut into reports; the first report
    // stays invisible for delayReads reads.
    void reply(const HidBytes &bytes, int delayReads = 0);

    mutable std::recursive_mutex mutex_;

private:
    bool take(const HidBytes &report, FakeHidDevice &device);

    std::shared_ptr<FakeHidDevice> device_;
    FakeHidDevice *answering_ = nullptr;
    int fragmentSize_ = 28;
    int foreignReports_ = 0;
    int reportsTaken_ = 0;
};

// CRC-16/X-25, computed bit by bit, for the emulated loaders.
std::uint16_t crc16X25(const std::uint8_t *data, std::size_t length);

} // namespace tavro::test
