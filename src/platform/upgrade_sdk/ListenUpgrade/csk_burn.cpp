/*
 * Carries the CSK loader's burn protocol over the device's HID pass-through reports.
 * csk_frame_write SLIP-encodes a request into the transport's tx buffer and hands it to
 * passthrough_send; csk_frame_read polls reports and decodes bytes until a frame end.
 * csk_wait_response skips frames until a reply to the wanted command arrives, and commandExchange
 * reads that reply's head and status bytes. The csk_cmd_* functions build a payload in
 * h->payload() and make one request, and the cskburn_* wrappers repeat them through retry. Every
 * request reuses the handle's command and reply buffers, while the transport's cancel flag is
 * polled inside both the write and the read loops.
 */
#include "csk_burn.h"

#include "platform/upgrade_sdk/MotorUpgrade/hid_passthrough.h"
#include "platform/upgrade_sdk/MotorUpgrade/motor_upgrade_common.h"

#include <hidapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr std::uint8_t kFrameEnd = 0xC0;
constexpr std::uint8_t kEscape = 0xDB;
constexpr std::uint8_t kEscapedEnd = 0xDC;
constexpr std::uint8_t kEscapedEscape = 0xDD;
constexpr std::uint8_t kDirectionReply = 0x01;
// A reply frame starts with eight bytes: the direction byte, the command, a 16-bit little-endian
// data length and a 32-bit value. The status byte, the error byte and any digest follow them.
constexpr std::size_t kReplyHeadSize = 8;
constexpr std::size_t kDigestSize = 16;
constexpr std::uint8_t kChecksumSeed = 0xEF;
constexpr std::uint32_t kBlockBusyPauseMs = 250;
constexpr std::uint32_t kAnnouncedBlockSize = 4096;

// Each single request uses one time-out both for sending and for waiting for its reply; the erase
// and MD5 time-outs are multiplied by perMiB.
constexpr unsigned kFlashBeginTimeoutMs = 200;
constexpr unsigned kFlashDataTimeoutMs = 1000;
constexpr unsigned kFlashEndTimeoutMs = 2000;
constexpr unsigned kChangeBaudTimeoutMs = 1000;
constexpr unsigned kMd5TimeoutPerMiBMs = 1000;
constexpr unsigned kEraseTimeoutPerMiBMs = 4000;

const std::uint8_t kReportHead[2] = {PASSTHROUGH_REPORT_ID, PASSTHROUGH_CHANNEL};

std::uint32_t le16(const std::uint8_t *in)
{
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8;
}

std::uint32_t le32(const std::uint8_t *in)
{
    return le16(in) | le16(in + 2) << 16;
}

// A time-out that grows with every started MiB of size.
unsigned perMiB(unsigned msPerMiB, std::uint32_t size)
{
    // Only whole MiB count, with a floor of one: an erase of 512 KiB gets 4000 ms, and one of 3
    // MiB gets 3 × 4000 = 12000 ms.
    const std::uint32_t factor = size >> 20;
    return msPerMiB * (factor == 0 ? 1 : factor);
}

// result is one of the negative transport codes, so its negation is what strerror_r is given as an
// error number.
const char *errorText(ssize_t result, char *buffer, std::size_t size)
{
    // The GNU form, which may return a static string instead of filling buffer.
    return strerror_r(int(-result), buffer, size);
}

// Every cancelled transfer ends here. interrupted is how a caller tells a cancel from a real
// overflow, because both return CSK_E_OVERFLOW.
ssize_t cancelled(csk_transport *t)
{
    t->interrupted = true;
    return CSK_E_OVERFLOW;
}

// Puts the request head in front of the payload and sends both.
ssize_t sendRequest(csk_handle *h, std::uint8_t cmd, std::uint16_t payloadLen, std::uint32_t checksum,
                    unsigned timeoutMs)
{
    // The check keeps head plus payload inside the command buffer (8 + 4112 = 4120 bytes). The
    // payload must already stand at h->payload(); only the head is written here: a zero byte, then
    // the command, the payload length and the checksum, little-endian.
    if (payloadLen > CSK_PAYLOAD_MAX)
        return CSK_E_OVERFLOW;
    h->command[0] = 0x00;
    h->command[1] = cmd;
    put_le16(h->command + 2, payloadLen);
    put_le32(h->command + 4, checksum);
    return csk_frame_write(h->transport, h->command, CSK_REQUEST_HEAD_SIZE + payloadLen, timeoutMs);
}

