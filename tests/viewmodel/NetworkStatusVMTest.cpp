/*
 * Checks the network status view model against the RIST stats store: link records go in through
 * updateStats or onStatsUpdated, and the tests read back the figures and change signals the view
 * model exposes. Both objects are process-wide singletons, so the fixture puts every figure back
 * to what a new window shows before and after each test, and unregisters every flow a test
 * registered. A record reported from another thread reaches the view model only after the GUI
 * thread's event queue runs.
 */
#include "VXFFmpegHelper.h"
#include "app/code/controller/media/RistStreamStats.h"
#include "app/code/view_model/NetworkStatus/NetworkStatusVM.h"
#include "support/FakeClock.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using tavro::test::FakeClock;
using Stats = VXFFmpegHelper::RistNetStats;

namespace {

// The view model and the stats store live as long as the process: each test
// starts from the figures a new window shows and unregisters its flows.
class NetworkStatusVMTest : public ::testing::Test
{
protected:
    void SetUp() override { showNothing(); }

    void TearDown() override
    {
        // Flows stay registered in the singleton store unless removed here, and the next test
        // would then find their camera indexes.
        for (const QString &url : std::as_const(flows))
            RistStreamStats::getInstance()->unregisterFlow(url);
        showNothing();
    }

    void registerFlow(const std::string &url, std::uint32_t camIndex)
    {
        flows.append(QString::fromStdString(url));
        // constLast() passes the copy stored in flows, which is the same string TearDown later
        // unregisters.
        RistStreamStats::getInstance()->registerFlow(flows.constLast(), camIndex);
    }

    // Camera index -1 and zeroed figures are the view model's state with nothing shown;
    // ShowsTheFlowThatReportedLast starts by expecting camIndex() to be -1.
    static void showNothing()
    {
        NetworkStatusVM *vm = NetworkStatusVM::getInstance();
        vm->setCamIndex(-1);
        vm->setFlowId(0);
        vm->setBandwidthKbps(0.0);
        vm->setLossRawPct(0.0);
        vm->setLossResPct(0.0);
        vm->setJitterRangeMs(0.0);
        vm->setJitterRfcMs(0.0);
        vm->setRttMs(0);
        vm->setDropLate(0);
        vm->setDropFull(0);
        vm->setBufMs(0);
    }

    QStringList flows;
};

} // namespace

TEST_F(NetworkStatusVMTest, FiguresFollowTheLinkRecord)
{
    struct Case
    {
        const char *what;
        Stats record;
        std::uint32_t flow; // the flow announced
        double bandwidthKbps, lossRawPct, lossResPct, jitterRangeMs;
    };
    // The rows expect 2,500,000 bps to show as 2500 kbps, raw loss 2.5 to be 100 minus the quality
    // of 97.5, residual loss 1.0 to be 10 lost of 1000 packets, and the jitter range 7.5 to be 9.5
    // minus 2.0.
    Stats lossy;
    lossy.flowId = 11;
    lossy.bandwidthBps = 2'500'000;
    lossy.qualityPct = 97.5;
    lossy.receivedPackets = 990;
    lossy.lostPackets = 10;
    lossy.minSpacingMs = 2.0;
    lossy.maxSpacingMs = 9.5;
    // Its maximum spacing of 4.0 lies below its minimum of 5.0, and the row expects a jitter range
    // of 0 rather than a negative one; 800 bps shows as 0.8 kbps.
    Stats steady;
    steady.flowId = 12;
    steady.bandwidthBps = 800;
    steady.minSpacingMs = 5.0;
    steady.maxSpacingMs = 4.0;
    const Case cases[] = {
        {"unknown flow", Stats{}, 99, 0.0, 0.0, 0.0, 0.0},
        {"990 received, 10 lost", lossy, 11, 2500.0, 2.5, 1.0, 7.5},
        {"maximum below the base interval", steady, 12, 0.8, 0.0, 0.0, 0.0},
    };
    FakeClock clock;
    NetworkStatusVM *vm = NetworkStatusVM::getInstance();
    for (const Case &c : cases) {
        // The unknown-flow row stores no record, so flow 99 is announced with nothing behind it,
        // and every figure is expected at 0 while flowId still shows 99.
        if (c.record.flowId != 0)
            RistStreamStats::getInstance()->updateStats(c.record);
        // Records accumulate in the singleton store across rows, so each row announces only its
        // own flow id.
        vm->onStatsUpdated(c.flow, 2);
        EXPECT_EQ(vm->flowId(), c.flow) << c.what;
        EXPECT_DOUBLE_EQ(vm->bandwidthKbps(), c.bandwidthKbps) << c.what;
        EXPECT_DOUBLE_EQ(vm->lossRawPct(), c.lossRawPct) << c.what;
        EXPECT_DOUBLE_EQ(vm->lossResPct(), c.lossResPct) << c.what;
        EXPECT_DOUBLE_EQ(vm->jitterRangeMs(), c.jitterRangeMs) << c.what;
    }
}

