/*
 * Unit tests for the upgrade utility functions: two version comparisons and the format and range
 * checks built on them, file digests and sizes, finding a local upgrade JSON, turning download
 * URLs into file names and into paths inside a firmware folder, query signing, random digits, and
 * the clock. Each test builds its inputs as a table of cases or as files in a TempDir, then checks
 * the return value. Where a function logs, the test also counts the expected critical or warning
 * line through LogCapture.
 */
#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using tavro::test::FakeClock;
using tavro::test::LogCapture;
using tavro::test::TempDir;

namespace {

// kBody is written out as a file below, and its expected digest is compared with what fileMd5Hex
// returns for that file.
const char kBody[] = "firmware body";
const char kBodyMd5[] = "18d7efa4c05e1b90b960ba8413c6abf0";
const char kEmptyMd5[] = "d41d8cd98f00b204e9800998ecf8427e";

} // namespace

TEST(UpgradeVersions, TheTwoComparisonsDisagreeOnlyOnMissingParts)
{
    // Each row gives the expected sign from both comparisons. They agree except where one side has
    // fewer parts. The grouped comparison pads missing parts with zeros, so 1.2 equals 1.2.0. The
    // dotted comparison counts the longer string as newer, giving -1. An empty part, as in 1..2,
    // compares like 0, and a.b compares equal to 0.0 in both.
    const struct
    {
        const char *a;
        const char *b;
        int grouped; // VXDeviceUpgrade::compareVersionString
        int dotted;  // compareDottedVersion
    } cases[] = {
        {"1.2.10", "1.2.9", 1, 1},
        {"1.2.9", "1.2.10", -1, -1},
        {"2.0.4", "2.0.10", -1, -1},
        {"1.2", "1.2.0", 0, -1},
        {"1.2.0", "1.2", 0, 1},
        {"1..2", "1.0.2", 0, 0},
        {"a.b", "0.0", 0, 0},
        {"", "", 0, 0},
        {"10.0.0", "9.99.99", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(VXDeviceUpgrade::compareVersionString(c.a, c.b), c.grouped);
        EXPECT_EQ(compareDottedVersion(c.a, c.b), c.dotted);
    }

    // Groups: one per chip, a missing group counts as all zeros.
    const struct
    {
        const char *a;
        const char *b;
        int expected;
    } groups[] = {
        {"1.0/2.0", "1.0/1.9", 1},
        {"1.0", "1.0/0.1", -1},
        {"1.0/0.0", "1.0", 0},
        {"2.0/1.0", "1.9/9.9", 1},
    };
    // Groups are compared in order and the first unequal group decides: 2.0/1.0 beats 1.9/9.9 on
    // its first group alone.
    for (const auto &c : groups) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(VXDeviceUpgrade::compareVersionString(c.a, c.b), c.expected);
    }
}

TEST(UpgradeVersions, FormatAndRanges)
{
    // A valid format is exactly three dot-separated runs of digits with nothing around them. So
    // two or four parts, a v prefix, trailing whitespace, an empty part and a minus sign are all
    // refused.
    const struct
    {
        const char *text;
        bool valid;
    } formats[] = {
        {"2.0.4", true},       {"10.20.300", true}, {"2.0", false},      {"2.0.4.1", false},
        {"v2.0.4", false},     {"2.0.4 ", false},   {"2.0.4\n", false},  {"2..4", false},
        {"-1.0.0", false},     {"", false},
    };
    for (const auto &c : formats) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isValidVersionFormat(c.text), c.valid);
    }

    // An empty bound leaves that side open, and both bounds are inclusive, as the 2.0.0..2.0.0
    // rows show.
    const struct
    {
        const char *min;
        const char *max;
        const char *version;
        bool inRange;
    } ranges[] = {
        {"", "", "9.9.9", true},
        {"", "", "", true},
        {"2.0.0", "2.0.0", "2.0.0", true},
        {"2.0.0", "2.0.0", "2.0.1", false},
        {"2.0.0", "2.0.0", "1.9.9", false},
        {"1.0.0", "2.0.0", "1.5.0", true},
        {"2.0.0", "", "30.0.0", true},
        {"", "2.0.0", "2.0.0.1", false}, // the longer version is the newer one
    };
    for (const auto &c : ranges) {
        SCOPED_TRACE(std::string(c.min) + ".." + c.max + " holds " + c.version);
        EXPECT_EQ(isVersionInRange({c.min, c.max}, c.version), c.inRange);
    }

    // A range is refused only when its minimum is above its maximum; an empty bound on either side
    // never makes it invalid.
    EXPECT_FALSE(isValidVersionRange("2.1.0", "2.0.0"));
    EXPECT_TRUE(isValidVersionRange("2.0.0", "2.0.0"));
    EXPECT_TRUE(isValidVersionRange("2.0.0", "2.1.0"));
    EXPECT_TRUE(isValidVersionRange("", "2.0.0"));
    EXPECT_TRUE(isValidVersionRange("9.0.0", ""));
}

