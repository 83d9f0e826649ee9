/*
 * Sends one command's reports over a HID control. In synchronous mode it then polls for the
 * matching reply and reports the outcome through the callback. The command lock and the pause flag
 * are held for the whole exchange. The pause flag is afterwards restored to its earlier value, so
 * an exchange nested on the same thread keeps the outer pause.
 */
#include "frameworks/qt/device/usb_device/VXHidCmdExchange.h"

#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include <QDebug>
#include <QThread>

#include <cstring>
#include <mutex>

namespace vx::usb {
namespace {
void waitForReply(UsbHidCtrl &ctrl, const HidCmdCallback &callback, std::uint8_t timeout, VXHidCmdRecvFsm &fsm,
                  const HidExchange &match)
{
    // A report that cannot be reassembled may be noise from the device; the
    // wait goes on, and only when no reply comes is it reported.
    bool reassemblyFailed = false;
    // timeout counts polls of at least 1 ms each, so a timeout of 50 waits at least about 50 ms.
    for (unsigned poll = 0; poll < timeout; ++poll) {
        QThread::msleep(1);
        std::uint8_t report[UsbHidCtrl::kReportSize] = {};
        const int n = ctrl.read(report, UsbHidCtrl::kReportSize);
        // A read error ends the wait at once, unlike a reassembly error.
        if (n < 0) {
            callback(RetType::ReadFail, nullptr, 0);
            return;
        }
        // Reads no longer than a reply's header carry no payload and are skipped.
        if (n <= static_cast<int>(match.minReplyReport))
            continue;
        const auto code = fsm.onDataRecv(report, static_cast<std::uint8_t>(n));
        if (code == VXHidCmdRecvFsm::kNeedMore)
            continue;
        if (code != VXHidCmdRecvFsm::kMessageComplete) {
            reassemblyFailed = true;
            continue;
        }
        if (std::memcmp(report, match.head, match.headLen) == 0) {
            // A message spans at most 256 reports, so its length fits.
            callback(RetType::Success, fsm.buffer(), static_cast<std::uint16_t>(fsm.bufferLen()));
            return;
        }
        // A complete message for another command is handed on through notifyData, and the wait for
        // this one goes on.
        ctrl.notifyData(fsm.buffer(), fsm.bufferLen());
    }
    if (reassemblyFailed) {
        qInfo() << "hid sync request RetType::ReadFail";
        callback(RetType::ReadFail, nullptr, 0);
        return;
    }
    qInfo() << "hid sync request RetType::WaitTimeout";
    callback(RetType::WaitTimeout, nullptr, 0);
}
} // namespace

int exchangeHidCommand(UsbHidCtrl &ctrl, const std::vector<HidReport> &reports, bool sync,
                       const HidCmdCallback &callback, std::uint8_t timeout, VXHidCmdRecvFsm &fsm,
                       const HidExchange &match)
{
    std::lock_guard<std::recursive_mutex> command(ctrl.cmdMutex());
    const bool previousPause = ctrl.setPause(true);

    int result = 0;
    if (sync) {
        // The reports of one message leave back to back, never mixed with
        // queued ones.
        auto writer = ctrl.lockWriter();
        for (const auto &report : reports) {
            const int n = ctrl.write(report.bytes.data(), report.len);
            if (n < 0) {
                result = -1;
                break;
            }
            result += n;
        }
    } else {
        // In async mode the reports are only queued; nothing waits and the callback is not called.
        for (const auto &report : reports) {
            const int n = ctrl.writeAsync(report.bytes.data(), report.len);
            if (n < 0) {
                result = -1;
                break;
            }
            result += n;
        }
    }

    // SendFail is reported only when a write failed; otherwise waitForReply makes the single
    // callback.
    if (sync) {
        if (result < 0)
            callback(RetType::SendFail, nullptr, 0);
        else
            waitForReply(ctrl, callback, timeout, fsm, match);
    }

    ctrl.setPause(previousPause);
    // Returns the sum of the bytes written, or -1 once any report failed.
    return result;
}

} // namespace vx::usb