TEST_F(NetworkStatusVMTest, ShowsTheFlowThatReportedLastAndAnnouncesOnlyChanges)
{
    FakeClock clock;
    NetworkStatusVM *vm = NetworkStatusVM::getInstance();
    EXPECT_EQ(vm->camIndex(), -1);
    RistStreamStats *stats = RistStreamStats::getInstance();
    const std::string urlA = "rist://127.0.0.1:5000";
    const std::string urlB = "rist://127.0.0.1:6000";
    registerFlow(urlA, 0);
    registerFlow(urlB, 1);
    Stats a;
    a.flowId = 21;
    a.url = urlA;
    a.rttMs = 12;
    a.droppedLate = 3;
    a.droppedFull = 1;
    a.bufferMs = 400;
    a.jitterMs = 4.25;
    // b copies a's drops, buffer and jitter and differs only in flow, URL and round trip, so
    // switching between them changes just those figures.
    Stats b = a;
    b.flowId = 22;
    b.url = urlB;
    b.rttMs = 30;

    // The spies start after the fixture reset, so they count only the changes caused by the three
    // reports below.
    QSignalSpy rtt(vm, &NetworkStatusVM::rttMsChanged);
    QSignalSpy buffer(vm, &NetworkStatusVM::bufMsChanged);
    stats->updateStats(a);
    // The camera index comes from the flow registered under the record's URL: urlA was registered
    // with camera 0, urlB with camera 1.
    EXPECT_EQ(vm->camIndex(), 0);
    EXPECT_EQ(vm->flowId(), 21u);
    EXPECT_EQ(vm->rttMs(), 12);
    EXPECT_EQ(vm->dropLate(), 3);
    EXPECT_EQ(vm->dropFull(), 1);
    EXPECT_EQ(vm->bufMs(), 400);
    EXPECT_DOUBLE_EQ(vm->jitterRfcMs(), 4.25);
    stats->updateStats(b);
    EXPECT_EQ(vm->camIndex(), 1);
    EXPECT_EQ(vm->flowId(), 22u);
    EXPECT_EQ(vm->rttMs(), 30);
    stats->updateStats(a);
    EXPECT_EQ(vm->camIndex(), 0);
    // Round trip goes 0 to 12, 12 to 30, then 30 back to 12: three changes, one per report.
    EXPECT_EQ(rtt.count(), 3);
    EXPECT_EQ(buffer.count(), 1); // the same buffer every time
}

TEST_F(NetworkStatusVMTest, AReportFromAnotherThreadIsAppliedOnTheGuiThread)
{
    FakeClock clock;
    NetworkStatusVM *vm = NetworkStatusVM::getInstance();
    QThread *appliedOn = nullptr;
    // A direct connection runs the lambda on whichever thread emits flowIdChanged, so appliedOn
    // records the thread that actually applied the record.
    const QMetaObject::Connection applied = QObject::connect(
        vm, &NetworkStatusVM::flowIdChanged, vm, [&] { appliedOn = QThread::currentThread(); },
        Qt::DirectConnection);
    Stats report;
    report.flowId = 31;
    report.rttMs = 7;
    // join() returns only after updateStats has finished on the other thread, so the check below
    // sees what that call alone did to the view model.
    std::thread media([&] { RistStreamStats::getInstance()->updateStats(report); });
    media.join();
    EXPECT_EQ(vm->flowId(), 0u); // still queued
    // Running the GUI thread's events delivers the queued record; only now do the figures and
    // flowIdChanged appear.
    QCoreApplication::processEvents();
    EXPECT_EQ(vm->flowId(), 31u);
    EXPECT_EQ(vm->rttMs(), 7);
    EXPECT_EQ(appliedOn, QThread::currentThread());
    // The view model outlives this test, so the lambda, which captures a local by reference, must
    // not stay connected.
    QObject::disconnect(applied);
}
