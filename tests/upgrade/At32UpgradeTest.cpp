/*
 * Drives the AT32 motor-upgrade driver and its command layer against an emulated bootloader, which
 * answers through a fake HID device's pass-through reports. At32Bench builds the rig, emulator,
 * control and signal recorder, writes a hex image for 0x08002000 along with the flash-info file,
 * and run() calls triggerUpgrade before startUpgrade. The upgrade tests read the emulator's record
 * of syncs, erases, writes, CRC requests and jumps, plus progress signals and logs. The layer
 * tests bind at32_* calls straight to the device through at32_set_hid_dev. Timeouts advance a fake
 * clock, so failure paths finish without real waiting.
 */
#include "MotorUpgradeRig.h"

#include "platform/upgrade_sdk/MotorUpgrade/At32UpgradeControl.h"
#include "platform/upgrade_sdk/MotorUpgrade/at32_mcu_update/at32_mcu_update.h"
#include "support/At32LoaderEmulator.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavro::test;

namespace {

using Fault = At32LoaderEmulator::Fault;
constexpr std::uint32_t kAppStart = 0x08002000;

// An AT32 driver bound to a device whose pass-through channel leads to the
// emulated bootloader; area 0x08002000 to 0x0800FFFF with 2048-byte pages.
struct At32Bench
{
    // Members are built in declaration order: rig exists before chip, and sigs connects to control
    // only after control is constructed.
    explicit At32Bench(int imageSize = 300, At32LoaderEmulator::Config config = {})
        : chip(config)
    {
        // The emulator must be on the device before the control is handed its handle, or the first
        // command would get no reply.
        chip.attach(rig.device);
        control.setFilePathList({rig.dir.write("motor.hex", hexImage(kAppStart, pattern(imageSize))),
                                 QStringLiteral(TAVRO_UPGRADE_DATA_DIR) + "/at32_flash_info.ini"});
        control.setHidDevice(rig.handle);
    }

    void run()
    {
        // Trigger output goes to stdout and is discarded. The trigger must return 0 and emit
        // exactly one HID command before startUpgrade runs; a failed ASSERT here leaves only
        // run(), so startUpgrade is skipped.
        testing::internal::CaptureStdout();
        const int triggered = control.triggerUpgrade();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(triggered, 0);
        ASSERT_EQ(sigs.hidCmd.size(), 1);
        control.startUpgrade();
    }

    MotorRig rig;
    At32LoaderEmulator chip;
    At32UpgradeControl control;
    DriverSignals sigs{&control};
    LogCapture log;
};

// The data of the written reports, one entry per transfer (a transfer
// begins with fragment index 0).
std::vector<HidBytes> transfers(const FakeHidDevice &device)
{
    std::vector<HidBytes> result;
    for (const HidBytes &report : device.writtenReports()) {
        // Each report has fragment index in byte 2, data length in byte 3 and data from byte 4;
        // index 0 starts a new transfer.
        if (report[2] == 0)
            result.emplace_back();
        result.back().insert(result.back().end(), report.begin() + 4, report.begin() + 4 + report[3]);
    }
    return result;
}

} // namespace

