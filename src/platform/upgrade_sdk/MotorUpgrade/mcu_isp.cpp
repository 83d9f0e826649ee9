/*
 * Runs the CW32 loader's commands over the pass-through reports. Each command builds a payload and
 * hands it to run, which retries the single exchange of mcu_isp_cmd_process: frame the payload,
 * drain stale reports, send, then reassemble and check the reply frame. The borrowed device and
 * the report head are file-level state set by mcu_isp_set_hid_dev, which must come before any
 * command; until then every send and read fails with -1. Fields are read from fixed reply offsets
 * only after the status and a per-command minimum length have been checked.
 */
#include "mcu_isp.h"

#include "hid_passthrough.h"
#include "motor_upgrade_common.h"

#include <hidapi.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint8_t kFrameStart = 0x65;
constexpr std::uint32_t kExchangeTimeoutMs = 1000;
// A request frame: start, length, at most 255 payload bytes, CRC.
constexpr std::uint32_t kPayloadMax = 255;
// Stale replies of a failed attempt are dropped before the next request;
// a loader never has more than a few reports outstanding.
constexpr int kDrainMaxReports = 64;

// Used by every send, read and drain; null until mcu_isp_set_hid_dev succeeds.
hid_device *g_dev = nullptr;
std::uint8_t g_head[2] = {PASSTHROUGH_REPORT_ID, PASSTHROUGH_CHANNEL};

// Per-command retry settings for run. The default minReply of 5 fits a reply of start byte,
// length, status and two CRC bytes with nothing else.
struct Command
{
    // printf format of the retry line, with the attempt number.
    const char *retryLine;
    // Reply frames shorter than this lack the command's result data.
    int minReply = 5;
    // When set, run sleeps 20 ms after each failed attempt, the last one included.
    bool pauseAfterFailure = false;
};

int run(const Command &command, const std::uint8_t *payload, std::uint32_t len, std::uint8_t *reply,
        std::uint8_t *replyLen)
{
    // A transport, CRC or status failure and a reply shorter than command.minReply all count as
    // failed attempts and are retried.
    for (int attempt = 1; attempt <= CW_MCU_ISP_CMD_TRY_COUNT; ++attempt) {
        if (mcu_isp_cmd_process(payload, len, reply, replyLen, kExchangeTimeoutMs) == 0) {
            if (*replyLen >= command.minReply)
                return 0;
            std::printf("resp_len err, value: %d\n", *replyLen);
        }
        std::printf(command.retryLine, attempt);
        if (command.pauseAfterFailure)
            sleep_ms(20);
    }
    return -1;
}

// For commands whose reply carries nothing beyond the status, so the reply is kept in a local
// buffer and discarded.
int run(const Command &command, const std::uint8_t *payload, std::uint32_t len)
{
    std::uint8_t reply[MCU_ISP_REPLY_MAX];
    std::uint8_t replyLen = 0;
    return run(command, payload, len, reply, &replyLen);
}

} // namespace

int mcu_isp_set_hid_dev(hid_device *dev)
{
    if (!dev) {
        std::printf("mcu_isp_set_hid_dev nullptr\n");
        return -1;
    }
    g_dev = dev;
    g_head[0] = PASSTHROUGH_REPORT_ID;
    g_head[1] = PASSTHROUGH_CHANNEL;
    return 0;
}

int lib_hid_device_write(const std::uint8_t *data, std::uint32_t len, std::uint32_t timeoutMs)
{
    if (passthrough_send(g_dev, g_head, data, len, timeoutMs, nullptr) != 0) {
        std::printf("mcu isp cmd send err\n");
        return -1;
    }
    return 0;
}

