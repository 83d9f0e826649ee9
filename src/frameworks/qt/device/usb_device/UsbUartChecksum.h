#pragma once

// The checks of the serial link's frames.

#include <cstdint>

namespace vx::uart {

// XOR over all bytes of (high nibble XOR low nibble): a 4-bit value in *out.
// 0, or -1 for a null input or output.
int xor4(const std::uint8_t *data, std::uint16_t length, std::uint8_t *out);
// XOR of all bytes. 0, or -1 for a null input or output.
int xor8(const std::uint8_t *data, std::uint16_t length, std::uint8_t *out);

} // namespace vx::uart
