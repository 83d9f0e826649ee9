/*
 * Tests three NetDeviceHelper services: the rule that decides whether a network interface is
 * usable, the search for a free local port, and a shared default header. It also checks that a
 * FakeClock can replace the clock behind currentMsSinceEpoch. Each interface case starts from one
 * usable description and changes a single field, so each case shows one rule failing on its own.
 */
#include "support/FakeClock.h"

#include "frameworks/qt/device/net_device/state/NetDeviceHelper.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Passes every rule: the interface is up, running, multicast-capable and not loopback, and it has
// an IPv4 address alongside the IPv6 one.
NetInterfaceDesc usableDesc()
{
    NetInterfaceDesc desc;
    desc.isUp = true;
    desc.isRunning = true;
    desc.canMulticast = true;
    desc.isLoopback = false;
    desc.addresses = {QHostAddress(QStringLiteral("fe80::1")), QHostAddress(QStringLiteral("192.168.1.20"))};
    return desc;
}

TEST(NetworkHelper, UsableInterfaceNeedsEveryFlagAndAnIpv4AddressBeyondLoopback)
{
    struct Case
    {
        const char *name;
        void (*change)(NetInterfaceDesc &);
        bool usable;
    };
    // The IPv6-only and loopback-IPv4-only cases show that at least one address must be a
    // non-loopback IPv4 address.
    const Case cases[] = {
        {"up, running, multicast, IPv4", [](NetInterfaceDesc &) {}, true},
        {"down", [](NetInterfaceDesc &d) { d.isUp = false; }, false},
        {"not running", [](NetInterfaceDesc &d) { d.isRunning = false; }, false},
        {"no multicast", [](NetInterfaceDesc &d) { d.canMulticast = false; }, false},
        {"loopback interface", [](NetInterfaceDesc &d) { d.isLoopback = true; }, false},
        {"IPv6 only", [](NetInterfaceDesc &d) { d.addresses = {QHostAddress(QStringLiteral("fe80::1"))}; }, false},
        {"loopback IPv4 only",
         [](NetInterfaceDesc &d) { d.addresses = {QHostAddress(QStringLiteral("127.0.0.1"))}; }, false},
        {"no address", [](NetInterfaceDesc &d) { d.addresses.clear(); }, false},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so changes from earlier cases never add up.
        NetInterfaceDesc desc = usableDesc();
        c.change(desc);
        EXPECT_EQ(NetDeviceHelper::isUsableInterface(desc), c.usable) << c.name;
    }
}

TEST(NetworkHelper, UsefulPortIsOneTheSystemHandsOutOr65535)
{
    const quint16 port = NetDeviceHelper::getUsefulPort(QStringLiteral("127.0.0.1"));
    ASSERT_NE(port, 0);
    // 65535 is what the helper returns when it cannot bind, as the last check shows.
    ASSERT_NE(port, 65535);
    QTcpServer server;
    // Listening on the same port afterwards shows that the helper released the port it probed.
    EXPECT_TRUE(server.listen(QHostAddress(QHostAddress::LocalHost), port)) << "the port was left taken";

    // An address of no interface of this computer cannot be bound.
    EXPECT_EQ(NetDeviceHelper::getUsefulPort(QStringLiteral("192.0.2.1")), 65535);
}

TEST(NetworkHelper, ZeroHeaderIsOneConstantAndTheClockIsInjectable)
{
    const lib_ulink_head_info *head = NetDeviceHelper::defaultHeadInfo();
    // The same pointer comes back on every call, so it is one shared header rather than a new one
    // each time.
    EXPECT_EQ(head, NetDeviceHelper::defaultHeadInfo());
    EXPECT_EQ(head->flags_value, 0);
    EXPECT_EQ(head->cmd_value, 0);
    EXPECT_EQ(head->is_response, 0);

    // While the FakeClock lives, currentMsSinceEpoch reads its wall time, and advance moves that
    // time by exactly the given amount, 1234 ms here.
    tavro::test::FakeClock clock;
    const quint64 before = currentMsSinceEpoch();
    EXPECT_EQ(before, quint64(clock.wallNow()));
    clock.advance(1234);
    EXPECT_EQ(currentMsSinceEpoch(), before + 1234);
}

} // namespace