int lib_hid_device_read(std::uint8_t *reply, std::uint8_t *replyLen, std::uint32_t timeoutMs)
{
    if (!reply || !replyLen || !g_dev)
        return -1;
    *replyLen = 0;
    const std::uint64_t start = get_timestamp_ms();
    int total = 0;
    int expected = 0;
    for (;;) {
        std::uint8_t report[PASSTHROUGH_REPORT_SIZE] = {};
        const int n = hid_read_timeout(g_dev, report, sizeof report, PASSTHROUGH_READ_MS);
        if (n < 0) {
            std::printf("lib_hid_device_read read err\n");
            return -1;
        }
        if (n > 0) {
            const int count = passthrough_report_data(report, n);
            if (count > 0) {
                // Only the first data of a reply carries the frame head. The expected total is the
                // length byte plus the start, length and two CRC bytes, so a length of 3 expects 7
                // bytes. If the first data does not begin with the start byte, expected stays 0
                // and the read runs until overflow or timeout.
                if (total == 0 && report[4] == kFrameStart)
                    expected = report[5] + 4;
                // Refused before copying, so reply never receives more than MCU_ISP_REPLY_MAX
                // bytes.
                if (total + count > MCU_ISP_REPLY_MAX) {
                    std::printf("resp_len err, value: %d\n", total + count);
                    return -1;
                }
                std::memcpy(reply + total, report + 4, std::size_t(count));
                total += count;
            }
            // A report of another channel before any reply data completes
            // an empty reply, which the length check refuses.
            if (total == expected) {
                *replyLen = static_cast<std::uint8_t>(total);
                if (total <= 2) {
                    std::printf("resp_len err, value: %d\n", total);
                    return -1;
                }
                // The last two bytes are the CRC of everything before them, low byte first, as in
                // the request frame.
                const std::uint16_t crc = calc_crc16(reply, total - 2);
                if (reply[total - 2] != (crc & 0xFF) || reply[total - 1] != (crc >> 8)) {
                    std::printf("recv crc16 verify err\n");
                    return -1;
                }
                return 0;
            }
        }
        // A read that returns nothing after PASSTHROUGH_READ_MS also lands here. The deadline is
        // checked only between reads, so it can be passed by up to one read wait.
        if (get_timestamp_ms() - start >= timeoutMs) {
            std::printf("lib_hid_device_read elapsed >= timeout\n");
            return -1;
        }
    }
}

int mcu_isp_cmd_process(const std::uint8_t *payload, std::uint32_t len, std::uint8_t *reply,
                        std::uint8_t *replyLen, std::uint32_t timeoutMs)
{
    if (!payload || len == 0 || len > kPayloadMax || !reply || !replyLen)
        return -1;
    std::uint8_t frame[kPayloadMax + 4];
    frame[0] = kFrameStart;
    frame[1] = static_cast<std::uint8_t>(len);
    std::memcpy(frame + 2, payload, len);
    // The CRC covers the start byte, the length and the payload (len + 2 bytes), so a 1-byte
    // payload makes a 5-byte frame.
    put_le16(frame + 2 + len, calc_crc16(frame, int(len) + 2));

    // A zero wait takes only reports already queued, such as late replies to an earlier failed
    // attempt, so none of them is read as this request's reply.
    passthrough_drain(g_dev, 0, kDrainMaxReports);
    if (lib_hid_device_write(frame, len + 4, timeoutMs) != 0)
        return -1;
    if (lib_hid_device_read(reply, replyLen, timeoutMs) != 0) {
        std::printf("mcu isp cmd recv err\n");
        return -1;
    }
    // reply[2] is the status byte after start and length; lib_hid_device_read has already required
    // more than two bytes.
    if (reply[2] != 0) {
        std::printf("mcu_isp_cmd_process resp: 0x%x\n", reply[2]);
        return -1;
    }
    return 0;
}

int mcu_isp_query_cmd(std::uint8_t *chipName, std::uint8_t *chipNameLen)
{
    if (!chipName) {
        std::printf("query nullptr\n");
        return -1;
    }
    static const Command command{"mcu_isp_query_cmd :: CW_MCU_ISP_CMD_TRY_COUNT cmd send fail, try %d num\n", 9};
    const std::uint8_t payload[] = {0x10};
    std::uint8_t reply[MCU_ISP_REPLY_MAX];
    std::uint8_t replyLen = 0;
    if (run(command, payload, sizeof payload, reply, &replyLen) != 0)
        return -1;
    // A minReply of 9 keeps nameLen at 0 or more, and the 32-byte reply cap keeps it at most
    // MCU_ISP_CHIP_NAME_MAX. The name starts after the start byte, length, status and four more
    // bytes, and the two trailing CRC bytes are left out.
    const int nameLen = replyLen - 9;
    std::memcpy(chipName, reply + 7, std::size_t(nameLen));
    if (chipNameLen)
        *chipNameLen = static_cast<std::uint8_t>(nameLen);
    return 0;
}

