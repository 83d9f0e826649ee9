#pragma once

#include "PassThroughChip.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tavro::test {

// The system bootloader of an AT32 MCU behind the pass-through channel, as
// a byte stream: the sync byte 0x7F, commands as code and complement, ACK
// 0x79 and NACK 0x1F, addresses big-endian with an XOR check byte. It
// serves get version, get ID, extended erase (sectors or the whole flash),
// write memory, the firmware-CRC command 0xAC and go, over a flash that
// starts out holding zeros, so that a write to an unerased page leaves
// wrong bytes. Addresses outside the flash are refused with NACK.
class At32LoaderEmulator : public PassThroughChip
{
public:
    struct Config
    {
        std::uint32_t flashBase = 0x08000000;
        std::uint32_t flashSize = 0x10000;
        std::uint32_t pageSize = 2048;
        std::uint8_t version = 0x31;
        std::uint8_t bid[2] = {0x00, 0x00};
        // Get version answered as one report (ACK, version, two bytes, ACK)
        // instead of ACK alone followed by the rest.
        bool versionInOneReport = false;
        std::uint8_t id[5] = {0x48, 0x04, 0x00, 0x00, 0x10};
        // The firmware-CRC command's answer; unset, the CRC of the asked
        // pages of the flash as the MCU's CRC unit computes it.
        std::optional<std::uint32_t> firmwareCrc;
    };
    enum class Fault {
        Nack,   // the command is answered with NACK
        Silent, // the command gets no answer
    };
    struct Write
    {
        std::uint32_t address = 0;
        HidBytes data;
    };
    struct CrcRequest
    {
        std::uint32_t address = 0;
        std::uint32_t pages = 0;
    };

    explicit At32LoaderEmulator(Config config);
    At32LoaderEmulator();
    ~At32LoaderEmulator() override;

    // The next `times` commands with this code (0x7F for the sync byte) get
    // the fault (-1: all of them).
    void failCommand(std::uint8_t code, Fault fault, int times = -1);
    // The final ACK of an erase stays invisible for this many reads.
    void setEraseAckDelayReads(int reads);
    // Called after each command has been answered in full, with its code;
    // runs on the writing thread.
    void setCommandObserver(std::function<void(std::uint8_t code)> observer);

    int syncs() const;
    std::vector<std::uint16_t> erasedSectors() const;
    int globalErases() const;
    std::vector<Write> writes() const;
    std::vector<CrcRequest> crcRequests() const;
    std::optional<std::uint32_t> jumpAddress() const;
    HidBytes flash(std::uint32_t address, std::size_t length) const;

protected:
    void onBytes(const HidBytes &bytes) override;

private:
    enum class State { Idle, EraseCount, WriteAddress, WriteData, CrcAddress, CrcCount, GoAddress };

    void step();
    bool command(std::uint8_t code);
    // The address of a 5-byte address block, when its check byte is right
    // and it lies in the flash.
    std::optional<std::uint32_t> address(const HidBytes &block) const;
    void ack(int delayReads = 0);
    void nack();
    void done(std::uint8_t code);
    std::uint32_t flashCrc(std::uint32_t address, std::uint64_t length) const;

    const Config config_;
    State state_ = State::Idle;
    HidBytes pending_;
    HidBytes flash_;
    std::uint32_t eraseCount_ = 0;
    std::uint32_t writeAddress_ = 0;
    std::uint32_t crcAddress_ = 0;
    int eraseAckDelay_ = 0;
    std::map<std::uint8_t, std::pair<Fault, int>> faults_;
    std::function<void(std::uint8_t)> observer_;
    int syncs_ = 0;
    int globalErases_ = 0;
    std::vector<std::uint16_t> erased_;
    std::vector<Write> writes_;
    std::vector<CrcRequest> crcRequests_;
    std::optional<std::uint32_t> jumpAddress_;
};

} // namespace tavro::test
