#pragma once

// What the preview's tests share: the simulated cameras' bed with the
// registry kept on loopback, network cameras known to the registry, and a
// firewall of the test's own.

#include "app/code/SupportDeviceConfig.h"
#include "app/code/controller/media/PushPullParam.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/tool/FirewallHelper.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "support/DeviceControlBed.h"
#include "support/NetDeviceFixture.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace preview_test {

inline tavro::test::DeviceControlBed &bed()
{
    return tavro::test::DeviceControlBed::instance();
}

inline VideoDeviceManage &registry()
{
    return *VideoDeviceManage::getInstance();
}

// The bed first, so that its fakes outlive the USB device manager; the
// registry's start asks for a scan, kept on loopback.
inline void prepareDevices()
{
    bed();
    SupportDeviceConfig::initSupportDeviceConfig();
    NetDeviceManager::getInstance()->setDiscoveryConfig(tavro::test::loopbackDiscovery(tavro::test::freeUdpPort()));
}

// A camera on the network as the registry knows it, with the qualities it
// reported; no device answers for it.
inline void addNetworkCamera(const QString &key, uint index, std::uint16_t type, ConnectedSta sta,
                             const QList<PushPullParam> &qualities)
{
    VideoDeviceInfo record;
    record.setDeviceKey(key);
    record.setDeviceType(DeviceType(type));
    record.setConnectedType(ConnectedType::WIFI_CONNECTED);
    record.setConnectedSta(sta);
    record.setDeviceIndex(int(index));
    registry().addVideoDevice(record);
    registry().updateDevicePullParam(key, qualities);
}

// A firewall for the private profile in force, without any rule for the
// program: it keeps the program's streams out while it is on.
class TestFirewall : public FirewallPlatform
{
public:
    explicit TestFirewall(bool on = true) : on_(on) {}

    FirewallPolicy readPolicy() override
    {
        FirewallPolicy policy;
        policy.available = true;
        policy.currentProfileTypes = vx::firewall::kProfilePrivate;
        policy.firewallEnabled[0] = false;
        policy.firewallEnabled[1] = on_;
        policy.firewallEnabled[2] = false;
        policy.rules = QList<FirewallRule>();
        return policy;
    }
    QString executablePath() override { return QStringLiteral("/opt/studio"); }
    std::optional<QString> expandEnvironmentStrings(const QString &path) override { return path; }
    QList<ConnectedNetwork> connectedNetworks(bool) override { return {}; }
    std::optional<QList<NetworkAdapter>> adapterTable() override { return QList<NetworkAdapter>(); }

private:
    bool on_;
};

} // namespace preview_test
