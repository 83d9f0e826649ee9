#pragma once

#include "support/FakeClock.h"
#include "support/NetDeviceEmulator.h"

#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"

#include <QHostAddress>
#include <QList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavro::test {

// A UDP port free on loopback when asked.
quint16 freeUdpPort();
// Discovery from the given loopback addresses over `lo`, to the group at
// port; a scan may always start.
NetDiscoveryConfig loopbackDiscovery(quint16 port,
                                     const QList<QHostAddress> &sources = {QHostAddress(QHostAddress::LocalHost)});
// Runs the event loop until done gives true or timeoutMs of real time pass;
// returns done's last answer.
bool pumpUntil(const std::function<bool()> &done, int timeoutMs = 10000);
// Runs what the event loop has queued, including the tasks that queued tasks
// queue after them.
void drainEvents();

// The network device manager on loopback discovery and a fake clock, with one
// started device emulator. Ticks are driven by the test.
class NetDeviceFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    // The manager lists nothing and scans nothing after each test.
    void TearDown() override;

    // Moves both clocks on by ms, then runs one tick of the manager.
    void tick(qint64 ms = 100);
    // Lists the emulated devices with one sweep of a scan, which is then
    // stopped; the devices in the order given.
    QList<std::shared_ptr<VXNetDevice>> discover(const QList<NetDeviceEmulator *> &devices);
    std::shared_ptr<VXNetDevice> discover(NetDeviceEmulator &device);
    // The listed device that the emulated one became, if any.
    std::shared_ptr<VXNetDevice> listed(const NetDeviceEmulator &device);
    // Lists, connects and verifies the emulated device: it ends in state 6.
    std::shared_ptr<VXNetDevice> connectVerified(NetDeviceEmulator &device);

    // A command reply as the device handed it to its callback.
    struct Reply
    {
        unsigned int index = 0;
        int cmd = 0;
        QByteArray json;
    };
    // Records the replies the device hands to its command callback.
    void recordReplies(const std::shared_ptr<VXNetDevice> &device);
    bool waitForReplies(size_t count);
    // Sends a reply from the emulator that the recorded device reads after
    // everything sent before it, waits for it and runs the tasks it queued;
    // the marker itself is not kept in replies.
    bool sendMarker();

    std::vector<Reply> replies;

    FakeClock clock;
    NetDeviceManager *manager = nullptr;
    quint16 discoveryPort = 0;
    NetDeviceEmulator emulator;
};

} // namespace tavro::test
