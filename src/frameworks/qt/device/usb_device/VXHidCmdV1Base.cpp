/*
 * Implements version 1 of the command protocol. hidCmdSend cuts a payload into reports that carry
 * group, id, fragment index, the big-endian total length and the fragment length, then runs the
 * exchange. VXHidCmdV1RecvFsm reads the same layout back, and hidCmdParseOneByte takes the first
 * payload byte of a reassembled reply.
 */
#include "frameworks/qt/device/usb_device/VXHidCmdV1Base.h"

#include "frameworks/qt/device/usb_device/VXHidCmdExchange.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <algorithm>
#include <cstring>
#include <string>

std::uint8_t VXHidCmdV1RecvFsm::onDataRecv(const std::uint8_t *data, std::uint8_t len)
{
    if (!data || len < kHeaderLen || data[0] != kReportId)
        return kBadReport;

    // A local copy lets the fix-up below change the lengths without touching the caller's data;
    // any uint8_t len fits in 256 bytes.
    std::uint8_t report[256];
    std::memcpy(report, data, len);
    // Some firmware answers the version query with one 3-byte version but
    // wrong lengths in its header; such a reply is taken as that version.
    if (report[1] == 2 && report[2] == 9 && len >= 13 && report[10] == 0 && report[11] == 0 && report[12] == 0) {
        report[5] = 3;
        report[6] = 3;
    }

    const std::uint8_t fragLen = report[6];
    // Rejects a fragment length that would reach past the bytes actually read.
    if (fragLen > len - kHeaderLen)
        return kBadFragment;
    // The head is the first three bytes, and the total length is bytes 4 and 5, high byte first.
    return acceptFragment({report, kHeaderLen, 3, report[3], fragLen, static_cast<std::uint16_t>(report[4] << 8 | report[5])});
}

namespace VXHidCmdV1Helper {

int hidCmdSend(UsbHidCtrl *ctrl, const VXHidCmdV1Head &head, const std::uint8_t *data, std::uint16_t len,
               bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    // A synchronous send needs a callback and a nonzero poll count, and a null payload is accepted
    // only when len is 0.
    if (!ctrl || (sync && (timeout == 0 || !callback)) || (len > 0 && !data))
        return -1;

    std::vector<vx::usb::HidReport> reports;
    reports.reserve(len / kFragmentPayload + 1);
    std::uint16_t offset = 0;
    std::uint8_t index = 0;
    // Because this is a do-while, an empty payload still sends one report with fragment length 0.
    do {
        const std::uint8_t fragLen = static_cast<std::uint8_t>(std::min<int>(len - offset, kFragmentPayload));
        vx::usb::HidReport report;
        report.bytes[0] = head.reportId;
        report.bytes[1] = head.group;
        report.bytes[2] = head.id;
        report.bytes[3] = index++;
        report.bytes[4] = static_cast<std::uint8_t>(len >> 8);
        report.bytes[5] = static_cast<std::uint8_t>(len & 0xff);
        report.bytes[6] = fragLen;
        if (fragLen)
            std::memcpy(report.bytes.data() + 7, data + offset, fragLen);
        report.len = 7u + fragLen;
        reports.push_back(report);
        offset = static_cast<std::uint16_t>(offset + fragLen);
    } while (offset < len);

    const std::uint8_t headBytes[3] = {head.reportId, head.group, head.id};
    VXHidCmdV1RecvFsm fsm;
    const int result = vx::usb::exchangeHidCommand(*ctrl, reports, sync, callback, timeout, fsm,
                                                   {headBytes, 3, VXHidCmdV1RecvFsm::kHeaderLen});
    callback = nullptr;
    return result;
}

int hidCmdParseOneByte(const std::uint8_t *data, std::uint16_t len, std::uint8_t &out,
                       const VXHidCmdV1Head &expected)
{
    if (!data || len <= 7)
        return -1;
    if (VXHidCmdV1Head(data[0], data[1], data[2]) != expected)
        return -1;
    // The payload starts at byte 7, as hidCmdSend lays it out, so a reply needs more than 7 bytes.
    out = data[7];
    return 0;
}

} // namespace VXHidCmdV1Helper
