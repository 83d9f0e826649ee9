/*
 * These tests check what NetDeviceManager re-announces from a device. Every reply goes out as
 * cmdRespRecvSig with the device index, the command and the payload. GetImageParam readings are
 * the exception: they become uvcParamRecvSig with a decoded UVCParameter. State changes go out as
 * connStaChgSig on the manager's thread, after the device's state has already moved. Replies are
 * fed both straight into onCmdResp and over the wire from the emulator.
 */
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"

#include "frameworks/qt/device/net_device/NetDeviceResp.h"
#include "frameworks/qt/device/net_device/state/NetDeviceHelper.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using tavro::test::drainEvents;
using tavro::test::LogCapture;
using tavro::test::NetDeviceEmulator;
using tavro::test::pumpUntil;

namespace {

using Device = std::shared_ptr<VXNetDevice>;

constexpr int kGetImageParam = int(NetDeviceResp::GetImageParam);

// One captured uvcParamRecvSig emission. It is filled on the receiver thread and copied out under
// the mutex.
struct UvcReading
{
    unsigned int index = 0;
    UvcKind kind = UvcKind::None;
    UVCParameter param;
    UvcParamSource source = UvcParamSource::UserModify;
};

// Builds an expected UVCParameter field by field so that whole readings can be compared with
// EXPECT_EQ.
UVCParameter parameter(int result, int min, int max, int val, int def, int flags)
{
    UVCParameter p;
    p.result = result;
    p.min = min;
    p.max = max;
    p.val = val;
    p.def = def;
    p.flags = flags;
    return p;
}

using NetDeviceSignalsTest = tavro::test::NetDeviceFixture;

TEST_F(NetDeviceSignalsTest, EveryReplyButImageReadingsIsAnnouncedOnceUnchanged)
{
    Device device = connectVerified(emulator);
    ASSERT_TRUE(device);
    QSignalSpy replies(manager, &NetDeviceManager::cmdRespRecvSig);
    QSignalSpy readings(manager, &NetDeviceManager::uvcParamRecvSig);

    std::vector<int> expected;
    // Feeds every command value from 0 through SetDeviceAlias. GetImageParam gets a valid image
    // record instead of the {"code":n} body, because it is routed to uvcParamRecvSig rather than
    // cmdRespRecvSig.
    for (int cmd = 0; cmd <= int(NetDeviceResp::SetDeviceAlias); ++cmd) {
        const QByteArray json = cmd == kGetImageParam ? NetDeviceHelper::toResImageParamJson(1, 50, 50, 100, 0)
                                                      : QByteArray(R"({"code":)" + QByteArray::number(cmd) + "}");
        device->onCmdResp(cmd, json);
        if (cmd != kGetImageParam)
            expected.push_back(cmd);
    }
    // And one from the wire.
    emulator.sendReplies({{4, 0, 15, QByteArrayLiteral(R"({"current_value":7,"default_value":5,"max_value":9,"min_value":1})")},
                          {4, 0, 14, QByteArrayLiteral(R"({"status_code":32})")}});
    expected.push_back(int(NetDeviceResp::SetImageParam));

    ASSERT_TRUE(pumpUntil([&] { return replies.size() >= qsizetype(expected.size()) && readings.size() >= 2; }));
    drainEvents();
    ASSERT_EQ(replies.size(), qsizetype(expected.size()));
    EXPECT_EQ(readings.size(), 2);
    for (qsizetype i = 0; i < replies.size(); ++i) {
        const int cmd = replies[i][1].toInt();
        EXPECT_EQ(cmd, expected[size_t(i)]);
        EXPECT_EQ(replies[i][0].toUInt(), device->index);
        // The wire reply's payload is not of the {"code":n} form, so only its command and index
        // are checked.
        if (cmd != int(NetDeviceResp::SetImageParam)) {
            EXPECT_EQ(replies[i][2].toByteArray(), QByteArray(R"({"code":)" + QByteArray::number(cmd) + "}"));
        }
    }
}

TEST_F(NetDeviceSignalsTest, ImageReadingsBecomeUvcValuesOnAnyThread)
{
    Device device = connectVerified(emulator);
    ASSERT_TRUE(device);

    // A receiver on a thread of its own gets them through the event queue.
    QThread receiverThread;
    QObject receiver;
    receiver.moveToThread(&receiverThread);
    receiverThread.start();
    QMutex mutex;
    std::vector<UvcReading> got;
    QObject::connect(manager, &NetDeviceManager::uvcParamRecvSig, &receiver,
                     [&](uint index, UvcKind kind, UVCParameter param, UvcParamSource source) {
                         QMutexLocker locker(&mutex);
                         got.push_back({index, kind, param, source});
                     });
    const auto received = [&] {
        QMutexLocker locker(&mutex);
        return got;
    };

    struct Row
    {
        int kind;
        int curVal;
        UvcKind uvcKind;
        int result;
        int flags;
    };
    // Each row gives the reading kind, the current value, the expected UvcKind, and the expected
    // result and flags. Kinds 6 and 11 carry a mode: the value is copied into flags and result is
    // 1. Kinds 7 and 12 map to the same UvcKind with the value itself. Kinds 0, 13 and -1 still
    // produce a reading, with UvcKind::None.
    const std::vector<Row> rows{
        {0, 3, UvcKind::None, 0, 0},
        {1, 3, UvcKind::Brightness, 0, 0},
        {2, 3, UvcKind::Contrast, 0, 0},
        {3, 3, UvcKind::Hue, 0, 0},
        {4, 3, UvcKind::Saturation, 0, 0},
        {5, 3, UvcKind::Sharpness, 0, 0},
        {6, 1, UvcKind::WhiteBalance, 1, 1}, // the mode travels in flags
        {7, 5000, UvcKind::WhiteBalance, 0, 0},
        {8, 3, UvcKind::BacklightCompensation, 0, 0},
        {9, 3, UvcKind::Gain, 0, 0},
        {10, 2, UvcKind::PowerLineFrequency, 0, 0},
        {11, 2, UvcKind::Exposure, 1, 2},
        {12, 300, UvcKind::Exposure, 0, 0},
        {13, 3, UvcKind::None, 0, 0}, // no UVC control
        {-1, 3, UvcKind::None, 0, 0},
    };
    LogCapture logs;
    for (const Row &row : rows)
        device->onCmdResp(kGetImageParam, NetDeviceHelper::toResImageParamJson(row.kind, row.curVal, 4, 9, -2));
    // Not a record: dropped with its log line.
    device->onCmdResp(kGetImageParam, QByteArrayLiteral("not json"));

    ASSERT_TRUE(pumpUntil([&] { return received().size() >= rows.size(); }));
    drainEvents();
    const std::vector<UvcReading> readings = received();
    // The unparsable payload adds no reading, so the count equals the rows exactly. Drainage
    // before this check lets any extra reading show up.
    ASSERT_EQ(readings.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].kind);
        EXPECT_EQ(readings[i].index, device->index);
        EXPECT_EQ(readings[i].kind, rows[i].uvcKind);
        EXPECT_EQ(readings[i].param, parameter(rows[i].result, -2, 9, rows[i].curVal, 4, rows[i].flags));
        EXPECT_EQ(readings[i].source, UvcParamSource(0));
    }
    EXPECT_EQ(logs.count(QtCriticalMsg, "jsonByteArrayToObj err"), 1);

    // The thread is stopped and joined before receiver and receiverThread are destroyed at scope
    // end.
    receiverThread.quit();
    receiverThread.wait();
}

