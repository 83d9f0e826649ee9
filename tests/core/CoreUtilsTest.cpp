/*
 * Checks small utility functions: firmware version text, the build commit list, byte-count and
 * enum conversion with their logged warnings, time strings, product-id groups, light colours, JSON
 * file listing, lenient JSON readers, thread naming and Debouncer destruction. Most tests walk a
 * table under SCOPED_TRACE so that a failure names its row, and LogCapture checks that each call
 * logs exactly the expected warnings and nothing else.
 */
#include "app/code/tool/thread/ThreadUtils.h"
#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "app/code/tool/utils/JsonFileUtils.h"
#include "app/code/tool/utils/JsonUtils.h"
#include "app/code/tool/utils/TimeStrUtils.h"
#include "app/code/tool/utils/TypeConversion.h"
#include "app/code/tool/utils/VersionUtils.h"
#include "frameworks/qt/tool/Debouncer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <pthread.h>
#include <string>
#include <thread>

using tavro::test::LogCapture;
using tavro::test::TempDir;

TEST(FirmwareVersionToString, WritesTheHexDigitsAsADottedVersion)
{
    const struct
    {
        quint16 raw;
        const char *text;
    } cases[] = {
        {0x0, "0.0.0"},    {0x5, "0.0.5"},     {0x21, "0.2.1"},    {0x10A, "1.0.a"},
        {0x1000, "1.0.0"}, {0x1010, "1.0.10"}, {0x1203, "1.2.3"},  {0x1234, "1.2.34"},
        {0x1A05, "1.a.5"}, {0xFFFF, "f.f.ff"}, {0x9B0C, "9.b.c"},
    };
    // The rows read the hex digits as major, minor and the rest: 0x1234 gives 1.2.34, a leading
    // zero in the rest is dropped, so 0x1203 gives 1.2.3, and shorter values read as 0x21 giving
    // 0.2.1 and 0x5 giving 0.0.5.
    for (const auto &c : cases)
        EXPECT_EQ(firmwareVersionToString(c.raw), c.text) << std::hex << c.raw;
}

TEST(BuildCommits, NamesEveryComponentWithOneRevision)
{
    // The text is space-separated component:revision pairs in a fixed order; every component must
    // carry the first one's revision, which must be a 7-to-40 digit lowercase hex hash or the word
    // unknown.
    const QStringList pairs = buildCommits().split(' ');
    const QStringList components = {"main",     "app",         "qt",       "av",      "base",
                                    "usb",      "upgrade",     "netinfo",  "platform", "upgrade_sdk",
                                    "prebuilt", "scripts",     "test",     "tools",    "style"};
    ASSERT_EQ(pairs.size(), components.size()) << buildCommits().toStdString();
    const QRegularExpression commit("^([0-9a-f]{7,40}|unknown)$");
    // section(':', 1) keeps everything after the first colon.
    const QString first = pairs.first().section(':', 1);
    for (int i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].section(':', 0, 0), components[i]);
        EXPECT_EQ(pairs[i].section(':', 1), first);
    }
    EXPECT_TRUE(commit.match(first).hasMatch()) << first.toStdString();
}

TEST(TypeConversion, BytesToUnitString)
{
    using TC = TypeConversion;
    const struct
    {
        qint64 bytes;
        TC::StorageUnit unit;
        int places;
        const char *text;
        const char *warning;
    } cases[] = {
        {1536, TC::KB, 1, "1.5 KB", nullptr},
        {1610612736, TC::GB, 2, "1.50 GB", nullptr},
        {128, TC::KB, 2, "0.13 KB", nullptr}, // half away from zero, not to even
        {1023, TC::KB, 0, "1 KB", nullptr},
        {1099511627776LL * 3, TC::TB, 0, "3 TB", nullptr},
        {-7, TC::Bytes, 0, "-7 Bytes", nullptr},
        {-1, TC::MB, 2, "0 MB", "负数字节数"},
        {1536, TC::KB, 12, "1.5000000000 KB", "小数位数超过最大限制(10)，已修正为10"},
        {1536, TC::KB, -1, "2 KB", "小数位数不能为负数，已修正为0"},
    };
    // Worked rows: 1536 / 1024 = 1.5 KB; 1023 bytes is 0.999 KB, which rounds to 1 with no places;
    // -7 is allowed in Bytes, but -1 in MB gives 0 MB with a warning; 12 places become 10 and -1
    // places become 0, which rounds 1.5 up to 2.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        EXPECT_EQ(TC::bytesToUnitString(c.bytes, c.unit, c.places), c.text);
        // A row without a warning must log nothing at all.
        if (c.warning)
            EXPECT_EQ(log.count(QtWarningMsg, QString::fromUtf8(c.warning)), 1);
        else
            EXPECT_EQ(log.entries().size(), 0);
    }
}

