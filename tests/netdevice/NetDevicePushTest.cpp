/*
 * These tests cover the manager's RIST push start and stop, its time-sync request and its
 * re-verification, each against an emulated device reached over loopback. The fixture supplies the
 * emulator, the manager, a controllable clock (tick) and pumpUntil, which runs the event loop
 * until a condition holds. The test thread reads the device's replies. pushOffThread therefore
 * runs the blocking startRistPush on a worker while the test thread pumps events. A direct call on
 * the test thread can only time out with -3. Each case checks the return code, the captured log
 * lines and the JSON of the requests the emulator recorded.
 */
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"

#include "app/code/tool/utils/VXNtpServer.h"
#include "frameworks/qt/device/net_device/NetDeviceResp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using tavro::test::drainEvents;
using tavro::test::LogCapture;
using tavro::test::NetDeviceEmulator;
using tavro::test::pumpUntil;

namespace {

using Device = std::shared_ptr<VXNetDevice>;

// An index that no discovered device carries, used to reach the not-found branch of each manager
// call.
constexpr unsigned int kUnknownIndex = 0x8000fff0u;

// Invalid JSON or a non-object document yields an empty QJsonObject, so a bad request body fails
// the comparison instead of throwing.
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Keeps the emulator's recorded requests whose (module, group, id) triple matches, in arrival
// order, and returns an empty list when none match.
QList<NetDeviceEmulator::Request> requestsOf(const NetDeviceEmulator &emulator, int module, int group, int id)
{
    QList<NetDeviceEmulator::Request> found;
    for (const NetDeviceEmulator::Request &request : emulator.requests()) {
        if (request.module == module && request.group == group && request.id == id)
            found.append(request);
    }
    return found;
}

class NetDevicePushTest : public tavro::test::NetDeviceFixture
{
protected:
    // A verified device that has synchronised its clock.
    Device syncedDevice()
    {
        Device device = connectVerified(emulator);
        if (!device)
            return device;
        // A time-sync reply (6, 7, 0) with status_code 32 is the success case in these tests.
        // Until isNtpSynced turns true, startRistPush refuses with -6.
        emulator.sendReplies({{6, 7, 0, QByteArrayLiteral(R"({"status_code":32})")}});
        EXPECT_TRUE(pumpUntil([&] { return device->isNtpSynced(); }));
        return device;
    }

