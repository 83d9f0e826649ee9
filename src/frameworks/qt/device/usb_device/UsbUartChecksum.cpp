/*
 * Two XOR checks over a byte buffer for the serial frames: a 4-bit one that folds each byte's
 * nibbles together, and a plain 8-bit one. Both return -1 only for null pointers, and a length of
 * 0 yields 0.
 */
#include "frameworks/qt/device/usb_device/UsbUartChecksum.h"

namespace vx::uart {

int xor4(const std::uint8_t *data, std::uint16_t length, std::uint8_t *out)
{
    if (!data || !out)
        return -1;
    std::uint8_t value = 0;
    for (std::uint16_t i = 0; i < length; ++i)
        value ^= static_cast<std::uint8_t>((data[i] >> 4) ^ (data[i] & 0x0F));
    *out = static_cast<std::uint8_t>(value & 0x0F);
    return 0;
}

int xor8(const std::uint8_t *data, std::uint16_t length, std::uint8_t *out)
{
    if (!data || !out)
        return -1;
    std::uint8_t value = 0;
    for (std::uint16_t i = 0; i < length; ++i)
        value ^= data[i];
    *out = value;
    return 0;
}

} // namespace vx::uart
