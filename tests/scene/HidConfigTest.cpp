/*
 * Checks VXHidConfig's option tables, its JSON writing and reading, and its loading from a file.
 * Each enum setting is written as the name of its row in a table kept for that setting. On
 * reading, a setting changes only when the name matches a row exactly; any other value leaves the
 * field as it was. The helper changedRecord sets every field away from its default, so a round
 * trip or a failed load can be compared against it. The file tests write into FileStoreManager's
 * config folder and count the warnings that LogCapture collects.
 */
#include "app/code/controller/device/VXHidConfig.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using tavro::test::LogCapture;

// Returns an empty object when the text is invalid JSON or its top level is not an object, because
// QJsonDocument::object() gives an empty object in both cases.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Gives every field a value other than its default.
VXHidConfig changedRecord()
{
    VXHidConfig hid;
    hid.setSmartComposition(SmartComposition::HalfBody);
    hid.setFocusWay(FocusWay::Custom);
    // The square test further down shows that each member is cut to 8 bits (300 becomes 44), so
    // 255 here is the largest value that can be stored.
    hid.setFocusWaySquareInfo(SquareInfo{10, 20, 200, 255});
    hid.setReverseType(ReverseType::Horizonal);
    hid.setMusicMode(MusicMode::Live);
    hid.setMusicModeForUI(MusicMode::Original);
    hid.setDeviceMode(DeviceMode::Privacy);
    hid.setPrivacyTime(-30);
    hid.setHorizontalFliped(true);
    hid.setVerticalFliped(true);
    hid.setAutoFliped(true);
    hid.setWbLocked(true);
    hid.setEvLocked(true);
    hid.setFocusLocked(true);
    return hid;
}

} // namespace

TEST(HidNameTables, DefaultNamesAndEachSettingLooksUpItsOwnTable)
{
    // A default-constructed record, so each enum field selects the default row of its table.
    const VXHidConfig hid;
    EXPECT_EQ(hid.musicModeNames.value(hid.musicMode()).name, QStringLiteral("None"));
    EXPECT_EQ(hid.focusWayNames.value(hid.focusWay()).name, QStringLiteral("None"));
    EXPECT_EQ(hid.smartCompositionNames.value(hid.smartComposition()).name, QStringLiteral("None"));
    EXPECT_EQ(hid.reverseTypeNames.value(hid.reverseType()).name, QStringLiteral("Normal"));

    // The ids follow the order the rows were added, not the values.
    const VXOptionConfig live = hid.musicModeNames.value(MusicMode::Live);
    EXPECT_EQ(live.name, QStringLiteral("Live"));
    EXPECT_EQ(live.label, QStringLiteral("Live Boost Mode"));
    EXPECT_EQ(live.id, 1);
    const VXOptionConfig denoise = hid.musicModeNames.value(MusicMode::Denoise);
    EXPECT_EQ(denoise.name, QStringLiteral("Denoise"));
    EXPECT_EQ(denoise.id, 2);
    // reverseTypeNames has five rows, and Auto, the last one added, gets id 4, so the ids run from
    // 0.
    EXPECT_EQ(hid.reverseTypeNames.size(), 5);
    EXPECT_EQ(hid.reverseTypeNames.value(ReverseType::Auto).id, 4);

    // "Face" is in two tables, each read through its own.
    EXPECT_EQ(hid.smartCompositionNames.value(SmartComposition::Face).label, QStringLiteral("Face Tracking"));
    EXPECT_EQ(hid.focusWayNames.value(FocusWay::Face).label, QStringLiteral("Face Focus"));
    VXHidConfig read;
    // FullBody is set first so that a successful read of Face shows up as a change.
    read.setSmartComposition(SmartComposition::FullBody);
    read.fromJson(parse(R"({"smartComposition": "Face", "focusWay": "Center"})"));
    EXPECT_EQ(read.smartComposition(), SmartComposition::Face);
    EXPECT_EQ(read.focusWay(), FocusWay::Center);
    // Center is only a focusWay name and HalfBody is only a smartComposition name. Neither matches
    // its own table, so both fields keep the values from the previous read.
    read.fromJson(parse(R"({"smartComposition": "Center", "focusWay": "HalfBody"})"));
    EXPECT_EQ(read.smartComposition(), SmartComposition::Face);
    EXPECT_EQ(read.focusWay(), FocusWay::Center);

    // Every row in both the music mode table and the reverse type table must be enabled.
    for (const auto &table : {hid.musicModeNames.values(), hid.reverseTypeNames.values()}) {
        for (const VXOptionConfig &row : table)
            EXPECT_TRUE(row.enabled) << row.name.toStdString();
    }
}

