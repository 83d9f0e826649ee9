/*
 * Emulates the loader side of a serial bootloader over a 64 KiB flash image, for tests that drive
 * the loader through the pass-through channel. onBytes gathers incoming bytes, cuts them into
 * CRC-checked frames and passes each payload to handle. handle records the request, uses up one
 * count of any fault set for its code, applies the command to flash_, and lets answer build and
 * send the reply before the observer runs. Test-side setters and getters take mutex_.
 */
#include "Cw32LoaderEmulator.h"

#include <algorithm>

namespace tavro::test {
namespace {

constexpr std::uint8_t kStart = 0x65;

// Reads a little-endian 16-bit value and yields 0 when fewer than two bytes remain at `at`, so a
// short argument list reads as address 0.
std::uint32_t le16(const HidBytes &bytes, std::size_t at)
{
    return bytes.size() >= at + 2 ? std::uint32_t(bytes[at] | bytes[at + 1] << 8) : 0;
}

std::uint32_t le32(const HidBytes &bytes, std::size_t at)
{
    // Two halves, low first: bytes 78 56 34 12 give 0x12345678.
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

} // namespace

Cw32LoaderEmulator::Cw32LoaderEmulator(std::string chipName, std::uint32_t pageSize)
    : chipName_(std::move(chipName))
    , pageSize_(pageSize)
    , flash_(kFlashSize, 0x00)
{
}

Cw32LoaderEmulator::~Cw32LoaderEmulator()
{
    detach();
}

void Cw32LoaderEmulator::failCommand(std::uint8_t code, Fault fault, int times)
{
    std::lock_guard lock(mutex_);
    faults_[code] = {fault, times};
}

void Cw32LoaderEmulator::setStuckByte(std::uint16_t address, std::uint8_t value)
{
    std::lock_guard lock(mutex_);
    stuck_[address] = value;
    flash_[address] = value;
}

void Cw32LoaderEmulator::setCommandObserver(std::function<void(std::uint8_t)> observer)
{
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<Cw32LoaderEmulator::Request> Cw32LoaderEmulator::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<Cw32LoaderEmulator::Request> Cw32LoaderEmulator::requests(std::uint8_t code) const
{
    std::lock_guard lock(mutex_);
    std::vector<Request> result;
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(result),
                 [code](const Request &request) { return request.code == code; });
    return result;
}

HidBytes Cw32LoaderEmulator::flash(std::uint32_t address, std::size_t length) const
{
    std::lock_guard lock(mutex_);
    const std::size_t begin = std::min<std::size_t>(address, kFlashSize);
    const std::size_t end = std::min(begin + length, kFlashSize);
    return HidBytes(flash_.begin() + static_cast<std::ptrdiff_t>(begin),
                    flash_.begin() + static_cast<std::ptrdiff_t>(end));
}

std::optional<std::uint32_t> Cw32LoaderEmulator::jumpAddress() const
{
    std::lock_guard lock(mutex_);
    return jumpAddress_;
}

void Cw32LoaderEmulator::onBytes(const HidBytes &bytes)
{
    // Bytes may arrive split across calls, so they stay in pending_ until a whole frame is
    // present.
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    for (;;) {
        // Bytes before a frame start are line noise to the loader.
        const auto start = std::find(pending_.begin(), pending_.end(), kStart);
        pending_.erase(pending_.begin(), start);
        // A frame is start, length n, n payload bytes and two CRC bytes, n + 4 in all: n = 3 needs
        // 7 bytes, and a shorter buffer waits for more input.
        if (pending_.size() < 2 || pending_.size() < std::size_t(pending_[1]) + 4)
            return;
        const std::size_t n = pending_[1];
        // The CRC covers the start byte, the length and the payload, n + 2 bytes.
        const std::uint16_t crc = crc16X25(pending_.data(), n + 2);
        const bool intact = pending_[n + 2] == (crc & 0xFF) && pending_[n + 3] == (crc >> 8);
        const HidBytes payload(pending_.begin() + 2, pending_.begin() + 2 + static_cast<std::ptrdiff_t>(n));
        // A frame with a bad CRC is still dropped from the buffer, so the scan moves on to the
        // next start byte.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n + 4));
        if (intact && !payload.empty())
            handle(payload);
    }
}

void Cw32LoaderEmulator::handle(const HidBytes &payload)
{
    const std::uint8_t code = payload[0];
    const HidBytes args(payload.begin() + 1, payload.end());
    requests_.push_back({code, args});

    std::optional<Fault> fault;
    // A count of 0 means no fault. A negative count never goes down, so -1 faults every request; 2
    // faults the next two and then stops.
    if (auto it = faults_.find(code); it != faults_.end() && it->second.second != 0) {
        fault = it->second.first;
        if (it->second.second > 0)
            --it->second.second;
    }

    std::uint8_t status = 0;
    HidBytes data;
    switch (code) {
    case 0x10: // query: four bytes, then the chip name
        // The reply data is 01 02 03 04 followed by the chip name's bytes.
        data.assign(4 + chipName_.size(), 0);
        for (std::size_t i = 0; i < 4; ++i)
            data[i] = static_cast<std::uint8_t>(i + 1);
        std::copy(chipName_.begin(), chipName_.end(), data.begin() + 4);
        break;
    case 0x11: // pps
    case 0x20: // base address
    case 0x30: // read-out level
        break;
    case 0x24: // chip erase
        if (!fault)
            std::fill(flash_.begin(), flash_.end(), 0xFF);
        break;
    case 0x26: { // sector erase
        const std::uint32_t address = le16(args, 0);
        if (!fault) {
            const std::uint32_t end = std::min<std::uint32_t>(address + pageSize_, kFlashSize);
            // Erases one page from the given address, cut short at the end of flash.
            std::fill(flash_.begin() + address, flash_.begin() + end, 0xFF);
        }
        break;
    }
    case 0x28: { // write: programming only clears bits
        const std::uint32_t address = le16(args, 0);
        // A range past the end of flash gets status 0x02 and leaves the flash untouched.
        if (args.size() < 2 || address + (args.size() - 2) > kFlashSize) {
            status = 0x02;
            break;
        }
        if (!fault)
            for (std::size_t i = 2; i < args.size(); ++i)
                flash_[address + i - 2] &= args[i];
        // Stuck bytes are put back after every write within range, faulted or not.
        for (const auto &[at, value] : stuck_)
            flash_[at] = value;
        break;
    }
    case 0x2A: { // CRC of a flash range, low byte first
        const std::uint32_t address = le16(args, 0);
        const std::uint32_t length = le16(args, 2);
        if (address + length > kFlashSize) {
            status = 0x02;
            break;
        }
        const std::uint16_t crc = crc16X25(flash_.data() + address, length);
        data = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)};
        break;
    }
    case 0x40: // jump
        // The address is read from argument bytes 2 to 5.
        if (!fault)
            jumpAddress_ = le32(args, 2);
        break;
    default:
        status = 0x7F;
        break;
    }
    // The observer runs even when a Silent fault sent no reply.
    answer(status, data, fault);
    if (observer_)
        observer_(code);
}

void Cw32LoaderEmulator::answer(std::uint8_t status, const HidBytes &data, std::optional<Fault> fault)
{
    if (fault == Fault::Silent)
        return;
    if (fault == Fault::ErrorStatus)
        status = 0x01;
    // The length byte counts the status byte as well as the data, so a reply with no data has
    // length 1.
    HidBytes frame{kStart, static_cast<std::uint8_t>(data.size() + 1), status};
    frame.insert(frame.end(), data.begin(), data.end());
    std::uint16_t crc = crc16X25(frame.data(), frame.size());
    if (fault == Fault::BadCrc)
        crc ^= 0x5A5A;
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    reply(frame);
}

} // namespace tavro::test
