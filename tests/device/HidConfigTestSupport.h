#pragma once

// The HID configuration manager on cameras of the device-control test bed:
// commands are read back from the simulated HID devices as
// "head | payload" in hexadecimal bytes.

#include "app/code/model/AppConfig.h"
#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV1Base.h"
#include "support/DeviceControlBed.h"
#include "support/FreshRegistry.h"
#include "support/LogCapture.h"
#include "support/QStringPrinter.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <vector>

namespace hid_test {

using tavro::test::DeviceControlBed;
using tavro::test::HidBytes;
using Camera = DeviceControlBed::Camera;

inline QString command(const HidBytes &head, const HidBytes &payload)
{
    return DeviceControlBed::text({2, head, payload});
}

// A version-2 command; `type` goes into bits 5-7 of the module byte.
inline QString command(const VXHidCmdV2Head &head, std::initializer_list<int> payload = {}, int type = 0)
{
    HidBytes bytes;
    for (int byte : payload)
        bytes.push_back(std::uint8_t(byte));
    return command(HidBytes{head.reportId, std::uint8_t(head.module | type << 5), head.sub, head.id}, bytes);
}

inline QString command(const VXHidCmdV1Head &head, std::initializer_list<int> payload = {})
{
    HidBytes bytes;
    for (int byte : payload)
        bytes.push_back(std::uint8_t(byte));
    return command(HidBytes{head.reportId, head.group, head.id}, bytes);
}

class HidConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The configuration folder as this test found it, not as an earlier
        // test's process-wide read left it.
        AppConfig::reloadForTests();
        // Nor does the registry hold an earlier test's camera records.
        tavro::test::resetRegistryIfStarted();
        deviceControlHooks().queryRemoteVer = [this](DeviceType type, bool force) {
            remoteQueries.append(QStringLiteral("%1 %2").arg(int(type)).arg(force));
        };
    }
    // The cameras go, so that a later test may plug in one of the same
    // identity.
    void TearDown() override
    {
        bed().unplugAll();
        hid().resetForTests();
        deviceControlHooks() = {};
    }

    static DeviceControlBed &bed() { return DeviceControlBed::instance(); }
    static HidConfigManage &hid() { return *HidConfigManage::getInstance(); }
    static VideoDeviceManage &registry() { return *VideoDeviceManage::getInstance(); }

    QStringList remoteQueries;
    tavro::test::LogCapture log;
};

} // namespace hid_test
