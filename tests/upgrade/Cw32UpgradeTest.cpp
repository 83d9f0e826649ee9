/*
 * Runs the CW32 motor MCU upgrade driver against Cw32LoaderEmulator, which answers ISP requests
 * arriving over the device's pass-through channel and keeps flash contents. Cw32Bench wires a
 * MotorRig, the emulator and a Cw32UpgradeControl given the shipped hex image and either the
 * shipped or a supplied flash descriptor. run triggers the upgrade and starts it once the single
 * HID command standing for the device's acknowledgement has been emitted. Tests then compare the
 * emulator's recorded requests, the driver's signals and log lines, captured stdout, and time on
 * the fake and real clocks; several failure paths must end by erasing sector 0.
 */
#include "MotorUpgradeRig.h"

#include "platform/upgrade_sdk/MotorUpgrade/Cw32UpgradeControl.h"
#include "platform/upgrade_sdk/MotorUpgrade/mcu_isp.h"
#include "support/Cw32LoaderEmulator.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tavro::test;

namespace {

// Directory of the shipped image and descriptor, fixed at build time by TAVRO_UPGRADE_DATA_DIR.
const QString kDataDir = QStringLiteral(TAVRO_UPGRADE_DATA_DIR);
using Cw32Fault = Cw32LoaderEmulator::Fault;

int count(const std::string &text, const std::string &part)
{
    int n = 0;
    // The search restarts one byte after each hit, so overlapping occurrences are counted too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A CW32 driver bound to a device whose pass-through channel leads to the
// emulated loader, with the shipped 100-byte image and descriptor (area
// 0x2000 to 0xFDFF, 512-byte pages, chip name "CW32F030C8T6").
// A descriptor of four sectors from 0x2000 with the chip name.
QByteArray smallArea(const QByteArray &chipName)
{
    // 0x2000 to 0x27FF is 2048 bytes, four 512-byte pages, so a run with this descriptor erases
    // four sectors.
    return "app_flash_start_addr=0x2000\napp_flash_end_addr=0x27FF\nflash_page_size=0x200\nchipname=" + chipName + "\n";
}

struct Cw32Bench
{
    // ini: the descriptor's text in place of the shipped one.
    explicit Cw32Bench(const std::string &reportedName = "CW32F030", const QByteArray &ini = {})
        : chip(reportedName)
    {
        chip.attach(rig.device);
        // An empty ini keeps the shipped descriptor; otherwise the text is written to a file in
        // the rig's directory and that path is used.
        const QString iniPath =
            ini.isEmpty() ? kDataDir + "/cw32_flash_info.ini" : rig.dir.write("flash_info.ini", ini);
        control.setFilePathList({kDataDir + "/mcu_app_100.hex", iniPath});
        control.setHidDevice(rig.handle);
    }

    // triggerUpgrade, then (as after the device's acknowledgement)
    // startUpgrade; standard output is kept in printed.
    void run()
    {
        testing::internal::CaptureStdout();
        const int triggered = control.triggerUpgrade();
        // startUpgrade follows only when triggerUpgrade returned 0 and exactly one HID command was
        // emitted.
        if (triggered == 0 && sigs.hidCmd.size() == 1)
            control.startUpgrade();
        printed = testing::internal::GetCapturedStdout();
        // The assertion comes after the capture ends, so a failure never leaves stdout captured.
        ASSERT_EQ(triggered, 0);
    }

    std::vector<std::uint8_t> codes() const
    {
        std::vector<std::uint8_t> result;
        for (const auto &request : chip.requests())
            result.push_back(request.code);
        return result;
    }
    // The failure end erased the sector at address 0, last of all.
    bool endedWithSectorZeroErase() const
    {
        const auto all = chip.requests();
        // Code 0x26 with address bytes 00 00 is the erase of sector 0.
        return !all.empty() && all.back().code == 0x26 && all.back().payload == HidBytes{0x00, 0x00};
    }

    MotorRig rig;
    Cw32LoaderEmulator chip;
    Cw32UpgradeControl control;
    DriverSignals sigs{&control};
    LogCapture log;
    std::string printed;
};

} // namespace

TEST(Cw32Upgrade, FlashesTheApplicationAreaAndReportsEachStage)
{
    Cw32Bench b;
    b.run();

    EXPECT_EQ(b.sigs.completion(), 1);
    EXPECT_EQ(b.sigs.progressValues(), (QList<int>{20, 30, 50, 80, 90, 100}));
    EXPECT_EQ(b.sigs.commands(),
              (QList<QByteArray>{report(0x09, 0x69, 0x00, 0x01), report(0x09, 0x69, 0x00, 0x04),
                                 report(0x09, 0x09, 0x00, 0x05)}));
    // The three hidThread signals carry false, true, false in that order.
    ASSERT_EQ(b.sigs.hidThread.size(), 3);
    EXPECT_FALSE(b.sigs.hidThread.at(0).at(0).toBool());
    EXPECT_TRUE(b.sigs.hidThread.at(1).at(0).toBool());
    EXPECT_FALSE(b.sigs.hidThread.at(2).at(0).toBool());
    EXPECT_FALSE(b.control.isUpgrading());
    EXPECT_EQ(b.log.count(QtInfoMsg, "motor write end"), 1);

    // The reported name is 8 bytes; only those are compared with the
    // descriptor's longer name.
    EXPECT_EQ(b.log.count(QtInfoMsg, "chipIdLen: 8"), 1);
    EXPECT_EQ(b.log.count(QtInfoMsg, "chipname get success"), 1);

    // The shipped area 0x2000 to 0xFDFF spans 0xDE00 bytes, 111 pages of 512, erased one request
    // each between the two opening commands and 0x20.
    std::vector<std::uint8_t> expectedCodes{0x10, 0x11};
    expectedCodes.insert(expectedCodes.end(), 111, 0x26);
    expectedCodes.insert(expectedCodes.end(), {0x20, 0x28, 0x28, 0x28, 0x2A, 0x30, 0x40});
    EXPECT_EQ(b.codes(), expectedCodes);

    const auto erases = b.chip.requests(0x26);
    ASSERT_EQ(erases.size(), 111u);
    EXPECT_EQ(erases.front().payload, (HidBytes{0x00, 0x20}));
    // The last page starts at 0x2000 + 110 * 0x200 = 0xFC00, sent low byte first as 00 FC.
    EXPECT_EQ(erases.back().payload, (HidBytes{0x00, 0xFC}));

    const auto writes = b.chip.requests(0x28);
    ASSERT_EQ(writes.size(), 3u);
    // The 100 image bytes go out as 48, 48 and 4 at 0x2000, 0x2030 and 0x2060; each payload is the
    // 16-bit address followed by the data.
    const std::vector<std::pair<int, std::size_t>> pieces{{0x2000, 48}, {0x2030, 48}, {0x2060, 4}};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(writes[i].payload[0] | writes[i].payload[1] << 8, pieces[i].first);
        EXPECT_EQ(writes[i].payload.size() - 2, pieces[i].second);
    }
    EXPECT_EQ(b.log.matching(QtDebugMsg, "write page:"),
              (QStringList{"write page: 1 data, data size: 48", "write page: 1 data, data size: 48",
                           "write page: 1 data, data size: 4"}));
    // 0x2A carries the start 0x2000 and the image length 100, each as two little-endian bytes.
    EXPECT_EQ(b.chip.requests(0x2A).at(0).payload, (HidBytes{0x00, 0x20, 100, 0x00}));
    EXPECT_EQ(b.log.count(QtInfoMsg, "mcu updata crc16 verify success"), 1);
    EXPECT_EQ(b.chip.requests(0x40).at(0).payload, (HidBytes{0x00, 0x00, 0x00, 0x20, 0x00, 0x00}));

