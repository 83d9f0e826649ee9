#pragma once

// Version 1 of the HID command protocol, spoken by older cameras: a 3-byte
// head, report id 7, a 7-byte report header with a big-endian total length
// and up to 25 payload bytes per report.
//
//   0 report id | 1 group | 2 id | 3 fragment index
//   4-5 total payload length, big-endian | 6 payload bytes in this report
//   7.. payload, zero padding

#include "frameworks/qt/device/usb_device/VXHidCmdRecvFsm.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"

#include <cstdint>

class UsbHidCtrl;

struct VXHidCmdV1Head
{
    constexpr VXHidCmdV1Head(std::uint8_t reportId, std::uint8_t group, std::uint8_t id)
        : reportId(reportId), group(group), id(id)
    {
    }

    std::uint8_t reportId;
    std::uint8_t group;
    std::uint8_t id;

    constexpr bool operator==(const VXHidCmdV1Head &other) const = default;
};

class VXHidCmdV1RecvFsm : public VXHidCmdRecvFsm
{
public:
    static constexpr std::uint8_t kReportId = 7;
    static constexpr std::uint8_t kHeaderLen = 7;

    std::uint8_t onDataRecv(const std::uint8_t *data, std::uint8_t len) override;
};

namespace VXHidCmdV1Helper {

inline constexpr std::uint8_t kFragmentPayload = 25;

// As VXHidCmdHelper::hidCmdSend, without the protocol-version check: the
// command goes to whatever device ctrl is.
int hidCmdSend(UsbHidCtrl *ctrl, const VXHidCmdV1Head &head, const std::uint8_t *data, std::uint16_t len,
               bool sync, HidCmdCallback callback, std::uint8_t timeout);

// The reply's head must be `expected` and carry at least one payload byte,
// which goes to out.
int hidCmdParseOneByte(const std::uint8_t *data, std::uint16_t len, std::uint8_t &out,
                       const VXHidCmdV1Head &expected);

} // namespace VXHidCmdV1Helper
