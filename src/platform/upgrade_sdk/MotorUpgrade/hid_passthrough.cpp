/*
 * Splits outgoing bytes into numbered pass-through reports written with hidapi, extracts the
 * bounded data part of an incoming report, and empties the device's input queue. The chip loader
 * layers call passthrough_drain before a request so stale replies are not taken for the new one,
 * then passthrough_send, then read replies and pass each report through passthrough_report_data.
 */
#include "hid_passthrough.h"

#include "motor_upgrade_common.h"

#include <hidapi.h>

#include <algorithm>
#include <cstring>

int passthrough_send(hid_device *dev, const std::uint8_t head[2], const std::uint8_t *data, std::uint32_t len,
                     std::uint32_t timeoutMs, std::uint64_t *elapsedMs, const std::atomic<bool> *cancel)
{
    const std::uint64_t start = get_timestamp_ms();
    const auto elapsed = [&] { return get_timestamp_ms() - start; };
    const auto cancelled = [&] {
        if (!cancel || !cancel->load())
            return false;
        if (elapsedMs)
            *elapsedMs = elapsed();
        return true;
    };
    if (!dev || (!data && len > 0)) {
        if (elapsedMs)
            *elapsedMs = 0;
        return -1;
    }
    std::uint32_t offset = 0;
    std::uint8_t index = 0;
    // The do-while sends one empty report (index 0, count 0) even when len is 0. Example: len 60
    // gives chunks of 28, 28 and 4 with indices 0, 1 and 2; the index wraps after 255.
    do {
        const std::uint32_t chunk = std::min<std::uint32_t>(len - offset, PASSTHROUGH_DATA_MAX);
        std::uint8_t report[PASSTHROUGH_REPORT_SIZE] = {};
        report[0] = head[0];
        report[1] = head[1];
        report[2] = index;
        report[3] = static_cast<std::uint8_t>(chunk);
        if (chunk > 0)
            std::memcpy(report + 4, data + offset, chunk);
        if (cancelled())
            return -2;
        // A write of nothing did not deliver the report either.
        while (hid_write(dev, report, sizeof report) <= 0) {
            // The timeout counts from the start of the whole send, not from this report.
            if (elapsed() >= timeoutMs) {
                if (elapsedMs)
                    *elapsedMs = elapsed();
                return -1;
            }
            // An unplugged device refuses at once; do not spin on it.
            sleep_ms(1);
            if (cancelled())
                return -2;
        }
        offset += chunk;
        ++index;
    } while (offset < len);
    if (elapsedMs)
        *elapsedMs = elapsed();
    return 0;
}

int passthrough_report_data(const std::uint8_t *report, int length)
{
    if (!report || length < 4 || report[0] != PASSTHROUGH_REPORT_ID
        || (report[1] & PASSTHROUGH_CHANNEL) != PASSTHROUGH_CHANNEL)
        return -1;
    // Clamps to the declared count, the 28-byte data area and what the read actually returned; a
    // declared count of 30 in a 32-byte read gives 28.
    return std::min<int>({report[3], PASSTHROUGH_DATA_MAX, length - 4});
}

int passthrough_drain(hid_device *dev, int timeoutMs, int maxReports)
{
    if (!dev)
        return 0;
    int discarded = 0;
    std::uint8_t report[PASSTHROUGH_REPORT_SIZE];
    while (discarded < maxReports && hid_read_timeout(dev, report, sizeof report, timeoutMs) > 0)
        ++discarded;
    return discarded;
}
