/*
 * Exercises the camera filter parameter record. It covers the key table of names, display texts
 * and capability flags, the constructors and accessors over a UVC reading, and the JSON round
 * trip. The key table sets both the flags a key-only constructor derives and the names fromJson
 * accepts, so the table test pins the rows the JSON tests rely on. Auto state is held twice, as
 * the cached isAuto and as the reading's flags word, and the tests show which calls move one, the
 * other or both. The reading's eight words run result, min, max, val, def, step, flags, progress
 * in brace order.
 */
#include "app/code/controller/device/FilterParam.h"

#include <QHash>
#include <QJsonDocument>
#include <QMap>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Malformed text yields an empty object rather than an error, so a broken literal reads as an
// object with no members.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Compares member by member, so a failure names the field that differs; isAuto is included because
// the JSON tests check that it is not restored.
void expectSameRecord(const FilterParam &actual, const FilterParam &expected)
{
    EXPECT_EQ(actual.key, expected.key);
    EXPECT_EQ(actual.label, expected.label);
    EXPECT_EQ(actual.isImgAdjust, expected.isImgAdjust);
    EXPECT_EQ(actual.isShowAuto, expected.isShowAuto);
    EXPECT_EQ(actual.isAuto, expected.isAuto);
    EXPECT_EQ(actual.isShowLock, expected.isShowLock);
    EXPECT_EQ(actual.isDefaultAuto, expected.isDefaultAuto);
    EXPECT_EQ(actual.uvcParameter, expected.uvcParameter);
}

// A record whose every field differs from the defaults.
FilterParam populatedRecord()
{
    // With this key the constructor turns isShowLock and isDefaultAuto on, and with flags 2 it
    // leaves isAuto off; the lines below flip two of those and replace the label taken from the
    // key name.
    FilterParam record(FilterParamKey::WhiteBalance,
                       UVCParameter{1, 2800, 6500, 4600, 5000, 10, 2, 7});
    record.label = QStringLiteral("Balance");
    record.isShowLock = false;
    record.isAuto = true;
    return record;
}

} // namespace

TEST(FilterParamKeyTable, NamesLabelsFlagsAndLookupOfEveryKey)
{
    // The lock and default-auto flags share one column because every row sets them to the same
    // value.
    struct Row
    {
        int key;
        const char *name;
        const char *displayText;
        bool imgAdjust, showAuto, showLockAndDefaultAuto;
    };
    const Row rows[] = {
        {0, "Brightness", "Brightness", true, false, false},
        {1, "Contrast", "Contrast", true, false, false},
        {2, "EV", "Explosure", true, true, true},
        {3, "Gain", "ExplosureGain", true, false, false},
        {4, "Sharpness", "Sharpness", true, false, false},
        {5, "Saturation", "Saturation", true, false, false},
        {6, "Hue", "ColorTone", true, false, false},
        {7, "WhiteBalance", "WhiteBalance", true, true, true},
        {8, "BacklightContrast", "BacklightContrast", false, false, false},
        {9, "PowerLineFrequency", "AntiFlicker", false, false, false},
        {10, "Zoom", "Zoom", false, false, false},
        {11, "Focus", "Focus", false, true, false},
        {12, "Unknown", "Empty", false, false, false},
        {13, "Unknown", "Empty", false, false, false},
        {14, "Unknown", "Empty", false, false, false},
        {15, "Unknown", "Empty", false, false, false},
        {16, "Unknown", "Empty", false, false, false},
        {17, "Unknown", "Empty", false, false, false},
        {18, "Unknown", "Empty", false, false, false},
        // Values outside the enumerators are still answered.
        {-1, "Unknown", "Empty", false, false, false},
        {19, "Unknown", "Empty", false, false, false},
    };
    // Each row checks three views of one key: the free name and display-text functions, the flags
    // a key-only record derives, and the name lookup back to the key.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        const auto key = static_cast<FilterParamKey>(row.key);
        EXPECT_EQ(filterParamKeyName(key), QLatin1String(row.name));
        EXPECT_STREQ(filterParamKeyDisplayText(key), row.displayText);

        const FilterParam record(key);
        EXPECT_EQ(record.key, key);
        EXPECT_EQ(record.label, QLatin1String(row.name));
        EXPECT_EQ(record.isImgAdjust, row.imgAdjust);
        EXPECT_EQ(record.isShowAuto, row.showAuto);
        EXPECT_EQ(record.isShowLock, row.showLockAndDefaultAuto);
        EXPECT_EQ(record.isDefaultAuto, row.showLockAndDefaultAuto);
        // A key-only record has no reading, so auto is off and all eight words keep their defaults
        // whatever the key.
        EXPECT_FALSE(record.isAuto);
        EXPECT_EQ(record.uvcParameter, UVCParameter{});

        const FilterParamKey back = filterParamKeyFromName(QLatin1String(row.name));
        // Only 0 to 11 have distinct names; the rest share "Unknown", which is not a lookup name,
        // so their lookup gives Invalid.
        EXPECT_EQ(back, row.key >= 0 && row.key <= 11 ? key : FilterParamKey::Invalid);
    }
    // Lookup is exact: a change of case or a surrounding space makes it fail.
    for (const char *name : {"", "Unknown", "ev", "brightness", " Zoom", "Focus "})
        EXPECT_EQ(filterParamKeyFromName(QString::fromLatin1(name)), FilterParamKey::Invalid)
            << name;
}

