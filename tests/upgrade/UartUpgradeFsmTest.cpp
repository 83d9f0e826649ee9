// The UART upgrade state machine on its own: inputs called by the test, the
// time on a fake clock, the commands it sends read back from a pty.

#include "app/code/controller/upgrade/G9403UpgradeController.h"
#include "app/code/controller/upgrade/UartUpgradeFsm.h"
#include "frameworks/qt/device/usb_device/UsbUartCtrl.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"
#include "support/UartUpgradeDevice.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using tavro::test::FakeClock;
using tavro::test::LogCapture;
using tavro::test::PtyPair;
using tavro::test::spinUntil;
using tavro::test::TempDir;
using tavro::test::UartUpgradeDevice;

namespace {

// The link is opened with this vendor and product pair, and the port locator in SetUp reports the
// pty under the same pair.
constexpr std::uint16_t kVid = 0x328F;
constexpr std::uint16_t kPid = 0x00DD;
// Written into every partition record by file(); CommandBytes expects it back verbatim after the
// end-partition header, so it need not be the file's real digest.
const QString kMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");

// Deterministic bytes: byte i is (i*7 + seed) mod 256, so content(3, 1) is 01 08 0F. Different
// seeds give different files of the same size, which lets device.data() tell them apart.
QByteArray content(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

class UartUpgradeFsmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.isValid());
        // Every port search finds only the pty, so createResource opens it; TearDown clears the
        // locator again.
        UsbUartCtrl::setPortLocator([this] { return QList<UsbUartPortInfo>{{pty.path(), kVid, kPid, QString()}}; });
        link = std::make_shared<UsbUartCtrl>(VXUsbDevice(kVid, kPid, ""), 2000000);
        QSignalSpy created(link.get(), &UsbUartCtrl::resCreateSig);
        link->createResource();
        // createResource reports through resCreateSig, so the test spins the event loop until one
        // emission arrives and requires its first argument to be true before any machine uses the
        // link.
        ASSERT_TRUE(spinUntil([&] { return created.size() == 1; }));
        ASSERT_TRUE(created.first().at(0).toBool());
        // The machine alone: the test gives every answer.
        device.silent = {-1, 0, 1, 2, 3, 4, 5};
        makeFsm();
    }

    // A fresh machine on the open link, reporting into the lists.
    void makeFsm()
    {
        // Each callback appends to a list the tests compare. cmds gets the command number and
        // states only the destination of each change. progress gets one line per report: T for
        // transfer or U otherwise, then target, ok flag, total bytes and bytes done.
        fsm = std::make_unique<UartUpgradeFsm>(
            link, [this](UartUpgCmd cmd) { cmds.append(int(cmd)); },
            [this](uchar, uchar, UartUpgSta, UartUpgSta to) { states.append(QString::number(int(to))); },
            [this](UartUpgPhase phase, uchar target, bool ok, uint total, uint done) {
                progress.append(QStringLiteral("%1 %2 %3 %4 %5")
                                    .arg(phase == UartUpgPhase::Transfer ? "T" : "U")
                                    .arg(target)
                                    .arg(ok)
                                    .arg(total)
                                    .arg(done));
            });
        // The rows show which limit guards which wait: 1000 ms for most acknowledgements, 2000
        // while a data packet is outstanding, 3000 for end partition, and 4000 while results and
        // end device are awaited.
        fsm->setTimeouts(1000, 2000, 3000, 4000);
    }

    void TearDown() override
    {
        // The machine is dropped before the link's resource is destroyed, and the locator is
        // cleared so a later port search does not return this pty.
        fsm.reset();
        link->destroyResourceTruly();
        UsbUartCtrl::setPortLocator({});
    }

    // Writes the bytes to a temporary file and builds its record; fileSize comes from the bytes,
    // though a caller may overwrite it, as CommandBytes does.
    UpgPartitionInfo file(const QString &name, const QByteArray &bytes)
    {
        UpgPartitionInfo info;
        info.filePath = dir.write(name, bytes);
        info.fileName = name;
        info.md5 = kMd5;
        info.fileSize = qint32(bytes.size());
        return info;
    }

    // Targets by number, each with files of the given sizes.
    void plan(const QList<int> &targets, const QList<QList<int>> &sizes)
    {
        QList<uchar> list;
        QList<QList<UpgPartitionInfo>> partitions;
        // Files are named by target, list index and partition, so a target listed twice still gets
        // two different files; sizes needs one entry per target.
        for (qsizetype t = 0; t < targets.size(); ++t) {
            list.append(uchar(targets[t]));
            QList<UpgPartitionInfo> files;
            for (qsizetype p = 0; p < sizes[t].size(); ++p)
                files.append(file(QStringLiteral("t%1_%2p%3.bin").arg(targets[t]).arg(t).arg(p),
                                  content(sizes[t][p], int(p))));
            partitions.append(files);
        }
        fsm->configPartitionInfos(list, partitions);
    }

    // Space-separated steps: S start; D T P E G V X the acknowledgements
    // of start device, start target, start partition, end partition, end
    // target, version update and end device, with + or -; A a data-packet
    // acknowledgement; N<target>+/- a target's result; t<ms> the clock moved
    // and a tick.
    void run(const QString &script)
    {
        // Empty pieces from doubled spaces are skipped; each step is one synchronous call, so the
        // lists are complete when run() returns.
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Only a trailing '+' means success, so 'D-' and a bare letter both count as refused;
            // 'A' ignores the sign and always reports success.
            const bool ok = step.endsWith(QLatin1Char('+'));
            switch (step.at(0).toLatin1()) {
            case 'S': fsm->startUpgradeDevice(); break;
            case 'D': fsm->onAckStartUpgradeDevice(ok); break;
            case 'T': fsm->onAckStartUpgradeTarget(ok); break;
            case 'P': fsm->onAckStartUpgradePartition(ok); break;
            case 'E': fsm->onAckEndUpgradePartition(ok); break;
            case 'G': fsm->onAckEndUpgradeTarget(ok); break;
            case 'V': fsm->onAckUpdateDeviceVer(ok); break;
            case 'X': fsm->onAckEndUpgradeDevice(ok); break;
            case 'A': fsm->onAckStreamDataRecv(true); break;
            // The target number lies between the letter and the sign: for 'N12+', mid(1, 2) gives
            // 12.
            case 'N': fsm->onNotifyUpgradeStaChg(uchar(step.mid(1, step.size() - 2).toInt()), ok); break;
            case 't':
                // The clock moves before the tick passes the new wall time, so 't1000' after a
                // wait began reports exactly 1000 elapsed; 't-5000' moves the clock back.
                clock.advance(step.mid(1).toLongLong());
                fsm->onTimerSupply(quint64(clock.wallNow()));
                break;
            default: FAIL() << "unknown step " << step.toStdString();
            }
        }
    }

    // Waits until the host's frames reached the device.
    void settle(qsizetype frames)
    {
        // Bytes cross the pty asynchronously, so the frame count must be awaited before the
        // device's record is read.
        ASSERT_TRUE(spinUntil([&] { return device.frames.size() >= frames; }));
    }

    FakeClock clock;
    PtyPair pty;
    // Members initialise in declaration order, so the pty already exists when the device is built
    // on it; the tests read the device's frames list.
    UartUpgradeDevice device{pty};
    std::shared_ptr<UsbUartCtrl> link;
    std::unique_ptr<UartUpgradeFsm> fsm;
    TempDir dir;
    QList<int> cmds;
    QStringList states;
    QStringList progress;
};

