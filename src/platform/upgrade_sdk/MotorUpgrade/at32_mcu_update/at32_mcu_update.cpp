/*
 * Speaks the AT32 system-bootloader protocol through the device's HID passthrough channel.
 * at32_set_hid_dev stores the handle and report header in file-level state that every other call
 * reads, so it must come first; without a handle a receive fails at once. Sends go through
 * passthrough_send, and receives gather report payloads until the last byte collected is ACK or
 * NACK. Each command is a byte and its complement, followed by phases such as a big-endian address
 * with an XOR checksum, and each phase is answered separately. ackPhase, writePhase and
 * at32_cmd_process add the retry rules, and at32_expected_firmware_crc computes on the host the
 * CRC the chip reports.
 */
#include "at32_mcu_update.h"

#include "../hid_passthrough.h"
#include "../motor_upgrade_common.h"

#include <QtGlobal>

#include <hidapi.h>

#include <cstring>

namespace {

// Send timeout for every phase, and the default receive timeout.
constexpr std::uint32_t kPhaseTimeoutMs = 5000;
// Receive timeout of the global-erase parameter phase.
constexpr std::uint32_t kGlobalEraseTimeoutMs = 15000;
// Total wait for the four CRC bytes that follow the last ACK.
constexpr std::uint32_t kCrcTimeoutMs = 2000;
// Limit on how many reports one flush discards.
constexpr int kFlushMaxReports = 512;
// Flush-and-probe rounds before a resync gives up.
constexpr int kResyncRounds = 4;
// A reply's length travels in one byte.
constexpr int kRecvMax = 255;

// Stays null until at32_set_hid_dev is called; until then receives fail and the CRC read gives up.
hid_device *g_dev = nullptr;
std::uint8_t g_head[2] = {PASSTHROUGH_REPORT_ID, PASSTHROUGH_CHANNEL};

unsigned long long elapsedSince(std::uint64_t start)
{
    return static_cast<unsigned long long>(get_timestamp_ms() - start);
}

// Most significant byte first: 0x12345678 becomes 12 34 56 78.
void putBe32(std::uint8_t *out, std::uint32_t value)
{
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// Sends one phase and receives its reply; false when either transfer failed.
bool transfer(const std::uint8_t *bytes, std::uint32_t n, std::uint32_t recvTimeoutMs, std::uint8_t *reply,
              std::uint8_t *replyLen)
{
    // The send always uses kPhaseTimeoutMs; only the receive takes the caller's timeout, which the
    // global erase makes longer.
    return at32_cmd_send(bytes, n, kPhaseTimeoutMs) == 0 && at32_cmd_recv(reply, replyLen, recvTimeoutMs) == 0;
}

// A phase tried until its reply begins with ACK; a reply without it writes
// nackLine with the attempt number, when there is one. Failed transfers are
// retried silently.
int ackPhase(const std::uint8_t *bytes, std::uint32_t n, std::uint32_t recvTimeoutMs, const char *nackLine)
{
    // Each attempt resends the whole phase. Only the first byte of the reply is examined.
    for (int attempt = 1; attempt <= AT32_CMD_TRY_COUNT; ++attempt) {
        std::uint8_t reply[AT32_RECV_BUF_SIZE];
        std::uint8_t replyLen = 0;
        if (!transfer(bytes, n, recvTimeoutMs, reply, &replyLen))
            continue;
        if (reply[0] == AT32_ACK)
            return 0;
        if (nackLine)
            qDebug("%s %d", nackLine, attempt);
    }
    return -1;
}

// A phase of write memory: a NACK means the loader has left the command,
// so it is not tried again.
int writePhase(const std::uint8_t *bytes, std::uint32_t n, const char *abortLine, const char *retryLine)
{
    for (int attempt = 1; attempt <= AT32_CMD_TRY_COUNT; ++attempt) {
        std::uint8_t reply[AT32_RECV_BUF_SIZE];
        std::uint8_t replyLen = 0;
        if (!transfer(bytes, n, kPhaseTimeoutMs, reply, &replyLen))
            continue;
        if (reply[0] == AT32_ACK)
            return 0;
        // A reply that neither starts with ACK nor ends with NACK is retried. replyLen is at least
        // 1 here, because a successful receive ended on ACK or NACK.
        if (reply[replyLen - 1] == AT32_NACK) {
            qDebug("%s", abortLine);
            return -1;
        }
        qDebug("%s %d", retryLine, attempt);
    }
    return -1;
}

enum class Exchange { Complete, Retry, Nack };

// One attempt of a command with a data reply: the command's ACK and the
// data may come in one receive or in two.
Exchange exchangeOnce(const std::uint8_t *cmd, std::uint32_t len, std::uint8_t *data, std::uint8_t *dataLen,
                      std::uint32_t timeoutMs, const char **why)
{
    std::uint8_t reply[AT32_RECV_BUF_SIZE];
    std::uint8_t n = 0;
    if (at32_cmd_send(cmd, len, timeoutMs) != 0) {
        *why = "at32 cmd send fail, retry";
        return Exchange::Retry;
    }
    if (at32_cmd_recv(reply, &n, timeoutMs) != 0) {
        *why = "at32 cmd recv fail, retry";
        return Exchange::Retry;
    }
    if (n == 0) {
        *why = "at32 recv empty, retry";
        return Exchange::Retry;
    }
    // A NACK is passed up so that at32_cmd_process stops without retrying.
    if (reply[n - 1] == AT32_NACK)
        return Exchange::Nack;
    if (reply[n - 1] != AT32_ACK) {
        *why = "at32 unexpected resp, retry";
        return Exchange::Retry;
    }
    // A lone ACK means the data follow in a second receive, which needs at least one data byte and
    // a final ACK. For example, [ACK] then [v, a, b, ACK] gives data v, a, b, while a single [ACK,
    // v, a, b, ACK] gives ACK, v, a, b.
    if (n == 1) {
        if (at32_cmd_recv(reply, &n, timeoutMs) != 0) {
            *why = "at32 data recv fail, retry";
            return Exchange::Retry;
        }
        if (n <= 1 || reply[n - 1] != AT32_ACK) {
            *why = "at32 data recv no ACK end, retry";
            return Exchange::Retry;
        }
    }
    // The final ACK is dropped; a reply that came in one receive keeps its
    // leading ACK as its first data byte.
    const int count = n - 1;
    // On entry *dataLen is the capacity; on return it is the byte count.
    if (count > *dataLen) {
        *why = "at32 resp too long, retry";
        return Exchange::Retry;
    }
    std::memcpy(data, reply, std::size_t(count));
    *dataLen = static_cast<std::uint8_t>(count);
    return Exchange::Complete;
}

} // namespace

int at32_set_hid_dev(hid_device *dev)
{
    if (!dev) {
        qDebug("at32_set_hid_dev nullptr");
        return -1;
    }
    g_dev = dev;
    g_head[0] = PASSTHROUGH_REPORT_ID;
    g_head[1] = PASSTHROUGH_CHANNEL;
    return 0;
}

int at32_cmd_send(const std::uint8_t *data, std::uint32_t len, std::uint32_t timeoutMs)
{
    std::uint64_t elapsed = 0;
    if (passthrough_send(g_dev, g_head, data, len, timeoutMs, &elapsed) != 0) {
        qDebug("at32 send timeout: elapsed=%llu", static_cast<unsigned long long>(elapsed));
        return -1;
    }
    return 0;
}

int at32_cmd_recv(std::uint8_t *buf, std::uint8_t *len, std::uint32_t timeoutMs)
{
    // len is zeroed before the device check, so an early failure leaves it 0.
    if (!buf || !len)
        return -1;
    *len = 0;
    if (!g_dev)
        return -1;
    const std::uint64_t start = get_timestamp_ms();
    int total = 0;
    for (;;) {
        std::uint8_t report[PASSTHROUGH_REPORT_SIZE] = {};
        const int n = hid_read_timeout(g_dev, report, sizeof report, PASSTHROUGH_READ_MS);
        if (n < 0) {
            qDebug("at32 recv read error: elapsed=%llu", elapsedSince(start));
            return -1;
        }
        if (n > 0) {
            const int count = passthrough_report_data(report, n);
            // The payload starts at byte 4 of a report. A report that would push the total past
            // 255 is dropped, and reading goes on.
            if (count > 0 && total + count <= kRecvMax) {
                std::memcpy(buf + total, report + 4, std::size_t(count));
                total += count;
                *len = static_cast<std::uint8_t>(total);
            }
            // The end of a reply is known only by its last byte; while it is neither ACK nor NACK
            // the loop keeps reading.
            if (total != 0 && (buf[total - 1] == AT32_ACK || buf[total - 1] == AT32_NACK))
                return 0;
        }
        // The timeout is checked after each read, and each read can itself wait up to
        // PASSTHROUGH_READ_MS, so the total can overrun timeoutMs by one read.
        if (get_timestamp_ms() - start >= timeoutMs) {
            qDebug("at32 recv timeout: elapsed=%llu", elapsedSince(start));
            return -1;
        }
    }
}

void at32_flush_recv(std::uint32_t timeoutMs)
{
    const int discarded = passthrough_drain(g_dev, int(timeoutMs), kFlushMaxReports);
    if (discarded > 0)
        qDebug("at32 flush residual packets: %d", discarded);
    // Reaching the limit means the drain stopped early, not that the channel is empty.
    if (discarded >= kFlushMaxReports)
        qDebug("at32 flush hit max packet limit %d, channel may still hold residual data", kFlushMaxReports);
}

std::uint8_t at32_xor_checksum(const std::uint8_t *data, std::uint32_t n)
{
    std::uint8_t sum = 0;
    // Null data gives a checksum of 0.
    for (std::uint32_t i = 0; data && i < n; ++i)
        sum ^= data[i];
    return sum;
}

int at32_send_byte_wait_ack(std::uint8_t byte, std::uint32_t timeoutMs)
{
    for (int attempt = 1; attempt <= AT32_CMD_TRY_COUNT; ++attempt) {
        if (at32_cmd_send(&byte, 1, timeoutMs) != 0) {
            qDebug("at32 send byte 0x%02X fail, retry %d", byte, attempt);
            continue;
        }
        std::uint8_t reply[AT32_RECV_BUF_SIZE];
        std::uint8_t n = 0;
        if (at32_cmd_recv(reply, &n, timeoutMs) != 0) {
            qDebug("at32 recv fail, retry %d", attempt);
            continue;
        }
        // Any reply not starting with ACK, a NACK included, is retried.
        if (reply[0] == AT32_ACK)
            return 0;
        qDebug("at32 recv unexpected: 0x%02X retry %d", reply[0], attempt);
    }
    return -1;
}

int at32_sync_cmd()
{
    return at32_send_byte_wait_ack(0x7F, kPhaseTimeoutMs);
}

int at32_cmd_process(const std::uint8_t *cmd, std::uint32_t len, std::uint8_t *data, std::uint8_t *dataLen,
                     std::uint32_t timeoutMs)
{
    if (!cmd || !data || !dataLen)
        return -1;
    // Kept aside because exchangeOnce overwrites the count, and each attempt needs the full
    // capacity again.
    const std::uint8_t capacity = *dataLen;
    for (int attempt = 1; attempt <= AT32_CMD_TRY_COUNT; ++attempt) {
        const char *why = "";
        std::uint8_t count = capacity;
        switch (exchangeOnce(cmd, len, data, &count, timeoutMs, &why)) {
        case Exchange::Complete:
            *dataLen = count;
            return 0;
        case Exchange::Nack:
            qDebug("at32 cmd NACK");
            return -1;
        case Exchange::Retry:
            qDebug("%s %d", why, attempt);
            break;
        }
    }
    return -1;
}

int at32_get_version_cmd(std::uint8_t *version, std::uint8_t bid[2])
{
    const std::uint8_t cmd[] = {0x01, 0xFE};
    std::uint8_t data[AT32_DATA_AREA_SIZE];
    std::uint8_t count = sizeof data;
    if (at32_cmd_process(cmd, sizeof cmd, data, &count, kPhaseTimeoutMs) != 0)
        return -1;
    // Needs three bytes, read as the version and then two board-id bytes from the data that
    // at32_cmd_process returned.
    if (count < 3) {
        qDebug("at32 get version: reply too short, %d bytes", count);
        return -1;
    }
    if (version)
        *version = data[0];
    if (bid) {
        bid[0] = data[1];
        bid[1] = data[2];
    }
    return 0;
}

int at32_get_id_cmd(at32_chip_id_t *id)
{
    const std::uint8_t cmd[] = {0x02, 0xFD};
    std::uint8_t data[AT32_DATA_AREA_SIZE];
    std::uint8_t count = sizeof data;
    if (at32_cmd_process(cmd, sizeof cmd, data, &count, kPhaseTimeoutMs) != 0)
        return -1;
    // The reply must hold at least six bytes and start with 4. The id is little-endian: data 4,
    // 11, 22, 33, 44, 5 give id 0x44332211 and ext 5.
    if (count < 6 || data[0] != 4) {
        qDebug("at32 get id: unexpected reply, %d bytes", count);
        return -1;
    }
    if (id) {
        id->id = std::uint32_t(data[1]) | std::uint32_t(data[2]) << 8 | std::uint32_t(data[3]) << 16
                 | std::uint32_t(data[4]) << 24;
        id->ext = data[5];
    }
    return 0;
}

int at32_erase_sectors_cmd(std::uint16_t start, std::uint16_t count)
{
    if (count == 0) {
        qDebug("at32 erase sectors: count must be >= 1");
        return -1;
    }
    // 254 sectors is the most: 2 count bytes, 2 bytes per sector and a checksum fill the 511-byte
    // buffer.
    if (count >= 255) {
        qDebug("at32 erase sectors: too many sectors %u, param len %u exceeds send buffer", unsigned(count),
               2u * count + 3);
        return -1;
    }
    const std::uint8_t cmd[] = {0x44, 0xBB};
    if (ackPhase(cmd, sizeof cmd, kPhaseTimeoutMs, "erase sectors cmd NACK, retry") != 0)
        return -1;

    std::uint8_t param[2 * 254 + 3];
    std::uint32_t n = 0;
    // Count minus one, big-endian.
    param[n++] = static_cast<std::uint8_t>((count - 1) >> 8);
    param[n++] = static_cast<std::uint8_t>(count - 1);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t sector = static_cast<std::uint16_t>(start + i);
        param[n++] = static_cast<std::uint8_t>(sector >> 8);
        param[n++] = static_cast<std::uint8_t>(sector);
    }
    // Example: start 8 with count 2 sends 00 01 00 08 00 09 and then the checksum 0x01 ^ 0x08 ^
    // 0x09 = 0x00, seven bytes in all.
    const std::uint8_t checksum = at32_xor_checksum(param, n);
    param[n++] = checksum;
    // The loader answers once the sectors are erased.
    const std::uint32_t timeoutMs = count * 200u + 5000u;
    qDebug("at32 erase sectors: start=%u count=%u, param_len=%u, chksum=0x%02X, timeout=%ums", unsigned(start),
           unsigned(count), unsigned(n), checksum, unsigned(timeoutMs));

