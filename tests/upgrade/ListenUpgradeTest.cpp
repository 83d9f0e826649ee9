/*
 * Drives ListenUpgradeControl against an emulated loader that sits behind a MotorRig's device,
 * checking how it sorts package paths, parses the flash descriptor, orders its commands, reports
 * progress and ends a failed or stopped run. ListenBench ties the parts together: package() writes
 * the images and descriptor and hands them and the HID handle to the driver, and run() triggers
 * the upgrade and answers a start command with startUpgrade. Events records every driver signal,
 * while the emulator records every request and its flash contents. Faults come from the emulator's
 * failCommand, failBlock and setWrongMd5, and from its command observer, which fires mid-run so a
 * test can stop or re-arm it during a burn.
 */
#include "MotorUpgradeRig.h"

#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"
#include "platform/upgrade_sdk/ListenUpgrade/ListenUpgradeControl.h"
#include "support/CskLoaderEmulator.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tavro::test;

namespace {

// AP at 0, so that the failure end's erase shows in the image.
const QByteArray kDescriptor = "# csk flash layout\n"
                               "ap_flash_addr=0x0\n"
                               "cp_flash_addr=0x100000\n"
                               "res_flash_addr=0x200000\n"
                               "flash_block_size=0x1000\n";

// Each byte is i * seed + seed / 2 cut to a char, so seed 3 gives 1, 4, 7 and so on; distinct
// seeds give AP, CP and RES different contents, so a flash comparison tells which image landed
// where.
QByteArray bytes(int size, int seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(i * seed + seed / 2);
    return data;
}

// Converts to the emulator's byte vector so flash contents compare directly with an expected
// image.
HidBytes hid(const QByteArray &data)
{
    return HidBytes(data.begin(), data.end());
}

// Every signal of the driver, in order, as "thread:0", "cmd:09490001",
// "progress:20", "complete:1" and "stopped"; safe to fill from the worker.
class Events : public QObject
{
public:
    // With the default direct connection each lambda runs on the emitting thread, which may be the
    // driver's worker; a queued connection instead delivers into this object's thread whenever its
    // event loop runs, as inside qWaitFor.
    explicit Events(ListenUpgradeControl *control, Qt::ConnectionType type = Qt::DirectConnection)
    {
        connect(control, &ListenUpgradeControl::sigControlHidThread, this,
                [this](bool stop) { add(QStringLiteral("thread:%1").arg(int(stop))); }, type);
        connect(control, &ListenUpgradeControl::sigSendHidCmd, this, [this](const QByteArray &cmd, int length) {
            // Only the first four bytes name the command; the checks below hold every command to a
            // 32-byte report whose other 28 bytes are zero.
            add(QStringLiteral("cmd:%1").arg(QString::fromLatin1(cmd.left(4).toHex())));
            EXPECT_EQ(cmd.size(), 32);
            EXPECT_EQ(length, 32);
            EXPECT_EQ(cmd.mid(4), QByteArray(28, '\0'));
        }, type);
        connect(control, &ListenUpgradeControl::sigUpgradeProgress, this,
                [this](int progress) { add(QStringLiteral("progress:%1").arg(progress)); }, type);
        connect(control, &ListenUpgradeControl::sigUpgradeComplete, this,
                [this](bool ok) { add(QStringLiteral("complete:%1").arg(int(ok))); }, type);
        connect(control, &ListenUpgradeControl::sigUpgradeStopComplete, this,
                [this] { add(QStringLiteral("stopped")); }, type);
    }

    QStringList all() const
    {
        QMutexLocker lock(&mutex_);
        return list_;
    }
    // Matches at the start of each entry; the prefix goes into the pattern as written, so callers
    // pass plain prefixes such as "cmd:".
    QStringList only(const QString &prefix) const { return all().filter(QRegularExpression("^" + prefix)); }
    void clear()
    {
        QMutexLocker lock(&mutex_);
        list_.clear();
    }

private:
    // The mutex lets the worker append while the test thread reads a copy through all().
    void add(const QString &event)
    {
        QMutexLocker lock(&mutex_);
        list_.append(event);
    }