    // startRistPush on a worker thread, as its callers run it, while this
    // thread serves the manager and its devices; whileWaiting runs on each
    // turn of the loop.
    int pushOffThread(unsigned int index, unsigned int timeoutMs, const std::function<void()> &whileWaiting = {})
    {
        // The worker writes finished and result. finished is atomic because the pump loop polls
        // it. result is read only after join, and join orders that read after the worker's write.
        std::atomic<bool> finished{false};
        int result = 0;
        std::thread worker([&] {
            result = manager->startRistPush(index, 30, 1280, 720, 2500, timeoutMs);
            finished = true;
        });
        (void)pumpUntil(
            [&] {
                if (whileWaiting)
                    whileWaiting();
                return finished.load();
            },
            30000);
        worker.join();
        return result;
    }
};

TEST_F(NetDevicePushTest, RistPushStartChecksTheDeviceAsksTwiceAndReadsTheAnswer)
{
    LogCapture logs;
    EXPECT_EQ(manager->startRistPush(kUnknownIndex, 30, 1280, 720, 2500, 100), -1);
    EXPECT_EQ(logs.count(QtCriticalMsg, "NetDevice is null."), 1);

    Device device = discover(emulator);
    ASSERT_TRUE(device);
    // A discovered but unconnected device is refused with -2 before any request is sent.
    EXPECT_EQ(pushOffThread(device->index, 100), -2);
    EXPECT_EQ(logs.count(QtCriticalMsg, "NetDevice not verified."), 1);

    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 6; }));
    // The device has reached state 6 but has no time sync yet, so the call returns -6.
    EXPECT_EQ(pushOffThread(device->index, 100), -6);
    EXPECT_EQ(logs.count(QtCriticalMsg, "NetDevice ntp not synced."), 1);

    emulator.sendReplies({{6, 7, 0, QByteArrayLiteral(R"({"status_code":32})")}});
    ASSERT_TRUE(pumpUntil([&] { return device->isNtpSynced(); }));
    // On the thread that reads the answer, waiting could only run out.
    EXPECT_EQ(manager->startRistPush(device->index, 30, 1280, 720, 2500, 5000), -3);
    EXPECT_EQ(logs.count(QtCriticalMsg, "startRistPush NetDevice not ack."), 1);
    // Pending events are drained first so that any send queued by the failed call would already be
    // recorded by the emulator.
    drainEvents();
    EXPECT_TRUE(requestsOf(emulator, 6, 4, 4).isEmpty()) << "no request without a wait for its answer";

    // In these replies, status_code 32 means accepted and 64 means refused. An accepted start
    // carries a nonzero rist_stream_id.
    const QByteArray accepted = R"({"status_code":32,"rist_stream_id":4,"rist_url":""})";
    const QByteArray refused = R"({"status_code":64,"rist_stream_id":0,"rist_url":""})";
    struct Row
    {
        const char *name;
        NetDeviceEmulator::Answer answer;
        unsigned int timeoutMs;
        bool handNonObject; // the waiting device gets a reply that is no JSON object
        int expected;
        int requests;
        QtMsgType logType;
        const char *logLine;
        int logCount;
    };
    // The last field of each Answer is how many leading requests the emulator drops without a
    // reply. For example, {accepted, 0, 1} ignores the first request, so the second one is acked
    // and "acked on attempt 2" is logged. {{}, 0, 2} ignores both, so the call returns -3 with two
    // warnings. {{}, 0, 1000} never answers, so only the injected non-object reply reaches the
    // waiter.
    const std::vector<Row> rows{
        {"accepted", {accepted, 0, 0}, 5000, false, 0, 1, QtInfoMsg, "startRistPush ok", 1},
        {"refused", {refused, 0, 0}, 5000, false, -5, 1, QtCriticalMsg, "startRistPush NetDevice ack err", 1},
        {"second request answered", {accepted, 0, 1}, 1500, false, 0, 2, QtInfoMsg, "startRistPush acked on attempt 2",
         1},
        {"silent", {{}, 0, 2}, 100, false, -3, 2, QtWarningMsg,
         "startRistPush NetDevice not ack, attempt", 2},
        {"not an object", {{}, 0, 1000}, 5000, true, -4, 1, QtCriticalMsg, "startRistPush parse err", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row replaces the previous script and clears the recorded requests and logs, so the
        // counts below belong to that row alone.
        emulator.script(6, 4, 4, row.answer);
        emulator.clearRequests();
        logs.clear();
        bool handed = false;
        const int result = pushOffThread(device->index, row.timeoutMs, [&] {
            // The non-object reply is injected once, and only after the first request reached the
            // emulator. By then the device is already waiting, so the reply is consumed as the
            // answer and the call ends with -4.
            if (row.handNonObject && !handed && !requestsOf(emulator, 6, 4, 4).isEmpty()) {
                handed = true;
                device->onCmdResp(int(NetDeviceResp::SetRistPushStart), QByteArrayLiteral("[32]"));
            }
        });
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(logs.count(row.logType, QString::fromLatin1(row.logLine)), row.logCount);
        // A run that times out logs a warning per attempt and then one final critical line.
        if (row.expected == -3) {
            EXPECT_EQ(logs.count(QtCriticalMsg, "startRistPush NetDevice not ack."), 1);
        }

        const QList<NetDeviceEmulator::Request> sent = requestsOf(emulator, 6, 4, 4);
        ASSERT_EQ(sent.size(), row.requests);
        // ristPort must already be assigned when the request is built, because the expected
        // rist_url embeds it.
        ASSERT_NE(device->ristPort, 0);
        // Every attempt carries the same body. Fps, size and bitrate come from the call (30,
        // 1280x720, 2500). Lens, formats and the audio settings are fixed values.
        const QJsonObject expected{
            {"lens_id", 0},
            {"rist_url", QStringLiteral("rist://127.0.0.1:%1").arg(device->ristPort)},
            {"video_format", 0},
            {"video_bitrate", 2500},
            {"video_width", 1280},
            {"video_height", 720},
            {"video_fps", 30},
            {"audio_format", 0},
            {"audio_bitrate", 128},
            {"audio_channel", 2},
            {"audio_sample_rate", 48000},
        };
        for (const NetDeviceEmulator::Request &request : sent)
            EXPECT_EQ(objectOf(request.json), expected);
    }
}