    bool sent = false;
    // Only the parameter send is retried; the loader's single reply is awaited once.
    for (int attempt = 1; attempt <= AT32_CMD_TRY_COUNT && !sent; ++attempt) {
        sent = at32_cmd_send(param, n, kPhaseTimeoutMs) == 0;
        if (!sent)
            qDebug("erase sectors param send fail, retry %d", attempt);
    }
    if (!sent)
        return -1;
    std::uint8_t reply[AT32_RECV_BUF_SIZE];
    std::uint8_t replyLen = 0;
    if (at32_cmd_recv(reply, &replyLen, timeoutMs) != 0) {
        qDebug("erase sectors wait ACK timeout, device may still be erasing");
        return -1;
    }
    if (reply[0] == AT32_ACK)
        return 0;
    qDebug("erase sectors NACK");
    return -1;
}

int at32_erase_sector_cmd(std::uint16_t sector)
{
    return at32_erase_sectors_cmd(sector, 1);
}

int at32_erase_global_cmd()
{
    const std::uint8_t cmd[] = {0x44, 0xBB};
    if (ackPhase(cmd, sizeof cmd, kPhaseTimeoutMs, "erase cmd NACK, retry") != 0)
        return -1;
    const std::uint8_t param[] = {0xFF, 0xFF, 0x00};
    // Only the parameter phase gets the 15-second receive timeout.
    return ackPhase(param, sizeof param, kGlobalEraseTimeoutMs, "erase param NACK, retry");
}

