/*
 * Implements the shared reply check and the send wrapper. replyIs checks the length and then the
 * head. parseByte and parseTwoBytes build on it for the common one- and two-byte replies. withType
 * points a head at another device type, and send hands a payload vector to hidCmdSend.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdCommon.h"

#include <limits>

namespace VXHidCmdHelper::detail {

bool replyIs(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, unsigned minPayload,
             HeadCheck check)
{
    // The reply needs the 8 header bytes plus minPayload bytes, for example 10 bytes when
    // minPayload is 2.
    if (!data || len < kPayloadOffset + minPayload)
        return false;
    switch (check) {
    case HeadCheck::Exact:
        return VXHidCmdV2Head(data[0], data[1], data[2], data[3]) == head;
    case HeadCheck::Masked:
        // The mask 0x1f keeps bits 0-4 of the module byte and drops the device type bits 5-7.
        return VXHidCmdV2Head(data[0], data[1] & 0x1f, data[2], data[3]) == head;
    case HeadCheck::MaskedType3:
        return getLibDeviceType(data[1]) == 3 && VXHidCmdV2Head(data[0], data[1] & 0x1f, data[2], data[3]) == head;
    }
    // This is reached only for a check value outside the three enumerators.
    return false;
}

int parseByte(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, std::uint8_t &out)
{
    if (!replyIs(data, len, head, 1))
        return -1;
    out = data[kPayloadOffset];
    return 0;
}

int parseTwoBytes(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, std::uint8_t &first,
                  std::uint8_t &second)
{
    if (!replyIs(data, len, head, 2))
        return -1;
    first = data[kPayloadOffset];
    second = data[kPayloadOffset + 1];
    return 0;
}

VXHidCmdV2Head withType(const VXHidCmdV2Head &head, LibDeviceType_e type)
{
    return VXHidCmdV2Head(head.reportId, makeModuleByte(type, head.module), head.sub, head.id);
}

int send(UsbHidCtrl *ctrl, const VXHidCmdV2Head &head, const std::vector<std::uint8_t> &payload, bool sync,
         HidCmdCallback callback, std::uint8_t timeout)
{
    // Anything longer than 65535 bytes could not be narrowed to the 16-bit length that hidCmdSend
    // takes.
    if (!ctrl || payload.size() > std::numeric_limits<std::uint16_t>::max())
        return -1;
    return hidCmdSend(ctrl, head, payload.empty() ? nullptr : payload.data(),
                      static_cast<std::uint16_t>(payload.size()), sync, std::move(callback), timeout);
}

} // namespace VXHidCmdHelper::detail