TEST(FilterParamKeyTable, KeysOrderMapsHashAndTravelByTheirName)
{
    // QMap orders by enumerator value, so Brightness (0) is first even though Focus (11) was
    // inserted first.
    QMap<FilterParamKey, int> ordered{{FilterParamKey::Focus, 1}, {FilterParamKey::Brightness, 2}};
    EXPECT_EQ(ordered.firstKey(), FilterParamKey::Brightness);
    QHash<FilterParamKey, int> hashed{{FilterParamKey::Zoom, 3}};
    EXPECT_EQ(hashed.value(FilterParamKey::Zoom), 3);

    // Registration lets the meta type be found by the plain type name as well as by type.
    qRegisterMetaType<FilterParamKey>();
    EXPECT_STREQ(QMetaType::fromType<FilterParamKey>().name(), "FilterParamKey");
    EXPECT_EQ(QMetaType::fromName("FilterParamKey"), QMetaType::fromType<FilterParamKey>());
}

TEST(FilterParamRecord, DefaultRecordIsBacklightContrastWithNothingSet)
{
    // The default record has key BacklightContrast but an empty label and no flags, so it is not
    // the same as the record the key constructor builds for that key.
    const FilterParam record;
    EXPECT_EQ(record.key, FilterParamKey::BacklightContrast);
    EXPECT_TRUE(record.label.isEmpty());
    EXPECT_FALSE(record.isImgAdjust || record.isShowAuto || record.isAuto || record.isShowLock
                 || record.isDefaultAuto);
    EXPECT_EQ(record.uvcParameter, UVCParameter{});
}

TEST(FilterParamRecord, AutoStateFollowsTheFlagsWordOnlyWhereAsked)
{
    // Flags 0 to 3 cover both values the setters write (1 and 2) and two they never write; only 1
    // counts as auto.
    for (int flags = 0; flags <= 3; ++flags) {
        SCOPED_TRACE(flags);
        UVCParameter reading;
        reading.flags = flags;
        // Only the constructor that takes a reading derives the cached isAuto from its flags word.
        const FilterParam fromReading(FilterParamKey::WhiteBalance, reading);
        EXPECT_EQ(fromReading.getIsAuto(), flags == 1);
        EXPECT_EQ(fromReading.isAutoFlags(), flags == 1);
        EXPECT_EQ(fromReading.getFlags(), flags);

        // Replacing the reading keeps the cached state until it is synced.
        FilterParam record(FilterParamKey::EV);
        record.setUvcParameter(reading);
        EXPECT_FALSE(record.getIsAuto());
        record.syncAutoFromFlags();
        EXPECT_EQ(record.getIsAuto(), flags == 1);

        for (bool autoOn : {false, true}) {
            FilterParam flagsOnly = fromReading;
            // setFlagsFromAuto writes 1 for on and 2 for off but leaves the cache alone; a flags-3
            // reading becomes 2 while isAuto stays false.
            flagsOnly.setFlagsFromAuto(autoOn);
            EXPECT_EQ(flagsOnly.getFlags(), autoOn ? 1 : 2);
            EXPECT_EQ(flagsOnly.getIsAuto(), flags == 1);

            FilterParam both = fromReading;
            // setAuto updates both the word and the cache, so afterwards they agree.
            both.setAuto(autoOn);
            EXPECT_EQ(both.getFlags(), autoOn ? 1 : 2);
            EXPECT_EQ(both.getIsAuto(), autoOn);
        }
    }
}

