/*
 * Checks the motor-MCU upgrade base in four groups: hex2Bin's conversion of Intel-HEX text into a
 * flat image, the small helper functions, the reading of the flash descriptor and the path list,
 * and triggerUpgrade's checks before it asks for the MCU upgrade. Each case writes its input into
 * a temporary folder and calls the code under test. It then compares return values, captured
 * stdout or Qt log lines, and the protected state that InspectableControl exposes. The trigger
 * cases also record the control's signals through DriverSignals, to see whether an upgrade command
 * went out or a failed completion was reported.
 */
#include "MotorUpgradeRig.h"

#include "platform/upgrade_sdk/MotorUpgrade/Cw32UpgradeControl.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tavro::test;

namespace {

// The base's state, open to the tests.
class InspectableControl : public Cw32UpgradeControl
{
public:
    using MotorUpgradeControl::appEndAddr_;
    using MotorUpgradeControl::appStartAddr_;
    using MotorUpgradeControl::chipName_;
    using MotorUpgradeControl::hexPath_;
    using MotorUpgradeControl::image_;
    using MotorUpgradeControl::imageSize_;
    using MotorUpgradeControl::iniPath_;
    using MotorUpgradeControl::pageSize_;
};

// Returns a fresh buffer of MCU_IMAGE_BUFFER_SIZE bytes preset to 0xFF, so any byte that no record
// writes, such as a gap, can be told apart from written data.
std::vector<std::uint8_t> imageBuffer()
{
    return std::vector<std::uint8_t>(MCU_IMAGE_BUFFER_SIZE, 0xFF);
}

// Describes one hex2Bin case: the file text, whether conversion must succeed, the size expected on
// success, and spot checks of image bytes.
struct HexCase
{
    const char *name;
    QByteArray text;
    bool ok;
    // Checked only when ok is true; a failing case instead requires the size to keep its preset
    // value.
    std::uint32_t size;
    // Bytes expected at offsets of the image.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes;
};

} // namespace

TEST(MotorHex, ConvertsRecordsIntoTheFlatImage)
{
    const QByteArray linear1 = ":020000040001F9\n";
    const QByteArray at0100 = ":02010000AABB98\n";
    const QByteArray eof = ":00000001FF\n";
    // Worked numbers from these cases. After the linear 0001 record, data at offset 0x0100 lands
    // at image byte 256 and the size is 256 + 2 = 258, so offsets count from the first base. With
    // base 0002 and offset 0xFFFF, the byte lands at 0x2FFFF − 0x10000 = 131071, the buffer's last
    // byte. A two-byte record at that place would also need byte 131072, so it is refused. In the
    // gap case, bytes at 0 and 0x10 give a size of 17.
    const std::vector<HexCase> cases = {
        {"extended linear 0001 puts offset 0100 at byte 256", linear1 + at0100 + eof, true, 258,
         {{0, 0xFF}, {255, 0xFF}, {256, 0xAA}, {257, 0xBB}}},
        {"a later linear 0000 record lies below the base", linear1 + at0100 + ":020000040000FA\n:0100000011EE\n" + eof,
         false, 0, {}},
        {"extended segment 0001 moves by 65536 like linear", ":020000020001FB\n" + at0100 + eof, true, 258,
         {{256, 0xAA}}},
        {"data after the end-of-file record is converted", ":020000001122CB\n" + eof + ":02000200334485\n", true, 4,
         {{0, 0x11}, {1, 0x22}, {2, 0x33}, {3, 0x44}}},
        {"a wrong checksum stops the conversion", ":020000001122CC\n" + eof, false, 0, {}},
        {"a gap stays 0xFF and counts in the size", ":0100000011EE\n:0100100022CD\n" + eof, true, 17,
         {{0, 0x11}, {1, 0xFF}, {15, 0xFF}, {16, 0x22}}},
        {"the last byte of the buffer can be written", linear1 + ":020000040002F8\n:01FFFF0011F0\n" + eof, true,
         131072, {{131071, 0x11}}},
        {"a record reaching past the buffer is refused", linear1 + ":020000040002F8\n:02FFFF001122CD\n" + eof, false, 0,
         {}},
        {"a record cut off by the end of the file is refused", ":020000001122", false, 0, {}},
        {"an address record without its two bytes is refused", ":00000004FC\n" + at0100 + eof, false, 0, {}},
    };
    TempDir dir;
    for (const HexCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = dir.write("image.hex", c.text).toUtf8();
        auto out = imageBuffer();
        // This preset is a value no case produces, so a failed conversion can be shown to leave
        // size unwritten.
        std::uint32_t size = 12345;
        // hex2Bin reports on stdout, so the output is captured and attached to a failing result
        // expectation.
        testing::internal::CaptureStdout();
        const int result = hex2Bin(path.constData(), out.data(), &size);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.ok ? 0 : -1) << printed;
        EXPECT_EQ(size, c.ok ? c.size : 12345u);
        for (const auto &[offset, value] : c.bytes)
            EXPECT_EQ(out[offset], value) << "offset " << offset;
    }
}