void printSendFailed(std::uint8_t cmd)
{
    std::printf("command_send err\n");
    std::printf("CSK DEBUG: Failed to send command %02X\n", cmd);
}

// The reply's status bytes that arrived: at most two, never more than the
// data length claims.
std::size_t statusCount(const std::uint8_t *frame, ssize_t length)
{
    // A 10-byte reply whose length field says 18 gives min(18, 2, 2) = 2; a 9-byte reply gives 1.
    if (length < ssize_t(kReplyHeadSize))
        return 0;
    return std::min<std::size_t>({le16(frame + 2), 2, std::size_t(length) - kReplyHeadSize});
}

// Runs a request through csk_command's reply handling; the frame of the
// matching reply in *frame and its length in *length.
std::uint8_t commandExchange(csk_handle *h, std::uint8_t cmd, std::uint16_t payloadLen, std::uint32_t checksum,
                             std::uint32_t *value, unsigned timeoutMs, const std::uint8_t **frame,
                             ssize_t *length)
{
    if (!h)
        return CSK_CMD_IO_FAILED;
    if (sendRequest(h, cmd, payloadLen, checksum, timeoutMs) < 0) {
        printSendFailed(cmd);
        return CSK_CMD_IO_FAILED;
    }
    // On success *frame points into h->reply, which the next request overwrites.
    const ssize_t n = csk_wait_response(h, cmd, frame, timeoutMs);
    if (n < 0) {
        std::printf("command_recv err\n");
        std::printf("CSK DEBUG: Failed to send command %02X\n", cmd);
        return CSK_CMD_IO_FAILED;
    }
    *length = n;
    // The value field is read before the status check, so a refused reply of at least eight bytes
    // still fills it.
    if (value && n >= ssize_t(kReplyHeadSize))
        *value = le32(*frame + 4);
    const std::size_t count = statusCount(*frame, n);
    // Fewer than two status bytes is a short reply; a flash MD5 reply adds 16 to the count for its
    // digest.
    if (count + (cmd == CSK_CMD_FLASH_MD5 ? kDigestSize : 0) < 2) {
        std::printf("CSK DEBUG: Interrupted serial read of command %02X\n", cmd);
        return CSK_CMD_SHORT_REPLY;
    }
    const std::uint8_t status = count > 0 ? (*frame)[kReplyHeadSize] : 0;
    const std::uint8_t error = count > 1 ? (*frame)[kReplyHeadSize + 1] : 0;
    if (status != 0) {
        std::printf("CSK DEBUG: Unexpected device response of command %02X: 0x%02X\n", cmd, error);
        // A refusal without an error code must not read as success.
        return error != 0 ? error : CSK_CMD_SHORT_REPLY;
    }
    return 0;
}

// Sends a request and waits for the first reply of its command, with one
// time-out for both; the reply's length or -1 after the printed diagnostic.
ssize_t requestAndWait(csk_handle *h, std::uint8_t cmd, std::uint16_t payloadLen, unsigned timeoutMs,
                       const std::uint8_t **frame)
{
    // Sends checksum 0 and leaves the reply's status bytes to the caller, unlike commandExchange.
    if (!h)
        return -1;
    if (sendRequest(h, cmd, payloadLen, 0, timeoutMs) < 0) {
        std::printf("command_send err\n");
        return -1;
    }
    const ssize_t n = csk_wait_response(h, cmd, frame, timeoutMs);
    if (n < 0) {
        std::printf("command_recv err\n");
        return -1;
    }
    return n;
}

template <typename Attempt>
bool retry(Attempt attempt)
{
    // Each attempt calls the whole single-attempt function, so the payload is rebuilt every time.
    // There is no pause between attempts except the one a busy flash block takes.
    for (int i = 0; i < CSK_CMD_TRY_COUNT; ++i) {
        if (attempt())
            return true;
    }
    return false;
}

} // namespace