TEST_F(NetDevicePushTest, RistPushStopSendsTheStoredStreamAndItsReplyClearsIt)
{
    LogCapture logs;
    // An unknown index returns -1 without logging anything, unlike startRistPush, which logs
    // "NetDevice is null.".
    EXPECT_EQ(manager->stopRistPush(kUnknownIndex), -1);
    EXPECT_TRUE(logs.entries().isEmpty());

    Device device = discover(emulator);
    ASSERT_TRUE(device);
    EXPECT_EQ(manager->stopRistPush(device->index), -2);
    EXPECT_EQ(logs.count(QtCriticalMsg, "NetDevice not verified."), 1);

    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 6; }));
    // An unsolicited accepted start reply is enough to store rist_stream_id 7 on the device. The
    // stop request below sends that stored id.
    emulator.sendReplies({{6, 4, 4, QByteArrayLiteral(R"({"status_code":32,"rist_stream_id":7,"rist_url":""})")}});
    ASSERT_TRUE(pumpUntil([&] { return device->ristStreamId == 7; }));

    emulator.script(6, 4, 5, {QByteArrayLiteral(R"({"status_code":32})")});
    // stopRistPush returns 0 without waiting for the reply. ristStreamId goes back to -1 only once
    // the scripted reply is read by the pumped loop.
    EXPECT_EQ(manager->stopRistPush(device->index), 0);
    ASSERT_TRUE(pumpUntil([&] { return device->ristStreamId == -1; }));
    const QList<NetDeviceEmulator::Request> sent = requestsOf(emulator, 6, 4, 5);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(objectOf(sent[0].json), objectOf(R"({"rist_stream_id":7})"));
}

TEST_F(NetDevicePushTest, TimeSyncReachesTheLocalServerAndIsAnnouncedOnce)
{
    VXNtpServer server;
    // A nonzero port means the local NTP server is bound. initialize passes that port to the
    // manager, and the port reappears as ntp_server_port in the request body.
    ASSERT_NE(server.localPort(), 0);
    manager->initialize(server.localPort());
    emulator.setTimeServerQueried(true);
    Device device = connectVerified(emulator);
    ASSERT_TRUE(device);
    QSignalSpy synced(manager, &NetDeviceManager::ntpSyncedSig);
    QSignalSpy replies(manager, &NetDeviceManager::cmdRespRecvSig);
    // Counts cmdRespRecvSig emissions for SetNtpTimeSyncStart. They grow with every reply, whereas
    // ntpSyncedSig fires only once, so this count tells when each later reply has arrived.
    const auto timeReplies = [&] {
        int count = 0;
        for (const QList<QVariant> &reply : replies)
            count += reply[1].toInt() == int(NetDeviceResp::SetNtpTimeSyncStart) ? 1 : 0;
        return count;
    };
    LogCapture logs;

    // The emulated device answers success only once the server answered it.
    manager->setNtpInfo(device->index);
    ASSERT_TRUE(pumpUntil([&] { return synced.size() == 1; }));
    EXPECT_TRUE(device->isNtpSynced());
    EXPECT_EQ(synced[0][0].toString(), device->deviceName);
    EXPECT_EQ(synced[0][1].toUInt(), device->index);
    const QList<NetDeviceEmulator::Request> sent = requestsOf(emulator, 6, 7, 0);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(objectOf(sent[0].json), (QJsonObject{{"ntp_server_ip", QStringLiteral("127.0.0.1")},
                                                   {"ntp_server_port", int(server.localPort())}}));
    EXPECT_EQ(logs.count(QtInfoMsg, "setNtpTimeSyncStart"), 1);

    // A second successful reply is still delivered as a command reply but adds no ntpSyncedSig.
    manager->setNtpInfo(device->index);
    ASSERT_TRUE(pumpUntil([&] { return timeReplies() == 2; }));
    drainEvents();
    EXPECT_EQ(synced.size(), 1) << "only the first success is announced";

    // A refused time sync after a success is logged as ignored and leaves isNtpSynced true.
    emulator.script(6, 7, 0, {QByteArrayLiteral(R"({"status_code":64})")});
    manager->setNtpInfo(device->index);
    ASSERT_TRUE(pumpUntil([&] { return timeReplies() == 3; }));
    drainEvents();
    EXPECT_EQ(logs.count(QtWarningMsg, "ntp sync failed(ignored)"), 1);
    EXPECT_TRUE(device->isNtpSynced());
    EXPECT_EQ(synced.size(), 1);

    manager->setNtpInfo(kUnknownIndex);
    drainEvents();
    // The three logged starts match the three calls for the known device. The unknown index adds
    // none.
    EXPECT_EQ(logs.count(QtInfoMsg, "setNtpTimeSyncStart"), 3);
}

