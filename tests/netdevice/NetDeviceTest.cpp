/*
 * These tests cover VXNetDevice against the emulator. They check the identity request it sends,
 * how time-sync and RIST replies update its fields, and the arm/wait hand-off of a reply to a
 * waiting thread. They also cover how RIST addresses are composed, that reconnecting replaces the
 * old socket, that large replies arrive whole, and how the emulator's scripting is used. The last
 * test covers destroying the device from a foreign thread or from inside its own task.
 */
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"

#include "frameworks/qt/device/net_device/NetDeviceResp.h"
#include "frameworks/qt/device/net_device/state/NetDeviceHelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "lib_ulink_send_cmd.h"

using tavro::test::drainEvents;
using tavro::test::LogCapture;
using tavro::test::NetDeviceEmulator;
using tavro::test::pumpUntil;

namespace {

// Invalid JSON or a non-object document yields an empty QJsonObject, so mismatches fail the
// comparison.
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Replies the device sends unasked, by command.
NetDeviceEmulator::Reply ntpSyncReply(const char *json)
{
    // Reaches the reply callback as command 73, per the expectation below. ristStartReply reaches
    // it as 60 and ristStopReply as 61.
    return {6, 7, 0, QByteArray(json)};
}

NetDeviceEmulator::Reply ristStartReply(const char *json)
{
    return {6, 4, 4, QByteArray(json)};
}

NetDeviceEmulator::Reply ristStopReply()
{
    return {6, 4, 5, QByteArrayLiteral(R"({"status_code":32})")};
}

using NetDeviceTest = tavro::test::NetDeviceFixture;

TEST_F(NetDeviceTest, VerifiedLinkSendsTheIdentityAndDisconnectsOnRequest)
{
    std::shared_ptr<VXNetDevice> device = connectVerified(emulator);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->srcIp, emulator.address());
    // The address and port 2023 come from the discovery data the emulator announced.
    EXPECT_EQ(device->tcpPort, 2023);
    EXPECT_TRUE(device->tcpConnected.load());

    const QList<NetDeviceEmulator::Request> requests = emulator.requests();
    ASSERT_FALSE(requests.isEmpty());
    const NetDeviceEmulator::Request &identity = requests.first();
    EXPECT_EQ(identity.module, 1);
    EXPECT_EQ(identity.group, 0);
    EXPECT_EQ(identity.id, 5);
    EXPECT_EQ(identity.dataType, 5);
    EXPECT_FALSE(identity.isResponse);
    EXPECT_EQ(objectOf(identity.json), objectOf(R"({"app_version":"0.0.1","app_operating_system":"Windows"})"));

    device->disconnectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 0; }));
    // A manual disconnect sends exactly one (6, 6, 0) request before the device returns to 0.
    EXPECT_EQ(emulator.requestCount(6, 6, 0), 1);
    EXPECT_FALSE(device->tcpConnected.load());
    EXPECT_TRUE(pumpUntil([&] { return emulator.openConnectionCount() == 0; }));
}

TEST_F(NetDeviceTest, TimeSyncAndRistRepliesSetTheirFieldsAndEveryReplyReachesTheCallback)
{
    std::shared_ptr<VXNetDevice> device = connectVerified(emulator);
    ASSERT_TRUE(device);
    recordReplies(device);
    int synced = 0;
    device->setNtpSyncedCb([&](QString name, unsigned int index) {
        EXPECT_EQ(name, device->deviceName);
        EXPECT_EQ(index, device->index);
        ++synced;
    });
    LogCapture logs;

    // The first success sets the flag and calls the synced callback. The second success changes
    // nothing. The status 64 reply is logged as ignored, and the flag stays set.
    emulator.sendReplies({ntpSyncReply(R"({"status_code":32})"), ntpSyncReply(R"({"status_code":32})"),
                          ntpSyncReply(R"({"status_code":64})")});
    ASSERT_TRUE(waitForReplies(3));
    EXPECT_TRUE(device->isNtpSynced());
    EXPECT_EQ(synced, 1);
    EXPECT_EQ(logs.count(QtInfoMsg, "ntp sync succeeded(first)"), 1);
    EXPECT_EQ(logs.count(QtWarningMsg, "ntp sync failed(ignored)"), 1);

    // A refused start leaves the stream id at -1 and the push URL null, even though the reply
    // carries stream id 3.
    emulator.sendReplies({ristStartReply(R"({"status_code":64,"rist_stream_id":3,"rist_url":""})")});
    ASSERT_TRUE(waitForReplies(4));
    EXPECT_EQ(device->ristStreamId, -1);
    EXPECT_TRUE(device->ristPushUrl.isNull());

    emulator.sendReplies({ristStartReply(R"({"status_code":32,"rist_stream_id":2,"rist_url":""})")});
    ASSERT_TRUE(waitForReplies(5));
    EXPECT_EQ(device->ristStreamId, 2);

    emulator.sendReplies({ristStopReply()});
    ASSERT_TRUE(waitForReplies(6));
    EXPECT_EQ(device->ristStreamId, -1);
    EXPECT_TRUE(device->ristPushUrl.isNull());

    std::vector<int> cmds;
    for (const Reply &d : replies) {
        EXPECT_EQ(d.index, device->index);
        cmds.push_back(d.cmd);
    }
    // The reply callback sees all six replies in arrival order, including the duplicate and the
    // refused ones.
    EXPECT_EQ(cmds, (std::vector<int>{73, 73, 73, 60, 60, 61}));

    // Leaving state 6 forgets the time sync, and says so once.
    device->disconnectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 0; }));
    EXPECT_FALSE(device->isNtpSynced());
    EXPECT_EQ(logs.count(QtInfoMsg, "ntpSynced reset by state change"), 1);
}

