#pragma once

// What every command family of HID protocol version 2 shares: the device
// type of the module byte, the three ways a reply's head is checked, the
// little-endian payload writer and readers.
//
// Builders return what hidCmdSend returns, or -1 without sending (and
// without calling the callback) when ctrl is null or an argument cannot be
// sent. Parsers take the reply as hidCmdSend's callback hands it over: the
// 8-byte header of its first report, then the whole payload; payload byte k
// is reply byte 8 + k. They return 0 with the outputs written, or -1 with
// the outputs untouched unless a command says otherwise. Reply lengths are
// 16 bits wide, so that long lists still parse.

#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Bits 5-7 of the module byte: 0 addresses the device itself; the upgrade
// drivers address its audio chip with 2 and its motor controller with 3.
using LibDeviceType_e = std::uint8_t;

namespace VXHidCmdHelper {

// The result code of a set command that the device accepted.
inline constexpr std::uint8_t kResultSuccess = 0x20;

namespace detail {

enum class HeadCheck {
    Exact,       // all four bytes, so the reply's type bits must be 0
    Masked,      // type bits of the module byte ignored
    MaskedType3, // type bits ignored by the head, but they must be 3
};

// data holds the head and at least minPayload payload bytes, and its head
// passes the check.
bool replyIs(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, unsigned minPayload,
             HeadCheck check = HeadCheck::Exact);

// Exact head and at least one payload byte: out = payload byte 0.
int parseByte(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, std::uint8_t &out);
// Exact head and at least two payload bytes: payload bytes 0 and 1.
int parseTwoBytes(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, std::uint8_t &first,
                  std::uint8_t &second);

// The constant head with its module byte addressing another device type.
VXHidCmdV2Head withType(const VXHidCmdV2Head &head, LibDeviceType_e type);

// -1 for a null ctrl (the callback is dropped uncalled), else hidCmdSend.
int send(UsbHidCtrl *ctrl, const VXHidCmdV2Head &head, const std::vector<std::uint8_t> &payload, bool sync,
         HidCmdCallback callback, std::uint8_t timeout);

// Lays out a request payload, integers and floats little-endian, no gaps.
class Payload
{
public:
    Payload &u8(std::uint8_t value)
    {
        bytes_.push_back(value);
        return *this;
    }
    Payload &u16(std::uint16_t value) { return le(value, 2); }
    Payload &u32(std::uint32_t value) { return le(value, 4); }
    Payload &f32(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return le(bits, 4);
    }
    Payload &bytes(const void *data, std::size_t len)
    {
        const auto *p = static_cast<const std::uint8_t *>(data);
        bytes_.insert(bytes_.end(), p, p + len);
        return *this;
    }
    const std::vector<std::uint8_t> &data() const { return bytes_; }

private:
    Payload &le(std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }

    std::vector<std::uint8_t> bytes_;
};

// Readers of little-endian payload fields; p points at the field.
inline std::uint16_t u16At(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t u32At(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint64_t u64At(const std::uint8_t *p)
{
    return std::uint64_t(u32At(p)) | std::uint64_t(u32At(p + 4)) << 32;
}
inline float f32At(const std::uint8_t *p)
{
    const std::uint32_t bits = u32At(p);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline constexpr unsigned kPayloadOffset = 8;

} // namespace detail
} // namespace VXHidCmdHelper