TEST(UpgradeFiles, Md5CheckOfLocalFiles)
{
    TempDir dir;
    const QString body = dir.write("fw.bin", kBody);
    const QString empty = dir.write("empty.bin", QByteArray());
    // Byte i is i*7 truncated to char, so the contents repeat every 256 bytes.
    QByteArray large;
    for (int i = 0; i < 25000; ++i)
        large.append(char(i * 7));
    const QString largeFile = dir.write("large.bin", large);

    EXPECT_EQ(fileMd5Hex(body), kBodyMd5);
    EXPECT_EQ(fileMd5Hex(empty), kEmptyMd5);
    // Read in several pieces, hashed as one.
    EXPECT_EQ(fileMd5Hex(largeFile),
              QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Md5).toHex()));
    // A missing file yields an empty string rather than a digest.
    EXPECT_TRUE(fileMd5Hex(dir.filePath("missing.bin")).isEmpty());

    // The file's digest is compared with the expected one ignoring case. An empty expected digest,
    // a missing file, or a folder never counts as newest.
    const struct
    {
        const char *what;
        QString path;
        QString md5;
        bool newest;
    } cases[] = {
        {"matching", body, kBodyMd5, true},
        {"upper-case digest", body, QString(kBodyMd5).toUpper(), true},
        {"other digest", body, kEmptyMd5, false},
        {"empty expected digest", body, "", false},
        {"empty file", empty, kEmptyMd5, true},
        {"missing file", dir.filePath("missing.bin"), kBodyMd5, false},
        // A path that exists but cannot be read as a file has no digest.
        {"folder, empty digest", dir.path(), "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VXDeviceUpgrade::isLocalFileNewest(c.path, c.md5), c.newest);
    }
}