namespace {
// A scoped enum with no Qt meta-object registration, used to reach stringToEnum's fallback.
enum class PlainEnum { A, B };
}

TEST(TypeConversion, StringToEnumFallsBackToTheDefault)
{
    using TC = TypeConversion;
    LogCapture log;
    EXPECT_EQ(TC::stringToEnum("GB", TC::Bytes), TC::GB);
    EXPECT_EQ(log.entries().size(), 0);

    // Name lookup is case-sensitive: "gb" fails, the given default KB comes back, and the warning
    // names the enum type StorageUnit.
    EXPECT_EQ(TC::stringToEnum("gb", TC::KB), TC::KB);
    EXPECT_EQ(log.count(QtWarningMsg, "无法转换为枚举"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "StorageUnit"), 1);

    // "B" is a real enumerator name, yet the default is returned because the enum cannot be looked
    // up.
    EXPECT_EQ(TC::stringToEnum("B", PlainEnum::A), PlainEnum::A);
    EXPECT_EQ(log.count(QtWarningMsg, "枚举类型未使用Q_ENUM声明"), 1);
}

TEST(TimeStrUtils, SecondsToHms)
{
    const TimeStrUtils *utils = TimeStrUtils::getInstance();
    EXPECT_EQ(utils->secondsToHms(0), "00:00:00");
    EXPECT_EQ(utils->secondsToHms(59), "00:00:59");
    // 3661 s = 1 h + 1 min + 1 s; hours do not wrap at 24 and grow past two digits, so 360000 s
    // gives 100:00:00.
    EXPECT_EQ(utils->secondsToHms(3661), "01:01:01");
    EXPECT_EQ(utils->secondsToHms(90000), "25:00:00");
    EXPECT_EQ(utils->secondsToHms(360000), "100:00:00");
    // Only the shape of the timestamp is checked: 17 digits and nothing else.
    EXPECT_TRUE(QRegularExpression("^\\d{17}$").match(utils->currentTimestamp()).hasMatch());
}

