#pragma once

#include "PassThroughChip.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavro::test {

// The ISP loader of a CW32 MCU behind the pass-through channel: frames of
// 0x65, payload length, payload and CRC-16/X-25 (low byte first); replies
// carry a status byte (0 for success) before their data. It serves the
// query, pps, base address, chip and sector erase, write, CRC verify,
// read-out level and jump commands over a 64 KiB flash that starts out
// holding zeros (an old application), so that a write to an unerased sector
// leaves wrong bytes.
class Cw32LoaderEmulator : public PassThroughChip
{
public:
    enum class Fault {
        Silent,      // no reply
        ErrorStatus, // status 0x01
        BadCrc,      // the reply's CRC is wrong
    };
    struct Request
    {
        std::uint8_t code = 0;
        HidBytes payload; // after the command code
    };

    static constexpr std::size_t kFlashSize = 0x10000;

    explicit Cw32LoaderEmulator(std::string chipName, std::uint32_t pageSize = 512);
    ~Cw32LoaderEmulator() override;

    // The next `times` requests with this command code get the fault
    // (-1: all of them).
    void failCommand(std::uint8_t code, Fault fault, int times = -1);
    // A flash byte that reads value whatever is written.
    void setStuckByte(std::uint16_t address, std::uint8_t value);
    // Called after each request has been answered, with its command code;
    // runs on the writing thread.
    void setCommandObserver(std::function<void(std::uint8_t code)> observer);

    std::vector<Request> requests() const;
    std::vector<Request> requests(std::uint8_t code) const;
    HidBytes flash(std::uint32_t address, std::size_t length) const;
    std::optional<std::uint32_t> jumpAddress() const;

protected:
    void onBytes(const HidBytes &bytes) override;

private:
    void handle(const HidBytes &payload);
    void answer(std::uint8_t status, const HidBytes &data, std::optional<Fault> fault);

    const std::string chipName_;
    const std::uint32_t pageSize_;
    HidBytes pending_;
    HidBytes flash_;
    std::map<std::uint8_t, std::pair<Fault, int>> faults_;
    std::map<std::uint16_t, std::uint8_t> stuck_;
    std::function<void(std::uint8_t)> observer_;
    std::vector<Request> requests_;
    std::optional<std::uint32_t> jumpAddress_;
};

} // namespace tavro::test
