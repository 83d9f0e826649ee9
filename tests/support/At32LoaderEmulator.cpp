/*
 * Emulates the AT32 system bootloader as a byte stream for tests. `onBytes` appends incoming bytes
 * to `pending_`, and `step` consumes them through a small state machine. The machine starts in
 * Idle with a sync byte or a code-and-complement pair. `command` either answers at once or moves
 * to a state that waits for an address, count or data block. Each finished exchange goes through
 * `done`, which returns to Idle and tells the observer. Setters and getters share `mutex_` with
 * the test thread. The flash, erase, write and CRC records are what the getters report.
 */
#include "At32LoaderEmulator.h"

#include <algorithm>

namespace tavro::test {
namespace {

constexpr std::uint8_t kAck = 0x79;
constexpr std::uint8_t kNack = 0x1F;
constexpr std::uint8_t kSync = 0x7F;

// XOR of bytes [begin, end); an empty range gives 0, so a zero-length block checks against a 0x00
// check byte.
std::uint8_t xorOf(const HidBytes &bytes, std::size_t begin, std::size_t end)
{
    std::uint8_t sum = 0;
    for (std::size_t i = begin; i < end; ++i)
        sum ^= bytes[i];
    return sum;
}

// Two bytes read big-endian, widened so callers can shift the result by 16 to build a 32-bit
// address.
std::uint32_t be16(const HidBytes &bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) << 8 | bytes[at + 1];
}

} // namespace

// Flash starts as zeros because writes AND into it, so only erased (0xFF) bytes take the written
// data.
At32LoaderEmulator::At32LoaderEmulator(Config config)
    : config_(config)
    , flash_(config.flashSize, 0x00)
{
}

At32LoaderEmulator::At32LoaderEmulator()
    : At32LoaderEmulator(Config{})
{
}

At32LoaderEmulator::~At32LoaderEmulator()
{
    detach();
}

void At32LoaderEmulator::failCommand(std::uint8_t code, Fault fault, int times)
{
    std::lock_guard lock(mutex_);
    faults_[code] = {fault, times};
}

void At32LoaderEmulator::setEraseAckDelayReads(int reads)
{
    std::lock_guard lock(mutex_);
    eraseAckDelay_ = reads;
}