TEST(MotorHex, LineEndsDoNotMatterAndFailuresNameTheirCause)
{
    TempDir dir;
    const QByteArray data = pattern(40);
    // An empty line end runs all records together on one line, so the conversion must not depend
    // on any line separator.
    for (const QByteArray &eol : {QByteArray("\r\n"), QByteArray("\n"), QByteArray()}) {
        // hexImage's address record makes 0x2000 the base. The 40 data bytes therefore land at
        // image bytes 0..39, and the reported size is 40.
        const QByteArray path = dir.write("image.hex", hexImage(0x2000, data, eol)).toUtf8();
        auto out = imageBuffer();
        std::uint32_t size = 0;
        testing::internal::CaptureStdout();
        ASSERT_EQ(hex2Bin(path.constData(), out.data(), &size), 0);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("hex to bin file size: 40\n"), std::string::npos);
        EXPECT_EQ(size, 40u);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out.data()), 40), data);
    }

    struct Failure
    {
        QByteArray text;
        const char *printed;
    };
    // Each failure must print its own cause. The bad checksum names its record. The base lowered
    // by a later linear 0000 record gets the below-base message. Base 0003 puts offset 0 at
    // 0x30000 − 0x10000 = 131072, one past the buffer.
    const std::vector<Failure> failures = {
        {":020000001122CC\n", "校验失败@ :02000000...CC\r\n"},
        {":020000040001F9\n:020000040000FA\n:0100000011EE\n", "当前操作地址小于基地址，无法写入\r\n"},
        {":020000040001F9\n:020000040003F7\n:0100000011EE\n", "hex record outside image buffer\n"},
    };
    for (const Failure &f : failures) {
        const QByteArray path = dir.write("bad.hex", f.text).toUtf8();
        auto out = imageBuffer();
        std::uint32_t size = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(hex2Bin(path.constData(), out.data(), &size), -1);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(f.printed), std::string::npos) << f.printed;
    }

    auto out = imageBuffer();
    std::uint32_t size = 0;
    testing::internal::CaptureStdout();
    // A null path and a missing file each fail with -1 and each print their own line; for the
    // missing file, the size lookup itself returns -1.
    EXPECT_EQ(hex2Bin(nullptr, out.data(), &size), -1);
    EXPECT_EQ(hex2Bin(dir.filePath("missing.hex").toUtf8().constData(), out.data(), &size), -1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("hex2Bin input nullptr\n"), std::string::npos);
    EXPECT_NE(printed.find("hex2Bin get_file_size failed: -1\n"), std::string::npos);
}

TEST(MotorHex, PlainFunctions)
{
    // calc_crc16 takes a byte pointer and an int length, and strlen supplies the length, so the
    // empty string checks that zero bytes give 0.
    const auto crc = [](const char *text) {
        return calc_crc16(reinterpret_cast<const std::uint8_t *>(text), int(std::strlen(text)));
    };
    EXPECT_EQ(crc("123456789"), 0x906E);
    EXPECT_EQ(crc("abc"), 0x9E25);
    EXPECT_EQ(crc(""), 0x0000);

    // Digits and both letter cases map to their hex value, while a non-hex character gives 0
    // rather than an error code.
    EXPECT_EQ(hex_char_to_value('7'), 7);
    EXPECT_EQ(hex_char_to_value('b'), 11);
    EXPECT_EQ(hex_char_to_value('F'), 15);
    EXPECT_EQ(hex_char_to_value('g'), 0);

    TempDir dir;
    // The non-ASCII name checks that a UTF-8 path reaches the file; its five written bytes are the
    // size expected.
    const QString path = dir.write(QString::fromUtf8("mötör.hex"), "12345");
    EXPECT_EQ(get_file_size(path.toUtf8().constData()), 5);
    EXPECT_EQ(fopen_utf8(nullptr, "r"), nullptr);
    EXPECT_EQ(fopen_utf8("", "r"), nullptr);
    EXPECT_EQ(fopen_utf8(path.toUtf8().constData(), nullptr), nullptr);

    // Once FakeClock exists, get_timestamp_ms follows its wall time, so advancing it by 250 ms
    // moves the timestamp by exactly 250.
    FakeClock clock;
    const std::uint64_t before = get_timestamp_ms();
    EXPECT_EQ(before, std::uint64_t(clock.wallNow()));
    clock.advance(250);
    EXPECT_EQ(get_timestamp_ms() - before, 250u);
}