TEST(UpgradeFiles, LocalFileSizeOnlyOfRegularFiles)
{
    TempDir dir;
    // The size is 13, the length of kBody's text.
    EXPECT_EQ(localFileSize(dir.write("fw.bin", kBody)), 13);
    EXPECT_EQ(localFileSize(dir.write("empty.bin", QByteArray())), 0);
    // A folder and a missing path both give -1, not 0.
    EXPECT_EQ(localFileSize(dir.path()), -1);
    EXPECT_EQ(localFileSize(dir.filePath("missing.bin")), -1);

    // A size that does not fit the result is no size at all.
    QFile huge(dir.filePath("huge.bin"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // 2^32 + 13 = 4294967309 bytes; resize extends the file without writing its contents.
    ASSERT_TRUE(huge.resize((qint64(1) << 32) + 13)); // sparse
    huge.close();
    EXPECT_EQ(localFileSize(huge.fileName()), -1);
}

TEST(UpgradeFiles, LocalUpgradeJsonIsFound)
{
    TempDir dir;
    const QString named = dir.write("named/fw.json", "{}");
    dir.write("named/other.json", "{}");
    dir.write("nojson/fw.bin", kBody);
    dir.write("nojson/fw.json.bak", "{}");
    const QString upper = dir.write("upper/FIRMWARE.JSON", "{}");
    // A folder whose name ends in .json must be skipped, leaving fw.Json as the only candidate in
    // folderonly.
    QDir(dir.path()).mkpath("folderonly/sub.json");
    const QString beside = dir.write("folderonly/fw.Json", "{}");

    // Every failing lookup returns an empty path and logs exactly one critical line naming the
    // cause; a successful lookup logs no critical line.
    const struct
    {
        const char *what;
        QString dir;
        QString jsonName;
        QString expected;
        const char *criticalLine;
    } cases[] = {
        {"missing folder", dir.filePath("absent"), "", "", "local upgrade dir not exist:"},
        {"named file", dir.filePath("named"), "fw.json", named, nullptr},
        {"named file missing", dir.filePath("named"), "gone.json", "", "local upgrade json file not exist:"},
        {"no json file", dir.filePath("nojson"), "", "", "no json file found in local upgrade dir:"},
        {"extension in any case", dir.filePath("upper"), "", upper, nullptr},
        {"a folder is no json file", dir.filePath("folderonly"), "", beside, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // Both sides go through cleanPath, so doubled or trailing separators do not decide the
        // comparison.
        EXPECT_EQ(QDir::cleanPath(VXDeviceUpgrade::resolveLocalUpgradeJsonPath(c.dir, c.jsonName)),
                  QDir::cleanPath(c.expected));
        if (c.criticalLine) {
            EXPECT_EQ(log.count(QtCriticalMsg, c.criticalLine), 1);
        } else {
            EXPECT_TRUE(log.matching(QtCriticalMsg, "").isEmpty());
        }
    }

    // Two candidates: the first the folder lists wins, and the warning names both.
    dir.write("two/b.json", "{}");
    dir.write("two/A.JSON", "{}");
    LogCapture log;
    const QString chosen = VXDeviceUpgrade::resolveLocalUpgradeJsonPath(dir.filePath("two"), "");
    const QStringList warnings =
        log.matching(QtWarningMsg, "multiple json files found in local upgrade dir, use the first one:");
    ASSERT_EQ(warnings.size(), 1);
    // The listing order is read back from the warning itself, so the test does not depend on which
    // of A.JSON and b.json the folder lists first.
    const qsizetype posA = warnings.first().indexOf("A.JSON");
    const qsizetype posB = warnings.first().indexOf("b.json");
    ASSERT_GE(posA, 0);
    ASSERT_GE(posB, 0);
    EXPECT_EQ(QFileInfo(chosen).fileName(), posA < posB ? "A.JSON" : "b.json");
    EXPECT_EQ(QFileInfo(chosen).absolutePath(), QDir(dir.filePath("two")).absolutePath());
}

TEST(UpgradeFiles, FileNamesFromUrls)
{
    // The name is the last path segment, percent-decoded, with the query and fragment dropped. A
    // URL ending in a slash, or with no path at all, gives an empty name.
    const struct
    {
        const char *url;
        const char *name;
    } cases[] = {
        {"https://fw.example/files/fw_1.2.bin", "fw_1.2.bin"},
        {"https://fw.example/files/fw.bin?sig=a/b&t=1#frag", "fw.bin"},
        {"https://fw.example/files/my%20fw%2B1.bin", "my fw+1.bin"},
        {"https://fw.example/files/", ""},
        {"https://fw.example", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(fileNameFromUrl(c.url), QString::fromUtf8(c.name));
    }
}

TEST(UpgradeFiles, FirmwareFilesStayInTheirFolder)
{
    TempDir dir;
    const QString folder = dir.path() + "/firmware/";
    const struct
    {
        const char *url;
        QString expected; // empty: refused
    } cases[] = {
        {"https://fw.example/files/fw.bin", folder + "fw.bin"},
        {"https://fw.example/files/fw.bin?name=../../evil", folder + "fw.bin"},
        {"https://fw.example/files/my%20fw.bin", folder + "my fw.bin"},
        {"https://fw.example/files/%2e%2e", ""},
        {"https://fw.example/files/..", ""},
        {"https://fw.example/files/.", ""},
        {"https://fw.example/files/a%2Fb", ""},
        {"https://fw.example/files/..%2F..%2Fevil.bin", ""},
        {"https://fw.example/files/a%5Cb.bin", ""},
        {"https://fw.example/files/a%00b.bin", ""},
        {"https://fw.example/files/", ""},
        {"https://fw.example", ""},
        {"", ""},
    };
    // A URL is accepted only if its decoded last segment is a plain name. Dot and dot-dot, an
    // encoded slash or backslash, a NUL, or an empty name give an empty result and exactly one
    // critical line. Slashes inside the query do not reach the name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        LogCapture log;
        EXPECT_EQ(firmwareFilePath(folder, c.url), c.expected);
        EXPECT_EQ(log.count(QtCriticalMsg, "invalid firmware file path:"), c.expected.isEmpty() ? 1 : 0);
    }

    // A folder without its separator gets one.
    EXPECT_EQ(firmwareFilePath(dir.path() + "/firmware", "https://fw.example/fw.bin"), folder + "fw.bin");
}

// The third argument exceeds 32 bits, as 1700000000123 shows, and the second case shows it may be
// negative.
TEST(UpgradeQuerySigning, HmacOfTextAndNumber)
{
    // Expected values computed once with `openssl dgst -sha256 -hmac <key> -binary | base64`.
    EXPECT_EQ(hmacSha256Base64("test-signing-key", "appKey=tavro&nonce=01234567", 1700000000123),
              QByteArray("J4RINgBek8vBuH28mLb5M4ls6f524Skue0kqZ67Mccg="));
    EXPECT_EQ(hmacSha256Base64("k", "x", -42), QByteArray("C++H/NEiSvveSOLlOpl08olGfHSzr3Kg7mr+UrHNhKQ="));
}

TEST(UpgradeQuerySigning, RandomDigitsAreZeroToEight)
{
    // 300 strings of 16 digits give 4800 samples, enough that each of the nine digits 0 to 8 turns
    // up, while 9 must never appear.
    QSet<char> seen;
    for (int i = 0; i < 300; ++i) {
        const QByteArray digits = randomDigitString();
        ASSERT_EQ(digits.size(), 16);
        for (const char digit : digits) {
            ASSERT_GE(digit, '0');
            ASSERT_LE(digit, '8');
            seen.insert(digit);
        }
    }
    EXPECT_EQ(seen.size(), 9);
}

TEST(UpgradeClock, CurrentTimeFollowsTheWallClock)
{
    // Reading the wall clock before and after the call allows for the time that passes during it.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = currentTimeMs();
    EXPECT_GE(now, before);
    EXPECT_LE(now, QDateTime::currentMSecsSinceEpoch());

    // While a FakeClock exists, currentTimeMs reads it, so advancing it by 60000 ms moves the
    // result by exactly that amount.
    FakeClock clock;
    const qint64 start = currentTimeMs();
    EXPECT_EQ(start, clock.wallNow());
    clock.advance(60000);
    EXPECT_EQ(currentTimeMs(), start + 60000);
}