// One row of the state table: the plan, whether a version update is wanted, the script, and the
// expected destination states joined by spaces.
struct Row
{
    const char *what;
    QList<int> targets;
    QList<QList<int>> sizes;
    bool updateVersion;
    const char *script;
    const char *states;
    // A log line the row must produce, when set.
    QtMsgType logType = QtDebugMsg;
    const char *log = nullptr;
    // The progress reports, when set.
    const char *progress = nullptr;
};

TEST_F(UartUpgradeFsmTest, StateTable)
{
    // Successful rows end in 1, refusals and failed results in 2, and time-outs in 3. 'S t1000 t1'
    // shows the limit is inclusive: 1000 ms elapsed is still in time, and 1001 is not.
    const QList<Row> rows = {
        // runs that succeed
        {"one target", {1}, {{100}}, false, "S D+ T+ P+ A E+ G+ N1+ X+", "4 5 6 7 8 9 11 1"},
        {"two targets, the second with two partitions, and the version", {1, 2}, {{100}, {100, 3000}}, true,
         "S D+ T+ P+ A E+ G+ T+ P+ A E+ P+ A A E+ G+ V+ N1+ N2+ X+", "4 5 6 7 8 9 5 6 7 8 6 7 8 9 10 11 1"},
        // The later list twice, the files of both in the total.
        {"a target listed twice", {1, 1}, {{100}, {200}}, false, "S D+ T+ P+ A E+ G+ T+ P+ A E+ G+ N1+ X+",
         "4 5 6 7 8 9 5 6 7 8 9 11 1", QtDebugMsg, nullptr, "T 1 0 300 200; T 1 0 300 400; U 1 1 0 0"},
        {"no targets, the version only", {}, {}, true, "S D+ V+ X+", "4 10 11 1"},
        // refusals
        {"start device refused", {1}, {{100}}, false, "S D-", "4 2", QtCriticalMsg, "onAckStartUpgradeDevice error"},
        {"start target refused", {1}, {{100}}, false, "S D+ T-", "4 5 2", QtCriticalMsg,
         "onAckStartUpgradeTarget error, control: 1"},
        {"start partition refused", {1}, {{100}}, false, "S D+ T+ P-", "4 5 6 2", QtCriticalMsg,
         "onAckStartUpgradePartition error, control: 1, partition: 0"},
        {"end partition refused", {1}, {{100}}, false, "S D+ T+ P+ A E-", "4 5 6 7 8 2", QtCriticalMsg,
         "onAckEndUpgradePartition error"},
        {"end target refused", {1}, {{100}}, false, "S D+ T+ P+ A E+ G-", "4 5 6 7 8 9 2", QtCriticalMsg,
         "onAckEndUpgradeTarget error"},
        {"version refused", {1}, {{100}}, true, "S D+ T+ P+ A E+ G+ V-", "4 5 6 7 8 9 10 2", QtCriticalMsg,
         "onAckUpdateDeviceVer error"},
        {"a target failed", {1}, {{100}}, false, "S D+ T+ P+ A E+ G+ N1-", "4 5 6 7 8 9 11 2"},
        {"end device refused", {1}, {{100}}, false, "S D+ T+ P+ A E+ G+ N1+ X-", "4 5 6 7 8 9 11 2", QtCriticalMsg,
         "onAckEndUpgradeDevice error"},
        {"no targets and no version", {}, {}, false, "S D+", "4 2", QtCriticalMsg,
         "no needTargetList_ and needUpdateVer_ is false"},
        {"a target without partitions", {1}, {{}}, false, "S D+", "4 2", QtCriticalMsg,
         "startUpgradeTarget, no partition for control: 1"},
        // time-outs at the limit and one millisecond more
        {"start device", {1}, {{100}}, false, "S t1000 t1", "4 3", QtCriticalMsg, "Timeout, sta: 4"},
        {"start target", {1}, {{100}}, false, "S D+ t1000 t1", "4 5 3"},
        {"start partition", {1}, {{100}}, false, "S D+ T+ t1000 t1", "4 5 6 3"},
        {"stream data", {1}, {{3000}}, false, "S D+ T+ P+ t1000 A t2000 t1", "4 5 6 7 3"},
        {"end partition", {1}, {{100}}, false, "S D+ T+ P+ A t3000 t1", "4 5 6 7 8 3"},
        {"end target", {1}, {{100}}, false, "S D+ T+ P+ A E+ t1000 t1", "4 5 6 7 8 9 3"},
        {"version update goes on to end device", {1}, {{100}}, true, "S D+ T+ P+ A E+ G+ t1000 t1",
         "4 5 6 7 8 9 10 11"},
        {"end device, restarted by each result", {1, 2}, {{100}, {100}}, false,
         "S D+ T+ P+ A E+ G+ T+ P+ A E+ G+ t3000 N1+ t4000 t1", "4 5 6 7 8 9 5 6 7 8 9 11 3"},
        {"clock set back", {1}, {{100}}, false, "S t-5000 t1000 t1", "4 3"},
        // answers out of turn
        {"a late data acknowledgement", {1}, {{100}}, false, "S D+ T+ P+ A A", "4 5 6 7 8", QtWarningMsg,
         "onAckStreamDataRecv Not From"},
        {"end device before the results", {1}, {{100}}, false, "S D+ T+ P+ A E+ G+ X+ N1+", "4 5 6 7 8 9 11 1",
         QtWarningMsg, "onNotifyUpgradeStaChg Not From"},
        {"answers after the end", {1}, {{100}}, false, "S D- D+ t100000", "4 2", QtWarningMsg,
         "onAckStartUpgradeDevice Not From"},
    };
    // Rows under answers out of turn expect no extra state, only a warning: in 'S D- D+' the late
    // D+ is logged and the machine stays at 2.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh capture, machine and lists for each row keep one row's logs and states out of
        // the next.
        LogCapture log;
        states.clear();
        progress.clear();
        makeFsm();
        fsm->setNeedUpdateVer(row.updateVersion);
        plan(row.targets, row.sizes);
        run(QString::fromLatin1(row.script));
        EXPECT_EQ(states.join(' '), QString::fromLatin1(row.states));
        if (row.log) {
            // Exactly one matching line is required, so a message logged twice fails the row just
            // as a missing one does.
            EXPECT_EQ(log.count(row.logType, QString::fromLatin1(row.log)), 1);
        }
        // In 'a target listed twice', the total counts both lists (100 + 200 = 300), while each
        // pass sends the later 200-byte file, so done reads 200 and then 400.
        if (row.progress) {
            EXPECT_EQ(progress.join("; "), QString::fromLatin1(row.progress));
        }
    }
}