int at32_write_memory_cmd(std::uint32_t address, const std::uint8_t *data, std::uint32_t len)
{
    // Takes 1 to 256 bytes per call, because the length byte carries len - 1.
    if (!data || len < 1 || len > 256)
        return -1;
    // Drops leftover reports so that the next ACK read belongs to this command.
    at32_flush_recv(0);

    const std::uint8_t cmd[] = {0x31, 0xCE};
    if (writePhase(cmd, sizeof cmd,
                   "write mem cmd NACK, abort cmd (access protect enabled, or stale resp / byte-stream desync)",
                   "write mem cmd unexpected resp, retry")
        != 0)
        return -1;

    std::uint8_t addr[5];
    putBe32(addr, address);
    addr[4] = at32_xor_checksum(addr, 4);
    if (writePhase(addr, sizeof addr, "write mem addr NACK, abort cmd (device has left write memory)",
                   "write mem addr unexpected resp, retry")
        != 0)
        return -1;

    std::uint8_t block[1 + 256 + 1];
    // Example: 256 bytes send the length byte 0xFF, the data, and an XOR over both, 258 bytes in
    // all.
    block[0] = static_cast<std::uint8_t>(len - 1);
    std::memcpy(block + 1, data, len);
    block[len + 1] = at32_xor_checksum(block, len + 1);
    return writePhase(block, len + 2, "write mem data NACK, abort cmd (device has left write memory)",
                      "write mem data unexpected resp, retry");
}

