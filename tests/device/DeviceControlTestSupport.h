#pragma once

// The device-control facade on both halves of the test bed: the simulated
// USB camera (product 0x116) whose HID device records what reaches it, the
// emulated network cameras, and a disconnected record "DISC".

#include "NetConfigTestSupport.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"

#include <functional>

namespace control_test {

using namespace net_test;
using hid_test::DeviceControlBed;

// Long enough that a request and its check always fit in one window.
inline constexpr int kWindowMs = 1500;

inline QString head(const VXHidCmdV2Head &cmd)
{
    return hid_test::command(cmd).section(QStringLiteral(" | "), 0, 0);
}

class ControlTest : public NetConfigTest
{
protected:
    void beforeNetwork() override { usb = DeviceControlBed::instance().add(0x116, "PTZ"); }

    void SetUp() override
    {
        NetConfigTest::SetUp();
        DeviceControlManage::installRegistryHooks();
        ctl().setThrottleIntervalForTest(kWindowMs);
        VideoDeviceInfo disconnected =
            record("DISC", "Disc Camera", DeviceType(0xDD), verified->index, ConnectedType::USER_DISCONNECTED);
        disconnected.setDeviceSn("X-" + verified->deviceName);
        registry().addVideoDevice(disconnected);
        drainEvents();
        sent();
        usbHeads();
        log.clear();
    }

    // The camera goes, so that the next test plugs in its own.
    void TearDown() override
    {
        DeviceControlBed::instance().unplugAll();
        // A camera plugged in next under the same key must not take this
        // one's version-query retries.
        HidConfigManage::getInstance()->resetForTests();
        NetConfigTest::TearDown();
    }

    static DeviceControlManage &ctl() { return *DeviceControlManage::getInstance(); }

    // The HID commands the camera received since the last call, their
    // heads without the chip-type bits.
    QStringList usbCommands() { return DeviceControlBed::instance().takeCommands(usb); }
    QStringList usbHeads()
    {
        QStringList heads;
        for (const QString &command : usbCommands())
            heads.append(command.section(QStringLiteral(" | "), 0, 0));
        return heads;
    }
    // The motor axes of the commands, in order, when all have the head.
    QStringList axes(const VXHidCmdV2Head &cmd)
    {
        QStringList list;
        for (const QString &command : usbCommands()) {
            EXPECT_EQ(command.section(QStringLiteral(" | "), 0, 0), head(cmd));
            list.append(command.section(QStringLiteral(" | "), 1).left(2));
        }
        return list;
    }

    void storeConfig(const QString &key, const std::function<void(DeviceCtrlConfig &)> &edit)
    {
        DeviceCtrlConfig config = stored(key).getDeviceCtrlConfig().value_or(DeviceCtrlConfig());
        edit(config);
        registry().updateDeviceCtrlConfig(key, config);
    }

    DeviceControlBed::Camera usb;
};

} // namespace control_test