    mutable QMutex mutex_;
    QStringList list_;
};

// Builds expected entries in exactly the form Events records them, e.g. {20, 40} gives
// "progress:20", "progress:40".
QStringList progress(std::initializer_list<int> values)
{
    QStringList list;
    for (int value : values)
        list.append(QStringLiteral("progress:%1").arg(value));
    return list;
}

// A driver on a device whose pass-through channel leads to the emulated
// loader, with the package's files in a temporary folder.
struct ListenBench
{
    // The two flags select the baud switch and CP burning; attaching the emulator to the rig's
    // device makes every request sent through the pass-through channel reach it.
    explicit ListenBench(bool switchBaud = false, bool burnCp = false)
        : control(switchBaud, burnCp)
    {
        chip.attach(rig.device);
    }

    // AP and RES of 10000 bytes, CP when asked, and the descriptor.
    void package(bool withCp = false, const QByteArray &descriptor = kDescriptor)
    {
        // 10000 bytes is three blocks of 0x1000, the last partial (10000 - 2 * 4096 = 1808 bytes),
        // which the block counts and progress steps in the tests rely on.
        ap = bytes(10000, 3);
        cp = bytes(10000, 5);
        res = bytes(10000, 7);
        QList<QString> paths{rig.dir.write("fw_ap.bin", ap), rig.dir.write("fw_res.bin", res),
                             rig.dir.write("flash.ini", descriptor)};
        // cp always holds its bytes for comparison, but the file exists only when asked for.
        if (withCp)
            paths.append(rig.dir.write("fw_cp.bin", cp));
        control.setFilePathList(paths);
        control.setHidDevice(rig.handle);
    }

    // triggerUpgrade, then (as after the device's acknowledgement)
    // startUpgrade when the start command went out.
    void run()
    {
        // Counting commands before the trigger keeps run() usable twice on one bench: only a start
        // command sent by this trigger is answered with startUpgrade, and a trigger that refuses,
        // for a bad descriptor or no handle, gets no start.
        const qsizetype before = events.only("cmd:").size();
        // The driver's prints for the whole run land in printed instead of the test output.
        testing::internal::CaptureStdout();
        control.triggerUpgrade();
        if (events.only("cmd:").size() > before)
            control.startUpgrade();
        printed = testing::internal::GetCapturedStdout();
    }

    // Request codes in the order the emulator received them, for comparing the whole command
    // sequence.
    std::vector<std::uint8_t> codes() const
    {
        std::vector<std::uint8_t> result;
        for (const auto &request : chip.requests())
            result.push_back(request.code);
        return result;
    }

    // Members are built in this order and destroyed in reverse, so the driver and its recorder
    // exist only while the device and emulator do.
    MotorRig rig;
    CskLoaderEmulator chip;
    ListenUpgradeControl control;
    Events events{&control};
    LogCapture log;
    std::string printed;
    QByteArray ap, cp, res;
};

} // namespace