int at32_firmware_crc_cmd(std::uint32_t address, std::uint16_t count, std::uint32_t *crc)
{
    const std::uint8_t cmd[] = {0xAC, 0x53};
    if (ackPhase(cmd, sizeof cmd, kPhaseTimeoutMs, nullptr) != 0)
        return -1;
    std::uint8_t addr[5];
    putBe32(addr, address);
    addr[4] = at32_xor_checksum(addr, 4);
    if (ackPhase(addr, sizeof addr, kPhaseTimeoutMs, nullptr) != 0)
        return -1;
    std::uint8_t pages[3];
    // Page count minus one, big-endian, and the check byte is the inverted XOR: count 4 sends 00
    // 03 FC.
    pages[0] = static_cast<std::uint8_t>((count - 1) >> 8);
    pages[1] = static_cast<std::uint8_t>(count - 1);
    pages[2] = static_cast<std::uint8_t>(~at32_xor_checksum(pages, 2));
    if (ackPhase(pages, sizeof pages, kPhaseTimeoutMs, nullptr) != 0)
        return -1;

    // The CRC follows the last ACK in reports of its own.
    std::uint8_t bytes[8];
    int got = 0;
    const std::uint64_t start = get_timestamp_ms();
    while (got < 4) {
        std::uint8_t report[PASSTHROUGH_REPORT_SIZE] = {};
        const int n = g_dev ? hid_read_timeout(g_dev, report, sizeof report, PASSTHROUGH_READ_MS) : -1;
        if (n > 0) {
            const int count = passthrough_report_data(report, n);
            for (int i = 0; i < count && got < int(sizeof bytes); ++i)
                bytes[got++] = report[4 + i];
        }
        // A read error or a missing handle fails at once; otherwise the loop waits until 2 s have
        // passed.
        if (got < 4 && (n < 0 || get_timestamp_ms() - start >= kCrcTimeoutMs)) {
            qDebug("at32 crc recv timeout");
            return -1;
        }
    }
    if (crc)
        *crc = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8
               | bytes[3];
    return 0;
}

