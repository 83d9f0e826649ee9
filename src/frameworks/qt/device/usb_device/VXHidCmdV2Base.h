#pragma once

// Version 2 of the HID command protocol: a 4-byte head names the command;
// command and reply travel as runs of 32-byte reports with report id 9, an
// 8-byte header and up to 24 payload bytes each.
//
//   0 report id | 1 module byte | 2 sub | 3 id | 4 fragment index
//   5-6 total payload length, little-endian | 7 payload bytes in this report
//   8.. payload, zero padding

#include "frameworks/qt/device/usb_device/VXHidCmdRecvFsm.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class UsbHidCtrl;

struct VXHidCmdV2Head
{
    constexpr VXHidCmdV2Head(std::uint8_t reportId, std::uint8_t module, std::uint8_t sub, std::uint8_t id)
        : reportId(reportId), module(module), sub(sub), id(id)
    {
    }

    std::uint8_t reportId;
    // Bits 0-4 the module, bits 5-7 the target device type.
    std::uint8_t module;
    std::uint8_t sub;
    std::uint8_t id;

    constexpr bool operator==(const VXHidCmdV2Head &other) const = default;
    // reportId << 24 | module << 16 | sub << 8 | id: how logs show a head.
    constexpr std::uint32_t value() const
    {
        return std::uint32_t(reportId) << 24 | std::uint32_t(module) << 16 | std::uint32_t(sub) << 8 | id;
    }
};

// Outcome of a synchronous command.
enum class RetType : int {
    Success = 0,
    SendFail = 1,    // not a version-2 device, or a report could not be written
    ReadFail = 2,    // a read failed, or the reply could not be reassembled
    WaitTimeout = 3, // no matching reply within the polls
};

// (outcome, reply, reply length). For Success the reply is the header of its
// first report followed by the whole payload; it belongs to the sender and
// is valid during the call only. Otherwise null and 0.
using HidCmdCallback = std::function<void(RetType, const std::uint8_t *, std::uint16_t)>;
// Callers whose length is one byte wide.
using HidCmdByteCallback = std::function<void(RetType, const std::uint8_t *, std::uint8_t)>;

class VXHidCmdV2RecvFsm : public VXHidCmdRecvFsm
{
public:
    static constexpr std::uint8_t kReportId = 9;
    static constexpr std::uint8_t kHeaderLen = 8;

    std::uint8_t onDataRecv(const std::uint8_t *data, std::uint8_t len) override;
};

namespace VXHidCmdHelper {

inline constexpr std::uint8_t kFragmentPayload = 24;

// Sends one command. Synchronous: waits up to `timeout` polls of 1 ms for
// the reply with the same head and reports through the callback, exactly
// once. Asynchronous: queues the reports; the reply, if any, reaches the
// channel's data callback. Returns the sum of the write results (0 when
// queued) or -1.
int hidCmdSend(UsbHidCtrl *ctrl, const VXHidCmdV2Head &head, const std::uint8_t *data, std::uint16_t len,
               bool sync, HidCmdCallback callback, std::uint8_t timeout);

// Which protocol version a device speaks, by vendor and product id; the USB
// device manager installs its table lookup here. Without one, no device
// counts as version 2.
using ProtocolVerQuery = std::function<std::uint16_t(std::uint16_t vid, std::uint16_t pid)>;
void setProtocolVerQuery(ProtocolVerQuery query);

int getLibDeviceType(std::uint8_t moduleByte);
std::uint8_t makeModuleByte(int type, int module);

// The reply with the device-type bits of its module byte cleared must be
// `expected` and carry at least one payload byte, which goes to out.
int hidCmdParseOneByte(const std::uint8_t *data, std::uint16_t len, std::uint8_t &out,
                       const VXHidCmdV2Head &expected);

// Adapts a callback with a one-byte length; the length is narrowed.
HidCmdCallback widenCallback(HidCmdByteCallback callback);

} // namespace VXHidCmdHelper

// Complete single-report requests of the firmware upgrade, written unchanged.
QByteArray genUpgradeStartCmd();
QByteArray genUpgradeTriggerCmd(int type);
QByteArray genUpgradeEndCmd(int type);
QByteArray genUpgradeFinishCmd();
// False, out untouched, unless the UTF-8 text has 5 to 24 bytes.
bool genUpdateVersionCmd(const QString &version, QByteArray &out);