csk_transport *csk_transport_open(hid_device *dev, std::size_t txCapacity, std::size_t rxCapacity)
{
    // Buffers are zero-filled. When an allocation fails, the partly built transport goes through
    // csk_transport_close, where delete[] of a null buffer does nothing.
    auto *t = new (std::nothrow) csk_transport;
    if (!t)
        return nullptr;
    t->device = dev;
    t->tx = new (std::nothrow) std::uint8_t[txCapacity]();
    t->rx = new (std::nothrow) std::uint8_t[rxCapacity]();
    if (!t->tx || !t->rx) {
        csk_transport_close(&t);
        return nullptr;
    }
    t->txCapacity = txCapacity;
    t->rxCapacity = rxCapacity;
    return t;
}

void csk_transport_close(csk_transport **transport)
{
    if (!transport || !*transport)
        return;
    csk_transport *t = *transport;
    t->cancel = false;
    t->interrupted = false;
    t->decodeState = 0;
    delete[] t->tx;
    delete[] t->rx;
    delete t;
    *transport = nullptr;
}

csk_handle *csk_open(hid_device *dev, int flag)
{
    auto *h = new (std::nothrow) csk_handle;
    if (!h)
        return nullptr;
    h->device = dev;
    h->flag = flag;
    // Any one failed allocation, whether of the transport or of either handle buffer, frees
    // everything through csk_close.
    h->transport = csk_transport_open(dev, CSK_TX_BUFFER_SIZE, CSK_RX_BUFFER_SIZE);
    h->command = new (std::nothrow) std::uint8_t[CSK_COMMAND_BUFFER_SIZE]();
    h->reply = new (std::nothrow) std::uint8_t[CSK_REPLY_BUFFER_SIZE]();
    if (!h->transport || !h->command || !h->reply) {
        csk_close(&h);
        return nullptr;
    }
    return h;
}

void csk_close(csk_handle **h)
{
    if (!h || !*h)
        return;
    // Closing through the handle's field also sets that field to null before the handle itself is
    // deleted.
    csk_transport_close(&(*h)->transport);
    delete[] (*h)->command;
    delete[] (*h)->reply;
    delete *h;
    *h = nullptr;
}

ssize_t csk_frame_write(csk_transport *t, const std::uint8_t *data, std::size_t len, unsigned timeoutMs)
{
    if (!t || (!data && len > 0))
        return CSK_E_OVERFLOW;
    // n counts the encoded bytes in t->tx. put checks nothing itself, so a capacity check comes
    // before every put. Example: data 41 C0 DB encodes as C0 41 DB DC DB DD C0, so n = 7.
    std::size_t n = 0;
    const auto put = [&](std::uint8_t byte) { t->tx[n++] = byte; };
    if (t->txCapacity < 1)
        return CSK_E_OVERFLOW;
    put(kFrameEnd);
    for (std::size_t i = 0; i < len; ++i) {
        // Cancel is polled on every byte, so a stop from another thread ends even a long encode
        // before anything is sent.
        if (t->cancel)
            return cancelled(t);
        const std::uint8_t byte = data[i];
        const bool escaped = byte == kFrameEnd || byte == kEscape;
        if (n + (escaped ? 2 : 1) > t->txCapacity)
            return CSK_E_OVERFLOW;
        if (escaped) {
            put(kEscape);
            put(byte == kFrameEnd ? kEscapedEnd : kEscapedEscape);
        } else {
            put(byte);
        }
    }
    if (n + 1 > t->txCapacity)
        return CSK_E_OVERFLOW;
    put(kFrameEnd);

    if (!t->device)
        return CSK_E_OVERFLOW;
    // The cancel flag is passed on so that the send can stop midway. A result of -2 is taken as
    // cancellation; any other nonzero result counts as a time-out.
    const int sent =
        passthrough_send(t->device, kReportHead, t->tx, std::uint32_t(n), timeoutMs, nullptr, &t->cancel);
    if (sent == -2)
        return cancelled(t);
    if (sent != 0)
        return CSK_E_TIMEOUT;
    return ssize_t(n);
}

