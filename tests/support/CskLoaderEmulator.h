#pragma once

#include "PassThroughChip.h"

#include <functional>
#include <map>
#include <vector>

namespace tavro::test {

// The serial loader of a CSK audio chip behind the pass-through channel:
// SLIP frames (0xC0, 0xDB 0xDC for 0xC0, 0xDB 0xDD for 0xDB) holding a
// request head (direction 0, command, payload length, checksum) and the
// payload; replies carry direction 1, the command, the data length, a value
// and the data: status, error code and, for the MD5 command, the digest.
// It serves erase region, flash begin, flash data (checked against the
// 0xEF checksum), flash end, MD5 of a region, change baud and sync over an
// 8 MiB flash that starts out holding zeros.
class CskLoaderEmulator : public PassThroughChip
{
public:
    struct Request
    {
        std::uint8_t code = 0;
        std::uint32_t checksum = 0;
        HidBytes payload;
    };

    static constexpr std::size_t kFlashSize = 0x800000;

    CskLoaderEmulator();
    ~CskLoaderEmulator() override;

    // The next `times` requests with this command code (-1: all of them)
    // are refused with status 1 and the error code, or, with error 0, get
    // no reply at all.
    void failCommand(std::uint8_t code, std::uint8_t error, int times = -1);
    // The next `times` flash-data requests of block seq are refused with
    // status 1 and the error code.
    void failBlock(std::uint32_t seq, std::uint8_t error, int times = 1);
    // MD5 replies carry a digest with its first byte changed.
    void setWrongMd5(bool wrong);
    // Called after each request has been answered, with its command code;
    // runs on the writing thread.
    void setCommandObserver(std::function<void(std::uint8_t code)> observer);

    std::vector<Request> requests() const;
    std::vector<Request> requests(std::uint8_t code) const;
    HidBytes flash(std::uint32_t address, std::size_t length) const;

    // SLIP frame around bytes, as the loader writes it.
    static HidBytes encode(const HidBytes &bytes);

protected:
    void onBytes(const HidBytes &bytes) override;

private:
    void handle(const HidBytes &frame);
    void answer(std::uint8_t code, const HidBytes &data);

    HidBytes flash_;
    HidBytes frame_;
    int state_ = 0; // 0 outside a frame, 1 inside, 2 after an escape byte
    std::uint32_t beginOffset_ = 0;
    std::uint32_t beginBlockSize_ = 0;
    bool wrongMd5_ = false;
    std::map<std::uint8_t, std::pair<std::uint8_t, int>> faults_;
    std::map<std::uint32_t, std::pair<std::uint8_t, int>> blockFaults_;
    std::function<void(std::uint8_t)> observer_;
    std::vector<Request> requests_;
};

} // namespace tavro::test
