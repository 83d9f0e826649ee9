/*
 * Lets a test emulate a chip behind a fake HID device's pass-through channel. attach installs a
 * hook through which take sees each written report; take keeps only channel reports, counts them
 * and passes their data to the subclass's onBytes under the chip's lock. During that call
 * answering_ points at the writing device, so reply, called from onBytes, pushes the answer there
 * as input reports; outside it reply does nothing.
 */
#include "PassThroughChip.h"

#include <algorithm>

namespace tavro::test {

PassThroughChip::PassThroughChip() = default;

PassThroughChip::~PassThroughChip()
{
    detach();
}

void PassThroughChip::attach(const std::shared_ptr<FakeHidDevice> &device)
{
    detach();
    {
        std::lock_guard lock(mutex_);
        device_ = device;
    }
    // The hook captures this, so the destructor's detach must clear it before the chip goes.
    device->setRawReportHook([this](const HidBytes &report, FakeHidDevice &target) { return take(report, target); });
}

void PassThroughChip::detach()
{
    std::shared_ptr<FakeHidDevice> device;
    {
        std::lock_guard lock(mutex_);
        device.swap(device_);
    }
    if (device)
        device->setRawReportHook({});
}

void PassThroughChip::setReplyFragmentSize(int bytes)
{
    std::lock_guard lock(mutex_);
    fragmentSize_ = std::clamp(bytes, 1, 28);
}

void PassThroughChip::insertForeignReports(int count)
{
    std::lock_guard lock(mutex_);
    foreignReports_ = count;
}

int PassThroughChip::reportsTaken() const
{
    std::lock_guard lock(mutex_);
    return reportsTaken_;
}

bool PassThroughChip::take(const HidBytes &report, FakeHidDevice &device)
{
    // A report that is too short, has another report id or has other channel bits returns false,
    // which hands it back to the device.
    if (report.size() < 4 || report[0] != 0x09 || (report[1] & 0x1F) != 0x1F)
        return false;
    std::lock_guard lock(mutex_);
    ++reportsTaken_;
    // The count is bounded by byte 3, by 28 and by the bytes actually present; for example, a
    // 10-byte report claiming 20 bytes yields 6.
    const std::size_t count = std::min<std::size_t>({report[3], 28, report.size() - 4});
    answering_ = &device;
    onBytes(HidBytes(report.begin() + 4, report.begin() + 4 + static_cast<std::ptrdiff_t>(count)));
    answering_ = nullptr;
    return true;
}

void PassThroughChip::reply(const HidBytes &bytes, int delayReads)
{
    if (!answering_)
        return;
    if (foreignReports_ > 0) {
        --foreignReports_;
        // A report of the device's own protocol (channel 0x01).
        answering_->pushReport({0x09, 0x01, 0x00, 0x02, 0x20, 0x20}, delayReads);
        // The delay goes to the foreign report, so the reply's own reports follow it without
        // further delay.
        delayReads = 0;
    }
    std::size_t offset = 0;
    std::uint8_t index = 0;
    // The loop runs at least once, so empty bytes still send one report with count 0; 60 bytes at
    // fragment size 28 go out as 28, 28 and 4 bytes with indices 0, 1 and 2.
    do {
        const std::size_t chunk = std::min(bytes.size() - offset, std::size_t(fragmentSize_));
        HidBytes report(32, 0);
        report[0] = 0x09;
        report[1] = 0x1F;
        report[2] = index++;
        report[3] = static_cast<std::uint8_t>(chunk);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), chunk, report.begin() + 4);
        answering_->pushReport(std::move(report), offset == 0 ? delayReads : 0);
        offset += chunk;
    } while (offset < bytes.size());
}

std::uint16_t crc16X25(const std::uint8_t *data, std::size_t length)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : static_cast<std::uint16_t>(crc >> 1);
    }
    return static_cast<std::uint16_t>(~crc);
}

} // namespace tavro::test