ssize_t csk_frame_read(csk_transport *t, std::uint8_t *out, std::size_t max, unsigned timeoutMs)
{
    if (!t)
        return CSK_E_OVERFLOW;
    // Decoding starts afresh on every call, so bytes of a previous frame's last report are not
    // carried over.
    t->decodeState = 0;
    const std::uint64_t start = get_timestamp_ms();
    if (!t->device)
        return CSK_E_OVERFLOW;
    std::size_t stored = 0;
    while (!t->cancel) {
        std::uint8_t report[PASSTHROUGH_REPORT_SIZE] = {};
        // Each poll waits at most PASSTHROUGH_READ_MS, so cancel and the overall deadline are
        // checked between polls.
        const int got = hid_read_timeout(t->device, report, sizeof report, PASSTHROUGH_READ_MS);
        if (got > 3 && report[3] <= PASSTHROUGH_DATA_MAX) {
            // A count beyond the data area is no report of this channel.
            const int count = passthrough_report_data(report, got);
            if (count >= 0) {
                // The report's data is copied into rx and decoded from there; data larger than rx
                // ends the read.
                if (std::size_t(count) > t->rxCapacity)
                    return CSK_E_OVERFLOW;
                std::memcpy(t->rx, report + 4, std::size_t(count));
                for (int i = 0; i < count; ++i) {
                    if (t->cancel)
                        return cancelled(t);
                    const std::uint8_t byte = t->rx[i];
                    std::uint8_t value = byte;
                    switch (t->decodeState) {
                    // State 0 drops everything before the first frame end. In state 1 a second
                    // frame end closes the frame, so C0 C0 yields an empty frame of length 0.
                    case 0:
                        if (byte == kFrameEnd)
                            t->decodeState = 1;
                        continue;
                    case 1:
                        if (byte == kEscape) {
                            t->decodeState = 2;
                            continue;
                        }
                        if (byte == kFrameEnd)
                            return ssize_t(stored);
                        break;
                    // After an escape byte only the two escaped forms are accepted; any other byte
                    // ends the read.
                    default:
                        if (byte == kEscapedEnd)
                            value = kFrameEnd;
                        else if (byte == kEscapedEscape)
                            value = kEscape;
                        else
                            return CSK_E_BAD_ESCAPE;
                        t->decodeState = 1;
                        break;
                    }
                    // out is bounded only by max, so the caller's max must match the real size of
                    // out.
                    if (stored >= max)
                        return CSK_E_OVERFLOW;
                    out[stored++] = value;
                }
            }
        }
        // An unplugged device fails every read at once; do not spin.
        if (got < 0)
            sleep_ms(1);
        // Also a device that keeps sending other reports is waited for no
        // longer.
        if (get_timestamp_ms() - start >= timeoutMs)
            return CSK_E_TIMEOUT;
    }
    // Reached when cancel is seen at the top of the loop.
    return cancelled(t);
}

ssize_t csk_wait_response(csk_handle *h, std::uint8_t cmd, const std::uint8_t **frame, unsigned timeoutMs)
{
    if (!h)
        return CSK_E_OVERFLOW;
    const std::uint64_t start = get_timestamp_ms();
    for (;;) {
        const ssize_t n = csk_frame_read(h->transport, h->reply, CSK_REPLY_BUFFER_SIZE, timeoutMs);
        // Time-outs return without a message; other errors are printed together with their text.
        if (n == CSK_E_TIMEOUT)
            return n;
        if (n < 0) {
            char text[64];
            std::printf("CSK DEBUG: Failed reading command %02X: %zd (%s)\n", cmd, n,
                        errorText(n, text, sizeof text));
            return n;
        }
        // Frames of other commands, frames without the reply direction byte and frames shorter
        // than two bytes are skipped. The deadline is checked after each skipped frame.
        if (n >= 2 && h->reply[0] == kDirectionReply && h->reply[1] == cmd) {
            if (frame)
                *frame = h->reply;
            return n;
        }
        if (get_timestamp_ms() - start >= timeoutMs)
            return CSK_E_TIMEOUT;
    }
}

std::uint8_t csk_command(csk_handle *h, std::uint8_t cmd, std::uint16_t payloadLen, std::uint32_t checksum,
                         std::uint32_t *value, unsigned timeoutMs)
{
    const std::uint8_t *frame = nullptr;
    ssize_t length = 0;
    return commandExchange(h, cmd, payloadLen, checksum, value, timeoutMs, &frame, &length);
}

