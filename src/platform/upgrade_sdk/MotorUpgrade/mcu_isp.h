#pragma once

// In-system programming of a CW32 MCU through its loader: frames of 0x65,
// payload length, payload and CRC-16/X-25 (low byte first), carried in the
// pass-through reports of the device. One device at a time in the process;
// every command runs on the caller's thread, makes up to
// CW_MCU_ISP_CMD_TRY_COUNT attempts and prints its diagnostics to standard
// output.

#include <cstdint>

struct hid_device_;
typedef struct hid_device_ hid_device;

constexpr int CW_MCU_ISP_CMD_TRY_COUNT = 10;
// The largest reply frame; the reply buffers hold this many bytes.
constexpr int MCU_ISP_REPLY_MAX = 32;
// The chip name of a query reply: the reply frame less its head, status,
// four leading bytes and CRC.
constexpr int MCU_ISP_CHIP_NAME_MAX = MCU_ISP_REPLY_MAX - 9;

// Binds the layer to dev (not owned); -1 for null.
int mcu_isp_set_hid_dev(hid_device *dev);

// chipName must hold MCU_ISP_CHIP_NAME_MAX bytes.
int mcu_isp_query_cmd(std::uint8_t *chipName, std::uint8_t *chipNameLen);
int mcu_isp_pps_cmd();
int mcu_isp_set_base_addr_cmd();
int mcu_isp_erase_flash_chip_cmd();
int mcu_isp_erase_flash_sector_cmd(std::uint16_t address);
// At most 252 bytes fit one frame.
int mcu_isp_write_data_cmd(std::uint16_t address, const std::uint8_t *data, std::uint32_t len);
int mcu_isp_verify_data_crc_cmd(std::uint16_t address, std::uint16_t length, std::uint16_t *crc);
int mcu_isp_set_flash_read_out_level_cmd();
int mcu_isp_jump_cmd(std::uint32_t address);

// One exchange, a single attempt: the request frame for payload, then its
// reply frame (status 0 required) copied to reply, which holds
// MCU_ISP_REPLY_MAX bytes.
int mcu_isp_cmd_process(const std::uint8_t *payload, std::uint32_t len, std::uint8_t *reply,
                        std::uint8_t *replyLen, std::uint32_t timeoutMs);
// The reply half alone: length and CRC are checked, the status is not.
int lib_hid_device_read(std::uint8_t *reply, std::uint8_t *replyLen, std::uint32_t timeoutMs);
// The sending half alone.
int lib_hid_device_write(const std::uint8_t *data, std::uint32_t len, std::uint32_t timeoutMs);