TEST(MotorDescriptor, ReadsAreaPageSizeAndChipName)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        int result;
        std::uint32_t start;
        std::uint32_t end;
        std::uint32_t page;
        QByteArray chip;
    };
    // At 140 bytes, this name is longer than the 127 bytes the chip name keeps.
    const QByteArray longName(140, 'N');
    // The cases pin down these rules. A line counts only when it starts with a key, so the "# ..."
    // and "0app..." lines are skipped. Values are trimmed and read as hex with or without 0x, so
    // FDFF gives 0xFDFF. A bad value returns -1 at once: earlier fields keep their values and
    // later lines stay unread, which is why the page size stays 0 after the bad end address.
    const std::vector<Case> cases = {
        {"plain lines", "app_flash_start_addr=0x2000\napp_flash_end_addr=FDFF\nflash_page_size=0x200\nchipname=CW32F030\n",
         0, 0x2000, 0xFDFF, 0x200, "CW32F030"},
        {"CR LF, blanks around values, comments and lines without a value",
         "# app_flash_start_addr=0x1\r\n0app_flash_end_addr=0x1\r\n\r\nno value here\r\n"
         "app_flash_start_addr = 0x8000 \r\nchipname=AT32F415\r\n",
         0, 0x8000, 0, 0, "AT32F415"},
        {"the value follows the last '='", "flash_page_size=x=0x400\n", 0, 0, 0, 0x400, ""},
        {"a last line without a line end", "flash_page_size=0x800\nchipname=CW32L031", 0, 0, 0, 0x800, "CW32L031"},
        {"a long chip name is cut to 127 bytes", "chipname=" + longName + "\n", 0, 0, 0, 0, longName.left(127)},
        {"a value that is no number stops reading; earlier values stay",
         "app_flash_start_addr=0x2000\napp_flash_end_addr=0xZZ\nflash_page_size=0x200\n", -1, 0x2000, 0, 0, ""},
        {"a value too large for 32 bits is no number", "app_flash_end_addr=0x100000000\n", -1, 0, 0, 0, ""},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh control for each case, so any field a case does not set stays 0 and the chip
        // name stays empty.
        InspectableControl control;
        LogCapture log;
        const QByteArray path = dir.write("flash_info.ini", c.text).toUtf8();
        EXPECT_EQ(control.parseConfigFile(path.constData()), c.result);
        EXPECT_EQ(control.appStartAddr_, c.start);
        EXPECT_EQ(control.appEndAddr_, c.end);
        EXPECT_EQ(control.pageSize_, c.page);
        EXPECT_EQ(QByteArray(control.chipName_), c.chip);
        // "value error!" must appear exactly once when parsing returns -1, and never on success.
        EXPECT_EQ(log.count(QtDebugMsg, "value error!"), c.result == 0 ? 0 : 1);
    }

    InspectableControl control;
    LogCapture log;
    // Both calls fail, but only one of them logs the open failure, as the count of 1 requires.
    EXPECT_EQ(control.parseConfigFile(nullptr), -1);
    EXPECT_EQ(control.parseConfigFile(dir.filePath("none.ini").toUtf8().constData()), -1);
    EXPECT_EQ(log.count(QtDebugMsg, "can't open firmware ini file."), 1);
}

TEST(MotorDescriptor, PathListTakesTheFirstImageAndDescriptor)
{
    InspectableControl control;
    LogCapture log;
    // An empty list is reported in the log.
    control.setFilePathList({});
    EXPECT_EQ(log.count(QtDebugMsg, "mcu file path list is null!"), 1);

    // Only the first .hex and the first .ini are taken; the text file and the second image are
    // passed over.
    control.setFilePathList({"/fw/readme.txt", "/fw/motor.hex", "/fw/flash_info.ini", "/fw/other.hex"});
    EXPECT_EQ(control.hexPath_, "/fw/motor.hex");
    EXPECT_EQ(control.iniPath_, "/fw/flash_info.ini");
}

