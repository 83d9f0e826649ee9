#pragma once

// What the motor-MCU driver tests share: Intel-HEX text, a simulated device
// whose reads and sleeps move a fake clock instead of waiting, and the
// signals of a driver run.

#include "support/fake_hidapi/FakeHid.h"
#include "platform/upgrade_sdk/MotorUpgrade/MotorUpgradeControl.h"
#include "platform/upgrade_sdk/MotorUpgrade/motor_upgrade_common.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QList>
#include <QSignalSpy>
#include <QString>

#include <hidapi.h>

#include <chrono>
#include <memory>

namespace tavro::test {

// One record: count, offset, type, data, checksum.
inline QByteArray hexRecord(std::uint8_t type, std::uint16_t offset, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(offset >> 8));
    bytes.append(char(offset & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    std::uint8_t sum = 0;
    for (char c : bytes)
        sum = std::uint8_t(sum + std::uint8_t(c));
    bytes.append(char(std::uint8_t(-sum)));
    return ":" + bytes.toHex().toUpper();
}

// data at start: an extended linear address record whose offset field
// makes start the base, data records of 16 bytes, the end-of-file record.
inline QByteArray hexImage(std::uint32_t start, const QByteArray &data, const QByteArray &eol = "\r\n")
{
    QByteArray upper;
    upper.append(char(start >> 24));
    upper.append(char(start >> 16));
    QByteArray text = hexRecord(0x04, std::uint16_t(start), upper) + eol;
    for (int offset = 0; offset < data.size(); offset += 16)
        text += hexRecord(0x00, std::uint16_t(start + std::uint32_t(offset)), data.mid(offset, 16)) + eol;
    return text + hexRecord(0x01, 0, {}) + eol;
}

inline QByteArray pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 7 + 3);
    return data;
}

// A device with a pass-through channel, opened; its empty reads and the
// drivers' sleeps move the fake clock, and the real time a test spends
// waiting for the device is measured.
class MotorRig
{
public:
    MotorRig()
    {
        s_clock = &clock;
        set_sleep_ms_function(&fakeSleep);
        FakeHidInterface info;
        info.path = "/dev/hidraw-motor";
        info.vendorId = 0x2E7E;
        info.productId = 0x0101;
        device = FakeHidBus::instance().addDevice(info);
        device->setInstantTimeouts([this](int ms) { clock.advance(ms); });
        handle = hid_open_path("/dev/hidraw-motor");
        realStart = std::chrono::steady_clock::now();
    }
    ~MotorRig()
    {
        hid_close(handle);
        FakeHidBus::instance().reset();
        set_sleep_ms_function(nullptr);
        s_clock = nullptr;
    }

    std::chrono::milliseconds realElapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart);
    }

    FakeClock clock;
    TempDir dir;
    std::shared_ptr<FakeHidDevice> device;
    hid_device *handle = nullptr;
    std::chrono::steady_clock::time_point realStart;

private:
    static void fakeSleep(unsigned ms) { s_clock->advance(ms); }
    static inline FakeClock *s_clock = nullptr;
};

// Every signal of one driver.
struct DriverSignals
{
    explicit DriverSignals(MotorUpgradeControl *control)
        : hidThread(control, &MotorUpgradeControl::sigControlHidThread)
        , hidCmd(control, &MotorUpgradeControl::sigSendHidCmd)
        , progress(control, &MotorUpgradeControl::sigUpgradeProgress)
        , complete(control, &MotorUpgradeControl::sigUpgradeComplete)
    {
    }

    QList<int> progressValues() const
    {
        QList<int> values;
        for (const auto &args : progress)
            values.append(args.at(0).toInt());
        return values;
    }
    QList<QByteArray> commands() const
    {
        QList<QByteArray> values;
        for (const auto &args : hidCmd)
            values.append(args.at(0).toByteArray());
        return values;
    }
    // The one completion, or -1 when there was none or more than one.
    int completion() const { return complete.size() == 1 ? int(complete.at(0).at(0).toBool()) : -1; }

    QSignalSpy hidThread;
    QSignalSpy hidCmd;
    QSignalSpy progress;
    QSignalSpy complete;
};

// A 32-byte HID report: the four head bytes, then zeros.
inline QByteArray report(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    QByteArray bytes(32, '\0');
    bytes[0] = char(b0);
    bytes[1] = char(b1);
    bytes[2] = char(b2);
    bytes[3] = char(b3);
    return bytes;
}

} // namespace tavro::test