bool csk_command_with_data(csk_handle *h, std::uint8_t cmd, std::uint16_t payloadLen, std::uint32_t checksum,
                           std::uint32_t *value, std::uint8_t *data, std::size_t max, std::size_t *dataLen,
                           unsigned timeoutMs)
{
    const std::uint8_t *frame = nullptr;
    ssize_t length = 0;
    if (commandExchange(h, cmd, payloadLen, checksum, value, timeoutMs, &frame, &length) != 0)
        return false;
    // arrived is what the frame holds past its head. The copy is the smallest of the
    // status-plus-digest count, arrived and max, and it is zero when data is null. Example: an MD5
    // reply carrying 18 data bytes, read with max 16, copies 16 bytes starting at the status byte.
    const std::size_t arrived = length > ssize_t(kReplyHeadSize) ? std::size_t(length) - kReplyHeadSize : 0;
    std::size_t count = statusCount(frame, length) + (cmd == CSK_CMD_FLASH_MD5 ? kDigestSize : 0);
    count = std::min({count, arrived, data ? max : 0});
    if (count > 0)
        std::memcpy(data, frame + kReplyHeadSize, count);
    if (dataLen)
        *dataLen = count;
    return true;
}

bool csk_raw_write(csk_handle *h, const std::uint8_t *data, std::size_t len, unsigned timeoutMs)
{
    return h && csk_frame_write(h->transport, data, len, timeoutMs) >= 0;
}

bool csk_cmd_flash_begin(csk_handle *h, std::uint32_t size, std::uint32_t blocks, std::uint32_t blockSize,
                         std::uint32_t offset)
{
    if (!h)
        return false;
    // Payload: image size, block count, block size and flash offset, each as a 32-bit
    // little-endian word.
    std::uint8_t *p = h->payload();
    put_le32(p, size);
    put_le32(p + 4, blocks);
    put_le32(p + 8, blockSize);
    put_le32(p + 12, offset);
    return csk_command(h, CSK_CMD_FLASH_BEGIN, 16, 0, nullptr, kFlashBeginTimeoutMs) == 0;
}

bool csk_cmd_flash_block(csk_handle *h, const std::uint8_t *data, std::uint32_t len, std::uint32_t seq)
{
    if (!h || (!data && len > 0) || len > CSK_FLASH_BLOCK_MAX)
        return false;
    // Payload: the data length, the sequence number, eight zero bytes and then the data. At the
    // 4096-byte maximum this is 4112 bytes, exactly CSK_PAYLOAD_MAX.
    std::uint8_t *p = h->payload();
    put_le32(p, len);
    put_le32(p + 4, seq);
    std::memset(p + 8, 0, 8);
    if (len > 0)
        std::memcpy(p + 16, data, len);
    // The checksum is an XOR over the data alone, seeded with kChecksumSeed and sent in the head:
    // data 01 02 gives 0xEF ^ 0x01 ^ 0x02 = 0xEC.
    std::uint8_t checksum = kChecksumSeed;
    for (std::uint32_t i = 0; i < len; ++i)
        checksum ^= data[i];
    const std::uint8_t result =
        csk_command(h, CSK_CMD_FLASH_DATA, std::uint16_t(len + 16), checksum, nullptr, kFlashDataTimeoutMs);
    if (result == 0)
        return true;
    std::printf("DEBUG: Failed writing block %d: %02X", int(seq), result);
    // The loader is still busy with the block before.
    if (result == CSK_ERR_BLOCK_BUSY)
        sleep_ms(kBlockBusyPauseMs);
    return false;
}

bool csk_cmd_flash_finish(csk_handle *h)
{
    if (!h)
        return false;
    put_le32(h->payload(), 255);
    return csk_command(h, CSK_CMD_FLASH_END, 4, 0, nullptr, kFlashEndTimeoutMs) == 0;
}

bool csk_cmd_erase_region(csk_handle *h, std::uint32_t offset, std::uint32_t size)
{
    if (!h)
        return false;
    put_le32(h->payload(), offset);
    put_le32(h->payload() + 4, size);
    // The reply time-out grows with the erased size through perMiB.
    return csk_command(h, CSK_CMD_ERASE_REGION, 8, 0, nullptr, perMiB(kEraseTimeoutPerMiBMs, size)) == 0;
}

