/*
 * Drives the network device manager against an emulated device over loopback. SetUp points the
 * manager's discovery at a free loopback UDP port and starts the emulator there. The helpers step
 * the fake clock, pump Qt's event loop and match listed devices to emulators by device id.
 * discover and connectVerified build on each other, so a test reaches a listed or verified device
 * in one call. Replies handed to the device's command callback collect in replies, and sendMarker
 * uses one unasked reply as a barrier behind everything sent before it.
 */
#include "NetDeviceFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <algorithm>

namespace tavro::test {

// Binds port 0 so the system picks a free port and reads it back; the socket closes on return, so
// the port is only known to be free at the moment of asking. Returns 0 when binding fails, which
// SetUp rejects.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return probe.localPort();
}

NetDiscoveryConfig loopbackDiscovery(quint16 port, const QList<QHostAddress> &sources)
{
    NetDiscoveryConfig config;
    const QNetworkInterface loopback = QNetworkInterface::interfaceFromName(QStringLiteral("lo"));
    // The lambda captures copies of the interface and the addresses, so the config does not depend
    // on the caller's list; each source address is paired with lo.
    config.sources = [loopback, sources] {
        QList<NetDiscoverySource> list;
        for (const QHostAddress &address : sources)
            list.append({loopback, address});
        return list;
    };
    // Reports the local network as always usable, so a scan is never refused for lack of one.
    config.isLocalNetOk = [] { return true; };
    config.group = QHostAddress(QStringLiteral("224.0.0.251"));
    config.port = port;
    return config;
}

bool pumpUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Waits up to 10 ms per round for events, then runs the deleteLater deletions, which
        // processEvents alone does not run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void drainEvents()
{
    // A task queue handles one task per turn of the loop.
    for (int round = 0; round < 50; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void NetDeviceFixture::SetUp()
{
    manager = NetDeviceManager::getInstance();
    discoveryPort = freeUdpPort();
    ASSERT_NE(discoveryPort, 0);
    // This machine may have a real network: probes stay on loopback.
    manager->setDiscoveryConfig(loopbackDiscovery(discoveryPort));
    ASSERT_TRUE(emulator.start(discoveryPort));
}

void NetDeviceFixture::TearDown()
{
    manager->resetForTests();
    // Drains after the reset so that events the reset queued run before the next test starts.
    drainEvents();
}

void NetDeviceFixture::tick(qint64 ms)
{
    clock.advance(ms);
    // The seed timer's handler is called directly, so the manager ticks only when the test asks.
    manager->onSeedTimerOut();
}

std::shared_ptr<VXNetDevice> NetDeviceFixture::listed(const NetDeviceEmulator &device)
{
    // Matches on deviceId, which the emulator's start() fills from its address unless given.
    const QString id = device.discoveryValues().deviceId;
    for (const std::shared_ptr<VXNetDevice> &candidate : manager->getNetDevices()) {
        if (candidate->deviceId == id)
            return candidate;
    }
    return {};
}

QList<std::shared_ptr<VXNetDevice>> NetDeviceFixture::discover(const QList<NetDeviceEmulator *> &devices)
{
    const auto allListed = [&] {
        return std::all_of(devices.cbegin(), devices.cend(),
                           [this](const NetDeviceEmulator *device) { return listed(*device) != nullptr; });
    };
    EXPECT_EQ(manager->beginScanNetDevice(), 0);
    // One tick starts the first sweep; the loop then runs until every emulator is listed or 10 s
    // pass. After endScanNetDevice, another tick and a drain let the manager act on the stop
    // before the result is read. Devices never listed come back as null entries.
    tick();
    const bool found = pumpUntil(allListed);
    manager->endScanNetDevice();
    tick();
    drainEvents();
    EXPECT_TRUE(found) << "an emulated device was not discovered";
    QList<std::shared_ptr<VXNetDevice>> result;
    for (const NetDeviceEmulator *device : devices)
        result.append(listed(*device));
    return result;
}

std::shared_ptr<VXNetDevice> NetDeviceFixture::discover(NetDeviceEmulator &device)
{
    // The list holds exactly one entry, which may be null.
    return discover(QList<NetDeviceEmulator *>{&device}).constFirst();
}

std::shared_ptr<VXNetDevice> NetDeviceFixture::connectVerified(NetDeviceEmulator &device)
{
    std::shared_ptr<VXNetDevice> listed = discover(device);
    if (!listed)
        return listed;
    listed->connectManually();
    // Waits up to 10 s for state 6; on timeout the test fails with the state reached, and the
    // device is returned anyway.
    EXPECT_TRUE(pumpUntil([&] { return listed->getState() == 6; })) << "state " << listed->getState();
    return listed;
}

void NetDeviceFixture::recordReplies(const std::shared_ptr<VXNetDevice> &device)
{
    // The callback captures this, so it writes into this fixture's replies; json is moved in.
    device->setCmdRespCb([this](unsigned int index, int cmd, QByteArray json) {
        replies.push_back({index, cmd, std::move(json)});
    });
}

bool NetDeviceFixture::waitForReplies(size_t count)
{
    return pumpUntil([&] { return replies.size() >= count; });
}

bool NetDeviceFixture::sendMarker()
{
    const size_t before = replies.size();
    // A RIST push stop reply: harmless to a device that pushes nothing.
    emulator.sendReplies({{6, 4, 5, QByteArrayLiteral(R"({"status_code":32})")}});
    // The marker goes out after every earlier write on the same link, so once its reply arrives
    // everything sent before it has been read.
    const bool came = waitForReplies(before + 1);
    // The marker arrives as cmd 61. The search runs from the end, and std::next(marker).base()
    // turns the reverse iterator into a forward one at the same element: for rbegin it gives end()
    // - 1, the last reply.
    const auto marker = std::find_if(replies.rbegin(), replies.rend(), [](const Reply &r) { return r.cmd == 61; });
    if (marker != replies.rend())
        replies.erase(std::next(marker).base());
    drainEvents();
    return came;
}

} // namespace tavro::test