TEST(At32Upgrade, FlashesTheApplicationAreaAndReportsEachStage)
{
    At32Bench b(300);
    b.run();

    EXPECT_EQ(b.sigs.completion(), 1);
    // Progress stops at 30 on a write failure and at 80 on a CRC mismatch, as the later tests
    // show.
    EXPECT_EQ(b.sigs.progressValues(), (QList<int>{20, 30, 80, 90, 100}));
    EXPECT_EQ(b.sigs.commands(),
              (QList<QByteArray>{report(0x09, 0x69, 0x00, 0x01), report(0x09, 0x69, 0x00, 0x04),
                                 report(0x09, 0x09, 0x00, 0x05)}));
    ASSERT_EQ(b.sigs.hidThread.size(), 3);
    EXPECT_TRUE(b.sigs.hidThread.at(1).at(0).toBool());
    EXPECT_FALSE(b.sigs.hidThread.at(2).at(0).toBool());
    EXPECT_FALSE(b.control.isUpgrading());

    EXPECT_EQ(b.chip.syncs(), 1);
    EXPECT_EQ(b.log.count(QtInfoMsg, "version 49"), 1);

    // address / 2048 taken to 16 bits: sectors 4 to 31, one command each,
    // each waiting 5200 ms for its final ACK.
    std::vector<std::uint16_t> sectors;
    // 0x08002000 / 2048 = 0x10004, whose low 16 bits give 4; 0x0800FFFF / 2048 = 0x1001F gives 31,
    // so 28 sectors.
    for (std::uint16_t s = 4; s <= 31; ++s)
        sectors.push_back(s);
    EXPECT_EQ(b.chip.erasedSectors(), sectors);
    EXPECT_EQ(b.log.count(QtDebugMsg, "count=1, param_len=5, chksum="), 28);
    EXPECT_EQ(b.log.count(QtDebugMsg, "timeout=5200ms"), 28);
    EXPECT_EQ(b.log.count(QtInfoMsg, "erase done: 1 sectors"), 1);

    const auto writes = b.chip.writes();
    // 300 bytes go out as 256 + 44, each write at the address after the last.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].address, kAppStart);
    EXPECT_EQ(writes[0].data.size(), 256u);
    EXPECT_EQ(writes[1].address, kAppStart + 256);
    EXPECT_EQ(writes[1].data.size(), 44u);
    EXPECT_EQ(b.log.count(QtInfoMsg, "write done: 300 bytes"), 1);

    const auto crcs = b.chip.crcRequests();
    ASSERT_EQ(crcs.size(), 1u);
    EXPECT_EQ(crcs[0].address, kAppStart);
    EXPECT_EQ(crcs[0].pages, 1u);
    // The 300 bytes and 1748 erased bytes of the page, as the MCU's CRC
    // unit sums them.
    EXPECT_EQ(b.log.count(QtInfoMsg, "mcu firmware crc: 0xe0150ed9"), 1);
    EXPECT_EQ(b.chip.jumpAddress(), kAppStart);

    const QByteArray image = pattern(300);
    EXPECT_EQ(b.chip.flash(kAppStart, 300), HidBytes(image.begin(), image.end()));
}

