#pragma once

// The burn protocol of the CSK audio chip's serial loader, carried through
// the device's pass-through reports: request and reply frames are SLIP
// encoded (0xC0 frames, 0xDB 0xDC for 0xC0, 0xDB 0xDD for 0xDB) and cut
// into 32-byte reports of report id 0x09 on channel 0x1F.
//
// Plain functions over a handle that one thread uses at a time; only the
// transport's cancel flag may be set from another thread. Diagnostics go to
// standard output. All buffers are allocated when the handle is opened.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct hid_device_;
typedef struct hid_device_ hid_device;

// Result codes of the transport besides a count of bytes.
constexpr ssize_t CSK_E_OVERFLOW = -12; // also cancellation
constexpr ssize_t CSK_E_BAD_ESCAPE = -22;
constexpr ssize_t CSK_E_TIMEOUT = -138;

// Results of csk_command besides 0 and the loader's error code.
constexpr std::uint8_t CSK_CMD_IO_FAILED = 0xFE;
constexpr std::uint8_t CSK_CMD_SHORT_REPLY = 0xFF;

constexpr std::size_t CSK_TX_BUFFER_SIZE = 8240;
constexpr std::size_t CSK_RX_BUFFER_SIZE = 148;
constexpr std::size_t CSK_REQUEST_HEAD_SIZE = 8;
constexpr std::size_t CSK_COMMAND_BUFFER_SIZE = 4120;
constexpr std::size_t CSK_PAYLOAD_MAX = CSK_COMMAND_BUFFER_SIZE - CSK_REQUEST_HEAD_SIZE;
constexpr std::size_t CSK_REPLY_BUFFER_SIZE = 74;
// One flash-data request carries at most this many data bytes.
constexpr std::uint32_t CSK_FLASH_BLOCK_MAX = 4096;
constexpr int CSK_CMD_TRY_COUNT = 10;

// Loader command codes.
constexpr std::uint8_t CSK_CMD_FLASH_BEGIN = 0x02;
constexpr std::uint8_t CSK_CMD_FLASH_DATA = 0x03;
constexpr std::uint8_t CSK_CMD_FLASH_END = 0x04;
constexpr std::uint8_t CSK_CMD_SYNC = 0x08;
constexpr std::uint8_t CSK_CMD_CHANGE_BAUD = 0x0F;
constexpr std::uint8_t CSK_CMD_FLASH_MD5 = 0x13;
constexpr std::uint8_t CSK_CMD_ERASE_REGION = 0xD1;
// The error code after which a flash-data request pauses before failing.
constexpr std::uint8_t CSK_ERR_BLOCK_BUSY = 0x0A;

struct csk_transport
{
    hid_device *device = nullptr;
    std::uint8_t *tx = nullptr;
    std::size_t txCapacity = 0;
    std::uint8_t *rx = nullptr;
    std::size_t rxCapacity = 0;
    // Once set, every transfer stops with CSK_E_OVERFLOW and sets
    // interrupted; nothing in the layer clears it.
    std::atomic<bool> cancel{false};
    std::atomic<bool> interrupted{false};
    // 0 waiting for a frame start, 1 inside a frame, 2 after an escape byte.
    int decodeState = 0;
};

struct csk_handle
{
    hid_device *device = nullptr;
    csk_transport *transport = nullptr;
    // The request head, then the payload at payload().
    std::uint8_t *command = nullptr;
    std::uint8_t *reply = nullptr;
    int flag = 0;

    std::uint8_t *payload() { return command + CSK_REQUEST_HEAD_SIZE; }
};

csk_transport *csk_transport_open(hid_device *dev, std::size_t txCapacity, std::size_t rxCapacity);
void csk_transport_close(csk_transport **transport);

// dev is not owned. Null when the buffers cannot be had.
csk_handle *csk_open(hid_device *dev, int flag);
// Frees the handle and sets *h to null; a null h is ignored.
void csk_close(csk_handle **h);

// Sends data as one frame; the length of the encoded frame, or a result
// code (CSK_E_OVERFLOW before anything is written when the frame does not
// fit the transmit buffer; CSK_E_TIMEOUT when a report could not be written
// within timeoutMs).
ssize_t csk_frame_write(csk_transport *t, const std::uint8_t *data, std::size_t len, unsigned timeoutMs);
// Reads the next frame into out; the count of decoded bytes (0 for an empty
// frame) or a result code. Reports of other channels and bytes before a
// frame start are skipped, bytes of a report after the frame end dropped.
ssize_t csk_frame_read(csk_transport *t, std::uint8_t *out, std::size_t max, unsigned timeoutMs);

// One request whose payload already stands at h->payload(), and its reply:
// 0, the loader's error code, CSK_CMD_IO_FAILED or CSK_CMD_SHORT_REPLY.
// value, when given, receives the reply's value field.
std::uint8_t csk_command(csk_handle *h, std::uint8_t cmd, std::uint16_t payloadLen, std::uint32_t checksum,
                         std::uint32_t *value, unsigned timeoutMs);
// As csk_command, true for 0; the reply's status bytes (and the 16 digest
// bytes of a flash MD5 reply) are copied to data, at most max, their count
// to *dataLen.
bool csk_command_with_data(csk_handle *h, std::uint8_t cmd, std::uint16_t payloadLen, std::uint32_t checksum,
                           std::uint32_t *value, std::uint8_t *data, std::size_t max, std::size_t *dataLen,
                           unsigned timeoutMs);
// Waits up to timeoutMs for a reply frame of cmd, skipping empty and other
// frames; its length, with *frame pointing at it in the handle's reply
// buffer (valid until the next command), or a result code.
ssize_t csk_wait_response(csk_handle *h, std::uint8_t cmd, const std::uint8_t **frame, unsigned timeoutMs);
// Sends bytes as one frame.
bool csk_raw_write(csk_handle *h, const std::uint8_t *data, std::size_t len, unsigned timeoutMs);

// Single attempts, true on success.
bool csk_cmd_flash_begin(csk_handle *h, std::uint32_t size, std::uint32_t blocks, std::uint32_t blockSize,
                         std::uint32_t offset);
// len at most CSK_FLASH_BLOCK_MAX.
bool csk_cmd_flash_block(csk_handle *h, const std::uint8_t *data, std::uint32_t len, std::uint32_t seq);
bool csk_cmd_flash_finish(csk_handle *h);
bool csk_cmd_erase_region(csk_handle *h, std::uint32_t offset, std::uint32_t size);
bool csk_cmd_flash_md5(csk_handle *h, std::uint32_t offset, std::uint32_t size, std::uint8_t digest[16]);
bool csk_cmd_change_baud(csk_handle *h, std::uint32_t newRate, std::uint32_t oldRate);
bool csk_cmd_sync(csk_handle *h, std::uint16_t timeoutMs);

// Up to CSK_CMD_TRY_COUNT attempts of the single command; true at the first
// success. The flash begin always announces 4096-byte blocks.
bool cskburn_burn_start(csk_handle *h, std::uint32_t offset, std::uint32_t size, std::uint32_t blocks);
bool cskburn_burn_block(csk_handle *h, const std::uint8_t *data, std::uint32_t len, std::uint32_t seq);
bool cskburn_burn_finish(csk_handle *h);
bool cskburn_burn_md5(csk_handle *h, std::uint32_t offset, std::uint32_t size, std::uint8_t digest[16]);
bool cskburn_erase_flash(csk_handle *h, std::uint32_t offset, std::uint32_t size);
bool cskburn_change_baud(csk_handle *h, std::uint32_t newRate, std::uint32_t oldRate);
