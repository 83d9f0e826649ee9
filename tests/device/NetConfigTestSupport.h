#pragma once

// The network half of the device-control test bed: two emulated cameras on
// loopback, listed by the real network device manager and registered in the
// real registry as connected over Wi-Fi. The first is verified and answers
// over its link; the second never connects: it sits in a link state the test
// chooses and counts the connect requests it is given. Requests are read back
// from the emulators as "module/group/id json".

#include "HidConfigTestSupport.h"

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/NetConfigManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"
#include "frameworks/qt/device/net_device/net_cmd_class/VXNetCmdHelper.h"
#include "frameworks/qt/device/net_device/state/NetDeviceState.h"
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>

namespace net_test {

using tavro::test::drainEvents;
using tavro::test::NetDeviceEmulator;
using tavro::test::pumpUntil;
using NetDevice = std::shared_ptr<VXNetDevice>;

inline const QString kVerifiedKey = QStringLiteral("NET_V");
inline const QString kIdleKey = QStringLiteral("NET_U");
inline const QString kIdleName = QStringLiteral("Other Camera");

// A link state that stays until the test changes it, and counts the connect
// requests it receives.
class HeldState : public NetDeviceState
{
public:
    HeldState(VXNetDevice *device, int id, std::shared_ptr<std::atomic<int>> connects)
        : NetDeviceState(device)
        , id_(id)
        , connects_(std::move(connects))
    {
    }
    int stateId() override { return id_; }
    int connectManually() override
    {
        ++*connects_;
        return 0;
    }
    int onTimerSupply(quint64) override { return 0; }

private:
    int id_;
    std::shared_ptr<std::atomic<int>> connects_;
};

class NetConfigTest : public tavro::test::NetDeviceFixture
{
protected:
    void SetUp() override
    {
        // The registry as a start finds it, without an earlier test's
        // records, before this test's cameras arrive.
        tavro::test::resetRegistryIfStarted();
        beforeNetwork();
        // The bed installs its hooks on its first camera; the managers'
        // below are this test's only.
        hooksBefore = deviceRegistryHooks();
        NetDeviceFixture::SetUp();
        SupportDeviceConfig::initSupportDeviceConfig();
        // The registry's start scans: end it before the bed lists its cameras.
        registry();
        manager->endScanNetDevice();
        tick();
        NetConfigManage::installRegistryHooks();
        net();

        NetDeviceEmulator::DiscoveryValues values = idleEmulator.discoveryValues();
        values.deviceName = kIdleName;
        idleEmulator.setDiscoveryValues(values);
        ASSERT_TRUE(idleEmulator.start(discoveryPort));
        const QList<NetDevice> listed = discover({&emulator, &idleEmulator});
        verified = listed.value(0);
        idle = listed.value(1);
        ASSERT_TRUE(verified && idle);
        holdIdle(0);
        verified->connectManually();
        ASSERT_TRUE(pumpUntil([&] { return verified->getState() == 6; }));
        drainEvents();

        VideoDeviceInfo v = record(kVerifiedKey, verified->deviceName, DeviceType(0xDD), verified->index);
        v.setConnectedSta(ConnectedSta::Connected);
        registry().addVideoDevice(v);
        registry().addVideoDevice(record(kIdleKey, kIdleName, DeviceType(0xE5), idle->index));
        drainEvents();
        // What the registry asks of a camera it has just registered.
        sent();
        log.clear();
    }

    void TearDown() override
    {
        NetDeviceFixture::TearDown();
        // A check still due after this test's scans would fail the next
        // test's cameras in set-up.
        net().resetForTests();
        deviceRegistryHooks() = hooksBefore;
    }

    // Runs before the network manager is set up (the USB half goes here).
    virtual void beforeNetwork() {}

    static VideoDeviceManage &registry() { return *VideoDeviceManage::getInstance(); }
    static NetConfigManage &net() { return *NetConfigManage::getInstance(); }

    static VideoDeviceInfo record(const QString &key, const QString &productName, DeviceType type, unsigned index,
                                  ConnectedType connectedType = ConnectedType::WIFI_CONNECTED)
    {
        VideoDeviceInfo device;
        device.setDeviceKey(key);
        device.setDeviceType(type);
        device.setProductName(productName);
        device.setDeviceSn("SN-" + key);
        device.setConnectedType(connectedType);
        device.setConnectedSta(ConnectedSta::Init);
        device.setDeviceIndex(int(index));
        return device;
    }

    VideoDeviceInfo stored(const QString &key) { return registry().getVideoDeviceByKey(key).value(); }

    // Puts the idle camera into a link state that stays; the link change is
    // announced like any other.
    void holdIdle(int state)
    {
        idle->switchState(std::make_shared<HeldState>(idle.get(), state, idleConnects));
        drainEvents();
    }

    // Scans are asked for but never start: a started scan would drop the
    // cameras whose link is down from the list.
    void refuseScans()
    {
        NetDiscoveryConfig config = tavro::test::loopbackDiscovery(discoveryPort);
        config.isLocalNetOk = [] { return false; };
        manager->setDiscoveryConfig(config);
    }
    int scanRequests() const { return log.count(QtInfoMsg, "NetDeviceHelper::isLocalNetOk false"); }

    // What the manager's link signal says, as the network layer would say it.
    void linkChanged(const QString &name, unsigned index, int to)
    {
        emit manager->connStaChgSig(name, index, 0, to);
        drainEvents();
    }

    static QString text(const NetDeviceEmulator::Request &request)
    {
        QString line = QStringLiteral("%1/%2/%3").arg(request.module).arg(request.group).arg(request.id);
        if (!request.json.isEmpty())
            line += QLatin1Char(' ') + QString::fromUtf8(request.json);
        return line;
    }

    // The requests the camera received since the last call, up to a marker
    // request sent now: whatever was posted before has arrived by then.
    QStringList requests(NetDeviceEmulator &device, const NetDevice &link)
    {
        VXNetCmdHelper::getSdcardErrorStatus(link);
        const auto isMarker = [](const NetDeviceEmulator::Request &r) {
            return r.module == 10 && r.group == 0 && r.id == 7;
        };
        qsizetype &from = consumed[&device];
        qsizetype marker = -1;
        const auto findMarker = [&] {
            const QList<NetDeviceEmulator::Request> all = device.requests();
            for (qsizetype i = from; i < all.size(); ++i) {
                if (isMarker(all[i])) {
                    marker = i;
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(pumpUntil(findMarker)) << "the marker request did not arrive";
        const QList<NetDeviceEmulator::Request> all = device.requests();
        QStringList lines;
        for (qsizetype i = from; i < marker; ++i) {
            const NetDeviceEmulator::Request &request = all[i];
            // The link's identity checks and heartbeats are not commands.
            if ((request.module == 1 && request.group == 0 && request.id == 5)
                || (request.module == 6 && request.group == 3 && request.id == 0))
                continue;
            lines.append(text(request));
        }
        if (marker >= 0)
            from = marker + 1;
        return lines;
    }
    QStringList sent() { return requests(emulator, verified); }

    NetDeviceEmulator idleEmulator;
    NetDevice verified;
    NetDevice idle;
    std::shared_ptr<std::atomic<int>> idleConnects = std::make_shared<std::atomic<int>>(0);
    tavro::test::LogCapture log;
    // The registry's hooks as the test found them, before it installed the
    // managers' own.
    DeviceRegistryHooks hooksBefore;
    // Per emulator, how many of its recorded requests the test has read.
    QHash<const NetDeviceEmulator *, qsizetype> consumed;
};

} // namespace net_test
