/*
 * These tests drive one device's connection states with the fixture's clock to check the limits:
 * the connect attempt, the verification answer, refusal, heartbeat spacing and the 60 s no-ack
 * close. follow records every (from, to) pair through the device's own state callback. tickAt
 * moves the clock to an absolute wall time before one tick, so each limit is probed at exactly its
 * value and one millisecond past it.
 */
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using tavro::test::drainEvents;
using tavro::test::LogCapture;
using tavro::test::NetDeviceEmulator;
using tavro::test::pumpUntil;

namespace {

using Transitions = std::vector<std::pair<int, int>>;

class NetDeviceStateTest : public tavro::test::NetDeviceFixture
{
protected:
    // The callback must be installed before any change is made, or earlier transitions are missing
    // from transitions.
    void follow(const std::shared_ptr<VXNetDevice> &device)
    {
        device->setConnStaChgCb([this](QString, unsigned int, int from, int to) { transitions.emplace_back(from, to); });
        recordReplies(device);
    }

    // Moves the clocks to the wall time wallMs and runs one tick.
    void tickAt(quint64 wallMs)
    {
        // The delta is taken from the current wall time, so a target at or before now gives a zero
        // or negative step.
        tick(qint64(wallMs) - clock.wallNow());
    }

    Transitions transitions;
};

TEST_F(NetDeviceStateTest, ConnectAttemptEndsOnTheFirstTickPastTwoSeconds)
{
    emulator.setRefuseConnections(true);
    std::shared_ptr<VXNetDevice> device = discover(emulator);
    ASSERT_TRUE(device);
    follow(device);

    device->disconnectManually();
    drainEvents();
    EXPECT_TRUE(transitions.empty()) << "only a verified device disconnects";

    device->connectManually();
    drainEvents();
    ASSERT_EQ(device->getState(), 1);
    const quint64 entered = quint64(clock.wallNow());

    // At exactly 2000 ms the device stays in 1. At 2001 ms it moves to 4, and the tick after that
    // resets it to 0.
    tickAt(entered + 2000);
    EXPECT_EQ(device->getState(), 1);
    tickAt(entered + 2001);
    EXPECT_EQ(device->getState(), 4);
    tick();
    EXPECT_EQ(device->getState(), 0);
    EXPECT_EQ(transitions, (Transitions{{0, 1}, {1, 4}, {4, 0}}));
}

TEST_F(NetDeviceStateTest, UnansweredVerificationIgnoresALateReplyAndWaitsForTheLinkToEnd)
{
    emulator.setVerifyAnswer(NetDeviceEmulator::VerifyAnswer::Silent);
    std::shared_ptr<VXNetDevice> device = discover(emulator);
    ASSERT_TRUE(device);
    follow(device);

    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 5; }));
    const quint64 entered = quint64(clock.wallNow());
    // The verification limit is 1000 ms: the device is still 5 at exactly 1000 ms and becomes 8 at
    // 1001 ms.
    tickAt(entered + 1000);
    EXPECT_EQ(device->getState(), 5);
    tickAt(entered + 1001);
    EXPECT_EQ(device->getState(), 8);

    emulator.sendReplies({{1, 0, 5, QByteArrayLiteral(R"({"status_code":32})")}});
    ASSERT_TRUE(sendMarker());
    EXPECT_EQ(device->getState(), 8) << "a late acceptance counts for nothing";
    tick();
    EXPECT_EQ(device->getState(), 8) << "the link is still up";

    emulator.closeLink();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 0; }));
    EXPECT_EQ(transitions, (Transitions{{0, 1}, {1, 5}, {5, 8}, {8, 0}}));
}

TEST_F(NetDeviceStateTest, RefusedVerificationDropsTheLinkAndTheDeviceCanConnectAgain)
{
    emulator.setVerifyAnswer(NetDeviceEmulator::VerifyAnswer::Refuse);
    std::shared_ptr<VXNetDevice> device = discover(emulator);
    ASSERT_TRUE(device);
    follow(device);

    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 7; }));
    // On refusal the link is already marked down when 7 is reached. The move to 0 waits for a tick
    // after the emulator has seen the connection close.
    EXPECT_FALSE(device->tcpConnected.load());
    ASSERT_TRUE(pumpUntil([&] { return emulator.openConnectionCount() == 0; }));
    tick();
    EXPECT_EQ(device->getState(), 0);

    emulator.setVerifyAnswer(NetDeviceEmulator::VerifyAnswer::Accept);
    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 6; }));
    EXPECT_EQ(transitions, (Transitions{{0, 1}, {1, 5}, {5, 7}, {7, 0}, {0, 1}, {1, 5}, {5, 6}}));
}

TEST_F(NetDeviceStateTest, HeartbeatsLeaveAfterStrictSpacingAndSixtySecondsWithoutAckCloseTheLink)
{
    std::shared_ptr<VXNetDevice> device = connectVerified(emulator);
    ASSERT_TRUE(device);
    follow(device);
    const quint64 entered = quint64(clock.wallNow());

    // An identity request, sent in any state, marks where each tick's
    // heartbeat would have gone.
    for (quint64 at : {entered + 1000, entered + 1001, entered + 2001, entered + 2002}) {
        tickAt(at);
        device->verify();
    }
    // Five includes the identity request already sent by connectVerified.
    ASSERT_TRUE(pumpUntil([&] { return emulator.requestCount(1, 0, 5) == 5; }));
    QString order;
    for (const NetDeviceEmulator::Request &request : emulator.requests()) {
        if (request.module == 1 && request.group == 0 && request.id == 5)
            order += 'V';
        else if (request.module == 6 && request.group == 3 && request.id == 0)
            order += 'H';
    }
    EXPECT_EQ(order, QStringLiteral("VVHVVHV"));

    // The answer to the heartbeat of entered + 2002 restarted the no-ack
    // limit; from here on heartbeats go unanswered.
    ASSERT_TRUE(sendMarker());
    emulator.setHeartbeatAnswered(false);
    LogCapture logs;
    const quint64 lastAck = entered + 2002;
    // Exactly 60000 ms after the last ack keeps the link. One millisecond more closes it with a
    // single "NetDevice no ack" line, and later ticks do not log it again.
    tickAt(lastAck + 60000);
    drainEvents();
    EXPECT_EQ(logs.count(QtInfoMsg, "NetDevice no ack"), 0);
    EXPECT_EQ(device->getState(), 6);

    tickAt(lastAck + 60001);
    EXPECT_EQ(logs.count(QtInfoMsg, "NetDevice no ack"), 1);
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 0; }));
    EXPECT_TRUE(pumpUntil([&] { return emulator.openConnectionCount() == 0; }));
    tick();
    EXPECT_EQ(logs.count(QtInfoMsg, "NetDevice no ack"), 1);
    EXPECT_EQ(transitions.back(), std::make_pair(6, 0));
}

} // namespace