std::uint32_t at32_expected_firmware_crc(const std::uint8_t *image, std::uint32_t size, std::uint32_t length)
{
    // Bytes past the image, or every byte when image is null, count as 0xFF, the erased-flash
    // value. This lets a length rounded up to whole pages match what the chip holds.
    const auto byteAt = [&](std::uint64_t i) -> std::uint32_t { return i < size && image ? image[i] : 0xFF; };
    std::uint32_t crc = 0xFFFFFFFF;
    // Folds little-endian 32-bit words MSB first through polynomial 0x04C11DB7, starting from all
    // ones, with no final inversion. A length that is not a multiple of 4 still takes a whole last
    // word.
    for (std::uint64_t at = 0; at < length; at += 4) {
        const std::uint32_t word = byteAt(at) | byteAt(at + 1) << 8 | byteAt(at + 2) << 16 | byteAt(at + 3) << 24;
        crc ^= word;
        for (int bit = 0; bit < 32; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

int at32_check_firmware_crc(std::uint32_t address, std::uint16_t count, std::uint32_t expected, std::uint32_t *crc)
{
    std::uint32_t value = 0;
    if (at32_firmware_crc_cmd(address, count, &value) != 0)
        return -1;
    if (crc)
        *crc = value;
    // Returns -1 when the exchange failed, AT32_E_CRC_MISMATCH when the value differs and 0 when
    // it matches. *crc is set in the last two cases.
    return value == expected ? 0 : AT32_E_CRC_MISMATCH;
}

int at32_jump_cmd(std::uint32_t address)
{
    const std::uint8_t cmd[] = {0x21, 0xDE};
    if (ackPhase(cmd, sizeof cmd, kPhaseTimeoutMs, "jump cmd NACK, retry") != 0)
        return -1;
    std::uint8_t addr[5];
    putBe32(addr, address);
    addr[4] = at32_xor_checksum(addr, 4);
    return ackPhase(addr, sizeof addr, kPhaseTimeoutMs, "jump addr NACK, retry");
}

int at32_probe_cmd(std::uint32_t timeoutMs)
{
    const std::uint8_t cmd[] = {0x01, 0xFE};
    std::uint8_t data[AT32_RECV_BUF_SIZE];
    // A single attempt with no retries and the full 255-byte capacity; the data it returns are
    // discarded.
    std::uint8_t count = kRecvMax;
    const char *why = "";
    return exchangeOnce(cmd, sizeof cmd, data, &count, timeoutMs, &why) == Exchange::Complete ? 0 : -1;
}

int at32_resync_cmd_session()
{
    for (int round = 1; round <= kResyncRounds; ++round) {
        // Each round drains leftover reports with a 200 ms flush before probing.
        at32_flush_recv(200);
        if (at32_probe_cmd(kPhaseTimeoutMs) == 0) {
            qDebug("at32 resync ok at round %d", round);
            return 0;
        }
        const std::uint8_t align = 0x00;
        // After a failed probe, one zero byte is sent to shift the loader's byte framing by one
        // before the next round. Its send result is not checked.
        at32_cmd_send(&align, 1, kPhaseTimeoutMs);
        qDebug("at32 resync round %d fail, send 1 align byte then probe again", round);
    }
    qDebug("at32 resync cmd session failed after %d rounds", kResyncRounds);
    return -1;
}