TEST(At32Upgrade, RepliesInPiecesOrAmongOtherReportsDoNotDisturbTheRun)
{
    struct Case
    {
        const char *name;
        int fragmentSize;
        int foreignReports;
    };
    const std::vector<Case> cases = {
        {"one byte per report", 1, 0},
        {"another channel's report before each of the first replies", 28, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 600 bytes need three writes, 256 + 256 + 88, however the replies are split or mixed with
        // other channels.
        At32Bench b(600);
        b.chip.setReplyFragmentSize(c.fragmentSize);
        b.chip.insertForeignReports(c.foreignReports);
        b.run();
        EXPECT_EQ(b.sigs.completion(), 1);
        EXPECT_EQ(b.chip.writes().size(), 3u);
        EXPECT_EQ(b.chip.jumpAddress(), kAppStart);
    }
}

TEST(At32Upgrade, ANackToWriteMemoryEndsTheRunAtOnce)
{
    At32Bench b;
    // 0x31 is the write-memory command, as in the transfers of the later layer test.
    b.chip.failCommand(0x31, Fault::Nack);
    b.run();

    EXPECT_EQ(b.sigs.completion(), 0);
    EXPECT_EQ(b.log.count(QtDebugMsg, "write mem cmd NACK, abort cmd"), 1);
    // A NACK is final; no retry is attempted.
    EXPECT_EQ(b.log.count(QtDebugMsg, "retry"), 0);
    EXPECT_EQ(b.log.count(QtInfoMsg, "mcu isp write data isp cmd err"), 1);
    EXPECT_TRUE(b.chip.writes().empty());
    EXPECT_TRUE(b.chip.crcRequests().empty());
    EXPECT_EQ(b.sigs.progressValues(), (QList<int>{20, 30}));
    EXPECT_FALSE(b.sigs.hidThread.last().at(0).toBool());
    EXPECT_FALSE(b.control.isUpgrading());
    // Nothing is erased on the way out.
    EXPECT_EQ(b.chip.erasedSectors().size(), 28u);
}

TEST(At32Upgrade, AFirmwareCrcThatDiffersFromTheImageFailsTheRunWithoutStartingIt)
{
    At32LoaderEmulator::Config config;
    // One less than the CRC the image gives, so only the final comparison can catch it.
    config.firmwareCrc = 0xE0150ED8;
    At32Bench b(300, config);
    b.run();

    EXPECT_EQ(b.sigs.completion(), 0);
    // Both writes happen; the mismatch is found after writing and stops the jump.
    EXPECT_EQ(b.chip.writes().size(), 2u);
    EXPECT_EQ(b.log.count(QtCriticalMsg, "mcu firmware crc mismatch: chip 0xe0150ed8, image 0xe0150ed9"), 1);
    EXPECT_FALSE(b.chip.jumpAddress().has_value());
    EXPECT_EQ(b.sigs.progressValues(), (QList<int>{20, 30, 80}));
    EXPECT_FALSE(b.sigs.hidThread.last().at(0).toBool());
    EXPECT_FALSE(b.control.isUpgrading());
}

TEST(At32Layer, ExpectedFirmwareCrcIsTheCrcUnitsOverLittleEndianWords)
{
    struct Case
    {
        const char *name;
        QByteArray image;
        std::uint32_t length;
        std::uint32_t crc;
    };
    const std::vector<Case> cases = {
        {"the word 0x12345678", QByteArray::fromHex("78563412"), 4, 0xDF8A8A2B},
        {"a zero word", QByteArray(4, '\0'), 4, 0xC704DD7B},
        {"an erased word", {}, 4, 0x00000000},
        {"erased flash after a short image", QByteArray::fromHex("785634"), 4, 0x1BE42F2A},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(at32_expected_firmware_crc(reinterpret_cast<const std::uint8_t *>(c.image.constData()),
                                             std::uint32_t(c.image.size()), c.length),
                  c.crc);
    }
}

TEST(At32Upgrade, ASilentBootloaderFailsTheSyncWithoutWaitingInRealTime)
{
    At32Bench b;
    b.chip.failCommand(0x7F, Fault::Silent);
    const qint64 fakeStart = b.rig.clock.now();
    b.run();

    EXPECT_EQ(b.sigs.completion(), 0);
    // Ten attempts, each costing 5000 ms on the fake clock; the real elapsed time must stay under
    // 10 s.
    EXPECT_EQ(b.log.count(QtDebugMsg, "at32 recv fail, retry"), 10);
    EXPECT_EQ(b.log.count(QtInfoMsg, "mcu isp pps isp cmd err"), 1);
    EXPECT_TRUE(b.chip.erasedSectors().empty());
    EXPECT_GE(b.rig.clock.now() - fakeStart, 10 * 5000);
    EXPECT_LT(b.rig.realElapsed().count(), 10000);
}

TEST(At32Upgrade, AStopRequestDuringEraseEndsTheRun)
{
    At32Bench b;
    // The stop flag is set during the first erase command, so exactly one sector is erased before
    // the run ends.
    b.chip.setCommandObserver([&b](std::uint8_t code) {
        if (code == 0x44)
            b.control.setStopRequest(true);
    });
    b.run();

    EXPECT_EQ(b.chip.erasedSectors().size(), 1u);
    EXPECT_TRUE(b.chip.writes().empty());
    EXPECT_EQ(b.sigs.completion(), 0);
    // The run clears the stop request as it ends.
    EXPECT_FALSE(b.control.isStopRequested());
    EXPECT_FALSE(b.control.isUpgrading());
}

TEST(At32Layer, WriteMemorySendsCommandAddressAndData)
{
    MotorRig rig;
    At32LoaderEmulator::Config config;
    config.flashBase = 0;
    At32LoaderEmulator chip(config);
    chip.attach(rig.device);
    ASSERT_EQ(at32_set_hid_dev(rig.handle), 0);

    HidBytes data(256);
    // sum starts at 0xFF, the first byte of the block, so it becomes the XOR of every block byte
    // before the checksum.
    std::uint8_t sum = 0xFF;
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = std::uint8_t(i * 13 + 1);
        sum ^= data[i];
    }
    ASSERT_EQ(at32_write_memory_cmd(0x4000, data.data(), std::uint32_t(data.size())), 0);

    HidBytes block{0xFF};
    block.insert(block.end(), data.begin(), data.end());
    block.push_back(sum);
    // Three transfers: the command with its complement, the address as four big-endian bytes
    // followed by their XOR, and then the data block.
    EXPECT_EQ(transfers(*rig.device), (std::vector<HidBytes>{{0x31, 0xCE}, {0x00, 0x00, 0x40, 0x00, 0x40}, block}));
    // 258 bytes in reports of 28 with rising fragment index.
    const auto reports = rig.device->writtenReports();
    // The 258-byte block takes 9 × 28 + 6, so ten reports after the two earlier single-report
    // transfers.
    ASSERT_EQ(reports.size(), 12u);
    for (std::size_t i = 2; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i][0], 0x09);
        EXPECT_EQ(reports[i][1], 0x1F);
        EXPECT_EQ(int(reports[i][2]), int(i - 2));
        EXPECT_EQ(int(reports[i][3]), i + 1 < reports.size() ? 28 : 6);
    }
    EXPECT_EQ(chip.writes().at(0).data, data);

    // A length of 0 or above 256 is refused.
    EXPECT_EQ(at32_write_memory_cmd(0x4000, data.data(), 0), -1);
    EXPECT_EQ(at32_write_memory_cmd(0x4000, data.data(), 257), -1);
}