    // Written over erased flash: the old application's zeros are gone.
    const QByteArray image = pattern(100);
    EXPECT_EQ(b.chip.flash(0x2000, 100), HidBytes(image.begin(), image.end()));
    // 0x2064 is the first byte past the image and still reads as erased 0xFF.
    EXPECT_EQ(b.chip.flash(0x2064, 1), HidBytes{0xFF});
}

TEST(Cw32Upgrade, JoinsSplitRepliesAndRetriesAfterAnotherChannelsReport)
{
    struct Case
    {
        const char *name;
        std::string reportedName;
        int fragmentSize;
        int foreignReports;
        int refusedWrites;
        std::size_t queries;
    };
    const std::vector<Case> cases = {
        // 0x65, length, status, four bytes, 22 name bytes, CRC: 31 bytes as
        // 28 + 3.
        {"a 31-byte reply in two reports", "CW32F030C8T6-REV-ABCDE", 28, 0, 0, 1},
        {"replies in reports of 5 bytes", "CW32F030", 5, 0, 0, 1},
        {"another channel's report before the reply", "CW32F030", 28, 1, 0, 2},
        // The late reply of the failed attempt must not pass for the answer
        // to a later command, which would hide the refused write.
        {"another channel's report, then a refused write", "CW32F030", 28, 1, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cw32Bench b(c.reportedName, smallArea(QByteArray::fromStdString(c.reportedName)));
        b.chip.setReplyFragmentSize(c.fragmentSize);
        b.chip.insertForeignReports(c.foreignReports);
        // refusedWrites is 0 or 1, so at most the first 0x28 is refused and written again: 3 + 1
        // requests.
        b.chip.failCommand(0x28, Cw32Fault::ErrorStatus, c.refusedWrites);
        b.run();

        EXPECT_EQ(b.sigs.completion(), 1);
        // A foreign report costs one extra query, so queries is 2 in those cases.
        EXPECT_EQ(b.chip.requests(0x10).size(), c.queries);
        EXPECT_EQ(b.chip.requests(0x26).size(), 4u);
        EXPECT_EQ(b.chip.requests(0x28).size(), std::size_t(3 + c.refusedWrites));
        const QByteArray image = pattern(100);
        EXPECT_EQ(b.chip.flash(0x2000, 100), HidBytes(image.begin(), image.end()));
        // chipIdLen follows the reported name, 22 bytes in the first case.
        EXPECT_EQ(b.log.count(QtInfoMsg, QString("chipIdLen: %1").arg(c.reportedName.size())), 1);
        if (c.foreignReports > 0) {
            // The empty reply fails the first attempt; the loader's late
            // answer to it is dropped before the command goes again.
            EXPECT_EQ(count(b.printed, "resp_len err, value: 0\n"), 1) << b.printed;
            EXPECT_EQ(count(b.printed, "mcu_isp_query_cmd :: CW_MCU_ISP_CMD_TRY_COUNT cmd send fail, try 1 num\n"), 1);
        }
    }
}

TEST(Cw32Upgrade, ChipNameIsComparedOverTheReportedLength)
{
    struct Case
    {
        const char *descriptorName;
        const char *reportedName;
        bool passes;
    };
    // Only as many descriptor bytes as the reported name has are compared: CW32F030 matches the
    // start of CW32F030C8T6, CW32F031 does not, and a 4-byte descriptor name is shorter than the 8
    // reported and fails.
    const std::vector<Case> cases = {
        {"CW32F030C8T6", "CW32F030", true},
        {"CW32F030C8T6", "CW32F031", false},
        {"CW32", "CW32F030", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reportedName);
        Cw32Bench b(c.reportedName, smallArea(c.descriptorName));
        b.run();
        EXPECT_EQ(b.sigs.completion(), int(c.passes));
        EXPECT_EQ(b.log.count(QtInfoMsg, "motor mcu chip name verify err"), c.passes ? 0 : 1);
        if (!c.passes) {
            // A mismatch stops after the query, with no 0x11; the only further request is the
            // erase of sector 0.
            EXPECT_EQ(b.codes(), (std::vector<std::uint8_t>{0x10, 0x26}));
            EXPECT_TRUE(b.endedWithSectorZeroErase());
        }
    }
}

TEST(Cw32Upgrade, AFailedCommandEndsTheRunWithTheEraseOfSectorZero)
{
    struct Case
    {
        const char *name;
        std::uint8_t code;
        Cw32Fault fault;
        const char *printedLine;
        const char *logLine;
        qint64 minFakeMs;
    };
    // The silent cases need one time-out per attempt on the fake clock; an error status and a bad
    // CRC fail without waiting.
    const std::vector<Case> cases = {
        {"a silent loader", 0x11, Cw32Fault::Silent, "lib_hid_device_read elapsed >= timeout\n", "mcu isp pps isp cmd err",
         10 * 1000},
        {"an error status", 0x20, Cw32Fault::ErrorStatus, "mcu_isp_cmd_process resp: 0x1\n",
         "mcu isp set base addr isp cmd err", 0},
        {"a reply with a wrong CRC", 0x40, Cw32Fault::BadCrc, "recv crc16 verify err\n", "mcu isp jump isp cmd err", 0},
        // Writes pause 20 ms after each failed attempt.
        {"a write without answer", 0x28, Cw32Fault::Silent,
         "mcu_isp_write_data_cmd :: CW_MCU_ISP_CMD_TRY_COUNT cmd send fail, try 10 num\n",
         "mcu isp write data isp cmd err", 10 * 1020},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cw32Bench b;
        b.chip.failCommand(c.code, c.fault);
        const qint64 fakeStart = b.rig.clock.now();
        b.run();

        EXPECT_EQ(b.sigs.completion(), 0);
        EXPECT_FALSE(b.control.isUpgrading());
        EXPECT_FALSE(b.sigs.hidThread.last().at(0).toBool());
        // Each failing command is sent exactly CW_MCU_ISP_CMD_TRY_COUNT times before the run gives
        // up.
        EXPECT_EQ(b.chip.requests(c.code).size(), std::size_t(CW_MCU_ISP_CMD_TRY_COUNT));
        EXPECT_EQ(b.log.count(QtInfoMsg, c.logLine), 1);
        EXPECT_GE(count(b.printed, c.printedLine), 1) << b.printed;
        // Only an error status is a received reply; silence and a wrong CRC print the receive
        // error.
        EXPECT_EQ(count(b.printed, "mcu isp cmd recv err\n") > 0, c.fault != Cw32Fault::ErrorStatus);
        EXPECT_GE(b.rig.clock.now() - fakeStart, c.minFakeMs);
        EXPECT_TRUE(b.endedWithSectorZeroErase());
        // Time-outs and pauses moved the fake clock only.
        EXPECT_LT(b.rig.realElapsed().count(), 10000);
    }
}

TEST(Cw32Upgrade, AReplyLongerThanItsBufferFailsTheAttempt)
{
    // 0x65, length, status, four bytes, 24 name bytes, CRC: 33 bytes.
    const std::string name = "CW32F030C8T6-REV-ABCDEFG";
    // Two bytes more than the 31-byte reply that works, so every query attempt fails on its length
    // and the run ends.
    Cw32Bench b(name, smallArea(QByteArray::fromStdString(name)));
    b.run();

    EXPECT_EQ(b.sigs.completion(), 0);
    EXPECT_EQ(b.chip.requests(0x10).size(), std::size_t(CW_MCU_ISP_CMD_TRY_COUNT));
    EXPECT_EQ(count(b.printed, "resp_len err, value: 33\n"), CW_MCU_ISP_CMD_TRY_COUNT) << b.printed;
    EXPECT_EQ(b.log.count(QtInfoMsg, "mcu isp query isp cmd err"), 1);
}

TEST(Cw32Upgrade, ACrcMismatchEndsWithTheEraseOfSectorZero)
{
    Cw32Bench b;
    // A byte stuck at 0 inside the image makes the flash differ, so the CRC check fails; neither
    // 0x30 nor the jump is sent and progress stops at 80.
    b.chip.setStuckByte(0x2010, 0x00);
    b.run();

    EXPECT_EQ(b.sigs.completion(), 0);
    EXPECT_EQ(b.log.count(QtInfoMsg, "mcu updata crc16 verify failed"), 1);
    EXPECT_TRUE(b.chip.requests(0x30).empty());
    EXPECT_FALSE(b.chip.jumpAddress().has_value());
    EXPECT_TRUE(b.endedWithSectorZeroErase());
    EXPECT_EQ(b.sigs.progressValues(), (QList<int>{20, 30, 50, 80}));
}

TEST(Cw32Upgrade, AStopRequestBetweenChunksEndsTheRun)
{
    Cw32Bench b;
    // The stop flag rises as the first write arrives; the driver sees it before the next chunk,
    // ends with the sector 0 erase and clears the flag.
    b.chip.setCommandObserver([&b](std::uint8_t code) {
        if (code == 0x28)
            b.control.setStopRequest(true);
    });
    b.run();

    EXPECT_EQ(b.chip.requests(0x28).size(), 1u);
    EXPECT_TRUE(b.endedWithSectorZeroErase());
    EXPECT_EQ(b.sigs.completion(), 0);
    EXPECT_FALSE(b.control.isStopRequested());
    EXPECT_FALSE(b.control.isUpgrading());
}

TEST(Cw32Upgrade, AnAreaBeyondTheLastSixteenBitSectorIsRefusedBeforeAnyErase)
{
    Cw32Bench b("CW32F030",
                "app_flash_start_addr=0x2000\napp_flash_end_addr=0xFFFF\nflash_page_size=0x200\nchipname=CW32F030\n");
    // With 0xFFFF as the end the area is refused before any request, even the query.
    b.run();

    EXPECT_EQ(b.sigs.completion(), 0);
    EXPECT_TRUE(b.chip.requests().empty());
    EXPECT_FALSE(b.sigs.hidThread.last().at(0).toBool());
    EXPECT_FALSE(b.control.isUpgrading());
    EXPECT_EQ(b.log.count(QtInfoMsg, "update refused"), 1);
}

TEST(Cw32Upgrade, AnUnpluggedDeviceFailsEveryAttemptWithoutWaitingInRealTime)
{
    Cw32Bench b;
    // Unplugging during the first write makes every later send fail; with the fake clock the
    // retries cost no real time.
    b.chip.setCommandObserver([&b](std::uint8_t code) {
        if (code == 0x28)
            b.rig.device->unplug();
    });
    b.run();

    EXPECT_EQ(b.sigs.completion(), 0);
    EXPECT_EQ(b.log.count(QtInfoMsg, "mcu isp write data isp cmd err"), 1);
    EXPECT_GE(count(b.printed, "mcu isp cmd send err\n"), 10);
    EXPECT_LT(b.rig.realElapsed().count(), 10000);
}

TEST(Cw32Isp, LayerRefusesWhatItCannotFrame)
{
    // 253 data bytes are refused, as is a null data pointer; null device and reply pointers also
    // return -1 and print a message.
    const std::uint8_t data[253] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(mcu_isp_set_hid_dev(nullptr), -1);
    EXPECT_EQ(mcu_isp_query_cmd(nullptr, nullptr), -1);
    EXPECT_EQ(mcu_isp_write_data_cmd(0x2000, data, sizeof data), -1);
    EXPECT_EQ(mcu_isp_write_data_cmd(0x2000, nullptr, 4), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("mcu_isp_set_hid_dev nullptr\n"), std::string::npos);
    EXPECT_NE(out.find("query nullptr\n"), std::string::npos);
}