TEST_F(UartUpgradeFsmTest, FilesThatCannotBeSentFailOnTheWayThroughStreamData)
{
    struct Case
    {
        const char *what;
        std::function<QString()> path;
        QtMsgType type;
        const char *log;
    };
    // Every case passes start partition and fails only when streaming begins. A directory in place
    // of the file fails to open, and an empty file raises a warning rather than a critical
    // message.
    const QList<Case> cases = {
        {"missing", [this] { return dir.filePath("gone.bin"); }, QtCriticalMsg, "file not exists:"},
        {"no path", [] { return QString(); }, QtCriticalMsg, "file not exists:"},
        {"unreadable",
         [this] {
             QDir(dir.path()).mkdir("folder.bin");
             return dir.filePath("folder.bin");
         },
         QtCriticalMsg, "failed to open file:"},
        {"empty", [this] { return dir.write("empty.bin", {}); }, QtWarningMsg, "文件为空:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        states.clear();
        makeFsm();
        UpgPartitionInfo info;
        info.filePath = c.path();
        info.fileName = "x.bin";
        // The record claims 10 bytes in every case, so each failure comes from the file itself.
        info.fileSize = 10;
        fsm->configPartitionInfos({1}, {{info}});
        run("S D+ T+ P+");
        // State 7 is still reached: the file is first touched after the start-partition
        // acknowledgement.
        EXPECT_EQ(states.join(' '), "4 5 6 7 2");
        EXPECT_EQ(log.count(c.type, c.log), 1);
    }
}

TEST_F(UartUpgradeFsmTest, FilesTravelInPacketsOfAtMost2048Bytes)
{
    // 5000 bytes split into 2048 + 2048 + 904, and 4096 into exactly two packets, for a total of
    // 9096 across both partitions.
    const QByteArray odd = content(5000, 1);
    const QByteArray even = content(4096, 2);
    fsm->configPartitionInfos({1}, {{file("odd.bin", odd), file("even.bin", even)}});
    run("S D+ T+ P+");
    // The first packet goes out with the start-partition acknowledgement itself, so progress shows
    // 2048 done before any data acknowledgement.
    EXPECT_EQ(progress, QStringList{"T 1 0 9096 2048"});
    run("A");
    run("A");
    EXPECT_EQ(progress.last(), "T 1 0 9096 5000");
    EXPECT_EQ(states.last(), "7") << "end partition only on the last packet's acknowledgement";
    run("A");
    EXPECT_EQ(states.last(), "8");
    // Six frames: three command frames and the three bulk packets of the first file.
    settle(6);
    QList<qsizetype> packets;
    for (const auto &frame : device.frames) {
        if (frame.bulk)
            packets.append(frame.payload.size());
    }
    EXPECT_EQ(packets, (QList<qsizetype>{2048, 2048, 904}));
    EXPECT_EQ(device.data(), odd);

    // An exact multiple: no empty packet before end partition.
    run("E+ P+ A A");
    EXPECT_EQ(states.last(), "8");
    EXPECT_EQ(progress.last(), "T 1 0 9096 9096");
    // Ten frames: the first six, plus one start-partition command, two packets and one
    // end-partition command for the second file.
    settle(10);
    EXPECT_EQ(device.data(), odd + even);
    // The second partition repeats only ids 2 and 3; id 1 goes out once, at the start.
    EXPECT_EQ(device.ids(), (QList<int>{1, 2, 3, 2, 3}));
}

TEST_F(UartUpgradeFsmTest, CommandBytes)
{
    // The partition name after the second underscore, as the multi-partition
    // controller sends it; its length is counted in UTF-8 bytes.
    fsm->setPartitionNameFunc(&G9403UpgradeController::stripPartitionPrefix);
    UpgPartitionInfo first = file("ai_v2_ap.bin", content(10, 0));
    UpgPartitionInfo second = file("ai_v2_résumé.bin", content(10, 0));
    second.fileSize = 70000; // the record's size, whatever the file holds
    fsm->configPartitionInfos({2}, {{first, second}});
    // One target with two partitions; settle(7) waits for five command frames and the two 10-byte
    // packets.
    run("S D+ T+ P+ A E+ P+ A");
    settle(7);
    const QList<UartUpgradeDevice::Frame> control = [&] {
        QList<UartUpgradeDevice::Frame> out;
        for (const auto &frame : device.frames) {
            if (!frame.bulk)
                out.append(frame);
        }
        return out;
    }();
    ASSERT_EQ(control.size(), 5);
    for (const auto &frame : control)
        EXPECT_EQ(frame.cmd, 0x29);
    EXPECT_EQ(control[0].id, 1);
    EXPECT_EQ(control[0].payload, QByteArray::fromHex("02"));
    EXPECT_EQ(control[1].id, 2);
    // Start-partition payload: partition number 01, size 10 as four little-endian bytes 0a 00 00
    // 00, name length 06, then the name after the second underscore.
    EXPECT_EQ(control[1].payload, QByteArray::fromHex("010a00000006") + "ap.bin");
    EXPECT_EQ(control[2].id, 3);
    // End-partition payload: 02, then the partition number, then the record's md5 as text.
    EXPECT_EQ(control[2].payload, QByteArray::fromHex("0201") + kMd5.toUtf8());
    EXPECT_EQ(control[3].id, 2);
    const QByteArray name = QStringLiteral("résumé.bin").toUtf8();
    // 70000 is 0x011170 and goes out as 70 11 01 00, taken from the record rather than from the
    // 10-byte file. The length byte 0c is 12 because each é takes two UTF-8 bytes in a
    // ten-character name.
    EXPECT_EQ(control[3].payload, QByteArray::fromHex("02701101000c") + name);
    EXPECT_EQ(name.size(), 12);
    EXPECT_EQ(control[4].payload, QByteArray::fromHex("0202") + kMd5.toUtf8());
}

} // namespace