TEST(HidConfigJson, DefaultObjectHoldsTheElevenStoredKeys)
{
    // Exactly eleven keys are written, and deviceMode, privacyTime and autoFliped are not among
    // them. The square is nested as an object with x, y, w and h.
    const QJsonObject written = VXHidConfig().toJson();
    EXPECT_EQ(written, parse(R"({
        "musicMode": "None", "musicModeForUI": "None", "smartComposition": "None", "focusWay": "None",
        "focusWaySquareInfo": {"x": 0, "y": 0, "w": 0, "h": 0}, "reverseType": "Normal",
        "isHorizontalFliped": false, "isVerticalFliped": false,
        "isWbLocked": false, "isEvLocked": false, "isFocusLocked": false})"));
}

TEST(HidConfigJson, RoundTripRestoresStoredFieldsAndKeepsMemoryOnlyOnes)
{
    const VXHidConfig source = changedRecord();
    const QJsonObject written = source.toJson();
    // The enum is stored as its row's name string, not as its number.
    EXPECT_EQ(written.value(QStringLiteral("reverseType")).toString(), QStringLiteral("Horizonal"));

    VXHidConfig target;
    // These memory-only fields get values unlike the source's, so the test can tell they were not
    // overwritten. DeviceMode{7} does not need a row of its own.
    target.setDeviceMode(DeviceMode{7});
    target.setPrivacyTime(600);
    target.setAutoFliped(false);
    target.fromJson(written);

    EXPECT_EQ(target.smartComposition(), SmartComposition::HalfBody);
    EXPECT_EQ(target.focusWay(), FocusWay::Custom);
    EXPECT_EQ(target.focusWaySquareInfo(), (SquareInfo{10, 20, 200, 255}));
    EXPECT_EQ(target.reverseType(), ReverseType::Horizonal);
    EXPECT_EQ(target.musicMode(), MusicMode::Live);
    EXPECT_EQ(target.musicModeForUI(), MusicMode::Original);
    EXPECT_TRUE(target.isHorizontalFliped() && target.isVerticalFliped());
    EXPECT_TRUE(target.isWbLocked() && target.isEvLocked() && target.isFocusLocked());

    // These three fields are not in the JSON, so fromJson leaves the values that were set before
    // the read.
    EXPECT_EQ(target.deviceMode(), DeviceMode{7});
    EXPECT_EQ(target.privacyTime(), 600);
    EXPECT_FALSE(target.isAutoFliped());
    // Writing the target again gives the identical object, because none of the memory-only fields
    // is written.
    EXPECT_EQ(target.toJson(), written);
}

