#pragma once

// Lets the USB device manager see cameras the test removed from the fakes,
// and waits until it lists none of them.

#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavro::test {

inline void waitUntilUnlisted(const std::vector<std::uint32_t> &indexes, int waitMs)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    EXPECT_TRUE(usb->reqRefreshDevices());
    const auto anyListed = [&] {
        const auto devices = usb->getVxUsbDevices();
        return std::any_of(devices.cbegin(), devices.cend(), [&](const VXUsbDevice &device) {
            return std::find(indexes.cbegin(), indexes.cend(), device.index) != indexes.cend();
        });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !anyListed(); }, waitMs)) << "cameras still listed";
}

} // namespace tavro::test
