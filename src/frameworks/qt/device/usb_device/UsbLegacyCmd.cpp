/*
 * Keeps one process-wide camera lookup behind a mutex so roll reads and writes can find a camera's
 * UVC control by index, turns reverse requests into roll values, and sends prebuilt 32-byte
 * reports over a HID control. Each send holds the control's command mutex and sets its pause for
 * the whole write and any reply polling, then puts the pause back as it was. A synchronous send
 * polls for its reply here and passes unrelated reports to the control's data callback.
 */
#include "frameworks/qt/device/usb_device/UsbLegacyCmd.h"

#include "frameworks/qt/device/usb_device/UsbUvcMsgHandler.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"
#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrl.h"

#include <QThread>

#include <cstring>
#include <mutex>

namespace {
constexpr std::uint8_t kOldCmdTimeout = 50;
constexpr std::size_t kOldPayloadOffset = 7;
constexpr std::size_t kOldPayloadMax = 25;

std::mutex &lookupMutex()
{
    // A function-local static, built on first use; the language makes its initialisation
    // thread-safe.
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<UsbUvcDeviceLookup> &installedLookup()
{
    static std::shared_ptr<UsbUvcDeviceLookup> lookup;
    return lookup;
}

std::shared_ptr<UsbUvcDeviceLookup> currentLookup()
{
    // The shared pointer is copied under the lock, and the caller uses that copy after the lock is
    // gone.
    std::lock_guard<std::mutex> lock(lookupMutex());
    return installedLookup();
}

// Each poll sleeps 1 ms before it reads, so a timeout of 50 allows about 50 reads. A read error
// ends the wait at once with ReadFail, and a report of 4 bytes or fewer still uses up a poll.
void waitForRawReply(UsbHidCtrl &ctrl, const HidRawReport &request, const HidCmdByteCallback &callback,
                     std::uint8_t timeout)
{
    for (unsigned poll = 0; poll < timeout; ++poll) {
        QThread::msleep(1);
        std::uint8_t report[UsbHidCtrl::kReportSize] = {};
        const int n = ctrl.read(report, UsbHidCtrl::kReportSize);
        if (n < 0) {
            callback(RetType::ReadFail, nullptr, 0);
            return;
        }
        if (n <= 4)
            continue;
        // Report id, group and command id: a raw reply is one report.
        if (std::memcmp(report, request.data(), 3) == 0) {
            callback(RetType::Success, report, static_cast<std::uint8_t>(n));
            return;
        }
        // A report that does not answer this request goes on to the control's normal data path, so
        // the wait does not swallow it.
        ctrl.notifyData(report, static_cast<std::uint64_t>(n));
    }
    callback(RetType::WaitTimeout, nullptr, 0);
}
} // namespace

void setUsbRollDeviceLookup(std::shared_ptr<UsbUvcDeviceLookup> lookup)
{
    // The old lookup is moved into `previous`, which is declared before the lock guard. It is
    // therefore released only after the mutex is unlocked.
    std::shared_ptr<UsbUvcDeviceLookup> previous;
    std::lock_guard<std::mutex> lock(lookupMutex());
    previous.swap(installedLookup());
    installedLookup() = std::move(lookup);
}

std::shared_ptr<UsbUvcCtrl> usbUvcCtrlByIndex(std::uint32_t index)
{
    const std::shared_ptr<UsbUvcDeviceLookup> lookup = currentLookup();
    if (!lookup)
        return nullptr;
    VXUsbDevice device;
    if (lookup->getDeviceByIndex(index, device) != 0)
        return nullptr;
    return lookup->getUsbUvcCtrl(device, nullptr);
}

std::int32_t usbGetUvcRoll(std::uint32_t index, int *roll)
{
    if (!roll)
        return vx::usb::kHrPointer;
    const auto ctrl = usbUvcCtrlByIndex(index);
    if (!ctrl)
        return vx::usb::kHrHandle;
    // All zeros, flags included: the roll could not be read.
    const UVCParameter param = ctrl->getRoll();
    if (param.flags == 0)
        return vx::usb::kHrPropIdUnsupported;
    *roll = param.val;
    return vx::usb::kHrOk;
}

std::int32_t usbSetUvcRoll(std::uint32_t index, int roll)
{
    const auto ctrl = usbUvcCtrlByIndex(index);
    return ctrl ? ctrl->setRoll(roll, false) : vx::usb::kHrHandle;
}

bool isRollReversed(int roll)
{
    return roll >= 1 && roll <= 3;
}

// Example: type 1 with current 2 gives 2 ^ 1 = 3. Type 2 with current 5 treats 5 as 0 and gives 2.
int mapReverseSta(std::uint8_t reverseType, int current)
{
    const int bits = isRollReversed(current) ? current : 0;
    switch (reverseType) {
    case 1:
        return bits ^ 1;
    case 2:
        return bits ^ 2;
    case 3:
        return 3;
    default:
        return 0;
    }
}

int hidSendRaw(UsbHidCtrl *ctrl, const HidRawReport &report, bool sync, HidCmdByteCallback callback,
               std::uint8_t timeout)
{
    // A synchronous send needs both a callback and at least one poll, because the callback is its
    // only way to report.
    if (!ctrl || (sync && (timeout == 0 || !callback)))
        return -1;

    std::lock_guard<std::recursive_mutex> command(ctrl->cmdMutex());
    const bool previousPause = ctrl->setPause(true);
    int result = 0;
    if (sync) {
        result = ctrl->write(report.data(), static_cast<unsigned>(report.size()));
        if (result < 0)
            callback(RetType::SendFail, nullptr, 0);
        else
            waitForRawReply(*ctrl, report, callback, timeout);
    } else {
        result = ctrl->writeAsync(report.data(), static_cast<unsigned>(report.size()));
    }
    // The earlier pause state is put back rather than cleared, so a send inside an outer pause
    // leaves that pause on.
    ctrl->setPause(previousPause);
    return result;
}

int hidSendOldCmd(UsbHidCtrl *ctrl, const HidRawReport &report)
{
    // The timeout only matters for synchronous sends, so it goes unused on this queued path.
    return hidSendRaw(ctrl, report, false, nullptr, kOldCmdTimeout);
}

int hidSendOldLockCmd(UsbHidCtrl *ctrl, const HidRawReport &templ, bool lock)
{
    HidRawReport report = templ;
    report[kOldPayloadOffset] = lock ? 1 : 0;
    return hidSendOldCmd(ctrl, report);
}

HidRawReport genOldCmd(const HidRawReport &templ, const std::uint8_t *payload, std::size_t len)
{
    HidRawReport report = templ;
    // 7 + 25 = 32, so the largest payload fills the report exactly. A null or longer payload is
    // ignored without any report of it.
    if (payload && len <= kOldPayloadMax)
        std::memcpy(report.data() + kOldPayloadOffset, payload, len);
    return report;
}

int hidSendOldDataCmd(UsbHidCtrl *ctrl, const HidRawReport &templ, const std::uint8_t *payload, std::size_t len)
{
    return hidSendOldCmd(ctrl, genOldCmd(templ, payload, len));
}

QString formatVersion3(const HidRawReport &reply)
{
    return QStringLiteral("%1.%2.%3").arg(reply[7]).arg(reply[8]).arg(reply[9]);
}