TEST_F(NetDeviceTest, WaitingForAReplyTakesOnlyWhatArrivesWhileArmed)
{
    std::shared_ptr<VXNetDevice> device = connectVerified(emulator);
    ASSERT_TRUE(device);
    recordReplies(device);
    const int stop = int(NetDeviceResp::SetRtmpPushStop);
    const QByteArray json = R"({"status":true})";

    // Nothing armed, nothing waited for: the callback still gets it.
    EXPECT_TRUE(device->waitCmdResp(stop, 0).isEmpty());
    device->onCmdResp(stop, json);
    EXPECT_TRUE(device->waitCmdResp(stop, 0).isEmpty());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].json, json);

    // Armed before the reply: kept for the wait, once.
    device->armCmdResp(stop);
    device->onCmdResp(stop, json);
    EXPECT_EQ(device->waitCmdResp(stop, 0), json);
    EXPECT_TRUE(device->waitCmdResp(stop, 0).isEmpty());

    // A waiter on another thread is woken by the reply read on the device's.
    std::atomic<bool> armed{false};
    QByteArray got;
    std::thread waiter([&] {
        device->armCmdResp(int(NetDeviceResp::SetRistPushStop));
        armed = true;
        got = device->waitCmdResp(int(NetDeviceResp::SetRistPushStop), 10000);
    });
    while (!armed)
        std::this_thread::yield();
    const size_t before = replies.size();
    emulator.sendReplies({ristStopReply()});
    ASSERT_TRUE(pumpUntil([&] { return replies.size() > before; }));
    waiter.join();
    // The wire payload {"status_code":32} reaches the waiter as {"status":true}. The device
    // therefore hands over its translated form of the reply, not the raw bytes.
    EXPECT_EQ(objectOf(got), objectOf(R"({"status":true})"));
}

TEST_F(NetDeviceTest, RistAddressesNeedAVerifiedDevice)
{
    std::shared_ptr<VXNetDevice> device = discover(emulator);
    ASSERT_TRUE(device);
    // Before verification, both URL getters return empty strings.
    EXPECT_TRUE(device->getRistPushUrl().isEmpty());
    EXPECT_TRUE(device->getRistPlayUrl().isEmpty());

    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 6; }));
    EXPECT_EQ(device->localAddress, QStringLiteral("127.0.0.1"));
    // The play URL shows port 0 until getRistPushUrl assigns ristPort. After that, both URLs use
    // the same port.
    EXPECT_EQ(device->getRistPlayUrl(), QStringLiteral("rist://@127.0.0.1:0"));

    const QString push = device->getRistPushUrl();
    ASSERT_NE(device->ristPort, 0);
    EXPECT_EQ(push, QStringLiteral("rist://127.0.0.1:%1").arg(device->ristPort));
    EXPECT_EQ(device->getRistPlayUrl(), QStringLiteral("rist://@127.0.0.1:%1").arg(device->ristPort));
}

TEST_F(NetDeviceTest, ReconnectingLeavesOneLink)
{
    std::shared_ptr<VXNetDevice> device = discover(emulator);
    ASSERT_TRUE(device);
    device->connectManually();
    // The second connect while the first is in progress still leaves the emulator with a single
    // connection.
    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 6; }));
    drainEvents();
    EXPECT_EQ(emulator.connectionCount(), 1);

    QPointer<QTcpSocket> first(const_cast<QTcpSocket *>(device->linkSocket()));
    emulator.closeLink();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 0; }));
    ASSERT_FALSE(first.isNull()) << "a closed link stays until the next one";

    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 6; }));
    // The next connect deletes the previous socket and creates a new socket and link instance.
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(device->linkSocket(), nullptr);
    EXPECT_NE(device->linkInstance(), nullptr);
    EXPECT_EQ(emulator.connectionCount(), 2);
    EXPECT_TRUE(pumpUntil([&] { return emulator.openConnectionCount() == 1; }));
}