TEST(FilterParamRecord, AccessorsReadAndWriteTheReading)
{
    // A Zoom reading with min 100, max 500, val 150, def 100, step 1 and flags 2.
    FilterParam record(FilterParamKey::Zoom, UVCParameter{0, 100, 500, 150, 100, 1, 2, 0});
    EXPECT_EQ(record.getMin(), 100);
    EXPECT_EQ(record.getMax(), 500);
    EXPECT_EQ(record.getVal(), 150);
    EXPECT_FALSE(record.getIsShowAuto());
    // The value is stored as given, -3 below min 100, with no clamping; setIsAuto touches only the
    // cache, so flags stay 2.
    record.setValue(-3);
    record.setIsAuto(true);
    EXPECT_EQ(record.getUvcParameter(), (UVCParameter{0, 100, 500, -3, 100, 1, 2, 0}));
    EXPECT_TRUE(record.getIsAuto());
    EXPECT_EQ(record.getFlags(), 2);
}

TEST(FilterParamJson, WriteThenReadRestoresEverythingButTheAutoCache)
{
    FilterParam written = populatedRecord();
    // A negative result and the 32-bit minimum for progress check that signed and extreme words
    // survive the text round trip.
    written.uvcParameter.result = -1;
    written.uvcParameter.progress = std::numeric_limits<std::int32_t>::min();
    const QJsonObject object = written.toJson();

    EXPECT_EQ(object.value("key").toString(), QStringLiteral("WhiteBalance"));
    // Auto is stored only through the reading's flags word, never as its own member.
    EXPECT_FALSE(object.contains("isAuto"));
    const QJsonObject reading = object.value("UvcParameter").toObject();
    EXPECT_EQ(reading.size(), 8);
    EXPECT_EQ(reading.value("progress").toInteger(), std::numeric_limits<std::int32_t>::min());

    // Through text, as the scenes file holds it.
    const QJsonObject stored = QJsonDocument::fromJson(QJsonDocument(object).toJson()).object();
    FilterParam read;
    read.fromJson(stored);
    // fromJson does not derive isAuto, so the read copy keeps false even though the written record
    // had it on.
    FilterParam expected = written;
    expected.isAuto = false;
    expectSameRecord(read, expected);
}

TEST(FilterParamJson, ReadsThatMustChangeNothing)
{
    // Each object would set a label if it were read. None has a key that names a table entry
    // (wrong case, a number, absent, Unknown, empty or null), and the whole read is expected to be
    // dropped.
    const char *objects[] = {
        R"({"key": "ev", "label": "X", "isShowAuto": false})",
        R"({"key": 2, "label": "X"})",
        R"({"label": "X", "isImgAdjust": false, "UvcParameter": {"val": 1}})",
        R"({"key": "Unknown", "label": "X"})",
        R"({"key": "", "label": "X"})",
        R"({"key": null, "label": "X"})",
    };
    for (const char *json : objects) {
        SCOPED_TRACE(json);
        FilterParam record = populatedRecord();
        record.fromJson(parse(json));
        expectSameRecord(record, populatedRecord());
    }
}