TEST(At32Layer, EraseWaitsForItsFinalAckUpToItsDeadline)
{
    struct Case
    {
        int ackDelayReads; // each empty read moves the clock by 1000 ms
        int result;
    };
    // Five empty reads reach 5000 ms, within the 5200 ms deadline; six reach 6000 ms and fail.
    for (const Case c : {Case{5, 0}, Case{6, -1}}) {
        SCOPED_TRACE(c.ackDelayReads);
        MotorRig rig;
        At32LoaderEmulator chip;
        chip.attach(rig.device);
        chip.setEraseAckDelayReads(c.ackDelayReads);
        at32_set_hid_dev(rig.handle);
        LogCapture log;
        EXPECT_EQ(at32_erase_sector_cmd(4), c.result);
        EXPECT_EQ(log.count(QtDebugMsg, "at32 erase sectors: start=4 count=1, param_len=5, chksum=0x04, timeout=5200ms"),
                  1);
        EXPECT_EQ(log.count(QtDebugMsg, "erase sectors wait ACK timeout, device may still be erasing"),
                  c.result == 0 ? 0 : 1);
    }

    MotorRig rig;
    at32_set_hid_dev(rig.handle);
    LogCapture log;
    EXPECT_EQ(at32_erase_sectors_cmd(0, 0), -1);
    // The parameter length is 2 + 2 × count + 1: 5 for one sector, 513 for 255. Both bad counts
    // are refused before anything is written.
    EXPECT_EQ(at32_erase_sectors_cmd(0, 255), -1);
    EXPECT_EQ(log.count(QtDebugMsg, "at32 erase sectors: count must be >= 1"), 1);
    EXPECT_EQ(log.count(QtDebugMsg, "at32 erase sectors: too many sectors 255, param len 513 exceeds send buffer"), 1);
    EXPECT_TRUE(rig.device->writtenReports().empty());
}

