/*
 * Emulates the CSK serial loader for tests. `onBytes` decodes SLIP byte by byte into `frame_`, and
 * each complete frame goes to `handle`. `handle` records the request, applies configured faults
 * and length checks, then runs the command against the 8 MiB `flash_`. `answer` builds the reply
 * head and SLIP-encodes it with `encode`. The flash-begin command stores the offset and block size
 * that later flash-data requests use to place their blocks.
 */
#include "CskLoaderEmulator.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>

namespace tavro::test {
namespace {

constexpr std::uint8_t kEnd = 0xC0;
constexpr std::uint8_t kEsc = 0xDB;

std::uint32_t le32(const HidBytes &bytes, std::size_t at)
{
    // Too short a buffer reads as 0, so missing payload fields count as zero.
    if (bytes.size() < at + 4)
        return 0;
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16
         | std::uint32_t(bytes[at + 3]) << 24;
}

// Error codes of the loader.
constexpr std::uint8_t kErrBadLength = 0x06;
constexpr std::uint8_t kErrChecksum = 0x07;
constexpr std::uint8_t kErrOutOfRange = 0x08;

} // namespace

CskLoaderEmulator::CskLoaderEmulator()
    : flash_(kFlashSize, 0x00)
{
}

CskLoaderEmulator::~CskLoaderEmulator()
{
    detach();
}

void CskLoaderEmulator::failCommand(std::uint8_t code, std::uint8_t error, int times)
{
    std::lock_guard lock(mutex_);
    faults_[code] = {error, times};
}

void CskLoaderEmulator::failBlock(std::uint32_t seq, std::uint8_t error, int times)
{
    std::lock_guard lock(mutex_);
    blockFaults_[seq] = {error, times};
}

void CskLoaderEmulator::setWrongMd5(bool wrong)
{
    std::lock_guard lock(mutex_);
    wrongMd5_ = wrong;
}

void CskLoaderEmulator::setCommandObserver(std::function<void(std::uint8_t)> observer)
{
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<CskLoaderEmulator::Request> CskLoaderEmulator::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<CskLoaderEmulator::Request> CskLoaderEmulator::requests(std::uint8_t code) const
{
    std::lock_guard lock(mutex_);
    std::vector<Request> result;
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(result),
                 [code](const Request &request) { return request.code == code; });
    return result;
}

HidBytes CskLoaderEmulator::flash(std::uint32_t address, std::size_t length) const
{
    std::lock_guard lock(mutex_);
    // Addresses here are plain offsets into the flash, clamped to its size.
    const std::size_t begin = std::min<std::size_t>(address, kFlashSize);
    const std::size_t end = std::min(begin + length, kFlashSize);
    return HidBytes(flash_.begin() + static_cast<std::ptrdiff_t>(begin),
                    flash_.begin() + static_cast<std::ptrdiff_t>(end));
}

// For example, {0x01, 0xC0} becomes C0 01 DB DC C0.
HidBytes CskLoaderEmulator::encode(const HidBytes &bytes)
{
    HidBytes out{kEnd};
    for (std::uint8_t byte : bytes) {
        if (byte == kEnd || byte == kEsc) {
            out.push_back(kEsc);
            out.push_back(byte == kEnd ? 0xDC : 0xDD);
        } else {
            out.push_back(byte);
        }
    }
    out.push_back(kEnd);
    return out;
}

void CskLoaderEmulator::onBytes(const HidBytes &bytes)
{
    for (std::uint8_t byte : bytes) {
        switch (state_) {
        // Bytes before the first 0xC0 are dropped.
        case 0:
            if (byte == kEnd) {
                state_ = 1;
                frame_.clear();
            }
            break;
        case 1:
            if (byte == kEsc) {
                state_ = 2;
            } else if (byte == kEnd) {
                // Back to back frames share no delimiter: stay inside.
                if (!frame_.empty())
                    handle(frame_);
                frame_.clear();
            } else {
                frame_.push_back(byte);
            }
            break;
        default:
            if (byte == 0xDC || byte == 0xDD) {
                frame_.push_back(byte == 0xDC ? kEnd : kEsc);
                state_ = 1;
            } else {
                // A broken escape drops the frame.
                state_ = 0;
                frame_.clear();
            }
            break;
        }
    }
}

void CskLoaderEmulator::handle(const HidBytes &frame)
{
    // Frames too short for the 8-byte head, or not marked as requests, are ignored and not
    // recorded.
    if (frame.size() < 8 || frame[0] != 0x00)
        return;
    const std::uint8_t code = frame[1];
    const std::size_t length = std::size_t(frame[2] | frame[3] << 8);
    const HidBytes payload(frame.begin() + 8, frame.end());
    // The request is recorded before any fault is applied, so refused requests still show up in
    // `requests()`.
    requests_.push_back({code, le32(frame, 4), payload});

    std::uint8_t error = 0;
    if (auto it = faults_.find(code); it != faults_.end() && it->second.second != 0) {
        if (it->second.second > 0)
            --it->second.second;
        // Error 0 means silence: no reply is sent, but the observer is still told.
        if (it->second.first == 0) {
            if (observer_)
                observer_(code);
            return;
        }
        error = it->second.first;
    }
    // A length mismatch replaces any fault error code with the bad-length code.
    if (payload.size() != length)
        error = kErrBadLength;

    HidBytes digest;
    if (error == 0) {
        switch (code) {
        case 0x02: // flash begin: erase size, blocks, block size, offset
            // Only the block size and offset fields are kept; the first two fields are not read.
            beginBlockSize_ = le32(payload, 8);
            beginOffset_ = le32(payload, 12);
            break;
        case 0x03: { // flash data: length, sequence, 8 zero bytes, data
            const std::uint32_t dataLength = le32(payload, 0);
            const std::uint32_t seq = le32(payload, 4);
            // Only positive counts fire here, so each matching block is refused until its count
            // runs out.
            if (auto it = blockFaults_.find(seq); it != blockFaults_.end() && it->second.second > 0) {
                --it->second.second;
                error = it->second.first;
                break;
            }
            if (payload.size() != 16 + std::size_t(dataLength)) {
                error = kErrBadLength;
                break;
            }
            // For example, data 01 02 gives 0xEF^0x01^0x02 = 0xEC, which must equal the whole
            // 32-bit checksum field of the head.
            std::uint8_t sum = 0xEF;
            for (std::size_t i = 16; i < payload.size(); ++i)
                sum ^= payload[i];
            if (sum != le32(frame, 4)) {
                error = kErrChecksum;
                break;
            }
            // For example, offset 0x1000, block size 0x400 and seq 2 place the block at 0x1800.
            const std::uint64_t at = beginOffset_ + std::uint64_t(seq) * beginBlockSize_;
            if (at + dataLength > kFlashSize) {
                error = kErrOutOfRange;
                break;
            }
            std::copy(payload.begin() + 16, payload.end(), flash_.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        }
        case 0x13: { // MD5 of offset, size
            const std::uint64_t at = le32(payload, 0);
            const std::uint64_t size = le32(payload, 4);
            if (at + size > kFlashSize) {
                error = kErrOutOfRange;
                break;
            }
            const QByteArray region(reinterpret_cast<const char *>(flash_.data() + at), qsizetype(size));
            const QByteArray sum = QCryptographicHash::hash(region, QCryptographicHash::Md5);
            digest.assign(sum.begin(), sum.end());
            // MD5 always gives 16 bytes, so there is a first byte to flip.
            if (wrongMd5_)
                digest[0] ^= 0xFF;
            break;
        }
        case 0xD1: { // erase region: offset, size
            const std::uint64_t at = le32(payload, 0);
            const std::uint64_t size = le32(payload, 4);
            if (at + size > kFlashSize) {
                error = kErrOutOfRange;
                break;
            }
            std::fill_n(flash_.begin() + static_cast<std::ptrdiff_t>(at), size, 0xFF);
            break;
        }
        default: // flash end, sync, change baud
            break;
        }
    }
    // The status byte is 1 on any error. It is followed by the error code and, only for a
    // successful MD5, the digest.
    HidBytes data(2 + digest.size());
    data[0] = error != 0 ? 1 : 0;
    data[1] = error;
    std::copy(digest.begin(), digest.end(), data.begin() + 2);
    answer(code, data);
    if (observer_)
        observer_(code);
}

void CskLoaderEmulator::answer(std::uint8_t code, const HidBytes &data)
{
    // Bytes 4–7 of the head stay zero. A plain success reply is 01, code, 02 00, four zeros, then
    // 00 00.
    HidBytes message(8 + data.size(), 0);
    message[0] = 0x01;
    message[1] = code;
    message[2] = std::uint8_t(data.size());
    message[3] = std::uint8_t(data.size() >> 8);
    std::copy(data.begin(), data.end(), message.begin() + 8);
    reply(encode(message));
}

} // namespace tavro::test