TEST(ListenUpgrade, PathListAssignsImagesAndDescriptor)
{
    struct Case
    {
        const char *name;
        QStringList paths;
        QString ap, cp, res, ini;
    };
    // The expected paths show the rules: a path counts for a kind when its whole path, folders
    // included, holds the tag in all lower or all upper case; a mixed-case tag matches nothing; AP
    // is tried before CP before RES before the descriptor; a later path of a kind replaces an
    // earlier one; other files are ignored.
    const std::vector<Case> cases = {
        {"one of each", {"/p/fw_ap.bin", "/p/fw_CP.bin", "/p/fw_RES.bin", "/p/flash.ini", "/p/notes.txt"},
         "/p/fw_ap.bin", "/p/fw_CP.bin", "/p/fw_RES.bin", "/p/flash.ini"},
        {"a later path of a kind wins", {"/p/a_ap.bin", "/p/a.ini", "/p/b_AP.bin", "/p/b.ini"}, "/p/b_AP.bin", "", "",
         "/p/b.ini"},
        {"AP before CP before RES before the descriptor", {"/p/x_res_cp.bin", "/p/y_cp_ap.ini"}, "/p/y_cp_ap.ini",
         "/p/x_res_cp.bin", "", ""},
        {"folders count", {"/p/img_res/fw.bin"}, "", "", "/p/img_res/fw.bin", ""},
        {"case of the tags", {"/p/fw_Ap.bin", "/p/fw_rES.bin"}, "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh driver per case, so no path from an earlier case survives into the next.
        ListenUpgradeControl control(false, true);
        control.analyzeFilePathList(c.paths);
        EXPECT_EQ(control.firmwareInfo(E_CSK_AP_FIRMWARE).path, c.ap);
        EXPECT_EQ(control.firmwareInfo(E_CSK_CP_FIRMWARE).path, c.cp);
        EXPECT_EQ(control.firmwareInfo(E_CSK_RES_FIRMWARE).path, c.res);
        EXPECT_EQ(control.configPath(), c.ini);
    }

    // Size and MD5 come from the file.
    TempDir dir;
    const QString path = dir.write("fw_ap.bin", bytes(1234, 3));
    // The size is the file's byte count and the MD5 its lower-case hex digest, as toHex gives it.
    ListenUpgradeControl control(false, false);
    control.analyzeFilePathList({path});
    EXPECT_EQ(control.firmwareInfo(E_CSK_AP_FIRMWARE).size, 1234);
    EXPECT_EQ(control.firmwareInfo(E_CSK_AP_FIRMWARE).md5,
              QString(QCryptographicHash::hash(bytes(1234, 3), QCryptographicHash::Md5).toHex()));
}

TEST(ListenUpgrade, DescriptorGivesAddressesAndBlockSize)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        int result;
        std::uint32_t ap, cp, res, blockSize, apBlocks;
    };
    // Traced through the cases: values are hexadecimal with or without 0x, so 1000 gives block
    // size 4096; spaces and a trailing \r are trimmed; lines starting with # or 0, empty, or
    // lacking = are skipped; AP blocks are the size over the block size rounded up, 10000 / 0x400
    // = 9.77 giving 10; a bad value returns -1, keeps what came before, never reaches the later
    // cp_addr and leaves the block count 0.
    const std::vector<Case> cases = {
        {"hexadecimal values with and without 0x", "flash_block_size=1000\nap_addr=0x8000\ncp_addr = 0X100000 \r\n"
                                                   "res_flash_addr=200000\n",
         0, 0x8000, 0x100000, 0x200000, 4096, 3},
        {"comments, lines of the digit 0 and lines without = are skipped",
         "#ap_addr=0x1\n0ap_addr=0x2\n\nap_addr\nap_addr=0x3\nflash_size=0x400\n", 0, 3, 0, 0, 0x400, 10},
        {"the value follows the last =, the key precedes the first", "x=ap_=0x7\nap_a=b=0x9\nother_key=0x5\n", 0, 9, 0,
         0, 0, 0},
        {"value error keeps the earlier values", "ap_addr=0x8000\nflash_=0x1000\nres_addr=12G4\ncp_addr=0x10\n", -1,
         0x8000, 0, 0, 0x1000, 0},
    };
    // In the third case the key before the first = decides, so x=ap_=0x7 sets nothing, while
    // ap_a=b=0x9 reads the value after the last =, giving 9.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ListenUpgradeControl control(false, false);
        // The AP path is set first so the block count has an image size to divide.
        control.analyzeFilePathList({dir.write("fw_ap.bin", bytes(10000, 3))});
        LogCapture log;
        // The QByteArray from toUtf8 lives until the end of the full expression, so the C string
        // stays valid during the call.
        EXPECT_EQ(control.parseConfigFile(dir.write("flash.ini", c.text).toUtf8().constData()), c.result);
        EXPECT_EQ(control.firmwareInfo(E_CSK_AP_FIRMWARE).flash_addr, c.ap);
        EXPECT_EQ(control.firmwareInfo(E_CSK_CP_FIRMWARE).flash_addr, c.cp);
        EXPECT_EQ(control.firmwareInfo(E_CSK_RES_FIRMWARE).flash_addr, c.res);
        EXPECT_EQ(control.blockSize(), c.blockSize);
        EXPECT_EQ(control.firmwareInfo(E_CSK_AP_FIRMWARE).block_num, c.apBlocks);
        EXPECT_EQ(log.count(QtDebugMsg, "value error!"), c.result == 0 ? 0 : 1);
    }

    ListenUpgradeControl control(false, false);
    LogCapture log;
    // Two calls but one open-failure line: the null path returns -1 without that log.
    EXPECT_EQ(control.parseConfigFile(nullptr), -1);
    EXPECT_EQ(control.parseConfigFile("/nonexistent/flash.ini"), -1);
    EXPECT_EQ(log.count(QtInfoMsg, "can't open firmware ini file."), 1);
}