bool csk_cmd_flash_md5(csk_handle *h, std::uint32_t offset, std::uint32_t size, std::uint8_t digest[16])
{
    if (!h || !digest)
        return false;
    std::uint8_t *p = h->payload();
    put_le32(p, offset);
    put_le32(p + 4, size);
    std::memset(p + 8, 0, 8);
    const std::uint8_t *frame = nullptr;
    // The reply is parsed here because the digest follows the two status bytes. arrived is capped
    // at the 18 bytes of status, error and digest.
    const ssize_t n = requestAndWait(h, CSK_CMD_FLASH_MD5, 16, perMiB(kMd5TimeoutPerMiBMs, size), &frame);
    if (n < 0)
        return false;
    const std::size_t arrived =
        n >= ssize_t(kReplyHeadSize)
            ? std::min<std::size_t>({le16(frame + 2), 2 + kDigestSize, std::size_t(n) - kReplyHeadSize})
            : 0;
    const std::uint8_t status = arrived > 0 ? frame[kReplyHeadSize] : 0;
    const std::uint8_t error = arrived > 1 ? frame[kReplyHeadSize + 1] : 0;
    if (status != 0) {
        std::printf("CSK DEBUG: Unexpected device response: %02X%02X\n", status, error);
        return false;
    }
    // A cut reply holds no whole digest; what stands behind it in the
    // buffer is an earlier reply's.
    if (arrived < 2 + kDigestSize) {
        std::printf("CSK DEBUG: Interrupted serial read of command %02X\n", CSK_CMD_FLASH_MD5);
        return false;
    }
    // The digest starts right after the status and error bytes.
    std::memcpy(digest, frame + kReplyHeadSize + 2, kDigestSize);
    return true;
}

bool csk_cmd_change_baud(csk_handle *h, std::uint32_t newRate, std::uint32_t oldRate)
{
    if (!h)
        return false;
    put_le32(h->payload(), newRate);
    put_le32(h->payload() + 4, oldRate);
    // Any reply of this command counts as success; its status bytes are never read.
    return requestAndWait(h, CSK_CMD_CHANGE_BAUD, 8, kChangeBaudTimeoutMs, nullptr) >= 0;
}

bool csk_cmd_sync(csk_handle *h, std::uint16_t timeoutMs)
{
    if (!h)
        return false;
    std::uint8_t *p = h->payload();
    // The payload is the four-byte pattern followed by 32 bytes of 0x55, 36 bytes in all.
    const std::uint8_t pattern[4] = {0x07, 0x07, 0x12, 0x20};
    std::memcpy(p, pattern, sizeof pattern);
    std::memset(p + 4, 0x55, 32);
    return requestAndWait(h, CSK_CMD_SYNC, 36, timeoutMs, nullptr) >= 0;
}

bool cskburn_burn_start(csk_handle *h, std::uint32_t offset, std::uint32_t size, std::uint32_t blocks)
{
    return retry([&] { return csk_cmd_flash_begin(h, size, blocks, kAnnouncedBlockSize, offset); });
}

bool cskburn_burn_block(csk_handle *h, const std::uint8_t *data, std::uint32_t len, std::uint32_t seq)
{
    // Every attempt resends the same seq, so a failed block is offered again under its own number.
    return retry([&] { return csk_cmd_flash_block(h, data, len, seq); });
}

bool cskburn_burn_finish(csk_handle *h)
{
    return retry([&] { return csk_cmd_flash_finish(h); });
}

bool cskburn_burn_md5(csk_handle *h, std::uint32_t offset, std::uint32_t size, std::uint8_t digest[16])
{
    return retry([&] { return csk_cmd_flash_md5(h, offset, size, digest); });
}

bool cskburn_erase_flash(csk_handle *h, std::uint32_t offset, std::uint32_t size)
{
    return retry([&] { return csk_cmd_erase_region(h, offset, size); });
}

bool cskburn_change_baud(csk_handle *h, std::uint32_t newRate, std::uint32_t oldRate)
{
    return retry([&] { return csk_cmd_change_baud(h, newRate, oldRate); });
}