TEST(At32Layer, GetVersionKeepsTheLeadingAckOfAOneReportReply)
{
    struct Case
    {
        bool oneReport;
        std::uint8_t version;
        std::uint8_t bid0;
    };
    // In a one-report reply the leading ACK comes back as the version and the next byte lands in
    // bid[0]; split replies give version 0x31 and bid[0] 0.
    for (const Case c : {Case{true, 0x79, 0x31}, Case{false, 0x31, 0x00}}) {
        SCOPED_TRACE(c.oneReport);
        MotorRig rig;
        At32LoaderEmulator::Config config;
        config.versionInOneReport = c.oneReport;
        At32LoaderEmulator chip(config);
        chip.attach(rig.device);
        at32_set_hid_dev(rig.handle);
        std::uint8_t version = 0;
        std::uint8_t bid[2] = {0xEE, 0xEE};
        ASSERT_EQ(at32_get_version_cmd(&version, bid), 0);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(bid[0], c.bid0);
        EXPECT_EQ(bid[1], 0x00);
    }
}

TEST(At32Layer, AReplyLongerThanTheDataAreaFailsTheAttempt)
{
    MotorRig rig;
    at32_set_hid_dev(rig.handle);
    // ACK, nine data bytes, ACK: one more than the area holds with the
    // leading ACK kept.
    rig.device->pushReport({0x09, 0x1F, 0x00, 11, 0x79, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x79});
    LogCapture log;
    std::uint8_t version = 0;
    std::uint8_t bid[2] = {};
    EXPECT_EQ(at32_get_version_cmd(&version, bid), -1);
    EXPECT_EQ(log.count(QtDebugMsg, "at32 resp too long, retry 1"), 1);
    EXPECT_EQ(version, 0);
}

TEST(At32Layer, FlushDiscardsWhatIsPendingAndLogsOnlyThen)
{
    for (const int pending : {0, 3}) {
        SCOPED_TRACE(pending);
        MotorRig rig;
        at32_set_hid_dev(rig.handle);
        for (int i = 0; i < pending; ++i)
            rig.device->pushReport({0x09, 0x1F, 0x00, 0x01, 0x79});
        LogCapture log;
        at32_flush_recv(0);
        EXPECT_EQ(rig.device->pendingInput(), 0u);
        // Flushing reads until a read comes back empty, so one read more than the pending reports.
        EXPECT_EQ(rig.device->readCalls(), pending + 1);
        EXPECT_EQ(log.entries().size(), pending == 0 ? 0 : 1);
        EXPECT_EQ(log.count(QtDebugMsg, "at32 flush residual packets: 3"), pending == 0 ? 0 : 1);
    }
}

TEST(At32Layer, CommandsWithoutACallerInTheDriver)
{
    MotorRig rig;
    At32LoaderEmulator chip;
    chip.attach(rig.device);
    at32_set_hid_dev(rig.handle);
    LogCapture log;

    at32_chip_id_t id;
    ASSERT_EQ(at32_get_id_cmd(&id), 0);
    EXPECT_EQ(id.id, 0x00000448u);
    EXPECT_EQ(id.ext, 0x10);

    EXPECT_EQ(at32_erase_global_cmd(), 0);
    EXPECT_EQ(chip.globalErases(), 1);

    EXPECT_EQ(at32_probe_cmd(1000), 0);
    EXPECT_EQ(at32_resync_cmd_session(), 0);
    EXPECT_EQ(log.count(QtDebugMsg, "at32 resync ok at round 1"), 1);

    chip.failCommand(0x01, Fault::Silent);
    EXPECT_EQ(at32_resync_cmd_session(), -1);
    // Each failed round sends one align byte and probes again; after four rounds the resync gives
    // up.
    EXPECT_EQ(log.count(QtDebugMsg, "fail, send 1 align byte then probe again"), 4);
    EXPECT_EQ(log.count(QtDebugMsg, "at32 resync cmd session failed after 4 rounds"), 1);

    // A null device handle is refused and logged.
    EXPECT_EQ(at32_set_hid_dev(nullptr), -1);
    EXPECT_EQ(log.count(QtDebugMsg, "at32_set_hid_dev nullptr"), 1);
}
