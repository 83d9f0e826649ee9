/*
 * Provides the fixture that every channel test derives from. SetUp routes USB log lines into a
 * list and answers protocol-version queries from vendor and product ids. Tests then add a
 * simulated device and open a channel on it. TearDown destroys the channel before emptying the bus
 * and clearing both hooks. One mutex guards logs and messages, and both signal one condition
 * variable, because the channel's reader thread can append while a test waits.
 */
#pragma once

// Shared set-up of the HID tests: a simulated device on the fake hidapi bus,
// a channel opened on it, the USB layer's log lines and the messages that
// reach the channel's data callback.

#include "frameworks/qt/device/usb_device/VXHidCmdV1Base.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"
#include "support/fake_hidapi/FakeHid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hidtest {

using tavro::test::FakeHidBus;
using tavro::test::FakeHidDevice;
using tavro::test::FakeHidInterface;
using tavro::test::HidBytes;

constexpr std::uint16_t kV2Vid = 0x328F;
constexpr std::uint16_t kV2Pid = 0x00C0;
// The vendor id is shared with version two, so only the product id tells the versions apart.
constexpr std::uint16_t kV1Vid = 0x328F;
constexpr std::uint16_t kV1Pid = 0x009B;
constexpr std::uint16_t kUsagePage = 0xFF00;

struct Message
{
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::string sn;
    HidBytes bytes;
    // Thread that delivered the message, so tests can tell the caller's thread from the reader's.
    std::thread::id thread;
};

struct SyncResult
{
    RetType ret;
    HidBytes bytes;
};

class HidFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setUsbPrintFunc([this](LogLevel level, const std::string &text) {
            std::lock_guard lock(mutex_);
            logs_.emplace_back(level, text);
            changed_.notify_all();
        });
        // Returns 2 or 1 for the two known devices, and 0 for any other pair.
        VXHidCmdHelper::setProtocolVerQuery([](std::uint16_t vid, std::uint16_t pid) -> std::uint16_t {
            if (vid == kV2Vid && pid == kV2Pid)
                return 2;
            if (vid == kV1Vid && pid == kV1Pid)
                return 1;
            return 0;
        });
    }

    void TearDown() override
    {
        // The channel is destroyed before the bus is reset, so it never outlives its simulated
        // device.
        ctrl_.reset();
        FakeHidBus::instance().reset();
        VXHidCmdHelper::setProtocolVerQuery({});
        setUsbPrintFunc({});
    }

    std::shared_ptr<FakeHidDevice> addDevice(int version, const std::string &path = "/dev/hidraw0",
                                             const std::wstring &serial = L"SN0001")
    {
        FakeHidInterface info;
        info.path = path;
        // The version chooses the ids, so open must be called with the same version to find this
        // device.
        info.vendorId = version == 1 ? kV1Vid : kV2Vid;
        info.productId = version == 1 ? kV1Pid : kV2Pid;
        info.serialNumber = serial;
        info.usagePage = kUsagePage;
        auto device = FakeHidBus::instance().addDevice(info);
        device->setProtocol(version);
        return device;
    }

    // Opens the channel on the device of that version, by serial number.
    UsbHidCtrl *open(int version, const std::string &sn = "SN0001")
    {
        // The receive machine must match the device's protocol version.
        std::shared_ptr<VXHidCmdRecvFsm> fsm;
        if (version == 1)
            fsm = std::make_shared<VXHidCmdV1RecvFsm>();
        else
            fsm = std::make_shared<VXHidCmdV2RecvFsm>();
        // Replacing ctrl_ destroys any earlier channel. The result is null if createOne fails,
        // which callers assert against.
        ctrl_.reset(UsbHidCtrl::createOne(version == 1 ? kV1Vid : kV2Vid, version == 1 ? kV1Pid : kV2Pid, sn,
                                          kUsagePage, fsm, dataCallback(), true));
        return ctrl_.get();
    }

    HidDataCallback dataCallback()
    {
        return [this](std::uint16_t vid, std::uint16_t pid, std::string sn, const std::uint8_t *data,
                      std::uint64_t len) {
            std::lock_guard lock(mutex_);
            messages_.push_back({vid, pid, std::move(sn), HidBytes(data, data + len), std::this_thread::get_id()});
            changed_.notify_all();
        };
    }

    std::vector<Message> messages()
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }

    bool waitForMessages(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // Gives up after five seconds and returns false.
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return messages_.size() >= count; });
    }

    int logCount(const std::string &contains)
    {
        std::lock_guard lock(mutex_);
        return int(std::count_if(logs_.begin(), logs_.end(),
                                 [&](const auto &entry) { return entry.second.find(contains) != std::string::npos; }));
    }

    bool waitForLog(const std::string &contains)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
            return std::any_of(logs_.begin(), logs_.end(),
                               [&](const auto &entry) { return entry.second.find(contains) != std::string::npos; });
        });
    }

    // Keeps the order of the matching lines, which the reassembly tests compare.
    std::vector<std::string> logsContaining(const std::string &contains)
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto &entry : logs_) {
            if (entry.second.find(contains) != std::string::npos)
                out.push_back(entry.second);
        }
        return out;
    }

    // A callback that records every call.
    HidCmdCallback recorder(std::vector<SyncResult> &results)
    {
        // Captures results by reference, so the vector must outlive every call the channel makes.
        // Null data is recorded as empty bytes.
        return [&results](RetType ret, const std::uint8_t *data, std::uint16_t len) {
            results.push_back({ret, data ? HidBytes(data, data + len) : HidBytes()});
        };
    }

    std::unique_ptr<UsbHidCtrl> ctrl_;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<LogLevel, std::string>> logs_;
    std::vector<Message> messages_;
};

inline HidBytes bytesOf(std::size_t count, std::uint8_t first = 1)
{
    HidBytes out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

inline HidBytes padded(HidBytes bytes)
{
    // Fills the input to one full 32-byte report with zeros. Any longer input is cut to 32 bytes.
    bytes.resize(32, 0);
    return bytes;
}

} // namespace hidtest
