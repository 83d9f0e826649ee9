#pragma once

// The part of sending a command that both protocol versions share: holding
// the channel, writing the reports and waiting for the reply.

#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vx::usb {

struct HidReport
{
    std::array<std::uint8_t, 32> bytes{};
    unsigned len = 0;
};

struct HidExchange
{
    const std::uint8_t *head = nullptr; // the bytes a reply must repeat
    unsigned headLen = 0;
    unsigned minReplyReport = 0; // shorter reads are skipped
};

// Runs one command on ctrl under its command lock and pause flag. The
// callback is called exactly once in synchronous mode.
int exchangeHidCommand(UsbHidCtrl &ctrl, const std::vector<HidReport> &reports, bool sync,
                       const HidCmdCallback &callback, std::uint8_t timeout, VXHidCmdRecvFsm &fsm,
                       const HidExchange &match);

} // namespace vx::usb