TEST_F(NetDeviceSignalsTest, StateChangesAreAnnouncedFromTheManagerAfterTheDeviceChanged)
{
    struct Change
    {
        QString name;
        unsigned int index;
        int from;
        int to;
        int stateAtEmission;
        bool onManagerThread;
    };
    std::vector<Change> changes;
    Device device;
    QObject context;
    QObject::connect(manager, &NetDeviceManager::connStaChgSig, &context,
                     [&](QString name, uint index, int from, int to) {
                         // device is captured by reference and is still null during any emission
                         // before discover returns, hence the -1. stateAtEmission shows that the
                         // device had already left from when the signal ran.
                         changes.push_back({name, index, from, to, device ? device->getState() : -1,
                                            QThread::currentThread() == manager->thread()});
                     });
    device = discover(emulator);
    ASSERT_TRUE(device);
    device->connectManually();
    ASSERT_TRUE(pumpUntil([&] { return changes.size() == 3; }));
    // A connect that is accepted passes 0 to 1 (connecting), 1 to 5 (verifying), and 5 to 6.
    const std::vector<std::pair<int, int>> expected{{0, 1}, {1, 5}, {5, 6}};
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].name, device->deviceName);
        EXPECT_EQ(changes[i].index, device->index);
        EXPECT_EQ(std::make_pair(changes[i].from, changes[i].to), expected[i]);
        EXPECT_NE(changes[i].stateAtEmission, changes[i].from) << "announced before the device left " << changes[i].from;
        EXPECT_TRUE(changes[i].onManagerThread);
    }

    // A change made on another thread is announced from the manager's
    // queue, not from where it was made.
    emulator.closeLink();
    ASSERT_TRUE(pumpUntil([&] { return changes.size() == 4; }));
    // retryVerify on a worker thread moves the device from 0 to 5. The change is only queued to
    // the manager, so no fifth entry exists until the loop is pumped.
    std::thread([&] { EXPECT_EQ(manager->retryVerify(device->index), 0); }).join();
    EXPECT_EQ(changes.size(), 4u);
    ASSERT_TRUE(pumpUntil([&] { return changes.size() == 5; }));
    EXPECT_EQ(changes[4].from, 0);
    EXPECT_EQ(changes[4].to, 5);
    EXPECT_TRUE(changes[4].onManagerThread);
}

} // namespace