int mcu_isp_pps_cmd()
{
    static const Command command{"mcu_isp_pps_cmd ::CW_MCU_ISP_CMD_TRY_COUNT cmd send fail, try %d num\n"};
    const std::uint8_t payload[] = {0x11, 0x34, 0x00};
    return run(command, payload, sizeof payload);
}

int mcu_isp_set_base_addr_cmd()
{
    static const Command command{
        "mcu_isp_set_base_addr_cmd :: CW_MCU_ISP_CMD_TRY_COUNT cmd send fail, try %d num\n"};
    const std::uint8_t payload[] = {0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    return run(command, payload, sizeof payload);
}

int mcu_isp_erase_flash_chip_cmd()
{
    static const Command command{
        "mcu_isp_erase_flash_chip_cmd :: CW_MCU_ISP_CMD_TRY_COUNT cmd send fail, try %d num\n"};
    const std::uint8_t payload[] = {0x24};
    return run(command, payload, sizeof payload);
}

int mcu_isp_erase_flash_sector_cmd(std::uint16_t address)
{
    static const Command command{
        "mcu_isp_erase_flash_sector_cmd :: CW_MCU_ISP_CMD_TRY_COUNT cmd send fail, try %d num\n"};
    std::uint8_t payload[3] = {0x26};
    put_le16(payload + 1, address);
    return run(command, payload, sizeof payload);
}

int mcu_isp_write_data_cmd(std::uint16_t address, const std::uint8_t *data, std::uint32_t len)
{
    // A null or empty buffer is refused, as is anything beyond the 252 bytes left after the opcode
    // and address.
    if (!data || len == 0 || len > kPayloadMax - 3)
        return -1;
    static const Command command{"mcu_isp_write_data_cmd :: CW_MCU_ISP_CMD_TRY_COUNT cmd send fail, try %d num\n",
                                 5, true};
    std::uint8_t payload[kPayloadMax] = {0x28};
    put_le16(payload + 1, address);
    std::memcpy(payload + 3, data, len);
    return run(command, payload, len + 3);
}

int mcu_isp_verify_data_crc_cmd(std::uint16_t address, std::uint16_t length, std::uint16_t *crc)
{
    static const Command command{
        "mcu_isp_verify_data_crc_cmd :: CW_MCU_ISP_CMD_TRY_COUNT cmd send fail, try %d num\n", 7};
    std::uint8_t payload[5] = {0x2A};
    put_le16(payload + 1, address);
    put_le16(payload + 3, length);
    std::uint8_t reply[MCU_ISP_REPLY_MAX];
    std::uint8_t replyLen = 0;
    if (run(command, payload, sizeof payload, reply, &replyLen) != 0)
        return -1;
    // The CRC follows the status byte, low byte first; a minReply of 7 guarantees both bytes are
    // present.
    if (crc)
        *crc = static_cast<std::uint16_t>(reply[3] | reply[4] << 8);
    return 0;
}

int mcu_isp_set_flash_read_out_level_cmd()
{
    static const Command command{
        "mcu_isp_set_flash_read_out_level_cmd :: CW_MCU_ISP_CMD_TRY_COUNT cmd send fail, try %d num\n"};
    const std::uint8_t payload[] = {0x30, 0x00};
    return run(command, payload, sizeof payload);
}

int mcu_isp_jump_cmd(std::uint32_t address)
{
    static const Command command{"mcu_isp_jump_cmd :: CW_MCU_ISP_CMD_TRY_COUNT cmd send fail, try %d num\n"};
    // The opcode, two zero bytes, then the 32-bit address low byte first.
    std::uint8_t payload[7] = {0x40, 0x00, 0x00};
    put_le32(payload + 3, address);
    return run(command, payload, sizeof payload);
}