TEST(MotorTrigger, ChecksTheImageAndAsksForTheMcuUpgrade)
{
    // The area 0x2000..0xFFFF is large enough for every image in the cases that use it.
    const QByteArray area = "app_flash_start_addr=0x2000\napp_flash_end_addr=0xFFFF\n";
    struct Case
    {
        const char *name;
        int dataSize; // 0: no image file in the list
        QByteArray ini;
        int result;
        bool started;
        std::uint32_t imageSize;
        const char *log;
    };
    // Worked sizes: 5000 bytes round up to ceil(5000 / 512) = 10 pages, which is 5120. 300 bytes,
    // less than one page, stay 300. The area 0x2000..0x2FFF holds about 4 KiB, less than 5120, so
    // that case is refused only after the size was computed, as imageSize_ shows.
    const std::vector<Case> cases = {
        {"5000 bytes become ten 512-byte pages", 5000, area + "flash_page_size=0x200\n", 0, true, 5120, "fileSize_:"},
        {"an image below one page keeps its size", 300, area + "flash_page_size=0x200\n", 0, true, 300, "fileSize_:"},
        {"an image larger than the area", 5000,
         "app_flash_start_addr=0x2000\napp_flash_end_addr=0x2FFF\nflash_page_size=0x200\n", 0, false, 5120,
         "mcu firmware size > app partition, update fail."},
        {"an end address below the start is no area", 300,
         "app_flash_start_addr=0x2000\napp_flash_end_addr=0x1000\nflash_page_size=0x200\n", 0, false, 300,
         "mcu firmware size > app partition, update fail."},
        {"no descriptor page size", 300, area, -1, false, 0, "flash page size missing"},
        {"a page size of 0", 300, area + "flash_page_size=0\n", -1, false, 0, "flash page size missing"},
        {"no image file", 0, area + "flash_page_size=0x200\n", -1, false, 0, "file info is null!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        InspectableControl control;
        DriverSignals sigs(&control);
        LogCapture log;
        // The descriptor comes first in the list, so setFilePathList must find each file by its
        // kind, not its position.
        QList<QString> paths{dir.write("flash_info.ini", c.ini)};
        if (c.dataSize > 0)
            paths.append(dir.write("motor.hex", hexImage(0x2000, pattern(c.dataSize))));
        control.setFilePathList(paths);

        testing::internal::CaptureStdout();
        EXPECT_EQ(control.triggerUpgrade(), c.result);
        // The output is discarded; capturing it only keeps hex2Bin's prints out of the test
        // output.
        testing::internal::GetCapturedStdout();
        // isUpgrading stays true after every case, the refused ones included.
        EXPECT_TRUE(control.isUpgrading());
        EXPECT_GE(log.count(QtDebugMsg, "motor_mcu_ic update begin"), 1);
        EXPECT_EQ(log.count(QtDebugMsg, c.log) + log.count(QtWarningMsg, c.log), 1) << c.log;
        ASSERT_GE(sigs.hidThread.size(), 1);
        // On every path, the first thread-control signal carries false.
        EXPECT_FALSE(sigs.hidThread.at(0).at(0).toBool());
        if (c.started) {
            // A started upgrade sends exactly one 32-byte report with head 09 69 00 01 and does
            // not report completion yet.
            EXPECT_EQ(sigs.commands(), QList<QByteArray>{report(0x09, 0x69, 0x00, 0x01)});
            EXPECT_EQ(sigs.hidCmd.at(0).at(1).toInt(), 32);
            EXPECT_TRUE(sigs.complete.isEmpty());
            EXPECT_EQ(control.imageSize_, c.imageSize);
            ASSERT_NE(control.image_, nullptr);
            EXPECT_EQ(control.image_[0], 3);
            // pattern writes i*7+3, so the first byte is 3 and the last data byte is (n − 1)*7 + 3
            // cut to a byte. For 300 bytes that is 2096 mod 256 = 0x30, which is why the unpadded
            // case expects 0x30 at its end.
            EXPECT_EQ(control.image_[c.dataSize - 1], std::uint8_t((c.dataSize - 1) * 7 + 3));
            // The rounding's padding is 0xFF, inside the buffer.
            EXPECT_EQ(control.image_[c.imageSize - 1], c.imageSize > std::uint32_t(c.dataSize) ? 0xFF : 0x30);
        } else {
            EXPECT_TRUE(sigs.hidCmd.isEmpty());
            EXPECT_EQ(sigs.completion(), 0);
            // A refused upgrade completes with false and leaves no image allocated.
            EXPECT_EQ(control.image_, nullptr);
        }
    }
}

TEST(MotorTrigger, AConversionFailureNamesTheImage)
{
    TempDir dir;
    InspectableControl control;
    DriverSignals sigs(&control);
    LogCapture log;
    // The descriptor has no start address, so the start stays 0; the bad checksum makes the
    // conversion itself fail.
    control.setFilePathList({dir.write("motor.hex", ":020000001122CC\n"),
                             dir.write("flash_info.ini", "flash_page_size=0x200\napp_flash_end_addr=0xFFFF\n")});
    testing::internal::CaptureStdout();
    EXPECT_EQ(control.triggerUpgrade(), -1);
    testing::internal::GetCapturedStdout();
    // The warning names the image path and the size of 0, which hex2Bin left untouched.
    EXPECT_EQ(log.count(QtWarningMsg, "hex2Bin failed, hex path: " + dir.filePath("motor.hex") + " , size: 0"), 1);
    EXPECT_EQ(sigs.completion(), 0);
    EXPECT_EQ(control.image_, nullptr);
}