TEST(HidConfigJson, ReadingTakesExactNamesAndTruncatesTheSquare)
{
    struct Case
    {
        const char *json;
        MusicMode musicMode;
        ReverseType reverseType;
        SquareInfo square;
    };
    const SquareInfo start{1, 2, 3, 4};
    // Each case starts from Original, Both and start, so an unmatched or mistyped member shows up
    // as that starting value.
    const Case cases[] = {
        {R"({"musicMode": "Live", "reverseType": "Horizonal"})", MusicMode::Live, ReverseType::Horizonal, start},
        {R"({"musicMode": "Denoise", "reverseType": "Auto"})", MusicMode::Denoise, ReverseType::Auto, start},
        // Wrong case, numbers and the correctly spelled word match no row.
        {R"({"musicMode": "live", "reverseType": "Horizontal"})", MusicMode::Original, ReverseType::Both, start},
        {R"({"musicMode": 2, "reverseType": 1})", MusicMode::Original, ReverseType::Both, start},
        {R"({"focusWaySquareInfo": {"x": 300, "y": -1, "w": 12.5}})", MusicMode::Original, ReverseType::Both,
         SquareInfo{44, 255, 0, 0}},
        {R"({"focusWaySquareInfo": [1, 2, 3, 4]})", MusicMode::Original, ReverseType::Both, start},
        {R"({"focusWaySquareInfo": "1,2,3,4"})", MusicMode::Original, ReverseType::Both, start},
        {R"({"focusWaySquareInfo": {}})", MusicMode::Original, ReverseType::Both, SquareInfo{0, 0, 0, 0}},
    };
    // The object form of the square is rebuilt member by member. x 300 keeps its low 8 bits (300 -
    // 256 = 44), y -1 becomes 255, the fractional w 12.5 reads as 0 and the missing h reads as 0.
    // An array or a string leaves the square alone, while an empty object zeroes it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        VXHidConfig hid;
        hid.setMusicMode(MusicMode::Original);
        hid.setReverseType(ReverseType::Both);
        hid.setFocusWaySquareInfo(start);
        hid.fromJson(parse(c.json));
        EXPECT_EQ(hid.musicMode(), c.musicMode);
        EXPECT_EQ(hid.reverseType(), c.reverseType);
        EXPECT_EQ(hid.focusWaySquareInfo(), c.square);
    }

    // The lock flags change only on a JSON boolean. The number 0 and the string "false" leave the
    // true values from changedRecord, and only the real false clears the third flag.
    VXHidConfig flags = changedRecord();
    flags.fromJson(parse(R"({"isWbLocked": 0, "isEvLocked": "false", "isFocusLocked": false})"));
    EXPECT_TRUE(flags.isWbLocked());
    EXPECT_TRUE(flags.isEvLocked());
    EXPECT_FALSE(flags.isFocusLocked());
}

TEST(HidConfigJson, ValueWithoutARowIsWrittenAsAnEmptyName)
{
    VXHidConfig hid;
    // Neither 7 nor 9 has a row, so each is written as an empty string. musicModeForUI is a
    // separate field and still writes None.
    hid.setMusicMode(MusicMode{7});
    hid.setReverseType(ReverseType{9});
    const QJsonObject written = hid.toJson();
    EXPECT_EQ(written.value(QStringLiteral("musicMode")), QJsonValue(QString()));
    EXPECT_EQ(written.value(QStringLiteral("reverseType")), QJsonValue(QString()));
    EXPECT_EQ(written.value(QStringLiteral("musicModeForUI")).toString(), QStringLiteral("None"));
}

TEST(HidConfigFile, LoadsAnObjectAndLeavesTheRecordAloneOtherwise)
{
    const QString folder = FileStoreManager::getConfigPath();
    struct Case
    {
        const char *file;
        const char *content; // nullptr: no file
        const char *storeMessage;
    };
    // There are three failures: no file, truncated JSON and a valid array. Each must log the
    // generic load warning once, and the first two must also log a more specific message from the
    // file store.
    const Case cases[] = {
        {"hid_missing.json", nullptr, "File not exists"},
        {"hid_broken.json", "{\"musicMode\": ", "JSON format error"},
        {"hid_array.json", "[{\"musicMode\": \"Live\"}]", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = folder + QLatin1String(c.file);
        if (c.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        VXHidConfig hid = changedRecord();
        // The snapshot is taken through toJson, so only the stored fields are compared.
        const QJsonObject before = hid.toJson();
        LogCapture log;
        hid.loadConfig(path);
        // A failed load must leave every stored field as changedRecord set it.
        EXPECT_EQ(hid.toJson(), before);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Failed to load or parse JSON document.")), 1);
        if (c.storeMessage) {
            EXPECT_EQ(log.count(QtWarningMsg, QString::fromUtf8(c.storeMessage)), 1);
        }
    }

    const QString path = folder + QStringLiteral("hid.json");
    // A valid object with two keys. Loading it sets those two fields and logs no warning.
    ASSERT_TRUE(FileStoreManager::writeJsonDocumentToFile(
        path, QJsonDocument(parse(R"({"musicMode": "Denoise", "isEvLocked": true})"))));
    VXHidConfig hid;
    LogCapture log;
    hid.loadConfig(path);
    EXPECT_EQ(hid.musicMode(), MusicMode::Denoise);
    EXPECT_TRUE(hid.isEvLocked());
    EXPECT_EQ(log.count(QtWarningMsg, QString()), 0);
}