TEST(ListenUpgrade, UnusableDescriptorEndsTheRunBeforeTheChipIsTouched)
{
    struct Case
    {
        const char *name;
        QByteArray descriptor; // empty: no descriptor in the package
        bool burnCp;
        QString reason;
    };
    const QByteArray addresses = "ap_addr=0x0\ncp_addr=0x100000\nres_addr=0x200000\n";
    // Each case fails a check made before the start command: the descriptor present and parsed, a
    // block size within 1..0x1000, a RES address, and a CP address only when CP is burnt.
    const std::vector<Case> cases = {
        {"no descriptor", "", false, "csk firmware ini file not usable"},
        {"a bad value", addresses + "flash_block_size=0x1000\nres_addr=oops\n", false,
         "csk firmware ini file not usable"},
        {"no block size", addresses, false, "csk firmware ini file gives no block size"},
        {"block size 0", addresses + "flash_block_size=0\n", false, "csk block size out of range: 0x0"},
        {"block size over 4096", addresses + "flash_block_size=0x1001\n", false,
         "csk block size out of range: 0x1001"},
        {"no RES address", "ap_addr=0x0\nflash_block_size=0x1000\n", false,
         "csk firmware ini file gives no flash address for E_CSK_RES_FIRMWARE"},
        {"no CP address while CP is burnt", "ap_addr=0x0\nres_addr=0x1000\nflash_block_size=0x1000\n", true,
         "csk firmware ini file gives no flash address for E_CSK_CP_FIRMWARE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListenBench b(false, c.burnCp);
        b.package(false, c.descriptor);
        // package() always writes flash.ini, so a package without descriptor is modelled by
        // replacing the path list with the two images.
        if (c.descriptor.isEmpty())
            b.control.setFilePathList({b.rig.dir.filePath("fw_ap.bin"), b.rig.dir.filePath("fw_res.bin")});
        b.run();
        // No command event appears, so run() never calls startUpgrade, and no HID report reaches
        // the device.
        EXPECT_EQ(b.events.all(), (QStringList{"thread:0", "complete:0"}));
        EXPECT_EQ(b.log.count(QtCriticalMsg, c.reason), 1);
        EXPECT_TRUE(b.rig.device->writtenReports().empty());
    }

    // Without CP burning, a missing CP address is no obstacle.
    ListenBench b;
    b.package(false, "ap_addr=0x0\nres_addr=0x1000\nflash_block_size=0x1000\n");
    // Only the trigger is called: the start command going out is what shows the descriptor was
    // accepted.
    b.control.triggerUpgrade();
    EXPECT_EQ(b.events.all(), (QStringList{"cmd:09490001"}));
}

TEST(ListenUpgrade, WithoutChipHandleTriggerOnlyLogs)
{
    ListenBench b;
    b.control.setFilePathList({b.rig.dir.write("flash.ini", kDescriptor)});
    b.control.setHidDevice(nullptr);
    // With a null handle the trigger emits nothing, not even complete:0, and only logs.
    b.control.triggerUpgrade();
    EXPECT_TRUE(b.events.all().isEmpty());
    EXPECT_EQ(b.log.count(QtInfoMsg, "start_update_csk6012_ic null"), 1);
}

TEST(ListenUpgrade, BurnsEveryImageAndReportsProgress)
{
    struct Case
    {
        const char *name;
        bool switchBaud, burnCp, withCp;
        QStringList progress;
    };
    // Percent is bytes sent over the sum of all package images, truncated: 4096 of 20000 gives 20,
    // 10000 gives 50; with an unburnt CP counted the total is 30000, so 4096 gives 13 and the run
    // ends at 20000 of 30000, i.e. 66.
    const std::vector<Case> cases = {
        {"AP and RES at a higher baud rate", true, false, false, progress({20, 40, 50, 70, 90, 100})},
        // The CP size counts although CP is not burnt.
        {"CP in the package but not burnt", false, false, true, progress({13, 27, 33, 46, 60, 66})},
        {"AP, CP and RES", false, true, true, progress({13, 27, 33, 46, 60, 66, 80, 93, 100})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListenBench b(c.switchBaud, c.burnCp);
        b.package(c.withCp);
        b.run();

        // The end command 09490004 follows the last progress and thread:0; the failure end never
        // sends it.
        const QStringList expected =
            QStringList{"cmd:09490001"} + c.progress + QStringList{"thread:0", "cmd:09490004", "complete:1"};
        EXPECT_EQ(b.events.all(), expected);
        EXPECT_FALSE(b.control.isUpgrading());
        EXPECT_EQ(b.chip.flash(0, 10000), hid(b.ap));
        EXPECT_EQ(b.chip.flash(0x200000, 10000), hid(b.res));
        // An unburnt CP region reads 0xFF because the whole-flash erase at the start cleared it,
        // while untouched emulator flash is zero.
        EXPECT_EQ(b.chip.flash(0x100000, 10000), c.burnCp ? hid(b.cp) : HidBytes(10000, 0xFF));

        // The whole-flash erase 0xD1, the baud switch 0x0F only when asked, then per burnt image a
        // begin 0x02, three block writes 0x03, an end 0x04 and an MD5 query 0x13.
        std::vector<std::uint8_t> codes{0xD1};
        if (c.switchBaud)
            codes.push_back(0x0F);
        for (int image = 0; image < (c.burnCp ? 3 : 2); ++image)
            codes.insert(codes.end(), {0x02, 0x03, 0x03, 0x03, 0x04, 0x13});
        EXPECT_EQ(b.codes(), codes);
        // The whole flash goes first; each image announces its 3 blocks.
        EXPECT_EQ(b.chip.requests(0xD1).at(0).payload, (HidBytes{0, 0, 0, 0, 0, 0, 0x70, 0}));
        EXPECT_EQ(b.chip.requests(0x02).back().payload,
                  (HidBytes{0x10, 0x27, 0, 0, 3, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0x20, 0}));

        EXPECT_EQ(b.log.count(QtInfoMsg,
                              "ap addr: 0x0, cp addr: 0x100000, res addr: 0x200000, block size: 0x1000"),
                  1);
        // The CP block count is 3 whenever the CP file is in the package, even when CP is not
        // burnt.
        EXPECT_EQ(b.log.count(QtInfoMsg, QString("ap blocks: 3, cp blocks: %1, res blocks: 3").arg(c.withCp ? 3 : 0)),
                  1);
        const QByteArray d = QCryptographicHash::hash(b.res, QCryptographicHash::Md5);
        // Casting to uint8 makes a negative char print as two hex digits instead of a
        // sign-extended int.
        const auto u = [&](int i) { return std::uint8_t(d[i]); };
        // The format prints the first four digest bytes in upper-case hex and the other twelve in
        // lower case, so the expected line uses the same mix.
        EXPECT_EQ(b.log.count(QtInfoMsg,
                              QString::asprintf("E_CSK_RES_FIRMWARE flash md5: %02X%02X%02X%02X%02x%02x%02x%02x%02x"
                                                "%02x%02x%02x%02x%02x%02x%02x",
                                                u(0), u(1), u(2), u(3), u(4), u(5), u(6), u(7), u(8), u(9), u(10),
                                                u(11), u(12), u(13), u(14), u(15))),
                  1);
    }
}

TEST(ListenUpgrade, FailureEndErasesTheFirstBlockAndSendsNoEndCommand)
{
    struct Case
    {
        const char *name;
        std::function<void(CskLoaderEmulator &)> fault;
        bool burnCp;
        QStringList logs;
    };
    // A second argument of 0 to failCommand means no answer at all, as the baud case's name says;
    // failBlock index 1 is the second block, which the log numbers from 1 as block 2. The bench
    // switches baud so that fault can occur.
    const std::vector<Case> cases = {
        {"the whole-flash erase is refused", [](auto &chip) { chip.failCommand(0xD1, 0x05); }, false,
         {"csk erase flash chip failed", "csk eraseall flash chip failed"}},
        {"the baud switch is not answered", [](auto &chip) { chip.failCommand(0x0F, 0); }, false,
         {"csk change baud failed"}},
        {"flash begin refused", [](auto &chip) { chip.failCommand(0x02, 0x05); }, false,
         {"ERROR: E_CSK_AP_FIRMWARE cskburn_burn_start err"}},
        {"the second block refused ten times", [](auto &chip) { chip.failBlock(1, 0x07, 10); }, false,
         {"E_CSK_AP_FIRMWARE write flash 4K block: 2 failed"}},
        {"flash end refused", [](auto &chip) { chip.failCommand(0x04, 0x05); }, false,
         {"E_CSK_AP_FIRMWARE flash finish failed"}},
        {"MD5 refused", [](auto &chip) { chip.failCommand(0x13, 0x05); }, false,
         {"ERROR: E_CSK_AP_FIRMWARE verify get md5 failed"}},
        {"MD5 differs", [](auto &chip) { chip.setWrongMd5(true); }, false,
         {"ERROR: E_CSK_AP_FIRMWARE md5 verify failed"}},
        {"CP burnt without a CP file", [](auto &) {}, true, {"Error E_CSK_CP_FIRMWARE opening file"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListenBench b(true, c.burnCp);
        b.package();
        c.fault(b.chip);
        b.run();

        const QStringList all = b.events.all();
        ASSERT_GE(all.size(), 3);
        EXPECT_EQ(all.first(), "cmd:09490001");
        // Whatever the fault, the run ends with thread:0 and complete:0, and the start command
        // stays the only command event.
        EXPECT_EQ(all.mid(all.size() - 2), (QStringList{"thread:0", "complete:0"}));
        EXPECT_EQ(b.events.only("cmd:").size(), 1);
        EXPECT_FALSE(b.control.isUpgrading());
        QStringList critical;
        for (const auto &entry : b.log.entries()) {
            if (entry.type == QtCriticalMsg)
                critical.append(entry.text);
        }
        // The critical lines must match exactly and in order, so no extra critical line may
        // appear.
        EXPECT_EQ(critical, c.logs);
        const auto erases = b.chip.requests(0xD1);
        // The last 0xD1 carries the first-block erase even when the whole-flash erase was refused;
        // that refused first-block erase is what logs the second line, csk eraseall flash chip
        // failed.
        EXPECT_EQ(erases.back().payload, (HidBytes{0, 0, 0, 0, 0x00, 0x10, 0, 0}));
        // A single critical line means the first-block erase succeeded, so only then must bytes 0
        // to 4095 read 0xFF.
        if (c.logs.size() == 1) {
            // One block of the AP image went; the rest of what was written stays.
            EXPECT_EQ(b.chip.requests().back().code, 0xD1);
            EXPECT_EQ(b.chip.flash(0, 4096), HidBytes(4096, 0xFF));
        }
    }
    {
        SCOPED_TRACE("the rest of a written image stays");
        ListenBench b;
        b.package();
        b.chip.setWrongMd5(true);
        b.run();
        // With AP's MD5 wrong all three AP blocks were written; only the first is erased, so bytes
        // from 4096 on still hold the image.
        EXPECT_EQ(b.chip.flash(4096, 10000 - 4096), hid(b.ap.mid(4096)));
    }
}

TEST(ListenUpgrade, SecondRunEmitsOnlyProgressAboveTheEarlierMaximum)
{
    ListenBench b;
    b.package();
    // The first run fails when RES begins, after the AP image reached 50.
    b.chip.setCommandObserver([&](std::uint8_t code) {
        // A 0x13 request means AP has been burnt up to its MD5 query; arming ten refusals of flash
        // begin makes the following RES begin fail.
        if (code == 0x13)
            b.chip.failCommand(0x02, 0x05, 10);
    });
    b.run();
    // Progress stops at 50, AP's full share of 20000 bytes.
    EXPECT_EQ(b.events.only("progress:"), progress({20, 40, 50}));
    EXPECT_EQ(b.events.all().last(), "complete:0");

    // The observer is removed and the events cleared, so the second run's list starts empty.
    b.chip.setCommandObserver({});
    b.events.clear();
    b.run();
    EXPECT_EQ(b.events.only("progress:"), progress({70, 90, 100}));
    EXPECT_EQ(b.events.all().last(), "complete:1");
    // RES's image in flash shows the second run completed the burn.
    EXPECT_EQ(b.chip.flash(0x200000, 10000), hid(b.res));
}

TEST(ListenUpgrade, StopEndsTheRunThroughTheFailureEnd)
{
    ListenBench b;
    b.package();
    int blocks = 0;
    b.chip.setCommandObserver([&](std::uint8_t code) {
        // The observer runs while the emulator handles a request, so stop() is called on the
        // driver's own thread in the middle of the second block write.
        if (code == 0x03 && ++blocks == 2)
            b.control.stop();
    });
    const qint64 start = b.rig.clock.now();
    b.run();

    // Only the first block's progress is reported, and stopped comes after complete:0: the stop
    // completes only once the failure end is done.
    EXPECT_EQ(b.events.all(), (QStringList{"cmd:09490001", "progress:20", "thread:0", "complete:0", "stopped"}));
    // The answered block is not read any more; the stop does not spare the
    // half-written AP image its erase of the first block.
    EXPECT_EQ(b.chip.requests(0x03).size(), 2u);
    EXPECT_EQ(b.chip.requests().back().code, 0xD1);
    EXPECT_EQ(b.chip.requests().back().payload, (HidBytes{0, 0, 0, 0, 0x00, 0x10, 0, 0}));
    EXPECT_EQ(b.chip.flash(0, 4096), HidBytes(4096, 0xFF));
    // The fake clock has not moved, so a stop costs no waiting while the chip answers.
    EXPECT_EQ(b.rig.clock.now(), start);
    EXPECT_EQ(b.log.count(QtCriticalMsg, "E_CSK_AP_FIRMWARE write flash 4K block: 2 failed"), 1);
    EXPECT_EQ(b.log.count(QtCriticalMsg, "csk eraseall flash chip failed"), 0);

    // With no run going the stop is complete at once.
    ListenBench idle;
    // Both calls emit stopped at once, with no thread or complete event, whether or not a package
    // is set.
    idle.control.stop();
    idle.package();
    idle.control.stop();
    EXPECT_EQ(idle.events.all(), (QStringList{"stopped", "stopped"}));
}

// The device's go-ahead may arrive after the user stopped: the chip keeps
// its image, as no command reaches it, the erase of the failure end neither.
TEST(ListenUpgrade, AGoAheadAfterTheStopTouchesNothing)
{
    ListenBench b;
    b.package();
    b.control.triggerUpgrade();
    // The stop falls between the start command and startUpgrade, so it completes at once;
    // startUpgrade then ends with thread:0 and complete:0 without a single request.
    b.control.stop();
    b.control.startUpgrade();

    EXPECT_TRUE(b.chip.requests().empty());
    // Emulator flash starts at zero, so zeros here show neither the whole-flash erase nor the
    // first-block erase ran.
    EXPECT_EQ(b.chip.flash(0, 4096), HidBytes(4096, 0));
    EXPECT_EQ(b.events.all(), (QStringList{"cmd:09490001", "stopped", "thread:0", "complete:0"}));
    EXPECT_FALSE(b.control.isUpgrading());
}

// A chip that falls silent costs the stop no more than the erase's
// deadline: attempts of 4 s each until 10 s have passed.
TEST(ListenUpgrade, AfterAStopTheEraseOfTheFirstBlockKeepsItsOwnDeadline)
{
    ListenBench b;
    b.package();
    int blocks = 0;
    b.chip.setCommandObserver([&](std::uint8_t code) {
        if (code == 0x03 && ++blocks == 2) {
            // From the second block on erases go unanswered, so the failure end's first-block
            // erase must time out.
            b.chip.failCommand(0xD1, 0);
            b.control.stop();
        }
    });
    const qint64 start = b.rig.clock.now();
    b.run();

    EXPECT_EQ(b.events.all(), (QStringList{"cmd:09490001", "progress:20", "thread:0", "complete:0", "stopped"}));
    // One whole-flash erase plus three attempts at the first block: attempts begin at 0, 4 and 8
    // s, and when the third ends at 12 s the 10 s deadline has passed, hence 12000 to 13000 ms on
    // the clock.
    EXPECT_EQ(b.chip.requests(0xD1).size(), 1u + 3u);
    EXPECT_GE(b.rig.clock.now() - start, 12000);
    EXPECT_LT(b.rig.clock.now() - start, 13000);
    EXPECT_EQ(b.log.count(QtCriticalMsg, "csk eraseall flash chip failed"), 1);
}

TEST(ListenUpgrade, StopFromAnotherThreadCutsAWaitForASilentChip)
{
    ListenBench b;
    b.package();
    // Real waits: each read of the silent chip takes its full second, and
    // the fake clock never lets the erase's time-out pass.
    b.rig.device->setInstantTimeouts({});
    b.chip.failCommand(0xD1, 0);

    // A separate driver so it can be moved to the worker thread; the bench still supplies the
    // device, emulator and the files package() wrote.
    auto *control = new ListenUpgradeControl(false, false);
    // Queued delivery puts the events into the test thread, where qWaitFor's event processing
    // appends them.
    Events events(control, Qt::QueuedConnection);
    control->setFilePathList({b.rig.dir.filePath("fw_ap.bin"), b.rig.dir.filePath("fw_res.bin"),
                              b.rig.dir.filePath("flash.ini")});
    control->setHidDevice(b.rig.handle);
    QThread thread;
    control->moveToThread(&thread);
    // triggerUpgrade runs on the worker once the thread starts, so the driver's calls happen
    // there.
    QObject::connect(&thread, &QThread::started, control, &ListenUpgradeControl::triggerUpgrade);
    thread.start();
    // The first event is the start command; startUpgrade is then queued to the worker in place of
    // the device's acknowledgement.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.all().isEmpty(); }, 10000));
    QMetaObject::invokeMethod(control, &ListenUpgradeControl::startUpgrade, Qt::QueuedConnection);
    // Once the first 0xD1 request arrives, the worker is waiting for the silent chip's answer to
    // the whole-flash erase.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.chip.requests(0xD1).empty(); }, 10000));
    EXPECT_TRUE(control->isUpgrading());

    // The chip answers again once the stop has cut the wait: the erase of
    // the first block gets through.
    b.chip.failCommand(0xD1, 0, 0);
    // Called directly from the test thread: the worker is blocked in its wait and could not run a
    // queued call until the wait ended.
    control->stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.all().contains("stopped"); }, 10000));
    // No progress appears because the whole-flash erase never completed; thread:0 and complete:0
    // still precede stopped.
    EXPECT_EQ(events.all(), (QStringList{"cmd:09490001", "thread:0", "complete:0", "stopped"}));
    // The cut whole-flash erase and the failure end's first-block erase, nothing more.
    ASSERT_EQ(b.chip.requests(0xD1).size(), 2u);
    EXPECT_EQ(b.chip.requests(0xD1).back().payload, (HidBytes{0, 0, 0, 0, 0x00, 0x10, 0, 0}));
    EXPECT_FALSE(control->isUpgrading());
    // The thread is quit and joined before the delete, since the driver belongs to that thread.
    thread.quit();
    thread.wait();
    delete control;
}