void At32LoaderEmulator::setCommandObserver(std::function<void(std::uint8_t)> observer)
{
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

int At32LoaderEmulator::syncs() const
{
    std::lock_guard lock(mutex_);
    return syncs_;
}

std::vector<std::uint16_t> At32LoaderEmulator::erasedSectors() const
{
    std::lock_guard lock(mutex_);
    return erased_;
}

int At32LoaderEmulator::globalErases() const
{
    std::lock_guard lock(mutex_);
    return globalErases_;
}

std::vector<At32LoaderEmulator::Write> At32LoaderEmulator::writes() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<At32LoaderEmulator::CrcRequest> At32LoaderEmulator::crcRequests() const
{
    std::lock_guard lock(mutex_);
    return crcRequests_;
}

std::optional<std::uint32_t> At32LoaderEmulator::jumpAddress() const
{
    std::lock_guard lock(mutex_);
    return jumpAddress_;
}

HidBytes At32LoaderEmulator::flash(std::uint32_t address, std::size_t length) const
{
    std::lock_guard lock(mutex_);
    if (address < config_.flashBase)
        return {};
    // Clamping both ends keeps the copy inside `flash_`. For example, with base 0x08000000 and
    // size 0x10000, `flash(0x0800FFF0, 32)` returns only the last 16 bytes.
    const std::size_t begin = std::min<std::size_t>(address - config_.flashBase, flash_.size());
    const std::size_t end = std::min(begin + length, flash_.size());
    return HidBytes(flash_.begin() + static_cast<std::ptrdiff_t>(begin),
                    flash_.begin() + static_cast<std::ptrdiff_t>(end));
}

void At32LoaderEmulator::onBytes(const HidBytes &bytes)
{
    // Partial blocks stay in `pending_` across calls until `step` has enough bytes for the current
    // state.
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    step();
}

void At32LoaderEmulator::ack(int delayReads)
{
    reply({kAck}, delayReads);
}

void At32LoaderEmulator::nack()
{
    reply({kNack});
}

// Every completed exchange ends here, so the observer sees a code only after its replies have been
// queued.
void At32LoaderEmulator::done(std::uint8_t code)
{
    state_ = State::Idle;
    if (observer_)
        observer_(code);
}

std::optional<std::uint32_t> At32LoaderEmulator::address(const HidBytes &block) const
{
    // The fifth byte must be the XOR of the four address bytes; for example, 08 00 10 00 needs
    // check byte 0x18.
    if (xorOf(block, 0, 4) != block[4])
        return std::nullopt;
    const std::uint32_t value = be16(block, 0) << 16 | be16(block, 2);
    // Unsigned subtraction after the lower-bound test gives the offset into the flash, which must
    // be below `flashSize`.
    if (value < config_.flashBase || value - config_.flashBase >= config_.flashSize)
        return std::nullopt;
    return value;
}

bool At32LoaderEmulator::command(std::uint8_t code)
{
    // A count of -1 never reaches zero, so the fault stays for good. A positive count is used up
    // one command at a time. A faulted command leaves the state Idle and never calls `done`, so
    // the observer is not told.
    if (auto it = faults_.find(code); it != faults_.end() && it->second.second != 0) {
        if (it->second.second > 0)
            --it->second.second;
        if (it->second.first == Fault::Nack)
            nack();
        return false;
    }
    switch (code) {
    case kSync:
        ++syncs_;
        ack();
        done(code);
        return true;
    case 0x01:
        // Both branches send the same bytes and differ only in how they are split across reports.
        if (config_.versionInOneReport) {
            reply({kAck, config_.version, config_.bid[0], config_.bid[1], kAck});
        } else {
            ack();
            reply({config_.version, config_.bid[0], config_.bid[1], kAck});
        }
        done(code);
        return true;
    case 0x02:
        ack();
        // The first byte 4 comes ahead of the five configured ID bytes.
        reply({4, config_.id[0], config_.id[1], config_.id[2], config_.id[3], config_.id[4], kAck});
        done(code);
        return true;
    // The commands from here on only ACK their code and change state. Their second phase is parsed
    // in `step`, which calls `done` there.
    case 0x44:
        ack();
        state_ = State::EraseCount;
        return true;
    case 0x31:
        ack();
        state_ = State::WriteAddress;
        return true;
    case 0xAC:
        ack();
        state_ = State::CrcAddress;
        return true;
    case 0x21:
        ack();
        state_ = State::GoAddress;
        return true;
    default:
        nack();
        return false;
    }
}

std::uint32_t At32LoaderEmulator::flashCrc(std::uint32_t address, std::uint64_t length) const
{
    // The CRC unit takes 32-bit words, most significant bit first; a word
    // of the flash holds its low byte first.
    const std::uint64_t offset = address - config_.flashBase;
    // CRC-32 with polynomial 0x04C11DB7, starting at all ones, with no reflection and no final
    // XOR. Only whole 4-byte words that lie within both the request and the flash are fed in.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint64_t word = offset; word + 4 <= offset + length && word + 4 <= flash_.size(); word += 4) {
        for (int byte = 3; byte >= 0; --byte) {
            crc ^= std::uint32_t(flash_[word + std::uint64_t(byte)]) << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

void At32LoaderEmulator::step()
{
    const auto take = [this](std::size_t n) {
        HidBytes block(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        return block;
    };
    // The loop runs until a state lacks bytes, so several commands that arrive in one call are all
    // handled.
    for (;;) {
        switch (state_) {
        case State::Idle: {
            if (pending_.empty())
                return;
            // A lone 0x7F is a complete command, so it is taken before waiting for a second byte.
            if (pending_[0] == kSync) {
                take(1);
                command(kSync);
                break;
            }
            if (pending_.size() < 2)
                return;
            const HidBytes head = take(2);
            // The second byte must be the bitwise complement of the first, such as 0x31 0xCE. A
            // mismatch gets NACK and stays Idle.
            if (head[1] != static_cast<std::uint8_t>(~head[0]))
                nack();
            else
                command(head[0]);
            break;
        }
        case State::EraseCount: {
            if (pending_.size() < 2)
                return;
            const std::uint32_t count = be16(pending_, 0);
            // 0xFFFF asks for a full erase. Its third byte is the XOR of 0xFF and 0xFF, so it must
            // be 0x00.
            if (count == 0xFFFF) {
                if (pending_.size() < 3)
                    return;
                const HidBytes block = take(3);
                if (block[2] == 0x00) {
                    std::fill(flash_.begin(), flash_.end(), 0xFF);
                    ++globalErases_;
                    ack(eraseAckDelay_);
                } else {
                    nack();
                }
                done(0x44);
                break;
            }
            // The block holds the count N, N+1 sector numbers and a check byte. For example, N=1
            // needs 2+4+1 = 7 bytes, checked over the first 6.
            const std::size_t need = 2 + 2 * (count + 1) + 1;
            if (pending_.size() < need)
                return;
            const HidBytes block = take(need);
            if (xorOf(block, 0, need - 1) != block[need - 1]) {
                nack();
                done(0x44);
                break;
            }
            for (std::uint32_t i = 0; i <= count; ++i) {
                const auto sector = static_cast<std::uint16_t>(be16(block, 2 + 2 * i));
                erased_.push_back(sector);
                // Sectors are scaled by `pageSize`. Ones past the flash are still recorded in
                // `erased_` but erase nothing.
                const std::size_t begin = std::size_t(sector) * config_.pageSize;
                if (begin < flash_.size())
                    std::fill_n(flash_.begin() + static_cast<std::ptrdiff_t>(begin),
                                std::min<std::size_t>(config_.pageSize, flash_.size() - begin), 0xFF);
            }
            ack(eraseAckDelay_);
            done(0x44);
            break;
        }
        case State::WriteAddress:
        case State::CrcAddress:
        case State::GoAddress: {
            if (pending_.size() < 5)
                return;
            const State was = state_;
            const auto at = address(take(5));
            // A bad address ends the exchange without `done`, so the observer is not told.
            if (!at) {
                nack();
                state_ = State::Idle;
                break;
            }
            ack();
            if (was == State::WriteAddress) {
                writeAddress_ = *at;
                state_ = State::WriteData;
            } else if (was == State::CrcAddress) {
                crcAddress_ = *at;
                state_ = State::CrcCount;
            } else {
                jumpAddress_ = *at;
                done(0x21);
            }
            break;
        }
        case State::WriteData: {
            if (pending_.empty())
                return;
            // The first byte is the data length minus one. For example, 0x03 means 4 data bytes,
            // and 6 bytes in all with the check byte.
            const std::size_t length = std::size_t(pending_[0]) + 1;
            if (pending_.size() < length + 2)
                return;
            const HidBytes block = take(length + 2);
            const std::size_t offset = writeAddress_ - config_.flashBase;
            // The check byte covers the length byte and the data.
            if (xorOf(block, 0, length + 1) != block[length + 1] || offset + length > flash_.size()) {
                nack();
                done(0x31);
                break;
            }
            for (std::size_t i = 0; i < length; ++i)
                flash_[offset + i] &= block[1 + i];
            writes_.push_back({writeAddress_, HidBytes(block.begin() + 1, block.end() - 1)});
            ack();
            done(0x31);
            break;
        }
        case State::CrcCount: {
            if (pending_.size() < 3)
                return;
            const HidBytes block = take(3);
            // The third byte is the complement of the XOR of the first two. For example, 00 01
            // needs 0xFE, which requests 1+1 = 2 pages.
            if (static_cast<std::uint8_t>(~(block[0] ^ block[1])) != block[2]) {
                nack();
                done(0xAC);
                break;
            }
            crcRequests_.push_back({crcAddress_, be16(block, 0) + 1});
            ack();
            // A configured CRC overrides the computed one. Otherwise the length is pages ×
            // `pageSize`, such as 2 × 2048 = 4096 bytes.
            const std::uint32_t crc = config_.firmwareCrc.value_or(
                flashCrc(crcAddress_, std::uint64_t(be16(block, 0) + 1) * config_.pageSize));
            reply({static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                   static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
            done(0xAC);
            break;
        }
        }
    }
}

} // namespace tavro::test
