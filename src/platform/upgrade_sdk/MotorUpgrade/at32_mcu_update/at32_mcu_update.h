#pragma once

// The AT32 system bootloader over the device's pass-through reports: sync
// byte, commands as code and complement, ACK 0x79 and NACK 0x1F, addresses
// big-endian with an XOR check byte. One device at a time in the process;
// every call runs on the caller's thread and logs to the debug log.

#include <cstdint>

struct hid_device_;
typedef struct hid_device_ hid_device;

constexpr std::uint8_t AT32_ACK = 0x79;
constexpr std::uint8_t AT32_NACK = 0x1F;
constexpr int AT32_CMD_TRY_COUNT = 10;
// at32_check_firmware_crc: the chip's CRC differs from the image's.
constexpr int AT32_E_CRC_MISMATCH = -2;
// Receive buffers hold this many bytes; a reply's length fits one byte.
constexpr int AT32_RECV_BUF_SIZE = 256;
// The data area of the get-version and get-ID replies.
constexpr int AT32_DATA_AREA_SIZE = 8;

struct at32_chip_id_t
{
    std::uint32_t id = 0; // data bytes 1 to 4, little-endian
    std::uint8_t ext = 0; // data byte 5
};

// -- transport
// Binds the layer to dev (not owned); -1 for null.
int at32_set_hid_dev(hid_device *dev);
int at32_cmd_send(const std::uint8_t *data, std::uint32_t len, std::uint32_t timeoutMs);
// buf holds AT32_RECV_BUF_SIZE bytes; ends as soon as the data received so
// far ends with ACK or NACK.
int at32_cmd_recv(std::uint8_t *buf, std::uint8_t *len, std::uint32_t timeoutMs);
void at32_flush_recv(std::uint32_t timeoutMs);
std::uint8_t at32_xor_checksum(const std::uint8_t *data, std::uint32_t n);

// -- commands: 0 on success, -1 on failure
int at32_send_byte_wait_ack(std::uint8_t byte, std::uint32_t timeoutMs);
int at32_sync_cmd();
// A command with a data reply. *dataLen holds the capacity of data on entry
// and the count of data bytes on success; a longer reply fails the attempt.
int at32_cmd_process(const std::uint8_t *cmd, std::uint32_t len, std::uint8_t *data, std::uint8_t *dataLen,
                     std::uint32_t timeoutMs);
int at32_get_version_cmd(std::uint8_t *version, std::uint8_t bid[2]);
int at32_get_id_cmd(at32_chip_id_t *id);
int at32_erase_sectors_cmd(std::uint16_t start, std::uint16_t count);
int at32_erase_sector_cmd(std::uint16_t sector);
int at32_erase_global_cmd();
int at32_write_memory_cmd(std::uint32_t address, const std::uint8_t *data, std::uint32_t len);
int at32_firmware_crc_cmd(std::uint32_t address, std::uint16_t count, std::uint32_t *crc);
// The CRC the loader's firmware-CRC command gives for `length` bytes of
// flash that hold the image's `size` bytes followed by erased flash (0xFF):
// the MCU's CRC unit (polynomial 0x04C11DB7, start value 0xFFFFFFFF, no
// reflection, no final XOR) fed with the flash as little-endian 32-bit
// words.
std::uint32_t at32_expected_firmware_crc(const std::uint8_t *image, std::uint32_t size, std::uint32_t length);
// The firmware-CRC command over `count` pages from address, compared with
// expected: 0 when they agree, AT32_E_CRC_MISMATCH when not, -1 when the
// command failed. *crc, when given, receives the chip's value.
int at32_check_firmware_crc(std::uint32_t address, std::uint16_t count, std::uint32_t expected, std::uint32_t *crc);
int at32_jump_cmd(std::uint32_t address);
int at32_resync_cmd_session();
int at32_probe_cmd(std::uint32_t timeoutMs);
