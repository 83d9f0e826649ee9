#pragma once

// The 32-byte HID report in which the chip loader protocols travel through
// the device to a chip and back: report id 0x09, channel 0x1F, fragment
// index, count of data bytes (0 to 28), the data.

#include <atomic>
#include <cstdint>

struct hid_device_;
typedef struct hid_device_ hid_device;

constexpr std::uint8_t PASSTHROUGH_REPORT_ID = 0x09;
constexpr std::uint8_t PASSTHROUGH_CHANNEL = 0x1F;
constexpr int PASSTHROUGH_REPORT_SIZE = 32;
constexpr int PASSTHROUGH_DATA_MAX = 28;
// Reads of the layers wait this long for one report.
constexpr int PASSTHROUGH_READ_MS = 1000;

// Writes len bytes as consecutive reports with rising fragment index behind
// head (report id and channel byte). A write that fails is tried again while
// less than timeoutMs have passed since the start. 0 when every report went
// out; -1 otherwise (also without a device), with the milliseconds spent in
// *elapsedMs when it is not null. With a cancel flag, a flag found set before
// a report or a repeated write ends the send with -2.
int passthrough_send(hid_device *dev, const std::uint8_t head[2], const std::uint8_t *data, std::uint32_t len,
                     std::uint32_t timeoutMs, std::uint64_t *elapsedMs, const std::atomic<bool> *cancel = nullptr);

// The data of a received report: -1 when it is no report of the channel
// (on reception only the low five bits of the channel byte are tested),
// otherwise the count of data bytes, which start at report + 4 and never
// reach beyond length.
int passthrough_report_data(const std::uint8_t *report, int length);

// Reads and discards the reports already waiting (each read waits up to
// timeoutMs), at most maxReports; ends at the first read that yields
// nothing or fails. The count discarded.
int passthrough_drain(hid_device *dev, int timeoutMs, int maxReports);
