#pragma once

// A simulated wireless camera on USB as the wireless set-up's tests drive it:
// the HID heads of its Wi-Fi scan and connect requests, scan replies, and the
// computer's Wi-Fi name reported as the operating system's answer arrives.

#include "app/code/VXGlobalSignalSlot.h"
#include "support/DeviceControlBed.h"

#include <QByteArray>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace wireless_test {

using tavro::test::DeviceControlBed;
using tavro::test::HidBytes;

inline constexpr std::uint16_t kWireless = 0x0126;
inline constexpr std::uint16_t kPlain = 0x00E5;
inline const HidBytes kScanHead{9, 6, 1, 0};
inline const HidBytes kConnectHead{9, 6, 1, 1};

// One network of a scan reply: signal, encryption, BSSID, the name.
inline HidBytes scanEntry(std::uint8_t strength, bool encrypted, const QByteArray &name)
{
    HidBytes payload{0, 0, strength, std::uint8_t(encrypted), 0, 0, 0, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F,
                     std::uint8_t(name.size())};
    for (char byte : name)
        payload.push_back(std::uint8_t(byte));
    return payload;
}

inline void reportHostWifi(const QString &ssid)
{
    emit VXGlobalSignalSlot::getInstance()->wifiNameReady(ssid);
}

// Whether the camera took a request with this head apart.
inline bool requested(const DeviceControlBed::Camera &camera, const HidBytes &head)
{
    const std::vector<tavro::test::FakeHidCommand> commands = camera.hid->commands();
    return std::any_of(commands.begin(), commands.end(), [&](const auto &c) { return c.head == head; });
}

// Waits for the camera's scan request and answers it, one reply per network.
inline void answerScan(const DeviceControlBed::Camera &camera, const std::vector<HidBytes> &entries, int waitMs)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return requested(camera, kScanHead); }, waitMs));
    camera.hid->clearRecords();
    for (const HidBytes &entry : entries)
        camera.hid->pushMessage(kScanHead, entry);
}

} // namespace wireless_test