TEST(DeviceTypeUtils, ProductIdGroups)
{
    for (int id : {0xC0, 0xC6, 0xC7, 0xC8, 0xE1, 0xE6, 0x111, 0x137, 0x7609, 0xFFFF})
        EXPECT_EQ(presetProductId(id), 0xC0) << id;
    // Ids outside the preset group, 0 included, come back unchanged.
    for (int id : {0x136, 0xC1, 0xA5, 0})
        EXPECT_EQ(presetProductId(id), id) << id;

    // Every id of interest, with its expected membership of groups A and B.
    const struct
    {
        int id;
        bool a;
        bool b;
    } cases[] = {
        {0xA5, true, true},   {0xE1, true, false},  {0xE6, true, true},  {0x111, true, false},
        {0x137, true, false}, {0x9B, false, true},  {0x110, false, true}, {0xC0, false, false},
        {0x10000 + 0xA5, false, false}, {-1, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Only ids that fit 16 bits go to the quint16 functions, since the cast would turn 0x100A5
        // into 0xA5 and -1 into 0xFFFF.
        if (c.id >= 0 && c.id <= 0xFFFF) {
            EXPECT_EQ(isPidGroupA(quint16(c.id)), c.a);
            EXPECT_EQ(isPidGroupB(quint16(c.id)), c.b);
        }
        // The int and uint versions must not fold wide values into 16 bits: 0x100A5 is not treated
        // as 0xA5, and -1 belongs to no group.
        EXPECT_EQ(isReverseStaV2Device(uint(c.id)), c.a);
        EXPECT_EQ(isUvcRollFlipDevice(uint(c.id)), c.a);
        EXPECT_EQ(usesRollForReverse(c.id), c.a);
        EXPECT_EQ(isHidV1Device(c.id), c.b);
        EXPECT_EQ(isOldHidCmdDevice(uint(c.id)), c.b);
    }
}

TEST(DeviceTypeUtils, LightColours)
{
    EXPECT_EQ(lightTypeFromRgb(255, 0, 0), Z27tLightRed);
    // Magenta maps to red, and the unlisted colour (10, 20, 30) gives green.
    EXPECT_EQ(lightTypeFromRgb(255, 0, 255), Z27tLightRed);
    EXPECT_EQ(lightTypeFromRgb(0, 145, 255), Z27tLightBlue);
    EXPECT_EQ(lightTypeFromRgb(0, 255, 0), Z27tLightGreen);
    EXPECT_EQ(lightTypeFromRgb(10, 20, 30), Z27tLightGreen);
    for (Z27tLightType type : {Z27tLightBlue, Z27tLightGreen, Z27tLightRed}) {
        const LightRgb rgb = lightTypeToRgb(type);
        EXPECT_EQ(lightTypeFromRgb(rgb.red, rgb.green, rgb.blue), type);
    }
    EXPECT_EQ(lightTypeToRgb(Z27tLightBlue), (LightRgb{0, 145, 255}));
    // A type outside the three known values gives an all-zero colour.
    EXPECT_EQ(lightTypeToRgb(Z27tLightType(3)), LightRgb{});
}

TEST(JsonFileUtils, ListsJsonFilesByNameIgnoringCase)
{
    TempDir dir;
    dir.write("b.json", "{}");
    dir.write("A.JSON", "{}");
    dir.write("c.txt", "");
    dir.write("nested.json/inner.json", "{}");
    dir.write(".hidden.json", "{}");
    // Only top-level regular files ending in .json, in any case, are listed; the folder named
    // nested.json and the hidden file are left out, and the order ignores case, so A.JSON comes
    // before b.json. A missing folder gives an empty list.
    EXPECT_EQ(listJsonFiles(dir.path()),
              (QStringList{dir.path() + "/A.JSON", dir.path() + "/b.json"}));
    EXPECT_EQ(listJsonFiles(dir.filePath("missing")), QStringList());

    // The resource list comes from the test program's resources and is also sorted ignoring case.
    EXPECT_EQ(listJsonResourcePaths(),
              (QStringList{":/json/alpha.json", ":/json/Beta.json", ":/json/gamma.json"}));
}

TEST(JsonUtils, LenientReaders)
{
    const QJsonObject object{{"text42", "42"}, {"text4x", "4x"},    {"seven", 7},
                             {"sevenHalf", 7.5}, {"flag", true},    {"nothing", QJsonValue()},
                             {"big", 1e20},     {"huge", 3e9},      {"half", 0.5},
                             {"million", 1234567}};
    const struct
    {
        const char *key;
        int number;
        const char *text;
    } cases[] = {
        {"text42", 42, "42"},     {"text4x", -1, "4x"},     {"seven", 7, "7"},
        {"sevenHalf", 0, "7.5"},  {"flag", -1, "default"},  {"nothing", -1, "default"},
        {"big", 0, "1e+20"},      {"huge", 0, "3e+09"},     {"half", 0, "0.5"},
        {"million", 1234567, "1.23457e+06"},                {"missing", -1, "default"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(JsonUtils::getInt(object, c.key, -1), c.number);
        EXPECT_EQ(JsonUtils::getString(object, c.key, "default"), c.text);
    }
    // getInstance returns the same object on every call.
    EXPECT_EQ(JsonUtils::getInstance(), JsonUtils::getInstance());
}

namespace {
std::string threadName()
{
    char name[64] = {};
    // Linux thread names hold at most 15 bytes plus the terminator, so 64 bytes always fits.
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Names a fresh thread and reports what the system kept.
std::string nameOfThreadNamed(const char *name)
{
    std::string seen;
    // A fresh thread keeps the renaming away from the test runner's thread; "before" is set first
    // so that a call which leaves the name alone shows up.
    std::thread([&] {
        pthread_setname_np(pthread_self(), "before");
        setCurrentThreadName(name);
        seen = threadName();
    }).join();
    return seen;
}
} // namespace

TEST(SetCurrentThreadName, KeepsWhatFitsTheSystemsLimit)
{
    EXPECT_EQ(nameOfThreadNamed("[AV][mixer]"), "[AV][mixer]");
    // The first 15 bytes are kept: "[USB][refreshTh".
    EXPECT_EQ(nameOfThreadNamed("[USB][refreshThreadFunc]"), "[USB][refreshTh");
    // Cut before a character that would not fit whole.
    EXPECT_EQ(nameOfThreadNamed("[AV][视频采集]"), "[AV][视频采");
    // An empty or null name leaves the thread's current name in place.
    EXPECT_EQ(nameOfThreadNamed(""), "before");
    EXPECT_EQ(nameOfThreadNamed(nullptr), "before");
}

TEST(Debouncer, DestructionDropsAPendingActionWhenFlushOnDestroyIsOff)
{
    int ran = 0;
    {
        // The long delay keeps the triggered action pending when the scope ends; flushOnDestroy
        // starts out true, so turning it off is what drops the action.
        Debouncer debouncer(10000, [&] { ++ran; });
        EXPECT_TRUE(debouncer.flushOnDestroy());
        debouncer.setFlushOnDestroy(false);
        debouncer.trigger();
    }
    EXPECT_EQ(ran, 0);
}