TEST_F(NetDevicePushTest, RetryVerifySendsANewIdentityRequestUnlessVerified)
{
    LogCapture logs;
    // Unlike stopRistPush, retryVerify logs its not-found case as critical before returning -1.
    EXPECT_EQ(manager->retryVerify(kUnknownIndex), -1);
    EXPECT_EQ(logs.count(QtCriticalMsg, QStringLiteral("retryVerify: device not found, index: %1").arg(kUnknownIndex)),
              1);

    // An unanswered verification whose link stays up ends in 8.
    emulator.setVerifyAnswer(NetDeviceEmulator::VerifyAnswer::Silent);
    Device device = discover(emulator);
    ASSERT_TRUE(device);
    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 5; }));
    // 1001 ms is one past the 1000 ms limit on the verification answer, so the device moves from 5
    // to 8.
    tick(1001);
    ASSERT_EQ(device->getState(), 8);

    emulator.setVerifyAnswer(NetDeviceEmulator::VerifyAnswer::Accept);
    // Retrying from 8 moves the device to 5 before the call returns and sends a second identity
    // request (1, 0, 5).
    EXPECT_EQ(manager->retryVerify(device->index), 0);
    EXPECT_EQ(device->getState(), 5);
    EXPECT_EQ(logs.count(QtInfoMsg, QStringLiteral("retryVerify: state=8, index:%1, triggering re-verify")
                                        .arg(device->index)),
              1);
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 6; }));
    EXPECT_EQ(emulator.requestCount(1, 0, 5), 2);

    // Verified: nothing changes.
    EXPECT_EQ(manager->retryVerify(device->index), 0);
    EXPECT_EQ(device->getState(), 6);
    drainEvents();
    EXPECT_EQ(emulator.requestCount(1, 0, 5), 2);
    EXPECT_EQ(logs.count(QtInfoMsg, "retryVerify: already verified, index:"), 1);

    // A refused device has lost its link: the request cannot leave, the
    // verification runs out and the device goes back to Init.
    emulator.closeLink();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 0; }));
    emulator.setVerifyAnswer(NetDeviceEmulator::VerifyAnswer::Refuse);
    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return device->getState() == 7; }));
    // Retrying from 7 also moves the device to 5 and counts a third identity request, but nothing
    // answers it. After 1001 ms the device reaches 8, and because the link is down the following
    // tick takes it to 0.
    EXPECT_EQ(manager->retryVerify(device->index), 0);
    EXPECT_EQ(device->getState(), 5);
    drainEvents();
    EXPECT_EQ(emulator.requestCount(1, 0, 5), 3);
    tick(1001);
    EXPECT_EQ(device->getState(), 8);
    tick();
    EXPECT_EQ(device->getState(), 0);
}

} // namespace