TEST(FilterParamJson, PartialReadsTakeOnlyWellTypedMembers)
{
    FilterParam hueOnly;
    // A named key alone sets only the key; the label and flags the key constructor would derive
    // keep their default-record values.
    hueOnly.fromJson(parse(R"({"key": "Hue"})"));
    FilterParam expected;
    expected.key = FilterParamKey::Hue; // nothing derived from the key
    expectSameRecord(hueOnly, expected);

    FilterParam record = populatedRecord();
    // Wrong-typed members are skipped one by one while the well-typed key and isDefaultAuto still
    // apply.
    record.fromJson(parse(R"({"key": "EV", "label": 5, "isShowAuto": "no",
                              "isDefaultAuto": false, "UvcParameter": "none"})"));
    expected = populatedRecord();
    expected.key = FilterParamKey::EV;
    expected.isDefaultAuto = false;
    expectSameRecord(record, expected);
}

TEST(FilterParamJson, ReadingWordsAreTakenOneByOne)
{
    struct Case
    {
        const char *json;
        UVCParameter expected;
    };
    // Words 1 to 8 make each position recognisable after a read.
    const UVCParameter base{1, 2, 3, 4, 5, 6, 7, 8};
    // Worked case: 4294967297 is 2^32+1, so min becomes 1. 4294967295 is 2^32-1, so max becomes
    // -1. -4294967296 leaves 0 in def.
    const Case cases[] = {
        {R"({"val": 42})", {1, 2, 3, 42, 5, 6, 7, 8}},
        {R"({"val": "42"})", base},
        {R"({"val": true, "min": null})", base},
        // A fraction is not a whole number and reads as 0.
        {R"({"step": 2.5})", {1, 2, 3, 4, 5, 0, 7, 8}},
        // 64-bit numbers keep their low 32 bits.
        {R"({"min": 4294967297, "max": 4294967295, "def": -4294967296})", {1, 1, -1, 4, 0, 6, 7, 8}},
        {R"({"result": 0, "flags": 1, "progress": -9})", {0, 2, 3, 4, 5, 6, 1, -9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        UVCParameter reading = base;
        uvcParameterFromJson(parse(c.json), reading);
        EXPECT_EQ(reading, c.expected);

        // The same objects, placed under UvcParameter in a full record, must read exactly as the
        // free function reads them.
        FilterParam record(FilterParamKey::Gain, base);
        QJsonObject object = record.toJson();
        object.insert("UvcParameter", parse(c.json));
        record.fromJson(object);
        EXPECT_EQ(record.uvcParameter, c.expected);
    }
}

TEST(FilterParamJson, KeysWithoutANameCannotBeReadBack)
{
    // Keys 12 to 18 are written under the shared name Unknown, which fromJson refuses, so the read
    // record keeps every default.
    for (int value = 12; value <= 18; ++value) {
        SCOPED_TRACE(value);
        const FilterParam written(static_cast<FilterParamKey>(value));
        const QJsonObject object = written.toJson();
        EXPECT_EQ(object.value("key").toString(), QStringLiteral("Unknown"));
        FilterParam read;
        read.fromJson(object);
        expectSameRecord(read, FilterParam());
    }
}

TEST(PowerLineFrequencyNames, BothDirections)
{
    // Lookup is case-sensitive and needs the Hz suffix; any other text gives 0.
    const std::pair<const char *, int> fromName[] = {
        {"50Hz", 1}, {"60Hz", 2}, {"50hz", 0}, {"60HZ", 0}, {"", 0}, {"Unknown", 0}, {"50", 0},
    };
    for (const auto &[name, value] : fromName)
        EXPECT_EQ(powerLineFrequencyFromName(QString::fromLatin1(name)), value) << name;

    // Only 1 and 2 have names; 0, 3 and negative values all give Unknown.
    const std::pair<int, const char *> toName[] = {
        {0, "Unknown"}, {1, "50Hz"}, {2, "60Hz"}, {3, "Unknown"}, {-1, "Unknown"},
    };
    for (const auto &[value, name] : toName)
        EXPECT_EQ(powerLineFrequencyName(value), QLatin1String(name)) << value;
}