TEST_F(NetDeviceTest, TwoRepliesLargerThanOneReceiveCallArriveWhole)
{
    std::shared_ptr<VXNetDevice> device = connectVerified(emulator);
    ASSERT_TRUE(device);
    recordReplies(device);
    // Each reply is over 8000 bytes of padding, so together they exceed what one receive call
    // takes. The device_name field comes back under the key deviceName.
    const QByteArray pad(8000, 'x');
    const auto basicInfo = [&pad](const char *name) {
        return NetDeviceEmulator::Reply{1, 0, 3,
                                        QByteArray(R"({"status_code":32,"device_name":")") + name +
                                            R"(","pad":")" + pad + R"("})"};
    };
    // One write of more than 13830 bytes, read in one go by the device.
    emulator.sendReplies({basicInfo("first"), basicInfo("second")});
    ASSERT_TRUE(waitForReplies(2));
    EXPECT_EQ(replies[0].cmd, int(NetDeviceResp::GetBasicInfo));
    EXPECT_EQ(objectOf(replies[0].json).value("deviceName").toString(), QStringLiteral("first"));
    EXPECT_EQ(objectOf(replies[1].json).value("deviceName").toString(), QStringLiteral("second"));
}

TEST_F(NetDeviceTest, EmulatorAnswersAScriptedCommandAfterDroppingTheFirstRequests)
{
    std::shared_ptr<VXNetDevice> device = connectVerified(emulator);
    ASSERT_TRUE(device);
    recordReplies(device);
    // {json, 0, 1} makes the emulator drop the first matching request and answer the second.
    emulator.script(1, 0, 3, {QByteArrayLiteral(R"({"status_code":32,"device_name":"scripted"})"), 0, 1});

    auto *link = const_cast<lib_ulink *>(device->linkInstance());
    for (int request = 0; request < 2; ++request) {
        // The requests are sent from the device's own task queue, where the link is used, through
        // the link pointer taken above.
        device->addTask([link] {
            (void)lib_ulink_send_device_basic_info_get_cmd(link, LIB_ULINK_DATA_TYPE_JSON_ENCRYPTED,
                                                           NetDeviceHelper::defaultHeadInfo());
        });
    }
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_EQ(emulator.requestCount(1, 0, 3), 2);
    EXPECT_EQ(objectOf(replies[0].json).value("deviceName").toString(), QStringLiteral("scripted"));
    ASSERT_TRUE(sendMarker());
    // sendMarker succeeding is taken as the point after which no earlier reply is still in flight.
    EXPECT_EQ(replies.size(), 1u) << "the first request went unanswered";
}

TEST_F(NetDeviceTest, LastReferenceMayGoOnAnotherThreadOrInsideTheDevicesOwnTask)
{
    std::shared_ptr<VXNetDevice> device = connectVerified(emulator);
    ASSERT_TRUE(device);
    emulator.closeLink();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 0; }));
    // The new scan drops the unconnected device from the list.
    ASSERT_EQ(manager->beginScanNetDevice(), 0);
    drainEvents();
    ASSERT_EQ(manager->getNetDevice(device->index), nullptr);

    QPointer<VXNetDevice> watched(device.get());
    QPointer<QTcpSocket> socket(const_cast<QTcpSocket *>(device->linkSocket()));
    ASSERT_EQ(device.use_count(), 1);
    // Releasing the last reference on another thread does not delete the device there. The
    // deletion runs on the device's own thread when events are drained, and its socket goes with
    // it.
    std::thread([last = std::move(device)]() mutable { last.reset(); }).join();
    EXPECT_FALSE(watched.isNull()) << "deleted away from its own thread";
    drainEvents();
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(socket.isNull());

    NetDeviceDiscoveryInfo info;
    info.deviceId = QStringLiteral("own-task");
    std::shared_ptr<VXNetDevice> other = VXNetDevice::fromDiscovery(info);
    QPointer<VXNetDevice> otherWatched(other.get());
    VXNetDevice *raw = other.get();
    // The task holds the only reference. The device is destroyed after that task has run, as
    // otherWatched becoming null shows.
    raw->addTask([keep = std::move(other)] { EXPECT_EQ(keep.use_count(), 1); });
    drainEvents();
    EXPECT_TRUE(otherWatched.isNull());
}

} // namespace
